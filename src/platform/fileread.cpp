#include "platform/fileread.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

namespace {

IFileReadCalls g_systemReads;
IFileReadCalls* g_reads = &g_systemReads;

}  // namespace

ssize_t IFileReadCalls::Read(int Fd, void* Buffer, size_t Count) { return ::read(Fd, Buffer, Count); }

IFileReadCalls* SetFileReadCalls(IFileReadCalls* Calls) {
  IFileReadCalls* previous = g_reads == &g_systemReads ? nullptr : g_reads;
  g_reads = Calls ? Calls : &g_systemReads;
  return previous;
}

TFileRead ReadWholeFile(const std::string& Path, std::string& Bytes) {
  Bytes.clear();
  // Opened and closed through the C library's streams, read through the descriptor: the web
  // engine's library exports a close() of its own, which a call to close() here would bind to,
  // loading the whole engine into programs that have no other use for it.
  std::FILE* const file = std::fopen(Path.c_str(), "rbe");
  if (!file) return TFileRead::CannotOpen;
  const int fd = ::fileno(file);
  // Room for the whole file and one byte more, so that the read that finds the end needs no
  // second buffer; a file that shows no size (a pipe, /proc) grows the buffer as it comes.
  struct stat st {};
  const size_t shown = ::fstat(fd, &st) == 0 && st.st_size > 0 ? static_cast<size_t>(st.st_size) : 0;
  Bytes.resize(shown ? shown + 1 : size_t{1} << 16);
  size_t have = 0;
  TFileRead result = TFileRead::Ok;
  int error = 0;
  for (;;) {
    if (have == Bytes.size()) Bytes.resize(Bytes.size() * 2);
    const ssize_t n = g_reads->Read(fd, Bytes.data() + have, Bytes.size() - have);
    if (n == 0) break;
    if (n < 0) {
      if (errno == EINTR) continue;
      error = errno;
      result = TFileRead::CannotRead;  // a read that fails part-way is no end of the file
      break;
    }
    have += static_cast<size_t>(n);
  }
  std::fclose(file);
  Bytes.resize(have);
  if (error) errno = error;  // the read's cause, not whatever the close left
  return result;
}
