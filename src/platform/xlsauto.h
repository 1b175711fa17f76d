// A small spreadsheet automation layer in place of a spreadsheet application's automation
// server: an application with one workbook of one sheet, ranges addressed by A1 references,
// the cell properties the export uses, and saving as an Excel 97-2003 workbook (BIFF8
// records in an OLE2 compound document). Calls that the real server would refuse raise
// TXlsAutoError, as an automation error would.
//
// The sheet follows the Excel 97-2003 grid: rows 1 to 65,536, columns A to IV.
// Behaviour worth knowing:
// - Value2 put with a one-dimensional array gives element j to column j of every row of the
//   range; columns beyond the array stay empty. Text put into a cell that is not formatted
//   as text ("@") becomes a number when it reads as one (as typed input would), so "00123"
//   survives only in a text-formatted cell. An empty text leaves the cell empty. Numbers
//   that are not finite and texts over 32,767 UTF-16 units are refused.
// - AutoFormat(12, ...) applies a plain list table: thin black borders round every cell,
//   a medium line under the first row, the first row bold and centred on a silver fill, the
//   other rows not bold; number formats are kept; with Width the columns are fitted.
// - AutoFit sets each column's width from the longest display text of the range in that
//   column (numbers as their number format shows them), plus one character; bold text
//   counts a tenth wider. Columns without content keep their width.
#pragma once
#include <cstdint>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

class TXlsAutoError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Constants of the automation interface
constexpr int xlGeneral = 1, xlLeft = -4131, xlCenter = -4108, xlRight = -4152, xlFill = 5,
              xlJustify = -4130, xlCenterAcrossSelection = 7, xlDistributed = -4117;
constexpr int xlTop = -4160, xlBottom = -4107;
constexpr int xlHorizontal = -4128, xlUpward = -4171, xlDownward = -4170, xlVertical = -4166;
constexpr int xlWorkbookNormal = -4143;
constexpr int xlRangeAutoFormatList3 = 12;
constexpr int xlNoChange = 1, xlUserResolution = 1;

constexpr int kXlsMaxRows = 65536;
constexpr int kXlsMaxCols = 256;
constexpr int kXlsMaxTextLength = 32767;

// A value passed to or read from a cell: empty, a number or a text (UTF-8).
using TXlsValue = std::variant<std::monostate, double, std::string>;

enum class TXlsBorder : uint8_t { None = 0, Thin = 1, Medium = 2 };

// Everything a cell's format holds; cells share equal formats.
struct TXlsStyle {
  int HAlign = xlGeneral;
  int VAlign = xlBottom;
  bool WrapText = false;
  int Orientation = 0;  // degrees, -90 to 90, or xlVertical for stacked letters
  bool ShrinkToFit = false;
  bool Bold = false;
  std::string NumberFormat = "General";
  TXlsBorder Left = TXlsBorder::None, Right = TXlsBorder::None, Top = TXlsBorder::None,
             Bottom = TXlsBorder::None;
  bool SilverFill = false;
  auto operator<=>(const TXlsStyle&) const = default;
};

struct TXlsCell {
  enum Kind : uint8_t { Empty, Number, Text } Kind = Empty;
  uint16_t Style = 0;    // index into the sheet's styles; 0 is the default format
  uint32_t TextId = 0;   // index into the sheet's texts
  double Value = 0.0;   // the number of a Number cell
};

struct TXlsArea {
  int Row1, Col1, Row2, Col2;  // 0-based, inclusive
};

// The in-memory sheet.
class TXlsSheet {
 public:
  TXlsSheet();
  std::string Name = "Sheet1";
  // Rows hold cells from column 0 to their last used column.
  std::vector<std::vector<TXlsCell>> Rows;
  std::vector<TXlsStyle> Styles;
  std::vector<std::string> Texts;
  std::vector<TXlsArea> Merged;
  std::map<int, int> ColumnWidths;  // column -> width in 1/256 of a character

