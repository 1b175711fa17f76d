#include "ui/app.h"

#include <QApplication>
#include <QTimer>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <unistd.h>

#include "document/thsrvc.h"
#include "ui/mainform.h"

namespace {

// TRACKMILL_SMOKE_MS=N closes the window N ms after start (a start-up check under a real
// display); 0 or no number: not set.
int SmokeMs() {
  const char* v = std::getenv("TRACKMILL_SMOKE_MS");
  if (!v || !*v) return 0;
  char* end = nullptr;
  const long ms = std::strtol(v, &end, 10);
  if (*end != '\0' || ms <= 0 || ms > 3600000) return 0;
  return static_cast<int>(ms);
}

}  // namespace

int RunTrackmill(int argc, char** argv) {
  // Floating-point exceptions are not trapped on this platform: a division by zero gives an
  // infinity, an invalid operation a NaN, as the program expects.
  QApplication app(argc, argv);
  QApplication::setApplicationName("Trackmill");
  std::srand(static_cast<unsigned>(std::time(nullptr)) ^ static_cast<unsigned>(getpid()));
  if (!InitTempDir()) std::fprintf(stderr, "Trackmill: cannot make a temporary folder\n");
  int rc = 0;
  {
    TMainForm form;
    form.show();
    if (const int ms = SmokeMs()) QTimer::singleShot(ms, &form, &QWidget::close);
    rc = QApplication::exec();
  }
  RemoveTempDir();
  return rc;
}
