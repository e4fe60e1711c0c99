// Shared pieces of the filter dialog tests: a painted document seen through
// a window stand-in, a guard that puts the dialogs' remembered values back,
// and a clock the tests move by hand.
#pragma once

#include <array>
#include <vector>

#include "../filters/fltTestSupport.h"
#include "filterdlg/fltDlgParams.h"
#include "platform/Clock.h"

// Keeps every dialog's remembered values and puts them back afterwards;
// starts the test from the program-start values.
struct FltDlgMemoryGuard {
    std::array<SFltDlgMemory, fdCount> saved;
    SRadialBlurMemory radial;
    FltDlgMemoryGuard() {
        for (int32_t i = 0; i < fdCount; ++i) saved[size_t(i)] = fltDlgMemory(eFltDlg(i));
        radial = radialBlurMemory();
        resetFltDlgMemory();
    }
    ~FltDlgMemoryGuard() {
        for (int32_t i = 0; i < fdCount; ++i) fltDlgMemory(eFltDlg(i)) = saved[size_t(i)];
        radialBlurMemory() = radial;
    }
};

// The manual clock installed for the life of the object.
struct ManualClockScope {
    TManualClock clock{1000};
    IClock* prev;
    ManualClockScope() : prev(setClock(&clock)) {}
    ~ManualClockScope() { setClock(prev); }
};

// The layer's whole image, row by row.
inline std::vector<uint32_t> layerPixels(const FltDocument& d) {
    return pixelsOf(*d.layer().imageTC);
}

// What the routine makes of the whole layer of a fresh copy of the document.
inline std::vector<uint32_t> filteredReference(int32_t w, int32_t h, fptrFilter4 routine, const void* rec,
                                               int32_t size) {
    FltDocument ref(w, h);
    CFlt4Core core(&ref.win, ref.flow(), 0, routine, false);
    EXPECT_TRUE(core.CheckParams());
    EXPECT_TRUE(core.Filter(rec, size));
    return layerPixels(ref);
}
