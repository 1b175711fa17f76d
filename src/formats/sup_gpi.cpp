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
#include <vector>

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

// The ends of the records that hold the position, innermost last. A record ends within the
// record that holds it; one that ends past it, where the holder ends inside the file, is
// damage that would hide what follows it in the holder (the next POIs), or take part of it
// for records. A holder that runs past the end of the file was cut short, and so is all it
// holds: reading ends at the cut, as for any record cut short.
class THolders {
 public:
  explicit THolders(size_t FileSize) : size_(FileSize) {}
  // The end that a record beginning at Pos must keep to, none when its holder was cut short;
  // the holders that end by Pos are left.
  size_t Limit(size_t Pos) {
    while (!ends_.empty() && ends_.back() <= Pos) ends_.pop_back();
    return ends_.empty() || ends_.back() > size_ ? std::string::npos : ends_.back();
  }
  void Enter(size_t End) { ends_.push_back(End); }

 private:
  size_t size_;
  std::vector<size_t> ends_;
};

bool IsPoi(int16_t Type, int16_t Flags) { return Type == 2 && Flags == 8; }
bool HoldsPois(int16_t Type, int16_t Flags) { return Type == 9 || Type == 8 || IsPoi(Type, Flags); }

void CheckWithin(const TRecord& Record, size_t Limit) {
  if (Record.End > Limit) throw CorruptFile();
}

// Reads one POI, whose lengths are read, from its main part on. Its main part holds the
// position, three bytes and the name; its own records follow, each passed over by its own
// length and ending within the POI, so that bytes inside one are never taken for another. False
// when the file ends before the POI does (the POI is complete enough to keep, but nothing after
// it can be read).
bool ReadPoi(TByteReader& r, const TRecord& Poi, TCharsetDecoder& Decoder, TPoi& Out) {
  Out.Lat = r.I32();
  Out.Lon = r.I32();
  SemicirclesToDegrees(Out.Lat, Out.Lon);
  r.Skip(3);
  Out.Name = Decode(TextBlock(r, Poi.MainEnd), Decoder);
  const bool whole = Poi.End <= r.Size();
  // The description is the text of a type-10 record (the last one wins); files that give a POI
  // none, or an empty one, keep its text in a type-14 record, after one byte. A damaged text
  // block in either loses only its own text: the record's length still says where the next
  // record begins, and the POI's name and position stand.
  std::string_view description, note;
  try {
    r.Seek(Poi.MainEnd);
    while (r.Position() < Poi.End && !r.AtEnd()) {
      const int16_t type = r.I16();
      const int16_t flags = r.I16();
      const TRecord h = ReadLengths(r, flags);
      if (whole) CheckWithin(h, Poi.End);
      // A POI holds no POI, nor the records that hold them: one here was taken in by a POI's
      // length grown over it, and passed over it would be lost.
      if (HoldsPois(type, flags)) throw CorruptFile();
      try {
        if (type == 10) {
          description = TextBlock(r, h.MainEnd);
        } else if (type == 14) {
          r.Skip(1);
          note = TextBlock(r, h.MainEnd);
        }
      } catch (const CorruptFile&) {
        // the text is dropped
      }
      r.Seek(h.End);
    }
  } catch (const TruncatedFile&) {
    // a record that runs past the end of the file is not read
  }
  Out.Description = Decode(description.empty() ? note : description, Decoder);
  return whole;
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

    // Groups (type 9) and POI lists (type 8) hold records, and the walk goes on inside them: a
    // group after its name, a POI list after its main part, which every list has, whatever its
    // flags say, and which is never shorter than 16 bytes. Any record other than those and the
    // POIs (a bitmap, a category, a media record's sounds) holds data, not records, and is
    // passed over whole: read as records, its bytes could make POIs that the file does not hold,
    // or lengths that would refuse it.
    THolders holders(r.Size());
    try {
      while (!r.AtEnd()) {
        const size_t limit = holders.Limit(r.Position());
        const int16_t type = r.I16();
        const int16_t flags = r.I16();
        const bool list = type == 8;
        const TRecord h = ReadLengths(r, list ? 8 : flags);
        CheckWithin(h, limit);
        if (type == 9) {
          holders.Enter(h.End);
          TextBlock(r, h.MainEnd);
        } else if (list) {
          if (h.MainEnd - h.Main < 16) throw CorruptFile();
          holders.Enter(h.End);
          r.Seek(h.MainEnd);
        } else if (!IsPoi(type, flags)) {
          r.Seek(h.End);
        } else {
          TPoi poi;
          const bool more = ReadPoi(r, h, decoder, poi);
          if (IsValidPosition(poi.Lat, poi.Lon)) {
            PGeoItem w = c.AddItem(waypoints, "wpt", kPoint, skWaypoint);
            w->Name = std::move(poi.Name);
            w->Description = std::move(poi.Description);
            w->Coord.Lat = FormatGeneral(poi.Lat);
            w->Coord.Lon = FormatGeneral(poi.Lon);
          }
          if (!more) break;
          r.Seek(h.End);
        }
      }
    } catch (const TruncatedFile&) {
      // A record cut short by the end of the file: the whole records before it stand.
    } catch (const CorruptFile&) {
      return rrInvalidFile;
    }
    return rrOk;
  });
}
