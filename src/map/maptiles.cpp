/*
 * Chooses where the map page gets its tiles, the User-Agent it sends and the folder of its disk
 * cache. The environment is read again at each call; an unset or unusable override falls back to
 * OpenStreetMap's standard template.
 */
#include "map/maptiles.h"

#include <cstdlib>
#include <string_view>

#include "document/literals.h"
#include "document/strcodec.h"
#include "ui/update.h"

namespace {

constexpr char kOsmTiles[] = "https://tile.openstreetmap.org/{z}/{x}/{y}.png";

// Only Text is lowered to ASCII lowercase, so Prefix must already be lowercase, as both callers'
// prefixes are.
bool StartsWithNoCase(std::string_view Text, std::string_view Prefix) {
  if (Text.size() < Prefix.size()) return false;
  for (size_t i = 0; i < Prefix.size(); ++i) {
    char c = Text[i];
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if (c != Prefix[i]) return false;
  }
  return true;
}

}  // namespace

std::string TileUrlTemplateFor(const char* Override) {
  if (!Override) return kOsmTiles;
  const std::string_view t(Override);
  const bool web = StartsWithNoCase(t, "http://") || StartsWithNoCase(t, "https://");
  // All three placeholders must appear somewhere; their order and repeats are not checked.
  const bool placeholders = t.find("{z}") != t.npos && t.find("{x}") != t.npos && t.find("{y}") != t.npos;
  // Anything else (a file: or javascript: address, a typo) is ignored rather than half used.
  bool plain = true;
  // One space, control byte, quote, backslash or angle bracket rejects the whole value: a space in
  // a query falls back to the default.
  for (unsigned char c : t)
    if (c <= 0x20 || c == 0x7F || c == '"' || c == '\\' || c == '<' || c == '>') plain = false;
  return web && placeholders && plain ? std::string(t) : std::string(kOsmTiles);
}

std::string TileUrlTemplate() { return TileUrlTemplateFor(std::getenv("TRACKMILL_TILE_URL")); }

std::string MapUserAgent() { return DecodeStr(kLitProductName) + "/" + kOwnVersion; }

std::string MapCacheFolder() {
  const char* xdg = std::getenv("XDG_CACHE_HOME");
  std::string base;
  // The XDG rules ignore a relative path.
  if (xdg && xdg[0] == '/') {
    base = xdg;
  } else {
    const char* home = std::getenv("HOME");
    base = std::string(home && *home ? home : "/tmp") + "/.cache";
  }
  // One trailing slash is dropped, but a lone "/" is kept.
  if (base.size() > 1 && base.back() == '/') base.pop_back();
  return base + "/trackmill";
}
