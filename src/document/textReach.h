// How far a stored text may reach, as the document reader checks it before
// it draws: every step the layout can take with the characters' stored
// metrics, spacing and glyph boxes, summed, stays far inside the 32-bit
// sums the layout makes.
#pragma once

class TFontList;

bool textLayoutWithinReach(const TFontList& list);
