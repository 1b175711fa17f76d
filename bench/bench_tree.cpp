// Loading a large internal document into the input tree and clearing it again.
#include <benchmark/benchmark.h>

#include "benchutil.h"
#include "document/geoxml.h"
#include "document/headlesshost.h"
#include "document/thsrvc.h"
#include "formats/frame.h"

namespace {

void BM_LoadAndClearInputTree(benchmark::State& st) {
  const int points = static_cast<int>(st.range(0));
  InitTempDir();
  std::string file = TempDir + "bench.dat";
  if (FILE* f = std::fopen(file.c_str(), "wb")) std::fclose(f);
  THeadlessTreeHost host;
  SetTreeHost(&host);
  for (auto _ : st) {
    int rc = RunReader(file, "bench", [&](TReaderContext& c) {
      c.MakeRoot();
      XMLNode trk;
      c.AddItem(c.Group("tracks"), "trk", kContainer, skTrack, &trk);
      XMLNode seg;
      c.AddItem(trk, "trkseg", kContainer, skSegment, &seg);
      for (int i = 0; i < points; ++i) {
        PGeoItem p = c.AddItem(seg, "trkwpt", kPoint, skTrackPoint);
        p->Coord = {FormatCoord(52 + i * 1e-6L), FormatCoord(4 + i * 1e-6L), "12.5"};
        p->Time.Valid = true;
        p->Time.DateTime = 40000 + i / 86400.0;
      }
      return rrOk;
    });
    if (rc != rrOk) st.SkipWithError("read failed");
    st.counters["nodes"] = host.Input.Items.Count();
    TGeoXmlMod::ClearInputTree();
  }
  st.counters["peak_rss_MiB"] = PeakRssMiB();
  SetTreeHost(nullptr);
  std::remove(file.c_str());
}
BENCHMARK(BM_LoadAndClearInputTree)->Arg(1000000)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace

BENCHMARK_MAIN();
