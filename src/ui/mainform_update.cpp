// Update check. Placeholder bodies until the download worker lands: no worker ever runs.
#include "ui/mainform.h"

void TMainForm::InitUpdateDefaults() {}
void TMainForm::ReadUpdateSettings() {}
void TMainForm::StartUpdateCheck() {}
void TMainForm::UpdateAnswerReady() {}
void TMainForm::StopWorkThread() { FWorking = false; }
