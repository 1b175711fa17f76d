/*
 * Builds a single-sheet spreadsheet in memory through application, workbook and range objects and
 * writes it as a BIFF8 workbook stream inside a compound document. A range is a sheet pointer plus
 * an inclusive area; its format setters go through Restyle, which interns each changed format in
 * the sheet's style table, and values are stored per cell with texts interned in a shared list.
 * SaveAs and FileBytes call BuildWorkbookStream, which writes the globals (fonts, formats, XFs,
 * sheet entry, shared strings) and then the sheet's records, and CompoundFileBytes lays that
 * stream into 512-byte sectors with allocation table and directory. Every refusal throws
 * TXlsAutoError.
 */
#include "platform/xlsauto.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>
#include <fstream>
#include <unordered_map>

namespace {

// ---- text ------------------------------------------------------------------------------------

// UTF-8 to UTF-16 code units; a byte that starts no valid sequence becomes U+FFFD.
std::u16string Utf16Of(std::string_view s) {
  std::u16string r;
  // UTF-16 never needs more units than the text has UTF-8 bytes, so one reserve suffices.
  r.reserve(s.size());
  size_t i = 0;
  while (i < s.size()) {
    auto b = static_cast<unsigned char>(s[i]);
    uint32_t cp = 0xFFFD;
    size_t len = 1;
    if (b < 0x80) {
      cp = b;
    } else {
      // A continuation byte or C0/C1 as a lead gets n = 0 and becomes U+FFFD, consuming one byte.
      size_t n = b >= 0xF0 && b <= 0xF4 ? 4 : b >= 0xE0 ? 3 : b >= 0xC2 && b < 0xE0 ? 2 : 0;
      if (n && i + n <= s.size()) {
        // The mask keeps the lead byte's payload bits: 0x1F for two bytes, 0x0F for three, 0x07
        // for four; C3 A9 gives 0x03 << 6 | 0x29 = U+00E9.
        uint32_t v = b & (0xFF >> (n + 1));
        bool ok = true;
        for (size_t k = 1; k < n && ok; ++k) {
          auto c = static_cast<unsigned char>(s[i + k]);
          ok = (c & 0xC0) == 0x80;
          v = (v << 6) | (c & 0x3F);
        }
        // Overlong forms, surrogates and values past U+10FFFF are not characters.
        if (ok && !(n == 3 && v < 0x800) && !(n == 4 && (v < 0x10000 || v > 0x10FFFF)) &&
            !(v >= 0xD800 && v <= 0xDFFF)) {
          cp = v;
          len = n;
        }
      }
    }
    if (cp >= 0x10000) {
      // U+1F600 leaves 0xF600, written as 0xD83D then 0xDE00.
      cp -= 0x10000;
      r.push_back(static_cast<char16_t>(0xD800 + (cp >> 10)));
      r.push_back(static_cast<char16_t>(0xDC00 + (cp & 0x3FF)));
    } else {
      r.push_back(static_cast<char16_t>(cp));
    }
    // A rejected sequence advances one byte only, so the next byte is tried as a fresh start.
    i += len;
  }
  return r;
}

size_t Utf16Length(std::string_view s) {
  // Counts without decoding, for well-formed text: each byte that is not a continuation is one
  // unit and each four-byte lead adds a second, so "a", "é" and an emoji give 1 + 1 + 2 = 4.
  size_t n = 0;
  for (unsigned char c : s) {
    if ((c & 0xC0) != 0x80) ++n;  // a lead byte or ASCII
    if (c >= 0xF0) ++n;            // a surrogate pair
  }
  return n;
}

// Text that a typed entry would take for a number: blanks, an optional sign, decimal digits
// with "." and an optional exponent. Never consults the locale.
bool ReadsAsNumber(std::string_view t, double& v) {
  while (!t.empty() && static_cast<unsigned char>(t.front()) <= ' ') t.remove_prefix(1);
  while (!t.empty() && static_cast<unsigned char>(t.back()) <= ' ') t.remove_suffix(1);
  // from_chars takes a leading "-" but not "+", so only the plus is stripped; " +1.5e3 " reads as
  // 1500, while "1,5" fails because parsing stops before the end.
  if (!t.empty() && t.front() == '+') t.remove_prefix(1);
  // Only digits and "." may follow the sign: no "inf", "nan" or a second sign.
  std::string_view body = !t.empty() && t.front() == '-' ? t.substr(1) : t;
  if (body.empty() || !(std::isdigit(static_cast<unsigned char>(body[0])) || body[0] == '.')) return false;
  auto [p, ec] = std::from_chars(t.data(), t.data() + t.size(), v, std::chars_format::general);
  return ec == std::errc() && p == t.data() + t.size() && std::isfinite(v);
}

std::string FixedText(double v, int decimals) {
  // Fixed notation of any finite double fits; a failed conversion gives an empty string.
  char buf[400];
  auto r = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::fixed, decimals);
  return r.ec == std::errc() ? std::string(buf, r.ptr) : std::string();
}

