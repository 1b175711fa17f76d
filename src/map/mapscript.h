// Statements run in the map page: a function name and its arguments, each a JavaScript string
// literal. Texts from files (names, coordinate texts) are escaped, never pasted in raw.
#pragma once
#include <initializer_list>
#include <span>
#include <string>
#include <string_view>

#include "document/geoxml.h"

// Text as a double-quoted JavaScript string literal (the JSON form): quotes, backslashes,
// control characters and the line separators U+2028/U+2029 are escaped; other UTF-8 stays.
std::string JsString(std::string_view Text);

// Function("a", "b", ...); with every argument made a literal by JsString.
std::string JsStatement(std::string_view Function, std::initializer_list<std::string_view> Args);

// SetPushPins(List, "First", [lat, lon, ...], [name, ...], Icon); for Points (nil entries left
// out): the coordinate texts read as numbers, null where a text is not a finite number.
std::string PinBatchStatement(std::string_view List, size_t First, std::span<const PGeoItem> Points,
                              std::string_view Icon);
