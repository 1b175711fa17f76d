// Test fixture for readers and writers: headless trees, output items built directly in the
// three output trees (as the copy commands leave them), a save through the output document,
// and a look at what a read put in the input tree.
#pragma once
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "document/geoxml.h"
#include "document/headlesshost.h"
#include "formats/frame.h"
#include "headlesstest.h"
#include "testutil.h"

namespace linefixture {

struct TPt {
  std::string Name;
  std::string Lat;
  std::string Lon;
  std::string Ele = "0";
};

// One line of a line format and the point it gives; an empty Name: the line is skipped.
struct TLineCase {
  std::string Line;
  std::string Name, Lat, Lon;
};

class FormatTest : public HeadlessTreeTest {
 protected:
  ScratchDir dir;

  // A point node with its record and the three detail lines, as the output lists hold them.
  PGeoItem AddPoint(TTreeNodes& Items, TTreeNode* Parent, const TPt& P, uint8_t SubKind) {
    auto* r = new TGeoItem;
    r->Kind = kPoint;
    r->SubKind = SubKind;
    r->Name = P.Name;
    r->Coord = {P.Lat, P.Lon, P.Ele};
    TTreeNode* n = Items.AddChild(Parent, P.Name);
    n->Data = r;
    n->ImageIndex = 1;
    for (int k = 0; k < 3; ++k) {
      TTreeNode* d = Items.AddChild(n, "detail");
      d->Data = r;
      d->ImageIndex = k == 2 ? 8 : 7;
      d->Role = TNodeRole::DetailLine;
    }
    return r;
  }
  PGeoItem OutWaypoint(const TPt& P) { return AddPoint(host.Waypoints.Items, nullptr, P, skWaypoint); }
  std::vector<PGeoItem> OutRoute(const std::string& Name, const std::vector<TPt>& Points) {
    auto* r = new TGeoItem;
    r->SubKind = skRoute;
    r->Name = Name;
    r->Children.emplace();
    TTreeNode* n = host.Routes.Items.AddChild(nullptr, Name);
    n->Data = r;
    n->ImageIndex = 2;
    std::vector<PGeoItem> made;
    for (const TPt& p : Points) made.push_back(AddPoint(host.Routes.Items, n, p, skRoutePoint));
    *r->Children = made;
    return made;
  }
  std::vector<PGeoItem> OutTrack(const std::string& Name, const std::vector<TPt>& Points) {
    auto* t = new TGeoItem;
    t->SubKind = skTrack;
    t->Name = Name;
    t->Children.emplace();
    TTreeNode* n = host.Tracks.Items.AddChild(nullptr, Name);
    n->Data = t;
    n->ImageIndex = 3;
    auto* s = new TGeoItem;
    s->SubKind = skSegment;
    s->Children.emplace();
    TTreeNode* sn = host.Tracks.Items.AddChild(n, "segment");
    sn->Data = s;
    sn->ImageIndex = 5;
    t->Children->push_back(s);
    std::vector<PGeoItem> made;
    for (const TPt& p : Points) made.push_back(AddPoint(host.Tracks.Items, sn, p, skTrackPoint));
    *s->Children = made;
    return made;
  }

  // Saves the output lists the way the save command does.
  template <typename Writer>
  int Save(Writer&& W, const std::string& Path) {
    TGeoXmlMod m;
    GeoXmlMod = &m;
    struct Reset {
      ~Reset() { GeoXmlMod = nullptr; }
    } reset;
    m.NewDocument();
    m.BuildOutputDocument();
    int rc = W(Path);
    m.CloseDocument();
    return rc;
  }

  // Records of the points in the input tree, in display order.
  std::vector<TGeoItem*> InputPoints() const {
    std::vector<TGeoItem*> r;
    const TTreeNodes& it = host.Input.Items;
    for (int i = 0; i < it.Count(); ++i) {
      TTreeNode* n = it.Item(i);
      if (n->ImageIndex != 7 && n->ImageIndex != 8 && n->Data && n->Data->Kind == kPoint) r.push_back(n->Data);
    }
    return r;
  }
  std::vector<std::string> InputNames() const {
    std::vector<std::string> r;
    for (TGeoItem* p : InputPoints()) r.push_back(p->Name);
    return r;
  }
  // Reads each case's line between two good lines named "first" and "last" (the last one
  // ended by a lone LF), with blank lines around, and checks the point it gives.
  template <typename Reader>
  void CheckLineCases(Reader&& Read, const std::string& Ext, const std::string& First, const std::string& Last,
                      const std::vector<TLineCase>& Cases) {
    const std::string path = dir.file("cases." + Ext);
    for (const TLineCase& c : Cases) {
      WriteFileBytes(path, First + "\r\n" + c.Line + "\r\n\r\n \t \r\n" + Last + "\n");
      ASSERT_EQ(Read(path), rrOk) << c.Line;
      std::vector<TGeoItem*> p = InputPoints();
      if (c.Name.empty()) {
        EXPECT_EQ(InputNames(), (std::vector<std::string>{"first", "last"})) << c.Line;
        continue;
      }
      ASSERT_EQ(p.size(), 3u) << c.Line;
      EXPECT_EQ(p[1]->Name, c.Name) << c.Line;
      EXPECT_EQ(p[1]->Coord.Lat, c.Lat) << c.Line;
      EXPECT_EQ(p[1]->Coord.Lon, c.Lon) << c.Line;
      EXPECT_EQ(p[1]->Coord.Ele, "0") << c.Line;
    }
  }

  // Texts of the top-level branch nodes of the document (groups and their items).
  std::vector<std::string> InputTexts(int Level) const {
    std::vector<std::string> r;
    const TTreeNodes& it = host.Input.Items;
    for (int i = 0; i < it.Count(); ++i)
      if (it.Item(i)->Level() == Level) r.push_back(it.Item(i)->Text());
    return r;
  }
};

}  // namespace linefixture