// What a number shows under a number format; good enough for measuring column widths.
std::string RenderNumber(double v, std::string_view fmt) {
  // Only the first section (positive numbers) is followed. A format without 0, # or ? shows up to
  // 10 significant digits.
  fmt = fmt.substr(0, fmt.find(';'));
  size_t dot = fmt.find('.');
  std::string_view ip = fmt.substr(0, dot);
  std::string_view fp = dot == std::string_view::npos ? std::string_view() : fmt.substr(dot + 1);
  auto placeholder = [](char c) { return c == '0' || c == '#' || c == '?'; };
  if (std::none_of(fmt.begin(), fmt.end(), placeholder)) {
    char buf[64];
    auto r = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::general, 10);
    return std::string(buf, r.ptr);
  }
  int maxDec = 0, minDec = 0;
  // Placeholders after the point set the most decimals and the last 0 among them the fewest:
  // "0.0#" with 2.5 renders "2.50", trimmed to "2.5".
  for (char c : fp) {
    if (!placeholder(c)) break;
    ++maxDec;
    if (c == '0') minDec = maxDec;
  }
  int minInt = static_cast<int>(std::count(ip.begin(), ip.end(), '0'));
  std::string s = FixedText(v, maxDec);
  if (maxDec > 0) {
    size_t p = s.find('.');
    size_t keep = p + 1 + static_cast<size_t>(minDec);
    while (s.size() > keep && s.back() == '0') s.pop_back();
    if (s.back() == '.') s.pop_back();
  }
  bool neg = !s.empty() && s[0] == '-';
  std::string digits = neg ? s.substr(1) : s;
  // With no 0 before the point the leading zero goes: "#.00" with 0.5 gives ".50".
  if (minInt == 0 && digits.rfind("0.", 0) == 0) digits.erase(0, 1);
  return neg ? "-" + digits : digits;
}

// Gives the code written into the XF for an alignment constant, or -1, which the setters use to
// refuse the value.
int HAlignCode(int v) {
  switch (v) {
    case xlGeneral: return 0;
    case xlLeft: return 1;
    case xlCenter: return 2;
    case xlRight: return 3;
    case xlFill: return 4;
    case xlJustify: return 5;
    case xlCenterAcrossSelection: return 6;
    case xlDistributed: return 7;
  }
  return -1;
}

int VAlignCode(int v) {
  switch (v) {
    case xlTop: return 0;
    case xlCenter: return 1;
    case xlBottom: return 2;
    case xlJustify: return 3;
    case xlDistributed: return 4;
  }
  return -1;
}

int RotationCode(int o) {
  if (o == xlVertical) return 255;
  // 0 to 90 stay as they are and -1 to -90 become 91 to 180, so -90 is written as 180; xlVertical
  // is written as 255.
  return o >= 0 ? o : 90 - o;
}

// Applies Change to the format of every cell of Area, making the cells; equal formats map
// to the same new format once per call.
template <class F>
void Restyle(TXlsSheet& sheet, const TXlsArea& a, F&& Change) {
  // Maps each old style index to its new one, so cells sharing a format cost one copy and one
  // StyleIndex call. The old style stays in the table; At creates any missing cells.
  std::unordered_map<uint16_t, uint16_t> done;
  for (int r = a.Row1; r <= a.Row2; ++r)
    for (int c = a.Col1; c <= a.Col2; ++c) {
      TXlsCell& cell = sheet.At(r, c);
      auto it = done.find(cell.Style);
      if (it == done.end()) {
        TXlsStyle s = sheet.Styles[cell.Style];
        Change(s);
        it = done.emplace(cell.Style, sheet.StyleIndex(s)).first;
      }
      cell.Style = it->second;
    }
}

bool Overlap(const TXlsArea& a, const TXlsArea& b) {
  // Bounds are inclusive: areas sharing one cell overlap, areas only touching at an edge do not.
  return a.Row1 <= b.Row2 && b.Row1 <= a.Row2 && a.Col1 <= b.Col2 && b.Col1 <= a.Col2;
}

}  // namespace

// ---- sheet -----------------------------------------------------------------------------------

TXlsSheet::TXlsSheet() { StyleIndex(TXlsStyle{}); }

TXlsCell& TXlsSheet::At(int Row, int Col) {
  // Grows the row list and the row to reach the cell, so a reference from At holds only until
  // another call grows the same vectors.
  if (Rows.size() <= static_cast<size_t>(Row)) Rows.resize(static_cast<size_t>(Row) + 1);
  auto& row = Rows[static_cast<size_t>(Row)];
  if (row.size() <= static_cast<size_t>(Col)) row.resize(static_cast<size_t>(Col) + 1);
  return row[static_cast<size_t>(Col)];
}

const TXlsCell* TXlsSheet::Find(int Row, int Col) const {
  // Never grows the sheet; cells never made give nullptr.
  if (Row < 0 || Col < 0 || static_cast<size_t>(Row) >= Rows.size()) return nullptr;
  const auto& row = Rows[static_cast<size_t>(Row)];
  return static_cast<size_t>(Col) < row.size() ? &row[static_cast<size_t>(Col)] : nullptr;
}

// Equal styles share one index, and the default style from the constructor is index 0. The 4000th
// distinct style is refused before anything is added.
uint16_t TXlsSheet::StyleIndex(const TXlsStyle& Style) {
  auto it = styleIds_.find(Style);
  if (it != styleIds_.end()) return it->second;
  // The file format holds about 4,000 cell formats.
  if (Styles.size() >= 4000) throw TXlsAutoError("Too many different cell formats");
  auto id = static_cast<uint16_t>(Styles.size());
  Styles.push_back(Style);
  styleIds_.emplace(Style, id);
  return id;
}

// Ids follow first interning, so a text used twice is stored once.
uint32_t TXlsSheet::TextIndex(std::string_view Text) {
  auto it = textIds_.find(Text);
  if (it != textIds_.end()) return it->second;
  auto id = static_cast<uint32_t>(Texts.size());
  Texts.emplace_back(Text);
  textIds_.emplace(std::string(Text), id);
  return id;
}

std::string TXlsSheet::DisplayText(const TXlsCell& Cell) const {
  switch (Cell.Kind) {
    // A number shows through its cell's number format, which AutoFit measures.
    case TXlsCell::Number: return RenderNumber(Cell.Value, Styles[Cell.Style].NumberFormat);
    case TXlsCell::Text: return Texts[Cell.TextId];
    default: return {};
  }
}

