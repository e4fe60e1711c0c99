// What the targets that load whole documents share: quiet user-interface
// services, a limit on the paper, and a fresh document number for each run.
#pragma once

#include <cstdint>
#include <string>

#include "platform/UiServices.h"

// Warnings and progress go nowhere.
class QuietUi : public HeadlessUiServices {
public:
    void showWarningBox(const std::string&, uintptr_t) override {}
    void processMessages() override {}
};

// The merged pyramid of a paper costs 17 bytes a pixel; larger papers only
// slow the search down without reaching other code.
inline constexpr int64_t kMaxFuzzPaperPixels = 512 * 512;

inline int32_t fuzzDocumentNumber() {
    static int32_t n = 70000;
    return ++n;
}
