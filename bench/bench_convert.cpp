// A whole conversion without a window, as a user makes it: open a file, copy everything into
// the output lists with the copy commands' rules, save. Used to time the program against
// another converter on the same files (bench/compare.sh):
//
//   bench_convert IN OUT      IN read by its extension, OUT written in the format its
//                             extension names (.gpx .kml .kmz .ov2 .itn .csv .asc)
//
// Prints the time of each step and the peak memory on standard error.
#include <chrono>
#include <cstdio>
#include <string>

#include "benchutil.h"
#include "document/geoxml.h"
#include "document/treehost.h"
#include "platform/treenodes.h"
#include "ui/copyrules.h"
#include "ui/openlogic.h"
#include "ui/savelogic.h"

namespace {

struct TTarget {
  const char* ext;
  int tag, entry;
};
constexpr TTarget kTargets[] = {{".gpx", 2, 1}, {".kmz", 1, 1}, {".kml", 1, 2}, {".ov2", 3, 1},
                                {".itn", 4, 1}, {".asc", 10, 1}, {".csv", 11, 1}};

double Since(std::chrono::steady_clock::time_point t0) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

// Every waypoint into the waypoints list, every route into the routes list and every track
// into the tracks list: "Add all items" on the first point of a folder (it brings the folder's
// points), "Add this item" on each route and track. Folders inside folders (a KML file nests
// them) are entered. Only nodes that own their record are items: a point's detail lines share
// its record, and copying from them would copy the point again.
void CopyFolder(TCopyRules& Rules, TTreeNode* Folder) {
  bool points = false;
  for (TTreeNode* item = Folder->getFirstChild(); item; item = item->GetNextSibling()) {
    const TGeoItem* r = item->OwnedData();
    if (!r) continue;
    if (r->Kind == kPoint) {
      if (!points) Rules.AddAll(item, 1);
      points = true;
    } else if (r->SubKind == skFolder) {
      CopyFolder(Rules, item);
    } else {
      Rules.AddItem(item, r->SubKind == skTrack ? 3 : 2);
    }
  }
}

void CopyEverything() {
  TCopyRules rules(TreeHost());
  if (TTreeNode* root = TreeHost().InputTree().Items.GetFirstNode()) CopyFolder(rules, root);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: %s IN OUT\n", argv[0]);
    return 2;
  }
  const std::string in = argv[1], out = argv[2];
  const std::string ext = LowerExtension(out);
  const TTarget* target = nullptr;
  for (const TTarget& t : kTargets)
    if (ext == t.ext) target = &t;
  if (!target) {
    std::fprintf(stderr, "no writer for %s\n", out.c_str());
    return 2;
  }

  auto t0 = std::chrono::steady_clock::now();
  const TOpenOutcome opened = OpenFileAs(in, 1);
  if (opened.kind != TOpenOutcome::Success) {
    std::fprintf(stderr, "open failed: %s (%d)\n", opened.message.c_str(), opened.result);
    return 1;
  }
  const double tOpen = Since(t0);
  const double peakOpen = PeakRssMiB();

  t0 = std::chrono::steady_clock::now();
  CopyEverything();
  const double tCopy = Since(t0);
  const double peakCopy = PeakRssMiB();
  // The save's own peak hides behind the open's; what it adds shows against this.
  const double residentCopy = ResidentMiB();

  t0 = std::chrono::steady_clock::now();
  if (auto failure = SaveOutput(out, target->tag, target->entry)) {
    std::fprintf(stderr, "save failed: %s\n", failure->c_str());
    return 1;
  }
  const double tSave = Since(t0);

  t0 = std::chrono::steady_clock::now();
  TGeoXmlMod::ClearInputTree();
  for (TTreeView* list : {&TreeHost().WaypointsTree(), &TreeHost().RoutesTree(), &TreeHost().TracksTree()}) {
    list->Items.ForEachNode([](TTreeNode& node) {
      delete node.OwnedData();
      node.Data = nullptr;
    });
    list->Items.Clear();
  }
  const double tClear = Since(t0);

  std::fprintf(stderr, "open %.3f s, copy %.3f s, save %.3f s, clear %.3f s; peak %.0f MiB after the open, %.0f after the copy, %.0f in all; "
               "resident %.0f MiB before the save\n",
               tOpen, tCopy, tSave, tClear, peakOpen, peakCopy, PeakRssMiB(), residentCopy);
  return 0;
}