// ---- ranges ----------------------------------------------------------------------------------

void TExcelFont::SetBold(bool Value) {
  Restyle(*sheet_, area_, [&](TXlsStyle& s) { s.Bold = Value; });
}

void TExcelRange::SetValue2(const std::vector<TXlsValue>& Values) {
  // Values is one row, put into every row of the area: A1:C2 with {1, "x"} gives 1, "x" and an
  // empty cell in both rows. Values past the area's width are ignored and missing ones empty their
  // cells.
  int cols = area_.Col2 - area_.Col1 + 1;
  // Check everything first, so that a refused put changes nothing.
  for (int j = 0; j < cols && static_cast<size_t>(j) < Values.size(); ++j) {
    const TXlsValue& v = Values[static_cast<size_t>(j)];
    if (auto d = std::get_if<double>(&v); d && !std::isfinite(*d))
      throw TXlsAutoError("A cell cannot hold a number that is not finite");
    if (auto t = std::get_if<std::string>(&v); t && Utf16Length(*t) > kXlsMaxTextLength)
      throw TXlsAutoError("A cell cannot hold more than 32767 characters");
  }
  for (int r = area_.Row1; r <= area_.Row2; ++r)
    for (int j = 0; j < cols; ++j) {
      TXlsCell& cell = sheet_->At(r, area_.Col1 + j);
      const TXlsValue none;
      const TXlsValue& v = static_cast<size_t>(j) < Values.size() ? Values[static_cast<size_t>(j)] : none;
      cell.Kind = TXlsCell::Empty;
      if (auto d = std::get_if<double>(&v)) {
        cell.Kind = TXlsCell::Number;
        cell.Value = *d;
      } else if (auto t = std::get_if<std::string>(&v); t && !t->empty()) {
        double n;
        // The cell's format at the time of the put decides: in a range already formatted "@",
        // "007" stays text instead of becoming 7; an empty string leaves the cell empty.
        if (sheet_->Styles[cell.Style].NumberFormat != "@" && ReadsAsNumber(*t, n)) {
          cell.Kind = TXlsCell::Number;
          cell.Value = n;
        } else {
          cell.Kind = TXlsCell::Text;
          cell.TextId = sheet_->TextIndex(*t);
        }
      }
    }
}

void TExcelRange::SetHorizontalAlignment(int Value) {
  // Checked before Restyle, so a refused value changes no cell.
  if (HAlignCode(Value) < 0) throw TXlsAutoError("Unable to set the HorizontalAlignment property");
  Restyle(*sheet_, area_, [&](TXlsStyle& s) { s.HAlign = Value; });
}

void TExcelRange::SetVerticalAlignment(int Value) {
  if (VAlignCode(Value) < 0) throw TXlsAutoError("Unable to set the VerticalAlignment property");
  Restyle(*sheet_, area_, [&](TXlsStyle& s) { s.VAlign = Value; });
}

void TExcelRange::SetWrapText(bool Value) {
  Restyle(*sheet_, area_, [&](TXlsStyle& s) { s.WrapText = Value; });
}

void TExcelRange::SetOrientation(int Value) {
  // Named constants become degrees, xlVertical stays as it is, and any other value must already be
  // degrees from -90 to 90.
  if (Value == xlHorizontal) Value = 0;
  else if (Value == xlUpward) Value = 90;
  else if (Value == xlDownward) Value = -90;
  else if (Value != xlVertical && (Value < -90 || Value > 90))
    throw TXlsAutoError("Unable to set the Orientation property");
  Restyle(*sheet_, area_, [&](TXlsStyle& s) { s.Orientation = Value; });
}

void TExcelRange::SetShrinkToFit(bool Value) {
  Restyle(*sheet_, area_, [&](TXlsStyle& s) { s.ShrinkToFit = Value; });
}

void TExcelRange::SetMergeCells(bool Value) {
  auto& m = sheet_->Merged;
  // Every merged area touching this range goes first, whether Value is true or false: merging
  // B1:C1 after A1:B1 drops A1:B1. A single cell is never recorded.
  m.erase(std::remove_if(m.begin(), m.end(), [&](const TXlsArea& a) { return Overlap(a, area_); }),
          m.end());
  if (Value && (area_.Row1 != area_.Row2 || area_.Col1 != area_.Col2)) m.push_back(area_);
}

void TExcelRange::SetNumberFormat(const std::string& Value) {
  // The limit is counted in UTF-16 units, like the other text lengths here.
  if (Value.empty() || Utf16Length(Value) > 255) throw TXlsAutoError("Unable to set the NumberFormat property");
  Restyle(*sheet_, area_, [&](TXlsStyle& s) { s.NumberFormat = Value; });
}

void TExcelRange::AutoFit() {
  for (int c = area_.Col1; c <= area_.Col2; ++c) {
    double widest = -1;
    for (int r = area_.Row1; r <= area_.Row2; ++r) {
      const TXlsCell* cell = sheet_->Find(r, c);
      if (!cell || cell->Kind == TXlsCell::Empty) continue;
      // Width in characters of the shown text, times 1.1 when bold, plus 1, capped at 255 and
      // stored in 1/256 character units: bold "Total" gives (5 × 1.1 + 1) × 256 = 1664. Columns
      // with no value keep their width.
      double w = static_cast<double>(Utf16Length(sheet_->DisplayText(*cell)));
      if (sheet_->Styles[cell->Style].Bold) w *= 1.1;
      widest = std::max(widest, w);
    }
    if (widest < 0) continue;
    sheet_->ColumnWidths[c] = static_cast<int>(std::lround(std::min(255.0, widest + 1.0) * 256));
  }
}

