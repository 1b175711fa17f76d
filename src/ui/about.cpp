/*
 * Builds the borderless About dialog by hand at fixed positions in a 400 by 400 design area,
 * paints its globe pictures at run time and wires its buttons to browser links. The constructor
 * places every child of BakPanel and adjusts the family captions to the font. It then makes this
 * dialog the event filter of the background, the icon and the two upper labels, so a left press
 * there starts a window move. Last it fits the box to the screen, and FormCreate fills in the
 * texts. A press sets FDragging, manualDrag_ and dragOffset_; eventFilter moves the box by hand
 * while manualDrag_ holds, a release clears manualDrag_, and moveEvent clears FDragging.
 * ShowAboutBox runs either an installed IAboutBox or the built-in one that shows the form modally.
 */
#include "ui/about.h"

#include <QApplication>
#include <QFrame>
#include <QGroupBox>
#include <QGuiApplication>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QScreen>
#include <QToolButton>
#include <QWindow>
#include <algorithm>

#include "document/literals.h"
#include "document/strcodec.h"
#include "document/workth.h"
#include "ui/links.h"
#include "ui/screenfit.h"
#include "ui/update.h"

namespace {

// Window colour of the dialog's palette; BakPanel paints it because it has setAutoFillBackground.
const QColor kBackground(0xEB, 0xEB, 0xEB);

// Sets the object name and returns the same pointer, so a widget can be created, named and stored
// in one expression.
template <class T>
T* Named(T* Widget, const char* Name) {
  Widget->setObjectName(Name);
  return Widget;
}

// A globe with a track across it; Accent tints the track.
QPixmap Picture(int Size, QColor Accent) {
  // Every coordinate and pen width is a fraction of Size, so the 128- and 48-pixel pictures are
  // the same drawing at two scales; the transparent fill keeps the corners outside the circle
  // see-through.
  QPixmap pm(Size, Size);
  pm.fill(Qt::transparent);
  QPainter p(&pm);
  p.setRenderHint(QPainter::Antialiasing);
  const qreal s = Size;
  // The gradient's centre is placed up and to the left of the circle's centre, so the light blue
  // sits there and the darker blue at the rim.
  QRadialGradient sea(QPointF(s * 0.38, s * 0.35), s * 0.6);
  sea.setColorAt(0, QColor(0x8F, 0xC8, 0xF0));
  sea.setColorAt(1, QColor(0x1E, 0x5A, 0x9C));
  p.setPen(QPen(QColor(0x12, 0x3A, 0x66), s / 48.0));
  p.setBrush(sea);
  p.drawEllipse(QRectF(s * 0.06, s * 0.06, s * 0.88, s * 0.88));
  // The narrower ellipse and the horizontal line, in white at alpha 90, draw a meridian and the
  // equator over the sea.
  p.setPen(QPen(QColor(255, 255, 255, 90), s / 96.0));
  p.setBrush(Qt::NoBrush);
  p.drawEllipse(QRectF(s * 0.3, s * 0.06, s * 0.4, s * 0.88));
  p.drawLine(QPointF(s * 0.06, s * 0.5), QPointF(s * 0.94, s * 0.5));
  // At Size 128 the track runs from (25.6, 92.2) to (102.4, 38.4), and the dot drawn below at its
  // end has a radius of about 9.1.
  QPainterPath track(QPointF(s * 0.2, s * 0.72));
  track.cubicTo(QPointF(s * 0.35, s * 0.3), QPointF(s * 0.55, s * 0.85), QPointF(s * 0.8, s * 0.3));
  p.setPen(QPen(Accent, s / 16.0, Qt::SolidLine, Qt::RoundCap));
  p.drawPath(track);
  p.setPen(Qt::NoPen);
  p.setBrush(Accent.darker(130));
  p.drawEllipse(QPointF(s * 0.8, s * 0.3), s / 14.0, s / 14.0);
  return pm;
}

// The label is exactly as large as its picture, so a single move() places it.
QLabel* ImageLabel(QWidget* Parent, const char* Name, int Size, QColor Accent) {
  auto* l = Named(new QLabel(Parent), Name);
  l->setFixedSize(Size, Size);
  l->setPixmap(Picture(Size, Accent));
  return l;
}

// setAutoDefault(false) keeps these buttons from becoming the dialog's default button when they
// take focus, so Enter does not open a page.
QPushButton* WebButton(QWidget* Parent, const char* Name, const QString& Caption) {
  auto* b = Named(new QPushButton(Caption, Parent), Name);
  b->setCursor(Qt::PointingHandCursor);
  b->setAutoDefault(false);
  return b;
}

// The form lives on the stack for the length of the modal exec() and is destroyed when exec()
// returns.
class TQtAboutBox : public IAboutBox {
 public:
  void Show(QWidget* Owner) override {
    TAboutForm box(Owner);
    box.exec();
  }
};

// Set by SetAboutBox and not owned here; while it is null, ShowAboutBox uses its built-in
// TQtAboutBox.
IAboutBox* installedBox = nullptr;

}  // namespace

