// Ruler lists for the tests: one ruler of every kind, and a comparison of two
// lists by everything a document stores of them.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "platform/Bytes.h"
#include "rulers/CircleRuler.h"
#include "rulers/ParallelRuler.h"
#include "rulers/Perspective.h"
#include "rulers/RadiantRuler.h"
#include "rulers/rulerMngr.h"

// A ruler list record ("QRLI") built by hand: its count and active index.
inline std::vector<uint8_t> rulerListRecord(int32_t count, int32_t active) {
    ByteWriter w;
    w.bytes("QRLI", 4);
    w.u32(16);
    w.s32(count);
    w.s32(active);
    w.zeros(8);
    return w.data();
}

template <class T> const T& rulerAs(const TRulerMngr& m, int i) {
    return dynamic_cast<const T&>(*m.getRulerData(i));
}

// Parallel, radial, ellipse, one-, two- and three-point perspective, in that
// order, laid out over r; the last one active.
inline void addEveryRulerKind(TRulerMngr& m, const sRect& r, bool initialRuler = false) {
    ASSERT_NE(m.createParallelRuler(initialRuler), nullptr);
    ASSERT_NE(m.createRadiantRuler(r, initialRuler), nullptr);
    ASSERT_NE(m.createCircleRuler(r, initialRuler), nullptr);
    ASSERT_NE(m.createOnePointPers(r, initialRuler), nullptr);
    ASSERT_NE(m.createTwoPointPers(r, initialRuler), nullptr);
    ASSERT_NE(m.createThreePointPers(r, initialRuler), nullptr);
}

// Same order, titles, kinds, densities, visibility, committed geometry and
// active index.
inline void expectSameRulers(const TRulerMngr& a, const TRulerMngr& b) {
    ASSERT_EQ(a.Count(), b.Count());
    EXPECT_EQ(a.activeIndex(), b.activeIndex());
    for (int i = 0; i < a.Count(); ++i) {
        SCOPED_TRACE(i);
        const TRulerData& x = *a.getRulerData(i);
        const TRulerData& y = *b.getRulerData(i);
        EXPECT_EQ(x.title(), y.title());
        EXPECT_EQ(x.rulerType(), y.rulerType());
        EXPECT_EQ(x.dens(), y.dens());
        EXPECT_EQ(x.visible(), y.visible());
        EXPECT_EQ(y.idx(), i);
        switch (x.rulerType()) {
        case typeRulerParallel:
            EXPECT_EQ(rulerAs<TParallelData>(a, i).rulerData(), rulerAs<TParallelData>(b, i).rulerData());
            break;
        case typeRulerRadiation:
            EXPECT_EQ(rulerAs<TRadiantData>(a, i).rulerData(), rulerAs<TRadiantData>(b, i).rulerData());
            break;
        case typeRulerCircle:
            EXPECT_EQ(rulerAs<TCircleRulerData>(a, i).rulerData(),
                      rulerAs<TCircleRulerData>(b, i).rulerData());
            break;
        default: {
            const auto& p = rulerAs<TPerspectiveData>(a, i);
            const auto& q = rulerAs<TPerspectiveData>(b, i);
            EXPECT_EQ(p.eyeLevel(), q.eyeLevel());
            EXPECT_EQ(p.vanishingPoints(), q.vanishingPoints());
            EXPECT_EQ(p.gridPoint(), q.gridPoint());
        }
        }
    }
}
