// Navigon MN6 writing and reading of 100,000 waypoints, and reading a GPI of 100,000 POIs.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "benchutil.h"
#include "document/geoxml.h"
#include "document/headlesshost.h"
#include "formats/formats.h"

namespace {

// Sets the size of both the MN6 waypoint list and the generated GPI.
constexpr int kPoints = 100000;

const std::string& Folder() {
  static const std::string dir = [] {
    char tmpl[] = "/tmp/bench_navigon_gpi.XXXXXX";
    const char* d = mkdtemp(tmpl);
    if (!d) std::abort();
    return std::string(d);
  }();
  return dir;
}

// The output waypoints list, filled once.
void FillOutput() {
  TTreeNodes& it = HeadlessTreeHost().Waypoints.Items;
  // The list is filled only once per run, and both MN6 benchmarks reuse it; its records stay
  // allocated until the process ends.
  if (it.Count() > 0) return;
  for (int i = 0; i < kPoints; ++i) {
    auto* r = new TGeoItem;  // lives for the whole run
    r->Kind = kPoint;
    r->SubKind = skWaypoint;
    r->Name = "Point " + std::to_string(i);
    // Latitude steps 0.001 and longitude steps 0.003 per point, so i = 99999 gives about 39.999
    // and 129.997.
    r->Coord = {std::to_string(-60.0 + i * 0.001), std::to_string(-170.0 + i * 0.003), "0"};
    TTreeNode* n = it.AddChild(nullptr, r->Name);
    n->Data = r;
    n->ImageIndex = 1;
  }
}

// This is shared by the write benchmark and by the read benchmark's setup, and it returns 1 on
// success.
int WriteMn6(const std::string& File) { return WriteTo(HostOutput(), File, WriteNavigonFile, 6); }

void BM_NavigonMn6Write(benchmark::State& State) {
  FillOutput();
  const std::string file = Folder() + "/points.rte";
  for (auto _ : State)
    if (WriteMn6(file) != 1) State.SkipWithError("write failed");
  State.counters["PeakRssMiB"] = PeakRssMiB();
}

void BM_NavigonMn6Read(benchmark::State& State) {
  FillOutput();
  const std::string file = Folder() + "/points.rte";
  // Lets the read benchmark run on its own: if no file exists yet, one is written here, outside
  // the timed loop.
  if (!std::filesystem::exists(file)) WriteMn6(file);
  for (auto _ : State) {
    if (ReadNavigonMn6File(file) != 1) State.SkipWithError("read failed");
    State.PauseTiming();
    TGeoXmlMod::ClearInputTree();
    State.ResumeTiming();
  }
  State.counters["PeakRssMiB"] = PeakRssMiB();
}

// Writes the low byte first, so 0x1234 becomes the bytes 0x34, 0x12.
void Put16(std::string& b, uint16_t v) {
  b.push_back(static_cast<char>(v));
  b.push_back(static_cast<char>(v >> 8));
}
void Put32(std::string& b, uint32_t v) {
  for (int i = 0; i < 4; ++i) b.push_back(static_cast<char>(v >> (8 * i)));
}
// Writes a 16-bit length followed by the bytes, with no terminator.
void PutText(std::string& b, const std::string& s) {
  Put16(b, static_cast<uint16_t>(s.size()));
  b += s;
}

std::string MakeGpi() {
  std::string pois;
  for (int i = 0; i < kPoints; ++i) {
    std::string main, subs;
    Put32(main, static_cast<uint32_t>(500000000 + i * 1000));
    // The negative start is cast to uint32_t, which keeps its two's-complement bit pattern.
    Put32(main, static_cast<uint32_t>(-900000000 + i * 3000));
    main += std::string("\x01\x00\x01", 3);
    const std::string name = "POI " + std::to_string(i);
    // The length counts the two language bytes, the 16-bit length and the name, so it is
    // name.size() + 4.
    Put32(main, static_cast<uint32_t>(name.size() + 4));
    main += "EN";
    PutText(main, name);
    const std::string desc = "Description of point " + std::to_string(i);
    Put32(subs, 10);
    // This size equals the 4-byte word after it plus that word's value: (desc.size() + 4) + 4.
    Put32(subs, static_cast<uint32_t>(desc.size() + 8));
    Put32(subs, static_cast<uint32_t>(desc.size() + 4));
    subs += "EN";
    PutText(subs, desc);
    Put16(pois, 2);
    Put16(pois, 8);
    // The first size covers main and subs together, and the second covers main alone, which marks
    // where the sub-records begin.
    Put32(pois, static_cast<uint32_t>(main.size() + subs.size()));
    Put32(pois, static_cast<uint32_t>(main.size()));
    pois += main + subs;
  }
  // The header records (signature, code page), then one group holding one category.
  std::string sig = "GRMREC00";
  Put32(sig, 1);
  Put16(sig, 0);
  PutText(sig, "bench.gpi");
  // Because the literal contains null bytes, the length 8 is needed; without it the string would
  // end at the first '\0'.
  std::string codePage("POI\0\0\0" "00", 8);
  Put16(codePage, 1252);
  Put16(codePage, 0);
  std::string group;
  Put32(group, 2 + 2 + 5);  // the name's block: language, length, "Bench"
  Put16(group, 0x4e45);
  PutText(group, "Bench");
  Put16(group, 8);
  Put16(group, 8);
  // The nested block's size is its 23-byte main part, all zeros, plus every POI, and 23 is then
  // written as the main size.
  Put32(group, static_cast<uint32_t>(23 + pois.size()));
  Put32(group, 23);
  group += std::string(23, '\0') + pois;
  std::string b;
  // Each top-level record is a 16-bit type, a 16-bit zero and a 32-bit body size, followed by the
  // body.
  auto record = [&b](uint16_t Type, const std::string& Main) {
    Put16(b, Type);
    Put16(b, 0);
    Put32(b, static_cast<uint32_t>(Main.size()));
    b += Main;
  };
  record(0, sig);
  record(1, codePage);
  record(9, group);
  return b;
}

void BM_GpiRead(benchmark::State& State) {
  const std::string file = Folder() + "/points.gpi";
  {
    // The buffer lives only inside this scope, and the temporary ofstream closes at the end of its
    // statement, so the file is complete before timing starts.
    const std::string bytes = MakeGpi();
    std::ofstream(file, std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  }
  for (auto _ : State) {
    if (ReadGpiFile(file) != 1) State.SkipWithError("read failed");
    State.PauseTiming();
    TGeoXmlMod::ClearInputTree();
    State.ResumeTiming();
  }
  State.counters["PeakRssMiB"] = PeakRssMiB();
}

}  // namespace

BENCHMARK(BM_NavigonMn6Write)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_NavigonMn6Read)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_GpiRead)->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
