/*
 * Tests the OV2 reader and writer by building record bytes by hand and checking the trees and
 * files that result. Every record starts with a type byte and a little-endian 32-bit length that
 * counts the whole record. Reader tests write bytes through Read and then look at the input tree:
 * point records of types 2 and 3 become waypoints, and other known types are skipped by their
 * length. Writer tests fill the output list, save it, and compare the file bytes. The last test
 * compares a sample file with a GPX reading of the same places.
 */
#include <gtest/gtest.h>
#include <pugixml.hpp>

#include <cstring>

#include "document/thsrvc.h"
#include "formats/formats.h"
#include "formats/formatfixture.h"

namespace {

// Little-endian bytes of v, lowest byte first; for example 21 gives 15 00 00 00.
std::string I32(int32_t v) {
  std::string s(4, '\0');
  for (int i = 0; i < 4; ++i) s[static_cast<size_t>(i)] = static_cast<char>(static_cast<uint32_t>(v) >> (8 * i));
  return s;
}
// The length field counts type 1 + length 4 + lon 4 + lat 4 + the name + its NUL terminator, so it
// is the name size plus 14. "A" gives 15.
std::string PointRecord(uint8_t type, int32_t lon, int32_t lat, const std::string& name) {
  return std::string(1, static_cast<char>(type)) + I32(static_cast<int32_t>(name.size()) + 14) + I32(lon) + I32(lat) +
         name + std::string(1, '\0');
}
// An area record of type 1: 21 bytes, which are the type, the length and four 32-bit numbers.
std::string Area() { return std::string(1, '\1') + I32(21) + I32(1) + I32(2) + I32(3) + I32(4); }
// A record the reader must step over: the length covers the type byte, the four length bytes and
// the body, so it is the body size plus 5.
std::string Skip(uint8_t type, const std::string& body) {
  return std::string(1, static_cast<char>(type)) + I32(static_cast<int32_t>(body.size()) + 5) + body;
}

class Ov2Test : public FormatFixture {
 protected:
  // Every read replaces the same file, so each call sees only the bytes it is given.
  int Read(const std::string& bytes) {
    WriteFileBytes(dir.file("t.ov2"), bytes);
    return ReadOv2File(dir.file("t.ov2"));
  }
};

}  // namespace

TEST_F(Ov2Test, ReadsPointRecordsAndSkipsTheOthers) {
  const std::string zeros = std::string("B\0C", 3);
  // Positions are in hundred-thousandths of a degree, longitude before latitude: 490123 and
  // 5237021 read as 4.90123 and 52.37021. The skip records of types 0 and 100 and the area give no
  // waypoint.
  ASSERT_EQ(Read(Area() + PointRecord(2, 490123, 5237021, "Dam Square") + Skip(0, "xyz") + Skip(100, "") +
                 PointRecord(3, -7412345, 10, zeros) + PointRecord(2, 1, -7, "") + PointRecord(2, 5200000, 0, "Caf\xE9 Zo\xEB") +
                 PointRecord(2, 0, 0, "Caf\xC3\xA9")),
            rrOk);
  EXPECT_EQ(FileInfo.Format, "TomTom Navigator overlay");
  std::vector<TGeoItem*> p = InputPoints();
  ASSERT_EQ(p.size(), 5u);
  struct Want {
    std::string Name, Lat, Lon;
  };
  // Small values come out in exponent form: latitude -7 gives -7E-5. A longitude of 5200000 loses
  // its trailing zeros and becomes "52".
  const Want want[] = {{"Dam Square", "52.37021", "4.90123"},
                       {zeros, "0.0001", "-74.12345"},  // a type 3 name is all its bytes
                       {"", "-7E-5", "1E-5"},
                       {"Café Zoë", "0", "52"},  // Windows-1252
                       {"Café", "0", "0"}};      // already UTF-8
  for (size_t i = 0; i < p.size(); ++i) {
    EXPECT_EQ(p[i]->Name, want[i].Name) << i;
    EXPECT_EQ(p[i]->Coord.Lat, want[i].Lat) << i;
    EXPECT_EQ(p[i]->Coord.Lon, want[i].Lon) << i;
    EXPECT_EQ(p[i]->Coord.Ele, "0");
    EXPECT_EQ(p[i]->SubKind, skWaypoint);
  }
  EXPECT_EQ(InputTexts(1), (std::vector<std::string>{"Waypoints", "File information"}));
}

TEST_F(Ov2Test, EmptyFileGivesTheEmptyWaypointsGroup) {
  ASSERT_EQ(Read(""), rrOk);
  EXPECT_TRUE(InputPoints().empty());
  EXPECT_EQ(InputTexts(0), std::vector<std::string>{"GPS device"});
  EXPECT_EQ(InputTexts(1), (std::vector<std::string>{"Waypoints", "File information"}));
}

