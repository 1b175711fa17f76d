/*
 * Builds a node store, a QTreeView and a TTreeModel bound to both, then checks from the outside
 * that the model mirrors the store. Rows, parents, text, icons and per-role overrides come from
 * the nodes. Single edits raise row signals, while a BeginUpdate/EndUpdate batch ends in one model
 * reset. Selection and expansion are kept in step in both directions and restored after a reset.
 * Hit tests map pixels to nodes, a 300,002-node load has a time bound, and detail lines made on
 * demand by the store appear as ordinary rows.
 */
#include "platform/treemodel.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QImage>
#include <QItemSelectionModel>
#include <QSignalSpy>
#include <QTreeView>
#include <memory>
#include <vector>

#include "ui/images.h"

namespace {

// Each test gets a fresh store, view and model. The model receives its images and its view before
// any node exists, so every later change passes through it. changes records every selection change
// OnChange reports, in order, nullptr included.
struct Fixture {
  TTreeView tree;
  std::unique_ptr<QTreeView> view = std::make_unique<QTreeView>();
  std::unique_ptr<TTreeModel> model = std::make_unique<TTreeModel>(tree);
  std::vector<TTreeNode*> changes;
  Fixture() {
    model->SetImages(ItemImages());
    model->AttachView(view.get());
    tree.OnChange = [this](TTreeNode* n) { changes.push_back(n); };
  }
  // Releases the model before the view it was attached to, both while tree still holds its nodes.
  ~Fixture() {
    model.reset();
    view.reset();
  }
  // root "Doc" with children "A" (with "A1", "A2") and "B"
  TTreeNode *doc, *a, *a1, *a2, *b;
  // Doc shows image 11 and A image 2; the other nodes keep their default ImageIndex, which the
  // tests treat as -1, meaning no icon.
  void Fill() {
    doc = tree.Items.AddChild(nullptr, "Doc");
    a = tree.Items.AddChild(doc, "A");
    a1 = tree.Items.AddChild(a, "A1");
    a2 = tree.Items.AddChild(a, "A2");
    b = tree.Items.AddChild(doc, "B");
    doc->ImageIndex = 11;
    a->ImageIndex = 2;
  }
};

TEST(TreeModel, MirrorsTheStore) {
  Fixture f;
  f.Fill();
  TTreeModel& m = *f.model;
  // Doc is the only top-level row, so rowCount() with no parent is 1.
  ASSERT_EQ(m.rowCount(), 1);
  QModelIndex doc = m.index(0, 0);
  EXPECT_EQ(TTreeModel::NodeOf(doc), f.doc);
  EXPECT_EQ(m.rowCount(doc), 2);
  QModelIndex a = m.index(0, 0, doc), b = m.index(1, 0, doc);
  EXPECT_EQ(m.data(a).toString(), "A");
  EXPECT_EQ(m.data(b).toString(), "B");
  EXPECT_EQ(m.parent(a), doc);
  EXPECT_FALSE(m.parent(doc).isValid());
  EXPECT_EQ(m.index(1, 0, a), m.IndexOf(f.a2));
  EXPECT_FALSE(m.index(2, 0, a).isValid());
  EXPECT_FALSE(m.hasChildren(b));
  // QIcon has no equality operator, so the icon shown for A is compared by cacheKey with entry 2
  // of ItemImages, A's ImageIndex.
  EXPECT_TRUE(m.data(a, Qt::DecorationRole).value<QIcon>().cacheKey() == ItemImages()[2].cacheKey());
  EXPECT_FALSE(m.data(b, Qt::DecorationRole).isValid());  // ImageIndex -1
  // Nodes are shown read-only in the view.
  EXPECT_FALSE(m.flags(a) & Qt::ItemIsEditable);

  // A rename through the node is seen at once through the same index, with no reset.
  f.a->SetText("A renamed");
  EXPECT_EQ(m.data(a).toString(), "A renamed");

  // The window may change what a node shows for a role; everything else keeps the default.
  m.DataOverride = [&](TTreeNode* n, int role) -> QVariant {
    if (n == f.b && role == Qt::ForegroundRole) return QColor(Qt::red);
    return {};
  };
  EXPECT_EQ(m.data(b, Qt::ForegroundRole).value<QColor>(), QColor(Qt::red));
  EXPECT_FALSE(m.data(a, Qt::ForegroundRole).isValid());
  // The override answers only ForegroundRole for B, so B's display text still comes from the
  // store.
  EXPECT_EQ(m.data(b).toString(), "B");

  // The tooltip role reads the store's ToolTips flag at query time and shows the node text when
  // the flag is on.
  f.tree.ToolTips = false;
  EXPECT_FALSE(m.data(b, Qt::ToolTipRole).isValid());
  f.tree.ToolTips = true;
  EXPECT_EQ(m.data(b, Qt::ToolTipRole).toString(), "B");
}

TEST(TreeModel, SingleChangesSignalRowsAndAnUpdateOneReset) {
  Fixture f;
  QSignalSpy inserted(f.model.get(), &QAbstractItemModel::rowsInserted);
  QSignalSpy removed(f.model.get(), &QAbstractItemModel::rowsRemoved);
  QSignalSpy reset(f.model.get(), &QAbstractItemModel::modelReset);
  f.Fill();
  // Five AddChild calls outside an update give five rowsInserted signals and no reset.
  EXPECT_EQ(inserted.count(), 5);
  EXPECT_EQ(reset.count(), 0);

  // Deleting A takes its two children with it in one rowsRemoved, and B moves up to row 0 under
  // Doc.
  f.tree.Items.Delete(f.a);
  EXPECT_EQ(removed.count(), 1);
  EXPECT_EQ(f.model->rowCount(f.model->IndexOf(f.doc)), 1);
  EXPECT_EQ(f.model->index(0, 0, f.model->IndexOf(f.doc)), f.model->IndexOf(f.b));

  inserted.clear();
  // Updates nest, so the inner EndUpdate below emits nothing; only the outermost one ends the
  // batch.
  f.tree.Items.BeginUpdate();
  f.tree.Items.BeginUpdate();  // nested
  for (int i = 0; i < 100; ++i) f.tree.Items.AddChild(f.b, "x");
  f.tree.Items.EndUpdate();
  EXPECT_EQ(reset.count(), 0);
  // Inside the batch even Clear and a new top-level node raise no row signals. The closing
  // EndUpdate gives exactly one modelReset, after which the model shows only "new".
  f.tree.Items.Clear();
  f.tree.Items.AddChild(nullptr, "new");
  f.tree.Items.EndUpdate();
  EXPECT_EQ(inserted.count(), 0);
  EXPECT_EQ(reset.count(), 1);
  EXPECT_EQ(f.model->rowCount(), 1);
  EXPECT_EQ(f.model->data(f.model->index(0, 0)).toString(), "new");
}

TEST(TreeModel, SelectionFollowsBothWays) {
  Fixture f;
  f.Fill();
  QItemSelectionModel* sm = f.view->selectionModel();

  // A selection made by the program becomes the view's current and selected index and is reported
  // once through OnChange.
  f.tree.SetSelected(f.a1);  // the program selects: the view shows it
  EXPECT_EQ(sm->currentIndex(), f.model->IndexOf(f.a1));
  EXPECT_TRUE(sm->isSelected(f.model->IndexOf(f.a1)));
  ASSERT_EQ(f.changes.size(), 1u);

  // A selection made in the view is written back to the store and reported with the node.
  sm->setCurrentIndex(f.model->IndexOf(f.b), QItemSelectionModel::ClearAndSelect);  // the user selects
  EXPECT_EQ(f.tree.Selected(), f.b);
  ASSERT_EQ(f.changes.size(), 2u);
  EXPECT_EQ(f.changes.back(), f.b);

  f.tree.SetSelected(nullptr);
  EXPECT_FALSE(sm->hasSelection());
  EXPECT_EQ(f.changes.back(), nullptr);

  // Deleting the selected node's parent leaves no selection, reported once, and the view does
  // not move the selection to a neighbour behind the store's back.
  f.tree.SetSelected(f.a2);
  f.changes.clear();
  // changes was cleared just before, so the expected vector proves the loss of A2 with its parent
  // is reported exactly once, as nullptr.
  f.tree.Items.Delete(f.a);
  EXPECT_EQ(f.tree.Selected(), nullptr);
  EXPECT_EQ(f.changes, std::vector<TTreeNode*>{nullptr});
  EXPECT_FALSE(sm->hasSelection());

  // A selection that survives an update is shown again after the reset.
  f.tree.SetSelected(f.b);
  // EndUpdate resets the model; the view's current index is then set again from the store's
  // selection, B.
  f.tree.Items.BeginUpdate();
  f.tree.Items.AddChild(f.doc, "C");
  f.tree.Items.EndUpdate();
  EXPECT_EQ(sm->currentIndex(), f.model->IndexOf(f.b));
  EXPECT_EQ(f.tree.Selected(), f.b);
}

TEST(TreeModel, ExpansionFollowsBothWays) {
  Fixture f;
  f.Fill();
  // SetExpanded on a node opens its row in the view, and expand or collapse in the view writes
  // back to Expanded().
  f.doc->SetExpanded(true);
  EXPECT_TRUE(f.view->isExpanded(f.model->IndexOf(f.doc)));
  f.view->expand(f.model->IndexOf(f.a));
  EXPECT_TRUE(f.a->Expanded());
  f.view->collapse(f.model->IndexOf(f.a));
  EXPECT_FALSE(f.a->Expanded());

  // The window may refuse a collapse (the input tree's root).
  f.model->CanCollapse = [&](TTreeNode* n) { return n != f.doc; };
  f.view->collapse(f.model->IndexOf(f.doc));
  EXPECT_TRUE(f.view->isExpanded(f.model->IndexOf(f.doc)));
  EXPECT_TRUE(f.doc->Expanded());

  // A reset keeps what the store says is open.
  f.tree.Items.BeginUpdate();
  f.tree.Items.AddChild(f.b, "b1");
  f.tree.Items.EndUpdate();
  EXPECT_TRUE(f.view->isExpanded(f.model->IndexOf(f.doc)));
  EXPECT_FALSE(f.view->isExpanded(f.model->IndexOf(f.a)));
}

TEST(TreeModel, HitTests) {
  Fixture f;
  f.Fill();
  f.doc->SetExpanded(true);
  // The view must be shown and events processed before rows have geometry; only then is B's
  // visualRect valid.
  f.view->resize(300, 200);
  f.view->show();
  QApplication::processEvents();
  const QRect r = f.view->visualRect(f.model->IndexOf(f.b));
  ASSERT_TRUE(r.isValid());
  const int y = r.center().y();
  // Left of the item rect in the same row counts as OnIndent, and x 290 in the 300-wide view is
  // past the text, so OnRight. With only Doc open, the three rows end above y 190, so that point
  // has no node and is Nowhere.
  EXPECT_EQ(f.model->GetNodeAt(r.left() + 3, y), f.b);
  EXPECT_EQ(f.model->GetHitTestInfoAt(r.left() + 3, y), THitTest::OnItem);
  EXPECT_EQ(f.model->GetHitTestInfoAt(r.left() - 2, y), THitTest::OnIndent);
  EXPECT_EQ(f.model->GetHitTestInfoAt(290, y), THitTest::OnRight);
  EXPECT_EQ(f.model->GetNodeAt(10, 190), nullptr);
  EXPECT_EQ(f.model->GetHitTestInfoAt(10, 190), THitTest::Nowhere);
}

// A large tree is filled in one update and shown without per-node work in the model.
TEST(TreeModel, LargeTreeLoadsQuickly) {
  // 1 Doc + 1 group + 75,000 points + 3 × 75,000 lines = 300,002 nodes in one batch. The 5,000 ms
  // bound also covers expanding, scrolling to the bottom and painting.
  Fixture f;
  f.view->resize(300, 400);
  f.view->show();
  QElapsedTimer t;
  t.start();
  TTreeNodes& items = f.tree.Items;
  items.BeginUpdate();
  TTreeNode* doc = items.AddChild(nullptr, "Doc");
  TTreeNode* group = items.AddChild(doc, "Waypoints");
  for (int i = 0; i < 75000; ++i) {
    TTreeNode* p = items.AddChild(group, "point");
    for (int k = 0; k < 3; ++k) items.AddChild(p, "line");
  }
  items.EndUpdate();
  doc->SetExpanded(true);
  group->SetExpanded(true);
  f.view->scrollToBottom();
  QApplication::processEvents();
  const qint64 ms = t.elapsed();
  EXPECT_EQ(items.Count(), 300002);
  EXPECT_EQ(f.model->rowCount(f.model->IndexOf(group)), 75000);
  EXPECT_LT(ms, 5000) << "300k nodes took " << ms << " ms";
  // A Clear outside an update leaves the model with no top-level rows.
  items.Clear();
  EXPECT_EQ(f.model->rowCount(), 0);
}

// ItemImages has 12 icons that render at 16×16 with pairwise different pixels, OutImages has two
// different pictures, and FormatGlyph gives a non-null image for tags 1 to 12.
TEST(ItemImages, TwelveDistinctPictures) {
  const QList<QIcon>& images = ItemImages();
  ASSERT_EQ(images.size(), 12);
  std::vector<QImage> pics;
  for (const QIcon& i : images) {
    QImage img = i.pixmap(16, 16).toImage();
    ASSERT_EQ(img.size(), QSize(16, 16));
    pics.push_back(img);
  }
  for (size_t i = 0; i < pics.size(); ++i)
    for (size_t k = i + 1; k < pics.size(); ++k) EXPECT_NE(pics[i], pics[k]) << i << " and " << k;
  ASSERT_EQ(OutImages().size(), 2);
  EXPECT_NE(OutImages()[0].pixmap(16, 16).toImage(), OutImages()[1].pixmap(16, 16).toImage());
  for (int tag = 1; tag <= 12; ++tag) EXPECT_FALSE(FormatGlyph(tag).isNull()) << tag;
}

}  // namespace

