#include "platform/codepage.h"

#include <cerrno>

#include "platform/ansitext.h"
#include "platform/singlebytetables.h"

namespace {

enum class TDecoding { Utf8, Cp1252, SingleByte, UserDefined, Iconv };

struct TEncoding {
  std::string_view name;    // as the standard writes it
  TDecoding decoding;
  const char16_t* table;    // SingleByte: bytes 0x80..0xFF, 0 where the encoding has no character
  const char* iconv;        // Iconv: the set iconv decodes it by
  std::string_view labels;  // separated by blanks
};

// The WHATWG Encoding Standard's encodings and their labels. Where the standard reads a label
// as a larger set than its name says (Latin-1 and ASCII as windows-1252, ISO-8859-9 as
// windows-1254, GB2312 as GB18030, Shift_JIS as windows-31j, EUC-KR as the Windows code page
// 949), so does this table, so that every name of one encoding reads alike. The single-byte
// encodings read by the standard's own tables, as other programs read them; the C library's
// differ in places (KOI8-U, the bytes the Windows code pages leave to C1 controls, the Mac
// sets, windows-1258's composed marks). The "replacement" labels (ISO-2022-KR, HZ and
// ISO-2022-CN), which browsers refuse for safety, are left to iconv, which reads what it knows
// of them. The labels are the standard's list, whole, though the match that ignores
// separators makes some of them twins.
constexpr TEncoding kEncodings[] = {
    {"UTF-8", TDecoding::Utf8, nullptr, nullptr,
     "unicode-1-1-utf-8 unicode11utf8 unicode20utf8 utf-8 utf8 x-unicode20utf8"},
    {"IBM866", TDecoding::SingleByte, singlebyte::kIbm866, nullptr, "866 cp866 csibm866 ibm866"},
    {"ISO-8859-2", TDecoding::SingleByte, singlebyte::kIso8859_2, nullptr,
     "csisolatin2 iso-8859-2 iso-ir-101 iso8859-2 iso88592 iso_8859-2 iso_8859-2:1987 l2 latin2"},
    {"ISO-8859-3", TDecoding::SingleByte, singlebyte::kIso8859_3, nullptr,
     "csisolatin3 iso-8859-3 iso-ir-109 iso8859-3 iso88593 iso_8859-3 iso_8859-3:1988 l3 latin3"},
    {"ISO-8859-4", TDecoding::SingleByte, singlebyte::kIso8859_4, nullptr,
     "csisolatin4 iso-8859-4 iso-ir-110 iso8859-4 iso88594 iso_8859-4 iso_8859-4:1988 l4 latin4"},
    {"ISO-8859-5", TDecoding::SingleByte, singlebyte::kIso8859_5, nullptr,
     "csisolatincyrillic cyrillic iso-8859-5 iso-ir-144 iso8859-5 iso88595 iso_8859-5 iso_8859-5:1988"},
    {"ISO-8859-6", TDecoding::SingleByte, singlebyte::kIso8859_6, nullptr,
     "arabic asmo-708 csiso88596e csiso88596i csisolatinarabic ecma-114 iso-8859-6 iso-8859-6-e iso-8859-6-i "
     "iso-ir-127 iso8859-6 iso88596 iso_8859-6 iso_8859-6:1987"},
    {"ISO-8859-7", TDecoding::SingleByte, singlebyte::kIso8859_7, nullptr,
     "csisolatingreek ecma-118 elot_928 greek greek8 iso-8859-7 iso-ir-126 iso8859-7 iso88597 iso_8859-7 "
     "iso_8859-7:1987 sun_eu_greek"},
    {"ISO-8859-8", TDecoding::SingleByte, singlebyte::kIso8859_8, nullptr,
     "csiso88598e csisolatinhebrew hebrew iso-8859-8 iso-8859-8-e iso-ir-138 iso8859-8 iso88598 iso_8859-8 "
     "iso_8859-8:1988 visual"},
    // Logical order: the same bytes as ISO-8859-8.
    {"ISO-8859-8-I", TDecoding::SingleByte, singlebyte::kIso8859_8, nullptr, "csiso88598i iso-8859-8-i logical"},
    {"ISO-8859-10", TDecoding::SingleByte, singlebyte::kIso8859_10, nullptr,
     "csisolatin6 iso-8859-10 iso-ir-157 iso8859-10 iso885910 l6 latin6"},
    {"ISO-8859-13", TDecoding::SingleByte, singlebyte::kIso8859_13, nullptr, "iso-8859-13 iso8859-13 iso885913"},
    {"ISO-8859-14", TDecoding::SingleByte, singlebyte::kIso8859_14, nullptr, "iso-8859-14 iso8859-14 iso885914"},
    {"ISO-8859-15", TDecoding::SingleByte, singlebyte::kIso8859_15, nullptr,
     "csisolatin9 iso-8859-15 iso8859-15 iso885915 iso_8859-15 l9"},
    {"ISO-8859-16", TDecoding::SingleByte, singlebyte::kIso8859_16, nullptr, "iso-8859-16"},
    {"KOI8-R", TDecoding::SingleByte, singlebyte::kKoi8R, nullptr, "cskoi8r koi koi8 koi8-r koi8_r"},
    {"KOI8-U", TDecoding::SingleByte, singlebyte::kKoi8U, nullptr, "koi8-ru koi8-u"},
    {"macintosh", TDecoding::SingleByte, singlebyte::kMacintosh, nullptr, "csmacintosh mac macintosh x-mac-roman"},
    {"windows-874", TDecoding::SingleByte, singlebyte::kWindows874, nullptr,
     "dos-874 iso-8859-11 iso8859-11 iso885911 tis-620 windows-874"},
    {"windows-1250", TDecoding::SingleByte, singlebyte::kWindows1250, nullptr, "cp1250 windows-1250 x-cp1250"},
    {"windows-1251", TDecoding::SingleByte, singlebyte::kWindows1251, nullptr, "cp1251 windows-1251 x-cp1251"},
    // The last line holds the C library's other names of ISO-8859-1, ASCII and Windows-1252.
    {"windows-1252", TDecoding::Cp1252, nullptr, nullptr,
     "ansi_x3.4-1968 ascii cp1252 cp819 csisolatin1 ibm819 iso-8859-1 iso-ir-100 iso8859-1 iso88591 iso_8859-1 "
     "iso_8859-1:1987 l1 latin1 us-ascii windows-1252 x-cp1252 "
     "ansi_x3.4-1986 ansi_x3.4 cp367 csascii ibm367 iso-ir-6 iso646-us iso_646.irv:1991 us osf00010020 osf00010001 "
     "ms-ansi"},
    {"windows-1253", TDecoding::SingleByte, singlebyte::kWindows1253, nullptr, "cp1253 windows-1253 x-cp1253"},
    {"windows-1254", TDecoding::SingleByte, singlebyte::kWindows1254, nullptr,
     "cp1254 csisolatin5 iso-8859-9 iso-ir-148 iso8859-9 iso88599 iso_8859-9 iso_8859-9:1989 l5 latin5 "
     "windows-1254 x-cp1254"},
    {"windows-1255", TDecoding::SingleByte, singlebyte::kWindows1255, nullptr, "cp1255 windows-1255 x-cp1255"},
    {"windows-1256", TDecoding::SingleByte, singlebyte::kWindows1256, nullptr, "cp1256 windows-1256 x-cp1256"},
    {"windows-1257", TDecoding::SingleByte, singlebyte::kWindows1257, nullptr, "cp1257 windows-1257 x-cp1257"},
    {"windows-1258", TDecoding::SingleByte, singlebyte::kWindows1258, nullptr, "cp1258 windows-1258 x-cp1258"},
    {"x-mac-cyrillic", TDecoding::SingleByte, singlebyte::kXMacCyrillic, nullptr, "x-mac-cyrillic x-mac-ukrainian"},
    {"GBK", TDecoding::Iconv, nullptr, "GB18030",
     "chinese csgb2312 csiso58gb231280 gb2312 gb_2312 gb_2312-80 gbk iso-ir-58 x-gbk"},
    {"gb18030", TDecoding::Iconv, nullptr, "GB18030", "gb18030"},
    {"Big5", TDecoding::Iconv, nullptr, "BIG5-HKSCS", "big5 big5-hkscs cn-big5 csbig5 x-x-big5"},
    {"EUC-JP", TDecoding::Iconv, nullptr, "EUC-JP", "cseucpkdfmtjapanese euc-jp x-euc-jp"},
    {"ISO-2022-JP", TDecoding::Iconv, nullptr, "ISO-2022-JP", "csiso2022jp iso-2022-jp"},
    {"Shift_JIS", TDecoding::Iconv, nullptr, "CP932",
     "csshiftjis ms932 ms_kanji shift-jis shift_jis sjis windows-31j x-sjis"},
    {"EUC-KR", TDecoding::Iconv, nullptr, "CP949",
     "cseuckr csksc56011987 euc-kr iso-ir-149 korean ks_c_5601-1987 ks_c_5601-1989 ksc5601 ksc_5601 windows-949"},
    {"UTF-16BE", TDecoding::Iconv, nullptr, "UTF-16BE", "unicodefffe utf-16be"},
    {"UTF-16LE", TDecoding::Iconv, nullptr, "UTF-16LE",
     "csunicode iso-10646-ucs-2 ucs-2 unicode unicodefeff utf-16 utf-16le"},
    {"x-user-defined", TDecoding::UserDefined, nullptr, nullptr, "x-user-defined"},
};

bool IsSeparator(char c) { return c == '-' || c == '_' || c == '.'; }

char Lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

// Equal but for case and separators.
bool SameName(std::string_view a, std::string_view b) {
  size_t i = 0, k = 0;
  for (;;) {
    while (i < a.size() && IsSeparator(a[i])) ++i;
    while (k < b.size() && IsSeparator(b[k])) ++k;
    if (i == a.size() || k == b.size()) return i == a.size() && k == b.size();
    if (Lower(a[i++]) != Lower(b[k++])) return false;
  }
}

const TEncoding* FindEncoding(std::string_view Name) {
  for (const TEncoding& e : kEncodings) {
    for (std::string_view rest = e.labels; !rest.empty();) {
      const size_t blank = rest.find(' ');
      if (SameName(Name, rest.substr(0, blank))) return &e;
      rest = blank == std::string_view::npos ? std::string_view() : rest.substr(blank + 1);
    }
  }
  return nullptr;
}

bool IsEncName(std::string_view s) {
  // XML's EncName; it also keeps iconv's "//" suffixes and any path out of the name.
  if (s.empty() || s.size() > 64) return false;
  auto alpha = [](char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); };
  if (!alpha(s[0])) return false;
  for (char c : s)
    if (!alpha(c) && !(c >= '0' && c <= '9') && !IsSeparator(c)) return false;
  return true;
}

