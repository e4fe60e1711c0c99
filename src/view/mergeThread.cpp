#include "view/mergeThread.h"

#include <algorithm>
#include <chrono>
#include <exception>
#include <new>

#include "document/Paper.h"
#include "image/dibSection.h"

namespace {

// Rows of one slice: about 64K pixels, at least one row.
int32_t sliceRows(int32_t width) {
    return std::max(1, 65536 / std::max(1, width));
}

bool isEmptyRect(const sRect& r) {
    return r.x1 <= r.x0 || r.y1 <= r.y0;
}

// into grows to the bounding rectangle of both; an empty into becomes add.
void addRect(sRect& into, const sRect& add) {
    if (isEmptyRect(into))
        into = add;
    else
        unionRect(into, add);
}

// A document rectangle taken to a level, widened outward.
sRect toLevel(const sRect& u, int32_t level) {
    const int32_t m = (1 << level) - 1;
    return {std::max(u.x0, 0) >> level, std::max(u.y0, 0) >> level, std::max(u.x1 + m, 0) >> level,
            std::max(u.y1 + m, 0) >> level};
}

} // namespace

TUpdateMergedImageThread::TUpdateMergedImageThread(bool suspend, IMergeThreadOwner* owner, TPaper& paper,
                                                   int32_t documentNumber)
    : m_owner(owner), FPaper(&paper) {
    const std::string n = std::to_string(documentNumber);
    FStartMergeEvent = createNamedEvent(kStartMergeEventName + n, true, false);
    // The document's own idle event, so its stop guards wait for this thread.
    FThreadUpdateEvent = createNamedEvent(paper.threadUpdateEventName(), true, true);
    for (auto& d : FDoneMerge) d.store(false);
    if (!suspend) Start();
}

TUpdateMergedImageThread::~TUpdateMergedImageThread() {
    Terminate();
}

void TUpdateMergedImageThread::Start() {
    if (!m_thread.joinable() && !m_terminated.load()) m_thread = std::thread([this] { Execute(); });
}

void TUpdateMergedImageThread::Terminate() {
    m_terminated.store(true);
    if (m_thread.joinable()) m_thread.join();
}

bool TUpdateMergedImageThread::SetViewMipmapIndex(int32_t level) {
    if (FThreadUpdateEvent->WaitFor(10) != wrSignaled) return false;
    FViewMipmapIndex.store(std::clamp(level, 0, MERGED_IMAGE_LEVEL_COUNT - 1));
    return true;
}

void TUpdateMergedImageThread::SetMergedMipmapRect(const sRect& r, int32_t level) {
    const std::lock_guard<std::mutex> lock(m_requestLock);
    m_request.visible = r;
    m_request.level = std::clamp(level, 0, MERGED_IMAGE_LEVEL_COUNT - 1);
}

void TUpdateMergedImageThread::SetUpdatePaperRect(const sRect* r) {
    if (!allDoneMerge()) {
        AddUpdatePaperRect(r);
        return;
    }
    const std::lock_guard<std::mutex> lock(m_requestLock);
    m_request.update = r ? *r : FPaper.load()->paperRect();
}

void TUpdateMergedImageThread::SetUpdatePaperRect(const sBox* b) {
    if (!b) return SetUpdatePaperRect(static_cast<const sRect*>(nullptr));
    const sRect r = boxToRect(*b);
    SetUpdatePaperRect(&r);
}

void TUpdateMergedImageThread::AddUpdatePaperRect(const sRect* r) {
    const sRect add = r ? *r : FPaper.load()->paperRect();
    if (isEmptyRect(add)) return;
    const std::lock_guard<std::mutex> lock(m_requestLock);
    addRect(m_request.update, add);
}

void TUpdateMergedImageThread::AddUpdatePaperRect(const sBox* b) {
    if (!b) return AddUpdatePaperRect(static_cast<const sRect*>(nullptr));
    const sRect r = boxToRect(*b);
    AddUpdatePaperRect(&r);
}

void TUpdateMergedImageThread::AddUnseenPaperRect(const sRect& r) {
    if (isEmptyRect(r)) return;
    AddUpdatePaperRect(&r);
    const std::lock_guard<std::mutex> lock(m_requestLock);
    addRect(m_request.unseen, r);
    ++m_request.unseenGen;
}

sRect TUpdateMergedImageThread::UpdatePaperRect() const {
    const std::lock_guard<std::mutex> lock(m_requestLock);
    return m_request.update;
}

void TUpdateMergedImageThread::SetAllDoneMerge(bool v) {
    for (auto& d : FDoneMerge) d.store(v);
}

void TUpdateMergedImageThread::setDoneMerge(int32_t level, bool v) {
    if (level >= 0 && level < MERGED_IMAGE_LEVEL_COUNT) FDoneMerge[size_t(level)].store(v);
}

