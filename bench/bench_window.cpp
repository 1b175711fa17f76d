// The same conversion as bench_convert, made through the main window as a user makes it:
// "Open" (the file chosen under the first entry), the file's first track selected, "Add this
// item" on the Tracks tab, "GPX" and "Save new file", then closing the window, which disposes
// of every record. The window is offscreen; the dialogs answer by themselves.
//
//   bench_window IN.gpx OUT.gpx
//
// Prints the time of each step and the peak memory on standard error.
#include <QApplication>
#include <QToolButton>
#include <chrono>
#include <cstdio>
#include <string>

#include "benchutil.h"
#include "document/geoxml.h"
#include "ui/filedialogs.h"
#include "ui/mainform.h"
#include "ui/taskdialog.h"

namespace {

struct TCountingDialogs : IDialogs {
  int shown = 0;
  int TaskDialog(QWidget*, const std::string&, const std::string& Instruction, int, int,
                 const std::string& Content) override {
    ++shown;
    std::fprintf(stderr, "dialog: %s %s\n", Instruction.c_str(), Content.c_str());
    return idYes;
  }
};

struct TFixedFiles : IFileDialogs {
  std::string open, save;
  bool Execute(TFileDialogKind Kind, QWidget*, const std::vector<TFileType>&, int& FilterIndex,
               std::string& FileName) override {
    FilterIndex = 1;
    FileName = Kind == TFileDialogKind::Open ? open : save;
    return true;
  }
};

double Since(std::chrono::steady_clock::time_point t0) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

TTreeNode* FirstTrack(TTreeNodes& Items) {
  for (TTreeNode* n = Items.GetFirstNode(); n; n = n->GetNext())
    if (n->Role == TNodeRole::Record && n->Data && n->Data->Kind == kContainer && n->Data->SubKind == skTrack)
      return n;
  return nullptr;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: %s IN.gpx OUT.gpx\n", argv[0]);
    return 2;
  }
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  TCountingDialogs dialogs;
  SetDialogs(&dialogs);
  TFixedFiles files;
  files.open = argv[1];
  files.save = argv[2];
  SetFileDialogs(&files);

  double tOpen = 0, tCopy = 0, tSave = 0, tClose = 0, peakOpen = 0;
  std::chrono::steady_clock::time_point t0;
  {
    TMainForm form;
    form.show();
    t0 = std::chrono::steady_clock::now();
    form.OpenBtClick();
    tOpen = Since(t0);
    peakOpen = PeakRssMiB();
    TTreeNode* track = FirstTrack(form.InputTree().Items);
    if (!track || dialogs.shown) {
      std::fprintf(stderr, "the file opened no track\n");
      return 1;
    }
    t0 = std::chrono::steady_clock::now();
    form.InputTree().SetSelected(track);
    form.FInNode = track;
    form.PageControl->setCurrentIndex(2);
    form.AddItemBtClick();
    tCopy = Since(t0);

    t0 = std::chrono::steady_clock::now();
    form.GpsGpxBt->click();
    form.SaveBtClick();
    tSave = Since(t0);
    if (dialogs.shown) return 1;

    t0 = std::chrono::steady_clock::now();
    form.close();
  }
  tClose = Since(t0);
  std::fprintf(stderr, "open %.3f s, add %.3f s, save %.3f s, close %.3f s; peak %.0f MiB after the open, %.0f in all\n",
               tOpen, tCopy, tSave, tClose, peakOpen, PeakRssMiB());
  SetFileDialogs(nullptr);
  SetDialogs(nullptr);
  return 0;
}
