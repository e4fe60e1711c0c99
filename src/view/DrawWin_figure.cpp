// The figure, figure-fill and selection tools on the canvas. All three lay
// out a shape in one point list with a rubber band that follows the mouse:
// single-drag shapes (line, box, ellipse, the lasso) live from press to
// release, multi-click shapes (polyline, polygon, curve) from the first
// press until a double click, Space, Escape or the right button ends them.
// A figure is painted with the current brush as one ordinary stroke, so it
// records and replays like a freehand one; fills and selections go through
// the document's recorded fill and selection operations.
// The document comes before Qt: Qt defines "slots" as a word of its own.
#include "document/Paper.h"

#include <QPainter>
#include <QPolygonF>

#include <algorithm>
#include <cmath>

#include "controls/cursors.h"
#include "document/FlowImage.h"
#include "paint/Stroke.h"
#include "paint/strkmngr.h"
#include "paint/strkmngr4.h"
#include "platform/UiServices.h"
#include "settings/appPrf.h"
#include "view/DrawWin.h"
#include "view/figureGeom.h"

namespace {
// These are the Win32 virtual-key numbers. figureKeyDown compares the first two with the key it is
// handed, and the other three go to keyHeld.
constexpr uint32_t VK_ESCAPE_ = 0x1B, VK_SPACE_ = 0x20;
constexpr int32_t VK_SHIFT_ = 0x10, VK_CONTROL_ = 0x11, VK_MENU_ = 0x12;

// GetKeyState sets the top bit of its 16-bit result while the key is down, so a held key reads as
// a negative number. The lowest bit, which toggles at each press, does not affect this test.
bool keyHeld(int32_t vk) {
    return GetKeyState(vk) < 0;
}

bool takesClicks(eDRAWMODE dm) {
    return dm == DRAWMODE_POLYGON || dm == DRAWMODE_POLYLINE || dm == DRAWMODE_CURVE;
}
// figureLDown keeps this answer in FIsClosedLine, and figureShow uses it to choose between a
// closed and an open outline. The box is listed although figureShow handles it earlier, since
// figureLDown asks for it too.
bool closedFigure(eDRAWMODE dm) {
    return dm == DRAWMODE_BOX || dm == DRAWMODE_POLYGON || dm == DRAWMODE_ELLIPSE;
}

// n is the count of valid points, normally fposNum, and must not exceed pts.size(). The list keeps
// spare entries behind its valid ones, so its own size would add stale points to the outline.
QPolygonF viewPolygon(const TViewGeom& view, const std::vector<sFPos>& pts, int32_t n) {
    QPolygonF poly;
    poly.reserve(n);
    for (int32_t i = 0; i < n; ++i) {
        const sFPos v = view.PaperPos2ViewPos(pts[size_t(i)], 0);
        poly << QPointF(v.x, v.y);
    }
    return poly;
}

// The outline every figure glyph is drawn with: black over a white
// underline, so that it shows on any colour.
void drawOutline(QPainter& p, const QPolygonF& poly, bool closed) {
    p.save();
    p.setRenderHint(QPainter::Antialiasing, false);
    p.setBrush(Qt::NoBrush);
    // The white pass is solid and the black pass is dashed over the same path, so white shows
    // through the gaps between the dashes.
    for (int pass = 0; pass < 2; ++pass) {
        QPen pen(pass == 0 ? QColor(255, 255, 255) : QColor(0, 0, 0));
        pen.setWidth(1);
        if (pass == 1) pen.setStyle(Qt::DashLine);
        p.setPen(pen);
        if (closed)
            p.drawPolygon(poly);
        else
            p.drawPolyline(poly);
    }
    p.restore();
}

// The fill is grey at alpha 128 of 255, about half, so the picture stays visible beneath the shape
// while it is dragged.
void drawFilled(QPainter& p, const QPolygonF& poly) {
    p.save();
    p.setRenderHint(QPainter::Antialiasing, false);
    p.setPen(QPen(QColor(0, 0, 0), 1));
    p.setBrush(QColor(128, 128, 128, 128));
    p.drawPolygon(poly);
    p.restore();
}
} // namespace

// ---- keys and shared geometry ----

bool TDrawWindow::isConstrainKey() const {
    // The old shortcut setting swaps Shift and Control between this test and isCenterKey, so one
    // key never means both at once.
    return keyHeld(appProfile().UseOldShortCut ? VK_CONTROL_ : VK_SHIFT_);
}

bool TDrawWindow::isCenterKey() const {
    return keyHeld(appProfile().UseOldShortCut ? VK_SHIFT_ : VK_CONTROL_);
}

// Moves p1 to where the segment from p0 may end and leaves p0 alone. The grid has precedence over
// the ruler, and the angle step comes last, on the point the grid gave. The result tells whether
// the constrain key was held, not whether p1 moved; with the ruler it is false.
bool TDrawWindow::correctLinePos(const sFPos& p0, sFPos& p1) {
    if (canSnapGrid()) {
        snapGrid(p1, true, false);
    } else if (canSnapRuler()) {
        // The ruler decides the direction: no angle steps on top of it. The
        // line is chosen anew at every move, so the figure follows the
        // nearest of the ruler's lines.
        snapPaint(p0, p1, 1.0f, false);
        return false;
    }
    const bool held = isConstrainKey();
    if (held) constrainLineAngle(p0, p1);
    return held;
}

bool TDrawWindow::correctLinePos(const sPos& p0, sPos& p1) {
    const sFPos a{float(p0.x), float(p0.y)};
    sFPos b{float(p1.x), float(p1.y)};
    const bool held = correctLinePos(a, b);
    // The cast cuts off the fraction, so the small addition keeps a coordinate that float
    // arithmetic left a hair short from losing a whole unit: 11.995 becomes 12 and not 11.
    p1 = sPos{int32_t(b.x + 0.01f), int32_t(b.y + 0.01f)};
    return held;
}

