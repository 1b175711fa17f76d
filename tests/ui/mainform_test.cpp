#include "ui/mainform.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QButtonGroup>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QSplitter>
#include <QStyle>
#include <QTabWidget>
#include <QEventLoop>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <QTreeView>
#include <algorithm>
#include <stdexcept>

#include "document/geoxml.h"
#include "document/thsrvc.h"
#include "document/treehost.h"
#include "pumpevents.h"
#include "ui/fakedialogs.h"
#include "ui/screenfit.h"

namespace {

QString Caption(QWidget* w) {
  if (auto* b = qobject_cast<QAbstractButton*>(w)) return b->text();
  if (auto* l = qobject_cast<QLabel*>(w)) return l->text();
  return {};
}

// The window shows sizes as the user writes numbers; without a window they keep ".".
TEST(MainForm, SizesShowTheUsersDecimalSeparator) {
  const QLocale before;
  for (const auto& [locale, text] : {std::pair{QLocale(QLocale::German, QLocale::Germany), "3,50KB"},
                                     std::pair{QLocale::c(), "3.50KB"}}) {
    QLocale::setDefault(locale);
    TMainForm form;
    std::string size;
    FormatFileSize(3584, false, size);
    EXPECT_EQ(size, text);
  }
  QLocale::setDefault(before);
  SetShownDecimalSeparator(".");
}

TEST(MainForm, ShowsTitleTabsAndTheGlobals) {
  EXPECT_EQ(MainForm, nullptr);
  {
    TMainForm form;
    EXPECT_EQ(MainForm, &form);
    EXPECT_EQ(&TreeHost(), static_cast<ITreeHost*>(&form));
    form.show();
    EXPECT_EQ(form.windowTitle(), "Trackmill");
    EXPECT_EQ(form.size(), QSize(750, 550));
    ASSERT_EQ(form.PageControl->count(), 3);
    EXPECT_EQ(form.PageControl->tabText(0), "Waypoints (0)");
    EXPECT_EQ(form.PageControl->tabText(1), "Routes (0)");
    EXPECT_EQ(form.PageControl->tabText(2), "Tracks (0)");
    EXPECT_EQ(form.EditionPanel->width(), 335);
    EXPECT_GE(form.OutputPanel->width(), 150);  // wider where the font's captions need it
    EXPECT_EQ(form.InputPanel->width(), 750 - 335 - form.OutputPanel->width());
    EXPECT_TRUE(form.FShown);
  }
  EXPECT_EQ(MainForm, nullptr);
  EXPECT_NE(&TreeHost(), nullptr);
}

TEST(MainForm, ComponentsCaptionsHintsAndStates) {
  TMainForm form;
  struct Row { const char* name; const char* cls; const char* caption; const char* hint; bool enabled; };
  const Row rows[] = {
      {"InputPanel", "QWidget", "", "", true},
      {"TopPanel", "QFrame", "", "", true},
      {"OpenBt", "QPushButton", "Open", "", true},
      {"ShowMapBt", "QPushButton", "Show map", "Open map window and add items to it...", true},
      {"RemoveMapBt", "QToolButton", "", "Remove items from map", false},
      {"AboutBt", "QToolButton", "", "About...", true},
      {"TreeView", "QTreeView", "", "", true},
      {"Splitter", "QSplitter", "", "", true},
      {"CmtMemo", "QPlainTextEdit", "", "", true},
      {"BottomPanel", "QFrame", "", "", true},
      {"AddItemBt", "QPushButton", "Add this item", "", false},
      {"AddAllBt", "QPushButton", "Add all items", "", false},
      {"WaitPanel", "QLabel", "Please wait...", "", true},
      {"EditionPanel", "QWidget", "", "", true},
      {"PageControl", "QTabWidget", "", "", true},
      {"WaypointsTab", "QWidget", "", "", true},
      {"RoutesTab", "QWidget", "", "", true},
      {"TracksTab", "QWidget", "", "", true},
      {"WaypointsTree", "QTreeView", "", "", true},
      {"RoutesTree", "QTreeView", "", "", true},
      {"TracksTree", "QTreeView", "", "", true},
      {"ItemsPanel", "QFrame", "", "", true},
      {"Label1", "QLabel", "Name", "", true},
      {"Label5", "QLabel", "Date/Time", "", true},
      {"Label2", "QLabel", "Description", "", true},
      {"NameEdit", "QLineEdit", "", "", false},
      {"TimeEdit", "QLineEdit", "", "", false},
      {"DescEdit", "QLineEdit", "", "", false},
      {"TimeNowBt", "QToolButton", "", "Set date/time to now", false},
      {"ClearTimeBt", "QToolButton", "", "Clear date/time", false},
      {"ClearDescBt", "QToolButton", "", "Clear description", false},
      {"ApplyItemBt", "QPushButton", "Apply changes", "", false},
      {"DelItemBt", "QPushButton", "Delete this item", "", false},
      {"DelAllItemsBt", "QPushButton", "Delete all items", "", false},
      {"OutputPanel", "QWidget", "", "", true},
      {"Label4", "QLabel", "Output Format", "", true},
      {"Bevel1", "QFrame", "", "", true},
      {"ScrollBox", "QScrollArea", "", "", true},
      {"SaveBt", "QPushButton", "Save new file", "", false},
  };
  for (const Row& r : rows) {
    auto* w = form.findChild<QWidget*>(r.name);
    ASSERT_NE(w, nullptr) << r.name;
    EXPECT_TRUE(w->inherits(r.cls)) << r.name << " is " << w->metaObject()->className();
    EXPECT_EQ(Caption(w).toStdString(), r.caption) << r.name;
    EXPECT_EQ(w->toolTip().toStdString(), r.hint) << r.name;
    EXPECT_EQ(w->isEnabled(), r.enabled) << r.name;
  }
  EXPECT_TRUE(form.WaitPanel->isHidden());
  EXPECT_TRUE(form.Label4->font().bold());
  EXPECT_EQ(form.AboutBt->cursor().shape(), Qt::PointingHandCursor);
  EXPECT_TRUE(form.CmtMemo->isReadOnly());
  EXPECT_EQ(form.TopPanel->height(), 32);
  EXPECT_EQ(form.BottomPanel->height(), 32);
  EXPECT_EQ(form.ItemsPanel->height(), 120);
  EXPECT_EQ(form.Splitter->handleWidth(), 3);
  EXPECT_EQ(form.TreeView->model()->rowCount(), 0);
  EXPECT_EQ(TMainForm::Tag(form.SaveBt), 0);
}

TEST(MainForm, FormatButtonsAreOneGroupWithTags) {
  TMainForm form;
  struct Row { const char* name; const char* caption; };
  const Row rows[] = {
      {"GoogleEarthBt", "Keyhole files\n[KMZ] [KML]"},
      {"GpsGpxBt", "GPS Exchange\n[GPX]"},
      {"TomTomOv2Bt", "TomTom overlays\n[OV2]"},
      {"TomTomItnBt", "TomTom itinerary\n[ITN]"},
      {"MapSendWptBt", "Magellan MapSend\n[WPT]"},
      {"MapSendTrkBt", "Magellan MapSend\n[TRK]"},
      {"SuuntoWptBt", "Suunto Waypoints\n[SDF]"},
      {"SuuntoTrkBt", "Suunto Tracks\n[SDF]"},
      {"NavigonBt", "Navigon 6,5,4 \n[RTE]"},
      {"IgoBt", "iGO\n[ASC comma delim.]"},
      {"Route66Bt", "Garmin POI\nMagellan POI\nRoute66, Navman\n[CSV comma delim.]"},
      {"ExcelBt", "Microsoft Office Excel\n97-2003\n[XLS]"},
  };
  int tag = 1;
  QWidget* above = nullptr;
  for (const Row& r : rows) {
    auto* b = form.findChild<QToolButton*>(r.name);
    ASSERT_NE(b, nullptr) << r.name;
    EXPECT_EQ(b->text().toStdString(), r.caption);
    EXPECT_EQ(TMainForm::Tag(b), tag);
    EXPECT_EQ(form.FormatGroup->id(b), tag);
    EXPECT_TRUE(b->isCheckable());
    EXPECT_FALSE(b->isChecked());
    if (above) EXPECT_LT(above->geometry().top(), b->geometry().top());
    above = b;
    ++tag;
  }
  EXPECT_TRUE(form.FormatGroup->exclusive());
  EXPECT_GT(form.Route66Bt->height(), form.IgoBt->height());
  form.GpsGpxBt->click();
  form.ExcelBt->click();
  EXPECT_TRUE(form.ExcelBt->isChecked());
  EXPECT_FALSE(form.GpsGpxBt->isChecked());
  EXPECT_EQ(TMainForm::Tag(form.SaveBt), 12);
}

// Every format button lies wholly in the visible part of the scroll box beside its scroll bar,
// with room for its icon and the widest line of its caption in its own font.
TEST(MainForm, FormatButtonsShowWholeBesideTheScrollBar) {
  TMainForm form;
  form.show();
  const struct {
    const char* name;
    QRect screen;
    QSize client;
    bool scrolls;
  } cases[] = {
      {"design size", {0, 0, 1280, 1024}, {750, 550}, true},
      {"small screen", {0, 0, 700, 450}, {750, 550}, true},
      {"tall window", {0, 0, 1280, 1024}, {750, 1000}, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    FitToArea(&form, c.client, true, c.screen);
    QApplication::processEvents();
    if (c.screen.width() >= 1000) EXPECT_EQ(form.size(), c.client);
    EXPECT_EQ(form.ScrollBox->verticalScrollBar()->isVisible(), c.scrolls);
    const QWidget* viewport = form.ScrollBox->viewport();
    EXPECT_LE(viewport->mapTo(&form, QPoint(viewport->width(), 0)).x(), form.width());
    for (QAbstractButton* b : form.FormatGroup->buttons()) {
      SCOPED_TRACE(b->objectName().toStdString());
      const QRect r(b->mapTo(viewport, QPoint(0, 0)), b->size());
      EXPECT_GE(r.left(), 0);
      EXPECT_LE(r.right(), viewport->width() - 1);
      // The label sits inside the button's frame; the text starts 4 pixels after the icon.
      const QFontMetrics fm = b->fontMetrics();
      int text = 0;
      for (const QString& line : b->text().split('\n')) text = std::max(text, fm.horizontalAdvance(line));
      const int frame = b->style()->pixelMetric(QStyle::PM_DefaultFrameWidth, nullptr, b);
      const int visible = std::min(r.right(), viewport->width() - 1) - std::max(r.left(), 0) + 1;
      EXPECT_GE(visible, 2 * frame + b->iconSize().width() + 4 + text);
      EXPECT_GE(visible, b->sizeHint().width());
    }
  }
}

// A format button that the keyboard reaches is scrolled wholly into view, whichever way the
// focus comes: Tab into the list and Shift+Tab back from the Save button (both land on the
// group's last focused button), or the arrow keys inside the group; at either end of the list.
TEST(MainForm, AFormatButtonReachedByTheKeyboardShowsWhole) {
  TMainForm form;
  form.show();
  form.activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&form));
  // Something to save and a format chosen, so that the Save button takes the focus too.
  TGeoItem src;
  src.Kind = kPoint;
  src.SubKind = skWaypoint;
  form.AddOutputPoint(nullptr, &src, 1);
  form.GpsGpxBt->click();
  ASSERT_TRUE(form.SaveBt->isEnabled());
  QScrollBar* bar = form.ScrollBox->verticalScrollBar();
  ASSERT_GT(bar->maximum(), 0) << "the default window shows every button: nothing to scroll";
  const QWidget* viewport = form.ScrollBox->viewport();
  // The widget Tab leaves for the list.
  QWidget* before = form.GoogleEarthBt->previousInFocusChain();
  while (!(before->isEnabled() && before->isVisible() && (before->focusPolicy() & Qt::TabFocus)))
    before = before->previousInFocusChain();
  struct Case {
    const char* what;
    QWidget* last;  // the group's button that had the focus last
    QWidget* from;  // where the key is pressed
    int key;
    bool scrolledDown;  // the list's position before the key
    QWidget* to;
  };
  const Case cases[] = {
      {"Shift+Tab from Save", form.ExcelBt, form.SaveBt, Qt::Key_Backtab, false, form.ExcelBt},
      {"Down arrow", form.Route66Bt, form.Route66Bt, Qt::Key_Down, false, form.ExcelBt},
      {"Tab into the list", form.GoogleEarthBt, before, Qt::Key_Tab, true, form.GoogleEarthBt},
      {"Up arrow", form.GpsGpxBt, form.GpsGpxBt, Qt::Key_Up, true, form.GoogleEarthBt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    c.last->setFocus(Qt::OtherFocusReason);
    c.from->setFocus(Qt::OtherFocusReason);
    ASSERT_TRUE(c.from->hasFocus());
    bar->setValue(c.scrolledDown ? bar->maximum() : 0);
    QTest::keyClick(c.from, static_cast<Qt::Key>(c.key), c.key == Qt::Key_Backtab ? Qt::ShiftModifier : Qt::NoModifier);
    ASSERT_TRUE(c.to->hasFocus()) << QApplication::focusWidget()->objectName().toStdString();
    const QRect r(c.to->mapTo(viewport, QPoint(0, 0)), c.to->size());
    EXPECT_TRUE(viewport->rect().contains(r))
        << "shows " << std::min(r.bottom(), viewport->height() - 1) - std::max(r.top(), 0) + 1 << " of "
        << r.height() << " px";
  }
}

// A format button that gets the focus from a mouse click or from its window becoming active again
// leaves the list where the user scrolled it, even when the button lies partly or wholly out of
// view: only the keyboard's focus scrolls the list.
TEST(MainForm, AFormatButtonFocusedByTheMouseOrTheWindowLeavesTheListsScrollAlone) {
  TMainForm form;
  form.show();
  form.activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&form));
  QScrollBar* bar = form.ScrollBox->verticalScrollBar();
  ASSERT_GT(bar->maximum(), 0) << "the default window shows every button: nothing to scroll";
  const QWidget* viewport = form.ScrollBox->viewport();
  const auto shownWhole = [&](QWidget* b) {
    return viewport->rect().contains(QRect(b->mapTo(viewport, QPoint(0, 0)), b->size()));
  };

  // The mouse: the last button, out of view with the list at its top.
  bar->setValue(0);
  QAbstractButton* last = form.ExcelBt;
  ASSERT_FALSE(shownWhole(last));
  last->setFocus(Qt::MouseFocusReason);
  ASSERT_TRUE(last->hasFocus());
  EXPECT_EQ(bar->value(), 0);
  EXPECT_FALSE(shownWhole(last));

  // The window: the first button has the focus, the list is scrolled to its end, and another
  // window comes and goes; the focus comes back to the button by the window's activation.
  QAbstractButton* first = form.GoogleEarthBt;
  first->setFocus(Qt::OtherFocusReason);
  ASSERT_TRUE(first->hasFocus());
  bar->setValue(bar->maximum());
  ASSERT_FALSE(shownWhole(first));
  QWidget other;
  other.resize(200, 100);
  other.show();
  other.activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&other));
  form.activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&form));
  ASSERT_TRUE(PumpUntil([&] { return first->hasFocus(); }, 2000));
  QCoreApplication::processEvents();
  EXPECT_EQ(bar->value(), bar->maximum());
  EXPECT_FALSE(shownWhole(first));

  // The keyboard's focus still scrolls: the same button reached again by Tab shows whole.
  form.TreeView->setFocus(Qt::OtherFocusReason);
  ASSERT_FALSE(first->hasFocus());
  first->setFocus(Qt::TabFocusReason);
  EXPECT_TRUE(shownWhole(first));
}

