// Shows one tree node store in a QTreeView. The model answers from the nodes themselves
// (internalPointer = the node, row = its index among its siblings), so a view over millions of
// nodes costs nothing per node until it is drawn. The view's selection and expansion follow the
// store and the other way round.
#pragma once
#include <QAbstractItemModel>
#include <QIcon>
#include <QList>
#include <QPointer>
#include <QTreeView>
#include <functional>

#include "platform/treenodes.h"

class QItemSelection;

// Where a point of the view lies relative to the node under it.
enum class THitTest { Nowhere, OnIndent, OnButton, OnItem, OnRight };

class TTreeModel : public QAbstractItemModel, public ITreeObserver {
  Q_OBJECT
 public:
  explicit TTreeModel(TTreeView& Tree, QObject* Parent = nullptr);
  ~TTreeModel() override;

  TTreeView& Tree() const { return tree_; }

  // Node images by ImageIndex (ItemImages); an index outside the list shows no image.
  void SetImages(QList<QIcon> Images) { images_ = std::move(Images); }

  // Shows the model in View and keeps selection and expansion of both in step. One view at a time.
  void AttachView(QTreeView* View);
  QTreeView* View() const { return view_; }

  QModelIndex IndexOf(const TTreeNode* Node) const;
  static TTreeNode* NodeOf(const QModelIndex& Index);

  // The node under the point (viewport coordinates), or nullptr; and which part of it was hit.
  TTreeNode* GetNodeAt(int X, int Y) const;
  THitTest GetHitTestInfoAt(int X, int Y) const;

  // Lets the window change what an item shows (font, colour) before the defaults apply:
  // an invalid QVariant keeps the default for that role.
  std::function<QVariant(TTreeNode* Node, int Role)> DataOverride;
  // Asked before a node collapses in the view; false keeps it expanded.
  std::function<bool(TTreeNode* Node)> CanCollapse;

  // QAbstractItemModel
  QModelIndex index(int Row, int Column, const QModelIndex& Parent = QModelIndex()) const override;
  QModelIndex parent(const QModelIndex& Index) const override;
  int rowCount(const QModelIndex& Parent = QModelIndex()) const override;
  int columnCount(const QModelIndex& Parent = QModelIndex()) const override;
  bool hasChildren(const QModelIndex& Parent = QModelIndex()) const override;
  QVariant data(const QModelIndex& Index, int Role = Qt::DisplayRole) const override;
  Qt::ItemFlags flags(const QModelIndex& Index) const override;

  // ITreeObserver
  void BeginInsert(TTreeNode* Parent, int Row) override;
  void EndInsert() override;
  void BeginRemove(TTreeNode* Node) override;
  void EndRemove() override;
  void BeginReset() override;
  void EndReset() override;
  void NodeChanged(TTreeNode* Node) override;
  void ExpandedChanged(TTreeNode* Node) override;

 private:
  void ViewSelectionChanged();
  void ViewExpanded(const QModelIndex& Index);
  void ViewCollapsed(const QModelIndex& Index);
  void ShowSelection(TTreeNode* Node);
  void RestoreExpanded();

  TTreeView& tree_;
  QList<QIcon> images_;
  QPointer<QTreeView> view_;
  int structural_ = 0;   // inside an insert, remove or reset: view signals are not the user's
  bool mirroring_ = false;
};
