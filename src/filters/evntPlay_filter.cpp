// Replay of the filter packets (groups 32 to 35 and 38). Each handler reads
// its packet whole before anything changes, then runs the filter's replay
// entry on the packet's layer with recording off and leaves the area the
// filter touched as the document's last update rectangle.
#include <algorithm>
#include <functional>
#include <vector>

#include "document/FlowImage.h"
#include "document/Layer.h"
#include "document/Paper.h"
#include "events/evntMngr.h"
#include "events/evntPlayRead.h"
#include "filters/FilterReplay4.h"
#include "image/TrueCnvs.h"
#include "paint/Stroke.h"

namespace {

// The filter's changes joined over what the layer covered before and after.
bool runOnLayer(CEventMngr& m, int32_t layer, const std::function<bool(const SFltReplayArgs&)>& entry) {
    TPaper* P = m.ownerPaper;
    CLayerData* l = P ? P->getLayerData(layer) : nullptr;
    if (!l || !l->imageTC) return false;
    TFlowImage* flow = P->getActiveFlow();
    if (!flow) return false;
    TMergeStopGuard hold(*P);
    const bool limit = P->hasActiveMaskImage();
    sRect before{};
    const bool hadBefore = P->calcLayerRect(layer, before, limit);
    P->SetFlow(*flow, layer, false);

    CFltPaperWindow window(P);
    SFltReplayArgs a;
    a.drawWindow = &window;
    a.flow = flow;
    a.layerIndex = layer;
    // The lock is honoured only for recordings made since it was.
    a.keep = l->MaskProtected() && m.getPlayAppVersion() >= 207;
    a.record = false;
    a.strokeColor = m.playStroke ? m.playStroke->m_drawColor : 0;
    a.stagedTexture[0] = m.playTC0.get();
    a.stagedTexture[1] = m.playTC1.get();
    const bool ok = entry(a);

    sRect after{};
    bool have = P->calcLayerRect(layer, after, limit);
    if (hadBefore) {
        if (have)
            extendRectByCorners(after, before);
        else
            after = before;
        have = true;
    }
    if (have) P->setLastUpdateRect(after);
    m.playUpdt |= updtRefresh;
    return ok;
}

template <int N> bool playValues(CEventMngr& m, uint8_t group, uint8_t code) {
    SEvFilterN<N> r;
    if (!playRec(m, r)) return false;
    uint32_t values[6] = {};
    if constexpr (N > 0)
        for (int i = 0; i < N; ++i) values[i] = r.value[i];
    // An unknown code is refused before the document is touched.
    const SFltReplayRow* row = findFilterReplayRow(group, code);
    if (!row || !isFilterReplayable(*row)) return false;
    return runOnLayer(m, r.layer,
                      [&](const SFltReplayArgs& a) { return playFilterValues(group, code, values, a); });
}

} // namespace

bool CEventMngr::playFilter0(uint8_t code) {
    return playValues<0>(*this, EVG_FILTER0, code);
}
bool CEventMngr::playFilter2(uint8_t code) {
    return playValues<2>(*this, EVG_FILTER2, code);
}
bool CEventMngr::playFilter4(uint8_t code) {
    return playValues<4>(*this, EVG_FILTER4, code);
}
bool CEventMngr::playFilter6(uint8_t code) {
    return playValues<6>(*this, EVG_FILTER6, code);
}

bool CEventMngr::playFilterComplex(uint8_t code) {
    SEvFilterComplex head;
    if (!playRec(*this, head)) return false;
    if (head.allLen > playRemaining()) return false;
    std::vector<uint8_t> data(head.allLen);
    if (!data.empty() && !playRead(data.data(), uint32_t(data.size()))) return false;
    const SFltReplayRow* row = findFilterReplayRow(EVG_FILTER_COMPLEX, code);
    if (!row || !isFilterReplayable(*row)) return false;
    const bool floor = code == 40 || code == 99;
    const bool ok = runOnLayer(*this, head.layer, [&](const SFltReplayArgs& a) {
        return playFilterComplexBlock(code, head, data.data(), a);
    });
    // The staged images serve one floor event only.
    if (floor) {
        playTC0.reset();
        playTC1.reset();
    }
    return ok;
}
