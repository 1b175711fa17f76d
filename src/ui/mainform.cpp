#include "ui/mainform.h"

#include <QAbstractEventDispatcher>
#include <QApplication>
#include <QButtonGroup>
#include <QCloseEvent>
#include <QFile>
#include <QFocusEvent>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QSplitter>
#include <QStyle>
#include <QTabBar>
#include <QTabWidget>
#include <QToolButton>
#include <QToolTip>
#include <QTreeView>
#include <QVBoxLayout>
#include <algorithm>
#include <stdexcept>

#include "document/geoxml.h"
#include "document/thsrvc.h"
#include "ui/filedialogs.h"
#include "formats/formattable.h"
#include "ui/images.h"
#include "ui/screenfit.h"
#include "ui/taskdialog.h"

TMainForm* MainForm = nullptr;

namespace {

constexpr int kHintPause = 10000;  // ms a hint stays up
constexpr int kEditionWidth = 335;  // the middle column at design
constexpr int kOutputWidth = 150;   // the right column at design

// The window's members for the format buttons, by tag; names and captions are the format
// table's.
QToolButton* TMainForm::* const kFormatButtons[kOutputFormatCount] = {
    &TMainForm::GoogleEarthBt, &TMainForm::GpsGpxBt,    &TMainForm::TomTomOv2Bt, &TMainForm::TomTomItnBt,
    &TMainForm::MapSendWptBt,  &TMainForm::MapSendTrkBt, &TMainForm::SuuntoWptBt, &TMainForm::SuuntoTrkBt,
    &TMainForm::NavigonBt,     &TMainForm::IgoBt,       &TMainForm::Route66Bt,   &TMainForm::ExcelBt,
};

template <class W>
W* Named(W* Widget, const char* Name) {
  Widget->setObjectName(QString::fromLatin1(Name));
  return Widget;
}

void Hint(QWidget* W, const char* Text) {
  W->setToolTip(QString::fromUtf8(Text));
  W->setToolTipDuration(kHintPause);
}

QFrame* Strip(QWidget* Parent, const char* Name, int Height) {
  auto* f = Named(new QFrame(Parent), Name);
  f->setFixedHeight(Height);
  return f;
}

}  // namespace

// ---- creation -----------------------------------------------------------------------------------

TMainForm::TMainForm(QWidget* Parent) : QMainWindow(Parent) {
  setObjectName("MainForm");
  setWindowTitle("Trackmill");
  // Tree images, fonts and the look of the trees come from the style; nothing to switch on.
  SetDesktopIconFonts(this);

  auto* central = Named(new QWidget(this), "ClientArea");
  auto* columns = new QHBoxLayout(central);
  columns->setContentsMargins(0, 0, 0, 0);
  columns->setSpacing(0);
  setCentralWidget(central);
  BuildInputPanel();
  BuildEditionPanel();
  BuildOutputPanel();
  columns->addWidget(InputPanel, 1);
  columns->addWidget(EditionPanel, 0);
  columns->addWidget(OutputPanel, 0);

  inModel_ = std::make_unique<TTreeModel>(inTree_);
  wptModel_ = std::make_unique<TTreeModel>(wptTree_);
  rteModel_ = std::make_unique<TTreeModel>(rteTree_);
  trkModel_ = std::make_unique<TTreeModel>(trkTree_);
  const std::pair<TTreeModel*, QTreeView*> pairs[] = {
      {inModel_.get(), TreeView}, {wptModel_.get(), WaypointsView}, {rteModel_.get(), RoutesView}, {trkModel_.get(), TracksView}};
  for (auto [model, view] : pairs) {
    model->SetImages(ItemImages());
    model->AttachView(view);
    SetVistaTreeView(view);
  }

  // Application hints: a pale blue-grey, up for ten seconds.
  QPalette tips = QToolTip::palette();
  tips.setColor(QPalette::ToolTipBase, QColor(0xED, 0xEE, 0xF1));
  QToolTip::setPalette(tips);

  if (QAbstractEventDispatcher* d = QAbstractEventDispatcher::instance(thread()))
    connect(d, &QAbstractEventDispatcher::aboutToBlock, this, [this] { AppIdle(); });

  InitUpdateDefaults();
  // The file information shows sizes as the user writes numbers.
  SetShownDecimalSeparator(QLocale().decimalPoint().toStdString());
  fileDialogs_ = std::make_unique<TQtFileDialogs>();
  SetWindowFileDialogs(fileDialogs_.get());
  for (int i = 0; i < kOutputFormatCount; ++i) SetTag(this->*kFormatButtons[i], i + 1);
  SetTag(SaveBt, 0);
  FShown = false;
  MapShown = false;

  WireEvents();

  FitToScreen(this, QSize(750, 550), true);

  MainForm = this;
  SetTreeHost(this);
}

