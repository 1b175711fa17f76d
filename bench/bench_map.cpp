// The map's route line for a million points, its script literal, queueing and removing a
// folder of many waypoints in the map window's lists, "Show map" for a track segment of 10k,
// 100k and 1M points through the main window until the page has drawn it, a repaint of the map
// with a plain track and with one that winds round the world, and the web engine's memory after
// 1 and after 8 cycles of showing and removing the 1M segment.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QThread>
#include <QTimer>
#include <QWebEnginePage>
#include <QWebEngineView>
#include <QWidget>
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <dirent.h>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "benchutil.h"
#include "document/geoxml.h"
#include "document/numfmt.h"
#include "document/thsrvc.h"
#include "formats/formats.h"
#include "map/mapbrowser.h"
#include "map/mapform.h"
#include "map/mapscript.h"
#include "map/polyline.h"
#include "ui/mainform.h"

namespace {

// A random walk near Montreal; or, Winding, a track whose every step goes 179 degrees east (as a
// damaged file or random longitudes give), so that it winds round the world once every two points.
std::vector<std::unique_ptr<TGeoItem>> Track(size_t N, bool Winding = false) {
  std::mt19937 rng(11);
  std::uniform_real_distribution<double> step(-0.0005, 0.0005);
  std::vector<std::unique_ptr<TGeoItem>> pts;
  pts.reserve(N);
  double lat = 45.5, lon = -73.5;
  for (size_t i = 0; i < N; ++i) {
    auto p = std::make_unique<TGeoItem>();
    p->Kind = kPoint;
    p->SubKind = skTrackPoint;
    lat += step(rng);
    lon += step(rng);
    if (Winding) lon = std::remainder(lon + 179.0, 360.0);
    p->Coord.Lat = FormatFixed(lat, 6);
    p->Coord.Lon = FormatFixed(lon, 6);
    pts.push_back(std::move(p));
  }
  return pts;
}

void BM_EncodeRouteLine1M(benchmark::State& st) {
  auto owned = Track(1000000);
  std::vector<PGeoItem> pts;
  for (auto& p : owned) pts.push_back(p.get());
  size_t bytes = 0;
  for (auto _ : st) {
    TRouteLine line = EncodeRouteLine(pts);
    std::string stmt = JsStatement("AddRoute", {"1", "0", line.Points, line.Levels, "32", "4"});
    bytes = stmt.size();
    benchmark::DoNotOptimize(stmt);
  }
  st.counters["statement_MB"] = static_cast<double>(bytes) / 1e6;
  st.counters["peak_MiB"] = PeakRssMiB();
  st.SetItemsProcessed(st.iterations() * 1000000);
}
BENCHMARK(BM_EncodeRouteLine1M)->Unit(benchmark::kMillisecond);

// The window's lists for a folder of 100,000 waypoints: queue all, then remove all at once.
void BM_QueueAndRemoveFolder(benchmark::State& st) {
  auto owned = Track(100000);
  std::vector<TGeoItem*> items;
  for (auto& p : owned) items.push_back(p.get());
  TMapForm map;
  for (auto _ : st) {
    for (TGeoItem* p : items) map.AddPinEntry(p);
    map.RemovePinEntries(items);
  }
  st.counters["peak_MiB"] = PeakRssMiB();
  st.SetItemsProcessed(st.iterations() * static_cast<int64_t>(items.size()));
}
BENCHMARK(BM_QueueAndRemoveFolder)->Unit(benchmark::kMillisecond);

// ---- "Show map" for a big track ----

// Resident memory of the web engine's processes (children of this one), in MiB: all of them
// together, and the largest one (the renderer of the map page).
struct TEngineMemory {
  double Total = 0, Largest = 0;
};

TEngineMemory WebEngineMemory() {
  std::map<long, long> parent;
  std::map<long, std::string> name;
  if (DIR* d = opendir("/proc")) {
    while (dirent* e = readdir(d)) {
      const long pid = std::strtol(e->d_name, nullptr, 10);
      if (pid <= 0) continue;
      std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
      std::string line;
      if (!std::getline(stat, line)) continue;
      const size_t open = line.find('('), close = line.rfind(')');
      if (open == std::string::npos || close == std::string::npos) continue;
      name[pid] = line.substr(open + 1, close - open - 1);
      std::istringstream rest(line.substr(close + 2));
      std::string state;
      long ppid = 0;
      rest >> state >> ppid;
      parent[pid] = ppid;
    }
    closedir(d);
  }
  TEngineMemory m;
  for (const auto& [pid, ppid] : parent) {
    bool ours = false;
    for (long p = ppid; p > 1 && !ours; p = parent.count(p) ? parent[p] : 0) ours = p == getpid();
    if (!ours || name[pid].rfind("QtWebEngine", 0) != 0) continue;
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    for (std::string l; std::getline(status, l);)
      if (l.rfind("VmRSS:", 0) == 0) {
        const double mib = std::strtod(l.c_str() + 6, nullptr) / 1024.0;
        m.Total += mib;
        m.Largest = std::max(m.Largest, mib);
      }
  }
  return m;
}

double WebEngineMiB() { return WebEngineMemory().Total; }

// One main window with its map window open and ready, for every size.
struct TMapSession {
  std::unique_ptr<TMainForm> Form;
  bool Ready = false;

