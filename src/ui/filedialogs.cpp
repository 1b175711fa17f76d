#include "ui/filedialogs.h"

#include <QFileDialog>
#include <QStringList>

std::string NameFilterOf(const TFileType& Type) {
  QString mask = QString::fromStdString(Type.Mask);
  mask.replace(';', ' ');
  return Type.Name + " (" + mask.simplified().toStdString() + ")";
}

TQtFileDialogs::TQtFileDialogs() = default;
TQtFileDialogs::~TQtFileDialogs() = default;

bool TQtFileDialogs::Execute(TFileDialogKind Kind, QWidget* Owner, const std::vector<TFileType>& Types,
                             int& FilterIndex, std::string& FileName) {
  FileName.clear();
  std::unique_ptr<QFileDialog>& slot = Kind == TFileDialogKind::Open ? open_ : save_;
  if (!slot) {
    slot = std::make_unique<QFileDialog>();
    slot->setOption(QFileDialog::DontUseNativeDialog, true);
    if (Kind == TFileDialogKind::Open) {
      slot->setAcceptMode(QFileDialog::AcceptOpen);
      slot->setFileMode(QFileDialog::ExistingFile);
    } else {
      slot->setAcceptMode(QFileDialog::AcceptSave);
      slot->setFileMode(QFileDialog::AnyFile);
      slot->setOption(QFileDialog::DontConfirmOverwrite, true);
    }
  }
  QFileDialog& d = *slot;
  // The dialog stays one object for the window's life but is shown over whoever asks.
  d.setParent(Owner, d.windowFlags());
  QStringList filters;
  for (const TFileType& t : Types) filters << QString::fromStdString(NameFilterOf(t));
  d.setNameFilters(filters);
  if (FilterIndex >= 1 && FilterIndex <= filters.size()) d.selectNameFilter(filters[FilterIndex - 1]);
  const bool ok = d.exec() == QDialog::Accepted && !d.selectedFiles().isEmpty();
  d.setParent(nullptr, d.windowFlags());
  if (!ok) return false;
  FileName = d.selectedFiles().first().toStdString();
  const qsizetype chosen = filters.indexOf(d.selectedNameFilter());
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
