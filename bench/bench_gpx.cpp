// GPX reading into the input tree and writing from the output trees, on generated files:
// one track of 1,000,000 points with times and elevations, and 100,000 waypoints with names
// and descriptions. Set TRACKMILL_BENCH_DIR to keep the generated files in that folder (for
// running another converter on the same input, see bench/README.md).
#include <benchmark/benchmark.h>
#include <stdlib.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <string>

#include "benchutil.h"
#include "document/geoxml.h"
#include "document/headlesshost.h"
#include "document/iso8601.h"
#include "formats/formats.h"
#include "formats/frame.h"

namespace {

constexpr int kTrackPoints = 1'000'000;
// The track is split into ten trkseg elements of kTrackPoints / kSegments = 100,000 points each,
// and both the file and the output tree use that same split.
constexpr int kSegments = 10;
constexpr int kWaypoints = 100'000;
constexpr double kStart = 40681.5;  // 2011-05-18 12:00:00

struct Point {
  // The text fields go into the generated files and T into the output records, so the files and
  // the output trees describe the same instants.
  std::string Lat, Lon, Ele, Time;
  TIsoDateTime T;
};

// The i-th generated point: a slow walk with one fix per second.
Point MakePoint(int i) {
  char lat[32], lon[32], ele[32];
  std::snprintf(lat, sizeof lat, "%.7f", 47.0 + i * 1.3e-6);
  std::snprintf(lon, sizeof lon, "%.7f", 8.0 + i * 0.9e-6);
  // The elevation repeats every 2,000 points, from 400.0 to 1399.5.
  std::snprintf(ele, sizeof ele, "%.1f", 400.0 + (i % 2000) * 0.5);
  // T is kStart plus i seconds expressed in days, for example i = 86400 gives kStart + 1.
  Point p{lat, lon, ele, {}, {kStart + i / 86400.0, 0, true}};
  // The text time comes from the same start through Unix seconds and gmtime_r, so it is in UTC; i
  // = 90 gives 90 seconds after kStart.
  const time_t secs = static_cast<time_t>(DateTimeToUnix(kStart)) + i;
  tm t{};
  gmtime_r(&secs, &t);
  char buf[32];
  std::strftime(buf, sizeof buf, "%Y-%m-%dT%H:%M:%SZ", &t);
  p.Time = buf;
  return p;
}

std::string WaypointName(int i) { return "Waypoint " + std::to_string(i); }
std::string WaypointDesc(int i) { return "Generated point number " + std::to_string(i) + " & more"; }
// Carries the ampersand escaped for the file text, while WaypointDesc holds the plain text given
// to the output records.
std::string WaypointDescXml(int i) { return "Generated point number " + std::to_string(i) + " &amp; more"; }

class Files {
 public:
  // With TRACKMILL_BENCH_DIR set, the files are written there and kept; otherwise they go into a
  // fresh temporary folder that the destructor removes. Both files are written in this
  // constructor, before any timed loop.
  Files() {
    if (const char* d = getenv("TRACKMILL_BENCH_DIR")) {
      dir_ = d;
      keep_ = true;
      std::filesystem::create_directories(dir_);
    } else {
      std::string tmpl = (std::filesystem::temp_directory_path() / "trackmill-bench-XXXXXX").string();
      // mkdtemp rewrites the XXXXXX in place, hence tmpl.data(); without a folder nothing can be
      // written, so the run aborts.
      if (!mkdtemp(tmpl.data())) std::abort();
      dir_ = tmpl;
    }
    Track = dir_ + "/big.gpx";
    Waypoints = dir_ + "/waypoints.gpx";
    Out = dir_ + "/out.gpx";
    WriteTrack();
    WriteWaypoints();
  }
  ~Files() {
    std::error_code ec;
    if (!keep_) std::filesystem::remove_all(dir_, ec);
  }
  std::string Track, Waypoints, Out;

