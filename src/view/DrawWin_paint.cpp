// Freehand strokes: input samples from the mouse (through the paint mode's
// handlers) or the tablet (routed by the main window) become one stroke of
// the document at its paint level. Samples are thinned by time and distance
// so that a fast tablet does not flood the brush engine; each sample taken
// redraws only the box it changed; the end marks the document modified and
// has the merge thread bring the other pyramid levels up to date.
// The document comes before Qt: Qt defines "slots" as a word of its own.
#include "document/Paper.h"
#include "document/mergeBelowCache.h"

#include <QCoreApplication>
#include <QTabletEvent>

#include <chrono>
#include <cmath>

#include "document/FlowImage.h"
#include "document/Layer.h"
#include "document/PaperServices.h"
#include "document/strokeLooks.h"
#include "image/strokePut.h"
#include "paint/Stroke.h"
#include "paint/strkmngr4.h"
#include "platform/Clock.h"
#include "platform/UiServices.h"
#include "settings/appPrf.h"
#include "view/DrawWin.h"
#include "view/DrawWin_hold.h"
#include "view/WinTab32.h"
#include "view/WinTab32Qt.h"
#include "view/strokeAheadEvent.h"
#include "view/strokeThin.h"

namespace {
constexpr int32_t VK_SHIFT_ = 0x10, VK_CONTROL_ = 0x11, VK_MENU_ = 0x12, VK_SPACE_ = 0x20;

bool anyModifierHeld() {
    for (int32_t vk : {VK_SHIFT_, VK_SPACE_, VK_CONTROL_, VK_MENU_})
        if (GetKeyState(vk) < 0) return true;
    return false;
}

sPos truncPos(float x, float y) {
    return sPos{int32_t(std::trunc(x)), int32_t(std::trunc(y))};
}
} // namespace

bool TDrawWindow::isStrokingNow() const {
    // A held press counts: its stroke begins with the first move.
    return FStroking || m_strokePending;
}

uint32_t TDrawWindow::getStrokingCount() const {
    return uint32_t(cntStroking);
}

bool TDrawWindow::correctPosition(float& x, float& y, float prs, bool tablet) {
    if (tablet) {
        const QPoint o = mapToGlobal(QPoint(0, 0));
        x -= float(o.x());
        y -= float(o.y());
    }
    sFPos p = view.ViewPos2PaperPos(sFPos{x, y}, 0);
    if (canSnapGrid() && !m_eventPlaying && !snapStrokeToGrid(p, sFPos{x, y})) return false;
    if (!m_eventPlaying && !(FDrawWindowState & stSnapFigure) && currentSysMode() == SYSMODE_PAINT &&
        canSnapRuler()) {
        const bool fresh = !FIsSnapBegin;
        if (fresh) setRulerSnapBegin(x, y);
        const sFPos begin = view.ViewPos2PaperPos(sPos{FSnapFirstPos.x, FSnapFirstPos.y}, 0);
        const bool wasSnapping = FIsSnapping;
        // The ellipse stroke paints itself: the sample goes no further.
        if (isSnapFigure()) {
            snapCircle(p, m_snapEnding ? 0.0f : prs, m_snapEnding);
            return false;
        }
        if (!snapPaint(begin, p, prs, true)) return false;
        if (isSnapFigure()) return false;
        // The stroke begins where it was pressed, on the ruler's line, with
        // the first sample the ruler accepted.
        if (!wasSnapping && FIsSnapping && !FStroking) {
            FSnapBeginPos = begin;
            m_snapLockFresh = true;
        }
    }
    x = p.x;
    y = p.y;
    return true;
}

// ---- forwarding by paint level ----

void TDrawWindow::beginStroke(TStroke& strk, float x, float y, float p) {
    TFlowImage* flow = getActiveFlow();
    if (!flow) return;
    if (!FPutContext) FPutContext = std::make_unique<SPutContext>();
    paper->buildPutContext(*FPutContext, &strk);
    // The steps of a stroke drawn here may show from the looks the merge
    // keeps; its end merges what they showed exactly.
    paper->mergeBelowCache().setShowKept(true);
    FPutContext->playingEvents = m_eventPlaying;
    CPutContextScope use(*FPutContext);
    // Held quietly, as every step is: see addStrokePoint.
    TViewMergeHold hold(*this);
    bool ok = false;
    switch (paper->paintLevel()) {
    case PAINT_LEVEL_Qs2:
        ok = paper->eventStrokeBegin2(*flow, strk, x, y, p, true);
        break;
    case PAINT_LEVEL_Qs4:
        paper->SetInfluenceOpaqueStroke4(true);
        ok = paper->eventStrokeBegin4(*flow, strk, x, y, p, true);
        break;
    case PAINT_LEVEL_Qs5:
        ok = paper->eventStrokeBegin5(*flow, strk, x, y, p, true);
        break;
    default:
        // The oldest level paints nothing from here.
        break;
    }
    // A refused begin (no raster layer to paint on) leaves no stroke
    // running, so that the next sample asks again.
    FStroking = ok;
    cntStroking = 0;
    m_lastStrokePaperPos = {x, y};
}

