/*
 * Reads zip archives held in a file or in memory through one random-access source, walking their
 * records front to back from offset 0 instead of starting from the central directory. WalkZip
 * decodes each local header, central header and end record and hands the first two to callbacks;
 * listing collects the central entries, while extraction stops at the first local header whose
 * name matches. Entries that defer their sizes to a data descriptor get them from a map of central
 * directory entries, built at most once per walk and only when first needed. Inflating and CRC
 * checking work on the extracted bytes afterwards, apart from the walk.
 */
#include "formats/unzip08.h"

#include <zlib.h>

#include <algorithm>
#include <climits>
#include <cstring>
#include <fstream>
#include <optional>
#include <stdexcept>
#include <unordered_map>
#include <vector>

#include "platform/ansitext.h"
#include "document/iso8601.h"
#include "formats/szcrc32.h"

namespace {

// Compared against the first four bytes of each record, read little-endian by Get32.
constexpr uint32_t kLocalSig = 0x04034B50;
constexpr uint32_t kCentralSig = 0x02014B50;
constexpr uint32_t kEndSig = 0x06054B50;
constexpr uint32_t kDescriptorSig = 0x08074B50;
// General purpose flag bits: bit 3 means the crc and sizes follow the data in a descriptor, bit 11
// that the name is UTF-8.
constexpr uint16_t kFlagDescriptor = 1u << 3;
constexpr uint16_t kFlagUtf8Name = 1u << 11;
// Fixed parts of the local header, central header and end record, before their variable-length
// name, extra field and comment.
constexpr size_t kLocalSize = 30, kCentralSize = 46, kEndSize = 22;

// Random access to the archive's bytes; every read is checked against the size.
class TZipSource {
 public:
  virtual ~TZipSource() = default;
  uint64_t Size() const { return size_; }
  // Written as Count <= size_ - Pos after checking Pos, so a huge Pos or Count cannot wrap the sum
  // back under the size.
  bool Fits(uint64_t Pos, uint64_t Count) const { return Pos <= size_ && Count <= size_ - Pos; }
  bool ReadAt(uint64_t Pos, void* Buf, size_t Count) {
    // A zero-length read succeeds at any position up to the size without calling DoRead, so an
    // empty name reads fine at the very end.
    return Fits(Pos, Count) && (Count == 0 || DoRead(Pos, Buf, Count));
  }
  // Checks the range before resizing, so a bogus length from a header never allocates.
  bool ReadAt(uint64_t Pos, std::string& Buf, size_t Count) {
    if (!Fits(Pos, Count)) return false;
    Buf.resize(Count);
    return ReadAt(Pos, Buf.data(), Count);
  }

 protected:
  virtual bool DoRead(uint64_t Pos, void* Buf, size_t Count) = 0;
  uint64_t size_ = 0;
};

class TMemorySource : public TZipSource {
 public:
  // The view is not copied; the caller's archive bytes must outlive this source.
  explicit TMemorySource(std::string_view Data) : data_(Data) { size_ = Data.size(); }

 protected:
  bool DoRead(uint64_t Pos, void* Buf, size_t Count) override {
    std::memcpy(Buf, data_.data() + Pos, Count);
    return true;
  }

 private:
  std::string_view data_;
};

class TFileSource : public TZipSource {
 public:
  explicit TFileSource(const std::string& FileName) : in_(FileName, std::ios::binary) {
    if (!in_) throw std::runtime_error("Cannot open file \"" + FileName + "\"");
    in_.seekg(0, std::ios::end);
    auto end = in_.tellg();
    // tellg gives -1 when the size cannot be taken; that becomes 0, so every later read fails the
    // Fits check.
    size_ = end > 0 ? static_cast<uint64_t>(end) : 0;
  }

 protected:
  bool DoRead(uint64_t Pos, void* Buf, size_t Count) override {
    // An earlier short read leaves eof and fail set, which would make this seek and read do
    // nothing; clearing first lets each read stand alone.
    in_.clear();
    in_.seekg(static_cast<std::streamoff>(Pos));
    in_.read(static_cast<char*>(Buf), static_cast<std::streamsize>(Count));
    return in_.gcount() == static_cast<std::streamsize>(Count);
  }