void TExcelRange::AutoFormat(int Format, bool Number, bool Font, bool Alignment, bool Border,
                             bool Pattern, bool Width) {
  if (Format != xlRangeAutoFormatList3) throw TXlsAutoError("AutoFormat method of Range class failed");
  (void)Number;  // the list table carries no number formats of its own: the cells keep theirs
  // The first row is the header and the rest the body; a one-row range gets only the header. Each
  // flag chooses whether that part of the format is replaced.
  TXlsArea head = area_, body = area_;
  head.Row2 = area_.Row1;
  body.Row1 = area_.Row1 + 1;
  auto apply = [&](const TXlsArea& a, bool header) {
    Restyle(*sheet_, a, [&](TXlsStyle& s) {
      if (Font) s.Bold = header;
      if (Alignment) s.HAlign = header ? xlCenter : xlGeneral;
      if (Border) {
        s.Left = s.Right = s.Top = TXlsBorder::Thin;
        s.Bottom = header ? TXlsBorder::Medium : TXlsBorder::Thin;
      }
      if (Pattern) s.SilverFill = header;
    });
  };
  apply(head, true);
  if (body.Row1 <= body.Row2) apply(body, false);
  if (Width) AutoFit();
}

// ---- application -----------------------------------------------------------------------------

TExcelWorkbook& TExcelWorkbooks::Add() {
  // Each workbook is owned through unique_ptr, so the returned reference outlives later Add calls;
  // ActiveWorkbook is always the last one added.
  books_.push_back(std::make_unique<TExcelWorkbook>());
  return *books_.back();
}

TExcelWorkbook& TExcelApplication::ActiveWorkbook() {
  if (books_.books_.empty()) throw TXlsAutoError("No workbook is open");
  return *books_.books_.back();
}

TExcelRange TExcelApplication::Range(std::string_view Cell1, std::string_view Cell2) {
  TXlsArea a{};
  ParseCellRef(Cell1, a.Row1, a.Col1);
  ParseCellRef(Cell2, a.Row2, a.Col2);
  // Corners may come in either order: "C3", "A1" gives rows 0 to 2 and columns 0 to 2.
  if (a.Row1 > a.Row2) std::swap(a.Row1, a.Row2);
  if (a.Col1 > a.Col2) std::swap(a.Col1, a.Col2);
  return TExcelRange(&ActiveWorkbook().Sheet, a);
}

void TExcelApplication::Quit() { books_.books_.clear(); }

void ParseCellRef(std::string_view Ref, int& Row, int& Col) {
  size_t i = 0;
  long col = 0, row = 0;
  // Up to three letters then up to six digits, all of the text used: "ab12" gives column 1 × 26 +
  // 2 = 28 and row 12, stored 0-based as 27 and 11. "$A$1", "A0" and "A" are refused.
  while (i < Ref.size() && std::isalpha(static_cast<unsigned char>(Ref[i])) && i < 3)
    col = col * 26 + (std::toupper(static_cast<unsigned char>(Ref[i++])) - 'A' + 1);
  size_t digits = i;
  while (i < Ref.size() && std::isdigit(static_cast<unsigned char>(Ref[i])) && i - digits < 6)
    row = row * 10 + (Ref[i++] - '0');
  if (digits == 0 || i == digits || i != Ref.size() || col > kXlsMaxCols || row < 1 || row > kXlsMaxRows)
    throw TXlsAutoError("Method 'Range' failed: \"" + std::string(Ref) + "\" is no cell of the sheet");
  Row = static_cast<int>(row - 1);
  Col = static_cast<int>(col - 1);
}

void TExcelWorkbook::SaveAs(const std::string& FileName, int FileFormat, const std::string&,
                            const std::string&, bool, bool, int, int, bool, bool) {
  // Only xlWorkbookNormal is written; the other parameters are accepted and not used.
  if (FileFormat != xlWorkbookNormal) throw TXlsAutoError("SaveAs: file format not supported");
  if (FileName.empty()) throw TXlsAutoError("SaveAs: no file name");
  SaveCompoundFile(FileName, BuildWorkbookStream(Sheet));
}

std::string TExcelWorkbook::FileBytes(int FileFormat) const {
  if (FileFormat != xlWorkbookNormal) throw TXlsAutoError("SaveAs: file format not supported");
  // The same bytes SaveAs would write, without touching the disk.
  return CompoundFileBytes(BuildWorkbookStream(Sheet));
}

// ---- BIFF8 -----------------------------------------------------------------------------------

namespace {

// Appends little-endian values to Out. Begin and End bracket one record with a four-byte header of
// type and length; only one record can be open at a time.
class TBiff {
 public:
  std::string Out;
  void U8(uint8_t v) { Out.push_back(static_cast<char>(v)); }
  void U16(uint16_t v) { U8(v & 0xFF), U8(v >> 8); }
  void U32(uint32_t v) { U16(v & 0xFFFF), U16(v >> 16); }
  // The double's bit pattern goes out low 32 bits first, like every other value here.
  void F64(double v) {
    uint64_t b;
    std::memcpy(&b, &v, 8);
    U32(static_cast<uint32_t>(b)), U32(static_cast<uint32_t>(b >> 32));
  }
  // Starts a record; End() fills in its length.
  void Begin(uint16_t Type) {
    start_ = Out.size();
    U16(Type), U16(0);
  }
  size_t DataLength() const { return Out.size() - start_ - 4; }
  size_t RecordStart() const { return start_; }
  // Only the low 16 bits of the length are written; WriteSst splits its data to stay within
  // kMaxRecordData.
  void End() {
    size_t n = DataLength();
    Out[start_ + 2] = static_cast<char>(n & 0xFF);
    Out[start_ + 3] = static_cast<char>(n >> 8);
  }
  // The characters of a string after its length: the compression flag, then one byte per
  // character when every unit fits in Latin-1, else UTF-16LE.
  void Chars(const std::u16string& s) {
    // "café" goes out as flag 0 and four bytes; any unit above 0xFF, such as Ω, makes the whole
    // string two bytes per unit.
    bool wide = std::any_of(s.begin(), s.end(), [](char16_t c) { return c > 0xFF; });
    U8(wide ? 1 : 0);
    for (char16_t c : s) wide ? U16(c) : U8(static_cast<uint8_t>(c));
  }
  void ShortString(std::string_view Text) {  // length byte
    std::u16string s = Utf16Of(Text).substr(0, 255);
    U8(static_cast<uint8_t>(s.size()));
    Chars(s);
  }
  void LongString(std::string_view Text) {  // length word
    std::u16string s = Utf16Of(Text).substr(0, 0xFFFF);
    U16(static_cast<uint16_t>(s.size()));
    Chars(s);
  }

