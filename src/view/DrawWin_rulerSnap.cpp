// Strokes and figures pulled onto the active ruler: the window's snapping
// switches, the state of one snapped stroke, the bridge between the stroke
// input and each ruler kind's snapping, the stroke along an ellipse ruler
// that the window paints itself, boxes in a perspective plane, and the
// rulers' view copies.
// The document comes before Qt: Qt defines "slots" as a word of its own.
#include "document/Paper.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "paint/Stroke.h"
#include "paint/strkmngr.h"
#include "platform/Clock.h"
#include "rulers/CircleRuler.h"
#include "rulers/ParallelRuler.h"
#include "rulers/Perspective.h"
#include "rulers/RadiantRuler.h"
#include "view/DrawWin.h"

namespace {

// The newest stroke engine's interpolation while a snapped stroke runs:
// only one stroke runs at a time in the whole program.
struct SSavedInterpolation {
    bool saved = false;
    eInterpolateType type = iptLinear;
    // Used only to recognise the document whose manager was changed; it is compared, not
    // dereferenced.
    TPaper* paper = nullptr;
};
SSavedInterpolation& savedInterpolation() {
    static SSavedInterpolation s;
    return s;
}

} // namespace

// ---- switches ----

void TDrawWindow::changeSnap() {
    // The switch exists twice, as bSnap and as the stSnap bit of the window state, and the two
    // must change together.
    bSnap = !bSnap;
    FDrawWindowState = TDrawWindowState(bSnap ? FDrawWindowState | stSnap : FDrawWindowState & ~stSnap);
    drawWinPalette().UpdateRulerView();
}

// Chooses the grid as the target without turning snapping on or off; the argument is not used.
void TDrawWindow::setSnapGrid(bool) {
    FSnapType = sntSnapGrid;
    drawWinPalette().UpdateRulerView();
}

void TDrawWindow::setSnapRuler(bool) {
    FSnapType = sntSnapRuler;
    drawWinPalette().UpdateRulerView();
}

void TDrawWindow::changeSnapRuler() {
    // Off turns on; on with the grid stays on and moves to the ruler; on with the ruler turns off.
    // The old target decides, so setSnapRuler may only come afterwards.
    bSnap = !(bSnap && FSnapType == sntSnapRuler);
    FDrawWindowState = TDrawWindowState(bSnap ? FDrawWindowState | stSnap : FDrawWindowState & ~stSnap);
    setSnapRuler(true);
}

bool TDrawWindow::canSnapRuler() const {
    if (!bSnap || FSnapType != sntSnapRuler || !canUseRuler()) return false;
    const IDrawWinPalette& pal = drawWinPalette();
    // The ruler has the last word, as each kind may accept other tools. The tests before it make
    // sure that there is a ruler to ask.
    return paper->getActiveRulerData()->canSnap(TToolDetail(pal.toolDetail()), pal.toolSubKind());
}

bool TDrawWindow::isSnapFigure() const {
    // True once snapping along an ellipse has been fixed, the case where snapCircle paints the
    // stroke.
    if (!FIsSnapping || !paper) return false;
    const TRulerData* r = paper->getActiveRulerData();
    return r && r->rulerType() == typeRulerCircle;
}

// ---- one snapped stroke ----

void TDrawWindow::setRulerSnapBegin(float x, float y) {
    // A second begin before the end is ignored. It would save the linear type set below as the one
    // to restore, and the user's setting would be lost.
    if (!canSnapRuler() || FIsSnapBegin) return;
    FSnapFirstPos = sPos{int32_t(std::trunc(x)), int32_t(std::trunc(y))};
    // The start is kept as an exact paper position beside the truncated view pixel; snapCircle
    // derives the stroke's first point and angle from it.
    FSnapBeginPos = view.ViewPos2PaperPos(sFPos{x, y}, 0);
    // No direction is chosen yet; snapPaint does that when the stroke has moved far enough.
    FIsSnapping = false;
    FIsSnapBegin = true;
    // The stroke follows the ruler's line exactly: no curve through its
    // points while it runs.
    SSavedInterpolation& s = savedInterpolation();
    if (paper->paintLevel() == PAINT_LEVEL_Qs5)
        if (CStrokeMngr5* m = paper->strokeManager5()) {
            s.saved = true;
            s.type = m->getInterpolateType();
            s.paper = paper.get();
            m->setInterpolateType(iptLinear);
        }
}

