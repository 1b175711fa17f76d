// Whole-file reads that hand over a file's first bytes and then fail, as a failing disk
// or a network share does; in place for as long as the object lives.
#pragma once
#include <cerrno>
#include <cstddef>

#include "platform/fileread.h"

class FailingReads : public IFileReadCalls {
 public:
  explicit FailingReads(size_t Give) : give_(Give), previous_(SetFileReadCalls(this)) {}
  ~FailingReads() override { SetFileReadCalls(previous_); }
  FailingReads(const FailingReads&) = delete;
  FailingReads& operator=(const FailingReads&) = delete;

  ssize_t Read(int Fd, void* Buffer, size_t Count) override {
    if (given_ >= give_) {
      errno = EIO;
      return -1;
    }
    const ssize_t n = IFileReadCalls::Read(Fd, Buffer, Count < give_ - given_ ? Count : give_ - given_);
    if (n > 0) given_ += static_cast<size_t>(n);
    return n;
  }

 private:
  size_t give_, given_ = 0;
  IFileReadCalls* previous_;
};
