#include "platform/ansitext.h"
#include "formats/htmlconvert.h"

#include <algorithm>
#include <cstring>
#include <unordered_map>

namespace {

struct TEntity {
  const char* Name;
  int Code;
};

// The first occurrence of a name wins. The leading rows deliberately differ from HTML:
// &nbsp; is a plain blank, &bull; and &minus; are ASCII. &circ; and &tilde; name codes 136
// and 152, which the numeric pass reads as Windows-1252 (U+02C6, U+02DC).
const TEntity kLeadingEntities[] = {
    {"&nbsp;", 32}, {"&quot;", 34}, {"&amp;", 38},  {"&bull;", 42},  {"&minus;", 45},
    {"&lt;", 60},   {"&gt;", 62},   {"&circ;", 136}, {"&tilde;", 152},
};

// HTML 4 Latin-1 set, codes 161..255 in order.
const char* const kLatin1Names[] = {
    "iexcl",  "cent",   "pound",  "curren", "yen",    "brvbar", "sect",   "uml",    "copy",
    "ordf",   "laquo",  "not",    "shy",    "reg",    "macr",   "deg",    "plusmn", "sup2",
    "sup3",   "acute",  "micro",  "para",   "middot", "cedil",  "sup1",   "ordm",   "raquo",
    "frac14", "frac12", "frac34", "iquest", "Agrave", "Aacute", "Acirc",  "Atilde", "Auml",
    "Aring",  "AElig",  "Ccedil", "Egrave", "Eacute", "Ecirc",  "Euml",   "Igrave", "Iacute",
    "Icirc",  "Iuml",   "ETH",    "Ntilde", "Ograve", "Oacute", "Ocirc",  "Otilde", "Ouml",
    "times",  "Oslash", "Ugrave", "Uacute", "Ucirc",  "Uuml",   "Yacute", "THORN",  "szlig",
    "agrave", "aacute", "acirc",  "atilde", "auml",   "aring",  "aelig",  "ccedil", "egrave",
    "eacute", "ecirc",  "euml",   "igrave", "iacute", "icirc",  "iuml",   "eth",    "ntilde",
    "ograve", "oacute", "ocirc",  "otilde", "ouml",   "divide", "oslash", "ugrave", "uacute",
    "ucirc",  "uuml",   "yacute", "thorn",  "yuml"};
static_assert(std::size(kLatin1Names) == 255 - 161 + 1);

// HTML 4 special set without quot, amp, lt, gt; plus trade and hellip.
const TEntity kSpecialEntities[] = {
    {"&trade;", 8482},  {"&OElig;", 338},   {"&oelig;", 339},   {"&Scaron;", 352},
    {"&scaron;", 353},  {"&Yuml;", 376},    {"&circ;", 710},    {"&tilde;", 732},
    {"&ensp;", 8194},   {"&emsp;", 8195},   {"&thinsp;", 8201}, {"&zwnj;", 8204},
    {"&zwj;", 8205},    {"&lrm;", 8206},    {"&rlm;", 8207},    {"&ndash;", 8211},
    {"&mdash;", 8212},  {"&lsquo;", 8216},  {"&rsquo;", 8217},  {"&sbquo;", 8218},
    {"&ldquo;", 8220},  {"&rdquo;", 8221},  {"&bdquo;", 8222},  {"&dagger;", 8224},
    {"&Dagger;", 8225}, {"&permil;", 8240}, {"&lsaquo;", 8249}, {"&rsaquo;", 8250},
    {"&euro;", 8364},   {"&hellip;", 8230},
};

// Entity name (with "&" and ";") to the numeric reference that replaces it.
const std::unordered_map<std::string, std::string>& EntityTable() {
  static const std::unordered_map<std::string, std::string> table = [] {
    std::unordered_map<std::string, std::string> t;
    auto add = [&t](std::string name, int code) {
      t.try_emplace(std::move(name), "&#" + std::to_string(code) + ";");
    };
    for (const TEntity& e : kLeadingEntities) add(e.Name, e.Code);
    for (int i = 0; i < static_cast<int>(std::size(kLatin1Names)); ++i)
      add(std::string("&") + kLatin1Names[i] + ";", 161 + i);
    for (const TEntity& e : kSpecialEntities) add(e.Name, e.Code);
    return t;
  }();
  return table;
}

// Windows-1252 characters of the codes 128..159; 0 where the code page leaves a hole.
const char16_t kCp1252High[32] = {
    0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0,      0x017D, 0,      0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178};


[[noreturn]] void RaiseBadRef(std::string_view S) {
  throw EConvertError(std::string(S) + " is not a valid XmlCharRef value.");
}

bool IsDigit(char c) { return c >= '0' && c <= '9'; }
bool IsHexDigit(char c) {
  return IsDigit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}
bool IsUtf8Continuation(char c) { return (static_cast<unsigned char>(c) & 0xC0) == 0x80; }

// Pass 1: CR LF and lone LF become a blank; a lone CR stays.
std::string JoinLines(std::string_view In) {
  std::string out;
  out.reserve(In.size());
  for (size_t i = 0; i < In.size(); ++i) {
    if (In[i] == '\r' && i + 1 < In.size() && In[i + 1] == '\n') {
      out += ' ';
      ++i;
    } else {
      out += In[i] == '\n' ? ' ' : In[i];
    }
  }
  return out;
}

// Pass 2. A "<" with no ">" after it ends the pass. Otherwise the stretch up to the next ">"
// is one tag unless it holds another "<": then that inner "<...>" is cut out first and the
// outer tag reaches on to the following ">". Done in one left-to-right sweep, which gives
// the same text as cutting the inner tags out one at a time.
std::string StripTags(const std::string& In) {
  std::string out;
  out.reserve(In.size());
  size_t i = 0;
  const size_t npos = std::string::npos;
  while (true) {
    size_t p = In.find('<', i);
    if (p == npos) break;
    out.append(In, i, p - i);
    std::string kept;  // what survives of the tag if no closing ">" is found
    size_t segStart = p, cur = p;
    bool closed = false;
    while (true) {
      size_t g = In.find('>', cur + 1);
      if (g == npos) break;
      size_t inner = In.find('<', cur + 1);
      if (inner != npos && inner < g) {
        kept.append(In, segStart, inner - segStart);
        segStart = cur = g;
        ++segStart;
        continue;
      }
      closed = true;
      i = g + 1;
      break;
    }
    if (!closed) {
      out += kept;
      out.append(In, segStart, npos);
      return out;
    }
  }
  out.append(In, i, npos);
  return out;
}

// Passes 3 and 4, in that order: blank runs, then tab runs, which become one blank.
std::string CollapseRuns(const std::string& In) {
  std::string blanks;
  blanks.reserve(In.size());
  for (char c : In)
    if (!(c == ' ' && !blanks.empty() && blanks.back() == ' ')) blanks += c;
  std::string out;
  out.reserve(blanks.size());
  bool inTabs = false;
  for (char c : blanks) {
    if (c == '\t') {
      if (!inTabs) out += ' ';
      inTabs = true;
    } else {
      out += c;
      inTabs = false;
    }
  }
  return out;
}

// Pass 5: named entities become numeric references, one level only.
std::string ReplaceNamedEntities(const std::string& In) {
  const auto& table = EntityTable();
  std::string out;
  out.reserve(In.size());
  size_t i = 0;
  while (true) {
    size_t p = In.find('&', i);
    if (p == std::string::npos) break;
    out.append(In, i, p - i);
    i = p + 1;
    size_t semi = In.find(';', p + 1);
    if (semi != std::string::npos && semi - p <= 9 && In[p + 1] != '#') {
      auto it = table.find(In.substr(p, semi - p + 1));
      if (it != table.end()) {
        out += it->second;
        i = semi + 1;
        continue;
      }
    }
    out += '&';
  }
  out.append(In, i, std::string::npos);
  return out;
}

// The value a reference of the right form names; values past U+10FFFF read as 0x110000.
uint32_t RefValue(std::string_view Ref) {
  const bool hex = Ref[2] == 'x';
  uint32_t value = 0;
  for (char c : Ref.substr(hex ? 3 : 2, Ref.size() - (hex ? 4 : 3))) {
    const uint32_t d =
        IsDigit(c) ? static_cast<uint32_t>(c - '0') : static_cast<uint32_t>((c | 0x20) - 'a' + 10);
    value = std::min<uint32_t>(value * (hex ? 16 : 10) + d, 0x110000);
  }
  return value;
}

bool IsSurrogate(uint32_t v) { return v >= 0xD800 && v <= 0xDFFF; }

// Where the ";" of a reference starting at b[k] ("&#") lies, when it lies fewer than 10
// characters after the "&"; npos otherwise.
size_t ReferenceEnd(const char* b, size_t n, size_t k) {
  constexpr size_t kWindowChars = 10;
  size_t chars = 0;
  for (size_t j = k + 1; j < n; ++j) {
    if (!IsUtf8Continuation(b[j]) && ++chars >= kWindowChars) break;
    if (b[j] == ';') return j;
  }
  return std::string::npos;
}

// Pass 6. A decoded character can complete a reference that begins before it ("&" from
// "&#38;" followed by "#65;") or close one whose ";" was too far away, but only within the
// 10-character window behind it; so after a replacement the scan backs up over that window
// instead of starting from the beginning. The text only shrinks (a reference is never
// shorter than its UTF-8 character), so the work is done in place with a write index w
// trailing the read index r; the text is t[0, w) followed by t[r, n).
//
// Web pages write a character beyond U+FFFF as the two references of its UTF-16 surrogates;
// such a pair becomes that character. A reference that names no character XML allows (a lone
// surrogate, 0, U+FFFE, past U+10FFFF) stays as the text it was: one odd reference in a
// description must not cost the whole file.
void ReplaceNumericRefs(std::string& T) {
  constexpr size_t kWindowBytes = 4 * 10;
  char* b = T.data();
  const size_t n = T.size();
  size_t w = 0, r = 0;
  while (true) {
    size_t k = r;
    bool found = false;
    while (k + 1 < n) {
      const void* amp = std::memchr(b + k, '&', n - 1 - k);
      if (!amp) break;
      k = static_cast<size_t>(static_cast<const char*>(amp) - b);
      if (b[k + 1] == '#') {
        found = true;
        break;
      }
      ++k;
    }
    if (!found) {
      std::memmove(b + w, b + r, n - r);
      w += n - r;
      break;
    }
    std::memmove(b + w, b + r, k - r);
    w += k - r;
    r = k;
    size_t semi = ReferenceEnd(b, n, k);
    if (semi == std::string::npos) {
      b[w++] = b[r++];
      continue;
    }
    const std::string_view ref(b + k, semi - k + 1);
    if (!IsXmlCharRef(ref)) {
      b[w++] = b[r++];
      continue;
    }
    uint32_t cp = RefValue(ref);
    if (cp >= 0xD800 && cp <= 0xDBFF && semi + 2 < n && b[semi + 1] == '&' && b[semi + 2] == '#') {
      const size_t lowEnd = ReferenceEnd(b, n, semi + 1);
      if (lowEnd != std::string::npos) {
        const std::string_view low(b + semi + 1, lowEnd - semi);
        if (IsXmlCharRef(low)) {
          if (const uint32_t lo = RefValue(low); lo >= 0xDC00 && lo <= 0xDFFF) {
            cp = 0x10000 + ((cp - 0xD800) << 10) + (lo - 0xDC00);
            semi = lowEnd;
          }
        }
      }
    }
    if (cp > 0x10FFFF || IsSurrogate(cp) || (cp < 0x10000 && !IsXmlChar(static_cast<char16_t>(cp)))) {
      b[w++] = b[r++];
      continue;
    }
    if (cp >= 128 && cp <= 159 && kCp1252High[cp - 128] != 0) cp = kCp1252High[cp - 128];
    std::string rep;
    AppendUtf8(rep, cp);
    if (rep.size() > semi + 1 - w) throw std::logic_error("character reference grew");
    r = semi + 1 - rep.size();
    std::memcpy(b + r, rep.data(), rep.size());
    size_t back = std::min(w, kWindowBytes);
    std::memmove(b + r - back, b + w - back, back);
    r -= back;
    w -= back;
  }
  T.resize(w);
}

}  // namespace
bool IsXmlCharRef(std::string_view S) {
  if (S.empty() || S.back() != ';') return false;
  if (S.substr(0, 3) == "&#x") {
    if (S.size() < 5) return false;
    return std::all_of(S.begin() + 3, S.end() - 1, IsHexDigit);
  }
  if (S.size() < 4 || S.substr(0, 2) != "&#") return false;
  return std::all_of(S.begin() + 2, S.end() - 1, IsDigit);
}

