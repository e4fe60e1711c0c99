// The rules behind the brush option frames.
#include "options/brushOptionRules.h"

#include <algorithm>
#include <cmath>

#include "paint/paintParam.h"

// Row tables of the brush frame. The brush scale takes the maximum radius's
// place when the nib is an image; blur strength and exposure take the extend
// row's place, since no mode shows two of them.
const SOptRowDef kBrushOptRows[BRUSH_OPT_ROW_COUNT] = {
    {"最大半径", "%1.1f", "px", "ブラシ半径", 0.1f, 500, 1.0f, 1, true, 20, 0},
    {"最大半径", "%1.1f", "%", "ブラシサイズ", 1, 500, 100, 1, true, 100, 0},
    {"最小半径", "%1.0f", "%", "最小半径", 0, 100, 100, 1, false, 0, 1},
    {"濃度", "%1.0f", "%", "ブラシ濃度", 1, 100, 100, 1, false, 0, 2},
    {"のばし効果", "%1.0f", "", "描画色とクリック位置の色との混ざり具合", 0, 100, 50, 1, false, 0, 3},
    {"ぼかし効果", "%1.0f", "", "描画色と周囲の色との混ざり具合", 0, 100, 50, 1, false, 0, 4},
    {"影響距離", "%1.0f", "", "混ぜた色の伸び具合", 0, 100, 50, 1, false, 0, 5},
    {"ぼかし強度", "%1.0f", "", "ぼかし強度", 0, 100, 50, 1, false, 0, 3},
    {"露光量", "%1.0f", "", "効果の強度", 0, 100, 50, 1, false, 0, 3},
    // The spacing row moves under the last effect row of the mode.
    {"間隔", "%1.0f", "%", "ブラシ間隔", 1, 200, 10, 1, false, 0, 3},
};

namespace {

bool isWaterColor(TPaintMode m) {
    return m == pmWaterColor3 || m == pmWaterColor4 || m == pmWaterColor5;
}
bool isBlur(TPaintMode m) {
    return m == pmBlur1 || m == pmBlur3 || m == pmBlur4;
}
bool isBurnDodge(TPaintMode m) {
    return m == pmBurn3 || m == pmDodge3 || m == pmBurn4 || m == pmDodge4;
}
// The pencil, eraser, watercolour and airbrush of every generation.
bool isColourBrush(TPaintMode m) {
    // Listed one by one, so a new generation of brushes must be added here to get its radius
    // limits and nib view.
    switch (m) {
    case pmPencil3:
    case pmEraser3:
    case pmWaterColor3:
    case pmAirBrush3:
    case pmPencil4:
    case pmEraser4:
    case pmWaterColor4:
    case pmAirBrush4:
    case pmPencil5:
    case pmEraser5:
    case pmWaterColor5:
    case pmAirBrush5:
        return true;
    default:
        return false;
    }
}

} // namespace

// Collects the rows as one bit each. pmWaterColor4 without a shape image shows maximum radius,
// minimum radius, density, the three mixing rows and spacing.
TBrushOptRows brushOptVisibleRows(TPaintMode mode, bool useShapeImage) {
    // The two size rows share one place, so exactly one of them is set.
    TBrushOptRows rows = optRowBit(useShapeImage ? borBrushScale : borMaxRadius);
    rows |= optRowBit(borMinRadius) | optRowBit(borDensity);
    if (isWaterColor(mode)) rows |= optRowBit(borExtend) | optRowBit(borBlur) | optRowBit(borReach);
    if (isBlur(mode)) rows |= optRowBit(borBlurStrength);
    if (isBurnDodge(mode)) rows |= optRowBit(borExposure);
    // These four modes have no spacing row.
    if (mode != pmPencil3 && mode != pmEraser3 && mode != pmWaterColor3 && mode != pmBlur3)
        rows |= optRowBit(borSpace);
    return rows;
}

// Finds the lowest row shown above the spacing. The extend bit stands for all three mixing rows,
// since brushOptVisibleRows sets them together, and reach is the last of them. Without an effect
// row it is the density.
TBrushOptRow brushOptSpaceAnchor(TBrushOptRows rows) {
    if (rows & optRowBit(borExtend)) return borReach;
    if (rows & optRowBit(borBlurStrength)) return borBlurStrength;
    if (rows & optRowBit(borExposure)) return borExposure;
    return borDensity;
}

