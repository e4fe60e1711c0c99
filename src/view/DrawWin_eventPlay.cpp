// Playback of an event file in the document window: opening it into a new
// window, one step at a time at the pace the settings ask for, the refresh
// each step asks for, the index images, and the end of playback with its
// report, after which the document records on. Batch rendering plays
// through the same steps.
// The document comes before Qt: Qt defines "slots" as a word of its own.
#include "document/Paper.h"

#include <QMdiSubWindow>

#include <filesystem>

#include "document/Layer.h"
#include "events/eventCode.h"
#include "events/evntFile.h"
#include "events/evntMngr.h"
#include "events/oldEventPacket.h"
#include "events/renderOut.h"
#include "image/TrueCnvs.h"
#include "image/dibSection.h"
#include "paint/Stroke.h"
#include "paint/paintParam.h"
#include "paint/strkmngr.h"
#include "platform/BatchRender.h"
#include "platform/Clock.h"
#include "platform/blockFile.h"
#include "platform/processInfo.h"
#include "platform/qt/msgBox.h"
#include "settings/appPrf.h"
#include "view/DrawWin.h"
#include "view/DrawWin_hold.h"

namespace {

// Replayed points are shown as they are drawn.
class TWindowPlayView : public IEvPlayView {
public:
    explicit TWindowPlayView(TDrawWindow& w) : m_w(w) {}
    void showPaperBox(const sBox& box, bool drawView) override {
        if (box.w < 1 || box.h < 1) return;
        const sBox vb = m_w.view.PaperBox2ViewBox(box, 0);
        if (drawView)
            m_w.UpdatePaperView(&vb, false);
        else
            m_w.displayClientView(&vb);
    }

private:
    TDrawWindow& m_w;
};

// The pace of the older family's streams whatever the settings say.
constexpr uint32_t kKmeWaitMs = 8;

} // namespace

int32_t indexImageNumber(int32_t played, int32_t count) {
    if (count <= 0) return -1;
    const int64_t n = (int64_t(played) + 1) * 100 / (int64_t(count) * 10) - 1;
    return int32_t(n > kIndexImageCount - 1 ? kIndexImageCount - 1 : n);
}

void IDrawWinHost::showEventReport(const TEventReportParam& r) {
    char buf[160];
    std::snprintf(buf, sizeof buf, "\r%u イベント  %u.%03u 秒", r.Step, r.Time / 1000, r.Time % 1000);
    const char* why = r.Reason == rrStop    ? "イベントの再生を中断しました"
                      : r.Reason == rrError ? "エラーによりイベントの再生を中止しました"
                                            : "イベントの再生が終了しました";
    showInformation(why + std::string(buf));
}

bool TDrawWindow::checkEventPlayWait(uint32_t time) {
    // Nobody watches a render: it plays as fast as it can.
    const int32_t wait = isBatchRendering() ? 0 : appProfile().eventWait;
    if (wait < 1) return false;
    const uint32_t w = eventType == evtKME ? kKmeWaitMs : uint32_t(wait);
    // The clock wraps: the time since the last step decides.
    if (time - m_eventThen < w) return true;
    m_eventThen = time;
    return false;
}

float TDrawWindow::getEventPlayProgress() const {
    if (eventType == evtKME) return eventPacket ? eventPacket->Progress() : 0.0f;
    const CEventMngr* rec = paper ? paper->recorder() : nullptr;
    return rec ? rec->getPlayProgress() : 0.0f;
}

bool TDrawWindow::makeIndexImage(std::unique_ptr<TMTC>& slot, const TPaper& P) const {
    if (slot) return false;
    const TTC* full = P.VRAM();
    if (!full || !full->isEnable()) return false;
    const int32_t w = int32_t(full->m_dwWidth), h = int32_t(full->m_dwHeight);
    if (w < 1 || h < 1) return false;
    const int32_t iw = w > h ? 96 : w < h ? std::max(1, w * 96 / h) : 96;
    const int32_t ih = w > h ? std::max(1, h * 96 / w) : 96;
    auto img = std::make_unique<TMTC>(iw, ih);
    if (!img->isEnable() || !full->FilterSmallenHQ(*img)) return false;
    if (!P.isCanvasColorVisible()) img->convert32to24(P.canvasColor());
    slot = std::move(img);
    return true;
}

