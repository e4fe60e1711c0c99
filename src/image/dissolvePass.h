// The walks over tiled images and the dissolve put: a walk that leaves out
// pixels tells the put so.
#pragma once

#include <cstdint>

#include "image/pixelOps.h"

// A walk that leaves out n pixels with nothing to give (a tile that holds no
// memory and an invisible background) tells op so: a dissolve put moves its
// generator on as n calls would. Which pixels a dithered layer draws then
// depends on where they lie in the walk, never on which tiles happen to
// hold memory. Other ops ignore it.
void passOverPixels(const SPixelOp& op, int64_t n);
