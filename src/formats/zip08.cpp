#include "formats/zip08.h"

#include <zlib.h>

#include <cstdio>
#include <fstream>
#include <stdexcept>
#include <vector>

#include "platform/ansitext.h"
#include "document/iso8601.h"
#include "document/thsrvc.h"
#include "formats/frame.h"
#include "formats/szcrc32.h"

int DeflateStream(std::istream& Src, std::string& Dest, uint32_t* Crc, uint64_t* Size) {
  Dest.clear();
  z_stream zs{};
  // Raw deflate gives the same data as the zlib format without its header and trailer.
  if (deflateInit2(&zs, Z_BEST_COMPRESSION, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY) !=
      Z_OK)
    return 1;
  std::vector<char> in(256 * 1024);
  uint32_t crc = 0xFFFFFFFFu;
  uint64_t total = 0;
  size_t have = 0;
  bool ok = true;
  int flush = Z_NO_FLUSH;
  while (ok && flush != Z_FINISH) {
    Src.read(in.data(), static_cast<std::streamsize>(in.size()));
    const auto got = static_cast<size_t>(Src.gcount());
    if (Src.bad()) {
      ok = false;
      break;
    }
    crc = UpdateCrc32(in.data(), got, crc);
    total += got;
    flush = Src ? Z_NO_FLUSH : Z_FINISH;
    zs.next_in = reinterpret_cast<Bytef*>(in.data());
    zs.avail_in = static_cast<uInt>(got);
    int ret;
    do {
      if (Dest.size() - have < 64 * 1024) Dest.resize(std::max<size_t>(Dest.size() * 2, 128 * 1024));
      zs.next_out = reinterpret_cast<Bytef*>(Dest.data() + have);
      zs.avail_out = static_cast<uInt>(Dest.size() - have);
      const uInt before = zs.avail_out;
      ret = deflate(&zs, flush);
      have += before - zs.avail_out;
      if (ret == Z_STREAM_ERROR) ok = false;
    } while (ok && (zs.avail_in > 0 || (flush == Z_FINISH && ret != Z_STREAM_END)));
  }
  deflateEnd(&zs);
  if (!ok) {
    Dest.clear();
    return 1;
  }
  Dest.resize(have);
  if (Crc) *Crc = ~crc;
  if (Size) *Size = total;
  return 0;
}

double GetFileDateTime(const std::string& FileName) { return GetFileDateOf(FileName); }

namespace {

// MS-DOS time stamp: date in the high word, time in the low word, 2-second steps. Dates
// the format cannot hold are pinned to its range.
uint32_t DateTimeToDosDateTime(double Value) {
  int y, mo, d, h, mi, s, ms;
  if (Value < 0 || !DecodeDateTime(Value, y, mo, d, h, mi, s, ms) || y < 1980)
    return (1u << 5 | 1u) << 16;  // 1980-01-01 00:00:00
  if (y > 2107) return (127u << 9 | 12u << 5 | 31u) << 16 | (23u << 11 | 59u << 5 | 29u);
  const uint32_t date = static_cast<uint32_t>((y - 1980) << 9 | mo << 5 | d);
  const uint32_t time = static_cast<uint32_t>(h << 11 | mi << 5 | s / 2);
  return date << 16 | time;
}

std::string BaseName(const std::string& Path) {
  const size_t slash = Path.find_last_of('/');
  return slash == std::string::npos ? Path : Path.substr(slash + 1);
}

}  // namespace

namespace {

// Reads a text in place, without a copy.
class TViewBuf : public std::streambuf {
 public:
  explicit TViewBuf(std::string_view Text) {
    char* p = const_cast<char*>(Text.data());
    setg(p, p, p + Text.size());
  }
};

}  // namespace

int ZipOneFile(const std::string& SourceFile, const std::string& ZipFile) {
  std::string zip;
  {
    std::ifstream src(SourceFile, std::ios::binary);
    if (!src) throw std::runtime_error("Cannot open file \"" + SourceFile + "\"");
    if (ZipOneEntry(src, BaseName(SourceFile), GetFileDateTime(SourceFile), zip) != 0) return 1;
  }
  std::ofstream out(ZipFile, std::ios::binary | std::ios::trunc);
  if (!out) throw std::runtime_error("Cannot create file \"" + ZipFile + "\"");
  out.write(zip.data(), static_cast<std::streamsize>(zip.size()));
  out.close();
  if (!out) {
    std::remove(ZipFile.c_str());
    throw std::runtime_error("Cannot write file \"" + ZipFile + "\"");
  }
  return 0;
}

int ZipOneText(std::string_view Text, const std::string& EntryName, double Time, std::string& Zip) {
  TViewBuf buf(Text);
  std::istream src(&buf);
  return ZipOneEntry(src, EntryName, Time, Zip);
}

int ZipOneEntry(std::istream& Src, const std::string& EntryName, double Time, std::string& Zip) {
  Zip.clear();
  std::string data;
  uint32_t crc = 0;
  uint64_t size = 0;
  if (DeflateStream(Src, data, &crc, &size) != 0) return 1;
  // Without the 64-bit extensions every size and offset must fit 32 bits.
  const std::string& name = EntryName;
  if (size > 0xFFFFFFFFu || data.size() > 0xFFFFFFFFu - 0xFFFFu - 30 || name.size() > 0xFFFF)
    return 1;
  const uint32_t stamp = DateTimeToDosDateTime(Time);
  // A name that is not plain ASCII is stored as UTF-8 and flagged so (general purpose bit 11).
  const uint16_t flags = IsAscii(name) ? 0 : 1u << 11;
  const auto nameLen = static_cast<uint16_t>(name.size());
  const auto packed = static_cast<uint32_t>(data.size());

  TByteWriter head;  // local header
  head.U32(0x04034B50);
  head.U16(20);
  head.U16(flags);
  head.U16(8);
  head.U32(stamp);  // time, then date
  head.U32(crc);
  head.U32(packed);
  head.U32(static_cast<uint32_t>(size));
  head.U16(nameLen);
  head.U16(0);
  head.Bytes(name);

  TByteWriter tail;  // central header and end record
  tail.U32(0x02014B50);
  tail.U8(0);   // made by version
  tail.U8(0);   // made by host: MS-DOS
  tail.U8(20);  // needed version
  tail.U8(0);
  tail.U16(flags);
  tail.U16(8);
  tail.U32(stamp);
  tail.U32(crc);
  tail.U32(packed);
  tail.U32(static_cast<uint32_t>(size));
  tail.U16(nameLen);
  tail.U16(0);     // extra field
  tail.U16(0);     // comment
  tail.U16(0);     // disk number start
  tail.U16(1);     // internal attributes: text
  tail.U32(0x20);  // external attributes: archive
  tail.U32(0);     // local header offset
  tail.Bytes(name);
  const auto cdSize = static_cast<uint32_t>(tail.Size());
  const auto cdOffset = static_cast<uint32_t>(head.Size() + data.size());
  tail.U32(0x06054B50);
  tail.U16(0);
  tail.U16(0);
  tail.U16(1);
  tail.U16(1);
  tail.U32(cdSize);
  tail.U32(cdOffset);
  tail.U16(0);

  const size_t total = head.Size() + data.size() + tail.Size();
  Zip = std::move(head.Buffer());
  Zip.reserve(total);
  Zip += data;
  Zip += tail.Buffer();
  return 0;
}
