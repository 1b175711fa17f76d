// The output lists: naming rule, copying from the input tree, editing and deleting.
#include <gtest/gtest.h>

#include <QAction>
#include <QClipboard>
#include <QDropEvent>
#include <QGuiApplication>
#include <QLineEdit>
#include <QMenu>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStyle>
#include <QStyleOptionTab>
#include <QTabBar>
#include <QTabWidget>
#include <QTest>
#include <QToolButton>
#include <QTreeView>
#include <memory>
#include <random>
#include <set>

#include "document/geoxml.h"
#include "document/iso8601.h"
#include "ui/fakedialogs.h"
#include "ui/mainform.h"
#include "ui/outputlists.h"

namespace {

// The rule as first written: walk the names, and on a match append the next number to the
// name asked for and walk again from the first.
std::string LiteralRule(const std::vector<std::string>& Names, const std::string& Name) {
  // The result depends only on which names are present, not their order. The candidates Name, Name
  // (1), Name (2)… are tried until one matches nothing. For {"A (1)", "A"} and "A": "A" matches,
  // giving "A (1)"; the walk restarts and "A (1)" matches, giving "A (2)", which matches nothing.
  std::string result = Name;
  int n = 1;
  for (size_t i = 0; i < Names.size();) {
    // SameTextAscii folds only A-Z, so "Ärger" and "ärger" count as different names.
    if (SameTextAscii(Names[i], result)) {
      // The number is appended to the name asked for, never to the previous candidate, so asking
      // "x (1)" gives "x (1) (1)", not "x (2)".
      result = Name + " (" + std::to_string(n++) + ")";
      // Restarting from the first name is needed because a candidate may equal a name already
      // passed.
      i = 0;
    } else {
      ++i;
    }
  }
  return result;
}

TEST(NameIndex, ExamplesOfTheRule) {
  struct Case {
    std::vector<std::string> list;
    std::string name, expected;
  };
  // The odd cases pin the edges down. "b (01)" does not equal "b (1)". An empty name colliding
  // with an empty entry becomes " (1)". A gap at "A (1)" is filled before "A (2)" is used.
  const Case cases[] = {
      {{}, "Home", "Home"},
      {{"Home"}, "Home", "Home (1)"},
      {{"Home", "Home (1)"}, "Home", "Home (2)"},
      {{"Home", "Home (1)", "Home (2)"}, "home", "home (3)"},
      {{"A (1)", "A"}, "A", "A (2)"},
      {{"A", "A (2)"}, "A", "A (1)"},
      {{"HOME (1)", "home"}, "Home", "Home (2)"},
      {{"x (1)"}, "x (1)", "x (1) (1)"},       // numbers go on the name asked for
      {{"Ärger"}, "ärger", "ärger"},          // only A-Z fold
      {{"b (01)", "b"}, "b", "b (1)"},
      {{""}, "", " (1)"},
  };
  for (const Case& c : cases) {
    // A fresh index per case keeps names from earlier cases from colliding.
    TNameIndex idx;
    for (const auto& n : c.list) idx.Add(n);
    EXPECT_EQ(idx.Unique(c.name), c.expected) << c.name;
    // The reference walk is checked against the same table, so the random test below compares
    // against a rule known to agree with these examples.
    EXPECT_EQ(LiteralRule(c.list, c.name), c.expected) << c.name;
  }
}

// Random adds and removals, with and without numbers already in the names: the index always
// gives what the literal walk gives.
TEST(NameIndex, AgreesWithTheLiteralWalk) {
  // The pool mixes case variants, names that already carry numbers, a double number, a zero-padded
  // number and a non-ASCII letter, so that numbering and folding collide often.
  const std::vector<std::string> pool = {"a", "A", "a (1)", "A (2)", "a (3)", "b", "a (1) (1)", "a (01)", "B (1)", "ä"};
  // A fixed seed makes each failing step reproducible by its number.
  std::mt19937 rng(7);
  TNameIndex idx;
  std::vector<std::string> names;
  for (int step = 0; step < 3000; ++step) {
    // About one step in four removes a random name, once any exist, so the index must also free
    // names for reuse.
    if (!names.empty() && rng() % 4 == 0) {
      const size_t i = rng() % names.size();
      idx.Remove(names[i]);
      names.erase(names.begin() + static_cast<long>(i));
      continue;
    }
    const std::string& asked = pool[rng() % pool.size()];
    const std::string expected = LiteralRule(names, asked);
    // Each of the three branches feeds the index a different way: Unique alone must not record the
    // name; Unique then Add records it separately; Take must both return and record it, because
    // only names is updated here.
    switch (rng() % 3) {
      case 0:  // only asked for, as a route point's name is
        ASSERT_EQ(idx.Unique(asked), expected) << "step " << step;
        break;
      case 1:
        ASSERT_EQ(idx.Unique(asked), expected) << "step " << step;
        idx.Add(expected);
        names.push_back(expected);
        break;
      default:
        ASSERT_EQ(idx.Take(asked), expected) << "step " << step;
        names.push_back(expected);
        break;
    }
  }
  // Equal sizes show that Remove and Take each changed the count by exactly one.
  EXPECT_EQ(idx.Size(), names.size());
}

TEST(NameIndex, TrimsBlanksAndControls) {
  // Blanks, tabs, CR and LF go from both ends, inner blanks stay, and a string of only control
  // characters becomes empty.
  EXPECT_EQ(TrimBlanks("  \tHome\r\n "), "Home");
  EXPECT_EQ(TrimBlanks(" a b "), "a b");
  EXPECT_EQ(TrimBlanks("\x01\x1f"), "");
}

// ---- the window ---------------------------------------------------------------------------------

class OutputTest : public ::testing::Test {
 protected:
  // The scripted dialogs answer from Answers in turn and record each call in Calls. The delete
  // tests set an answer before every confirming click.
  TScriptedDialogs dialogs;
  TMainForm form;
  // doc is the top-level "GPS device" folder of the input tree that Route and Track hang their
  // groups under.
  TTreeNode* doc = nullptr;

  void SetUp() override {
    // The form is shown so that layout, geometry and mouse clicks behave as on screen.
    form.show();
    doc = Group(nullptr, "GPS device", skFolder);
  }