void TMainForm::BuildInputPanel() {
  InputPanel = Named(new QWidget(centralWidget()), "InputPanel");
  InputPanel->setMinimumWidth(150);
  auto* v = new QVBoxLayout(InputPanel);
  v->setContentsMargins(0, 0, 0, 0);
  v->setSpacing(0);

  TopPanel = Strip(InputPanel, "TopPanel", 32);
  auto* top = new QHBoxLayout(TopPanel);
  top->setContentsMargins(4, 3, 4, 3);
  OpenBt = Named(new QPushButton(ButtonGlyph(TGlyph::Open), "Open", TopPanel), "OpenBt");
  ShowMapBt = Named(new QPushButton(ButtonGlyph(TGlyph::ShowMap), "Show map", TopPanel), "ShowMapBt");
  Hint(ShowMapBt, "Open map window and add items to it...");
  RemoveMapBt = Named(new QToolButton(TopPanel), "RemoveMapBt");
  RemoveMapBt->setIcon(ButtonGlyph(TGlyph::RemoveMap));
  Hint(RemoveMapBt, "Remove items from map");
  RemoveMapBt->setEnabled(false);
  AboutBt = Named(new QToolButton(TopPanel), "AboutBt");
  AboutBt->setIcon(ButtonGlyph(TGlyph::About));
  AboutBt->setAutoRaise(true);
  AboutBt->setCursor(Qt::PointingHandCursor);
  Hint(AboutBt, "About...");
  top->addWidget(OpenBt);
  top->addStretch(1);
  top->addWidget(ShowMapBt);
  top->addWidget(RemoveMapBt);
  top->addWidget(AboutBt);
  v->addWidget(TopPanel);

  Splitter = Named(new QSplitter(Qt::Vertical, InputPanel), "Splitter");
  Splitter->setHandleWidth(3);
  Splitter->setChildrenCollapsible(false);
  TreeView = Named(new QTreeView(Splitter), "TreeView");
  TreeView->setRootIsDecorated(false);
  TreeView->setDragEnabled(true);
  TreeView->setDragDropMode(QAbstractItemView::DragOnly);
  CmtMemo = Named(new QPlainTextEdit(Splitter), "CmtMemo");
  CmtMemo->setReadOnly(true);
  // For reading only: the mouse still selects text to copy, the keyboard passes it by.
  CmtMemo->setFocusPolicy(Qt::NoFocus);
  CmtMemo->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  CmtMemo->setMinimumHeight(25);
  Splitter->addWidget(TreeView);
  Splitter->addWidget(CmtMemo);
  Splitter->setStretchFactor(0, 1);
  Splitter->setStretchFactor(1, 0);
  Splitter->setSizes({380, 100});
  v->addWidget(Splitter, 1);

  BottomPanel = Strip(InputPanel, "BottomPanel", 32);
  auto* bottom = new QHBoxLayout(BottomPanel);
  bottom->setContentsMargins(4, 3, 4, 3);
  AddItemBt = Named(new QPushButton("Add this item", BottomPanel), "AddItemBt");
  AddAllBt = Named(new QPushButton("Add all items", BottomPanel), "AddAllBt");
  AddItemBt->setEnabled(false);
  AddAllBt->setEnabled(false);
  bottom->addWidget(AddItemBt);
  bottom->addWidget(AddAllBt);
  bottom->addStretch(1);
  v->addWidget(BottomPanel);

  // Floats over the column, centred, outside the layout.
  WaitPanel = Named(new QLabel("Please wait...", InputPanel), "WaitPanel");
  WaitPanel->setFrameStyle(QFrame::Panel | QFrame::Sunken);
  WaitPanel->setAlignment(Qt::AlignCenter);
  WaitPanel->setAutoFillBackground(true);
  QPalette p = WaitPanel->palette();
  p.setColor(QPalette::WindowText, Qt::red);
  WaitPanel->setPalette(p);
  WaitPanel->setFixedSize(130, 34);
  WaitPanel->hide();
  InputPanel->installEventFilter(this);
}