// The spacing's own place in the table is not used here. For a watercolour it lands one pitch
// below place 5, for a brush without effect rows one pitch below place 2.
int32_t brushOptSpaceTop(TBrushOptRows rows) {
    return optRowTop(kBrushOptRows[brushOptSpaceAnchor(rows)].slot) + kOptRowPitch;
}

int32_t brushOptHeight(TBrushOptRows rows) {
    // The lowest row is the spacing if it shows, else the row it would have followed.
    const int32_t lastTop = (rows & optRowBit(borSpace))
                                ? brushOptSpaceTop(rows)
                                : optRowTop(kBrushOptRows[brushOptSpaceAnchor(rows)].slot);
    return lastTop + kOptRowHeight + kOptFrameBottomGap;
}

// Gives the range and the slider centre of the radius row. On false the three outputs are left
// unassigned, so the caller must test the result before reading them.
bool brushRadiusLimit(TPaintMode mode, float& min, float& max, float& centre) {
    switch (mode) {
    case pmBlur1:
    case pmBlur3:
    case pmFingerTip3:
    case pmBurn3:
    case pmDodge3:
    case pmBlur4:
    case pmFingerTip4:
    case pmSpread4:
    case pmBurn4:
    case pmDodge4:
        min = 0.1f, max = 200, centre = 20;
        return true;
    default:
        // The colour brushes reach 500, the effect brushes above 200; both have their centre at
        // 20.
        if (!isColourBrush(mode)) return false;
        min = 0.1f, max = 500, centre = 20;
        return true;
    }
}

// Answers for the colour brushes and the two dodge modes; for others it returns false and leaves
// maxRadius untouched.
bool nibViewMaxRadius(TPaintMode mode, float& maxRadius) {
    if (isColourBrush(mode)) {
        maxRadius = 500;
        return true;
    }
    if (mode == pmDodge3 || mode == pmDodge4) {
        maxRadius = 200;
        return true;
    }
    return false;
}

// Turns the scale factors allowed for an image of this size into percentages. The centre is the
// middle of the range but at most 200: factors of 0.1 and 2 give 10, 200 and 105, while 0.1 and 5
// give 10, 500 and 200 instead of 255.
void brushScaleRange(const sSize& size, float& minPercent, float& maxPercent, float& centrePercent) {
    float lo, hi;
    GetShapeImageScaleRange(lo, hi, size);
    minPercent = lo * 100;
    maxPercent = hi * 100;
    centrePercent = std::min((minPercent + maxPercent) / 2, 200.0f);
}

bool strokeOptCanShow(TPaintMode mode) {
    // Depends on the order of TPaintMode: each value from pmPencil4 on counts, so a mode inserted
    // there is included without a change here.
    return mode >= pmPencil4;
}

bool strokeOptSmoothShows(TPaintMode mode) {
    return mode == pmPencil5 || mode == pmEraser5 || mode == pmWaterColor5 || mode == pmAirBrush5;
}

bool strokeOptAntiAliasShows(TPaintMode mode) {
    // pmBlur1 is named apart because it does not depend on the order comparison.
    return mode == pmBlur1 || mode >= pmPencil4;
}

bool distributeOptCanShow(TPaintMode mode) {
    return mode >= pmPencil4;
}

bool distributeOptFrameShows(TPaintMode mode) {
    return mode != pmPencil3 && mode != pmBlur3;
}

bool distributeOptRowsShow(TPaintAirMapType airMaps) {
    return airMaps == pamt4;
}

