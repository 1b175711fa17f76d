// A small, strict reader of Excel 97-2003 workbooks for tests: it follows the compound
// document's allocation tables (DIFAT included) to the "Workbook" stream and parses the BIFF8
// records the export writes, reporting the first structural fault it meets.
#pragma once
#include <array>
#include <cstdint>
#include <cstring>
#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "platform/ansitext.h"

// Holds what ReadXlsBytes found: container facts, the raw Workbook stream, the globals (strings,
// formats, fonts, XFs, sheet name) and one sheet's cells, widths, merges and dimensions. Fields
// filled before the first fault stay filled.
struct TXlsView {
  struct Xf {
    // Decoded from an XF record: the alignment bits, the rotation byte, one 4-bit line style per
    // border, the fill pattern and the foreground colour index.
    int Font = 0, Format = 0, HAlign = 0, VAlign = 0, Rotation = 0;
    bool Wrap = false, Shrink = false;
    int Left = 0, Right = 0, Top = 0, Bottom = 0, Pattern = 0, Fore = 0;
  };
  struct Cell {
    // kBlank comes from BLANK records, kNumber from NUMBER records, and kText from LABELSST
    // records, whose text is copied out of Sst.
    enum { kBlank, kNumber, kText } Kind = kBlank;
    double Number = 0;
    std::string Text;
    int Xf = 0;
  };
  std::string Error;  // empty when the file parsed
  std::string Stream;
  uint32_t FatSectors = 0, DifatSectors = 0;
  std::vector<std::string> Sst;
  // SstTotal is the SST header's count of all string uses; Sst holds only the unique strings, so a
  // repeated text makes the total exceed Sst.size().
  uint32_t SstTotal = 0;
  int ContinueRecords = 0;
  std::map<int, std::string> Formats;
  // The parser pushes a false placeholder when four fonts have been read, so the fifth FONT record
  // lands at index 5. A font counts as bold when its weight is at least 700.
  std::vector<bool> FontBold;  // by font index (index 4 is never used)
  std::vector<Xf> Xfs;
  std::string SheetName;
  std::map<std::pair<int, int>, Cell> Cells;  // (row, col), 0-based
  // Keyed by column; the value is the COLINFO width, in 1/256 of a character.
  std::map<int, int> ColumnWidths;
  // Each entry is first row, last row, first column, last column, all inclusive and 0-based; for
  // example, D1:E2 reads as {0, 1, 3, 4}.
  std::vector<std::array<int, 4>> Merged;
  std::array<uint32_t, 4> Dimensions{};  // first row, last row + 1, first col, last col + 1

  const Cell* At(int Row, int Col) const {
    auto it = Cells.find({Row, Col});
    return it == Cells.end() ? nullptr : &it->second;
  }
  // Format numbers 0 and 49 are the built-in General and text formats. Other numbers are looked up
  // among the FORMAT records, and an unknown one comes back as "?" plus the number so a mismatch
  // shows in test output.
  std::string FormatOf(const Cell& c) const {
    int f = Xfs.at(static_cast<size_t>(c.Xf)).Format;
    if (f == 0) return "General";
    if (f == 49) return "@";
    auto it = Formats.find(f);
    return it == Formats.end() ? "?" + std::to_string(f) : it->second;
  }
  // A font index past the FONT records read counts as not bold.
  bool Bold(const Cell& c) const {
    size_t f = static_cast<size_t>(Xfs.at(static_cast<size_t>(c.Xf)).Font);
    return f < FontBold.size() && FontBold[f];
  }
  // Cells is sorted by (row, col), so its last key holds the highest row.
  int LastRow() const {  // 0-based row of the last cell, -1 for none
    return Cells.empty() ? -1 : Cells.rbegin()->first.first;
  }
};

namespace xlsview_detail {
// Little-endian; the caller must keep at + 1 inside s.
inline uint16_t U16(const std::string& s, size_t at) {
  return static_cast<uint16_t>(static_cast<unsigned char>(s[at]) | static_cast<unsigned char>(s[at + 1]) << 8);
}
inline uint32_t U32(const std::string& s, size_t at) { return U16(s, at) | uint32_t(U16(s, at + 2)) << 16; }

// A high surrogate followed by another unit is joined into one code point. For example, D83D DE00
// gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600.
inline std::string Utf8(const std::u16string& s) {
  std::string r;
  for (size_t i = 0; i < s.size(); ++i) {
    uint32_t c = s[i];
    if (c >= 0xD800 && c < 0xDC00 && i + 1 < s.size()) c = 0x10000 + ((c - 0xD800) << 10) + (s[++i] - 0xDC00);
    AppendUtf8(r, c);
  }
  return r;
}

// Characters of a string inside one record: flag byte, then count units.
inline std::string Chars(const std::string& d, size_t at, size_t count, bool& ok) {
  // Bit 0 of the flag byte picks one or two bytes per character. ok is only ever set to false, so
  // callers start it at true.
  if (at >= d.size()) return ok = false, "";
  bool wide = d[at] & 1;
  std::u16string s;
  for (size_t i = 0; i < count; ++i) {
    size_t p = at + 1 + i * (wide ? 2 : 1);
    if (p + (wide ? 2 : 1) > d.size()) return ok = false, "";
    s += wide ? static_cast<char16_t>(U16(d, p)) : static_cast<char16_t>(static_cast<unsigned char>(d[p]));
  }
  return Utf8(s);
}
}  // namespace xlsview_detail

