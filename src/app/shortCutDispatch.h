// From a key press to a main-window action: the action whose command id
// (its "Tag") the bindings give runs; the menus show each command's key.
#pragma once

#include <QList>
#include <cstdint>
#include <functional>

class QAction;
class CShortCutMngr;

// The command id an action carries; 0 for none.
uint16_t actionTag(const QAction* action);
void setActionTag(QAction* action, uint16_t command);

// Refreshes an action's enabled state before it may run (the idle update of
// the main window); may be empty.
using TActionUpdate = std::function<void(QAction*)>;

// The plain key road: the modifiers held now choose the binding. True when
// an action ran; false leaves the key to the document window and the tools.
bool executeShortCutKey(const CShortCutMngr* keys, const QList<QAction*>& actions, uint16_t key,
                        const TActionUpdate& update);
// The Alt road, with the modifiers the caller saw. A found action counts as
// handled whether or not it was enabled; Enter never runs from here.
bool executeShortCutKeyAlt(const CShortCutMngr* keys, const QList<QAction*>& actions, uint16_t key,
                           bool shift, bool alt, bool ctrl, const TActionUpdate& update);
// Puts each command's first key into its action's menu caption and clears
// the actions' own shortcuts, which never fire here.
void setShortCutKey(const CShortCutMngr* keys, const QList<QAction*>& actions);