// A few records in every tree, as the loader and the copy commands leave them.
void FillTrees(TMainForm& form) {
  TTreeNodes& in = form.InputTree().Items;
  auto* docRec = new TGeoItem{};
  docRec->Name = "GPS device";
  TTreeNode* doc = in.AddChild(nullptr, "GPS device");
  doc->Data = docRec;
  doc->ImageIndex = 11;
  auto* wpt = new TGeoItem{};
  wpt->Kind = kPoint;
  wpt->SubKind = skWaypoint;
  TTreeNode* w = in.AddChild(doc, "A");
  w->Data = wpt;
  w->ImageIndex = 1;
  for (int image : {7, 7, 8}) {
    TTreeNode* d = in.AddChild(w, "line");
    d->ImageIndex = image;
    d->Data = wpt;
    d->Role = TNodeRole::DetailLine;
  }
  in.AddChild(doc, "File information")->ImageIndex = 9;

  auto point = [](TTreeNodes& items, TTreeNode* parent, TGeoItem* group) {
    auto* p = new TGeoItem{};
    p->Kind = kPoint;
    p->SubKind = skWaypoint;
    TTreeNode* n = items.AddChild(parent, "P");
    n->Data = p;
    n->ImageIndex = parent ? 4 : 1;
    for (int image : {7, 7, 8}) {
      TTreeNode* d = items.AddChild(n, "line");
      d->ImageIndex = image;
      d->Data = p;
      d->Role = TNodeRole::DetailLine;
    }
    if (group) {
      if (!group->Children) group->Children.emplace();
      group->Children->push_back(p);
    }
  };
  point(form.WaypointsTree().Items, nullptr, nullptr);
  auto* route = new TGeoItem{};
  route->SubKind = skRoute;
  TTreeNode* r = form.RoutesTree().Items.AddChild(nullptr, "R");
  r->Data = route;
  r->ImageIndex = 2;
  point(form.RoutesTree().Items, r, route);
  point(form.RoutesTree().Items, r, route);
  auto* track = new TGeoItem{};
  track->SubKind = skTrack;
  auto* seg = new TGeoItem{};
  seg->SubKind = skSegment;
  track->Children.emplace({seg});
  TTreeNode* t = form.TracksTree().Items.AddChild(nullptr, "T");
  t->Data = track;
  t->ImageIndex = 3;
  TTreeNode* s = form.TracksTree().Items.AddChild(t, "S");
  s->Data = seg;
  s->ImageIndex = 5;
  point(form.TracksTree().Items, s, seg);
}

