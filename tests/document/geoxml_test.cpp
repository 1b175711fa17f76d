/*
 * Tests how reader output becomes the input tree and how the three lists become an output
 * document. GeoXmlTest renders the input tree as indented text lines, so whole trees compare as
 * string vectors. RunReader runs a reader body against a scratch file, after which the loader adds
 * detail lines under points and a file-information block. Direct TGeoXmlMod and TGeoShape tests
 * cover shapes no reader builds, element order across interleaved adds, and reparsing.
 * TFailingHost throws from the Nth tree request, so every failure point of a load can be checked
 * for leftover or freed records.
 */
#include "document/geoxml.h"
#include "document/outdoc.h"

#include <gtest/gtest.h>

#include <functional>

#include "document/headlesshost.h"
#include "formats/frame.h"
#include "headlesstest.h"
#include "testutil.h"

namespace {

// Gives every test clean headless trees and disposes of what they hold afterwards.
class GeoXmlTest : public HeadlessTreeTest {
 protected:
  // Each line is two spaces per level, the node text, then the image index in brackets: a level-2
  // node A with image 1 becomes "    A [1]".
  std::vector<std::string> Lines() {
    std::vector<std::string> r;
    TTreeNodes& it = host.Input.Items;
    for (int i = 0; i < it.Count(); ++i) {
      TTreeNode* n = it.Item(i);
      r.push_back(std::string(static_cast<size_t>(n->Level()) * 2, ' ') + n->Text() + " [" +
                  std::to_string(n->ImageIndex) + "]");
    }
    return r;
  }
};

}  // namespace

TEST_F(GeoXmlTest, OneWaypointLoadsWithDetailLinesAndFileInformation) {
  ScratchDir dir;
  WriteFileBytes(dir.file("a.txt"), "x");
  // The body records only a root, a waypoints group and one point; the detail lines and the file
  // information come from the loader.
  int rc = RunReader(dir.file("a.txt"), "Test format", [](TReaderContext& c) {
    c.MakeRoot();
    PGeoItem w = c.AddItem(c.Group("waypoints"), "wpt", kPoint, skWaypoint);
    w->Name = "A";
    w->Coord = {"1.5", "2.5", "0"};
    return rrOk;
  });
  ASSERT_EQ(rc, rrOk);
  std::vector<std::string> lines = Lines();
  // Root, group and waypoint give three lines, its Lat, Lon and Alt three more, and the
  // file-information header with its five entries six: 12 in all.
  ASSERT_EQ(lines.size(), 12u);
  EXPECT_EQ(lines[0], "GPS device [11]");
  EXPECT_EQ(lines[1], "  Waypoints [0]");
  EXPECT_EQ(lines[2], "    A [1]");
  EXPECT_EQ(lines[3], "      Lat: 1.5 [7]");
  EXPECT_EQ(lines[4], "      Lon: 2.5 [7]");
  EXPECT_EQ(lines[5], "      Alt: 0 [8]");
  EXPECT_EQ(lines[6], "  File information [9]");
  EXPECT_EQ(lines[7], "    Format: Test format [7]");
  EXPECT_EQ(lines[8], "    Internal type:  [7]");
  EXPECT_EQ(lines[9], "    Name: a.txt [7]");
  // Size and date depend on the file system and the clock, so only their start is checked, with
  // the date's image index taken from the end.
  EXPECT_EQ(lines[10].rfind("    Size: 1Bytes", 0), 0u) << lines[10];
  EXPECT_EQ(lines[11].rfind("    Date: ", 0), 0u);
  EXPECT_EQ(lines[11].substr(lines[11].size() - 3), "[8]");
}

