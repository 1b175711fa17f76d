// Numbers as the writers put them into files that other programs check: GPX files that the
// GPX 1.1 schema accepts (decimals without exponent, latitudes within ±90, longitudes from
// -180 up to but not including 180), and KML tuples without an altitude that is no number.
#include <gtest/gtest.h>
#include <pugixml.hpp>
#include <sys/wait.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "formats/formatfixture.h"
#include "formats/formats.h"
#include "formats/formattable.h"
#include "testutil.h"
#include "ui/openlogic.h"
#include "ui/savelogic.h"

namespace {

constexpr int kGpxTag = 2;  // the GPX output format

std::string GpxSchema() {
  return (std::filesystem::path(TRACKMILL_SCHEMAS_DIR) / "gpx-1.1.xsd").lexically_normal().string();
}

// Why written GPX files cannot be validated here, or empty when they can.
std::string NoValidator() {
  std::error_code ec;
  if (!std::filesystem::is_regular_file(GpxSchema(), ec)) return "the GPX 1.1 schema " + GpxSchema() + " is missing";
  if (std::system("command -v xmllint > /dev/null 2>&1") != 0) return "xmllint (libxml2-utils) is not installed";
  return {};
}

#define VALIDATOR_OR_SKIP()                                         \
  if (const std::string why = NoValidator(); !why.empty()) GTEST_SKIP() << why

// What xmllint says against the file when the schema refuses it; empty when it is valid.
std::string SchemaErrors(const std::string& Path) {
  const std::string command = "xmllint --noout --nonet --schema '" + GpxSchema() + "' '" + Path + "' 2>&1";
  FILE* p = ::popen(command.c_str(), "r");
  if (!p) return "xmllint could not be run";
  std::string out;
  char buf[4096];
  for (size_t n; (n = std::fread(buf, 1, sizeof buf, p)) > 0;) out.append(buf, n);
  const int status = ::pclose(p);
  if (WIFEXITED(status) && WEXITSTATUS(status) == 0) return {};
  return out.empty() ? "xmllint failed" : out;
}

// A point's numbers as a record holds them, and as the GPX file must give them; no wantEle:
// no "ele" element.
struct TNumberCase {
  const char* what;
  std::string lat, lon, ele;
  std::string wantLat, wantLon;
  std::optional<std::string> wantEle;
};

const TNumberCase kNumberCases[] = {
    {"plain text stays as it is", "47.123456789012345678", "+8.", ".5", "47.123456789012345678", "+8.", ".5"},
    {"NMEA track crossing Greenwich", "51.5", "-2.99999992421363E-5", "2M6", "51.5", "-0.0000299999992421363",
     std::nullopt},
    {"OV2 point next to the origin", "1E-5", "-7E-5", "0", "0.00001", "-0.00007", "0"},
    // Checkers take decimals of up to 24 digits.
    {"MapSend elevation too large for that", "1", "2", "1E300", "1", "2", std::nullopt},
    {"largest elevations within it", "1", "2", "9.99E23", "1", "2", "999000000000000000000000"},
    {"24 digits are written as they stand", "47.1234567890123456789012", "-8.1234567890123456789012", "0",
     "47.1234567890123456789012", "-8.1234567890123456789012", "0"},
    {"25 digits become 15", "47.12345678901234567890123", "-81.12345678901211111111111", "0", "47.1234567890123",
     "-81.1234567890121", "0"},
    {"plain digits beyond it", "47.1234567890123456789012345", "1.00000000000000000000000000000", "0",
     "47.1234567890123", "1", "0"},
    {"values too small for 24 decimals", "1.5E-11", "-1E-30", "1e-999", "0.000000000015", "0", "0"},
    {"elevations in other forms", "1", "2", "-1.5e-7", "1", "2", "-0.00000015"},
    {"blanks around numbers", " 1 ", "\t2", " 12 ", "1", "2", "12"},
    {"elevation that is no number", "1", "2", "12a", "1", "2", std::nullopt},
    {"empty elevation", "1", "2", "", "1", "2", std::nullopt},
    {"longitude 180 is the meridian of -180", "0", "180", "0", "0", "-180", "0"},
    {"longitude 180 in other spellings", "0", "+180.000", "0", "0", "-180", "0"},
    {"longitude 180 in exponent form", "0", "1.8E2", "0", "0", "-180", "0"},
    {"longitude -180 stays", "0", "-180", "0", "0", "-180", "0"},
    {"longitude just below 180 keeps its digits", "0", "179.99999999999999", "0", "0", "179.99999999999999", "0"},
    {"longitude that is 180 to 15 digits", "0", "1.7999999999999999E2", "0", "0", "-180", "0"},
    {"digits beyond 180 that a double loses", "0", "180.0000000000000001", "0", "0", "-180", "0"},
    {"digits beyond -180 that a double loses", "0", "-180.0000000000000001", "0", "0", "-180", "0"},
    {"digits beyond 90 that a double loses", "90.0000000000000001", "0", "0", "90", "0", "0"},
    {"latitude -90 in exponent form", "-9E1", "0", "0", "-90", "0", "0"},
};

class WrittenNumbersTest : public FormatFixture {
 protected:
  // The case's point as a waypoint, a route point and a track point, written to a GPX file.
  std::string WriteCase(const TNumberCase& c) {
    ClearOutput();
    const TPt p{c.what, c.lat, c.lon, c.ele};
    OutWaypoint(p);
    OutRoute("R", {p});
    OutTrack("T", {{p}});
    const std::string path = dir.file("case.gpx");
    EXPECT_TRUE(Save(path, WriteGpxFile)) << c.what;
    return path;
  }