void TMainForm::BuildEditionPanel() {
  EditionPanel = Named(new QWidget(centralWidget()), "EditionPanel");
  EditionPanel->setFixedWidth(kEditionWidth);
  auto* v = new QVBoxLayout(EditionPanel);
  v->setContentsMargins(0, 0, 0, 0);
  v->setSpacing(0);

  PageControl = Named(new QTabWidget(EditionPanel), "PageControl");
  // Each tab is as wide as its icon and caption: a count never cuts the caption short, and a
  // tab never hides behind scroll arrows (FitEditionPanel widens the column instead).
  QTabBar* tabBar = PageControl->tabBar();
  tabBar->setStyleSheet("QTabBar::tab { height: 30px; padding: 0; }");
  tabBar->setElideMode(Qt::ElideNone);
  tabBar->setUsesScrollButtons(false);
  QFont tabFont = tabBar->font();
  tabFont.setPointSizeF(8);
  tabBar->setFont(tabFont);
  const struct {
    QWidget* TMainForm::*Tab;
    QTreeView* TMainForm::*View;
    const char* TabName;
    const char* ViewName;
    const char* Caption;
  } tabs[] = {{&TMainForm::WaypointsTab, &TMainForm::WaypointsView, "WaypointsTab", "WaypointsTree", "Waypoints (0)"},
              {&TMainForm::RoutesTab, &TMainForm::RoutesView, "RoutesTab", "RoutesTree", "Routes (0)"},
              {&TMainForm::TracksTab, &TMainForm::TracksView, "TracksTab", "TracksTree", "Tracks (0)"}};
  for (const auto& t : tabs) {
    QWidget* tab = Named(new QWidget(PageControl), t.TabName);
    auto* l = new QVBoxLayout(tab);
    l->setContentsMargins(0, 0, 0, 0);
    QTreeView* view = Named(new QTreeView(tab), t.ViewName);
    l->addWidget(view);
    this->*t.Tab = tab;
    this->*t.View = view;
    PageControl->addTab(tab, OutImages()[0], t.Caption);
  }
  v->addWidget(PageControl, 1);
  FitEditionPanel();

  ItemsPanel = Strip(EditionPanel, "ItemsPanel", 120);
  auto* g = new QGridLayout(ItemsPanel);
  g->setContentsMargins(4, 4, 4, 4);
  g->setVerticalSpacing(3);
  Label1 = Named(new QLabel("Name", ItemsPanel), "Label1");
  Label5 = Named(new QLabel("Date/Time", ItemsPanel), "Label5");
  Label2 = Named(new QLabel("Description", ItemsPanel), "Label2");
  NameEdit = Named(new QLineEdit(ItemsPanel), "NameEdit");
  TimeEdit = Named(new QLineEdit(ItemsPanel), "TimeEdit");
  DescEdit = Named(new QLineEdit(ItemsPanel), "DescEdit");
  Label1->setBuddy(NameEdit);
  Label5->setBuddy(TimeEdit);
  Label2->setBuddy(DescEdit);
  auto small = [this](const char* name, TGlyph glyph, const char* hint) {
    auto* b = Named(new QToolButton(ItemsPanel), name);
    b->setIcon(ButtonGlyph(glyph));
    Hint(b, hint);
    return b;
  };
  TimeNowBt = small("TimeNowBt", TGlyph::TimeNow, "Set date/time to now");
  ClearTimeBt = small("ClearTimeBt", TGlyph::ClearTime, "Clear date/time");
  ClearDescBt = small("ClearDescBt", TGlyph::ClearDesc, "Clear description");
  g->addWidget(Label1, 0, 0);
  g->addWidget(NameEdit, 0, 1, 1, 3);
  g->addWidget(Label5, 1, 0);
  g->addWidget(TimeEdit, 1, 1);
  g->addWidget(TimeNowBt, 1, 2);
  g->addWidget(ClearTimeBt, 1, 3);
  g->addWidget(Label2, 2, 0);
  g->addWidget(DescEdit, 2, 1, 1, 2);
  g->addWidget(ClearDescBt, 2, 3);
  auto* row = new QHBoxLayout;
  ApplyItemBt = Named(new QPushButton("Apply changes", ItemsPanel), "ApplyItemBt");
  DelItemBt = Named(new QPushButton("Delete this item", ItemsPanel), "DelItemBt");
  DelAllItemsBt = Named(new QPushButton("Delete all items", ItemsPanel), "DelAllItemsBt");
  row->addWidget(ApplyItemBt);
  row->addWidget(DelItemBt);
  row->addWidget(DelAllItemsBt);
  g->addLayout(row, 3, 0, 1, 4);
  for (QWidget* w : std::initializer_list<QWidget*>{NameEdit, TimeEdit, DescEdit, TimeNowBt, ClearTimeBt, ClearDescBt,
                                                    ApplyItemBt, DelItemBt, DelAllItemsBt})
    w->setEnabled(false);
  setTabOrder(NameEdit, TimeEdit);
  setTabOrder(TimeEdit, DescEdit);
  v->addWidget(ItemsPanel);
}

