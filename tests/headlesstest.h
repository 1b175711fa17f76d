// A test with a headless window stand-in of its own: the four trees are installed for the
// loaders in SetUp, and TearDown disposes of every record they hold and puts the previous
// host back.
#pragma once
#include <gtest/gtest.h>

#include "document/geoxml.h"
#include "document/headlesshost.h"
#include "platform/treenodes.h"

// Disposes of the records the nodes of an output tree own and empties it.
inline void DisposeTree(TTreeView& Tree) {
  TTreeNodes& items = Tree.Items;
  for (int i = 0; i < items.Count(); ++i) {
    TTreeNode* n = items.Item(i);
    delete n->OwnedData();
    n->Data = nullptr;
  }
  items.Clear();
}

class HeadlessTreeTest : public ::testing::Test {
 protected:
  THeadlessTreeHost host;
  ITreeHost* prev = nullptr;

  void SetUp() override { prev = SetTreeHost(&host); }
  void TearDown() override {
    TGeoXmlMod::ClearInputTree();
    ClearOutputTrees();
    SetTreeHost(prev);
  }
  void ClearOutputTrees() {
    for (TTreeView* t : {&host.Waypoints, &host.Routes, &host.Tracks}) DisposeTree(*t);
  }
};
