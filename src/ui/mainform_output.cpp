// Output lists: copying, editing and deleting. The list bookkeeping the window's closing needs
// is here already; the commands are placeholders until they land.
#include <QPushButton>
#include <QTabWidget>

#include "document/geoxml.h"
#include "ui/mainform.h"

void TMainForm::AddItemBtClick() {}
void TMainForm::AddAllBtClick() {}

int TMainForm::CountOutputItems(int List) {
  int n = 0;
  if (List == 0) {
    for (int l = 1; l <= 3; ++l) n += OutTree(l).Items.TopCount();
  } else {
    n = OutTree(List).Items.TopCount();
  }
  UpdateDeleteButtons();
  return n;
}

void TMainForm::UpdateTabCaptions(int List) {
  static const char* const names[] = {"Waypoints", "Routes", "Tracks"};
  for (int l = 1; l <= 3; ++l) {
    if (List != 0 && List != l) continue;
    const int count = CountOutputItems(l);
    PageControl->setTabText(l - 1, QString("%1 (%2)").arg(names[l - 1]).arg(count));
  }
  bool any = false;
  for (int l = 1; l <= 3; ++l) any = any || OutTree(l).Items.TopCount() > 0;
  SaveBt->setEnabled(any && Tag(SaveBt) > 0);
}

void TMainForm::ClearOutputTrees(int List) {
  SetBusyCursor(true);
  struct Restore {
    TMainForm& f;
    ~Restore() { f.SetBusyCursor(false); }
  } restore{*this};
  FOutNode = nullptr;
  for (int l = 1; l <= 3; ++l) {
    if (List != 0 && List != l) continue;
    TTreeView& tree = OutTree(l);
    tree.SetSelected(nullptr);
    if (tree.Items.Count() > 300) ShowWaitPanel();
    for (int i = 0, n = tree.Items.Count(); i < n; ++i) {
      TTreeNode* node = tree.Items.Item(i);
      if (node->ImageIndex != 7 && node->ImageIndex != 8) delete node->Data;  // its Children list goes with it
      node->Data = nullptr;
    }
    tree.Items.Clear();
  }
  UpdateTabCaptions(0);
}

void TMainForm::OutTreeChange(TTreeNode* Node) { FOutNode = Node; }
void TMainForm::OutTreeMouseDown(QTreeView*, Qt::MouseButton, Qt::KeyboardModifiers, int, int) {}
void TMainForm::EditKeyDown() {}
void TMainForm::TimeNowBtClick() {}
void TMainForm::ClearTimeBtClick() {}
void TMainForm::ClearDescBtClick() {}
void TMainForm::ApplyItemBtClick() {}
void TMainForm::DelItemBtClick() {}
void TMainForm::DelAllItemsBtClick() {}
void TMainForm::UpdateOutputInfo(TTreeNode*) {}

void TMainForm::UpdateDeleteButtons() {
  DelItemBt->setEnabled(FOutNode != nullptr);
  DelAllItemsBt->setEnabled(ActiveOutTree().Items.Count() > 0);
}
