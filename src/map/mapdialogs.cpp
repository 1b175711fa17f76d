/*
 * Puts Qt's modal dialogs behind IMapDialogs. TQtMapDialogs runs the picture save dialog, page
 * setup, print preview and print dialogs. MapDialogs hands out either TQtMapDialogs or a
 * replacement installed through SetMapDialogs. The installed pointer is never deleted here, so its
 * installer keeps it alive.
 */
#include "map/mapdialogs.h"

#include <QFileDialog>
#include <QGuiApplication>
#include <QPageSetupDialog>
#include <QPrintDialog>
#include <QPrintPreviewDialog>
#include <QPrintPreviewWidget>
#include <QPrinter>
#include <QScreen>

#include "ui/screenfit.h"

namespace {

class TQtMapDialogs : public IMapDialogs {
 public:
  // The proposed name only preselects a file. FileName is cleared before the dialog runs, so a
  // cancel returns it empty.
  bool SavePicture(QWidget* Owner, std::string& FileName) override {
    QFileDialog d(Owner);
    d.setOption(QFileDialog::DontUseNativeDialog);
    d.setAcceptMode(QFileDialog::AcceptSave);
    d.setFileMode(QFileDialog::AnyFile);
    d.setNameFilter("JPEG image file (*.jpg)");
    d.setDefaultSuffix("jpg");
    if (!FileName.empty()) d.selectFile(QString::fromStdString(FileName));
    FileName.clear();
    if (d.exec() != QDialog::Accepted || d.selectedFiles().isEmpty()) return false;
    FileName = d.selectedFiles().first().toStdString();
    return true;
  }

  bool PageSetup(QWidget* Owner, QPrinter& Printer) override {
    QPageSetupDialog d(&Printer, Owner);
    return d.exec() == QDialog::Accepted;
  }

  void PrintPreview(QWidget* Owner, QPrinter& Printer, const std::function<void(QPrinter&)>& Paint) override {
    QPrintPreviewDialog d(&Printer, Owner);
    // Paint is captured by reference; it only has to outlive d.exec(), which blocks until the
    // preview closes.
    QObject::connect(&d, &QPrintPreviewDialog::paintRequested, &d, [&Paint](QPrinter* p) { Paint(*p); });
    // Left to itself it opens at its size hint, which can be a strip showing the page at a few
    // percent: three quarters of the screen each way instead, with the whole page fitted in.
    QScreen* screen = Owner ? Owner->screen() : QGuiApplication::primaryScreen();
    if (screen) {
      const QRect area = screen->availableGeometry();
      // On a 1920x1080 available area the dialog is fitted to 1440x810.
      FitToArea(&d, QSize(area.width() * 3 / 4, area.height() * 3 / 4), true, area);
    }
    // If no preview widget is found, the zoom stays as the dialog sets it.
    if (auto* preview = d.findChild<QPrintPreviewWidget*>())
      preview->setZoomMode(QPrintPreviewWidget::FitInView);
    d.exec();
  }

  bool Print(QWidget* Owner, QPrinter& Printer) override {
    QPrintDialog d(&Printer, Owner);
    return d.exec() == QDialog::Accepted;
  }
};

// Null while Qt's dialogs are in use; set by SetMapDialogs.
IMapDialogs* installed = nullptr;

}  // namespace

IMapDialogs& MapDialogs() {
  static TQtMapDialogs qt;
  // Qt's instance is made on the first call and stays, even while a replacement is installed.
  return installed ? *installed : qt;
}

IMapDialogs* SetMapDialogs(IMapDialogs* Dialogs) {
  IMapDialogs* previous = installed;
  installed = Dialogs;
  return previous;
}