namespace {
void CoordLines(const TGeoItem*, int Line, std::string& Text, int& Image) {
  Text = Line == 0 ? "Lat: 1" : Line == 1 ? "Lon: 2" : "Alt: 3";
  Image = Line == 2 ? 8 : 7;
}
}  // namespace

// The view sees a point's lines as rows whether or not the store has made them yet.
TEST(TreeModel, ShowsDetailLinesTheStoreMakesOnDemand) {
  Fixture f;
  TTreeNodes& items = f.tree.Items;
  items.BeginUpdate();
  TTreeNode* doc = items.AddChild(nullptr, "Doc");
  TTreeNode* p = items.AddChild(doc, "P");
  p->ImageIndex = 1;
  // P's lines are only promised here, yet the model must still report three child rows for P.
  items.AddDetailLines(p, CoordLines);
  items.EndUpdate();
  // A point added with the view watching gets its lines announced as rows.
  QSignalSpy inserted(f.model.get(), &QAbstractItemModel::rowsInserted);
  // With the view watching, Q gives 4 rowsInserted: one for Q itself and one for each of its three
  // lines.
  TTreeNode* q = items.AddChild(doc, "Q");
  items.AddDetailLines(q, CoordLines);
  EXPECT_EQ(inserted.count(), 4);
  for (TTreeNode* n : {p, q}) {
    const QModelIndex pi = f.model->IndexOf(n);
    ASSERT_TRUE(f.model->hasChildren(pi));
    ASSERT_EQ(f.model->rowCount(pi), 3);
    EXPECT_EQ(f.model->index(0, 0, pi).data().toString(), "Lat: 1");
    EXPECT_EQ(f.model->index(2, 0, pi).data().toString(), "Alt: 3");
    EXPECT_EQ(f.model->parent(f.model->index(1, 0, pi)), pi);
  }
  // Selecting a line through the view selects that line in the store.
  doc->SetExpanded(true);
  p->SetExpanded(true);
  const QModelIndex lon = f.model->index(1, 0, f.model->IndexOf(p));
  // Selecting the second line row of P in the view selects a store node with that line's text
  // whose parent is P.
  f.view->selectionModel()->setCurrentIndex(lon, QItemSelectionModel::ClearAndSelect);
  ASSERT_NE(f.tree.Selected(), nullptr);
  EXPECT_EQ(f.tree.Selected()->Text(), "Lon: 2");
  EXPECT_EQ(f.tree.Selected()->Parent(), p);
  // 9 = Doc, P, Q and three lines under each point.
  EXPECT_EQ(items.Count(), 9);
}
