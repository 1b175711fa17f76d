/*
 * Presents a TTreeView's node store to Qt as a one-column item model whose indexes carry the node
 * pointer, and keeps one QTreeView's selection and expansion in step with the store in both
 * directions. The store reports inserts, removes and resets through the ITreeObserver calls, which
 * map onto Qt's begin and end pairs. structural_ counts open pairs, so selection signals the view
 * sends meanwhile are not taken as the user's. mirroring_ is raised whenever the model pushes
 * state into the view or the store, so the echo coming back the other way is dropped instead of
 * looping.
 */
#include "platform/treemodel.h"

#include <QFontMetrics>
#include <QItemSelectionModel>
#include <QStyle>
#include <QTreeView>
#include <vector>

TTreeModel::TTreeModel(TTreeView& Tree, QObject* Parent) : QAbstractItemModel(Parent), tree_(Tree) {
  tree_.Items.SetObserver(this);
  tree_.OnSelectionShown = [this](TTreeNode* Node) { ShowSelection(Node); };
}

TTreeModel::~TTreeModel() {
  tree_.Items.SetObserver(nullptr);
  tree_.OnSelectionShown = nullptr;
  if (view_) view_->setModel(nullptr);
}

QModelIndex TTreeModel::IndexOf(const TTreeNode* Node) const {
  if (!Node) return {};
  // The row is the node's index among its siblings and the internal pointer is the node itself, so
  // NodeOf reverses this with one cast; a null node gives the invalid index Qt uses for the root.
  return createIndex(Node->IndexInParent(), 0, const_cast<TTreeNode*>(Node));
}

TTreeNode* TTreeModel::NodeOf(const QModelIndex& Index) {
  return Index.isValid() ? static_cast<TTreeNode*>(Index.internalPointer()) : nullptr;
}

QModelIndex TTreeModel::index(int Row, int Column, const QModelIndex& Parent) const {
  // Only column 0 exists, and a row past the parent's child count gives the invalid index;
  // Child(Row) on a point with pending detail lines makes them.
  if (Column != 0 || Row < 0) return {};
  if (TTreeNode* p = NodeOf(Parent)) {
    if (Row >= p->ChildCount()) return {};
    return createIndex(Row, 0, p->Child(Row));
  }
  if (Row >= tree_.Items.TopCount()) return {};
  return createIndex(Row, 0, tree_.Items.Top(Row));
}

QModelIndex TTreeModel::parent(const QModelIndex& Index) const {
  TTreeNode* n = NodeOf(Index);
  return n ? IndexOf(n->Parent()) : QModelIndex();
}

int TTreeModel::rowCount(const QModelIndex& Parent) const {
  if (Parent.column() > 0) return 0;
  if (TTreeNode* p = NodeOf(Parent)) return p->ChildCount();
  return tree_.Items.TopCount();
}

int TTreeModel::columnCount(const QModelIndex&) const { return 1; }

bool TTreeModel::hasChildren(const QModelIndex& Parent) const {
  // HasChildren is true for pending lines too, so the view can draw an expand button before any
  // line exists.
  if (TTreeNode* p = NodeOf(Parent)) return p->HasChildren();
  return tree_.Items.TopCount() > 0;
}

QVariant TTreeModel::data(const QModelIndex& Index, int Role) const {
  TTreeNode* n = NodeOf(Index);
  if (!n) return {};
  if (DataOverride) {
    QVariant v = DataOverride(n, Role);
    if (v.isValid()) return v;
  }
  switch (Role) {
    case Qt::DisplayRole:
      return QString::fromStdString(n->Text());
    case Qt::ToolTipRole:
      return tree_.ToolTips ? QVariant(QString::fromStdString(n->Text())) : QVariant();
    case Qt::DecorationRole:
      // ImageIndex 2 with three icons set shows the third; the default -1 shows none.
      if (n->ImageIndex >= 0 && n->ImageIndex < images_.size()) return images_[n->ImageIndex];
      return {};
    default:
      return {};
  }
}

Qt::ItemFlags TTreeModel::flags(const QModelIndex& Index) const {
  if (!Index.isValid()) return Qt::NoItemFlags;
  // Read-only; the input tree is a drag source for the map window.
  return Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsDragEnabled;
}

// ---- store → model ----------------------------------------------------------------------------

void TTreeModel::BeginInsert(TTreeNode* Parent, int Row) {
  // The counter goes up before Qt is told, so selection changes the view makes while rows come and
  // go are ignored by ViewSelectionChanged.
  ++structural_;
  beginInsertRows(IndexOf(Parent), Row, Row);
}

void TTreeModel::EndInsert() {
  endInsertRows();
  --structural_;
}

void TTreeModel::BeginRemove(TTreeNode* Node) {
  ++structural_;
  // The row is read while the node is still linked, which is why the store calls BeginRemove
  // before erasing it from its sibling list.
  const int row = Node->IndexInParent();
  beginRemoveRows(IndexOf(Node->Parent()), row, row);
}

void TTreeModel::EndRemove() {
  endRemoveRows();
  --structural_;
  // The view may have moved its selection off the removed rows; the store's selection stands.
  ShowSelection(tree_.Selected());
}

void TTreeModel::BeginReset() {
  ++structural_;
  beginResetModel();
}

void TTreeModel::EndReset() {
  endResetModel();
  --structural_;
  RestoreExpanded();
  ShowSelection(tree_.Selected());
}

void TTreeModel::NodeChanged(TTreeNode* Node) {
  QModelIndex i = IndexOf(Node);
  emit dataChanged(i, i);
}

void TTreeModel::ExpandedChanged(TTreeNode* Node) {
  // Returns when the change came from the view itself; otherwise mirroring_ keeps the signal that
  // setExpanded emits from reaching ViewExpanded or ViewCollapsed.
  if (!view_ || mirroring_) return;
  mirroring_ = true;
  view_->setExpanded(IndexOf(Node), Node->Expanded());
  mirroring_ = false;
}

