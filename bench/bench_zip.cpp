// Packing and unpacking a large KML text, the way the KMZ writer and reader do.
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "benchutil.h"
#include "formats/unzip08.h"
#include "formats/zip08.h"

namespace {

// 100 MiB (104857600 bytes); generation stops at the first placemark that reaches it, so the file
// ends slightly larger.
constexpr size_t kKmlSize = 100u << 20;

// A 100 MB KML file of placemarks, made once in a folder of its own.
struct TFixture {
  std::string dir, kml, kmz;
  TFixture() {
    // mkdtemp rewrites the trailing XXXXXX in place, so it needs the string's own writable,
    // null-terminated buffer.
    std::string tmpl = (std::filesystem::temp_directory_path() / "trackmill-bench-XXXXXX").string();
    if (!mkdtemp(tmpl.data())) throw std::runtime_error("mkdtemp failed");
    dir = tmpl;
    kml = dir + "/doc.kml";
    kmz = dir + "/out.kmz";
    std::string text = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<kml><Document>\n";
    text.reserve(kKmlSize + 256);
    // Multiplying by a prime modulo 100000 spreads the coordinates: i = 1 gives longitude 8 + 7919
    // / 1e5 = 8.07919.
    for (uint64_t i = 0; text.size() < kKmlSize; ++i)
      text += "<Placemark><name>Point " + std::to_string(i) +
              "</name><description>Generated</description><Point><coordinates>" +
              std::to_string(8 + (i * 7919 % 100000) / 1e5) + "," +
              std::to_string(47 + (i * 104729 % 100000) / 1e5) + "," +
              std::to_string(i % 3000) + "</coordinates></Point></Placemark>\n";
    text += "</Document></kml>\n";
    std::ofstream(kml, std::ios::binary).write(text.data(), static_cast<std::streamsize>(text.size()));
  }
  ~TFixture() {
    std::error_code ec;
    std::filesystem::remove_all(dir, ec);
  }
};

TFixture& Fixture() {
  // Made once by whichever benchmark runs first; its destructor removes the folder at program
  // exit.
  static TFixture f;
  return f;
}

void BM_ZipOneFile(benchmark::State& state) {
  TFixture& f = Fixture();
  const auto size = std::filesystem::file_size(f.kml);
  for (auto _ : state) {
    if (ZipOneFile(f.kml, f.kmz) != 0) state.SkipWithError("ZipOneFile failed");
  }
  // Counts the uncompressed KML bytes per iteration, so throughput is in input bytes.
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * size));
  state.counters["kmz_MiB"] = static_cast<double>(std::filesystem::file_size(f.kmz)) / (1 << 20);
  // Peak memory covers the whole process, including the 100 MB text the fixture built in memory.
  state.counters["peak_rss_MiB"] = PeakRssMiB();
}
BENCHMARK(BM_ZipOneFile)->Unit(benchmark::kMillisecond)->Iterations(3);

// List, take out, inflate, check and save, as the KMZ reader does.
void BM_ExtractKml(benchmark::State& state) {
  TFixture& f = Fixture();
  // When this benchmark runs alone, the archive is made here once, outside the timed loop.
  if (!std::filesystem::exists(f.kmz) && ZipOneFile(f.kml, f.kmz) != 0) {
    state.SkipWithError("ZipOneFile failed");
    return;
  }
  const std::string out = f.dir + "/extracted.kml";
  size_t size = 0;
  for (auto _ : state) {
    TZipFileList list;
    std::string packed, text;
    uint32_t crc = 0, usize = 0;
    // The steps stop at the first failure; the first listed entry is taken as the KML.
    if (ListZipEntries(f.kmz, list) != 0 ||
        UnzipEntryToStream(f.kmz, list[0].FileName, packed, crc, &usize) != uzOk ||
        InflateStream(packed, text, usize) != 0 || !CheckStreamCrc(text, crc)) {
      state.SkipWithError("extraction failed");
      break;
    }
    std::ofstream(out, std::ios::binary).write(text.data(), static_cast<std::streamsize>(text.size()));
    // Stays 0 when the first iteration fails, so the bytes processed are then 0.
    size = text.size();
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * size));
  state.counters["peak_rss_MiB"] = PeakRssMiB();
}
BENCHMARK(BM_ExtractKml)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

BENCHMARK_MAIN();
