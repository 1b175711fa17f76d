// Itinerary files: one route, one point per line, "|"-separated fields: longitude and
// latitude in 1/100000 degree, then the point's name.
#include <algorithm>
#include <cmath>

#include "platform/ansitext.h"
#include "document/numfmt.h"
#include "formats/formats.h"
#include "formats/frame.h"
#include "formats/linefields.h"

namespace {

constexpr long double kScale = 100000.0L;

struct TPosItem {
  std::string Name;
  TCoord Coord;
};

// One line into Pos; false when its coordinates are missing, are no numbers or are no place
// on the globe.
bool ParseItnLine(std::string Line, TPosItem& Pos) {
  std::string lon, lat, name;
  NextField(Line, '|', lon);
  NextField(Line, '|', lat);
  NextField(Line, '|', name);
  if (lon.empty() || lat.empty()) return false;
  float x, y;
  if (!CoordToSingle(lon, kScale, x) || !CoordToSingle(lat, kScale, y) || !IsValidPosition(y, x)) return false;
  Pos.Coord.Lon = FormatCoord(x);
  Pos.Coord.Lat = FormatCoord(y);
  Pos.Name = AnsiToUtf8(AnsiDequotedStr(name, '"'));
  return true;
}

// Degrees text to the integer text of the file, through single precision.
bool ItnInteger(const std::string& Text, std::string& Out) {
  long double v;
  if (!TryStrToFloat(Text, v)) return false;
  const float f = static_cast<float>(v * kScale);
  if (!std::isfinite(f) || std::fabs(f) >= 9.2e18f) return false;
  Out = FormatInt(RoundHalfEven(f));
  return true;
}

}  // namespace

int ReadItnFile(const std::string& FileName) {
  return RunReader(FileName, "TomTom itinerary", [&](TReaderContext& c) -> TReaderResult {
    c.MakeRoot();
    TReaderResult result = rrCannotLoad;
    TGeoNode route;
    TPosItem pos;
    ForEachTextLine(FileName, [&](std::string line) {
      if (!ParseItnLine(std::move(line), pos)) return;
      if (result != rrOk) {
        result = rrOk;
        TGeoNode routes = c.Group("routes");
        PGeoItem r = c.AddItem(routes, "rte", kContainer, skRoute, &route);
        r->Name = "Route 1";
        // The group lists its route, so the tree shows the group's item count.
        PGeoItem g = ItemOf(routes);
        g->Children.emplace();
        g->Children->push_back(r);
      }
      PGeoItem p = c.AddItem(route, "rtewpt", kPoint, skRoutePoint);
      if (!pos.Name.empty()) p->Name = std::move(pos.Name);
      p->Coord.Lat = std::move(pos.Coord.Lat);
      p->Coord.Lon = std::move(pos.Coord.Lon);  // Ele keeps its "0"
    });
    return result;
  });
}

int WriteItnFile(const TOutDocument& out, TOutFile& File) {
  if (File.TargetName().empty() || !out.Valid) return 0;
  if (!out.HasGroups) return 1;

  int result = 1;
  TByteWriter f;  // the file is made even when nothing goes into it
  // Only the first route: the format holds one.
  if (!out.Routes.empty()) {
    std::string lon, lat, name;
    for (PGeoItem p : out.Routes.front().Points) {
      if (!ItnInteger(p->Coord.Lon, lon) || !ItnInteger(p->Coord.Lat, lat)) {
        result = 0;
        break;
      }
      name = LineFieldBytes(p->Name);
      std::replace(name.begin(), name.end(), '|', '-');
      f.Bytes(lon);
      f.U8('|');
      f.Bytes(lat);
      f.U8('|');
      f.Bytes(name);
      f.Bytes("|0|\r\n");
    }
  }
  File.Create(std::move(f.Buffer()));
  return result;
}
