// The main window: its components, start-up, first showing, closing, the idle handler, the
// busy state and the trees the loaders fill. The commands live in their own files
// (mainform_open.cpp, mainform_output.cpp, mainform_save.cpp, mainform_map.cpp,
// mainform_update.cpp) and add their declarations in their sections below.
#pragma once
#include <QMainWindow>
#include <functional>
#include <memory>
#include <string>

#include "document/treehost.h"
#include "platform/treemodel.h"
#include "platform/treenodes.h"
#include "ui/openlogic.h"

class QAbstractButton;
class QButtonGroup;
class QFrame;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QScrollArea;
class QSplitter;
class QTabWidget;
class QToolButton;
class QTreeView;
class TQtFileDialogs;
class TWorkTh;

class TMainForm : public QMainWindow, public ITreeHost {
  Q_OBJECT
 public:
  explicit TMainForm(QWidget* Parent = nullptr);
  ~TMainForm() override;

  // ---- ITreeHost: the four trees, the wait panel, the busy cursor ----
  TTreeView& InputTree() override { return inTree_; }
  TTreeView& WaypointsTree() override { return wptTree_; }
  TTreeView& RoutesTree() override { return rteTree_; }
  TTreeView& TracksTree() override { return trkTree_; }
  // Shows WaitPanel and lets pending events (no user input) run once so it is painted.
  void ShowWaitPanel() override;
  // Busy cursor on or off; nested calls balance, a stray "off" is ignored.
  void SetBusyCursor(bool Busy) override;

  // The output tree of a list selector (1 waypoints, 2 routes, 3 tracks), its view and model.
  TTreeView& OutTree(int List);
  QTreeView* OutView(int List) const;
  TTreeModel& ModelOf(const TTreeView& Tree) const;
  // The list selector of the active tab (1-3).
  int ActiveList() const;
  TTreeView& ActiveOutTree() { return OutTree(ActiveList()); }

  // ---- components (object names as below) ----
  QWidget* InputPanel = nullptr;
  QFrame* TopPanel = nullptr;
  QPushButton* OpenBt = nullptr;
  QPushButton* ShowMapBt = nullptr;
  QToolButton* RemoveMapBt = nullptr;
  QToolButton* AboutBt = nullptr;
  QSplitter* Splitter = nullptr;
  QTreeView* TreeView = nullptr;  // shows InputTree()
  QPlainTextEdit* CmtMemo = nullptr;
  QFrame* BottomPanel = nullptr;
  QPushButton* AddItemBt = nullptr;
  QPushButton* AddAllBt = nullptr;
  QLabel* WaitPanel = nullptr;

  QWidget* EditionPanel = nullptr;
  QTabWidget* PageControl = nullptr;
  QWidget* WaypointsTab = nullptr;
  QWidget* RoutesTab = nullptr;
  QWidget* TracksTab = nullptr;
  QTreeView* WaypointsView = nullptr;  // object name "WaypointsTree", shows WaypointsTree()
  QTreeView* RoutesView = nullptr;     // object name "RoutesTree"
  QTreeView* TracksView = nullptr;     // object name "TracksTree"
  QFrame* ItemsPanel = nullptr;
  QLabel* Label1 = nullptr;
  QLabel* Label5 = nullptr;
  QLabel* Label2 = nullptr;
  QLineEdit* NameEdit = nullptr;
  QLineEdit* TimeEdit = nullptr;
  QLineEdit* DescEdit = nullptr;
  QToolButton* TimeNowBt = nullptr;
  QToolButton* ClearTimeBt = nullptr;
  QToolButton* ClearDescBt = nullptr;
  QPushButton* ApplyItemBt = nullptr;
  QPushButton* DelItemBt = nullptr;
  QPushButton* DelAllItemsBt = nullptr;

  QWidget* OutputPanel = nullptr;
  QLabel* Label4 = nullptr;
  QFrame* Bevel1 = nullptr;
  QScrollArea* ScrollBox = nullptr;
  QButtonGroup* FormatGroup = nullptr;  // the twelve format buttons; group id = Tag
  QToolButton* GoogleEarthBt = nullptr;
  QToolButton* GpsGpxBt = nullptr;
  QToolButton* TomTomOv2Bt = nullptr;
  QToolButton* TomTomItnBt = nullptr;
  QToolButton* MapSendWptBt = nullptr;
  QToolButton* MapSendTrkBt = nullptr;
  QToolButton* SuuntoWptBt = nullptr;
  QToolButton* SuuntoTrkBt = nullptr;
  QToolButton* NavigonBt = nullptr;
  QToolButton* IgoBt = nullptr;
  QToolButton* Route66Bt = nullptr;
  QToolButton* ExcelBt = nullptr;
  QPushButton* SaveBt = nullptr;  // its "Tag" property holds the chosen format (0: none yet)

  // A component's Tag (the "Tag" property; 0 when it has none).
  static int Tag(const QObject* Component);
  static void SetTag(QObject* Component, int Value);

  // ---- state shared by the commands ----
  bool FShown = false;
  TTreeNode* FOutNode = nullptr;
  bool FWorking = false;
  std::string FTempFile;
  TWorkTh* FWorkThread = nullptr;
  TTreeNode* FInNode = nullptr;

