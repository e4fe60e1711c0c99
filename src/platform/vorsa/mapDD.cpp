// The 32-bit integer map: open addressing with linear probing in a table of
// a power-of-two size, at most three quarters full. Removal shifts the
// following entries of the probe run back, so there are no tombstones and a
// lookup stops at the first empty slot. An iteration position is a slot
// index + 1, which is why changing the map ends an iteration.
#include <algorithm>
#include <cstdlib>
#include <new>
#include <vector>

#include "platform/vorsa/vorsa.h"

struct VDllMapDD {
    struct Slot {
        uint32_t key;
        uint32_t value;
        bool used;
    };
    std::vector<Slot> slots; // size is 0 or a power of two
    uint32_t count = 0;
};

namespace {

inline uint32_t hashKey(uint32_t k) {
    // A multiplicative mix: serial numbers and offsets, the usual keys, are
    // sequential and would otherwise crowd one probe run.
    k ^= k >> 16;
    k *= 0x7FEB352Du;
    k ^= k >> 15;
    k *= 0x846CA68Bu;
    k ^= k >> 16;
    return k;
}

constexpr uint32_t kMaxSlots = 1u << 30;

bool rehash(VDllMapDD& m, size_t newSize) {
    std::vector<VDllMapDD::Slot> fresh;
    try {
        fresh.assign(newSize, VDllMapDD::Slot{0, 0, false});
    } catch (const std::bad_alloc&) {
        return false;
    }
    const size_t mask = newSize - 1;
    for (const auto& s : m.slots) {
        if (!s.used) continue;
        size_t i = hashKey(s.key) & mask;
        while (fresh[i].used) i = (i + 1) & mask;
        fresh[i] = s;
    }
    m.slots.swap(fresh);
    return true;
}

// Slot index of key, or -1.
int64_t findSlot(const VDllMapDD& m, uint32_t key) {
    if (m.slots.empty()) return -1;
    const size_t mask = m.slots.size() - 1;
    for (size_t i = hashKey(key) & mask;; i = (i + 1) & mask) {
        if (!m.slots[i].used) return -1;
        if (m.slots[i].key == key) return static_cast<int64_t>(i);
    }
}

size_t tableSizeFor(uint64_t entries) {
    size_t n = 16;
    while (n < kMaxSlots && n * 3 < entries * 4) n *= 2;
    return n;
}

} // namespace

VDllErr mapDDCreate(HMAPDD* handle, uint32_t initialSize) {
    if (!handle) return VDLLERR_PARAM;
    *handle = nullptr;
    auto* m = new (std::nothrow) VDllMapDD;
    if (!m) return VDLLERR_NO_MEMORY;
    // Room for the announced number of entries without growing, within reason.
    if (!rehash(*m, tableSizeFor(std::min<uint32_t>(initialSize, 1u << 24)))) {
        delete m;
        return VDLLERR_NO_MEMORY;
    }
    *handle = m;
    return VDLLERR_NOTHING;
}

VDllErr mapDDDestroy(HMAPDD handle) {
    if (!handle) return VDLLERR_HANDLE;
    delete handle;
    return VDLLERR_NOTHING;
}

VDllErr mapDDIsValid(HMAPDD handle) {
    return handle && !handle->slots.empty() ? VDLLERR_NOTHING : VDLLERR_HANDLE;
}

VDllErr mapDDRemoveAll(HMAPDD handle) {
    if (!handle) return VDLLERR_HANDLE;
    for (auto& s : handle->slots) s.used = false;
    handle->count = 0;
    return VDLLERR_NOTHING;
}

int32_t mapDDLookup(HMAPDD handle, uint32_t key, uint32_t* value) {
    if (!handle) return 0;
    const int64_t i = findSlot(*handle, key);
    if (i < 0) return 0;
    if (value) *value = handle->slots[static_cast<size_t>(i)].value;
    return 1;
}

VDllErr mapDDSetAt(HMAPDD handle, uint32_t key, uint32_t value) {
    if (!handle) return VDLLERR_HANDLE;
    VDllMapDD& m = *handle;
    const int64_t at = findSlot(m, key);
    if (at >= 0) {
        m.slots[static_cast<size_t>(at)].value = value;
        return VDLLERR_NOTHING;
    }
    if ((uint64_t(m.count) + 1) * 4 > uint64_t(m.slots.size()) * 3) {
        if (m.slots.size() >= kMaxSlots) return VDLLERR_RANGE;
        if (!rehash(m, m.slots.empty() ? 16 : m.slots.size() * 2)) return VDLLERR_NO_MEMORY;
    }
    const size_t mask = m.slots.size() - 1;
    size_t i = hashKey(key) & mask;
    while (m.slots[i].used) i = (i + 1) & mask;
    m.slots[i] = {key, value, true};
    ++m.count;
    return VDLLERR_NOTHING;
}

VDllErr mapDDRemoveKey(HMAPDD handle, uint32_t key) {
    if (!handle) return VDLLERR_HANDLE;
    VDllMapDD& m = *handle;
    const int64_t at = findSlot(m, key);
    if (at < 0) return VDLLERR_NO_DATA;
    const size_t mask = m.slots.size() - 1;
    size_t hole = static_cast<size_t>(at);
    // Pull back every later entry of the run whose home slot does not lie
    // cyclically in (hole, j], so that no lookup meets a gap before its key.
    for (size_t j = (hole + 1) & mask; m.slots[j].used; j = (j + 1) & mask) {
        const size_t home = hashKey(m.slots[j].key) & mask;
        const bool homeBetween = hole <= j ? (hole < home && home <= j) : (hole < home || home <= j);
        if (homeBetween) continue;
        m.slots[hole] = m.slots[j];
        hole = j;
    }
    m.slots[hole].used = false;
    --m.count;
    return VDLLERR_NOTHING;
}

VDllErr mapDDGetCount(HMAPDD handle, uint32_t* count) {
    if (!handle) return VDLLERR_HANDLE;
    if (!count) return VDLLERR_PARAM;
    *count = handle->count;
    return VDLLERR_NOTHING;
}

namespace {

VDllMapPos nextUsedFrom(const VDllMapDD& m, size_t i) {
    for (; i < m.slots.size(); ++i)
        if (m.slots[i].used) return static_cast<VDllMapPos>(i + 1);
    return 0;
}

} // namespace

VDllMapPos mapDDGetStartPosition(HMAPDD handle) {
    if (!handle || handle->count == 0) return 0;
    return nextUsedFrom(*handle, 0);
}

VDllErr mapDDGetNextAssoc(HMAPDD handle, VDllMapPos* position, uint32_t* key, uint32_t* value) {
    if (!handle) return VDLLERR_HANDLE;
    if (!position || !key || !value) return VDLLERR_PARAM;
    const VDllMapPos pos = *position;
    if (pos == 0 || pos > handle->slots.size() || !handle->slots[pos - 1].used) return VDLLERR_RANGE;
    const auto& s = handle->slots[pos - 1];
    *key = s.key;
    *value = s.value;
    *position = nextUsedFrom(*handle, pos);
    return VDLLERR_NOTHING;
}