 private:
  std::ifstream in_;
};

uint16_t Get16(const unsigned char* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }
// p[3] is widened before the shift: promoted to int, a top byte of 0x80 or more would shift into
// the sign bit.
uint32_t Get32(const unsigned char* p) {
  return p[0] | (p[1] << 8) | (p[2] << 16) | (static_cast<uint32_t>(p[3]) << 24);
}

// Without bit 11 the name goes through AnsiToUtf8, so names compare and list as UTF-8 either way.
std::string DecodeName(const std::string& Raw, uint16_t Flags) {
  return (Flags & kFlagUtf8Name) ? Raw : AnsiToUtf8(Raw);
}

struct TSizes {
  uint32_t Crc = 0, CompressedSize = 0, UncompressedSize = 0;
};

struct TLocalHeader {
  uint16_t Flags = 0, Method = 0;
  TSizes Sizes;
  std::string Name;   // decoded
  uint64_t DataPos = 0;
  bool SizesKnown = true;  // false: flag bit 3 and no central entry to take them from
};

struct TCentralHeader {
  uint16_t Flags = 0, Method = 0, ModTime = 0, ModDate = 0;
  TSizes Sizes;
  uint32_t ExternalAttributes = 0, LocalHeaderOffset = 0;
  std::string Name;  // decoded
};

// Sizes of the central directory entries by local header offset. Only needed for entries
// that leave their sizes to a data descriptor, so it is read on first demand.
std::unordered_map<uint64_t, TSizes> ReadCentralSizes(TZipSource& Src) {
  std::unordered_map<uint64_t, TSizes> result;
  const uint64_t size = Src.Size();
  if (size < kEndSize) return result;
  // The end record sits in the last 22 + 65535 bytes (its comment is at most 65535 long).
  const uint64_t tailStart = size - std::min<uint64_t>(size, kEndSize + 0xFFFF);
  std::string tail;
  if (!Src.ReadAt(tailStart, tail, static_cast<size_t>(size - tailStart))) return result;
  const auto* t = reinterpret_cast<const unsigned char*>(tail.data());
  // Scans backwards from the last offset where a 22-byte record fits, so the end record nearest
  // the end is tried first; for a 100-byte tail, i runs from 78 down to 0.
  for (size_t i = tail.size() - kEndSize + 1; i-- > 0;) {
    if (Get32(t + i) != kEndSig) continue;
    const uint64_t endPos = tailStart + i;
    const uint32_t cdSize = Get32(t + i + 12), cdOffset = Get32(t + i + 16);
    // An end record whose directory would not lie wholly before it is passed over and the search
    // goes on.
    if (cdOffset > endPos || cdSize > endPos - cdOffset) continue;
    uint64_t pos = cdOffset;
    const uint64_t cdEnd = static_cast<uint64_t>(cdOffset) + cdSize;
    unsigned char h[kCentralSize];
    // Stops at the directory's end, at a read that fails, or at anything that is not a central
    // header.
    while (pos + kCentralSize <= cdEnd && Src.ReadAt(pos, h, kCentralSize) &&
           Get32(h) == kCentralSig) {
      // Keyed by the entry's local header offset; a later entry with the same offset overwrites an
      // earlier one.
      TSizes& s = result[Get32(h + 42)];
      s.Crc = Get32(h + 16);
      s.CompressedSize = Get32(h + 20);
      s.UncompressedSize = Get32(h + 24);
      // Skips name, extra field and comment, whose lengths sit at offsets 28, 30 and 32.
      pos += kCentralSize + uint64_t{Get16(h + 28)} + Get16(h + 30) + Get16(h + 32);
    }
    // Only the first end record that passes the check is used, even if its directory yields no
    // entries.
    break;
  }
  return result;
}

enum class TWalkEnd { EndOfFile, BadRecord, DataPastEnd, Stopped };

// Walks the archive's records from offset 0. OnLocal and OnCentral return true to stop.
// A local header's data is skipped by its sizes; the walk ends at an unknown signature, a
// record cut off by the end of the file, or data that runs past it.
template <class FLocal, class FCentral>
TWalkEnd WalkZip(TZipSource& Src, FLocal&& OnLocal, FCentral&& OnCentral) {
  // Stays empty until a descriptor entry needs it, so archives without flag bit 3 never read the
  // central directory.
  std::optional<std::unordered_map<uint64_t, TSizes>> central;
  uint64_t pos = 0;
  unsigned char h[kCentralSize];
  std::string raw;
  while (pos < Src.Size()) {
    // Record types differ in length, so only the signature is read first; fewer than four bytes
    // left is a BadRecord.
    if (!Src.ReadAt(pos, h, 4)) return TWalkEnd::BadRecord;
    const uint32_t sig = Get32(h);
    if (sig == kLocalSig) {
      if (!Src.ReadAt(pos, h, kLocalSize)) return TWalkEnd::BadRecord;
      TLocalHeader lh;
      lh.Flags = Get16(h + 6);
      lh.Method = Get16(h + 8);
      lh.Sizes = {Get32(h + 14), Get32(h + 18), Get32(h + 22)};
      const uint16_t nameLen = Get16(h + 26), extraLen = Get16(h + 28);
      // The name must be readable and the extra field must fit; the extra field itself is never
      // read.
      if (!Src.ReadAt(pos + kLocalSize, raw, nameLen) ||
          !Src.Fits(pos + kLocalSize + nameLen, extraLen))
        return TWalkEnd::BadRecord;
      lh.Name = DecodeName(raw, lh.Flags);
      lh.DataPos = pos + kLocalSize + nameLen + extraLen;
      if (lh.Flags & kFlagDescriptor) {
        // Looked up by pos, since a central entry's local header offset is where that entry's
        // local header starts.
        if (!central) central = ReadCentralSizes(Src);
        auto it = central->find(pos);
        if (it != central->end())
          lh.Sizes = it->second;
        else
          lh.SizesKnown = false;
      }
      // OnLocal sees the header before its data is skipped, and even when its sizes are unknown,
      // so UnzipEntry can report that case for the entry it wants.
      if (OnLocal(lh)) return TWalkEnd::Stopped;
      // Without sizes there is no way to find where the data ends, so the walk cannot go on.
      if (!lh.SizesKnown) return TWalkEnd::BadRecord;
      if (!Src.Fits(lh.DataPos, lh.Sizes.CompressedSize)) return TWalkEnd::DataPastEnd;
      pos = lh.DataPos + lh.Sizes.CompressedSize;
      if (lh.Flags & kFlagDescriptor) {
        // crc, sizes, optionally preceded by a signature; the crc tells the two apart.
        uint64_t skip = 12;
        unsigned char d[8];
        // Without a signature the 8 bytes are crc and compressed size; with one they are signature
        // and crc. Only when the crc itself equals the signature value does the second word
        // decide: it must repeat the crc.
        if (Src.ReadAt(pos, d, 8) && Get32(d) == kDescriptorSig &&
            (lh.Sizes.Crc != kDescriptorSig || Get32(d + 4) == lh.Sizes.Crc))
          skip = 16;
        // 12 bytes of crc and two 32-bit sizes, 16 with the signature.
        pos += skip;
      }
    } else if (sig == kCentralSig) {
      if (!Src.ReadAt(pos, h, kCentralSize)) return TWalkEnd::BadRecord;
      TCentralHeader ch;
      ch.Flags = Get16(h + 8);
      ch.Method = Get16(h + 10);
      ch.ModTime = Get16(h + 12);
      ch.ModDate = Get16(h + 14);
      ch.Sizes = {Get32(h + 16), Get32(h + 20), Get32(h + 24)};
      const uint16_t nameLen = Get16(h + 28), extraLen = Get16(h + 30),
                     commentLen = Get16(h + 32);
      ch.ExternalAttributes = Get32(h + 38);
      ch.LocalHeaderOffset = Get32(h + 42);
      if (!Src.ReadAt(pos + kCentralSize, raw, nameLen) ||
          !Src.Fits(pos + kCentralSize + nameLen, uint64_t{extraLen} + commentLen))
        return TWalkEnd::BadRecord;
      ch.Name = DecodeName(raw, ch.Flags);
      if (OnCentral(ch)) return TWalkEnd::Stopped;
      pos += kCentralSize + nameLen + extraLen + commentLen;
    } else if (sig == kEndSig) {
      if (!Src.ReadAt(pos, h, kEndSize)) return TWalkEnd::BadRecord;
      const uint16_t commentLen = Get16(h + 20);
      if (!Src.Fits(pos + kEndSize, commentLen)) return TWalkEnd::BadRecord;
      // The end record does not stop the walk: bytes after it are read as further records, and
      // anything unknown there ends it with BadRecord.
      pos += kEndSize + commentLen;
    } else {
      return TWalkEnd::BadRecord;
    }
  }
  return TWalkEnd::EndOfFile;
}

double DosDateTimeToDateTime(uint16_t Date, uint16_t Time) {
  double d = 0.0, t = 0.0;
  // Date 0 means no date. Year since 1980 sits in bits 9-15, month in 5-8, day in 0-4; hour in
  // 11-15, minute in 5-10 and halved seconds in 0-4, so a stored 29 gives 58 seconds.
  if (Date != 0 && TryEncodeDate(1980 + (Date >> 9), (Date >> 5) & 15, Date & 31, d) &&
      TryEncodeTime(Time >> 11, (Time >> 5) & 63, (Time & 31) * 2, 0, t))
    return d + t;
  // A missing or impossible date or time falls back to the current local time rather than failing.
  return NowLocal();
}

TZipFileInfo MakeFileInfo(const TCentralHeader& Ch) {
  TZipFileInfo info;
  std::string name = Ch.Name;
  // "files/a.png" gives FileName "a.png" and Path "files\", and "doc.kml" gives Path "\".
  std::replace(name.begin(), name.end(), '/', '\\');
  const size_t slash = name.rfind('\\');
  if (slash == std::string::npos) {
    info.FileName = name;
    info.Path.assign(1, '\\');  // a literal here trips a false -Wrestrict in GCC 12
  } else {
    info.FileName = name.substr(slash + 1);
    info.Path = name.substr(0, slash + 1);
  }
  info.CompressedSize = Ch.Sizes.CompressedSize;
  info.UncompressedSize = Ch.Sizes.UncompressedSize;
  info.DateTime = DosDateTimeToDateTime(Ch.ModDate, Ch.ModTime);
  info.Attributes = Ch.ExternalAttributes;
  info.Crc32 = Ch.Sizes.Crc;
  return info;
}

// Local headers are passed over; only central entries are listed, in directory order. How the walk
// ended is ignored, so a damaged archive lists the entries met before the damage.
int ListEntries(TZipSource& Src, TZipFileList& List) {
  WalkZip(
      Src, [](const TLocalHeader&) { return false; },
      [&List](const TCentralHeader& Ch) {
        List.push_back(MakeFileInfo(Ch));
        return false;
      });
  // Tests the whole List, so entries already in it before the call count too.
  return List.empty() ? 1 : 0;
}

int UnzipEntry(TZipSource& Src, const std::string& EntryName, std::string& Dest,
               uint32_t& Crc, uint32_t* UncompressedSize) {
  // Archive names are compared after DecodeName and with '/' separators, so the wanted name is
  // converted the same way; the match is exact, case included.
  std::string wanted = EntryName;
  std::replace(wanted.begin(), wanted.end(), '\\', '/');
  Dest.clear();
  int result = uzNotFound;
  TWalkEnd end = WalkZip(
      Src,
      [&](const TLocalHeader& Lh) {
        // Local headers are matched, not central entries, so the first local header with that name
        // in file order wins.
        if (Lh.Name != wanted) return false;
        // 8 is deflate; stored entries and every other method are refused.
        if (Lh.Method != 8) {
          result = uzNotDeflated;
        } else if (!Lh.SizesKnown) {
          result = uzBadRecord;
        } else if (!Src.ReadAt(Lh.DataPos, Dest, Lh.Sizes.CompressedSize)) {
          Dest.clear();
          result = uzDataError;
        } else {
          Crc = Lh.Sizes.Crc;
          if (UncompressedSize) *UncompressedSize = Lh.Sizes.UncompressedSize;
          result = uzOk;
        }
        // A matching entry stops the walk whether or not its data could be taken.
        return true;
      },
      [](const TCentralHeader&) { return false; });
  // A bad record met before any match turns uzNotFound into uzBadRecord; a walk stopped by a match
  // never ends in BadRecord, so a found entry keeps its own result. DataPastEnd on another entry
  // leaves uzNotFound.
  if (end == TWalkEnd::BadRecord) result = uzBadRecord;
  return result;
}

}  // namespace

