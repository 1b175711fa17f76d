#include "platform/xmlchars.h"

#include <array>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "platform/ansitext.h"

namespace {

// Bytes the scan passes over without a second look: printable ASCII apart from "&", which
// may start a reference, and "!" and "?", which follow the "<" of a comment, a CDATA section
// or a processing instruction ("<" itself is far too common to stop at).
constexpr std::array<bool, 256> kPlain = [] {
  std::array<bool, 256> t{};
  for (int c = 0x20; c < 0x80; ++c) t[static_cast<size_t>(c)] = true;
  t['\t'] = t['\n'] = t['\r'] = true;
  t['&'] = t['!'] = t['?'] = false;
  return t;
}();

// How many bytes from p on need no second look: printable ASCII and line ends, apart from
// the bytes kPlain stops at. Looks at whole blocks only, so it may stop early, never late.
inline size_t PlainRun(const unsigned char* p, const unsigned char* end) {
  const unsigned char* const start = p;
#if defined(__SSE2__)
  const __m128i space = _mm_set1_epi8(0x20), amp = _mm_set1_epi8('&'), bang = _mm_set1_epi8('!'),
                quest = _mm_set1_epi8('?'), tab = _mm_set1_epi8('\t'), lf = _mm_set1_epi8('\n'),
                cr = _mm_set1_epi8('\r');
  while (end - p >= 16) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    // Signed, bytes from 0x80 on are below 0x20 as well.
    __m128i bad = _mm_cmplt_epi8(v, space);
    bad = _mm_andnot_si128(_mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(v, tab), _mm_cmpeq_epi8(v, lf)),
                                        _mm_cmpeq_epi8(v, cr)),
                           bad);
    bad = _mm_or_si128(bad, _mm_or_si128(_mm_cmpeq_epi8(v, amp), _mm_or_si128(_mm_cmpeq_epi8(v, bang),
                                                                               _mm_cmpeq_epi8(v, quest))));
    if (_mm_movemask_epi8(bad)) break;
    p += 16;
  }
#endif
  (void)end;
  return static_cast<size_t>(p - start);
}

// Checks the characters of [p, end) without looking for references; the fault's position or end.
const unsigned char* CheckChars(const unsigned char* p, const unsigned char* end) {
  while (p < end) {
    if (*p >= 0x20 && *p < 0x80) {
      ++p;
      continue;
    }
    uint32_t cp;
    const size_t n = DecodeUtf8(p, end, cp);
    if (!n || !IsXmlChar(cp)) return p;
    p += n;
  }
  return end;
}

bool StartsWith(const unsigned char* p, const unsigned char* end, std::string_view s) {
  return static_cast<size_t>(end - p) >= s.size() && std::string_view(reinterpret_cast<const char*>(p), s.size()) == s;
}

// At "&#": true when it opens a well-formed numeric reference to a character XML forbids.
// A reference that is not well-formed is left to the parser, which keeps it as text.
bool IsForbiddenReference(const unsigned char* p, const unsigned char* end) {
  p += 2;
  const bool hex = p < end && *p == 'x';
  if (hex) ++p;
  uint32_t v = 0;
  size_t digits = 0;
  for (; p < end; ++p, ++digits) {
    unsigned d;
    const unsigned char c = *p;
    if (c >= '0' && c <= '9')
      d = c - '0';
    else if (hex && (c | 0x20) >= 'a' && (c | 0x20) <= 'f')
      d = (c | 0x20) - 'a' + 10;
    else
      break;
    // Past the last code point the value only has to stay out of range.
    v = v > 0x10FFFF ? v : v * (hex ? 16 : 10) + d;
  }
  if (!digits || p == end || *p != ';') return false;
  return !IsXmlChar(v);
}

}  // namespace

size_t FindXmlCharFault(std::string_view Text) {
  const auto* const begin = reinterpret_cast<const unsigned char*>(Text.data());
  const auto* const end = begin + Text.size();
  const auto* p = begin;
  const auto fault = [&](const unsigned char* at) { return static_cast<size_t>(at - begin); };
  while (p < end) {
    p += PlainRun(p, end);
    while (p < end && kPlain[*p]) ++p;
    if (p == end) break;
    const unsigned char c = *p;
    if (c == '&') {
      if (p + 1 < end && p[1] == '#' && IsForbiddenReference(p, end)) return fault(p);
      ++p;
    } else if (c == '!' || c == '?') {
      if (p == begin || p[-1] != '<') {
        ++p;
        continue;
      }
      --p;  // back to the "<"
      // Comments, CDATA and processing instructions hold plain characters, no references.
      std::string_view open, close;
      if (StartsWith(p, end, "<!--"))
        open = "<!--", close = "-->";
      else if (StartsWith(p, end, "<![CDATA["))
        open = "<![CDATA[", close = "]]>";
      else if (StartsWith(p, end, "<?"))
        open = "<?", close = "?>";
      if (open.empty()) {  // a declaration such as <!DOCTYPE: its text is checked as usual
        p += 2;
        continue;
      }
      const std::string_view rest(reinterpret_cast<const char*>(p), static_cast<size_t>(end - p));
      const size_t at = rest.find(close, open.size());
      const unsigned char* stop = at == std::string_view::npos ? end : p + at + close.size();
      if (const unsigned char* f = CheckChars(p, stop); f != stop) return fault(f);
      p = stop;
    } else {
      uint32_t cp;
      const size_t n = DecodeUtf8(p, end, cp);
      if (!n || !IsXmlChar(cp)) return fault(p);
      p += n;
    }
  }
  return std::string_view::npos;
}

bool IsXmlSafe(std::string_view Text) {
  const auto* p = reinterpret_cast<const unsigned char*>(Text.data());
  const auto* end = p + Text.size();
  return CheckChars(p, end) == end;
}

std::string XmlSafe(std::string_view Text) {
  if (IsXmlSafe(Text)) return std::string(Text);
  const std::string r = AnsiToUtf8(Text);
  std::string out;
  out.reserve(r.size());
  const auto* p = reinterpret_cast<const unsigned char*>(r.data());
  const auto* end = p + r.size();
  while (p < end) {
    uint32_t cp;
    const size_t n = DecodeUtf8(p, end, cp);  // never 0: r is UTF-8 by now
    if (IsXmlChar(cp))
      out.append(reinterpret_cast<const char*>(p), n);
    else
      out += ' ';
    p += n ? n : 1;
  }
  return out;
}
