// The palette's key rules without a window: the modifier-key table of both
// schemes, the tool-shift bits and the brush size curves.
#include "tools/toolKeys.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

// The tables and calls below fill this by position, so the order of the four flags is part of
// every row: {false, true, false, true} is Ctrl+Space. A reordering would change what the rows
// mean without a compile error.
struct Keys {
    bool alt, ctrl, shift, space;
};

// Builds a query with a window present, because the rule refuses the hand and the eyedropper
// without one. Fields not assigned here, such as textEditorOpen or playing, keep the defaults of
// SSysModeQuery, and a test sets them on the returned copy.
SSysModeQuery query(Keys k, bool old, eSYSMODE mode = SYSMODE_PAINT, int32_t sub = 0) {
    SSysModeQuery q;
    q.alt = k.alt;
    q.ctrl = k.ctrl;
    q.shift = k.shift;
    q.space = k.space;
    q.oldScheme = old;
    q.mode = mode;
    q.subCode = sub;
    q.windowSet = true;
    return q;
}

// Each row is run on its own through checkSysModeRule. Several rows come in pairs with the same
// keys and a different scheme, such as Shift alone, which gives nothing in one and the eyedropper
// in the other.
TEST(CheckSysModeRule, OneTableForBothSchemes) {
    constexpr int kNone = -1;
    struct Case {
        const char* what;
        Keys keys;
        bool old;
        eSYSMODE cur;
        bool moveWithCtrl;
        // Held as an int, not as eSYSMODE, so that the column can carry kNone beside the real
        // modes.
        int expectMode; // kNone: no temporary mode
        int32_t expectSub;
    } cases[] = {
        {"ctrl+space zooms in", {false, true, false, true}, false, SYSMODE_PAINT, false, SYSMODE_ZOOM, 0},
        {"ctrl+alt+space zooms out", {true, true, false, true}, false, SYSMODE_PAINT, false, SYSMODE_ZOOM, 1},
        {"old: ctrl+space zooms in", {false, true, false, true}, true, SYSMODE_PAINT, false, SYSMODE_ZOOM, 0},
        {"space is the hand", {false, false, false, true}, false, SYSMODE_PAINT, false, SYSMODE_GRABBER, 0},
        {"old: space is the hand",
         {false, false, false, true},
         true,
         SYSMODE_PAINT,
         false,
         SYSMODE_GRABBER,
         0},
        {"alt+space rotates", {true, false, false, true}, false, SYSMODE_PAINT, false, SYSMODE_GRABBER, 1},
        {"old: alt alone rotates",
         {true, false, false, false},
         true,
         SYSMODE_PAINT,
         false,
         SYSMODE_GRABBER,
         1},
        {"ctrl+alt sizes the pen",
         {true, true, false, false},
         false,
         SYSMODE_PAINT,
         false,
         SYSMODE_GRABBER,
         2},
        {"old: ctrl+alt sizes the pen",
         {true, true, false, false},
         true,
         SYSMODE_PAINT,
         false,
         SYSMODE_GRABBER,
         2},
        {"alt picks a colour", {true, false, false, false}, false, SYSMODE_PAINT, false, SYSMODE_SPUIT, 0},
        {"old: shift picks a colour",
         {false, false, true, false},
         true,
         SYSMODE_PAINT,
         false,
         SYSMODE_SPUIT,
         0},
        {"shift alone is nothing", {false, false, true, false}, false, SYSMODE_PAINT, false, kNone, 0},
        {"zoom tool with alt zooms out",
         {true, false, false, false},
         false,
         SYSMODE_ZOOM,
         false,
         SYSMODE_ZOOM,
         1},
        {"old: zoom tool with ctrl zooms out",
         {false, true, false, false},
         true,
         SYSMODE_ZOOM,
         false,
         SYSMODE_ZOOM,
         1},
        {"ctrl moves the layer when set",
         {false, true, false, false},
         false,
         SYSMODE_PAINT,
         true,
         SYSMODE_DRAG,
         0},
        {"ctrl does nothing when unset", {false, true, false, false}, false, SYSMODE_PAINT, false, kNone, 0},
        {"old: ctrl+shift moves the layer",
         {false, true, true, false},
         true,
         SYSMODE_PAINT,
         true,
         SYSMODE_DRAG,
         0},
        {"old: ctrl alone does not", {false, true, false, false}, true, SYSMODE_PAINT, true, kNone, 0},
        {"no keys keep the tool", {false, false, false, false}, false, SYSMODE_PAINT, true, kNone, 0},
    };
    for (const Case& c : cases) {
        SSysModeQuery q = query(c.keys, c.old, c.cur);
        q.layerMoveWithCtrlKey = c.moveWithCtrl;
        // Both results start at values that no row expects, so a rule that returned true without
        // writing them would fail the comparisons below.
        eSYSMODE m = SYSMODE_MAX_NUM;
        int32_t s = -7;
        const bool got = checkSysModeRule(q, m, s);
        if (c.expectMode == kNone) {
            // When the rule declines, only its return value counts; the mode and sub code are not
            // looked at.
            EXPECT_FALSE(got) << c.what;
        } else {
            ASSERT_TRUE(got) << c.what;
            EXPECT_EQ(int(m), c.expectMode) << c.what;
            EXPECT_EQ(s, c.expectSub) << c.what;
        }
    }
}

