// Windows start inside the screen's available area.
#include "ui/screenfit.h"

#include <gtest/gtest.h>

#include <QGroupBox>
#include <QGuiApplication>
#include <QLabel>
#include <QScreen>

#include "ui/about.h"
#include "ui/mainform.h"

namespace {

// Each case's frame margins (4, 26, 4, 4) turn a 750x550 client into a 758x580 outer window; for
// the first case, centring in 1600x1000 puts the outer corner at (421, 210), so the client lands
// at (425, 236).
TEST(ScreenFit, ClientRectInsideTheArea) {
  const QMargins frame(4, 26, 4, 4);
  struct Case {
    const char* what;
    QRect client;
    QRect area;
    bool centre;
    QSize minimum;
    QRect expected;
  };
  // In the panel case, the 440-pixel tall area forces the client height down to 440, and the
  // client top sits at 30 + 26 = 56. The minimum case cannot fit 700x480, so the client is pinned
  // at the frame's offset (4, 26).
  const Case cases[] = {
      {"design size fits: kept, centred", {0, 0, 750, 550}, {0, 0, 1600, 1000}, true, {}, {425, 236, 750, 550}},
      {"a screen at scale 2 under a panel: height shrinks, title bar stays on screen", {0, 0, 750, 550},
       {0, 30, 800, 470}, true, {}, {25, 56, 750, 440}},
      {"a second screen to the right", {0, 0, 530, 350}, {1920, 0, 1280, 1024}, true, {}, {2295, 348, 530, 350}},
      {"not centred: a window hanging off the bottom right moves in", {1000, 700, 530, 350}, {0, 0, 1280, 800}, false,
       {}, {746, 446, 530, 350}},
      {"not centred: where it fits it stays", {100, 80, 530, 350}, {0, 0, 1280, 800}, false, {}, {100, 80, 530, 350}},
      {"never below the minimum; then the top-left corner wins", {0, 0, 750, 550}, {0, 0, 640, 400}, true, {700, 480},
       {4, 26, 700, 480}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const QRect got = FitClientRect(c.client, frame, c.area, c.centre, c.minimum);
    EXPECT_EQ(got, c.expected);
    // Containment is checked only without a minimum, since a minimum may force the window past the
    // area.
    if (!c.minimum.isValid()) EXPECT_TRUE(c.area.contains(got.marginsAdded(frame)));
  }
  // A frameless box on a tiny screen fills it.
  EXPECT_EQ(FitClientRect({0, 0, 400, 400}, {}, {0, 0, 320, 240}, true), QRect(0, 0, 320, 240));
}

TEST(ScreenFit, WindowsStartInsideTheAvailableArea) {
  QScreen* screen = QGuiApplication::primaryScreen();
  ASSERT_NE(screen, nullptr);
  const QRect avail = screen->availableGeometry();
  {
    TMainForm form;
    // The design size is expected only where the screen leaves room for it plus the frame.
    if (avail.width() >= 800 && avail.height() >= 600) EXPECT_EQ(form.size(), QSize(750, 550));
    EXPECT_TRUE(avail.contains(form.geometry()));
    form.show();
    // Only after show() does the real frame exist, so frameGeometry is checked here.
    EXPECT_TRUE(avail.contains(form.frameGeometry()));

    // The same window on a screen too small for it.
    const QRect small(0, 0, 700, 450);
    FitToArea(&form, QSize(750, 550), true, small);
    EXPECT_LE(form.width(), 700);
    // Strictly less, because the title bar takes part of the 450 pixels.
    EXPECT_LT(form.height(), 450);
    EXPECT_TRUE(small.contains(form.frameGeometry())) << form.frameGeometry().x() << "," << form.frameGeometry().y();
  }
  TAboutForm box;
  if (avail.width() >= 400 && avail.height() >= 400) EXPECT_EQ(box.size(), QSize(400, 400));
  EXPECT_TRUE(avail.contains(box.geometry()));
}

// Whatever font stands in for the design's, the bold italic captions are not cut short.
TEST(AboutBoxLook, FamilyCaptionsGetTheRoomTheirTextNeeds) {
  TAboutForm box;
  for (QLabel* l : {box.DevelopLabel, box.RoutekitLabel}) {
    SCOPED_TRACE(l->objectName().toStdString());
    // Each caption must be at least as large as its text needs, and stay inside the group's
    // contents.
    EXPECT_GE(l->width(), l->sizeHint().width());
    EXPECT_GE(l->height(), l->sizeHint().height());
    EXPECT_LE(l->geometry().right(), box.FamilyGroup->contentsRect().right());
  }
  // Left to right: RoutekitLabel, DevelopImage, DevelopLabel, with no overlap.
  EXPECT_LT(box.RoutekitLabel->geometry().right(), box.DevelopImage->x());
  EXPECT_LT(box.DevelopImage->geometry().right(), box.DevelopLabel->x());
}

}  // namespace