// Maps each sub kind to the one frame that edits it; a sub kind not listed gets ofkNone.
TOptionFrameKind optionFrameOfSubKind(TToolSubKind sk, bool hasActiveRuler) {
    switch (sk) {
    case tskDrawLocus:
    case tskDrawLine:
    case tskDrawCurve:
    case tskDrawMultiLine:
    case tskDrawRectangle:
    case tskDrawEllipse:
    case tskDrawPolygon:
    case tskChangePenSize:
        return ofkBrush;
    case tskGradient:
        return ofkGradation;
    case tskFillRectangle:
    case tskFillEllipse:
    case tskFillPolygon:
    case tskFillLasso:
        return ofkFillFigure;
    case tskSeedFill:
    case tskSeedErase:
    case tskMagicWand:
        return ofkSeedFill;
    case tskSelectRectangle:
    case tskSelectEllipse:
    case tskSelectPolygon:
    case tskSelectLasso:
    case tskSelectDragMove:
        return ofkSelect;
    case tskTransformSelection:
    case tskTransformLayer:
    case tskTransformSelectionWithLayer:
        return ofkFreeTransform;
    case tskLayerDragMove:
    case tskLayerDragMoveWithSelection:
        return ofkLayerMove;
    case tskSpuitForeground:
        return ofkEyedropper;
    case tskGrabberPosition:
    case tskGrabberRotation:
        return ofkGrabber;
    case tskRuler:
        // Without an active ruler there are no values to show, so no frame is chosen.
        return hasActiveRuler ? ofkRuler : ofkNone;
    default:
        return ofkNone;
    }
}

bool optionViewHasMenu(TToolDetail d, bool freeTransform) {
    if (freeTransform) return false;
    // Only the success of the conversion matters; the mode written to m is dropped.
    TPaintMode m;
    return d == tdGradient || toolDetailToPaintMode(m, d);
}

// ---- edits ----

namespace {

// Collects the writes of one edit. It holds the brush by reference and never changes it, so the
// brush must outlive the builder; the result is e.
struct SEditBuilder {
    const TPaintParam& a;
    SBrushOptEdit e;
    bool supports(TPaintParamType t) const { return hasPaintParam(a.FSupportParams, t); }
    // Adds the write and marks the brush changed together, without asking for support; the callers
    // test that first.
    void write(TPaintParamType t, float v) {
        e.writes.push_back({t, v, false, false});
        e.changed = true;
    }
    void writeFlag(TPaintParamType t, bool v) {
        e.writes.push_back({t, 0, true, v});
        e.changed = true;
    }
    // A numeric row: stored when supported and different.
    void row(TPaintParamType t, float shown, float v, float unit) {
        // shown and v are both in the row's display unit, and only the stored value is divided. A
        // density of 0.5 is shown as 50; moving the row to 60 with unit 100 writes 0.6.
        if (supports(t) && shown != v) write(t, v / unit);
    }
};

// The nib view's percentages and aspect compare as whole numbers: the view
// shows them so, and its float round trip must not count as an edit.
bool differsWhole(float a, float b) {
    // The fraction is dropped, not rounded: 50.2 and 50.9 count as the same value.
    return std::trunc(a) != std::trunc(b);
}

} // namespace

