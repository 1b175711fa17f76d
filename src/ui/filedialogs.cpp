#include "ui/filedialogs.h"

#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QStringList>
#include <memory>

#include "ui/taskdialog.h"

std::string NameFilterOf(const TFileType& Type) {
  QString mask = QString::fromStdString(Type.Mask);
  mask.replace(';', ' ');
  return Type.Name + " (" + mask.simplified().toStdString() + ")";
}

namespace {

// The open dialog takes any typed name and decides on Open: the list shows only what the
// entry's mask matches, but a typed file outside the mask is opened all the same.
class TOpenFileDialog : public QFileDialog {
 public:
  explicit TOpenFileDialog(QWidget* Parent) : QFileDialog(Parent) {
    setAcceptMode(QFileDialog::AcceptOpen);
    setFileMode(QFileDialog::AnyFile);
  }

  void accept() override {
    const QStringList files = selectedFiles();
    if (!files.isEmpty() && !QFileInfo::exists(files.first())) {
      try {
        ShowTaskDialog(this, ProductTitle(), "File not found", tdOk, tdiWarning,
                       QDir::toNativeSeparators(files.first()).toStdString() + "\nCheck the file name and try again.");
      } catch (...) {
        // The dialog stays up either way; the user may type another name.
      }
      return;
    }
    QFileDialog::accept();  // a folder is entered, a file chosen
  }
};

}  // namespace

bool TQtFileDialogs::Execute(TFileDialogKind Kind, QWidget* Owner, const std::vector<TFileType>& Types,
                             int& FilterIndex, std::string& FileName) {
  FileName.clear();
  // A dialog kept between calls would keep its file list filtered by the entry it was shown
  // with; a new one each time lists every folder afresh.
  std::unique_ptr<QFileDialog> d;
  if (Kind == TFileDialogKind::Open) {
    d = std::make_unique<TOpenFileDialog>(Owner);
  } else {
    d = std::make_unique<QFileDialog>(Owner);
    d->setAcceptMode(QFileDialog::AcceptSave);
    d->setFileMode(QFileDialog::AnyFile);
    d->setOption(QFileDialog::DontConfirmOverwrite, true);
  }
  d->setOption(QFileDialog::DontUseNativeDialog, true);
  std::string& lastDir = Kind == TFileDialogKind::Open ? openDir_ : saveDir_;
  // A folder removed since leaves the choice to the dialog.
  if (!lastDir.empty() && QFileInfo(QString::fromStdString(lastDir)).isDir())
    d->setDirectory(QString::fromStdString(lastDir));
  QStringList filters;
  for (const TFileType& t : Types) filters << QString::fromStdString(NameFilterOf(t));
  d->setNameFilters(filters);
  if (FilterIndex >= 1 && FilterIndex <= filters.size()) d->selectNameFilter(filters[FilterIndex - 1]);
  const bool ok = d->exec() == QDialog::Accepted && !d->selectedFiles().isEmpty();
  if (!ok) {
    lastDir = d->directory().absolutePath().toStdString();
    return false;
  }
  const QString chosenFile = d->selectedFiles().first();
  FileName = chosenFile.toStdString();
  lastDir = QFileInfo(chosenFile).absolutePath().toStdString();
  const qsizetype chosen = filters.indexOf(d->selectedNameFilter());
  if (chosen >= 0) FilterIndex = static_cast<int>(chosen) + 1;
  return true;
}

namespace {
IFileDialogs* g_fileDialogs = nullptr;
IFileDialogs* g_windowDialogs = nullptr;

class TNoFileDialogs : public IFileDialogs {
 public:
  bool Execute(TFileDialogKind, QWidget*, const std::vector<TFileType>&, int&, std::string& FileName) override {
    FileName.clear();
    return false;
  }
};
}  // namespace

IFileDialogs& FileDialogs() {
  static TNoFileDialogs none;
  if (g_fileDialogs) return *g_fileDialogs;
  return g_windowDialogs ? *g_windowDialogs : none;
}

void SetWindowFileDialogs(IFileDialogs* Dialogs) { g_windowDialogs = Dialogs; }

IFileDialogs* SetFileDialogs(IFileDialogs* Dialogs) {
  IFileDialogs* old = g_fileDialogs;
  g_fileDialogs = Dialogs;
  return old;
}
