// Field and text helpers shared by the line formats (itineraries, comma-delimited points).
#pragma once
#include <string>
#include <string_view>

#include "document/numfmt.h"
#include "formats/linedstream.h"

// Takes the next Sep-separated field off the front of S, trimmed of characters of code 32 or
// less; without a separator the whole of S is the field and S becomes empty.
void NextField(std::string& S, char Sep, std::string& Field);

// A text that starts with Quote gives the text up to its closing quote, doubled quotes
// reduced to one, and what follows the closing quote is dropped; a text that does not start
// with Quote, or whose quoting is not closed, comes back unchanged.
std::string AnsiDequotedStr(std::string_view S, char Quote);

// Like AnsiDequotedStr, but tells whether a closed quoting was found and how many bytes of
// S it took (opening and closing quote included).
bool ExtractQuoted(std::string_view S, char Quote, std::string& Text, size_t& Used);

// A coordinate text to a single-precision value through the wide type; false for text that
// is no number and for a value single precision cannot hold (it would become infinite).
bool CoordToSingle(std::string_view Text, long double Divisor, float& Value);

// UTF-8 text to file bytes for one field of a line: Windows-1252, and every control
// character (a CR or LF among them) a blank, so an item never spreads over two lines.
std::string LineFieldBytes(std::string_view Text);

// Calls Fn with every line of the file that holds more than blanks and control characters,
// trimmed of them at both ends.
template <typename Fn>
void ForEachTextLine(const std::string& FileName, Fn&& F) {
  TLinedFileStream in(FileName);
  std::string line;
  while (in.Position() < in.Size()) {
    in.ReadLine(line);
    line = Trim(line);
    if (!line.empty()) F(std::move(line));
  }
}
