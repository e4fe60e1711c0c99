// The menu bar and the tool bar over the main window's actions.
#include "app/MainForm.h"

void TMainForm::createMenus() {}
