#include "platform/treenodes.h"

#include <gtest/gtest.h>

#include <chrono>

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
