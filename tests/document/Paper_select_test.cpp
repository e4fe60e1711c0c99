// The selection events: the combine mode from the keys, figure selections in
// each combine mode against a naive mask, undo and redo of them, and the
// mask-list commands with what they record.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Paper_selfillSupport.h"

namespace {

// Runs the selection commands as the user interface would and checks mask bytes, recorded packets
// and undo steps together. A test starts with picture, which sets up a fresh paper, and gives the
// mask an image through setMaskRect or a select command. The command then runs with its last
// argument asking for recording, and maskBytes is compared with a mask computed by combine and
// inRect or with a plain fill. The constants are the Windows virtual key codes for Shift, Control
// and Alt, used to fake held keys.
constexpr int32_t kVkShift = 0x10, kVkControl = 0x11, kVkMenu = 0x12;

class PaperSelect : public SelFillTest {};

// Every key combination under both shortcut styles.
TEST_F(PaperSelect, CombineModeFromTheKeys) {
    picture(16, 12);
    // Without a mask image the keys do not matter.
    ui.ui.pressKey(kVkShift);
    // Shift is held here and would mean matAdd if the mask had an image.
    EXPECT_EQ(P->getMaskAddType(), matNew);
    ui.ui.releaseKey(kVkShift);
    // From here on the mask has an image, so the key states count.
    setMaskRect({2, 2, 6, 6});

    struct SCase {
        bool shift, ctrl, alt;
        eMaskAddType current, old;
    };
    // The eight rows cover the three keys completely. In the current style Shift adds, Alt
    // subtracts, both together intersect and Control changes nothing; in the old style Control
    // takes the part of Alt, and Alt changes nothing.
    const SCase cases[] = {
        {false, false, false, matNew, matNew}, {true, false, false, matAdd, matAdd},
        {false, true, false, matNew, matSub},  {false, false, true, matSub, matNew},
        {true, true, false, matAdd, matAnd},   {true, false, true, matAnd, matAdd},
        {false, true, true, matSub, matSub},   {true, true, true, matAnd, matAnd},
    };
    for (const SCase& c : cases)
        for (bool old : {false, true}) {
            host.oldShortCut = old;
            // Keys pressed for the previous row would otherwise still count as held.
            ui.ui.keyStates.clear();
            if (c.shift) ui.ui.pressKey(kVkShift);
            if (c.ctrl) ui.ui.pressKey(kVkControl);
            if (c.alt) ui.ui.pressKey(kVkMenu);
            EXPECT_EQ(P->getMaskAddType(), old ? c.old : c.current)
                << "shift " << c.shift << " ctrl " << c.ctrl << " alt " << c.alt << " old " << old;
        }
    // A toggled key that is not held counts as up.
    ui.ui.keyStates.clear();
    // The loop leaves the old style on, where a held Shift gives matAdd. The value 1 sets just the
    // low toggle bit of a Windows key state, not the high bit that means held.
    ui.ui.keyStates[kVkShift] = 1;
    EXPECT_EQ(P->getMaskAddType(), matNew);
}

// The naive combination of two all-or-nothing masks.
uint8_t combine(eMaskAddType mode, bool a, bool b) {
    // a is the mask from before the command and b the new figure; matNew is the one mode that
    // ignores a.
    switch (mode) {
    case matNew:
        return b ? 255 : 0;
    case matAdd:
        return a || b ? 255 : 0;
    case matSub:
        return a && !b ? 255 : 0;
    case matAnd:
        return a && b ? 255 : 0;
    }
    return 0;
}

bool inRect(const sRect& r, int32_t x, int32_t y) {
    // The far edges are exclusive, so {12, 10, 30, 25} ends with pixel (29, 24).
    return x >= r.x0 && y >= r.y0 && x < r.x1 && y < r.y1;
}

TEST_F(PaperSelect, RectangleInEachCombineModeUndoAndRedo) {
    const int32_t W = 40, H = 30;
    const sRect A{4, 5, 20, 18};
    // Corners are pixels that are filled: (12, 10) .. (29, 24) inclusive.
    const sRect B{12, 10, 30, 25};
    for (eMaskAddType mode : {matNew, matAdd, matSub, matAnd}) {
        SCOPED_TRACE(int(mode));
        picture(W, H);
        setMaskRect(A);
        const std::vector<uint8_t> before = maskBytes();
        ASSERT_TRUE(P->eventSelectRect(nullptr, 0, sFPos{12.0f, 10.0f}, sFPos{29.0f, 24.0f}, mode, true));
        std::vector<uint8_t> want;
        // Pixel (15, 12) lies in both rectangles and is cleared by matSub alone; (5, 6) lies only
        // in A and survives matAdd and matSub.
        for (int32_t y = 0; y < H; ++y)
            for (int32_t x = 0; x < W; ++x) want.push_back(combine(mode, inRect(A, x, y), inRect(B, x, y)));
        const std::vector<uint8_t> after = maskBytes();
        EXPECT_EQ(after, want);
        EXPECT_TRUE(P->isMaskEnabled());
        EXPECT_TRUE(P->isMaskVisible());
        ASSERT_EQ(rec.packets.size(), 1u);
        // The packet holds the combine mode and the two corners as passed in, not the exclusive
        // rectangle B.
        EXPECT_EQ(rec.packets[0], "select 16 0 0 " + std::to_string(int(mode)) + " 0 (12, 10) (29, 24)");
        // The flow alpha is left clear for the next operation.
        sRect r;
        EXPECT_FALSE(P->getActiveFlow()->m_alpha->findRect(r));
        // The stroke keeps its opacity.
        EXPECT_FLOAT_EQ(stroke.getOpaque(), 1.0f);

        ASSERT_TRUE(undo());
        EXPECT_EQ(maskBytes(), before);
        ASSERT_TRUE(redo());
        EXPECT_EQ(maskBytes(), after);
        // A second undo shows that the redo left a step that can be taken back again.
        ASSERT_TRUE(undo());
        EXPECT_EQ(maskBytes(), before);
    }
}

TEST_F(PaperSelect, PolygonAndEllipseAgreeWithTheRectangleTheyDescribe) {
    picture(32, 24);
    // An axis-aligned polygon over whole pixels covers exactly its pixels.
    const sFPos square[4] = {{3.0f, 4.0f}, {13.0f, 4.0f}, {13.0f, 12.0f}, {3.0f, 12.0f}};
    // Polygon points lie on pixel edges, so x from 3 to 13 covers columns 3 to 12. The corners of
    // eventSelectRect are pixels themselves and would include column 13.
    ASSERT_TRUE(P->eventSelectPolygon(nullptr, 0, square, 4, matNew, false, true));
    std::vector<uint8_t> want;
    for (int32_t y = 0; y < 24; ++y)
        for (int32_t x = 0; x < 32; ++x) want.push_back(inRect({3, 4, 13, 12}, x, y) ? 255 : 0);
    EXPECT_EQ(maskBytes(), want);
    EXPECT_EQ(rec.packets.back(), "select 28 0 0 0 0 (3, 4) (13, 4) (13, 12) (3, 12)");

    // An ellipse selection stays inside its box and covers its centre.
    ASSERT_TRUE(
        P->eventSelectEllipse(nullptr, 0, 1, sFPos{4.0f, 4.0f}, sFPos{20.0f, 16.0f}, matNew, true, true));
    const std::vector<uint8_t> e = maskBytes();
    // Row 10, column 12 is the middle of the box from (4, 4) to (20, 16).
    EXPECT_EQ(e[size_t(10 * 32 + 12)], 255);
    for (int32_t y = 0; y < 24; ++y)
        for (int32_t x = 0; x < 32; ++x)
            if (!inRect({4, 4, 21, 17}, x, y)) {
                // matNew also has to drop the polygon selected before, whose column 3 lies outside
                // this box.
                EXPECT_EQ(e[size_t(y * 32 + x)], 0) << x << "," << y;
            }
    EXPECT_EQ(rec.packets.back(), "select 27 0 0 0 1 (4, 4) (20, 16)");
}

TEST_F(PaperSelect, AFigureOutsideTheLayerChangesNothing) {
    picture(20, 20);
    setMaskRect({1, 1, 5, 5});
    const std::vector<uint8_t> before = maskBytes();
    // The rectangle misses the 20 x 20 layer altogether, and the next call names a layer that does
    // not exist.
    EXPECT_FALSE(P->eventSelectRect(nullptr, 0, sFPos{30.0f, 30.0f}, sFPos{40.0f, 40.0f}, matNew, true));
    EXPECT_FALSE(P->eventSelectRect(nullptr, 5, sFPos{1.0f, 1.0f}, sFPos{4.0f, 4.0f}, matNew, true));
    EXPECT_EQ(maskBytes(), before);
    EXPECT_TRUE(rec.packets.empty());
    EXPECT_EQ(P->undoMngr()->getUndoCnt(), 0);
    // The cursor came back.
    EXPECT_EQ(ui.ui.cursor, IDC_ARROW_ID);
}

TEST_F(PaperSelect, SelectAllDeleteAndInvert) {
    picture(24, 16);
    ASSERT_TRUE(P->eventSelectAll(nullptr, 0, true));
    EXPECT_EQ(maskBytes(), std::vector<uint8_t>(24 * 16, 255));
    ASSERT_TRUE(P->eventSelectInvert(nullptr, 0, true));
    EXPECT_EQ(maskBytes(), std::vector<uint8_t>(24 * 16, 0));
    ASSERT_TRUE(P->eventSelectDelete(nullptr, 0, true));
    // Deleting removes the mask image itself. The inverted mask was zero throughout but still an
    // image, which is why the first delete succeeds and the second is refused.
    EXPECT_FALSE(P->hasActiveMaskImage());
    EXPECT_FALSE(P->eventSelectDelete(nullptr, 0, true)) << "nothing to delete";
    // Three packets for four calls: the refused delete leaves none.
    EXPECT_EQ(rec.packets, (std::vector<std::string>{"mask 20 0 0 0 0", "mask 3 0 0 0 0", "mask 1 0 0 0 0"}));
    ASSERT_TRUE(undo());
    EXPECT_EQ(maskBytes(), std::vector<uint8_t>(24 * 16, 0));
    ASSERT_TRUE(undo());
    EXPECT_EQ(maskBytes(), std::vector<uint8_t>(24 * 16, 255));
}

// Deleting the selection without recording keeps the history, unless the
// deletion is being replayed.
TEST_F(PaperSelect, DeleteWithoutRecordingKeepsTheHistory) {
    picture(24, 16);
    ASSERT_TRUE(P->eventSelectAll(nullptr, 0, true));
    ASSERT_EQ(P->undoMngr()->getUndoCnt(), 1);
    // The last argument turns recording off, so the step of the select-all stays in the undo list.
    ASSERT_TRUE(P->eventSelectDelete(nullptr, 0, false));
    EXPECT_EQ(P->undoMngr()->getUndoCnt(), 1);

    ASSERT_TRUE(P->eventSelectAll(nullptr, 0, true));
    CEventMngr& r = *P->recorder();
    const eEvStat kept = r.curStatus;
    // While the recorder plays, the same unrecorded delete empties the undo list. The old status
    // is put back before the check.
    r.curStatus = esPlaying;
    ASSERT_TRUE(P->eventSelectDelete(nullptr, 0, false));
    r.curStatus = kept;
    EXPECT_EQ(P->undoMngr()->getUndoCnt(), 0);
}

TEST_F(PaperSelect, MaskListCommandsRecordAndUndo) {
    picture(16, 16);
    setMaskRect({0, 0, 4, 4});
    // Indexes shift as masks are added and moved, so the first mask is remembered by its ID.
    const int32_t firstID = masks().getMask(0)->uniqueID;

    ASSERT_TRUE(P->eventSelectInsert(nullptr, 0, -1, true));
    EXPECT_EQ(P->getMaskCount(), 2);
    // The inserted mask lands above the active one and becomes active itself.
    EXPECT_EQ(P->getActiveMaskIndex(), 1);
    ASSERT_TRUE(P->eventSelectDuplicate(nullptr, 0, 0, true));
    EXPECT_EQ(P->getMaskCount(), 3);
    EXPECT_EQ(P->getActiveMaskIndex(), 0);
    // This takes mask 0 to place 2, and the active index follows the moved mask.
    ASSERT_TRUE(P->eventSelectMove(nullptr, 0, 2, 0, true));
    EXPECT_EQ(P->getActiveMaskIndex(), 2);
    // Index -1 means the active mask; the packet names it as 2.
    ASSERT_TRUE(P->eventSelectName(nullptr, 0, -1, "moved", true));
    EXPECT_EQ(masks().getMask(2)->title, "moved");
    ASSERT_TRUE(P->eventSelectActivate(nullptr, 0, 1, true));
    EXPECT_FALSE(P->eventSelectActivate(nullptr, 0, 7, true));
    ASSERT_TRUE(P->eventSelectBind(nullptr, 0, 1, 2, matAdd, true));
    ASSERT_TRUE(P->eventSelectRemove(nullptr, 0, 0, true));
    EXPECT_EQ(P->getMaskCount(), 2);
    EXPECT_EQ(rec.packets, (std::vector<std::string>{"mask 0 0 1 0 0", "mask 4 0 0 0 0", "mask 7 0 0 2 0",
                                                     "mask name 0 2 moved", "mask 5 0 1 0 0",
                                                     "mask 9 0 2 1 1", "mask 2 0 0 0 0"}));
    // Seven commands succeeded and recorded, so seven undo steps lead back to the start. The
    // refused activation of mask 7 added neither packet nor step.
    for (int i = 0; i < 7; ++i) ASSERT_TRUE(undo()) << i;
    EXPECT_EQ(P->getMaskCount(), 1);
    EXPECT_EQ(masks().getMask(0)->uniqueID, firstID);
    EXPECT_EQ(maskBytes()[0], 255);
    EXPECT_EQ(maskBytes()[5 * 16 + 5], 0);
}

TEST_F(PaperSelect, RefusedListCommandsRecordNothing) {
    picture(16, 16);
    EXPECT_FALSE(P->eventSelectRemove(nullptr, 0, -1, true)) << "the only mask stays";
    EXPECT_EQ(P->getMaskCount(), 1);
    EXPECT_FALSE(P->eventMoveActiveMask(3, 4, true)) << "no image";
    setMaskRect({0, 0, 4, 4});
    EXPECT_FALSE(P->eventMoveActiveMask(0, 0, true));
    // Source and target are the same place, so there is nothing to move.
    EXPECT_FALSE(P->eventSelectMove(nullptr, 0, 0, 0, true));
    EXPECT_TRUE(rec.packets.empty());

    ASSERT_TRUE(P->eventMoveActiveMask(3, 2, true));
    // Moved by (3, 2), the corner pixel (0, 0) of the selection now shows at (3, 2), and (2, 2)
    // lies just left of it.
    EXPECT_EQ(P->getViewMaskValue(3, 2, 0), 255);
    EXPECT_EQ(P->getViewMaskValue(2, 2, 0), 0);
    EXPECT_EQ(rec.packets.back(), "mask 8 0 0 3 2");
    ASSERT_TRUE(undo());
    EXPECT_EQ(P->getViewMaskValue(0, 0, 0), 255);
}

TEST_F(PaperSelect, TheMaskSwitchesWithoutAnActiveMaskFailAndRecordNothing) {
    picture(16, 16);
    // eventSelectRemove refuses to take the last mask, so the test empties the list through the
    // manager. The mask is held in only until it goes back, and chkCurIndex brings the current
    // index in line with the empty list.
    CMaskMngr::MaskPtr only = masks().removeAt(0);
    masks().chkCurIndex();
    ASSERT_FALSE(P->hasActiveMask());
    const size_t packets = rec.packets.size();
    EXPECT_FALSE(P->eventMaskVisible(true, true));
    EXPECT_FALSE(P->eventMaskEnable(true, true));
    EXPECT_EQ(rec.packets.size(), packets);
    EXPECT_EQ(P->undoMngr()->getUndoCnt(), 0);
    EXPECT_FALSE(P->isMaskVisible());
    masks().insertAt(0, std::move(only));
    masks().setCurIndex(0);

    // With a mask the answer is success, whichever way the switch goes.
    EXPECT_TRUE(P->eventMaskVisible(false, true));
    EXPECT_EQ(rec.packets.back(), "mask 13 0 0 0 0");
    EXPECT_TRUE(P->eventMaskEnable(true, true));
    // Switching on is recorded as 65536 in the last value, against 0 for the switch-off above.
    EXPECT_EQ(rec.packets.back(), "mask 14 0 0 0 65536");
    ASSERT_TRUE(undo());
    EXPECT_FALSE(P->isMaskEnabled());
}

} // namespace
