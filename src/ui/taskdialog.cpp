/*
 * Shows the window's messages as modal Qt message boxes, or through an IDialogs a test installed,
 * and narrows whatever answer comes back to the buttons that were offered. Dialogs() returns the
 * installed implementation or one function-local Qt implementation. ShowTaskDialog calls it and
 * then maps the raw result, so a scripted or failed dialog never yields a button that was not
 * offered.
 */
#include "ui/taskdialog.h"

#include <QApplication>
#include <QMessageBox>
#include <QThread>

#include "document/literals.h"
#include "document/strcodec.h"

namespace {

// The icon ids the callers use and their alternatives from the header map in pairs to one box
// icon; any other value gives no icon.
QMessageBox::Icon IconOf(int Icon) {
  switch (Icon) {
    case 81: case 106: return QMessageBox::Information;
    case 84: case 107: return QMessageBox::Warning;
    case 98: case 105: return QMessageBox::Critical;
    case 99: case 104: return QMessageBox::Question;
    default: return QMessageBox::NoIcon;
  }
}

class TQtDialogs : public IDialogs {
 public:
  int TaskDialog(QWidget* Owner, const std::string& Title, const std::string& Instruction, int Buttons,
                 int Icon, const std::string& Content) override {
    // Without a QApplication, or off the GUI thread, no widget may be made, so idNone is returned
    // and ShowTaskDialog turns it into Cancel or No when offered.
    if (!qobject_cast<QApplication*>(QCoreApplication::instance()) ||
        QThread::currentThread() != QCoreApplication::instance()->thread())
      return idNone;
    QMessageBox box(Owner);
    box.setTextFormat(Qt::PlainText);
    box.setWindowTitle(QString::fromStdString(Title));
    box.setText(QString::fromStdString(TaskDialogText(Instruction, Content)));
    box.setIcon(IconOf(Icon));
    QMessageBox::StandardButtons set;
    if (Buttons & tdYes) set |= QMessageBox::Yes;
    if (Buttons & tdNo) set |= QMessageBox::No;
    if (Buttons & tdOk) set |= QMessageBox::Ok;
    if (Buttons & tdCancel) set |= QMessageBox::Cancel;
    if (Buttons & tdRetry) set |= QMessageBox::Retry;
    box.setStandardButtons(set);  // none: the box offers OK by itself
    // Escape then answers Cancel, so dismissing the box reads as the Cancel button.
    if (Buttons & tdCancel) box.setEscapeButton(QMessageBox::Cancel);
    box.exec();
    switch (box.standardButton(box.clickedButton())) {
      case QMessageBox::Ok: return idOk;
      case QMessageBox::Cancel: return idCancel;
      case QMessageBox::Retry: return idRetry;
      case QMessageBox::Yes: return idYes;
      case QMessageBox::No: return idNo;
      default: return idNone;
    }
  }
};

IDialogs* g_dialogs = nullptr;

}  // namespace

const std::string& ProductTitle() {
  static const std::string title = DecodeStr(kLitProductName);
  return title;
}

IDialogs& Dialogs() {
  static TQtDialogs qt;
  // An installed implementation wins until SetDialogs(nullptr) is called.
  return g_dialogs ? *g_dialogs : qt;
}

IDialogs* SetDialogs(IDialogs* Dialogs) {
  IDialogs* old = g_dialogs;
  g_dialogs = Dialogs;
  return old;
}

bool IsWindowsVista() { return false; }

std::string TaskDialogText(const std::string& Instruction, const std::string& Content) {
  if (Instruction.empty()) return Content;
  if (Content.empty()) return Instruction;
  return Instruction + "\n\n" + Content;
}

int ShowTaskDialog(QWidget* Owner, const std::string& Title, const std::string& Instruction, int Buttons,
                   int Icon, const std::string& Content) {
  const int r = Dialogs().TaskDialog(Owner, Title, Instruction, Buttons, Icon, Content);
  // A box without buttons still offers OK.
  const int offered = (Buttons & 31) ? Buttons : tdOk;
  const bool isOffered = (r == idYes && (offered & tdYes)) || (r == idNo && (offered & tdNo)) ||
                         (r == idOk && (offered & tdOk)) || (r == idCancel && (offered & tdCancel)) ||
                         (r == idRetry && (offered & tdRetry));
  if (isOffered) return r;
  if (offered & tdCancel) return idCancel;
  if (offered & tdNo) return idNo;
  return idNone;
}
