// Memory for tiles, kept for reuse.
//
// A drawing commits and frees tiles by the thousand (every stroke's tiles,
// their undo copies, the merges' levels). The general heap served them
// slowly once it held many freed blocks, and every new page of it cost a
// page fault on first touch. Here tiles of one size come from large regions
// taken from the system in one go and filled in at once, and a freed tile
// goes on a list of its size and is handed out again before anything new is
// taken. Freeing a tile returns nothing to the system, so that a stroke
// that frees and takes tiles by the thousand never pays for new pages;
// only releaseFreeTileRegions, called when a document goes, gives back the
// regions of which no block is handed out any more.
//
// Threads: any thread may take and give back tiles.
#pragma once

#include <cstddef>

// A block of bytes bytes for a tile, or nullptr when this store does not
// serve that size (over kTileMemoryLargest) or no memory is left. The
// contents are undefined. A block of 64 bytes or more starts on a 64-byte
// boundary, a smaller one on the power of two at or above its size.
void* allocTileMemory(size_t bytes);
// Takes back a block allocTileMemory gave; false (and nothing done) when p
// did not come from it, so that the caller frees it the way it was taken.
bool freeTileMemory(void* p);

inline constexpr size_t kTileMemoryLargest = size_t(64) << 10;

struct STileMemoryStats {
    size_t reserved = 0; // bytes taken from the system
    size_t inUse = 0;    // bytes handed out and not yet given back
};
STileMemoryStats tileMemoryStats();

// Gives every region none of whose blocks is handed out back to the system
// (its freed blocks leave the lists) and returns the bytes it gave. Regions
// that still hold a block keep all theirs. Costs a walk of the freed blocks:
// for when a document has gone, never inside a stroke, whose next tiles
// would have to come from the system again.
size_t releaseFreeTileRegions();

// How many regions wait made ahead for a render once the thread that makes
// them is idle (it waits for that). Regions are made ahead only while a
// render plays, and only after one was taken.
size_t tileRegionsReadyWhenFilled();
