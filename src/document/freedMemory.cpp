#include "document/freedMemory.h"

#include <malloc.h>

#include "document/keptTileMemory.h"
#include "image/tileMemory.h"

SFreedMemory releaseFreedMemory() {
    SFreedMemory r;
    r.tileBytes = releaseFreeTileRegions();
    r.keptBytes = releaseFreeKeptSlabs();
    // The heap keeps up to a large bound of freed memory at its top for the
    // next bulk of tiles (see blocks.cpp) and never gives back free pages
    // inside it; the trim gives back the main heap's top and the free pages
    // inside every arena.
    r.heapTrimmed = malloc_trim(0) != 0;
    return r;
}
