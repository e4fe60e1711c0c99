// Every fuzz target runs its inputs on one pixel thread. The targets run side
// by side on every core, so the pieces of one input spread over a pool per
// target would mostly wait for each other's time slices, and an input that
// takes half a second alone would pass the time limit. The search loses
// nothing by it: the engine gives the same bytes at any thread count (the
// tests check that), and its threads are checked under ThreadSanitizer.
#include "image/pixelThreads.h"

namespace {
const CPixelThreadsScope g_oneThread{1};
} // namespace
