// Reads of the XML layer that hand over a file's first bytes and then fail, as a failing disk
// or a network share does; in place for as long as the object lives.
#pragma once
#include <cerrno>
#include <cstddef>

#include "platform/xmldom.h"

class FailingReads : public IXmlReadCalls {
 public:
  explicit FailingReads(size_t Give) : give_(Give), previous_(SetXmlReadCalls(this)) {}
  ~FailingReads() override { SetXmlReadCalls(previous_); }
  FailingReads(const FailingReads&) = delete;
  FailingReads& operator=(const FailingReads&) = delete;

  ssize_t Read(int Fd, void* Buffer, size_t Count) override {
    if (given_ >= give_) {
      errno = EIO;
      return -1;
    }
    const ssize_t n = IXmlReadCalls::Read(Fd, Buffer, Count < give_ - given_ ? Count : give_ - given_);
    if (n > 0) given_ += static_cast<size_t>(n);
    return n;
  }

 private:
  size_t give_, given_ = 0;
  IXmlReadCalls* previous_;
};
