// Palm address book (.aba). An address whose note reads "garmin <lat> <lon>", the two
// words hexadecimal semicircles, becomes a waypoint named after the address.
#include <cstdint>
#include <string>

#include "platform/ansitext.h"
#include "document/numfmt.h"
#include "formats/formats.h"
#include "formats/frame.h"

namespace {

constexpr uint32_t kMagic = 0x41420100;

bool IsHexDigit(char C) {
  return (C >= '0' && C <= '9') || (C >= 'a' && C <= 'f') || (C >= 'A' && C <= 'F');
}

int HexDigitValue(char C) {
  if (C >= '0' && C <= '9') return C - '0';
  return (static_cast<unsigned char>(C) & 15) + 9;
}

// The hexadecimal digits at the start of Text (after blanks), kept in 32 bits so that
// digits beyond the eighth push the first ones out; taken as signed.
int32_t HexToInt(std::string_view Text) {
  size_t i = 0;
  while (i < Text.size() && Text[i] == ' ') ++i;
  uint32_t v = 0;
  for (; i < Text.size() && IsHexDigit(Text[i]); ++i) v = (v << 4) + static_cast<uint32_t>(HexDigitValue(Text[i]));
  return static_cast<int32_t>(v);
}

// "garmin <lat> <lon> [anything]" with single blanks between the words.
bool ParseGarminNote(std::string_view S, double& Lat, double& Lon) {
  Lat = 0;
  Lon = 0;
  size_t p = S.find(' ');
  if (p == std::string_view::npos || LowerAscii(S.substr(0, p)) != "garmin") return false;
  std::string_view rest = S.substr(p + 1);
  p = rest.find(' ');
  std::string latText = p == std::string_view::npos ? std::string() : Trim(rest.substr(0, p + 1));
  rest = p == std::string_view::npos ? rest : rest.substr(p + 1);
  p = rest.find(' ');
  std::string lonText = Trim(p == std::string_view::npos ? rest : rest.substr(0, p + 1));
  if (latText.empty() || lonText.empty()) return false;
  Lat = HexToInt(latText) * 180.0 / 2147483648.0;
  Lon = HexToInt(lonText) * 180.0 / 2147483648.0;
  return true;
}

// The 8-bit BStr as it stands in the file (the note is parsed byte-wise).
std::string RawBStr(TByteReader& r) { return r.Bytes(r.U8()); }

void SkipInts(TByteReader& r, size_t Count) { r.Skip(4 * Count); }

void ReadHead(TByteReader& r) {
  RawBStr(r);
  RawBStr(r);
  r.I32();
  int32_t labels = r.I32();
  // Each label entry takes at least 14 bytes: a count beyond the file is damage, found
  // before any entry is read.
  if (labels > 0 && static_cast<uint64_t>(labels) * 14 > r.Remaining()) throw TruncatedFile();
  for (int32_t i = 0; i < labels; ++i) {
    SkipInts(r, 3);
    RawBStr(r);
    RawBStr(r);
  }
  r.Skip(20);
  uint16_t m = r.U16();
  r.Skip(2u * m);
  r.I32();
}

struct TAddress {
  std::string Name;  // the first non-empty of the three name candidates, as read
  std::string Note;  // trimmed
};

// Reads one address record into A; false when the end of the file cut it short, and then
// every field that was not whole in the file stays empty.
bool ReadAddress(TByteReader& r, TAddress& A) {
  std::string t1, t2, t4;
  bool whole = true;
  try {
    SkipInts(r, 8);
    t1 = RawBStr(r);
    SkipInts(r, 2);
    t2 = RawBStr(r);
    SkipInts(r, 2);
    RawBStr(r);
    SkipInts(r, 2);
    t4 = RawBStr(r);
    for (int i = 0; i < 5; ++i) {
      SkipInts(r, 4);
      RawBStr(r);
    }
    for (int i = 0; i < 6; ++i) {
      SkipInts(r, 2);
      RawBStr(r);
    }
    SkipInts(r, 6);
    RawBStr(r);
    for (int i = 0; i < 3; ++i) {
      SkipInts(r, 2);
      std::string t = RawBStr(r);
      if (i == 2) A.Note = Trim(t);
    }
    SkipInts(r, 2);
  } catch (const TruncatedFile&) {
    whole = false;
  }
  A.Name = AnsiToUtf8(!t1.empty() ? t1 : !t2.empty() ? t2 : t4);
  return whole;
}

}  // namespace

int ReadAbaFile(const std::string& FileName) {
  return RunReader(FileName, "Palm Address Book", [&](TReaderContext& c) -> TReaderResult {
    TByteReader r = TByteReader::FromFile(FileName);
    c.MakeRoot();
    TGeoNode waypoints = c.Group("waypoints");
    if (r.Size() < 4 || r.U32() != kMagic) return rrUnknownFormat;
    try {
      ReadHead(r);
    } catch (const TruncatedFile&) {
      return rrInvalidFile;
    }
    // A record cut short by the end of the file is the last one read.
    bool whole = true;
    for (int64_t n = 1; whole && !r.AtEnd(); ++n) {
      TAddress a;
      whole = ReadAddress(r, a);
      double lat, lon;
      // Semicircles reach ±180° in latitude too; a note beyond the poles is no position.
      if (!ParseGarminNote(a.Note, lat, lon) || !IsValidPosition(lat, lon)) continue;
      PGeoItem w = c.AddItem(waypoints, "wpt", kPoint, skWaypoint);
      w->Name = a.Name.empty() ? "Point" + std::to_string(n) : std::move(a.Name);
      w->Coord.Lat = FormatGeneral(lat);
      w->Coord.Lon = FormatGeneral(lon);
    }
    return rrOk;
  });
}
