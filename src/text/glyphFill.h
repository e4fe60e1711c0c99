#pragma once

// Whether glyphs up to 320 pixels wide may be filled eight subsample rows
// at a time on processors that can; either way gives the same bytes.
// Returns the previous setting, so that a test can restore it.
bool setGlyphFillRowLanes(bool on);
// Whether the glyphs those rows do not take (wider ones, and all at four
// subsamples) are scanned with AVX2 and BMI2 instructions on processors that
// have them; either way gives the same bytes. Returns the previous setting.
bool setGlyphFillWideScan(bool on);
// Whether glyphs up to 64 pixels wide at eight subsamples are filled eight
// subsample rows at a time with AVX2 where the AVX-512 rows are off or
// missing and the AVX2 scan is on (setGlyphFillWideScan); either way gives
// the same bytes. Returns the previous setting.
bool setGlyphFillWideLanes(bool on);
// Whether the plain scan of small glyphs takes its prefix parities as
// carry-less products on processors that have them, rather than by shifts;
// either way gives the same bytes. Returns the previous setting.
bool setGlyphFillCarrylessParity(bool on);
