// The main window's actions: made once, named and tagged with their command
// id, each running its command after its enabling rule was asked again, so
// that neither a menu nor a key runs a command that is not allowed now.
#include <QAction>

#include "app/MainForm.h"
#include "app/shortCutDispatch.h"

void TMainForm::createActions() {
    m_actionList.clear();
    for (uint16_t i = 0; i < kMainActionCount; ++i) {
        const auto a = eMainAction(i);
        auto* act = new QAction(QString::fromLatin1(kMainActionDefs[a].name), this);
        act->setObjectName(QString::fromLatin1(kMainActionDefs[a].name));
        setActionTag(act, kMainActionDefs[a].command);
        connect(act, &QAction::triggered, this, [this, a] {
            updateAction(a);
            if (m_actions[a]->isEnabled()) executeAction(a);
        });
        m_actions[a] = act;
        m_actionList.append(act);
    }
}