// The window shows the stream from its start: centred, fitted, merged.
void TDrawWindow::showPlaybackStart() {
    MoveToCenter();
    if (!frame() || !frame()->isMaximized()) formSizeCorrect(true, false);
    ZoomAuto(false, false, false);
    initScrollPos();
    const sRect r = paper->LastUpdateRect();
    // The events of a render read the full-size picture alone, and its end
    // merges afresh every level its outputs or a viewer show.
    if (isBatchRendering()) {
        TViewMergeHold hold(*this);
        const sBox b = rectToBox(r);
        paper->UpdateMergedImage(0, &b);
        return;
    }
    StartMergeThread(&r, false);
}

void TDrawWindow::keepRenderOutputsBesideEventFile() const {
    if (!isBatchRendering() || !renderOutputFolder.empty()) return;
    const std::string dir = std::filesystem::path(eventPath).parent_path().string();
    if (!dir.empty()) renderOutputFolder = dir + '/';
}

int32_t TDrawWindow::renderEventEnd() {
    if (!isBatchRendering() || !paper) return -1;
    return writeRenderOutputs(*paper, eventPath, m_info, renderOutputsFromSwitches());
}

bool TDrawWindow::openQES(const std::string& fname) {
    if (!paper) return false;
    TPaper& P = *paper;
    CEventMngr* rec = P.recorder();
    m_info.fill(0);
    FPlayEndStat = epsContinue;
    for (std::unique_ptr<TMTC>& s : FIndexImages) s.reset();
    m_eventStop = false;
    m_eventPlayPaused = false;
    eEvStartStat st = ersErrOther;
    int32_t loadCode = BLK_OK;
    if (rec && P.startPaintModeQS5()) {
        loadCode = LoadEventFileForPlay(fname, P);
        st = startStatOfLoadCode(loadCode);
        if (st == ersOK) {
            // Merges are made at once while the window plays, the first
            // (the paper's creation) included.
            setEventPlaying(true);
            rec->setPlayPause(false);
            rec->setPlayWait(!isBatchRendering() && appProfile().eventWait > 0);
            // Nobody looks at a render's picture before its end.
            rec->holdPlayMerges = isBatchRendering();
            st = rec->startPlaying();
        }
    }
    if (st != ersOK) {
        setEventPlaying(false);
        // A render reports its failure itself and shows no box.
        if (!isBatchRendering()) {
            // Nothing may act on the window the caller frees.
            static const SEventProcs none{
                &TDrawWindow::emptyProc,    &TDrawWindow::emptyProc,     &TDrawWindow::emptyProc,
                &TDrawWindow::emptyProc,    &TDrawWindow::emptyProc,     &TDrawWindow::emptyProc,
                &TDrawWindow::emptyProc,    &TDrawWindow::emptyProc,     &TDrawWindow::emptyProc,
                &TDrawWindow::emptyKeyProc, &TDrawWindow::emptyShowProc, &TDrawWindow::emptyExeProc,
                &TDrawWindow::dragForceEnd};
            eventProcs = &none;
            // A stream refused for the memory it claims is named as such,
            // as the document readers name it.
            showWarning(loadCode == BLK_MEMORY_BUDGET ? kMemoryBudgetText : getStartStatMessage(st));
        }
        return false;
    }
    // The paper's creation is the first event played.
    const int32_t first = packetToEventCode(rec->playEventHdr.group, rec->playEventHdr.code);
    if (first > 0 && first < kEventCodeCount) ++m_info[size_t(first)];
    if (!isBatchRendering()) {
        if (!FPlayView) FPlayView = std::make_unique<TWindowPlayView>(*this);
        rec->playView = FPlayView.get();
    }
    eventPath = fname;
    eventType = evtQES;
    keepRenderOutputsBesideEventFile();
    P.setFileName(std::filesystem::path(fname).stem().string());
    m_eventThen = eventPlayStartTime = timeGetTime();
    showPlaybackStart();
    if (appProfile().PlayAntiOff) switchSmoothZoom(false);
    updateCaption(false);
    P.dispatchDefaultGradType();
    UpdateView(true);
    drawWinPalette().SetPlayMode(true);
    return true;
}

