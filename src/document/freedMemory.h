// Giving back to the system the memory a closed document leaves behind.
//
// A document's tiles, the levels of its pyramids and its undo copies go,
// when it is freed, onto the free lists of the tile stores and of the heap,
// which keep them for the next drawing so that strokes and merges never pay
// for new pages. Nothing on those lists would ever go back: once a large
// picture was closed the process stayed at the most it ever held. This
// gives back what is no longer used; it is slow beside a stroke's work
// (walks of the free lists, the heap's trim) and meant for the moment a
// document has gone.
//
// Threads: any thread; other documents may go on working meanwhile.
#pragma once

#include <cstddef>

struct SFreedMemory {
    size_t tileBytes = 0;     // regions of the tile store unmapped
    size_t keptBytes = 0;     // slabs of the stroke's kept blocks unmapped
    bool heapTrimmed = false; // the heap gave pages back
};

SFreedMemory releaseFreedMemory();
