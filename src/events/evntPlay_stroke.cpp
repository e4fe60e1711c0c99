// Replay of strokes: a begin packet, batches of up to sixteen points and a
// last batch become the document's own begin, add and end operations at the
// stroke's level, drawn with the player's pen, renderers and nib.
#include <cmath>
#include <cstring>
#include <optional>

#include "document/FlowImage.h"
#include "document/Paper.h"
#include "events/EventPacket.h"
#include "events/evntMngr.h"
#include "image/strokePut.h"
#include "paint/Stroke.h"
#include "paint/strkmngr.h"
#include "paint/strkmngr4.h"
#include "platform/BatchRender.h"
#include "platform/UiServices.h"

namespace {

// The document's paint level for a level code.
ePaintLevel paintLevelOfCode(int32_t level) {
    if (level >= 5) return PAINT_LEVEL_Qs5;
    if (level == 4) return PAINT_LEVEL_Qs4;
    return PAINT_LEVEL_Qs2;
}

// The player's nib goes to the stroke manager of the level.
void giveNibToManager(TPaper& paper, CEventMngr& m, ePaintLevel level) {
    CPenShapeObj* nib = m.takePlayPenShapeObj(level);
    if (level == PAINT_LEVEL_Qs5) {
        if (CStrokeMngr5* s = paper.strokeManager5()) s->SetPenShapeObj(nib);
    } else if (level == PAINT_LEVEL_Qs4) {
        if (CStrokeMngr* s = paper.strokeManager4()) s->setPenShapeObj(nib);
    }
}

bool isBox(const sBox& b) {
    return b.w >= 1 && b.h >= 1;
}

} // namespace

bool CEventMngr::playStrokeBegin(uint8_t code, int32_t level) {
    strokeCnt = playStrokeCnt = 0;
    bool ok = false;
    if (playStroke) {
        playStroke->m_versionID = level;
        if (code == EVC_STROKE_TARGET) {
            ok = readStrokeTarget();
        } else if (code == EVC_STROKE_NO_TARGET && ownerPaper) {
            evEnbStat.include(enbPlayStroke);
            playStroke->SetDrawLayer(ownerPaper->ActiveLayer());
            ok = true;
        }
    }
    if (evEnbStat.has(enbPlayWait))
        evEnbStat.include(enbPlayStrokeWait);
    else
        evEnbStat.exclude(enbPlayStrokeWait);
    return ok;
}

void CEventMngr::playShapeBegin(int32_t level) {
    evEnbStat.include(enbPlayShape);
    if (playStroke) playStroke->m_bRawPoint = playStroke->m_bDrawShape = true;
    if (!ownerPaper) return;
    TPaper& paper = *ownerPaper;
    const ePaintLevel pl = paintLevelOfCode(level);
    paper.switchPaintLevel(pl);
    // A shape is drawn through its corner points as they are.
    if (pl == PAINT_LEVEL_Qs5) {
        if (CStrokeMngr5* m = paper.strokeManager5()) {
            m->setInterpolateType(iptLinear);
            m->setSmoothLevel(0);
        }
    } else if (CStrokeMngr* m = paper.strokeManager4()) {
        m->setCorrection(corRaw);
    }
}

bool CEventMngr::readStrokeTarget() {
    SEvStrokeTarget t{};
    if (!playRead(&t, sizeof t)) return false;
    evEnbStat.include(enbPlayStroke);
    // The mask of the target is the one the status made active.
    playStroke->SetDrawLayer(t.layer);
    return true;
}

