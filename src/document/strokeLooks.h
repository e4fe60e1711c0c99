// Work a running stroke's merges can do between its steps.
#pragma once

#include <chrono>
#include <cstdint>

#include "image/exUtils.h"

class TPaper;

// While the window shows a stroke from the looks its merges keep (see
// CMergeBelowCache): makes up to tiles of the kept tiles where the next step
// will likely show, so that the step that paints there finds them made and
// costs what it changed. Called after each step with the box it painted
// (empty or small: the samples between a large brush's dabs), with the
// document's merge held as for a merge. True when anything was made.
bool makeStrokeLooksAhead(TPaper& paper, const sBox& step, int32_t tiles);

// How many a step that showed nothing makes: a large brush paints a new
// step every few samples, and the samples between share its new tiles.
inline constexpr int32_t kStrokeLooksAheadTiles = 16;

// The same, by time rather than by count: makes the tiles where the next
// steps will likely show, the nearest first, until until has passed (it
// looks at the clock between small runs of tiles, so it may run over by a
// run). Called after every sample, with until a little after the sample
// came in, it spends what time the sample left over on what the steps to
// come would otherwise make themselves, so that no step pays for many new
// tiles at once. True when anything was made.
bool makeStrokeLooksAheadUntil(TPaper& paper, std::chrono::steady_clock::time_point until);

// How long after a sample came in its ahead work may run: a 240 Hz tablet
// leaves 4.2 ms between samples, and the window's own painting needs its
// share of that.
inline constexpr std::chrono::microseconds kStrokeLooksAheadBudget{1500};
