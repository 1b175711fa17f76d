#include "platform/treenodes.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

TEST(TreeNodes, DisplayOrderCountsAndDelete) {
  TTreeView v;
  TTreeNodes& it = v.Items;
  TTreeNode* a = it.AddChild(nullptr, "a");
  TTreeNode* a1 = it.AddChild(a, "a1");
  it.AddChild(a1, "a1x");
  it.AddChild(a, "a2");
  TTreeNode* b = it.AddChild(nullptr, "b");
  ASSERT_EQ(it.Count(), 5);
  const char* order[] = {"a", "a1", "a1x", "a2", "b"};
  for (int i = 0; i < 5; ++i) EXPECT_EQ(it.Item(i)->Text(), order[i]);
  EXPECT_EQ(it.Item(1)->Level(), 1);
  EXPECT_EQ(a1->GetNextSibling()->Text(), "a2");
  EXPECT_EQ(it.Item(2)->GetNext()->Text(), "a2");
  int changes = 0;
  TTreeNode* last = nullptr;
  v.OnChange = [&](TTreeNode* n) { ++changes; last = n; };
  v.SetSelected(it.Item(2));
  EXPECT_EQ(changes, 1);
  it.Delete(a1);  // takes the selected grandchild with it
  EXPECT_EQ(v.Selected(), nullptr);
  EXPECT_EQ(changes, 2);
  EXPECT_EQ(last, nullptr);
  EXPECT_EQ(it.Count(), 3);
  EXPECT_EQ(a->getFirstChild()->Text(), "a2");
  EXPECT_EQ(a->getFirstChild()->IndexInParent(), 0);
  EXPECT_EQ(it.Item(2), b);
  it.Clear();
  EXPECT_EQ(it.Count(), 0);
  EXPECT_EQ(it.GetFirstNode(), nullptr);
}

TEST(TreeNodes, WalkingByIndexIsLinear) {
  TTreeView v;
  TTreeNodes& it = v.Items;
  it.BeginUpdate();
  TTreeNode* seg = it.AddChild(nullptr, "seg");
  for (int i = 0; i < 400000; ++i) {
    TTreeNode* p = it.AddChild(seg, "p");
    for (int k = 0; k < 3; ++k) it.AddChild(p, "d");
  }
  it.EndUpdate();
  auto t0 = std::chrono::steady_clock::now();
  long sum = 0;
  for (int i = 0; i < it.Count(); ++i) sum += it.Item(i)->ImageIndex;
  auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - t0).count();
  EXPECT_EQ(sum, -it.Count());
  EXPECT_LT(ms, 20000) << "a quadratic walk would take hours";
}

namespace {

// Lines that name the record they belong to; the record here is only a number.
void NumberedLines(const TGeoItem* Data, int Line, std::string& Text, int& Image) {
  Text = std::to_string(reinterpret_cast<uintptr_t>(Data)) + "." + std::to_string(Line);
  Image = Line == 2 ? 8 : 7;
}

TGeoItem* Record(uintptr_t n) { return reinterpret_cast<TGeoItem*>(n); }

// A tree of a group holding points 1..Points, each with its lines, and a node after it.
struct TPointTree {
  TTreeView v;
  TTreeNode* group;
  TTreeNode* after;
  std::vector<TTreeNode*> points;
  explicit TPointTree(int Points) {
    TTreeNodes& it = v.Items;
    it.BeginUpdate();
    group = it.AddChild(nullptr, "group");
    for (int i = 1; i <= Points; ++i) {
      TTreeNode* p = it.AddChild(group, "p" + std::to_string(i));
      p->Data = Record(static_cast<uintptr_t>(i));
      it.AddDetailLines(p, NumberedLines);
      points.push_back(p);
    }
    after = it.AddChild(nullptr, "after");
    it.EndUpdate();
  }
  std::vector<std::string> Texts() {
    std::vector<std::string> r;
    for (int i = 0; i < v.Items.Count(); ++i) r.push_back(v.Items.Item(i)->Text());
    return r;
  }
};

}  // namespace

// Lines made when first asked for read, count and sit exactly as lines made at once.
TEST(TreeNodes, DetailLinesMadeOnDemandLookLikeLinesMadeAtOnce) {
  TPointTree t(2);
  EXPECT_EQ(t.v.Items.Count(), 10);
  EXPECT_EQ(t.points[0]->ChildCount(), 3);
  EXPECT_TRUE(t.points[1]->HasChildren());
  // Reaching the last node by index makes no line on the way.
  EXPECT_EQ(t.v.Items.Item(9), t.after);
  EXPECT_TRUE(t.points[0]->DetailLinesPending());
  EXPECT_EQ(t.Texts(), (std::vector<std::string>{"group", "p1", "1.0", "1.1", "1.2", "p2", "2.0", "2.1", "2.2", "after"}));
  TTreeNode* line = t.points[1]->Child(2);
  EXPECT_EQ(line->Role, TNodeRole::DetailLine);
  EXPECT_EQ(line->ImageIndex, 8);
  EXPECT_EQ(line->SelectedIndex, 8);
  EXPECT_EQ(line->Data, t.points[1]->Data);
  EXPECT_EQ(line->OwnedData(), nullptr);
  EXPECT_EQ(line->Parent(), t.points[1]);
  EXPECT_EQ(line->IndexInParent(), 2);
  EXPECT_EQ(line->Level(), 2);
  EXPECT_EQ(line->GetNext(), t.after);
  EXPECT_EQ(t.points[0]->getFirstChild()->GetNextSibling()->Text(), "1.1");
}

TEST(TreeNodes, DetailLinesNotMadeYetCountInDeletesAndKeepTheirPlace) {
  TPointTree t(3);
  // Walking by index from a cursor past the first point's lines, then back into them.
  EXPECT_EQ(t.v.Items.Item(9)->Text(), "p3");
  EXPECT_EQ(t.v.Items.Item(8)->Text(), "2.2");
  EXPECT_TRUE(t.points[0]->DetailLinesPending());
  EXPECT_FALSE(t.points[1]->DetailLinesPending());
  // Deleting a point whose lines were never made takes all four nodes out of the count.
  t.v.Items.Delete(t.points[2]);
  EXPECT_EQ(t.v.Items.Count(), 10);
  t.v.Items.Delete(t.points[1]);
  EXPECT_EQ(t.v.Items.Count(), 6);
  // A child added to a point goes after its lines.
  t.v.Items.AddChild(t.points[0], "extra");
  EXPECT_EQ(t.Texts(), (std::vector<std::string>{"group", "p1", "1.0", "1.1", "1.2", "extra", "after"}));
  // Every node the store holds is visited when clearing, without walking the tree.
  int withData = 0;
  t.v.Items.ForEachNode([&](TTreeNode& n) { withData += n.Data != nullptr; });
  EXPECT_EQ(withData, 4);  // p1 and its three lines
  t.v.Items.Clear();
  EXPECT_EQ(t.v.Items.Count(), 0);
}
