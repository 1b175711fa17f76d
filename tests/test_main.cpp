#include <gtest/gtest.h>

#include <QApplication>
#include <cstdlib>
#include <string>

#include "document/thsrvc.h"

int main(int argc, char** argv) {
  // Headless by default so a stray window never needs a display.
  setenv("QT_QPA_PLATFORM", "offscreen", 0);
  setenv("QTWEBENGINE_DISABLE_SANDBOX", "1", 0);
  ::testing::InitGoogleTest(&argc, argv);
  QApplication app(argc, argv);
  InitTempDir();
  // No test reaches past this machine: map tiles come from a closed local port unless a test
  // starts its own tile server, and the web engine's cache stays in the private folder.
  setenv("TRACKMILL_TILE_URL", "http://127.0.0.1:9/{z}/{x}/{y}.png", 1);
  if (!TempDir.empty()) setenv("XDG_CACHE_HOME", (TempDir + "cache").c_str(), 1);
  int rc = RUN_ALL_TESTS();
  RemoveTempDir();
  return rc;
}