// The middle column keeps its design width while the three tabs fit in it; counts of many
// digits widen it rather than cut a caption. The window widens with it as far as the screen
// allows, so that the input column keeps its width and its buttons stay whole.
void TMainForm::FitEditionPanel() {
  const int wanted = std::max(kEditionWidth, PageControl->minimumSizeHint().width());
  const int grow = wanted - EditionPanel->minimumWidth();
  EditionPanel->setFixedWidth(wanted);
  if (grow > 0 && isVisible() && !isMaximized() && !isFullScreen())
    FitToScreen(this, QSize(width() + grow, height()), false);
}

void TMainForm::BuildOutputPanel() {
  OutputPanel = Named(new QWidget(centralWidget()), "OutputPanel");
  auto* v = new QVBoxLayout(OutputPanel);
  v->setContentsMargins(3, 4, 3, 4);
  v->setSpacing(3);
  Label4 = Named(new QLabel("Output Format", OutputPanel), "Label4");
  QFont bold = Label4->font();
  bold.setBold(true);
  Label4->setFont(bold);
  Label4->setAlignment(Qt::AlignCenter);
  Bevel1 = Named(new QFrame(OutputPanel), "Bevel1");
  Bevel1->setFrameStyle(QFrame::HLine | QFrame::Sunken);
  v->addWidget(Label4);
  v->addWidget(Bevel1);

  ScrollBox = Named(new QScrollArea(OutputPanel), "ScrollBox");
  ScrollBox->setWidgetResizable(true);
  ScrollBox->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  ScrollBox->setFocusPolicy(Qt::NoFocus);  // its buttons take the keyboard; it follows them
  auto* inner = Named(new QWidget, "ScrollBoxContents");
  auto* list = new QVBoxLayout(inner);
  list->setContentsMargins(1, 1, 1, 1);
  list->setSpacing(2);
  FormatGroup = new QButtonGroup(this);
  FormatGroup->setObjectName("FormatGroup");
  FormatGroup->setExclusive(true);
  QFont small = inner->font();
  small.setPointSizeF(7.5);
  for (int id = 1; id <= kOutputFormatCount; ++id) {
    const TOutputFormat& f = *OutputFormat(id);
    auto* b = Named(new QToolButton(inner), f.button);
    const QString caption = QString::fromUtf8(f.caption);
    b->setText(caption);
    b->setIcon(FormatGlyph(id));
    b->setIconSize(QSize(16, 16));
    b->setFont(small);
    b->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    b->setCheckable(true);
    b->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    // Captions of more than two lines get the taller button.
    b->setFixedHeight(caption.count('\n') > 1 ? 60 : 36);
    FormatGroup->addButton(b, id);
    list->addWidget(b);
    this->*kFormatButtons[id - 1] = b;
  }
  list->addStretch(1);
  ScrollBox->setWidget(inner);
  v->addWidget(ScrollBox, 1);

  // The column keeps its design width when the widest button fits beside the vertical scroll
  // bar; a font with wider captions widens it, so no button reaches under the bar. Room for the
  // bar is always kept: the column does not change width when the window's height does.
  int widest = 0;
  for (QAbstractButton* b : FormatGroup->buttons()) widest = std::max(widest, b->sizeHint().width());
  const QMargins lm = list->contentsMargins(), vm = v->contentsMargins();
  const QStyle* style = ScrollBox->style();
  int bar = style->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, ScrollBox->verticalScrollBar());
  if (style->styleHint(QStyle::SH_ScrollView_FrameOnlyAroundContents, nullptr, ScrollBox))
    bar += style->pixelMetric(QStyle::PM_ScrollView_ScrollBarSpacing, nullptr, ScrollBox);
  const int needed =
      widest + lm.left() + lm.right() + 2 * ScrollBox->frameWidth() + bar + vm.left() + vm.right();
  OutputPanel->setFixedWidth(std::max(kOutputWidth, needed));

  SaveBt = Named(new QPushButton(ButtonGlyph(TGlyph::Save), "Save new file", OutputPanel), "SaveBt");
  SaveBt->setEnabled(false);
  SaveBt->setMinimumHeight(32);
  v->addWidget(SaveBt);
}

