/*
 * Turns a key press into a command id through the bindings, then into the first action in the
 * caller's list that carries that id, and triggers it. Both key roads share this lookup but differ
 * in where the modifiers come from and in what counts as handled. Ids must be set on the actions
 * before a key or a caption can find them.
 */
#include "app/shortCutDispatch.h"

#include <QAction>
#include <QVariant>

#include "app/shortCutManager.h"
#include "platform/UiServices.h"
#include "platform/VirtualKeys.h"

namespace {

constexpr const char* kTagProperty = "Tag";

QAction* actionOfCommand(const QList<QAction*>& actions, uint16_t command) {
    for (QAction* action : actions)
        if (actionTag(action) == command) return action;
    return nullptr;
}

// Runs the action as the action framework does: refreshed first, and only
// when that leaves it enabled.
bool executeAction(QAction* action, const TActionUpdate& update) {
    if (update) update(action);
    if (!action->isEnabled()) return false;
    action->trigger();
    return true;
}

// GetKeyState reports a held key in the high bit, 0x8000; the low bit is the toggle state and is
// masked away.
bool keyHeld(int32_t key) {
    return (GetKeyState(key) & 0x8000) != 0;
}

} // namespace

uint16_t actionTag(const QAction* action) {
    // An action without the property gives an invalid QVariant, whose toUInt is 0, the same answer
    // as for null.
    return action ? uint16_t(action->property(kTagProperty).toUInt()) : 0;
}

void setActionTag(QAction* action, uint16_t command) {
    action->setProperty(kTagProperty, uint32_t(command));
}

bool executeShortCutKey(const CShortCutMngr* keys, const QList<QAction*>& actions, uint16_t key,
                        const TActionUpdate& update) {
    if (!keys) return false;
    uint16_t command = 0;
    if (!keys->getCommandFromKey(key, keyHeld(vk::SHIFT), command, keyHeld(vk::MENU), keyHeld(vk::CONTROL)))
        return false;
    // Command 0 is what untagged actions answer, so looking it up would run the first untagged
    // one.
    QAction* action = command ? actionOfCommand(actions, command) : nullptr;
    return action && executeAction(action, update);
}

bool executeShortCutKeyAlt(const CShortCutMngr* keys, const QList<QAction*>& actions, uint16_t key,
                           bool shift, bool alt, bool ctrl, const TActionUpdate& update) {
    if (!keys || keys->count() == 0 || !isShortCutCandidateKey(key, shift, alt, ctrl)) return false;
    uint16_t command = 0;
    if (!keys->getCommandFromKey(key, shift, command, alt, ctrl)) return false;
    QAction* action = command ? actionOfCommand(actions, command) : nullptr;
    if (!action || key == vk::RETURN) return false;
    executeAction(action, update);
    return true;
}

void setShortCutKey(const CShortCutMngr* keys, const QList<QAction*>& actions) {
    if (!keys || keys->count() == 0) return;
    for (QAction* action : actions) {
        action->setShortcuts({});
        std::string caption = menuCaptionWithKey(action->text().toStdString(), *keys, actionTag(action));
        // Qt ends the caption itself; the terminator is for window systems
        // that take a C string.
        if (!caption.empty() && caption.back() == '\0') caption.pop_back();
        action->setText(QString::fromStdString(caption));
    }
}
