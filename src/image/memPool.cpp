/*
 * Hands out equal-sized blocks from address space that mmap reserves without access and mprotect
 * opens as blocks are first taken. A returned block keeps its pages and waits in a disused list,
 * which is used up, oldest first, before new memory is opened. Regions go back to the system only
 * all together, after which every block pointer is dead.
 */
#include "image/memPool.h"

#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>

namespace {

// With unit 4096, 5000 becomes 8192 and 8192 stays; a unit of 0 leaves v as it is.
size_t roundUp(size_t v, size_t unit) {
    return unit ? (v + unit - 1) / unit * unit : v;
}

} // namespace

TMemoryPool::TMemoryPool() {
    long page = sysconf(_SC_PAGESIZE);
    FPageSize = page > 0 ? uint32_t(page) : 4096u;
    // Address space is handed out page by page here; there is no coarser
    // reservation grain.
    FAllocationGuranularity = FPageSize;
}

TMemoryPool::TMemoryPool(size_t size, size_t commitUnit) : TMemoryPool() {
    // Set before reserving, because ReserveMemory sizes the block lists from it.
    FCommitUnitSize = commitUnit;
    ReserveMemory(roundUp(size, FAllocationGuranularity));
}

TMemoryPool::~TMemoryPool() {
    ReleaseAllBlock();
}

void* TMemoryPool::ReserveMemory(size_t size) {
    if (size == 0) return nullptr;
    void* p = mmap(nullptr, size, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
    if (p == MAP_FAILED) return nullptr;
    FReservedList.push_back({p, size});
    FReservedSize += size;
    if (FCommitUnitSize) {
        size_t blocks = FReservedSize / FCommitUnitSize;
        FCommittedList.reserve(blocks / kBlocksPerList + 1);
        FDisusedList.reserve(blocks);
    }
    // New blocks now come from this region alone; blocks already taken from earlier regions stay
    // valid.
    FRemainingSize = size;
    FNextCommit = static_cast<uint8_t*>(p);
    return p;
}

void* TMemoryPool::takeBlock(void* block) {
    // DecommitBlock leaves gaps in earlier lists, so the first list with room is filled before
    // another is added.
    auto it = std::find_if(FCommittedList.begin(), FCommittedList.end(),
                           [](const std::vector<void*>& l) { return l.size() < kBlocksPerList; });
    if (it == FCommittedList.end()) {
        FCommittedList.emplace_back();
        FCommittedList.back().reserve(kBlocksPerList);
        it = FCommittedList.end() - 1;
    }
    it->push_back(block);
    return block;
}

void* TMemoryPool::CommitBlock() {
    if (!FDisusedList.empty()) {
        void* block = FDisusedList.front();
        FDisusedList.erase(FDisusedList.begin());
        return takeBlock(block);
    }
    if (FCommitUnitSize == 0 || !FNextCommit || FRemainingSize < FCommitUnitSize) return nullptr;
    // The unit need not be a whole number of pages: commit every page the
    // block touches. A neighbour sharing a page was committed already.
    auto start = reinterpret_cast<uintptr_t>(FNextCommit);
    // With 4096-byte pages and a unit of 6000, the block at offset 6000 opens 4096 to 12288.
    uintptr_t first = start / FPageSize * FPageSize;
    uintptr_t end = roundUp(start + FCommitUnitSize, FPageSize);
    if (mprotect(reinterpret_cast<void*>(first), end - first, PROT_READ | PROT_WRITE) != 0) return nullptr;
    void* block = FNextCommit;
    FNextCommit += FCommitUnitSize;
    FRemainingSize -= FCommitUnitSize;
    return takeBlock(block);
}

void* TMemoryPool::CommitBlock(size_t size) {
    // The size is that of a new region, not of the block, and matters only when neither a disused
    // block nor enough room is left.
    if (FDisusedList.empty() && FCommitUnitSize && FRemainingSize < FCommitUnitSize) {
        if (!ReserveMemory(size)) return nullptr;
    }
    return CommitBlock();
}

bool TMemoryPool::DecommitBlock(void* block) {
    for (auto& list : FCommittedList) {
        auto it = std::find(list.begin(), list.end(), block);
        if (it == list.end()) continue;
        // Matched by exact start address, so a block already returned gives false. Its contents
        // stay, and a reused block is not zeroed.
        list.erase(it);
        FDisusedList.push_back(block);
        return true;
    }
    return false;
}

size_t TMemoryPool::GetCommitSize() const {
    size_t blocks = FDisusedList.size();
    for (const auto& list : FCommittedList) blocks += list.size();
    return blocks * FCommitUnitSize;
}

bool TMemoryPool::ReleaseAllBlock() {
    bool ok = true;
    // munmap stands before ok so that one failure does not skip the remaining regions.
    for (const SRegion& r : FReservedList) ok = munmap(r.base, r.size) == 0 && ok;
    FReservedList.clear();
    // The blocks lived in the released regions; handing one out again would
    // give the caller unmapped memory.
    FCommittedList.clear();
    FDisusedList.clear();
    FNextCommit = nullptr;
    FReservedSize = 0;
    FRemainingSize = 0;
    return ok;
}
