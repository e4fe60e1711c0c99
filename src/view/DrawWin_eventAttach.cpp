// A picture becomes the content of a fresh document window: the document is
// made at the picture's size, the picture is its first recorded event and
// its first layer's pixels, and the view is fitted to it.
// The document comes before Qt: Qt defines "slots" as a word of its own.
#include "document/Paper.h"

#include <QMdiSubWindow>

#include <algorithm>
#include <cstring>

#include "document/PaperServices.h"
#include "document/layerEvents.h"
#include "events/evntMngr.h"
#include "image/TrueCnvs.h"
#include "image/exUtils.h"
#include "platform/qt/Clipboard.h"
#include "view/DrawWin.h"

namespace {
// The largest picture side a document takes; the rest is cut off.
constexpr int32_t kAttachMaxSide = 10000;
} // namespace

bool TDrawWindow::attachFile(const std::string& path, const TMTC& tc, int32_t dpi, bool lyr, bool clp,
                             const std::string& name) {
    if (!paper || !tc.isEnable() || tc.m_dwWidth < 1 || tc.m_dwHeight < 1) return false;
    TPaper& P = *paper;
    const int32_t w = std::min<int32_t>(int32_t(tc.m_dwWidth), kAttachMaxSide);
    const int32_t h = std::min<int32_t>(int32_t(tc.m_dwHeight), kAttachMaxSide);
    // A picture larger than a document may be is cut to its top-left part.
    std::unique_ptr<TMTC> cut;
    if (w != int32_t(tc.m_dwWidth) || h != int32_t(tc.m_dwHeight)) {
        cut = std::make_unique<TMTC>(w, h);
        if (!cut->isEnable()) return false;
        for (int32_t y = 0; y < h; ++y) std::memcpy(cut->seek(0, y), tc.seek(0, y), size_t(w) * 4);
    }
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
    P.startPaintModeQS5();
    TFlowImage* flow = P.getActiveFlow();
    if (!P.eventEditCreate(docName, flow, doc.x, doc.y, w, h, dpi, false, true)) return false;
    // A picture opened or pasted is a new document like any other: it gets
    // the default rulers its recorded creation gives it on replay.
    P.setInitialtRuler(TPaper::kCreateRulerVersion);
    const int32_t idx = P.ActiveLayer();
    // The picture is the recording's first event, so a replay starts from it.
    if (CEventMngr* rec = P.recorder())
        paperRecorder().pushEventLayerImage(*rec, 5, idx, img, hasHeader ? &hdr : nullptr, layerName);
    if (!P.eventLayerPaste(flow, idx, img, hasHeader ? &hdr : nullptr, layerName, false)) return false;
    P.EventLayerActive(flow, idx);
    P.updatePreviewAll();
    P.makeMergedImage();
    if (!path.empty()) {
        filePath = path;
        P.setFileName(path);
    }
    afterLoadFile();
    return true;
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
