#include "map/mapform.h"

#include <QAbstractItemModel>
#include <QApplication>
#include <QCloseEvent>
#include <QCursor>
#include <QDrag>
#include <QDragMoveEvent>
#include <QDropEvent>
#include <QFrame>
#include <QIcon>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QPrinter>
#include <QPushButton>
#include <QStyle>
#include <QThread>
#include <QTimer>
#include <QToolButton>
#include <QTreeView>
#include <QUrl>
#include <QVBoxLayout>
#include <algorithm>
#include <span>
#include <stdexcept>
#include <unordered_set>

#include "document/literals.h"
#include "document/strcodec.h"
#include "map/mapdialogs.h"
#include "map/mapjpeg.h"
#include "map/mapscript.h"
#include "map/maptiles.h"
#include "map/polyline.h"
#include "map/wbsupport.h"
#include "ui/screenfit.h"
#include "ui/taskdialog.h"

TMapForm* MapForm = nullptr;

namespace {

constexpr int kQuietMs = 3000;   // no download for this long: the page counts as loaded
constexpr int kRetryMs = 1000;   // queued items wait for downloads to end, checked this often
constexpr int kPanelClosed = 5;  // width of the collapsed tool panel
constexpr int kJpegQuality = 95;
// The page at work for longer than this shows "Drawing..." and the busy cursor.
constexpr int kWorkingShownAfterMs = 250;

// The file name with its extension replaced (or added).
std::string WithExtension(const std::string& Name, const std::string& Ext) {
  const size_t slash = Name.find_last_of('/');
  const size_t dot = Name.find_last_of('.');
  if (dot != std::string::npos && (slash == std::string::npos || dot > slash)) return Name.substr(0, dot) + Ext;
  return Name + Ext;
}

// Every way the drop can go shows the hand with the pin.
void UseHandPin(QDrag* Drag) {
  const QPixmap pin = HandPinCursor();
  for (Qt::DropAction a : {Qt::CopyAction, Qt::MoveAction, Qt::LinkAction}) Drag->setDragCursor(pin, a);
}

// A printer: paper in, the body, paper out. The desktop theme's printer comes first.
QIcon PrinterIcon() {
  QPixmap pm(16, 16);
  pm.fill(Qt::transparent);
  QPainter p(&pm);
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(QPen(QColor(0x50, 0x50, 0x50), 1));
  p.setBrush(Qt::white);
  p.drawRect(QRectF(4.5, 1.5, 7, 5));  // paper going in
  p.setBrush(QColor(0x9A, 0xA0, 0xA8));
  p.drawRoundedRect(QRectF(1.5, 5.5, 13, 6), 1.5, 1.5);  // body
  p.setBrush(Qt::white);
  p.drawRect(QRectF(4.5, 9.5, 7, 5));  // printed sheet
  p.setPen(QPen(QColor(0x80, 0x80, 0x80), 1));
  p.drawLine(QPointF(6, 11.5), QPointF(10, 11.5));
  p.drawLine(QPointF(6, 13), QPointF(9, 13));
  p.setPen(Qt::NoPen);
  p.setBrush(QColor(0x2A, 0xA0, 0x2A));
  p.drawEllipse(QPointF(12.5, 7.5), 0.9, 0.9);  // power light
  p.end();
  return QIcon::fromTheme(QStringLiteral("document-print"), QIcon(pm));
}

}  // namespace

QPixmap HandPinCursor() {
  static const QPixmap picture = [] {
    QPixmap pm(32, 32);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    // A hand holding a map pin by its needle.
    QPainterPath hand;
    hand.addRoundedRect(QRectF(6, 17, 13, 11), 4, 4);
    for (int f = 0; f < 3; ++f) hand.addRoundedRect(QRectF(7 + 4 * f, 13 + (f == 1 ? -1 : 0), 3.5, 7), 1.7, 1.7);
    hand.addRoundedRect(QRectF(16, 19, 7, 3.5), 1.7, 1.7);
    p.setPen(QPen(Qt::black, 1));
    p.setBrush(QColor(0xFF, 0xE0, 0xBD));
    p.drawPath(hand.simplified());
    p.setPen(QPen(QColor(0x40, 0x40, 0x40), 1.5));
    p.drawLine(QPointF(15, 15), QPointF(20, 9));
    p.setPen(QPen(Qt::black, 1));
    p.setBrush(QColor(0xD2, 0x22, 0x22));
    p.drawEllipse(QPointF(22, 7), 5, 5);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(255, 255, 255, 170));
    p.drawEllipse(QPointF(20.5, 5.5), 1.6, 1.6);
    return pm;
  }();
  return picture;
}

