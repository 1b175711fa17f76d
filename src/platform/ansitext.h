// The 8-bit text of binary and line formats. Inside the program text is UTF-8; in the files
// it is Windows-1252, except that bytes which already form valid UTF-8 with non-ASCII
// characters are taken as UTF-8.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>

// Appends the UTF-8 form of one code point.
void AppendUtf8(std::string& Out, uint32_t CodePoint);

// File bytes to UTF-8.
std::string AnsiToUtf8(std::string_view Bytes);
// Windows-1252 bytes to UTF-8 by the code page alone, with no guess that they are UTF-8.
std::string Cp1252ToUtf8(std::string_view Bytes);
// UTF-8 to Windows-1252; a character it cannot hold becomes "?".
std::string Utf8ToAnsi(std::string_view Text);
bool IsValidUtf8(std::string_view Bytes);
// The code point of the UTF-8 sequence at p (before end) and its length, or 0 when the
// bytes are not UTF-8 (overlong forms and surrogates included).
size_t DecodeUtf8(const unsigned char* p, const unsigned char* end, uint32_t& cp);
bool IsAscii(std::string_view Bytes);
// Cuts UTF-8 text to at most MaxBytes bytes without splitting a character.
std::string_view Utf8Prefix(std::string_view Text, size_t MaxBytes);
