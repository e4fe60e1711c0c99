// The whole document as one number, for tests that take it back and forth
// through undo and redo.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>

#include "document/Layer.h"
#include "document/LayerMngr.h"
#include "document/Paper.h"
#include "document/mask2.h"
#include "rulers/rulerMngr.h"

namespace doc_hash {

// The hash depends on the order of the calls as well as the values: each byte is xored into the
// running state, which is then multiplied modulo 2^64. Two documents compare equal only if they
// are fed in the same sequence.
struct Hasher {
    uint64_t h = 1469598103934665603ull;
    void add(uint64_t v) {
        // Bytes go in from the lowest up by shifting, so the result does not depend on the
        // machine's byte order: 0x0102 feeds 02, 01, then six zeros.
        for (int i = 0; i < 8; ++i) {
            h ^= (v >> (8 * i)) & 0xFF;
            h *= 1099511628211ull;
        }
    }
    void add(const std::string& s) {
        // The length goes first so that neighbouring strings cannot run together: "ab" then "c"
        // differs from "a" then "bc".
        add(s.size());
        for (unsigned char c : s) add(uint64_t(c));
    }
};

// Layer order, attributes and level-0 pixels, masks, the mask state, the
// rulers and the paper colour. Identifiers are left out: a step that
// exchanges a layer with its saved copy restores the content, not the
// object.
template <class RulerExtra> inline uint64_t documentHash(TPaper& P, RulerExtra rulerExtra) {
    Hasher H;
    H.add(P.canvasColor());
    H.add(uint64_t(P.isMaskVisible()) | uint64_t(P.isMaskEnabled()) << 1);
    CLayerMngr& lm = P.layers();
    H.add(uint64_t(lm.Count()));
    for (int32_t i = 0; i < lm.Count(); ++i) {
        const CLayerData& l = *lm.getLayer(i);
        H.add(l.title);
        // Widening through int64_t keeps the sign, so a position of -1 stays distinct from 1 and
        // from 0.
        for (int64_t v : {int64_t(l.FLayerType),
                          int64_t(l.Mode()),
                          int64_t(l.Opacity()),
                          int64_t(l.Visible()),
                          int64_t(l.MaskProtected()),
                          int64_t(l.FClipped),
                          int64_t(l.ditherEnable),
                          int64_t(l.dither),
                          int64_t(l.groupLevel),
                          int64_t(l.linkIndex),
                          int64_t(l.viewPos.x),
                          int64_t(l.viewPos.y),
                          int64_t(l.FSheetColor.SheetColor),
                          int64_t(l.FSheetColor.CustomSheetColor),
                          int64_t(l.FTextDstPos.x),
                          int64_t(l.FTextDstPos.y),
                          int64_t(l.FTextBox.x),
                          int64_t(l.FTextBox.y),
                          int64_t(l.FTextBox.w),
                          int64_t(l.FTextBox.h),
                          int64_t(l.index)})
            H.add(uint64_t(v));
        // A layer without an image adds its attributes only.
        if (l.imageTC) {
            const sSize s = l.imageTC->imageSize;
            // Width in the high half, height in the low: 2 x 3 and 3 x 2 images with the same run
            // of pixels hash differently.
            H.add(uint64_t(s.x) << 32 | uint32_t(s.y));
            for (int32_t y = 0; y < s.y; ++y)
                for (int32_t x = 0; x < s.x; ++x) H.add(l.imageTC->getColor(x, y));
        }
    }
    if (CMaskMngr* mm = P.masks()) {
        H.add(uint64_t(mm->getMaskCount()));
        H.add(uint64_t(int64_t(mm->curIndex)));
        for (int32_t i = 0; i < mm->getMaskCount(); ++i) {
            const CMaskData& m = *mm->getMask(i);
            H.add(m.title);
            // The uint32_t cast stops a negative y from spreading its sign over x: (-1, 2) gives
            // 0xFFFFFFFF00000002.
            H.add(uint64_t(int64_t(m.viewPos.x)) << 32 | uint32_t(m.viewPos.y));
            H.add(uint64_t(m.index));
            if (m.maskTC) {
                const sSize s = m.maskTC->imageSize;
                H.add(uint64_t(s.x) << 32 | uint32_t(s.y));
                for (int32_t y = 0; y < s.y; ++y)
                    for (int32_t x = 0; x < s.x; ++x) H.add(m.maskTC->getColor(x, y));
            }
        }
    }
    if (TRulerMngr* rm = P.rulers()) {
        H.add(uint64_t(rm->Count()));
        for (int32_t i = 0; i < rm->Count(); ++i) {
            const TRulerData& r = *rm->getRulerData(i);
            H.add(r.title());
            // The fields share one word, which keeps them apart while type and densities fit in
            // eight bits each. Type 1, density 2 and visible, with the rest 0, give 0x01000201.
            H.add(uint64_t(r.rulerType()) | uint64_t(r.dens()) << 8 | uint64_t(r.tmpDens()) << 16 |
                  uint64_t(r.visible()) << 24 | uint64_t(int64_t(r.idx())) << 32);
            // Runs once per ruler, after the common fields, and must add to H by reference to
            // count.
            rulerExtra(H, r);
        }
    }
    return H.h;
}

// Without anything of a ruler kind's own.
inline uint64_t documentHash(TPaper& P) {
    return documentHash(P, [](auto&, const TRulerData&) {});
}

// The change is undone and redone to the hashes before and after it, then
// undone again.
inline void expectRoundTrip(TPaper& P, const std::function<bool()>& change, const std::function<bool()>& undo,
                            const std::function<bool()>& redo) {
    const uint64_t before = documentHash(P);
    ASSERT_TRUE(change());
    const uint64_t after = documentHash(P);
    // Without a difference here the later comparisons would prove nothing.
    EXPECT_NE(before, after);
    // A failed ASSERT returns from this helper only; the calling test goes on.
    ASSERT_TRUE(undo());
    EXPECT_EQ(documentHash(P), before);
    ASSERT_TRUE(redo());
    EXPECT_EQ(documentHash(P), after);
    // The second undo shows that redo left a usable undo step, and leaves the document as it was
    // before the change.
    ASSERT_TRUE(undo());
    EXPECT_EQ(documentHash(P), before);
}

} // namespace doc_hash
