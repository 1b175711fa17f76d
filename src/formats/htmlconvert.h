// Numeric character references and the HTML of KML descriptions turned into one line of
// plain text.
#pragma once
#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>

// Raised for a reference that has the wrong form or names no XML character. The message is
// "<reference> is not a valid XmlCharRef value."
class EConvertError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// True when S has the form "&#<decimal digits>;" or "&#x<hex digits>;" (lower-case x only).
// The value is not checked here.
bool IsXmlCharRef(std::string_view S);
// The UTF-16 code units XML 1.0 allows: 9, 10, 13 and $20..$FFFD.
bool IsXmlChar(char16_t C);
// The code point S names; throws EConvertError when S has the wrong form, does not fit
// 32 bits, or names no XML character (0, a surrogate, above $10FFFF, ...).
int32_t XmlCharRefToInt(std::string_view S);
char16_t HighSurrogate(int32_t CodePoint);
char16_t LowSurrogate(int32_t CodePoint);
// The character S names as UTF-16: one code unit, or a surrogate pair from $10000 on.
std::u16string XmlCharRefToStr(std::string_view S);

// The plain one-line text of an HTML fragment (UTF-8 in, UTF-8 out): line ends become
// blanks, tags are removed, blank and tab runs collapse, the named entities of the HTML 4
// Latin-1 and special sets and then numeric references are decoded. Numeric references
// 128..159 are read as the Windows-1252 characters of those codes, as browsers do; the two
// references of a UTF-16 surrogate pair give the one character they encode; a reference that
// names no character XML allows, or that does not have the form of one ("&#12a;"), stays as
// it was written: one odd reference in a description must not cost the whole file.
std::string HtmlToText(std::string_view Html);
