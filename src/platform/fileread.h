// Reading a whole file into memory, for the readers that parse a file in one piece.
#pragma once
#include <sys/types.h>

#include <cstddef>
#include <string>

// The one system call a whole-file read makes, which tests replace to make a read fail
// part-way.
class IFileReadCalls {
 public:
  virtual ~IFileReadCalls() = default;
  virtual ssize_t Read(int Fd, void* Buffer, size_t Count);  // as read(2)
};
// Puts Calls in place (nullptr: the system's) and gives back the ones it replaces (nullptr
// for the system's).
IFileReadCalls* SetFileReadCalls(IFileReadCalls* Calls);

enum class TFileRead { Ok, CannotOpen, CannotRead };
// Every byte of a file, also of one that shows no size. CannotRead when a read fails before
// the end; Bytes then holds what came before it. On failure errno says why.
TFileRead ReadWholeFile(const std::string& Path, std::string& Bytes);
