// Writing and reading a KMZ of one track of 1,000,000 points, the way the save and open
// commands do: output trees -> output document -> KMZ, and KMZ -> input tree.
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "benchutil.h"
#include "document/geoxml.h"
#include "document/headlesshost.h"
#include "document/iso8601.h"
#include "formats/formats.h"
#include "formats/frame.h"
#include "formats/sup_ge.h"
#include "platform/treenodes.h"

namespace {

constexpr int kPoints = 1000000;

// The fixture builds the output track once, in HeadlessTreeHost's Tracks list, and keeps it for
// the whole run; the temporary folder is removed when the fixture is destroyed.
struct TFixture {
  std::string dir, kmz;
  TFixture() {
    std::string tmpl = (std::filesystem::temp_directory_path() / "trackmill-kml-bench-XXXXXX").string();
    if (!mkdtemp(tmpl.data())) throw std::runtime_error("mkdtemp failed");
    dir = tmpl;
    kmz = dir + "/track.kmz";
    // One track, one segment, a million points with times, as the copy command leaves them.
    TTreeNodes& items = HeadlessTreeHost().Tracks.Items;
    // Children is set to an empty vector so the segment and point pushes below have a list to go
    // into.
    auto* track = new TGeoItem{.Name = "Track", .Kind = kContainer, .SubKind = skTrack, .Children = std::vector<PGeoItem>{}};
    TTreeNode* t = items.AddChild(nullptr, track->Name);
    t->Data = track;
    auto* seg = new TGeoItem{.Name = "Segment 1", .Kind = kContainer, .SubKind = skSegment, .Children = std::vector<PGeoItem>{}};
    TTreeNode* s = items.AddChild(t, seg->Name);
    s->Data = seg;
    track->Children->push_back(seg);
    TIsoDateTime start;
    IsoStrToDateTime("2011-05-18T08:00:00Z", start);
    for (int i = 0; i < kPoints; ++i) {
      auto* p = new TGeoItem;
      p->Name = "Point " + std::to_string(i + 1);
      p->Kind = kPoint;
      p->SubKind = skTrackPoint;
      // The latitude repeats every 100,000 points and the longitude steps 7e-5 modulo 1;
      // std::to_string writes six decimals. For example, i = 1 gives "47.000010", "8.000070" and
      // "401".
      p->Coord = {std::to_string(47 + (i % 100000) / 1e5), std::to_string(8 + (i * 7 % 100000) / 1e5),
                  std::to_string(400 + i % 1000)};
      p->Time = start;
      // One second per point, added to the day count of the parsed start.
      p->Time.DateTime += i / 86400.0;
      TTreeNode* n = items.AddChild(s, p->Name);
      n->Data = p;
      n->ImageIndex = 4;
      // Each point node gets three child nodes named "detail", the third with a different
      // ImageIndex from the first two; these are nodes only, with no record and no entry in any
      // Children list.
      for (int k = 0; k < 3; ++k) items.AddChild(n, "detail")->ImageIndex = k == 2 ? 8 : 7;
      seg->Children->push_back(p);
    }
  }
  ~TFixture() {
    std::error_code ec;
    std::filesystem::remove_all(dir, ec);
  }
};

TFixture& Fixture() {
  static TFixture f;
  return f;
}

// Differs from BM_WriteKml only in the file name it passes; 1 counts as success.
int SaveKmz(const std::string& Path) { return WriteTo(HostOutput(), Path, WriteKmlFile); }

void BM_WriteKmz(benchmark::State& state) {
  TFixture& f = Fixture();
  for (auto _ : state) {
    if (SaveKmz(f.kmz) != 1) state.SkipWithError("write failed");
  }
  // The size is read after the loop, from the file the last iteration wrote.
  state.counters["kmz_MiB"] = static_cast<double>(std::filesystem::file_size(f.kmz)) / (1 << 20);
  state.counters["peak_rss_MiB"] = PeakRssMiB();
}

// The plain KML file alone.
void BM_WriteKml(benchmark::State& state) {
  TFixture& f = Fixture();
  const std::string kml = f.dir + "/doc.kml";
  for (auto _ : state) {
    if (WriteTo(HostOutput(), kml, WriteKmlFile) != 1) state.SkipWithError("write failed");
  }
  state.counters["kml_MiB"] = static_cast<double>(std::filesystem::file_size(kml)) / (1 << 20);
  state.counters["peak_rss_MiB"] = PeakRssMiB();
}

void BM_ReadKmz(benchmark::State& state) {
  TFixture& f = Fixture();
  // BM_ReadKmz writes the file itself when BM_WriteKmz has not run, for example when it is
  // selected alone.
  if (!std::filesystem::exists(f.kmz)) SaveKmz(f.kmz);
  for (auto _ : state) {
    if (ReadKmlFile(f.kmz) != 1) state.SkipWithError("read failed");
    // The clearing is paused, so only the read is timed.
    state.PauseTiming();
    TGeoXmlMod::ClearInputTree();
    state.ResumeTiming();
  }
  state.counters["peak_rss_MiB"] = PeakRssMiB();
}

}  // namespace

BENCHMARK(BM_WriteKmz)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_ReadKmz)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_WriteKml)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK_MAIN();
