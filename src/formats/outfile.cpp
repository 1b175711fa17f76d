// TOutFile: the file a writer makes, kept in memory or written through a descriptor.
#include <unistd.h>

#include <cerrno>

#include "formats/frame.h"

namespace {
// Large enough that a writer's small pieces cost few system calls.
constexpr size_t kSinkBuffer = 1 << 16;
}  // namespace

TOutFile::TSink::TSink(std::string* Memory, int Fd) : memory_(Memory), fd_(Fd) {
  if (memory_) return;  // no put area: every piece is appended at once
  buffer_.resize(kSinkBuffer);
  setp(buffer_.data(), buffer_.data() + buffer_.size());
}

bool TOutFile::TSink::WriteAll(const char* Data, size_t Count) {
  while (Count > 0) {
    const ssize_t n = write(fd_, Data, Count);
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    Data += n;
    Count -= static_cast<size_t>(n);
  }
  return true;
}

bool TOutFile::TSink::Flush() {
  if (memory_) return true;
  const size_t pending = static_cast<size_t>(pptr() - pbase());
  setp(buffer_.data(), buffer_.data() + buffer_.size());
  if (failed_) return false;
  if (pending > 0 && !WriteAll(buffer_.data(), pending)) failed_ = true;
  return !failed_;
}

TOutFile::TSink::int_type TOutFile::TSink::overflow(int_type Ch) {
  if (traits_type::eq_int_type(Ch, traits_type::eof())) return Flush() ? traits_type::not_eof(Ch) : Ch;
  const char c = traits_type::to_char_type(Ch);
  if (memory_) {
    memory_->push_back(c);
    return Ch;
  }
  if (!Flush()) return traits_type::eof();
  *pptr() = c;
  pbump(1);
  return Ch;
}

std::streamsize TOutFile::TSink::xsputn(const char* Data, std::streamsize Count) {
  if (Count <= 0) return 0;
  const auto n = static_cast<size_t>(Count);
  if (memory_) {
    memory_->append(Data, n);
    return Count;
  }
  if (failed_) return 0;
  const auto room = static_cast<size_t>(epptr() - pptr());
  if (n <= room) {
    std::char_traits<char>::copy(pptr(), Data, n);
    pbump(static_cast<int>(n));
    return Count;
  }
  // A piece larger than the room left goes straight through after what is buffered.
  if (!Flush()) return 0;
  if (n < buffer_.size()) {
    std::char_traits<char>::copy(pptr(), Data, n);
    pbump(static_cast<int>(n));
    return Count;
  }
  if (!WriteAll(Data, n)) {
    failed_ = true;
    return 0;
  }
  return Count;
}

TOutFile::TOutFile(std::string TargetName) : target_(std::move(TargetName)), sink_(&bytes_, -1), out_(&sink_) {}

TOutFile::TOutFile(std::string TargetName, int Fd)
    : target_(std::move(TargetName)), sink_(nullptr, Fd), out_(&sink_) {}

void TOutFile::Create(std::string Bytes) {
  made_ = true;
  if (Bytes.empty()) return;
  if (sink_.InMemory() && bytes_.empty()) {
    bytes_ = std::move(Bytes);  // the writer's buffer becomes the file, without a copy
    return;
  }
  out_.write(Bytes.data(), static_cast<std::streamsize>(Bytes.size()));
}

std::ostream& TOutFile::Out() {
  if (!made_) throw std::logic_error("A file is written only once it is made");
  return out_;
}

bool TOutFile::Flush() {
  out_.flush();
  return sink_.Flush();
}
