/*
 * Tests the TomTom itinerary reader and writer on lines of the form
 * "longitude|latitude|name|...|". Both coordinates are integers in hundred-thousandths of a
 * degree, and the writer ends every line with CRLF. Reads write a scratch file and are checked
 * through the fixture's views of the input tree. Writes put one route into the output trees, save
 * it with WriteItnFile and compare the bytes. The reader must drop lines that name no place on the
 * globe and must leave the tree alone when no line is usable; the writer must not change the
 * records it writes.
 */
#include <gtest/gtest.h>

#include "document/thsrvc.h"
#include "formats/formats.h"
#include "formats/formatfixture.h"

namespace {

class ItnTest : public FormatFixture {
 protected:
  // Writes the bytes to t.itn and returns ReadItnFile's result. Every call overwrites the same
  // file.
  int Read(const std::string& bytes) {
    WriteFileBytes(dir.file("t.itn"), bytes);
    return ReadItnFile(dir.file("t.itn"));
  }
  // Saves one route named R holding these points and returns the file's bytes. The save itself
  // must report 1.
  std::string Written(const std::vector<TPt>& points) {
    OutRoute("R", points);
    EXPECT_EQ(Save(dir.file("w.itn"), WriteItnFile), 1);
    return ReadFileBytes(dir.file("w.itn"));
  }
};

}  // namespace

TEST_F(ItnTest, ReadsOneRouteOfPoints) {
  // 490123 is the longitude, 4.90123, and 5237021 the latitude, 52.37021. Both fields are divided
  // by 100000 and shown with five decimals. A line without elevation gets "0".
  ASSERT_EQ(Read("490123|5237021|Dam Square|4|\r\n"), rrOk);
  EXPECT_EQ(FileInfo.Format, "TomTom itinerary");
  EXPECT_EQ(InputTexts(1).front(), "Routes (1 item)");
  EXPECT_EQ(InputTexts(2).front(), "Route 1 (1 point)");
  std::vector<TGeoItem*> p = InputPoints();
  ASSERT_EQ(p.size(), 1u);
  EXPECT_EQ(p[0]->Name, "Dam Square");
  EXPECT_EQ(p[0]->Coord.Lat, "52.37021");
  EXPECT_EQ(p[0]->Coord.Lon, "4.90123");
  EXPECT_EQ(p[0]->Coord.Ele, "0");
  EXPECT_EQ(p[0]->SubKind, skRoutePoint);
}

TEST_F(ItnTest, LineCases) {
  // Each row pairs a line with the name, latitude and longitude expected; rows left empty are
  // lines that give no point. 17912345 reads as 179.12344 because the value passes through single
  // precision. -18000000 and 9000000 are exactly -180 and 90 and are kept, while 18000010
  // (180.0001), -9000010 (-90.0001) and 499900000 fall outside. A doubled quote inside a quoted
  // name is one quote, and single-byte code page names and UTF-8 names both end as UTF-8.
  CheckLineCases(ReadItnFile, "itn", "1|2|first", "3|4|last", {
      {"490123|5237021", "noname", "52.37021", "4.90123"},
      {"  490123 | 5237021 |  |0|", "noname", "52.37021", "4.90123"},
      {"17912345|-7412345|far", "far", "-74.12345", "179.12344"},  // single precision shows
      {"1|-1|tiny", "tiny", "-0.00001", "0.00001"},
      {"1|1|\"Say \"\"hi\"\"\" tail", "Say \"hi\"", "0.00001", "0.00001"},
      {"1|1|\"open", "\"open", "0.00001", "0.00001"},
      {"1|1|Caf\xE9 Zo\xEB", "Café Zoë", "0.00001", "0.00001"},
      {"1|1|Caf\xC3\xA9", "Café", "0.00001", "0.00001"},
      {"1|1|A\rB", "A\rB", "0.00001", "0.00001"},  // a lone CR does not end a line
      {"x|5237021|A|", "", "", ""},
      {"490123||A|", "", "", ""},
      {"|5237021|A|", "", "", ""},
      {"490123|52,37|A|", "", "", ""},
      {"1e300|1|A|", "", "", ""},  // no single-precision value
      {"-18000000|9000000|edge", "edge", "90.00000", "-180.00000"},
      {"18000010|0|A|", "", "", ""},  // only a place on the globe is a point
      {"0|-9000010|A|", "", "", ""},
      {"499900000|1200000|A|", "", "", ""},
      {"Dam Square", "", "", ""},
  });
}

TEST_F(ItnTest, LoneLfEndsLinesToo) {
  // The first line ends in a lone LF, the second in CRLF and the third at the end of the file. All
  // three give points.
  ASSERT_EQ(Read("1|2|a\n3|4|b\r\n5|6|c"), rrOk);
  EXPECT_EQ(InputNames(), (std::vector<std::string>{"a", "b", "c"}));
}

TEST_F(ItnTest, NoUsableLineCannotLoadAndKeepsTheTree) {
  // A good read comes first, so each failing read below is checked against a tree that already
  // holds something.
  ASSERT_EQ(Read("1|2|keep|0|\r\n"), rrOk);
  // Empty, blank-only, non-numeric and all-empty-field files: none has a usable line.
  for (const char* bytes : {"", "\r\n  \r\n\t\r\n", "x|y|z\r\n", "|||\r\n"}) {
    EXPECT_EQ(Read(bytes), rrCannotLoad) << bytes;
    EXPECT_EQ(InputNames(), std::vector<std::string>{"keep"});
  }
}

