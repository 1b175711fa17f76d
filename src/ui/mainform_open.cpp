// Open command, input tree view and item information. Placeholder bodies until the commands land.
#include "ui/mainform.h"

void TMainForm::OpenBtClick() {}
void TMainForm::AboutBtClick() {}
void TMainForm::UpdateInputInfo() {}
void TMainForm::TreeViewChange(TTreeNode* Node) { FInNode = Node; }
void TMainForm::TreeViewMouseDown(Qt::MouseButton, Qt::KeyboardModifiers, int, int) {}
void TMainForm::TreeViewCollapsing(TTreeNode*, bool&) {}
QVariant TMainForm::TreeViewItemData(TTreeNode*, int) { return {}; }
void TMainForm::PageControlChange() {}
void TMainForm::CmtMemoEnter() {}
