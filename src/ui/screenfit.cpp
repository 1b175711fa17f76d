#include "ui/screenfit.h"

#include <QGuiApplication>
#include <QScreen>
#include <QStyle>
#include <QWidget>
#include <algorithm>

namespace {

// The decoration around a window's client area. Before the window is on screen the window
// system has not said, so room is kept for a title bar and thin borders.
QMargins FrameOf(const QWidget* Window) {
  if (Window->windowFlags() & Qt::FramelessWindowHint) return {};
  if (Window->isVisible()) {
    const QRect f = Window->frameGeometry(), g = Window->geometry();
    return {g.left() - f.left(), g.top() - f.top(), f.right() - g.right(), f.bottom() - g.bottom()};
  }
  const QStyle* style = Window->style();
  const int title = style->pixelMetric(QStyle::PM_TitleBarHeight, nullptr, Window);
  const int border = std::max(0, style->pixelMetric(QStyle::PM_DefaultFrameWidth, nullptr, Window));
  return {border, title + border, border, border};
}

int FitLength(int Wanted, int Room, int Minimum) { return std::max({std::min(Wanted, Room), Minimum, 1}); }

}  // namespace

QRect FitClientRect(const QRect& Client, const QMargins& Frame, const QRect& Area, bool Centre,
                    const QSize& Minimum) {
  const QSize size(FitLength(Client.width(), Area.width() - Frame.left() - Frame.right(), Minimum.width()),
                   FitLength(Client.height(), Area.height() - Frame.top() - Frame.bottom(), Minimum.height()));
  QRect frame(QPoint(0, 0), size.grownBy(Frame));
  if (Centre)
    frame.moveCenter(Area.center());
  else
    frame.moveTopLeft(Client.topLeft() - QPoint(Frame.left(), Frame.top()));
  // Right and bottom first: when the window cannot fit, its top-left corner wins.
  if (frame.right() > Area.right()) frame.moveRight(Area.right());
  if (frame.bottom() > Area.bottom()) frame.moveBottom(Area.bottom());
  if (frame.left() < Area.left()) frame.moveLeft(Area.left());
  if (frame.top() < Area.top()) frame.moveTop(Area.top());
  return frame.marginsRemoved(Frame);
}

void FitToArea(QWidget* Window, const QSize& Design, bool Centre, const QRect& Area) {
  const QMargins frame = FrameOf(Window);
  const QSize minimum = Window->minimumSize().expandedTo(Window->minimumSizeHint());
  const QRect fit = FitClientRect(QRect(Window->geometry().topLeft(), Design), frame, Area, Centre, minimum);
  Window->resize(fit.size());
  // A window's position is that of its frame.
  if (Centre || Window->testAttribute(Qt::WA_Moved)) Window->move(fit.topLeft() - QPoint(frame.left(), frame.top()));
}

void FitToScreen(QWidget* Window, const QSize& Design, bool Centre) {
  QScreen* screen = Window->screen();
  if (!screen) screen = QGuiApplication::primaryScreen();
  if (!screen) {
    Window->resize(Design);
    return;
  }
  FitToArea(Window, Design, Centre, screen->availableGeometry());
}
