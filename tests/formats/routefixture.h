// Test fixture for readers and writers: clean headless trees, the waypoints a read loaded,
// output waypoints made directly from records, and a writer run over the output trees.
#pragma once
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "document/geoxml.h"
#include "document/headlesshost.h"
#include "formats/frame.h"
#include "headlesstest.h"
#include "testutil.h"

class RouteFixture : public HeadlessTreeTest {
 protected:
  ScratchDir dir;

  void ClearInput() { TGeoXmlMod::ClearInputTree(); }
  // The point records of the input tree, in tree order (detail lines not counted twice).
  std::vector<PGeoItem> InputPoints() {
    std::vector<PGeoItem> r;
    TTreeNodes& it = host.Input.Items;
    for (int i = 0; i < it.Count(); ++i) {
      TTreeNode* n = it.Item(i);
      if (n->Data && n->ImageIndex != 7 && n->ImageIndex != 8 && n->Data->Kind == kPoint)
        r.push_back(n->Data);
    }
    return r;
  }
  // The texts of the input tree's nodes, one per node.
  std::vector<std::string> InputTexts() {
    std::vector<std::string> r;
    for (int i = 0; i < host.Input.Items.Count(); ++i) r.push_back(host.Input.Items.Item(i)->Text());
    return r;
  }

  // A waypoint in the output list, owned by its node.
  PGeoItem AddOutputWaypoint(const std::string& Name, const std::string& Lat, const std::string& Lon) {
    TTreeNodes& it = host.Waypoints.Items;
    TTreeNode* n = it.AddChild(nullptr, Name);
    auto* r = new TGeoItem;
    r->Kind = kPoint;
    r->SubKind = skWaypoint;
    r->Name = Name;
    r->Coord = {Lat, Lon, "0"};
    n->Data = r;
    n->ImageIndex = 1;
    for (int k = 0; k < 3; ++k) {
      TTreeNode* d = it.AddChild(n, "detail");
      d->Data = r;
      d->ImageIndex = k == 2 ? 8 : 7;
      d->Role = TNodeRole::DetailLine;
    }
    return r;
  }
  // Copies the input tree's points into the output waypoints list.
  void CopyInputToOutput() {
    for (PGeoItem p : InputPoints()) AddOutputWaypoint(p->Name, p->Coord.Lat, p->Coord.Lon);
  }
  void ClearOutput() {
    TTreeNodes& it = host.Waypoints.Items;
    for (int i = 0; i < it.Count(); ++i)
      if (it.Item(i)->ImageIndex != 7 && it.Item(i)->ImageIndex != 8) delete it.Item(i)->Data;
    it.Clear();
  }

  // Runs a writer over the document built from the output trees, as the save command does.
  int WriteOutput(const std::function<int()>& Writer) {
    TGeoXmlMod m;
    GeoXmlMod = &m;
    m.NewDocument();
    m.BuildOutputDocument();
    int rc = Writer();
    m.CloseDocument();
    GeoXmlMod = nullptr;
    return rc;
  }
};

// Little-endian byte building for binary fixtures.
struct Bytes {
  std::string b;
  Bytes& u8(uint8_t v) { b.push_back(static_cast<char>(v)); return *this; }
  Bytes& i16(int16_t v) { for (int i = 0; i < 2; ++i) u8(static_cast<uint8_t>(static_cast<uint16_t>(v) >> (8 * i))); return *this; }
  Bytes& i32(int32_t v) { for (int i = 0; i < 4; ++i) u8(static_cast<uint8_t>(static_cast<uint32_t>(v) >> (8 * i))); return *this; }
  Bytes& raw(std::string_view s) { b.append(s); return *this; }
  Bytes& zeros(size_t n) { b.append(n, '\0'); return *this; }
  Bytes& bstr(std::string_view s) { u8(static_cast<uint8_t>(s.size())); return raw(s); }
  Bytes& text16(std::string_view s) { i16(static_cast<int16_t>(s.size())); return raw(s); }
  Bytes& add(const Bytes& o) { b += o.b; return *this; }
  size_t size() const { return b.size(); }
};
