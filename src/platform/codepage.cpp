#include "platform/codepage.h"

#include <cerrno>

#include "platform/ansitext.h"

namespace {

bool IsEncName(std::string_view s) {
  // XML's EncName; it also keeps iconv's "//" suffixes and any path out of the name.
  if (s.empty() || s.size() > 64) return false;
  auto alpha = [](char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); };
  if (!alpha(s[0])) return false;
  for (char c : s)
    if (!alpha(c) && !(c >= '0' && c <= '9') && c != '.' && c != '_' && c != '-') return false;
  return true;
}

std::string Upper(std::string_view s) {
  std::string r(s);
  for (char& c : r)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return r;
}

}  // namespace

TCharsetDecoder::TCharsetDecoder(std::string_view Charset) {
  if (!IsEncName(Charset)) return;
  const std::string name = Upper(Charset);
  if (name == "UTF-8" || name == "UTF8") {
    kind_ = Kind::Utf8;
  } else if (name == "WINDOWS-1252" || name == "CP1252" || name == "X-CP1252" || name == "ISO-8859-1" ||
             name == "ISO_8859-1" || name == "LATIN1" || name == "L1" || name == "ISO8859-1" ||
             name == "US-ASCII" || name == "ASCII") {
    // What files call Latin-1 or ASCII is in practice Windows-1252, as web browsers read it.
    kind_ = Kind::Cp1252;
  } else {
    cd_ = iconv_open("UTF-8", name.c_str());
    if (cd_ != reinterpret_cast<iconv_t>(-1)) kind_ = Kind::Iconv;
  }
}

TCharsetDecoder TCharsetDecoder::ForCodePage(unsigned CodePage) {
  if (CodePage == 65001) return TCharsetDecoder("UTF-8");
  if (CodePage == 1252) return TCharsetDecoder("WINDOWS-1252");
  if (CodePage >= 1250 && CodePage <= 1258) return TCharsetDecoder("WINDOWS-" + std::to_string(CodePage));
  return TCharsetDecoder();
}

TCharsetDecoder::TCharsetDecoder(TCharsetDecoder&& Other) noexcept : kind_(Other.kind_), cd_(Other.cd_) {
  Other.kind_ = Kind::Unknown;
  Other.cd_ = reinterpret_cast<iconv_t>(-1);
}

TCharsetDecoder::~TCharsetDecoder() {
  if (cd_ != reinterpret_cast<iconv_t>(-1)) iconv_close(cd_);
}

bool TCharsetDecoder::Decode(std::string_view Bytes, std::string& Out) {
  Out.clear();
  switch (kind_) {
    case Kind::Unknown: return false;
    case Kind::Utf8:
      if (!IsValidUtf8(Bytes)) return false;
      Out.assign(Bytes);
      return true;
    case Kind::Cp1252: Out = Cp1252ToUtf8(Bytes); return true;
    case Kind::Iconv: break;
  }
  if (!Convert(Bytes, Out, false)) {
    Out.clear();
    return false;
  }
  return true;
}

std::string TCharsetDecoder::DecodeLenient(std::string_view Bytes) {
  std::string out;
  switch (kind_) {
    case Kind::Unknown:
    case Kind::Utf8: return AnsiToUtf8(Bytes);
    case Kind::Cp1252: return Cp1252ToUtf8(Bytes);
    case Kind::Iconv: Convert(Bytes, out, true); return out;
  }
  return out;
}

bool TCharsetDecoder::Convert(std::string_view Bytes, std::string& Out, bool Lenient) {
  iconv(cd_, nullptr, nullptr, nullptr, nullptr);  // back to the initial shift state
  Out.clear();
  if (Bytes.empty()) return true;
  char* in = const_cast<char*>(Bytes.data());
  size_t inLeft = Bytes.size();
  char buf[16384];
  for (;;) {
    char* out = buf;
    size_t outLeft = sizeof buf;
    const size_t rc = iconv(cd_, inLeft ? &in : nullptr, &inLeft, &out, &outLeft);
    Out.append(buf, static_cast<size_t>(out - buf));
    if (rc != static_cast<size_t>(-1)) {
      if (inLeft == 0) {
        // Flush what a stateful set still holds.
        out = buf;
        outLeft = sizeof buf;
        iconv(cd_, nullptr, nullptr, &out, &outLeft);
        Out.append(buf, static_cast<size_t>(out - buf));
        return true;
      }
      continue;
    }
    if (errno == E2BIG) continue;
    if (!Lenient) return false;
    Out += "\xEF\xBF\xBD";
    if (errno == EINVAL) return true;  // cut short at the end
    ++in;
    --inLeft;
    iconv(cd_, nullptr, nullptr, nullptr, nullptr);
    if (inLeft == 0) return true;
  }
}

bool WideToUtf8(std::string_view b, size_t Unit, bool BigEndian, std::string& Out) {
  if (b.size() % Unit) return false;
  Out.clear();
  Out.reserve(b.size() / Unit + b.size() / 8);
  auto unit = [&](size_t i) {
    uint32_t v = 0;
    for (size_t k = 0; k < Unit; ++k)
      v = (v << 8) | static_cast<unsigned char>(b[i * Unit + (BigEndian ? k : Unit - 1 - k)]);
    return v;
  };
  const size_t n = b.size() / Unit;
  for (size_t i = 0; i < n; ++i) {
    uint32_t c = unit(i);
    if (Unit == 2 && c >= 0xD800 && c <= 0xDBFF && i + 1 < n) {
      const uint32_t lo = unit(i + 1);
      if (lo >= 0xDC00 && lo <= 0xDFFF) {
        c = 0x10000 + ((c - 0xD800) << 10) + (lo - 0xDC00);
        ++i;
      }
    }
    if ((c >= 0xD800 && c <= 0xDFFF) || c > 0x10FFFF) return false;
    AppendUtf8(Out, c);
  }
  return true;
}
