#include "document/kmbFile.h"

#include <algorithm>
#include <cstring>
#include <exception>
#include <filesystem>
#include <memory>
#include <new>

#include "document/Layer.h"
#include "document/LayerMngr.h"
#include "document/Paper.h"
#include "document/docHeader.h"
#include "document/paperFileAccess.h"
#include "document/readBudget.h"
#include "image/TrueCnvs.h"
#include "image/layerModes.h"
#include "image/vtc.h"
#include "platform/Bytes.h"
#include "platform/FileStream.h"
#include "platform/UiServices.h"
#include "platform/blockFile.h"
#include "platform/uiText.h"

namespace {

constexpr uint8_t kMaxRepeat = 124;    // 0..124: one pixel standing for c
constexpr uint8_t kFirstLiteral = 125; // 125..254: 255 - c pixels as they are
constexpr uint8_t kNoPixel = 255;

} // namespace

int64_t decodeKmbPixels(const uint8_t* data, size_t size, TMTC& img) {
    const int32_t w = img.m_dwWidth, h = img.m_dwHeight;
    const int64_t total = int64_t(w) * h;
    int64_t at = 0;
    size_t p = 0;
    const auto put = [&](const uint8_t* rgb) {
        const int32_t x = int32_t(at % w), y = h - 1 - int32_t(at / w);
        img.pixelAt(x, y)->all = uint32_t(rgb[2]) | (uint32_t(rgb[1]) << 8) | (uint32_t(rgb[0]) << 16);
        ++at;
    };
    while (at < total && p < size) {
        const uint8_t c = data[p++];
        if (c == kNoPixel) continue;
        if (c <= kMaxRepeat) {
            if (size - p < 3) break;
            const uint8_t* rgb = data + p;
            p += 3;
            for (int32_t i = 0; i < c && at < total; ++i) put(rgb);
        } else {
            const int32_t n = 255 - c;
            for (int32_t i = 0; i < n && at < total && size - p >= 3; ++i, p += 3) put(data + p);
        }
    }
    static_assert(kFirstLiteral == kMaxRepeat + 1);
    return at;
}

int64_t countKmbPixels(const uint8_t* data, size_t size, int32_t w, int32_t h) {
    const int64_t total = int64_t(std::max(w, 0)) * std::max(h, 0);
    int64_t at = 0;
    size_t p = 0;
    while (at < total && p < size) {
        const uint8_t c = data[p++];
        if (c == kNoPixel) continue;
        if (c <= kMaxRepeat) {
            if (size - p < 3) break;
            p += 3;
            at = std::min<int64_t>(at + c, total);
        } else {
            const int64_t n = std::min<int64_t>(255 - c, int64_t((size - p) / 3));
            p += size_t(n) * 3;
            at = std::min(at + n, total);
        }
    }
    return at;
}

int32_t loadKmbFile(TPaper& paper, const std::string& path, SKmbLoad& out) {
    out = SKmbLoad{};
    std::error_code ec;
    if (!std::filesystem::is_regular_file(path, ec)) return KMB_ERR_NO_FILE;
    const std::unique_ptr<TFileStream> s = createFileStream(path, fmOpenRead | fmShareDenyWrite);
    if (!s) return KMB_ERR_CANNOT_OPEN;
    return loadKmbStream(paper, *s, path, out);
}

