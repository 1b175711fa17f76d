#include "platform/fileread.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <string>

#include "testutil.h"

namespace {

// Reads as a slow or interrupted source delivers: its own bytes, whatever the file holds, at
// most Piece at a time; the first call and every Interrupt-th after it are interrupted (EINTR),
// none when Interrupt is 0.
class PiecewiseReads : public IFileReadCalls {
 public:
  PiecewiseReads(std::string Bytes, size_t Piece, int Interrupt)
      : bytes_(std::move(Bytes)), piece_(Piece), interrupt_(Interrupt), previous_(SetFileReadCalls(this)) {}
  ~PiecewiseReads() override { SetFileReadCalls(previous_); }
  PiecewiseReads(const PiecewiseReads&) = delete;
  PiecewiseReads& operator=(const PiecewiseReads&) = delete;

  ssize_t Read(int, void* Buffer, size_t Count) override {
    if (interrupt_ && calls_++ % interrupt_ == 0) {
      errno = EINTR;
      return -1;
    }
    const size_t n = std::min({Count, piece_, bytes_.size() - given_});
    std::memcpy(Buffer, bytes_.data() + given_, n);
    given_ += n;
    return static_cast<ssize_t>(n);
  }

 private:
  std::string bytes_;
  size_t piece_, given_ = 0;
  int interrupt_, calls_ = 0;
  IFileReadCalls* previous_;
};

std::string Pattern(size_t Size) {
  std::string s(Size, '\0');
  for (size_t i = 0; i < Size; ++i) s[i] = static_cast<char>('a' + (i * 7 + i / 251) % 26);
  return s;
}

}  // namespace

// Every byte arrives, however the reads deliver them: interrupted before the first byte or
// between pieces, and in pieces beyond the first buffer of a file that shows no size (a pipe,
// a file of /proc, here /dev/null standing in for one) or shows a size smaller than it holds.
TEST(ReadWholeFile, EveryByteArrivesInPiecesAndAfterInterruptions) {
  ScratchDir dir;
  const std::string small = dir.file("small");
  WriteFileBytes(small, "12345");
  const struct {
    const char* what;
    std::string file;
    size_t size, piece;
    int interrupt;
  } cases[] = {
      {"interrupted before every other read", small, 5, 2, 2},
      {"interrupted once, then whole", small, 5, 4096, 1000},
      {"no size shown, more than the first buffer", "/dev/null", 200000, 1000, 0},
      {"no size shown, in pieces and interrupted", "/dev/null", 150000, 65536, 3},
      {"more than the size the file shows", small, 70000, 7, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string want = Pattern(c.size);
    std::string got;
    TFileRead result;
    {
      PiecewiseReads reads(want, c.piece, c.interrupt);
      result = ReadWholeFile(c.file, got);
    }
    EXPECT_EQ(result, TFileRead::Ok);
    EXPECT_EQ(got.size(), want.size());
    EXPECT_TRUE(got == want);
  }
}
