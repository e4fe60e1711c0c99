// Work a running stroke's merges can do between its steps.
#pragma once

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