void TDrawWindow::addStrokePoint(TStroke& strk, float x, float y, float p) {
    TFlowImage* flow = getActiveFlow();
    if (!flow || !FPutContext) return;
    CPutContextScope use(*FPutContext);
    // The step's merge is held quietly: the window merges the level in view
    // over the step's box itself (showStrokeBox), and the stroke's end has
    // the merge thread do the whole stroke on every level. Woken after each
    // step, the thread would merge the same box again on every level between
    // samples, and the next sample would wait for it to give up.
    TViewMergeHold hold(*this);
    switch (paper->paintLevel()) {
    case PAINT_LEVEL_Qs2:
        paper->EventStrokeAdd2(*flow, strk, x, y, p, true, nullptr);
        break;
    case PAINT_LEVEL_Qs4:
        paper->eventStrokeAdd4(*flow, strk, x, y, p, true);
        break;
    case PAINT_LEVEL_Qs5:
        paper->eventStrokeAdd5(*flow, strk, x, y, p, true);
        break;
    default:
        break;
    }
    ++cntStroking;
    m_lastStrokePaperPos = {x, y};
}

bool TDrawWindow::endStroke(TStroke& strk, sBox& box) {
    box = sBox{0, 0, 0, 0};
    bool landed = true;
    TFlowImage* flow = getActiveFlow();
    if (FStroking && flow && FPutContext) {
        CPutContextScope use(*FPutContext);
        switch (paper->paintLevel()) {
        case PAINT_LEVEL_Qs2:
            landed = paper->EventStrokeEnd(*flow, strk, box, true);
            break;
        case PAINT_LEVEL_Qs4:
            landed = paper->eventStrokeEnd4(*flow, strk, box, true);
            break;
        case PAINT_LEVEL_Qs5:
            landed = paper->eventStrokeEnd5(*flow, strk, box, true);
            break;
        default:
            break;
        }
    }
    FStroking = false;
    paper->mergeBelowCache().setShowKept(false);
    return landed;
}

void TDrawWindow::showStrokeBox(const sBox& paperBox) {
    if (paperBox.w < 1 || paperBox.h < 1) return;
    const sBox vb = view.PaperBox2ViewBox(paperBox, 0);
    UpdatePaperView(&vb, false);
}

bool TDrawWindow::strokeBoxTouchesLayer(const TStroke& strk, const sBox& box) const {
    const CLayerData* l = paper ? paper->getLayerData(strk.m_drawLayer) : nullptr;
    const TFlowImage* flow = getActiveFlow();
    if (!l || !l->imageTC || !flow || box.w < 1 || box.h < 1) return false;
    // The stroke's box is in document coordinates; the layer's pixels lie
    // at minus the flow's offset.
    const sSize size = l->imageTC->imageSize;
    const int32_t lx = -flow->viewPos.x, ly = -flow->viewPos.y;
    return box.x < lx + size.x && box.y < ly + size.y && box.x + box.w > lx && box.y + box.h > ly;
}

void TDrawWindow::finishStroke(const sBox& box, bool landed) {
    // The screen showed the stroke while it was drawn: the merge runs either
    // way, so that a stroke the layer could not take disappears from view.
    if (landed && m_strokeTouchedLayer) setModified(true);
    // The stroke's begin cut off the recorder's redo steps; a stroke that
    // left no step in the history (nothing of it on the layer) must drop the
    // history's redo steps too, or the next redo would pair a document step
    // with no recorded event.
    if (CEventMngr* rec = paper->recorder();
        rec && paperRecorder().isRecording(*rec) && canRedo() && paperRecorder().eventRedoCount(*rec) == 0)
        paper->disposeRedo();
    // What the steps showed from the kept looks is merged exactly too.
    sBox all = box;
    const sBox shown = paper->mergeBelowCache().takeShown();
    if (shown.w > 0 && shown.h > 0) {
        if (all.w > 0 && all.h > 0)
            unionBox(all, shown);
        else
            all = shown;
    }
    StartMergeThread(&all, true);
    drawWinHost().setLastStroke(timeGetTime());
    if (!landed) showWarningBox(kPaperMemErrorText);
}

// ---- samples ----

