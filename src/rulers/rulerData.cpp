/*
 * Numbers rulers from one shared counter, copies them through their kind's clone, and does the
 * angle and quarter-turn arithmetic the kinds share. Construction and takeNewIdentity each draw a
 * number; the copy constructor keeps its source's. The virtual hooks here do nothing, so a kind
 * must override those it needs.
 */
#include "rulers/rulerData.h"

#include <atomic>

namespace {

// Atomic so that a loader off the interface thread cannot hand out a number
// twice, and so that the count wraps instead of overflowing after 2^31 rulers.
std::atomic<int32_t> g_rulerCounter{0};

// Extended precision, as the ruler arithmetic was designed around.
constexpr long double kPi = 3.141592653589793238462643383279502884L;
constexpr long double kTwoPi = 2.0L * kPi;

} // namespace

TRulerData::TRulerData(TRulerType ruler, bool /*initialRuler*/)
    : FUniqueID(g_rulerCounter.fetch_add(1, std::memory_order_relaxed)), FRulerType(ruler),
      FDens(kDefaultRulerDens), FTmpDens(kDefaultRulerDens), FVisible(false) {}

TRulerData::TRulerData(const TRulerData& obj)
    : FIndex(obj.FIndex), FUniqueID(obj.FUniqueID), FTitle(obj.FTitle), FRulerType(obj.FRulerType),
      FDens(obj.FDens), FTmpDens(obj.FTmpDens), FVisible(obj.FVisible) {}

TRulerData::~TRulerData() = default;

void TRulerData::takeNewIdentity() {
    FUniqueID = g_rulerCounter.fetch_add(1, std::memory_order_relaxed);
}

bool TRulerData::canSnap(TToolDetail, TToolSubKind) const {
    return false;
}

std::unique_ptr<TRulerData> TRulerData::clone() const {
    return nullptr;
}

void TRulerData::changeSize(const sFSize&) {}

void TRulerData::movePos(const TPoint&) {}

void TRulerData::rotate90(const sSize&, bool) {}

sFPos rotatePos90(const sFPos& p, const sSize& paper, bool cw) {
    // Pass the paper's size before the turn: on 100 x 50, (10, 20) goes clockwise to (30, 10).
    return cw ? sFPos{float(paper.y) - p.y, p.x} : sFPos{p.y, float(paper.x) - p.x};
}

void rotateAngle90(float& angle, bool cw) {
    constexpr float kQuarter = 1.57079632679489661923f;
    // An angle already within -pi..pi needs at most one step back: 3.0 becomes 4.571, then -1.712.
    angle = cw ? angle + kQuarter : angle - kQuarter;
    normalizeAngle(angle);
}

int32_t rulerCounter() {
    return g_rulerCounter.load(std::memory_order_relaxed);
}

std::unique_ptr<TRulerData> copyRulerData(const TRulerData& src) {
    // setRulerType accepts any value, so the type is checked before cloning.
    if (!isKnownRulerType(src.rulerType())) return nullptr;
    return src.clone();
}

void normalizeAngle(float& angle) {
    // One turn does not suffice for distant angles: 10 becomes 3.717, still above pi. NaN fails
    // both tests and stays.
    const long double a = angle;
    if (a > kPi)
        angle = static_cast<float>(a - kTwoPi);
    else if (a < -kPi)
        angle = static_cast<float>(a + kTwoPi);
}