 private:
  size_t start_ = 0;
};

// The most data WriteSst puts into one record before continuing in the next.
constexpr size_t kMaxRecordData = 8224;

void Bof(TBiff& b, uint16_t Kind) {
  // Kind is 0x0005 for the globals and 0x0010 for the sheet, as called below.
  b.Begin(0x0809);
  b.U16(0x0600), b.U16(Kind), b.U16(0x0DBB), b.U16(0x07CC), b.U32(0), b.U32(6);
  b.End();
}

void Eof(TBiff& b) {
  b.Begin(0x000A);
  b.End();
}

int BuiltInFormat(const std::string& f) {
  // Formats listed here are referred to by built-in id and need no FORMAT record; any other text
  // gets a custom id.
  static const std::pair<const char*, int> known[] = {
      {"General", 0}, {"0", 1}, {"0.00", 2}, {"#,##0", 3}, {"#,##0.00", 4}, {"0%", 9},
      {"0.00%", 10}, {"0.00E+00", 11}, {"@", 49}};
  for (auto& [text, id] : known)
    if (f == text) return id;
  return -1;
}

// Cell formats: style i of the sheet is XF 15 + i (XF 15 is the default cell format).
void WriteFormatsAndXfs(TBiff& b, const TXlsSheet& sheet) {
  // Fonts: four plain ones, then (index 5, since index 4 is never used) the bold one.
  for (int i = 0; i < 5; ++i) {
    bool bold = i == 4;
    b.Begin(0x0031);
    // The old bold flag is set too, for readers that still look at it.
    b.U16(200), b.U16(bold ? 1 : 0), b.U16(0x7FFF), b.U16(bold ? 700 : 400), b.U16(0);
    b.U8(0), b.U8(0), b.U8(0), b.U8(0);
    b.ShortString("Arial");
    b.End();
  }
  // Custom ids start at 164 in order of first use, and the map writes each distinct text once:
  // "0.000", "0.000", "0.0000" give 164, 164, 165 and two FORMAT records.
  std::map<std::string, int> custom;
  std::vector<int> fmtOf(sheet.Styles.size());
  for (size_t i = 0; i < sheet.Styles.size(); ++i) {
    const std::string& f = sheet.Styles[i].NumberFormat;
    int id = BuiltInFormat(f);
    if (id < 0) {
      auto [it, added] = custom.emplace(f, 164 + static_cast<int>(custom.size()));
      if (added) {
        b.Begin(0x041E);
        b.U16(static_cast<uint16_t>(it->second));
        b.LongString(f);
        b.End();
      }
      id = it->second;
    }
    fmtOf[i] = id;
  }
  auto xf = [&](uint16_t font, uint16_t fmt, uint16_t flags, uint8_t align, uint8_t rot, uint8_t indent,
                uint8_t used, uint32_t border1, uint32_t border2, uint16_t colors) {
    b.Begin(0x00E0);
    b.U16(font), b.U16(fmt), b.U16(flags), b.U8(align), b.U8(rot), b.U8(indent), b.U8(used);
    b.U32(border1), b.U32(border2), b.U16(colors);
    b.End();
  };
  constexpr uint16_t kAutoColors = 64 | (65 << 7);
  // Style formats 0 to 14: "Normal" and the built-in outline styles.
  for (int i = 0; i < 15; ++i)
    xf(i == 0 ? 0 : (i <= 2 ? 1 : i <= 4 ? 2 : 0), 0, 0xFFF5, 0x20, 0, 0, i == 0 ? 0x00 : 0xF4, 0, 0,
       kAutoColors);
  // The 15 style XFs come first, which puts sheet style i at XF 15 + i, the index the cell records
  // use.
  for (size_t i = 0; i < sheet.Styles.size(); ++i) {
    const TXlsStyle& s = sheet.Styles[i];
    // Horizontal code in the low bits, wrap as 0x08, vertical code from bit 4: centre (2), wrap
    // and bottom (2) give 0x2A.
    auto align = static_cast<uint8_t>(HAlignCode(s.HAlign) | (s.WrapText ? 0x08 : 0) | (VAlignCode(s.VAlign) << 4));
    auto rot = static_cast<uint8_t>(RotationCode(s.Orientation));
    uint8_t indent = s.ShrinkToFit ? 0x10 : 0;
    auto line = [](TXlsBorder l) { return static_cast<uint32_t>(l); };
    auto color = [](TXlsBorder l) { return l == TXlsBorder::None ? 0u : 8u; };  // 8: black
    // Each side's line style takes four bits; a side with a line gets colour 8, Left and Right
    // here, Top and Bottom in b2, where bit 26 also marks the silver fill.
    uint32_t b1 = line(s.Left) | line(s.Right) << 4 | line(s.Top) << 8 | line(s.Bottom) << 12 |
                  color(s.Left) << 16 | color(s.Right) << 23;
    uint32_t b2 = color(s.Top) | color(s.Bottom) << 7 | (s.SilverFill ? 1u << 26 : 0u);
    uint16_t colors = s.SilverFill ? static_cast<uint16_t>(22 | (64 << 7)) : kAutoColors;  // 22: silver
    xf(s.Bold ? 5 : 0, static_cast<uint16_t>(fmtOf[i]), 0x0001, align, rot, indent, i == 0 ? 0x00 : 0xFC,
       b1, b2, colors);
  }
  b.Begin(0x0293);  // the "Normal" style on XF 0
  b.U16(0x8000), b.U8(0), b.U8(0xFF);
  b.End();
}

// The shared strings, split into CONTINUE records where they pass the record size; a string's
// header never splits, and its characters continue after a fresh compression flag.
void WriteSst(TBiff& b, const std::vector<uint32_t>& order, const TXlsSheet& sheet, uint32_t total) {
  // At least 8 strings per EXTSST bucket, more for long lists so there are about 128 buckets at
  // most: 5000 strings give 40.
  size_t perBucket = std::max<size_t>(8, order.size() / 128 + 1);
  std::vector<std::pair<uint32_t, uint16_t>> buckets;
  b.Begin(0x00FC);
  b.U32(total), b.U32(static_cast<uint32_t>(order.size()));
  for (size_t i = 0; i < order.size(); ++i) {
    std::u16string s = Utf16Of(sheet.Texts[order[i]]);
    bool wide = std::any_of(s.begin(), s.end(), [](char16_t c) { return c > 0xFF; });
    size_t unit = wide ? 2 : 1;
    // A string's length and flag plus one character unit must fit, else a CONTINUE starts before
    // the header.
    if (kMaxRecordData - b.DataLength() < 3 + unit) {
      b.End();
      b.Begin(0x003C);
    }
    // A bucket notes the string's position in the stream and its offset inside the current record,
    // including the record header.
    if (i % perBucket == 0)
      buckets.emplace_back(static_cast<uint32_t>(b.Out.size()),
                           static_cast<uint16_t>(b.Out.size() - b.RecordStart()));
    b.U16(static_cast<uint16_t>(s.size())), b.U8(wide ? 1 : 0);
    size_t k = 0;
    while (k < s.size()) {
      // Room in character units; a wide string may leave one byte of the record unused.
      size_t room = (kMaxRecordData - b.DataLength()) / unit;
      if (room == 0) {
        b.End();
        b.Begin(0x003C);
        // A string split across records resumes with its compression flag repeated.
        b.U8(wide ? 1 : 0);
        continue;
      }
      size_t end = std::min(s.size(), k + room);
      for (; k < end; ++k) wide ? b.U16(s[k]) : b.U8(static_cast<uint8_t>(s[k]));
    }
  }
  b.End();
  b.Begin(0x00FF);  // EXTSST: where every perBucket-th string starts
  b.U16(static_cast<uint16_t>(perBucket));
  for (auto [pos, offset] : buckets) b.U32(pos), b.U16(offset), b.U16(0);
  b.End();
}

}  // namespace

