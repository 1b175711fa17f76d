// The fixture of the reader and writer tests: headless trees emptied after each test, a look
// at what a read put into the input tree, output lists filled by the program's own copy
// rules, and a save that hands a writer the output document and the target's name.
#pragma once
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

#include "document/geoxml.h"
#include "document/headlesshost.h"
#include "document/iso8601.h"
#include "document/outdoc.h"
#include "document/thsrvc.h"
#include "formats/frame.h"
#include "headlesstest.h"
#include "platform/treenodes.h"
#include "testutil.h"
#include "ui/copyrules.h"

// A point as a test states it; the copy rules make the output record from it.
struct TPt {
  std::string Name;
  std::string Lat;
  std::string Lon;
  std::string Ele = "0";
  TIsoDateTime Time{};
  std::string Description{};
};

// One line of a line format and the point it gives; an empty Name: the line is skipped.
struct TLineCase {
  std::string Line;
  std::string Name, Lat, Lon;
};

// Waypoints, routes and tracks that an input tree shows, in tree order (the records stay
// owned by the tree).
inline TOutDocument InputDocumentOf(const TTreeView& Input) {
  TOutDocument doc;
  TTreeNode* root = Input.Items.GetFirstNode();
  if (!root) return doc;
  doc.Valid = true;
  auto children = [](TTreeNode* n, auto&& fn) {
    for (TTreeNode* c = n->getFirstChild(); c; c = c->GetNextSibling())
      if (c->OwnedData()) fn(c);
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

class FormatFixture : public HeadlessTreeTest {
 protected:
  ScratchDir dir;

  void SetUp() override {
    HeadlessTreeTest::SetUp();
    FileInfo = CreationFileInfo();
  }

  static TPt Point(std::string Name, std::string Lat, std::string Lon, std::string Ele = "0",
                   TIsoDateTime Time = {}) {
    return TPt{std::move(Name), std::move(Lat), std::move(Lon), std::move(Ele), Time, {}};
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

  // ---- the input tree ----

  void ClearInput() { TGeoXmlMod::ClearInputTree(); }
  // Records of the input tree's item nodes in display order (detail lines left out).
  std::vector<PGeoItem> InputItems() const {
    std::vector<PGeoItem> r;
    const TTreeNodes& it = host.Input.Items;
    for (int i = 0; i < it.Count(); ++i) {
      TTreeNode* n = it.Item(i);
      if (n->OwnedData()) r.push_back(n->Data);
    }
    return r;
  }
  std::vector<PGeoItem> Input(uint8_t Kind, uint8_t SubKind) const {
    std::vector<PGeoItem> r;
    for (PGeoItem p : InputItems())
      if (p->Kind == Kind && p->SubKind == SubKind) r.push_back(p);
    return r;
  }
  std::vector<PGeoItem> InputWaypoints() const { return Input(kPoint, skWaypoint); }
  std::vector<PGeoItem> InputRoutePoints() const { return Input(kPoint, skRoutePoint); }
  std::vector<PGeoItem> InputTrackPoints() const { return Input(kPoint, skTrackPoint); }
  // Every point record of the input tree, in display order.
  std::vector<PGeoItem> InputPoints() const {
    std::vector<PGeoItem> r;
    for (PGeoItem p : InputItems())
      if (p->Kind == kPoint) r.push_back(p);
    return r;
  }
  std::vector<std::string> InputNames() const {
    std::vector<std::string> r;
    for (PGeoItem p : InputPoints()) r.push_back(p->Name);
    return r;
  }
  // The first input record with that name, or nullptr.
  PGeoItem InputItem(const std::string& Name) const {
    for (PGeoItem r : InputItems())
      if (r->Name == Name) return r;
    return nullptr;
  }
  std::string InputRootText() const {
    return host.Input.Items.Count() ? host.Input.Items.Item(0)->Text() : std::string();
  }
  // The texts of the input tree's nodes, one per node.
  std::vector<std::string> InputTexts() const {
    std::vector<std::string> r;
    for (int i = 0; i < host.Input.Items.Count(); ++i) r.push_back(host.Input.Items.Item(i)->Text());
    return r;
  }
  // The texts of the nodes of one level.
  std::vector<std::string> InputTexts(int Level) const {
    std::vector<std::string> r;
    const TTreeNodes& it = host.Input.Items;
    for (int i = 0; i < it.Count(); ++i)
      if (it.Item(i)->Level() == Level) r.push_back(it.Item(i)->Text());
    return r;
  }
  // The input tree as indented "text [image]" lines, without the detail lines of points
  // and without the "File information" branch.
  std::vector<std::string> Outline() const {
    std::vector<std::string> r;
    const TTreeNodes& it = host.Input.Items;
    int skipBelow = -1;
    for (int i = 0; i < it.Count(); ++i) {
      TTreeNode* n = it.Item(i);
      if (skipBelow >= 0 && n->Level() > skipBelow) continue;
      skipBelow = -1;
      if (n->ImageIndex == 9) {
        skipBelow = n->Level();
        continue;
      }
      if (n->Role == TNodeRole::DetailLine) continue;
      r.push_back(std::string(static_cast<size_t>(n->Level()) * 2, ' ') + n->Text() + " [" +
                  std::to_string(n->ImageIndex) + "]");
    }
    return r;
  }
  // The text of the input tree's "File information" line that starts with Prefix.
  std::string FileInfoLine(const std::string& Prefix) const {
    const TTreeNodes& it = host.Input.Items;
    for (int i = 0; i < it.Count(); ++i)
      if (it.Item(i)->Text().rfind(Prefix, 0) == 0) return it.Item(i)->Text();
    return {};
  }
  // Waypoints, routes and tracks that the input tree shows, in tree order.
  TOutDocument InputDocument() const { return InputDocumentOf(host.Input); }

  // ---- the output lists, filled by the copy rules ----

  TCopyRules Rules() { return TCopyRules(host); }

  // Every waypoint, route and track of the input tree into its own list, one "Add this
  // item" each.
  void CopyInputToOutput() {
    TCopyRules rules(host);
    TTreeNode* root = host.Input.Items.GetFirstNode();
    if (!root) return;
    for (TTreeNode* g = root->getFirstChild(); g; g = g->GetNextSibling()) {
      if (!g->Data || g->Data->Kind != kContainer || g->Data->SubKind != skFolder) continue;
      for (TTreeNode* n = g->getFirstChild(); n; n = n->GetNextSibling()) {
        const TGeoItem* r = n->Data;
        if (!r) continue;
        if (r->Kind == kPoint && r->SubKind == skWaypoint) rules.AddItem(n, 1);
        if (r->Kind == kContainer && r->SubKind == skRoute) rules.AddItem(n, 2);
        if (r->Kind == kContainer && r->SubKind == skTrack) rules.AddItem(n, 3);
      }
    }
  }
  static TGeoItem Source(const TPt& P, uint8_t SubKind) {
    TGeoItem r;
    r.Kind = kPoint;
    r.SubKind = SubKind;
    r.Name = P.Name;
    r.Description = P.Description;
    r.Coord = {P.Lat, P.Lon, P.Ele};
    r.Time = P.Time;
    return r;
  }
  static TGeoItem Container(const std::string& Name, uint8_t SubKind) {
    TGeoItem r;
    r.Kind = kContainer;
    r.SubKind = SubKind;
    r.Name = Name;
    return r;
  }
  PGeoItem OutWaypoint(const TPt& P) {
    TGeoItem src = Source(P, skWaypoint);
    return Rules().AddOutputPoint(nullptr, &src, 1)->Data;
  }
  TTreeNode* OutRoute(const std::string& Name, const std::vector<TPt>& Points = {}) {
    TGeoItem src = Container(Name, skRoute);
    TTreeNode* n = Rules().AddOutputRoute(&src);
    for (const TPt& p : Points) OutRoutePoint(n, p);
    return n;
  }
  PGeoItem OutRoutePoint(TTreeNode* Route, const TPt& P) {
    TGeoItem src = Source(P, skRoutePoint);
    return Rules().AddOutputPoint(Route, &src, 2)->Data;
  }
  // A track with one segment per list of points.
  TTreeNode* OutTrack(const std::string& Name, const std::vector<std::vector<TPt>>& Segments = {}) {
    TGeoItem src = Container(Name, skTrack);
    TTreeNode* n = Rules().AddOutputTrack(&src);
    int k = 0;
    for (const auto& seg : Segments) {
      TTreeNode* s = OutSegment(n, "Segment " + std::to_string(++k));
      for (const TPt& p : seg) OutTrackPoint(s, p);
    }
    return n;
  }
  TTreeNode* OutSegment(TTreeNode* Track, const std::string& Name) {
    TGeoItem src = Container(Name, skSegment);
    return Rules().AddOutputSegment(Track, &src);
  }
  PGeoItem OutTrackPoint(TTreeNode* Segment, const TPt& P) {
    TGeoItem src = Source(P, skTrackPoint);
    return Rules().AddOutputPoint(Segment, &src, 3)->Data;
  }
  // The records of a route's or segment's points, in order.
  static std::vector<PGeoItem> PointsOf(const TTreeNode* Node) {
    std::vector<PGeoItem> r;
    for (TTreeNode* c = Node->getFirstChild(); c; c = c->GetNextSibling()) r.push_back(c->Data);
    return r;
  }
  void ClearOutput() { ClearOutputTrees(); }

  // ---- saving ----

  // The output document of the three output lists, as the save command builds it.
  TOutDocument Output() const {
    return BuildOutputDocument(host.Waypoints.Items, host.Routes.Items, host.Tracks.Items);
  }
  // Runs a writer over the output document with Path as the target's name and puts what it
  // made at Path (nothing when it made no file).
  template <typename Writer, typename... Args>
  auto Save(const std::string& Path, Writer&& Write, Args&&... Extra) {
    const TOutDocument doc = Output();
    TOutFile file(Path);
    auto rc = Write(doc, file, std::forward<Args>(Extra)...);
    if (file.Made()) WriteFileBytes(Path, file.Bytes());
    return rc;
  }
  // Runs a writer over Doc into the file at Path through its descriptor, as the save command
  // does, instead of in memory; what the file then holds.
  template <typename Writer>
  static std::string WriteThroughDescriptor(const std::string& Path, const TOutDocument& Doc, Writer&& Write) {
    const int fd = ::open(Path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    EXPECT_GE(fd, 0) << Path;
    {
      TOutFile file(Path, fd);
      Write(Doc, file);
      EXPECT_TRUE(file.Flush()) << Path;
    }
    ::close(fd);
    return ReadFileBytes(Path);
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
      std::vector<PGeoItem> p = InputPoints();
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
