// The route line of the map page: positions in the encoded polyline form (steps of 1e-5 degree,
// latitude first) and one encoded level per point.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "document/geoxml.h"

// One signed number in the encoded polyline form: 0 "?", 1 "A", -1 "@", 16 "_@", -15 "\".
void EncodePolylineValue(int32_t Value, std::string& Text);
// One level in the encoded levels form (unsigned): 3 "B".
void EncodePolylineLevel(int Level, std::string& Text);

// A coordinate text in units of 1e-5 degree, halves to even. False when the text is not a
// number or lies so far out that a step between two points would not fit the encoding.
bool ScaledCoord(const std::string& Text, int32_t& Units);

struct TRouteLine {
  std::string Points;
  std::string Levels;
  int Skipped = 0;  // points left out of the line because a coordinate is not a number
};

// The line through Children (nil entries skipped), every point at level 3. Points whose
// position cannot be read are left out, so the line joins the readable ones.
TRouteLine EncodeRouteLine(const std::vector<PGeoItem>& Children);

// The same line built a point at a time, for a route handed over in parts.
class TRouteLineEncoder {
 public:
  TRouteLineEncoder();
  void Reserve(size_t Points);
  void Add(const TGeoItem* Point);
  const TRouteLine& Line() const { return line_; }

 private:
  TRouteLine line_;
  std::string level_;
  int32_t prevLat_ = 0, prevLon_ = 0;
};
