#pragma once
#include <cstdint>

#include "document/geoxml.h"

// One item listed in the map window.
struct TMapEntry {
  TGeoItem* Item = nullptr;  // the input record shown; not owned
  int32_t Number = 0;        // pin list number on the page: 0 for waypoints, from 1 for routes
  uint8_t Kind = 0;          // 0 waypoint (pin), 1 route
  bool Sent = false;         // false while queued
};
