/*
 * Tests the spreadsheet export end to end. Each test builds a document tree by hand in the
 * fixture's TGeoXmlMod. It then runs WriteXlsFile over what GatherOutput collects, saves the
 * produced bytes and parses them back with ReadXlsBytes. The checks cover cells, number formats,
 * fonts, alignment, column widths and string-table records. Waypoint elements carry linked
 * TGeoItem records whose name and coordinate texts become the name column and the two numeric
 * columns. Two tests also hand the file to Python's xlrd, when it is installed, to confirm that a
 * second reader agrees.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "document/geoxml.h"
#include "document/outdoc.h"
#include "formats/frame.h"
#include "document/numfmt.h"
#include "formats/formats.h"
#include "platform/xlsauto.h"
#include "platform/xlsreader.h"
#include "testutil.h"

namespace {

// SetUp gives each test a fresh document and TearDown closes it. Tests that loop call NewDocument
// themselves to start over within one test.
class XlsTest : public ::testing::Test {
 protected:
  ScratchDir dir;
  TGeoXmlMod mod;  // holds a document in the output form, built by hand
  std::vector<std::unique_ptr<TGeoItem>> records;  // stand-ins for the output trees' records

  void SetUp() override { mod.NewDocument(); }
  void TearDown() override { mod.CloseDocument(); }
  // The writer over what the document names, its file put at Target.
  bool Write(const std::string& Target) {
    // TOutFile gathers the bytes in memory, and they reach Target only when the file reports
    // itself as made. So a failed export can still leave a partial file, which the bad-coordinate
    // test reads back, while a run that never makes the file writes nothing.
    TOutFile file(Target);
    const bool ok = WriteXlsFile(GatherOutput(mod.XMLGeo), file);
    if (file.Made()) WriteFileBytes(Target, file.Bytes());
    return ok;
  }
  XMLNode Root(const char* name = "document") {
    // The root is created under the given name only if none exists yet, so a later call with
    // another name returns the existing root unchanged.
    if (!mod.XMLGeo.DocumentElement()) mod.XMLGeo.SetDocumentElement(mod.XMLGeo.CreateElement(name));
    return mod.XMLGeo.DocumentElement();
  }
  XMLNode Group(const char* name) {
    // An existing group element of that name is reused, so every waypoint lands under one shared
    // group in call order.
    XMLNode g = Root().FindNode(name);
    return g ? g : Root().AddChild(name);
  }
  // The vector owns each record, so the raw pointer handed to SetItem stays valid for the
  // fixture's lifetime. The altitude text is always "0".
  PGeoItem Record(XMLNode e, const std::string& name, const std::string& lat, const std::string& lon) {
    records.push_back(std::make_unique<TGeoItem>());
    PGeoItem r = records.back().get();
    r->Kind = kPoint;
    r->Name = name;
    r->Coord = {lat, lon, "0"};
    SetItem(e, r);
    return r;
  }
  void Wpt(const std::string& name, const std::string& lat, const std::string& lon) {
    Record(Group("waypoints").AddChild("wpt"), name, lat, lon);
  }
  std::string Path() const { return dir.file("out.xls"); }
  TXlsView ReadBack() { return ReadXlsBytes(ReadFileBytes(Path())); }
};

// The text is parsed into a float and widened, so expected values carry the same single-precision
// rounding as the numbers the writer stores. A text that does not parse fails the calling test.
double Single(const char* text) {
  float f;
  EXPECT_TRUE(TryStrToFloat(text, f));
  return f;
}

}  // namespace

// Row 0 is the header. Rows 1 to 3 hold the waypoints in insertion order, with latitude, longitude
// and name in columns 0, 1 and 2.
TEST_F(XlsTest, ThreeWaypointsGiveTheHeaderAndThreeRows) {
  Wpt("Alpha", "48.1173", "11.5");
  Wpt("Beta", "-33.8688", "151.2093");
  Wpt("Gamma with a long name", "0", "-0.5");
  ASSERT_TRUE(Write(Path()));
  TXlsView v = ReadBack();
  ASSERT_EQ(v.Error, "");
  EXPECT_EQ(v.LastRow(), 3);
  const char* heads[] = {"Latitude", "Longitude", "Name"};
  for (int c = 0; c < 3; ++c) {
    const TXlsView::Cell* h = v.At(0, c);
    ASSERT_TRUE(h);
    EXPECT_EQ(h->Text, heads[c]);
    EXPECT_TRUE(v.Bold(*h));
    EXPECT_EQ(v.Xfs[static_cast<size_t>(h->Xf)].HAlign, 2);  // centred
    EXPECT_EQ(v.Xfs[static_cast<size_t>(h->Xf)].VAlign, 2);  // bottom
    EXPECT_EQ(v.Xfs[static_cast<size_t>(h->Xf)].Bottom, 2);  // the table format's header line
  }
  struct Row {
    const char *lat, *lon, *name;
  } rows[] = {{"48.1173", "11.5", "Alpha"}, {"-33.8688", "151.2093", "Beta"}, {"0", "-0.5", "Gamma with a long name"}};
  for (int r = 0; r < 3; ++r) {
    const TXlsView::Cell *a = v.At(r + 1, 0), *b = v.At(r + 1, 1), *c = v.At(r + 1, 2);
    ASSERT_TRUE(a && b && c);
    ASSERT_EQ(a->Kind, TXlsView::Cell::kNumber);
    EXPECT_EQ(a->Number, Single(rows[r].lat));
    EXPECT_EQ(b->Number, Single(rows[r].lon));
    EXPECT_EQ(c->Text, rows[r].name);
    EXPECT_EQ(v.FormatOf(*a), "##0.#####0");
    EXPECT_EQ(v.FormatOf(*b), "##0.#####0");
    EXPECT_EQ(v.FormatOf(*c), "@");
    EXPECT_FALSE(v.Bold(*c));
  }
  // The single-precision chain: 48.1173 arrives as 48.1172981262207.
  EXPECT_EQ(FormatGeneral(v.At(1, 0)->Number), "48.1172981262207");
  // Fitted widths: "-33.8688", "151.2093" (shorter than the bold header) and the long name.
  ASSERT_EQ(v.ColumnWidths.size(), 3u);
  // Widths are in 1/256 of a character. The numeric columns must exceed 8 and 9 characters, and
  // the 22-character name column is expected at exactly 23.
  EXPECT_GT(v.ColumnWidths[0], 8 * 256);
  EXPECT_GT(v.ColumnWidths[1], 9 * 256);
  EXPECT_EQ(v.ColumnWidths[2], 23 * 256);
}

// A name that would parse as a number, through leading zeros or an exponent, must still be written
// as a text cell so it keeps its exact spelling.
TEST_F(XlsTest, NameWithLeadingZerosStaysText) {
  Wpt("00123", "1", "2");
  Wpt("1.5E3", "1", "2");
  ASSERT_TRUE(Write(Path()));
  TXlsView v = ReadBack();
  ASSERT_EQ(v.Error, "");
  ASSERT_EQ(v.At(1, 2)->Kind, TXlsView::Cell::kText);
  EXPECT_EQ(v.At(1, 2)->Text, "00123");
  EXPECT_EQ(v.At(2, 2)->Text, "1.5E3");
}

// Each name is compared byte for byte after the round trip. The set covers accented Latin, CJK,
// Cyrillic, a character outside the basic plane and markup characters.
TEST_F(XlsTest, NamesOutsideLatin1Survive) {
  const char* names[] = {"Café", "Zürich Hbf", "東京", "Москва", "😀 Smile", "a \"quoted\" <name> & more"};
  for (const char* n : names) Wpt(n, "10", "20");
  ASSERT_TRUE(Write(Path()));
  TXlsView v = ReadBack();
  ASSERT_EQ(v.Error, "");
  for (int i = 0; i < 6; ++i) EXPECT_EQ(v.At(i + 1, 2)->Text, names[i]);
}

// Only waypoints produce rows. The route and track records add nothing, which leaves just the
// header, and the sheet extent spans one row by three columns.
TEST_F(XlsTest, RoutesAndTracksOnlyGiveTheHeaderRowOnly) {
  Record(Group("routes").AddChild("rte"), "R", "", "");
  Record(Group("tracks").AddChild("trk"), "T", "", "");
  Group("waypoints");  // present but empty
  ASSERT_TRUE(Write(Path()));
  TXlsView v = ReadBack();
  ASSERT_EQ(v.Error, "");
  EXPECT_EQ(v.LastRow(), 0);
  EXPECT_EQ(v.At(0, 2)->Text, "Name");
  EXPECT_EQ(v.Dimensions, (std::array<uint32_t, 4>{0, 1, 0, 3}));
}

TEST_F(XlsTest, CoordinateThatIsNoNumberEndsTheRowsButTheFileIsSaved) {
  // "1e39" reads as a number, but not one a single-precision value (or a cell) can hold.
  for (const char* bad : {"abc", "", "48,5", "1e39", "48.1 N"}) {
    SCOPED_TRACE(bad);
    mod.NewDocument();
    Wpt("first", "1", "2");
    Wpt("second", "3", bad);
    Wpt("third", "5", "6");
    // Removing the file first makes the read-back reflect only this iteration's output.
    std::remove(Path().c_str());
    EXPECT_FALSE(Write(Path()));
    TXlsView v = ReadBack();
    ASSERT_EQ(v.Error, "");
    EXPECT_EQ(v.At(1, 2)->Text, "first");
    // The failed row and the rows after it stay empty, formatted as the table.
    for (int r = 2; r <= 3; ++r)
      for (int c = 0; c < 3; ++c) EXPECT_EQ(v.At(r, c)->Kind, TXlsView::Cell::kBlank);
    // Blank cells below the failure still carry the coordinate format.
    EXPECT_EQ(v.FormatOf(*v.At(3, 0)), "##0.#####0");
  }
}

// Waypoint elements without a usable record are skipped without leaving a gap, so "four" moves up
// to row 2.
TEST_F(XlsTest, ElementWithoutARecordGivesNoRow) {
  Wpt("one", "1", "1");
  Group("waypoints").AddChild("wpt");  // no "id"
  Group("waypoints").AddChild("wpt").SetAttribute("id", "0");  // an "id" naming nothing
  Wpt("four", "4", "4");
  ASSERT_TRUE(Write(Path()));
  TXlsView v = ReadBack();
  ASSERT_EQ(v.Error, "");
  EXPECT_EQ(v.LastRow(), 2);
  EXPECT_EQ(v.At(1, 2)->Text, "one");
  EXPECT_EQ(v.At(2, 2)->Text, "four");
  EXPECT_EQ(v.At(2, 0)->Number, 4.0);
}

// Write fails for an empty target, a document with no root and a root with an unknown name. A root
// named document with no children succeeds but produces an empty file.
TEST_F(XlsTest, CasesThatStartNothing) {
  Wpt("w", "1", "2");
  EXPECT_FALSE(Write(""));
  mod.NewDocument();  // no root
  EXPECT_FALSE(Write(Path()));
  Root("gpx");
  EXPECT_FALSE(Write(Path()));
  mod.NewDocument();
  Root("Document");  // the name is compared in lower case; no children: nothing to do
  EXPECT_TRUE(Write(Path()));
  EXPECT_TRUE(ReadFileBytes(Path()).empty());
}

TEST_F(XlsTest, RowsStopAtTheSheetsLastRow) {
  // 65,535 waypoints fill the sheet to its last row; one more cannot be written and fails
  // the export, while the file holds every row that fits.
  for (int count : {65535, 65536}) {
    SCOPED_TRACE(count);
    mod.NewDocument();
    // Clearing the records between runs frees the previous run's items along with the old
    // document.
    records.clear();
    for (int i = 0; i < count; ++i) Wpt("P" + std::to_string(i), "1.25", "-2.5");
    EXPECT_EQ(Write(Path()), count == 65535);
    TXlsView v = ReadBack();
    ASSERT_EQ(v.Error, "");
    EXPECT_EQ(v.LastRow(), 65535);
    EXPECT_EQ(v.At(65535, 2)->Text, "P65534");
    EXPECT_EQ(v.Sst.size(), 65535u + 3);
    // That many strings cannot fit one record, so the table is split over CONTINUE records.
    EXPECT_GT(v.ContinueRecords, 10);
  }
}

// Cross-check with an independent reader of the file format, when it is installed
// (Debian package python3-xlrd).
TEST_F(XlsTest, IndependentReaderAgrees) {
  if (std::system("/usr/bin/python3 -c 'import xlrd' 2>/dev/null") != 0)
    GTEST_SKIP() << "python3-xlrd is not installed";
  Wpt("Café 00123", "48.1173", "11.5");
  Wpt("東京", "-33.8688", "151.2093");
  ASSERT_TRUE(Write(Path()));
  std::string script = dir.file("dump.py");
  WriteFileBytes(script,
                 "import sys, xlrd\n"
                 "b = xlrd.open_workbook(sys.argv[1], formatting_info=True)\n"
                 "s = b.sheet_by_index(0)\n"
                 "out = [s.name, str(s.nrows), str(s.ncols)]\n"
                 "for r in range(s.nrows):\n"
                 "  for c in range(s.ncols):\n"
                 "    x = b.xf_list[s.cell_xf_index(r, c)]\n"
                 "    out.append('%d %d %d %r %s %d %d' % (r, c, s.cell_type(r, c), s.cell_value(r, c),\n"
                 "      b.format_map[x.format_key].format_str, b.font_list[x.font_index].bold,\n"
                 "      x.alignment.hor_align))\n"
                 "out.append(' '.join(str(s.colinfo_map[c].width) for c in range(3)))\n"
                 "sys.stdout.buffer.write('\\n'.join(out).encode('utf-8'))\n");
  // Output and errors both go to dump.txt, so a failing script shows its message in the assertion.
  std::string cmd = "/usr/bin/python3 " + script + " " + Path() + " > " + dir.file("dump.txt") + " 2>&1";
  ASSERT_EQ(std::system(cmd.c_str()), 0) << ReadFileBytes(dir.file("dump.txt"));
  TXlsView v = ReadBack();
  std::string widths = std::to_string(v.ColumnWidths[0]) + " " + std::to_string(v.ColumnWidths[1]) + " " +
                       std::to_string(v.ColumnWidths[2]);
  // Cell types 1 and 2 are xlrd's text and number kinds. The last line checks xlrd's column widths
  // against those found by the project's own reader.
  EXPECT_EQ(ReadFileBytes(dir.file("dump.txt")),
            "Sheet1\n3\n3\n"
            "0 0 1 'Latitude' General 1 2\n"
            "0 1 1 'Longitude' General 1 2\n"
            "0 2 1 'Name' General 1 2\n"
            "1 0 2 48.1172981262207 ##0.#####0 0 0\n"
            "1 1 2 11.5 ##0.#####0 0 0\n"
            "1 2 1 'Café 00123' @ 0 0\n"
            "2 0 2 -33.86880111694336 ##0.#####0 0 0\n"
            "2 1 2 151.2093048095703 ##0.#####0 0 0\n"
            "2 2 1 '東京' @ 0 0\n" +
                widths);
}

TEST_F(XlsTest, IndependentReaderReadsALargeStringTable) {
  if (std::system("/usr/bin/python3 -c 'import xlrd' 2>/dev/null") != 0)
    GTEST_SKIP() << "python3-xlrd is not installed";
  // Enough distinct names, some of them UTF-16, for many CONTINUE records of the strings.
  for (int i = 0; i < 20000; ++i) Wpt((i % 3 ? "Punkt " : "Точка ") + std::to_string(i), "1.5", "2.5");
  ASSERT_TRUE(Write(Path()));
  std::string script = dir.file("dump.py");
  WriteFileBytes(script,
                 "import sys, xlrd\n"
                 "s = xlrd.open_workbook(sys.argv[1]).sheet_by_index(0)\n"
                 "names = [s.cell_value(r, 2) for r in range(1, s.nrows)]\n"
                 "ok = names == [('Punkt ' if i % 3 else 'Точка ') + str(i) for i in range(20000)]\n"
                 "sys.stdout.write('%d %s %r' % (s.nrows, ok, s.cell_value(20000, 0)))\n");
  std::string cmd = "/usr/bin/python3 " + script + " " + Path() + " > " + dir.file("dump.txt") + " 2>&1";
  ASSERT_EQ(std::system(cmd.c_str()), 0) << ReadFileBytes(dir.file("dump.txt"));
  // 20001 rows are the header plus 20000 waypoints. Cell (20000, 0) is the last waypoint's
  // latitude.
  EXPECT_EQ(ReadFileBytes(dir.file("dump.txt")), "20001 True 1.5");
}

