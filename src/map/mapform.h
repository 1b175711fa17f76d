// The map window: a browser control showing the map page, the entries of the input items put
// on it, the queue sent once the page is ready, and a small tool panel (picture, printing).
#pragma once
#include <QPixmap>
#include <QPointer>
#include <QWidget>
#include <functional>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "map/mapbrowser.h"
#include "map/mapentry.h"

class QColor;
class QFrame;
class QLabel;
class QPrinter;
class QTimer;
class QToolButton;
class QTreeView;

// The local page written while the map page loads (CR LF lines, Windows-1252).
std::string LoadingPageHtml();
// The map page with its query. The page ships with the program (a Qt resource).
std::string MapPageAddress();
// The drag cursor of items dragged from the input tree while the map window exists.
QPixmap HandPinCursor();

class TMapForm : public QWidget {
  Q_OBJECT
 public:
  // FormCreate. Owner: the main window (the map window stays a window of its own).
  explicit TMapForm(QWidget* Owner = nullptr);
  ~TMapForm() override;

  // Route points handed to the page in one statement; building one takes the window a few tens
  // of milliseconds, and the page about as long.
  static constexpr size_t kPinBatch = 25000;

  // ---- components ----
  IMapBrowser* WebBrowser() const { return browser_.get(); }
  QWidget* WebBrowserWidget = nullptr;
  QLabel* WaitPanel = nullptr;
  QLabel* DrawPanel = nullptr;  // "Drawing...": the page is still at work on what it was sent
  QTimer* UpdateTimer = nullptr;
  QFrame* UtilsRightPanel = nullptr;
  QToolButton* SaveWebBt = nullptr;
  QToolButton* PrintSetupBt = nullptr;
  QToolButton* PrintPreviewBt = nullptr;
  QToolButton* PrintMapBt = nullptr;
  QFrame* MarkRightPanel = nullptr;

  // ---- state ----
  bool FPageShown = false;
  bool FMapReady = false;
  std::vector<std::unique_ptr<TMapEntry>> FPinList, FRouteList;

  // ---- window, page loading and readiness ----
  void FormShow();
  void FormClose();
  void WriteLoadingPage();
  void NavigateMapPage();  // posted after the first showing
  void WebBrowserDownloadBegin();
  void WebBrowserDownloadComplete();
  void UpdateTimerTimer();
  // The input tree whose items may be dropped on the map, and the record selected in it. A new
  // tree there (a file opened) drops the entries first, as its records are about to go.
  void WatchInputTree(QTreeView* Tree, std::function<const TGeoItem*()> Selected);
  // Drag from the input tree: Source is the drag's source object.
  bool WebBrowserDragOver(const QObject* Source) const;
  void WebBrowserDragDrop(const QObject* Source);

  // ---- entries and page calls ----
  bool FindPinEntry(const TGeoItem* Item, TMapEntry*& Entry, int& Index) const;
  bool FindRouteEntry(const TGeoItem* Item, TMapEntry*& Entry, int& Index) const;
  bool AddPinEntry(TGeoItem* Item);
  bool AddRouteEntry(TGeoItem* Item);
  // Takes waypoints off the page and out of the list (queued ones only out of the list).
  void RemovePinEntries(const std::vector<TGeoItem*>& Items);
  void RemoveRouteEntry(TGeoItem* Item);
  void ClearMapEntries();
  void FreeMapLists();
  // Runs one statement in the page; a failure is reported as "Error running JavaScript". Done,
  // when given, runs once the page has answered (at once when there is no page).
  void ExecJavaScript(const std::string& Code, bool ReportFailure = true, std::function<void()> Done = {});
  // Posted when the page is ready and idle. Waypoints go at once; a route's points go in
  // batches, one per turn of the event loop, so the window stays responsive for big tracks.
  void SendPendingItems();
  // A route's points are still being handed to the page.
  bool Sending() const { return sending_ != nullptr || slicePosted_; }
  // The page has not yet answered for a route it was sent (it draws a route with its last
  // statement); the window shows "Drawing..." meanwhile.
  bool PageWorking() const { return pageWork_ > 0; }
  // The input records are about to go (a new file, the program's end): every entry is dropped
  // and its pins taken off the page without touching the records.
  void DropInputEntries();

  // ---- tool panel, picture, printing ----
  void UtilsRightPanelMouseDown(const QPoint& At);
  void UtilsRightPanelMouseEnter();
  // Sender: whoever closes the panel; nullptr for the commands, which close it regardless of
  // where the mouse is.
  void UtilsRightPanelMouseLeave(QObject* Sender);
  void SaveWebBtClick();
  void PrintSetupBtClick();
  void PrintPreviewBtClick();
  void PrintMapBtClick();
  // Draws the current view into a picture and writes it as a JPEG file; failures are dropped.
  void SaveMapAsJpeg(const std::string& FileName, int SourceWidth, int SourceHeight, int PictureWidth,
                     int PictureHeight);
  // The current view on the printer's page, scaled to fit. Throws when the printer cannot start.
  void PaintMap(QPrinter& Printer);
  int SlideTag() const { return slideTag_; }

 signals:
  // The window is closing: its items are off the map and the input tree shows them plain again.
  void Closed();
  // The queued items have gone to the page.
  void ItemsSent();
  // The entries went with the input records they pointed at; nothing is on the map any more.
  void EntriesDropped();
  // An item of the input tree was dropped on the map: it asks to be shown there.
  void InputItemDropped();

 protected:
  void showEvent(QShowEvent* Event) override;
  void closeEvent(QCloseEvent* Event) override;
  void resizeEvent(QResizeEvent* Event) override;
  bool eventFilter(QObject* Watched, QEvent* Event) override;

 private:
  QLabel* StatusLabel(const char* Text, const char* Name, int Top, const QColor& TextColor);
  void BuildToolPanel();
  void WatchDrops(QObject* Target);
  void SetPanelWidth(int Width);
  void PlaceToolPanel();
  void CloseToolPanelFirst();
  bool PanelHasFocus() const;
  void FollowPanelFocus();
  QPrinter& Printer();
  void ReportScriptFailure();
  void RunTool(void (TMapForm::*Command)());
  struct TRouteSend;
  void SendQueue();
  bool SendRouteSlice();
  void PostSlice();
  void CancelSend();
  void BeginPageWork();
  void EndPageWork();

  std::unique_ptr<IMapBrowser> browser_;
  std::unique_ptr<TRouteSend> sending_;
  bool slicePosted_ = false;
  int pageWork_ = 0;  // routes sent whose last statement the page has not answered yet
  QTimer* workingDelay_ = nullptr;
  std::unordered_map<const TGeoItem*, TMapEntry*> pinIndex_, routeIndex_;
  int32_t nextRoute_ = 1;
  int slideTag_ = 0;
  int markRightGap_ = -1;  // the marker keeps this gap to the panel's right edge; -1: kept left
  int panelBottomGap_ = 5;
  bool draggingPanel_ = false;
  QPoint dragOffset_;
  int pendingFailures_ = 0;
  bool reporting_ = false;
  std::unique_ptr<QPrinter> printer_;
  bool FromInputTree(const QObject* Source) const;

  // Held as a plain object: the filter still sees it while it is being destroyed.
  QPointer<QObject> inputTree_;  // its drags get the hand with the pin
  QPointer<QObject> inputViewport_;
  std::function<const TGeoItem*()> selectedInput_;
};

// The map window while MapShown, else nullptr or a window on its way out.
extern TMapForm* MapForm;
// True exactly while a map window exists.
extern bool MapShown;
