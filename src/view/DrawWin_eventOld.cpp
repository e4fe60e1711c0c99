// Playback of the older family's event streams in the document window: the
// stream is read whole, its first record makes the canvas, and each step
// replays one record (or one point of a stroke) at the first paint level;
// at its end the document goes on at the second level.
// The document comes before Qt: Qt defines "slots" as a word of its own.
#include "document/Paper.h"

#include <filesystem>

#include "events/eventCode.h"
#include "events/oldEventPacket.h"
#include "events/statusRec.h"
#include "paint/Stroke.h"
#include "platform/BatchRender.h"
#include "platform/Clock.h"
#include "platform/qt/msgBox.h"
#include "view/DrawWin.h"

namespace {
// The layer bind version of documents made by the older family.
constexpr uint32_t kKmeLayerBindVersion = 0x30003;
} // namespace

bool TDrawWindow::openKME(const std::string& fname, int32_t) {
    if (!paper) return false;
    auto pkt = std::make_unique<TEventPacket>();
    TEventChecker check;
    if (!pkt->LoadFromFile(fname, check)) return false;
    TPaper& P = *paper;
    eventPacket = std::move(pkt);
    eventStroke = std::make_unique<TStroke>(0);
    m_info.fill(0);
    FPlayEndStat = epsContinue;
    FKmeCount = 0;
    m_eventStop = false;
    eventPath = fname;
    eventType = evtKME;
    keepRenderOutputsBesideEventFile();
    eventStopRecording(false);
    setEventPlaying(true);
    m_eventThen = timeGetTime();
    P.switchPaintLevel(PAINT_LEVEL_Qs1);
    P.setFileName(std::filesystem::path(fname).stem().string());
    P.setLayerBindVersion(kKmeLayerBindVersion);
    eventPacket->EventReset();
    // The first record must make the canvas.
    bool redraw = false;
    uint16_t op = 0;
    if (!EventAnalyze(*eventPacket, *eventStroke, redraw, op)) {
        setEventPlaying(false);
        return false;
    }
    showPlaybackStart();
    UpdateView(true);
    updateCaption(false);
    drawWinPalette().SetPlayMode(true);
    return true;
}

void TDrawWindow::playEventKME() {
    if (!m_eventPlaying || !paper || !eventPacket || !eventStroke) return;
    const uint32_t now = timeGetTime();
    if (checkEventPlayWait(now)) return;
    TPaper& P = *paper;
    if (!eventPacket->isStroking()) ++FKmeCount;
    drawWinHost().updateEventPlayCaption(this, now, eventPacket->eventNum(), FKmeCount);
    const sSize size = P.paperSize();
    bool redraw = false;
    // A step that replays only a point of a stroke reports no opcode of its own.
    uint16_t op = 0xFFFF;
    // A record that cannot be replayed ends the playback like the stream's end.
    const bool more = EventAnalyze(*eventPacket, *eventStroke, redraw, op);
    const int32_t code = op == 0xFFFF ? 0 : int32_t(convertOldestEventCode(op));
    if (code > 0 && code < kEventCodeCount) ++m_info[size_t(code)];
    if (redraw) refreshAfterPlayStep(updtRefresh | (P.paperSize() == size ? 0u : uint32_t(updtSize)));
    if (op <= 3) {
        if (eventStroke->m_changed) {
            drawWinPalette().SetPlayStroke(*eventStroke);
            eventStroke->SetChanged(false);
        }
        showPlayColor(*eventStroke);
    }
    // A new active layer shows in the layer pane.
    if (op == OEV_LAYER_ACTIVE) drawWinPalette().UpdatePaperLists(this);
    if (!more)
        endEventPlayKME(false, op == OEV_FIN);
    else if (m_eventStop && !isStrokingNow())
        endEventPlayKME(true);
    closeAfterPlayStep();
}

void TDrawWindow::endEventPlayKME(bool stopped, bool whole) {
    TPaper& P = *paper;
    setEventPlaying(false);
    m_eventStop = false;
    FPlayEndStat = whole || stopped ? epsEnd : epsError;
    // New opcodes follow the played ones.
    if (!stopped) eventPacket->AddModeProcedure();
    P.updatePreviewAll();
    P.changePaintModeQS1toQS2();
    drawWinHost().UpdateEnable(true);
    // A stream that broke off says so, as the newer kind does; a render
    // ends it as a failure.
    if (!isBatchRendering()) {
        if (FPlayEndStat == epsError)
            showWarning("イベントの再生中にエラーが発生したため、再生を終了しました");
        else
            showInformation(stopped ? "イベントの再生を中断しました" : "イベントの再生が終了しました");
    }
    drawWinPalette().UpdatePaperLists(this);
    drawWinPalette().SetPlayMode(false);
}