// The corners come from the two drag points in a fixed order: whole pixels first, then the square
// and centre rules, then the grid. The ruler works on the finished corners and is asked only when
// the grid is off. Callers take out[2] as the corner that gives the displayed size.
void TDrawWindow::figureBox(sFPos a, sFPos b, bool square, bool centre, sFPos out[4]) {
    wholeBoxPoints(a, b);
    shapeBox(a, b, square, centre);
    if (canSnapGrid()) {
        snapGrid(a, true, false);
        snapGrid(b, true, false);
    }
    boxCorners(a, b, out);
    if (!canSnapGrid() && canSnapRuler()) {
        // A box in a perspective plane need not be axis-parallel; a ruler
        // without box snapping leaves the corners as they are.
        snapBox(a, b, out[0], out[1], out[2], out[3]);
        // The ruler may place corners between pixels, so the fractions are cut off afterwards to
        // bring them back to whole coordinates.
        for (int i = 0; i < 4; ++i) out[i] = sFPos{std::trunc(out[i].x), std::trunc(out[i].y)};
    }
}

// Returns false with out empty when the drag is shorter than a limit that depends on the zoom. The
// preview then stores an empty list, so no outline is drawn, and eventDrawExecute paints nothing.
// The distance is the straight one, so a drag of 3 by 4 counts as 5.
bool TDrawWindow::figureEllipse(sFPos a, sFPos b, bool square, bool centre, std::vector<sFPos>& out) {
    out.clear();
    if (std::hypot(b.x - a.x, b.y - a.y) < ellipseMinDistance(GetZoomLevel())) return false;
    wholeBoxPoints(a, b);
    shapeBox(a, b, square, centre);
    if (canSnapGrid()) {
        snapGrid(a, true, false);
        snapGrid(b, true, false);
    }
    return boxEllipseOutline(a, b, out);
}

// Callers declare dm without a value, so it may be read only after this has returned true.
bool TDrawWindow::figureMode(eDRAWMODE& dm) const {
    return toolSubKindToDrawMode(dm, drawWinPalette().toolSubKind());
}

// The fill and the selection tools share the SHAPE_ codes, so the shape handlers can serve both. A
// sub-kind that is neither gives -1, on which the handlers do nothing.
int32_t TDrawWindow::figureShape() const {
    int32_t code = -1;
    const uint8_t k = drawWinPalette().toolSubKind();
    if (!toolSubKindToFillShape(code, k) && !toolSubKindToSelectShape(code, k)) return -1;
    return code;
}

// The figure's list starts at one point, given twice: the vertex and the
// rubber band that follows the mouse.
bool TDrawWindow::startPointList(const sFPos& p) {
    // The list is longer than what it holds: fposNum counts the valid points and the rest is room
    // to grow. For a multi-click shape, entry fposNum - 1 is the rubber band and entry fposNum - 2
    // the last vertex, a layout the hold, release and right-button handlers rely on.
    fposList.assign(10, p);
    fposNum = 2;
    posNum = 0;
    return true;
}

// The list grows when needed but is not shortened, so fposNum alone tells how much of it counts.
// An empty pts leaves fposNum at 0 while fposList itself is not empty, which is why the drawing
// code tests both.
void TDrawWindow::setPointList(const std::vector<sFPos>& pts) {
    if (fposList.size() < pts.size()) fposList.resize(pts.size());
    std::copy(pts.begin(), pts.end(), fposList.begin());
    fposNum = int32_t(pts.size());
}

// The old rubber band entry becomes the vertex and a copy of it the new rubber band. With fposNum
// at 2, the count goes to 3 and entries 1 and 2 both take the point. The list may be reallocated
// before the argument is read, so it must not refer to an entry of fposList.
void TDrawWindow::addFigureVertex(const sFPos& at) {
    if (fposList.size() < size_t(fposNum) + 2) fposList.resize(size_t(fposNum) + 10);
    sFPos p = at;
    if (canSnapGrid())
        snapGrid(p, true, false);
    else if (canSnapRuler() && !snapPaint(FFirstFPos, p, 1.0f, false))
        return; // the ruler refused the point: no vertex
    // FFirstFPos now means the latest vertex, not the start of the figure. figureLUp compares the
    // next release with it, and the next ruler snap starts from it. Setting tmpFPos below makes
    // the displayed size that of the current segment.
    FFirstFPos = FLastFPos = p;
    ++fposNum;
    fposList[size_t(fposNum) - 2] = p;
    fposList[size_t(fposNum) - 1] = p;
    tmpFPos = p;
    showInfomation(p.x, p.y, 2);
}

// stDirty records that the figure has moved since the press. Escape uses it to decide whether
// there is something to drop, and selectLUp uses it to tell a click from a drag.
void TDrawWindow::refreshGlyph() {
    FDrawWindowState |= stShowGlyph | stDirty;
    update();
}

// With stIgnore set the shape is dropped and the view is still cleaned up. Escape and the click
// that clears a selection rely on this. The execute handler must run before the glyph flags are
// cleared and the view is redrawn, so that the redraw shows what it painted.
void TDrawWindow::finishFigure(const sPos& pos) {
    if (!(FDrawWindowState & stIgnore)) (this->*eventProcs->exeProc)(FFirstPos, pos);
    FDrawWindowState &= ~(stShowGlyph | stDirty);
    UpdatePaperView(nullptr, currentSysMode() == SYSMODE_SELECT);
    update();
}

// ---- the figure tools ----

void TDrawWindow::figureLDown(TShiftState, const sPos* pos) {
    eDRAWMODE dm;
    if (!pos || !figureMode(dm)) return;
    sFPos fp = view.ViewPos2PaperPos(*pos, 0);
    // This comes before the multi-select test because a curve being bent is also a multi-click
    // figure: the other way round, the press would return early and the curve would not be painted
    // here.
    if (FIsCurveMode) {
        // The click after the bend paints the curve.
        (this->*eventProcs->exeProc)(FFirstPos, *pos);
        FIsCurveMode = false;
        FDrawWindowState |= stLBtn;
        stopCurrentEvent();
        FDrawWindowState &= ~stLBtn;
        return;
    }
    // Later presses of a multi-click figure do nothing here; figureLUp adds the vertex when the
    // button is released.
    if (inMultiSelect()) return;
    // A pending layer or selection move lands before the figure does.
    if (!dragMoveObjectExecute()) return;
    if (canSnapGrid())
        snapGrid(fp, true, false);
    else if (canSnapRuler())
        initRulerSnap();
    FFirstFPos = FLastFPos = fp;
    startPointList(fp);
    if (takesClicks(dm)) FDrawWindowState |= stMultiSelect;
    FIsClosedLine = closedFigure(dm);
    // The glyph is switched on at the press, but stDirty is left alone, so a press without a move
    // does not yet count as a drag.
    FDrawWindowState = (FDrawWindowState | stShowGlyph) & ~stFirst;
    if (dm == DRAWMODE_CURVE) curveFPos0 = fp;
    tmpFPos = fp;
    drawWinHost().setCursorPos(sPos{int32_t(fp.x), int32_t(fp.y)});
    showInfomation(fp.x, fp.y, 2);
}

