// Test helpers for readers and writers: a fixture with headless trees that are emptied
// (records disposed of) after each test, a view of what a read put into the input tree, and
// the way a save goes: copies of records in the output trees, the output document, a writer.
#pragma once
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "document/geoxml.h"
#include "document/headlesshost.h"
#include "formats/frame.h"
#include "headlesstest.h"

namespace gpxfixture {

// Waypoints, routes and tracks that the input tree shows, in tree order (the records stay
// owned by the tree).
inline TOutDocument InputRecords(TTreeView& Input) {
  TOutDocument doc;
  TTreeNode* root = Input.Items.GetFirstNode();
  if (!root) return doc;
  doc.Valid = true;
  auto children = [](TTreeNode* n, auto&& fn) {
    for (TTreeNode* c = n->getFirstChild(); c; c = c->GetNextSibling())
      if (c->Data && c->ImageIndex != 7 && c->ImageIndex != 8) fn(c);
  };
  children(root, [&](TTreeNode* group) {
    if (group->Data->Kind != kContainer || group->Data->SubKind != skFolder) return;
    children(group, [&](TTreeNode* n) {
      PGeoItem r = n->Data;
      if (r->Kind == kPoint && r->SubKind == skWaypoint) {
        doc.Waypoints.push_back(r);
      } else if (r->Kind == kContainer && r->SubKind == skRoute) {
        TOutRoute rt{r, {}};
        children(n, [&](TTreeNode* p) { rt.Points.push_back(p->Data); });
        doc.Routes.push_back(std::move(rt));
      } else if (r->Kind == kContainer && r->SubKind == skTrack) {
        TOutTrack tk{r, {}};
        children(n, [&](TTreeNode* s) {
          TOutSegment seg{s->Data, {}};
          children(s, [&](TTreeNode* p) { seg.Points.push_back(p->Data); });
          tk.Segments.push_back(std::move(seg));
        });
        doc.Tracks.push_back(std::move(tk));
      }
    });
  });
  return doc;
}

// Gives every test its own headless trees and disposes of every record they hold afterwards.
class FormatTest : public HeadlessTreeTest {
 protected:

  TOutDocument Input() { return InputRecords(host.Input); }

  // What the three output trees hold, in tree order.
  TOutDocument Output() {
    TOutDocument doc;
    doc.Valid = true;
    auto each = [](TTreeNode* first, auto&& fn) {
      for (TTreeNode* n = first; n; n = n->GetNextSibling())
        if (n->Data) fn(n);
    };
    each(host.Waypoints.Items.GetFirstNode(), [&](TTreeNode* n) { doc.Waypoints.push_back(n->Data); });
    each(host.Routes.Items.GetFirstNode(), [&](TTreeNode* n) {
      TOutRoute r{n->Data, {}};
      each(n->getFirstChild(), [&](TTreeNode* p) { r.Points.push_back(p->Data); });
      doc.Routes.push_back(std::move(r));
    });
    each(host.Tracks.Items.GetFirstNode(), [&](TTreeNode* n) {
      TOutTrack t{n->Data, {}};
      each(n->getFirstChild(), [&](TTreeNode* s) {
        TOutSegment seg{s->Data, {}};
        each(s->getFirstChild(), [&](TTreeNode* p) { seg.Points.push_back(p->Data); });
        t.Segments.push_back(std::move(seg));
      });
      doc.Tracks.push_back(std::move(t));
    });
    return doc;
  }

  // A copy of a record, its member list emptied (the copy's members are filled by the caller).
  static PGeoItem Copy(const TGeoItem* r) {
    auto* c = new TGeoItem(*r);
    c->Claimed = false;
    c->OnMap = false;
    if (c->Children) c->Children->clear();
    return c;
  }

  // Puts copies of everything the input tree shows into the output trees, as the copy
  // commands do: waypoints, routes with their points, tracks with segments and points.
  void CopyInputToOutput() {
    TOutDocument in = Input();
    for (PGeoItem w : in.Waypoints) host.Waypoints.Items.AddChild(nullptr, w->Name)->Data = Copy(w);
    for (const TOutRoute& r : in.Routes) {
      TTreeNode* rn = host.Routes.Items.AddChild(nullptr, r.Route->Name);
      rn->Data = Copy(r.Route);
      for (PGeoItem p : r.Points) {
        PGeoItem c = Copy(p);
        host.Routes.Items.AddChild(rn, p->Name)->Data = c;
        rn->Data->Children->push_back(c);
      }
    }
    for (const TOutTrack& t : in.Tracks) {
      TTreeNode* tn = host.Tracks.Items.AddChild(nullptr, t.Track->Name);
      tn->Data = Copy(t.Track);
      for (const TOutSegment& s : t.Segments) {
        TTreeNode* sn = host.Tracks.Items.AddChild(tn, s.Segment->Name);
        sn->Data = Copy(s.Segment);
        tn->Data->Children->push_back(sn->Data);
        for (PGeoItem p : s.Points) {
          PGeoItem c = Copy(p);
          host.Tracks.Items.AddChild(sn, p->Name)->Data = c;
          sn->Data->Children->push_back(c);
        }
      }
    }
  }

  // The save path: a data module, the output document from the output trees, the writer.
  template <typename Writer>
  auto Save(Writer&& Write) {
    TGeoXmlMod m;
    GeoXmlMod = &m;
    struct Unset {
      ~Unset() { GeoXmlMod = nullptr; }
    } unset;
    m.NewDocument();
    m.BuildOutputDocument();
    auto rc = Write();
    m.CloseDocument();
    return rc;
  }
};

}  // namespace gpxfixture
