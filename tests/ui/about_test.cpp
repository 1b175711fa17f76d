/*
 * Tests the about box: the name, caption, tooltip and parent of each widget, which links its
 * buttons open, which presses start a drag, how a drag moves the box and how ShowAboutBox reaches
 * the installed box. Links are read from the global Service, which the fixture fills with fixed
 * example URLs. Opened links are caught by an ILinkOpener that installs itself for its own
 * lifetime and puts back the previous one afterwards. The contact link gets product and build
 * parameters, joined with "?" or with "&" when the comments link already has a query.
 */
#include "ui/about.h"

#include <gtest/gtest.h>

#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <QToolButton>

#include "document/literals.h"
#include "document/strcodec.h"
#include "document/workth.h"
#include "ui/links.h"

namespace {

// Catches every URL the box asks to open and answers success, so no browser starts. Construction
// installs it through SetLinkOpener and destruction reinstalls whatever that call returned, so
// openers must end in the reverse order they began.
class TRecordingOpener : public ILinkOpener {
 public:
  std::vector<std::string> Opened;
  TRecordingOpener() : previous_(SetLinkOpener(this)) {}
  ~TRecordingOpener() override { SetLinkOpener(previous_); }
  bool Open(const std::string& Url) override {
    Opened.push_back(Url);
    return true;
  }

