// The picture file dialog and the three print dialogs of the map window, behind an interface so
// tests run the commands without a modal dialog.
#pragma once
#include <functional>
#include <string>

class QPrinter;
class QWidget;

class IMapDialogs {
 public:
  virtual ~IMapDialogs() = default;
  // The save dialog for the picture ("JPEG image file (*.jpg)", default extension "jpg").
  // FileName: the proposed name on entry, the chosen path on return. False when cancelled.
  virtual bool SavePicture(QWidget* Owner, std::string& FileName) = 0;
  // Page setup for Printer; false when cancelled.
  virtual bool PageSetup(QWidget* Owner, QPrinter& Printer) = 0;
  // A preview window that draws the pages with Paint, without asking anything first.
  virtual void PrintPreview(QWidget* Owner, QPrinter& Printer, const std::function<void(QPrinter&)>& Paint) = 0;
  // The print dialog; true when the user chose to print.
  virtual bool Print(QWidget* Owner, QPrinter& Printer) = 0;
};

// The dialogs in use: Qt's unless a test installed its own.
IMapDialogs& MapDialogs();
// Installs Dialogs (nullptr: back to Qt's); returns the previous one (nullptr for Qt's).
IMapDialogs* SetMapDialogs(IMapDialogs* Dialogs);
