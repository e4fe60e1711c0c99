// The merge thread of a document window: brings the document's merged-image
// pyramid up to date in the background after a change, the visible part of
// the level in view first, then the rest of that level, then the levels
// below it down to 0 and those above it up to 4.
//
// The window asks for a merge with a changed document rectangle and sets the
// start event ("QS_StartMerge" + document number); the thread wakes every
// 10 ms to look at it. Its idle event is the document's ("QS_ThreadUpdate" +
// document number): the thread brackets each cycle with the document's
// beginMergeWork and endMergeWork, so a TMergeStopGuard on the user-interface
// thread makes a running cycle give up and keeps the thread out while the
// document changes. A cycle also gives up as soon as a newer request sets the
// start event; the newer request then covers the older rectangle too. A
// stop raised while a slice is merged leaves that slice half composed; the
// next cycle merges such slices again first, even inside the visible part.
//
// Request fields are written by the user-interface thread and read by the
// merge thread under a small lock; the per-level done flags are atomic. The
// merged images themselves are written in slices of rows, each under
// mergedImagesLock(), which a reader on another thread (the window
// resampling the level in view) takes while it reads, so neither ever waits
// longer than one slice.
//
// Core code: the window is reached only through IMergeThreadOwner, whose
// calls come from the merge thread.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <utility>

#include "image/exUtils.h"
#include "platform/Sync.h"

class TPaper;
enum TPaperFailure : uint8_t;

enum TThreadUpdateMode : uint8_t { umViewOnly = 0, umOutOfView = 1, umTransform = 2, umAll = 3 };

inline constexpr const char* kStartMergeEventName = "QS_StartMerge";
// The window message the thread posts when the level in view is ready.
inline constexpr uint32_t WM_MERGE_READY = 0x8F16;

// What the merge thread tells its window. Both calls come from the merge
// thread; the window turns them into messages for its own thread.
class IMergeThreadOwner {
public:
    virtual ~IMergeThreadOwner() = default;
    // The level in view is merged (the merge-ready message).
    virtual void postMergeReady() = 0;
    // The navigator should follow the document; resize: its size changed.
    virtual void postNavigatorUpdate(bool resize) = 0;
    // A cycle failed (out of memory, or another exception with its message)
    // and the thread merges nothing more. Called once per thread.
    virtual void postMergeFailure(TPaperFailure failure, const std::string& message) = 0;
};

class TUpdateMergedImageThread {
public:
    // Made running unless suspend (then Start runs it). owner may be null.
    TUpdateMergedImageThread(bool suspend, IMergeThreadOwner* owner, TPaper& paper, int32_t documentNumber);
    // Ends the thread and waits for it.
    ~TUpdateMergedImageThread();
    TUpdateMergedImageThread(const TUpdateMergedImageThread&) = delete;
    TUpdateMergedImageThread& operator=(const TUpdateMergedImageThread&) = delete;

    void Start();
    // Tells the thread to end and waits until it has.
    void Terminate();

    TThreadUpdateMode UpdateMode() const { return FUpdateMode.load(); }
    void SetUpdateMode(TThreadUpdateMode m) { FUpdateMode.store(m); }
    bool ResizePreview() const { return FResizePreview.load(); }
    void SetResizePreview(bool v) { FResizePreview.store(v); }
    void SetFreeTransformDrag(bool v) { FFreeTransformDrag.store(v); }
    // Events play in the window: the thread merges nothing.
    void SetPlaying(bool v) { FPlaying.store(v); }

    // Stored only when the thread is idle within 10 ms; false otherwise.
    bool SetViewMipmapIndex(int32_t level);
    int32_t ViewMipmapIndex() const { return FViewMipmapIndex.load(); }
    // The visible part, in pixels of level.
    void SetMergedMipmapRect(const sRect& r, int32_t level);
    void SetMergedMipmapRect(const sBox& b, int32_t level) { SetMergedMipmapRect(boxToRect(b), level); }
    // nullptr: the whole document. Replaces the pending rectangle when every
    // level is merged, else adds to it, so an interrupted merge loses no area.
    void SetUpdatePaperRect(const sRect* r);
    void SetUpdatePaperRect(const sBox* b);
    // nullptr: the whole document; an empty rectangle is ignored; otherwise
    // the bounding rectangle of both (or r alone when none is pending).
    void AddUpdatePaperRect(const sRect* r);
    void AddUpdatePaperRect(const sBox* b);
    // A rectangle that nobody merged in view (a change made under a hold):
    // it goes into the update rectangle and is merged inside the visible
    // part too, by this and any later cycle until one completes its level.
    void AddUnseenPaperRect(const sRect& r);
    sRect UpdatePaperRect() const;
    void SetStartMergeFlag() { FStartMergeEvent->SetEvent(); }
    void SetUpdateViewFlag() { FUpdateView.store(true); }
    bool UpdateViewFlag() const { return FUpdateView.load(); }

