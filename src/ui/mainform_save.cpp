// Output format buttons and the save command.
#include <QPushButton>
#include <QTabWidget>

#include "ui/filedialogs.h"
#include "ui/images.h"
#include "ui/mainform.h"
#include "ui/savelogic.h"
#include "ui/taskdialog.h"

void TMainForm::FormatBtClick(QObject* Sender) {
  const int tag = Tag(Sender);
  SetTag(SaveBt, tag);
  if (const TOutputFormat* f = OutputFormat(tag)) {
    const QList<QIcon>& icons = OutImages();
    for (int i = 0; i < 3; ++i) PageControl->setTabIcon(i, icons.value(f->icons[i]));
  }
  SaveBt->setEnabled(CountOutputItems(0) > 0);
}

void TMainForm::SaveBtClick() {
  if (WaypointsTree().Items.Count() == 0 && RoutesTree().Items.Count() == 0 && TracksTree().Items.Count() == 0) {
    ShowTaskDialog(this, ProductTitle(), kNoDataInstruction, tdOk, tdiInformation, kNoDataContent);
    return;
  }
  const int tag = Tag(SaveBt);
  const TOutputFormat* format = OutputFormat(tag);
  if (!format) return;
  std::vector<TFileType> types;
  for (const TSaveEntry& e : format->entries) types.push_back({e.name, e.mask});
  if (auto warning = SaveWarning(tag, RoutesTree().Items.TopCount(), TracksTree().Items.TopCount()))
    ShowTaskDialog(this, ProductTitle(), warning->instruction, tdOk, tdiInformation, warning->content);

  int entry = 1;
  std::string fileName;
  if (!FileDialogs().Execute(TFileDialogKind::Save, this, types, entry, fileName)) return;
  if (fileName.empty()) return;

  // The name that is written and, if it exists, replaced: with the default extension added.
  const std::string target = SaveTargetName(fileName, tag, entry);
  std::optional<std::string> failure = ReplaceRefusal(target);
  bool written = false;
  if (!failure) {
    TBusyState busy(*this, true);
    // Written into a new file beside the target, which is replaced only once that succeeded.
    failure = SaveOutput(target, tag, entry, &written);
  }
  if (failure) {
    ShowError(*failure);
    return;
  }
  // The old file, if any, is as it was: the user must not take it for the new one.
  if (!written) {
    const TSaveWarning warning = NothingStoredWarning(tag);
    ShowTaskDialog(this, ProductTitle(), warning.instruction, tdOk, tdiWarning, warning.content);
  }
  UpdateInputInfo();
}
