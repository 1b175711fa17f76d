// Reading a long NMEA log and writing a long MapSend track.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

#include "benchutil.h"
#include "document/geoxml.h"
#include "document/headlesshost.h"
#include "document/treehost.h"
#include "formats/formats.h"
#include "platform/treenodes.h"

namespace {

// Creates one fresh directory under /tmp on the first call and returns that same path on every
// later call. The function-local static makes mkdtemp run only once, and if it fails the whole run
// aborts.
const std::string& Dir() {
  static const std::string dir = [] {
    char tmpl[] = "/tmp/bench_mapsend_nmea.XXXXXX";
    const char* d = mkdtemp(tmpl);
    if (!d) std::abort();
    return std::string(d);
  }();
  return dir;
}

std::string Sentence(const std::string& Body) {
  unsigned sum = 0;
  // This is the NMEA checksum: the XOR of every byte between "$" and "*". For example, the body
  // "AB" gives 0x41 ^ 0x42 = 0x03, which is written as "*03".
  for (char c : Body) sum ^= static_cast<unsigned char>(c);
  char b[8];
  std::snprintf(b, sizeof b, "*%02X\r\n", sum);
  return "$" + Body + b;
}

// A log of Sentences sentences: GPRMC and GPGGA in turn, each fix a little further on.
std::string MakeLog(int Sentences) {
  std::string path = Dir() + "/log.nmea";
  std::ofstream out(path, std::ios::binary);
  char body[160];
  // Each pass writes one GPRMC and one GPGGA sentence, so an odd Sentences count writes one
  // sentence fewer.
  for (int i = 0; i < Sentences / 2; ++i) {
    // s counts seconds of the day and wraps every 86400 pairs, so hhmmss stays in range. For
    // example, i = 3725 gives "010205".
    int s = i % 86400;
    // The minutes run from 1.0 to 50.9999, so "%07.4f" always gives two integer digits. For
    // example, 1.0 becomes "01.0000", which makes "4801.0000".
    double minutes = 1.0 + (i % 500000) * 0.0001;
    std::snprintf(body, sizeof body, "GPRMC,%02d%02d%02d.000,A,48%07.4f,N,011%07.4f,E,0.5,90.0,070804,,",
                  s / 3600, s / 60 % 60, s % 60, minutes, minutes);
    out << Sentence(body);
    std::snprintf(body, sizeof body, "GPGGA,%02d%02d%02d.000,48%07.4f,N,011%07.4f,E,1,05,1.6,%d.5,M,-34.2,M,,",
                  s / 3600, s / 60 % 60, s % 60, minutes, minutes, 200 + i % 100);
    out << Sentence(body);
  }
  return path;
}

void BM_ReadNmeaLog(benchmark::State& state) {
  THeadlessTreeHost host;
  ITreeHost* prev = SetTreeHost(&host);
  std::string path = MakeLog(static_cast<int>(state.range(0)));
  size_t points = 0;
  for (auto _ : state) {
    if (ReadNmeaFile(path) != 1) state.SkipWithError("read failed");
    // Read before clearing, this is the node count that this read put into the host's input tree.
    points = static_cast<size_t>(host.Input.Items.Count());
    // The clearing is left out of the timing, so each timed read starts on an empty tree.
    state.PauseTiming();
    TGeoXmlMod::ClearInputTree();
    state.ResumeTiming();
  }
  state.counters["tree_nodes"] = static_cast<double>(points);
  state.counters["peak_rss_MiB"] = PeakRssMiB();
  // Restores the previous host before this stack-local host is destroyed.
  SetTreeHost(prev);
  std::remove(path.c_str());
}
BENCHMARK(BM_ReadNmeaLog)->Arg(1000000)->Unit(benchmark::kMillisecond)->Iterations(1);

void BM_WriteMapSendTrack(benchmark::State& state) {
  THeadlessTreeHost host;
  ITreeHost* prev = SetTreeHost(&host);
  TTreeNodes& items = host.Tracks.Items;
  TTreeNode* trk = items.AddChild(nullptr, "T");
  trk->Data = new TGeoItem;
  trk->Data->SubKind = skTrack;
  TTreeNode* seg = items.AddChild(trk, "S");
  seg->Data = new TGeoItem;
  seg->Data->SubKind = skSegment;
  for (int64_t i = 0; i < state.range(0); ++i) {
    auto* p = new TGeoItem;
    p->Kind = kPoint;
    p->SubKind = skTrackPoint;
    p->Name = "Point " + std::to_string(i + 1);
    p->Coord = {std::to_string(48.0 + i * 1e-5), std::to_string(11.0 + i * 1e-5), "512.25"};
    // The time value grows by 1/86400 per point.
    p->Time = {38206.0 + i / 86400.0, 0, true};
    items.AddChild(seg, p->Name)->Data = p;
  }
  std::string path = Dir() + "/out.trk";
  for (auto _ : state) {
    if (WriteTo(HostOutput(), path, WriteMapSendTrkFile) != 1) state.SkipWithError("write failed");
  }
  state.counters["peak_rss_MiB"] = PeakRssMiB();
  // Every record, including those of the track and the segment, was allocated with new above, so
  // each one is deleted before Clear empties the tree.
  for (int i = 0; i < items.Count(); ++i) delete items.Item(i)->Data;
  items.Clear();
  SetTreeHost(prev);
  std::remove(path.c_str());
}
BENCHMARK(BM_WriteMapSendTrack)->Arg(100000)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

BENCHMARK_MAIN();
