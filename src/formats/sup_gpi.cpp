// Garmin points of interest (.gpi), plain files only. Every POI record becomes a waypoint
// with its name, position and description; encrypted files are recognised and refused.
//
// The file is a sequence of records: int16 Type, int16 Flags, int32 Len. A record with a
// main part (flag 8) then has an int32 length of that part, and its Len counts from there and
// takes in the records nested after the main part; without one, Len counts from the end of
// the Len field. The header is the type-0 record (the signature) and the type-1 record (the
// code page of the texts); the groups (type 9) follow. A group's main part holds, after its
// name, its POI lists (type 8), and a POI list's POIs (type 2) follow its main part. Only
// these hold records: what other records hold after a main part (a bitmap's pixels, a media
// record's sounds) is data, and they are passed over whole.
//
// Names and a POI's texts are text blocks: int32 N, the number of bytes that follow in the
// block, then one entry per language, each a 2-byte language code, a uint16 length and that
// many characters. A block is read by its lengths and passed over by N, so that the entries
// after the first are never taken for anything else.
#include <string>
#include <string_view>

#include "document/numfmt.h"
#include "formats/formats.h"
#include "formats/frame.h"
#include "platform/ansitext.h"
#include "platform/codepage.h"

namespace {

constexpr char kPlain[] = "GRMREC00";
constexpr char kNewer[] = "GRMREC01";

// A record or field whose length would send the walk backwards (a negative one, or a record
// shorter than its own main part, whose end would lie inside a text already read), or a text
// block whose lengths disagree with each other or with the part that holds it: the file is
// damaged, and going on could loop forever or take the bytes of one thing for another.
struct CorruptFile {};

void SemicirclesToDegrees(double& Lat, double& Lon) {
  Lat = Lat * 180.0 / 2147483648.0;
  Lon = Lon * 180.0 / 2147483648.0;
}

bool HasMainPart(int16_t Flags) { return (Flags & 8) != 0; }

// Where a record's parts lie, from the position after its Type and Flags. The ends may lie
// past the end of the file.
struct TRecord {
  size_t Main = 0;     // the main part begins here
  size_t MainEnd = 0;  // and ends here
  size_t End = 0;      // the record, nested records included, ends here
};

TRecord ReadLengths(TByteReader& r, int16_t Flags) {
  const int32_t len = r.I32();
  if (len < 0) throw CorruptFile();
  int32_t main = len;
  if (HasMainPart(Flags)) {
    main = r.I32();
    if (main < 0 || main > len) throw CorruptFile();
  }
  TRecord h;
  h.Main = r.Position();
  h.MainEnd = h.Main + static_cast<size_t>(main);
  h.End = h.Main + static_cast<size_t>(len);
  return h;
}

// Reads a text block, which must end by Limit (the end of the part that holds it), and leaves
// the position at its end. Returns the bytes of the first entry's text, empty when the block
// holds no entry.
std::string_view TextBlock(TByteReader& r, size_t Limit) {
  const size_t n = r.U32();  // a negative N, taken unsigned, runs past any limit
  const size_t start = r.Position();
  if (start > Limit || n > Limit - start) throw CorruptFile();
  const size_t end = start + n;
  std::string_view first;
  if (n > 0) {
    if (n < 4) throw CorruptFile();
    r.Skip(2);  // language
    const size_t len = r.U16();
    if (len > end - r.Position()) throw CorruptFile();
    first = std::string_view(r.Data()).substr(r.Position(), len);
    r.Skip(len);
  }
  r.Seek(end);
  return first;
}

// Text in the file's code page.
std::string Decode(std::string_view Bytes, TCharsetDecoder& Decoder) {
  // Every code page a text can be in keeps ASCII as it is.
  return IsAscii(Bytes) ? std::string(Bytes) : Decoder.DecodeLenient(Bytes);
}

// The 8 bytes at Offset, fewer when the file ends before.
std::string BytesAt(const std::string& Data, size_t Offset) {
  return Offset < Data.size() ? Data.substr(Offset, 8) : std::string();
}

// Reads the header records up to the end of the type-1 record, and from its main part ("POI",
// a zero byte, two zero bytes, two version digits, then the uint16 code page) the code page
// of the texts, which stays 0 when the part is too short to hold one.
void ReadHeader(TByteReader& r, unsigned& CodePage) {
  r.Seek(0);
  for (;;) {
    const int16_t type = r.I16();
    const int16_t flags = r.I16();
    const TRecord h = ReadLengths(r, flags);
    if (type == 1 && h.MainEnd >= h.Main + 10) {
      r.Seek(h.Main + 8);
      CodePage = r.U16();
    }
    r.Seek(h.End);
    if (type == 1) return;
  }
}

// An encrypted file carries no code page that its texts could be read in.
bool IsTextCodePage(unsigned CodePage) { return (CodePage >= 1250 && CodePage <= 1258) || CodePage == 65001; }

struct TPoi {
  std::string Name, Description;
  double Lat = 0, Lon = 0;
};

// Reads one POI whose Type and Flags are behind the position. Its main part holds the position,
// three bytes and the name; the nested records after it are read only within the POI, and each
// is passed over by its own length, so that a damaged one cannot take the walk elsewhere and
// bytes inside one are never taken for another: the walk goes on at the POI's end. False when
// the file ends before the POI does (the POI is complete enough to keep, but nothing after it
// can be read).
bool ReadPoi(TByteReader& r, TCharsetDecoder& Decoder, TPoi& Poi) {
  const TRecord poi = ReadLengths(r, 8);
  Poi.Lat = r.I32();
  Poi.Lon = r.I32();
  SemicirclesToDegrees(Poi.Lat, Poi.Lon);
  r.Skip(3);
  Poi.Name = Decode(TextBlock(r, poi.MainEnd), Decoder);
  const bool whole = poi.End <= r.Size();
  const size_t end = whole ? poi.End : r.Size();
  const size_t start = poi.MainEnd;
  if (start < end) {
    TByteReader sub(r.Data().substr(start, end - start));
    // The description is the text of a type-10 record (the last one wins); files that give a
    // POI none, or an empty one, keep its text in a type-14 record, after one byte. A damaged
    // text block in either loses only its own text: the record's length still says where the
    // next record begins, and the POI's name and position stand.
    std::string_view description, note;
    try {
      while (!sub.AtEnd()) {
        const int16_t type = sub.I16();
        const int16_t flags = sub.I16();
        const TRecord h = ReadLengths(sub, flags);
        try {
          if (type == 10) {
            description = TextBlock(sub, h.MainEnd);
          } else if (type == 14) {
            sub.Skip(1);
            note = TextBlock(sub, h.MainEnd);
          }
        } catch (const CorruptFile&) {
          // the text is dropped
        }
        sub.Seek(h.End);
      }
    } catch (const TruncatedFile&) {
      // a record that runs past the POI's end is not read
    }
    Poi.Description = Decode(description.empty() ? note : description, Decoder);
  }
  if (!whole) return false;
  r.Seek(poi.End);
  return true;
}

// Passes over a record other than a group, a POI list or a POI, all that follows its main
// part included: read as records, a sound's or a bitmap's bytes could make POIs that the
// file does not hold, or lengths that would refuse it.
void SkipRecord(TByteReader& r, int16_t Flags) {
  const TRecord h = ReadLengths(r, Flags);
  r.Seek(h.End);
}

// A group's main part begins with its name, and holds its POI lists after that: the walk goes
// on inside it.
void EnterGroup(TByteReader& r, int16_t Flags) {
  const TRecord group = ReadLengths(r, Flags);
  TextBlock(r, group.MainEnd);
}

// A POI list's POIs follow its main part, which every list has, whatever its flags say, and
// which is never shorter than 16 bytes: the walk goes on after that part.
void EnterPoiList(TByteReader& r) {
  const TRecord list = ReadLengths(r, 8);
  if (list.MainEnd - list.Main < 16) throw CorruptFile();
  r.Seek(list.MainEnd);
}

}  // namespace

