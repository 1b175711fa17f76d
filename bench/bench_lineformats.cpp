// Reading and writing 100,000 points in the OV2, ITN and comma-delimited formats.
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <cstdio>
#include <filesystem>
#include <string>

#include "benchutil.h"
#include "document/geoxml.h"
#include "document/headlesshost.h"
#include "formats/formats.h"
#include "formats/frame.h"

namespace {

constexpr int kPoints = 100000;

// The folder is created once, on the first call; if mkdtemp fails, /tmp is used as it stands.
const std::string& BenchDir() {
  static const std::string dir = [] {
    char tmpl[] = "/tmp/bench_lineformats.XXXXXX";
    const char* d = mkdtemp(tmpl);
    return std::string(d ? d : "/tmp");
  }();
  return dir;
}

// The name ends in non-ASCII bytes, so each writer and reader handles multibyte text.
std::string PointName(int i) { return "Point " + std::to_string(i) + " Caf\xC3\xA9"; }
// The latitude repeats every 12,000 points and the small offsets keep six-decimal text from ending
// in zeros; i = 1 gives -59.989987, and Lon gives -169.989973.
double Lat(int i) { return -60.0 + (i % 12000) * 0.01 + 0.000013; }
double Lon(int i) { return -170.0 + (i % 34000) * 0.01 + 0.000027; }

// The output lists: every point as a waypoint and again as the points of one route.
void FillOutput(THeadlessTreeHost& host) {
  // One route node "R", whose record collects the route's points in Children, the list the writers
  // read.
  TTreeNode* route = host.Routes.Items.AddChild(nullptr, "R");
  auto* r = new TGeoItem;
  r->SubKind = skRoute;
  r->Children.emplace();
  route->Data = r;
  for (int i = 0; i < kPoints; ++i) {
    char lat[32], lon[32];
    std::snprintf(lat, sizeof lat, "%.6f", Lat(i));
    std::snprintf(lon, sizeof lon, "%.6f", Lon(i));
    // Each point gets two separate records, one for the waypoint list and one for the route, so
    // FreeOutput deletes each record exactly once.
    for (TTreeNodes* items : {&host.Waypoints.Items, &host.Routes.Items}) {
      auto* p = new TGeoItem;
      p->Kind = kPoint;
      p->Name = PointName(i);
      p->Coord = {lat, lon, "0"};
      // Waypoints sit at the top level and route points under the route node.
      TTreeNode* n = items->AddChild(items == &host.Routes.Items ? route : nullptr, p->Name);
      n->Data = p;
      n->ImageIndex = 1;
      if (items == &host.Routes.Items) r->Children->push_back(p);
    }
  }
}

void FreeOutput(THeadlessTreeHost& host) {
  for (TTreeView* t : {&host.Waypoints, &host.Routes, &host.Tracks}) {
    for (int i = 0; i < t->Items.Count(); ++i) delete t->Items.Item(i)->Data;
    t->Items.Clear();
  }
}

int Save(int (*Writer)(const TOutDocument&, TOutFile&), const std::string& Path) {
  return WriteTo(HostOutput(), Path, Writer);
}

struct TFormat {
  const char* Ext;
  int (*Writer)(const TOutDocument&, TOutFile&);
  int (*Reader)(const std::string&);
};
// Indexed by state.range(0), which DenseRange(0, 2) runs over 0, 1 and 2.
const TFormat kFormats[] = {{"ov2", WriteOv2File, ReadOv2File},
                            {"itn", WriteItnFile, ReadItnFile},
                            {"csv", WriteCsvFile, ReadCsvFile}};

std::string FileOf(const TFormat& f) { return BenchDir() + "/points." + f.Ext; }

void BM_Write(benchmark::State& state) {
  const TFormat& f = kFormats[state.range(0)];
  THeadlessTreeHost host;
  // SetTreeHost returns the host in place, which is restored before return so the stack-held host
  // does not outlive its installation.
  ITreeHost* prev = SetTreeHost(&host);
  FillOutput(host);
  for (auto _ : state) {
    if (Save(f.Writer, FileOf(f)) != 1) state.SkipWithError("write failed");
  }
  // The label shows the size of the file written by the last iteration.
  state.SetLabel(std::string(f.Ext) + ", " + std::to_string(std::filesystem::file_size(FileOf(f))) + " bytes");
  state.counters["PeakRSS_MiB"] = PeakRssMiB();
  FreeOutput(host);
  SetTreeHost(prev);
}

void BM_Read(benchmark::State& state) {
  const TFormat& f = kFormats[state.range(0)];
  THeadlessTreeHost host;
  ITreeHost* prev = SetTreeHost(&host);
  // A read needs a file; when BM_Write has not left one, it is written here from a freshly filled
  // output and the output is freed again.
  if (!std::filesystem::exists(FileOf(f))) {
    FillOutput(host);
    Save(f.Writer, FileOf(f));
    FreeOutput(host);
  }
  for (auto _ : state) {
    if (f.Reader(FileOf(f)) != rrOk) state.SkipWithError("read failed");
    // The clearing is paused, so only the reader is timed.
    state.PauseTiming();
    TGeoXmlMod::ClearInputTree();
    state.ResumeTiming();
  }
  state.SetLabel(f.Ext);
  state.counters["PeakRSS_MiB"] = PeakRssMiB();
  SetTreeHost(prev);
}

}  // namespace

BENCHMARK(BM_Write)->DenseRange(0, 2)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Read)->DenseRange(0, 2)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  // The folder is removed after every benchmark has run, since the read benchmarks depend on files
  // the write benchmarks leave.
  std::filesystem::remove_all(BenchDir());
  return 0;
}