std::string LoadingPageHtml() {
  const std::string nl = "\r\n";
  const std::string blank = "<tr><td width=\"100%\">&nbsp;</td></tr>";
  std::string s;
  s += "<html><head><meta http-equiv=\"Content-Language\" content=\"en-us\">" + nl;
  s += "<meta http-equiv=\"Content-Type\" content=\"text/html; charset=windows-1252\">" + nl;
  s += "<title></title></head><body bgcolor=\"#E5E3DF\">" + nl;
  s += "<table border=\"0\" cellspacing=\"0\" style=\"border-collapse: collapse\" bordercolor=\"#111111\" "
       "width=\"100%\" height=\"100%\">" + nl;
  s += blank + nl;
  s += blank + nl;
  s += "<tr><td width=\"100%\" align=\"center\"><font face=\"Verdana\" size=\"4\" color=\"navy\">Initializing " +
       DecodeStr(kLitProductName) + " map</font></td></tr>" + nl;
  s += "<tr><td width=\"100%\" align=\"center\"><font face=\"Arial\" size=\"2\" color=\"gray\">please wait..."
       "</font></td></tr>" + nl;
  s += blank + blank + "</table></body></html>" + nl;
  return s;
}

// The page lives in the static library, whose resource registration nothing else references.
static void InitMapResources() {
  Q_INIT_RESOURCE(map);
  Q_INIT_RESOURCE(leaflet);
}

std::string MapPageAddress() {
  static const bool registered = (InitMapResources(), true);
  (void)registered;
  // The remote endpoint of the hidden address is not reachable from here; the page with the
  // same functions ships with the program and gets the same query, plus where its tiles come from.
  const QByteArray tiles = QUrl::toPercentEncoding(QString::fromStdString(TileUrlTemplate()));
  return "qrc:/map/map.htm?" + DecodeStr(kLitMapQueryName) + "=" + DecodeStr(kLitMapQueryValue) +
         "&tiles=" + tiles.toStdString();
}

// ---- creation and destruction ---------------------------------------------------------------------

// A route on its way to the page.
struct TMapForm::TRouteSend {
  TMapEntry* Entry = nullptr;
  std::string No;
  size_t Next = 0;  // index in the route's children of the next point to send
  TRouteLineEncoder Line;
};

// A hidden sunken label over the top left of the page, for a state the page is in.
QLabel* TMapForm::StatusLabel(const char* Text, const char* Name, int Top, const QColor& TextColor) {
  auto* l = new QLabel(Text, this);
  l->setObjectName(Name);
  l->setGeometry(50, Top, 100, 25);
  l->setFrameStyle(QFrame::Panel | QFrame::Sunken);
  l->setAlignment(Qt::AlignCenter);
  l->setAutoFillBackground(true);
  QPalette p = l->palette();
  p.setColor(QPalette::Window, QColor(215, 227, 236));
  p.setColor(QPalette::WindowText, TextColor);
  l->setPalette(p);
  l->hide();
  return l;
}

TMapForm::TMapForm(QWidget* Owner) : QWidget(Owner, Qt::Window) {
  setObjectName("MapForm");
  setWindowTitle("Map");
  setAttribute(Qt::WA_DeleteOnClose);
  setAttribute(Qt::WA_QuitOnClose, false);
  setWindowFlags(Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowMaximizeButtonHint |
                 Qt::WindowCloseButtonHint);
  FPageShown = false;
  SetDesktopIconFonts(this);
  MapShown = true;

  browser_ = NewMapBrowser();
  WebBrowserWidget = browser_->Widget();
  WebBrowserWidget->setObjectName("WebBrowser");
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(WebBrowserWidget);
  browser_->OnDownloadBegin = [this] { WebBrowserDownloadBegin(); };
  browser_->OnDownloadComplete = [this] { WebBrowserDownloadComplete(); };
  WatchDrops(WebBrowserWidget);

  WaitPanel = StatusLabel("Please wait...", "WaitPanel", 10, Qt::red);
  DrawPanel = StatusLabel("Drawing...", "DrawPanel", 40, QColor(0, 0, 128));
  workingDelay_ = new QTimer(this);
  workingDelay_->setSingleShot(true);
  workingDelay_->setInterval(kWorkingShownAfterMs);
  connect(workingDelay_, &QTimer::timeout, this, [this] {
    if (pageWork_ == 0) return;
    DrawPanel->show();
    DrawPanel->raise();
    setCursor(Qt::BusyCursor);
  });

  UpdateTimer = new QTimer(this);
  UpdateTimer->setObjectName("UpdateTimer");
  UpdateTimer->setInterval(kRetryMs);
  connect(UpdateTimer, &QTimer::timeout, this, [this] { UpdateTimerTimer(); });

  BuildToolPanel();
  FitToScreen(this, QSize(530, 350), false);

  FMapReady = false;
}

