// The replay of the older family's event stream in the document window:
// the document's side of each step is playKmeStep; the window shows what it
// drew and keeps the stroke state and put context between steps.
#include <map>

#include "document/FlowImage.h"
#include "document/Paper.h"
#include "events/kmeReplay.h"
#include "events/oldEventPacket.h"
#include "image/strokePut.h"
#include "paint/Stroke.h"
#include "view/DrawWin.h"
#include "view/DrawWin_hold.h"

namespace {

// What the replay of a window's stream has spent so far, and where its pen
// stands. A stream is replayed from its start on one window at a time: its
// first record starts the sum, and a replay that ends forgets it.
std::map<const TDrawWindow*, SKmeReplayRun>& kmeRuns() {
    static std::map<const TDrawWindow*, SKmeReplayRun> runs;
    return runs;
}

// The paper rectangle merged on every level and shown at once.
void showOnWindow(TDrawWindow& w, const sRect& r) {
    if (r.x1 <= r.x0 || r.y1 <= r.y0) return;
    const sBox box = rectToBox(r);
    {
        TViewMergeHold hold(w);
        w.paper->UpdateMergedImages(&box);
    }
    sBox vb = w.view.PaperBox2ViewBox(box, 0);
    if (!clipBoxToSize(vb, w.view.FViewportSize)) return;
    w.BltPaperView(&vb);
    w.displayClientView(&vb);
}

class TWindowReplayHost final : public IKmeReplayHost {
public:
    explicit TWindowReplayHost(TDrawWindow& w) : m_w(w) {}
    void showPaperRect(const sRect& r) override { showOnWindow(m_w, r); }
    std::string newDocumentName() override { return makeDefaultDocumentName(); }

private:
    TDrawWindow& m_w;
};

} // namespace

bool TDrawWindow::EventAnalyze(TEventPacket& pkt, TStroke& strk, bool& redraw, uint16_t& opcode) {
    redraw = false;
    TFlowImage* flow = getActiveFlow();
    if (!paper || !flow) return false;
    if (!FPutContext) FPutContext = std::make_unique<SPutContext>();
    TWindowReplayHost host(*this);
    SKmeStep io{FPutContext.get(), &FStroking, &cntStroking};
    io.opcode = opcode;
    const bool more = playKmeStep(*paper, *flow, pkt, strk, kmeRuns()[this], host, io);
    redraw = io.redraw;
    opcode = io.opcode;
    if (io.showSize) drawWinPalette().SetDisplaySize(this, paper->paperSize());
    // A replay that ends forgets what it spent.
    if (!more) kmeRuns().erase(this);
    return more;
}
