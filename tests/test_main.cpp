#include <gtest/gtest.h>

#include <QApplication>
#include <cstdlib>

#include "document/thsrvc.h"

int main(int argc, char** argv) {
  // Headless by default so a stray window never needs a display.
  setenv("QT_QPA_PLATFORM", "offscreen", 0);
  setenv("QTWEBENGINE_DISABLE_SANDBOX", "1", 0);
  ::testing::InitGoogleTest(&argc, argv);
  QApplication app(argc, argv);
  InitTempDir();
  int rc = RUN_ALL_TESTS();
  RemoveTempDir();
  return rc;
}
