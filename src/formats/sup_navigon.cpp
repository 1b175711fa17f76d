// Navigon route files: one waypoint per line, fields separated by "|", in the three line
// layouts of MN6 (also its storage files), MN5 and MN4.
#include <cmath>
#include <string>
#include <string_view>

#include "platform/ansitext.h"
#include "document/numfmt.h"
#include "formats/formats.h"
#include "formats/frame.h"
#include "formats/linedstream.h"

namespace {

enum class TLineOutcome { Accepted, Skipped, Stop };

// The values of the line being examined.
struct TPosItem {
  std::string Name;
  TCoord Coord;
};

// The text up to the first "|" (all of S when there is none), trimmed, "-" as empty.
std::string NextNavigonField(std::string_view& S) {
  size_t p = S.find('|');
  std::string field = Trim(S.substr(0, p));
  S = p == std::string_view::npos ? std::string_view() : S.substr(p + 1);
  if (field == "-") field.clear();
  return field;
}

bool IsNumberChar(char c) { return c == '+' || c == '-' || c == '.' || (c >= '0' && c <= '9'); }

// Passes the rest of the current field and its "|", then takes the number characters at
// the front of the next field.
std::string NextNavigonNumber(std::string_view& S) {
  if (S.empty()) return {};
  size_t p = S.find('|');
  S = p == std::string_view::npos ? std::string_view() : S.substr(p + 1);
  size_t n = 0;
  while (n < S.size() && IsNumberChar(S[n])) ++n;
  std::string field(S.substr(0, n));
  S.remove_prefix(n);
  return field;
}

// "[name|...][..][..]|field0|field1|field2|lon|lat|..."
TLineOutcome ExamineMn6(std::string_view Line, TPosItem& Pos) {
  size_t open = Line.find('[');
  size_t close = open == std::string_view::npos ? open : Line.find(']', open + 1);
  if (close == std::string_view::npos) return TLineOutcome::Skipped;
  std::string_view group = Line.substr(open + 1, close - open - 1);
  if (size_t bar = group.find('|'); bar != std::string_view::npos) Pos.Name = AnsiToUtf8(group.substr(0, bar));
  Line.remove_prefix(close + 1);
  for (int i = 0; i < 2; ++i) {
    open = Line.find('[');
    close = open == std::string_view::npos ? open : Line.find(']', open + 1);
    if (close == std::string_view::npos) return TLineOutcome::Stop;
    Line.remove_prefix(close + 1);
  }
  size_t bar = Line.find('|');
  if (bar == std::string_view::npos) return TLineOutcome::Stop;
  Line.remove_prefix(bar + 1);
  bar = Line.find('|');
  if (bar == std::string_view::npos) return TLineOutcome::Stop;
  if (bar > 0) Pos.Name = AnsiToUtf8(Line.substr(0, bar));
  NextNavigonNumber(Line);
  Pos.Coord.Lon = NextNavigonNumber(Line);
  Pos.Coord.Lat = NextNavigonNumber(Line);
  // The number runs stay as they stand, but only a place on the globe is a point.
  return HasValidPosition(Pos.Coord) ? TLineOutcome::Accepted : TLineOutcome::Skipped;
}

// A coordinate field of layouts 5 and 4 as the program shows it: held in single precision,
// then in the general number form.
bool ConvertField(const std::string& Field, std::string& Text, float& Value) {
  if (!TryStrToFloat(Field, Value) || !std::isfinite(Value)) return false;
  Text = FormatGeneral(static_cast<double>(Value));
  return true;
}

// Fields numbered from 1; the name and the position at the given field numbers.
TLineOutcome ExamineFields(std::string_view Line, int NameField, int LonField, TPosItem& Pos) {
  std::string name, lon, lat;
  for (int i = 1; i <= LonField + 1; ++i) {
    std::string f = NextNavigonField(Line);
    if (i == NameField) name = std::move(f);
    else if (i == LonField) lon = std::move(f);
    else if (i == LonField + 1) lat = std::move(f);
  }
  float x, y;
  if (!ConvertField(lon, Pos.Coord.Lon, x) || !ConvertField(lat, Pos.Coord.Lat, y)) return TLineOutcome::Stop;
  // Numbers that are no place on the globe give no point; the lines after it still count.
  if (!IsValidPosition(y, x)) return TLineOutcome::Skipped;
  Pos.Name = AnsiToUtf8(name);
  return TLineOutcome::Accepted;
}

TLineOutcome ExamineMn5(std::string_view Line, TPosItem& Pos) { return ExamineFields(Line, 6, 12, Pos); }

// The program's own MN4 lines hold the position in fields 11 and 12; the lines the device
// itself writes leave field 11 empty and hold postcode, place, street and number in fields
// 5 to 9 and the position in fields 12 and 13, as the MN5 lines do.
TLineOutcome ExamineMn4(std::string_view Line, TPosItem& Pos) {
  std::string_view probe = Line;
  std::string field11;
  for (int i = 1; i <= 11; ++i) field11 = NextNavigonField(probe);
  if (field11.empty()) return ExamineFields(Line, 6, 12, Pos);
  return ExamineFields(Line, 5, 11, Pos);
}

int ReadNavigon(const std::string& FileName, const std::string& Title,
                TLineOutcome (*Examine)(std::string_view, TPosItem&)) {
  return RunReader(FileName, Title, [&](TReaderContext& c) -> TReaderResult {
    TLinedFileStream in(FileName);
    c.MakeRoot();
    TGeoNode waypoints;
    TReaderResult result = rrCannotLoad;
    bool accepted = false;
    std::string raw;
    while (in.Position() < in.Size()) {
      in.ReadLine(raw);
      std::string line = Trim(raw);
      if (line.empty()) continue;
      TPosItem pos;
      TLineOutcome o = Examine(line, pos);
      if (o == TLineOutcome::Stop) return rrInvalidFile;
      if (o == TLineOutcome::Skipped) {
        if (!accepted) result = rrInvalidFile;
        continue;
      }
      accepted = true;
      result = rrOk;
      if (!waypoints) waypoints = c.Group("waypoints");
      PGeoItem w = c.AddItem(waypoints, "wpt", kPoint, skWaypoint);
      if (!pos.Name.empty()) w->Name = std::move(pos.Name);
      w->Coord.Lat = std::move(pos.Coord.Lat);
      w->Coord.Lon = std::move(pos.Coord.Lon);
    }
    return result;
  });
}

// A coordinate text as the writer puts it: single precision, five decimals.
bool NormaliseCoord(std::string& Text) {
  float v;
  if (!TryStrToFloat(Text, v) || !std::isfinite(v)) return false;
  Text = FormatCoord(static_cast<double>(v));
  return true;
}

// The name as a field can hold it: "|" would end the field and a line break the line, so
// "|" becomes "-" and control characters blanks; in layout 6 the brackets that delimit the
// name's group become parentheses.
std::string FieldText(const std::string& Name, int Version) {
  std::string s = Utf8ToAnsi(Name);
  for (char& ch : s) {
    if (ch == '|') ch = '-';
    else if (static_cast<unsigned char>(ch) < 32) ch = ' ';
    else if (Version == 6 && ch == '[') ch = '(';
    else if (Version == 6 && ch == ']') ch = ')';
  }
  return s;
}

}  // namespace

