// The main window's key bindings: read at the first activation, shown on the
// menus, and asked by the document window for the commands it runs itself.
#include "app/MainForm.h"
#include "app/shortCutDispatch.h"
#include "app/shortCutManager.h"

void TMainForm::loadShortCuts() {
    if (!m_shortCuts) return;
    m_shortCuts->load();
    m_shortCuts->setType();
    setShortCutKey(m_shortCuts.get(), m_actionList);
}

int32_t TMainForm::commandFromKey(int32_t vkey, bool shift, bool alt, bool ctrl) {
    uint16_t command = 0;
    if (!m_shortCuts || vkey <= 0 || vkey > 0xFFFF ||
        !m_shortCuts->getCommandFromKey(uint16_t(vkey), shift, command, alt, ctrl))
        return 0;
    return command;
}
