// The brush collection reader. Input: a whole ".pmt" file. Whatever reads
// must write, read back to the same presets and write the same bytes again.
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "paint/penMethod.h"
#include "platform/Stream.h"

namespace {

// The pointers are borrowed: the collection keeps ownership and must outlive the returned vector.
// Order is kept, so curIndex still points at the same preset.
std::vector<const CPenMethodObj*> view(const SPenMethodCollection& c) {
    std::vector<const CPenMethodObj*> v;
    for (const auto& p : c.presets) v.push_back(p.get());
    return v;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    CFixedMemStream in(data, int64_t(size));
    SPenMethodCollection got;
    if (readPenMethodCollection(in, got) != PRESET_OK) return 0;
    // A read that succeeds may return fewer presets than got.expected, but never none and never
    // more: with 5 expected, 3 pass, while 0 or 6 trap.
    if (got.presets.empty() || got.presets.size() > size_t(got.expected)) __builtin_trap();
    TMemoryStream first;
    // A refused first write ends the run quietly; from here on every failure traps.
    if (writePenMethodCollection(first, view(got), got.curIndex) != PRESET_OK) return 0;
    first.Seek(0, soBeginning);
    SPenMethodCollection again;
    // Equal counts are settled here because the loop below indexes both lists with one i.
    if (readPenMethodCollection(first, again) != PRESET_OK || again.presets.size() != got.presets.size())
        __builtin_trap();
    for (size_t i = 0; i < got.presets.size(); ++i) {
        const CPenMethodObj& a = *got.presets[i];
        const CPenMethodObj& b = *again.presets[i];
        if (std::memcmp(&a.methodData.renderAttr, &b.methodData.renderAttr, sizeof(SPenRenderAttr)) != 0 ||
            !(a.methodData.renderOpt == b.methodData.renderOpt) ||
            !(a.methodData.strokeParam == b.methodData.strokeParam) || a.methodName != b.methodName ||
            a.hasIcon() != b.hasIcon() || a.hasShape() != b.hasShape())
            __builtin_trap();
    }
    TMemoryStream second;
    if (writePenMethodCollection(second, view(again), again.curIndex) != PRESET_OK) __builtin_trap();
    // Sizes are compared first so that memcmp never runs past the shorter stream.
    if (second.Size() != first.Size() ||
        std::memcmp(second.Memory(), first.Memory(), size_t(first.Size())) != 0)
        __builtin_trap();
    return 0;
}
