// The main window's key bindings: read at the first activation, shown on the
// menus, and asked by the document window for the commands it runs itself.
//
// The document comes before Qt: Qt defines "slots" as a word of its own.
#include "document/Paper.h"

#include "app/DlgShortCut.h"
#include "app/MainForm.h"
#include "app/shortCutDispatch.h"
#include "app/shortCutManager.h"
#include "controls/BaseForms.h"
#include "palette/ToolForm.h"

void TMainForm::loadShortCuts() {
    if (!m_shortCuts) return;
    m_shortCuts->load();
    m_shortCuts->setType();
    setShortCutKey(m_shortCuts.get(), m_actionList);
}

void TMainForm::doShortCutSetup() {
    if (!m_shortCuts) return;
    m_shortCuts->active = true;
    const int32_t result = ShowShortCutSetup(
        AC(), *m_shortCuts, [this](QDialog& d) { return doShowModal(d); }, this);
    if (result == mrOK) {
        setShortCutKey(m_shortCuts.get(), m_actionList);
        if (m_toolForm) {
            m_toolForm->setLastTools();
            m_toolForm->setNextDetails();
        }
        m_shortCuts->save();
    }
    m_shortCuts->active = false;
}

int32_t TMainForm::commandFromKey(int32_t vkey, bool shift, bool alt, bool ctrl) {
    uint16_t command = 0;
    if (!m_shortCuts || vkey <= 0 || vkey > 0xFFFF ||
        !m_shortCuts->getCommandFromKey(uint16_t(vkey), shift, command, alt, ctrl))
        return 0;
    return command;
}
