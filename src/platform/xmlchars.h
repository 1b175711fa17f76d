// The characters an XML 1.0 document can carry: checked on the way in, made safe on the way
// out. XML allows tab, line feed, carriage return and every character from U+0020 on except
// the surrogates, U+FFFE and U+FFFF; a document holding anything else, raw or as a character
// reference, is not well-formed and other programs refuse it.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

inline bool IsXmlChar(uint32_t c) {
  return c >= 0x20 ? (c <= 0xD7FF || (c >= 0xE000 && c <= 0xFFFD) || (c >= 0x10000 && c <= 0x10FFFF))
                   : (c == 0x9 || c == 0xA || c == 0xD);
}

// Text without the blanks XML puts no meaning in at either end (space, tab, CR, LF): a
// schema's decimal "  310.5\n" is the number 310.5.
inline std::string_view TrimXmlSpace(std::string_view Text) {
  const auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
  while (!Text.empty() && blank(Text.front())) Text.remove_prefix(1);
  while (!Text.empty() && blank(Text.back())) Text.remove_suffix(1);
  return Text;
}

// Offset of the first character fault in a document text that should be UTF-8: bytes that
// are not UTF-8, a character XML forbids, or a numeric character reference naming one
// (references are not looked for inside comments, CDATA sections and processing
// instructions, where they are plain text). npos when there is none. One pass, no allocation.
size_t FindXmlCharFault(std::string_view Text);

// Text as a document can hold it: text that is not UTF-8 is taken as Windows-1252 (like the
// 8-bit text of other formats), and characters XML forbids become blanks.
bool IsXmlSafe(std::string_view Text);
std::string XmlSafe(std::string_view Text);