void TMapForm::WatchInputTree(QTreeView* Tree, std::function<const TGeoItem*()> Selected) {
  if (inputTree_) inputTree_->removeEventFilter(this);
  inputTree_ = Tree;
  inputViewport_ = Tree ? Tree->viewport() : nullptr;
  selectedInput_ = std::move(Selected);
  if (!Tree) return;
  // A new file (or the program's end) disposes of the input records: the entries that point
  // at them go first. The tree's model announces it before any record can be touched again.
  if (Tree->model())
    connect(Tree->model(), &QAbstractItemModel::modelAboutToBeReset, this, [this] { DropInputEntries(); });
  // While the window exists, an item dragged from the input tree shows the hand with the pin.
  Tree->installEventFilter(this);
}

bool TMapForm::FromInputTree(const QObject* Source) const {
  return Source && (Source == inputTree_.data() || Source == inputViewport_.data());
}

TMapForm::~TMapForm() {
  // Gone with the main window (no close) or after a close: the records are not touched here.
  UpdateTimer->stop();
  sending_.reset();
  FreeMapLists();
  browser_.reset();
  if (MapForm == this) {
    MapForm = nullptr;
    MapShown = false;
  }
}

void TMapForm::BuildToolPanel() {
  UtilsRightPanel = new QFrame(this);
  UtilsRightPanel->setObjectName("UtilsRightPanel");
  UtilsRightPanel->setFrameStyle(QFrame::Panel | QFrame::Raised);
  UtilsRightPanel->setAutoFillBackground(true);
  QPalette pp = UtilsRightPanel->palette();
  pp.setColor(QPalette::Window, QColor(207, 209, 216));
  UtilsRightPanel->setPalette(pp);
  UtilsRightPanel->setGeometry(0, 315, 125, 30);
  panelBottomGap_ = 350 - 315 - 30;

  struct Button {
    QToolButton* TMapForm::*Member;
    const char* Name;
    int X;
    const char* Hint;
    QIcon Icon;
    void (TMapForm::*Click)();
  };
  const auto standard = [this](QStyle::StandardPixmap P) { return style()->standardIcon(P); };
  const Button buttons[] = {
      {&TMapForm::SaveWebBt, "SaveWebBt", 8, "Save map to file...", standard(QStyle::SP_DialogSaveButton), &TMapForm::SaveWebBtClick},
      {&TMapForm::PrintSetupBt, "PrintSetupBt", 37, "Print setup...", standard(QStyle::SP_FileDialogDetailedView),
       &TMapForm::PrintSetupBtClick},
      {&TMapForm::PrintPreviewBt, "PrintPreviewBt", 66, "Print preview...", standard(QStyle::SP_FileDialogContentsView),
       &TMapForm::PrintPreviewBtClick},
      {&TMapForm::PrintMapBt, "PrintMapBt", 95, "Print map...", PrinterIcon(), &TMapForm::PrintMapBtClick},
  };
  for (const Button& b : buttons) {
    auto* bt = new QToolButton(UtilsRightPanel);
    bt->setObjectName(b.Name);
    bt->setGeometry(b.X, 4, 23, 22);
    bt->setAutoRaise(true);
    bt->setToolTip(b.Hint);
    bt->setIcon(b.Icon);
    connect(bt, &QToolButton::clicked, this, [this, c = b.Click] { RunTool(c); });
    // A button reached with the keyboard brings the panel out, so the user sees what has the focus.
    bt->installEventFilter(this);
    this->*b.Member = bt;
  }
  MarkRightPanel = new QFrame(UtilsRightPanel);
  MarkRightPanel->setObjectName("MarkRightPanel");
  MarkRightPanel->setGeometry(2, 8, 2, 15);
  MarkRightPanel->setAutoFillBackground(true);
  QPalette mp = MarkRightPanel->palette();
  mp.setColor(QPalette::Window, Qt::red);
  MarkRightPanel->setPalette(mp);
  UtilsRightPanel->installEventFilter(this);
  UtilsRightPanel->raise();
}

void TMapForm::WatchDrops(QObject* Target) {
  Target->installEventFilter(this);
  for (QObject* child : Target->children())
    if (child->isWidgetType()) WatchDrops(child);
}

// ---- showing, closing -------------------------------------------------------------------------------

void TMapForm::showEvent(QShowEvent* Event) {
  QWidget::showEvent(Event);
  FormShow();
}

