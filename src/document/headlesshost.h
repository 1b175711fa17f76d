/*
 * A tree host without windows: four plain tree views, plus a counter of wait-panel calls and a
 * busy-cursor flag kept instead of shown, so the loaders run without a user interface.
 */
#pragma once
#include "document/treehost.h"
#include "platform/treenodes.h"

class THeadlessTreeHost : public ITreeHost {
 public:
  TTreeView Input, Waypoints, Routes, Tracks;
  int WaitPanelShown = 0;
  bool Busy = false;
  TTreeView& InputTree() override { return Input; }
  TTreeView& WaypointsTree() override { return Waypoints; }
  TTreeView& RoutesTree() override { return Routes; }
  TTreeView& TracksTree() override { return Tracks; }
  void ShowWaitPanel() override { ++WaitPanelShown; }
  void SetBusyCursor(bool b) override { Busy = b; }
};
