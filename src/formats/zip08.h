// Writing KMZ archives: one file, deflated, in a zip archive of its own.
#pragma once
#include <cstdint>
#include <istream>
#include <memory>
#include <streambuf>
#include <string>
#include <string_view>
#include <vector>

// Deflates the rest of Src at level 9 into Dest (emptied first) as raw deflate data, the
// form a zip entry holds. When Crc or Size are given they receive the standard CRC-32 and
// the byte count of what was read. 0 ok, 1 failed (nothing is left in Dest then).
int DeflateStream(std::istream& Src, std::string& Dest, uint32_t* Crc = nullptr,
                  uint64_t* Size = nullptr);

// Deflates what is written through it as DeflateStream does, keeping the CRC-32 and the
// count of the bytes written, so that an entry's text can be compressed as it is made and
// never be held whole. A compressor failure makes the stream that writes here go bad.
class TDeflateBuf : public std::streambuf {
 public:
  TDeflateBuf();
  ~TDeflateBuf() override;
  TDeflateBuf(const TDeflateBuf&) = delete;
  TDeflateBuf& operator=(const TDeflateBuf&) = delete;
  // Ends the data; false when it could not be compressed.
  bool Finish();
  // The deflated bytes, once finished.
  std::string& Data() { return data_; }
  uint32_t Crc() const { return ~crc_; }
  uint64_t Size() const { return size_; }

 protected:
  int_type overflow(int_type Ch) override;
  int sync() override { return ok_ ? 0 : -1; }

 private:
  bool Deflate(bool Last);
  struct TState;
  std::unique_ptr<TState> state_;
  std::vector<char> in_;
  std::string data_;
  size_t have_ = 0;
  uint32_t crc_ = 0xFFFFFFFFu;
  uint64_t size_ = 0;
  bool ok_ = false;
  bool finished_ = false;
};

// The local header (Head) and the central directory with its end record (Tail) of an
// archive whose one entry holds Packed bytes of deflated data, Size bytes inflated, between
// them. 1 when the entry is too big for a zip without 64-bit extensions.
int ZipEnvelope(const std::string& EntryName, double Time, uint32_t Crc, uint64_t Size, uint64_t Packed,
                std::string& Head, std::string& Tail);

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
