// Map buttons. Placeholder bodies until the map window lands.
#include "ui/mainform.h"

bool MapShown = false;

void TMainForm::ShowMapBtClick() {}
void TMainForm::RemoveMapBtClick() {}
