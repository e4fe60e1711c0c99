/*
 * Estimates what a document's layers and masks will take in memory and keeps a running sum against
 * a per-document limit. The limit comes from the machine's figures and the paper size. A scope
 * object installs a budget for its thread, and chargeReadBudget then reaches it without the budget
 * being passed along. The cost functions only compute byte counts; their results count for nothing
 * until they are charged.
 */
#include "document/readBudget.h"

#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <limits>

#include "document/Layer.h"
#include "document/mask2.h"
#include "image/blocks.h"

namespace {

// A figure that cannot be read becomes 0. For the address limit that means none is set, but a
// physical size of 0 leaves a document no budget at all.
SMachineMemory realMachineMemory() {
    SMachineMemory m;
    const long pages = sysconf(_SC_PHYS_PAGES), page = sysconf(_SC_PAGE_SIZE);
    m.physical = pages > 0 && page > 0 ? int64_t(pages) * page : 0;
    rlimit rl{};
    if (getrlimit(RLIMIT_AS, &rl) == 0 && rl.rlim_cur != RLIM_INFINITY &&
        rl.rlim_cur < rlim_t(std::numeric_limits<int64_t>::max()))
        m.addressLimit = int64_t(rl.rlim_cur);
    return m;
}

TMachineMemoryFunc g_machineMemory = nullptr;
thread_local CReadBudget* tlsBudget = nullptr;
int64_t g_readWorkFloor = kReadWorkFloor;

// Beside its layers an open document keeps about this many paper-sized
// 32-bit images (merged image, flow image, view pyramid, undo backup).
constexpr int64_t kPaperImages = 4;
// 1 + 1/4 + 1/16 + ...: the reduced levels of a tile take a third more.
constexpr int64_t levelsCost(int64_t level0) {
    return level0 + level0 / 3;
}

// A grid this large comes from the system and costs memory row by row;
// a smaller one is allocated whole (blocks.cpp).
constexpr int64_t kMappedGridFrom = int64_t(64) << 10;
constexpr int64_t kPage = 4096;

// Every level is charged the full tile count of level 0. An image of 100 x 50 pixels with 32-pixel
// tiles has 4 x 2 = 8 records per level.
int64_t gridCost(int32_t w, int32_t h, int32_t tile, int32_t levels) {
    if (w <= 0 || h <= 0) return 0;
    const int64_t tiles = ((int64_t(w) + tile - 1) / tile) * ((int64_t(h) + tile - 1) / tile);
    return tiles * int64_t(sizeof(SBlockPack)) * levels;
}

} // namespace

SMachineMemory machineMemory() {
    return g_machineMemory ? g_machineMemory() : realMachineMemory();
}

TMachineMemoryFunc setMachineMemoryFunc(TMachineMemoryFunc fn) {
    const TMachineMemoryFunc prev = g_machineMemory;
    g_machineMemory = fn;
    return prev;
}

int64_t documentMachineShare(int32_t width, int32_t height, const SMachineMemory& m) {
    int64_t share = std::max<int64_t>(m.physical, 0) / 2;
    if (m.addressLimit > 0) share = std::min(share, m.addressLimit / 2);
    const int64_t paper = int64_t(std::max(width, 0)) * std::max(height, 0) * 4 * kPaperImages;
    return std::max<int64_t>(share - paper, 0);
}

// The paper's images come off both bounds before the smaller is taken. With 16 GiB and a 10000 x
// 10000 paper they need 1.6 GB, so the cap decides and about 2.69 GB remain.
int64_t documentReadBudget(int32_t width, int32_t height, const SMachineMemory& m) {
    const int64_t paper = int64_t(std::max(width, 0)) * std::max(height, 0) * 4 * kPaperImages;
    return std::max<int64_t>(std::min(documentMachineShare(width, height, m), kDocumentMemoryCap - paper), 0);
}

bool CReadBudget::charge(int64_t bytes) {
    // Comparing with what is left, instead of adding first, keeps a huge request from overflowing
    // the sum.
    if (bytes < 0 || bytes > m_limit - m_used) return false;
    m_used += bytes;
    return true;
}

CReadBudget* currentReadBudget() {
    return tlsBudget;
}

bool chargeReadBudget(int64_t bytes) {
    return !tlsBudget || tlsBudget->charge(bytes);
}

// Only a pointer is kept, so the budget must outlive the scope. Nested scopes must end in reverse
// order; charges made in an inner one do not count against the outer.
TReadBudgetScope::TReadBudgetScope(CReadBudget& budget) : m_prev(tlsBudget) {
    tlsBudget = &budget;
}

TReadBudgetScope::~TReadBudgetScope() {
    tlsBudget = m_prev;
}

int64_t layerGridCost(int32_t w, int32_t h) {
    return gridCost(w, h, 32, LAYER_MIPMAP_COUNT);
}

int64_t layerGridFixedCost(int32_t w, int32_t h) {
    if (w <= 0 || h <= 0) return 0;
    const int64_t down = (int64_t(h) + 31) / 32;
    const int64_t whole = layerGridCost(w, h) / LAYER_MIPMAP_COUNT;
    // Every level keeps one ready flag a row, and a small grid whole.
    return (down + (whole < kMappedGridFrom ? whole : 0)) * LAYER_MIPMAP_COUNT;
}

int64_t layerGridRowCost(int32_t w, int32_t h, int64_t rows) {
    if (w <= 0 || h <= 0 || rows <= 0) return 0;
    const int64_t across = (int64_t(w) + 31) / 32;
    // A grid below the threshold is already charged whole by layerGridFixedCost. Both functions
    // must use the same test, or its records would be counted twice or not at all.
    if (layerGridCost(w, h) / LAYER_MIPMAP_COUNT < kMappedGridFrom) return 0;
    // The rows' records, and the page their span may straddle into.
    return (rows * across * int64_t(sizeof(SBlockPack)) + kPage) * LAYER_MIPMAP_COUNT;
}

int64_t layerTileCost(int64_t tiles) {
    // One tile is 4096 bytes at level 0 and 5461 with its reduced levels.
    return levelsCost(std::max<int64_t>(tiles, 0) * 32 * 32 * 4);
}

int64_t maskGridCost(int32_t w, int32_t h) {
    return gridCost(w, h, MASK_TILE_SIZE, MASK_MIPMAP_COUNT);
}

int64_t maskTileCost(int64_t tiles) {
    return levelsCost(std::max<int64_t>(tiles, 0) * MASK_TILE_SIZE * MASK_TILE_SIZE);
}

int64_t documentWorkAllowance(int64_t fileBytes) {
    // Capped at 2^40 bytes, the product with kReadWorkPerByte is at most 2^56 and cannot overflow.
    const int64_t bytes = std::clamp<int64_t>(fileBytes, 0, int64_t(1) << 40);
    return g_readWorkFloor + bytes * kReadWorkPerByte;
}

int64_t setReadWorkFloor(int64_t floor) {
    const int64_t prev = g_readWorkFloor;
    g_readWorkFloor = std::max<int64_t>(floor, 0);
    return prev;
}