void TMainForm::WireEvents() {
  auto click = [this](QAbstractButton* b, void (TMainForm::*handler)()) {
    connect(b, &QAbstractButton::clicked, this, [this, handler] { RunCommand([this, handler] { (this->*handler)(); }); });
  };
  click(OpenBt, &TMainForm::OpenBtClick);
  click(AboutBt, &TMainForm::AboutBtClick);
  click(ShowMapBt, &TMainForm::ShowMapBtClick);
  click(RemoveMapBt, &TMainForm::RemoveMapBtClick);
  click(AddItemBt, &TMainForm::AddItemBtClick);
  click(AddAllBt, &TMainForm::AddAllBtClick);
  click(TimeNowBt, &TMainForm::TimeNowBtClick);
  click(ClearTimeBt, &TMainForm::ClearTimeBtClick);
  click(ClearDescBt, &TMainForm::ClearDescBtClick);
  click(ApplyItemBt, &TMainForm::ApplyItemBtClick);
  click(DelItemBt, &TMainForm::DelItemBtClick);
  click(DelAllItemsBt, &TMainForm::DelAllItemsBtClick);
  click(SaveBt, &TMainForm::SaveBtClick);
  connect(FormatGroup, &QButtonGroup::buttonClicked, this,
          [this](QAbstractButton* b) { RunCommand([this, b] { FormatBtClick(b); }); });
  connect(PageControl, &QTabWidget::currentChanged, this, [this] { RunCommand([this] { PageControlChange(); }); });

  // The stores report selection changes themselves, also those made by the commands; inside a
  // command an exception goes on to that command.
  auto relay = [this](std::function<void(TTreeNode*)> handler) {
    return [this, handler](TTreeNode* n) {
      if (commandDepth_ > 0)
        handler(n);
      else
        RunCommand([&] { handler(n); });
    };
  };
  inTree_.OnChange = relay([this](TTreeNode* n) { TreeViewChange(n); });
  for (TTreeView* t : {&wptTree_, &rteTree_, &trkTree_}) t->OnChange = relay([this](TTreeNode* n) { OutTreeChange(n); });
  inModel_->CanCollapse = [this](TTreeNode* n) {
    bool allow = true;
    RunCommand([&] { TreeViewCollapsing(n, allow); });
    return allow;
  };
  // Asked while painting: a failure falls back to the default look rather than a dialog.
  inModel_->DataOverride = [this](TTreeNode* n, int role) {
    try {
      return TreeViewItemData(n, role);
    } catch (...) {
      return QVariant();
    }
  };

  for (QTreeView* v : {TreeView, WaypointsView, RoutesView, TracksView}) v->viewport()->installEventFilter(this);
  for (QAbstractButton* b : FormatGroup->buttons()) b->installEventFilter(this);
  for (QLineEdit* e : {NameEdit, TimeEdit, DescEdit}) {
    // A key press counts even when it changes nothing; text pasted, dropped or put in by the
    // middle button comes without one. Filling the fields from a selection is no edit.
    e->installEventFilter(this);
    connect(e, &QLineEdit::textEdited, this, [this] { RunCommand([this] { EditKeyDown(); }); });
  }
}

