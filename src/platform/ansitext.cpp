#include "platform/ansitext.h"

#include <array>
#include <cstdint>
#include <unordered_map>

// The code point of the UTF-8 sequence at p (before end) and its length, or 0 when the
// bytes are not UTF-8 (overlong forms and surrogates included).
size_t DecodeUtf8(const unsigned char* p, const unsigned char* end, uint32_t& cp) {
  const unsigned char c = *p;
  size_t n;
  if (c < 0x80) {
    cp = c;
    return 1;
  } else if (c >= 0xC2 && c <= 0xDF) {
    n = 2;
    cp = c & 0x1F;
  } else if (c >= 0xE0 && c <= 0xEF) {
    n = 3;
    cp = c & 0x0F;
  } else if (c >= 0xF0 && c <= 0xF4) {
    n = 4;
    cp = c & 0x07;
  } else {
    return 0;
  }
  if (static_cast<size_t>(end - p) < n) return 0;
  for (size_t k = 1; k < n; ++k) {
    if ((p[k] & 0xC0) != 0x80) return 0;
    cp = (cp << 6) | (p[k] & 0x3F);
  }
  if ((n == 3 && (cp < 0x800 || (cp >= 0xD800 && cp <= 0xDFFF))) || (n == 4 && (cp < 0x10000 || cp > 0x10FFFF)))
    return 0;
  return n;
}


namespace {

// Windows-1252 bytes 0x80..0x9F; the five codes the page leaves undefined map to the C1
// control of the same number, as the system's own conversion does.
constexpr std::array<char16_t, 32> kHigh = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};

// Length of the valid UTF-8 sequence at s[i], or 0.
size_t Utf8SeqLen(std::string_view s, size_t i, uint32_t* cpOut = nullptr) {
  const auto* p = reinterpret_cast<const unsigned char*>(s.data());
  uint32_t cp = 0;
  const size_t n = DecodeUtf8(p + i, p + s.size(), cp);
  if (n && cpOut) *cpOut = cp;
  return n;
}

}  // namespace

bool IsAscii(std::string_view Bytes) {
  for (char c : Bytes)
    if (static_cast<unsigned char>(c) >= 0x80) return false;
  return true;
}

bool IsValidUtf8(std::string_view Bytes) {
  for (size_t i = 0; i < Bytes.size();) {
    size_t n = Utf8SeqLen(Bytes, i);
    if (!n) return false;
    i += n;
  }
  return true;
}

std::string AnsiToUtf8(std::string_view Bytes) {
  if (IsAscii(Bytes) || IsValidUtf8(Bytes)) return std::string(Bytes);
  return Cp1252ToUtf8(Bytes);
}

std::string Cp1252ToUtf8(std::string_view Bytes) {
  std::string out;
  out.reserve(Bytes.size() + Bytes.size() / 4);
  for (char ch : Bytes) {
    unsigned char c = static_cast<unsigned char>(ch);
    if (c < 0x80)
      out += ch;
    else if (c < 0xA0)
      AppendUtf8(out, kHigh[c - 0x80]);
    else
      AppendUtf8(out, c);
  }
  return out;
}

std::string Utf8ToAnsi(std::string_view Text) {
  if (IsAscii(Text)) return std::string(Text);
  static const std::unordered_map<uint32_t, char> high = [] {
    std::unordered_map<uint32_t, char> m;
    for (size_t k = 0; k < kHigh.size(); ++k) m[kHigh[k]] = static_cast<char>(0x80 + k);
    return m;
  }();
  std::string out;
  out.reserve(Text.size());
  for (size_t i = 0; i < Text.size();) {
    uint32_t cp = 0;
    size_t n = Utf8SeqLen(Text, i, &cp);
    if (!n) {  // not UTF-8 after all: the byte stands for itself
      out += Text[i++];
      continue;
    }
    i += n;
    if (cp < 0x80 || (cp >= 0xA0 && cp <= 0xFF)) {
      out += static_cast<char>(cp);
    } else if (auto it = high.find(cp); it != high.end()) {
      out += it->second;
    } else {
      out += '?';
    }
  }
  return out;
}

std::string_view Utf8Prefix(std::string_view Text, size_t MaxBytes) {
  if (Text.size() <= MaxBytes) return Text;
  size_t end = MaxBytes;
  // Step back over continuation bytes so no character is split.
  while (end > 0 && (static_cast<unsigned char>(Text[end]) & 0xC0) == 0x80) --end;
  return Text.substr(0, end);
}

void AppendUtf8(std::string& out, uint32_t cp) {
  if (cp < 0x80) {
    out += static_cast<char>(cp);
  } else if (cp < 0x800) {
    out += static_cast<char>(0xC0 | (cp >> 6));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    out += static_cast<char>(0xE0 | (cp >> 12));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (cp >> 18));
    out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  }
}
