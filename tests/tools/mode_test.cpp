/*
 * Checks the tables that relate tool kinds, tool details, sub kinds, paint modes and input modes,
 * by running mappings against their inverses and against rows written out by hand. A sub kind
 * splits into an input mode and a sub code, and the code has a meaning only together with its
 * mode. Loops count in int and cast to uint8_t, which also lets a test pass values past the end of
 * an enum. Such values must give a none value, an empty name or false. Mappings with an out
 * parameter return whether they apply, so tests fill it beforehand to see that a refusal leaves it
 * alone.
 */
#include "tools/mode.h"

#include <gtest/gtest.h>

#include <set>

#include "paint/modedef2.h"

// Every sub kind's (input mode, sub code) pair leads back to it, except the
// transforms, which no temporary switch may enter.
TEST(ModeTables, SubKindPairsLeadBack) {
    int back = 0;
    for (int k = 0; k < TOOL_SUB_KIND_COUNT; ++k) {
        const eSYSMODE m = toolSubKindToSysMode(uint8_t(k));
        const int32_t code = toolSubKindToSubCode(uint8_t(k));
        // The sub code comes back as int32_t but is looked up as a byte, so a code has to fit in 0
        // to 255 to survive the round trip.
        const uint8_t r = sysModeToToolSubKind(m, uint8_t(code));
        const bool transform =
            k == tskTransformSelection || k == tskTransformLayer || k == tskTransformSelectionWithLayer;
        if (transform) {
            EXPECT_EQ(r, TOOL_SUB_KIND_NONE) << k;
        } else {
            EXPECT_EQ(r, k) << k;
            ++back;
        }
    }
    // Counts the kinds that are not transforms, whether or not their check passed. With the three
    // transforms that makes 35 sub kinds, so adding one to the enum fails here until the number is
    // raised.
    EXPECT_EQ(back, 32);
}

TEST(ModeTables, SysModeOfSubKinds) {
    struct Row {
        TToolSubKind k;
        eSYSMODE m;
        // Plain int32_t because the codes come from different enums. The same number recurs under
        // several modes: 2 is the pen size under SYSMODE_GRABBER, the ellipse under SYSMODE_FILL
        // and the seed fill under SYSMODE_SINGLE.
        int32_t code;
    };
    // A sample of the sub kinds, not the full list. It includes a transform, since the way from
    // sub kind to mode works for those too and only the way back is refused.
    const Row rows[] = {
        {tskDrawLocus, SYSMODE_PAINT, 0},
        {tskDrawLine, SYSMODE_DRAW, DRAWMODE_LINE},
        {tskDrawCurve, SYSMODE_DRAW, DRAWMODE_CURVE},
        {tskDrawMultiLine, SYSMODE_DRAW, DRAWMODE_POLYLINE},
        {tskDrawPolygon, SYSMODE_DRAW, DRAWMODE_POLYGON},
        {tskChangePenSize, SYSMODE_GRABBER, 2},
        {tskGradient, SYSMODE_DRAG, DRAGMODE_GRADATION},
        {tskFillEllipse, SYSMODE_FILL, 2},
        {tskFillLasso, SYSMODE_FILL, 3},
        {tskSeedFill, SYSMODE_SINGLE, 2},
        {tskSeedErase, SYSMODE_SINGLE, 4},
        {tskSelectPolygon, SYSMODE_SELECT, 1},
        {tskSelectDragMove, SYSMODE_DRAG, DRAGMODE_MOVE_SELECT},
        {tskTransformSelectionWithLayer, SYSMODE_DRAG, DRAGMODE_TRANSFORM_SELECT_WITH_LAYER},
        {tskMagicWand, SYSMODE_SINGLE, 3},
        {tskLayerDragMoveWithSelection, SYSMODE_DRAG, DRAGMODE_MOVE_LAYERSELECT},
        {tskSelectText, SYSMODE_TEXT, 1},
        {tskRuler, SYSMODE_RULER, 0},
        {tskTrim, SYSMODE_DRAG, DRAGMODE_CROP},
        {tskSpuitForeground, SYSMODE_SPUIT, 0},
        {tskGrabberRotation, SYSMODE_GRABBER, 1},
        {tskZoomOut, SYSMODE_ZOOM, 1},
    };
    for (const Row& r : rows) {
        EXPECT_EQ(toolSubKindToSysMode(r.k), r.m) << int(r.k);
        EXPECT_EQ(toolSubKindToSubCode(r.k), r.code) << int(r.k);
    }
    // One past the last sub kind gives the out-of-range mode, which the reverse lookup in turn
    // answers with none.
    EXPECT_EQ(toolSubKindToSysMode(TOOL_SUB_KIND_COUNT), SYSMODE_MAX_NUM);
}

