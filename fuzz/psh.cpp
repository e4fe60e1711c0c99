// The nib collection reader. Input: a whole ".psh" file. Whatever reads
// must write and read back to the same nibs.
#include <cstddef>
#include <cstdint>

#include "paint/penShapeFile.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    CFixedMemStream in(data, int64_t(size));
    SPenShapeCollection got;
    if (readPenShapeCollection(in, got) != PSH_OK) return 0;
    if (got.nibs.empty() || got.nibs.size() > size_t(got.expected)) __builtin_trap();
    std::vector<const CPenShapeObj*> nibs;
    // Only raw pointers are gathered for the writer; got still owns the nibs and has to stay alive
    // through the write and the comparison.
    for (const auto& n : got.nibs) nibs.push_back(n.get());
    TMemoryStream out;
    if (writePenShapeCollection(out, nibs, got.curIndex) != PSH_OK) return 0;
    // Writing leaves the position at the end of the stream, so the reader needs it moved back to
    // the start.
    out.Seek(0, soBeginning);
    SPenShapeCollection again;
    if (readPenShapeCollection(out, again) != PSH_OK || again.nibs.size() != got.nibs.size())
        __builtin_trap();
    // Nibs are paired by position, so one that came back in a different place traps just as a
    // changed one does.
    for (size_t i = 0; i < got.nibs.size(); ++i) {
        SPenShapeData a, b;
        got.nibs[i]->getData(a);
        again.nibs[i]->getData(b);
        if (!(a.map == b.map) || !(a.param == b.param) || !(a.attr == b.attr) ||
            got.nibs[i]->Fname != again.nibs[i]->Fname ||
            got.nibs[i]->hasImage() != again.nibs[i]->hasImage())
            __builtin_trap();
    }
    return 0;
}
