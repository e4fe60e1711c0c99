/*
 * Turns key commands into tool actions, decides which input mode the held keys temporarily call
 * for, and steps slider positions along a curve. toolKeyCommand maps a command id to an action
 * with an argument, checkSysModeRule runs an ordered list of rules over a snapshot of keys and
 * window state, and the two step functions convert a position to curve space, move it by one fixed
 * step and convert it back. None of them keeps state between calls.
 */
#include "tools/toolKeys.h"

namespace {
// Several ids lead to one kind, so the id's particular tool is lost here: 512, 513 and 514 all
// just mean the pencil button.
struct SKindCommand {
    uint16_t id;
    TToolKind kind;
};
// Every tool command of a kind, older generations included.
constexpr SKindCommand kToolCommands[] = {
    {512, tkPencil},     {513, tkPencil},     {514, tkPencil},       {528, tkEraser},
    {529, tkEraser},     {530, tkEraser},     {531, tkEraser},       {544, tkWaterColor},
    {545, tkWaterColor}, {547, tkWaterColor}, {560, tkAirBrush},     {561, tkAirBrush},
    {562, tkAirBrush},   {576, tkBlurFinger}, {577, tkBlurFinger},   {592, tkBlurFinger},
    {593, tkBlurFinger}, {608, tkBlurFinger}, {624, tkBurnDodge},    {625, tkBurnDodge},
    {640, tkBurnDodge},  {641, tkBurnDodge},  {656, tkFillFigure},   {657, tkFillFigure},
    {658, tkFillFigure}, {659, tkFillFigure}, {672, tkFillGradient}, {673, tkFillGradient},
    {688, tkSelect},     {689, tkSelect},     {690, tkSelect},       {691, tkSelect},
    {704, tkMagicWand},  {720, tkLayerMove},  {721, tkLayerMove},    {736, tkText},
    {737, tkText},       {752, tkTrim},       {768, tkSpuit},        {784, tkGrabber},
    {800, tkZoom},
};
} // namespace

// The table is searched first, then single ids and ranges. An id found in neither, such as 546 or
// 1364, returns the command as default-constructed.
SToolKeyCommand toolKeyCommand(uint16_t id) {
    using A = EToolKeyAction;
    SToolKeyCommand c;
    for (const SKindCommand& r : kToolCommands)
        if (r.id == id) {
            c.action = A::toolKind;
            c.kind = r.kind;
            return c;
        }
    if (id == 816) {
        c.action = A::swapColors;
    } else if (id == 817) {
        c.action = A::initColors;
    } else if (id == 832) {
        c.action = A::rulerEdit;
    } else if (id >= 1344 && id <= 1353) {
        c.action = A::density;
        // Ten ids give tens: 1344 gives 10 and 1353 gives 100.
        c.arg = (id - 1344 + 1) * 10;
    } else if (id == 1354 || id == 1355) {
        c.action = A::brushStep;
        // The sign runs opposite to the pairs below: here the lower id steps down, there it steps
        // up.
        c.arg = id == 1354 ? -1 : 1;
    } else if (id == 1356 || id == 1357) {
        c.action = A::radiusStep;
        c.arg = id == 1356 ? 1 : -1;
    } else if (id == 1373 || id == 1374) {
        c.action = A::radiusStep;
        c.arg = id == 1373 ? 1 : -1;
        c.minRadius = true;
    } else if (id == 1358 || id == 1359) {
        c.action = A::rotationStep;
        c.arg = id == 1358 ? 1 : -1;
    } else if (id == 1360 || id == 1361) {
        c.action = A::layerMove;
        c.arg = id == 1360 ? 1 : -1;
    } else if (id == 1362 || id == 1363) {
        c.action = A::layerSelect;
        c.arg = id == 1362 ? 1 : -1;
    } else if (id >= 1365 && id <= 1371) {
        c.action = A::strokeMethod;
        c.arg = id - 1365;
    }
    return c;
}