// x-user-defined: ASCII, and the bytes from 0x80 on as the private-use characters U+F780..U+F7FF.
std::string UserDefinedToUtf8(std::string_view Bytes) {
  std::string out;
  out.reserve(Bytes.size());
  for (char ch : Bytes) {
    const auto c = static_cast<unsigned char>(ch);
    if (c < 0x80)
      out += ch;
    else
      AppendUtf8(out, 0xF700u + c);
  }
  return out;
}

// Bytes of a single-byte encoding by its table (entries for 0x80..0xFF). A byte the table
// has no character for refuses the text (false, Out untouched), or is U+FFFD when Lenient.
bool SingleByteToUtf8(std::string_view Bytes, const char16_t* High, bool Lenient, std::string& Out) {
  // Measured first, so the text is written into memory taken once.
  size_t size = 0;
  for (char ch : Bytes) {
    const auto c = static_cast<unsigned char>(ch);
    if (c < 0x80) {
      ++size;
      continue;
    }
    const char16_t cp = High[c - 0x80];
    if (!cp && !Lenient) return false;
    size += cp && cp < 0x800 ? 2 : 3;
  }
  Out.resize(size);
  char* p = Out.data();
  for (char ch : Bytes) {
    const auto c = static_cast<unsigned char>(ch);
    if (c < 0x80) {
      *p++ = ch;
      continue;
    }
    const uint32_t cp = High[c - 0x80] ? High[c - 0x80] : 0xFFFD;
    if (cp < 0x800) {
      *p++ = static_cast<char>(0xC0 | (cp >> 6));
    } else {
      *p++ = static_cast<char>(0xE0 | (cp >> 12));
      *p++ = static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    }
    *p++ = static_cast<char>(0x80 | (cp & 0x3F));
  }
  return true;
}

