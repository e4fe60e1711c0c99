#include "support/SampleEvents.h"

#include "../events/playSession.h"
#include "events/evntFile.h"
#include "events/statusRec.h"
#include "platform/Clock.h"
#include "support/testPaths.h"

namespace {

// The day the sample was first drawn.
SEvInfoSysTime sampleDrawnAt() {
    SEvInfoSysTime t{};
    t.wYear = 2026;
    t.wMonth = 12;
    t.wDayOfWeek = 2;
    t.wDay = 15;
    t.wHour = 3;
    return t;
}

} // namespace

std::string bundledSampleEventPath() {
    return std::string(zulFixturesDir()) + "/../../resources/samples/sample.fze";
}

std::unique_ptr<TPaper> recordSampleSession(PlaySession& s) {
    auto A = s.newPicture(160, 120);
    if (!A) return nullptr;
    TFlowImage* flow = A->getActiveFlow();
    if (!A->eventFillAll(flow, 0, 0x00F0E6D2u, true, true)) return nullptr;
    s.stroke.SetDrawColor(0x00C02818u);
    if (!s.drawStroke(*A, {PAINT_LEVEL_Qs5, 48}, PlaySession::strokePoints(0, 48, PAINT_LEVEL_Qs5)))
        return nullptr;
    s.stroke.SetPenWidth(9.0f);
    if (!s.drawStroke(*A, {PAINT_LEVEL_Qs4, 36}, PlaySession::strokePoints(3, 36, PAINT_LEVEL_Qs4)))
        return nullptr;
    // A second layer: a filled band and a blue stroke over it.
    if (!A->eventLayerAdd(flow, 1, 160, 120, LM_STD, 255, true, true)) return nullptr;
    s.stroke.SetDrawColor(0x0060B040u);
    if (!A->eventFillRect(flow, 1, sFPos{20.0f, 70.0f}, sFPos{140.0f, 96.0f}, true, true)) return nullptr;
    s.stroke.SetDrawColor(0x002050D0u);
    s.stroke.SetPenWidth(5.0f);
    if (!s.drawStroke(*A, {PAINT_LEVEL_Qs5, 60}, PlaySession::strokePoints(5, 60, PAINT_LEVEL_Qs5)))
        return nullptr;
    // A third, multiplying layer with a shape stroke across both.
    if (!A->eventLayerAdd(flow, 2, 160, 120, LM_MUL, 200, true, true)) return nullptr;
    s.stroke.SetDrawColor(0x00E0A020u);
    s.stroke.SetPenWidth(12.0f);
    if (!s.drawStroke(*A, {PAINT_LEVEL_Qs5, 24, true}, PlaySession::strokePoints(2, 24, PAINT_LEVEL_Qs5)))
        return nullptr;
    return A;
}

bool writeSampleEventFile(const std::string& path) {
    // The recording notes the time it began, and a new layer takes its
    // dither seed from the clock: clocks that stand still make the same
    // file every run.
    TManualClock still(1000);
    struct Restore {
        IClock* clock;
        fptrEvSystemTime date;
        ~Restore() {
            setClock(clock);
            setEvSystemTimeSource(date);
        }
    } restore{setClock(&still), setEvSystemTimeSource(sampleDrawnAt)};
    PlaySession s;
    auto A = recordSampleSession(s);
    return A && SaveEventFile(path, *A, false, -1, -1, true);
}