TEST_F(GeoXmlTest, CountSuffixesAndNoname) {
  ScratchDir dir;
  WriteFileBytes(dir.file("a.txt"), "x");
  RunReader(dir.file("a.txt"), "T", [](TReaderContext& c) {
    c.MakeRoot("");
    TGeoNode routes = c.Group("routes");
    TGeoNode r1;
    // R1 gets one unnamed point, so it reads "R1 (1 point)" and the point "<noname>"; R2 has no
    // points and gets no suffix.
    c.AddItem(routes, "rte", kContainer, skRoute, &r1)->Name = "R1";
    c.AddItem(r1, "rtewpt", kPoint, skRoutePoint)->Name = "";
    TGeoNode r2;
    c.AddItem(routes, "rte", kContainer, skRoute, &r2)->Name = "R2";
    TGeoNode t;
    c.AddItem(c.Group("tracks"), "trk", kContainer, skTrack, &t)->Name = "T";
    TGeoNode s;
    c.AddItem(t, "trkseg", kContainer, skSegment, &s);
    // The second segment stays empty; only the first, with two points, is checked, and an unnamed
    // segment shows "noname" without brackets.
    c.AddItem(t, "trkseg", kContainer, skSegment);
    c.AddItem(s, "trkwpt", kPoint, skTrackPoint);
    c.AddItem(s, "trkwpt", kPoint, skTrackPoint);
    return rrOk;
  });
  // Indices follow the tree: 0 root, 1 routes group, 2 R1, 3 its point with details at 4 to 6, 7
  // R2, 8 tracks group, 9 T, 10 its first segment.
  std::vector<std::string> l = Lines();
  EXPECT_EQ(l[0], " [11]");  // a document record with an empty name stays empty
  EXPECT_EQ(l[2], "    R1 (1 point) [2]");
  EXPECT_EQ(l[3], "      <noname> [4]");
  EXPECT_EQ(l[7], "    R2 [2]");
  EXPECT_EQ(l[9], "    T (2 segments) [3]");
  EXPECT_EQ(l[10], "      noname (2 points) [5]");
}

// Documents a reader would not build, but the loader must still give a sensible tree for.
TEST_F(GeoXmlTest, LoaderShapesOfUnusualDocuments) {
  // Each case builds a shape directly through TGeoXmlMod, with no reader, and lists the expected
  // lines ahead of the file-information entries.
  struct Case {
    const char* what;
    std::function<void(TGeoXmlMod&)> build;
    std::vector<std::string> lines;
  };
  // Adds an element under parent with a fresh record; points get coordinates 1, 2, 3 so their
  // detail lines are known.
  auto item = [](TGeoXmlMod& m, TGeoNode parent, const char* element, uint8_t kind, uint8_t sub,
                 const char* name) {
    TGeoNode e = parent.AddChild(element);
    PGeoItem r = m.NewItem(kind, sub, name);
    if (kind == kPoint) r->Coord = {"1", "2", "3"};
    SetItem(e, r);
    return e;
  };
  const std::vector<std::string> info = {"File information [9]"};
  const Case cases[] = {
      {"a root not named document gets no node; its children stand at the top",
       [&](TGeoXmlMod& m) {
         TGeoNode g = item(m, TGeoNode(&m.Shape, m.Shape.MakeRoot("gpx")), "waypoints", kContainer, skFolder, "Waypoints");
         item(m, g, "wpt", kPoint, skWaypoint, "A");
       },
       {"Waypoints [0]", "  A [1]", "    Lat: 1 [7]", "    Lon: 2 [7]", "    Alt: 3 [8]",
        "  File information [9]"}},
      {"a document root without a record shows as Document",
       [&](TGeoXmlMod& m) {
         item(m, TGeoNode(&m.Shape, m.Shape.MakeRoot("document")), "ukn", kNoGeometry, skFolder, "U");
       },
       {"Document [10]", "  U [6]", "  File information [9]"}},
      {"nested documents take the document image, other folders the folder image",
       [&](TGeoXmlMod& m) {
         TGeoNode root(&m.Shape, m.Shape.MakeRoot("document"));
         SetItem(root, m.NewItem(kContainer, skFolder, "KML document"));
         TGeoNode inner = item(m, root, "document", kContainer, skFolder, "Inner");
         TGeoNode fol = item(m, inner, "fol", kContainer, skFolder, "F");
         item(m, fol, "ukn", kNoGeometry, skFolder, "");
       },
       {"KML document [10]", "  Inner [10]", "    F [0]", "      <noname> [6]", "  File information [9]"}},
      {"an element without a record gets no node and the walk goes on",
       [&](TGeoXmlMod& m) {
         TGeoNode root(&m.Shape, m.Shape.MakeRoot("document"));
         SetItem(root, m.NewItem(kContainer, skFolder, "GPS device"));
         TGeoNode g = item(m, root, "routes", kContainer, skFolder, "Routes");
         TGeoNode r = item(m, g, "rte", kContainer, skRoute, "R");
         r.AddChild("rtewpt");  // never given a record
         TGeoNode stray = r.AddChild("rtewpt");
         SetItem(stray, nullptr);  // names no record
       },
       {"GPS device [10]", "  Routes [0]", "    R [2]", "  File information [9]"}},
  };
  ScratchDir dir;
  WriteFileBytes(dir.file("a.txt"), "x");
  for (const Case& c : cases) {
    TGeoXmlMod m;
    // Each case installs its own module as GeoXmlMod; after the loop the global is reset so no
    // later test sees a pointer to a destroyed local.
    GeoXmlMod = &m;
    m.SetFileInfo(dir.file("a.txt"));
    m.Shape.New();
    c.build(m);
    // Set before loading so that document nodes in every case show image 10.
    m.DocImage = 10;
    m.LoadInputTree();
    std::vector<std::string> l = Lines();
    ASSERT_GE(l.size(), 5u) << c.what;
    // Dropping five lines keeps the "File information [9]" header, which is why each expected list
    // ends with it.
    l.resize(l.size() - 5);  // the five file-information lines
    EXPECT_EQ(l, c.lines) << c.what;
    // Clearing between cases lets each start from an empty input tree and disposes of what the
    // last load put there.
    TGeoXmlMod::ClearInputTree();
  }
  GeoXmlMod = nullptr;
}