iconv_t OpenIconv(const char* Name) { return iconv_open("UTF-8", Name); }

}  // namespace

std::string_view StandardCharset(std::string_view Name) {
  const TEncoding* e = FindEncoding(Name);
  return e ? e->name : std::string_view();
}

TCharsetDecoder::TCharsetDecoder(std::string_view Charset) {
  if (!IsEncName(Charset)) return;
  if (const TEncoding* e = FindEncoding(Charset)) {
    switch (e->decoding) {
      case TDecoding::Utf8: kind_ = Kind::Utf8; return;
      case TDecoding::Cp1252: kind_ = Kind::Cp1252; return;
      case TDecoding::SingleByte:
        kind_ = Kind::SingleByte;
        table_ = e->table;
        return;
      case TDecoding::UserDefined: kind_ = Kind::UserDefined; return;
      case TDecoding::Iconv: cd_ = OpenIconv(e->iconv); break;
    }
  } else {
    // iconv's own names, as iconv matches them (without regard to case); then the name
    // without separators, the form in which iconv knows many of its sets as well.
    const std::string name(Charset);
    cd_ = OpenIconv(name.c_str());
    if (cd_ == reinterpret_cast<iconv_t>(-1)) {
      std::string bare;
      for (char c : name)
        if (!IsSeparator(c)) bare += c;
      if (bare != name) cd_ = OpenIconv(bare.c_str());
    }
  }
  if (cd_ != reinterpret_cast<iconv_t>(-1)) kind_ = Kind::Iconv;
}

