#include "formats/linedstream.h"

#include <cerrno>
#include <cstring>
#include <stdexcept>

namespace {
constexpr size_t kBlock = 1 << 16;
}

TLinedFileStream::TLinedFileStream(const std::string& FileName) : buf_(kBlock) {
  f_ = std::fopen(FileName.c_str(), "rb");
  if (!f_) throw std::runtime_error("Cannot open file \"" + FileName + "\". " + std::strerror(errno));
  if (std::fseek(f_, 0, SEEK_END) == 0) {
    long s = std::ftell(f_);
    size_ = s < 0 ? 0 : s;
    std::fseek(f_, 0, SEEK_SET);
  }
  // A UTF-8 byte-order mark is no part of the first line.
  if (size_ >= 3 && Fill() && bufLen_ >= 3 && std::memcmp(buf_.data(), "\xEF\xBB\xBF", 3) == 0) {
    bufPos_ = 3;
    pos_ = 3;
  }
}

TLinedFileStream::~TLinedFileStream() {
  if (f_) std::fclose(f_);
}

bool TLinedFileStream::Fill() {
  bufPos_ = 0;
  bufLen_ = std::fread(buf_.data(), 1, buf_.size(), f_);
  return bufLen_ > 0;
}

void TLinedFileStream::ReadLine(std::string& Line) {
  Line.clear();
  while (pos_ < size_) {
    if (bufPos_ >= bufLen_ && !Fill()) {
      // The file shrank or could not be read: stop rather than spin, and say so instead of
      // passing part of the file off as all of it.
      size_ = pos_;
      throw std::runtime_error("Cannot read file: unexpected end of data");
    }
    const char* start = buf_.data() + bufPos_;
    size_t avail = bufLen_ - bufPos_;
    const void* lf = std::memchr(start, '\n', avail);
    if (!lf) {
      Line.append(start, avail);
      bufPos_ += avail;
      pos_ += static_cast<int64_t>(avail);
      continue;
    }
    size_t n = static_cast<size_t>(static_cast<const char*>(lf) - start);
    Line.append(start, n);
    bufPos_ += n + 1;
    pos_ += static_cast<int64_t>(n + 1);
    if (!Line.empty() && Line.back() == '\r') Line.pop_back();
    return;
  }
}