// The sanitizer build proves that every record is disposed exactly once.
TEST(MainForm, ClosingDisposesEveryRecord) {
  TScriptedDialogs dialogs;
  TMainForm form;
  form.show();
  FillTrees(form);
  EXPECT_EQ(form.TreeView->model()->rowCount(), 1);
  EXPECT_EQ(form.RoutesView->model()->rowCount(form.RoutesView->model()->index(0, 0)), 2);
  form.InputTree().SetSelected(form.InputTree().Items.Item(1));
  EXPECT_NE(form.FInNode, nullptr);
  EXPECT_TRUE(form.close());
  EXPECT_FALSE(form.isVisible());
  EXPECT_TRUE(form.Closed());
  for (TTreeView* t : {&form.InputTree(), &form.WaypointsTree(), &form.RoutesTree(), &form.TracksTree()})
    EXPECT_EQ(t->Items.Count(), 0);
  EXPECT_EQ(form.FInNode, nullptr);
  EXPECT_EQ(form.TreeView->model()->rowCount(), 0);
  EXPECT_TRUE(dialogs.Calls.empty());
  EXPECT_EQ(QApplication::overrideCursor(), nullptr);
}

TEST(MainForm, DestroyingWithoutClosingDisposesToo) {
  TMainForm form;
  FillTrees(form);
}