TCharsetDecoder TCharsetDecoder::ForCodePage(unsigned CodePage) {
  if (CodePage == 65001) return TCharsetDecoder("UTF-8");
  if (CodePage >= 1250 && CodePage <= 1258) return TCharsetDecoder("windows-" + std::to_string(CodePage));
  return TCharsetDecoder();
}

TCharsetDecoder::TCharsetDecoder(TCharsetDecoder&& Other) noexcept
    : kind_(Other.kind_), table_(Other.table_), cd_(Other.cd_) {
  Other.kind_ = Kind::Unknown;
  Other.table_ = nullptr;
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
    case Kind::SingleByte: return SingleByteToUtf8(Bytes, table_, false, Out);
    case Kind::UserDefined: Out = UserDefinedToUtf8(Bytes); return true;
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
    case Kind::SingleByte: SingleByteToUtf8(Bytes, table_, true, out); return out;
    case Kind::UserDefined: return UserDefinedToUtf8(Bytes);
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
    const int error = rc == static_cast<size_t>(-1) ? errno : 0;  // before appending allocates
    Out.append(buf, static_cast<size_t>(out - buf));
    if (!error) {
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
    if (error == E2BIG) continue;
    if (!Lenient) return false;
    Out += "\xEF\xBF\xBD";
    if (error == EINVAL) return true;  // cut short at the end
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
