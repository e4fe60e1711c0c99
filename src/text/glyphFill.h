#pragma once

// Whether glyphs up to 320 pixels wide may be filled eight subsample rows
// at a time on processors that can; either way gives the same bytes.
// Returns the previous setting, so that a test can restore it.
bool setGlyphFillRowLanes(bool on);
// Whether the glyphs those rows do not take (wider ones, and all at four
// subsamples) are scanned with AVX2 and BMI2 instructions on processors that
// have them; either way gives the same bytes. Returns the previous setting.
bool setGlyphFillWideScan(bool on);
