#include "ui/app.h"

#include <QApplication>
#include <QTimer>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <unistd.h>

#include "document/geoxml.h"
#include "document/thsrvc.h"
#include "map/mapform.h"
#include "ui/mainform.h"
#include "ui/openlogic.h"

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

// The web engine will not start its sandbox for root, and instead of failing the map it ends the
// whole process, output lists and all. Without the sandbox it runs; the page it shows is our own
// code and tile pictures. A choice the user made in the environment is left as it is.
void AllowTheMapAsRoot() {
  if (geteuid() != 0 || std::getenv("QTWEBENGINE_DISABLE_SANDBOX")) return;
  setenv("QTWEBENGINE_DISABLE_SANDBOX", "1", 1);
  std::fputs("Trackmill: running as root, so the map's web engine runs without its sandbox\n", stderr);
}

// TRACKMILL_SMOKE_MAP=FILE opens FILE, shows its first route or track segment on the map and
// prints "map ready" once the page has it; TRACKMILL_SMOKE_MS then closes the window that long
// after (a check of the map under a real display).
void SmokeMap(TMainForm& Form, const char* FileName, int CloseMs) {
  TOpenOutcome outcome;
  {
    TBusyState busy(Form);
    outcome = OpenFileAs(FileName, 1);
  }
  TTreeNode* line = nullptr;
  for (TTreeNode* n = Form.InputTree().Items.GetFirstNode(); n && !line; n = n->GetNext())
    if (const TGeoItem* r = n->Data; r && r->Kind == kContainer && (r->SubKind == skRoute || r->SubKind == skSegment) &&
                                     r->Children && r->Children->size() > 1)
      line = n;
  if (outcome.kind != TOpenOutcome::Success || !line) {
    std::fprintf(stderr, "Trackmill: no route or track to show in %s\n", FileName);
    QApplication::exit(3);
    return;
  }
  Form.InputTree().SetSelected(line);
  Form.FInNode = line;
  Form.ShowMapBtClick();
  QObject::connect(MapForm, &TMapForm::ItemsSent, &Form, [&Form, CloseMs] {
    std::puts("map ready");
    std::fflush(stdout);
    if (CloseMs) QTimer::singleShot(CloseMs, &Form, &QWidget::close);
  });
}

}  // namespace

int RunTrackmill(int argc, char** argv) {
  // Floating-point exceptions are not trapped on this platform: a division by zero gives an
  // infinity, an invalid operation a NaN, as the program expects.
  AllowTheMapAsRoot();
  QApplication app(argc, argv);
  QApplication::setApplicationName("Trackmill");
  std::srand(static_cast<unsigned>(std::time(nullptr)) ^ static_cast<unsigned>(getpid()));
  if (!InitTempDir()) std::fprintf(stderr, "Trackmill: cannot make a temporary folder\n");
  int rc = 0;
  {
    TMainForm form;
    form.show();
    if (const char* map = std::getenv("TRACKMILL_SMOKE_MAP"); map && *map)
      QTimer::singleShot(0, &form, [&form, map] { SmokeMap(form, map, SmokeMs()); });
    else if (const int ms = SmokeMs())
      QTimer::singleShot(ms, &form, &QWidget::close);
    rc = QApplication::exec();
  }
  RemoveTempDir();
  return rc;
}
