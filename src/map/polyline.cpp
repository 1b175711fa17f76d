#include "map/polyline.h"

#include <cmath>

#include "document/numfmt.h"

namespace {

// Half the 32-bit range: the step between two such values still fits.
constexpr long double kMaxUnits = 1.0e9L;

// Five bits at a time, lowest first, each group but the last with the continuation bit 32.
void AppendChunks(uint32_t v, std::string& Out) {
  while (v >= 32) {
    Out += static_cast<char>((v & 31) + 95);
    v >>= 5;
  }
  Out += static_cast<char>(v + 63);
}

// The sign goes into the lowest bit: non-negative values doubled, negative ones complemented.
void AppendValue(int32_t Value, std::string& Out) {
  const uint32_t v = static_cast<uint32_t>(Value) << 1;
  AppendChunks(Value < 0 ? ~v : v, Out);
}

}  // namespace

void EncodePolylineValue(int32_t Value, std::string& Text) {
  Text.clear();
  AppendValue(Value, Text);
}

void EncodePolylineLevel(int Level, std::string& Text) {
  Text.clear();
  AppendChunks(static_cast<uint32_t>(Level), Text);
}

bool ScaledCoord(const std::string& Text, int32_t& Units) {
  long double v = 0;
  if (!TryStrToFloat(Text, v)) return false;
  v *= 100000.0L;
  if (!std::isfinite(v) || std::fabs(v) > kMaxUnits) return false;
  Units = static_cast<int32_t>(RoundHalfEven(v));
  return true;
}

TRouteLine EncodeRouteLine(const std::vector<PGeoItem>& Children) {
  TRouteLine line;
  std::string level;
  EncodePolylineLevel(3, level);
  line.Points.reserve(Children.size() * 10);
  line.Levels.reserve(Children.size() * level.size());
  int32_t prevLat = 0, prevLon = 0;
  for (const TGeoItem* p : Children) {
    if (!p) continue;
    int32_t lat = 0, lon = 0;
    if (!ScaledCoord(p->Coord.Lat, lat) || !ScaledCoord(p->Coord.Lon, lon)) {
      ++line.Skipped;
      continue;
    }
    AppendValue(lat - prevLat, line.Points);
    AppendValue(lon - prevLon, line.Points);
    prevLat = lat;
    prevLon = lon;
    line.Levels += level;
  }
  return line;
}