void TDrawWindow::setRulerSnapEnd() {
    // Whatever stopped the snapping meanwhile (the switch, the ruler hidden
    // or removed, another tool), the stroke manager gets its interpolation
    // back with the stroke's end.
    SSavedInterpolation& s = savedInterpolation();
    // Restores only for the document the type was taken from. Emptying the record makes a second
    // call harmless to a type set in the meantime.
    if (s.saved && paper && s.paper == paper.get()) {
        if (CStrokeMngr5* m = paper->strokeManager5()) m->setInterpolateType(s.type);
        s = SSavedInterpolation{};
    }
    FIsSnapBegin = false;
    FIsSnapping = false;
}

// Works in two phases. Until FIsSnapping is set, the ruler chooses its line from the two points;
// after that pos1 is just pulled onto the chosen line. False means that no line could be chosen
// yet or that there is no ruler to snap to.
bool TDrawWindow::snapPaint(const sFPos& pos0, sFPos& pos1, float prs, bool isFixVanish) {
    if (!paper || !paper->rulers()) return false;
    TRulerData* r = paper->getActiveRulerData();
    if (!r) return false;
    eDRAWMODE dm;
    const bool figure = toolSubKindToDrawMode(dm, uint8_t(drawWinPalette().toolSubKind()));
    const bool same = pos1.x == pos0.x && pos1.y == pos0.y;
    if (!FIsSnapping) {
        if (auto* p = dynamic_cast<TPerspectiveData*>(r)) {
            setPersViewPos(false);
            // A freehand stroke must first show a direction the ruler accepts. Figure tools skip
            // that question.
            if (!figure && !p->canSnapStart(pos0, pos1)) return false;
            p->setSnapPaint(pos0, pos1);
        } else if (auto* l = dynamic_cast<TParallelData*>(r)) {
            // Two equal points have no direction, so even a figure has to wait for a movement.
            if (same || (!figure && !l->canSnapStart(pos0, pos1))) return false;
            l->setSnapType(pos0, pos1);
        } else if (dynamic_cast<TRadiantData*>(r)) {
            if (same) return false;
        } else if (auto* c = dynamic_cast<TCircleRulerData*>(r)) {
            if (same) return false;
            // The points along the ellipse must exist before snapCircle, called below, looks up
            // its indices in them.
            c->makeSnapPoints(pos1);
        } else {
            return false;
        }
        // With isFixVanish the choice holds for the rest of the stroke. Without it the flag stays
        // false, and the next call chooses again.
        FIsSnapping = isFixVanish;
    }
    if (auto* p = dynamic_cast<TPerspectiveData*>(r)) {
        p->snapPaint(pos0, pos1);
    } else if (auto* l = dynamic_cast<TParallelData*>(r)) {
        const sFPos b = pos0;
        l->snapPaint(b, pos1);
    } else if (auto* d = dynamic_cast<TRadiantData*>(r)) {
        const sFPos b = pos0;
        d->snapPaint(b, pos1);
    } else if (dynamic_cast<TCircleRulerData*>(r)) {
        // For an ellipse pos1 is not moved: the stroke along the curve is painted here, and the
        // end of the stroke is not signalled from this place.
        snapCircle(pos1, prs, false);
    }
    return true;
}

bool TDrawWindow::snapPaint(const sPos& pos0, sPos& pos1, float prs, bool isFixVanish,
                            bool convViewPos2PaperPos) {
    sFPos a{float(pos0.x), float(pos0.y)}, b{float(pos1.x), float(pos1.y)};
    // Snapping works in paper coordinates, so view positions are converted before and pos1 is
    // converted back after.
    if (convViewPos2PaperPos) {
        a = view.ViewPos2PaperPos(a, 0);
        b = view.ViewPos2PaperPos(b, 0);
    }
    if (!snapPaint(a, b, prs, isFixVanish)) return false;
    if (convViewPos2PaperPos) b = view.PaperPos2ViewPos(b, 0);
    // Fractions are cut towards zero, so 12.9 becomes 12. pos1 is written only after snapping
    // succeeded.
    pos1 = sPos{int32_t(b.x), int32_t(b.y)};
    return true;
}

