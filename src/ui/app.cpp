#include "ui/app.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QPointer>
#include <QTimer>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <memory>
#include <unistd.h>

#include "document/geoxml.h"
#include "document/thsrvc.h"
#include "map/mapform.h"
#include "map/polyline.h"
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

// How long the page may take to hold a line once it was sent before the check gives up.
constexpr qint64 kPageLimitMs = 60000;
constexpr int kPageAskMs = 100;

// Asks the page, again and again, until list ListNo holds Points line points. The window says
// the items were sent once it has queued the page's statements, not once the page has run them,
// so "map ready" waits for the page's own word; the count goes on stderr so a check can hold it
// against the file.
void AwaitLineOnPage(QPointer<QWidget> Main, QPointer<TMapForm> Map, int ListNo, size_t Points, int CloseMs,
                     QElapsedTimer Since) {
  if (!Map || !Map->WebBrowser()) return;
  const std::string no = std::to_string(ListNo);
  const std::string ask = "var l = JSON.parse(MapState()).lists['" + no + "']; if (!l || l.route !== " +
                          std::to_string(Points) + ") throw 0;";
  Map->WebBrowser()->RunScript(ask, [Main, Map, ListNo, Points, CloseMs, Since](bool Holds) {
    if (Holds) {
      std::fprintf(stderr, "Trackmill: the map page holds a line of %zu points\n", Points);
      std::puts("map ready");
      std::fflush(stdout);
      if (CloseMs && Main) QTimer::singleShot(CloseMs, Main, &QWidget::close);
      return;
    }
    if (Since.elapsed() > kPageLimitMs) {
      std::fprintf(stderr, "Trackmill: the map page did not show the line\n");
      QApplication::exit(4);
      return;
    }
    QTimer::singleShot(kPageAskMs, Map, [Main, Map, ListNo, Points, CloseMs, Since] {
      AwaitLineOnPage(Main, Map, ListNo, Points, CloseMs, Since);
    });
  });
}

// TRACKMILL_SMOKE_MAP=FILE opens FILE, shows its first route or track segment on the map and
// prints "map ready" once the page holds it; TRACKMILL_SMOKE_MS then closes the window that long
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
  TMapEntry* entry = nullptr;
  int index = -1;
  if (!MapForm || !MapForm->FindRouteEntry(line->Data, entry, index)) {
    std::fprintf(stderr, "Trackmill: the map window did not take the line of %s\n", FileName);
    QApplication::exit(4);
    return;
  }
  // The page leaves out points whose position cannot be read.
  const std::vector<PGeoItem>& children = *line->Data->Children;
  const auto given = std::count_if(children.begin(), children.end(), [](const TGeoItem* p) { return p != nullptr; });
  const size_t points = static_cast<size_t>(given) - static_cast<size_t>(EncodeRouteLine(children).Skipped);
  const int listNo = entry->Number;
  auto asked = std::make_shared<bool>(false);
  QObject::connect(MapForm, &TMapForm::ItemsSent, &Form, [&Form, listNo, points, CloseMs, asked] {
    if (*asked) return;
    *asked = true;
    QElapsedTimer since;
    since.start();
    AwaitLineOnPage(&Form, MapForm, listNo, points, CloseMs, since);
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