  TXlsCell& At(int Row, int Col);                  // makes the cell
  const TXlsCell* Find(int Row, int Col) const;    // nullptr when never touched
  uint16_t StyleIndex(const TXlsStyle& Style);
  uint32_t TextIndex(std::string_view Text);
  // The text a cell shows (numbers through their number format).
  std::string DisplayText(const TXlsCell& Cell) const;

 private:
  std::map<TXlsStyle, uint16_t> styleIds_;
  std::map<std::string, uint32_t, std::less<>> textIds_;
};

class TExcelRange;

class TExcelFont {
 public:
  void SetBold(bool Value);

 private:
  friend class TExcelRange;
  TExcelFont(TXlsSheet* Sheet, TXlsArea Area) : sheet_(Sheet), area_(Area) {}
  TXlsSheet* sheet_;
  TXlsArea area_;
};

class TExcelRange {
 public:
  TExcelRange(TXlsSheet* Sheet, TXlsArea Area) : sheet_(Sheet), area_(Area) {}
  const TXlsArea& Area() const { return area_; }

  void SetValue2(const std::vector<TXlsValue>& Values);
  void SetHorizontalAlignment(int Value);
  void SetVerticalAlignment(int Value);
  void SetWrapText(bool Value);
  void SetOrientation(int Value);
  void SetShrinkToFit(bool Value);
  void SetMergeCells(bool Value);
  TExcelFont Font() const { return TExcelFont(sheet_, area_); }
  void SetNumberFormat(const std::string& Value);
  TExcelRange Columns() const { return *this; }
  void AutoFit();
  void AutoFormat(int Format, bool Number, bool Font, bool Alignment, bool Border, bool Pattern,
                  bool Width);

 private:
  friend class TExcelFont;
  TXlsSheet* sheet_;
  TXlsArea area_;
};

class TExcelWorkbook {
 public:
  TXlsSheet Sheet;
  // Writes the workbook; FileFormat must be xlWorkbookNormal. Throws TXlsAutoError when the
  // file cannot be written.
  void SaveAs(const std::string& FileName, int FileFormat, const std::string& Password = {},
              const std::string& WriteResPassword = {}, bool ReadOnlyRecommended = false,
              bool CreateBackup = false, int AccessMode = xlNoChange,
              int ConflictResolution = xlUserResolution, bool AddToMru = false,
              bool Local = false);
  // What SaveAs would write, as bytes.
  std::string FileBytes(int FileFormat) const;
};

class TExcelApplication;

class TExcelWorkbooks {
 public:
  TExcelWorkbook& Add();

 private:
  friend class TExcelApplication;
  std::vector<std::unique_ptr<TExcelWorkbook>> books_;
};

class TExcelApplication {
 public:
  void SetVisible(bool Value) { visible_ = Value; }
  bool Visible() const { return visible_; }
  TExcelWorkbooks& Workbooks() { return books_; }
  // The last workbook added; raises when there is none.
  TExcelWorkbook& ActiveWorkbook();
  // The range between two A1 references on the active sheet.
  TExcelRange Range(std::string_view Cell1, std::string_view Cell2);
  void Quit();

 private:
  bool visible_ = true;
  TExcelWorkbooks books_;
};

// A1 reference ("C17") to 0-based row and column; raises outside the sheet's grid.
void ParseCellRef(std::string_view Ref, int& Row, int& Col);

// The workbook stream of a sheet (BIFF8 records from BOF to EOF of the sheet).
std::string BuildWorkbookStream(const TXlsSheet& Sheet);
// Writes an OLE2 compound document (version 3, 512-byte sectors) that holds one stream
// named "Workbook". Streams shorter than 4096 bytes are padded with zeros to that size, so
// that they live in the main allocation table. Throws TXlsAutoError on an I/O failure.
void SaveCompoundFile(const std::string& FileName, std::string_view Workbook);
std::string CompoundFileBytes(std::string_view Workbook);
