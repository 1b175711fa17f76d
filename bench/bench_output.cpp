// The output lists at full size: a million points of a generated GPX file copied to the
// Waypoints tab with "Add all items" (names repeat, so the numbering does real work), saved
// as GPX through the save command and emptied again, in an offscreen main window.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <QApplication>
#include <QPushButton>
#include <QTabWidget>
#include <QToolButton>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>

#include "benchutil.h"
#include "document/geoxml.h"
#include "formats/formats.h"
#include "ui/filedialogs.h"
#include "ui/mainform.h"
#include "ui/taskdialog.h"

namespace {

constexpr int kPoints = 1000000;
// Each point is named "Point " followed by i % kNames, so each of the 1000 names appears 1000
// times.
constexpr int kNames = 1000;  // each name a thousand times

// Answers every task dialog with idYes and counts the dialogs; after a save, any count above zero
// is reported as a failure.
struct TYesDialogs : IDialogs {
  int shown = 0;
  int TaskDialog(QWidget*, const std::string&, const std::string&, int, int, const std::string&) override {
    ++shown;
    return idYes;
  }
};

struct TFixedSave : IFileDialogs {
  std::string name;
  // Accepts every file dialog with the fixed name, whatever the kind or filter.
  bool Execute(TFileDialogKind, QWidget*, const std::vector<TFileType>&, int&, std::string& FileName) override {
    FileName = name;
    return true;
  }
};

std::string Folder() {
  static std::string dir = [] {
    char tmpl[] = "/tmp/trackmill-bench-output-XXXXXX";
    return std::string(mkdtemp(tmpl));
  }();
  return dir;
}

std::string BigGpx() {
  const std::string path = Folder() + "/big.gpx";
  // Folder() is fresh on each run, so this only reuses a file written earlier in the same process.
  if (std::filesystem::exists(path)) return path;
  FILE* f = std::fopen(path.c_str(), "wb");
  std::fputs("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<gpx version=\"1.1\" creator=\"bench\">\n", f);
  for (int i = 0; i < kPoints; ++i)
    std::fprintf(f, "<wpt lat=\"%.5f\" lon=\"%.5f\"><ele>%d</ele><name>Point %d</name></wpt>\n",
                 -60.0 + (i % 12000) * 0.01, -170.0 + (i / 12000) * 0.01, i % 3000, i % kNames);
  std::fputs("</gpx>\n", f);
  std::fclose(f);
  return path;
}

double Seconds(std::chrono::steady_clock::time_point since) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
}

void BM_CopyMillionPointsAndSaveGpx(benchmark::State& st) {
  const std::string input = BigGpx();
  TYesDialogs dialogs;
  IDialogs* prevDialogs = SetDialogs(&dialogs);
  TFixedSave save;
  save.name = Folder() + "/out";  // ".gpx" is added
  IFileDialogs* prevFiles = SetFileDialogs(&save);
  {
    TMainForm form;
    form.show();
    auto t0 = std::chrono::steady_clock::now();
    // The read happens once, outside the benchmark loop, and is timed by its own clock.
    if (ReadGpxFile(input) != 1) st.SkipWithError("reading the generated file failed");
    const double read = Seconds(t0);
    // The first waypoint of the file: "Add all items" takes every waypoint of its folder.
    TTreeNode* first = nullptr;
    TTreeNodes& in = form.InputTree().Items;
    // Walks the nodes in list order and stops at the first one whose record is a point.
    for (int i = 0; i < in.Count() && !first; ++i)
      if (TTreeNode* n = in.Item(i); n->Data && n->Data->Kind == kPoint) first = n;
    form.FInNode = first;
    form.GpsGpxBt->click();
    double copy = 0, write = 0, clear = 0;
    for (auto _ : st) {
      t0 = std::chrono::steady_clock::now();
      // Each iteration starts from the first tab and an empty list, because the previous iteration
      // ended by deleting all items.
      form.PageControl->setCurrentIndex(0);
      form.AddAllBtClick();
      copy += Seconds(t0);
      if (form.WaypointsTree().Items.TopCount() != kPoints) st.SkipWithError("not every point was copied");
      // The millionth copy carries the repeated name "Point 999", so the expected suffix checks
      // the numbering of duplicates.
      if (form.WaypointsTree().Items.Top(kPoints - 1)->Text() != "Point 999 (999)")
        st.SkipWithError("unexpected name of the last copy");

      t0 = std::chrono::steady_clock::now();
      form.SaveBtClick();
      write += Seconds(t0);
      if (dialogs.shown != 0) st.SkipWithError("the save reported a failure");

      t0 = std::chrono::steady_clock::now();
      form.DelAllItemsBtClick();
      clear += Seconds(t0);
      // Resets the count so that the next iteration's check only sees its own dialogs.
      dialogs.shown = 0;
    }
    const double n = static_cast<double>(st.iterations());
    st.counters["read_s"] = read;
    // Copy, save and clear are totals across all iterations, divided here into averages per
    // iteration.
    st.counters["copy_s"] = copy / n;
    st.counters["save_s"] = write / n;
    st.counters["clear_s"] = clear / n;
    st.counters["file_MiB"] = static_cast<double>(std::filesystem::file_size(save.name + ".gpx")) / 1048576.0;
  }
  // Measured after the form's scope has closed, so the form has already been destroyed.
  st.counters["peak_rss_MiB"] = PeakRssMiB();
  SetFileDialogs(prevFiles);
  SetDialogs(prevDialogs);
}
BENCHMARK(BM_CopyMillionPointsAndSaveGpx)->Unit(benchmark::kMillisecond)->Iterations(2);

}  // namespace

int main(int argc, char** argv) {
  // Keeps a platform that was set explicitly; the variable has to be set before QApplication is
  // constructed.
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  // Deletes the directory together with big.gpx and the saved output.
  std::filesystem::remove_all(Folder());
  return 0;
}