  // Every waypoint, route and track of the input tree, however deep in folders, into its own
  // output list, one "Add this item" each.
  void CopyAllItems() {
    TCopyRules rules(host);
    TTreeNodes& items = host.Input.Items;
    std::vector<std::pair<TTreeNode*, int>> picks;
    for (int i = 0; i < items.Count(); ++i) {
      TTreeNode* n = items.Item(i);
      const TGeoItem* r = n->OwnedData();
      if (!r) continue;
      if (r->Kind == kPoint && r->SubKind == skWaypoint) picks.emplace_back(n, 1);
      if (r->Kind == kContainer && r->SubKind == skRoute) picks.emplace_back(n, 2);
      if (r->Kind == kContainer && r->SubKind == skTrack) picks.emplace_back(n, 3);
    }
    for (auto [n, list] : picks) rules.AddItem(n, list);
  }

  // Opens a file as the open command does under its first entry; a file whose extension
  // several entries take is opened under the first of them that reads it.
  bool Open(const std::string& Path) {
    if (OpenFileAs(Path, 1).kind == TOpenOutcome::Success) return true;
    const std::string mask = "*" + LowerExtension(Path);
    const std::span<const TOpenEntry> entries = OpenEntries();
    for (size_t i = 1; i < entries.size(); ++i) {
      const std::string m = entries[i].Mask ? entries[i].Mask : "";
      if (m.find(mask) == std::string::npos) continue;
      if (OpenFileAs(Path, static_cast<int>(i) + 1).kind == TOpenOutcome::Success) return true;
    }
    return false;
  }

  // Opens the file, copies all it holds into the output lists and saves them as GPX through
  // the save command's path; the GPX file's name, or empty when nothing was written.
  std::string ConvertToGpx(const std::string& Path) {
    ClearOutput();
    if (!Open(Path)) {
      ADD_FAILURE() << Path << " does not open";
      return {};
    }
    CopyAllItems();
    const std::string target = dir.file("converted.gpx");
    bool written = false;
    const std::optional<std::string> failure = SaveOutput(target, kGpxTag, 1, &written);
    EXPECT_FALSE(failure.has_value()) << Path << ": " << failure.value_or("");
    if (!written) return {};
    // Every point of the output lists is in the file.
    size_t points = 0;
    const TOutDocument doc = Output();
    points += doc.Waypoints.size();
    for (const TOutRoute& r : doc.Routes) points += r.Points.size();
    for (const TOutTrack& t : doc.Tracks)
      for (const TOutSegment& s : t.Segments) points += s.Points.size();
    pugi::xml_document gpx;
    EXPECT_TRUE(gpx.load_file(target.c_str())) << Path;
    EXPECT_EQ(gpx.select_nodes("//wpt | //rtept | //trkpt").size(), points) << Path;
    return target;
  }
};

}  // namespace