// Keeps the point list in step with the mouse, both for a drag with the button down and, through
// figureMouseMove, for a multi-click figure with no button down. FLastFPos takes the unsnapped
// position at the end, so a repeated event at the same place is skipped at the top.
void TDrawWindow::figureLHold(TShiftState Shift, const sPos* pos) {
    eDRAWMODE dm;
    if (!pos || !figureMode(dm) || fposList.empty()) return;
    const sFPos fp = view.ViewPos2PaperPos(*pos, 0);
    if (fp == FLastFPos) return;
    commonMouseMove(Shift, pos);
    if (inMultiSelect()) {
        if (dm == DRAWMODE_POLYGON || dm == DRAWMODE_POLYLINE) {
            // The segment is corrected against the last fixed vertex, so angle steps are measured
            // from there and not from the start of the figure.
            sFPos q = fp;
            correctLinePos(fposList[size_t(fposNum) - 2], q);
            fposList[size_t(fposNum) - 1] = q;
        } else if (dm == DRAWMODE_CURVE) {
            if (FIsCurveMode) {
                // While the curve is bent its ends stay fixed and the mouse supplies the middle
                // point. The flattened curve replaces the whole list at each move, so from here on
                // the list no longer has the vertex and rubber band layout.
                std::vector<sFPos> pts;
                flattenQuadCurve(curveFPos0, fp, curveFPos1, pts);
                setPointList(pts);
                posNum = int32_t(pts.size()) - 1;
            } else {
                // Before the bend the curve is a straight line from its start to the mouse, held
                // in the same two entries as a polyline's first segment.
                sFPos q = fp;
                correctLinePos(fposList[0], q);
                fposList[size_t(fposNum) - 1] = q;
            }
        }
        tmpFPos2 = fp;
    } else if (dm == DRAWMODE_BOX) {
        sFPos c[4];
        figureBox(FFirstFPos, fp, isConstrainKey(), isCenterKey(), c);
        setPointList(std::vector<sFPos>(c, c + 4));
        tmpFPos2 = c[2];
    } else if (dm == DRAWMODE_ELLIPSE) {
        std::vector<sFPos> pts;
        figureEllipse(FFirstFPos, fp, isConstrainKey(), isCenterKey(), pts);
        setPointList(pts);
        // The size shown is the dragged box's, not the last one's.
        tmpFPos2 = fp;
    } else if (dm == DRAWMODE_LINE) {
        fposNum = 2;
        sFPos q = fp;
        correctLinePos(fposList[0], q);
        fposList[1] = q;
        tmpFPos2 = q;
    }
    // The displayed size is the distance from tmpFPos in each axis: a start at (10, 20) and a
    // current point at (50, 35) show 40 and 15. Leftward or upward drags give negative numbers.
    showInfomation(tmpFPos2.x - tmpFPos.x, tmpFPos2.y - tmpFPos.y, 3);
    FLastFPos = fp;
    refreshGlyph();
    startAutoScroll();
}

// For a multi-click figure a release fixes a vertex or the end of the curve, and for a single-drag
// one it finishes the shape. The fill tools' shapes use the same point list, and selectLUp passes
// its snapped position on to here.
void TDrawWindow::figureLUp(TShiftState, const sPos* pos) {
    if (!pos) return;
    const sFPos fp = view.ViewPos2PaperPos(*pos, 0);
    if (inMultiSelect()) {
        eDRAWMODE dm = DRAWMODE_POLYGON;
        const bool curve = figureMode(dm) && dm == DRAWMODE_CURVE;
        if (fp == FFirstFPos) {
            // A click without a move adds no vertex; on the curve it drops it.
            if (curve && fposNum <= 2 && !FIsCurveMode) {
                FIsCurveMode = false;
                stopCurrentEvent();
            }
            return;
        }
        if (curve) {
            // A release during the bend changes nothing, since the press that ends the curve does
            // the painting in figureLDown.
            if (FIsCurveMode) return;
            // This release fixes the curve's far end, corrected against its start. The list holds
            // three points until the next move replaces it with the flattened curve, and from then
            // on FIsCurveMode makes moves bend the line instead of stretching it.
            if (fposList.size() < 3) fposList.resize(10);
            sFPos q = fp;
            correctLinePos(fposList[0], q);
            curveFPos1 = q;
            fposList[1] = q;
            fposList[2] = fp;
            fposNum = 3;
            FIsCurveMode = true;
        } else {
            addFigureVertex(fp);
        }
        FDrawWindowState |= stDirty;
        return;
    }
    // The shape is executed before setSnapEnd because the execute functions still ask canSnap and
    // correct their points with the snapping in force.
    finishFigure(*pos);
    setSnapEnd();
}

// Ends a polygon or polyline by painting it at the clicked position. A curve is dropped unpainted,
// and outside a multi-click figure the double click has its common meaning.
void TDrawWindow::figureDblClk(TShiftState Shift, const sPos* pos) {
    if (!pos) return;
    if (!inMultiSelect()) {
        commonDblClk(Shift, pos);
        return;
    }
    eDRAWMODE dm;
    if (figureMode(dm) && dm == DRAWMODE_CURVE) {
        FIsCurveMode = false;
        stopCurrentEvent();
        return;
    }
    (this->*eventProcs->exeProc)(FFirstPos, *pos);
    stopCurrentEvent();
    FDrawWindowState &= ~(stShowGlyph | stDirty);
    UpdatePaperView(nullptr, true);
    update();
}