int TMainForm::Tag(const QObject* Component) { return Component ? Component->property("Tag").toInt() : 0; }
void TMainForm::SetTag(QObject* Component, int Value) { Component->setProperty("Tag", Value); }

TTreeView& TMainForm::OutTree(int List) {
  switch (List) {
    case 1: return wptTree_;
    case 2: return rteTree_;
    case 3: return trkTree_;
    default: throw std::out_of_range("no output list " + std::to_string(List));
  }
}

QTreeView* TMainForm::OutView(int List) const {
  switch (List) {
    case 1: return WaypointsView;
    case 2: return RoutesView;
    case 3: return TracksView;
    default: return nullptr;
  }
}

TTreeModel& TMainForm::ModelOf(const TTreeView& Tree) const {
  if (&Tree == &inTree_) return *inModel_;
  if (&Tree == &wptTree_) return *wptModel_;
  if (&Tree == &rteTree_) return *rteModel_;
  return *trkModel_;
}

int TMainForm::ActiveList() const {
  QWidget* page = PageControl->currentWidget();
  if (page == RoutesTab) return 2;
  if (page == TracksTab) return 3;
  return 1;
}

// ---- events -------------------------------------------------------------------------------------

bool TMainForm::eventFilter(QObject* Watched, QEvent* Event) {
  if (destroying_) return false;
  const QEvent::Type type = Event->type();
  if (Watched == InputPanel && (type == QEvent::Resize || type == QEvent::Show)) {
    PlaceWaitPanel();
  } else if (type == QEvent::MouseButtonPress) {
    auto* me = static_cast<QMouseEvent*>(Event);
    const QPoint at = me->position().toPoint();
    if (Watched == TreeView->viewport()) {
      RunCommand([&] { TreeViewMouseDown(me->button(), me->modifiers(), at.x(), at.y()); });
    } else {
      for (QTreeView* v : {WaypointsView, RoutesView, TracksView})
        if (Watched == v->viewport()) RunCommand([&] { OutTreeMouseDown(v, me->button(), me->modifiers(), at.x(), at.y()); });
    }
  } else if (type == QEvent::KeyPress && (Watched == NameEdit || Watched == TimeEdit || Watched == DescEdit)) {
    RunCommand([this] { EditKeyDown(); });
  } else if (type == QEvent::FocusIn) {
    // The keyboard user sees the format button the focus reached (Tab into the list lands on
    // the group's last focused one, the arrow keys move inside it, and neither scrolls by
    // itself far enough). The window coming back leaves the list where the user put it.
    auto* format = qobject_cast<QAbstractButton*>(Watched);
    const Qt::FocusReason reason = static_cast<QFocusEvent*>(Event)->reason();
    if (format && FormatGroup->id(format) > 0 && reason != Qt::MouseFocusReason &&
        reason != Qt::ActiveWindowFocusReason && reason != Qt::PopupFocusReason)
      ScrollBox->ensureWidgetVisible(format, 0, 0);
  }
  return false;
}

void TMainForm::PlaceWaitPanel() {
  const QSize s = InputPanel->size();
  WaitPanel->move((s.width() - WaitPanel->width()) / 2, (s.height() - WaitPanel->height()) / 2);
}

void TMainForm::showEvent(QShowEvent* Event) {
  QMainWindow::showEvent(Event);
  RunCommand([this] { FormShow(); });
}

void TMainForm::FormShow() {
  if (FShown) return;
  FShown = true;
  ReadUpdateSettings();
  FInNode = nullptr;
  FOutNode = nullptr;
  // Started once the window is up and the event loop runs.
  QMetaObject::invokeMethod(this, [this] { RunCommand([this] { StartUpdateCheck(); }); }, Qt::QueuedConnection);
}

void TMainForm::changeEvent(QEvent* Event) {
  QMainWindow::changeEvent(Event);
  if (Event->type() != QEvent::WindowStateChange) return;
  // No node hints pop up over a minimized window.
  const bool on = !(windowState() & Qt::WindowMinimized);
  for (TTreeView* t : {&inTree_, &wptTree_, &rteTree_, &trkTree_}) t->ToolTips = on;
}