int ListZipEntries(const std::string& ZipFile, TZipFileList& List) {
  // The constructor throws when the file cannot be opened; the file closes when src goes out of
  // scope.
  TFileSource src(ZipFile);
  return ListEntries(src, List);
}

int UnzipEntryToStream(const std::string& ZipFile, const std::string& EntryName,
                       std::string& Dest, uint32_t& Crc, uint32_t* UncompressedSize) {
  TFileSource src(ZipFile);
  return UnzipEntry(src, EntryName, Dest, Crc, UncompressedSize);
}

int ListZipEntriesInMemory(std::string_view Archive, TZipFileList& List) {
  // Archive must stay alive for the call; the source only views it.
  TMemorySource src(Archive);
  return ListEntries(src, List);
}

int UnzipEntryInMemory(std::string_view Archive, const std::string& EntryName,
                       std::string& Dest, uint32_t& Crc, uint32_t* UncompressedSize) {
  TMemorySource src(Archive);
  return UnzipEntry(src, EntryName, Dest, Crc, UncompressedSize);
}

// Raw inflate (no zlib header or trailer), which is what a zip entry holds.
int InflateStream(std::string_view Src, std::string& Dest, uint64_t MaxSize) {
  Dest.clear();
  if (Src.empty()) return 0;
  z_stream zs{};
  // A negative window size selects raw deflate in zlib; MAX_WBITS is the largest window, so any
  // zip deflate stream fits.
  if (inflateInit2(&zs, -MAX_WBITS) != Z_OK) return 1;
  // Output goes through a small buffer and the result grows with what was actually
  // produced, never towards a size that the archive merely claims; the result's capacity
  // is kept at MaxSize so the last growth step cannot double past it.
  std::string out;
  const uint64_t cap = std::min<uint64_t>(MaxSize, out.max_size());
  // A first guess of four times the input, never above the cap: 1 MiB in with a 10 MiB cap
  // reserves 4 MiB.
  out.reserve(static_cast<size_t>(std::min<uint64_t>(cap, uint64_t{Src.size()} * 4)));
  std::vector<unsigned char> chunk(64 * 1024);
  const char* in = Src.data();
  size_t inLeft = Src.size();
  bool ok = false;
  while (true) {
    if (zs.avail_in == 0 && inLeft > 0) {
      zs.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(in));
      // avail_in is a uInt, so larger input is fed in pieces, the next one once zlib has used up
      // the last.
      zs.avail_in = static_cast<uInt>(std::min<size_t>(inLeft, UINT_MAX));
      in += zs.avail_in;
      inLeft -= zs.avail_in;
    }
    zs.next_out = chunk.data();
    zs.avail_out = static_cast<uInt>(chunk.size());
    const int ret = inflate(&zs, Z_NO_FLUSH);
    // Z_BUF_ERROR only means no progress this round and is judged below; data, memory and other
    // errors fail.
    if (ret != Z_OK && ret != Z_STREAM_END && ret != Z_BUF_ERROR) break;
    const size_t produced = chunk.size() - zs.avail_out;
    // out.size() never exceeds cap, so the subtraction stays in range. With MaxSize 100 and 90
    // bytes out, a chunk of 20 fails.
    if (produced > cap - out.size()) break;  // more than MaxSize bytes
    if (out.size() + produced > out.capacity())
      out.reserve(static_cast<size_t>(
          std::min<uint64_t>(cap, std::max<uint64_t>(uint64_t{out.capacity()} * 2,
                                                     uint64_t{out.size()} + produced))));
    out.append(reinterpret_cast<const char*>(chunk.data()), produced);
    if (ret == Z_STREAM_END) {
      ok = true;
      break;
    }
    // No progress possible: the input ended inside the deflate stream.
    if (produced == 0 && zs.avail_in == 0 && inLeft == 0) break;
    // The output space is fresh each round, so a Z_BUF_ERROR that yields nothing means zlib is
    // waiting for input that is not there.
    if (ret == Z_BUF_ERROR && produced == 0) break;
  }
  // Frees zlib's state on every path, success or failure.
  inflateEnd(&zs);
  // Partial output is dropped and Dest stays empty, as cleared on entry.
  if (!ok) return 1;
  Dest = std::move(out);
  return 0;
}

bool CheckStreamCrc(std::string_view Data, uint32_t Crc) { return CalcCrc32(Data) == Crc; }

bool CheckStreamCrc(std::istream& Stream, uint32_t Crc) {
  // Clears eof and fail left by earlier reads, which would otherwise keep seekg from moving.
  Stream.clear();
  Stream.seekg(0);
  const bool same = CalcStreamCrc32(Stream) == Crc;
  // Reading to the end sets eof and fail, which must be cleared before the rewind can take effect.
  Stream.clear();
  Stream.seekg(0);
  return same;
}