std::string BuildWorkbookStream(const TXlsSheet& Sheet) {
  TBiff b;
  // The strings in the order the cells first use them.
  std::vector<uint32_t> sstOf(Sheet.Texts.size(), UINT32_MAX), order;
  uint32_t total = 0;
  for (const auto& row : Sheet.Rows)
    for (const TXlsCell& c : row)
      if (c.Kind == TXlsCell::Text) {
        ++total;
        if (sstOf[c.TextId] == UINT32_MAX) {
          sstOf[c.TextId] = static_cast<uint32_t>(order.size());
          order.push_back(c.TextId);
        }
      }

  // ---- workbook globals
  Bof(b, 0x0005);
  b.Begin(0x0042);  // CODEPAGE: UTF-16
  b.U16(1200);
  b.End();
  b.Begin(0x003D);  // WINDOW1
  b.U16(0x0168), b.U16(0x001E), b.U16(0x4000), b.U16(0x2000), b.U16(0x0038), b.U16(0), b.U16(0),
      b.U16(1), b.U16(0x0258);
  b.End();
  b.Begin(0x0022);  // DATEMODE: 1900 date system
  b.U16(0);
  b.End();
  WriteFormatsAndXfs(b, Sheet);
  b.Begin(0x0085);  // BOUNDSHEET; the sheet's position is filled in below
  // The sheet's stream position is known only after the globals are written, so four placeholder
  // bytes are kept here and patched below.
  size_t sheetPosAt = b.Out.size();
  b.U32(0), b.U8(0), b.U8(0);
  b.ShortString(Sheet.Name);
  b.End();
  WriteSst(b, order, Sheet, total);
  Eof(b);

  // ---- the sheet
  auto sheetPos = static_cast<uint32_t>(b.Out.size());
  // The patch writes the position little-endian, matching U32.
  for (int k = 0; k < 4; ++k) b.Out[sheetPosAt + k] = static_cast<char>((sheetPos >> (8 * k)) & 0xFF);
  Bof(b, 0x0010);
  b.Begin(0x0055);  // DEFCOLWIDTH
  b.U16(8);
  b.End();
  for (auto [col, width] : Sheet.ColumnWidths) {
    b.Begin(0x007D);  // COLINFO
    b.U16(static_cast<uint16_t>(col)), b.U16(static_cast<uint16_t>(col)),
        b.U16(static_cast<uint16_t>(std::min(width, 65280))), b.U16(15), b.U16(0), b.U16(0);
    b.End();
  }
  // A cell gets a record when it holds a value or a format of its own.
  auto written = [](const TXlsCell& c) { return c.Kind != TXlsCell::Empty || c.Style != 0; };
  // Bounds over every written cell; a sheet without one writes zeros.
  int firstRow = -1, lastRow = -1, firstCol = kXlsMaxCols, lastCol = -1;
  for (size_t r = 0; r < Sheet.Rows.size(); ++r)
    for (size_t c = 0; c < Sheet.Rows[r].size(); ++c)
      if (written(Sheet.Rows[r][c])) {
        if (firstRow < 0) firstRow = static_cast<int>(r);
        lastRow = static_cast<int>(r);
        firstCol = std::min(firstCol, static_cast<int>(c));
        lastCol = std::max(lastCol, static_cast<int>(c));
      }
  b.Begin(0x0200);  // DIMENSIONS: first used row and column, last ones plus one
  if (firstRow < 0) b.U32(0), b.U32(0), b.U16(0), b.U16(0);
  else
    b.U32(static_cast<uint32_t>(firstRow)), b.U32(static_cast<uint32_t>(lastRow + 1)),
        b.U16(static_cast<uint16_t>(firstCol)), b.U16(static_cast<uint16_t>(lastCol + 1));
  b.U16(0);
  b.End();
  // Rows in blocks of 32: the block's ROW records, then its cells.
  for (size_t block = 0; block < Sheet.Rows.size(); block += 32) {
    size_t blockEnd = std::min(Sheet.Rows.size(), block + 32);
    for (size_t r = block; r < blockEnd; ++r) {
      const auto& row = Sheet.Rows[r];
      int c1 = -1, c2 = -1;
      for (size_t c = 0; c < row.size(); ++c)
        if (written(row[c])) c2 = static_cast<int>(c), c1 = c1 < 0 ? c2 : c1;
      if (c1 < 0) continue;
      b.Begin(0x0208);
      b.U16(static_cast<uint16_t>(r)), b.U16(static_cast<uint16_t>(c1)), b.U16(static_cast<uint16_t>(c2 + 1)),
          b.U16(0x00FF), b.U16(0), b.U16(0), b.U32(0x000F0100);
      b.End();
    }
    for (size_t r = block; r < blockEnd; ++r) {
      const auto& row = Sheet.Rows[r];
      for (size_t c = 0; c < row.size(); ++c) {
        const TXlsCell& cell = row[c];
        if (!written(cell)) continue;
        static constexpr uint16_t type[] = {0x0201, 0x0203, 0x00FD};  // BLANK, NUMBER, LABELSST
        b.Begin(type[cell.Kind]);
        // XF 15 + Style matches the order in WriteFormatsAndXfs.
        b.U16(static_cast<uint16_t>(r)), b.U16(static_cast<uint16_t>(c)), b.U16(static_cast<uint16_t>(15 + cell.Style));
        if (cell.Kind == TXlsCell::Number) b.F64(cell.Value);
        if (cell.Kind == TXlsCell::Text) b.U32(sstOf[cell.TextId]);
        b.End();
      }
    }
  }
  b.Begin(0x023E);  // WINDOW2: grid lines, headers, zeros, outline symbols; selected
  b.U16(0x06B6), b.U16(0), b.U16(0), b.U16(64), b.U16(0), b.U16(0), b.U16(0), b.U32(0);
  b.End();
  // 1026 areas of 8 bytes plus the 2-byte count make 8210 bytes, which keeps one MERGEDCELLS
  // record within kMaxRecordData.
  for (size_t i = 0; i < Sheet.Merged.size(); i += 1026) {
    size_t n = std::min<size_t>(1026, Sheet.Merged.size() - i);
    b.Begin(0x00E5);  // MERGEDCELLS
    b.U16(static_cast<uint16_t>(n));
    for (size_t k = i; k < i + n; ++k) {
      const TXlsArea& a = Sheet.Merged[k];
      b.U16(static_cast<uint16_t>(a.Row1)), b.U16(static_cast<uint16_t>(a.Row2)),
          b.U16(static_cast<uint16_t>(a.Col1)), b.U16(static_cast<uint16_t>(a.Col2));
    }
    b.End();
  }
  Eof(b);
  return std::move(b.Out);
}