void TDrawWindow::figureRDown(TShiftState Shift, const sPos* pos) {
    if (!inMultiSelect()) {
        pickerRDown(Shift, pos);
        return;
    }
    if (FIsCurveMode) {
        FIsCurveMode = false;
        stopCurrentEvent();
        return;
    }
    // The last clicked vertex goes while two or more remain (the list
    // holds them and the rubber band); with the first alone the figure goes.
    const int32_t vertices = fposNum - 1;
    if (vertices >= 2 && pos) {
        // Example: vertices A, B, C and the rubber band make fposNum 4. It drops to 3, C's entry
        // becomes the rubber band at the mouse, and B becomes FFirstFPos, so the next segment and
        // the click test start from B. Without a position the figure is dropped whole.
        --fposNum;
        fposList[size_t(fposNum) - 1] = view.ViewPos2PaperPos(*pos, 0);
        FFirstFPos = fposList[size_t(fposNum) - 2];
        FLastFPos = fposList[size_t(fposNum) - 1];
        refreshGlyph();
        return;
    }
    stopCurrentEvent();
    FDrawWindowState &= ~(stShowGlyph | stDirty);
    update();
}

// During a multi-click figure the right button removes vertices, so neither holding nor releasing
// it may reach the picker.
void TDrawWindow::figureRHold(TShiftState Shift, const sPos* pos) {
    if (!inMultiSelect()) pickerRHold(Shift, pos);
}

void TDrawWindow::figureRUp(TShiftState Shift, const sPos* pos) {
    if (!inMultiSelect()) pickerRUp(Shift, pos);
}

// A multi-click figure must follow the mouse between clicks, when no button is down, so plain
// moves are treated as holds.
void TDrawWindow::figureMouseMove(TShiftState Shift, const sPos* pos) {
    if (inMultiSelect())
        figureLHold(Shift, pos);
    else
        commonMouseMove(Shift, pos);
}

void TDrawWindow::figureKeyDown(uint32_t vkey, uint32_t) {
    // Keys count only while a figure is under way, either between clicks or with a mouse button
    // down.
    if (!inMultiSelect() && !(FDrawWindowState & (stLBtn | stRBtn | stMBtn))) return;
    if (vkey == VK_ESCAPE_) {
        FDrawWindowState &= ~stMultiSelect;
        FIsCurveMode = false;
        restoreSmoothZoom();
        if (FDrawWindowState & stDirty) {
            // stIgnore has to be set before the event is stopped, so that a finishFigure reached
            // from there paints nothing. It is cleared again below, or the next figure would be
            // skipped as well.
            FDrawWindowState |= stIgnore;
            stopCurrentEvent();
        }
        FDrawWindowState &= ~(stShowGlyph | stDirty | stIgnore);
        update();
    } else if (vkey == VK_SPACE_) {
        // A key press carries no mouse position, so the last one seen stands in for the release
        // point. It is turned back into view coordinates because the execute handlers expect
        // those.
        const sPos last = view.PaperPos2ViewPosInt(FLastFPos, 0);
        (this->*eventProcs->exeProc)(FFirstPos, last);
        FIsCurveMode = false;
        stopCurrentEvent();
        FDrawWindowState &= ~(stShowGlyph | stDirty);
        UpdatePaperView(nullptr, currentSysMode() == SYSMODE_SELECT);
        update();
    }
}

void TDrawWindow::figureForceEnd(const sPos* pos) {
    // A curve being bent when the tool changes is dropped with the figure,
    // or the next curve's first click would paint it.
    FIsCurveMode = false;
    defaultForceEnd(pos);
}

// The box needs its four corners, which exist only after the first move: right after the press the
// list holds two equal points. An ellipse too small to draw has a count of 0 and shows nothing.
void TDrawWindow::figureShow(QPainter& p) {
    eDRAWMODE dm;
    if (fposList.empty() || !figureMode(dm)) return;
    const QPolygonF poly = viewPolygon(view, fposList, fposNum);
    if (dm == DRAWMODE_BOX) {
        if (fposNum >= 4) drawOutline(p, poly, true);
    } else if (closedFigure(dm)) {
        if (fposNum > 1) drawOutline(p, poly, true);
    } else if (fposNum > 1) {
        drawOutline(p, poly, false);
    }
}

bool TDrawWindow::figureExe(const sPos& p0, const sPos& p1) {
    eDRAWMODE dm;
    return figureMode(dm) && eventDrawExecute(p0, p1, dm, true);
}

// ---- painting a figure ----

bool TDrawWindow::paintOpenPath(const sFPos* pts, int32_t n, float prs, bool AConvert) {
    // Feeds the points to the stroke one by one and closes it at the last. The result is true when
    // at least one point was taken. The |= must not become a short-circuiting ||, which would stop
    // painting after the first success.
    TStroke* s = drawWinHost().GetStroke();
    if (!s || n < 1) return false;
    bool took = false;
    for (int32_t i = 0; i < n; ++i) took |= doPaint(pts[i].x, pts[i].y, prs, *s, false, AConvert) > 0;
    chkStrokeEnd(pts[n - 1].x, pts[n - 1].y, *s, false, false, AConvert);
    return took;
}

bool TDrawWindow::paintClosedPath(const sFPos* pts, int32_t n, float prs, bool AConvert) {
    TStroke* s = drawWinHost().GetStroke();
    if (!s || n < 1) return false;
    // Two points enclose nothing, so they are painted as a plain line and not retraced back to the
    // start.
    if (n <= 2) return paintOpenPath(pts, n, prs, AConvert);
    bool took = false;
    for (int32_t i = 0; i < n; ++i) took |= doPaint(pts[i].x, pts[i].y, prs, *s, false, AConvert) > 0;
    // The first point is painted again to close the loop unless the list already ends on it: four
    // box corners become five painted points, while an outline that repeats its start gets no
    // extra one.
    if (!(pts[0] == pts[n - 1])) took |= doPaint(pts[0].x, pts[0].y, prs, *s, false, AConvert) > 0;
    chkStrokeEnd(pts[0].x, pts[0].y, *s, false, paper->paintLevel() != PAINT_LEVEL_Qs5, AConvert);
    return took;
}