TEST_F(Ov2Test, CorruptFilesAreInvalidAndKeepTheTree) {
  // Loading "keep" first shows that a file refused as invalid leaves the earlier tree in place.
  ASSERT_EQ(Read(PointRecord(2, 1, 2, "keep")), rrOk);
  const std::string good = PointRecord(2, 1, 2, "A") + PointRecord(2, 3, 4, "B");
  const struct {
    const char* what;
    std::string bytes;
  } cases[] = {
      {"unknown type", good + PointRecord(5, 1, 2, "C")},
      {"point length below its fixed part", good + std::string(1, '\2') + I32(13) + I32(0) + I32(0)},
      {"negative length", good + std::string(1, '\3') + I32(-100) + I32(0) + I32(0)},
      {"skip length that never moves on", good + std::string(1, '\0') + I32(0) + good},
      {"skip length 4", good + std::string(1, '\x64') + I32(4) + good},
  };
  // A point length of 13 is below the 14 fixed bytes. A skip length of 0 or 4 is below the 5 bytes
  // of type and length, so the reader could never move past it.
  for (const auto& c : cases) {
    EXPECT_EQ(Read(c.bytes), rrInvalidFile) << c.what;
    EXPECT_EQ(InputNames(), std::vector<std::string>{"keep"}) << c.what;
  }
}

// A file that ends inside a record (a copy broken off) keeps the records before it, as the
// other binary formats do; the cut record gives nothing.
TEST_F(Ov2Test, AFileCutInsideARecordKeepsTheRecordsBeforeIt) {
  const std::string good = PointRecord(2, 1, 2, "A") + PointRecord(2, 3, 4, "B");
  const std::string p = PointRecord(2, 1, 2, "Name");
  const struct {
    const char* what;
    std::string bytes;
  } cases[] = {
      {"length cut", good + std::string("\2\20\0", 3)},
      {"coordinates cut", good + p.substr(0, 10)},
      {"name cut", good + p.substr(0, p.size() - 3)},
      {"terminator missing", good + p.substr(0, p.size() - 1)},
      {"skip past the end", good + std::string(1, '\0') + I32(1000)},
      {"name length past the end", good + std::string(1, '\2') + I32(0x7FFFFFFF) + I32(0) + I32(0) + "x"},
      {"area cut", good + Area().substr(0, 12)},
  };
  for (const auto& c : cases) {
    // The tree is reset to "keep" before each case, so the names A and B can only come from the
    // cut file.
    ASSERT_EQ(Read(PointRecord(2, 1, 2, "keep")), rrOk);
    EXPECT_EQ(Read(c.bytes), rrOk) << c.what;
    EXPECT_EQ(InputNames(), (std::vector<std::string>{"A", "B"})) << c.what;
  }
  // A file holding only a cut area still reads as OK and gives the empty Waypoints group.
  EXPECT_EQ(Read(Area().substr(0, 12)), rrOk);
  EXPECT_TRUE(InputPoints().empty());
  EXPECT_EQ(InputTexts(1), (std::vector<std::string>{"Waypoints", "File information"}));
}

// 32-bit positions reach far beyond the globe; such a record gives no waypoint.
TEST_F(Ov2Test, PositionsBeyondTheGlobeGiveNoWaypoint) {
  // 18000000 and 9000000 are 180 and 90 degrees, which are the edges that are kept. One unit
  // beyond, or the int32 extremes, drops the record.
  ASSERT_EQ(Read(PointRecord(2, 18000000, 9000000, "NE") + PointRecord(2, 0, 9000001, "north of the pole") +
                 PointRecord(2, -18000001, 0, "west") + PointRecord(2, 54100000, -10500000, "both") +
                 PointRecord(2, INT32_MIN, INT32_MAX, "extremes") + PointRecord(2, -18000000, -9000000, "SW")),
            rrOk);
  ASSERT_EQ(InputNames(), (std::vector<std::string>{"NE", "SW"}));
  EXPECT_EQ(InputPoints()[1]->Coord.Lat, "-90");
  EXPECT_EQ(InputPoints()[1]->Coord.Lon, "-180");
}

TEST_F(Ov2Test, WritesTheDocumentedBytesForOneWaypoint) {
  OutWaypoint({"A", "52.37021", "4.90123"});
  ASSERT_EQ(Save(dir.file("a.ov2"), WriteOv2File), 1);
  // The area is written first, and its length field is the size of the whole file: 21 + 15 = 36.
  // For one waypoint both corners are that waypoint's position.
  const std::string want = std::string(1, '\1') + I32(36) + I32(490123) + I32(5237021) + I32(490123) +
                           I32(5237021) + std::string(1, '\2') + I32(15) + I32(490123) + I32(5237021) + "A" +
                           std::string(1, '\0');
  EXPECT_EQ(ReadFileBytes(dir.file("a.ov2")), want);
}

