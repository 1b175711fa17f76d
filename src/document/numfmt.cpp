/*
 * Converts numbers to and from text without the process locale, on top of std::to_chars and
 * std::from_chars, and adds ASCII trimming and case helpers. FormatFixed goes through
 * ToCharsFixed, while FormatGeneral and FormatDecimal share FormatSignificant15, which takes 15
 * significant digits in scientific form and lays them out again. The TryStrToFloat overloads share
 * one path: TrimBlanks, then WellFormedNumber checks the shape, then from_chars reads the unsigned
 * part and the sign is applied afterwards. A long double that a double holds exactly is formatted
 * through the double overload.
 */
#include "document/numfmt.h"

#include <charconv>
#include <cmath>

namespace {

// Returns an empty string if the text does not fit the 512-char buffer. A negative value that
// rounds to zero loses its sign: -0.0001 with 2 decimals gives "-0.00", which becomes "0.00".
template <typename T>
std::string ToCharsFixed(T v, int decimals) {
  char buf[512];
  auto [p, ec] = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::fixed, decimals);
  if (ec != std::errc()) return {};
  std::string s(buf, p);
  // A value that rounds to zero carries no sign.
  if (!s.empty() && s[0] == '-' && s.find_first_not_of("-0.") == std::string::npos) s.erase(0, 1);
  return s;
}

// Drops bytes 0..32 from both ends. The unsigned cast keeps bytes 128 and up, so they are never
// trimmed.
std::string_view TrimBlanks(std::string_view t) {
  while (!t.empty() && static_cast<unsigned char>(t.front()) <= 32) t.remove_prefix(1);
  while (!t.empty() && static_cast<unsigned char>(t.back()) <= 32) t.remove_suffix(1);
  return t;
}

// The shape a number text must have: sign, digits with an optional "." fraction (at least
// one digit in all), optional exponent with its own optional sign and at least one digit.
bool WellFormedNumber(std::string_view t) {
  // Runs before from_chars so that texts it would otherwise accept, such as "inf", "nan" or hex
  // digits, are rejected. ".5" and "5." pass; ".", "1e" and "1e+" fail.
  size_t i = 0, n = t.size();
  if (i < n && (t[i] == '+' || t[i] == '-')) ++i;
  size_t digits = 0;
  while (i < n && t[i] >= '0' && t[i] <= '9') ++i, ++digits;
  if (i < n && t[i] == '.') {
    ++i;
    while (i < n && t[i] >= '0' && t[i] <= '9') ++i, ++digits;
  }
  if (digits == 0) return false;
  if (i < n && (t[i] == 'e' || t[i] == 'E')) {
    ++i;
    if (i < n && (t[i] == '+' || t[i] == '-')) ++i;
    size_t ed = 0;
    while (i < n && t[i] >= '0' && t[i] <= '9') ++i, ++ed;
    if (ed == 0) return false;
  }
  return i == n;
}

template <typename T>
bool ParseFloat(std::string_view text, T& value) {
  // The sign is removed before from_chars because from_chars rejects a leading '+'. Negating
  // afterwards turns "-0" into -0.0.
  std::string_view t = TrimBlanks(text);
  if (!WellFormedNumber(t)) return false;
  bool neg = false;
  if (t.front() == '+' || t.front() == '-') {
    neg = t.front() == '-';
    t.remove_prefix(1);
  }
  T v{};
  auto [p, ec] = std::from_chars(t.data(), t.data() + t.size(), v, std::chars_format::general);
  // Fails if from_chars stops before the end of the text.
  if (p != t.data() + t.size()) return false;
  if (ec == std::errc::result_out_of_range) {
    // Underflow reads as zero; overflow is no number.
    size_t e = t.find_first_of("eE");
    // Only a text whose exponent starts with '-' is taken as underflow, so "1e-999" reads as 0
    // while "1e999" is rejected.
    if (e == std::string_view::npos || e + 1 >= t.size() || t[e + 1] != '-') return false;
    v = 0;
  } else if (ec != std::errc()) {
    return false;
  }
  value = neg ? -v : v;
  return true;
}

}  // namespace

// NaN and infinities get fixed words. Rounding follows the exact binary value: 1.005 with 2
// decimals gives "1.00", because the stored double lies just below 1.005.
std::string FormatFixed(long double Value, int Decimals) {
  if (std::isnan(Value)) return "NAN";
  if (std::isinf(Value)) return Value < 0 ? "-INF" : "INF";
  // The double conversion is much faster and gives the same digits when the value fits.
  if (static_cast<long double>(static_cast<double>(Value)) == Value)
    return ToCharsFixed(static_cast<double>(Value), Decimals);
  return ToCharsFixed(Value, Decimals);
}

