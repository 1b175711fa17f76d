/*
 * Copies input-tree items into the three output lists, making new output nodes and new TGeoItem
 * records for points, routes, segments and tracks. AddItem and AddAll decide the shape of each
 * copy. They use AddOutputRoute, AddOutputTrack and AddOutputSegment for containers and
 * AddOutputPoint for each point, which copies the record's fields and attaches its detail lines.
 * Names gathers each list's level-0 names on first use, and Take keeps that index in step as new
 * level-0 items are named. Each new record is owned by its node, and a child's record is also
 * listed in its parent record's Children.
 */
#include "ui/copyrules.h"

#include <memory>

#include "document/geoxml.h"
#include "document/treehost.h"
#include "platform/treenodes.h"

namespace {

// An item node of an output list; it owns Data from here on.
TTreeNode* AddNode(TTreeNodes& Items, TTreeNode* Parent, const std::string& Text, int Image,
                   std::unique_ptr<TGeoItem> Data) {
  TTreeNode* n = Items.AddChild(Parent, Text);
  n->ImageIndex = n->SelectedIndex = Image;
  n->Role = TNodeRole::Record;
  // The record is released only after AddChild has succeeded, so if AddChild throws, the
  // unique_ptr still frees the record.
  n->Data = Data.release();
  return n;
}

// Mirrors a new child node in the parent record's Children, creating that vector on first use.
// With a null Group the node exists but no record links to it.
void AppendChild(TGeoItem* Group, TGeoItem* Child) {
  if (!Group) return;
  if (!Group->Children) Group->Children.emplace();
  Group->Children->push_back(Child);
}

template <typename Fn>
void EachChild(TTreeNode* n, Fn&& fn) {
  // Visits direct children only, in sibling order.
  for (TTreeNode* c = n->getFirstChild(); c; c = c->GetNextSibling()) fn(c);
}

}  // namespace

// Lists 1 to 3 map to indexes 0 to 2; OutTree performs no range check, so the public entry points
// test List before using it.
TCopyRules::TCopyRules(TTreeView& Waypoints, TTreeView& Routes, TTreeView& Tracks, int InputNodes)
    : lists_{&Waypoints, &Routes, &Tracks}, inputNodes_(InputNodes) {}

TCopyRules::TCopyRules(ITreeHost& Host)
    : TCopyRules(Host.WaypointsTree(), Host.RoutesTree(), Host.TracksTree(), Host.InputTree().Items.Count()) {}

TNameIndex& TCopyRules::Names(int List) {
  // The index is built once per list and returned on later calls, so names taken during the
  // command remain in it.
  std::optional<TNameIndex>& idx = names_[List - 1];
  if (!idx) {
    idx.emplace();
    const TTreeNodes& items = OutTree(List).Items;
    // A copy adds at most one name per point of the input tree (a point has four nodes).
    idx->Reserve(static_cast<size_t>(items.TopCount()) + static_cast<size_t>(inputNodes_) / 4 + 16);
    for (int i = 0, n = items.TopCount(); i < n; ++i)
      if (const TGeoItem* r = items.Top(i)->Data) idx->Add(r->Name);
  }
  return *idx;
}

bool TCopyRules::IsDetailLine(const TTreeNode* n) { return n->Role == TNodeRole::DetailLine; }

TTreeNode* TCopyRules::GetItemNode(TTreeNode* Node) {
  // A detail line that carries a point's data is replaced by its parent point node; any other
  // node, including null, comes back unchanged.
  if (Node && Node->Data && Node->Data->Kind == kPoint && IsDetailLine(Node) && Node->Parent()) return Node->Parent();
  return Node;
}

TTreeNode* TCopyRules::GetGroupNode(TTreeNode* Node) {
  if (!Node || !Node->Data) return nullptr;
  // The group of a point is its parent node, which may be null; a container is its own group; any
  // other kind has none.
  if (Node->Data->Kind == kPoint) return Node->Parent();
  if (Node->Data->Kind == kContainer) return Node;
  return nullptr;
}

