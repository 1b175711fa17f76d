/*
 * Implements a node store that hands out nodes from fixed blocks, keeps each node's index among
 * its siblings current, and tells one observer about changes unless inside BeginUpdate/EndUpdate,
 * where changes are only noted and become a single reset at the end. A point's detail lines may
 * stay pending: counted in count_ and ChildCount, but made only when Child, getFirstChild,
 * AddChild or Item reaches them. Item walks display order from a cursor kept from the previous
 * call, and every structural change drops it by setting cursorIndex_ to -1. Delete and Clear also
 * drop the TTreeView selection when its node goes and report it through OnChange.
 */
#include "platform/treenodes.h"

#include <stdexcept>

void TTreeNode::SetText(std::string Value) {
  text_ = std::move(Value);
  if (owner_) owner_->NotifyChanged(this);
}

TTreeNode* TTreeNode::getFirstChild() const {
  // Making pending lines changes the node inside a const getter; to callers the lines were there
  // all along, hence the const_cast.
  if (linesPending_) owner_->MakeDetailLines(const_cast<TTreeNode*>(this));
  return children_.empty() ? nullptr : children_.front();
}

TTreeNode* TTreeNode::Child(int i) const {
  if (linesPending_) owner_->MakeDetailLines(const_cast<TTreeNode*>(this));
  return children_[static_cast<size_t>(i)];
}

TTreeNode* TTreeNode::GetNextSibling() const {
  const auto& sib = owner_->SiblingsOf(this);
  size_t next = static_cast<size_t>(index_) + 1;
  return next < sib.size() ? sib[next] : nullptr;
}

TTreeNode* TTreeNode::GetPrevSibling() const {
  if (index_ == 0) return nullptr;
  return owner_->SiblingsOf(this)[static_cast<size_t>(index_) - 1];
}

TTreeNode* TTreeNode::GetNext() const {
  if (TTreeNode* c = getFirstChild()) return c;
  for (const TTreeNode* n = this; n; n = n->parent_)
    if (TTreeNode* s = n->GetNextSibling()) return s;
  return nullptr;
}

int TTreeNode::Level() const {
  int l = 0;
  for (TTreeNode* p = parent_; p; p = p->parent_) ++l;
  return l;
}

void TTreeNode::SetExpanded(bool Value) {
  if (expanded_ == Value) return;
  expanded_ = Value;
  if (owner_) owner_->NotifyExpanded(this);
}

TTreeNodes::TTreeNodes() = default;

TTreeNodes::~TTreeNodes() = default;

// Nodes come from blocks of their own: a tree of millions of nodes costs a few hundred
// allocations instead of one per node, and clearing it gives the blocks back whole.
TTreeNode* TTreeNodes::NewNode() {
  // Freed nodes are reused first. Each block of 4096 nodes is never moved, since blocks_ holds
  // only pointers to the blocks, so node pointers stay valid until Clear.
  if (!free_.empty()) {
    TTreeNode* n = free_.back();
    free_.pop_back();
    return n;
  }
  if (blocks_.empty() || usedInBlock_ == kBlockSize) {
    blocks_.push_back(std::make_unique<TTreeNode[]>(kBlockSize));
    usedInBlock_ = 0;
  }
  return &blocks_.back()[usedInBlock_++];
}

const std::vector<TTreeNode*>& TTreeNodes::SiblingsOf(const TTreeNode* Node) const {
  return Node->parent_ ? Node->parent_->children_ : roots_;
}

TTreeNode* TTreeNodes::AddChild(TTreeNode* Parent, std::string Text) {
  if (Parent && Parent->linesPending_) MakeDetailLines(Parent);  // they come first
  auto& list = ChildrenOf(Parent);
  TTreeNode* n = NewNode();
  n->text_ = std::move(Text);
  n->parent_ = Parent;
  n->owner_ = this;
  n->index_ = static_cast<int>(list.size());
  // Inside an update the observer hears nothing; changedInUpdate_ makes the outermost EndUpdate
  // send one reset instead.
  const bool notify = observer_ && updateDepth_ == 0;
  if (notify) observer_->BeginInsert(Parent, n->index_);
  list.push_back(n);
  ++count_;
  cursorIndex_ = -1;
  if (notify)
    observer_->EndInsert();
  else
    changedInUpdate_ = true;
  return n;
}