// The points of a polygon or polyline to paint: the rubber band becomes the
// release point (left out with snapping, where it was snapped as a vertex
// already), and a last point equal to the one before it counts once.
std::vector<sFPos> TDrawWindow::clickedPoints(const sFPos& release, bool dropRubberBand) const {
    std::vector<sFPos> pts;
    if (fposList.empty() || fposNum < 1) return pts;
    pts.assign(fposList.begin(), fposList.begin() + fposNum);
    if (dropRubberBand)
        pts.pop_back();
    else
        pts.back() = release;
    // A double click often ends where its first click has just set a vertex. For A, B, C and a
    // release at C, the list A, B, C, C becomes A, B, C. Only the last pair is compared, and the
    // match must be exact.
    if (pts.size() >= 2 && pts[pts.size() - 1] == pts[pts.size() - 2]) pts.pop_back();
    return pts;
}

// The figure starts where its point list says; of the two positions only the
// release counts. A figure is always recorded, as every stroke is.
bool TDrawWindow::eventDrawExecute(const sPos& /*p0*/, const sPos& p1, eDRAWMODE dm, bool /*rec*/) {
    // Paints the figure as a stroke in three stages: save and override the brush settings, feed
    // the points, put the settings back. From the override on, the cases leave with break and not
    // with return, because an early return would leave the user's brush without pressure and in
    // shape mode.
    if (!paper) return false;
    TStroke* s = drawWinHost().GetStroke();
    if (!s) return false;
    // A figure is drawn without pressure: the stroke's opacity stands for
    // it at every point, and the brush's own switches come back afterwards.
    const bool wasTrans = s->m_penIfTrans, wasSize = s->m_penIfSize;
    // Level Qs5 has its own stroke manager and the other levels share the older one. The same test
    // picks the manager again at the end, so the saved parameters go back to where they came from.
    const bool level5 = paper->paintLevel() == PAINT_LEVEL_Qs5;
    CStrokeMngr5* m5 = paper->strokeManager5();
    CStrokeMngr* m4 = paper->strokeManager4();
    SStrokeParam saved{};
    eCorrectType savedCorrection = corRaw;
    if (level5 && m5) {
        m5->getParam(saved);
        SStrokeParam q = saved;
        q.enbPrsRadius = q.enbPrsOpaque = false;
        // Linear interpolation without smoothing keeps the corners sharp and the path on the given
        // points; on the older manager raw correction is set instead.
        q.interpolateType = iptLinear;
        q.smooth = 0;
        m5->setParam(q);
    } else if (!level5 && m4) {
        m4->getParam(saved);
        savedCorrection = m4->getCorrection();
        SStrokeParam q = saved;
        q.enbPrsRadius = q.enbPrsOpaque = false;
        m4->setParam(q);
        m4->setCorrection(corRaw);
    }
    s->m_bRawPoint = true;
    s->m_bDrawShape = true;
    s->SetPenIfTrans(false);
    s->SetPenIfSize(false);
    const float prs = s->getOpaque();
    bool painted = false;

    const sFPos release = view.ViewPos2PaperPos(p1, 0);
    // Snapped vertices were placed by the clicks; the rubber band is only
    // where the mouse last was.
    const bool snapping = canSnap();
    switch (dm) {
    case DRAWMODE_BOX:
        // The corners are those of the last move, already squared, centred and snapped. After a
        // click without a move the list holds two points, so nothing is painted.
        if (fposNum >= 4) painted = paintClosedPath(fposList.data(), 4, prs, false);
        break;
    case DRAWMODE_POLYGON: {
        const std::vector<sFPos> pts = clickedPoints(release, snapping);
        if (pts.size() >= 2) painted = paintClosedPath(pts.data(), int32_t(pts.size()), prs, false);
        break;
    }
    case DRAWMODE_ELLIPSE: {
        std::vector<sFPos> pts;
        // The outline is worked out anew from the release point, so the modifier keys count as
        // they are held at this moment, not as they were at the last move.
        if (figureEllipse(FFirstFPos, release, isConstrainKey(), isCenterKey(), pts))
            painted = paintClosedPath(pts.data(), int32_t(pts.size()), prs, false);
        break;
    }
    case DRAWMODE_LINE:
    case DRAWMODE_POLYLINE: {
        std::vector<sFPos> pts;
        if (dm == DRAWMODE_LINE) {
            if (fposList.size() < 2) break;
            sFPos q = release;
            correctLinePos(fposList[0], q);
            pts = {fposList[0], q};
            // A line whose ends coincide shrinks to one point and fails the length test below, so
            // a mere click with the line tool paints nothing.
            if (pts[0] == pts[1]) pts.pop_back();
        } else {
            pts = clickedPoints(release, snapping);
        }
        if (pts.size() >= 2) painted = paintOpenPath(pts.data(), int32_t(pts.size()), prs, false);
        break;
    }
    case DRAWMODE_CURVE: {
        std::vector<sFPos> pts;
        // The release point is the bend, passed between the two fixed ends just as in the preview,
        // so the painted curve has the shape last shown for that position.
        flattenQuadCurve(curveFPos0, release, curveFPos1, pts);
        if (pts.size() >= 2) painted = paintOpenPath(pts.data(), int32_t(pts.size()), prs, false);
        break;
    }
    default:
        break;
    }

    s->SetPenIfTrans(wasTrans);
    s->SetPenIfSize(wasSize);
    s->m_bRawPoint = false;
    s->m_bDrawShape = false;
    if (level5 && m5)
        m5->setParam(saved);
    else if (!level5 && m4) {
        m4->setParam(saved);
        m4->setCorrection(savedCorrection);
    }
    if (painted) setModified(true);
    return painted;
}

// ---- fills and selections ----

void TDrawWindow::shapeLDown(const sPos* pos, bool select) {
    // The common press of the fill and selection tools. The shape is checked before a pending move
    // is carried out, so a tool without a shape does not trigger that move.
    if (inMultiSelect() || !pos) return;
    const int32_t shape = figureShape();
    if (shape < 0 || !dragMoveObjectExecute()) return;
    sFPos fp = view.ViewPos2PaperPos(*pos, 0);
    if (!select) FIsSnapping = false;
    if (canSnapGrid())
        snapGrid(fp, true, false);
    else if (canSnapRuler())
        initRulerSnap();
    FFirstFPos = FLastFPos = fp;
    startPointList(fp);
    if (shape == SHAPE_POLYGON) FDrawWindowState |= stMultiSelect;
    FIsClosedLine = shape != SHAPE_LASSO;
    FDrawWindowState &= ~stFirst;
    if (shape == SHAPE_LASSO) {
        // A lasso has no rubber band: it starts with one point, and each move appends another.
        fposNum = 1;
    } else {
        tmpFPos = fp;
        drawWinHost().setCursorPos(sPos{int32_t(fp.x), int32_t(fp.y)});
        showInfomation(fp.x, fp.y, 2);
    }
}

