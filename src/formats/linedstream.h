// Reads an 8-bit text file line by line. A line ends at CR LF or at a lone LF (the CR of a
// CR LF is not part of the line); a lone CR is an ordinary byte. Bytes are handed out as
// they are, without any character set conversion. A UTF-8 byte-order mark at the start of
// the file is passed over (Position starts after it); the lines of such a file are UTF-8,
// which the 8-bit decoding of the readers (AnsiToUtf8) takes as it is.
#pragma once
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

class TLinedFileStream {
 public:
  explicit TLinedFileStream(const std::string& FileName);  // throws std::runtime_error
  ~TLinedFileStream();
  TLinedFileStream(const TLinedFileStream&) = delete;
  TLinedFileStream& operator=(const TLinedFileStream&) = delete;

  int64_t Position() const { return pos_; }
  int64_t Size() const { return size_; }
  // The next line without its end; empty at the end of the stream (position unchanged).
  void ReadLine(std::string& Line);

 private:
  bool Fill();  // false when no byte could be read
  std::FILE* f_ = nullptr;
  int64_t size_ = 0;
  int64_t pos_ = 0;  // logical position: first byte not yet handed out
  std::vector<char> buf_;
  size_t bufPos_ = 0, bufLen_ = 0;
};