TEST(CheckSysModeRule, ConditionsOfTheWindowAndTheTool) {
    eSYSMODE m;
    int32_t s;
    // An open text editor keeps Space for typing.
    SSysModeQuery q = query({false, false, false, true}, false);
    q.textEditorOpen = true;
    EXPECT_FALSE(checkSysModeRule(q, m, s));
    // Without a window neither the hand nor the eyedropper.
    q = query({false, false, false, true}, false);
    // Each call of query() sets windowSet again, so it has to be cleared after every rebuild.
    q.windowSet = false;
    EXPECT_FALSE(checkSysModeRule(q, m, s));
    q = query({true, false, false, false}, false);
    q.windowSet = false;
    EXPECT_FALSE(checkSysModeRule(q, m, s));
    // A selection tool keeps Alt for its own subtraction.
    q = query({true, false, false, false}, false, SYSMODE_SELECT, 1);
    EXPECT_FALSE(checkSysModeRule(q, m, s));
    // The pen-size drag is refused on a text layer.
    q = query({true, true, false, false}, false);
    q.activeLayerIsText = true;
    EXPECT_FALSE(checkSysModeRule(q, m, s));
    // A shape tool keeps Ctrl; a free-hand brush does not.
    q = query({false, true, false, false}, false, SYSMODE_FILL, 0);
    // The setting must be on here: with it off Ctrl gives no mode for the pencil either, and the
    // refusal would prove nothing about the shape tool.
    q.layerMoveWithCtrlKey = true;
    EXPECT_FALSE(checkSysModeRule(q, m, s));
    // Only the sub code differs from the refused query above, so it alone decides whether Ctrl
    // moves the layer for SYSMODE_FILL.
    q.subCode = 1;
    EXPECT_TRUE(checkSysModeRule(q, m, s));
    // The layer move edits, so not during playback.
    q.playing = true;
    // This is the query that has just been accepted, with playing added, so the refusal can come
    // from playback alone.
    EXPECT_FALSE(checkSysModeRule(q, m, s));
    // Ctrl+Space zooms even with a text editor open.
    q = query({false, true, false, true}, false);
    q.textEditorOpen = true;
    // The counterpart of the first case: Space alone gives way to the editor, while Space with
    // Ctrl does not.
    EXPECT_TRUE(checkSysModeRule(q, m, s));
}

TEST(CheckSysModeRule, ASelectionUnderTheCursorIsMovedUnlessSkipped) {
    // Static so that the lambda below can read it without a capture. Changing it changes the
    // callback's answer without building the query again.
    static bool onSelection;
    SSysModeQuery q = query({false, false, false, false}, false, SYSMODE_SELECT, 0);
    q.cursorOnSelection = [](const void*) { return onSelection; };
    eSYSMODE m;
    int32_t s;
    onSelection = true;
    ASSERT_TRUE(checkSysModeRule(q, m, s));
    EXPECT_EQ(m, SYSMODE_DRAG);
    // Sub code 2 tells this drag from the layer move by Ctrl, which gives SYSMODE_DRAG with 0.
    EXPECT_EQ(s, 2);
    q.skipSelectionMove = true;
    EXPECT_FALSE(checkSysModeRule(q, m, s));
    // Cleared again so that the last refusal comes from the cursor being off the selection and not
    // from the skip flag.
    q.skipSelectionMove = false;
    onSelection = false;
    EXPECT_FALSE(checkSysModeRule(q, m, s));
}

TEST(ToolShift, HeldPastTheTimeReturnsAtTheKeyOrTheButtonRelease) {
    // Released early: the new tool stays.
    TToolShift t;
    // The test sets the hook bits itself, then passes the times in as plain numbers, so no real
    // clock or key hook is involved.
    t.status |= twsHookKey;
    t.start(true, 1000);
    // 1100 - 1000 is 100, short of the 250 limit.
    EXPECT_FALSE(t.poll(true, 250, 1100));
    EXPECT_FALSE(t.keyUp(true));
    EXPECT_FALSE(t.has(twsToolShiftMode));
    // Held 300 ms: back at the key release.
    t = {};
    t.status |= twsHookKey;
    t.start(true, 1000);
    EXPECT_TRUE(t.poll(true, 250, 1300));
    EXPECT_TRUE(t.keyUp(true));
    // A stroke begun while held: back only at the button release.
    t = {};
    t.status |= twsHookKey;
    t.start(true, 1000);
    // The elapsed time is exactly 250, and the tool-shift mode is still expected below, so
    // reaching the limit is enough.
    t.poll(true, 250, 1250);
    // The button goes down after the limit has passed and before the key is released. The key
    // release must then leave the mode standing and let mouseUp end it.
    t.status |= twsHookMouse;
    EXPECT_FALSE(t.keyUp(true));
    EXPECT_TRUE(t.has(twsToolShiftMode));
    EXPECT_TRUE(t.mouseUp(false));
    EXPECT_FALSE(t.has(twsToolShiftMode));
    // Tool shift switched off: the timer never fires.
    t = {};
    t.start(false, 0);
    EXPECT_FALSE(t.poll(false, 250, 5000));
    // The clock wraps: a hold across the wrap still counts.
    t = {};
    t.start(true, 0xFFFFFF80u);
    // In unsigned 32-bit arithmetic 0x10 - 0xFFFFFF80 is 0x90, or 144, which is under 250. The
    // next poll gives 0x100, or 256, which is over it. A signed or widened difference would break
    // this.
    EXPECT_FALSE(t.poll(true, 250, 0x00000010u));
    EXPECT_TRUE(t.poll(true, 250, 0x00000080u));
}

