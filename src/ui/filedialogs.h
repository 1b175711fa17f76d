// The open and save dialogs behind an interface, so tests can choose files without a dialog.
#pragma once
#include <string>
#include <vector>

class QWidget;

struct TFileType {
  std::string Name;  // "GPS exchange format"
  std::string Mask;  // "*.gpx" or "*.kmz; *.kml"
};

enum class TFileDialogKind { Open, Save };

class IFileDialogs {
 public:
  virtual ~IFileDialogs() = default;
  // Shows the dialog with Types as its file-type entries. FilterIndex (1-based) names the entry
  // to preselect and returns the chosen one; FileName returns the chosen file's full path.
  // False when the user cancelled. A save dialog never asks before replacing a file.
  virtual bool Execute(TFileDialogKind Kind, QWidget* Owner, const std::vector<TFileType>& Types,
                       int& FilterIndex, std::string& FileName) = 0;
};

// A fresh non-native QFileDialog for every call, opened in the folder the last one of its
// kind ended in. A typed name of an existing file opens whatever the chosen entry's mask says;
// a name that names nothing is refused with a message. The main window owns one.
class TQtFileDialogs : public IFileDialogs {
 public:
  bool Execute(TFileDialogKind Kind, QWidget* Owner, const std::vector<TFileType>& Types, int& FilterIndex,
               std::string& FileName) override;

 private:
  std::string openDir_, saveDir_;
};

// The dialogs in use: a test's when installed, else the main window's; without either every
// dialog counts as cancelled.
IFileDialogs& FileDialogs();
// Installs a test's dialogs (nullptr: none); returns the previous one.
IFileDialogs* SetFileDialogs(IFileDialogs* Dialogs);
// The main window installs its own dialogs here for its life (nullptr when it goes).
void SetWindowFileDialogs(IFileDialogs* Dialogs);

// The Qt name filter of an entry: "GPS exchange format (*.gpx)".
std::string NameFilterOf(const TFileType& Type);