void TMapForm::FormShow() {
  if (FPageShown) return;
  FPageShown = true;
  // The keyboard starts on the map, not on a button of the folded tool panel.
  WebBrowserWidget->setFocus();
  WriteLoadingPage();
  QMetaObject::invokeMethod(this, [this] { NavigateMapPage(); }, Qt::QueuedConnection);
}

void TMapForm::WriteLoadingPage() { browser_->WriteDocument(LoadingPageHtml()); }

void TMapForm::NavigateMapPage() { browser_->Navigate(MapPageAddress()); }

void TMapForm::closeEvent(QCloseEvent* Event) {
  FormClose();
  Event->accept();
}

void TMapForm::FormClose() {
  UpdateTimer->stop();
  CancelSend();
  for (const auto& e : FPinList) e->Item->OnMap = false;
  for (const auto& e : FRouteList) {
    e->Item->OnMap = false;
    if (e->Item->Children)
      for (TGeoItem* p : *e->Item->Children)
        if (p) p->OnMap = false;
  }
  FreeMapLists();
  emit Closed();
  MapShown = false;
}

void TMapForm::resizeEvent(QResizeEvent* Event) {
  QWidget::resizeEvent(Event);
  PlaceToolPanel();
}

// Anchored to the left and bottom edges.
void TMapForm::PlaceToolPanel() {
  if (!UtilsRightPanel || draggingPanel_) return;
  UtilsRightPanel->move(UtilsRightPanel->x(), height() - panelBottomGap_ - UtilsRightPanel->height());
}

// ---- readiness --------------------------------------------------------------------------------------

void TMapForm::WebBrowserDownloadBegin() {
  WaitPanel->show();
  WaitPanel->raise();
  if (!FMapReady) UpdateTimer->stop();
}

void TMapForm::WebBrowserDownloadComplete() {
  if (FMapReady) {
    WaitPanel->hide();
    WBSetFocus(browser_.get());
  } else {
    // Each download pushes the moment of readiness back.
    UpdateTimer->stop();
    UpdateTimer->setInterval(kQuietMs);
    UpdateTimer->start();
  }
}

void TMapForm::UpdateTimerTimer() {
  UpdateTimer->stop();
  if (!FMapReady) {
    FMapReady = true;
    WaitPanel->hide();
    ExecJavaScript(JsStatement("NewPinList", {"0"}));
    UtilsRightPanelMouseLeave(this);
    UpdateTimer->setInterval(kRetryMs);
    UpdateTimer->start();
  } else if (WaitPanel->isHidden()) {
    QMetaObject::invokeMethod(this, [this] { SendPendingItems(); }, Qt::QueuedConnection);
  } else {
    UpdateTimer->start();
  }
}

// ---- drag from the input tree --------------------------------------------------------------------

bool TMapForm::WebBrowserDragOver(const QObject* Source) const {
  if (!FromInputTree(Source) || !FMapReady) return false;
  const TGeoItem* r = selectedInput_ ? selectedInput_() : nullptr;
  if (!r) return false;
  return r->Kind == kPoint || (r->Kind == kContainer && (r->SubKind == skRoute || r->SubKind == skSegment));
}

void TMapForm::WebBrowserDragDrop(const QObject* Source) {
  if (FromInputTree(Source)) emit InputItemDropped();
}

