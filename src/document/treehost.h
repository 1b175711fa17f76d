// How the loaders and copy commands reach the window: its four trees, the wait panel and
// the busy cursor. Without a window a headless host stands in.
#pragma once

class TTreeView;

class ITreeHost {
 public:
  virtual ~ITreeHost() = default;
  virtual TTreeView& InputTree() = 0;
  virtual TTreeView& WaypointsTree() = 0;
  virtual TTreeView& RoutesTree() = 0;
  virtual TTreeView& TracksTree() = 0;
  virtual void ShowWaitPanel() = 0;      // made visible and painted once
  virtual void SetBusyCursor(bool Busy) = 0;
};

// The current host; a headless one until a window installs itself.
ITreeHost& TreeHost();
// Installs a host (nullptr: back to the headless one). Returns the previous one.
ITreeHost* SetTreeHost(ITreeHost* Host);

// The host used when no window is there; tests read its counters.
class THeadlessTreeHost;
THeadlessTreeHost& HeadlessTreeHost();