// ---- compound document -----------------------------------------------------------------------

namespace {
// Marks written in the allocation table in place of a next-sector number.
constexpr uint32_t kFreeSect = 0xFFFFFFFF, kEndOfChain = 0xFFFFFFFE, kFatSect = 0xFFFFFFFD,
                   kDifSect = 0xFFFFFFFC, kNoStream = 0xFFFFFFFF;
constexpr size_t kSector = 512;

void Put16(std::string& s, size_t at, uint16_t v) {
  s[at] = static_cast<char>(v & 0xFF);
  s[at + 1] = static_cast<char>(v >> 8);
}
void Put32(std::string& s, size_t at, uint32_t v) {
  Put16(s, at, static_cast<uint16_t>(v & 0xFFFF));
  Put16(s, at + 2, static_cast<uint16_t>(v >> 16));
}

// A 128-byte entry. The name is UTF-16LE and its length counts bytes with the terminator, so
// "Workbook" gives 18; an entry of type 0 stays blank with length 0.
std::string DirEntry(std::u16string_view Name, uint8_t Type, uint32_t Child, uint32_t Start, uint32_t Size) {
  std::string e(128, '\0');
  for (size_t i = 0; i < Name.size(); ++i) Put16(e, 2 * i, Name[i]);
  Put16(e, 64, Type ? static_cast<uint16_t>(2 * (Name.size() + 1)) : 0);
  e[66] = static_cast<char>(Type);
  e[67] = Type ? 1 : 0;  // black
  Put32(e, 68, kNoStream);
  Put32(e, 72, kNoStream);
  Put32(e, 76, Child);
  Put32(e, 116, Start);
  Put32(e, 120, Size);
  return e;
}
}  // namespace

