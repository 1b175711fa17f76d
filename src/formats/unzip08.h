// Reading KMZ archives: list the entries of a zip file, take out the compressed bytes of one
// entry, inflate them and check their CRC. Deflate only, one disk, 32-bit sizes, no
// encryption. In-memory data ("memory streams") are std::string.
//
// How the KMZ reader puts these together (its result in brackets):
//   TZipFileList list;
//   if (ListZipEntries(kmz, list) != 0) -> no entries [-1]
//   pick the first entry with Path "\" and a ".kml" name          [-2 when none]
//   std::string packed; uint32_t crc, size;
//   switch (UnzipEntryToStream(kmz, entry.FileName, packed, crc, &size))
//     uzNotDeflated -> [-3], uzNotFound -> [-4], uzBadRecord -> [-5],
//     uzDataError -> [-6], the same as an inflate failure
//   std::string text;
//   if (InflateStream(packed, text, size) != 0) -> [-6]
//   if (!CheckStreamCrc(text, crc)) -> [-7]
#pragma once
#include <cstdint>
#include <istream>
#include <string>
#include <string_view>
#include <vector>

struct TZipFileInfo {
  std::string FileName;  // the name without its folder (UTF-8)
  std::string Path;      // the folder with "\" separators and a trailing "\"; "\" for the root
  uint32_t CompressedSize = 0;
  uint32_t UncompressedSize = 0;
  double DateTime = 0.0;  // local date-time; now when the archive's date is missing or invalid
  uint32_t Attributes = 0;  // external attributes
  uint32_t Crc32 = 0;
};
using TZipFileList = std::vector<TZipFileInfo>;

// Results of UnzipEntryToStream.
constexpr int uzOk = 0;
constexpr int uzBadRecord = 1;    // a record that is none of the zip records, or cut off
constexpr int uzNotFound = 2;
constexpr int uzNotDeflated = 3;  // stored or another method
constexpr int uzDataError = 4;    // the entry's data runs past the end of the file

// Appends one record per central directory entry met to List; 0 when List holds at least
// one entry afterwards, else 1. Never throws for a malformed archive (the walk just ends);
// throws std::runtime_error when the file cannot be opened.
int ListZipEntries(const std::string& ZipFile, TZipFileList& List);
// Copies the raw deflate data of the first entry named EntryName ("\" or "/" as separator,
// compared with case) into Dest; Crc and, when given, UncompressedSize are the entry's.
// Entries whose sizes follow their data (general purpose flag bit 3) take their sizes from
// the central directory. Throws std::runtime_error when the file cannot be opened.
int UnzipEntryToStream(const std::string& ZipFile, const std::string& EntryName,
                       std::string& Dest, uint32_t& Crc, uint32_t* UncompressedSize = nullptr);

// The same over an archive held in memory.
int ListZipEntriesInMemory(std::string_view Archive, TZipFileList& List);
int UnzipEntryInMemory(std::string_view Archive, const std::string& EntryName,
                       std::string& Dest, uint32_t& Crc, uint32_t* UncompressedSize = nullptr);

// Inflates raw deflate data into Dest (emptied first); 0 ok, 1 failed. Corrupt data, data
// that ends before the deflate stream does, and output beyond MaxSize bytes all fail; Dest
// grows with the output produced, so a size an archive only claims allocates nothing.
// Empty Src gives an empty Dest.
int InflateStream(std::string_view Src, std::string& Dest, uint64_t MaxSize);

// True when the CRC-32 of the whole data equals Crc.
bool CheckStreamCrc(std::string_view Data, uint32_t Crc);
// The same for a whole stream; its position is 0 afterwards.
bool CheckStreamCrc(std::istream& Stream, uint32_t Crc);
