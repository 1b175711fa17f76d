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

TRouteLineEncoder::TRouteLineEncoder() { EncodePolylineLevel(3, level_); }

void TRouteLineEncoder::Reserve(size_t Points) {
  line_.Points.reserve(Points * 10);
  line_.Levels.reserve(Points * level_.size());
}

void TRouteLineEncoder::Add(const TGeoItem* Point) {
  if (!Point) return;
  int32_t lat = 0, lon = 0;
  if (!ScaledCoord(Point->Coord.Lat, lat) || !ScaledCoord(Point->Coord.Lon, lon)) {
    ++line_.Skipped;
    return;
  }
  AppendValue(lat - prevLat_, line_.Points);
  AppendValue(lon - prevLon_, line_.Points);
  prevLat_ = lat;
  prevLon_ = lon;
  line_.Levels += level_;
}

TRouteLine EncodeRouteLine(const std::vector<PGeoItem>& Children) {
  TRouteLineEncoder line;
  line.Reserve(Children.size());
  for (const TGeoItem* p : Children) line.Add(p);
  return line.Line();
}
