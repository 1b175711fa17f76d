/*
 * Checks the task dialog helpers in two layers: TaskDialogText, which joins an instruction and its
 * content, and ShowTaskDialog. ShowTaskDialog is tested first through TScriptedDialogs, which
 * records each call and hands back a scripted answer, and then through the real QMessageBox.
 * RunBox drives the real box by polling from the event loop until a modal QMessageBox is active,
 * then passes it to a callback that inspects and closes it. ShowTaskDialog blocks in its own modal
 * loop meanwhile, so the poll must be queued before the call. The scripted cases pin how an answer
 * outside the offered buttons falls back to Cancel, then No, then idNone.
 */
#include "ui/taskdialog.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QKeyEvent>
#include <QMessageBox>
#include <QTimer>
#include <functional>

#include "ui/fakedialogs.h"

namespace {

// The two parts are joined by one blank line only when both are non-empty; an empty part adds no
// separator, and two empty parts give an empty string.
TEST(TaskDialogText, InstructionBlankLineContent) {
  struct Case { const char* instruction; const char* content; const char* shown; };
  const Case cases[] = {
      {"Main", "Details", "Main\n\nDetails"},
      {"", "Only content", "Only content"},
      {"Only instruction", "", "Only instruction"},
      {"", "", ""},
      {"Two", "line one\r\nline two", "Two\n\nline one\r\nline two"},  // line breaks stay
  };
  // The streamed instruction names the failing case, since the table has no index.
  for (const Case& c : cases) EXPECT_EQ(TaskDialogText(c.instruction, c.content), c.shown) << c.instruction;
}

// The script's answer stands when it is one of the buttons offered; anything else, above all a
// dialog that could not be shown, never counts as a yes.
TEST(ShowTaskDialog, ResultsAndSafeAnswers) {
  struct Case { int buttons; int answer; int result; };
  const Case cases[] = {
      {tdYesNoCancel, idYes, idYes},   {tdYesNoCancel, idNo, idNo},     {tdYesNoCancel, idCancel, idCancel},
      {tdOk, idOk, idOk},              {tdRetry | tdCancel, idRetry, idRetry},
      {tdYesNoCancel, idNone, idCancel},  // not shown: Cancel
      {tdYes | tdNo, idNone, idNo},       // not shown, no Cancel offered: No
      {tdYes, idNone, idNone},            // nothing safe to answer
      {tdOk, idYes, idNone},              // Yes was not offered
      {tdYesNoCancel, 42, idCancel},      // an unknown answer
      {0, idOk, idOk},                    // no buttons: the box offers OK
  };
  // A fresh TScriptedDialogs per case, so Calls starts empty and Answers holds just this case's
  // answer.
  for (const Case& c : cases) {
    TScriptedDialogs d;
    d.Answers = {c.answer};
    EXPECT_EQ(ShowTaskDialog(nullptr, "T", "I", c.buttons, tdiQuestion, "C"), c.result)
        << "buttons " << c.buttons << " answer " << c.answer;
    // Exactly one call is recorded, and it carries every argument unchanged, including a button
    // mask of 0.
    ASSERT_EQ(d.Calls.size(), 1u);
    EXPECT_EQ(d.Calls[0].Title, "T");
    EXPECT_EQ(d.Calls[0].Instruction, "I");
    EXPECT_EQ(d.Calls[0].Content, "C");
    EXPECT_EQ(d.Calls[0].Buttons, c.buttons);
    EXPECT_EQ(d.Calls[0].Icon, tdiQuestion);
  }
}

// Runs the real message box; Act gets it once it is up and closes it.
int RunBox(int Buttons, int Icon, const std::string& Instruction, const std::string& Content,
           const std::function<void(QMessageBox&)>& Act) {
  bool acted = false;
  std::function<void()> poll;
  // poll captures itself by reference, so it can re-arm a 10 ms timer until the box is the active
  // modal widget; the 0 ms first shot only runs once ShowTaskDialog's modal loop is spinning.
  poll = [&] {
    if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
      acted = true;
      Act(*box);
    } else {
      QTimer::singleShot(10, poll);
    }
  };
  QTimer::singleShot(0, poll);
  const int r = ShowTaskDialog(nullptr, "Title", Instruction, Buttons, Icon, Content);
  // acted stays false if ShowTaskDialog returned without ever showing a QMessageBox.
  EXPECT_TRUE(acted);
  return r;
}

// Returns null when the box does not offer B, which lets the tests check the exact button set.
QAbstractButton* Button(QMessageBox& Box, QMessageBox::StandardButton B) { return Box.button(B); }

TEST(ShowTaskDialog, QtMessageBoxButtonsAndResults) {
  struct Case { QMessageBox::StandardButton press; int result; };
  const Case cases[] = {{QMessageBox::Yes, idYes}, {QMessageBox::No, idNo}, {QMessageBox::Cancel, idCancel}};
  for (const Case& c : cases) {
    const int r = RunBox(tdYesNoCancel, tdiQuestion, "Delete?", "", [&](QMessageBox& box) {
      EXPECT_NE(Button(box, QMessageBox::Yes), nullptr);
      EXPECT_NE(Button(box, QMessageBox::No), nullptr);
      EXPECT_NE(Button(box, QMessageBox::Cancel), nullptr);
      // tdYesNoCancel must not add an OK button of its own.
      EXPECT_EQ(Button(box, QMessageBox::Ok), nullptr);
      EXPECT_EQ(box.icon(), QMessageBox::Question);
      Button(box, c.press)->click();
    });
    EXPECT_EQ(r, c.result);
  }
  // Escape closes a question as Cancel.
  EXPECT_EQ(RunBox(tdYesNoCancel, tdiQuestion, "Q", "", [](QMessageBox& box) { box.reject(); }), idCancel);
  // Two flags or'ed together offer both buttons; pressing Retry gives idRetry, and the error icon
  // does not change the result.
  EXPECT_EQ(RunBox(tdOk | tdRetry, tdiError, "E", "", [](QMessageBox& box) { Button(box, QMessageBox::Retry)->click(); }),
            idRetry);
}

TEST(ShowTaskDialog, QtMessageBoxShowsPlainTextAndIcons) {
  struct Case { int icon; QMessageBox::Icon shown; };
  // Each Qt icon is reached from two different codes, and an unknown code such as 42 shows no
  // icon.
  const Case cases[] = {{81, QMessageBox::Information}, {106, QMessageBox::Information}, {84, QMessageBox::Warning},
                        {107, QMessageBox::Warning},    {98, QMessageBox::Critical},     {105, QMessageBox::Critical},
                        {99, QMessageBox::Question},    {104, QMessageBox::Question},    {42, QMessageBox::NoIcon}};
  for (const Case& c : cases) {
    // The markup and the ampersand must come out literally, which holds only if the box is in
    // plain-text mode and its text is the TaskDialogText join.
    const int r = RunBox(tdOk, c.icon, "Error, <b>not bold</b>", "a & b\r\nnext", [&](QMessageBox& box) {
      EXPECT_EQ(box.icon(), c.shown) << c.icon;
      EXPECT_EQ(box.textFormat(), Qt::PlainText);
      EXPECT_EQ(box.text().toStdString(), "Error, <b>not bold</b>\n\na & b\r\nnext");
      EXPECT_EQ(box.windowTitle(), "Title");
      Button(box, QMessageBox::Ok)->click();
    });
    EXPECT_EQ(r, idOk);
  }
}

}  // namespace
