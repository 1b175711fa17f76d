#include "map/mapscript.h"

std::string JsString(std::string_view Text) {
  static const char kHex[] = "0123456789abcdef";
  std::string out;
  out.reserve(Text.size() + 2);
  out += '"';
  for (size_t i = 0; i < Text.size(); ++i) {
    const unsigned char c = static_cast<unsigned char>(Text[i]);
    switch (c) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      default:
        if (c < 0x20 || c == 0x7F) {
          out += "\\u00";
          out += kHex[c >> 4];
          out += kHex[c & 15];
        } else if (c == 0xE2 && i + 2 < Text.size() && static_cast<unsigned char>(Text[i + 1]) == 0x80 &&
                   (static_cast<unsigned char>(Text[i + 2]) & 0xFE) == 0xA8) {
          // U+2028 and U+2029 end a line inside a script on older engines.
          out += static_cast<unsigned char>(Text[i + 2]) == 0xA8 ? "\\u2028" : "\\u2029";
          i += 2;
        } else {
          out += static_cast<char>(c);
        }
    }
  }
  out += '"';
  return out;
}

std::string JsStatement(std::string_view Function, std::initializer_list<std::string_view> Args) {
  std::string s(Function);
  s += '(';
  bool first = true;
  for (std::string_view a : Args) {
    if (!first) s += ", ";
    first = false;
    s += JsString(a);
  }
  s += ");";
  return s;
}
