#include "platform/xlsauto.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "platform/xlsreader.h"
#include "testutil.h"

namespace {

TXlsView SaveAndRead(TExcelApplication& app, const ScratchDir& dir) {
  std::string path = dir.file("book.xls");
  app.ActiveWorkbook().SaveAs(path, xlWorkbookNormal);
  return ReadXlsBytes(ReadFileBytes(path));
}

std::string Repeat(std::string_view piece, size_t times) {
  std::string r;
  for (size_t i = 0; i < times; ++i) r += piece;
  return r;
}

}  // namespace

TEST(XlsAutoTest, CellReferences) {
  struct Case {
    const char* ref;
    int row, col;
  } good[] = {{"A1", 0, 0}, {"c17", 16, 2}, {"Z9", 8, 25}, {"AA1", 0, 26}, {"IV65536", 65535, 255}};
  for (auto& c : good) {
    int r = -1, k = -1;
    ParseCellRef(c.ref, r, k);
    EXPECT_EQ(r, c.row) << c.ref;
    EXPECT_EQ(k, c.col) << c.ref;
  }
  for (const char* bad : {"", "A", "1", "A0", "IW1", "A65537", "1A", "A1B", "AAAA1", "A-1", "A 1", "A1000000"}) {
    int r, k;
    EXPECT_THROW(ParseCellRef(bad, r, k), TXlsAutoError) << bad;
  }
  TExcelApplication app;
  EXPECT_THROW(app.Range("A1", "B2"), TXlsAutoError);  // no workbook yet
}

TEST(XlsAutoTest, Value2PutsTypedEntriesLikeTheSheetWould) {
  TExcelApplication app;
  app.Workbooks().Add();
  TXlsSheet& sheet = app.ActiveWorkbook().Sheet;
  app.Range("B1", "B2").SetNumberFormat("@");
  // Row-wise put over two rows: every row gets the same array; columns past it stay empty.
  app.Range("A1", "D2").SetValue2({std::string("00123"), std::string("00123"), 2.5});
  for (int r = 0; r < 2; ++r) {
    const TXlsCell* a = sheet.Find(r, 0);
    ASSERT_TRUE(a);
    EXPECT_EQ(a->Kind, TXlsCell::Number);  // General cell: the text reads as a number
    EXPECT_EQ(a->Value, 123.0);
    const TXlsCell* b = sheet.Find(r, 1);
    ASSERT_EQ(b->Kind, TXlsCell::Text);  // text cell: kept as typed
    EXPECT_EQ(sheet.Texts[b->TextId], "00123");
    EXPECT_EQ(sheet.Find(r, 2)->Kind, TXlsCell::Number);
    EXPECT_EQ(sheet.Find(r, 3)->Kind, TXlsCell::Empty);
  }
  struct Case {
    const char* text;
    bool number;
  } cases[] = {{" -1.5e2 ", true}, {"+7", true}, {".5", true}, {"12abc", false}, {"inf", false},
               {"nan", false},     {"-", false}, {"1,5", false}, {"0x10", false}, {"--1", false}};
  for (auto& c : cases) {
    app.Range("E1", "E1").SetValue2({std::string(c.text)});
    EXPECT_EQ(sheet.Find(0, 4)->Kind, c.number ? TXlsCell::Number : TXlsCell::Text) << c.text;
  }
  app.Range("E1", "E1").SetValue2({std::string()});
  EXPECT_EQ(sheet.Find(0, 4)->Kind, TXlsCell::Empty);

  // Refused values change nothing.
  for (TXlsValue bad : {TXlsValue(std::numeric_limits<double>::infinity()), TXlsValue(std::nan("")),
                        TXlsValue(std::string(32768, 'x'))}) {
    EXPECT_THROW(app.Range("A1", "C1").SetValue2({std::string("x"), bad}), TXlsAutoError);
    EXPECT_EQ(sheet.Find(0, 0)->Value, 123.0);
  }
  EXPECT_NO_THROW(app.Range("A1", "A1").SetValue2({std::string(32767, 'x')}));
  EXPECT_THROW(app.Range("A1", "A1").SetHorizontalAlignment(42), TXlsAutoError);
  EXPECT_THROW(app.Range("A1", "A1").SetOrientation(91), TXlsAutoError);
  EXPECT_THROW(app.Range("A1", "A1").AutoFormat(1, true, true, true, true, true, true), TXlsAutoError);
  EXPECT_THROW(app.ActiveWorkbook().SaveAs("x.xlsx", 51), TXlsAutoError);
}