TEST(ModeTables, PairsWithoutSubKind) {
    // The single-click codes in use start at 2 (seed fill 2, magic wand 3, seed erase 4), so 0 and
    // 1 must not be taken for a sub kind.
    EXPECT_EQ(sysModeToToolSubKind(SYSMODE_SINGLE, 0), TOOL_SUB_KIND_NONE);
    EXPECT_EQ(sysModeToToolSubKind(SYSMODE_SINGLE, 1), TOOL_SUB_KIND_NONE);
    EXPECT_EQ(sysModeToToolSubKind(SYSMODE_DRAG, 1), TOOL_SUB_KIND_NONE);
    EXPECT_EQ(sysModeToToolSubKind(SYSMODE_ZOOM, 2), TOOL_SUB_KIND_NONE);
    // With a mode out of range, no sub code may produce a match, so the whole byte range is tried
    // both right at the limit and well beyond it.
    for (int c = 0; c < 256; ++c) {
        EXPECT_EQ(sysModeToToolSubKind(SYSMODE_MAX_NUM, uint8_t(c)), TOOL_SUB_KIND_NONE);
        EXPECT_EQ(sysModeToToolSubKind(200, uint8_t(c)), TOOL_SUB_KIND_NONE);
    }
}

TEST(ModeTables, PaintModesAndTools) {
    // Starts from a real mode, so that a refused call which wrote to it would show.
    TPaintMode pm = pmDodge4;
    EXPECT_FALSE(toolDetailToPaintMode(pm, tdSeedEraser));
    EXPECT_EQ(pm, pmDodge4); // untouched
    EXPECT_FALSE(toolDetailToPaintMode(pm, tdZoom));
    EXPECT_FALSE(toolDetailToPaintMode(pm, TOOL_DETAIL_COUNT));
    ASSERT_TRUE(toolDetailToPaintMode(pm, tdBlur3));
    EXPECT_EQ(pm, pmBlur3);
    // Two blur modes lead to the same tool, so going from mode to tool and back can change the
    // mode: pmBlur1 gives tdBlur3, which gives pmBlur3. The loop below therefore starts from the
    // tools, where the round trip is exact.
    EXPECT_EQ(paintModeToToolDetail(pmBlur1), tdBlur3);
    EXPECT_EQ(paintModeToToolDetail(pmBlur3), tdBlur3);
    // Every painting tool and its mode are each other's inverse; 21 of them.
    int painting = 0;
    for (int d = 0; d < TOOL_DETAIL_COUNT; ++d) {
        // Left unset on purpose: it is read only after the mapping has returned true and filled
        // it.
        TPaintMode m;
        if (!toolDetailToPaintMode(m, uint8_t(d))) continue;
        ++painting;
        EXPECT_EQ(paintModeToToolDetail(m), d) << d;
        EXPECT_EQ(toolDetailToToolSubKind(uint8_t(d)), tskDrawLocus) << d;
    }
    // Guards the loop itself, which would pass without checking anything if the mapping refused
    // every tool.
    EXPECT_EQ(painting, 21);
}

TEST(ModeTables, Names) {
    EXPECT_EQ(toolNameOf(tdWaterColor4), "透明水彩 - 4互換");
    EXPECT_EQ(toolNameOf(tdPencil3), "鉛筆 - 3互換");
    EXPECT_EQ(toolNameOf(tdLayerMoveWithSelection), "レイヤー移動(選択範囲追随)");
    // The two grabber tools share one name, so a name cannot serve as a key to find its tool.
    EXPECT_EQ(toolNameOf(tdGrabberRotation), toolNameOf(tdGrabberPosition));
    EXPECT_EQ(toolNameOf(TOOL_DETAIL_COUNT), "");
    EXPECT_EQ(subPaintModeName(spmDrawLocus), "フリーハンド");
    EXPECT_EQ(subPaintModeName(spmDrawPolygon), "多角形描画");
    EXPECT_EQ(subPaintModeName(7), "");
    // Names are unique but for the two grabbers.
    std::set<std::string> names;
    for (int d = 0; d < TOOL_DETAIL_COUNT; ++d) names.insert(toolNameOf(uint8_t(d)));
    // One less than the number of tools, for the shared grabber name. A second pair with equal
    // names would make the set smaller still.
    EXPECT_EQ(names.size(), size_t(TOOL_DETAIL_COUNT - 1));
}