void TMainForm::AppIdle() {
  if (WaitPanel && WaitPanel->isVisible()) WaitPanel->hide();
}

// ---- closing ------------------------------------------------------------------------------------

void TMainForm::closeEvent(QCloseEvent* Event) {
  RunCommand([this] { FormCloseQuery(); });
  FormClose();
  Event->accept();
}

void TMainForm::FormCloseQuery() {
  if (FWorking) StopWorkThread();
  if (!FTempFile.empty() && FileExists(FTempFile)) QFile::remove(QString::fromStdString(FTempFile));
}

void TMainForm::FormClose() {
  closing_ = true;
  hide();
  DisposeAll();
}

// Disposes of every record of the output lists and the input tree; each step runs even when
// the one before failed.
void TMainForm::DisposeAll() {
  ITreeHost* previous = SetTreeHost(this);
  RunCommand([this] { ClearOutputTrees(0); });
  for (TTreeView* t : {&wptTree_, &rteTree_, &trkTree_})
    if (t->Items.Count() > 0) {
      // Whatever the list command left behind still belongs to this window.
      t->Items.ForEachNode([](TTreeNode& node) {
        delete node.OwnedData();
        node.Data = nullptr;
      });
      t->Items.Clear();
    }
  RunCommand([] { TGeoXmlMod::ClearInputTree(); });
  SetTreeHost(previous);
  FInNode = nullptr;
  FOutNode = nullptr;
  closed_ = true;
}

TMainForm::~TMainForm() {
  closing_ = true;
  if (QAbstractEventDispatcher* d = QAbstractEventDispatcher::instance(thread())) disconnect(d, nullptr, this, nullptr);
  for (TTreeView* t : {&inTree_, &wptTree_, &rteTree_, &trkTree_}) t->OnChange = nullptr;
  try {
    DisposeAll();  // nothing left to do when the window was closed
  } catch (...) {
  }
  destroying_ = true;
  // The views go before the models and the stores they show.
  delete takeCentralWidget();
  inModel_.reset();
  wptModel_.reset();
  rteModel_.reset();
  trkModel_.reset();
  while (busyCursor_ > 0) SetBusyCursor(false);
  SetWindowFileDialogs(nullptr);
  if (&TreeHost() == this) SetTreeHost(nullptr);
  if (MainForm == this) MainForm = nullptr;
}

// ---- host services, busy state, commands --------------------------------------------------------

void TMainForm::ShowWaitPanel() {
  if (!WaitPanel || destroying_) return;
  PlaceWaitPanel();
  WaitPanel->show();
  WaitPanel->raise();
  // A hidden window needs no painting, and a closing one no events.
  if (isVisible() && !closing_) QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
}

void TMainForm::SetBusyCursor(bool Busy) {
  if (Busy) {
    ++busyCursor_;
    QApplication::setOverrideCursor(Qt::WaitCursor);
  } else if (busyCursor_ > 0) {
    --busyCursor_;
    QApplication::restoreOverrideCursor();
  }
}

void TMainForm::BeginBusy(bool DisableSave) {
  SetBusyCursor(true);
  OpenBt->setEnabled(false);
  if (DisableSave) SaveBt->setEnabled(false);
  ShowMapBt->setEnabled(false);
  RemoveMapBt->setEnabled(false);
  AddItemBt->setEnabled(false);
  AddAllBt->setEnabled(false);
  ShowWaitPanel();
}

void TMainForm::EndBusy(bool DisableSave) {
  OpenBt->setEnabled(true);
  if (DisableSave) SaveBt->setEnabled(true);
  SetBusyCursor(false);
}

void TMainForm::RunCommand(const std::function<void()>& Command) {
  if (destroying_) return;
  std::string error;
  bool failed = false;
  ++commandDepth_;
  try {
    Command();
  } catch (const std::exception& e) {
    failed = true;
    error = e.what();
  } catch (...) {
    failed = true;
    error = "unexpected failure";
  }
  --commandDepth_;
  if (failed) ShowError(error);
}

void TMainForm::ShowError(const std::string& Message) {
  try {
    ShowTaskDialog(this, ProductTitle(), "Error, " + Message, tdOk, tdiError, "");
  } catch (...) {
  }
}
