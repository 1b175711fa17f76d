// Number text and the XML document layer on large generated input.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "benchutil.h"
#include "document/numfmt.h"
#include "platform/xmldom.h"

namespace {

// One million doubles drawn uniformly from [-180, 180) with a fixed seed, so every run and every
// benchmark here works on the same sequence; each benchmark builds its copy before its timed loop.
std::vector<double> Values() {
  std::mt19937 rng(7);
  std::uniform_real_distribution<double> d(-180, 180);
  std::vector<double> v(1000000);
  for (double& x : v) x = d(rng);
  return v;
}

void BM_FormatFixed(benchmark::State& st) {
  auto v = Values();
  for (auto _ : st)
    for (double x : v) benchmark::DoNotOptimize(FormatFixed(x, 5));
  // Items count one per number, so the reported rate is per value formatted rather than per pass
  // over the million.
  st.SetItemsProcessed(st.iterations() * static_cast<int64_t>(v.size()));
}
BENCHMARK(BM_FormatFixed)->Unit(benchmark::kMillisecond);

void BM_FormatGeneral(benchmark::State& st) {
  auto v = Values();
  for (auto _ : st)
    for (double x : v) benchmark::DoNotOptimize(FormatGeneral(x));
  st.SetItemsProcessed(st.iterations() * static_cast<int64_t>(v.size()));
}
BENCHMARK(BM_FormatGeneral)->Unit(benchmark::kMillisecond);

void BM_ParseFloat(benchmark::State& st) {
  auto v = Values();
  std::vector<std::string> t;
  // The texts are made by FormatGeneral before timing, so the parser reads exactly what the
  // general formatter writes; only the parse result is kept from being optimized away, d is
  // overwritten each call.
  for (double x : v) t.push_back(FormatGeneral(x));
  for (auto _ : st)
    for (const auto& s : t) {
      double d;
      benchmark::DoNotOptimize(TryStrToFloat(s, d));
    }
  st.SetItemsProcessed(st.iterations() * static_cast<int64_t>(t.size()));
}
BENCHMARK(BM_ParseFloat)->Unit(benchmark::kMillisecond);

// About 100 MB of track-like XML.
const std::string& BigXml() {
  // A function-local static: the 100 MB text is built on the first call and both DOM benchmarks
  // share it.
  static std::string s = [] {
    std::string x = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<gpx><trk><trkseg>\n";
    // Reserving more than the 100 MiB stop lets the appends run without reallocation, since the
    // loop can pass the mark by one line.
    x.reserve(110u << 20);
    char buf[256];
    // Stops at the first line that brings the size to 100 MiB or more; lat and lon move by 1e-6
    // per point, so, for example, i = 125 gives ele 125.5 and time 14:02:05.
    for (int i = 0; x.size() < (100u << 20); ++i) {
      int n = std::snprintf(buf, sizeof buf,
                            "  <trkpt lat=\"%.6f\" lon=\"%.6f\"><ele>%d.5</ele><time>2011-05-18T14:%02d:%02dZ</time></trkpt>\n",
                            52.0 + i * 1e-6, 4.0 + i * 1e-6, i % 1000, (i / 60) % 60, i % 60);
      x.append(buf, static_cast<size_t>(n));
    }
    x += "</trkseg></trk></gpx>\n";
    return x;
  }();
  return s;
}

void BM_DomParse100MB(benchmark::State& st) {
  const std::string& xml = BigXml();
  for (auto _ : st) {
    // A new document each iteration, so the timing covers building it and tearing down the
    // previous one at the end of the scope.
    TXMLDocument d;
    d.SetXML(xml);
    d.SetActive(true);
    benchmark::DoNotOptimize(d.DocumentElement());
  }
  st.SetBytesProcessed(st.iterations() * static_cast<int64_t>(xml.size()));
  st.counters["peak_rss_MiB"] = PeakRssMiB();
}
BENCHMARK(BM_DomParse100MB)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_DomSerialize100MB(benchmark::State& st) {
  // Parsed once before the loop, so only XML() serialization is timed; the bytes counted are those
  // of the input text.
  TXMLDocument d;
  d.SetXML(BigXml());
  d.SetActive(true);
  for (auto _ : st) benchmark::DoNotOptimize(d.XML());
  st.SetBytesProcessed(st.iterations() * static_cast<int64_t>(BigXml().size()));
  st.counters["peak_rss_MiB"] = PeakRssMiB();
}
BENCHMARK(BM_DomSerialize100MB)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

BENCHMARK_MAIN();
