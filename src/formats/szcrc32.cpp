#include "formats/szcrc32.h"

#include <zlib.h>

#include <algorithm>
#include <climits>

// zlib's crc32 is the same CRC with the complements folded in, and much faster than a
// byte-at-a-time table on large entries.
uint32_t UpdateCrc32(const void* Buffer, size_t Count, uint32_t Crc) {
  const auto* p = static_cast<const Bytef*>(Buffer);
  uLong c = ~Crc & 0xFFFFFFFFu;
  while (Count > 0) {
    auto part = static_cast<uInt>(std::min<size_t>(Count, UINT_MAX));
    c = crc32(c, p, part);
    p += part;
    Count -= part;
  }
  return ~static_cast<uint32_t>(c);
}

uint32_t UpdateStreamCrc32(std::istream& Stream, uint32_t Crc) {
  char buf[2048];
  while (Stream) {
    Stream.read(buf, sizeof buf);
    Crc = UpdateCrc32(buf, static_cast<size_t>(Stream.gcount()), Crc);
  }
  return Crc;
}

uint32_t CalcStreamCrc32(std::istream& Stream) {
  return ~UpdateStreamCrc32(Stream, 0xFFFFFFFFu);
}

uint32_t CalcCrc32(std::string_view Data) {
  return ~UpdateCrc32(Data.data(), Data.size(), 0xFFFFFFFFu);
}
