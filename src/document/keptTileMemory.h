// Memory for what a running stroke keeps per tile (the merge's kept looks,
// the coverage a tile was coloured with). A large brush's stroke takes such
// blocks by the thousand: from the general heap each cost a search among
// its freed blocks and a page fault on first touch, about as much as
// composing the tile. Here blocks of one size are cut from slabs taken from
// the system with their pages made at once, and a block let go goes on a
// list of its size and is handed out again first, so that later strokes
// reuse what earlier ones took. The slabs are small, and a thread of the
// store's own makes and touches a few ahead of need, so that a step seldom
// waits for one. Letting a block go gives nothing back to the system; only
// releaseFreeKeptSlabs, called when a document goes, does.
//
// Threads: any thread may take and let go of blocks.
#pragma once

#include <algorithm>
#include <cstddef>
#include <memory>

// A block of bytes bytes (a multiple of 64, at most kKeptBlockLargest), or
// nullptr when none is left. The contents are undefined.
void* takeKeptBlock(size_t bytes);
// Gives back a block takeKeptBlock gave for that size.
void giveKeptBlock(void* p, size_t bytes);

inline constexpr size_t kKeptBlockLargest = size_t(16) << 10;

// Gives every slab none of whose blocks is taken back to the system (its
// blocks leave the lists) and returns the bytes it gave. Costs a sort of
// the blocks let go: for when a document has gone, never inside a stroke.
size_t releaseFreeKeptSlabs();
// Bytes of the slabs the blocks are cut from (not those made ahead).
size_t keptSlabBytes();

// The slabs waiting made and touched for the blocks to come, once the thread
// that makes them has caught up with what was taken (it starts with the
// first slab taken). For tests and benchmarks.
size_t keptSlabsReadyWhenFilled();

// n zeroed (or undefined) elements, let go to the store when the last holder
// lets go; from the heap when the store does not serve the size.
template <class P> std::shared_ptr<P[]> takeKeptTileMemory(size_t n, bool zeroed) {
    const size_t bytes = n * sizeof(P);
    void* m = bytes % 64 == 0 && bytes <= kKeptBlockLargest ? takeKeptBlock(bytes) : nullptr;
    if (!m) return std::shared_ptr<P[]>(zeroed ? new P[n]() : new P[n]);
    P* p = static_cast<P*>(m);
    if (zeroed) std::fill_n(p, n, P(0));
    try {
        return std::shared_ptr<P[]>(p, [bytes](P* q) { giveKeptBlock(q, bytes); });
    } catch (...) {
        giveKeptBlock(p, bytes);
        throw;
    }
}
