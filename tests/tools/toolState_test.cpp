// The palette's tool state without a window: which detail a key keeps when
// several share it, which detail a repeated choice cycles to, the paint level
// a painting tool asks for, and the cursor tables.
#include "tools/toolState.h"

#include <gtest/gtest.h>

#include <map>

namespace {

// Bindings as a table: detail -> key, and the cycle of details.
struct KeyMap : IToolKeyMap {
    std::map<TToolDetail, uint16_t> keys;
    std::map<TToolDetail, TToolDetail> next;
    // Returns 0 for a detail without a binding, so a test need list only the keys it cares about.
    uint16_t keyOfToolDetail(TToolDetail d) const override {
        const auto it = keys.find(d);
        return it == keys.end() ? 0 : it->second;
    }
    // A detail without an entry follows itself, which makes a cycle of one: repeating the choice
    // changes nothing.
    TToolDetail nextToolDetail(TToolKind, TToolDetail d) const override {
        const auto it = next.find(d);
        return it == next.end() ? d : it->second;
    }
};

TEST(ToolState, StartsOnTheFourthGenerationPencilWithEachKindsFirstDetail) {
    const TToolState st;
    EXPECT_EQ(st.FToolMode, tdPencil4) << "so that the first choice of the fifth differs";
    EXPECT_EQ(st.FLastTool[ssNib], tkPencil);
    EXPECT_EQ(st.FLastTool[ssTail], tkEraser);
    // The index is a bool, so the array holds two remembered tools, and they start out different.
    EXPECT_EQ(st.FLastPlayTool[false], tkPencil);
    EXPECT_EQ(st.FLastPlayTool[true], tkGrabber);
    for (int32_t k = 0; k < TOOL_KIND_COUNT; ++k)
        EXPECT_EQ(st.FLastTools[size_t(k)], initialToolDetail(uint8_t(k))) << k;
    EXPECT_TRUE(st.FPalStat.empty());
}

TEST(ToolState, ASharedKeyKeepsTheLastDetailInOrdinalOrderUnlessOneIsCurrent) {
    KeyMap keys;
    // The order of this list has no effect, since the map sorts by detail. What decides between
    // the three is the order in which setLastTools goes through them.
    for (TToolDetail d : {tdPencil5, tdPencil4, tdPencil3}) keys.keys[d] = 'A';
    keys.keys[tdGrabberPosition] = keys.keys[tdGrabberRotation] = 'H';
    keys.keys[tdZoom] = '1'; // a digit has no slot
    // The eraser is not bound to A, so that row shows the default, tdPencil3. In the other rows
    // the current tool is itself on A and must be kept, even where a later detail shares the key.
    struct Case {
        TToolDetail current, wantA;
    } cases[] = {
        {tdEraser5, tdPencil3},
        {tdPencil5, tdPencil5},
        {tdPencil4, tdPencil4},
        {tdPencil3, tdPencil3},
    };
    for (const Case& c : cases) {
        // A fresh state for each row, so that no key slot filled by the row before can supply the
        // answer.
        TToolState st;
        // Must come before setLastTools, which looks at the current tool to settle a shared key.
        st.FToolMode = c.current;
        setLastTools(st, keys);
        TToolDetail d{};
        ASSERT_TRUE(st.keyDetail('A', d));
        EXPECT_EQ(d, c.wantA) << int(c.current);
        ASSERT_TRUE(st.keyDetail('H', d));
        // Neither grabber is current in any row, so this is the slot's default and not a kept
        // choice.
        EXPECT_EQ(d, tdGrabberPosition) << "the grabber's key gets the position grabber";
        EXPECT_FALSE(st.keyDetail('1', d));
    }
}

TEST(ToolState, ARepeatedChoiceCyclesOnlyForTheKindInUseAndNotDuringAChange) {
    KeyMap keys;
    keys.next[tdSelectRectangle] = tdSelectEllipse;
    keys.next[tdMagicWand] = tdPencil5; // fixed entries win over the bindings
    keys.next[tdGrabberRotation] = tdZoom;
    TToolState st;
    setNextDetails(st, keys);
    EXPECT_EQ(st.FNextDetails[tdSelectRectangle], tdSelectEllipse);
    // The map sends the wand to the pencil, yet the wand stays on itself. Likewise the rotation
    // grabber goes to the position grabber and not to the zoom entered above.
    EXPECT_EQ(st.FNextDetails[tdMagicWand], tdMagicWand);
    EXPECT_EQ(st.FNextDetails[tdGrabberPosition], tdGrabberPosition);
    EXPECT_EQ(st.FNextDetails[tdGrabberRotation], tdGrabberPosition);
    EXPECT_EQ(st.FNextDetails[tdZoom], tdZoom);

    st.FToolMode = tdSelectRectangle;
    // toolOfKind cycles only when the kind asked for is the one in use, so both the current detail
    // and the nib's last kind are set to the selection.
    st.FLastTool[ssNib] = tkSelect;
    struct Case {
        TToolKind kind;
        bool cycle, busy;
        TToolDetail want;
    } cases[] = {
        {tkSelect, false, false, tdSelectRectangle},
        {tkSelect, true, false, tdSelectEllipse},
        {tkSelect, true, true, tdSelectRectangle},
        {tkPencil, true, false, tdPencil5},
    };
    for (const Case& c : cases) {
        // Marks a tool change in progress for this row alone. The exclude below clears it again,
        // so that the pencil row is not held back by it.
        if (c.busy) st.FPalStat.include(psToolModeUpdate);
        // The pencil row asks for a cycle as well, but the pencil is not in use, so it gets its
        // remembered detail.
        EXPECT_EQ(toolOfKind(st, c.kind, c.cycle), c.want) << int(c.kind) << c.cycle << c.busy;
        st.FPalStat.exclude(psToolModeUpdate);
    }
    // A key brings back its own detail, the kind's own before any choice.
    TToolDetail d{};
    // setLastTools has not been run on this state, so M has no detail stored and the answer comes
    // from the kind.
    ASSERT_TRUE(toolOfKey(st, 'M', tkSelect, false, d));
    EXPECT_EQ(d, tdSelectRectangle);
    EXPECT_FALSE(toolOfKey(st, 0x70, tkSelect, false, d)) << "a function key has no slot";
}

TEST(ToolState, PaintingToolsAskForTheLevelOfTheirGeneration) {
    struct Case {
        TToolDetail d;
        bool paints;
        ePaintLevel level;
    } cases[] = {
        {tdPencil3, true, PAINT_LEVEL_Qs2},
        {tdEraser3, true, PAINT_LEVEL_Qs2},
        {tdBlur3, true, PAINT_LEVEL_Qs2},
        {tdPencil4, true, PAINT_LEVEL_Qs4},
        {tdSpread4, true, PAINT_LEVEL_Qs4},
        {tdDodge4, true, PAINT_LEVEL_Qs4},
        {tdPencil5, true, PAINT_LEVEL_Qs5},
        {tdAirBrush5, true, PAINT_LEVEL_Qs5},
        {tdSeedEraser, false, PAINT_LEVEL_Qs1},
        {tdFillRectangle, false, PAINT_LEVEL_Qs1},
        {tdGrabberPosition, false, PAINT_LEVEL_Qs1},
    };
    for (const Case& c : cases) {
        // Starts at the level that the rows without painting expect, so those rows also show that
        // a false return leaves no other level behind.
        ePaintLevel level = PAINT_LEVEL_Qs1;
        EXPECT_EQ(paintLevelOfTool(c.d, level), c.paints) << int(c.d);
        EXPECT_EQ(level, c.level) << int(c.d);
    }
}

TEST(ToolState, CursorTablesFollowTheChosenKind) {
    // The first flag asks for the precision cursor and the second for a cursor file. With neither,
    // the cursor goes by the kind of brush, so the third and fifth pencils share number 12.
    const TBrushCursors normal = brushCursorTable(false, false);
    EXPECT_EQ(normal[pmPencil5], 12);
    EXPECT_EQ(normal[pmPencil3], 12);
    EXPECT_EQ(normal[pmEraser4], 13);
    EXPECT_EQ(normal[pmWaterColor5], 14);
    EXPECT_EQ(normal[pmAirBrush5], 15);
    EXPECT_EQ(normal[pmBlur1], 16);
    EXPECT_EQ(normal[pmFingerTip3], 17);
    EXPECT_EQ(normal[pmSpread4], 18);
    EXPECT_EQ(normal[pmBurn3], 19);
    EXPECT_EQ(normal[pmDodge4], 20);
    for (int16_t id : brushCursorTable(true, true)) EXPECT_EQ(id, 34) << "precision wins over a cursor file";
    for (int16_t id : brushCursorTable(false, true)) EXPECT_EQ(id, kUserCursorSlot);

    const TToolCursors tools = toolCursorTable(false), fine = toolCursorTable(true);
    // Precision replaces only part of this table. Where both columns agree, as for the pen-size
    // drag or the zooms, the cursor stays the same in precision mode.
    struct Case {
        TToolSubKind k;
        int16_t normal, precision;
    } cases[] = {
        {tskDrawLocus, 5, 34},        {tskChangePenSize, 5, 5},     {tskSeedFill, 21, 34},
        {tskSeedErase, 13, 34},       {tskMagicWand, 22, 34},       {tskLayerDragMove, 26, 26},
        {tskFillText, 27, 27},        {tskRuler, 54, 54},           {tskTrim, 5, 34},
        {tskSpuitForeground, 28, 34}, {tskGrabberRotation, 31, 31}, {tskZoomIn, 32, 32},
        {tskZoomOut, 33, 33},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(tools[c.k], c.normal) << int(c.k);
        EXPECT_EQ(fine[c.k], c.precision) << int(c.k);
    }
}

} // namespace
