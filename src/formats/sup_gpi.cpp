// Garmin points of interest (.gpi), plain files only. Every POI record becomes a waypoint
// with its name, position and description; encrypted files are recognised and refused.
#include <string>

#include "platform/ansitext.h"
#include "document/numfmt.h"
#include "formats/formats.h"
#include "formats/frame.h"

namespace {

constexpr char kPlain[] = "GRMREC00";
// The newer version: plain or encrypted, which only the header's code page tells apart.
constexpr char kNewer[] = "GRMREC01";

// A record or field whose length would send the walk backwards: the file is damaged, and
// going on could loop forever.
struct CorruptFile {};

void SemicirclesToDegrees(double& Lat, double& Lon) {
  Lat = Lat * 180.0 / 2147483648.0;
  Lon = Lon * 180.0 / 2147483648.0;
}

// uint16 length and that many 8-bit characters
std::string Text(TByteReader& r) {
  size_t n = r.U16();
  return AnsiToUtf8(r.Bytes(n));
}

void SkipSigned(TByteReader& r, int64_t n) {
  if (n < 0) throw CorruptFile();
  r.Skip(static_cast<size_t>(n));
}

// The 8 bytes at Offset, fewer when the file ends before.
std::string BytesAt(const std::string& Data, size_t Offset) {
  return Offset < Data.size() ? Data.substr(Offset, 8) : std::string();
}

// Reads the header from Start; returns the block that its length field passes over, which
// begins with "POI", a zero byte, two zero bytes and two version digits, then the code page.
std::string ReadHeader(TByteReader& r, size_t Start) {
  r.Seek(Start);
  r.I32();
  r.I16();
  Text(r);
  r.I32();
  const int32_t n = r.I32();
  if (n < 0) throw CorruptFile();
  std::string block = r.Bytes(static_cast<size_t>(n));
  r.I16();
  int16_t f = r.I16();
  r.I32();
  r.I32();
  if (f != 0) r.I32();
  r.I16();
  Text(r);
  return block;
}

// An encrypted file carries no code page that its texts could be read in.
bool HasTextCodePage(const std::string& Block) {
  if (Block.size() < 10) return false;
  const unsigned cp = static_cast<unsigned char>(Block[8]) | static_cast<unsigned char>(Block[9]) << 8;
  return (cp >= 1250 && cp <= 1258) || cp == 65001;
}

struct TPoi {
  std::string Name, Description;
  double Lat = 0, Lon = 0;
};

// Reads one POI whose Type and Flags are behind the position. The record's length counts
// from the end of its main-length field, and its sub-records are read only within the
// record, so that a damaged sub-record cannot take the walk elsewhere: the walk goes on at
// the record's end. False when the file ends before the record does (the POI is complete
// enough to keep, but nothing after it can be read).
bool ReadPoi(TByteReader& r, TPoi& Poi) {
  int32_t len = r.I32();
  if (len < 0) throw CorruptFile();
  r.I32();  // length of the main part
  const size_t end = r.Position() + static_cast<size_t>(len);
  Poi.Lat = r.I32();
  Poi.Lon = r.I32();
  SemicirclesToDegrees(Poi.Lat, Poi.Lon);
  r.Skip(9);
  Poi.Name = Text(r);
  const bool whole = end <= r.Size();
  if (r.Position() < end) {
    TByteReader sub(r.Data().substr(r.Position(), (whole ? end : r.Size()) - r.Position()));
    try {
      while (!sub.AtEnd()) {
        switch (sub.I32()) {
          case 3:
            SkipSigned(sub, sub.I32());
            break;
          case 4:
            sub.Skip(6);
            break;
          case 10:
            sub.Skip(10);
            Poi.Description = Text(sub);
            break;
          default:
            break;  // the next four bytes are read as the next tag
        }
      }
    } catch (const TruncatedFile&) {
      // a sub-record that runs past the record's end is not read
    }
  }
  if (!whole) return false;
  r.Seek(end);
  return true;
}

// Passes over a record other than a POI. A record with a main part (flag 8) holds further
// records after it, the POIs of a group among them, so only the main part is passed over.
void SkipRecord(TByteReader& r, int16_t Type, int16_t Flags) {
  if (Type == 8 || (Flags & 8) != 0) {
    r.I32();  // length of the whole record, nested records included
    int32_t main = r.I32();
    if (main < 16 && Type == 8) throw CorruptFile();
    SkipSigned(r, main);
  } else {
    SkipSigned(r, r.I32());
  }
}

}  // namespace

int ReadGpiFile(const std::string& FileName) {
  return RunReader(FileName, "Garmin Point of Interest", [&](TReaderContext& c) -> TReaderResult {
    TByteReader r = TByteReader::FromFile(FileName);
    const std::string sig = BytesAt(r.Data(), 8);
    FileInfo.InternalType = AnsiToUtf8(sig);
    // A first record with a main part (flags 8) puts its length before the signature, and
    // the header follows the signature in either layout.
    size_t headerAt = 16;
    if (sig != kPlain && sig != kNewer) {
      if (BytesAt(r.Data(), 12) != kNewer) return rrUnknownFormat;
      FileInfo.InternalType = kNewer;
      headerAt = 20;
    }

    std::string block;
    try {
      block = ReadHeader(r, headerAt);
    } catch (const TruncatedFile&) {
      return sig == kPlain ? rrInvalidFile : rrNotSupported;
    } catch (const CorruptFile&) {
      return sig == kPlain ? rrInvalidFile : rrNotSupported;
    }
    if (sig != kPlain && !HasTextCodePage(block)) return rrNotSupported;
    // Texts of a UTF-8 file (code page 65001) are valid UTF-8, which the 8-bit decoding
    // already takes as it is.

    c.MakeRoot();
    TGeoNode waypoints = c.Group("waypoints");

    try {
      while (!r.AtEnd()) {
        const int16_t type = r.I16();
        const int16_t flags = r.I16();
        if (type != 2 || flags != 8) {
          SkipRecord(r, type, flags);
          continue;
        }
        TPoi poi;
        const bool more = ReadPoi(r, poi);
        PGeoItem w = c.AddItem(waypoints, "wpt", kPoint, skWaypoint);
        w->Name = std::move(poi.Name);
        w->Description = std::move(poi.Description);
        w->Coord.Lat = FormatGeneral(poi.Lat);
        w->Coord.Lon = FormatGeneral(poi.Lon);
        if (!more) break;
      }
    } catch (const TruncatedFile&) {
      // A record cut short by the end of the file: the whole records before it stand.
    } catch (const CorruptFile&) {
      return rrInvalidFile;
    }
    return rrOk;
  });
}