// FramelessWindowHint removes the title bar, so the box brings its own close button and its own
// dragging on the background.
TAboutForm::TAboutForm(QWidget* Parent) : QDialog(Parent, Qt::Dialog | Qt::FramelessWindowHint) {
  setObjectName("AboutForm");
  setWindowTitle("About...");
  setFont(QFont("Tahoma", 8));
  QPalette pal = palette();
  pal.setColor(QPalette::Window, kBackground);
  setPalette(pal);

  // No layout manager is used: each child is given an absolute position inside this 400 by 400
  // panel.
  BakPanel = Named(new QWidget(this), "BakPanel");
  BakPanel->setGeometry(0, 0, 400, 400);
  BakPanel->setAutoFillBackground(true);

  // Centred horizontally: 136 + 128 + 136 = 400.
  IconImage = ImageLabel(BakPanel, "IconImage", 128, QColor(0xE8, 0x6A, 0x10));
  IconImage->move(136, 10);

  Bevel2 = Named(new QFrame(BakPanel), "Bevel2");
  Bevel2->setFrameShape(QFrame::Box);
  Bevel2->setFrameShadow(QFrame::Sunken);
  // The bevel is 2 pixels larger on every side than the product-name label placed inside it.
  Bevel2->setGeometry(40, 142, 320, 34);
  ProdNameLabel = Named(new QLabel(BakPanel), "ProdNameLabel");
  ProdNameLabel->setGeometry(42, 144, 316, 30);
  ProdNameLabel->setAlignment(Qt::AlignCenter);
  QFont nameFont("Arial", 16);
  nameFont.setBold(true);
  nameFont.setItalic(true);
  ProdNameLabel->setFont(nameFont);
  QPalette navy = ProdNameLabel->palette();
  navy.setColor(QPalette::WindowText, QColor(0x00, 0x00, 0x80));
  ProdNameLabel->setPalette(navy);

  InfoLabel = Named(new QLabel(BakPanel), "InfoLabel");
  InfoLabel->setGeometry(20, 180, 360, 66);
  InfoLabel->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
  InfoLabel->setWordWrap(true);

  CloseBt = Named(new QToolButton(BakPanel), "CloseBt");
  // At x 374 the 22-pixel button ends 4 pixels from the panel's right edge.
  CloseBt->setGeometry(374, 4, 22, 22);
  CloseBt->setText(QString::fromUtf8("\u00D7"));
  CloseBt->setAutoRaise(true);
  CloseBt->setCursor(Qt::PointingHandCursor);
  CloseBt->setToolTip("Close");

  WebBt = WebButton(BakPanel, "WebBt", "Web page");
  // Two 120-pixel buttons with a 20-pixel gap between them, centred: 70 + 120 + 20 + 120 + 70 =
  // 400.
  WebBt->setGeometry(70, 250, 120, 25);
  ContactBt = WebButton(BakPanel, "ContactBt", "Contact");
  ContactBt->setGeometry(210, 250, 120, 25);

  FamilyGroup = Named(new QGroupBox("  Product family  ", BakPanel), "FamilyGroup");
  FamilyGroup->setGeometry(10, 282, 380, 78);
  RoutekitImage = ImageLabel(FamilyGroup, "RoutekitImage", 48, QColor(0x2E, 0xA0, 0x3C));
  RoutekitImage->move(8, 22);
  QFont bi = font();
  bi.setBold(true);
  bi.setItalic(true);
  RoutekitLabel = Named(new QLabel("RouteKit tools", FamilyGroup), "RoutekitLabel");
  RoutekitLabel->setFont(bi);
  RoutekitLabel->setGeometry(62, 22, 120, 18);
  RoutekitBt = WebButton(FamilyGroup, "RoutekitBt", "Web page");
  RoutekitBt->setGeometry(62, 44, 100, 24);
  DevelopImage = ImageLabel(FamilyGroup, "DevelopImage", 48, QColor(0x8A, 0x3C, 0xB0));
  DevelopImage->move(196, 22);
  DevelopLabel = Named(new QLabel("Software development", FamilyGroup), "DevelopLabel");
  DevelopLabel->setFont(bi);
  DevelopLabel->setGeometry(250, 22, 128, 18);
  DevelopBt = WebButton(FamilyGroup, "DevelopBt", "Web page");
  DevelopBt->setGeometry(250, 44, 100, 24);
  // The bold italic captions take the room their text needs; where the font is wider than the
  // design's, the second column moves left rather than have its caption cut short.
  const int developWidth = std::max(128, DevelopLabel->sizeHint().width());
  // The caption must end 4 pixels inside the 380-pixel group. At the design width this gives
  // min(250, 380 - 4 - 128) = 248. A caption needing 140 pixels gives 236, and the image then
  // moves to 182 with the button at 236.
  const int developX = std::min(250, FamilyGroup->width() - 4 - developWidth);
  DevelopLabel->setGeometry(developX, 22, developWidth, std::max(18, DevelopLabel->sizeHint().height()));
  DevelopImage->move(developX - 54, 22);
  DevelopBt->move(developX, 44);
  // The first caption keeps at least the width of its own text, and otherwise takes up to 120
  // pixels, stopping 66 pixels short of the moved image.
  RoutekitLabel->resize(std::max(RoutekitLabel->sizeHint().width(), std::min(120, DevelopImage->x() - 66)),
                        std::max(18, RoutekitLabel->sizeHint().height()));

  Label1 = Named(new QLabel("If you need a special file format converter or a specific utility, feel free to contact us...",
                            BakPanel),
                 "Label1");
  Label1->setGeometry(20, 364, 360, 32);
  Label1->setAlignment(Qt::AlignCenter);
  Label1->setWordWrap(true);

  // Only the background, the icon and the two upper labels move the box; a press anywhere
  // else must not reach the background.
  for (QWidget* w : BakPanel->findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
    if (w != IconImage && w != InfoLabel && w != ProdNameLabel) w->setAttribute(Qt::WA_NoMousePropagation);
  // As event filter of these four widgets, the dialog sees their mouse events before the widgets
  // do.
  for (QWidget* w : {BakPanel, static_cast<QWidget*>(IconImage), static_cast<QWidget*>(InfoLabel),
                     static_cast<QWidget*>(ProdNameLabel)})
    w->installEventFilter(this);

  connect(CloseBt, &QToolButton::clicked, this, [this] { CloseBtClick(); });
  connect(WebBt, &QPushButton::clicked, this, [this] { WebBtClick(); });
  connect(ContactBt, &QPushButton::clicked, this, [this] { ContactBtClick(); });
  connect(RoutekitBt, &QPushButton::clicked, this, [this] { RoutekitBtClick(); });
  connect(DevelopBt, &QPushButton::clicked, this, [this] { DevelopBtClick(); });

  // FitToScreen gets the 400 by 400 design size; whatever size results is then frozen with
  // setFixedSize.
  FitToScreen(this, QSize(400, 400), true);
  setFixedSize(size());
  // On a screen too small for the whole box the close button stays in its visible corner.
  CloseBt->move(std::min(CloseBt->x(), width() - CloseBt->width() - 4), CloseBt->y());
  FormCreate();
}

void TAboutForm::FormCreate() {
  // Plain text: nothing in these labels is markup.
  ProdNameLabel->setTextFormat(Qt::PlainText);
  InfoLabel->setTextFormat(Qt::PlainText);
  // The product name and the two info lines come from DecodeStr of the kLit constants. The version
  // line joins a fixed version number with the build string kOwnBuild, and a doubled line break
  // follows it.
  ProdNameLabel->setText(QString::fromStdString(DecodeStr(kLitProductName)));
  InfoLabel->setText(QString::fromStdString("version 5.3 (build " + std::string(kOwnBuild) + ")\r\n\r\n" +
                                            DecodeStr(kLitAboutLine1) + "\r\n" + DecodeStr(kLitAboutLine2)));
  WebBt->setToolTip("Visit our home page");
  ContactBt->setToolTip("Send us your comments or suggestions");
}

void TAboutForm::BakPanelMouseDown(Qt::MouseButton Button, const QPoint& GlobalPos) {
  // Any button other than the left one leaves the drag state as it is.
  if (Button != Qt::LeftButton) return;
  FDragging = true;
  // The window system moves the box until the button is released; where it cannot, the
  // box follows the mouse itself.
  QWindow* w = windowHandle();
  // windowHandle() may be null, and startSystemMove() returns false where the platform cannot move
  // the window; in either case manualDrag_ makes eventFilter move the box itself.
  manualDrag_ = !(w && w->startSystemMove());
  // The offset stays constant during a manual drag, so the box does not jump. A press at (500,
  // 300) with the frame at (400, 200) gives (100, 100), and the mouse at (520, 310) then puts the
  // box at (420, 210).
  dragOffset_ = GlobalPos - frameGeometry().topLeft();
}

bool TAboutForm::eventFilter(QObject* Watched, QEvent* Event) {
  switch (Event->type()) {
    case QEvent::MouseButtonPress: {
      auto* me = static_cast<QMouseEvent*>(Event);
      BakPanelMouseDown(me->button(), me->globalPosition().toPoint());
      // Handled once: a label would otherwise pass the press on to the background.
      return me->button() == Qt::LeftButton;
    }
    case QEvent::MouseMove:
      // This applies only while a manual drag runs and the left button is still down; other moves
      // go on to normal handling.
      if (manualDrag_ && (static_cast<QMouseEvent*>(Event)->buttons() & Qt::LeftButton)) {
        move(static_cast<QMouseEvent*>(Event)->globalPosition().toPoint() - dragOffset_);
        return true;
      }
      break;
    case QEvent::MouseButtonRelease:
      // A release ends the manual drag, but FDragging stays set until the window has actually
      // moved.
      if (manualDrag_) {
        manualDrag_ = false;
        return true;
      }
      break;
    default:
      break;
  }
  return QDialog::eventFilter(Watched, Event);
}

void TAboutForm::moveEvent(QMoveEvent* Event) {
  QDialog::moveEvent(Event);
  // Any move, whether by the window system or by hand, clears the flag, so Dragging() is true only
  // from a press until the first move.
  FDragging = false;
}

// close() hides the modal dialog, which ends its exec() loop.
void TAboutForm::CloseBtClick() { close(); }

// Each button lets the pending events run first so it is repainted before the browser starts.
void TAboutForm::WebBtClick() {
  // User input is excluded here, so no further clicks are handled while pending events are
  // processed.
  QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
  OpenInBrowser(Service.HomeLink);
}

void TAboutForm::ContactBtClick() {
  QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
  OpenInBrowser(ContactLink());
}

void TAboutForm::RoutekitBtClick() {
  QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
  OpenInBrowser(DecodeStr(kLitFamilyLink));
}

void TAboutForm::DevelopBtClick() {
  QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
  OpenInBrowser(Service.DevelopLink);
}

std::string ContactLink() {
  // A link that already carries a query gets the two pairs added to it.
  const std::string& link = Service.CommentsLink;
  // A link with no '?' gets one, and a link that already holds a '?' gets '&' instead; after it
  // come name1=product id and name2=build.
  return link + (link.find('?') == std::string::npos ? "?" : "&") + DecodeStr(kLitCommentsQueryName1) + "=" +
         DecodeStr(kLitProductId) + "&" + DecodeStr(kLitCommentsQueryName2) + "=" + kOwnBuild;
}

// The previous box is returned so that a test can restore it; the caller keeps ownership of Box.
IAboutBox* SetAboutBox(IAboutBox* Box) {
  IAboutBox* previous = installedBox;
  installedBox = Box;
  return previous;
}

void ShowAboutBox(QWidget& Owner) {
  // The built-in box is a function-local static created on the first call, and an installed box
  // takes precedence over it.
  static TQtAboutBox real;
  (installedBox ? *installedBox : real).Show(&Owner);
}
