// The commands of the main window's actions.
#include "app/MainForm.h"

void TMainForm::executeAction(eMainAction) {}