void TDrawWindow::refreshAfterPlayStep(uint32_t updt) {
    // A render shows nothing while it plays: the picture is merged and
    // written once, at the end.
    if (isBatchRendering()) return;
    TPaper& P = *paper;
    if (updt & updtRefresh) {
        const sRect r = P.LastUpdateRect();
        StartMergeThread(&r, false);
        if (updt & updtSize) {
            if (CheckZoomAuto()) {
                ZoomAuto(false, !(appProfile().EnbAutoSize & 4), false);
                MoveToCenter();
            }
            BltPaperView(nullptr);
            if (updt & updtAnts) UpdateAnts(nullptr, 0, 0);
            update();
            drawWinPalette().SetDisplaySize(this, P.paperSize());
        } else {
            const sBox vb = view.PaperBox2ViewBox(rectToBox(r), GetImageIndex());
            BltPaperView(&vb);
            if (updt & updtAnts) UpdateAnts(&vb, 0, 0);
            displayClientView(&vb);
        }
    } else {
        if (updt & updtAnts) UpdateAnts(nullptr, 0, 0);
        if (updt & (updtLayerWin | updtSelectWin | updtRulerWin)) drawWinPalette().UpdatePaperLists(this);
    }
    // The selection's outline and the ruler lie over the whole view, not
    // only over the pixels the step changed: what they showed before goes.
    if (updt & (updtAnts | updtRulerWin)) displayClientView(nullptr);
}

void TDrawWindow::showPlayColor(const TStroke& stroke) {
    if (drawWinHost().takePlayColor(stroke.m_drawColor)) drawWinPalette().setPlayColor(stroke.m_drawColor);
}

void TDrawWindow::takeIndexImage(const CEventMngr& rec) {
    // The pictures are for the report a window shows; a render shows none.
    if (isBatchRendering()) return;
    const int32_t n = indexImageNumber(int32_t(rec.playEventCnt), int32_t(rec.eventCnt));
    if (n < 0 || FIndexImages[size_t(n)]) return;
    // Taken from the merged picture, which a running stroke leaves to its end.
    if (CEventMngr* r = paper->recorder()) r->flushPlayMerges();
    makeIndexImage(FIndexImages[size_t(n)], *paper);
}

void TDrawWindow::closeAfterPlayStep() {
    if (!FCloseAfterLastEventPlaying) return;
    FCloseAfterLastEventPlaying = false;
    if (QMdiSubWindow* f = frame())
        f->close();
    else
        close();
}