    // ---- the window's done flags, one per level ----
    void SetAllDoneMerge(bool v);
    void setDoneMerge(int32_t level, bool v);
    bool isDoneMerge(int32_t level) const;
    bool allDoneMerge() const;

    // The idle event is set (no cycle runs).
    bool isIdle() const { return FThreadUpdateEvent->isSet(); }
    // Waits until no request is pending and no cycle runs; false when ms
    // ran out first. For tests and shutdown; the window waits through the
    // document (TMergeStopGuard, StopMergeThread).
    bool waitUntilSettled(uint32_t ms);
    // Held by the thread while it writes a slice of a merged image; readers
    // on another thread hold it while they read one.
    std::unique_lock<std::mutex> mergedImagesLock() { return std::unique_lock<std::mutex>(m_imagesLock); }
    // Completed cycles (for tests and benchmarks).
    uint32_t cycles() const { return m_cycles.load(); }
    // Why a cycle failed, after which the thread merges nothing more; pfNone
    // while it works.
    TPaperFailure failure() const;
    // For tests, set before Start: called on the thread before each slice
    // it merges (with the level), and each time the document refuses it
    // work. They let a test put a stop or a hold's end at that point.
    void setSliceHook(std::function<void(int32_t)> f) { m_sliceHook = std::move(f); }
    void setHeldOffHook(std::function<void()> f) { m_heldOffHook = std::move(f); }

private:
    struct SRequest {
        sRect update{0, 0, 0, 0};
        sRect visible{0, 0, 0, 0};
        int32_t level = 0;
        // Document pixels the visible part must not skip, and how often
        // they grew (so a cycle clears only what it saw).
        sRect unseen{0, 0, 0, 0};
        uint32_t unseenGen = 0;
    };

    void Execute();
    // One cycle; the paper is held out of reach of the holders meanwhile.
    void runCycle();
    // runCycle, with what it throws turned into the thread's failure.
    void runCycleGuarded();
    void fail(TPaperFailure failure, const char* message);
    bool interrupted() const;
    // Merges again the slices a stop cut short; false when interrupted.
    bool mergeTorn();
    void mergeViewOnly(const SRequest& r);
    void mergeOutOfView(const SRequest& r);
    void mergeTransform(const SRequest& r);
    // box of a level in slices, each under the images lock; false when
    // interrupted before it was done, or when the stop flag was raised
    // while a slice was merged (the slice is then kept as torn).
    bool mergeBox(int32_t level, const sRect& box);
    // The level is done; posts the merge-ready message when it is the one
    // in view and the window asked for it.
    void levelDone(int32_t level);
    void postReadyIfAsked();

    IMergeThreadOwner* m_owner;
    std::atomic<TPaper*> FPaper;
    std::shared_ptr<TEvent> FStartMergeEvent;
    std::shared_ptr<TEvent> FThreadUpdateEvent;
    std::atomic<bool> FUpdateView{false};
    std::atomic<bool> FResizePreview{false};
    std::atomic<bool> FFreeTransformDrag{false};
    std::atomic<bool> FPlaying{false};
    std::atomic<TThreadUpdateMode> FUpdateMode{umOutOfView};
    std::atomic<int32_t> FViewMipmapIndex{0};
    std::array<std::atomic<bool>, 5> FDoneMerge{};
    std::atomic<bool> m_terminated{false};
    std::atomic<uint32_t> m_cycles{0};
    // A TPaperFailure; set once by the thread.
    std::atomic<uint8_t> m_failure{0};
    mutable std::mutex m_requestLock;
    SRequest m_request; // FUpdatePaperRect, FMergedMipmapRect, FMergedMipmapIndex
    std::mutex m_imagesLock;
    // Per level, the slices a stop cut short (thread only).
    std::array<sRect, 5> m_torn{};
    std::function<void(int32_t)> m_sliceHook;
    std::function<void()> m_heldOffHook;
    std::thread m_thread;
};