int32_t TDrawWindow::doPaint(float x, float y, float prs, TStroke& strk, bool tb, bool AConvert) {
    if (!paper) return -1;
    IDrawWinHost& host = drawWinHost();
    // Playback paints with its own strokes; a held hand tool scrolls; a
    // stroke never starts with a modifier or the space bar down.
    if (!strk.m_bDrawShape && m_eventPlaying) return -1;
    if (!m_eventPlaying) {
        eSYSMODE mode;
        int32_t sub;
        if (drawWinPalette().CheckSysMode(mode, sub) && mode == SYSMODE_GRABBER) return -1;
    }
    if (!strk.m_bDrawShape && !FStroking && !m_strokePending && anyModifierHeld()) return -1;
    const float inX = x, inY = y;
    if (AConvert && !correctPosition(x, y, prs, tb)) return -1;
    host.setCursorPos(truncPos(x, y));
    const uint32_t now = timeGetTime();
    if (!FStroking) {
        const bool locked = m_snapLockFresh;
        if (!m_strokePending) {
            // A pending layer or selection move is recorded before the stroke.
            if (!m_eventPlaying && !dragMoveObjectExecute()) return -1;
            strk.SetDrawLayer(paper->ActiveLayer());
            m_strokePending = true;
            m_pendingStrokePaperPos = {x, y};
            host.setLastStroke(now);
            FLastStrokeAddTime = now;
            FLastStrokePos = {inX, inY};
            // A stroke locked to a grid line begins where it was pressed,
            // moved onto the line, with this first sample past the circle.
            if (!locked) return -1;
            m_pendingStrokePaperPos = FSnapBeginPos;
        }
        m_snapLockFresh = false;
        // The press begins its stroke once the pointer really moves; a
        // figure's points are all wanted.
        if (!locked && inX == FLastStrokePos.x && inY == FLastStrokePos.y) return -1;
        if (!locked && !strk.m_bDrawShape && paper->paintLevel() == PAINT_LEVEL_Qs5 &&
            !keepStrokeSample5(now, inX, inY, FLastStrokeAddTime, FLastStrokePos.x, FLastStrokePos.y))
            return -1;
        m_strokePending = false;
        // The first point has no pressure, whatever the pen reports.
        beginStroke(strk, m_pendingStrokePaperPos.x, m_pendingStrokePaperPos.y, 0.0f);
        if (!FStroking) return -1;
    }
    if (getStrokingCount() > uint32_t(kStrokeMaxPoints)) {
        finishStroke(strk);
        return -1;
    }
    const float zoom = GetZoomLevel();
    const TFlowImage* flow = getActiveFlow();
    const float ox = flow ? float(flow->viewPos.x) : 0.0f, oy = flow ? float(flow->viewPos.y) : 0.0f;
    switch (paper->paintLevel()) {
    case PAINT_LEVEL_Qs1:
    case PAINT_LEVEL_Qs2:
    case PAINT_LEVEL_Qs4: {
        SStrokeData last{};
        float minDistance;
        if (paper->paintLevel() == PAINT_LEVEL_Qs4) {
            const CStrokeMngr* m4 = paper->strokeManager4();
            if (m4) m4->getLast(last);
            minDistance = minStrokeDistance4(zoom);
        } else {
            strk.getLastSD(last);
            minDistance = minStrokeDistance12(zoom);
        }
        // The engines keep their points in the target layer's coordinates.
        if (!strk.m_bDrawShape && !keepStrokePointByDistance(int32_t(getStrokingCount()), x - (last.x - ox),
                                                             y - (last.y - oy), minDistance))
            return 1;
        addStrokePoint(strk, x, y, prs);
        sBox b;
        paper->getLastUpdateBox(strk, b);
        EraseBrushGhost();
        showStrokeBox(b);
        return 1;
    }
    case PAINT_LEVEL_Qs5: {
        if (!strk.m_bDrawShape &&
            !keepStrokeSample5(now, inX, inY, FLastStrokeAddTime, FLastStrokePos.x, FLastStrokePos.y))
            return 1;
        const auto came = std::chrono::steady_clock::now();
        addStrokePoint(strk, x, y, prs);
        FLastStrokeAddTime = now;
        FLastStrokePos = {inX, inY};
        EraseBrushGhost();
        sBox b;
        paper->getLastUpdateBox(strk, b);
        showStrokeBox(b);
        // What the sample left of its time readies what the next steps show,
        // once the window has painted the sample: made here, it would hold
        // the sample's pixels back by as long as it runs.
        if (sBox next; paper->mergeBelowCache().nextStep(next))
            QCoreApplication::postEvent(this, new CStrokeAheadEvent(came + kStrokeLooksAheadBudget),
                                        CStrokeAheadEvent::kPriority);
        if (!FGhostVis && appProfile().BrushGhost) {
            const sPos c = cursorClientPos();
            DrawBrushGhost(c.x, c.y, false);
        }
        return 1;
    }
    default:
        return 1;
    }
}

