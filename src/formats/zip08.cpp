/*
 * Builds a single-entry zip archive in memory: the input is deflated through TDeflateBuf, a stream
 * buffer that compresses its put area whenever it fills and keeps a running CRC and byte count,
 * and ZipEnvelope then writes the local header placed before the compressed data and the central
 * header and end record placed after it. ZipOneEntry joins the three parts, ZipOneText feeds it a
 * string without copying, and ZipOneFile feeds it a file and writes the archive to disk. The CRC
 * and sizes come out of the deflate pass, so the envelope can only be built after it, and no data
 * descriptor is needed.
 */
#include "formats/zip08.h"

#include <zlib.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <stdexcept>
#include <vector>

#include "platform/ansitext.h"
#include "document/iso8601.h"
#include "document/thsrvc.h"
#include "formats/frame.h"
#include "formats/szcrc32.h"

struct TDeflateBuf::TState {
  z_stream zs{};
};

// Bytes written land in the 256 KiB in_ buffer first; only when it fills, or on Finish, does
// Deflate compress them.
TDeflateBuf::TDeflateBuf() : state_(std::make_unique<TState>()), in_(256 * 1024) {
  // Raw deflate gives the same data as the zlib format without its header and trailer.
  ok_ = deflateInit2(&state_->zs, Z_BEST_COMPRESSION, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY) == Z_OK;
  // finished_ keeps the destructor and Finish from ending a stream zlib never set up; Finish then
  // returns false.
  if (!ok_) finished_ = true;  // nothing to end
  setp(in_.data(), in_.data() + in_.size());
}

TDeflateBuf::~TDeflateBuf() {
  if (!finished_) deflateEnd(&state_->zs);
}

bool TDeflateBuf::Deflate(bool Last) {
  z_stream& zs = state_->zs;
  // Everything written since the last call, which also feeds the CRC and the uncompressed size.
  const auto got = static_cast<size_t>(pptr() - pbase());
  crc_ = UpdateCrc32(pbase(), got, crc_);
  size_ += got;
  zs.next_in = reinterpret_cast<Bytef*>(pbase());
  zs.avail_in = static_cast<uInt>(got);
  const int flush = Last ? Z_FINISH : Z_NO_FLUSH;
  int ret;
  do {
    // Keeps at least 64 KiB free before each call, starting at 128 KiB and then doubling.
    if (data_.size() - have_ < 64 * 1024) data_.resize(std::max<size_t>(data_.size() * 2, 128 * 1024));
    zs.next_out = reinterpret_cast<Bytef*>(data_.data() + have_);
    zs.avail_out = static_cast<uInt>(data_.size() - have_);
    const uInt before = zs.avail_out;
    ret = deflate(&zs, flush);
    // have_ counts the compressed bytes; data_ past it is spare room, cut off by Finish.
    have_ += before - zs.avail_out;
    if (ret == Z_STREAM_ERROR) return false;
  } while (zs.avail_in > 0 || (Last && ret != Z_STREAM_END));
  // Empties the put area so writing restarts at the start of in_.
  setp(in_.data(), in_.data() + in_.size());
  return true;
}

// Called when the put area is full, as sputn does, or with eof to flush; the buffered bytes are
// compressed, then Ch goes first into the emptied area.
TDeflateBuf::int_type TDeflateBuf::overflow(int_type Ch) {
  if (!ok_ || finished_) return traits_type::eof();
  if (!Deflate(false)) {
    ok_ = false;
    return traits_type::eof();
  }
  // An eof argument only asks for the flush; not_eof reports success.
  if (traits_type::eq_int_type(Ch, traits_type::eof())) return traits_type::not_eof(Ch);
  *pptr() = traits_type::to_char_type(Ch);
  pbump(1);
  return Ch;
}

bool TDeflateBuf::Finish() {
  if (finished_) return ok_;
  finished_ = true;
  // Deflate(true) also takes whatever bytes still sit in the put area.
  if (ok_ && !Deflate(true)) ok_ = false;
  deflateEnd(&state_->zs);
  // No put area after this, so further writes reach overflow and fail with eof.
  setp(nullptr, nullptr);
  // On failure the output is emptied instead of left as a partial stream.
  if (!ok_) have_ = 0;
  data_.resize(have_);
  return ok_;
}