void TTreeNodes::AddDetailLines(TTreeNode* Point, TDetailSource Source) {
  // Ignored for null, for a point already pending and for one with children. The source is kept
  // per store, so pending lines of every point are made with the source of the latest call.
  if (!Point || Point->linesPending_ || !Point->children_.empty()) return;
  detailSource_ = Source;
  if (observer_ && updateDepth_ == 0) {
    // A view shows the tree: the lines are made at once, each announced as it is added.
    for (int k = 0; k < TTreeNode::kDetailLines; ++k) {
      std::string text;
      int image = -1;
      Source(Point->Data, k, text, image);
      TTreeNode* d = AddChild(Point, std::move(text));
      d->ImageIndex = d->SelectedIndex = image;
      d->Data = Point->Data;
      d->Role = TNodeRole::DetailLine;
    }
    return;
  }
  Point->linesPending_ = true;
  // Counted now, so Count and Item positions match a tree in which the lines exist.
  count_ += TTreeNode::kDetailLines;
  cursorIndex_ = -1;
  changedInUpdate_ = true;
}

// The lines are made from the record as it is when they are first asked for. Nothing is
// announced: to anyone watching, they were there all along.
void TTreeNodes::MakeDetailLines(TTreeNode* Point) {
  // count_ is left alone since AddDetailLines counted these lines already; they take indexes 0 to
  // kDetailLines-1.
  std::string texts[TTreeNode::kDetailLines];
  int images[TTreeNode::kDetailLines];
  for (int k = 0; k < TTreeNode::kDetailLines; ++k) detailSource_(Point->Data, k, texts[k], images[k]);
  Point->children_.reserve(TTreeNode::kDetailLines);
  TTreeNode* lines[TTreeNode::kDetailLines];
  for (TTreeNode*& d : lines) d = NewNode();
  Point->linesPending_ = false;
  for (int k = 0; k < TTreeNode::kDetailLines; ++k) {
    TTreeNode* d = lines[k];
    d->text_ = std::move(texts[k]);
    d->ImageIndex = d->SelectedIndex = images[k];
    d->Data = Point->Data;
    d->Role = TNodeRole::DetailLine;
    d->parent_ = Point;
    d->owner_ = this;
    d->index_ = k;
    Point->children_.push_back(d);
  }
}

// The node after Node's subtree in display order.
static TTreeNode* NextAfter(const TTreeNode* Node) {
  for (const TTreeNode* n = Node; n; n = n->Parent())
    if (TTreeNode* s = n->GetNextSibling()) return s;
  return nullptr;
}

// Throws for i outside 0..Count-1. A pending point at 4 has lines at 5, 6, 7 and its next node at
// 8: asking for 6 gives i - at = 2, so Child(1) makes the lines; asking for 9 jumps at to 8 at
// NextAfter the point and steps once more. An i below the cursor restarts at the first top-level
// node.
TTreeNode* TTreeNodes::Item(int i) const {
  if (i < 0 || i >= count_) throw std::out_of_range("tree node index out of range");
  TTreeNode* n;
  int at;
  if (cursorIndex_ >= 0 && cursorIndex_ <= i) {
    n = cursorNode_;
    at = cursorIndex_;
  } else {
    n = roots_.front();
    at = 0;
  }
  while (at < i) {
    if (n->linesPending_) {
      if (i - at <= TTreeNode::kDetailLines) {  // one of them is asked for: make them
        n = n->Child(i - at - 1);
        at = i;
        break;
      }
      at += TTreeNode::kDetailLines + 1;  // past lines nobody asked for
      n = NextAfter(n);
      continue;
    }
    n = n->GetNext();
    ++at;
  }
  cursorIndex_ = i;
  cursorNode_ = n;
  return n;
}