namespace {

// The value to 15 significant digits without trailing zeros, in exponent form below 0.0001
// and from 1E15 up when Exponent is set, else always as a plain decimal.
std::string FormatSignificant15(long double Value, bool Exponent) {
  if (std::isnan(Value)) return "NAN";
  if (std::isinf(Value)) return Value < 0 ? "-INF" : "INF";
  if (Value == 0) return "0";
  char buf[128];
  const double narrow = static_cast<double>(Value);
  auto [p, ec] = static_cast<long double>(narrow) == Value
                     ? std::to_chars(buf, buf + sizeof buf, narrow, std::chars_format::scientific, 14)
                     : std::to_chars(buf, buf + sizeof buf, Value, std::chars_format::scientific, 14);
  if (ec != std::errc()) return {};
  std::string_view s(buf, static_cast<size_t>(p - buf));
  bool neg = s.front() == '-';
  if (neg) s.remove_prefix(1);
  size_t epos = s.find('e');
  std::string digits;
  for (char c : s.substr(0, epos))
    if (c != '.') digits += c;
  int exp = 0;
  std::string_view es = s.substr(epos + 1);
  if (!es.empty() && es.front() == '+') es.remove_prefix(1);
  // The '+' was stripped because integer from_chars accepts '-' but not '+'.
  std::from_chars(es.data(), es.data() + es.size(), exp);
  while (digits.size() > 1 && digits.back() == '0') digits.pop_back();

  std::string out = neg ? "-" : "";
  // 0.00001 has exp -5, so it becomes "1E-5" with Exponent set and "0.00001" without it.
  if (Exponent && (exp < -4 || exp >= 15)) {
    out += digits[0];
    if (digits.size() > 1) out += "." + digits.substr(1);
    out += "E" + std::to_string(exp);
  } else if (exp < 0) {
    out += "0." + std::string(static_cast<size_t>(-exp - 1), '0') + digits;
  } else {
    size_t intLen = static_cast<size_t>(exp) + 1;
    // When there are fewer digits than integer positions, zeros are appended: 1E15 has digits "1"
    // and intLen 16, giving 1 followed by 15 zeros.
    if (digits.size() <= intLen) {
      out += digits + std::string(intLen - digits.size(), '0');
    } else {
      out += digits.substr(0, intLen) + "." + digits.substr(intLen);
    }
  }
  return out;
}

}  // namespace

std::string FormatGeneral(long double Value) { return FormatSignificant15(Value, true); }

std::string FormatDecimal(long double Value) { return FormatSignificant15(Value, false); }

// Leading zeros of the whole part are counted apart from the other digits, but zeros after the
// point are counted as digits. "0.05" gives 2 and "007.50" gives 3. "0" gives 0, and "." gives
// nullopt.
std::optional<size_t> PlainDecimalDigits(std::string_view Text) {
  const auto digit = [](char c) { return static_cast<unsigned>(c - '0') < 10; };
  size_t i = 0, zeros = 0, digits = 0;
  const size_t n = Text.size();
  if (i < n && (Text[i] == '-' || Text[i] == '+')) ++i;
  for (; i < n && Text[i] == '0'; ++i) ++zeros;
  for (; i < n && digit(Text[i]); ++i) ++digits;
  if (i < n && Text[i] == '.')
    for (++i; i < n && digit(Text[i]); ++i) ++digits;
  if (i != n || zeros + digits == 0) return std::nullopt;
  return digits;
}

bool IsFiniteNumberText(std::string_view Text) {
  // Plain digits of ordinary length are a number that fits a double; only the rest is read.
  if (Text.size() < 300 && PlainDecimalDigits(Text)) return true;
  double v = 0;
  return TryStrToFloat(Text, v) && std::isfinite(v);
}

std::string FormatInt(int64_t Value) { return std::to_string(Value); }

bool TryStrToFloat(std::string_view Text, double& Value) { return ParseFloat(Text, Value); }
bool TryStrToFloat(std::string_view Text, long double& Value) { return ParseFloat(Text, Value); }

bool TryStrToFloat(std::string_view Text, float& Value) {
  // Through the wide type first, as the single-precision chains of the formats do.
  long double v;
  if (!ParseFloat(Text, v)) return false;
  Value = static_cast<float>(v);
  return true;
}

// Only one '+' is stripped here, so "++5" is rejected. A '-' is left for from_chars to read, and
// values outside int64 fail through ec.
bool TryStrToInt(std::string_view Text, int64_t& Value) {
  std::string_view t = TrimBlanks(Text);
  if (!t.empty() && t.front() == '+') t.remove_prefix(1);
  if (t.empty() || t.front() == '+') return false;
  int64_t v = 0;
  auto [p, ec] = std::from_chars(t.data(), t.data() + t.size(), v);
  if (ec != std::errc() || p != t.data() + t.size()) return false;
  Value = v;
  return true;
}

bool TryStrToInt(std::string_view Text, int32_t& Value) {
  int64_t v;
  // Narrows through the 64-bit reader so that "3000000000" fails the range check and does not
  // wrap.
  if (!TryStrToInt(Text, v) || v < INT32_MIN || v > INT32_MAX) return false;
  Value = static_cast<int32_t>(v);
  return true;
}

int64_t RoundHalfEven(long double Value) {
  // The default rounding mode is to nearest, ties to even, and the program never changes it.
  return static_cast<int64_t>(std::nearbyintl(Value));
}

std::string Trim(std::string_view Text) { return std::string(TrimBlanks(Text)); }

// Uses the same byte rule as TrimBlanks, but on the left end only.
std::string TrimLeft(std::string_view t) {
  while (!t.empty() && static_cast<unsigned char>(t.front()) <= 32) t.remove_prefix(1);
  return std::string(t);
}

std::string TrimRight(std::string_view t) {
  while (!t.empty() && static_cast<unsigned char>(t.back()) <= 32) t.remove_suffix(1);
  return std::string(t);
}

std::string LowerAscii(std::string_view Text) {
  std::string r(Text);
  for (char& c : r)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return r;
}

std::string UpperAscii(std::string_view Text) {
  std::string r(Text);
  for (char& c : r)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return r;
}

// Bytes outside A-Z, including non-ASCII bytes, must match exactly.
bool SameTextAscii(std::string_view A, std::string_view B) {
  if (A.size() != B.size()) return false;
  for (size_t i = 0; i < A.size(); ++i) {
    char a = A[i], b = B[i];
    if (a >= 'A' && a <= 'Z') a = static_cast<char>(a - 'A' + 'a');
    if (b >= 'A' && b <= 'Z') b = static_cast<char>(b - 'A' + 'a');
    if (a != b) return false;
  }
  return true;
}