TEST(MainForm, BusyStateAndCommandErrors) {
  TScriptedDialogs dialogs;
  TMainForm form;
  form.show();
  for (QWidget* w : std::initializer_list<QWidget*>{form.ShowMapBt, form.RemoveMapBt, form.AddItemBt, form.AddAllBt, form.SaveBt})
    w->setEnabled(true);
  {
    TBusyState busy(form, true);
    EXPECT_NE(QApplication::overrideCursor(), nullptr);
    for (QWidget* w : std::initializer_list<QWidget*>{form.OpenBt, form.SaveBt, form.ShowMapBt, form.RemoveMapBt,
                                                      form.AddItemBt, form.AddAllBt})
      EXPECT_FALSE(w->isEnabled()) << w->objectName().toStdString();
    EXPECT_TRUE(form.WaitPanel->isVisible());
  }
  EXPECT_EQ(QApplication::overrideCursor(), nullptr);
  EXPECT_TRUE(form.OpenBt->isEnabled());
  EXPECT_TRUE(form.SaveBt->isEnabled());
  EXPECT_FALSE(form.AddItemBt->isEnabled());  // given back by the item information, not here

  // An exception inside a command: the busy state is undone and the error is shown.
  form.RunCommand([&] {
    TBusyState busy(form);
    form.SetBusyCursor(true);  // the loaders nest their own cursor
    form.SetBusyCursor(false);
    throw std::runtime_error("boom");
  });
  ASSERT_EQ(dialogs.Calls.size(), 1u);
  EXPECT_EQ(dialogs.Calls[0].Instruction, "Error, boom");
  EXPECT_EQ(dialogs.Calls[0].Title, "Trackmill");
  EXPECT_EQ(dialogs.Calls[0].Buttons, tdOk);
  EXPECT_EQ(dialogs.Calls[0].Icon, tdiError);
  EXPECT_TRUE(form.OpenBt->isEnabled());
  EXPECT_EQ(QApplication::overrideCursor(), nullptr);
  form.SetBusyCursor(false);  // a stray "off" changes nothing
  EXPECT_EQ(QApplication::overrideCursor(), nullptr);

  // A selection change raised by a command's own tree operation fails that command, once.
  dialogs.Calls.clear();
  form.InputTree().OnChange = [](TTreeNode*) { throw std::runtime_error("in change"); };
  TTreeNode* n = form.InputTree().Items.AddChild(nullptr, "x");
  bool after = false;
  form.RunCommand([&] {
    form.InputTree().SetSelected(n);
    after = true;
  });
  EXPECT_FALSE(after);
  ASSERT_EQ(dialogs.Calls.size(), 1u);
  EXPECT_EQ(dialogs.Calls[0].Instruction, "Error, in change");
  form.InputTree().OnChange = nullptr;
}