TEST(ModeTables, KindsAndInitialDetails) {
    const std::pair<TToolKind, TToolDetail> initial[] = {
        {tkPencil, tdPencil5},
        {tkEraser, tdEraser5},
        {tkWaterColor, tdWaterColor5},
        {tkAirBrush, tdAirBrush5},
        {tkBlurFinger, tdBlur4},
        {tkBurnDodge, tdBurn4},
        {tkFillFigure, tdFillRectangle},
        {tkFillGradient, tdSeedFill},
        {tkSelect, tdSelectRectangle},
        {tkMagicWand, tdMagicWand},
        {tkLayerMove, tdLayerMove},
        {tkText, tdFillText},
        {tkRuler, tdRuler},
        {tkTrim, tdTrim},
        {tkSpuit, tdSpuit},
        {tkGrabber, tdGrabberPosition},
        {tkZoom, tdZoom},
    };
    // Checks both directions: a kind opens with this detail, and the detail belongs to that kind.
    // The second is many to one, as the three details after the loop show, none of which is its
    // kind's initial one.
    for (const auto& [k, d] : initial) {
        EXPECT_EQ(initialToolDetail(k), d) << int(k);
        EXPECT_EQ(toolDetailToToolKind(d), k) << int(d);
    }
    EXPECT_EQ(toolDetailToToolKind(tdSeedEraser), tkEraser);
    EXPECT_EQ(toolDetailToToolKind(tdSpread4), tkBlurFinger);
    EXPECT_EQ(toolDetailToToolKind(tdLayerMoveWithSelection), tkLayerMove);
    // Tool opacity: every painting, fill and text-drawing tool, nothing else.
    for (int d = 0; d < TOOL_DETAIL_COUNT; ++d)
        EXPECT_EQ(toolDetailHasDensity(uint8_t(d)), d <= tdGradient || d == tdFillText) << d;
    // The seed eraser belongs to the eraser kind but has its own sub kind instead of freehand
    // drawing. Zoom and the colour picker have several sub kinds, and these lines fix which one
    // they start with.
    EXPECT_EQ(toolDetailToToolSubKind(tdSeedEraser), tskSeedErase);
    EXPECT_EQ(toolDetailToToolSubKind(tdZoom), tskZoomIn);
    EXPECT_EQ(toolDetailToToolSubKind(tdSpuit), tskSpuitForeground);
    // Sub paint modes and the first sub kinds share their numbers, so reordering either enum alone
    // breaks this.
    for (int m = 0; m < SUB_PAINT_MODE_COUNT; ++m) EXPECT_EQ(subPaintModeToToolSubKind(uint8_t(m)), m);
}

TEST(ModeTables, EditingModes) {
    // The exceptions are listed, not the editing modes, so a mode added to the enum is expected to
    // count as editing unless it is named here.
    for (int m = 0; m < SYSMODE_MAX_NUM; ++m)
        EXPECT_EQ(isEditingSysMode(uint8_t(m)),
                  m != SYSMODE_ZOOM && m != SYSMODE_SPUIT && m != SYSMODE_GRABBER)
            << m;
}

// Each narrower mapping answers exactly for the sub kinds of its mode, with
// the sub code, and leaves the out value alone for the rest.
TEST(ModeTables, NarrowMappings) {
    // Runs one past the last sub kind on purpose. Its mode is SYSMODE_MAX_NUM, which matches none
    // of the modes below, so every mapping has to refuse it.
    for (int k = 0; k <= TOOL_SUB_KIND_COUNT; ++k) {
        const eSYSMODE m = toolSubKindToSysMode(uint8_t(k));
        const int32_t code = toolSubKindToSubCode(uint8_t(k));
        // No valid draw mode equals the limit, so finding it afterwards proves that nothing was
        // written. The drag mode below works the same way.
        eDRAWMODE dm = DRAWMODE_MAX_NUM;
        EXPECT_EQ(toolSubKindToDrawMode(dm, uint8_t(k)), m == SYSMODE_DRAW) << k;
        EXPECT_EQ(int(dm), m == SYSMODE_DRAW ? code : int(DRAWMODE_MAX_NUM)) << k;
        eDRAGMODE gm = DRAGMODE_MAX_NUM;
        EXPECT_EQ(toolSubKindToDragMode(gm, uint8_t(k)), m == SYSMODE_DRAG) << k;
        EXPECT_EQ(int(gm), m == SYSMODE_DRAG ? code : int(DRAGMODE_MAX_NUM)) << k;
        using Fn = bool (*)(int32_t&, uint8_t);
        // These four share a signature with an int32_t out value and can go through one loop. The
        // draw and drag mappings write their own enum types and are called separately above.
        const std::pair<Fn, eSYSMODE> codes[] = {{toolSubKindToFillShape, SYSMODE_FILL},
                                                 {toolSubKindToSelectShape, SYSMODE_SELECT},
                                                 {toolSubKindToSingleMode, SYSMODE_SINGLE},
                                                 {toolSubKindToGrabberMode, SYSMODE_GRABBER}};
        for (const auto& [fn, mode] : codes) {
            // -7 is no sub code. For tskFillEllipse the fill mapping returns true and writes 2,
            // while the other three return false and leave -7.
            int32_t c = -7;
            EXPECT_EQ(fn(c, uint8_t(k)), m == mode) << k;
            EXPECT_EQ(c, m == mode ? code : -7) << k;
        }
    }
    int32_t c = -1;
    ASSERT_TRUE(toolSubKindToGrabberMode(c, tskChangePenSize));
    // Ties the named constant to the table: the row for tskChangePenSize in SysModeOfSubKinds
    // expects code 2, so the constant has to be 2 as well.
    EXPECT_EQ(c, GRABBER_PEN_SIZE);
}
