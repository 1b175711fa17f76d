// The input tree in the window: what the memo says about the selected item, which buttons
// that enables, how items on the map are drawn, collapsing, clicks and the memo's focus.
#include <gtest/gtest.h>

#include <QApplication>
#include <algorithm>
#include <QFont>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTextCursor>
#include <QTest>
#include <QToolButton>
#include <QTreeView>

#include "document/geoxml.h"
#include "document/iso8601.h"
#include "ui/fakedialogs.h"
#include "ui/about.h"
#include "ui/mainform.h"

namespace {

// An input tree as the loader leaves it: records on the item nodes, the point's three detail
// nodes on the point's record, and a "File information" branch without records.
struct TInputFixture {
  // The nodes the tests select by name. W1Lat is W1's first detail line, and Info and InfoLine
  // carry no record.
  TTreeNode *Doc, *WptFolder, *W1, *W1Lat, *W2, *RteFolder, *R, *Rp1, *TrkFolder, *T, *S, *Tp, *U, *Info, *InfoLine;
  // Every record node() made, so that OffMap can reach all of them. The records are allocated with
  // new and are not deleted here.
  std::vector<TGeoItem*> Records;

  // Builds, under the root "GPS device", a folder of two waypoints, a folder with a route of two
  // points, a folder with a track holding one segment of one point, an untyped item and the file
  // information branch.
  TInputFixture(TTreeView& Tree) {
    TTreeNodes& in = Tree.Items;
    // Makes a record with the given name, kind and subkind, adds a child node showing the name,
    // and points the node's Data at the record with image 1.
    auto node = [&](TTreeNode* parent, const std::string& name, uint8_t kind, uint8_t sub) {
      auto* r = new TGeoItem{};
      r->Name = name;
      r->Kind = kind;
      r->SubKind = sub;
      Records.push_back(r);
      TTreeNode* n = in.AddChild(parent, name);
      n->Data = r;
      n->ImageIndex = 1;
      return n;
    };
    // Adds a point node with fixed coordinates and three detail lines that share its record and
    // have the DetailLine role. The line's second letter chooses its image: "Alt" has 'l' and gets
    // 8, "Lat" and "Lon" get 7. The point is appended to the group's Children, which are created
    // when empty. Returns the point node and its Lat line.
    auto point = [&](TTreeNode* parent, const std::string& name, uint8_t sub, TGeoItem* group) {
      TTreeNode* n = node(parent, name, kPoint, sub);
      n->Data->Coord = {"47.5", "8.25", "410"};
      TTreeNode* first = nullptr;
      for (const char* line : {"Lat: 47.5", "Lon: 8.25", "Alt: 410"}) {
        TTreeNode* d = in.AddChild(n, line);
        d->ImageIndex = line[1] == 'l' ? 8 : 7;
        d->Data = n->Data;
        d->Role = TNodeRole::DetailLine;
        if (!first) first = d;
      }
      if (group) {
        if (!group->Children) group->Children.emplace();
        group->Children->push_back(n->Data);
      }
      return std::make_pair(n, first);
    };
    Doc = node(nullptr, "GPS device", kContainer, skFolder);
    WptFolder = node(Doc, "Waypoints", kContainer, skFolder);
    std::tie(W1, W1Lat) = point(WptFolder, "Bridge", skWaypoint, nullptr);
    W1->Data->Description = "Old stone bridge";
    // Only W1 gets a time and a description. W2 has neither, so its memo must drop those lines.
    IsoStrToDateTime("2021-06-05T14:30:15Z", W1->Data->Time);
    W2 = point(WptFolder, "Mill", skWaypoint, nullptr).first;
    RteFolder = node(Doc, "Routes", kContainer, skFolder);
    R = node(RteFolder, "Tour", kContainer, skRoute);
    // The route's Children hold its two points, which is where the memo's "Items: 2" comes from.
    R->Data->Children.emplace();
    Rp1 = point(R, "Start", skRoutePoint, R->Data).first;
    point(R, "End", skRoutePoint, R->Data);
    TrkFolder = node(Doc, "Tracks", kContainer, skFolder);
    T = node(TrkFolder, "Walk", kContainer, skTrack);
    T->Data->Children.emplace();
    S = node(T, "Segment 1", kContainer, skSegment);
    S->Data->Children.emplace();
    // The track's Children hold the segment, not the point, so the track's memo shows "Items: 1".
    T->Data->Children->push_back(S->Data);
    Tp = point(S, "Point 1", skTrackPoint, S->Data).first;
    U = node(Doc, "Untyped", kNoGeometry, 0);
    // Added without node(), so this branch and its line have no record, which is why their memo is
    // empty and their buttons are all off.
    Info = in.AddChild(Doc, "File information");
    Info->ImageIndex = 9;
    InfoLine = in.AddChild(Info, "Format: test");
    InfoLine->ImageIndex = 7;
    // Expanding the root makes its folders visible in the view for the tests that use model rows.
    Doc->SetExpanded(true);
  }
  // Takes every record off the map, giving each table case the same starting state.
  void OffMap() {
    for (TGeoItem* r : Records) r->OnMap = false;
  }
};

// Members are built in declaration order: the scripted dialogs are installed before the form
// exists and removed after it is destroyed. mapWas keeps the global MapShown, which TearDown
// restores.
class InputView : public ::testing::Test {
 protected:
  TScriptedDialogs dialogs;
  TMainForm form;
  std::unique_ptr<TInputFixture> in;
  bool mapWas = MapShown;