bool TMapForm::eventFilter(QObject* Watched, QEvent* Event) {
  const QEvent::Type type = Event->type();
  if (inputTree_ && Watched == inputTree_.data()) {
    // The tree makes its drag object as a child just before the drag runs; it is whole only
    // once its constructor has returned, so it is dressed from the event loop, which the drag
    // keeps running.
    if (type == QEvent::ChildAdded)
      if (QObject* child = static_cast<QChildEvent*>(Event)->child())
        QMetaObject::invokeMethod(
            this,
            [child = QPointer<QObject>(child)] {
              if (auto* drag = qobject_cast<QDrag*>(child.data())) UseHandPin(drag);
            },
            Qt::QueuedConnection);
    return false;
  }
  if ((type == QEvent::FocusIn || type == QEvent::FocusOut) && Watched->parent() == UtilsRightPanel) {
    // After the focus has moved, and not from inside a slide.
    QMetaObject::invokeMethod(this, [this] { FollowPanelFocus(); }, Qt::QueuedConnection);
    return false;
  }
  if (Watched == UtilsRightPanel) {
    switch (type) {
      case QEvent::Enter: UtilsRightPanelMouseEnter(); break;
      case QEvent::Leave: UtilsRightPanelMouseLeave(UtilsRightPanel); break;
      case QEvent::MouseButtonPress:
        UtilsRightPanelMouseDown(static_cast<QMouseEvent*>(Event)->position().toPoint());
        return true;
      case QEvent::MouseMove:
        if (draggingPanel_) {
          const QPoint at = mapFromGlobal(static_cast<QMouseEvent*>(Event)->globalPosition().toPoint()) - dragOffset_;
          const int x = std::clamp(at.x(), 0, std::max(0, width() - UtilsRightPanel->width()));
          const int y = std::clamp(at.y(), 0, std::max(0, height() - UtilsRightPanel->height()));
          UtilsRightPanel->move(x, y);
          return true;
        }
        break;
      case QEvent::MouseButtonRelease:
        if (draggingPanel_) {
          draggingPanel_ = false;
          panelBottomGap_ = height() - UtilsRightPanel->y() - UtilsRightPanel->height();
          return true;
        }
        break;
      default: break;
    }
    return false;
  }
  if (type == QEvent::ChildAdded) {
    // The web engine adds its drawing widget later; drops land there.
    if (QObject* child = static_cast<QChildEvent*>(Event)->child(); child && child->isWidgetType()) WatchDrops(child);
    return false;
  }
  if (type == QEvent::DragEnter || type == QEvent::DragMove || type == QEvent::Drop) {
    auto* de = static_cast<QDropEvent*>(Event);
    if (!FromInputTree(de->source())) return false;  // anything else is the page's business
    if (type == QEvent::Drop) {
      de->acceptProposedAction();
      WebBrowserDragDrop(de->source());
    } else if (WebBrowserDragOver(de->source())) {
      de->acceptProposedAction();
    } else {
      de->ignore();
    }
    return true;
  }
  return false;
}

// ---- entries ----------------------------------------------------------------------------------------

namespace {

bool FindIn(const std::vector<std::unique_ptr<TMapEntry>>& List, const std::unordered_map<const TGeoItem*, TMapEntry*>& Index,
            const TGeoItem* Item, TMapEntry*& Entry, int& At) {
  Entry = nullptr;
  At = -1;
  if (!Item || !Index.count(Item)) return false;
  for (size_t i = 0; i < List.size(); ++i)
    if (List[i]->Item == Item) {
      Entry = List[i].get();
      At = static_cast<int>(i);
      return true;
    }
  return false;
}

}  // namespace

bool TMapForm::FindPinEntry(const TGeoItem* Item, TMapEntry*& Entry, int& Index) const {
  return FindIn(FPinList, pinIndex_, Item, Entry, Index);
}

bool TMapForm::FindRouteEntry(const TGeoItem* Item, TMapEntry*& Entry, int& Index) const {
  return FindIn(FRouteList, routeIndex_, Item, Entry, Index);
}

bool TMapForm::AddPinEntry(TGeoItem* Item) {
  if (!Item) return false;
  if (pinIndex_.count(Item)) {
    TMapEntry* e = nullptr;
    int i = -1;
    if (FindPinEntry(Item, e, i) && e->Sent)
      ExecJavaScript(JsStatement("ViewPushPin", {std::to_string(e->Number), std::to_string(i)}));
    return false;
  }
  auto e = std::make_unique<TMapEntry>();
  e->Item = Item;
  e->Number = 0;
  e->Kind = 0;
  e->Sent = false;
  pinIndex_[Item] = e.get();
  FPinList.push_back(std::move(e));
  return true;
}

bool TMapForm::AddRouteEntry(TGeoItem* Item) {
  if (!Item || !Item->Children) return false;
  if (auto it = routeIndex_.find(Item); it != routeIndex_.end()) {
    if (it->second->Sent) ExecJavaScript(JsStatement("ViewPushPin", {std::to_string(it->second->Number), "0"}));
    return false;
  }
  auto e = std::make_unique<TMapEntry>();
  e->Item = Item;
  // Numbers are never reused while the window lives, so a removed route's list on the page
  // can never be mistaken for a new one.
  e->Number = nextRoute_++;
  e->Kind = 1;
  e->Sent = false;
  routeIndex_[Item] = e.get();
  FRouteList.push_back(std::move(e));
  return true;
}

void TMapForm::RemovePinEntries(const std::vector<TGeoItem*>& Items) {
  std::unordered_set<const TGeoItem*> gone;
  for (TGeoItem* r : Items)
    if (r && pinIndex_.count(r)) gone.insert(r);
  if (gone.empty()) return;
  // One pass: the page renumbers its pins after each removal, so each index is the list
  // position less the pins already removed before it.
  int removed = 0;
  for (size_t i = 0; i < FPinList.size(); ++i) {
    TMapEntry& e = *FPinList[i];
    if (!gone.count(e.Item)) continue;
    if (e.Sent) {
      e.Item->OnMap = false;
      ExecJavaScript(JsStatement("DelPushPin", {std::to_string(e.Number), std::to_string(static_cast<int>(i) - removed)}));
    }
    ++removed;
    pinIndex_.erase(e.Item);
  }
  std::erase_if(FPinList, [&](const std::unique_ptr<TMapEntry>& e) { return gone.count(e->Item) > 0; });
}