eEvPlayStat TDrawWindow::playEventQES() {
    // A step entered again from the messages a step handles waits.
    if (_insideEventPlay) return epsWait;
    _insideEventPlay = true;
    struct TStepEnd {
        TDrawWindow& w;
        ~TStepEnd() {
            w._insideEventPlay = false;
            w.closeAfterPlayStep();
        }
    } stepEnd{*this};

    const uint32_t now = timeGetTime();
    if (!m_eventPlaying || !paper) return epsError;
    if (checkEventPlayWait(now)) return epsWait;
    CEventMngr* rec = paper->recorder();
    // A recorder that is gone or stopped playing under the window can never
    // reach its end: the playback ends here, never waits on it.
    if (!rec || !rec->isPlaying()) {
        endEventPlay(epsError, now, 0);
        return epsError;
    }
    const uint32_t played = rec->playEventCnt;
    rec->setPlayWait(!isBatchRendering() && appProfile().eventWait > 0);
    rec->setPlayPause(m_eventPlayPaused);
    eEvPlayStat stat = rec->playEventSingle();
    ProcessMessages();
    if (stat == epsWait && !m_eventStop) return stat;

    if (rec->playEventCnt != played) {
        const int32_t code = packetToEventCode(rec->playEventHdr.group, rec->playEventHdr.code);
        drawWinPalette().AppendPlayEvent(code);
        if (code > 0 && code < kEventCodeCount) ++m_info[size_t(code)];
    }
    const uint32_t updt = rec->playUpdt;
    refreshAfterPlayStep(updt);
    if (stat == epsContinue) {
        drawWinHost().updateEventPlayCaption(this, now, int32_t(rec->eventCnt), int32_t(rec->playEventCnt));
        takeIndexImage(*rec);
    }
    if (updt & updtPreview) drawWinPalette().UpdateNavigatorView(this);
    if (updt & updtCaption) updateCaption(false);
    if (rec->isStrokeChanged()) {
        if (rec->playStroke) drawWinPalette().SetPlayStroke(*rec->playStroke);
        rec->setStrokeChanged(false);
    }
    if (updt & (updtPenMtdWin | updtPenShpWin)) {
        TPaintParam param;
        SStrokeParam strokeParam{};
        SPenRenderAttr renderAttr{};
        if (rec->GetPaintParam(paper->paintLevel(), param, strokeParam, renderAttr))
            drawWinPalette().SetPlayPaintParam(param);
    }
    if (rec->playStroke) showPlayColor(*rec->playStroke);

    bool stopped = false;
    if (m_eventStop) {
        m_eventStop = false;
        if (askConfirmation("イベント再生の途中ですが、再生を終了しますか?", mbYesNo) == mrYes) {
            const eEvPlayStat r = rec->playStrokeToEnd();
            stopped = r == epsContinue;
            stat = stopped ? epsEnd : r;
        }
    }
    if (stat == epsEnd || stat == epsError) endEventPlay(stat, now, int32_t(played), stopped);
    return stat;
}

void TDrawWindow::endEventPlay(eEvPlayStat stat, uint32_t now, int32_t played, bool stopped) {
    TPaper& P = *paper;
    CEventMngr* rec = P.recorder();
    const bool batch = isBatchRendering();
    FPlayEndStat = stat == epsEnd ? epsEnd : epsError;
    if (rec) {
        drawWinHost().updateEventPlayCaption(this, now, int32_t(rec->eventCnt), int32_t(rec->playEventCnt));
        rec->playView = nullptr;
        // A render that played to its end merges the whole picture for its
        // output next: the held boxes would be merged twice. A playback
        // that broke off leaves no merge waiting.
        if (!batch || stat != epsEnd) rec->flushPlayMerges();
        rec->holdPlayMerges = false;
    }
    drawWinPalette().UpdateNavigatorView(this);
    // The document records on from where the playback got to, so later
    // drawing is appended to the recording it played.
    const bool canAppend = rec && (rec->isPlaying() || rec->curStatus == esEnd);
    const TReportReason reason = stat != epsEnd ? rrError : stopped ? rrStop : rrEnd;
    FEventReport = TEventReportParam{
        reason, P.fileName(), canAppend, now - eventPlayStartTime, uint32_t(played + 1), &FIndexImages};
    switchSmoothZoom(appProfile().useZoomAntialias);
    // A stream that broke off ends here too (waiting on it would never end),
    // and its report says so.
    if (!batch) drawWinHost().showEventReport(FEventReport);
    // The document records on from where the playback got to.
    if (canAppend) rec->startRecordingContinue(true);
    P.startPaintModeQS5();
    P.eventBeginRecording();
    P.updatePreviewAll();
    setEventPlaying(false);
    m_eventStop = false;
    m_eventPlayPaused = false;
    if (TStroke* s = P.getActiveStroke())
        if (const CLayerData* l = P.getActiveLayerData()) s->switchMaskProtection(l->FLockTransparent, true);
    P.setActiveObject();
    drawWinPalette().UpdatePaperLists(this);
    drawWinPalette().SetPlayMode(false);
    // The overlays as the played document has them.
    if (!batch) {
        UpdateAnts(nullptr, 0, 0);
        displayClientView(nullptr);
    }
}