// The first matching rule wins, so the order is part of the behaviour. mode and subCode are
// written only when the result is true.
bool checkSysModeRule(const SSysModeQuery& q, eSYSMODE& mode, int32_t& subCode) {
    const eSYSMODE cur = q.mode;
    const int32_t sc = q.subCode;
    // Code 3 is SINGLE_MAGIC_WAND. The wand counts as a selection tool only while a mask is
    // active; without one, the pen size and colour picking keys work with it.
    const bool selectionTool = (cur == SYSMODE_SINGLE && sc == 3 && q.hasActiveMask) || cur == SYSMODE_SELECT;
    const bool rulerTool = cur == SYSMODE_RULER;
    // Tools for which the layer move keys are ignored: the spuit, cropping (drag code 5), and
    // rectangles and ellipses (codes 0 and 2). Polygon and lasso are not among them.
    const bool shapeTool =
        cur == SYSMODE_SPUIT || (cur == SYSMODE_DRAG && sc == 5) ||
        ((cur == SYSMODE_DRAW || cur == SYSMODE_FILL || cur == SYSMODE_SELECT) && (sc == 0 || sc == 2));
    const bool usable = q.windowSet && !q.freeTransform;
    const bool noEditor = !q.textEditorOpen;
    const bool alt = q.alt, ctrl = q.ctrl, shift = q.shift, space = q.space;
    const bool old = q.oldScheme;
    auto answer = [&](eSYSMODE m, int32_t s) {
        mode = m;
        subCode = s;
        return true;
    };

    if (ctrl && space) return answer(SYSMODE_ZOOM, alt ? 1 : 0);
    if (ctrl && alt && !space && !selectionTool && !rulerTool && usable && !q.activeLayerIsText)
        return answer(SYSMODE_GRABBER, 2);
    // With a text editor open, a plain space does not become the hand.
    if (space && !ctrl && !alt && q.windowSet && noEditor) return answer(SYSMODE_GRABBER, 0);
    if (old ? (alt && !ctrl && !shift && !space && usable) : (alt && space && !ctrl))
        return answer(SYSMODE_GRABBER, 1);
    // In the newer scheme Alt with Space was already taken by rotation above, and Alt with the
    // zoom tool is left for the zoom-out rule below.
    const bool spuitKeys = old ? (shift && !ctrl && !alt && !space) : (alt && !ctrl && !space);
    if (spuitKeys && !selectionTool && !rulerTool && cur != SYSMODE_ZOOM &&
        !(old && cur == SYSMODE_GRABBER) && usable)
        return answer(SYSMODE_SPUIT, 0);
    if (cur == SYSMODE_ZOOM && (old ? ctrl : alt)) return answer(SYSMODE_ZOOM, 1);
    const bool moveKeys = old ? (ctrl && shift && !alt && !space) : (ctrl && !shift && !alt && !space);
    if (moveKeys && !rulerTool && !q.playing && usable && noEditor && !shapeTool && q.layerMoveWithCtrlKey)
        return answer(SYSMODE_DRAG, 0);
    // Needs no key of its own. The callback is tested for null and called last, so it runs only
    // for a selection tool that no earlier rule has claimed.
    if (cur == SYSMODE_SELECT && !q.skipSelectionMove && q.cursorOnSelection && q.cursorOnSelection(q.ctx))
        return answer(SYSMODE_DRAG, 2);
    return false;
}

namespace {
float clamp01(float v) {
    return v < 0.0f ? 0.0f : v > 1.0f ? 1.0f : v;
}
} // namespace

// Position 0 to 1 stands for t from 0.1 to 500. Equal steps in c move t less at the low end: c of
// 0.5 is already t of about 192, or position 0.385. Any dir that is not positive steps down.
float radiusStepPosition(float p, int32_t dir) {
    p = clamp01(p);
    const float t = 499.9f * p + 0.1f;
    float c = (800.0f * t - 80.0f) / (301.0f * t + 249720.0f);
    c = dir > 0 ? c + kNibSizeKeyStep : c - kNibSizeKeyStep;
    c = clamp01(c);
    // The formula for c solved for t. With c clamped to 0 to 1 the divisor stays between 499 and
    // 800, so it cannot reach zero.
    const float back = (249720.0f * c + 80.0f) / (800.0f - 301.0f * c);
    return (back - 0.1f) / 499.9f;
}

// The curve puts 100 % at its middle. With lo 0.5 and hi 2, k is 2, and c of 0.5 gives back 1.5 /
// 1.5 = 1, which is position 1/3.
float scaleStepPosition(float p, float lo, float hi, int32_t dir) {
    // A range that does not hold 100 % has no curve to follow.
    if (!(lo < 1.0f && hi > 1.0f)) return p;
    p = clamp01(p);
    // The check above keeps 1 - lo above zero and k positive, which both divisions below depend
    // on.
    const float k = (hi - 1.0f) / (1.0f - lo);
    const float s = (hi - lo) * p + lo;
    float c = (k * s - k * lo) / ((k - 1.0f) * s + hi - k * lo);
    c = dir > 0 ? c + kNibSizeKeyStep : c - kNibSizeKeyStep;
    c = clamp01(c);
    const float back = ((hi - k * lo) * c + k * lo) / (k - (k - 1.0f) * c);
    return (back - lo) / (hi - lo);
}
