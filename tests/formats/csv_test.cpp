#include <gtest/gtest.h>

#include "document/thsrvc.h"
#include "formats/formats.h"
#include "formats/formatfixture.h"

namespace {

class CsvTest : public FormatFixture {
 protected:
  int Read(const std::string& bytes) {
    WriteFileBytes(dir.file("t.csv"), bytes);
    return ReadCsvFile(dir.file("t.csv"));
  }
};

}  // namespace

TEST_F(CsvTest, ReadsTheWrittenForm) {
  ASSERT_EQ(Read("4.90123, 52.37021, \"Dam Square\"\r\n"), rrOk);
  EXPECT_EQ(FileInfo.Format, "CSV ASCII comma delimited");
  EXPECT_EQ(InputTexts(1).front(), "Waypoints");
  std::vector<TGeoItem*> p = InputPoints();
  ASSERT_EQ(p.size(), 1u);
  EXPECT_EQ(p[0]->Name, "Dam Square");
  EXPECT_EQ(p[0]->Coord.Lat, "52.37021");
  EXPECT_EQ(p[0]->Coord.Lon, "4.90123");
  EXPECT_EQ(p[0]->Coord.Ele, "0");
  EXPECT_EQ(p[0]->SubKind, skWaypoint);
}

TEST_F(CsvTest, LineCases) {
  CheckLineCases(ReadCsvFile, "csv", "1,2,\"first\"", "3,4,\"last\"", {
      {"4.90123,52.37021", "noname", "52.37021", "4.90123"},
      {"4.90123,52.370216,\"\"", "noname", "52.37022", "4.90123"},
      {"179.12345, 5, plain", "plain", "5.00000", "179.12344"},
      {"1,2,\"Dam, Square\"", "Dam, Square", "2.00000", "1.00000"},  // quoted commas stay
      {"1,2, \"Dam, Square\" ,x", "Dam, Square", "2.00000", "1.00000"},
      {"1,2,\"Say \"\"hi\"\"\"", "Say \"hi\"", "2.00000", "1.00000"},
      {"1,2,\"open, name", "\"open", "2.00000", "1.00000"},  // quoting never closed
      {"1,2,unquoted, more", "unquoted", "2.00000", "1.00000"},
      {"1,2,\"Caf\xE9 Zo\xEB\"", "Café Zoë", "2.00000", "1.00000"},
      {"1,2,\"Caf\xC3\xA9\"", "Café", "2.00000", "1.00000"},
      {"1,2,\"A\rB\"", "A\rB", "2.00000", "1.00000"},  // a lone CR does not end a line
      {"-1e-3,+2.5e1,x", "x", "25.00000", "-0.00100"},
      {"abc,52.37021,\"A\"", "", "", ""},
      {"4.9,,\"A\"", "", "", ""},
      {",4.9,\"A\"", "", "", ""},
      {"4.9;52.3;\"A\"", "", "", ""},
      {"1e39,1,\"A\"", "", "", ""},  // no single-precision value
      // Only a place on the globe is a point: files of other layouts (an index first, the
      // latitude first) put other numbers there.
      {"-180, 90, \"edge\"", "edge", "90.00000", "-180.00000"},
      {"4999, 12, x", "", "", ""},
      {"12, -105, x", "", "", ""},
      {"541, 1, x", "", "", ""},
      {"180.0001, 0, x", "", "", ""},
      {"0, -90.0001, x", "", "", ""},
      {" TomTom Navigator Places of Interest", "", "", ""},
  });
}

TEST_F(CsvTest, NoUsableLineCannotLoadAndKeepsTheTree) {
  ASSERT_EQ(Read("1,2,\"keep\"\n"), rrOk);
  for (const char* bytes : {"", "\r\n\r\n   \r\n", "a,b,c\r\n", ",,,\n"}) {
    EXPECT_EQ(Read(bytes), rrCannotLoad) << bytes;
    EXPECT_EQ(InputNames(), std::vector<std::string>{"keep"});
  }
}

