// Windows open inside the screen's available area: their design size where it fits, else the
// room there is, so that no title bar or button starts out of reach.
#pragma once
#include <QMargins>
#include <QRect>
#include <QSize>

class QWidget;

// The client geometry of a window that wants Client (its position counts only when Centre
// is false), with Frame of decoration around it, placed inside Area. Each side keeps its wanted
// length where it fits and shrinks to the room there is otherwise, never below Minimum. Centre:
// the whole window centred in Area; otherwise the wanted position, moved just far enough to
// bring the window inside. A window larger than Area keeps its top-left corner (and with it
// the title bar) in the area.
QRect FitClientRect(const QRect& Client, const QMargins& Frame, const QRect& Area, bool Centre,
                    const QSize& Minimum = QSize());

// Gives the top-level Window the client size Design, or what the available area of its screen
// (Area, in the second form) holds, and centres it there when Centre. Without Centre a window
// nobody has placed is left to the window system; one that was moved is kept inside.
void FitToScreen(QWidget* Window, const QSize& Design, bool Centre);
void FitToArea(QWidget* Window, const QSize& Design, bool Centre, const QRect& Area);
