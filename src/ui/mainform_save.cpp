// Output format and save command. Placeholder bodies until the command lands.
#include "ui/mainform.h"

#include <QPushButton>

void TMainForm::FormatBtClick(QObject* Sender) {
  SetTag(SaveBt, Tag(Sender));
  SaveBt->setEnabled(CountOutputItems(0) > 0);
}

void TMainForm::SaveBtClick() {}