void TDrawWindow::snapCircle(const sFPos& cursorPos, float pressure, bool strokeEnd) {
    auto* c = paper ? dynamic_cast<TCircleRulerData*>(paper->getActiveRulerData()) : nullptr;
    TStroke* strk = drawWinHost().GetStroke();
    if (!c || !strk) return;
    const TArrayCircleRulerList pts = c->snapPoints();
    int32_t last = c->snapLastIndex();
    int32_t idx = c->getSnapIndex(cursorPos);
    const float startAngle = c->getSnapAngle(FSnapBeginPos);
    // Both ends step towards the side the stroke came from, so that the
    // ring painted between two inputs never runs past either of them.
    if (last < idx && c->getSnapAngle(pts[size_t(last)]) < startAngle)
        ++last;
    else if (last > idx && c->getSnapAngle(pts[size_t(last)]) > startAngle)
        --last;
    const float at = c->getSnapAngle(cursorPos);
    if (last < idx && c->getSnapAngle(pts[size_t(idx)]) > at)
        --idx;
    else if (last > idx && c->getSnapAngle(pts[size_t(idx)]) > at)
        ++idx;
    // Both values serve as subscripts below, and idx is stored as a uint16_t, where a negative
    // number would turn into a large index.
    idx = std::clamp(idx, 0, kCirclePoints);
    last = std::clamp(last, 0, kCirclePoints);
    // Stored before any branch, so the next input continues from here even when this one only
    // starts the stroke.
    c->setSnapLastIndex(uint16_t(idx));
    // Sets stSnapFigure for the current scope and takes it back on every way out, including the
    // early returns.
    struct SFigureFlag {
        TDrawWindowState& s;
        explicit SFigureFlag(TDrawWindowState& st) : s(st) { s |= stSnapFigure; }
        ~SFigureFlag() { s = TDrawWindowState(s & ~stSnapFigure); }
    };
    // The first input with pressure only opens the stroke, on the ellipse near the snapping start
    // and with pressure 0. Its own pressure is not painted.
    if (!FStroking && pressure > 0) {
        SFigureFlag flag(FDrawWindowState);
        if (!m_eventPlaying && !dragMoveObjectExecute()) return;
        const sFPos start = c->getSnapPos(FSnapBeginPos);
        strk->SetDrawLayer(paper->ActiveLayer());
        m_strokePending = false;
        beginStroke(*strk, start.x, start.y, 0.0f);
        const uint32_t now = timeGetTime();
        drawWinHost().setLastStroke(now);
        FLastStrokeAddTime = now;
        FLastStrokePos = cursorPos;
        // The ramp of the next input starts from this 0, matching the pressure the stroke was
        // opened with.
        FSnpaLastPressure = 0;
        return;
    }
    if (!FStroking) return;
    if (pressure > 0) {
        SFigureFlag flag(FDrawWindowState);
        if (last != idx) {
            // Every snap point between the two inputs, the pressure ramped
            // from the last input's to this one's.
            const int32_t step = last < idx ? 1 : -1;
            // From index 10 to 14 with pressure going from 0.2 to 0.6, points 10 to 13 get 0.2,
            // 0.3, 0.4 and 0.5. Point 14 is left out, as the stored index makes it the start of
            // the next run.
            const int32_t n = std::abs(idx - last);
            for (int32_t k = 0, i = last; k < n; ++k, i += step) {
                const float t = float(k) / float(n);
                const float p = FSnpaLastPressure + (pressure - FSnpaLastPressure) * t;
                addStrokePoint(*strk, pts[size_t(i)].x, pts[size_t(i)].y, p);
            }
        }
        // The point belonging to the cursor closes the run at full input pressure. When both
        // indices are equal it is the only point added.
        const sFPos on = c->getSnapPos(cursorPos);
        addStrokePoint(*strk, on.x, on.y, pressure);
        sBox b;
        paper->getLastUpdateBox(*strk, b);
        // At this paint level the changed area is taken from the paper's LastUpdateRect and
        // replaces the box just fetched.
        if (paper->paintLevel() == PAINT_LEVEL_Qs5) b = rectToBox(paper->LastUpdateRect());
        showStrokeBox(b);
        FSnpaLastPressure = pressure;
        return;
    }
    // An input without pressure paints nothing. Only with strokeEnd does it finish the stroke, on
    // the snap point reached last.
    if (strokeEnd) {
        SFigureFlag flag(FDrawWindowState);
        chkStrokeEnd(pts[size_t(idx)].x, pts[size_t(idx)].y, *strk, false, true, false);
    }
}

bool TDrawWindow::snapBox(const sFPos& pos1, const sFPos& pos2, sFPos& p1, sFPos& p2, sFPos& p3, sFPos& p4) {
    auto* p = paper ? dynamic_cast<TPerspectiveData*>(paper->getActiveRulerData()) : nullptr;
    if (!p) return false;
    p->setSnapBox(pos1, pos2);
    p->snapBox(pos1, pos2, p1, p2, p3, p4);
    return false;
}

