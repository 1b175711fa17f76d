// Comma-delimited point files (".asc" and ".csv"): one waypoint per line, longitude and
// latitude in degrees, then the name in double quotes.
#include "platform/ansitext.h"
#include "document/numfmt.h"
#include "formats/formats.h"
#include "formats/frame.h"
#include "formats/linefields.h"

namespace {

struct TPosItem {
  std::string Name;
  TCoord Coord;
};

// Coordinate text as both the reader and the writer keep it: through single precision,
// five decimals.
bool CsvCoord(std::string_view Text, std::string& Out) {
  float v;
  if (!CoordToSingle(Text, 1.0L, v)) return false;
  Out = FormatCoord(v);
  return true;
}

// The name field. A quoted name may hold commas (the writer quotes every name), so a
// quoting that closes is taken whole; otherwise the field ends at the next comma.
std::string NameField(std::string& Rest) {
  std::string text;
  size_t used = 0;
  if (ExtractQuoted(TrimLeft(Rest), '"', text, used)) return text;
  std::string field;
  NextField(Rest, ',', field);
  return AnsiDequotedStr(field, '"');
}

// A line gives a point only when its first two fields are a place on the globe: files of
// other layouts (a header line, an index or the latitude first) put numbers there that are
// none.
bool ParseCsvLine(std::string Line, TPosItem& Pos) {
  std::string lon, lat;
  NextField(Line, ',', lon);
  NextField(Line, ',', lat);
  if (lon.empty() || lat.empty()) return false;
  float x, y;
  if (!CoordToSingle(lon, 1.0L, x) || !CoordToSingle(lat, 1.0L, y) || !IsValidPosition(y, x)) return false;
  Pos.Coord.Lon = FormatCoord(x);
  Pos.Coord.Lat = FormatCoord(y);
  Pos.Name = AnsiToUtf8(NameField(Line));
  return true;
}

}  // namespace

int ReadCsvFile(const std::string& FileName) {
  return RunReader(FileName, "CSV ASCII comma delimited", [&](TReaderContext& c) -> TReaderResult {
    c.MakeRoot();
    TReaderResult result = rrCannotLoad;
    TGeoNode waypoints;
    TPosItem pos;
    ForEachTextLine(FileName, [&](std::string line) {
      if (!ParseCsvLine(std::move(line), pos)) return;
      if (result != rrOk) {
        result = rrOk;
        waypoints = c.Group("waypoints");
      }
      PGeoItem w = c.AddItem(waypoints, "wpt", kPoint, skWaypoint);
      if (!pos.Name.empty()) w->Name = std::move(pos.Name);
      w->Coord.Lat = std::move(pos.Coord.Lat);
      w->Coord.Lon = std::move(pos.Coord.Lon);  // Ele keeps its "0"
    });
    return result;
  });
}

int WriteCsvFile(const TOutDocument& out, TOutFile& File) {
  if (File.TargetName().empty() || !out.Valid) return 0;
  if (!out.HasGroups) return 1;

  int result = 1;
  TByteWriter f;  // the file is made even when nothing goes into it
  std::string lon, lat, name;
  for (PGeoItem w : out.Waypoints) {
    if (!CsvCoord(w->Coord.Lon, lon) || !CsvCoord(w->Coord.Lat, lat)) {
      result = 0;
      break;
    }
    // The record keeps the text the file holds, so later saves and the map agree with it.
    w->Coord.Lon = lon;
    w->Coord.Lat = lat;
    name = LineFieldBytes(w->Name);
    std::erase(name, '"');
    f.Bytes(lon);
    f.Bytes(", ");
    f.Bytes(lat);
    f.Bytes(", \"");
    f.Bytes(name);
    f.Bytes("\"\r\n");
  }
  File.Create(std::move(f.Buffer()));
  return result;
}