// Readers add to a group made earlier after adding elsewhere (a waypoint after track points);
// each element's children stay in the order they were added, whatever came between.
TEST(GeoShape, ChildrenKeepTheirOrderAcrossInterleavedAdds) {
  TGeoShape shape;
  EXPECT_FALSE(shape.Active());
  // A shape is inactive until New and again after Close, which also empties it.
  shape.New();
  EXPECT_TRUE(shape.Active());
  TGeoNode root(&shape, shape.MakeRoot("document"));
  TGeoNode seg = root.AddChild("tracks").AddChild("trk").AddChild("trkseg");
  TGeoNode wpts = root.AddChild("waypoints");
  // Enough elements to fill more than one of the shape's blocks.
  std::vector<std::string> expected;
  // Indices divisible by three go to the waypoints and the rest to the segment: 13334 waypoints
  // and 26666 track points, interleaved.
  for (int i = 0; i < 40000; ++i) {
    (i % 3 ? seg : wpts).AddChild(i % 3 ? "trkwpt" : "wpt");
    if (i % 3) expected.push_back("trkwpt");
  }
  std::vector<std::string> names;
  for (TGeoNode c = seg.FirstChild(); c; c = c.NextSibling()) {
    names.emplace_back(c.NodeName());
    // Every child of the segment still names it as parent, however many waypoint adds came
    // between.
    ASSERT_EQ(c.ParentNode().Index(), seg.Index());
  }
  EXPECT_EQ(names, expected);
  EXPECT_EQ(root.FindNode("waypoints").Index(), wpts.Index());
  EXPECT_FALSE(root.FindNode("routes"));
  EXPECT_FALSE(root.ParentNode());
  EXPECT_FALSE(root.NextSibling());
  EXPECT_EQ(wpts.FirstChild().NodeName(), "wpt");
  // AddChild makes a bare element, which carries no record until SetItem.
  EXPECT_EQ(ItemOf(wpts.FirstChild()), nullptr);
  shape.Close();
  EXPECT_FALSE(shape.Active());
  EXPECT_EQ(shape.Count(), 0u);
}

// The node carries a record; a module whose shape was never made active must neither clear nor
// replace the tree, so the node stays.
TEST_F(GeoXmlTest, InactiveDocumentLeavesTheInputTreeAlone) {
  TTreeNode* n = host.Input.Items.AddChild(nullptr, "old");
  n->ImageIndex = 1;
  n->Data = new TGeoItem;
  TGeoXmlMod m;
  m.LoadInputTree();
  ASSERT_EQ(host.Input.Items.Count(), 1);
  EXPECT_EQ(host.Input.Items.Item(0)->Text(), "old");
}

