// The copy rules of the output lists: which output items an input item becomes, and the
// naming rule that keeps the names of a list distinct. The window's copy commands and the
// tests run the same rules over the trees they are handed; no window is needed.
#pragma once
#include <optional>
#include <string>

#include "ui/outputlists.h"

class ITreeHost;
class TTreeNode;
class TTreeView;
struct TGeoItem;

// The image numbers of the output lists' nodes.
constexpr int kImgWaypoint = 1, kImgRoute = 2, kImgTrack = 3, kImgPoint = 4, kImgSegment = 5;

// One copy command over the three output lists (1 waypoints, 2 routes, 3 tracks). The
// level-0 names of a list are gathered on first use and kept in step with what the command
// adds, so each name costs O(1); the lists must change only through this object while it
// lives.
class TCopyRules {
 public:
  TCopyRules(TTreeView& Waypoints, TTreeView& Routes, TTreeView& Tracks, int InputNodes = 0);
  // The output lists of a host, sized for a copy from its input tree.
  explicit TCopyRules(ITreeHost& Host);
  TCopyRules(const TCopyRules&) = delete;
  TCopyRules& operator=(const TCopyRules&) = delete;

  TTreeView& OutTree(int List) { return *lists_[List - 1]; }

  // "Add this item": the selected input node (a point, route, track or segment) into List.
  void AddItem(TTreeNode* In, int List);
  // "Add all items": a container as AddItem; a point brings all points of its group.
  void AddAll(TTreeNode* In, int List);

  // The single steps the commands are made of. A point is copied with its three detail
  // lines; a route or track takes its name and texts from Source (or a default name).
  TTreeNode* AddOutputPoint(TTreeNode* Parent, TGeoItem* Source, int List);
  TTreeNode* AddOutputRoute(TGeoItem* Source);
  TTreeNode* AddOutputTrack(TGeoItem* Source);
  TTreeNode* AddOutputSegment(TTreeNode* Track, TGeoItem* Source);

  // The naming rule against one list's level-0 names, and among a node's children.
  std::string UniqueWaypointName(const std::string& Name) { return Names(1).Unique(Name); }
  std::string UniqueRouteName(const std::string& Name) { return Names(2).Unique(Name); }
  std::string UniqueTrackName(const std::string& Name) { return Names(3).Unique(Name); }
  static std::string UniqueChildName(TTreeNode* Parent, const std::string& Name);

  // The point node of a detail line (any other node as it is), and the group of a node.
  static TTreeNode* GetItemNode(TTreeNode* Node);
  static TTreeNode* GetGroupNode(TTreeNode* Node);
  static bool IsDetailLine(const TTreeNode* Node);

 private:
  TNameIndex& Names(int List);
  TTreeNode* AddGroupRoot(int List, TGeoItem* Source, const char* DefaultName, uint8_t SubKind, int Image);

  TTreeView* lists_[3];
  int inputNodes_;
  std::optional<TNameIndex> names_[3];
};