void TMapForm::RemoveRouteEntry(TGeoItem* Item) {
  TMapEntry* e = nullptr;
  int i = -1;
  if (!FindRouteEntry(Item, e, i)) return;
  if (sending_ && sending_->Entry == e) CancelSend();
  if (e->Sent) {
    const std::string no = std::to_string(e->Number);
    Item->OnMap = false;
    ExecJavaScript(JsStatement("DelRoute", {no, "0"}));
    // The route's pins go in one statement; the page removes no more than it holds.
    size_t pins = 0;
    if (Item->Children)
      for (TGeoItem* p : *Item->Children)
        if (p) {
          p->OnMap = false;
          ++pins;
        }
    if (pins > 0) ExecJavaScript(JsStatement("DelPushPins", {no, "0", std::to_string(pins)}));
  }
  routeIndex_.erase(Item);
  FRouteList.erase(FRouteList.begin() + i);
}

void TMapForm::ClearMapEntries() {
  CancelSend();
  FPinList.clear();
  FRouteList.clear();
  pinIndex_.clear();
  routeIndex_.clear();
}

void TMapForm::FreeMapLists() { ClearMapEntries(); }

void TMapForm::DropInputEntries() {
  if (FPinList.empty() && FRouteList.empty()) return;
  // The page keeps no pins for records that are gone. Only entry fields are read here.
  CancelSend();
  int sentPins = 0;
  for (const auto& e : FPinList) sentPins += e->Sent ? 1 : 0;
  if (sentPins > 0) ExecJavaScript(JsStatement("DelPushPins", {"0", "0", std::to_string(sentPins)}), false);
  for (const auto& e : FRouteList)
    if (e->Sent) {
      const std::string no = std::to_string(e->Number);
      ExecJavaScript(JsStatement("DelRoute", {no, "0"}), false);
      // A list made again starts empty: the route's pins go without counting them.
      ExecJavaScript(JsStatement("NewPinList", {no}), false);
    }
  ClearMapEntries();
  emit EntriesDropped();
}

// ---- page calls -------------------------------------------------------------------------------------

void TMapForm::ExecJavaScript(const std::string& Code, bool ReportFailure, std::function<void()> Done) {
  if (!WBDocumentLoaded(browser_.get())) {
    if (Done) Done();
    return;
  }
  QPointer<TMapForm> self(this);
  browser_->RunScript(Code, [self, ReportFailure, Done = std::move(Done)](bool Ok) {
    if (!self) return;
    if (!Ok && ReportFailure) self->ReportScriptFailure();
    if (self && Done) Done();
  });
}

// One message per failing statement, one after the other rather than stacked.
void TMapForm::ReportScriptFailure() {
  ++pendingFailures_;
  if (reporting_) return;
  reporting_ = true;
  QPointer<TMapForm> self(this);
  while (self && pendingFailures_ > 0) {
    --pendingFailures_;
    ShowTaskDialog(this, ProductTitle(), "Error running JavaScript", tdOk, 0, "");
  }
  if (self) reporting_ = false;
}

void TMapForm::SendPendingItems() {
  // A route on its way takes up whatever was queued meanwhile once it is through.
  if (Sending()) return;
  SendQueue();
}

void TMapForm::SendQueue() {
  for (size_t i = 0; i < FPinList.size(); ++i) {
    TMapEntry& e = *FPinList[i];
    if (e.Kind != 0 || e.Sent) continue;
    e.Sent = true;
    e.Item->OnMap = true;
    e.Number = 0;
    const std::string index = std::to_string(i);
    const TGeoItem& r = *e.Item;
    ExecJavaScript(JsStatement("SetPushPin", {"0", index, r.Coord.Lat, r.Coord.Lon, r.Name, "7"}));
    ExecJavaScript(JsStatement("ViewPushPin", {"0", index}));
  }
  for (;;) {
    if (!sending_) {
      auto next = std::find_if(FRouteList.begin(), FRouteList.end(),
                               [](const auto& e) { return e->Kind == 1 && !e->Sent; });
      if (next == FRouteList.end()) break;
      TMapEntry& e = **next;
      e.Sent = true;
      e.Item->OnMap = true;
      if (!e.Item->Children || e.Item->Children->empty()) continue;
      sending_ = std::make_unique<TRouteSend>();
      sending_->Entry = &e;
      sending_->No = std::to_string(e.Number);
      sending_->Line.Reserve(e.Item->Children->size());
      BeginPageWork();
      ExecJavaScript(JsStatement("NewPinList", {sending_->No}));
    }
    if (!SendRouteSlice()) {
      PostSlice();
      return;
    }
  }
  emit ItemsSent();
  WebBrowserWidget->setFocus();
}