TEST_F(GeoXmlTest, ClearingShowsWaitPanelAbove300NodesAndDisposesOnce) {
  // 300 and 301 bracket the threshold: no wait panel at 300, exactly one showing at 301.
  for (int nodes : {300, 301}) {
    host.WaitPanelShown = 0;
    // Points bring four nodes each (item + three detail lines); plain nodes fill up.
    TTreeNodes& it = host.Input.Items;
    int made = 0;
    // With 300 or 301 nodes, 75 points give 300 nodes; for 301 one plain node fills up the rest.
    while (made + 4 <= nodes) {
      TTreeNode* p = it.AddChild(nullptr, "p");
      p->ImageIndex = 1;
      auto* r = new TGeoItem;
      r->Kind = kPoint;
      p->Data = r;
      for (int k = 0; k < 3; ++k) {
        TTreeNode* d = it.AddChild(p, "d");
        d->ImageIndex = k == 2 ? 8 : 7;
        // The detail lines point at their point's record, so clearing must dispose of each record
        // once even though four nodes hold it.
        d->Data = r;
        d->Role = TNodeRole::DetailLine;
      }
      made += 4;
    }
    while (made < nodes) {
      it.AddChild(nullptr, "x");
      ++made;
    }
    ASSERT_EQ(it.Count(), nodes);
    TGeoXmlMod::ClearInputTree();
    EXPECT_EQ(it.Count(), 0);
    EXPECT_EQ(host.WaitPanelShown, nodes > 300 ? 1 : 0) << nodes;
    // Busy must be off again once clearing returns.
    EXPECT_FALSE(host.Busy);
  }
}

TEST_F(GeoXmlTest, FailedReadFreesItsRecordsAndKeepsTheTree) {
  ScratchDir dir;
  WriteFileBytes(dir.file("a.txt"), "x");
  // The first read loads "keep" as Item(2), after the root and the waypoints group.
  RunReader(dir.file("a.txt"), "T", [](TReaderContext& c) {
    c.MakeRoot();
    c.AddItem(c.Group("waypoints"), "wpt", kPoint, skWaypoint)->Name = "keep";
    return rrOk;
  });
  const int before = host.Input.Items.Count();
  // A reader returning rrInvalidFile and one that throws both add a waypoint first; neither may
  // leave it behind, nor change the tree or FileInfo of the good read.
  EXPECT_EQ(RunReader(dir.file("a.txt"), "T", [](TReaderContext& c) {
              c.MakeRoot();
              c.AddItem(c.Group("waypoints"), "wpt", kPoint, skWaypoint);
              return rrInvalidFile;
            }),
            rrInvalidFile);
  EXPECT_THROW(RunReader(dir.file("a.txt"), "T",
                         [](TReaderContext& c) -> int {
                           c.MakeRoot();
                           c.AddItem(c.Group("waypoints"), "wpt", kPoint, skWaypoint);
                           throw std::runtime_error("boom");
                         }),
               std::runtime_error);
  EXPECT_EQ(host.Input.Items.Count(), before);
  EXPECT_EQ(host.Input.Items.Item(2)->Text(), "keep");
  EXPECT_EQ(FileInfo.Name, "a.txt");
}

// An input tree that gives out part-way through a load, as running out of memory on a huge
// file would: the request for the tree that makes the Nth node throws.
class TFailingHost : public THeadlessTreeHost {
 public:
  // The 1-based request that throws; 0 never throws, because requests starts counting at 1.
  int failAt = 0;
  int requests = 0;
  TTreeView& InputTree() override {
    if (++requests == failAt) throw std::bad_alloc();
    return Input;
  }
};

