// Where the map page gets its base map from, and how the program presents itself to the tile
// servers.
#pragma once
#include <string>

// The tile address template: TRACKMILL_TILE_URL when it is an http or https address holding
// {z}, {x} and {y}, else OpenStreetMap's standard tiles.
std::string TileUrlTemplate();
// The tile address a given value of TRACKMILL_TILE_URL leads to (nullptr: not set).
std::string TileUrlTemplateFor(const char* Override);
// The User-Agent of every request of the map page: the program's name and version, nothing else.
std::string MapUserAgent();
// The web engine's disk cache of the map: $XDG_CACHE_HOME/trackmill, or ~/.cache/trackmill.
std::string MapCacheFolder();
