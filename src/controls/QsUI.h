// The program's own look in one include: the appearance manager, the glyph
// manager with its glyph label, and the memory bitmap they draw into.
#pragma once

#include "controls/Appearance.h"
#include "controls/GlyphMngr.h"
#include "controls/MemoryGraphic.h"