TEST_F(GeoXmlTest, LoadFailingPartWayLeavesNoFreedRecordInTheTree) {
  ScratchDir dir;
  WriteFileBytes(dir.file("a.txt"), "x");
  auto body = [](TReaderContext& c) {
    c.MakeRoot();
    c.AddItem(c.Group("waypoints"), "wpt", kPoint, skWaypoint)->Name = "W";
    TGeoNode rte;
    c.AddItem(c.Group("routes"), "rte", kContainer, skRoute, &rte)->Name = "R";
    for (const char* n : {"R1", "R2", "R3"}) c.AddItem(rte, "rtewpt", kPoint, skRoutePoint)->Name = n;
    return rrOk;
  };
  TFailingHost failing;
  // Swaps the failing host in and, on any exit including a failed ASSERT, clears the tree and puts
  // the previous host back.
  struct Installed {
    ITreeHost* outer;
    explicit Installed(ITreeHost* h) : outer(SetTreeHost(h)) {}
    ~Installed() {
      TGeoXmlMod::ClearInputTree();
      SetTreeHost(outer);
    }
  } installed(&failing);
  int failures = 0;
  // Every point of failure from the clearing before the load to the file information after it.
  for (int at = 1; at <= 12; ++at) {
    failing.failAt = 0;
    // Each round first loads without failure, so there is a full tree to replace; its node count
    // is the one the clearing may leave.
    ASSERT_EQ(RunReader(dir.file("a.txt"), "T", body), rrOk);  // a tree to replace
    const int full = failing.Input.Items.Count();
    failing.requests = 0;
    failing.failAt = at;
    try {
      RunReader(dir.file("a.txt"), "T", body);
      continue;  // fewer requests than this: the load went through
    } catch (const std::bad_alloc&) {
      ++failures;
    }
    failing.failAt = 0;
    // Nothing of the failed file stays (the old tree does when the clearing itself failed),
    // and clearing again touches no freed record.
    const int left = failing.Input.Items.Count();
    // Only a failure at the first request, in the clearing before the load, may leave the old tree
    // whole; any later one must leave it empty.
    EXPECT_TRUE(left == 0 || (at == 1 && left == full)) << at << ": " << left;
    TGeoXmlMod::ClearInputTree();
    // The next read works as usual.
    ASSERT_EQ(RunReader(dir.file("a.txt"), "T", body), rrOk) << at;
    // Index 2 is W after the root and group; its three details take 3 to 5 and the routes group 6,
    // so R is 7.
    EXPECT_EQ(failing.Input.Items.Item(2)->Text(), "W") << at;
    EXPECT_EQ(failing.Input.Items.Item(7)->Text(), "R (3 points)") << at;
    TGeoXmlMod::ClearInputTree();
  }
  // At least five of the twelve points must really fail, so the loop cannot pass only because
  // loads needed fewer requests.
  EXPECT_GE(failures, 5);
}

TEST(FileInfo, EmptyUntilTheFirstDataModule) {
  // What a picture of the map proposes as its name before any file was read.
  TFileInfo fresh;
  EXPECT_EQ(fresh.Name, "");
  EXPECT_EQ(fresh.Format, "");
  // CreationFileInfo, unlike a default TFileInfo, names the file "unknown" with size -1.
  EXPECT_EQ(CreationFileInfo().Name, "unknown");
  EXPECT_EQ(CreationFileInfo().Size, -1);
}

TEST_F(GeoXmlTest, MissingFileLeavesFileInfoAlone) {
  FileInfo.Name = "previous.gpx";
  // A missing path and an empty one both report rrFileNotFound before FileInfo is touched;
  // constructing a module is what resets it.
  EXPECT_EQ(RunReader("/nonexistent/x.gpx", "T", [](TReaderContext&) { return rrOk; }), rrFileNotFound);
  EXPECT_EQ(RunReader("", "T", [](TReaderContext&) { return rrOk; }), rrFileNotFound);
  EXPECT_EQ(FileInfo.Name, "previous.gpx");
  TGeoXmlMod save;  // a module made for a save resets it
  EXPECT_EQ(FileInfo.Name, "unknown");
  EXPECT_EQ(FileInfo.Size, -1);
}

TEST_F(GeoXmlTest, NewDocumentAndReparseKeepIds) {
  TGeoXmlMod m;
  m.NewDocument();
  // A new document holds only the XML declaration, with UTF-8 and standalone="no".
  EXPECT_EQ(m.XMLGeo.XML(), "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"no\"?>\n");
  m.XMLGeo.CreateElement("document");
  XMLNode root = m.XMLGeo.DocumentElement();
  PGeoItem a = m.NewItem(kPoint, skWaypoint, "a");
  PGeoItem b = m.NewItem(kPoint, skWaypoint, "b");
  SetItem(root.AddChild("wpt"), a);
  SetItem(root.AddChild("wpt"), b);
  // Reparsing rebuilds the document, and each element must still lead to the same record.
  m.ReparseDocument();
  XMLNodeList kids = m.XMLGeo.DocumentElement().ChildNodes();
  ASSERT_EQ(kids.Count(), 2);
  EXPECT_EQ(ItemOf(kids[0]), a);
  EXPECT_EQ(ItemOf(kids[1]), b);
  // A malformed id and an absent one both resolve to no record.
  EXPECT_EQ(ItemFromId(std::string("12x")), nullptr);
  EXPECT_EQ(ItemFromId(std::nullopt), nullptr);
}