 private:
  // The opener that was installed before this one, handed back by SetLinkOpener in the
  // constructor.
  ILinkOpener* previous_;
};

// Gives the text a user sees on a button, label or group box. Any other widget gives an empty
// string, which is what rows such as BakPanel or IconImage expect.
QString Caption(QWidget* w) {
  if (auto* b = qobject_cast<QAbstractButton*>(w)) return b->text();
  if (auto* l = qobject_cast<QLabel*>(w)) return l->text();
  if (auto* g = qobject_cast<QGroupBox*>(w)) return g->title();
  return {};
}

// Copies the global Service before each test and restores it afterwards, so the example links set
// here, and any a test sets itself, never reach other tests.
class AboutBox : public ::testing::Test {
 protected:
  void SetUp() override {
    saved_ = Service;
    Service.HomeLink = "https://home.example.org/";
    Service.CommentsLink = "https://home.example.org/comments.html";
    Service.DevelopLink = "https://home.example.org/develop.html";
  }
  void TearDown() override { Service = saved_; }
  TService saved_;
};

TEST_F(AboutBox, ComponentsAndTexts) {
  TAboutForm box;
  EXPECT_EQ(box.objectName(), "AboutForm");
  EXPECT_EQ(box.windowTitle(), "About...");
  EXPECT_TRUE(box.windowFlags() & Qt::FramelessWindowHint);
  EXPECT_EQ(box.size(), QSize(400, 400));
  EXPECT_EQ(box.palette().color(QPalette::Window), QColor(0xEB, 0xEB, 0xEB));
  struct Row {
    QWidget* w;
    const char* name;
    QString caption;
    const char* hint;
  };
  const std::string name = DecodeStr(kLitProductName);
  // Each row gives a widget pointer, its object name, its expected caption and its tooltip. An
  // empty caption or hint means no text at all.
  const Row rows[] = {
      {box.BakPanel, "BakPanel", "", ""},
      {box.Bevel2, "Bevel2", "", ""},
      {box.ProdNameLabel, "ProdNameLabel", QString::fromStdString(name), ""},
      {box.InfoLabel, "InfoLabel",
       QString::fromStdString("version 5.3 (build 053000)\r\n\r\n" + DecodeStr(kLitAboutLine1) + "\r\n" +
                              DecodeStr(kLitAboutLine2)),
       ""},
      {box.CloseBt, "CloseBt", QString::fromUtf8("\u00D7"), "Close"},
      {box.IconImage, "IconImage", "", ""},
      {box.WebBt, "WebBt", "Web page", "Visit our home page"},
      {box.ContactBt, "ContactBt", "Contact", "Send us your comments or suggestions"},
      {box.FamilyGroup, "FamilyGroup", "  Product family  ", ""},
      {box.RoutekitImage, "RoutekitImage", "", ""},
      {box.RoutekitLabel, "RoutekitLabel", "RouteKit tools", ""},
      {box.RoutekitBt, "RoutekitBt", "Web page", ""},
      {box.DevelopImage, "DevelopImage", "", ""},
      {box.DevelopLabel, "DevelopLabel", "Software development", ""},
      {box.DevelopBt, "DevelopBt", "Web page", ""},
      {box.Label1, "Label1",
       "If you need a special file format converter or a specific utility, feel free to contact us...", ""},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    ASSERT_NE(r.w, nullptr);
    EXPECT_EQ(r.w->objectName(), r.name);
    // findChild by name must return this same pointer, so the widget hangs under the box and no
    // earlier child has its name.
    EXPECT_EQ(box.findChild<QWidget*>(r.name), r.w);
    EXPECT_EQ(Caption(r.w), r.caption);
    EXPECT_EQ(r.w->toolTip(), r.hint);
  }
  EXPECT_EQ(box.IconImage->size(), QSize(128, 128));
  EXPECT_EQ(box.RoutekitImage->size(), QSize(48, 48));
  EXPECT_EQ(box.DevelopImage->size(), QSize(48, 48));
  // The two pictures, labels and buttons of the product family are direct children of the group
  // box.
  for (QWidget* w : std::initializer_list<QWidget*>{box.RoutekitImage, box.RoutekitLabel, box.RoutekitBt, box.DevelopImage, box.DevelopLabel, box.DevelopBt})
    EXPECT_EQ(w->parentWidget(), box.FamilyGroup);
  // Plain text keeps the product name and info lines from being read as rich text markup.
  EXPECT_EQ(box.ProdNameLabel->textFormat(), Qt::PlainText);
  EXPECT_EQ(box.InfoLabel->textFormat(), Qt::PlainText);
}

// WebBt is clicked twice and must open its page both times, so a click must not be used up.
TEST_F(AboutBox, ButtonsOpenTheirPagesEveryTime) {
  TRecordingOpener opener;
  TAboutForm box;
  box.show();
  QTest::mouseClick(box.WebBt, Qt::LeftButton);
  QTest::mouseClick(box.WebBt, Qt::LeftButton);
  QTest::mouseClick(box.ContactBt, Qt::LeftButton);
  QTest::mouseClick(box.RoutekitBt, Qt::LeftButton);
  QTest::mouseClick(box.DevelopBt, Qt::LeftButton);
  // Entries follow the click order. The contact link is CommentsLink plus a query, and the
  // RouteKit button opens the decoded family link rather than a Service link.
  const std::vector<std::string> expected = {
      "https://home.example.org/",
      "https://home.example.org/",
      "https://home.example.org/comments.html?product=trackmill-53&build=053000",
      DecodeStr(kLitFamilyLink),
      "https://home.example.org/develop.html",
  };
  EXPECT_EQ(opener.Opened, expected);
  EXPECT_TRUE(box.isVisible());  // the box stays open
  QTest::mouseClick(box.CloseBt, Qt::LeftButton);
  EXPECT_FALSE(box.isVisible());
}

// CommentsLink already holds "?lang=en", so the product and build parameters follow with "&".
TEST_F(AboutBox, ContactLinkWithAQueryAlready) {
  Service.CommentsLink = "https://x.example.org/c?lang=en";
  EXPECT_EQ(ContactLink(), "https://x.example.org/c?lang=en&product=trackmill-53&build=053000");
}

TEST_F(AboutBox, OnlyTheLeftButtonOnTheBackgroundIconAndUpperLabelsDrags) {
  TAboutForm box;
  box.show();
  struct Case {
    QWidget* w;
    Qt::MouseButton button;
    bool drags;
  };
  // A left press on the background, the icon or the two upper labels drags. Right presses,
  // buttons, the lower label, the group box and its contents, and Bevel2 do not.
  const Case cases[] = {
      {box.BakPanel, Qt::LeftButton, true},        {box.IconImage, Qt::LeftButton, true},
      {box.InfoLabel, Qt::LeftButton, true},       {box.ProdNameLabel, Qt::LeftButton, true},
      {box.BakPanel, Qt::RightButton, false},      {box.IconImage, Qt::RightButton, false},
      {box.WebBt, Qt::LeftButton, false},          {box.ContactBt, Qt::LeftButton, false},
      {box.CloseBt, Qt::RightButton, false},       {box.Label1, Qt::LeftButton, false},
      {box.FamilyGroup, Qt::LeftButton, false},    {box.RoutekitLabel, Qt::LeftButton, false},
      {box.Bevel2, Qt::LeftButton, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.w->objectName().toStdString() + (c.button == Qt::LeftButton ? " left" : " right"));
    // Where the press lands: a point of the widget not covered by another one.
    QPoint at = c.w == box.BakPanel ? QPoint(5, 5) : c.w == box.Bevel2 ? QPoint(1, 1) : c.w->rect().center();
    // The group box's centre lies under its children, so the press lands 4 pixels inside its
    // bottom-right corner.
    if (c.w == box.FamilyGroup) at = QPoint(c.w->width() - 4, c.w->height() - 4);
    QTest::mousePress(c.w, c.button, {}, at);
    EXPECT_EQ(box.Dragging(), c.drags);
    QTest::mouseRelease(c.w, c.button, {}, at);
    box.move(box.pos() + QPoint(1, 0));  // a move ends any drag
    // Delivers the move's events before Dragging is read again.
    QCoreApplication::processEvents();
    EXPECT_FALSE(box.Dragging());
  }
}

// Press at (10,10) and release at (40,30) on the icon must move the box by (40-10, 30-10) =
// (30,20).
TEST_F(AboutBox, TheMouseMovesTheBoxWhereTheWindowSystemCannot) {
  TAboutForm box;
  box.show();
  const QPoint start = box.pos();
  QTest::mousePress(box.IconImage, Qt::LeftButton, {}, QPoint(10, 10));
  QTest::mouseMove(box.IconImage, QPoint(40, 30));
  QTest::mouseRelease(box.IconImage, Qt::LeftButton, {}, QPoint(40, 30));
  EXPECT_EQ(box.pos() - start, QPoint(30, 20));
}

// ShowAboutBox must hand its owner to the box set with SetAboutBox. The previous box is
// reinstalled before the check, so a failing check does not leave the fake installed.
TEST(AboutBoxShowing, GoesThroughTheInstalledBox) {
  struct TFake : IAboutBox {
    std::vector<QWidget*> Owners;
    void Show(QWidget* Owner) override { Owners.push_back(Owner); }
  } fake;
  IAboutBox* previous = SetAboutBox(&fake);
  QWidget owner;
  ShowAboutBox(owner);
  SetAboutBox(previous);
  EXPECT_EQ(fake.Owners, std::vector<QWidget*>{&owner});
}

}  // namespace