std::string TCopyRules::UniqueChildName(TTreeNode* Parent, const std::string& Name) {
  // A parent without children leaves every name free, so no index is built.
  if (!Parent || !Parent->HasChildren()) return Name;
  TNameIndex idx;
  for (int i = 0, n = Parent->ChildCount(); i < n; ++i)
    if (TGeoItem* r = Parent->Child(i)->Data) idx.Add(r->Name);
  return idx.Unique(Name);
}

TTreeNode* TCopyRules::AddOutputPoint(TTreeNode* Parent, TGeoItem* Source, int List) {
  // Only waypoints, route points and track points are copied; anything else returns null and adds
  // nothing.
  if (!Source || Source->Kind != kPoint ||
      (Source->SubKind != skWaypoint && Source->SubKind != skRoutePoint && Source->SubKind != skTrackPoint))
    return nullptr;
  if (List < 1 || List > 3) return nullptr;
  TTreeNodes& items = OutTree(List).Items;
  auto rec = std::make_unique<TGeoItem>();
  // A waypoint of the list takes its name at once; route and track points only look.
  const bool root = !Parent && List == 1;
  // Take records the name in list 1's index, while Unique only finds a free name without recording
  // it, so two route points with the same source name end up with the same output name.
  rec->Name = root ? Names(1).Take(Source->Name) : UniqueWaypointName(Source->Name);
  rec->Description = Source->Description;
  rec->Time = Source->Time;
  rec->Kind = Source->Kind;
  rec->SubKind = Source->SubKind;
  rec->Coord = Source->Coord;
  rec->OnMap = Source->OnMap;
  TGeoItem* r = rec.get();
  // r stays valid after the move because the node now owns the same record.
  TTreeNode* node = AddNode(items, Parent, r->Name, List == 1 ? kImgWaypoint : kImgPoint, std::move(rec));
  items.AddDetailLines(node, PointDetailLine);
  if (Parent) AppendChild(Parent->Data, r);
  return node;
}

TTreeNode* TCopyRules::AddGroupRoot(int List, TGeoItem* Source, const char* DefaultName, uint8_t SubKind,
                                    int Image) {
  auto rec = std::make_unique<TGeoItem>();
  // Take records the chosen name, so two routes copied from the same source in one command get
  // different names.
  rec->Name = Names(List).Take(Source ? Source->Name : std::string(DefaultName));
  if (Source) {
    rec->Description = Source->Description;
    rec->Time = Source->Time;
  }
  rec->Kind = kContainer;
  rec->SubKind = SubKind;
  // The name is copied first because AddNode's arguments may be evaluated in any order, and rec
  // may already have been moved from when the name is read.
  const std::string name = rec->Name;
  return AddNode(OutTree(List).Items, nullptr, name, Image, std::move(rec));
}

TTreeNode* TCopyRules::AddOutputRoute(TGeoItem* Source) { return AddGroupRoot(2, Source, "Route", skRoute, kImgRoute); }
TTreeNode* TCopyRules::AddOutputTrack(TGeoItem* Source) { return AddGroupRoot(3, Source, "Track", skTrack, kImgTrack); }

// Segment names bypass the list index; a null Source gives the name "Segment".
TTreeNode* TCopyRules::AddOutputSegment(TTreeNode* Track, TGeoItem* Source) {
  auto rec = std::make_unique<TGeoItem>();
  if (Source) {
    rec->Name = Source->Name;
    rec->Description = Source->Description;
    rec->Time = Source->Time;
  } else {
    rec->Name = "Segment";
  }
  rec->Kind = kContainer;
  rec->SubKind = skSegment;
  TGeoItem* r = rec.get();
  TTreeNode* node = AddNode(OutTree(3).Items, Track, r->Name, kImgSegment, std::move(rec));
  if (Track) AppendChild(Track->Data, r);
  return node;
}