TEST_F(GeoXmlTest, OutputDocumentFromTheThreeTrees) {
  // Makes a point node with three detail lines that share its record, the last with image 8 and
  // the others 7, as the loader makes them.
  auto point = [](TTreeNodes& it, TTreeNode* parent, const char* name) {
    TTreeNode* n = it.AddChild(parent, name);
    auto* r = new TGeoItem;
    r->Kind = kPoint;
    r->Name = name;
    n->Data = r;
    n->ImageIndex = 1;
    for (int k = 0; k < 3; ++k) {
      TTreeNode* d = it.AddChild(n, "detail");
      d->Data = r;
      d->ImageIndex = 7 + (k == 2);
      d->Role = TNodeRole::DetailLine;
    }
    return n;
  };
  point(host.Waypoints.Items, nullptr, "W1");
  // A waypoint node without a record is left out of Waypoints.
  host.Waypoints.Items.AddChild(nullptr, "no record");
  // A route without points and one with a point
  TTreeNode* r0 = host.Routes.Items.AddChild(nullptr, "R0");
  r0->Data = new TGeoItem;
  TTreeNode* r1 = host.Routes.Items.AddChild(nullptr, "R1");
  r1->Data = new TGeoItem;
  point(host.Routes.Items, r1, "P1");
  // A route node without a record: neither it nor its points are written
  point(host.Routes.Items, host.Routes.Items.AddChild(nullptr, "no record"), "P2");
  // A track whose only segment is empty
  TTreeNode* t = host.Tracks.Items.AddChild(nullptr, "T");
  t->Data = new TGeoItem;
  TTreeNode* s = host.Tracks.Items.AddChild(t, "S");
  s->Data = new TGeoItem;

  // Expected: W1 alone; only R1 among the routes, since R0 has no points and the record-less node
  // is skipped; and the track kept with its one empty segment.
  TOutDocument out = BuildOutputDocument(host.Waypoints.Items, host.Routes.Items, host.Tracks.Items);
  ASSERT_TRUE(out.Valid);
  EXPECT_TRUE(out.HasGroups);
  ASSERT_EQ(out.Waypoints.size(), 1u);
  EXPECT_EQ(out.Waypoints[0]->Name, "W1");
  ASSERT_EQ(out.Routes.size(), 1u);
  EXPECT_EQ(out.Routes[0].Route, r1->Data);
  ASSERT_EQ(out.Routes[0].Points.size(), 1u);
  ASSERT_EQ(out.Tracks.size(), 1u);
  ASSERT_EQ(out.Tracks[0].Segments.size(), 1u);
  EXPECT_TRUE(out.Tracks[0].Segments[0].Points.empty());
  // The detail lines below a point are never taken for points.
  EXPECT_EQ(out.Routes[0].Points[0]->Name, "P1");
}

TEST_F(GeoXmlTest, OutputDocumentOfEmptyOrNamelessLists) {
  // Nothing in the lists: a document without groups, which writers take as "nothing to do".
  TOutDocument none = BuildOutputDocument(host.Waypoints.Items, host.Routes.Items, host.Tracks.Items);
  EXPECT_TRUE(none.Valid);
  EXPECT_FALSE(none.HasGroups);
  // Only a route without points: a group, but nothing in it.
  host.Routes.Items.AddChild(nullptr, "R")->Data = new TGeoItem;
  // HasGroups lets writers tell lists with no groups at all apart from groups that hold nothing to
  // write.
  TOutDocument empty = BuildOutputDocument(host.Waypoints.Items, host.Routes.Items, host.Tracks.Items);
  EXPECT_TRUE(empty.HasGroups);
  EXPECT_TRUE(empty.Routes.empty());
  EXPECT_TRUE(empty.Waypoints.empty());
}
