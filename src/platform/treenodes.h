// A headless tree node store: the input tree and the three output trees of the main window.
// It owns its nodes, never their Data. A Qt model (treemodel.h) shows a store in a view.
#pragma once
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

struct TGeoItem;
class TTreeNodes;

// What a node stands for, set by whoever makes it. Whether a node owns the record in its Data
// follows from this alone, never from the picture it shows.
enum class TNodeRole : uint8_t {
  Record,      // an item: owns its Data (when there is one)
  DetailLine,  // a line about its parent's record: shares the parent's Data, owns nothing
  Info,        // a line of text only (file information): no Data
};

class TTreeNode {
 public:
  const std::string& Text() const { return text_; }
  void SetText(std::string Value);
  int ImageIndex = -1;
  int SelectedIndex = -1;
  int StateIndex = -1;
  TNodeRole Role = TNodeRole::Record;
  TGeoItem* Data = nullptr;
  // The record whoever clears or deletes this node has to dispose of, or nullptr.
  TGeoItem* OwnedData() const { return Role == TNodeRole::Record ? Data : nullptr; }

  TTreeNode* Parent() const { return parent_; }
  // Children, including detail lines not made yet (asking for one makes them).
  TTreeNode* getFirstChild() const;
  TTreeNode* GetNextSibling() const;
  TTreeNode* GetPrevSibling() const;
  TTreeNode* GetNext() const;  // next in display order, any level
  int Level() const;
  bool HasChildren() const { return linesPending_ || !children_.empty(); }
  int ChildCount() const { return linesPending_ ? kDetailLines : static_cast<int>(children_.size()); }
  TTreeNode* Child(int i) const;
  // True while this node's detail lines exist only as a promise; they never have children.
  bool DetailLinesPending() const { return linesPending_; }
  static constexpr int kDetailLines = 3;
  int IndexInParent() const { return index_; }
  bool Expanded() const { return expanded_; }
  void SetExpanded(bool Value);
  TTreeNodes* Owner() const { return owner_; }

 private:
  friend class TTreeNodes;
  std::string text_;
  TTreeNode* parent_ = nullptr;
  TTreeNodes* owner_ = nullptr;
  std::vector<TTreeNode*> children_;
  int index_ = 0;  // position among the parent's children
  bool expanded_ = false;
  bool linesPending_ = false;
};

// Observer of a store; the Qt model implements it. Calls arrive only outside
// BeginUpdate/EndUpdate, except Reset, which ends an update that changed anything.
class ITreeObserver {
 public:
  virtual ~ITreeObserver() = default;
  virtual void BeginInsert(TTreeNode* Parent, int Row) = 0;
  virtual void EndInsert() = 0;
  virtual void BeginRemove(TTreeNode* Node) = 0;
  virtual void EndRemove() = 0;
  virtual void BeginReset() = 0;
  virtual void EndReset() = 0;
  virtual void NodeChanged(TTreeNode* Node) = 0;
  virtual void ExpandedChanged(TTreeNode* Node) = 0;
};

class TTreeView;

class TTreeNodes {
 public:
  TTreeNodes();
  ~TTreeNodes();
  TTreeNodes(const TTreeNodes&) = delete;
  TTreeNodes& operator=(const TTreeNodes&) = delete;

  // Appends a node as Parent's last child, or as the last top-level node.
  TTreeNode* AddChild(TTreeNode* Parent, std::string Text);

  // Text and image of detail line Line (0 .. kDetailLines-1) of a record.
  using TDetailSource = void (*)(const TGeoItem* Data, int Line, std::string& Text, int& Image);
  // Gives Point (which has no children) its detail lines: role DetailLine, Point's Data, text
  // and image from Source. Within an update they are made only when something asks for one
  // (a view showing them, a walk reaching them), so a tree of a million points does not hold
  // three million lines nobody looks at; counts, order and positions are as if they were made
  // at once. Every point of a store takes its lines from the same Source.
  void AddDetailLines(TTreeNode* Point, TDetailSource Source);

  // Calls Fn(TTreeNode&) for every node the store holds, block by block in no tree order, so a
  // whole tree is visited without walking it. Lines not made yet are not visited; freed nodes
  // are, blank (no Data).
  template <class F>
  void ForEachNode(F&& Fn) {
    for (size_t b = 0; b < blocks_.size(); ++b) {
      const size_t used = b + 1 == blocks_.size() ? usedInBlock_ : kBlockSize;
      TTreeNode* block = blocks_[b].get();
      for (size_t k = 0; k < used; ++k) Fn(block[k]);
    }
  }
  TTreeNode* GetFirstNode() const { return roots_.empty() ? nullptr : roots_.front(); }
  int Count() const { return count_; }
  // The i-th node of all levels in display order. Walking i = 0..Count-1 costs O(Count).
  TTreeNode* Item(int i) const;
  void Clear();                   // Data is never freed by the store
  void Delete(TTreeNode* Node);   // the node and its descendants
  void BeginUpdate();
  void EndUpdate();
  bool Updating() const { return updateDepth_ > 0; }

  int TopCount() const { return static_cast<int>(roots_.size()); }
  TTreeNode* Top(int i) const { return roots_[static_cast<size_t>(i)]; }
  const std::vector<TTreeNode*>& SiblingsOf(const TTreeNode* Node) const;

  void SetObserver(ITreeObserver* Observer) { observer_ = Observer; }
  void NotifyChanged(TTreeNode* Node);
  void NotifyExpanded(TTreeNode* Node);

 private:
  friend class TTreeNode;
  void FreeSubtree(TTreeNode* Node);
  TTreeNode* NewNode();
  void MakeDetailLines(TTreeNode* Point);
  TDetailSource detailSource_ = nullptr;
  static constexpr size_t kBlockSize = 4096;
  std::vector<std::unique_ptr<TTreeNode[]>> blocks_;
  size_t usedInBlock_ = 0;
  std::vector<TTreeNode*> free_;
  std::vector<TTreeNode*>& ChildrenOf(TTreeNode* Parent) { return Parent ? Parent->children_ : roots_; }

  std::vector<TTreeNode*> roots_;
  int count_ = 0;
  int updateDepth_ = 0;
  bool changedInUpdate_ = false;
  ITreeObserver* observer_ = nullptr;
  TTreeView* view_ = nullptr;
  friend class TTreeView;
  mutable int cursorIndex_ = -1;
  mutable TTreeNode* cursorNode_ = nullptr;
};

// A tree as the program sees it: its nodes, the selection and its change notification.
// The view part (hit tests, tool tips) is supplied by the window when there is one.
class TTreeView {
 public:
  TTreeView() { Items.view_ = this; }
  TTreeView(const TTreeView&) = delete;
  TTreeView& operator=(const TTreeView&) = delete;
  TTreeNodes Items;
  TTreeNode* Selected() const { return selected_; }
  // Selects Node (or nothing) and calls OnChange when the selection changed.
  void SetSelected(TTreeNode* Node);
  std::function<void(TTreeNode*)> OnChange;
  // Hooks for the window: the view that shows this tree reports selection changes here.
  std::function<void(TTreeNode*)> OnSelectionShown;
  bool ToolTips = true;

 private:
  friend class TTreeNodes;
  TTreeNode* selected_ = nullptr;
};