// Children are pushed before the reset below, which empties children_.
void TTreeNodes::FreeSubtree(TTreeNode* Node) {
  // Iterative, so deep trees do not grow the stack.
  std::vector<TTreeNode*> stack{Node};
  while (!stack.empty()) {
    TTreeNode* n = stack.back();
    stack.pop_back();
    for (TTreeNode* c : n->children_) stack.push_back(c);
    *n = TTreeNode();  // frees its text and child list; the node itself is reused
    free_.push_back(n);
  }
}

// Drops whole blocks instead of freeing node by node, and free_ too since it points into them. The
// selection is cleared before EndReset so the view shows none, and OnChange follows only if
// something was selected.
void TTreeNodes::Clear() {
  if (roots_.empty()) return;
  const bool notify = observer_ && updateDepth_ == 0;
  if (notify) observer_->BeginReset();
  bool hadSelection = view_ && view_->selected_;
  if (view_) view_->selected_ = nullptr;
  roots_.clear();
  free_.clear();
  blocks_.clear();
  usedInBlock_ = 0;
  count_ = 0;
  cursorIndex_ = -1;
  if (notify)
    observer_->EndReset();
  else
    changedInUpdate_ = true;
  if (hadSelection && view_->OnChange) view_->OnChange(nullptr);
}

void TTreeNodes::Delete(TTreeNode* Node) {
  if (!Node) return;
  bool selectionGone = false;
  if (view_ && view_->selected_) {
    // The selection goes when Node is the selected node or one of its ancestors.
    for (TTreeNode* p = view_->selected_; p; p = p->parent_)
      if (p == Node) {
        selectionGone = true;
        break;
      }
  }
  const bool notify = observer_ && updateDepth_ == 0;
  if (notify) observer_->BeginRemove(Node);
  if (selectionGone) view_->selected_ = nullptr;
  auto& list = ChildrenOf(Node->parent_);
  list.erase(list.begin() + Node->index_);
  // Deleting b from a, b, c, d renumbers c to 1 and d to 2.
  for (size_t k = static_cast<size_t>(Node->index_); k < list.size(); ++k) list[k]->index_ = static_cast<int>(k);
  int total = 0;
  {
    std::vector<TTreeNode*> stack{Node};
    while (!stack.empty()) {
      TTreeNode* n = stack.back();
      stack.pop_back();
      ++total;
      if (n->linesPending_) total += TTreeNode::kDetailLines;
      for (TTreeNode* c : n->children_) stack.push_back(c);
    }
  }
  FreeSubtree(Node);
  count_ -= total;
  cursorIndex_ = -1;
  if (notify)
    observer_->EndRemove();
  else
    changedInUpdate_ = true;
  if (selectionGone && view_->OnChange) view_->OnChange(nullptr);
}

void TTreeNodes::BeginUpdate() { ++updateDepth_; }

// An unbalanced EndUpdate is ignored; nested updates send nothing until the outermost ends, and
// nothing at all when no change was noted.
void TTreeNodes::EndUpdate() {
  if (updateDepth_ == 0) return;
  if (--updateDepth_ == 0 && changedInUpdate_) {
    changedInUpdate_ = false;
    if (observer_) {
      observer_->BeginReset();
      observer_->EndReset();
    }
  }
}

void TTreeNodes::NotifyChanged(TTreeNode* Node) {
  if (observer_ && updateDepth_ == 0) observer_->NodeChanged(Node);
}

void TTreeNodes::NotifyExpanded(TTreeNode* Node) {
  if (observer_ && updateDepth_ == 0) observer_->ExpandedChanged(Node);
}

// OnSelectionShown runs before OnChange, so the view already shows the node when the program
// reacts; selecting the same node again does nothing.
void TTreeView::SetSelected(TTreeNode* Node) {
  if (selected_ == Node) return;
  selected_ = Node;
  if (OnSelectionShown) OnSelectionShown(Node);
  if (OnChange) OnChange(Node);
}
