// A picture becomes the content of a fresh document window: the document is
// made at the picture's size, the picture is its first recorded event and
// its first layer's pixels, and the view is fitted to it.
// The document comes before Qt: Qt defines "slots" as a word of its own.
#include "document/Paper.h"

#include <QMdiSubWindow>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <optional>
#include <thread>

#include "document/FlowImage.h"
#include "document/PaperServices.h"
#include "document/layerEvents.h"
#include "events/evntMngr.h"
#include "image/TrueCnvs.h"
#include "image/dibSection.h"
#include "image/exUtils.h"
#include "image/vorsaWrap.h"
#include "platform/delayedProgress.h"
#include "platform/qt/Clipboard.h"
#include "view/DrawWin.h"

namespace {
// The largest picture side a document takes; the rest is cut off.
constexpr int32_t kAttachMaxSide = 10000;

sSize attachedSize(int32_t w, int32_t h) {
    return {std::min(w, kAttachMaxSide), std::min(h, kAttachMaxSide)};
}

// The top-left part of a picture larger than a document may be; null when
// the picture fits (or the copy cannot be had: then cut is false).
std::unique_ptr<TMTC> cutToDocument(const TMTC& tc, bool& ok) {
    ok = true;
    const sSize s = attachedSize(int32_t(tc.m_dwWidth), int32_t(tc.m_dwHeight));
    if (s.x == int32_t(tc.m_dwWidth) && s.y == int32_t(tc.m_dwHeight)) return nullptr;
    auto cut = std::make_unique<TMTC>(s.x, s.y);
    if (!cut->isEnable()) {
        ok = false;
        return nullptr;
    }
    for (int32_t y = 0; y < s.y; ++y) std::memcpy(cut->seek(0, y), tc.seek(0, y), size_t(s.x) * 4);
    return cut;
}

// What the PNG reader reports from its thread while the window's thread
// makes the document: the picture's size once the file's head is sound, the
// rows decoded, and the end.
struct SPictureRead {
    std::mutex lock;
    std::condition_variable changed;
    bool headed = false, finished = false;
    int32_t width = 0, height = 0, pelsPerMeter = 0;
    std::atomic<int32_t> rowsDone{0}, rowsTotal{1};

    static void onHeader(void* context, int32_t w, int32_t h, int32_t ppmX, int32_t) {
        auto* r = static_cast<SPictureRead*>(context);
        {
            std::lock_guard<std::mutex> hold(r->lock);
            r->width = w;
            r->height = h;
            r->pelsPerMeter = ppmX;
            r->headed = true;
        }
        r->changed.notify_all();
    }
    static void onRows(void* context, int32_t done, int32_t total) {
        auto* r = static_cast<SPictureRead*>(context);
        r->rowsTotal.store(std::max(total, 1), std::memory_order_relaxed);
        r->rowsDone.store(done, std::memory_order_relaxed);
    }
    void finish() {
        {
            std::lock_guard<std::mutex> hold(lock);
            finished = true;
        }
        changed.notify_all();
    }
};

// The resolution a file's pixels a metre give, as the reader's blocks give it.
int32_t dpiOfPelsPerMeter(int32_t ppm) {
    BITMAPINFOHEADER h{};
    h.biSize = 40;
    h.biXPelsPerMeter = ppm;
    return dpiFromInfoHeader(h);
}

// The recording's memory for the picture's event, taken while the file is
// still decoding: the event copies the whole picture into the recording,
// and memory new to the process costs far more to take, page by page, than
// to copy into. The bytes recorded are the same; the segments are only there
// sooner.
void reserveRecording(TPaper& P, const sSize& picture) {
    CEventMngr* rec = P.recorder();
    if (!rec || !rec->isRecording() || picture.x <= 0 || picture.y <= 0) return;
    // The pixels, and room for the event's head, its name and the status
    // packets ahead of it.
    constexpr uint64_t kHeadRoom = 64 * 1024;
    const uint64_t end = uint64_t(rec->curLength) + uint64_t(picture.x) * uint64_t(picture.y) * 4 + kHeadRoom;
    if (end > UINT32_MAX) return;
    while (rec->limitLen <= end)
        if (!rec->addSegment()) return;
}

} // namespace

bool TDrawWindow::attachFile(const std::string& path, const TMTC& tc, int32_t dpi, bool lyr, bool clp,
                             const std::string& name) {
    if (!paper || !tc.isEnable() || tc.m_dwWidth < 1 || tc.m_dwHeight < 1) return false;
    const sSize size = attachedSize(int32_t(tc.m_dwWidth), int32_t(tc.m_dwHeight));
    const int32_t w = size.x, h = size.y;
    // A picture larger than a document may be is cut to its top-left part.
    bool cutOk = true;
    const std::unique_ptr<TMTC> cut = cutToDocument(tc, cutOk);
    if (!cutOk) return false;
    const TMTC& img = cut ? *cut : tc;
    const std::string docName = !path.empty() ? path : !name.empty() ? name : makeDefaultDocumentName();
    SQlyHeader hdr;
    std::string layerName;
    bool hasHeader = lyr && clipGetLayerAttr(this, hdr, layerName);
    if (!hasHeader) {
        hdr = SQlyHeader{};
        hdr.flags = 1;
        hdr.imageSize = {w, h};
        layerName.clear();
    }
    // A copy of part of a document brings the box it showed: the new
    // document is that box of the picture, which keeps all its pixels.
    sSize doc{w, h};
    sBox clip{};
    if (clp && clipGetClipBox(this, clip)) {
        sBox b{clip.x + hdr.viewPos.x, clip.y + hdr.viewPos.y, clip.w, clip.h};
        if (intersectBox(b, sBox{0, 0, w, h})) {
            doc = {b.w, b.h};
            hdr.viewPos = {b.x, b.y};
            hasHeader = true;
        }
    }
    if (!createAttachedDocument(docName, doc, size, dpi)) return false;
    return fillAttachedDocument(path, img, hasHeader ? &hdr : nullptr, layerName);
}