int32_t loadKmbStream(TPaper& paper, TStream& stream, const std::string& path, SKmbLoad& out) {
    out = SKmbLoad{};
    TStream* const s = &stream;
    uint8_t h[KMB_HEADER_SIZE];
    if (!s->ReadBuffer(h, sizeof h)) {
        showWarning("未知の形式です");
        return KMB_ERR_UNKNOWN;
    }
    if (std::memcmp(h, "KMB ", 4) == 0) {
        showWarning(uiText(txKmbVersion1));
        return KMB_ERR_VERSION1;
    }
    if (std::memcmp(h, "KMB2", 4) != 0) {
        showWarning("未知の形式です");
        return KMB_ERR_UNKNOWN;
    }
    ByteReader r(h + 4, sizeof h - 4);
    const uint32_t noLayers = r.u32();
    const int32_t w = r.s32(), hgt = r.s32();
    const uint32_t paperColor = r.u32();
    const int32_t layerCount = int32_t(r.u8()) + 1;
    const int32_t active = r.u8();
    const bool noAdd = r.u8() != 0;
    r.skip(1);
    const uint32_t eventLength = r.u32();
    // The sizes come from the file: a picture the document cannot hold is
    // refused before anything is made.
    if (w < 1 || hgt < 1 || w > DOC_MAX_SIDE || hgt > DOC_MAX_SIDE) return KMB_ERR_SIZE;

    int32_t result = KMB_OK;
    try {
        TMTC work(w, hgt);
        if (work.m_dwWidth != w || work.m_dwHeight != hgt) return KMB_ERR_MEMORY;
        TFlowImage* flow = paper.getActiveFlow();
        if (!paper.eventEditCreate(path, flow, w, hgt, 0, false, true)) return KMB_ERR_MEMORY;
        TMergeStopGuard hold(paper);
        paper.changePaperColor(paperColor);
        if (noLayers != 0) {
            result = KMB_ERR_NO_LAYERS;
        } else {
            paper.DeleteLayer(0);
            paper.layers().totalNum = 0;
            // A few bytes of runs can fill a whole paper-sized layer, and
            // up to 256 of them: what each keeps is charged as it is read.
            CReadBudget budget(documentReadBudget(w, hgt, machineMemory()));
            TReadBudgetScope budgetScope(budget);
            // Every merge composites each layer over the rows it shows.
            CReadBudget shownWork(documentWorkAllowance(s->Position() + s->Remaining()));
            std::vector<uint8_t> packed;
            for (int32_t i = 0; i < layerCount && result == KMB_OK; ++i) {
                uint8_t lh[KMB_LAYER_HEAD_SIZE];
                if (!s->ReadBuffer(lh, sizeof lh)) {
                    result = KMB_ERR_SHORT;
                    break;
                }
                const uint8_t mode = lh[0];
                const int32_t idx = paper.CreateLayer(
                    i, w, hgt, TLayerMode(mode < LM_MAX_NUM ? mode : uint8_t(LM_STD)), lh[1], lh[2] != 0);
                CLayerData* l = idx < 0 ? nullptr : paper.getLayerData(idx);
                if (!l) {
                    result = KMB_ERR_LAYER;
                    break;
                }
                // The older mask modes give every tile an alpha, so their
                // grids are made whole; other layers hold records only for
                // the rows of tiles their runs reach (unless the process has
                // an address limit, which counts the grid's whole mapping).
                const bool wholeGrid = l->Mode() < LM_STD || machineMemory().addressLimit > 0;
                if (!chargeReadBudget(wholeGrid ? layerGridCost(w, hgt) : layerGridFixedCost(w, hgt))) {
                    result = KMB_ERR_MEMORY_BUDGET;
                    break;
                }
                paper.layers().setDefaultCaption(idx, 1);
                const uint32_t n = getLE32(lh + 8);
                // What the stream does not hold cannot be read: a short file
                // decodes what is there.
                const int64_t avail = std::min<int64_t>(n, s->Remaining());
                packed.resize(size_t(avail));
                if (avail > 0 && !s->ReadBuffer(packed.data(), avail)) result = KMB_ERR_SHORT;
                if (avail < int64_t(n)) result = KMB_ERR_SHORT;
                // The runs fill the picture from its bottom row up; the rows
                // they do not reach stay as the new layer of its mode is.
                // Only the rows they reach are decoded and written, so a
                // layer of few runs costs few rows, however large the paper.
                const int64_t reached = countKmbPixels(packed.data(), packed.size(), w, hgt);
                const int32_t rows = int32_t((reached + w - 1) / w);
                sBGRA empty = getLayerModeBgColor(l->Mode());
                empty.A = 0;
                // The reduced levels of the rows left as they are read as
                // the reduction of the mode's empty colour, which is that
                // colour (new levels start white).
                for (int32_t n = 1; n < LAYER_MIPMAP_COUNT; ++n)
                    if (CBlockVMTC* level = l->getMipmapImage(n);
                        level && level->blankPack().bgCol.all != empty.all)
                        level->PixelFill(empty.all);
                if (rows > 0) {
                    const sBox box{0, hgt - rows, w, rows};
                    const int32_t tileRows = (hgt - 1) / 32 - box.y / 32 + 1;
                    if (!wholeGrid && !chargeReadBudget(layerGridRowCost(w, hgt, tileRows))) {
                        result = KMB_ERR_MEMORY_BUDGET;
                        break;
                    }
                    work.fillBoxNC(box, empty.all);
                    decodeKmbPixels(packed.data(), packed.size(), work);
                    l->bltFrom(work, box.pos(), box, 255);
                    const sRect area{box.x, box.y, box.x + box.w, box.y + box.h};
                    l->imageTC->shrinkMemory(&area, false);
                    if (!chargeReadBudget(layerTileCost(l->imageTC->getCommitBlockCount()))) {
                        result = KMB_ERR_MEMORY_BUDGET;
                        break;
                    }
                }
                paper.setOldMaskMode(idx, l->Mode());
                // An older mask mode's layer shows over the whole paper.
                const int64_t shown = l->Mode() < LM_STD ? hgt : rows;
                if (l->Visible() && l->Opacity() > 0 && !shownWork.charge(shown * w)) {
                    result = KMB_ERR_WORK_BUDGET;
                    break;
                }
                // An older mask mode gave every pixel an alpha, so every
                // level is made again; otherwise only the decoded rows' part.
                if (l->Mode() < LM_STD)
                    l->updateMipmapCaches();
                else if (rows > 0)
                    l->updateMipmapCaches(sBox{0, hgt - rows, w, rows});
                l->updatePreview();
            }
            if (result == KMB_ERR_MEMORY_BUDGET || result == KMB_ERR_WORK_BUDGET) {
                // Nothing of such a file stays.
                paper.layers().deleteAll();
                showWarning(result == KMB_ERR_MEMORY_BUDGET ? kMemoryBudgetText : kWorkBudgetText);
            }
            if (paper.getLayerCount() == 0) paper.CreateLayer(0, LM_STD, 255, true);
            paper.EventLayerActive(flow, std::min(active, paper.getLayerCount() - 1));
        }
        out.noEventAddMode = noAdd;
        if (eventLength != 0) {
            // The length comes from the file: bytes that are not there make
            // the event data broken, not a huge allocation.
            if (result == KMB_OK || result == KMB_ERR_NO_LAYERS) {
                if (int64_t(eventLength) <= s->Remaining()) {
                    out.events.resize(eventLength);
                    if (!s->ReadBuffer(out.events.data(), eventLength)) out.events.clear();
                }
            }
            if (out.events.empty()) {
                showWarning(kKmbEventsBrokenText);
                out.eventsBroken = true;
                out.noEventAddMode = true;
            }
        }
        TPaperFileAccess::setNoEventAddMode(paper, out.noEventAddMode);
        paper.makeMergedImage();
        paper.setLastUpdateRect(paper.paperRect());
    } catch (const std::bad_alloc&) {
        return KMB_ERR_MEMORY;
    } catch (const std::exception&) {
        return KMB_ERR_MEMORY;
    }
    if (result != KMB_OK && result != KMB_ERR_NO_LAYERS)
        // A document read in part never replaces its file.
        TPaperFileAccess::setFileName(paper, std::string());
    return result;
}