int DeflateStream(std::istream& Src, std::string& Dest, uint32_t* Crc, uint64_t* Size) {
  Dest.clear();
  TDeflateBuf z;
  std::vector<char> in(256 * 1024);
  for (;;) {
    Src.read(in.data(), static_cast<std::streamsize>(in.size()));
    const std::streamsize got = Src.gcount();
    // bad() is a read error; a short last read only sets eof and fail, which ends the loop below
    // after its bytes are written.
    if (Src.bad()) return 1;
    // sputn returns fewer bytes when overflow fails.
    if (got > 0 && z.sputn(in.data(), got) != got) return 1;
    if (!Src) break;
  }
  if (!z.Finish()) return 1;
  Dest = std::move(z.Data());
  if (Crc) *Crc = z.Crc();
  if (Size) *Size = z.Size();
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
  // The year offset from 1980 has 7 bits, at most 127; later dates get the largest date and time
  // the format can show.
  if (y > 2107) return (127u << 9 | 12u << 5 | 31u) << 16 | (23u << 11 | 59u << 5 | 29u);
  const uint32_t date = static_cast<uint32_t>((y - 1980) << 9 | mo << 5 | d);
  // Seconds are halved: 59 is stored as 29 and read back as 58.
  const uint32_t time = static_cast<uint32_t>(h << 11 | mi << 5 | s / 2);
  return date << 16 | time;
}

std::string BaseName(const std::string& Path) {
  // Only '/' splits the path; the entry name is what follows the last one.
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
    // The whole text is the get area, so reads come straight from it and end at its last byte.
    setg(p, p, p + Text.size());
  }
};

}  // namespace

int ZipOneFile(const std::string& SourceFile, const std::string& ZipFile) {
  std::string zip;
  {
    std::ifstream src(SourceFile, std::ios::binary);
    if (!src) throw std::runtime_error("Cannot open file \"" + SourceFile + "\"");
    // The block's end closes the source before the archive is written.
    if (ZipOneEntry(src, BaseName(SourceFile), GetFileDateTime(SourceFile), zip) != 0) return 1;
  }
  std::ofstream out(ZipFile, std::ios::binary | std::ios::trunc);
  if (!out) throw std::runtime_error("Cannot create file \"" + ZipFile + "\"");
  out.write(zip.data(), static_cast<std::streamsize>(zip.size()));
  out.close();
  // close flushes, so a write error may only show here; the partial archive is removed before
  // throwing.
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
  std::string head, tail;
  // The envelope needs the CRC and both sizes, so it is built only after deflating.
  if (ZipEnvelope(EntryName, Time, crc, size, data.size(), head, tail) != 0) return 1;
  Zip = std::move(head);
  Zip.reserve(Zip.size() + data.size() + tail.size());
  Zip += data;
  Zip += tail;
  return 0;
}

int ZipEnvelope(const std::string& EntryName, double Time, uint32_t Crc, uint64_t Size, uint64_t Packed,
                std::string& Head, std::string& Tail) {
  Head.clear();
  Tail.clear();
  // Without the 64-bit extensions every size and offset must fit 32 bits.
  const std::string& name = EntryName;
  // The central directory offset is the head size plus Packed, and the head is 30 bytes plus a
  // name of up to 0xFFFF, so this bound keeps that offset within 32 bits.
  if (Size > 0xFFFFFFFFu || Packed > 0xFFFFFFFFu - 0xFFFFu - 30 || name.size() > 0xFFFF) return 1;
  const uint32_t crc = Crc;
  const uint64_t size = Size;
  const uint32_t stamp = DateTimeToDosDateTime(Time);
  // A name that is not plain ASCII is stored as UTF-8 and flagged so (general purpose bit 11).
  const uint16_t flags = IsAscii(name) ? 0 : 1u << 11;
  const auto nameLen = static_cast<uint16_t>(name.size());
  const auto packed = static_cast<uint32_t>(Packed);

  TByteWriter head;  // local header
  head.U32(0x04034B50);
  // Version needed 20, then flags and method 8, deflate.
  head.U16(20);
  head.U16(flags);
  head.U16(8);
  head.U32(stamp);  // time, then date
  // CRC and sizes are known beforehand, so they go straight into the local header and flag bit 3
  // stays clear.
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
  // The only entry starts at offset 0.
  tail.U32(0);     // local header offset
  tail.Bytes(name);
  // Taken before the end record is appended: 46 bytes plus the name.
  const auto cdSize = static_cast<uint32_t>(tail.Size());
  const auto cdOffset = static_cast<uint32_t>(head.Size() + Packed);
  tail.U32(0x06054B50);
  // Disk numbers 0 and 0, then one entry on this disk and one in all.
  tail.U16(0);
  tail.U16(0);
  tail.U16(1);
  tail.U16(1);
  tail.U32(cdSize);
  tail.U32(cdOffset);
  tail.U16(0);

  Head = std::move(head.Buffer());
  Tail = std::move(tail.Buffer());
  return 0;
}
