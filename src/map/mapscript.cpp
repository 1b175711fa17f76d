/*
 * Builds the text of statements for the map page. AppendJsString does all the escaping that
 * JsString and JsStatement wrap; PinBatchStatement writes one SetPushPins call per batch, with
 * coordinates as number literals and names escaped straight into the same string.
 */
#include "map/mapscript.h"

#include <charconv>
#include <cmath>

#include "document/numfmt.h"

namespace {

void AppendJsString(std::string_view Text, std::string& out) {
  static const char kHex[] = "0123456789abcdef";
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
          // Skips the two trailing bytes of the sequence already written as one escape.
          i += 2;
        } else {
          // Every other byte, including the rest of multi-byte UTF-8, is copied unchanged.
          out += static_cast<char>(c);
        }
    }
  }
  out += '"';
}

}  // namespace

std::string JsString(std::string_view Text) {
  std::string out;
  out.reserve(Text.size() + 2);
  AppendJsString(Text, out);
  return out;
}

std::string JsStatement(std::string_view Function, std::initializer_list<std::string_view> Args) {
  std::string s(Function);
  s += '(';
  bool first = true;
  for (std::string_view a : Args) {
    // Arguments are joined by comma and space; an empty list gives Function();.
    if (!first) s += ", ";
    first = false;
    s += JsString(a);
  }
  s += ");";
  return s;
}

namespace {

// A coordinate text as a number literal of the script, in the shortest form that reads back
// to the same double.
void AppendNumber(const std::string& Text, std::string& Out) {
  double v = 0;
  // A text that does not parse, or reads as NaN or infinity, becomes null, so the array keeps its
  // lat/lon pairing.
  if (!TryStrToFloat(Text, v) || !std::isfinite(v)) {
    Out += "null";
    return;
  }
  char buf[32];
  // to_chars without a format gives the shortest text that reads back to the same double; 32 bytes
  // hold any double.
  const auto r = std::to_chars(buf, buf + sizeof buf, v);
  Out.append(buf, r.ptr);
}

}  // namespace

std::string PinBatchStatement(std::string_view List, size_t First, std::span<const PGeoItem> Points,
                              std::string_view Icon) {
  std::string s = "SetPushPins(";
  s.reserve(Points.size() * 40 + 64);
  s += JsString(List);
  s += ", ";
  // First is passed as a string literal, not a number.
  s += JsString(std::to_string(First));
  s += ", [";
  bool first = true;
  // Both loops skip the same null entries, so name i matches pair i: points {A, null, B} give
  // [latA,lonA,latB,lonB] and [A's name, B's name].
  for (const TGeoItem* p : Points) {
    if (!p) continue;
    if (!first) s += ',';
    first = false;
    AppendNumber(p->Coord.Lat, s);
    s += ',';
    AppendNumber(p->Coord.Lon, s);
  }
  s += "], [";
  first = true;
  for (const TGeoItem* p : Points) {
    if (!p) continue;
    if (!first) s += ',';
    first = false;
    AppendJsString(p->Name, s);
  }
  s += "], ";
  s += JsString(Icon);
  s += ");";
  return s;
}
