// The Excel export of 100,000 waypoints (the sheet takes the first 65,535 of them) and of a
// sheet filled exactly to its last row.
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "benchutil.h"
#include "document/geoxml.h"
#include "formats/formats.h"

namespace {

const std::string& BenchDir() {
  static const std::string dir = [] {
    char tmpl[] = "/tmp/bench_xls.XXXXXX";
    const char* d = mkdtemp(tmpl);
    return std::string(d ? d : "/tmp");
  }();
  return dir;
}

// The output document as the save command builds it: waypoints only.
struct TOutput {
  TOutDocument Doc;
  std::vector<std::unique_ptr<TGeoItem>> Records;

  explicit TOutput(int Count) {
    Doc.Valid = Doc.HasGroups = true;
    for (int i = 0; i < Count; ++i) {
      auto r = std::make_unique<TGeoItem>();
      r->Kind = kPoint;
      r->SubKind = skWaypoint;
      // Every name distinct, every tenth outside Latin-1, so the string table is large.
      r->Name = "Point " + std::to_string(i) + (i % 10 ? " Caf\xC3\xA9" : " \xE6\x9D\xB1\xE4\xBA\xAC");
      char lat[32], lon[32];
      std::snprintf(lat, sizeof lat, "%.6f", -60.0 + (i % 12000) * 0.01 + 0.000013);
      std::snprintf(lon, sizeof lon, "%.6f", -170.0 + (i % 34000) * 0.01 + 0.000027);
      r->Coord = {lat, lon, "0"};
      Doc.Waypoints.push_back(r.get());
      Records.push_back(std::move(r));
    }
  }
};

void WriteXls(benchmark::State& state, int Count, bool Expected) {
  TOutput out(Count);
  std::string path = BenchDir() + "/out.xls";
  for (auto _ : state) {
    bool ok = WriteTo(out.Doc, path, WriteXlsFile);
    if (ok != Expected) state.SkipWithError("unexpected result");
  }
  state.counters["file_MiB"] = static_cast<double>(std::filesystem::file_size(path)) / (1024.0 * 1024.0);
  state.counters["peak_rss_MiB"] = PeakRssMiB();
}

void BM_WriteXls100k(benchmark::State& state) { WriteXls(state, 100000, false); }
void BM_WriteXlsFullSheet(benchmark::State& state) { WriteXls(state, 65535, true); }

}  // namespace

BENCHMARK(BM_WriteXls100k)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WriteXlsFullSheet)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  std::filesystem::remove_all(BenchDir());
  return 0;
}
