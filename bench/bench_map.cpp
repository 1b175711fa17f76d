// The map's route line for a million points, its script literal, queueing and removing a
// folder of many waypoints in the map window's lists, and "Show map" for a track segment of
// 10k, 100k and 1M points through the main window until the page has drawn it.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QThread>
#include <QTimer>
#include <QWidget>
#include <algorithm>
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

std::vector<std::unique_ptr<TGeoItem>> Track(size_t N) {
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

// Resident memory of the web engine's processes (children of this one), in MiB: what the page
// holds once it has drawn.
double WebEngineMiB() {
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
  double kb = 0;
  for (const auto& [pid, ppid] : parent) {
    bool ours = false;
    for (long p = ppid; p > 1 && !ours; p = parent.count(p) ? parent[p] : 0) ours = p == getpid();
    if (!ours || name[pid].rfind("QtWebEngine", 0) != 0) continue;
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    for (std::string l; std::getline(status, l);)
      if (l.rfind("VmRSS:", 0) == 0) kb += std::strtod(l.c_str() + 6, nullptr);
  }
  return kb / 1024.0;
}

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

std::string TrackGpx(size_t N) {
  const std::string path = TempDir + "track" + std::to_string(N) + ".gpx";
  if (std::filesystem::exists(path)) return path;
  std::ofstream f(path);
  f << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
       "<gpx version=\"1.1\" creator=\"bench\" xmlns=\"http://www.topografix.com/GPX/1/1\">\n"
       "<trk><name>Big</name><trkseg>\n";
  for (const auto& p : Track(N))
    f << "<trkpt lat=\"" << p->Coord.Lat << "\" lon=\"" << p->Coord.Lon << "\"></trkpt>\n";
  f << "</trkseg></trk>\n</gpx>\n";
  return path;
}

void BM_ShowTrackOnMap(benchmark::State& st) {
  const size_t n = static_cast<size_t>(st.range(0));
  TMapSession& session = TMapSession::Get();
  if (!session.Ready) {
    st.SkipWithError("the map page did not become ready");
    return;
  }
  TMainForm& form = *session.Form;
  ReadGpxFile(TrackGpx(n));
  TTreeNode* segment = nullptr;
  for (TTreeNode* t = form.InputTree().Items.GetFirstNode(); t && !segment; t = t->GetNext())
    if (t->Data && t->Data->Kind == kContainer && t->Data->SubKind == skSegment) segment = t;
  if (!segment || segment->Data->Children->size() != n) {
    st.SkipWithError("the track was not read");
    return;
  }
  double sendToDrawn = 0, longestTurn = 0, pageMiB = 0;
  for (auto _ : st) {
    form.InputTree().SetSelected(segment);
    form.FInNode = segment;
    QElapsedTimer t;
    t.start();
    form.ShowMapBtClick();
    qint64 sendStart = -1;
    const bool drawn = TMapSession::Pump(
        [&] {
          if (sendStart < 0 && segment->Data->OnMap) sendStart = t.nsecsElapsed();
          return segment->Data->OnMap && !MapForm->Sending() && !MapForm->PageWorking();
        },
        120000, &longestTurn);
    const std::string no = std::to_string(MapForm->FRouteList.empty() ? 0 : MapForm->FRouteList.back()->Number);
    const bool complete = drawn && TMapSession::PageHolds("var s = JSON.parse(MapState()); var l = s.lists['" + no +
                                                              "']; if (s.drawing || !l || l.pins !== " + std::to_string(n) +
                                                              " || l.route !== " + std::to_string(n) + ") throw 0;",
                                                          20000);
    const qint64 end = t.nsecsElapsed();
    if (!complete) {
      st.SkipWithError("the page did not draw the track within two minutes");
      break;
    }
    st.SetIterationTime(static_cast<double>(end) / 1e9);
    sendToDrawn += static_cast<double>(end - sendStart) / 1e9;
    pageMiB = std::max(pageMiB, WebEngineMiB());
    // Off the map again for the next round.
    form.RemoveMapBtClick();
    TMapSession::PageHolds("var l = JSON.parse(MapState()).lists['" + no + "']; if (l.pins || l.route) throw 0;", 60000);
  }
  st.counters["send_to_drawn_s"] = benchmark::Counter(sendToDrawn, benchmark::Counter::kAvgIterations);
  st.counters["longest_gui_turn_ms"] = longestTurn;
  st.counters["webengine_MiB"] = pageMiB;
  st.SetItemsProcessed(st.iterations() * static_cast<int64_t>(n));
}
BENCHMARK(BM_ShowTrackOnMap)->Arg(10000)->Arg(100000)->Arg(1000000)->Iterations(3)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  setenv("QT_QPA_PLATFORM", "offscreen", 0);
  setenv("QTWEBENGINE_DISABLE_SANDBOX", "1", 0);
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
