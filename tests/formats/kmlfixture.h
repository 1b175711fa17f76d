// Helpers for reader and writer tests: a fixture that installs a headless host and frees
// whatever its four trees hold afterwards, an outline of the input tree, lookups of input
// records, and output trees built by hand (as the copy commands would build them).
#pragma once
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "document/geoxml.h"
#include "document/headlesshost.h"
#include "formats/frame.h"
#include "headlesstest.h"
#include "platform/treenodes.h"

class KmlFixture : public HeadlessTreeTest {
 protected:

  // The input tree as indented "text [image]" lines, without the detail lines of points
  // and without the "File information" branch.
  std::vector<std::string> Outline() {
    std::vector<std::string> r;
    TTreeNodes& it = host.Input.Items;
    int skipBelow = -1;
    for (int i = 0; i < it.Count(); ++i) {
      TTreeNode* n = it.Item(i);
      if (skipBelow >= 0 && n->Level() > skipBelow) continue;
      skipBelow = -1;
      if (n->ImageIndex == 9) {
        skipBelow = n->Level();
        continue;
      }
      if (n->ImageIndex == 7 || n->ImageIndex == 8) continue;
      r.push_back(std::string(static_cast<size_t>(n->Level()) * 2, ' ') + n->Text() + " [" +
                  std::to_string(n->ImageIndex) + "]");
    }
    return r;
  }

  // The records of the input tree in display order (each once).
  std::vector<PGeoItem> InputRecords() {
    std::vector<PGeoItem> r;
    TTreeNodes& it = host.Input.Items;
    for (int i = 0; i < it.Count(); ++i) {
      TTreeNode* n = it.Item(i);
      if (n->ImageIndex != 7 && n->ImageIndex != 8 && n->Data) r.push_back(n->Data);
    }
    return r;
  }
  // The first input record with that name, or nullptr.
  PGeoItem InputItem(const std::string& Name) {
    for (PGeoItem r : InputRecords())
      if (r->Name == Name) return r;
    return nullptr;
  }
  // The text of the input tree's "File information" line that starts with Prefix.
  std::string FileInfoLine(const std::string& Prefix) {
    TTreeNodes& it = host.Input.Items;
    for (int i = 0; i < it.Count(); ++i)
      if (it.Item(i)->Text().rfind(Prefix, 0) == 0) return it.Item(i)->Text();
    return {};
  }

  // ---- output trees ----
  static PGeoItem NewPoint(const std::string& Name, const std::string& Lat, const std::string& Lon,
                           const std::string& Ele, uint8_t SubKind) {
    auto* r = new TGeoItem;
    r->Name = Name;
    r->Kind = kPoint;
    r->SubKind = SubKind;
    r->Coord = {Lat, Lon, Ele};
    return r;
  }
  static TTreeNode* AddPointNode(TTreeNodes& Items, TTreeNode* Parent, PGeoItem r) {
    TTreeNode* n = Items.AddChild(Parent, r->Name);
    n->Data = r;
    n->ImageIndex = n->SelectedIndex = Parent ? 4 : 1;
    for (int k = 0; k < 3; ++k) {
      TTreeNode* d = Items.AddChild(n, "detail");
      d->Data = r;
      d->ImageIndex = d->SelectedIndex = k == 2 ? 8 : 7;
      d->Role = TNodeRole::DetailLine;
    }
    if (Parent && Parent->Data) {
      if (!Parent->Data->Children) Parent->Data->Children.emplace();
      Parent->Data->Children->push_back(r);
    }
    return n;
  }
  PGeoItem AddOutWaypoint(const std::string& Name, const std::string& Lat, const std::string& Lon,
                          const std::string& Ele = "0") {
    PGeoItem r = NewPoint(Name, Lat, Lon, Ele, skWaypoint);
    AddPointNode(host.Waypoints.Items, nullptr, r);
    return r;
  }
  TTreeNode* AddOutContainer(TTreeNodes& Items, TTreeNode* Parent, const std::string& Name,
                             uint8_t SubKind, int Image) {
    auto* r = new TGeoItem;
    r->Name = Name;
    r->Kind = kContainer;
    r->SubKind = SubKind;
    TTreeNode* n = Items.AddChild(Parent, Name);
    n->Data = r;
    n->ImageIndex = n->SelectedIndex = Image;
    if (Parent && Parent->Data) {
      if (!Parent->Data->Children) Parent->Data->Children.emplace();
      Parent->Data->Children->push_back(r);
    }
    return n;
  }
  TTreeNode* AddOutRoute(const std::string& Name) {
    return AddOutContainer(host.Routes.Items, nullptr, Name, skRoute, 2);
  }
  PGeoItem AddOutRoutePoint(TTreeNode* Route, const std::string& Name, const std::string& Lat,
                            const std::string& Lon, const std::string& Ele = "0") {
    PGeoItem r = NewPoint(Name, Lat, Lon, Ele, skRoutePoint);
    AddPointNode(host.Routes.Items, Route, r);
    return r;
  }
  TTreeNode* AddOutTrack(const std::string& Name) {
    return AddOutContainer(host.Tracks.Items, nullptr, Name, skTrack, 3);
  }
  TTreeNode* AddOutSegment(TTreeNode* Track, const std::string& Name) {
    return AddOutContainer(host.Tracks.Items, Track, Name, skSegment, 5);
  }
  PGeoItem AddOutTrackPoint(TTreeNode* Segment, const std::string& Name, const std::string& Lat,
                            const std::string& Lon, const std::string& Ele = "0") {
    PGeoItem r = NewPoint(Name, Lat, Lon, Ele, skTrackPoint);
    AddPointNode(host.Tracks.Items, Segment, r);
    return r;
  }

  // Runs a writer the way the save command does: a data module with the output document
  // built from the three output trees.
  static int Save(const std::function<int()>& Writer) {
    TGeoXmlMod m;
    GeoXmlMod = &m;
    m.NewDocument();
    m.BuildOutputDocument();
    struct Done {
      TGeoXmlMod& m;
      ~Done() {
        m.CloseDocument();
        GeoXmlMod = nullptr;
      }
    } done{m};
    return Writer();
  }
};
