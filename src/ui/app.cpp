#include "ui/app.h"

#include <QApplication>
#include <QMainWindow>

#include "document/thsrvc.h"

int RunTrackmill(int argc, char** argv) {
  QApplication app(argc, argv);
  QApplication::setApplicationName("Trackmill");
  InitTempDir();
  QMainWindow w;
  w.setWindowTitle("Trackmill");
  w.show();
  int rc = app.exec();
  RemoveTempDir();
  return rc;
}