// The next batch of the route on its way; true when the route is through.
bool TMapForm::SendRouteSlice() {
  TRouteSend& s = *sending_;
  const std::vector<PGeoItem>& points = *s.Entry->Item->Children;
  const size_t last = points.size() - 1;
  size_t budget = kPinBatch;
  while (s.Next <= last && budget > 0) {
    const size_t j = s.Next;
    if (j == 0 || j == last) {
      // The two ends are pins of their own.
      if (TGeoItem* p = points[j]) {
        p->OnMap = true;
        ExecJavaScript(JsStatement("SetPushPin", {s.No, std::to_string(j), p->Coord.Lat, p->Coord.Lon, p->Name, "9"}));
        s.Line.Add(p);
      }
      ++s.Next;
      --budget;
      continue;
    }
    const size_t end = std::min(last, j + budget);
    const std::span<const PGeoItem> run(points.data() + j, end - j);
    for (TGeoItem* p : run)
      if (p) {
        p->OnMap = true;
        s.Line.Add(p);
      }
    ExecJavaScript(PinBatchStatement(s.No, j, run, "21"));
    budget -= end - j;
    s.Next = end;
  }
  if (s.Next <= last) return false;
  // The literals double every backslash of the encoded texts.
  const TRouteLine& line = s.Line.Line();
  ExecJavaScript(JsStatement("AddRoute", {s.No, "0", line.Points, line.Levels, "32", "4"}));
  const std::string no = s.No;
  sending_.reset();
  ExecJavaScript(JsStatement("ViewPushPin", {no, "0"}), true, [this] { EndPageWork(); });
  return true;
}

// The next batch goes after whatever else waits in the event loop.
void TMapForm::PostSlice() {
  if (slicePosted_) return;
  slicePosted_ = true;
  QTimer::singleShot(0, this, [this] {
    slicePosted_ = false;
    if (sending_ && !SendRouteSlice()) {
      PostSlice();
      return;
    }
    SendQueue();
  });
}

// The route on its way goes no further. The page still works through what it has; it counts
// as busy until it has answered for that.
void TMapForm::CancelSend() {
  if (!sending_) return;
  sending_.reset();
  ExecJavaScript(";", false, [this] { EndPageWork(); });
}

void TMapForm::BeginPageWork() {
  if (pageWork_++ == 0) workingDelay_->start();
}

void TMapForm::EndPageWork() {
  if (pageWork_ == 0 || --pageWork_ > 0) return;
  workingDelay_->stop();
  DrawPanel->hide();
  unsetCursor();
}

// ---- tool panel ---------------------------------------------------------------------------------------

void TMapForm::SetPanelWidth(int Width) {
  UtilsRightPanel->resize(Width, UtilsRightPanel->height());
  if (markRightGap_ >= 0) MarkRightPanel->move(Width - markRightGap_ - MarkRightPanel->width(), MarkRightPanel->y());
}

void TMapForm::UtilsRightPanelMouseDown(const QPoint& At) {
  if (slideTag_ != 0) return;
  UtilsRightPanel->raise();
  draggingPanel_ = true;
  dragOffset_ = At;
}

void TMapForm::UtilsRightPanelMouseEnter() {
  if (UtilsRightPanel->width() >= 6 || slideTag_ != 0) return;
  slideTag_ = 1;
  const int l0 = UtilsRightPanel->x();
  const bool rightHalf = l0 >= width() / 2;
  // Opening leftwards the marker stays at the moving left edge; rightwards at the right edge.
  markRightGap_ = rightHalf ? -1 : UtilsRightPanel->width() - MarkRightPanel->x() - MarkRightPanel->width();
  for (int i = 1; i <= 25; ++i) {
    if (rightHalf) UtilsRightPanel->move(l0 - 5 * i, UtilsRightPanel->y());
    SetPanelWidth(5 * i + 5);
    QCoreApplication::processEvents();
    QThread::msleep(static_cast<unsigned long>(i));
  }
  UtilsRightPanel->update();
  slideTag_ = 0;
}