  static std::unique_ptr<TMapSession>& Slot() {
    static std::unique_ptr<TMapSession> s;
    return s;
  }
  static TMapSession& Get() {
    if (!Slot()) Slot() = std::make_unique<TMapSession>();
    return *Slot();
  }

  TMapSession() {
    Form = std::make_unique<TMainForm>();
    Form->show();
    Form->FInNode = nullptr;
    Form->ShowMapBtClick();  // opens the window only
    Ready = Pump([] { return MapForm && MapForm->FMapReady && !MapForm->UpdateTimer->isActive(); }, 60000);
  }

  // Runs the event loop until Done holds; the longest single turn of the loop goes to Longest.
  template <class F>
  static bool Pump(F Done, int Ms, double* Longest = nullptr) {
    QElapsedTimer t, turn;
    t.start();
    while (!Done() && t.elapsed() < Ms) {
      turn.start();
      QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
      if (Longest) *Longest = std::max(*Longest, static_cast<double>(turn.nsecsElapsed()) / 1e6);
      QThread::usleep(200);
    }
    return Done();
  }

  // Runs a check in the page until it holds (it throws while it does not).
  static bool PageHolds(const std::string& Check, int Ms) {
    int answer = -1;
    return Pump(
        [&] {
          if (answer == 1) return true;
          if (answer != -2) {
            answer = -2;
            MapForm->WebBrowser()->RunScript(Check, [&answer](bool Ok) { answer = Ok ? 1 : 0; });
          }
          return false;
        },
        Ms);
  }
};

// The web engine's memory once the page's garbage is gone: the page's script engine collects it
// (the benchmark starts the engine with its collector callable from the page), then the figure is
// sampled every half second until it has not fallen by more than 1 MiB for 12 s (the engine hands
// freed memory back in steps some seconds apart), for at most a minute.
TEngineMemory SettledEngineMemory() {
  TMapSession::PageHolds("if (typeof gc === 'function') { gc(); gc(); }", 20000);
  TEngineMemory m = WebEngineMemory();
  QElapsedTimer total, steady;
  total.start();
  steady.start();
  while (steady.elapsed() < 12000 && total.elapsed() < 60000) {
    TMapSession::Pump([] { return false; }, 500);
    const TEngineMemory next = WebEngineMemory();
    if (next.Total < m.Total - 1.0) steady.restart();
    m = next;
  }
  return m;
}

std::string TrackGpx(size_t N, bool Winding) {
  const std::string path = TempDir + (Winding ? "winding" : "track") + std::to_string(N) + ".gpx";
  if (std::filesystem::exists(path)) return path;
  std::ofstream f(path);
  f << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
       "<gpx version=\"1.1\" creator=\"bench\" xmlns=\"http://www.topografix.com/GPX/1/1\">\n"
       "<trk><name>" << (Winding ? "Winding" : "Big") << "</name><trkseg>\n";
  for (const auto& p : Track(N, Winding))
    f << "<trkpt lat=\"" << p->Coord.Lat << "\" lon=\"" << p->Coord.Lon << "\"></trkpt>\n";
  f << "</trkseg></trk>\n</gpx>\n";
  return path;
}

// The segment of the track of N points that the main window's input tree holds, read from its
// file when it is not there yet; nullptr when the file could not be read.
TTreeNode* TrackSegment(TMainForm& Form, size_t N, bool Winding = false) {
  const std::string name = Winding ? "Winding" : "Big";
  const auto find = [&Form, &name]() -> TTreeNode* {
    for (TTreeNode* t = Form.InputTree().Items.GetFirstNode(); t; t = t->GetNext())
      if (t->Data && t->Data->Kind == kContainer && t->Data->SubKind == skSegment && t->Parent() &&
          t->Parent()->Data && t->Parent()->Data->Name == name)
        return t;
    return nullptr;
  };
  TTreeNode* segment = find();
  if (!segment || segment->Data->Children->size() != N) {
    ReadGpxFile(TrackGpx(N, Winding));
    segment = find();
  }
  return segment && segment->Data->Children->size() == N ? segment : nullptr;
}

// "Show map" for the segment of N points until the page has drawn it: the window has handed
// over every point, the page has answered for the last statement and holds every pin and the
// whole line, and no drawing waits for a frame. The route's list number goes to No; the time
// from the click and from the first point sent (seconds) to SinceClick and SinceSend.
bool ShowAndDraw(TMainForm& Form, TTreeNode* Segment, size_t N, std::string& No, double& SinceClick,
                 double& SinceSend, double* LongestTurn) {
  Form.InputTree().SetSelected(Segment);
  Form.FInNode = Segment;
  QElapsedTimer t;
  t.start();
  Form.ShowMapBtClick();
  qint64 sendStart = -1;
  const bool drawn = TMapSession::Pump(
      [&] {
        if (sendStart < 0 && Segment->Data->OnMap) sendStart = t.nsecsElapsed();
        return Segment->Data->OnMap && !MapForm->Sending() && !MapForm->PageWorking();
      },
      120000, LongestTurn);
  No = std::to_string(MapForm->FRouteList.empty() ? 0 : MapForm->FRouteList.back()->Number);
  const bool complete = drawn && TMapSession::PageHolds("var s = JSON.parse(MapState()); var l = s.lists['" + No +
                                                            "']; if (s.drawing || !l || l.pins !== " + std::to_string(N) +
                                                            " || l.route !== " + std::to_string(N) + ") throw 0;",
                                                        20000);
  const qint64 end = t.nsecsElapsed();
  SinceClick = static_cast<double>(end) / 1e9;
  SinceSend = static_cast<double>(end - sendStart) / 1e9;
  return complete;
}

// "Remove from map" for the segment, until the page holds nothing of list No any more.
bool RemoveFromMap(TMainForm& Form, TTreeNode* Segment, const std::string& No) {
  Form.InputTree().SetSelected(Segment);
  Form.FInNode = Segment;
  Form.RemoveMapBtClick();
  return TMapSession::PageHolds(
      "var l = JSON.parse(MapState()).lists['" + No + "']; if (l && (l.pins || l.route)) throw 0;", 60000);
}

// The map session's window with a track segment of N points in its input tree; nullptr, with
// the benchmark skipped, when the page did not become ready or the track was not read.
TMainForm* SessionWithTrack(benchmark::State& st, size_t N, TTreeNode*& Segment, bool Winding = false) {
  TMapSession& session = TMapSession::Get();
  if (!session.Ready) {
    st.SkipWithError("the map page did not become ready");
    return nullptr;
  }
  Segment = TrackSegment(*session.Form, N, Winding);
  if (!Segment) {
    st.SkipWithError("the track was not read");
    return nullptr;
  }
  return session.Form.get();
}

void BM_ShowTrackOnMap(benchmark::State& st) {
  const size_t n = static_cast<size_t>(st.range(0));
  TTreeNode* segment = nullptr;
  TMainForm* const session = SessionWithTrack(st, n, segment);
  if (!session) return;
  TMainForm& form = *session;
  double sendToDrawn = 0, longestTurn = 0, pageMiB = 0;
  for (auto _ : st) {
    std::string no;
    double sinceClick = 0, sinceSend = 0;
    if (!ShowAndDraw(form, segment, n, no, sinceClick, sinceSend, &longestTurn)) {
      st.SkipWithError("the page did not draw the track within two minutes");
      break;
    }
    st.SetIterationTime(sinceClick);
    sendToDrawn += sinceSend;
    pageMiB = std::max(pageMiB, WebEngineMiB());
    // Off the map again for the next round.
    RemoveFromMap(form, segment, no);
  }
  st.counters["send_to_drawn_s"] = benchmark::Counter(sendToDrawn, benchmark::Counter::kAvgIterations);
  st.counters["longest_gui_turn_ms"] = longestTurn;
  st.counters["webengine_MiB"] = pageMiB;
  st.SetItemsProcessed(st.iterations() * static_cast<int64_t>(n));
}
BENCHMARK(BM_ShowTrackOnMap)->Arg(10000)->Arg(100000)->Arg(1000000)->Iterations(3)->UseManualTime()->Unit(benchmark::kMillisecond);

// The value of an expression in the map page, as a number; NaN when none came within 60 s.
double PageNumber(const std::string& Expression) {
  auto* view = qobject_cast<QWebEngineView*>(MapForm->WebBrowser()->Widget());
  if (!view) return std::nan("");
  auto result = std::make_shared<double>(std::nan(""));
  auto done = std::make_shared<bool>(false);
  view->page()->runJavaScript(QString::fromStdString(Expression), [result, done](const QVariant& v) {
    bool ok = false;
    const double d = v.toDouble(&ok);
    if (ok) *result = d;
    *done = true;
  });
  TMapSession::Pump([&] { return *done; }, 60000);
  return *result;
}

// One repaint of the map as a pan or a zoom gives it, with the segment of N points shown (fitted
// to the view, as "Show map" leaves it): a plain track, or one that winds round the world once
// every two points (range(1) = 1). Timed in the page, 8 repaints an iteration: pans by a few
// pixels to and fro (the move's end repaints the line, the marks and the grid) and zooms in, out
// and back, so that every iteration repaints the same views.
void BM_RepaintTrack(benchmark::State& st) {
  const size_t n = static_cast<size_t>(st.range(0));
  const bool winding = st.range(1) != 0;
  TTreeNode* segment = nullptr;
  TMainForm* const session = SessionWithTrack(st, n, segment, winding);
  if (!session) return;
  TMainForm& form = *session;
  std::string no;
  double sinceClick = 0, sinceSend = 0;
  if (!ShowAndDraw(form, segment, n, no, sinceClick, sinceSend, nullptr)) {
    st.SkipWithError("the page did not draw the track within two minutes");
    return;
  }
  const int zoom = static_cast<int>(PageNumber("map.getZoom()"));
  double longest = 0;
  for (auto _ : st) {
    const double ms = PageNumber(
        "(function () {"
        "  var c = map.getCenter(), z = map.getZoom(), longest = 0, t = performance.now();"
        "  [[30, 0], [-30, 0], [0, 1], [0, 0], [-30, 0], [30, 0], [0, -1], [0, 0]].forEach(function (step) {"
        "    var s = performance.now();"
        "    if (step[0]) map.panBy([step[0], 0], { animate: false }); else map.setZoom(z + step[1], { animate: false });"
        "    lines.flush(); marks.flush();"
        "    longest = Math.max(longest, performance.now() - s);"
        "  });"
        "  var all = performance.now() - t;"
        "  map.setView(c, z, { animate: false });"
        "  window.longestRepaint = longest;"
        "  return all;"
        "})()");
    if (std::isnan(ms)) {
      st.SkipWithError("the page did not answer");
      break;
    }
    st.SetIterationTime(ms / 1000.0 / 8.0);
    longest = std::max(longest, PageNumber("window.longestRepaint"));
  }
  st.counters["zoom"] = zoom;
  st.counters["longest_repaint_ms"] = longest;
  RemoveFromMap(form, segment, no);
}
BENCHMARK(BM_RepaintTrack)
    ->Args({20000, 0})
    ->Args({20000, 1})
    ->Args({1000000, 0})
    ->Args({1000000, 1})
    ->Iterations(5)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

// The web engine's memory once a track of N points has been shown and taken off the map again,
// after 1 and after 8 such cycles, in a map window of its own: what the page gives back. Each
// figure is taken once the page has answered for the removal and its garbage is gone.
void BM_ShowRemoveCycles(benchmark::State& st) {
  const size_t n = static_cast<size_t>(st.range(0));
  TMapSession::Slot().reset();  // a new map window: nothing of the other cases on its page
  TTreeNode* segment = nullptr;
  TMainForm* const session = SessionWithTrack(st, n, segment);
  if (!session) return;
  TMainForm& form = *session;
  TEngineMemory after1, after8;
  for (auto _ : st) {
    for (int cycle = 1; cycle <= 8; ++cycle) {
      std::string no;
      double sinceClick = 0, sinceSend = 0;
      if (!ShowAndDraw(form, segment, n, no, sinceClick, sinceSend, nullptr) || !RemoveFromMap(form, segment, no)) {
        st.SkipWithError("the page did not draw or remove the track");
        return;
      }
      if (cycle == 1) after1 = SettledEngineMemory();
      if (cycle == 8) after8 = SettledEngineMemory();
    }
  }
  st.counters["webengine_MiB_1"] = after1.Total;
  st.counters["webengine_MiB_8"] = after8.Total;
  st.counters["growth_pct"] = after1.Total > 0 ? 100.0 * (after8.Total - after1.Total) / after1.Total : 0;
  st.counters["renderer_MiB_1"] = after1.Largest;
  st.counters["renderer_MiB_8"] = after8.Largest;
}
BENCHMARK(BM_ShowRemoveCycles)->Arg(1000000)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  setenv("QT_QPA_PLATFORM", "offscreen", 0);
  setenv("QTWEBENGINE_DISABLE_SANDBOX", "1", 0);
  // The page's garbage collector callable from the page, so that memory figures count what the
  // page holds rather than what its engine has not collected yet.
  std::string flags = std::getenv("QTWEBENGINE_CHROMIUM_FLAGS") ? std::getenv("QTWEBENGINE_CHROMIUM_FLAGS") : "";
  setenv("QTWEBENGINE_CHROMIUM_FLAGS", (flags + (flags.empty() ? "" : " ") + "--js-flags=--expose-gc").c_str(), 1);
  QApplication app(argc, argv);
  InitTempDir();
  // Tiles from a closed local port: the grid shows, and nothing waits for the network.
  setenv("TRACKMILL_TILE_URL", "http://127.0.0.1:9/{z}/{x}/{y}.png", 0);
  if (!TempDir.empty()) setenv("XDG_CACHE_HOME", (TempDir + "cache").c_str(), 1);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  // The windows go before the application (the web engine shuts down with it).
  TMapSession::Slot().reset();
  RemoveTempDir();
  return 0;
}
