// Memory for what a running stroke keeps per tile (the merge's kept looks,
// the coverage a tile was coloured with). A large brush's stroke takes such
// blocks by the thousand: from the general heap each cost a search and a
// page fault on first touch, about as much as composing the tile. They come
// from the tile store instead, which hands back freed blocks and fills new
// memory in whole regions, and go back to it when the last holder lets go.
#pragma once

#include <algorithm>
#include <cstddef>
#include <memory>

#include "image/tileMemory.h"

// n zeroed (or undefined) elements; from the heap when the store does not
// serve the size.
template <class P> std::shared_ptr<P[]> takeKeptTileMemory(size_t n, bool zeroed) {
    if (void* m = allocTileMemory(n * sizeof(P))) {
        P* p = static_cast<P*>(m);
        if (zeroed) std::fill_n(p, n, P(0));
        try {
            return std::shared_ptr<P[]>(p, [](P* q) { freeTileMemory(q); });
        } catch (...) {
            freeTileMemory(p);
            throw;
        }
    }
    return std::shared_ptr<P[]>(zeroed ? new P[n]() : new P[n]);
}