// Translates one control's new value into the writes it means for the brush, leaving it to the
// caller to carry them out. Parameters the brush does not support are not written. handled is true
// for any control but bocNone, even when nothing is written.
SBrushOptEdit brushOptionEdit(const TPaintParam& alias, TBrushOptControl control, const SBrushOptValue& v,
                              bool changeDisplay, bool toolSwitching) {
    SEditBuilder b{alias, {}};
    const TPaintParam& a = alias;
    b.e.handled = control != bocNone;
    switch (control) {
    case bocNone:
        break;
    case bocBrushList:
        // Picking a brush writes no parameter and only asks for the ghost.
        b.e.ghost = true;
        break;
    case bocMaxRadius:
        // With changeDisplay set, the size rows are handled but write nothing and ask for no
        // ghost.
        if (changeDisplay) break;
        // Counts only for a nib without an image, as bocBrushScale counts only for one with an
        // image; a value from the row not in use is ignored.
        if (!a.FUseShapeImage) b.row(ppRadius, a.Radius(), v.value, 1);
        b.e.ghost = b.e.changed;
        break;
    case bocBrushScale:
        if (changeDisplay) break;
        // A scale of 1.5 is compared as 150, and a new 200 is stored as 2.
        if (a.FUseShapeImage) b.row(ppShapeImage, a.FShapeImageScale * 100, v.value, 100);
        b.e.ghost = b.e.changed;
        break;
    case bocMinRadius:
        if (changeDisplay) break;
        b.row(ppMinRadius, a.FMinRadius * 100, v.value, 100);
        break;
    case bocDensity:
        // The write stays in the list even when changed is cleared below, so the density still
        // reaches the brush.
        b.row(ppDensity, a.FDensity * 100, v.value, 100);
        // Taking the opacity of the tool being switched to is no edit.
        if (toolSwitching) b.e.changed = false;
        break;
    case bocSpace:
        b.row(ppSpace, a.FSpace * 100, v.value, 100);
        break;
    case bocEffect1:
        b.row(ppEffect1, a.FEffect1, v.value, 1);
        break;
    case bocEffect2:
        b.row(ppEffect2, a.FEffect2, v.value, 1);
        break;
    case bocEffect3:
        b.row(ppEffect3, a.FEffect3, v.value, 1);
        break;
    // Known to the frame, but it carries no brush parameter to write.
    case bocStrokeMethod:
        break;
    case bocSmoothLevel:
        // The level is brought to float so that it compares with the row's value.
        b.row(ppSmoothLevel, float(a.FSmoothLevel), v.value, 1);
        break;
    // The parameter is the reverse of the box: a ticked box writes false to ppDigitize.
    case bocAntiAlias:
        // A click always counts, so that a brush saved with the box as it is
        // shown is saved even when the box only caught up with the brush.
        if (b.supports(ppDigitize)) b.writeFlag(ppDigitize, !v.checked);
        break;
    case bocGamma:
        b.row(ppPrsGamma, a.FPrsGamma, v.value, 1);
        break;
    case bocPrsDensity:
        // Unlike the anti-alias box, the pressure flags are written only when they differ.
        if (b.supports(ppPrsDensity) && a.FPrsDensity != v.checked) b.writeFlag(ppPrsDensity, v.checked);
        break;
    case bocPrsRadius:
        if (b.supports(ppPrsRadius) && a.FPrsRadius != v.checked) b.writeFlag(ppPrsRadius, v.checked);
        break;
    case bocFlat:
    case bocAdd: {
        const TPaintParamType t = control == bocFlat ? ppFlat : ppAdd;
        // Both parameters are fractions shown as percentages, so they share one path: 0.25
        // compares as 25.
        const float shown = (control == bocFlat ? a.FFlat : a.FAdd) * 100;
        // The air map's own value follows the row whether or not the brush
        // stores it, so the difference alone marks the brush changed.
        if (shown != v.value) {
            if (b.supports(t)) b.write(t, v.value / 100);
            b.e.changed = true;
        }
        break;
    }
    case bocNib:
        // The nib view hands over all its values at once, so each is compared by itself and one
        // call may give several writes. The size goes to the image scale or to the radius, by the
        // kind of nib.
        if (a.FUseShapeImage) {
            if (b.supports(ppShapeImage) && differsWhole(v.shapeScale, a.FShapeImageScale * 100))
                b.write(ppShapeImage, v.shapeScale / 100);
        } else if (b.supports(ppRadius) && v.radius != a.Radius()) {
            // The radius is stored in the unit it is shown in, so it is neither divided nor cut to
            // a whole number.
            b.write(ppRadius, v.radius);
        }
        if (b.supports(ppMinRadius) && differsWhole(v.minRadius, a.FMinRadius * 100))
            b.write(ppMinRadius, v.minRadius / 100);
        // The view shows the aspect from the other end: a stored 0.25 is shown as 75, and a new 60
        // is stored as (100 - 60) / 100 = 0.4.
        if (b.supports(ppAspect) && differsWhole(v.aspect, 100 - a.FAspect * 100))
            b.write(ppAspect, (100 - v.aspect) / 100);
        if (b.supports(ppRotation) && v.rotation != a.FRotation) b.write(ppRotation, v.rotation);
        // Must follow all the writes above, since it copies whether one of them happened. The
        // ghost is asked for even without a change.
        b.e.nibToRows = b.e.changed;
        b.e.ghost = true;
        break;
    }
    return b.e;
}