int ReadGpiFile(const std::string& FileName) {
  return RunReader(FileName, "Garmin Point of Interest", [&](TReaderContext& c) -> TReaderResult {
    TByteReader r = TByteReader::FromFile(FileName);
    const std::string sig = BytesAt(r.Data(), 8);
    FileInfo.InternalType = AnsiToUtf8(sig);
    // A first record with a main part puts that part's length before the signature.
    if (sig != kPlain && sig != kNewer) {
      if (BytesAt(r.Data(), 12) != kNewer) return rrUnknownFormat;
      FileInfo.InternalType = kNewer;
    }
    const bool plain = sig == kPlain;

    // The older version is plain whatever its code page; one that names none is read as all
    // other 8-bit text is. The newer one is encrypted unless its code page is one of text, so
    // a header damaged before the code page is taken for encrypted.
    unsigned codePage = 0;
    bool damaged = false;
    try {
      ReadHeader(r, codePage);
    } catch (const TruncatedFile&) {
      damaged = true;
    } catch (const CorruptFile&) {
      damaged = true;
    }
    if (!plain && !IsTextCodePage(codePage)) return rrNotSupported;
    if (damaged) return rrInvalidFile;
    TCharsetDecoder decoder = TCharsetDecoder::ForCodePage(codePage);

    c.MakeRoot();
    TGeoNode waypoints = c.Group("waypoints");

    try {
      while (!r.AtEnd()) {
        const int16_t type = r.I16();
        const int16_t flags = r.I16();
        if (type == 9) {
          EnterGroup(r, flags);
          continue;
        }
        if (type == 8) {
          EnterPoiList(r);
          continue;
        }
        if (type != 2 || flags != 8) {
          SkipRecord(r, flags);
          continue;
        }
        TPoi poi;
        const bool more = ReadPoi(r, decoder, poi);
        if (IsValidPosition(poi.Lat, poi.Lon)) {
          PGeoItem w = c.AddItem(waypoints, "wpt", kPoint, skWaypoint);
          w->Name = std::move(poi.Name);
          w->Description = std::move(poi.Description);
          w->Coord.Lat = FormatGeneral(poi.Lat);
          w->Coord.Lon = FormatGeneral(poi.Lon);
        }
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