// ---- view copies ----

void TDrawWindow::setPersViewPos(bool isEditing) {
    auto* p = paper ? dynamic_cast<TPerspectiveData*>(paper->getActiveRulerData()) : nullptr;
    if (!p) return;
    // Only the position is copied, so the handle marks set by a hit test survive a refresh of the
    // view copies.
    auto v = [this](SControlPoint& dst, const SControlPoint& src) {
        dst.pos = view.PaperPos2ViewPos(src.pos, 0);
    };
    auto line = [&v](SPersLineData& dst, const SPersLineData& src) {
        v(dst.movePoint, src.movePoint);
        v(dst.rotPoint1, src.rotPoint1);
        v(dst.rotPoint2, src.rotPoint2);
    };
    const SPersLineData& eye = isEditing ? p->tmpEyeLevel() : p->eyeLevel();
    const TArrayVanishingPoint& vps = isEditing ? p->tmpVanishings() : p->vanishingPoints();
    const SPersGridData& g = isEditing ? p->tmpGridPoint() : p->gridPoint();
    line(p->viewEyeLevel(), eye);
    TArrayVanishingPoint& vv = p->viewVanishings();
    // Both arrays limit the loop, so a difference in length leaves the surplus entries untouched.
    for (size_t i = 0; i < vv.size() && i < vps.size(); ++i) {
        v(vv[i].vanishingPoint, vps[i].vanishingPoint);
        line(vv[i].persLine1, vps[i].persLine1);
        line(vv[i].persLine2, vps[i].persLine2);
    }
    SPersGridData& vg = p->viewGridPoint();
    v(vg.floorPoint1, g.floorPoint1);
    v(vg.floorPoint2, g.floorPoint2);
    v(vg.floorPoint3, g.floorPoint3);
    v(vg.floorPoint4, g.floorPoint4);
    v(vg.heightPoint1, g.heightPoint1);
    v(vg.heightPoint2, g.heightPoint2);
    v(vg.widthPoint, g.widthPoint);
    v(vg.horizonLevel, g.horizonLevel);
    v(vg.groundLevel, g.groundLevel);
}

void TDrawWindow::setPersRelativePos() {
    auto* p = paper ? dynamic_cast<TPerspectiveData*>(paper->getActiveRulerData()) : nullptr;
    if (!p) return;
    // The way back from setPersViewPos, but only for the rotation points and the two levels.
    // Vanishing points, move points and floor points are not written, so rounding in the
    // conversion cannot shift them.
    auto d = [this](SControlPoint& dst, const SControlPoint& src) {
        dst.pos = view.ViewPos2PaperPos(src.pos, 0);
    };
    d(p->eyeLevel().rotPoint1, p->viewEyeLevel().rotPoint1);
    d(p->eyeLevel().rotPoint2, p->viewEyeLevel().rotPoint2);
    TArrayVanishingPoint& vps = p->vanishingPoints();
    const TArrayVanishingPoint& vv = p->viewVanishings();
    for (size_t i = 0; i < vv.size() && i < vps.size(); ++i)
        for (int k = 0; k < 2; ++k) {
            SPersLineData& dst = k ? vps[i].persLine2 : vps[i].persLine1;
            const SPersLineData& src = k ? vv[i].persLine2 : vv[i].persLine1;
            d(dst.rotPoint1, src.rotPoint1);
            d(dst.rotPoint2, src.rotPoint2);
        }
    d(p->gridPoint().horizonLevel, p->viewGridPoint().horizonLevel);
    d(p->gridPoint().groundLevel, p->viewGridPoint().groundLevel);
}

void TDrawWindow::setCircleRulerViewPos(bool isEditing) {
    auto* c = paper ? dynamic_cast<TCircleRulerData*>(paper->getActiveRulerData()) : nullptr;
    if (!c) return;
    // The temporary record is the one being dragged; hit tests ask for the stored one by passing
    // false.
    const SCircleRulerData& s = isEditing ? c->tmpRulerData() : c->rulerData();
    SCircleRulerData& v = c->viewRulerData();
    auto conv = [this](SControlPoint& dst, const SControlPoint& src) {
        dst.pos = view.PaperPos2ViewPos(src.pos, 0);
    };
    conv(v.ctrlCenter, s.ctrlCenter);
    conv(v.ctrlTop, s.ctrlTop);
    conv(v.ctrlBottom, s.ctrlBottom);
    conv(v.ctrlRight, s.ctrlRight);
    conv(v.ctrlLeft, s.ctrlLeft);
}
