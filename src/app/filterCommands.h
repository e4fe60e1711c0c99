// The filter menu's commands that take no parameters: they run their
// routine on the active layer under the selection, record the event and
// leave an undo step, with the merge stopped while the pixels change.
//
// The commands with a parameter dialog ask first (or, repeating, take the
// values last accepted), preview on the layer while the dialog is open, and
// apply the filter the same way when it is accepted.
#pragma once

#include <functional>
#include <string>

#include "app/mainActions.h"
#include "filterdlg/fltDialogs.h"

class TDrawWindow;

// The action is one of these commands.
bool isPlainFilterAction(eMainAction a);
// False when the action is not one of them, the window holds no document or
// the filter could not run on its active layer.
// reached, when given, tells whether the filter got as far as applying,
// which makes it the one to repeat whatever the apply did.
bool runPlainFilter(TDrawWindow& w, eMainAction a, bool* reached = nullptr);

// The edit menu's density to transparency on the active layer, in colour:
// refused (false, nothing recorded) on a locked layer or without a layer.
bool runAlphaViaDensity(TDrawWindow& w, uint32_t colour);

// The action is one of the filters with a parameter dialog.
bool isDialogFilterAction(eMainAction a);
// Shows the dialog (or, with repeat, takes the last accepted values) and
// applies the filter. False when the action is not one of them, the window
// holds no document, the driver cannot bind the layer, the dialog was
// cancelled or the filter failed; the layer is then as it was.
// askFile, when given, picks the floor's texture files in place of the open
// dialog. accepted, when given, tells whether values were accepted (the
// gradient map: whether it was drawn), which makes the filter the one to
// repeat even when applying them failed.
bool runDialogFilter(TDrawWindow& w, eMainAction a, bool repeat, const TFltShowModal& showModal = {},
                     const std::function<bool(std::string&)>& askFile = {}, bool* accepted = nullptr);
