/*
 * Checks three map helpers: how a tile address override is accepted or rejected, how the map page
 * address carries the tile address, and where the program names itself and keeps its cache.
 * Accepted overrides are http or https addresses that hold all three placeholders and no quote or
 * line break; anything else falls back to the default tile template. The tests change the process
 * environment and put it back before they return.
 */
#include "map/maptiles.h"

#include <gtest/gtest.h>

#include <QUrl>
#include <QUrlQuery>
#include <cstdlib>
#include <string>

#include "map/mapform.h"

namespace {

constexpr char kOsm[] = "https://tile.openstreetmap.org/{z}/{x}/{y}.png";

TEST(MapTiles, OnlyWebAddressesWithAllThreePlaceholdersReplaceTheTileAddress) {
  const struct {
    const char* Override;
    const char* Expected;  // nullptr: the override itself
  } cases[] = {
      {nullptr, kOsm},
      {"", kOsm},
      {"http://127.0.0.1:8080/{z}/{x}/{y}.png", nullptr},
      {"https://tiles.example.org/osm/{z}/{y}/{x}.png?key=a&b=c", nullptr},
      {"HTTPS://Tiles.example.org/{z}/{x}/{y}", nullptr},
      {"file:///srv/tiles/{z}/{x}/{y}.png", kOsm},
      {"javascript:alert(1)//{z}{x}{y}", kOsm},
      {"ftp://tiles.example.org/{z}/{x}/{y}.png", kOsm},
      {"//tiles.example.org/{z}/{x}/{y}.png", kOsm},
      {"https://tiles.example.org/{z}/{x}.png", kOsm},
      {"https://tiles.example.org/{z}/{x}/{y}.png\" onload=\"x", kOsm},
      {"https://tiles.example.org/{z}/{x}/{y}.png\"onload=\"x", kOsm},  // a quote alone
      {"https://tiles.example.org/{z}/{x}/{y}.png\n", kOsm},
  };
  // A null Expected means an accepted address must come back unchanged.
  for (const auto& c : cases)
    EXPECT_EQ(TileUrlTemplateFor(c.Override), c.Expected ? c.Expected : c.Override)
        << (c.Override ? c.Override : "(not set)");
}

TEST(MapTiles, TheMapPageGetsTheTileAddressWhole) {
  const std::string local = "http://127.0.0.1:1234/t/{z}/{x}/{y}.png?a=1&b=2";
  const char* before = std::getenv("TRACKMILL_TILE_URL");
  // The old value is copied before setenv, since a changed environment may invalidate the pointer
  // that getenv returned.
  const std::string previous = before ? before : "";
  setenv("TRACKMILL_TILE_URL", local.c_str(), 1);
  const QUrl page(QString::fromStdString(MapPageAddress()));
  setenv("TRACKMILL_TILE_URL", previous.c_str(), 1);
  EXPECT_EQ(page.scheme(), "qrc");
  EXPECT_EQ(page.path(), "/map/map.htm");
  // Full decoding matters: the '&' and '=' inside the tile address must come back as one value,
  // not split into separate query items.
  EXPECT_EQ(QUrlQuery(page).queryItemValue("tiles", QUrl::FullyDecoded).toStdString(), local);
}

TEST(MapTiles, TheProgramNamesItselfAndCachesUnderTheUsersCacheFolder) {
  EXPECT_EQ(MapUserAgent(), "Trackmill/5.3");

  const char* cache = std::getenv("XDG_CACHE_HOME");
  const std::string saved = cache ? cache : "";
  const char* home = std::getenv("HOME");
  const std::string savedHome = home ? home : "";
  // HOME is fixed so that the fallback path below is predictable.
  setenv("HOME", "/home/someone", 1);
  setenv("XDG_CACHE_HOME", "/var/cache/someone/", 1);
  // The trailing slash leaves no doubled separator: "/var/cache/someone/" gives
  // "/var/cache/someone/trackmill".
  EXPECT_EQ(MapCacheFolder(), "/var/cache/someone/trackmill");
  setenv("XDG_CACHE_HOME", "relative/cache", 1);  // not absolute: ignored
  EXPECT_EQ(MapCacheFolder(), "/home/someone/.cache/trackmill");
  unsetenv("XDG_CACHE_HOME");
  EXPECT_EQ(MapCacheFolder(), "/home/someone/.cache/trackmill");
  setenv("HOME", savedHome.c_str(), 1);
  // XDG_CACHE_HOME is set back only if it had a value; otherwise the unsetenv above already left
  // it unset.
  if (cache) setenv("XDG_CACHE_HOME", saved.c_str(), 1);
}

}  // namespace