TEST(MainForm, IdleHidesTheWaitPanel) {
  TMainForm form;
  form.show();
  form.ShowWaitPanel();
  EXPECT_TRUE(form.WaitPanel->isVisible());
  const QRect panel = form.WaitPanel->geometry();
  EXPECT_NEAR(panel.center().x(), form.InputPanel->width() / 2, 2);
  QEventLoop loop;  // the event loop goes idle before the timer fires
  QTimer::singleShot(30, &loop, &QEventLoop::quit);
  loop.exec();
  EXPECT_FALSE(form.WaitPanel->isVisible());
}

TEST(MainForm, MinimizedWindowHasNoTreeHints) {
  TMainForm form;
  form.show();
  form.setWindowState(Qt::WindowMinimized);
  QApplication::processEvents();
  EXPECT_FALSE(form.InputTree().ToolTips);
  EXPECT_FALSE(form.TracksTree().ToolTips);
  form.setWindowState(Qt::WindowNoState);
  QApplication::processEvents();
  EXPECT_TRUE(form.InputTree().ToolTips);
  EXPECT_TRUE(form.WaypointsTree().ToolTips);
}

TEST(MainForm, ViewsShowTheirTrees) {
  TMainForm form;
  form.show();
  TTreeNodes& items = form.InputTree().Items;
  items.BeginUpdate();
  TTreeNode* doc = items.AddChild(nullptr, "Doc");
  for (int i = 0; i < 50; ++i) items.AddChild(doc, "n" + std::to_string(i));
  items.EndUpdate();
  doc->SetExpanded(true);
  EXPECT_EQ(form.TreeView->model()->rowCount(), 1);
  EXPECT_EQ(form.TreeView->model()->rowCount(form.TreeView->model()->index(0, 0)), 50);
  EXPECT_TRUE(form.TreeView->isExpanded(form.TreeView->model()->index(0, 0)));
  form.TracksTree().Items.AddChild(nullptr, "T");
  EXPECT_EQ(form.TracksView->model()->rowCount(), 1);
  EXPECT_EQ(form.WaypointsView->model()->rowCount(), 0);

  // A click on a node of the input tree selects it for the commands.
  const QRect r = form.TreeView->visualRect(form.TreeView->model()->index(3, 0, form.TreeView->model()->index(0, 0)));
  QTest::mouseClick(form.TreeView->viewport(), Qt::LeftButton, {}, r.center());
  ASSERT_NE(form.FInNode, nullptr);
  EXPECT_EQ(form.FInNode->Text(), "n3");
  items.Clear();
}

}  // namespace
