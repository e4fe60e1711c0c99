#pragma once

// Whether small glyphs may be filled eight subsample rows at a time on
// processors that can; both ways give the same bytes. Returns the previous
// setting, so that a test can restore it.
bool setGlyphFillRowLanes(bool on);