  void SetUp() override {
    form.show();
    in = std::make_unique<TInputFixture>(form.InputTree());
  }
  void TearDown() override { MapShown = mapWas; }

  // Clearing first means that selecting the node already selected still goes through a change of
  // selection.
  void Select(TTreeNode* Node) {
    form.InputTree().SetSelected(nullptr);
    form.InputTree().SetSelected(Node);
  }
  std::string Memo() const { return form.CmtMemo->toPlainText().toStdString(); }
  // One character per button, in the order add item, add all, show map, remove from map. For
  // example, "1110" means all but remove-from-map are enabled.
  std::string Buttons() const {
    std::string s;
    for (QWidget* w : std::initializer_list<QWidget*>{form.AddItemBt, form.AddAllBt, form.ShowMapBt, form.RemoveMapBt})
      s += w->isEnabled() ? '1' : '0';
    return s;
  }
  // Asks the tree view's model for Node's data under Role, through the index the form's model
  // gives Node.
  QVariant Look(TTreeNode* Node, int Role) {
    return form.TreeView->model()->data(form.ModelOf(form.InputTree()).IndexOf(Node), Role);
  }
};

TEST_F(InputView, WaypointMemoText) {
  Select(in->W1);
  std::string time;
  // false asks for the display form used by the memo, and the check that follows proves it has no
  // "GMT" suffix.
  IsoDateTimeToDisplayStr(in->W1->Data->Time, false, time);
  EXPECT_EQ(time.find("GMT"), std::string::npos);
  EXPECT_EQ(Memo(),
            "Name: Bridge\nDesc: Old stone bridge\nTime: " + time +
                "\nItem type: Waypoint\nPosition:\n  Lat: 47.5\n  Lon: 8.25\n  Alt: 410");
  EXPECT_EQ(form.FInNode, in->W1);
  // Its detail lines tell the same; without a time or a description those lines go.
  const std::string w1 = Memo();
  // A detail line shares W1's record, so its memo equals W1's.
  Select(in->W1Lat);
  EXPECT_EQ(Memo(), w1);
  Select(in->W2);
  EXPECT_EQ(Memo(), "Name: Mill\nItem type: Waypoint\nPosition:\n  Lat: 47.5\n  Lon: 8.25\n  Alt: 410");
}

// Buttons: "Add this item", "Add all items", "Show map", remove-from-map, in that order.
TEST_F(InputView, MemoAndButtonsByItem) {
  // node is a pointer to a fixture member, resolved against the live fixture for each case. A null
  // memo means Mill's waypoint text is expected.
  struct Case {
    const char* what;
    TTreeNode* TInputFixture::*node;
    int tab;
    bool map;
    std::function<void(TInputFixture&)> setup;
    const char* memo;
    const char* buttons;
  };
  const auto none = [](TInputFixture&) {};
  const char* const wptLines = "\nPosition:\n  Lat: 47.5\n  Lon: 8.25\n  Alt: 410";
  const Case cases[] = {
      {"waypoint, waypoints tab", &TInputFixture::W2, 0, true, none, nullptr, "1110"},
      {"waypoint, routes tab", &TInputFixture::W2, 1, true, none, nullptr, "0110"},
      {"waypoint on the map, not yet on its page", &TInputFixture::W2, 0, true,
       [](TInputFixture& f) { f.W2->Data->OnMap = true; }, nullptr, "1110"},
      {"route point", &TInputFixture::Rp1, 1, true, none, "Name: Start\nItem type: Route waypoint\nPosition:\n  Lat: 47.5\n  Lon: 8.25\n  Alt: 410", "0110"},
      {"track point", &TInputFixture::Tp, 2, true, none, "Name: Point 1\nItem type: Track waypoint\nPosition:\n  Lat: 47.5\n  Lon: 8.25\n  Alt: 410", "0110"},
      {"route", &TInputFixture::R, 1, true, none, "Name: Tour\nItem type: Route\nItems: 2", "1010"},
      {"route, waypoints tab", &TInputFixture::R, 0, true, none, "Name: Tour\nItem type: Route\nItems: 2", "1010"},
      {"track, map open", &TInputFixture::T, 2, true, none, "Name: Walk\nItem type: Track\nItems: 1", "1000"},
      {"track on the map", &TInputFixture::T, 2, true, [](TInputFixture& f) { f.T->Data->OnMap = true; },
       "Name: Walk\nItem type: Track\nItems: 1\n< ON MAP >", "1001"},
      {"segment on the map", &TInputFixture::S, 2, true, [](TInputFixture& f) { f.S->Data->OnMap = true; },
       "Name: Segment 1\nItem type: Track segment\nItems: 1\n< ON MAP >", "1011"},
      {"folder, nothing on the map", &TInputFixture::WptFolder, 0, true, none, "Name: Waypoints\nItem type: Folder",
       "0010"},
      {"folder, all on the map", &TInputFixture::WptFolder, 0, true,
       [](TInputFixture& f) { f.W1->Data->OnMap = f.W2->Data->OnMap = true; }, "Name: Waypoints\nItem type: Folder",
       "0001"},
      {"folder, some on the map", &TInputFixture::WptFolder, 0, true,
       [](TInputFixture& f) { f.W2->Data->OnMap = true; }, "Name: Waypoints\nItem type: Folder", "0011"},
      {"folder of folders", &TInputFixture::Doc, 0, true, none, "Name: GPS device\nItem type: Folder", "0000"},
      {"untyped item", &TInputFixture::U, 0, true, none, "Name: Untyped", "0000"},
      {"file information", &TInputFixture::Info, 0, true, none, "", "0000"},
      {"file information line", &TInputFixture::InfoLine, 0, true, none, "", "0000"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Each case starts with nothing on the map before its own setup marks some records.
    in->OffMap();
    c.setup(*in);
    MapShown = c.map;
    form.PageControl->setCurrentIndex(c.tab);
    for (QWidget* w : std::initializer_list<QWidget*>{form.AddItemBt, form.AddAllBt, form.ShowMapBt, form.RemoveMapBt})
      w->setEnabled(true);  // every call starts afresh
    // Resolves the member pointer against the fixture, for example W2 for the first case.
    Select(in.get()->*c.node);
    if (c.memo)
      EXPECT_EQ(Memo(), c.memo);
    else
      EXPECT_EQ(Memo(), std::string("Name: Mill\nItem type: Waypoint") + wptLines);
    EXPECT_EQ(Buttons(), c.buttons);
  }
}

// While the map window does not exist "Show map" keeps whatever it had.
TEST_F(InputView, ShowMapKeepsItsStateWithoutTheMapWindow) {
  // With the map window absent, selecting Info leaves "Show map" on because it was set on. Once it
  // is set off, T and W1 leave it off, giving "1000" and "1110".
  MapShown = false;
  form.ShowMapBt->setEnabled(true);
  Select(in->Info);
  EXPECT_EQ(Buttons(), "0010");
  form.ShowMapBt->setEnabled(false);
  Select(in->T);
  EXPECT_EQ(Buttons(), "1000");
  Select(in->W1);
  EXPECT_EQ(Buttons(), "1110");
}

// While busy, the selected node is still tracked but the memo keeps the old waypoint text and
// every button is off. Leaving the busy scope turns none back on. UpdateInputInfo then shows the
// route.
TEST_F(InputView, NothingChangesWhileBusy) {
  Select(in->W1);
  const std::string memo = Memo();
  {
    TBusyState busy(form);
    Select(in->R);
    EXPECT_EQ(form.FInNode, in->R);
    EXPECT_EQ(Memo(), memo);
    EXPECT_EQ(Buttons(), "0000");
  }
  EXPECT_EQ(Buttons(), "0000");  // given back only by the next refresh
  form.UpdateInputInfo();
  EXPECT_EQ(Memo(), "Name: Tour\nItem type: Route\nItems: 2");
}

// On the routes tab a waypoint gives "01" for the two add buttons. Switching to the waypoints tab
// gives "11" and drops the routes tree's selected node and FOutNode.
TEST_F(InputView, TabChangeRefreshesAndClearsTheOutputSelection) {
  TTreeNode* out = form.RoutesTree().Items.AddChild(nullptr, "R");  // no record: nothing to dispose
  form.PageControl->setCurrentIndex(1);
  form.RoutesTree().SetSelected(out);
  form.FOutNode = out;
  Select(in->W1);
  EXPECT_EQ(Buttons().substr(0, 2), "01");
  form.PageControl->setCurrentIndex(0);
  EXPECT_EQ(Buttons().substr(0, 2), "11");
  EXPECT_EQ(form.FOutNode, nullptr);
  EXPECT_EQ(form.RoutesTree().Selected(), nullptr);
}

// For each case the item is put on the map and checked for its colour and a bold font, or for no
// colour and no font at all. It is then taken off and must lose both.
TEST_F(InputView, ItemsOnTheMapAreDrawnInTheirColours) {
  const QColor red(0xFF, 0, 0), blue(0, 0, 0xFF), orange(0xFF, 0x80, 0x40);
  struct Case {
    const char* what;
    TTreeNode* TInputFixture::*node;
    QColor colour;  // invalid: the usual look
  };
  const Case cases[] = {
      {"waypoint", &TInputFixture::W1, red},
      {"its detail line", &TInputFixture::W1Lat, red},
      {"route", &TInputFixture::R, blue},
      {"segment", &TInputFixture::S, blue},
      {"route point", &TInputFixture::Rp1, orange},
      {"track point", &TInputFixture::Tp, orange},
      {"track", &TInputFixture::T, QColor()},
      {"folder", &TInputFixture::WptFolder, QColor()},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TTreeNode* n = in.get()->*c.node;
    n->Data->OnMap = true;
    const QVariant colour = Look(n, Qt::ForegroundRole), font = Look(n, Qt::FontRole);
    if (c.colour.isValid()) {
      EXPECT_EQ(colour.value<QColor>(), c.colour);
      EXPECT_TRUE(font.value<QFont>().bold());
    } else {
      EXPECT_FALSE(colour.isValid());
      EXPECT_FALSE(font.isValid());
    }
    n->Data->OnMap = false;  // taken off the map: the usual look again
    EXPECT_FALSE(Look(n, Qt::ForegroundRole).isValid());
    EXPECT_FALSE(Look(n, Qt::FontRole).isValid());
  }
  // The file information node has no record, so it never gets a map colour. The display text stays
  // the node's name.
  EXPECT_FALSE(Look(in->Info, Qt::ForegroundRole).isValid());
  EXPECT_EQ(Look(in->W1, Qt::DisplayRole).toString(), "Bridge");
}

// Collapsing the first root is refused in both the view and the node, while its child Routes folds
// normally.
TEST_F(InputView, FirstRootNeverCollapses) {
  QAbstractItemModel* m = form.TreeView->model();
  const QModelIndex root = m->index(0, 0);
  // Routes is row 1 under the root because Waypoints is row 0.
  const QModelIndex routes = m->index(1, 0, root);
  ASSERT_EQ(routes.data().toString(), "Routes");
  form.TreeView->expand(routes);
  ASSERT_TRUE(in->RteFolder->Expanded());
  form.TreeView->collapse(root);
  EXPECT_TRUE(form.TreeView->isExpanded(root));
  EXPECT_TRUE(in->Doc->Expanded());
  form.TreeView->collapse(routes);
  EXPECT_FALSE(form.TreeView->isExpanded(routes));
  EXPECT_FALSE(in->RteFolder->Expanded());
  // A second root collapses as any other node.
  TTreeNode* second = form.InputTree().Items.AddChild(nullptr, "Second");
  form.InputTree().Items.AddChild(second, "child");
  second->SetExpanded(true);
  const QModelIndex s = m->index(1, 0);
  ASSERT_TRUE(form.TreeView->isExpanded(s));
  form.TreeView->collapse(s);
  EXPECT_FALSE(second->Expanded());
}

TEST_F(InputView, ClicksSelectItemsAndEmptySpaceClearsTheSelection) {
  QApplication::processEvents();
  QAbstractItemModel* m = form.TreeView->model();
  const QModelIndex wpts = m->index(0, 0, m->index(0, 0));
  form.TreeView->expand(wpts);
  const QModelIndex bridge = m->index(0, 0, wpts);
  const QRect r = form.TreeView->visualRect(bridge);
  ASSERT_TRUE(r.isValid());
  QTest::mouseClick(form.TreeView->viewport(), Qt::LeftButton, {}, QPoint(r.left() + 24, r.center().y()));
  EXPECT_EQ(form.FInNode, in->W1);
  EXPECT_EQ(form.InputTree().Selected(), in->W1);
  EXPECT_EQ(Memo().rfind("Name: Bridge", 0), 0u);

  // A point 3 pixels above the viewport's bottom, asserted to lie on no item, stands for empty
  // space.
  const QPoint below(r.left() + 24, form.TreeView->viewport()->height() - 3);
  ASSERT_FALSE(form.TreeView->indexAt(below).isValid());
  // Both left and right clicks on empty space clear the node, the tree's and the view's
  // selections, the memo and the two add buttons.
  for (Qt::MouseButton b : {Qt::LeftButton, Qt::RightButton}) {
    Select(in->W1);
    QTest::mouseClick(form.TreeView->viewport(), b, {}, below);
    EXPECT_EQ(form.FInNode, nullptr);
    EXPECT_EQ(form.InputTree().Selected(), nullptr);
    EXPECT_FALSE(form.TreeView->selectionModel()->hasSelection());
    EXPECT_EQ(Memo(), "");
    EXPECT_EQ(Buttons().substr(0, 2), "00");
  }
}

// The memo is for reading: the keyboard passes it by, and Tab goes on from the tree through
// the window in the order things stand on screen.
TEST_F(InputView, TabGoesFromTheTreeThroughTheWindowInScreenOrder) {
  // The memo takes no focus, so Tab skips it.
  EXPECT_EQ(form.CmtMemo->focusPolicy(), Qt::NoFocus);
  form.activateWindow();
  if (!QTest::qWaitForWindowActive(&form, 1000)) GTEST_SKIP() << "no active window on this platform";
  Select(in->W1);                 // a waypoint: both add buttons on
  // As once an output item is selected and a format chosen.
  for (QWidget* w : std::initializer_list<QWidget*>{form.NameEdit, form.TimeEdit, form.DescEdit, form.ApplyItemBt,
                                                    form.DelAllItemsBt, form.SaveBt})
    w->setEnabled(true);
  ASSERT_TRUE(form.AddItemBt->isEnabled());
  form.TreeView->setFocus(Qt::TabFocusReason);
  ASSERT_TRUE(form.TreeView->hasFocus());
  std::vector<QWidget*> walked;
  // Walks at most 100 Tab stops, so the loop ends even if focus never returns to the tree.
  for (int i = 0; i < 100; ++i) {
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    QWidget* now = QApplication::focusWidget();
    if (!now || now == form.TreeView) break;
    walked.push_back(now);
  }
  ASSERT_EQ(QApplication::focusWidget(), form.TreeView) << "Tab never came round to the tree again";
  ASSERT_FALSE(walked.empty());
  EXPECT_EQ(walked.front(), form.AddItemBt);  // the memo between them is passed by
  // The format buttons are one stop, like a group of radio buttons: the arrow keys move
  // within it.
  QWidget* const order[] = {form.AddItemBt, form.AddAllBt,      form.WaypointsView, form.NameEdit, form.TimeEdit,
                            form.DescEdit,  form.ApplyItemBt,   form.DelAllItemsBt, form.GoogleEarthBt,
                            form.SaveBt,    form.OpenBt};
  // Each widget in the list must appear in the walk after the one before it, so the list gives the
  // relative order but allows other stops between its entries.
  std::ptrdiff_t last = -1;
  for (QWidget* w : order) {
    SCOPED_TRACE(w->objectName().toStdString());
    const std::ptrdiff_t at = std::find(walked.begin(), walked.end(), w) - walked.begin();
    ASSERT_LT(at, static_cast<std::ptrdiff_t>(walked.size()));
    EXPECT_GT(at, last);
    last = at;
  }
  // No stop that shows nothing between the editor and the format buttons.
  const auto formats = std::find(walked.begin(), walked.end(), form.GoogleEarthBt);
  // Only the first format button is looked up, and the stop just before it must be DelAllItemsBt.
  ASSERT_NE(formats, walked.begin());
  EXPECT_EQ(*(formats - 1), form.DelAllItemsBt);
}

// Without the keyboard the memo still gives its text to the mouse for copying.
TEST_F(InputView, MemoTextIsSelectedWithTheMouseWithoutTakingTheFocus) {
  form.activateWindow();
  if (!QTest::qWaitForWindowActive(&form, 1000)) GTEST_SKIP() << "no active window on this platform";
  Select(in->W1);
  form.TreeView->setFocus(Qt::OtherFocusReason);
  // The cursor rectangle at the start of the document, moved 8 pixels right, lands inside the
  // first word, "Name".
  const QRect first = form.CmtMemo->cursorRect(QTextCursor(form.CmtMemo->document()));
  QTest::mouseDClick(form.CmtMemo->viewport(), Qt::LeftButton, {}, first.center() + QPoint(8, 0));
  EXPECT_EQ(form.CmtMemo->textCursor().selectedText(), "Name");
  EXPECT_TRUE(form.TreeView->hasFocus());
}

// The about button must go through the installed IAboutBox exactly once with the form as owner,
// and no message dialog may appear.
TEST_F(InputView, AboutButtonShowsTheAboutBoxOverTheWindow) {
  struct FakeAbout : IAboutBox {
    QWidget* owner = nullptr;
    int shown = 0;
    void Show(QWidget* Owner) override {
      owner = Owner;
      ++shown;
    }
  } about;
  IAboutBox* prev = SetAboutBox(&about);
  form.AboutBt->click();
  SetAboutBox(prev);
  EXPECT_EQ(about.shown, 1);
  EXPECT_EQ(about.owner, &form);
  EXPECT_TRUE(dialogs.Calls.empty());
}

}  // namespace