 private:
  static void Save(const std::string& Path, const std::string& Text) {
    // Binary mode and truncation, so the text lands byte for byte and a rerun overwrites the
    // previous file.
    std::ofstream(Path, std::ios::binary | std::ios::trunc).write(Text.data(), static_cast<std::streamsize>(Text.size()));
  }
  static const char* Head() {
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
           "<gpx version=\"1.1\" creator=\"bench\" xmlns=\"http://www.topografix.com/GPX/1/1\">\n";
  }
  void WriteTrack() {
    std::string s = Head();
    // About 120 bytes per point reserved so the million appends rarely reallocate.
    s.reserve(120u * kTrackPoints);
    s += "  <trk>\n    <name>Generated track</name>\n";
    for (int i = 0; i < kTrackPoints; ++i) {
      // At i = 0 this opens the first segment; at each later multiple of 100,000 it closes the
      // current segment and opens the next. The last segment is closed after the loop.
      if (i % (kTrackPoints / kSegments) == 0) s += i == 0 ? "    <trkseg>\n" : "    </trkseg>\n    <trkseg>\n";
      Point p = MakePoint(i);
      s += "      <trkpt lat=\"" + p.Lat + "\" lon=\"" + p.Lon + "\">\n        <ele>" + p.Ele +
           "</ele>\n        <time>" + p.Time + "</time>\n      </trkpt>\n";
    }
    s += "    </trkseg>\n  </trk>\n</gpx>\n";
    Save(Track, s);
  }
  void WriteWaypoints() {
    std::string s = Head();
    for (int i = 0; i < kWaypoints; ++i) {
      // Waypoints take every tenth point of the walk, so they lie ten seconds apart.
      Point p = MakePoint(i * 10);
      s += "  <wpt lat=\"" + p.Lat + "\" lon=\"" + p.Lon + "\">\n    <ele>" + p.Ele + "</ele>\n    <time>" +
           p.Time + "</time>\n    <name>" + WaypointName(i) + "</name>\n    <cmt>" + WaypointDescXml(i) +
           "</cmt>\n    <desc>" + WaypointDescXml(i) + "</desc>\n  </wpt>\n";
    }
    s += "</gpx>\n";
    Save(Waypoints, s);
  }
  std::string dir_;
  bool keep_ = false;
};

Files& TheFiles() {
  // Created on the first call, so generation happens once per run and the readers and writers
  // share the same folder.
  static Files f;
  return f;
}

// The headless trees for the whole run; output trees are filled per writer benchmark.
THeadlessTreeHost& Host() {
  static THeadlessTreeHost host;
  // The comma expression installs the host as the initializer of a static, so SetTreeHost runs on
  // the first call only.
  static bool installed = (SetTreeHost(&host), true);
  (void)installed;
  return host;
}

void ClearOutput() {
  THeadlessTreeHost& h = Host();
  for (TTreeView* t : {&h.Waypoints, &h.Routes, &h.Tracks}) {
    // The records are deleted through Data before the nodes are cleared, because clearing the
    // nodes does not free them here.
    for (int i = 0; i < t->Items.Count(); ++i) delete t->Items.Item(i)->Data;
    t->Items.Clear();
  }
}

PGeoItem NewRecord(uint8_t Kind, uint8_t SubKind, std::string Name) {
  auto* r = new TGeoItem;
  r->Kind = Kind;
  r->SubKind = SubKind;
  r->Name = std::move(Name);
  // Only containers other than folders get a Children list; points and folders keep theirs empty.
  if (Kind == kContainer && SubKind != skFolder) r->Children.emplace();
  return r;
}

// Output trees holding the same data as the generated files.
void FillOutputTrack() {
  TTreeNodes& it = Host().Tracks.Items;
  TTreeNode* trk = it.AddChild(nullptr, "Generated track");
  trk->Data = NewRecord(kContainer, skTrack, "Generated track");
  TTreeNode* seg = nullptr;
  for (int i = 0; i < kTrackPoints; ++i) {
    if (i % (kTrackPoints / kSegments) == 0) {
      std::string name = "Segment " + std::to_string(i / (kTrackPoints / kSegments) + 1);
      seg = it.AddChild(trk, name);
      seg->Data = NewRecord(kContainer, skSegment, name);
      // Segment records go into the track's Children and point records into the segment's
      // Children, so the record tree mirrors the node tree that HostOutput reads.
      trk->Data->Children->push_back(seg->Data);
    }
    Point p = MakePoint(i);
    PGeoItem r = NewRecord(kPoint, skTrackPoint, "Point");
    r->Coord = {p.Lat, p.Lon, p.Ele};
    r->Time = p.T;
    it.AddChild(seg, r->Name)->Data = r;
    seg->Data->Children->push_back(r);
  }
}

void FillOutputWaypoints() {
  TTreeNodes& it = Host().Waypoints.Items;
  for (int i = 0; i < kWaypoints; ++i) {
    Point p = MakePoint(i * 10);
    PGeoItem r = NewRecord(kPoint, skWaypoint, WaypointName(i));
    r->Coord = {p.Lat, p.Lon, p.Ele};
    r->Time = p.T;
    r->Description = WaypointDesc(i);
    it.AddChild(nullptr, r->Name)->Data = r;
  }
}

// Opening: the read into the input tree, and the clearing that the next open does first.
void Read(benchmark::State& State, const std::string& Path, int Points) {
  // Installs the headless host before the first read, so ReadGpxFile fills Host().Input.
  Host();
  for (auto _ : State) {
    if (ReadGpxFile(Path) != rrOk) State.SkipWithError("read failed");
    benchmark::DoNotOptimize(Host().Input.Items.Count());
    // The clearing stays inside the timed loop: an open clears the previous input first, so the
    // figure covers both.
    TGeoXmlMod::ClearInputTree();
  }
  State.counters["points"] = Points;
  State.counters["file_MiB"] = static_cast<double>(std::filesystem::file_size(Path)) / 1048576.0;
  State.counters["peak_rss_MiB"] = PeakRssMiB();
}

void BM_ReadTrackGpx(benchmark::State& State) { Read(State, TheFiles().Track, kTrackPoints); }
void BM_ReadWaypointsGpx(benchmark::State& State) { Read(State, TheFiles().Waypoints, kWaypoints); }

// Saving: the output document built from the output trees, then the GPX file written.
void Write(benchmark::State& State, void (*Fill)(), int Points) {
  Host();
  Fill();
  double writeOnly = 0;
  for (auto _ : State) {
    // HostOutput builds the output document from the trees; it counts in the real-time total,
    // while t0 brackets WriteTo alone for write_only_ms.
    const TOutDocument doc = HostOutput();
    auto t0 = std::chrono::steady_clock::now();
    if (!WriteTo(doc, TheFiles().Out, WriteGpxFile)) State.SkipWithError("write failed");
    writeOnly += std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
  }
  // The output trees are emptied after the loop, so the next writer benchmark fills them from
  // nothing.
  ClearOutput();
  State.counters["points"] = Points;
  // kAvgIterations divides the summed seconds by the iteration count, giving milliseconds per
  // write.
  State.counters["write_only_ms"] = benchmark::Counter(writeOnly * 1000.0, benchmark::Counter::kAvgIterations);
  State.counters["peak_rss_MiB"] = PeakRssMiB();
}

void BM_WriteTrackGpx(benchmark::State& State) { Write(State, FillOutputTrack, kTrackPoints); }
void BM_WriteWaypointsGpx(benchmark::State& State) { Write(State, FillOutputWaypoints, kWaypoints); }


}  // namespace

// Wall-clock time, because the reads and writes wait on the file system as well as the CPU.
BENCHMARK(BM_ReadTrackGpx)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(BM_ReadWaypointsGpx)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(BM_WriteTrackGpx)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(BM_WriteWaypointsGpx)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

BENCHMARK_MAIN();
