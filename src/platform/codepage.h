// Text in a named character set or a Windows code page, decoded to the program's UTF-8.
// Names are matched as web browsers and XML libraries match them: the labels of the WHATWG
// Encoding Standard first, then the names the C library's iconv knows. Every single-byte
// encoding of the standard reads by a table made from the standard's index; Windows-1252 (and
// every Latin-1 and ASCII name, which files use for it) by the table all other 8-bit file text
// reads by. Multi-byte sets, and sets only iconv knows, go through iconv.
#pragma once
#include <iconv.h>

#include <string>
#include <string_view>

// The encoding a name stands for by the WHATWG Encoding Standard's labels ("UTF-8",
// "windows-1252", "UTF-16LE", "macintosh", ...), with the C library's own names of Latin-1,
// ASCII and Windows-1252 counted as labels of windows-1252. Case, "-", "_" and "." play no
// part ("Latin-1", "ISO8859_1" and "Windows1252" all name windows-1252). Empty when the name
// is no label (iconv may still know it).
std::string_view StandardCharset(std::string_view Name);

class TCharsetDecoder {
 public:
  // Charset is an encoding name as XML declares it (letters, digits, ".", "_", "-").
  explicit TCharsetDecoder(std::string_view Charset);
  // A Windows code page number (1250 ... 1258, 65001 for UTF-8, ...).
  static TCharsetDecoder ForCodePage(unsigned CodePage);
  ~TCharsetDecoder();
  TCharsetDecoder(TCharsetDecoder&& Other) noexcept;
  TCharsetDecoder& operator=(TCharsetDecoder&&) = delete;
  TCharsetDecoder(const TCharsetDecoder&) = delete;
  TCharsetDecoder& operator=(const TCharsetDecoder&) = delete;

  // False when the set is not one this machine can decode.
  bool Valid() const { return kind_ != Kind::Unknown; }
  // Strict: false when the bytes are not text in the set (Out is then empty).
  bool Decode(std::string_view Bytes, std::string& Out);
  // Lenient, for the short texts of binary formats: a byte sequence the set does not define
  // becomes U+FFFD; UTF-8 text that is not UTF-8 is taken as Windows-1252.
  std::string DecodeLenient(std::string_view Bytes);

 private:
  enum class Kind { Unknown, Utf8, Cp1252, SingleByte, UserDefined, Iconv };
  TCharsetDecoder() = default;
  bool Convert(std::string_view Bytes, std::string& Out, bool Lenient);
  Kind kind_ = Kind::Unknown;
  const char16_t* table_ = nullptr;  // SingleByte: bytes 0x80..0xFF
  iconv_t cd_ = reinterpret_cast<iconv_t>(-1);
};

// UTF-16 (Unit 2) or UTF-32 (Unit 4) code units to UTF-8. A lone surrogate, a value past
// U+10FFFF or a cut code unit is not text: false, Out then holds no meaning.
bool WideToUtf8(std::string_view Bytes, size_t Unit, bool BigEndian, std::string& Out);