TEST_F(Ov2Test, AreaCornersPassThroughSinglePrecisionPointsDoNot) {
  OutWaypoint({"E", "10", "179.12345"});
  OutWaypoint({"W", "-20.5", "-3"});
  OutWaypoint({"Half", "0.000025", "1"});  // 2.5 units: halves go to the even neighbour
  ASSERT_EQ(Save(dir.file("a.ov2"), WriteOv2File), 1);
  const std::string b = ReadFileBytes(dir.file("a.ov2"));
  // Corners in the order west, south, east, north. The east corner 179.12345 goes through single
  // precision and is written as 17912344, while the point record keeps 17912345.
  ASSERT_EQ(b.substr(0, 21), std::string(1, '\1') + I32(static_cast<int32_t>(b.size())) + I32(-300000) +
                                 I32(-2050000) + I32(17912344) + I32(1000000));
  EXPECT_EQ(b.substr(21, 13), std::string(1, '\2') + I32(15) + I32(17912345) + I32(1000000));
  // Three points with names of 1, 1 and 4 bytes: 21 + 15 + 15 + 18 = 69.
  ASSERT_EQ(b.size(), 21u + 15 + 15 + 18);
  // The third record starts at 21 + 15 + 15 = 51. A latitude of 0.000025 is 2.5 units and is
  // written as 2.
  EXPECT_EQ(b.substr(51, 13), std::string(1, '\2') + I32(18) + I32(100000) + I32(2));
}

TEST_F(Ov2Test, WriterCasesWithoutAFile) {
  // Only routes and tracks: nothing of this format's kind, success without a file.
  OutRoute("R", {{"P", "1", "2"}});
  OutTrack("T", {{{"Q", "1", "2"}}});
  EXPECT_EQ(Save(dir.file("r.ov2"), WriteOv2File), 1);
  EXPECT_FALSE(FileExists(dir.file("r.ov2")));
  // An empty path fails with 0.
  EXPECT_EQ(Save("", WriteOv2File), 0);
  // A document that is not an output document.
  TOutFile x(dir.file("x.ov2"));
  EXPECT_EQ(WriteOv2File(TOutDocument{}, x), 0);
  EXPECT_FALSE(x.Made());
}

TEST_F(Ov2Test, CoordinateThatIsNoNumberRaisesAndWritesNothing) {
  OutWaypoint({"A", "52.1", "4.9"});
  OutWaypoint({"B", "52,1", "4.9"});
  EXPECT_THROW(Save(dir.file("a.ov2"), WriteOv2File), std::invalid_argument);
  EXPECT_FALSE(FileExists(dir.file("a.ov2")));
  // 1e30 times 100000 is far outside int32, so this fails like text that is no number.
  host.Waypoints.Items.Item(4)->Data->Coord.Lat = "1e30";  // beyond any 32-bit position
  EXPECT_THROW(Save(dir.file("a.ov2"), WriteOv2File), std::invalid_argument);
}

TEST_F(Ov2Test, RoundTripKeepsNamesAndFiveDecimals) {
  const std::vector<TPt> pts = {{"Café Zoë", "52.37021", "4.90123"},
                                {"Straße €5", "-33.856784", "151.215297"},
                                {"日本", "35.0", "-0.000004"},
                                {"", "0", "0"}};
  for (const TPt& p : pts) OutWaypoint(p);
  OutRoute("R", {{"not a waypoint", "1", "1"}});
  ASSERT_EQ(Save(dir.file("rt.ov2"), WriteOv2File), 1);
  ASSERT_EQ(ReadOv2File(dir.file("rt.ov2")), rrOk);
  // Names travel as Windows-1252, so characters it has survive. The two CJK characters each become
  // "?".
  EXPECT_EQ(InputNames(), (std::vector<std::string>{"Café Zoë", "Straße €5", "??", ""}));
  std::vector<TGeoItem*> got = InputPoints();
  ASSERT_EQ(got.size(), 4u);
  // Five decimals: -33.856784 rounds to -33.85678. 151.215297 becomes 15121530 units, read back as
  // 151.2153.
  EXPECT_EQ(got[1]->Coord.Lat, "-33.85678");
  EXPECT_EQ(got[1]->Coord.Lon, "151.2153");
  EXPECT_EQ(got[2]->Coord.Lat, "35");
  // -0.000004 is 0.4 units, which rounds to 0.
  EXPECT_EQ(got[2]->Coord.Lon, "0");
  EXPECT_EQ(got[0]->Coord.Lat, "52.37021");
}

TEST_F(Ov2Test, SampleFileMatchesTheOtherProgramsReading) {
  SAMPLE_OR_SKIP(ov2, "tomtom.ov2");
  SAMPLE_OR_SKIP(gpx, "tomtom.gpx");
  ASSERT_EQ(ReadOv2File(ov2), rrOk);
  pugi::xml_document doc;
  ASSERT_TRUE(doc.load_file(gpx.c_str()));
  std::vector<TGeoItem*> got = InputPoints();
  size_t i = 0;
  // The waypoints must match the GPX ones in order, by name and by position to within 1e-9
  // degrees.
  for (pugi::xml_node w : doc.child("gpx").children("wpt")) {
    ASSERT_LT(i, got.size());
    EXPECT_EQ(got[i]->Name, w.child_value("name")) << i;
    EXPECT_NEAR(NumberOf(got[i]->Coord.Lat), NumberOf(w.attribute("lat").value()), 1e-9) << i;
    EXPECT_NEAR(NumberOf(got[i]->Coord.Lon), NumberOf(w.attribute("lon").value()), 1e-9) << i;
    ++i;
  }
  EXPECT_EQ(i, 54u);
  EXPECT_EQ(got.size(), 54u);
}