void TDrawWindow::shapeLHold(TShiftState Shift, const sPos* pos, bool select) {
    const int32_t shape = figureShape();
    if (!pos || shape < 0 || fposList.empty()) return;
    const sFPos fp = view.ViewPos2PaperPos(*pos, 0);
    if (fp == FLastFPos) return;
    commonMouseMove(Shift, pos);
    if (inMultiSelect()) {
        // Of these shapes only the polygon sets stMultiSelect, so this branch needs no test of the
        // shape.
        sFPos q = fp;
        correctLinePos(fposList[size_t(fposNum) - 2], q);
        fposList[size_t(fposNum) - 1] = q;
        tmpFPos2 = fp;
    } else if (shape == SHAPE_RECTANGLE) {
        sFPos c[4];
        figureBox(FFirstFPos, fp, shapeSquare(select), shapeCentre(select), c);
        setPointList(std::vector<sFPos>(c, c + 4));
        tmpFPos2 = c[2];
    } else if (shape == SHAPE_ELLIPSE) {
        std::vector<sFPos> pts;
        figureEllipse(FFirstFPos, fp, shapeSquare(select), shapeCentre(select), pts);
        setPointList(pts);
        tmpFPos2 = fp;
    } else if (shape == SHAPE_LASSO) {
        // Room is kept ahead of the count, and the list grows in steps: with 10 entries and a
        // count of 9, the test 10 < 11 enlarges it to 19 before the new point is written.
        if (fposList.size() < size_t(fposNum) + 2) fposList.resize(size_t(fposNum) + 10);
        fposList[size_t(fposNum)] = fp;
        ++fposNum;
    }
    // A lasso has no start and size to show.
    if (shape != SHAPE_LASSO) showInfomation(tmpFPos2.x - tmpFPos.x, tmpFPos2.y - tmpFPos.y, 3);
    FLastFPos = fp;
    refreshGlyph();
    startAutoScroll();
}

bool TDrawWindow::shapeSquare(bool select) const {
    const CAppProfile& prf = appProfile();
    if (!select) return isConstrainKey() || prf.fillAspectRock;
    // Once a selection exists, Shift and the subtract key choose how the new shape combines with
    // it, so the constrain key no longer makes a square. The profile's setting still does.
    return (!paper->hasActiveMaskImage() && isConstrainKey()) || prf.selectAspectRock;
}

bool TDrawWindow::shapeCentre(bool select) const {
    const CAppProfile& prf = appProfile();
    if (!select) return isCenterKey() || prf.fillCenter;
    return (!paper->hasActiveMaskImage() && isCenterKey()) || prf.selectCenter;
}

void TDrawWindow::fillLDown(TShiftState, const sPos* pos) {
    shapeLDown(pos, false);
}

void TDrawWindow::fillLHold(TShiftState Shift, const sPos* pos) {
    shapeLHold(Shift, pos, false);
}

void TDrawWindow::fillMouseMove(TShiftState Shift, const sPos* pos) {
    if (inMultiSelect())
        fillLHold(Shift, pos);
    else
        commonMouseMove(Shift, pos);
}

// Draws the preview for both tool kinds. The lasso stays an open line even for a fill, and a
// rectangle appears once its four corners are known. A filled shape with just two points is drawn
// as a line, since it has no area yet.
void TDrawWindow::shapeShow(QPainter& p, bool filled) {
    const int32_t shape = figureShape();
    if (fposList.empty() || shape < 0 || fposNum < 1) return;
    const QPolygonF poly = viewPolygon(view, fposList, fposNum);
    if (shape == SHAPE_LASSO) {
        if (fposNum > 1) drawOutline(p, poly, false);
    } else if (shape == SHAPE_RECTANGLE && fposNum < 4) {
        return;
    } else if (filled) {
        if (fposNum > 2)
            drawFilled(p, poly);
        else if (fposNum == 2)
            drawOutline(p, poly, false);
    } else if (fposNum > 1) {
        drawOutline(p, poly, true);
    }
}

void TDrawWindow::fillShow(QPainter& p) {
    shapeShow(p, true);
}

bool TDrawWindow::fillExe(const sPos& p0, const sPos& p1) {
    bool done = false;
    switch (figureShape()) {
    case SHAPE_RECTANGLE:
        // A box snapped to a ruler may be any quadrilateral: its corners
        // are filled as a polygon.
        done = canSnapRuler() ? shapePolygonExecute(p1, false) : fillRectExecute(p0, p1);
        break;
    case SHAPE_POLYGON:
    case SHAPE_LASSO:
        done = shapePolygonExecute(p1, false);
        break;
    case SHAPE_ELLIPSE:
        done = fillEllipseExecute(p1);
        break;
    default:
        break;
    }
    if (done) editDone(true);
    return done;
}

// The execute functions add this to paper positions just before they call the document. Without an
// active flow the offset is zero.
sFPos TDrawWindow::layerOffset() const {
    const TFlowImage* flow = getActiveFlow();
    return flow ? sFPos{float(flow->viewPos.x), float(flow->viewPos.y)} : sFPos{0, 0};
}

namespace {
float nearestWhole(float v) {
    // nearbyint follows the current rounding mode, by default to the nearest even number at a
    // half: 2.5 gives 2 and 3.5 gives 4.
    return std::nearbyint(v);
}
sFPos offsetBy(const sFPos& p, const sFPos& o) {
    return sFPos{p.x + o.x, p.y + o.y};
}
// In each axis the larger of the two is pulled in by one: the far edge of a
// box is inclusive.
void pullFarEdge(sFPos& a, sFPos& b) {
    (a.x > b.x ? a.x : b.x) -= 1;
    (a.y > b.y ? a.y : b.y) -= 1;
}
} // namespace