void TCopyRules::AddItem(TTreeNode* In, int List) {
  if (!In || !In->Data || List < 1 || List > 3) return;
  TGeoItem* R = In->Data;
  if (R->Kind == kPoint) {
    // A single point is copied only into the waypoint list; a point sent to lists 2 or 3 is
    // ignored.
    if (List == 1) AddOutputPoint(nullptr, R, 1);
    return;
  }
  if (R->Kind != kContainer) return;
  if (R->SubKind == skRoute || R->SubKind == skSegment) {
    TGeoItem* S = R;
    // A segment copied as a route or track takes its name and texts from its enclosing track, when
    // that track has data.
    if (R->SubKind == skSegment && In->Parent() && In->Parent()->Data) S = In->Parent()->Data;
    switch (List) {
      case 1: EachChild(In, [&](TTreeNode* c) { AddOutputPoint(nullptr, c->Data, 1); }); break;
      case 2:
        // An empty route or segment adds nothing to lists 2 and 3.
        if (In->HasChildren()) {
          TTreeNode* route = AddOutputRoute(S);
          EachChild(In, [&](TTreeNode* c) { AddOutputPoint(route, c->Data, 2); });
        }
        break;
      case 3:
        if (In->HasChildren()) {
          // In the track list, a route or segment becomes a new track holding one unnamed segment
          // with all of its points.
          TTreeNode* seg = AddOutputSegment(AddOutputTrack(S), nullptr);
          EachChild(In, [&](TTreeNode* c) { AddOutputPoint(seg, c->Data, 3); });
        }
        break;
    }
  } else if (R->SubKind == skTrack) {
    switch (List) {
      case 1:
        EachChild(In, [&](TTreeNode* s) { EachChild(s, [&](TTreeNode* p) { AddOutputPoint(nullptr, p->Data, 1); }); });
        break;
      case 2:
        if (In->HasChildren()) {
          TTreeNode* route = AddOutputRoute(R);
          // The track's segments are flattened, in order, into one route.
          EachChild(In, [&](TTreeNode* s) { EachChild(s, [&](TTreeNode* p) { AddOutputPoint(route, p->Data, 2); }); });
        }
        break;
      case 3:
        if (In->HasChildren()) {
          TTreeNode* track = AddOutputTrack(R);
          EachChild(In, [&](TTreeNode* s) {
            // Empty segments are skipped, but the track itself is still made once the track node
            // has any children.
            if (!s->HasChildren()) return;
            TTreeNode* seg = AddOutputSegment(track, s->Data);
            EachChild(s, [&](TTreeNode* p) { AddOutputPoint(seg, p->Data, 3); });
          });
        }
        break;
    }
  }
}

void TCopyRules::AddAll(TTreeNode* In, int List) {
  if (!In || !In->Data || List < 1 || List > 3) return;
  TGeoItem* R = In->Data;
  if (R->Kind == kContainer) {
    AddItem(In, List);
    return;
  }
  if (R->Kind != kPoint) return;
  // A detail line is first turned into its point, and the point's group is its parent node. For a
  // route point, that is the route.
  TTreeNode* G = GetGroupNode(GetItemNode(In));
  if (!G) return;
  TGeoItem* S = nullptr;
  if (TGeoItem* g = G->Data) {
    // The new route or track is named after the route or track itself, or, for a segment, after
    // the track that holds it.
    if (g->SubKind == skRoute || g->SubKind == skTrack)
      S = g;
    else if (g->SubKind == skSegment)
      S = G->Parent() && G->Parent()->Data ? G->Parent()->Data : g;
  }
  if (List == 1) {
    EachChild(G, [&](TTreeNode* c) { AddOutputPoint(nullptr, c->Data, 1); });
  } else if (List == 2) {
    TTreeNode* route = AddOutputRoute(S);
    EachChild(G, [&](TTreeNode* c) { AddOutputPoint(route, c->Data, 2); });
  } else {
    TTreeNode* seg = AddOutputSegment(AddOutputTrack(S), nullptr);
    EachChild(G, [&](TTreeNode* c) { AddOutputPoint(seg, c->Data, 3); });
  }
}
