// The Select menu's colour-range command on a document window.
#pragma once

#include <cstdint>
#include <functional>

class QDialog;
class TDrawWindow;

// The window's gate, then the colour-range dialog shown through showModal
// (mrOK to apply); on OK the active mask is replaced and the operation
// recorded. The marching ants are rebuilt in every case the dialog ran.
// True when the selection was applied.
bool runSelColorRangeCommand(TDrawWindow& w, const std::function<int32_t(QDialog&)>& showModal);
