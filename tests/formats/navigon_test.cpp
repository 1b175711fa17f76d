/*
 * Checks the three Navigon route readers (MN6, MN5, MN4) and the one writer that makes all three
 * layouts. Each reader case writes raw bytes to a scratch file through Read, runs a reader, and
 * compares its result code and the name, longitude and latitude texts left in the input tree.
 * Result codes seen here are 1 for loaded, 0 for nothing to load, -2 for not loadable and -1 for a
 * missing file. Writer cases put waypoints in the output, save one version, compare the bytes and
 * often read them back with the matching reader.
 */
#include <fstream>
#include <regex>

#include "document/numfmt.h"
#include "formats/formats.h"
#include "formats/formatfixture.h"

namespace {

class NavigonTest : public FormatFixture {
 public:
  // Coordinates are compared as the text the reader stored, so its number formatting is checked
  // exactly and not only the value.
  struct Point {
    std::string Name, Lon, Lat;
    bool operator==(const Point&) const = default;
  };

 protected:
  std::vector<Point> Points() {
    std::vector<Point> r;
    for (PGeoItem p : InputPoints()) r.push_back({p->Name, p->Coord.Lon, p->Coord.Lat});
    return r;
  }
  // Every call overwrites the same in.rte, so a case sees only its own bytes.
  int Read(int (*Reader)(const std::string&), const std::string& Bytes) {
    WriteFileBytes(dir.file("in.rte"), Bytes);
    return Reader(dir.file("in.rte"));
  }
};

// Lets gtest show mismatched point lists readably as {name,lon,lat} runs.
std::ostream& operator<<(std::ostream& o, const std::vector<NavigonTest::Point>& v) {
  for (auto& p : v) o << "{" << p.Name << "," << p.Lon << "," << p.Lat << "}";
  return o;
}

struct ReadCase {
  const char* what;
  std::string file;
  int result;
  std::vector<NavigonTest::Point> points;  // loaded only when the result is 1
};

TEST_F(NavigonTest, Mn6Lines) {
  // From the cases: the name is the text before the bar in the first bracket group, and the second
  // field after the groups replaces it when not empty ("Dam"). Longitude and latitude are the
  // fourth and fifth fields after the groups. A coordinate keeps only its leading run of sign,
  // digits and dot, so "-2e1" gives "-2". A line with no groups or with an empty or out-of-range
  // coordinate is skipped, but a line with a broken group structure fails the whole file. An empty
  // name becomes "noname".
  const ReadCase cases[] = {
      {"plain", "[Home|][0][10]|||4.90123|52.37021||\r\n", 1, {{"Home", "4.90123", "52.37021"}}},
      {"second name wins, field 2 dropped", "[Home|Amsterdam][a][b]|Dam|7|4.9|52.3|", 1,
       {{"Dam", "4.9", "52.3"}}},
      {"group without bar has no name",
       "[Home|A][0][10]|||4.9|52.3||\r\n[Home][0][10]|||4.9|52.3||\r\n", 1,
       {{"Home", "4.9", "52.3"}, {"noname", "4.9", "52.3"}}},
      {"text before the first group", "xx [A|][0][10]|||+1.5|-2e1||", 1, {{"A", "+1.5", "-2"}}},
      {"number run ends at other characters", "[A|][0][10]|||4.9abc|52.3 N|", 1, {{"A", "4.9", "52.3"}}},
      {"lone LF ends lines too", "[A|][0][10]|||1|2||\n[B|][0][10]|||3|4||\n", 1,
       {{"A", "1", "2"}, {"B", "3", "4"}}},
      {"last line without a group is skipped", "[A|][0][10]|||1|2||\r\nno group here\r\n", 1,
       {{"A", "1", "2"}}},
      {"a skipped line between good ones", "[A|][0][10]|||1|2||\r\n[B|][0][10]||| 3|4||\r\n[C|][0][10]|||5|6||", 1,
       {{"A", "1", "2"}, {"C", "5", "6"}}},
      {"only lines without a group", "nothing\r\nat all\r\n", -2, {}},
      // The number runs stay as they stand, but only a place on the globe is a point.
      {"places beyond the globe are skipped", "[A|][0][10]|||181|2||\r\n[B|][0][10]|||1|-91||\r\n[C|][0][10]|||-180|90||",
       1, {{"C", "-180", "90"}}},
      {"runs that are no number", "[A|][0][10]|||1.2.3|2||\r\n[B|][0][10]|||+-|2||", -2, {}},
      {"only places beyond the globe", "[A|][0][10]|||4999|12||", -2, {}},
      {"a field starting with a blank is empty", "[A|][0][10]||| 4.9|52.3||", -2, {}},
      {"third group missing stops after good lines", "[A|][0][10]|||1|2||\r\n[Home|][0]|||4.9|52.3||", -2, {}},
      {"no bar after the groups", "[A|][0][10]", -2, {}},
      {"one bar after the groups", "[A|][0][10]|x", -2, {}},
      {"empty file", "", 0, {}},
      {"blank lines only", "  \r\n\t\r\n\r\n", 0, {}},
  };
  // ClearInput keeps the points of an earlier case out of this case's comparison.
  for (const ReadCase& c : cases) {
    ClearInput();
    EXPECT_EQ(Read(ReadNavigonMn6File, c.file), c.result) << c.what;
    // Any result other than 1 must leave no points, even when good lines came before the bad one.
    EXPECT_EQ(Points(), c.result == 1 ? c.points : std::vector<Point>{}) << c.what;
  }
  // FileInfo still names the MN6 format after the last case, which loaded nothing.
  EXPECT_EQ(FileInfo.Format, "Navigon MobileNavigator MN6");
}

TEST_F(NavigonTest, Mn5AndMn4Lines) {
  // MN5 layout: the name is in field 6, and longitude and latitude are in fields 12 and 13 and
  // again in 16 and 17.
  const std::string mn5 = "-|-|-|-|-|Home|-|-|-|-|-|4.90123|52.37021|-|-|4.90123|52.37021|\r\n";
  // MN4 layout: the name is in field 5, and longitude and latitude are in fields 11 and 12.
  const std::string mn4 = "-|-|-|-|Home|-|-|-|-|-|8.5|0|-|\r\n";
  // Both readers hold coordinates in single precision and print 15 significant digits. So 4.90123
  // comes back as 4.90122985839844, while 8.5 and 0 are exact and stay as they are. A value beyond
  // the float range, such as 1e300, or a junk line gives -2. A place beyond the globe only drops
  // its own line.
  struct Case {
    const char* what;
    int (*reader)(const std::string&);
    std::string file;
    int result;
    std::vector<Point> points;
  } cases[] = {
      {"mn5 single precision", ReadNavigonMn5File, mn5, 1, {{"Home", "4.90122985839844", "52.3702087402344"}}},
      {"mn4", ReadNavigonMn4File, mn4, 1, {{"Home", "8.5", "0"}}},
      {"mn4 name \"-\" is empty", ReadNavigonMn4File, "-|-|-|-|-|-|-|-|-|-|1|2|-|", 1, {{"noname", "1", "2"}}},
      {"mn4 field 11 \"-\"", ReadNavigonMn4File, "-|-|-|-|Home|-|-|-|-|-|-|52.37022|-|\r\n", -2, {}},
      {"mn5 coordinate missing", ReadNavigonMn5File, "-|-|-|-|-|Home|-|-|-|-|-|4.9", -2, {}},
      {"mn5 bad line after good ones", ReadNavigonMn5File, mn5 + "junk\r\n", -2, {}},
      {"mn5 beyond single range", ReadNavigonMn5File, "-|-|-|-|-|A|-|-|-|-|-|1e300|1|", -2, {}},
      {"mn4 blank lines only", ReadNavigonMn4File, "\r\n\r\n", 0, {}},
      // A number that is no place on the globe gives no point; the other lines still count.
      {"mn5 beyond the globe is skipped", ReadNavigonMn5File, "-|-|-|-|-|A|-|-|-|-|-|541|1|\r\n" + mn5, 1,
       {{"Home", "4.90122985839844", "52.3702087402344"}}},
      {"mn4 beyond the pole is skipped", ReadNavigonMn4File, mn4 + "-|-|-|-|B|-|-|-|-|-|8.5|-105|-|", 1,
       {{"Home", "8.5", "0"}}},
      {"mn5 only beyond the globe", ReadNavigonMn5File, "-|-|-|-|-|A|-|-|-|-|-|1|95|", -2, {}},
      // The device's own MN4 lines: postcode, place, street and number, position in 12 and 13
      {"mn4 device line", ReadNavigonMn4File,
       "-|-|17|-|08523|Plauen|08523|Jahnstrasse|28|-|-|12.10727|50.49425|-|-|\r\n", 1,
       {{"Plauen", "12.1072702407837", "50.4942512512207"}}},
      {"mn4 name in code page 1252", ReadNavigonMn4File, "-|-|-|-|Z\xfcrich|-|-|-|-|-|8.5|47|-|", 1,
       {{"Z\xc3\xbcrich", "8.5", "47"}}},
  };
  for (const Case& c : cases) {
    ClearInput();
    EXPECT_EQ(Read(c.reader, c.file), c.result) << c.what;
    EXPECT_EQ(Points(), c.result == 1 ? c.points : std::vector<Point>{}) << c.what;
  }
}

// After a good read, a read that fails (-2) or finds nothing (0) leaves the tree as it was, with
// the same number of texts and the same third one.
TEST_F(NavigonTest, FailedReadKeepsThePreviousInputTree) {
  ASSERT_EQ(Read(ReadNavigonMn6File, "[A|][0][10]|||1|2||"), 1);
  const std::vector<std::string> before = InputTexts();
  EXPECT_EQ(Read(ReadNavigonMn5File, "-|-|-|-|-|B|-|-|-|-|-|x|y|"), -2);
  EXPECT_EQ(Read(ReadNavigonMn6File, ""), 0);
  EXPECT_EQ(InputTexts()[2], before[2]);
  EXPECT_EQ(InputTexts().size(), before.size());
  EXPECT_EQ(ReadNavigonMn4File(dir.file("missing.rte")), -1);
}

// Every rtept lat/lon pair is taken from the GPX with a regex, and the MN4 points must match them
// in count and order to within 1e-5 degrees.
TEST_F(NavigonTest, Mn4SampleHoldsThePointsOfItsGpx) {
  SAMPLE_OR_SKIP(rte, "nmn4-sample.rte");
  SAMPLE_OR_SKIP(gpx, "nmn4-sample.gpx");
  ASSERT_EQ(ReadNavigonMn4File(rte), 1);
  std::string text = ReadFileBytes(gpx);
  std::regex pt("<rtept lat=\"([-0-9.]+)\" lon=\"([-0-9.]+)\"");
  std::vector<std::pair<double, double>> expected;
  for (auto it = std::sregex_iterator(text.begin(), text.end(), pt); it != std::sregex_iterator(); ++it)
    expected.emplace_back(NumberOf((*it)[1]), NumberOf((*it)[2]));
  std::vector<PGeoItem> got = InputPoints();
  ASSERT_EQ(got.size(), expected.size());
  ASSERT_FALSE(got.empty());
  for (size_t i = 0; i < got.size(); ++i) {
    EXPECT_NEAR(NumberOf(got[i]->Coord.Lat), expected[i].first, 1e-5) << i;
    EXPECT_NEAR(NumberOf(got[i]->Coord.Lon), expected[i].second, 1e-5) << i;
  }
  EXPECT_EQ(got[0]->Name, "Plauen");
  EXPECT_EQ(got[8]->Name, "M\xc3\xbchlbach");  // Latin-1 in the file
}

// OutWaypoint takes name, latitude and longitude. The writer rounds to five decimals, puts
// longitude before latitude and stores the written text back in the record, so 52.370216 becomes
// 52.37022 in all three layouts.
TEST_F(NavigonTest, WrittenLines) {
  struct Case {
    int version;
    std::string line;
  } cases[] = {
      {6, "[Home|][0][10]|||4.90123|52.37022||\r\n"},
      {5, "-|-|-|-|-|Home|-|-|-|-|-|4.90123|52.37022|-|-|4.90123|52.37022|\r\n"},
      {4, "-|-|-|-|Home|-|-|-|-|-|4.90123|52.37022|-|\r\n"},
  };
  for (const Case& c : cases) {
    ClearOutput();
    PGeoItem w = OutWaypoint({"Home", "52.370216", "4.90123"});
    const std::string file = dir.file("out.rte");
    EXPECT_EQ(Save(file, WriteNavigonFile, c.version), 1);
    EXPECT_EQ(ReadFileBytes(file), c.line) << c.version;
    EXPECT_EQ(w->Coord.Lat, "52.37022");  // the record holds the written text
    EXPECT_EQ(w->Coord.Lon, "4.90123");
  }
  ClearOutput();
  // Coordinates pass through single precision before rounding. 179.12345 is held as about
  // 179.1234436, so 179.12344 is written. -0.000001 rounds to zero and is written without a minus
  // sign.
  PGeoItem w = OutWaypoint({"E", "-0.000001", "179.12345"});
  EXPECT_EQ(Save(dir.file("e.rte"), WriteNavigonFile, 4), 1);
  EXPECT_EQ(w->Coord.Lon, "179.12344");
  EXPECT_EQ(w->Coord.Lat, "0.00000");
}

// Characters that would break a line are replaced on writing: a bar becomes "-", and a tab, CR or
// LF each becomes a blank. Brackets become parentheses in MN6 only. UTF-8 names are written in
// code page 1252 and read back as UTF-8.
TEST_F(NavigonTest, NamesThatWouldBreakTheLineAreMended) {
  OutWaypoint({"A|B", "1", "2"});
  OutWaypoint({"tab\there\r\nnext", "1", "2"});
  OutWaypoint({"[x]y", "1", "2"});
  OutWaypoint({"Z\xc3\xbcrich", "1", "2"});
  const std::vector<std::string> expected[] = {
      {"A-B", "tab here  next", "(x)y", "Z\xc3\xbcrich"},   // 6
      {"A-B", "tab here  next", "[x]y", "Z\xc3\xbcrich"},   // 5
      {"A-B", "tab here  next", "[x]y", "Z\xc3\xbcrich"},   // 4
  };
  // readers[6 - v] pairs versions 6, 5 and 4 with the MN6, MN5 and MN4 readers.
  int (*readers[])(const std::string&) = {ReadNavigonMn6File, ReadNavigonMn5File, ReadNavigonMn4File};
  for (int v = 6; v >= 4; --v) {
    const std::string file = dir.file("n" + std::to_string(v) + ".rte");
    ASSERT_EQ(Save(file, WriteNavigonFile, v), 1);
    EXPECT_NE(ReadFileBytes(file).find("Z\xfcrich"), std::string::npos) << "written in code page 1252";
    ASSERT_EQ(readers[6 - v](file), 1) << v;
    std::vector<std::string> names;
    for (PGeoItem p : InputPoints()) names.push_back(p->Name);
    EXPECT_EQ(names, expected[6 - v]) << v;
  }
}

// Every layout keeps the names when written and read back, with the empty one returning as
// "noname". Near 180 degrees a float step is about 1.5e-5, so after rounding to five decimals
// longitude needs the wider 2e-5 margin.
TEST_F(NavigonTest, RoundTripThroughEveryLayout) {
  OutWaypoint({"Dam", "52.37302", "4.89319"});
  OutWaypoint({"South", "-33.85678", "151.21530"});
  OutWaypoint({"", "0", "-179.99999"});
  int (*readers[])(const std::string&) = {ReadNavigonMn6File, ReadNavigonMn5File, ReadNavigonMn4File};
  for (int v = 6; v >= 4; --v) {
    const std::string file = dir.file("rt" + std::to_string(v) + ".rte");
    ASSERT_EQ(Save(file, WriteNavigonFile, v), 1);
    ASSERT_EQ(readers[6 - v](file), 1) << v;
    std::vector<PGeoItem> got = InputPoints();
    ASSERT_EQ(got.size(), 3u);
    const char* names[] = {"Dam", "South", "noname"};
    const double lat[] = {52.37302, -33.85678, 0}, lon[] = {4.89319, 151.21530, -179.99999};
    for (int i = 0; i < 3; ++i) {
      EXPECT_EQ(got[i]->Name, names[i]) << v;
      EXPECT_NEAR(NumberOf(got[i]->Coord.Lat), lat[i], 1e-5) << v;
      EXPECT_NEAR(NumberOf(got[i]->Coord.Lon), lon[i], 2e-5) << v;  // single precision near 180
    }
  }
}

TEST_F(NavigonTest, WriterEdgeCases) {
  // A coordinate that does not convert: the lines before it stay, the result is 0.
  OutWaypoint({"A", "1", "2"});
  OutWaypoint({"B", "north", "2"});
  OutWaypoint({"C", "1", "2"});
  // C is not written either, since writing stops at B.
  EXPECT_EQ(Save(dir.file("bad.rte"), WriteNavigonFile, 4), 0);
  EXPECT_EQ(ReadFileBytes(dir.file("bad.rte")), "-|-|-|-|A|-|-|-|-|-|2.00000|1.00000|-|\r\n");
  // Another version writes no line, but makes the file.
  EXPECT_EQ(Save(dir.file("v7.rte"), WriteNavigonFile, 7), 1);
  EXPECT_EQ(ReadFileBytes(dir.file("v7.rte")), "");
  EXPECT_EQ(Save("", WriteNavigonFile, 6), 0);
  ClearOutput();
  // Only a route in the output: an empty file.
  TTreeNode* r = host.Routes.Items.AddChild(nullptr, "R");
  // A route with one point child is built by hand in the host's route tree; the writer gives it no
  // line.
  r->Data = new TGeoItem;
  r->Data->SubKind = skRoute;
  TTreeNode* p = host.Routes.Items.AddChild(r, "P");
  p->Data = new TGeoItem;
  p->Data->Kind = kPoint;
  p->ImageIndex = 1;
  EXPECT_EQ(Save(dir.file("route.rte"), WriteNavigonFile, 6), 1);
  EXPECT_TRUE(std::ifstream(dir.file("route.rte")).good());
  EXPECT_EQ(ReadFileBytes(dir.file("route.rte")), "");
  // Nothing at all in the output: no file.
  TearDown();
  // TearDown then SetUp gives a fresh fixture with an empty output, and Save still returns 1.
  SetUp();
  EXPECT_EQ(Save(dir.file("none.rte"), WriteNavigonFile, 6), 1);
  EXPECT_FALSE(std::ifstream(dir.file("none.rte")).good());
  // No document: 0.
  TOutFile nodoc(dir.file("nodoc.rte"));
  // Called directly with a default TOutDocument, the writer returns 0 and never creates the file.
  EXPECT_EQ(WriteNavigonFile(TOutDocument{}, nodoc, 6), 0);
  EXPECT_FALSE(nodoc.Made());
}

}  // namespace