  // ---- busy state and command running ----
  // Hourglass, OpenBt, ShowMapBt, RemoveMapBt, AddItemBt, AddAllBt disabled (SaveBt too, after
  // OpenBt, when DisableSave), wait panel shown, events run once.
  void BeginBusy(bool DisableSave = false);
  // Leaves it: OpenBt (and SaveBt when DisableSave) enabled, cursor back. The other buttons get
  // their states from UpdateInputInfo; the wait panel goes when the event loop is idle.
  void EndBusy(bool DisableSave = false);
  // Runs a command: an exception is shown as "Error, " + its message in an error dialog and the
  // window stays usable. Nested calls let the exception reach the outermost one.
  void RunCommand(const std::function<void()>& Command);
  // Shows "Error, " + Message with the error icon.
  void ShowError(const std::string& Message);

  // True once the closing steps ran (records disposed).
  bool Closed() const { return closed_; }

  // ---- open command and input tree (mainform_open.cpp) ----
  void OpenBtClick();
  void AboutBtClick();
  void UpdateInputInfo();
  void TreeViewChange(TTreeNode* Node);
  // Before the view's own press handling; X, Y in viewport coordinates, as GetNodeAt takes them.
  void TreeViewMouseDown(Qt::MouseButton Button, Qt::KeyboardModifiers Shift, int X, int Y);
  void TreeViewCollapsing(TTreeNode* Node, bool& AllowCollapse);
  // What an input item shows for a role (font, colour of items on the map); invalid: default.
  QVariant TreeViewItemData(TTreeNode* Node, int Role);
  void PageControlChange();
  // The open dialog's entry chosen last (1-based); preselected the next time.
  int FOpenEntry = 1;
  // Reads the chosen file under an entry; empty means OpenFileAs. Tests put failing readers here.
  std::function<TOpenOutcome(const std::string& FileName, int Entry)> OpenFileRunner;

  // ---- map buttons (mainform_map.cpp) ----
  void ShowMapBtClick();
  void RemoveMapBtClick();

  // ---- output lists: copying, editing, deleting (mainform_output.cpp) ----
  void AddItemBtClick();
  void AddAllBtClick();
  int CountOutputItems(int List);
  void UpdateTabCaptions(int List);
  void ClearOutputTrees(int List);
  void OutTreeChange(TTreeNode* Node);
  void OutTreeMouseDown(QTreeView* Sender, Qt::MouseButton Button, Qt::KeyboardModifiers Shift, int X, int Y);
  void EditKeyDown();
  void TimeNowBtClick();
  void ClearTimeBtClick();
  void ClearDescBtClick();
  void ApplyItemBtClick();
  void DelItemBtClick();
  void DelAllItemsBtClick();
  void UpdateOutputInfo(TTreeNode* Node);
  void UpdateDeleteButtons();
  TTreeNode* GetItemNode(TTreeNode* Node);
  TTreeNode* GetGroupNode(TTreeNode* Node);
  // The copies: each returns the node it added (nullptr when nothing was added).
  TTreeNode* AddOutputPoint(TTreeNode* Parent, TGeoItem* Source, int List);
  TTreeNode* AddOutputRoute(TGeoItem* Source);
  TTreeNode* AddOutputTrack(TGeoItem* Source);
  TTreeNode* AddOutputSegment(TTreeNode* Track, TGeoItem* Source);
  std::string UniqueWaypointName(const std::string& Name);
  std::string UniqueRouteName(const std::string& Name);
  std::string UniqueTrackName(const std::string& Name);
  std::string UniqueChildName(TTreeNode* Parent, const std::string& Name);

  // ---- output format and save (mainform_save.cpp) ----
  void FormatBtClick(QObject* Sender);
  void SaveBtClick();

  // ---- update check (mainform_update.cpp) ----
  void InitUpdateDefaults();  // proxy and service defaults at creation
  void ReadUpdateSettings();  // proxy lookup and the stored day, at the first showing
  void StartUpdateCheck();    // posted once the window is first shown
  void UpdateAnswerReady();   // the worker's answer file is there
  void StopWorkThread();

 protected:
  void showEvent(QShowEvent* Event) override;
  void closeEvent(QCloseEvent* Event) override;
  void changeEvent(QEvent* Event) override;
  bool eventFilter(QObject* Watched, QEvent* Event) override;

 private:
  void BuildInputPanel();
  void BuildEditionPanel();
  void BuildOutputPanel();
  void FitEditionPanel();
  void WireEvents();
  void FormShow();
  void FormCloseQuery();
  void FormClose();
  void AppIdle();
  void PlaceWaitPanel();
  void DisposeAll();

  TTreeView inTree_, wptTree_, rteTree_, trkTree_;
  std::unique_ptr<TTreeModel> inModel_, wptModel_, rteModel_, trkModel_;
  std::unique_ptr<TQtFileDialogs> fileDialogs_;
  int busyCursor_ = 0;
  int commandDepth_ = 0;
  bool closed_ = false;
  bool closing_ = false;     // the closing steps have begun: no more event pumping
  bool destroying_ = false;  // the destructor runs: events and commands are ignored
};

// The busy state for one scope: entered on construction, left on destruction, so an exception
// cannot leave the window busy.
class TBusyState {
 public:
  explicit TBusyState(TMainForm& Form, bool DisableSave = false) : form_(Form), save_(DisableSave) {
    form_.BeginBusy(save_);
  }
  ~TBusyState() { form_.EndBusy(save_); }
  TBusyState(const TBusyState&) = delete;
  TBusyState& operator=(const TBusyState&) = delete;

 private:
  TMainForm& form_;
  bool save_;
};

// The one main window while it exists, else nullptr.
extern TMainForm* MainForm;
// The map window exists (set by the map window; false until then).
extern bool MapShown;
