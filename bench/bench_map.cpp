// The map's route line for a million points, its script literal, and queueing and removing a
// folder of many waypoints in the map window's lists.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <cstdio>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "benchutil.h"
#include "document/numfmt.h"
#include "map/mapform.h"
#include "map/mapscript.h"
#include "map/polyline.h"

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

}  // namespace

int main(int argc, char** argv) {
  setenv("QT_QPA_PLATFORM", "offscreen", 0);
  setenv("QTWEBENGINE_DISABLE_SANDBOX", "1", 0);
  QApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
