// How much memory reading one document may claim. Each block of a file is
// checked alone against its own limits; a small file can still declare many
// large layers, masks or event segments whose sum no machine holds. The
// reader charges what each block will keep before it allocates and stops
// once the sum passes the budget.
#pragma once

#include <cstdint>

// What the machine offers: physical memory, and the address-space limit of
// the process (RLIMIT_AS), 0 when none is set.
struct SMachineMemory {
    int64_t physical = 0;
    int64_t addressLimit = 0;
};
// The machine's figures; a test installs its own with setMachineMemoryFunc.
SMachineMemory machineMemory();
using TMachineMemoryFunc = SMachineMemory (*)();
// Installs fn (nullptr: the real figures); returns the previous function,
// nullptr for the real one.
TMachineMemoryFunc setMachineMemoryFunc(TMachineMemoryFunc fn);

// The most one document may claim while it is read or replayed, whatever
// the machine: two hostile files open at once then stay far inside a 24 GiB
// machine, while a document of 10000 painted layers (its layers' records and
// tiles, a few hundred MiB) keeps most of it free.
inline constexpr int64_t kDocumentMemoryCap = int64_t(4) << 30;

// The bytes a document of width x height may take while it is read or
// replayed: kDocumentMemoryCap, or half of physical memory (and of the
// address-space limit when one is set) when that is less, less what the
// open document itself needs beside its layers (merged image, flow image,
// view pyramid). Never negative.
int64_t documentReadBudget(int32_t width, int32_t height, const SMachineMemory& m);
// The same share of the machine without kDocumentMemoryCap: what a document
// that grew by editing may hold in all, its paper's own images aside.
int64_t documentMachineShare(int32_t width, int32_t height, const SMachineMemory& m);

// A running sum checked against a limit.
class CReadBudget {
public:
    explicit CReadBudget(int64_t limit) : m_limit(limit) {}
    // Adds bytes; false (nothing added) when the sum would pass the limit.
    bool charge(int64_t bytes);
    int64_t used() const { return m_used; }
    int64_t limit() const { return m_limit; }

private:
    int64_t m_limit;
    int64_t m_used = 0;
};

// The budget of the read running on this thread; readers that run without
// one (a block read alone, the clipboard) are charged nothing.
CReadBudget* currentReadBudget();
// Charges the current budget; true when there is none.
bool chargeReadBudget(int64_t bytes);
// Installs a budget for the lifetime of the scope, the previous one after.
class TReadBudgetScope {
public:
    explicit TReadBudgetScope(CReadBudget& budget);
    ~TReadBudgetScope();
    TReadBudgetScope(const TReadBudgetScope&) = delete;
    TReadBudgetScope& operator=(const TReadBudgetScope&) = delete;

private:
    CReadBudget* m_prev;
};

// Memory a layer image of w x h pixels keeps before any pixel is written
// (the tile records of every level), and a stored tile of 32 x 32 pixels
// once written (its level-0 memory and the reduced levels above it).
int64_t layerGridCost(int32_t w, int32_t h);
int64_t layerTileCost(int64_t tiles);
// A layer's grid split into what it takes at once and what each row of
// tiles takes once a tile of it is written: a large grid holds records
// (system pages) only for its written rows, so a document of many mostly
// empty layers is charged what it keeps rather than layerGridCost apiece.
int64_t layerGridFixedCost(int32_t w, int32_t h);
int64_t layerGridRowCost(int32_t w, int32_t h, int64_t rows);
// The same for an 8-bit mask of 64 x 64 tiles.
int64_t maskGridCost(int32_t w, int32_t h);
int64_t maskTileCost(int64_t tiles);

// Pixels the merges of a document just read may composite: a few bytes can
// declare many huge layers that each show over the whole paper (an older
// mask mode's layer is opaque without a pixel stored), and every merge then
// composites each of them. Layers with stored pixels bring their own
// allowance with their bytes; a layer that shows nothing costs nothing.
// The floor lets any file show 20 layers of 10000 x 10000.
inline constexpr int64_t kReadWorkFloor = int64_t(1) << 31;
inline constexpr int64_t kReadWorkPerByte = int64_t(1) << 16;
int64_t documentWorkAllowance(int64_t fileBytes);
// Replaces the floor (a test's small documents); returns the previous one.
int64_t setReadWorkFloor(int64_t floor);
