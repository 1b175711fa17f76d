// Loading a large internal document into the input tree and clearing it again.
#include <benchmark/benchmark.h>

#include <chrono>

#include "benchutil.h"
#include "document/geoxml.h"
#include "document/headlesshost.h"
#include "formats/frame.h"

namespace {

// The shape of one track holding Points track points, as a reader builds it.
void BuildTrack(TGeoXmlMod& Mod, int Points) {
  TReaderContext c(Mod);
  // MakeRoot runs before any items are added; the track goes under the "tracks" group.
  c.MakeRoot();
  TGeoNode trk;
  c.AddItem(c.Group("tracks"), "trk", kContainer, skTrack, &trk);
  TGeoNode seg;
  c.AddItem(trk, "trkseg", kContainer, skSegment, &seg);
  for (int i = 0; i < Points; ++i) {
    PGeoItem p = c.AddItem(seg, "trkwpt", kPoint, skTrackPoint);
    // The coordinates move 1e-6 per point in long double before FormatCoord turns them into
    // strings.
    p->Coord = {FormatCoord(52 + i * 1e-6L), FormatCoord(4 + i * 1e-6L), "12.5"};
    p->Time.Valid = true;
    p->Time.DateTime = 40000 + i / 86400.0;
  }
}

void BM_LoadAndClearInputTree(benchmark::State& st) {
  using Clock = std::chrono::steady_clock;
  const int points = static_cast<int>(st.range(0));
  THeadlessTreeHost host;
  // Load and clear both act on the host that is set here, which is why its input tree supplies the
  // node count.
  SetTreeHost(&host);
  double loadMs = 0, clearMs = 0;
  for (auto _ : st) {
    TGeoXmlMod mod;
    BuildTrack(mod, points);
    // Building the document is not timed: with UseManualTime, only the load and the clear are
    // reported, in seconds.
    const auto t0 = Clock::now();
    mod.LoadInputTree();
    const auto t1 = Clock::now();
    st.counters["nodes"] = host.Input.Items.Count();
    TGeoXmlMod::ClearInputTree();
    const auto t2 = Clock::now();
    loadMs = std::chrono::duration<double, std::milli>(t1 - t0).count();
    clearMs = std::chrono::duration<double, std::milli>(t2 - t1).count();
    st.SetIterationTime((loadMs + clearMs) / 1000.0);
  }
  // These counters keep only the last iteration's values.
  st.counters["load_ms"] = loadMs;
  st.counters["clear_ms"] = clearMs;
  st.counters["peak_rss_MiB"] = PeakRssMiB();
  // Resets the host to null because the local host is destroyed when the function returns.
  SetTreeHost(nullptr);
}
BENCHMARK(BM_LoadAndClearInputTree)->Arg(1000000)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(3);

}  // namespace

BENCHMARK_MAIN();