// Container checks come first, then the records. fail keeps only the first message and returns v
// as it stands.
inline TXlsView ReadXlsBytes(const std::string& f) {
  using namespace xlsview_detail;
  TXlsView v;
  auto fail = [&](std::string e) {
    if (v.Error.empty()) v.Error = std::move(e);
    return v;
  };
  static const unsigned char magic[] = {0xD0, 0xCF, 0x11, 0xE0, 0xA1, 0xB1, 0x1A, 0xE1};
  // A valid file is at least 1024 bytes: the header sector plus one more.
  if (f.size() < 1024 || std::memcmp(f.data(), magic, 8) != 0) return fail("no compound document signature");
  if (f.size() % 512 != 0) return fail("file is not whole sectors");
  // The header must give major version 3, byte-order mark 0xFFFE, a sector shift of 9 (512-byte
  // sectors) and a mini sector shift of 6.
  if (U16(f, 26) != 3 || U16(f, 28) != 0xFFFE || U16(f, 30) != 9 || U16(f, 32) != 6)
    return fail("unexpected version, byte order or sector sizes");
  // The header fills the first 512 bytes, so sector n starts at (n + 1) × 512. For example, a
  // 3072-byte file holds sectors 0 to 4.
  const uint32_t nSect = static_cast<uint32_t>(f.size() / 512 - 1);
  auto sector = [&](uint32_t s) { return size_t(s + 1) * 512; };
  v.FatSectors = U32(f, 44);
  v.DifatSectors = U32(f, 72);
  std::vector<uint32_t> fatSects;
  // The header lists the first 109 FAT sector numbers from offset 76. Each DIFAT sector adds 127
  // more and keeps the next DIFAT sector's number at byte 508.
  for (uint32_t i = 0; i < 109 && fatSects.size() < v.FatSectors; ++i) fatSects.push_back(U32(f, 76 + 4 * i));
  uint32_t d = U32(f, 68);
  std::vector<uint32_t> difatSects;
  for (uint32_t k = 0; k < v.DifatSectors; ++k) {
    if (d >= nSect) return fail("DIFAT chain leaves the file");
    difatSects.push_back(d);
    for (uint32_t i = 0; i < 127 && fatSects.size() < v.FatSectors; ++i) fatSects.push_back(U32(f, sector(d) + 4 * i));
    d = U32(f, sector(d) + 508);
  }
  // 0xFFFFFFFE marks the end of a chain.
  if (v.DifatSectors && d != 0xFFFFFFFE) return fail("DIFAT chain does not end");
  if (fatSects.size() != v.FatSectors) return fail("fewer FAT sectors listed than counted");
  std::vector<uint32_t> fat;
  for (uint32_t s : fatSects) {
    if (s >= nSect) return fail("FAT sector outside the file");
    for (uint32_t i = 0; i < 128; ++i) fat.push_back(U32(f, sector(s) + 4 * i));
  }
  // Each FAT sector holds 128 entries, and every sector in the file must have one.
  if (fat.size() < nSect) return fail("FAT does not cover the file");
  // FAT sectors must be marked 0xFFFFFFFD in the FAT itself and DIFAT sectors 0xFFFFFFFC.
  for (uint32_t s : fatSects)
    if (fat[s] != 0xFFFFFFFD) return fail("FAT sector not marked as such");
  for (uint32_t s : difatSects)
    if (fat[s] != 0xFFFFFFFC) return fail("DIFAT sector not marked as such");
  // Appends whole sectors along the FAT from start to the end mark. It returns false on a sector
  // past the file or on one seen before, so a looping chain ends.
  auto chain = [&](uint32_t start, std::string& out) {
    std::set<uint32_t> seen;
    for (uint32_t s = start; s != 0xFFFFFFFE; s = fat[s]) {
      if (s >= nSect || !seen.insert(s).second) return false;
      out.append(f, sector(s), 512);
    }
    return true;
  };
  std::string dir;
  if (!chain(U32(f, 48), dir)) return fail("broken directory chain");
  // The root entry must have a name length of 22 and object type 5. Directory entries are 128
  // bytes each.
  if (dir.size() < 256 || U16(dir, 64) != 22 || dir[66] != 5) return fail("no root entry");
  const uint32_t child = U32(dir, 76);
  if (child * 128 + 128 > dir.size()) return fail("root has no child");
  size_t e = size_t(child) * 128;
  std::u16string name;
  // The name length counts the terminating null unit, so the loop stops two bytes short of it.
  for (size_t i = 0; i + 2 < U16(dir, e + 64); i += 2) name += static_cast<char16_t>(U16(dir, e + i));
  // Object type 2 is a stream.
  if (Utf8(name) != "Workbook" || dir[e + 66] != 2) return fail("root's child is not the Workbook stream");
  uint32_t size = U32(dir, e + 120);
  // Streams under 4096 bytes live in the mini stream, which this reader rejects.
  if (size < 4096) return fail("Workbook stream would be in the mini stream");
  // The chain yields whole sectors, so the stream is cut back to the size in the directory.
  if (!chain(U32(dir, e + 116), v.Stream) || v.Stream.size() < size) return fail("broken Workbook chain");
  v.Stream.resize(size);

  // ---- BIFF8 records
  const std::string& s = v.Stream;
  std::vector<std::pair<uint16_t, std::string>> recs;
  std::vector<size_t> recPos;
  // Each record is a 2-byte type, a 2-byte length and a body of at most 8224 bytes. recPos keeps
  // each record's stream offset so the sheet named by BOUNDSHEET can be found.
  for (size_t p = 0; p + 4 <= s.size();) {
    uint16_t type = U16(s, p), len = U16(s, p + 2);
    if (len > 8224) return fail("record longer than 8224 bytes");
    if (p + 4 + len > s.size()) return fail("record passes the stream's end");
    recPos.push_back(p);
    recs.emplace_back(type, s.substr(p + 4, len));
    p += 4 + len;
  }
  // The first record must be a BOF of substream type 5, the workbook globals.
  if (recs.empty() || recs[0].first != 0x0809 || U16(recs[0].second, 2) != 0x0005) return fail("no globals BOF");
  uint32_t sheetPos = 0;
  size_t i = 0;
  // Reads one SST entry across the SST body and its CONTINUE segments. need moves to the next
  // segment only when at sits exactly at the current segment's end, so a 3-byte string header
  // split across segments fails.
  auto sstString = [&](std::vector<std::string>& segs, size_t& seg, size_t& at, bool& ok) {
    auto need = [&](size_t n) {
      if (at + n > segs[seg].size()) {
        if (at == segs[seg].size() && seg + 1 < segs.size()) return ++seg, at = 0, true;
        return ok = false, false;
      }
      return true;
    };
    if (!need(3)) return std::string();
    size_t count = U16(segs[seg], at);
    bool wide = segs[seg][at + 2] & 1;
    if (segs[seg][at + 2] & 0x0C) return ok = false, std::string();  // rich text or phonetic: not written
    at += 3;
    std::u16string r;
    // Characters may cross into the next segment, which starts with its own flag byte, so the
    // width can change in the middle of a string.
    while (r.size() < count) {
      if (at == segs[seg].size()) {
        if (++seg >= segs.size()) return ok = false, std::string();
        wide = segs[seg][0] & 1;  // characters go on after a fresh flag byte
        at = 1;
      }
      size_t unit = wide ? 2 : 1;
      if (at + unit > segs[seg].size()) return ok = false, std::string();
      r += wide ? static_cast<char16_t>(U16(segs[seg], at)) : static_cast<char16_t>(static_cast<unsigned char>(segs[seg][at]));
      at += unit;
    }
    return Utf8(r);
  };
  // The globals run until their EOF record, 0x000A.
  for (; i < recs.size(); ++i) {
    const auto& [type, data] = recs[i];
    if (type == 0x000A) break;
    bool ok = true;
    switch (type) {
      case 0x0031:
        if (v.FontBold.size() == 4) v.FontBold.push_back(false);
        v.FontBold.push_back(U16(data, 6) >= 700);
        break;
      // FORMAT: format number at 0, character count at 2, flagged string at 4.
      case 0x041E: v.Formats[U16(data, 0)] = Chars(data, 4, U16(data, 2), ok); break;
      case 0x00E0: {
        TXlsView::Xf x;
        x.Font = U16(data, 0), x.Format = U16(data, 2);
        // Byte 6 holds horizontal alignment (bits 0–2), wrap (bit 3) and vertical alignment (bits
        // 4–6); byte 7 is the rotation, and bit 4 of byte 8 is shrink. Border styles are 4-bit
        // fields of the dword at 10, the pattern is the top 6 bits of the dword at 14, and the
        // foreground colour is the low 7 bits at 18.
        x.HAlign = data[6] & 7, x.Wrap = data[6] & 8, x.VAlign = (data[6] >> 4) & 7;
        x.Rotation = static_cast<unsigned char>(data[7]), x.Shrink = data[8] & 0x10;
        uint32_t b1 = U32(data, 10), b2 = U32(data, 14);
        x.Left = b1 & 15, x.Right = (b1 >> 4) & 15, x.Top = (b1 >> 8) & 15, x.Bottom = (b1 >> 12) & 15;
        x.Pattern = b2 >> 26, x.Fore = U16(data, 18) & 0x7F;
        v.Xfs.push_back(x);
        break;
      }
      case 0x0085:
        // BOUNDSHEET: the stream offset of the sheet's BOF at 0, the name length byte at 6 and the
        // string at 7.
        sheetPos = U32(data, 0);
        v.SheetName = Chars(data, 7, static_cast<unsigned char>(data[6]), ok);
        break;
      case 0x00FC: {
        // The first segment skips the two counts. The following CONTINUE records are taken here
        // and advance i past them, so a CONTINUE met anywhere else is an error.
        std::vector<std::string> segs{data.substr(8)};
        while (i + 1 < recs.size() && recs[i + 1].first == 0x003C) segs.push_back(recs[++i].second), ++v.ContinueRecords;
        v.SstTotal = U32(data, 0);
        uint32_t unique = U32(data, 4);
        size_t seg = 0, at = 0;
        for (uint32_t k = 0; k < unique && ok; ++k) v.Sst.push_back(sstString(segs, seg, at, ok));
        // The last unique string must end exactly at the end of the last segment.
        if (ok && (seg + 1 != segs.size() || at != segs[seg].size())) return fail("SST has bytes left over");
        break;
      }
      case 0x003C: return fail("CONTINUE outside the SST");
    }
    if (!ok) return fail("string runs past its record (type " + std::to_string(type) + ")");
  }
  if (i == recs.size()) return fail("no globals EOF");
  size_t j = 0;
  while (j < recPos.size() && recPos[j] != sheetPos) ++j;
  if (j == recPos.size() || recs[j].first != 0x0809 || U16(recs[j].second, 2) != 0x0010)
    return fail("BOUNDSHEET does not point at a sheet BOF");
  for (++j; j < recs.size(); ++j) {
    const auto& [type, data] = recs[j];
    if (type == 0x000A) return v;
    // Row at 0, column at 2 and XF index at 4 are shared by all cell records. fail only records
    // the error here; the check after the switch ends the loop.
    auto cell = [&](TXlsView::Cell c) {
      c.Xf = U16(data, 4);
      if (static_cast<size_t>(c.Xf) >= v.Xfs.size()) return (void)fail("cell names a missing XF");
      if (!v.Cells.emplace(std::make_pair(int(U16(data, 0)), int(U16(data, 2))), c).second)
        fail("two records for one cell");
    };
    switch (type) {
      // BLANK carries only the shared fields; NUMBER has an IEEE double at 6, and LABELSST an SST
      // index at 6.
      case 0x0201: cell({}); break;
      case 0x0203: {
        TXlsView::Cell c;
        c.Kind = TXlsView::Cell::kNumber;
        std::memcpy(&c.Number, data.data() + 6, 8);
        cell(c);
        break;
      }
      case 0x00FD: {
        TXlsView::Cell c;
        c.Kind = TXlsView::Cell::kText;
        uint32_t k = U32(data, 6);
        if (k >= v.Sst.size()) return fail("LABELSST index outside the SST");
        c.Text = v.Sst[k];
        cell(c);
        break;
      }
      case 0x007D:
        // COLINFO gives the first and last column, inclusive, with the width at 4.
        for (int c = U16(data, 0); c <= U16(data, 2); ++c) v.ColumnWidths[c] = U16(data, 4);
        break;
      // DIMENSIONS has 32-bit rows and 16-bit columns.
      case 0x0200: v.Dimensions = {U32(data, 0), U32(data, 4), U16(data, 8), U16(data, 10)}; break;
      // MERGEDCELLS: a count, then one 8-byte range for each merge.
      case 0x00E5:
        for (int k = 0; k < U16(data, 0); ++k)
          v.Merged.push_back({U16(data, 2 + 8 * k), U16(data, 4 + 8 * k), U16(data, 6 + 8 * k), U16(data, 8 + 8 * k)});
        break;
    }
    if (!v.Error.empty()) return v;
  }
  // The sheet's records ran out before its EOF record.
  return fail("no sheet EOF");
}
