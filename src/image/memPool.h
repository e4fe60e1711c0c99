// Fixed-size blocks carved from reserved address space.
//
// A region is reserved up front without backing memory; blocks of one commit
// unit are made usable one after another as they are asked for. A block given
// back stays usable and is handed out again before new address space is
// touched. Nothing is returned to the system until ReleaseAllBlock or the
// destructor, which invalidate every block at once.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

class TMemoryPool {
public:
    // No region; granularity and page size are read from the system.
    TMemoryPool();
    // Reserves size bytes (rounded up to the allocation granularity) for
    // blocks of commitUnit bytes.
    TMemoryPool(size_t size, size_t commitUnit);
    virtual ~TMemoryPool();
    TMemoryPool(const TMemoryPool&) = delete;
    TMemoryPool& operator=(const TMemoryPool&) = delete;

    // Reserves size bytes of address space and makes it the region new blocks
    // come from (what remains of the previous region is left unused). Returns
    // the region, or nullptr when refused.
    void* ReserveMemory(size_t size);
    // A block given back earlier, else the next unit of the region; nullptr
    // when the region is used up or the memory cannot be committed.
    void* CommitBlock();
    // The same, but reserves a new region of size bytes when the current one
    // is used up.
    void* CommitBlock(size_t size);
    // Takes a block back for reuse (its memory stays usable); false when the
    // block is not one handed out and still in use.
    bool DecommitBlock(void* block);
    // Bytes of every block committed so far, in use or given back.
    size_t GetCommitSize() const;
    // Returns every region to the system; all blocks become invalid. True
    // when every release succeeded.
    bool ReleaseAllBlock();

    size_t commitUnitSize() const { return FCommitUnitSize; }
    size_t reservedSize() const { return FReservedSize; }
    size_t remainingSize() const { return FRemainingSize; }

private:
    struct SRegion {
        void* base;
        size_t size;
    };
    static constexpr size_t kBlocksPerList = 1024;

    void* takeBlock(void* block);

    std::vector<SRegion> FReservedList;
    std::vector<std::vector<void*>> FCommittedList;
    std::vector<void*> FDisusedList;
    uint8_t* FNextCommit = nullptr;
    size_t FReservedSize = 0;
    size_t FCommitUnitSize = 0;
    size_t FRemainingSize = 0;
    uint32_t FAllocationGuranularity = 0;
    uint32_t FPageSize = 0;
};
