// The filter menu's commands that take no parameters: they run their
// routine on the active layer under the selection, record the event and
// leave an undo step, with the merge stopped while the pixels change.
#pragma once

#include "app/mainActions.h"

class TDrawWindow;

// The action is one of these commands.
bool isPlainFilterAction(eMainAction a);
// False when the action is not one of them, the window holds no document or
// the filter could not run on its active layer.
bool runPlainFilter(TDrawWindow& w, eMainAction a);