void TDrawWindow::chkStrokeEnd(float x, float y, TStroke& strk, bool tb, bool add, bool AConvert) {
    if (!paper) return;
    if (!strk.m_bDrawShape && m_eventPlaying) return;
    if (AConvert) {
        m_snapEnding = true;
        const bool kept = correctPosition(x, y, 0.0f, tb);
        m_snapEnding = false;
        if (!kept) return;
    }
    const sPos at = truncPos(x, y);
    drawWinHost().setCursorPos(at);
    // A press that never moved ends without a stroke.
    m_strokePending = false;
    if (!isStrokingNow()) return;
    if (add) {
        // The closing point lies on whole pixels and has no pressure.
        addStrokePoint(strk, float(at.x), float(at.y), 0.0f);
        sBox b;
        if (paper->paintLevel() == PAINT_LEVEL_Qs5)
            b = rectToBox(paper->LastUpdateRect());
        else
            paper->getLastUpdateBox(strk, b);
        EraseBrushGhost();
        showStrokeBox(b);
    }
    finishStroke(strk);
}

// ---- the paint mode's handlers ----

namespace {
// The pen over the window paints through its own packets.
bool tabletPaints() {
    const TWinTab32* tab = drawWinHost().tablet();
    return tab && tab->isEnable() && tab->m_recognition;
}
} // namespace

void TDrawWindow::drawLDown(TShiftState, const sPos* pos) {
    TStroke* s = drawWinHost().GetStroke();
    if (!pos || !s || tabletPaints()) return;
    doPaint(float(pos->x), float(pos->y), 1.0f, *s, false, true);
}

void TDrawWindow::drawLHold(TShiftState Shift, const sPos* pos) {
    commonMouseMove(Shift, pos);
    TStroke* s = drawWinHost().GetStroke();
    if (pos && s && !tabletPaints()) doPaint(float(pos->x), float(pos->y), 1.0f, *s, false, true);
    if (drawWinPalette().toolSubKind() != tskDrawLocus) startAutoScroll();
}

void TDrawWindow::drawLUp(TShiftState, const sPos* pos) {
    if (!pos)
        endStrokeHere();
    else if (TStroke* s = drawWinHost().GetStroke())
        chkStrokeEnd(float(pos->x), float(pos->y), *s, false, true, true);
    setSnapEnd();
    restoreSmoothZoom();
}

void TDrawWindow::endStrokeHere() {
    m_strokePending = false;
    TStroke* s = drawWinHost().GetStroke();
    if (s && isStrokingNow())
        chkStrokeEnd(m_lastStrokePaperPos.x, m_lastStrokePaperPos.y, *s, false, true, false);
    setSnapEnd();
}

// ---- the tablet ----

void TDrawWindow::tabletPacket(TWinTab32& tab) {
    TStroke* s = drawWinHost().GetStroke();
    if (!paper || !s) return;
    const bool freehand = drawWinPalette().toolSubKind() == tskDrawLocus;
    const float x = tab.m_packet.X, y = tab.m_packet.Y;
    if (tab.m_packet.Pressure != 0) {
        if (!freehand) return;
        if (!isStrokingNow() && !m_strokePending) {
            // A stroke begins only over the document's view.
            const QPoint o = mapToGlobal(QPoint(0, 0));
            const float cx = x - float(o.x()), cy = y - float(o.y());
            if (cx < 0 || cy < 0 || cx >= float(view.FViewportSize.x) || cy >= float(view.FViewportSize.y))
                return;
        }
        doPaint(x, y, tab.Pressure(), *s, true, true);
        return;
    }
    if (freehand) chkStrokeEnd(x, y, *s, true, true, true);
    if (!m_eventPlaying) drawWinPalette().switchStylus(tab.Altitude() <= 0 ? ssTail : ssNib);
}

void TDrawWindow::tabletEvent(QTabletEvent* e) {
    TWinTab32* tab = drawWinHost().tablet();
    TTabletSample sample;
    if (tab && tabletSampleOf(*e, sample)) {
        bool got = false;
        tab->GetPacket(sample, got);
        TDrawWindow* w = drawWinPalette().window();
        if (!w) w = this;
        // A window being read or written, or whose active layer takes no
        // tool, gets no packets at all, a lifted pen included.
        if (got && w->canUseTools()) {
            if (!appProfile().DrawToolMode) {
                // The system's pointer in place of the tablet's own finer
                // position: whole screen pixels.
                const QPoint at = e->globalPosition().toPoint();
                tab->m_packet.X = float(at.x());
                tab->m_packet.Y = float(at.y());
            }
            w->tabletPacket(*tab);
        }
    }
    // The mouse events Qt makes of the pen still come, as the cursor follows
    // the pen; the paint handlers leave them to the packets.
    e->ignore();
}