TEST_F(ItnTest, WritesIntegerFieldsAndMendsTheName) {
  // 52.37021 becomes 5237021 and 4.90123 becomes 490123. A "|" in a name becomes "-", and CR, LF,
  // tab and the control byte each become a blank, so "two\r\nlines" gives two blanks. 0.000015 and
  // 0.000005 come out as 2 and 0, and 179.12345 comes out as 17912344 through single precision.
  // Names are written in a single-byte code page, so "€" becomes one byte. The last field is 0 on
  // every line here.
  EXPECT_EQ(Written({{"A|B", "52.37021", "4.90123"},
                     {"far", "-10", "179.12345"},
                     {"halves", "0.000015", "0.000005"},
                     {"two\r\nlines\tand\x01", "1", "-1"},
                     {"Café Zoë €", "0", "0"}}),
            "490123|5237021|A-B|0|\r\n"
            "17912344|-1000000|far|0|\r\n"
            "0|2|halves|0|\r\n"
            "-100000|100000|two  lines and |0|\r\n"
            "0|0|Caf\xE9 Zo\xEB \x80|0|\r\n");
  // The records keep their own texts.
  EXPECT_EQ(host.Routes.Items.Item(5)->Data->Coord.Lon, "179.12345");
}

TEST_F(ItnTest, OnlyTheFirstRouteIsWritten) {
  // There are two routes in the output trees, and only the first one's point reaches the file:
  // latitude 1 and longitude 2 become 200000|100000.
  OutRoute("first", {{"a", "1", "2"}});
  OutRoute("second", {{"b", "3", "4"}});
  ASSERT_EQ(Save(dir.file("w.itn"), WriteItnFile), 1);
  EXPECT_EQ(ReadFileBytes(dir.file("w.itn")), "200000|100000|a|0|\r\n");
}

TEST_F(ItnTest, WithoutRoutesAnEmptyFileIsMade) {
  // With only a waypoint, the file is still made and its old content is replaced by zero bytes. An
  // empty file name writes nothing and reports 0.
  OutWaypoint({"w", "1", "2"});
  WriteFileBytes(dir.file("w.itn"), "old content");
  ASSERT_EQ(Save(dir.file("w.itn"), WriteItnFile), 1);
  EXPECT_TRUE(FileExists(dir.file("w.itn")));
  EXPECT_EQ(ReadFileBytes(dir.file("w.itn")), "");
  EXPECT_EQ(Save("", WriteItnFile), 0);
}

TEST_F(ItnTest, BadCoordinateStopsWithTheLinesBeforeIt) {
  // "north" is no number, so the save reports 0. The file keeps the line written before that point
  // and nothing after it.
  OutRoute("R", {{"a", "1", "2"}, {"b", "north", "3"}, {"c", "1", "1"}});
  EXPECT_EQ(Save(dir.file("w.itn"), WriteItnFile), 0);
  EXPECT_EQ(ReadFileBytes(dir.file("w.itn")), "200000|100000|a|0|\r\n");
  TGeoItem* b = host.Routes.Items.Item(5)->Data;
  // 1e40 and 1e300 do not fit in single precision, and an empty latitude is no number. Each one
  // fails the save.
  for (const char* bad : {"1e40", "1e300", ""}) {
    b->Coord.Lat = bad;
    EXPECT_EQ(Save(dir.file("w.itn"), WriteItnFile), 0) << bad;
  }
}

TEST_F(ItnTest, RoundTripKeepsNamesAndFiveDecimals) {
  // -33.856784 comes back as -33.85678 and 151.215297 as 151.21530, because the file keeps five
  // decimals. "A|B" comes back as "A-B".
  const std::vector<TPt> pts = {{"Café Zoë", "52.37021", "4.90123"},
                                {"Straße", "-33.856784", "151.215297"},
                                {"A|B \"q\"", "0.5", "-0.5"}};
  OutRoute("mine", pts);
  ASSERT_EQ(Save(dir.file("rt.itn"), WriteItnFile), 1);
  ASSERT_EQ(ReadItnFile(dir.file("rt.itn")), rrOk);
  EXPECT_EQ(InputNames(), (std::vector<std::string>{"Café Zoë", "Straße", "A-B \"q\""}));
  std::vector<TGeoItem*> got = InputPoints();
  EXPECT_EQ(got[1]->Coord.Lat, "-33.85678");
  EXPECT_EQ(got[1]->Coord.Lon, "151.21530");
  EXPECT_EQ(got[2]->Coord.Lat, "0.50000");
  EXPECT_EQ(got[2]->Coord.Lon, "-0.50000");
}

TEST_F(ItnTest, SampleFile) {
  SAMPLE_OR_SKIP(itn, "tomtom_itn.itn");
  ASSERT_EQ(ReadItnFile(itn), rrOk);
  std::vector<std::string> names = InputNames();
  // 46 points, where the first and last share a name.
  ASSERT_EQ(names.size(), 46u);
  EXPECT_EQ(names.front(), "BELLEVUE");
  EXPECT_EQ(names[29], "BEAR HILL");
  EXPECT_EQ(names.back(), "BELLEVUE");
  // The first field is the longitude, whatever the file's author meant by it.
  std::vector<TGeoItem*> p = InputPoints();
  EXPECT_EQ(p[0]->Coord.Lon, "42.43095");
  EXPECT_EQ(p[0]->Coord.Lat, "-71.10763");
}