// A reset makes the view forget which nodes were open; the store remembers.
void TTreeModel::RestoreExpanded() {
  if (!view_) return;
  mirroring_ = true;
  std::vector<TTreeNode*> stack;
  // Top-level nodes are pushed last to first so the stack pops them in display order; leaves are
  // never pushed.
  for (int i = tree_.Items.TopCount() - 1; i >= 0; --i) stack.push_back(tree_.Items.Top(i));
  while (!stack.empty()) {
    TTreeNode* n = stack.back();
    stack.pop_back();
    if (!n->HasChildren()) continue;
    if (n->Expanded()) view_->setExpanded(IndexOf(n), true);
    if (n->DetailLinesPending()) continue;  // lines have no children; asking would make them
    for (int i = n->ChildCount() - 1; i >= 0; --i)
      if (n->Child(i)->HasChildren()) stack.push_back(n->Child(i));
  }
  mirroring_ = false;
}

void TTreeModel::ShowSelection(TTreeNode* Node) {
  if (!view_ || !view_->selectionModel()) return;
  QItemSelectionModel* sm = view_->selectionModel();
  // Nothing to do when the view's current item is already Node and its selection state agrees,
  // e.g. Node null with nothing selected.
  if (Node == NodeOf(sm->currentIndex()) && (Node == nullptr) == !sm->hasSelection()) return;
  // The old flag is restored rather than cleared, since this also runs from SetSelected while
  // ViewSelectionChanged holds mirroring_.
  const bool was = mirroring_;
  mirroring_ = true;
  if (Node) {
    QModelIndex i = IndexOf(Node);
    sm->setCurrentIndex(i, QItemSelectionModel::ClearAndSelect);
    view_->scrollTo(i);
  } else {
    sm->clearSelection();
    sm->setCurrentIndex(QModelIndex(), QItemSelectionModel::NoUpdate);
  }
  mirroring_ = was;
}

// ---- view → store -----------------------------------------------------------------------------

void TTreeModel::AttachView(QTreeView* View) {
  // setModel makes a new selection model, so the selectionChanged connection has to come after it.
  view_ = View;
  View->setModel(this);
  View->setHeaderHidden(true);
  View->setUniformRowHeights(true);
  View->setSelectionMode(QAbstractItemView::SingleSelection);
  View->setEditTriggers(QAbstractItemView::NoEditTriggers);
  connect(View->selectionModel(), &QItemSelectionModel::selectionChanged, this,
          [this] { ViewSelectionChanged(); });
  connect(View, &QTreeView::expanded, this, [this](const QModelIndex& i) { ViewExpanded(i); });
  connect(View, &QTreeView::collapsed, this, [this](const QModelIndex& i) { ViewCollapsed(i); });
  RestoreExpanded();
  ShowSelection(tree_.Selected());
}

void TTreeModel::ViewSelectionChanged() {
  // While rows are inserted, removed or reset the view moves its selection on its own; EndRemove
  // and EndReset put the store's selection back instead.
  if (mirroring_ || structural_ > 0 || !view_) return;
  const QModelIndexList sel = view_->selectionModel()->selectedIndexes();
  TTreeNode* n = sel.isEmpty() ? nullptr : NodeOf(sel.first());
  mirroring_ = true;
  struct Done {
    bool& f;
    ~Done() { f = false; }
  } done{mirroring_};
  tree_.SetSelected(n);
}

void TTreeModel::ViewExpanded(const QModelIndex& Index) {
  if (mirroring_) return;
  if (TTreeNode* n = NodeOf(Index)) {
    mirroring_ = true;
    n->SetExpanded(true);
    mirroring_ = false;
  }
}

void TTreeModel::ViewCollapsed(const QModelIndex& Index) {
  if (mirroring_) return;
  TTreeNode* n = NodeOf(Index);
  if (!n) return;
  mirroring_ = true;
  // A refused collapse is undone by expanding the row again, with mirroring_ keeping that expand
  // from reaching the store, where the node stays expanded.
  if (CanCollapse && !CanCollapse(n))
    view_->setExpanded(Index, true);
  else
    n->SetExpanded(false);
  mirroring_ = false;
}

// ---- hit tests --------------------------------------------------------------------------------

TTreeNode* TTreeModel::GetNodeAt(int X, int Y) const {
  return view_ ? NodeOf(view_->indexAt(QPoint(X, Y))) : nullptr;
}

THitTest TTreeModel::GetHitTestInfoAt(int X, int Y) const {
  if (!view_) return THitTest::Nowhere;
  QModelIndex i = view_->indexAt(QPoint(X, Y));
  if (!i.isValid()) return THitTest::Nowhere;
  const QRect r = view_->visualRect(i);
  if (X < r.left()) {
    const int indent = view_->indentation();
    return (X >= r.left() - indent && NodeOf(i)->HasChildren()) ? THitTest::OnButton : THitTest::OnIndent;
  }
  // The rect reaches the right edge, so the item's own extent is estimated: icon width plus 4,
  // text advance, and twice the focus margin plus 4. With no icon, 60-pixel text, a margin of 1
  // and a rect starting at 40, X up to 106 is OnItem and beyond is OnRight.
  const int icon = NodeOf(i)->ImageIndex >= 0 ? view_->iconSize().width() + 4 : 0;
  const int text = QFontMetrics(view_->font()).horizontalAdvance(QString::fromStdString(NodeOf(i)->Text()));
  const int margin = view_->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, view_) * 2 + 4;
  return X <= r.left() + icon + text + margin ? THitTest::OnItem : THitTest::OnRight;
}