void TMapForm::UtilsRightPanelMouseLeave(QObject* Sender) {
  if (UtilsRightPanel->width() <= kPanelClosed) return;
  if (Sender) {
    const QPoint at = UtilsRightPanel->mapFromGlobal(QCursor::pos());
    if (at.x() >= 0 && at.x() < UtilsRightPanel->width() && at.y() >= 0 && at.y() < UtilsRightPanel->height())
      return;  // onto one of its buttons
    if (PanelHasFocus()) return;  // the keyboard is on one of them
  }
  if (slideTag_ != 0) return;
  slideTag_ = 1;
  const int l0 = UtilsRightPanel->x();
  const bool rightHalf = l0 >= width() / 2;
  for (int i = 24; i >= 0; --i) {
    SetPanelWidth(5 * i + 5);
    if (rightHalf) UtilsRightPanel->move(l0 + 5 * (25 - i), UtilsRightPanel->y());
    QCoreApplication::processEvents();
    QThread::msleep(static_cast<unsigned long>(i));
  }
  UtilsRightPanel->update();
  slideTag_ = 0;
}

bool TMapForm::PanelHasFocus() const {
  QWidget* f = QApplication::focusWidget();
  return f && UtilsRightPanel->isAncestorOf(f);
}

// The panel is out while one of its buttons has the keyboard focus and goes back when the
// focus leaves it (unless the mouse is over it). A slide under way is waited for.
void TMapForm::FollowPanelFocus() {
  if (slideTag_ != 0) {
    QTimer::singleShot(50, this, [this] { FollowPanelFocus(); });
    return;
  }
  if (PanelHasFocus())
    UtilsRightPanelMouseEnter();
  else
    UtilsRightPanelMouseLeave(UtilsRightPanel);
}

void TMapForm::CloseToolPanelFirst() {
  UtilsRightPanelMouseLeave(nullptr);
  QCoreApplication::processEvents();
}

// The tool commands report a failure like any command of the program.
void TMapForm::RunTool(void (TMapForm::*Command)()) {
  try {
    (this->*Command)();
  } catch (const std::exception& e) {
    ShowTaskDialog(this, ProductTitle(), std::string("Error, ") + e.what(), tdOk, tdiError, "");
  }
}

// ---- picture ------------------------------------------------------------------------------------------

void TMapForm::SaveWebBtClick() {
  CloseToolPanelFirst();
  std::string name = FileInfo.Name.empty() ? std::string() : WithExtension(FileInfo.Name, ".jpg");
  if (!MapDialogs().SavePicture(this, name)) return;
  const int w = WebBrowserWidget->width(), h = WebBrowserWidget->height();
  SaveMapAsJpeg(name, w, h, w, h);
}

void TMapForm::SaveMapAsJpeg(const std::string& FileName, int SourceWidth, int SourceHeight, int PictureWidth,
                             int PictureHeight) {
  try {
    if (SourceWidth <= 0 || SourceHeight <= 0 || PictureWidth <= 0 || PictureHeight <= 0) return;
    QImage picture = browser_->Grab(SourceWidth, SourceHeight);
    if (picture.isNull()) return;
    if (picture.size() != QSize(PictureWidth, PictureHeight))
      picture = picture.scaled(PictureWidth, PictureHeight, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    SaveJpegFile(picture, FileName, kJpegQuality);
  } catch (...) {
    // A picture that cannot be made or written is not reported.
  }
}

// ---- printing -----------------------------------------------------------------------------------------

QPrinter& TMapForm::Printer() {
  if (!printer_) printer_ = std::make_unique<QPrinter>(QPrinter::HighResolution);
  return *printer_;
}

void TMapForm::PaintMap(QPrinter& Target) {
  const QImage view = browser_->Grab(WebBrowserWidget->width(), WebBrowserWidget->height());
  QPainter p;
  if (!p.begin(&Target)) throw std::runtime_error("the printer cannot be used");
  if (!view.isNull()) {
    const QRect page = p.viewport();
    QSize fit = view.size().scaled(page.size(), Qt::KeepAspectRatio);
    p.drawImage(QRect(page.topLeft(), fit), view);
  }
  p.end();
}

void TMapForm::PrintSetupBtClick() {
  CloseToolPanelFirst();
  MapDialogs().PageSetup(this, Printer());
}

void TMapForm::PrintPreviewBtClick() {
  CloseToolPanelFirst();
  // Drawn from inside the preview's own event handling: a failure leaves the page blank.
  MapDialogs().PrintPreview(this, Printer(), [this](QPrinter& p) {
    try {
      PaintMap(p);
    } catch (...) {
    }
  });
}

void TMapForm::PrintMapBtClick() {
  CloseToolPanelFirst();
  if (MapDialogs().Print(this, Printer())) PaintMap(Printer());
}
