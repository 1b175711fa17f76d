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
  auto fail = [&] {
    const int err = errno;
    std::fclose(f_);
    f_ = nullptr;
    throw std::runtime_error("Cannot read file \"" + FileName + "\". " + std::strerror(err));
  };
  // The callers read while the position is below the size: a size that cannot be found
  // must not pass for an empty file.
  long s = -1;
  if (std::fseek(f_, 0, SEEK_END) != 0 || (s = std::ftell(f_)) < 0 || std::fseek(f_, 0, SEEK_SET) != 0) fail();
  size_ = s;
  // The first block is read at once: a file that shows no size (as some special files do)
  // and cannot be read fails here instead of passing for an empty file.
  if (!Fill() && std::ferror(f_)) fail();
  // A UTF-8 byte-order mark is no part of the first line.
  if (size_ >= 3 && bufLen_ >= 3 && std::memcmp(buf_.data(), "\xEF\xBB\xBF", 3) == 0) {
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
      const int err = errno;
      const bool failed = std::ferror(f_);
      size_ = pos_;
      throw std::runtime_error(std::string("Cannot read file. ") +
                               (failed ? std::strerror(err) : "Unexpected end of data"));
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