bool CEventMngr::playStrokeBatch(uint8_t count, bool last) {
    // The recorder closes some strokes with an empty last batch.
    if (count == 0 && last) return playStrokeEnd();
    if (count < 1 || count > EV_STROKE_BATCH_MAX) return false;
    const uint32_t bytes = evStrokeBatchLength(count);
    if (bytes > playRemaining()) return false;
    uint8_t raw[EV_STROKE_BATCH_MAX * sizeof(SEvStrokePoint)];
    if (readData(playTopPos, raw, bytes) != bytes) return false;
    if (!evReadStrokePoints(raw, bytes, count, strokeList)) return false;
    // Points come from the file: one that is not a number, or lies further
    // off the paper than a pen can reach, is damage, and the dab walk
    // towards it would run on for ever.
    constexpr float kMaxStrokeCoord = 131072.0f;
    for (uint32_t i = 0; i < count; ++i) {
        const SEvStrokePoint& pt = strokeList[i];
        if (!(std::fabs(pt.x) <= kMaxStrokeCoord && std::fabs(pt.y) <= kMaxStrokeCoord &&
              std::isfinite(pt.p)))
            return false;
    }
    playTopPos += bytes;
    strokeCnt = count;
    playStrokeCnt = 0;

    if (evEnbStat.has(enbPlayStrokeWait)) {
        playStrokeCnt += playStrokePoints(0, 1);
        if (last) {
            if (count == 1) {
                if (!playStrokeEnd()) return false;
            } else {
                evEnbStat.include(enbPlayStrokeEnd);
            }
        }
        return true;
    }
    playStrokeCnt += playStrokePoints(0, count);
    return !last || playStrokeEnd();
}

uint32_t CEventMngr::playStrokePoints(uint32_t first, uint32_t n) {
    if (!ownerPaper || !playStroke || first >= strokeCnt) return 0;
    if (n > strokeCnt - first) n = strokeCnt - first;
    TPaper& paper = *ownerPaper;
    TStroke& pen = *playStroke;
    TFlowImage* flow = paper.getActiveFlow();
    if (!flow) return 0;
    const int32_t level = pen.m_versionID;
    // Nobody watches a render, and while it plays the window's merge thread
    // has nothing to do: one hold over the batch keeps each point's
    // operation from waking that thread only to send it back to sleep,
    // which cost more than many a point's dabs. The render merges what the
    // points drew itself (see flushPlayMerges).
    std::optional<TMergeStopGuard> quiet;
    if (isBatchRendering()) quiet.emplace(paper, false);
    uint32_t played = 0;
    for (uint32_t i = first; i < first + n; ++i) {
        // The view stays live through long strokes.
        ProcessMessages();
        const SEvStrokePoint& pt = strokeList[i];
        if (!evEnbStat.has(enbStroking)) {
            const ePaintLevel pl = paintLevelOfCode(level);
            paper.switchPaintLevel(pl);
            if (pl != PAINT_LEVEL_Qs2) giveNibToManager(paper, *this, pl);
            if (pl == PAINT_LEVEL_Qs4) paper.SetInfluenceOpaqueStroke4(fileVersion >= 34);
            // The stroke paints through its own context, as one drawn by hand.
            if (!playPutContext) playPutContext = std::make_unique<SPutContext>();
            paper.buildPutContext(*playPutContext, &pen);
            playPutContext->playingEvents = true;
            CPutContextScope use(*playPutContext);
            if (level >= 5)
                paper.eventStrokeBegin5(*flow, pen, pt.x, pt.y, pt.p, false);
            else if (level == 4)
                paper.eventStrokeBegin4(*flow, pen, pt.x, pt.y, pt.p, false);
            else if (level >= 2 && getPlayAppVersion() >= 223)
                paper.eventStrokeBegin2(*flow, pen, pt.x, pt.y, pt.p, false);
            else
                paper.EventStrokeBegin(*flow, pen, pt.x, pt.y, pt.p, false);
            paper.setUseFlowImage(true);
            evEnbStat.include(enbStroking);
        } else if (playPutContext) {
            CPutContextScope use(*playPutContext);
            if (level >= 5)
                paper.eventStrokeAdd5(*flow, pen, pt.x, pt.y, pt.p, false);
            else if (level == 4)
                paper.eventStrokeAdd4(*flow, pen, pt.x, pt.y, pt.p, false);
            else
                paper.EventStrokeAdd2(*flow, pen, pt.x, pt.y, pt.p, false, nullptr);
        }
        // The closing point of the newest engine touches all the boxes its
        // repeats drew: the document's last update rectangle holds them.
        sBox box{0, 0, 0, 0};
        if (pt.p == 0.0f && level >= 5) {
            const sRect& r = paper.LastUpdateRect();
            box = sBox{r.x0, r.y0, r.x1 - r.x0, r.y1 - r.y0};
        } else {
            paper.getLastUpdateBox(pen, box);
        }
        // The merge of the whole pyramid waits for the stroke's end: a
        // stroke's steps overlap many times over, and only the level in view
        // is looked at meanwhile (the view merges it for the box).
        if (isBox(box)) {
            if (isBox(playMergeBox))
                unionBox(playMergeBox, box);
            else
                playMergeBox = box;
            if (playView) playView->showPaperBox(box, true);
        }
        ++played;
    }
    return played;
}