TEST_F(CsvTest, WritesNormalisedCoordinatesAndQuotedNames) {
  PGeoItem far = OutWaypoint({"Dam Square", "52.37021", "4.90123"});
  far = OutWaypoint({"say \"hi\"", "5", "179.12345"});
  OutWaypoint({"two\r\nlines\tand\x7F", "-0.000004", "-1"});
  OutWaypoint({"Café Zoë €, 日本", "1", "1"});
  OutRoute("R", {{"not a waypoint", "1", "1"}});
  ASSERT_EQ(Save(dir.file("w.csv"), WriteCsvFile), 1);
  EXPECT_EQ(ReadFileBytes(dir.file("w.csv")),
            "4.90123, 52.37021, \"Dam Square\"\r\n"
            "179.12344, 5.00000, \"say hi\"\r\n"
            "-1.00000, 0.00000, \"two  lines and \"\r\n"
            "1.00000, 1.00000, \"Caf\xE9 Zo\xEB \x80, ??\"\r\n");
  // The records now hold the written texts.
  EXPECT_EQ(far->Coord.Lon, "179.12344");
  EXPECT_EQ(far->Coord.Lat, "5.00000");
}

TEST_F(CsvTest, WithoutWaypointsAnEmptyFileIsMade) {
  OutTrack("T", {{{"p", "1", "2"}}});
  ASSERT_EQ(Save(dir.file("w.asc"), WriteCsvFile), 1);
  EXPECT_TRUE(FileExists(dir.file("w.asc")));
  EXPECT_EQ(ReadFileBytes(dir.file("w.asc")), "");
  EXPECT_EQ(Save("", WriteCsvFile), 0);
}

TEST_F(CsvTest, BadCoordinateStopsWithTheLinesBeforeIt) {
  PGeoItem a = OutWaypoint({"a", "2", "1.5"});
  PGeoItem b = OutWaypoint({"b", "3", "east"});
  OutWaypoint({"c", "4", "4"});
  EXPECT_EQ(Save(dir.file("w.csv"), WriteCsvFile), 0);
  EXPECT_EQ(ReadFileBytes(dir.file("w.csv")), "1.50000, 2.00000, \"a\"\r\n");
  EXPECT_EQ(a->Coord.Lon, "1.50000");
  EXPECT_EQ(b->Coord.Lon, "east");
  EXPECT_EQ(b->Coord.Lat, "3");
}

TEST_F(CsvTest, RoundTripKeepsNamesAndFiveDecimals) {
  const std::vector<TPt> pts = {{"Café Zoë", "52.37021", "4.90123"},
                                {"Dam, Square", "-33.856784", "151.215297"},
                                {"", "0", "0"}};
  for (const TPt& p : pts) OutWaypoint(p);
  ASSERT_EQ(Save(dir.file("rt.csv"), WriteCsvFile), 1);
  ASSERT_EQ(ReadCsvFile(dir.file("rt.csv")), rrOk);
  EXPECT_EQ(InputNames(), (std::vector<std::string>{"Café Zoë", "Dam, Square", "noname"}));
  std::vector<TGeoItem*> got = InputPoints();
  EXPECT_EQ(got[1]->Coord.Lat, "-33.85678");
  EXPECT_EQ(got[1]->Coord.Lon, "151.21530");
  EXPECT_EQ(got[0]->Coord.Lat, "52.37021");
}

TEST_F(CsvTest, SampleFile) {
  SAMPLE_OR_SKIP(asc, "tomtom_poi.asc");
  ASSERT_EQ(ReadCsvFile(asc), rrOk);
  std::vector<TGeoItem*> p = InputPoints();
  ASSERT_EQ(p.size(), 86u);  // the four heading lines are no points
  EXPECT_EQ(p.front()->Name, "5066");
  EXPECT_EQ(p.front()->Coord.Lon, "-71.11928");
  EXPECT_EQ(p.front()->Coord.Lat, "42.43888");
  EXPECT_EQ(p.back()->Name, "5150TANK");
}