TEST(XlsAutoTest, StringsSurviveInTheSharedStringTableAcrossContinueRecords) {
  ScratchDir dir;
  TExcelApplication app;
  app.Workbooks().Add();
  // Latin-1 texts are stored one byte per character, the others as UTF-16; long and many
  // texts pass the 8,224-byte record size and continue in CONTINUE records, some of them
  // in the middle of their characters.
  std::vector<std::string> texts = {"Café", "Zürich", "Москва", "東京タワー", "Smile 😀", "a\tb"};
  texts.push_back(Repeat("é", 20000));
  texts.push_back(Repeat("Ж", 9000));
  for (int i = 0; i < 3000; ++i) texts.push_back((i % 3 ? "wpt " : "точка ") + std::to_string(i) + Repeat("x", i % 50));
  TXlsSheet& sheet = app.ActiveWorkbook().Sheet;
  app.Range("A1", "A" + std::to_string(texts.size())).SetNumberFormat("@");
  for (size_t i = 0; i < texts.size(); ++i) {
    std::string ref = "A" + std::to_string(i + 1);
    app.Range(ref, ref).SetValue2({texts[i]});
  }
  app.Range("B1", "B1").SetValue2({std::string("Café")});  // a repeat is shared
  TXlsView v = SaveAndRead(app, dir);
  ASSERT_EQ(v.Error, "");
  EXPECT_GT(v.ContinueRecords, 2);
  EXPECT_EQ(v.SstTotal, texts.size() + 1);
  ASSERT_EQ(v.Sst.size(), texts.size());
  for (size_t i = 0; i < texts.size(); ++i) {
    const TXlsView::Cell* c = v.At(static_cast<int>(i), 0);
    ASSERT_TRUE(c);
    EXPECT_EQ(c->Text, texts[i]) << i;
    EXPECT_EQ(v.FormatOf(*c), "@");
  }
  EXPECT_EQ(v.At(0, 1)->Text, "Café");
  EXPECT_EQ(sheet.Texts.size(), texts.size());
  // Text that is not valid UTF-8 is stored with replacement characters, not dropped.
  app.Range("C1", "C1").SetValue2({std::string("a\xff" "b")});
  v = SaveAndRead(app, dir);
  ASSERT_EQ(v.Error, "");
  EXPECT_EQ(v.At(0, 2)->Text, "a\xEF\xBF\xBD" "b");
}