bool TDrawWindow::createAttachedDocument(const std::string& docName, const sSize& doc, const sSize& layer,
                                         int32_t dpi) {
    TPaper& P = *paper;
    // The window may already have painted (a progress box shown while the
    // file decodes lets it), so its merge thread may be reading: the
    // document is made with that merge stopped.
    TMergeStopGuard hold(P);
    P.startPaintModeQS5();
    if (!P.eventEditCreate(docName, P.getActiveFlow(), doc.x, doc.y, layer.x, layer.y, dpi, false, true))
        return false;
    // A picture opened or pasted is a new document like any other: it gets
    // the default rulers its recorded creation gives it on replay.
    P.setInitialtRuler(TPaper::kCreateRulerVersion);
    return true;
}

bool TDrawWindow::fillAttachedDocument(const std::string& path, const TMTC& img, const SQlyHeader* hdr,
                                       const std::string& layerName) {
    TPaper& P = *paper;
    TFlowImage* flow = P.getActiveFlow();
    const int32_t idx = P.ActiveLayer();
    // The picture is the recording's first event, so a replay starts from it.
    if (CEventMngr* rec = P.recorder())
        paperRecorder().pushEventLayerImage(*rec, 5, idx, img, hdr, layerName);
    {
        // The merge thread may be merging what the window showed while the
        // file decoded; the layer's blocks change under it here. The whole
        // picture is merged below, so the hold's end restarts nothing.
        TMergeStopGuard hold(P, false);
        // The activation below loads the working image whole from the
        // layer; unbound until then, the paste does not load it first.
        if (flow) {
            flow->m_layerIdx = -1;
            flow->m_imageType = fitEmpty;
        }
        if (!P.eventLayerPaste(flow, idx, img, hdr, layerName, false)) return false;
        P.EventLayerActive(flow, idx);
        P.updatePreviewAll();
        P.makeMergedImage();
    }
    if (!path.empty()) {
        filePath = path;
        P.setFileName(path);
    }
    afterLoadFile();
    return true;
}

bool TDrawWindow::openPictureFile(const std::string& path) {
    if (!paper) return false;
    // The decoded rows fill most of the bar, making the document the rest.
    constexpr int32_t kSteps = 100, kDecoded = 80;
    const size_t slash = path.find_last_of('/');
    const std::string file = slash == std::string::npos ? path : path.substr(slash + 1);
    TDelayedProgress progress("画像ロード中 (" + file + ")", kSteps);

    // The file is decoded on a thread of its own: once a PNG's head has
    // passed its checks, this thread makes the document (its layers, merged
    // images and working image) while the rows are still being decoded.
    SPictureRead read;
    const SVdllReadHooks hooks{&SPictureRead::onHeader, &SPictureRead::onRows, &read};
    std::unique_ptr<TMTC> img;
    int32_t dpi = 0;
    std::thread reader([&] {
        img = loadImageByExt(path, &dpi, &hooks);
        read.finish();
    });
    // Whatever leaves this function, the reader is waited for first: it
    // writes to this frame.
    struct SJoin {
        std::thread& t;
        ~SJoin() {
            if (t.joinable()) t.join();
        }
    } joinReader{reader};
    const auto waitUntil = [&](auto&& ready) {
        std::unique_lock<std::mutex> hold(read.lock);
        while (!ready()) {
            read.changed.wait_for(hold, std::chrono::milliseconds(20));
            hold.unlock();
            progress.step(int32_t(int64_t(read.rowsDone.load(std::memory_order_relaxed)) * kDecoded /
                                  read.rowsTotal.load(std::memory_order_relaxed)));
            hold.lock();
        }
    };
    waitUntil([&] { return read.headed || read.finished; });
    sSize early{0, 0};
    bool made = true;
    // From the document's making to its filling the merge thread is held.
    // Let go, it would merge the whole empty document while the file
    // decodes, taking memory for every row, only for the picture to replace
    // every pixel. The window shows the document once it is filled, and the
    // filling merges all of it.
    std::optional<TMergeStopGuard> holdMerge;
    {
        std::unique_lock<std::mutex> hold(read.lock);
        if (read.headed) {
            early = attachedSize(read.width, read.height);
            const std::string name = path;
            const int32_t earlyDpi = dpiOfPelsPerMeter(read.pelsPerMeter);
            hold.unlock();
            holdMerge.emplace(*paper, false);
            made = createAttachedDocument(name, early, early, earlyDpi);
            if (made) reserveRecording(*paper, early);
        }
    }
    waitUntil([&] { return read.finished; });
    reader.join();
    // A document made for a file that then could not be read is left for
    // the caller to throw away with its window.
    if (!made || !img || !img->isEnable()) return false;
    progress.step(kDecoded);
    if (early.x == 0) {
        made = attachFile(path, *img, dpi, false, false);
    } else {
        bool cutOk = true;
        const std::unique_ptr<TMTC> cut = cutToDocument(*img, cutOk);
        holdMerge.reset();
        made = cutOk && fillAttachedDocument(path, cut ? *cut : *img, nullptr, "");
    }
    progress.step(kSteps);
    return made;
}

void TDrawWindow::afterLoadFile() {
    updateCaption(false);
    MoveToCenter();
    if (!frame() || !frame()->isMaximized()) formSizeCorrect(true, false);
    resetScrollBars();
    initScrollPos();
    ZoomAuto(false, false, false);
    SetAllDoneMerge(true);
    SetThreadViewIndex();
    UpdateAll();
    update();
}