TEST_F(WrittenNumbersTest, GpxNumbersAreDecimalsWithinTheSchemaRanges) {
  for (const TNumberCase& c : kNumberCases) {
    pugi::xml_document doc;
    ASSERT_TRUE(doc.load_file(WriteCase(c).c_str())) << c.what;
    const pugi::xpath_node_set points = doc.select_nodes("//wpt | //rtept | //trkpt");
    ASSERT_EQ(points.size(), 3u) << c.what;
    for (const pugi::xpath_node& n : points) {
      const pugi::xml_node p = n.node();
      EXPECT_EQ(p.attribute("lat").value(), c.wantLat) << c.what << ", " << p.name();
      EXPECT_EQ(p.attribute("lon").value(), c.wantLon) << c.what << ", " << p.name();
      if (c.wantEle) {
        EXPECT_EQ(p.child_value("ele"), *c.wantEle) << c.what << ", " << p.name();
      } else {
        EXPECT_FALSE(p.child("ele")) << c.what << ", " << p.name();
      }
    }
  }
}

TEST_F(WrittenNumbersTest, GpxOfEveryNumberCaseValidates) {
  VALIDATOR_OR_SKIP();
  for (const TNumberCase& c : kNumberCases) EXPECT_EQ(SchemaErrors(WriteCase(c)), "") << c.what;
}