std::string CompoundFileBytes(std::string_view Workbook) {
  // Padded to at least 4096 bytes so the stream never falls below the mini-stream cutoff written
  // at header offset 56 and always lives in regular sectors.
  size_t size = std::max<size_t>(Workbook.size(), 4096);
  if (size > 0xFFFFFE00u) throw TXlsAutoError("The workbook is too large to be saved");
  auto nStream = static_cast<uint32_t>((size + kSector - 1) / kSector);
  // Sectors: the stream, one directory sector, the allocation table, its extension.
  uint32_t nFat = 1, nDifat = 0;
  // The table must cover every sector, its own included, so its size is recomputed until it stops
  // changing: a 4096-byte stream gives 8 + 1 + 1 = 10 sectors, one table sector and no extension.
  // Sizes only grow, so the loop ends.
  for (;;) {
    uint64_t all = uint64_t(nStream) + 1 + nFat + nDifat;
    auto fat = static_cast<uint32_t>((all + 127) / 128);
    // The header lists 109 table sectors; each extension sector lists 127 more.
    uint32_t difat = fat > 109 ? (fat - 109 + 126) / 127 : 0;
    if (fat == nFat && difat == nDifat) break;
    nFat = std::max(nFat, fat);
    nDifat = std::max(nDifat, difat);
  }
  uint32_t dirSect = nStream, fatStart = nStream + 1, difatStart = fatStart + nFat;

  std::vector<uint32_t> fat(size_t(nFat) * 128, kFreeSect);
  // The stream occupies sectors 0 to nStream-1, each chained to the next.
  for (uint32_t i = 0; i < nStream; ++i) fat[i] = i + 1 < nStream ? i + 1 : kEndOfChain;
  fat[dirSect] = kEndOfChain;
  for (uint32_t i = 0; i < nFat; ++i) fat[fatStart + i] = kFatSect;
  for (uint32_t i = 0; i < nDifat; ++i) fat[difatStart + i] = kDifSect;

  std::string header(kSector, '\0');
  static const unsigned char magic[] = {0xD0, 0xCF, 0x11, 0xE0, 0xA1, 0xB1, 0x1A, 0xE1};
  std::memcpy(header.data(), magic, 8);
  Put16(header, 24, 0x003E);  // minor version
  Put16(header, 26, 0x0003);  // major version: 512-byte sectors
  Put16(header, 28, 0xFFFE);  // little-endian
  Put16(header, 30, 9);       // sector size 2^9
  Put16(header, 32, 6);       // mini sector size 2^6
  Put32(header, 44, nFat);
  Put32(header, 48, dirSect);
  Put32(header, 56, 4096);    // streams below this size would go to the mini stream
  Put32(header, 60, kEndOfChain);
  Put32(header, 64, 0);
  Put32(header, 68, nDifat ? difatStart : kEndOfChain);
  Put32(header, 72, nDifat);
  // The header holds the first 109 table sector numbers and the extension sectors the rest.
  for (uint32_t i = 0; i < 109; ++i) Put32(header, 76 + 4 * i, i < nFat ? fatStart + i : kFreeSect);

  // The root (type 5) has child 1, the Workbook stream (type 2) from sector 0; two blank entries
  // fill the 512-byte sector.
  std::string dir = DirEntry(u"Root Entry", 5, 1, kEndOfChain, 0) +
                    DirEntry(u"Workbook", 2, kNoStream, 0, static_cast<uint32_t>(size)) +
                    DirEntry(u"", 0, kNoStream, 0, 0) + DirEntry(u"", 0, kNoStream, 0, 0);

  std::string out;
  out.reserve(size_t(nStream + 1 + nFat + nDifat + 1) * kSector);
  out.append(header.data(), kSector);
  out.append(Workbook);
  // Zeros fill the last stream sector, and the padding up to 4096 bytes when the workbook is
  // smaller.
  out.append(size_t(nStream) * kSector - Workbook.size(), '\0');
  out.append(dir.data(), kSector);
  std::string sect(kSector, '\0');
  for (uint32_t i = 0; i < nFat; ++i) {
    for (uint32_t k = 0; k < 128; ++k) Put32(sect, 4 * k, fat[size_t(i) * 128 + k]);
    out.append(sect);
  }
  for (uint32_t i = 0; i < nDifat; ++i) {
    for (uint32_t k = 0; k < 127; ++k) {
      uint64_t n = 109 + uint64_t(i) * 127 + k;
      Put32(sect, 4 * k, n < nFat ? fatStart + static_cast<uint32_t>(n) : kFreeSect);
    }
    // The last word of each extension sector links to the next one or ends the chain.
    Put32(sect, 508, i + 1 < nDifat ? difatStart + i + 1 : kEndOfChain);
    out.append(sect);
  }
  return out;
}

void SaveCompoundFile(const std::string& FileName, std::string_view Workbook) {
  // The bytes are built before the file is opened, so a workbook too large to save leaves an
  // existing file as it was; checking after close also catches a failed final write.
  const std::string bytes = CompoundFileBytes(Workbook);
  std::ofstream out(FileName, std::ios::binary | std::ios::trunc);
  if (!out) throw TXlsAutoError("Cannot create the file \"" + FileName + "\"");
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  out.close();
  if (!out) throw TXlsAutoError("Cannot write the file \"" + FileName + "\"");
}
