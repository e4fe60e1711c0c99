// The shortcut bindings file ("keyConfig.qsl", XML) read from memory. The
// reader must end on any bytes, and a file it calls unreadable must add no
// binding. It is Qt code: this one target links QtCore (fuzz/CMakeLists.txt).
#include <cstddef>
#include <cstdint>

#include "app/shortCutFile.h"
#include "app/shortCutManager.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > (1u << 20)) return 0;
    CShortCutMngr list;
    const int32_t code = ReadShortCutXmlData(data, size, list);
    if (code != SHORTCUT_FILE_OK && code != SHORTCUT_FILE_BAD_ENTRY && code != SHORTCUT_FILE_UNREADABLE)
        __builtin_trap();
    if (code == SHORTCUT_FILE_UNREADABLE && list.count() != 0) __builtin_trap();
    return 0;
}