bool IsXmlChar(char16_t C) {
  return C == 9 || C == 10 || C == 13 || (C >= 0x20 && C <= 0xFFFD);
}

int32_t XmlCharRefToInt(std::string_view S) {
  if (!IsXmlCharRef(S)) RaiseBadRef(S);
  const bool hex = S[2] == 'x';
  std::string_view digits = S.substr(hex ? 3 : 2, S.size() - (hex ? 4 : 3));
  // Anything beyond $10FFFF is invalid, so the value can be capped while reading; this also
  // keeps a long digit string from overflowing.
  uint32_t value = 0;
  for (char c : digits) {
    uint32_t d = IsDigit(c) ? c - '0' : (c | 0x20) - 'a' + 10;
    value = value * (hex ? 16 : 10) + d;
    if (value > 0x10FFFF) RaiseBadRef(S);
  }
  if (value < 0x10000 && (!IsXmlChar(static_cast<char16_t>(value)) ||
                          (value >= 0xD800 && value <= 0xDFFF)))
    RaiseBadRef(S);
  return static_cast<int32_t>(value);
}

char16_t HighSurrogate(int32_t CodePoint) {
  return static_cast<char16_t>((CodePoint >> 10) + 0xD7C0);
}

char16_t LowSurrogate(int32_t CodePoint) {
  return static_cast<char16_t>((CodePoint & 0x3FF) ^ 0xDC00);
}

std::u16string XmlCharRefToStr(std::string_view S) {
  int32_t v = XmlCharRefToInt(S);
  if (v < 0x10000) return std::u16string(1, static_cast<char16_t>(v));
  return std::u16string{HighSurrogate(v), LowSurrogate(v)};
}

std::string HtmlToText(std::string_view Html) {
  std::string text = ReplaceNamedEntities(CollapseRuns(StripTags(JoinLines(Html))));
  ReplaceNumericRefs(text);
  return text;
}
