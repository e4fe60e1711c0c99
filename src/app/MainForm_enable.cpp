// The enabling rules of the main window's actions, run when the application
// is idle and again before an action runs.
#include <QAction>

#include "app/MainForm.h"

void TMainForm::updateActions() {
    for (uint16_t i = 0; i < kMainActionCount; ++i) updateAction(eMainAction(i));
}

// Until each command has its rule, an action stays disabled.
void TMainForm::updateAction(eMainAction a) {
    m_actions[a]->setEnabled(false);
}