  TTreeNode* Group(TTreeNode* Parent, const std::string& Name, uint8_t SubKind) {
    auto* r = new TGeoItem;
    r->Kind = kContainer;
    r->SubKind = SubKind;
    r->Name = Name;
    TTreeNode* n = form.InputTree().Items.AddChild(Parent, Name);
    n->Data = r;
    // Image indexes follow the sub-kind: 2 route, 3 track, 5 segment, 0 any other container. The
    // output copies are later checked against these.
    n->ImageIndex = SubKind == skRoute ? 2 : SubKind == skTrack ? 3 : SubKind == skSegment ? 5 : 0;
    return n;
  }
  TTreeNode* Point(TTreeNode* Parent, const std::string& Name, uint8_t SubKind = skWaypoint,
                   TCoord Coord = {"1.5", "2.5", "10"}) {
    auto* r = new TGeoItem;
    r->Kind = kPoint;
    r->SubKind = SubKind;
    r->Name = Name;
    r->Description = "d " + Name;
    r->Coord = Coord;
    TTreeNode* n = form.InputTree().Items.AddChild(Parent, Name);
    n->Data = r;
    n->ImageIndex = SubKind == skWaypoint ? 1 : 4;
    // Three detail lines (images 7, 7, 8) stand for the coordinates and share the point's record.
    // The copy must rebuild them as Lat, Lon and Alt lines from Coord, not copy their text "line".
    for (int image : {7, 7, 8}) {
      TTreeNode* d = form.InputTree().Items.AddChild(n, "line");
      d->ImageIndex = image;
      d->Data = r;
      // The DetailLine role lets Kids and CheckInvariants tell coordinate lines apart from real
      // children.
      d->Role = TNodeRole::DetailLine;
    }
    return n;
  }
  TTreeNode* Route(const std::string& Name, const std::vector<std::string>& Points) {
    TTreeNode* r = Group(doc, Name, skRoute);
    for (const auto& p : Points) Point(r, p, skRoutePoint);
    return r;
  }
  TTreeNode* Track(const std::string& Name, const std::vector<std::vector<std::string>>& Segments) {
    TTreeNode* t = Group(doc, Name, skTrack);
    int i = 0;
    for (const auto& seg : Segments) {
      // Segments are numbered from 1 counting empty ones too, so an empty second segment leaves
      // "Seg 2" missing from a copy.
      TTreeNode* s = Group(t, "Seg " + std::to_string(++i), skSegment);
      for (const auto& p : seg) Point(s, p, skTrackPoint);
    }
    return t;
  }

  void Tab(int List) {
    // Lists are numbered 1 Waypoints, 2 Routes, 3 Tracks, matching page indexes 0, 1 and 2.
    form.PageControl->setCurrentIndex(List - 1);
    form.UpdateDeleteButtons();  // as the tab change does
  }
  void AddItem(TTreeNode* In, int List) {
    Tab(List);
    // FInNode is set directly, in place of a selection in the input tree, before the button
    // handler runs.
    form.FInNode = In;
    form.AddItemBtClick();
  }
  void AddAll(TTreeNode* In, int List) {
    Tab(List);
    form.FInNode = In;
    form.AddAllBtClick();
  }

  static std::vector<std::string> Texts(const std::vector<TTreeNode*>& Nodes) {
    std::vector<std::string> r;
    for (TTreeNode* n : Nodes) r.push_back(n->Text());
    return r;
  }
  static std::vector<TTreeNode*> Roots(TTreeView& T) {
    std::vector<TTreeNode*> r;
    for (int i = 0; i < T.Items.TopCount(); ++i) r.push_back(T.Items.Top(i));
    return r;
  }
  static std::vector<TTreeNode*> Kids(TTreeNode* N) {
    std::vector<TTreeNode*> r;
    // Coordinate lines are skipped so that only points and segments count as children.
    for (TTreeNode* c = N->getFirstChild(); c; c = c->GetNextSibling())
      if (c->Role != TNodeRole::DetailLine) r.push_back(c);
    return r;
  }

