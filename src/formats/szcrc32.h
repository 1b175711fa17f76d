// CRC-32 of the zip and zlib formats (reflected polynomial $EDB88320).
#pragma once
#include <cstddef>
#include <cstdint>
#include <istream>
#include <string_view>

// Runs the CRC over Count bytes without the initial and final complement, so that calls can
// be chained; start with $FFFFFFFF and complement the end result for the standard value.
uint32_t UpdateCrc32(const void* Buffer, size_t Count, uint32_t Crc);
// The same over the rest of a stream, from its current position.
uint32_t UpdateStreamCrc32(std::istream& Stream, uint32_t Crc);
// The standard CRC-32 of the rest of a stream.
uint32_t CalcStreamCrc32(std::istream& Stream);
// The standard CRC-32 of a buffer.
uint32_t CalcCrc32(std::string_view Data);
