// The native document reader over hostile bytes. A document that loads
// whole must save, load again and save to the same bytes.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "document/Paper.h"
#include "document/docHeader.h"
#include "document/qsiFile.h"
#include "document/readBudget.h"
#include "platform/Bytes.h"
#include "platform/Stream.h"

#include "fuzzPaper.h"

namespace {
// A small machine: a file that claims more memory than the read may take is
// refused within a few hundred megabytes, well inside the fuzzer's limit.
SMachineMemory fuzzMachine() {
    return {int64_t(256) << 20, 0};
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const TMachineMemoryFunc realMachine = setMachineMemoryFunc(&fuzzMachine);
    (void)realMachine;
    static QuietUi ui;
    setUiServices(&ui);
    if (size >= 20 && int64_t(int32_t(getLE32(data + 8))) * int32_t(getLE32(data + 12)) > kMaxFuzzPaperPixels)
        return 0;
    CFixedMemStream s(static_cast<const void*>(data), int64_t(size));
    TPaper paper(nullptr, fuzzDocumentNumber());
    int32_t blocks = -1;
    if (loadDocument(paper, s, "fuzz.qsi", &blocks) != BLK_OK || blocks != BLK_OK) return 0;
    TMemoryStream first;
    if (writeDocument(first, paper) != BLK_OK) return 0; // what it cannot store
    first.Seek(0, soBeginning);
    TPaper again(nullptr, fuzzDocumentNumber());
    if (loadDocument(again, first, "again.qsi", &blocks) != BLK_OK || blocks != BLK_OK) __builtin_trap();
    TMemoryStream second;
    if (writeDocument(second, again) != BLK_OK || second.Size() != first.Size()) __builtin_trap();
    for (int64_t i = 0; i < first.Size(); ++i)
        if (first.Memory()[i] != second.Memory()[i]) __builtin_trap();
    return 0;
}
