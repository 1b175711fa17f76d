/*
 * Splits, unquotes and converts the fields of text lines: coordinates are read through long
 * double, and text becomes single-line Windows-1252 bytes; the functions share no state.
 */
#include "formats/linefields.h"

#include <cmath>

#include "platform/ansitext.h"
#include "document/numfmt.h"

void NextField(std::string& S, char Sep, std::string& Field) {
  const size_t p = S.find(Sep);
  if (p == std::string::npos) {
    Field = Trim(S);
    S.clear();
    return;
  }
  Field = Trim(std::string_view(S).substr(0, p));
  S.erase(0, p + 1);
}

bool ExtractQuoted(std::string_view S, char Quote, std::string& Text, size_t& Used) {
  Text.clear();
  if (S.empty() || S.front() != Quote) return false;
  for (size_t i = 1; i < S.size(); ++i) {
    if (S[i] != Quote) {
      Text += S[i];
    } else if (i + 1 < S.size() && S[i + 1] == Quote) {
      Text += Quote;
      ++i;
    } else {
      Used = i + 1;
      return true;
    }
  }
  // Unclosed quoting: false, and Used keeps its old value.
  return false;
}

std::string AnsiDequotedStr(std::string_view S, char Quote) {
  std::string text;
  size_t used = 0;
  if (ExtractQuoted(S, Quote, text, used)) return text;
  return std::string(S);
}

bool CoordToSingle(std::string_view Text, long double Divisor, float& Value) {
  long double v;
  if (!TryStrToFloat(Text, v)) return false;
  // Dividing in long double before narrowing means only the final value must fit; too large a
  // value becomes infinite and is refused below.
  const float f = static_cast<float>(v / Divisor);
  if (!std::isfinite(f)) return false;
  Value = f;
  return true;
}

std::string LineFieldBytes(std::string_view Text) {
  std::string b = Utf8ToAnsi(Text);
  for (char& c : b)
    if (static_cast<unsigned char>(c) < 32 || c == 127) c = ' ';
  return b;
}
