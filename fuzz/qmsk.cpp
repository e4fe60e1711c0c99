// The mask block reader over hostile bytes: a "QMSK" head, its header and
// name, and the runs after it, loaded into a mask list. A mask that loads
// must write back, load again and write the same bytes again.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>

#include "document/mask2.h"
#include "document/maskFile.h"
#include "image/vch.h"
#include "platform/Bytes.h"
#include "platform/Stream.h"

namespace {

int32_t loadOne(TStream& s, CMaskMngr& masks, int32_t version) {
    uint8_t head[8];
    if (!s.ReadBuffer(head, 8) || blockTagIs(head, QMSK_TAG) != BLK_OK) return BLK_BAD_TAG;
    return loadMaskFile(s, &masks, getLE32(head + 4), version, nullptr);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    for (int32_t version : {1, 2}) {
        CFixedMemStream s(static_cast<const void*>(data), int64_t(size));
        CMaskMngr masks(nullptr, sSize{100, 100});
        const int32_t before = masks.getMaskCount();
        const int32_t r = loadOne(s, masks, version);
        if (r != BLK_OK) {
            if (masks.getMaskCount() != before) __builtin_trap();
            continue;
        }
        const CMaskData* m = masks.getMask(masks.getMaskCount() - 1);
        TMemoryStream out;
        if (writeMaskFile(out, *m) != BLK_OK) __builtin_trap();
        out.Seek(0, soBeginning);
        CMaskMngr again(nullptr, sSize{100, 100});
        if (loadOne(out, again, 2) != BLK_OK) __builtin_trap();
        const CMaskData* n = again.getMask(again.getMaskCount() - 1);
        // The reloaded mask writes the same bytes: same title, geometry and
        // every tile.
        TMemoryStream out2;
        if (writeMaskFile(out2, *n) != BLK_OK || out2.Size() != out.Size() ||
            std::memcmp(out2.Memory(), out.Memory(), size_t(out.Size())) != 0)
            __builtin_trap();
    }
    return 0;
}