// Works from the two view positions rather than the point list. A drag from (10, 10) to (20, 30)
// ends as corners (10, 10) and (19, 29), and the reverse drag covers the same pixels because the
// larger coordinate is the one pulled in.
bool TDrawWindow::fillRectExecute(const sPos& p0, const sPos& p1) {
    const sFPos f0 = view.ViewPos2PaperPos(p0, 0), f1 = view.ViewPos2PaperPos(p1, 0);
    sFPos a{nearestWhole(f0.x), nearestWhole(f0.y)}, b{nearestWhole(f1.x), nearestWhole(f1.y)};
    if (shapeSquare(false)) constrainSquare(a, b);
    // The press point becomes the middle by mirroring the release through it: with a at (10, 10)
    // and b at (15, 12), a moves to (5, 8). This must follow the square rule, so that both halves
    // have the same proportions.
    if (shapeCentre(false)) a = sFPos{a.x - (b.x - a.x), a.y - (b.y - a.y)};
    if (canSnapGrid()) {
        snapGrid(a, true, false);
        snapGrid(b, true, false);
        a = sFPos{nearestWhole(a.x), nearestWhole(a.y)};
        b = sFPos{nearestWhole(b.x), nearestWhole(b.y)};
    }
    const sFPos o = layerOffset();
    a = offsetBy(a, o);
    b = offsetBy(b, o);
    pullFarEdge(a, b);
    return paper->eventFillRect(getActiveFlow(), paper->ActiveLayer(), a, b, true, true);
}

// Starts from FFirstFPos, the press as it was snapped, and gives up when the release lies exactly
// on it.
bool TDrawWindow::fillEllipseExecute(const sPos& p1) {
    const sFPos f1 = view.ViewPos2PaperPos(p1, 0);
    if (f1 == FFirstFPos) return false;
    sFPos a{nearestWhole(FFirstFPos.x), nearestWhole(FFirstFPos.y)},
        b{nearestWhole(f1.x), nearestWhole(f1.y)};
    if (shapeSquare(false)) constrainSquare(a, b);
    if (shapeCentre(false)) a = sFPos{a.x - (b.x - a.x), a.y - (b.y - a.y)};
    if (canSnapGrid()) {
        snapGrid(a, true, false);
        snapGrid(b, true, false);
    }
    const sFPos o = layerOffset();
    a = offsetBy(a, o);
    b = offsetBy(b, o);
    pullFarEdge(a, b);
    return paper->eventFillEllipse(getActiveFlow(), paper->ActiveLayer(), 1, a, b,
                                   appProfile().fillFigureAntiAlias, true);
}

// Serves polygons, lassos and rectangles bent by a ruler, for fills and selections alike. Fewer
// than three points left after the clean-up enclose nothing, and the function returns false.
bool TDrawWindow::shapePolygonExecute(const sPos& p1, bool select) {
    if (fposList.empty() || fposNum < 2) return false;
    sPos end = p1;
    if (select) calcViewBound(end, true);
    const sFPos release = view.ViewPos2PaperPos(end, 0);
    const bool polygon = figureShape() == SHAPE_POLYGON;
    std::vector<sFPos> pts(fposList.begin(), fposList.begin() + fposNum);
    if (canSnap()) {
        // With snapping, a polygon's last entry is just the rubber band and goes. A lasso's last
        // point or a rectangle's fourth corner belongs to the shape and stays.
        if (polygon) pts.pop_back();
    } else {
        pts.back() = release;
    }
    if (pts.size() >= 2 && pts[pts.size() - 1] == pts[pts.size() - 2]) pts.pop_back();
    if (pts.size() < 3) return false;
    const sFPos o = layerOffset();
    // The offset is added to a copy, so fposList stays in paper coordinates for the glyph, which
    // may still be drawn from it.
    for (sFPos& p : pts) p = offsetBy(p, o);
    const int32_t n = int32_t(pts.size());
    if (select)
        return paper->eventSelectPolygon(getActiveFlow(), paper->ActiveLayer(), pts.data(), n,
                                         paper->getMaskAddType(), appProfile().selectAntiAlias, true);
    return paper->eventFillPolygon(getActiveFlow(), paper->ActiveLayer(), pts.data(), n,
                                   appProfile().fillFigureAntiAlias, true);
}

bool TDrawWindow::selectRectExecute(const sPos& p0, const sPos& p1) {
    if (p0.x == p1.x || p0.y == p1.y) return false;
    sFPos a{std::floor(FFirstFPos.x + 0.5f), std::floor(FFirstFPos.y + 0.5f)};
    const sFPos f1 = view.ViewPos2PaperPos(p1, 0);
    // The release is rounded away from the press so that a partly covered pixel is included:
    // dragging right to 20.3 gives 21, which pullFarEdge turns into 20, the last pixel taken.
    sFPos b{p0.x < p1.x ? std::ceil(f1.x) : std::floor(f1.x),
            p0.y < p1.y ? std::ceil(f1.y) : std::floor(f1.y)};
    if (canSnapGrid()) {
        snapGrid(a, true, false);
        snapGrid(b, true, false);
    }
    pullFarEdge(a, b);
    if (shapeSquare(true)) constrainSquare(a, b);
    // The far edge is already inclusive here, unlike in fillRectExecute, hence the extra 1. With a
    // at 10 and b at 14 the drag spans 5 pixels; a becomes 10 - 4 - 1 = 5, and 5 to 14 is 10
    // pixels, exactly twice as many.
    if (shapeCentre(true)) a = sFPos{a.x - (b.x - a.x) - 1, a.y - (b.y - a.y) - 1};
    const sFPos o = layerOffset();
    return paper->eventSelectRect(getActiveFlow(), paper->ActiveLayer(), offsetBy(a, o), offsetBy(b, o),
                                  paper->getMaskAddType(), true);
}