bool CEventMngr::playStrokeEnd() {
    strokeCnt = 0;
    if (evEnbStat.has(enbPlayShape)) {
        evEnbStat.exclude(enbPlayShape);
        if (playStroke) playStroke->m_bRawPoint = playStroke->m_bDrawShape = false;
        // The newest engine's smoothing comes back with its next stroke
        // parameters record; level 4 has no record of its correction.
        if (ownerPaper && ownerPaper->paintLevel() != PAINT_LEVEL_Qs5)
            if (CStrokeMngr* m = ownerPaper->strokeManager4()) m->setCorrection(corAvr);
    }
    const bool stroking = evEnbStat.has(enbStroking);
    evEnbStat.exclude(enbStroking);
    evEnbStat.exclude(enbPlayStroke);
    evEnbStat.exclude(enbPlayStrokeWait);
    evEnbStat.exclude(enbPlayStrokeEnd);
    if (!ownerPaper || !playStroke) return true;
    TPaper& paper = *ownerPaper;
    TFlowImage* flow = paper.getActiveFlow();
    // A stroke of no points began nothing in the document.
    if (!stroking || !flow || !playPutContext) {
        flushPlayMerges();
        return true;
    }
    const int32_t level = playStroke->m_versionID;
    sBox box{0, 0, 0, 0};
    bool ended = false;
    {
        CPutContextScope use(*playPutContext);
        if (level >= 5)
            ended = paper.eventStrokeEnd5(*flow, *playStroke, box, false);
        else if (level == 4)
            ended = paper.eventStrokeEnd4(*flow, *playStroke, box, false);
        else
            ended = paper.EventStrokeEnd(*flow, *playStroke, box, false);
    }
    // Every step's box as well: a pixel a step merged from the flow image is
    // merged again from the layer the stroke landed on.
    sBox merged = box;
    if (isBox(playMergeBox)) {
        if (isBox(merged))
            unionBox(merged, playMergeBox);
        else
            merged = playMergeBox;
    }
    playMergeBox = sBox{0, 0, 0, 0};
    if (holdPlayMerges)
        playMergeBox = merged;
    else if (isBox(merged))
        paper.UpdateMergedImages(&merged);
    if (isBox(box) && playView) playView->showPaperBox(box, false);
    paper.setUseFlowImage(false);
    return ended;
}

void CEventMngr::flushPlayMerges() {
    if (!ownerPaper || !isBox(playMergeBox)) return;
    // The events of a render read the full-size picture alone, and its end
    // merges every level the outputs or a viewer show afresh from the
    // layers: the smaller levels would be merged for nobody.
    if (isBatchRendering())
        ownerPaper->UpdateMergedImage(0, &playMergeBox);
    else
        ownerPaper->UpdateMergedImages(&playMergeBox);
    playMergeBox = sBox{0, 0, 0, 0};
}