TEST(XlsAutoTest, FormatsMergesAndWidthsReachTheFile) {
  ScratchDir dir;
  TExcelApplication app;
  app.Workbooks().Add();
  app.Range("A1", "C1").SetValue2({std::string("Latitude"), std::string("Longitude"), std::string("Name")});
  app.Range("A2", "A3").SetNumberFormat("##0.#####0");
  app.Range("A2", "A2").SetValue2({48.1172981262207});
  app.Range("A3", "A3").SetValue2({-5.0});
  app.Range("C2", "C2").SetValue2({std::string("A rather long waypoint name")});
  app.Range("D1", "E2").SetMergeCells(true);
  app.Range("F1", "G1").SetMergeCells(true);
  app.Range("G1", "G1").SetMergeCells(false);  // unmerges the area it touches
  app.Range("H1", "H1").SetOrientation(xlUpward);
  app.Range("H2", "H2").SetOrientation(-45);
  app.Range("H3", "H3").SetWrapText(true);
  app.Range("H3", "H3").SetShrinkToFit(true);
  TExcelRange table = app.Range("A1", "C3");
  table.AutoFormat(xlRangeAutoFormatList3, true, true, true, true, true, true);
  TXlsView v = SaveAndRead(app, dir);
  ASSERT_EQ(v.Error, "");
  EXPECT_EQ(v.SheetName, "Sheet1");
  ASSERT_EQ(v.Merged.size(), 1u);
  EXPECT_EQ(v.Merged[0], (std::array<int, 4>{0, 1, 3, 4}));

  const TXlsView::Cell* head = v.At(0, 0);
  ASSERT_TRUE(head);
  EXPECT_TRUE(v.Bold(*head));
  const TXlsView::Xf& hx = v.Xfs[static_cast<size_t>(head->Xf)];
  EXPECT_EQ(hx.HAlign, 2);
  EXPECT_EQ(hx.Bottom, 2);  // medium line under the header
  EXPECT_EQ(hx.Pattern, 1);
  EXPECT_EQ(hx.Fore, 22);
  const TXlsView::Cell* num = v.At(1, 0);
  ASSERT_TRUE(num);
  EXPECT_FALSE(v.Bold(*num));
  EXPECT_EQ(v.FormatOf(*num), "##0.#####0");  // kept by the table format
  EXPECT_EQ(num->Number, 48.1172981262207);
  const TXlsView::Xf& nx = v.Xfs[static_cast<size_t>(num->Xf)];
  EXPECT_EQ(nx.Left, 1);
  EXPECT_EQ(nx.Bottom, 1);
  EXPECT_EQ(nx.Pattern, 0);
  // An empty cell of the table carries its borders as a blank cell.
  const TXlsView::Cell* blank = v.At(2, 1);
  ASSERT_TRUE(blank);
  EXPECT_EQ(blank->Kind, TXlsView::Cell::kBlank);
  EXPECT_EQ(v.Xfs[static_cast<size_t>(blank->Xf)].Top, 1);
  EXPECT_EQ(v.Xfs[static_cast<size_t>(v.At(0, 7)->Xf)].Rotation, 90);
  EXPECT_EQ(v.Xfs[static_cast<size_t>(v.At(1, 7)->Xf)].Rotation, 135);
  EXPECT_TRUE(v.Xfs[static_cast<size_t>(v.At(2, 7)->Xf)].Wrap);
  EXPECT_TRUE(v.Xfs[static_cast<size_t>(v.At(2, 7)->Xf)].Shrink);

  // Widths: "48.117298" (the format shows six decimals at most), the bold "Longitude" over
  // an empty column, the long name; column D was outside the fitted range.
  ASSERT_EQ(v.ColumnWidths.size(), 3u);
  EXPECT_EQ(v.ColumnWidths[0], 10 * 256);
  EXPECT_EQ(v.ColumnWidths[1], static_cast<int>(std::lround((9 * 1.1 + 1) * 256)));
  EXPECT_EQ(v.ColumnWidths[2], 28 * 256);
  EXPECT_EQ(v.Dimensions, (std::array<uint32_t, 4>{0, 3, 0, 8}));
}

TEST(XlsAutoTest, CompoundFileCases) {
  ScratchDir dir;
  struct Case {
    size_t bytes;
    uint32_t fat, difat;
  } cases[] = {
      {20, 1, 0},            // padded to 4096 bytes so it stays out of the mini stream
      {126 * 512, 1, 0},     // stream, directory and table fill the one table sector exactly
      {127 * 512, 2, 0},
      {109 * 128 * 512 - 200 * 512, 109, 0},
      {112 * 128 * 512, 113, 1},  // past 109 table sectors: the DIFAT continues the list
      {250 * 128 * 512, 252, 2},
  };
  for (const Case& c : cases) {
    std::string stream(c.bytes, '\0');
    // A workbook stream of the right shape: BOF, filler records, EOF, sheet BOF ... EOF.
    for (size_t i = 0; i < stream.size(); ++i) stream[i] = static_cast<char>((i * 7919) >> 5);
    std::string path = dir.file("cf.xls");
    SaveCompoundFile(path, stream);
    std::string bytes = ReadFileBytes(path);
    TXlsView v = ReadXlsBytes(bytes);  // fails at the records, after the container was read
    EXPECT_EQ(v.FatSectors, c.fat) << c.bytes;
    EXPECT_EQ(v.DifatSectors, c.difat) << c.bytes;
    ASSERT_GE(v.Stream.size(), c.bytes) << c.bytes << " " << v.Error;
    EXPECT_EQ(v.Stream.substr(0, c.bytes), stream) << c.bytes;
    EXPECT_EQ(v.Stream.size(), std::max<size_t>(c.bytes, 4096));
    EXPECT_TRUE(v.Error.find("compound") == std::string::npos && v.Error.find("FAT") == std::string::npos &&
                v.Error.find("chain") == std::string::npos && v.Error.find("Workbook") == std::string::npos)
        << v.Error;
  }
  EXPECT_THROW(SaveCompoundFile(dir.file("no/such/folder.xls"), "x"), TXlsAutoError);
}