bool TDrawWindow::selectEllipseExecute(const sPos& p1) {
    sPos end = p1;
    calcViewBound(end, true);
    const sFPos f1 = view.ViewPos2PaperPos(end, 0);
    if (f1 == FFirstFPos) return false;
    sFPos a = FFirstFPos, b = f1;
    if (canSnapGrid()) {
        snapGrid(a, true, false);
        snapGrid(b, true, false);
    }
    // Rounding follows the grid snap because a grid position may be fractional, and pullFarEdge
    // and the inclusive arithmetic below count whole pixels.
    a = sFPos{nearestWhole(a.x), nearestWhole(a.y)};
    b = sFPos{nearestWhole(b.x), nearestWhole(b.y)};
    pullFarEdge(a, b);
    if (shapeSquare(true)) constrainSquare(a, b);
    if (shapeCentre(true)) a = sFPos{a.x - (b.x - a.x) - 1, a.y - (b.y - a.y) - 1};
    const sFPos o = layerOffset();
    return paper->eventSelectEllipse(getActiveFlow(), paper->ActiveLayer(), 1, offsetBy(a, o), offsetBy(b, o),
                                     paper->getMaskAddType(), appProfile().selectAntiAlias, true);
}

// A selection takes whole pixels of the paper however far it is zoomed in:
// every point of the selection tools is first taken to the corner of the
// paper pixel it lies in, so that a press or release anywhere inside a
// pixel means that pixel, as it does at 100 %.
void TDrawWindow::selectLDown(TShiftState, const sPos* pos) {
    if (!pos) return;
    sPos p = *pos;
    calcViewBound(p, true);
    // The press read by the rectangle's direction test is the snapped one
    // too; a polygon's later clicks do not move its start.
    if (!inMultiSelect()) FFirstPos = p;
    shapeLDown(&p, true);
}

void TDrawWindow::selectLHold(TShiftState Shift, const sPos* pos) {
    if (!pos) return;
    sPos p = *pos;
    calcViewBound(p, true);
    shapeLHold(Shift, &p, true);
}

void TDrawWindow::selectLUp(TShiftState Shift, const sPos* raw) {
    sPos snapped{};
    const sPos* pos = nullptr;
    if (raw) {
        snapped = *raw;
        calcViewBound(snapped, true);
        pos = &snapped;
    }
    restoreSmoothZoom();
    // Without stDirty the mouse has not moved the shape since the press, so this release may be a
    // plain click. A polygon under way is left out, since its clicks set vertices.
    if (pos && !(FDrawWindowState & stDirty) && !inMultiSelect() && paper) {
        // A click outside the selection without Shift or the subtract key
        // clears it.
        const int32_t level = GetImageIndex();
        const sPos at = view.ViewPos2PaperPosInt(*pos, level);
        const sPos first = view.ViewPos2PaperPosInt(FFirstPos, level);
        const bool subtract = keyHeld(appProfile().UseOldShortCut ? VK_CONTROL_ : VK_MENU_);
        if (at == first && paper->hasActiveMaskImage() && paper->getViewMaskValue(at.x, at.y, level) < 128 &&
            !keyHeld(VK_SHIFT_) && !subtract) {
            // A mask value below 128 counted as outside in the test above; selectMouseMove draws
            // the same boundary with its test for more than 127, so the cursor agrees with what a
            // click does.
            if (paper->eventSelectDelete(getActiveFlow(), paper->ActiveLayer(), true)) {
                setModified(true);
                UpdatePaperView(nullptr, true);
                update();
            }
            // Set whether or not the delete succeeded, and before figureLUp runs: finishFigure
            // then skips the execute handler, and the click does not also try to make a new
            // selection.
            FDrawWindowState |= stIgnore;
        }
    }
    figureLUp(Shift, pos);
}

void TDrawWindow::selectMouseMove(TShiftState Shift, const sPos* pos) {
    if (inMultiSelect()) {
        selectLHold(Shift, pos);
        return;
    }
    commonMouseMove(Shift, pos);
    if (!pos || !paper || isHookSysMode()) return;
    eSYSMODE mode;
    int32_t sub;
    if (drawWinPalette().CheckSysMode(mode, sub)) return;
    const bool fine = appProfile().OtherToolCursor != 0;
    const bool add = keyHeld(VK_SHIFT_),
               subtract = keyHeld(appProfile().UseOldShortCut ? VK_CONTROL_ : VK_MENU_);
    // This cursor stays when there is no selection, as there is nothing to add to or subtract
    // from. With one, the combined keys are tested before the single ones, or the pair would be
    // taken for add alone.
    int32_t cursor = 5;
    if (paper->hasActiveMaskImage()) {
        if (add && subtract)
            cursor = fine ? 37 : 8;
        else if (add)
            cursor = fine ? 35 : 6;
        else if (subtract)
            cursor = fine ? 36 : 7;
        else {
            // With no modifier held the cursor depends on the mask under the mouse, read at the
            // image level now displayed, so the position must be converted for that same level.
            const int32_t level = GetImageIndex();
            const sPos at = view.ViewPos2PaperPosInt(*pos, level);
            cursor = paper->getViewMaskValue(at.x, at.y, level) > 127 ? 9 : (fine ? 34 : 5);
        }
    }
    FCursorNumber = cursor;
    if (isToolCursor(cursor))
        setCursor(toolCursor(cursor));
    else
        unsetCursor();
}

void TDrawWindow::selectKeyDown(uint32_t vkey, uint32_t data) {
    // The arrow-key move of the selection belongs to the drag-move object.
    if (selectArrowKey(vkey)) return;
    // Enter is offered to a pending move only between figures; while a polygon is being clicked,
    // the key goes on to figureKeyDown.
    if (!inMultiSelect() && enterCommitsMove(vkey)) return;
    figureKeyDown(vkey, data);
}

void TDrawWindow::selectShow(QPainter& p) {
    shapeShow(p, false);
}

bool TDrawWindow::selectExe(const sPos& p0, const sPos& p1) {
    bool done = false;
    switch (figureShape()) {
    case SHAPE_RECTANGLE:
        // As with fills, a ruler can tilt the rectangle, so its corners are then selected as a
        // polygon. Otherwise the plain rectangle is built from the two positions.
        done = canSnapRuler() ? shapePolygonExecute(p1, true) : selectRectExecute(p0, p1);
        break;
    case SHAPE_POLYGON:
    case SHAPE_LASSO:
        done = shapePolygonExecute(p1, true);
        break;
    case SHAPE_ELLIPSE:
        done = selectEllipseExecute(p1);
        break;
    default:
        break;
    }
    if (done) setModified(true);
    return done;
}