bool TUpdateMergedImageThread::isDoneMerge(int32_t level) const {
    return level >= 0 && level < MERGED_IMAGE_LEVEL_COUNT && FDoneMerge[size_t(level)].load();
}

bool TUpdateMergedImageThread::allDoneMerge() const {
    return std::all_of(FDoneMerge.begin(), FDoneMerge.end(),
                       [](const std::atomic<bool>& d) { return d.load(); });
}

bool TUpdateMergedImageThread::waitUntilSettled(uint32_t ms) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (std::chrono::steady_clock::now() < end) {
        if (!FStartMergeEvent->isSet() && FThreadUpdateEvent->isSet()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return false;
}

// ---- the thread ----

void TUpdateMergedImageThread::Execute() {
    while (!m_terminated.load()) {
        if (FStartMergeEvent->WaitFor(10) != wrSignaled) continue;
        TPaper& P = *FPaper.load();
        if (FPlaying.load() || m_failure.load() != pfNone) {
            // Playback merges on the user-interface thread, and after a
            // failure the window keeps what was merged: the request is spent.
            FStartMergeEvent->ResetEvent();
            continue;
        }
        if (!P.beginMergeWork()) {
            if (m_heldOffHook) m_heldOffHook();
            // A holder changes the document: the request waits for the hold
            // to end. A stop without a hold gives the request up, as a
            // cycle interrupted by it would. A hold may end between the
            // refusal and these looks: with neither a hold nor a stop left
            // the request is tried again, or it would be lost with no one
            // to ask for it again.
            if (P.isMergeHeld())
                std::this_thread::sleep_for(std::chrono::milliseconds(2));
            else if (P.StopMergeFlag() && !P.isMergeHeld())
                FStartMergeEvent->ResetEvent();
            continue;
        }
        FStartMergeEvent->ResetEvent();
        runCycleGuarded();
        // Always, or every stop guard of the document would wait for ever.
        P.endMergeWork();
    }
}

TPaperFailure TUpdateMergedImageThread::failure() const {
    return TPaperFailure(m_failure.load());
}

void TUpdateMergedImageThread::runCycleGuarded() {
    // An exception that left the thread would end the program and every
    // open document with it. A merge that failed once (a huge document out
    // of memory) would fail again on every request, so the thread stops
    // merging: the documents stay as they are and can still be saved.
    try {
        runCycle();
    } catch (const std::bad_alloc&) {
        fail(pfOutOfMemory, nullptr);
    } catch (const std::exception& e) {
        fail(pfException, e.what());
    } catch (...) {
        fail(pfException, nullptr);
    }
}

void TUpdateMergedImageThread::fail(TPaperFailure failure, const char* message) {
    m_failure.store(failure);
    SetAllDoneMerge(false);
    if (!m_owner) return;
    // Telling the window needs a little memory too; when even that fails,
    // failure() still says why the thread stopped.
    try {
        m_owner->postMergeFailure(failure, message ? std::string(message) : std::string());
    } catch (...) {
    }
}

void TUpdateMergedImageThread::runCycle() {
    SRequest r;
    {
        const std::lock_guard<std::mutex> lock(m_requestLock);
        r = m_request;
    }
    SetAllDoneMerge(false);
    const TThreadUpdateMode mode = FUpdateMode.load();
    if (!mergeTorn()) return;
    switch (mode) {
    case umViewOnly:
        mergeViewOnly(r);
        break;
    case umTransform:
        mergeTransform(r);
        break;
    case umAll:
        mergeViewOnly(r);
        if (!interrupted()) mergeOutOfView(r);
        break;
    default:
        mergeOutOfView(r);
        break;
    }
    m_cycles.fetch_add(1);
    // The document's stop flag belongs to whoever raised it (the stop guard
    // lowers it once it has seen the thread idle), so it stays as it is.
    if (FPaper.load()->StopMergeFlag() || mode == umTransform || !m_owner) return;
    m_owner->postNavigatorUpdate(FResizePreview.exchange(false));
}

bool TUpdateMergedImageThread::mergeTorn() {
    // Before anything else, and inside the visible part too: the caller
    // that merged the visible part merged only what it changed, not what
    // an earlier cycle of this thread left half composed there.
    for (int32_t level = 0; level < MERGED_IMAGE_LEVEL_COUNT; ++level) {
        const sRect torn = m_torn[size_t(level)];
        if (isEmptyRect(torn)) continue;
        if (!mergeBox(level, torn)) return false;
        m_torn[size_t(level)] = sRect{0, 0, 0, 0};
        // The window may have shown the half-composed pixels meanwhile.
        if (level == FViewMipmapIndex.load()) FUpdateView.store(true);
    }
    return true;
}

bool TUpdateMergedImageThread::interrupted() const {
    return m_terminated.load() || FStartMergeEvent->isSet() || FPaper.load()->StopMergeFlag();
}

bool TUpdateMergedImageThread::mergeBox(int32_t level, const sRect& box) {
    TPaper& P = *FPaper.load();
    const TTC* img = P.getMergedImageLevel(level);
    if (!img || !img->isEnable()) return true;
    sRect r = box;
    if (!clipRectToSize(r, img->FPSZ())) return true;
    const int32_t rows = sliceRows(r.x1 - r.x0);
    for (int32_t y = r.y0; y < r.y1; y += rows) {
        if (interrupted()) return false;
        const sBox slice{r.x0, y, r.x1 - r.x0, std::min(rows, r.y1 - y)};
        if (m_sliceHook) m_sliceHook(level);
        const std::lock_guard<std::mutex> lock(m_imagesLock);
        P.UpdateMergedImage(level, &slice);
        // The merge gives up before the next layer once the stop flag is
        // raised, leaving the slice half composed; it stays raised until
        // this cycle ends, so a look now catches every such slice.
        if (P.StopMergeFlag()) {
            addRect(m_torn[size_t(level)], boxToRect(slice));
            return false;
        }
    }
    return true;
}

void TUpdateMergedImageThread::postReadyIfAsked() {
    if (FUpdateView.exchange(false) && m_owner) m_owner->postMergeReady();
}

void TUpdateMergedImageThread::levelDone(int32_t level) {
    setDoneMerge(level, true);
    if (level == FViewMipmapIndex.load()) postReadyIfAsked();
}

void TUpdateMergedImageThread::mergeViewOnly(const SRequest& r) {
    // The visible part only; the window resamples and repaints on the
    // merge-ready message, so the view image stays the window's own.
    if (!mergeBox(r.level, r.visible)) return;
    FUpdateView.store(false);
    if (m_owner) m_owner->postMergeReady();
}

void TUpdateMergedImageThread::mergeOutOfView(const SRequest& r) {
    const int32_t L = r.level;
    const sRect U = toLevel(r.update, L);
    const sRect& M = r.visible;
    sRect seen = M;
    if (isEmptyRect(M) || !intersectRect(seen, U)) {
        if (!isEmptyRect(U) && !mergeBox(L, U)) return;
    } else {
        // The parts of U outside the visible part, as up to four bands (the
        // visible part was merged by whoever asked).
        sRect bands[4];
        int32_t n = 0;
        if (M.y0 > U.y0) bands[n++] = {U.x0, U.y0, U.x1, std::min(M.y0, U.y1)};
        if (M.x0 > U.x0) bands[n++] = {U.x0, U.y0, std::min(M.x0, U.x1), U.y1};
        if (U.x1 > M.x1) bands[n++] = {std::max(M.x1, U.x0), U.y0, U.x1, U.y1};
        if (U.y1 > M.y1) bands[n++] = {U.x0, std::max(M.y1, U.y0), U.x1, U.y1};
        for (int32_t i = 0; i < n; ++i)
            if (!isEmptyRect(bands[i]) && !mergeBox(L, bands[i])) return;
        // What changed under a hold was merged in view by nobody.
        if (!isEmptyRect(r.unseen)) {
            sRect inView = toLevel(r.unseen, L);
            if (intersectRect(inView, M) && !mergeBox(L, inView)) return;
            FUpdateView.store(true);
        }
    }
    if (!isEmptyRect(r.unseen)) {
        const std::lock_guard<std::mutex> lock(m_requestLock);
        if (m_request.unseenGen == r.unseenGen) m_request.unseen = sRect{0, 0, 0, 0};
    }
    levelDone(L);
    // The other levels, nearest first: down to 0, then up to 4.
    auto other = [&](int32_t level) {
        if (interrupted()) return false;
        const sRect u = toLevel(r.update, level);
        if (!isEmptyRect(u) && !mergeBox(level, u)) return false;
        levelDone(level);
        return true;
    };
    for (int32_t level = L - 1; level >= 0; --level)
        if (!other(level)) return;
    for (int32_t level = L + 1; level < MERGED_IMAGE_LEVEL_COUNT; ++level)
        if (!other(level)) return;
    postReadyIfAsked();
}

void TUpdateMergedImageThread::mergeTransform(const SRequest& r) {
    // The level in view first, so the preview follows the handles; while
    // they are dragged nothing more.
    const int32_t V = FViewMipmapIndex.load();
    const sRect uv = toLevel(r.update, V);
    if (!isEmptyRect(uv) && !mergeBox(V, uv)) return;
    setDoneMerge(V, true);
    FUpdateView.store(false);
    if (m_owner) m_owner->postMergeReady();
    if (FFreeTransformDrag.load()) return;
    for (int32_t level = 0; level < MERGED_IMAGE_LEVEL_COUNT; ++level) {
        if (level == V) continue;
        if (interrupted() || FFreeTransformDrag.load()) return;
        const sRect u = toLevel(r.update, level);
        if (!isEmptyRect(u) && !mergeBox(level, u)) return;
        setDoneMerge(level, true);
    }
}
