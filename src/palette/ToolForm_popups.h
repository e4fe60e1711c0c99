// The palette serves the preset lists' popup panels while it exists: the
// panels open through the list views' hooks and their set commands load
// into and save from the palette's collections, so that its lists follow.
#pragma once

#include "panels/PresetLV.h"

class TToolForm;

void installPalettePopups(TToolForm& palette);
// Only the palette that installed them takes them away again.
void removePalettePopups(TToolForm& palette);
// The palette's set of a kind written to a file chosen in the save dialog;
// true when written.
bool savePaletteSet(TToolForm& palette, TPresetKind kind);