int ReadNavigonMn6File(const std::string& FileName) {
  return ReadNavigon(FileName, "Navigon MobileNavigator MN6", ExamineMn6);
}

int ReadNavigonMn5File(const std::string& FileName) {
  return ReadNavigon(FileName, "Navigon MobileNavigator MN5", ExamineMn5);
}

int ReadNavigonMn4File(const std::string& FileName) {
  return ReadNavigon(FileName, "Navigon MobileNavigator MN4", ExamineMn4);
}

int WriteNavigonFile(const TOutDocument& out, TOutFile& File, int Version) {
  if (File.TargetName().empty() || !out.Valid) return 0;
  if (!out.HasGroups) return 1;
  int result = 1;
  TByteWriter w;
  if (Version >= 4 && Version <= 6) {
    for (PGeoItem p : out.Waypoints) {
      std::string lon = p->Coord.Lon, lat = p->Coord.Lat;
      if (!NormaliseCoord(lon) || !NormaliseCoord(lat)) {
        result = 0;
        break;
      }
      p->Coord.Lon = lon;
      p->Coord.Lat = lat;
      const std::string name = FieldText(p->Name, Version);
      std::string& b = w.Buffer();
      switch (Version) {
        case 6:
          b += "[" + name + "|][0][10]|||" + lon + "|" + lat + "||";
          break;
        case 5:
          b += "-|-|-|-|-|" + name + "|-|-|-|-|-|" + lon + "|" + lat + "|-|-|" + lon + "|" + lat + "|";
          break;
        default:
          b += "-|-|-|-|" + name + "|-|-|-|-|-|" + lon + "|" + lat + "|-|";
          break;
      }
      b += "\r\n";
    }
  }
  File.Create(std::move(w.Buffer()));
  return result;
}