  // Every output node owns a record of its own, no record is shared with the input tree,
  // texts equal names, and each group's Children lists its child nodes' records in order.
  void CheckInvariants() {
    // The input records are gathered first, so any output node pointing at one of them is caught
    // as shared.
    std::set<TGeoItem*> input, output;
    for (int i = 0; i < form.InputTree().Items.Count(); ++i)
      if (TGeoItem* r = form.InputTree().Items.Item(i)->Data) input.insert(r);
    for (int l = 1; l <= 3; ++l) {
      TTreeNodes& items = form.OutTree(l).Items;
      for (int i = 0; i < items.Count(); ++i) {
        TTreeNode* n = items.Item(i);
        ASSERT_NE(n->Data, nullptr);
        // A detail line shares its parent's record and is left out of the uniqueness check.
        if (n->Role == TNodeRole::DetailLine) {
          EXPECT_EQ(n->Data, n->Parent()->Data);
          continue;
        }
        // insert returns false in .second when a record is already held by another output node.
        EXPECT_TRUE(output.insert(n->Data).second) << "shared record " << n->Text();
        EXPECT_EQ(input.count(n->Data), 0u) << n->Text();
        EXPECT_EQ(n->Text(), n->Data->Name);
        EXPECT_EQ(n->SelectedIndex, n->ImageIndex);
        if (n->Data->Kind == kContainer) {
          std::vector<TGeoItem*> expected;
          for (TTreeNode* c : Kids(n)) expected.push_back(c->Data);
          // An empty group may have no Children at all or an empty list; both are accepted.
          if (expected.empty())
            EXPECT_FALSE(n->Data->Children && !n->Data->Children->empty());
          else
            EXPECT_EQ(n->Data->Children.value_or(std::vector<TGeoItem*>{}), expected) << n->Text();
        } else {
          // Every copied point must keep exactly its three coordinate lines and have no Children.
          ASSERT_EQ(n->ChildCount(), 3);
          EXPECT_FALSE(n->Data->Children.has_value());
        }
      }
    }
  }
  // Running the check on teardown applies it after every test, including the ones that fail part
  // way through.
  void TearDown() override { CheckInvariants(); }
};

TEST_F(OutputTest, WaypointNamesAreNumberedWithinTheList) {
  TTreeNode* wf = Group(doc, "waypoints", skFolder);
  TTreeNode* home = Point(wf, "Home");
  TTreeNode* lower = Point(wf, "home");
  // Three copies of "Home" give "Home", "Home (1)" and "Home (2)". "home" then collides, ignoring
  // case, with all three and becomes "home (3)".
  for (int i = 0; i < 3; ++i) AddItem(home, 1);
  AddItem(lower, 1);
  EXPECT_EQ(Texts(Roots(form.WaypointsTree())), (std::vector<std::string>{"Home", "Home (1)", "Home (2)", "home (3)"}));
  // The tab captions carry the list's count of top-level items.
  EXPECT_EQ(form.PageControl->tabText(0), "Waypoints (4)");
  EXPECT_EQ(form.PageControl->tabText(1), "Routes (0)");

  // "A (1)" first, then "A": a third "A" becomes "A (2)".
  TTreeNode* a1 = Point(wf, "A (1)");
  TTreeNode* a = Point(wf, "A");
  AddItem(a1, 1);
  AddItem(a, 1);
  AddItem(a, 1);
  EXPECT_EQ(Roots(form.WaypointsTree()).back()->Text(), "A (2)");

  // A copy is a full copy with its three coordinate lines; an empty altitude shows "Alt: ".
  TTreeNode* p = Point(wf, "P", skWaypoint, {"-12.25", "7", ""});
  // A valid time is set so that the copy's time can be compared below.
  p->Data->Time.Valid = true;
  p->Data->Time.DateTime = 40000.5;
  AddItem(p->getFirstChild(), 1);  // a coordinate line stands for its point
  TTreeNode* out = Roots(form.WaypointsTree()).back();
  EXPECT_EQ(out->ImageIndex, 1);
  std::vector<std::string> lines;
  std::vector<int> images;
  for (TTreeNode* c = out->getFirstChild(); c; c = c->GetNextSibling()) {
    lines.push_back(c->Text());
    images.push_back(c->ImageIndex);
  }
  // The Lat and Lon lines come from the coordinate strings; an empty altitude leaves "Alt: " with
  // nothing after it.
  EXPECT_EQ(lines, (std::vector<std::string>{"Lat: -12.25", "Lon: 7", "Alt: "}));
  EXPECT_EQ(images, (std::vector<int>{7, 7, 8}));
  EXPECT_EQ(out->Data->Description, "d P");
  EXPECT_TRUE(out->Data->Time.Valid);
  EXPECT_EQ(out->Data->Time.DateTime, 40000.5);
}

TEST_F(OutputTest, TheCopyMatrix) {
  TTreeNode* wf = Group(doc, "waypoints", skFolder);
  TTreeNode* w = Point(wf, "W");
  Point(wf, "W2");
  // The route holds "r1" twice and a point named like the folder's waypoint "W", to show numbering
  // inside and across lists.
  TTreeNode* route = Route("R", {"r1", "W", "r1"});
  // The empty second segment shows empty segments being dropped, and "Seg 3" holding "c" is what
  // seg3 picks.
  TTreeNode* track = Track("T", {{"a", "b"}, {}, {"c"}, {"d", "e"}});
  TTreeNode* seg3 = track->Child(2);
  struct Case {
    const char* what;
    std::function<void()> run;
    int list;
    std::vector<std::string> roots;          // names of the list's roots after the step
    std::vector<std::string> lastChildren;   // of the last root (segments: their names)
  };
  // The cases run in order and each builds on the lists the earlier ones left. In "all items of a
  // route's point on Waypoints", each added name takes its place first: "r1" and "r1 (1)" are
  // taken, so the two r1 points become "r1 (2)" and "r1 (3)", and W becomes "W (1)".
  const Case cases[] = {
      {"point on Routes: nothing", [&] { AddItem(w, 2); }, 2, {}, {}},
      {"route on Waypoints: its points", [&] { AddItem(route, 1); }, 1, {"r1", "W", "r1 (1)"}, {"Lat: 1.5", "Lon: 2.5", "Alt: 10"}},
      // A route point named like a waypoint of the list is numbered; equal names inside one route stay.
      {"route on Routes", [&] { AddItem(route, 2); }, 2, {"R"}, {"r1 (2)", "W (1)", "r1 (2)"}},
      {"route again", [&] { AddItem(route, 2); }, 2, {"R", "R (1)"}, {"r1 (2)", "W (1)", "r1 (2)"}},
      {"track on Routes: one route of all segments", [&] { AddItem(track, 2); }, 2, {"R", "R (1)", "T"}, {"a", "b", "c", "d", "e"}},
      {"track on Tracks: segments kept, empty ones dropped", [&] { AddItem(track, 3); }, 3, {"T"}, {"Seg 1", "Seg 3", "Seg 4"}},
      {"segment on Tracks: named after its track", [&] { AddItem(seg3, 3); }, 3, {"T", "T (1)"}, {"Segment"}},
      {"segment on Routes", [&] { AddItem(seg3, 2); }, 2, {"R", "R (1)", "T", "T (1)"}, {"c"}},
      {"route on Tracks", [&] { AddItem(route, 3); }, 3, {"T", "T (1)", "R"}, {"Segment"}},
      {"folder: nothing", [&] { AddItem(wf, 1); }, 1, {"r1", "W", "r1 (1)"}, {"Lat: 1.5", "Lon: 2.5", "Alt: 10"}},
      {"all items on a top-level point: nothing", [&] { AddAll(Point(nullptr, "top"), 1); }, 1, {"r1", "W", "r1 (1)"}, {"Lat: 1.5", "Lon: 2.5", "Alt: 10"}},
      {"all items of a folder on Routes: one route", [&] { AddAll(w, 2); }, 2, {"R", "R (1)", "T", "T (1)", "Route"}, {"W (1)", "W2"}},
      {"all items of a folder again", [&] { AddAll(w->getFirstChild(), 2); }, 2, {"R", "R (1)", "T", "T (1)", "Route", "Route (1)"}, {"W (1)", "W2"}},
      {"all items of a segment's point on Tracks", [&] { AddAll(seg3->getFirstChild(), 3); }, 3, {"T", "T (1)", "R", "T (2)"}, {"Segment"}},
      {"all items of a route's point on Waypoints", [&] { AddAll(route->Child(1), 1); }, 1, {"r1", "W", "r1 (1)", "r1 (2)", "W (1)", "r1 (3)"}, {"Lat: 1.5", "Lon: 2.5", "Alt: 10"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    c.run();
    std::vector<TTreeNode*> roots = Roots(form.OutTree(c.list));
    EXPECT_EQ(Texts(roots), c.roots);
    // The first case leaves Routes empty, so there is no last root whose children could be read.
    if (roots.empty()) continue;
    std::vector<std::string> kids;
    for (TTreeNode* k = roots.back()->getFirstChild(); k; k = k->GetNextSibling()) kids.push_back(k->Text());
    EXPECT_EQ(kids, c.lastChildren);
  }
  // The three-segment track on the Tracks tab: each segment's points in order.
  TTreeNode* t = Roots(form.TracksTree())[0];
  ASSERT_EQ(t->ChildCount(), 3);
  EXPECT_EQ(Texts(Kids(t->Child(2))), (std::vector<std::string>{"d", "e"}));
  EXPECT_EQ(t->Child(0)->ImageIndex, 5);
  EXPECT_EQ(t->Child(0)->Child(0)->ImageIndex, 4);
  EXPECT_EQ(t->Data->SubKind, skTrack);
  EXPECT_EQ(t->Child(0)->Data->SubKind, skSegment);
  EXPECT_EQ(t->Child(0)->Child(0)->Data->SubKind, skTrackPoint);
  EXPECT_EQ(Roots(form.RoutesTree())[0]->Data->SubKind, skRoute);
  EXPECT_EQ(Roots(form.WaypointsTree())[0]->Data->SubKind, skRoutePoint);  // kept as it was
  // The Tracks count is 4: T, T (1), R and T (2).
  EXPECT_EQ(form.PageControl->tabText(2), "Tracks (4)");

  // The output outlives the input file.
  form.FInNode = nullptr;
  TGeoXmlMod::ClearInputTree();
  doc = nullptr;
  // Reading the copied route point's name after the clear shows its record belongs to the output.
  EXPECT_EQ(form.RoutesTree().Items.Top(0)->Child(0)->Data->Name, "r1 (2)");
}

// A new route or track takes the description and time of the item it is made from: the
// route or track itself, or for a segment the track that holds it.
TEST_F(OutputTest, ACopiedRouteOrTrackKeepsItsDescriptionAndTime) {
  TTreeNode* route = Route("R", {"r1", "r2"});
  TTreeNode* track = Track("T", {{"a", "b"}});
  route->Data->Description = "along the river";
  route->Data->Time = {40000.25, 0, true};
  track->Data->Description = "round the lake";
  track->Data->Time = {40001.5, 60, true};
  // A segment's own description is set so the whole-track copy can be checked for keeping it.
  track->Child(0)->Data->Description = "first part";
  struct Case {
    const char* what;
    TTreeNode* in;
    int list;
    TTreeNode* source;  // whose description and time the new root has
  };
  const Case cases[] = {
      {"route on Routes", route, 2, route},
      {"track on Tracks", track, 3, track},
      {"track on Routes", track, 2, track},
      {"route on Tracks", route, 3, route},
      {"segment on Tracks", track->Child(0), 3, track},
      {"segment on Routes", track->Child(0), 2, track},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    AddItem(c.in, c.list);
    // Each case appends one root, so the last root is the one just made.
    const TGeoItem* made = Roots(form.OutTree(c.list)).back()->Data;
    EXPECT_EQ(made->Description, c.source->Data->Description);
    EXPECT_TRUE(made->Time.Valid);
    EXPECT_EQ(made->Time.DateTime, c.source->Data->Time.DateTime);
    EXPECT_EQ(made->Time.Offset, c.source->Data->Time.Offset);
  }
  // A track copied whole keeps its segments' own descriptions.
  EXPECT_EQ(Roots(form.TracksTree())[0]->Child(0)->Data->Description, "first part");
}

TEST_F(OutputTest, SaveButtonFollowsAllThreeLists) {
  TTreeNode* wf = Group(doc, "waypoints", skFolder);
  AddItem(Point(wf, "W"), 1);
  // Save needs both a chosen format and at least one item in any of the three lists.
  EXPECT_FALSE(form.SaveBt->isEnabled());  // no format yet
  form.GpsGpxBt->click();
  EXPECT_TRUE(form.SaveBt->isEnabled());
  AddItem(Route("R", {"a"}), 2);
  Tab(1);
  // Each delete-all asks first, so one Yes answer is queued before each click.
  dialogs.Answers = {idYes};
  form.DelAllItemsBt->click();
  EXPECT_EQ(form.PageControl->tabText(0), "Waypoints (0)");
  // Emptying Waypoints leaves the route, so Save stays enabled; only emptying Routes too disables
  // it.
  EXPECT_TRUE(form.SaveBt->isEnabled());
  Tab(2);
  dialogs.Answers = {idYes};
  form.DelAllItemsBt->click();
  EXPECT_FALSE(form.SaveBt->isEnabled());
}

// Each tab shows its icon and its whole caption: the room the style leaves for the text beside
// the icon holds the caption in the bar's font, and the tab lies inside the middle column.
void ExpectTabsShowWhole(TMainForm& Form) {
  QCoreApplication::processEvents();  // the columns follow a changed width once laid out
  QTabBar* bar = Form.PageControl->tabBar();
  const QFontMetrics fm = bar->fontMetrics();
  for (int i = 0; i < bar->count(); ++i) {
    // The tab's style option is rebuilt from the bar so that the style can be asked where it would
    // put the text.
    QStyleOptionTab tab;
    tab.initFrom(bar);
    tab.shape = bar->shape();
    tab.rect = bar->tabRect(i);
    tab.text = bar->tabText(i);
    tab.icon = bar->tabIcon(i);
    tab.iconSize = bar->iconSize();
    SCOPED_TRACE(tab.text.toStdString());
    EXPECT_FALSE(tab.icon.isNull());
    const QRect text = bar->style()->subElementRect(QStyle::SE_TabBarTabText, &tab, bar);
    // The text room must hold the caption's width in the bar's font, or the caption would be cut.
    EXPECT_GE(text.width(), fm.horizontalAdvance(tab.text));
    EXPECT_GE(tab.rect.width(), tab.iconSize.width() + fm.horizontalAdvance(tab.text));
    // The tab rectangle is mapped into the middle column's coordinates so it can be checked
    // against that column's rectangle.
    const QRect inColumn(bar->mapTo(Form.EditionPanel, tab.rect.topLeft()), tab.rect.size());
    EXPECT_TRUE(Form.EditionPanel->rect().contains(inColumn));
  }
}

TEST_F(OutputTest, TabCaptionsShowWholeCountsOfUpToSixDigits) {
  TTreeNode* wf = Group(doc, "waypoints", skFolder);
  for (int i = 0; i < 172; ++i) Point(wf, "W" + std::to_string(i));
  // The folder's first point gives all 172 folder points to Waypoints, for a three-digit count at
  // the column's default width of 335.
  AddAll(wf->getFirstChild(), 1);
  ASSERT_EQ(form.PageControl->tabText(0), "Waypoints (172)");
  ExpectTabsShowWhole(form);
  EXPECT_EQ(form.EditionPanel->width(), 335);
  const int inputWidth = form.InputPanel->width();
  const int frameWidth = form.frameGeometry().width();

  // Six digits in all three lists (nodes without records are enough for the counts).
  for (int l = 1; l <= 3; ++l) {
    TTreeNodes& items = form.OutTree(l).Items;
    items.BeginUpdate();
    while (items.TopCount() < 100000) items.AddChild(nullptr, "x");
    items.EndUpdate();
  }
  // Nodes added straight to the items skip the caption update, so it is called by hand.
  form.UpdateTabCaptions(0);
  EXPECT_EQ(form.PageControl->tabText(2), "Tracks (100000)");
  ExpectTabsShowWhole(form);
  // The three columns together must fill the central widget after the middle one widens.
  EXPECT_EQ(form.centralWidget()->width(),
            form.InputPanel->width() + form.EditionPanel->width() + form.OutputPanel->width());
  // The window widens with the column as far as the screen has room; only what the screen
  // lacks comes from the input column.
  QCoreApplication::processEvents();
  const QRect area = form.screen()->availableGeometry();
  // For example, a 1000-pixel frame whose column grew from 335 to 400 on a 1040-pixel screen lacks
  // max(0, 1000 + 400 − 335 − 1040) = 25, so the input column loses 25.
  const int lacking = std::max(0, frameWidth + form.EditionPanel->width() - 335 - area.width());
  EXPECT_EQ(form.InputPanel->width(), inputWidth - lacking);
  EXPECT_TRUE(form.screen()->availableGeometry().contains(form.frameGeometry()));

  // Emptied, the column is back at its width.
  form.ClearOutputTrees(0);
  QCoreApplication::processEvents();
  EXPECT_EQ(form.EditionPanel->width(), 335);
  ExpectTabsShowWhole(form);
}

// ---- editing ------------------------------------------------------------------------------------

class EditTest : public OutputTest {
 protected:
  // Selects an output node as a click would and applies what the fields then hold.
  void Select(int List, TTreeNode* N) {
    Tab(List);
    // SetSelected runs the same handlers as a click, loading the fields and setting the buttons.
    form.OutTree(List).SetSelected(N);
  }
  void Apply(const std::string* Name, const std::string* Desc = nullptr, const std::string* Time = nullptr) {
    if (Name) form.NameEdit->setText(QString::fromStdString(*Name));
    if (Desc) form.DescEdit->setText(QString::fromStdString(*Desc));
    if (Time) form.TimeEdit->setText(QString::fromStdString(*Time));
    // Apply is enabled first because a click on a disabled button does nothing.
    form.ApplyItemBt->setEnabled(true);
    form.ApplyItemBt->click();
  }
  std::vector<std::string> Memo() {
    // The memo text is split on newlines so that lines can be compared one by one.
    return [](const QString& s) {
      std::vector<std::string> r;
      for (const QString& l : s.split('\n')) r.push_back(l.toStdString());
      return r;
    }(form.CmtMemo->toPlainText());
  }
};

TEST_F(EditTest, RenameRule) {
  TTreeNode* wf = Group(doc, "waypoints", skFolder);
  for (const char* n : {"Home", "Work", "Shop"}) AddItem(Point(wf, n), 1);
  AddItem(Route("R", {"x", "y", "x"}), 2);
  AddItem(Route("S", {"z"}), 2);
  AddItem(Track("T", {{"t"}}), 3);
  AddItem(Track("U", {{"u"}}), 3);
  auto wpt = [&](int i) { return form.WaypointsTree().Items.Top(i); };
  auto rte = [&](int i) { return form.RoutesTree().Items.Top(i); };
  auto trk = [&](int i) { return form.TracksTree().Items.Top(i); };
  struct Case {
    const char* what;
    int list;
    std::function<TTreeNode*()> node;  // selected
    std::string typed;
    std::string stored;                 // the record's name afterwards
  };
  // "case change only" shows that the item's own name counts once the typed text differs from it.
  // Home typed as "home" matches "Home" and then "HOME (1)", so it becomes "home (2)". Text equal
  // to the stored name, even after trimming, is kept.
  const Case cases[] = {
      {"to another's name in other case", 1, [&] { return wpt(1); }, "HOME", "HOME (1)"},
      {"unchanged name", 1, [&] { return wpt(1); }, "HOME (1)", "HOME (1)"},
      {"unchanged name stays though a sibling has it", 2, [&] { return rte(0)->Child(2); }, "x", "x"},
      {"case change only", 1, [&] { return wpt(0); }, "home", "home (2)"},
      {"blanks trimmed", 1, [&] { return wpt(2); }, "  Shop \t", "Shop"},
      {"trimmed new name", 1, [&] { return wpt(2); }, " Mall ", "Mall"},
      {"via a coordinate line", 1, [&] { return wpt(2)->Child(1); }, "Work", "Work"},
      {"route point: only its route counts", 2, [&] { return rte(0)->Child(1); }, "x", "x (1)"},
      {"route point named like another route's", 2, [&] { return rte(1)->Child(0)->Child(0); }, "x", "x"},
      {"route against routes", 2, [&] { return rte(1); }, "r", "r (1)"},
      {"track against tracks", 3, [&] { return trk(1); }, "V", "V"},
      {"track to the other track's name", 3, [&] { return trk(1); }, "T", "T (1)"},
      {"segment: nothing stored", 3, [&] { return trk(0)->Child(0); }, "other", "Seg 1"},
      {"track point: nothing stored", 3, [&] { return trk(0)->Child(0)->Child(0); }, "other", "t"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TTreeNode* n = c.node();
    Select(c.list, n);
    // GetItemNode maps a coordinate line to its point, so checks always read the item's record.
    TTreeNode* item = form.GetItemNode(n);
    const std::string old = item->Data->Name;
    Apply(&c.typed);
    EXPECT_EQ(item->Data->Name, c.stored);
    EXPECT_EQ(item->Text(), c.stored);
    // The name field is refilled only when numbering or trimming changed what was typed.
    if (old != c.stored) EXPECT_EQ(form.NameEdit->text().toStdString(), c.stored);
    EXPECT_EQ(form.OutTree(c.list).Selected(), item);  // a coordinate line hands the selection to its point
    EXPECT_FALSE(form.ApplyItemBt->isEnabled());
  }
}

TEST_F(EditTest, EditorFieldsByTabAndItem) {
  TTreeNode* wf = Group(doc, "waypoints", skFolder);
  AddItem(Point(wf, "W"), 1);
  AddItem(Track("T", {{"t"}}), 3);
  struct Case {
    int list;
    std::function<TTreeNode*()> node;
    bool name, time;
  };
  // Segments and track points allow only the time field. Every item allows delete, and with
  // nothing selected every field and button is off.
  const Case cases[] = {
      {1, [&] { return form.WaypointsTree().Items.Top(0); }, true, true},
      {1, [&] { return form.WaypointsTree().Items.Top(0)->Child(2); }, true, true},
      {3, [&] { return form.TracksTree().Items.Top(0); }, true, true},
      {3, [&] { return form.TracksTree().Items.Top(0)->Child(0); }, false, true},
      {3, [&] { return form.TracksTree().Items.Top(0)->Child(0)->Child(0); }, false, true},
      {3, [] { return nullptr; }, false, false},
  };
  for (const Case& c : cases) {
    Select(c.list, c.node());
    EXPECT_EQ(form.NameEdit->isEnabled(), c.name);
    EXPECT_EQ(form.DescEdit->isEnabled(), c.name);
    EXPECT_EQ(form.ClearDescBt->isEnabled(), c.name);
    EXPECT_EQ(form.TimeEdit->isEnabled(), c.time);
    EXPECT_EQ(form.TimeNowBt->isEnabled(), c.time);
    EXPECT_EQ(form.DelItemBt->isEnabled(), c.time);
    EXPECT_FALSE(form.ApplyItemBt->isEnabled());
  }
  // Typing in a field enables Apply.
  Select(1, form.WaypointsTree().Items.Top(0));
  // keyClicks types at the cursor, which loading places after the text, giving "Wx".
  QTest::keyClicks(form.NameEdit, "x");
  EXPECT_TRUE(form.ApplyItemBt->isEnabled());
  EXPECT_EQ(form.NameEdit->text(), "Wx");
  // A new selection drops unapplied edits.
  Select(1, nullptr);
  Select(1, form.WaypointsTree().Items.Top(0));
  EXPECT_EQ(form.NameEdit->text(), "W");
}

// Text put into a field by the mouse (the context menu's Paste, a drop, the middle button)
// comes without a key press and must still be appliable; a key that changes nothing still
// enables Apply too. Loading an item into the fields does not.
TEST_F(EditTest, EveryChangeOfAFieldEnablesApply) {
  AddItem(Point(Group(doc, "waypoints", skFolder), "W"), 1);
  TTreeNode* w = form.WaypointsTree().Items.Top(0);
  QClipboard* clipboard = QGuiApplication::clipboard();
  struct Way {
    const char* what;
    // The context-menu way looks for an action whose text starts with "&Paste" and records a
    // failure if none is found.
    std::function<bool(QLineEdit*)> put;  // false: the platform cannot do it
  };
  const Way ways[] = {
      {"context menu Paste",
       [&](QLineEdit* e) {
         clipboard->setText("Pasted");
         std::unique_ptr<QMenu> menu(e->createStandardContextMenu());
         for (QAction* a : menu->actions())
           if (a->text().startsWith("&Paste")) {
             EXPECT_TRUE(a->isEnabled());
             a->trigger();
             return true;
           }
         ADD_FAILURE() << "no Paste in the menu";
         return false;
       }},
      {"drop",
       [&](QLineEdit* e) {
         QMimeData data;
         data.setText("Pasted");
         // The application hands a drop only to the widget that took the drag's entry.
         const QPoint at = e->rect().center();
         // The drag-enter event goes first, since the drop below only reaches a widget that
         // accepted the enter.
         QDragEnterEvent enter(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
         QCoreApplication::sendEvent(e, &enter);
         QDropEvent drop(QPointF(at), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
         QCoreApplication::sendEvent(e, &drop);
         return true;
       }},
      {"the widget's insert", [](QLineEdit* e) {
         e->insert("Pasted");
         return true;
       }},
      {"a key that changes nothing", [](QLineEdit* e) {
         QTest::keyClick(e, Qt::Key_Left);
         return true;
       }},
  };
  for (const char* field : {"NameEdit", "TimeEdit", "DescEdit"}) {
    auto* edit = form.findChild<QLineEdit*>(field);
    ASSERT_NE(edit, nullptr);
    for (const Way& way : ways) {
      SCOPED_TRACE(std::string(field) + ", " + way.what);
      // Deselecting first makes the next selection reload the fields and disable Apply, so every
      // way starts from the same state.
      Select(1, nullptr);
      Select(1, w);
      ASSERT_FALSE(form.ApplyItemBt->isEnabled());
      if (!way.put(edit)) continue;
      // The Left key moves the cursor without changing the text, so only Apply is checked for it.
      if (std::string(way.what) != "a key that changes nothing") EXPECT_TRUE(edit->text().contains("Pasted"));
      EXPECT_TRUE(form.ApplyItemBt->isEnabled());
    }
  }
  // A dropped name is stored as any typed one.
  Select(1, nullptr);
  Select(1, w);
  // ways[1] is the drop.
  ways[1].put(form.NameEdit);
  const std::string dropped = form.NameEdit->text().toStdString();
  form.ApplyItemBt->click();
  EXPECT_EQ(w->Data->Name, dropped);
  EXPECT_EQ(w->Text(), dropped);
}

// The middle button pastes the X11 selection, which only a desktop session has.
TEST_F(EditTest, MiddleButtonPasteEnablesApply) {
  QClipboard* clipboard = QGuiApplication::clipboard();
  // Platforms without a selection clipboard skip the test instead of failing.
  if (!clipboard->supportsSelection())
    GTEST_SKIP() << "the platform \"" << QGuiApplication::platformName().toStdString()
                 << "\" has no selection clipboard for the middle button to paste";
  AddItem(Point(Group(doc, "waypoints", skFolder), "W"), 1);
  TTreeNode* w = form.WaypointsTree().Items.Top(0);
  for (const char* field : {"NameEdit", "TimeEdit", "DescEdit"}) {
    SCOPED_TRACE(field);
    auto* edit = form.findChild<QLineEdit*>(field);
    ASSERT_NE(edit, nullptr);
    Select(1, nullptr);
    Select(1, w);
    ASSERT_FALSE(form.ApplyItemBt->isEnabled());
    clipboard->setText("Pasted", QClipboard::Selection);
    QTest::mouseClick(edit, Qt::MiddleButton, Qt::NoModifier, edit->rect().center());
    EXPECT_TRUE(edit->text().contains("Pasted"));
    EXPECT_TRUE(form.ApplyItemBt->isEnabled());
  }
}

TEST_F(EditTest, TimeAndDescription) {
  TTreeNode* wf = Group(doc, "waypoints", skFolder);
  TTreeNode* in = Point(wf, "W");
  // Fractions of a second and a zone: the field shows whole seconds.
  IsoStrToDateTime("2011-05-18T14:03:07.250-03:00", in->Data->Time);
  ASSERT_TRUE(in->Data->Time.Valid);
  AddItem(in, 1);
  AddItem(Track("T", {{"t"}}), 3);
  TTreeNode* w = form.WaypointsTree().Items.Top(0);
  const TIsoDateTime before = w->Data->Time;
  Select(1, w);
  const std::string shown = form.TimeEdit->text().toStdString();
  EXPECT_NE(shown.find("2011"), std::string::npos);
  EXPECT_NE(shown.find("GMT-3"), std::string::npos);
  EXPECT_NE(shown.find(":07"), std::string::npos);

  // Apply on an untouched field changes nothing.
  Apply(nullptr);
  EXPECT_EQ(w->Data->Time.DateTime, before.DateTime);
  EXPECT_EQ(w->Data->Time.Offset, before.Offset);
  EXPECT_TRUE(w->Data->Time.Valid);
  EXPECT_EQ(w->Data->Description, "d W");

  // A time typed in the shown form reads back as shown.
  std::string typed = shown;
  // Only the seconds change, from 07 to 09, so the rest of the shown form must parse back
  // unchanged.
  typed.replace(typed.find(":07"), 3, ":09");
  const std::string desc = "  new text ";
  Apply(nullptr, &desc, &typed);
  EXPECT_EQ(w->Data->Description, "new text");
  EXPECT_TRUE(w->Data->Time.Valid);
  // The zone is kept as an offset in minutes: -03:00 is -180.
  EXPECT_EQ(w->Data->Time.Offset, -180);
  std::string iso;
  IsoDateTimeToStr(w->Data->Time, iso);
  // The first 19 characters cover date and time down to seconds, leaving the zone suffix out of
  // the comparison.
  EXPECT_EQ(iso.substr(0, 19), "2011-05-18T14:03:09");
  Select(1, nullptr);
  Select(1, w);
  EXPECT_EQ(form.TimeEdit->text().toStdString(), typed);

  // Unreadable text: no valid time, no "Time: " line, an empty field next time.
  const std::string junk = "not a time";
  Apply(nullptr, nullptr, &junk);
  EXPECT_FALSE(w->Data->Time.Valid);
  Select(1, nullptr);
  Select(1, w);
  EXPECT_EQ(form.TimeEdit->text(), "");
  // rfind with position 0 tests for a prefix; no line may start with "Time: " once the time is
  // invalid.
  for (const auto& l : Memo()) EXPECT_NE(l.rfind("Time: ", 0), 0u) << l;

  // "Now" and the clear buttons.
  form.TimeNowBt->click();
  EXPECT_TRUE(form.ApplyItemBt->isEnabled());
  form.ApplyItemBt->click();
  EXPECT_TRUE(w->Data->Time.Valid);
  // Now stamps the local time with the local UTC offset.
  EXPECT_EQ(w->Data->Time.Offset, GetLocalUtcOffset());
  form.ClearTimeBt->click();
  form.ClearDescBt->click();
  EXPECT_TRUE(form.ApplyItemBt->isEnabled());
  form.ApplyItemBt->click();
  EXPECT_FALSE(w->Data->Time.Valid);
  EXPECT_EQ(w->Data->Description, "");
  // The information panel follows at once, without selecting the item again.
  EXPECT_EQ(Memo(), (std::vector<std::string>{"Name: W", "Item type: Waypoint", "Position:", "  Lat: 1.5", "  Lon: 2.5",
                                              "  Alt: 10"}));
  const std::string renamed = "Renamed";
  Apply(&renamed);
  EXPECT_EQ(Memo().front(), "Name: Renamed");

  // On the Tracks tab a segment's time can be typed but is not stored; a track's is.
  TTreeNode* t = form.TracksTree().Items.Top(0);
  Select(3, t->Child(0));
  // The segment's time field is read before Now is pressed, to show it started empty.
  const std::string now = form.TimeEdit->text().toStdString();
  form.TimeNowBt->click();
  form.ApplyItemBt->click();
  EXPECT_FALSE(t->Child(0)->Data->Time.Valid);
  Select(3, t);
  form.TimeNowBt->click();
  form.ApplyItemBt->click();
  EXPECT_TRUE(t->Data->Time.Valid);
  EXPECT_TRUE(now.empty());
}

TEST_F(EditTest, ItemInformation) {
  TTreeNode* wf = Group(doc, "waypoints", skFolder);
  TTreeNode* in = Point(wf, "W", skWaypoint, {"1", "2", ""});
  IsoStrToDateTime("2011-05-18T14:03:07Z", in->Data->Time);
  AddItem(in, 1);
  AddItem(Route("R", {"a", "b", "c"}), 2);
  Select(1, form.WaypointsTree().Items.Top(0)->Child(0));
  std::string time;
  IsoDateTimeToDisplayStr(in->Data->Time, false, time);
  // An empty altitude still gets its line, shown as "  Alt: ".
  EXPECT_EQ(Memo(), (std::vector<std::string>{"Name: W", "Desc: d W", "Time: " + time, "Item type: Waypoint", "Position:",
                                              "  Lat: 1", "  Lon: 2", "  Alt: "}));
  Select(2, form.RoutesTree().Items.Top(0));
  // For a route the memo gives the number of its points instead of a position.
  EXPECT_EQ(Memo(), (std::vector<std::string>{"Name: R", "Item type: Route", "Items: 3"}));
  Select(2, nullptr);
  EXPECT_EQ(form.CmtMemo->toPlainText(), "Name: R\nItem type: Route\nItems: 3");  // kept: nil clears nothing
  // Only an explicit call with null empties the memo.
  form.UpdateOutputInfo(nullptr);
  EXPECT_EQ(form.CmtMemo->toPlainText(), "");
}

// ---- deleting -----------------------------------------------------------------------------------

TEST_F(EditTest, DeleteAsksAndActsOnlyOnYes) {
  TTreeNode* wf = Group(doc, "waypoints", skFolder);
  AddItem(Point(wf, "W"), 1);
  AddItem(Point(wf, "V"), 1);
  // Every answer other than Yes must leave both lists untouched, even after the one question each
  // click asks.
  for (int answer : {idNo, idCancel, idNone, idOk, idRetry}) {
    SCOPED_TRACE(answer);
    Select(1, form.WaypointsTree().Items.Top(0));
    dialogs.Calls.clear();
    dialogs.Answers = {answer};
    form.DelItemBt->click();
    ASSERT_EQ(dialogs.Calls.size(), 1u);
    EXPECT_EQ(dialogs.Calls[0].Instruction, "Are you sure you want to delete this item from the list?");
    EXPECT_EQ(dialogs.Calls[0].Buttons, tdYesNoCancel);
    EXPECT_EQ(dialogs.Calls[0].Icon, tdiQuestion);
    EXPECT_EQ(dialogs.Calls[0].Title, "Trackmill");
    EXPECT_EQ(form.WaypointsTree().Items.TopCount(), 2);
    dialogs.Answers = {answer};
    form.DelAllItemsBt->click();
    EXPECT_EQ(dialogs.Calls.back().Instruction, "Are you sure you want to delete all items from this list?");
    EXPECT_EQ(form.WaypointsTree().Items.TopCount(), 2);
  }
  // A node of a list that is not shown is left alone.
  Select(1, form.WaypointsTree().Items.Top(1));
  // The page shows Routes while FOutNode is a Waypoints node, so delete and apply must both do
  // nothing.
  form.PageControl->setCurrentIndex(1);
  form.FOutNode = form.WaypointsTree().Items.Top(1);
  dialogs.Answers = {idYes};
  form.DelItemBtClick();
  form.NameEdit->setText("Other");
  form.ApplyItemBtClick();
  EXPECT_EQ(Texts(Roots(form.WaypointsTree())), (std::vector<std::string>{"W", "V"}));
  // Returning to Waypoints restores the page for the steps below.
  Tab(1);

  // A coordinate line deletes its point.
  Select(1, form.WaypointsTree().Items.Top(0)->Child(2));
  dialogs.Answers = {idYes};
  form.DelItemBt->click();
  EXPECT_EQ(Texts(Roots(form.WaypointsTree())), (std::vector<std::string>{"V"}));
  // After the delete nothing is selected, so single delete is off while delete-all stays on for
  // "V".
  EXPECT_EQ(form.FOutNode, nullptr);
  EXPECT_FALSE(form.DelItemBt->isEnabled());
  EXPECT_TRUE(form.DelAllItemsBt->isEnabled());
  EXPECT_EQ(form.PageControl->tabText(0), "Waypoints (1)");
}

TEST_F(EditTest, DeletingKeepsGroupsInStep) {
  AddItem(Route("R", {"a", "b", "c"}), 2);
  AddItem(Route("S", {"d"}), 2);
  AddItem(Track("T", {{"a", "b"}, {"c"}, {"d"}}), 3);
  AddItem(Track("U", {{"e"}}), 3);
  TTreeNode* wf = Group(doc, "waypoints", skFolder);
  AddItem(Point(wf, "W"), 1);
  auto del = [&](int list, TTreeNode* n) {
    Select(list, n);
    dialogs.Answers = {idYes};
    form.DelItemBt->click();
  };
  TTreeNode* r = form.RoutesTree().Items.Top(0);
  del(2, r->Child(1));  // a route point
  EXPECT_EQ(Texts(Kids(r)), (std::vector<std::string>{"a", "c"}));
  Select(2, r);
  // "Items: 2" shows the route's Children list shrank along with its nodes.
  EXPECT_EQ(Memo().back(), "Items: 2");
  del(2, form.RoutesTree().Items.Top(1));  // a whole route
  EXPECT_EQ(form.PageControl->tabText(1), "Routes (1)");

  TTreeNode* t = form.TracksTree().Items.Top(0);
  del(3, t->Child(0)->Child(0));  // a track point
  EXPECT_EQ(Texts(Kids(t->Child(0))), (std::vector<std::string>{"b"}));
  del(3, t->Child(1));  // a segment
  EXPECT_EQ(Texts(Kids(t)), (std::vector<std::string>{"Seg 1", "Seg 3"}));
  del(3, t);  // a track with everything below it
  EXPECT_EQ(Texts(Roots(form.TracksTree())), (std::vector<std::string>{"U"}));
  // Checking here, before the lists are emptied, proves each group's Children followed every
  // single delete.
  CheckInvariants();

  // "Delete all items" empties the active list only.
  Tab(2);
  dialogs.Answers = {idYes};
  form.DelAllItemsBt->click();
  EXPECT_EQ(form.PageControl->tabText(1), "Routes (0)");
  EXPECT_EQ(form.PageControl->tabText(0), "Waypoints (1)");
  EXPECT_EQ(form.PageControl->tabText(2), "Tracks (1)");
  // Delete-all turns off once the shown list is empty.
  EXPECT_FALSE(form.DelAllItemsBt->isEnabled());
}

TEST_F(EditTest, ClickingSelectsAndEmptySpaceDeselects) {
  TTreeNode* wf = Group(doc, "waypoints", skFolder);
  AddItem(Point(wf, "W"), 1);
  QTreeView* v = form.WaypointsView;
  const QRect r = v->visualRect(v->model()->index(0, 0));
  // A click in the middle of the first row selects it and loads it into the fields.
  QTest::mouseClick(v->viewport(), Qt::LeftButton, {}, r.center());
  EXPECT_EQ(form.FOutNode, form.WaypointsTree().Items.Top(0));
  EXPECT_EQ(form.NameEdit->text(), "W");
  EXPECT_TRUE(form.DelItemBt->isEnabled());
  // Three pixels above the viewport's bottom lies no row, so that click clears the selection.
  QTest::mouseClick(v->viewport(), Qt::LeftButton, {}, QPoint(r.center().x(), v->viewport()->height() - 3));
  EXPECT_EQ(form.FOutNode, nullptr);
  EXPECT_FALSE(form.NameEdit->isEnabled());
}

}  // namespace
