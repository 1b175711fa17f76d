// Shared fixture for reader and writer tests: headless trees, a look at what a reader loaded
// into the input tree, and output trees built straight from records for the writers.
#pragma once
#include <gtest/gtest.h>

#include <cstdio>

#include <functional>
#include <string>
#include <vector>

#include "document/geoxml.h"
#include "document/iso8601.h"
#include "document/headlesshost.h"
#include "document/thsrvc.h"
#include "formats/frame.h"
#include "platform/treenodes.h"
#include "headlesstest.h"
#include "testutil.h"

class BinFormatTest : public HeadlessTreeTest {
 protected:
  void SetUp() override {
    HeadlessTreeTest::SetUp();
    FileInfo = CreationFileInfo();
  }

  // A time as "yyyy-mm-dd hh:nn:ss" (with ".zzz" milliseconds when WithMs), or "invalid".
  static std::string DateText(const TIsoDateTime& t, bool WithMs = true) {
    int y, mo, d, h, mi, s, ms;
    if (!t.Valid || !DecodeDateTime(t.DateTime, y, mo, d, h, mi, s, ms)) return "invalid";
    char b[48];
    std::snprintf(b, sizeof b, "%04d-%02d-%02d %02d:%02d:%02d", y, mo, d, h, mi, s);
    std::string r = b;
    if (WithMs) {
      std::snprintf(b, sizeof b, ".%03d", ms);
      r += b;
    }
    return r;
  }
  static double Date(int y, int mo, int d, int h = 0, int mi = 0, int s = 0) {
    double a, b;
    EXPECT_TRUE(TryEncodeDate(y, mo, d, a));
    EXPECT_TRUE(TryEncodeTime(h, mi, s, 0, b));
    return a + b;
  }

  void ClearOutput() {
    ClearOutputTrees();
  }

  // ---- the input tree ----
  // Records of the input tree's item nodes in display order (detail lines left out).
  std::vector<PGeoItem> InputItems() {
    std::vector<PGeoItem> r;
    TTreeNodes& it = host.Input.Items;
    for (int i = 0; i < it.Count(); ++i) {
      TTreeNode* n = it.Item(i);
      if (n->Data && n->ImageIndex != 7 && n->ImageIndex != 8) r.push_back(n->Data);
    }
    return r;
  }
  std::vector<PGeoItem> Input(uint8_t Kind, uint8_t SubKind) {
    std::vector<PGeoItem> r;
    for (PGeoItem p : InputItems())
      if (p->Kind == Kind && p->SubKind == SubKind) r.push_back(p);
    return r;
  }
  std::vector<PGeoItem> InputWaypoints() { return Input(kPoint, skWaypoint); }
  std::vector<PGeoItem> InputRoutePoints() { return Input(kPoint, skRoutePoint); }
  std::vector<PGeoItem> InputTrackPoints() { return Input(kPoint, skTrackPoint); }
  std::string InputRootText() {
    return host.Input.Items.Count() ? host.Input.Items.Item(0)->Text() : std::string();
  }

  // ---- output trees ----
  static TGeoItem Point(std::string Name, std::string Lat, std::string Lon, std::string Ele = "0",
                        TIsoDateTime Time = {}) {
    TGeoItem r;
    r.Kind = kPoint;
    r.SubKind = skWaypoint;
    r.Name = std::move(Name);
    r.Coord = {std::move(Lat), std::move(Lon), std::move(Ele)};
    r.Time = Time;
    return r;
  }
  TTreeNode* Node(TTreeNodes& Items, TTreeNode* Parent, const TGeoItem& Rec) {
    TTreeNode* n = Items.AddChild(Parent, Rec.Name);
    n->Data = new TGeoItem(Rec);
    return n;
  }
  PGeoItem OutWaypoint(const TGeoItem& Rec) { return Node(host.Waypoints.Items, nullptr, Rec)->Data; }
  TTreeNode* OutRoute(const std::string& Name, const std::vector<TGeoItem>& Points) {
    TGeoItem r;
    r.SubKind = skRoute;
    r.Name = Name;
    TTreeNode* n = Node(host.Routes.Items, nullptr, r);
    for (const TGeoItem& p : Points) Node(host.Routes.Items, n, p);
    return n;
  }
  TTreeNode* OutTrack(const std::string& Name, const std::vector<std::vector<TGeoItem>>& Segments) {
    TGeoItem t;
    t.SubKind = skTrack;
    t.Name = Name;
    TTreeNode* n = Node(host.Tracks.Items, nullptr, t);
    int k = 0;
    for (const auto& seg : Segments) {
      TGeoItem s;
      s.SubKind = skSegment;
      s.Name = "Segment " + std::to_string(++k);
      TTreeNode* sn = Node(host.Tracks.Items, n, s);
      for (const TGeoItem& p : seg) Node(host.Tracks.Items, sn, p);
    }
    return n;
  }
  // Builds the output document from the three trees, as the save command does, and calls
  // the writer inside it.
  int Save(const std::function<int()>& Writer) {
    TGeoXmlMod m;
    GeoXmlMod = &m;
    struct Reset {
      ~Reset() { GeoXmlMod = nullptr; }
    } reset;
    m.NewDocument();
    m.BuildOutputDocument();
    return Writer();
  }
};