TEST(NibSizeSteps, RadiusCurveSpansTheRangeInAboutThirtySixSteps) {
    float p = 0.0f;
    int steps = 0;
    // The cap of 100 ends the loop if the curve creeps towards 1 without reaching it; the check on
    // the step count then fails.
    while (p < 1.0f && steps < 100) {
        const float next = radiusStepPosition(p, 1);
        ASSERT_GT(next, p) << steps;
        p = next;
        ++steps;
    }
    EXPECT_GE(steps, 35);
    EXPECT_LE(steps, 37);
    // One slider distance is more pixels the larger the radius.
    float prevPixels = 0.0f, q = 0.0f;
    // Thirty steps stay short of the 35 or more needed to reach the top, so a last step cut off at
    // the end of the range is not compared.
    for (int i = 0; i < 30; ++i) {
        const float next = radiusStepPosition(q, 1);
        const float pixels = 499.9f * (next - q);
        EXPECT_GT(pixels, prevPixels) << i;
        prevPixels = pixels;
        q = next;
    }
    // Down from the top returns to the bottom in as many steps.
    int down = 0;
    p = 1.0f;
    while (p > 0.0f && down < 100) {
        p = radiusStepPosition(p, -1);
        ++down;
    }
    EXPECT_EQ(down, steps);
    EXPECT_LE(radiusStepPosition(0.0f, -1), 0.0f);
}

TEST(NibSizeSteps, ScaleCurvePutsOneHundredPercentAtTheMiddle) {
    const float lo = 0.01f, hi = 5.0f;
    // This is 0.99 / 4.99, about 0.198 of the slider. The middle is therefore one of steps, 18
    // each way, and not of distance.
    const float p100 = (1.0f - lo) / (hi - lo);
    // Eighteen steps either side of 100 % reach the ends of the scale.
    float p = p100;
    int up = 0;
    while (p < 1.0f && up < 100) {
        p = scaleStepPosition(p, lo, hi, 1);
        ++up;
    }
    p = p100;
    int down = 0;
    while (p > 0.0f && down < 100) {
        p = scaleStepPosition(p, lo, hi, -1);
        ++down;
    }
    EXPECT_EQ(up, 18);
    EXPECT_EQ(down, 18);
    // A range without 100 % in it stays where it is.
    EXPECT_EQ(scaleStepPosition(0.25f, 1.5f, 5.0f, 1), 0.25f);
}

TEST(ToolKeyCommands, TheTableOfActions) {
    using A = EToolKeyAction;
    // The rows take the ends of each run of ids and the ids just outside. Density grows by 10 per
    // id from 1344, and the stroke method is the id less 1365, so 1371 gives 6 while 1364 and 1372
    // give none.
    struct Case {
        uint16_t id;
        A action;
        int32_t arg;
        // Separates 1373 and 1374 from 1356 and 1357, which have the same action and the same
        // steps.
        bool minRadius;
    } cases[] = {
        {816, A::swapColors, 0, false},     {817, A::initColors, 0, false},
        {1344, A::density, 10, false},      {1346, A::density, 30, false},
        {1353, A::density, 100, false},     {1354, A::brushStep, -1, false},
        {1355, A::brushStep, 1, false},     {1356, A::radiusStep, 1, false},
        {1357, A::radiusStep, -1, false},   {1373, A::radiusStep, 1, true},
        {1374, A::radiusStep, -1, true},    {1358, A::rotationStep, 1, false},
        {1359, A::rotationStep, -1, false}, {1365, A::strokeMethod, 0, false},
        {1371, A::strokeMethod, 6, false},  {1364, A::none, 0, false},
        {1372, A::none, 0, false},          {546, A::none, 0, false},
    };
    for (const Case& c : cases) {
        const SToolKeyCommand got = toolKeyCommand(c.id);
        EXPECT_EQ(int(got.action), int(c.action)) << c.id;
        EXPECT_EQ(got.arg, c.arg) << c.id;
        EXPECT_EQ(got.minRadius, c.minRadius) << c.id;
    }
    // For ids that choose a tool, the result is read from kind, which the table above leaves
    // unchecked.
    EXPECT_EQ(toolKeyCommand(514).kind, tkPencil);
    EXPECT_EQ(toolKeyCommand(547).kind, tkWaterColor);
    EXPECT_EQ(toolKeyCommand(608).kind, tkBlurFinger);
    EXPECT_EQ(toolKeyCommand(800).kind, tkZoom);
}

} // namespace