TEST_F(WrittenNumbersTest, GpxConvertedFromFilesOfEachReaderValidates) {
  VALIDATOR_OR_SKIP();
  // Files whose readers make the numbers that used to break the schema, each checked to make
  // them, so that the conversion cannot pass by losing them.
  struct Case {
    const char* name;
    std::string bytes;
    const char* madeLon;  // the longitude text the reader makes of its first point
  };
  const auto nmea = [](const std::string& Body) {
    unsigned sum = 0;
    for (char ch : Body) sum ^= static_cast<unsigned char>(ch);
    char tail[8];
    std::snprintf(tail, sizeof tail, "*%02X\r\n", sum);
    return "$" + Body + tail;
  };
  const std::string greenwich =
      nmea("GPRMC,120000,A,5130.000,N,00000.0018,W,1.0,90.0,230394,,") +
      nmea("GPGGA,120000,5130.000,N,00000.0018,W,1,08,0.9,2M6,M,46.9,M,,") +
      nmea("GPRMC,120001,A,5130.000,N,00000.0018,E,1.0,90.0,230394,,") +
      nmea("GPGGA,120001,5130.000,N,00000.0018,E,1,08,0.9,12.5,M,46.9,M,,");
  const auto i32 = [](int32_t v) {
    std::string s(4, '\0');
    for (int i = 0; i < 4; ++i) s[static_cast<size_t>(i)] = static_cast<char>(static_cast<uint32_t>(v) >> (8 * i));
    return s;
  };
  const auto ov2Point = [&](int32_t Lon, int32_t Lat, const std::string& Name) {
    return std::string(1, '\2') + i32(static_cast<int32_t>(Name.size()) + 14) + i32(Lon) + i32(Lat) + Name +
           std::string(1, '\0');
  };
  TByteWriter mapsend;
  mapsend.U8(13);
  mapsend.Bytes("4D533336 MS36");
  mapsend.U32(1);  // waypoints and routes
  mapsend.U32(1);
  mapsend.BStr("high");
  mapsend.BStr("");
  mapsend.I32(1);
  mapsend.U8(0);
  mapsend.U8(1);
  mapsend.F64(1e300);  // elevation
  mapsend.F64(180);    // longitude
  mapsend.F64(-1e-5);  // latitude, stored with its sign turned
  mapsend.U32(0);
  const Case cases[] = {
      {"greenwich.nmea", greenwich, "-2.99999992421363E-5"},
      {"tiny.ov2", ov2Point(1, 1, "tiny") + ov2Point(18000000, 0, "east"), "1E-5"},
      {"high.wpt", mapsend.Buffer(), "180"},
      {"odd.gpx",
       "<gpx><wpt lat=\"1e-5\" lon=\"180\"><ele>12a</ele></wpt>"
       "<rte><rtept lat=\"90.0000000000000001\" lon=\"-180.0000000000000001\"><ele> 7 </ele></rtept></rte>"
       "<trk><trkseg><trkpt lat=\"-9E1\" lon=\"1.8E2\"><ele>1E300</ele></trkpt></trkseg></trk></gpx>",
       "180"},
      {"odd.kml",
       "<kml><Placemark><name>p</name><Point><coordinates>1.8E2,1E-5,2M6</coordinates></Point></Placemark>"
       "<Placemark><name>l</name><LineString><coordinates>-2E-5,5E-5,1E300 180,0,12a</coordinates>"
       "</LineString></Placemark></kml>",
       "1.8E2"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = dir.file(c.name);
    WriteFileBytes(path, c.bytes);
    ASSERT_TRUE(Open(path));
    const std::vector<PGeoItem> points = InputPoints();
    ASSERT_FALSE(points.empty());
    EXPECT_EQ(points[0]->Coord.Lon, c.madeLon);
    const std::string gpx = ConvertToGpx(path);
    ASSERT_FALSE(gpx.empty());
    EXPECT_EQ(SchemaErrors(gpx), "");
  }
}

TEST_F(WrittenNumbersTest, GpxConvertedFromEverySampleFileValidates) {
  VALIDATOR_OR_SKIP();
  SAMPLE_OR_SKIP(samples, "");
  std::vector<std::string> files;
  for (const auto& e : std::filesystem::directory_iterator(samples))
    if (e.is_regular_file() && e.path().extension() != ".md") files.push_back(e.path().string());
  std::sort(files.begin(), files.end());
  ASSERT_FALSE(files.empty());
  for (const std::string& f : files) {
    SCOPED_TRACE(f);
    const std::string gpx = ConvertToGpx(f);
    if (gpx.empty()) {
      ADD_FAILURE() << "no GPX written";
      continue;
    }
    EXPECT_EQ(SchemaErrors(gpx), "");
  }
}

// A pretty-printed GPX file puts blanks and line breaks around its numbers. They are no part of
// the numbers: every writer makes of it what it makes of the same file without them, and KML
// tuples get no blank inside, where other programs would split a tuple into several points.
TEST_F(WrittenNumbersTest, NumbersWithBlanksAroundThemConvertAsWithout) {
  const auto gpx = [](const char* Pad) {
    const std::string p = Pad;
    const auto point = [&](const char* Element, const char* Name, const char* Lat, const char* Lon, const char* Ele) {
      return std::string("<") + Element + " lat=\"" + p + Lat + p + "\" lon=\"" + p + Lon + p + "\">" + "<ele>" + p +
             Ele + p + "</ele><name>" + Name + "</name></" + Element + ">";
    };
    return "<?xml version=\"1.0\"?>\n<gpx version=\"1.1\">" + point("wpt", "w", "45.1", "7.1", "310.5") +
           "<rte><name>r</name>" + point("rtept", "r1", "45.2", "7.2", "320") +
           point("rtept", "r2", "-45.25", "-7.25", "-3.5") + "</rte><trk><name>t</name><trkseg>" +
           point("trkpt", "t1", "45.3", "7.3", "330.25") + point("trkpt", "t2", "45.4", "7.4", "0.5") +
           "</trkseg></trk></gpx>";
  };
  const std::string plain = dir.file("plain.gpx"), padded = dir.file("padded.gpx");
  WriteFileBytes(plain, gpx(""));
  WriteFileBytes(padded, gpx("\n    \t"));
  // What the file a writer made of Source reads back as: one line per point.
  const auto convert = [&](const std::string& Source, int Tag, int Entry, const std::string& Target) {
    ClearOutput();
    EXPECT_TRUE(Open(Source)) << Source;
    CopyAllItems();
    bool written = false;
    const std::optional<std::string> failure = SaveOutput(Target, Tag, Entry, &written);
    EXPECT_FALSE(failure.has_value()) << Target << ": " << failure.value_or("");
    EXPECT_TRUE(written) << Target;
    std::vector<std::string> points;
    if (LowerExtension(Target) == ".xls") {
      points.push_back(ReadFileBytes(Target));  // no reader: the bytes themselves
      return points;
    }
    EXPECT_TRUE(Open(Target)) << Target;
    for (PGeoItem p : InputPoints())
      points.push_back(p->Name + " " + p->Coord.Lat + " " + p->Coord.Lon + " " + p->Coord.Ele);
    return points;
  };
  for (int tag = 1; tag <= kOutputFormatCount; ++tag) {
    const TOutputFormat* format = OutputFormat(tag);
    for (size_t e = 0; e < format->entries.size(); ++e) {
      const std::string ext = format->entries[e].extension;
      SCOPED_TRACE(std::string(format->entries[e].name));
      const std::vector<std::string> want = convert(plain, tag, static_cast<int>(e) + 1, dir.file("from-plain" + ext));
      const std::vector<std::string> got = convert(padded, tag, static_cast<int>(e) + 1, dir.file("from-padded" + ext));
      EXPECT_FALSE(want.empty());
      EXPECT_EQ(got, want);
    }
  }
  ClearOutput();
  ASSERT_TRUE(Open(padded));
  CopyAllItems();
  const std::string kml = dir.file("from-padded.kml");
  ASSERT_FALSE(SaveOutput(kml, 1, 2).has_value());
  pugi::xml_document doc;
  ASSERT_TRUE(doc.load_file(kml.c_str()));
  std::vector<std::string> coords;
  for (const pugi::xpath_node& n : doc.select_nodes("//*[local-name()='coordinates']"))
    coords.push_back(n.node().child_value());
  EXPECT_EQ(coords, (std::vector<std::string>{"7.1,45.1,310.5", "7.2,45.2,320", "-7.25,-45.25,-3.5",
                                              "7.2,45.2,320 -7.25,-45.25,-3.5 ", "7.3,45.3,330.25 7.4,45.4,0.5 "}));
}

TEST_F(WrittenNumbersTest, KmlLeavesOutAnAltitudeThatIsNoNumber) {
  OutWaypoint({"w", "47", "8", "2M6"});
  OutWaypoint({"x", "1E-5", "-2.99999992421363E-5", "1E300"});
  OutRoute("R", {{"a", "47.1", "8.1", "12a"}, {"b", "47.2", "8.2", "-5"}, {"c", "47.3", "8.3", ""}});
  const std::string path = dir.file("n.kml");
  ASSERT_EQ(Save(path, WriteKmlFile), 1);
  pugi::xml_document doc;
  ASSERT_TRUE(doc.load_file(path.c_str()));
  std::vector<std::string> coords;
  for (const pugi::xpath_node& n : doc.select_nodes("//*[local-name()='coordinates']"))
    coords.push_back(n.node().child_value());
  // Numbers in exponent form stay as they are: KML readers take them.
  EXPECT_EQ(coords, (std::vector<std::string>{"8,47", "-2.99999992421363E-5,1E-5,1E300", "8.1,47.1", "8.2,47.2,-5",
                                              "8.3,47.3", "8.1,47.1 8.2,47.2,-5 8.3,47.3 "}));
}
