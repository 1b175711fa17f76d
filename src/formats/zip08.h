// Writing KMZ archives: one file, deflated, in a zip archive of its own.
#pragma once
#include <cstdint>
#include <istream>
#include <string>
#include <string_view>

// Deflates the rest of Src at level 9 into Dest (emptied first) as raw deflate data, the
// form a zip entry holds. When Crc or Size are given they receive the standard CRC-32 and
// the byte count of what was read. 0 ok, 1 failed (nothing is left in Dest then).
int DeflateStream(std::istream& Src, std::string& Dest, uint32_t* Crc = nullptr,
                  uint64_t* Size = nullptr);

// The file's last-write time as a local date-time, or -1.0.
double GetFileDateTime(const std::string& FileName);

// Writes ZipFile as an archive holding SourceFile under its base name, stamped with the
// source's time. 0 ok, 1 when the data cannot be compressed or is too big for a zip
// without 64-bit extensions; no ZipFile is left behind then. Throws std::runtime_error
// when SourceFile cannot be read or ZipFile cannot be written (a partial ZipFile is removed).
int ZipOneFile(const std::string& SourceFile, const std::string& ZipFile);

// The archive of one entry as bytes in Zip: the rest of Src deflated under EntryName, stamped
// with Time (a local date-time). 0 ok, 1 as ZipOneFile (Zip is empty then).
int ZipOneEntry(std::istream& Src, const std::string& EntryName, double Time, std::string& Zip);
int ZipOneText(std::string_view Text, const std::string& EntryName, double Time, std::string& Zip);
