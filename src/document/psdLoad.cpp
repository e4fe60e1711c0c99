/*
 * Turns a parsed PSD into the layers and masks of a TPaper. Both load functions open a reader
 * handle and hand it to loadOpened, which translates open errors, runs readPsdDocument under its
 * exception handlers and closes the handle. readPsdDocument checks the description before it
 * touches the paper, creates the document, reads either the layers or the merged image, and then
 * the extra alpha channels as masks. One read budget, installed for that whole call, is shared by
 * the layer and mask steps; when it runs out, everything read is thrown away. Layer sets are
 * paired only once all layers are in the list, and previews follow the pairing.
 */
#include "document/psdLoad.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <exception>
#include <filesystem>
#include <memory>
#include <new>
#include <vector>

#include "document/Layer.h"
#include "document/LayerMngr.h"
#include "document/Paper.h"
#include "document/docHeader.h"
#include "document/mask2.h"
#include "document/paperFileAccess.h"
#include "document/qsiFile.h"
#include "document/readBudget.h"
#include "platform/TextConv.h"
#include "platform/UiServices.h"

namespace {

// A file refused for the memory it claims leaves nothing of itself: one
// blank layer, one empty mask, no name to be saved over.
uint8_t dropPartialDocument(TPaper& paper) {
    paper.layers().deleteAll();
    if (CMaskMngr* masks = paper.masks()) {
        masks->deleteAll();
        masks->resetTotalNum(0);
        masks->setCurIndex(masks->insertMask(0));
    }
    paper.CreateLayer(0, LM_STD, 255, true);
    paper.EventLayerActive(paper.getActiveFlow(), 0);
    TPaperFileAccess::setFileName(paper, std::string());
    showWarning(kMemoryBudgetText);
    return PSD_ERR_MEMORY_BUDGET;
}

constexpr const char* kImageWord = "画像";
constexpr const char* kLayerWord = "レイヤー";
constexpr const char* kMaskWord = "マスク";
constexpr const char* kBackgroundWord = "背景";

// A layer's image may always be this large, wherever the layer lies.
constexpr int64_t kFreeImagePixels = int64_t(1) << 22;

// Channel IDs of a layer's pixel bytes.
constexpr int32_t kIdAlpha = -1;

// The blend mode of a PSD key; modes we do not have compose normally.
TLayerMode blendModeOf(uint32_t key) {
    // Dissolve maps to the normal mode here because readPsdLayer recognises its key itself and
    // turns on dithering instead.
    static constexpr struct {
        uint32_t key;
        TLayerMode mode;
    } table[] = {
        {psdKey("norm"), LM_STD},       {psdKey("diss"), LM_STD},        {psdKey("dark"), LM_DARK},
        {psdKey("mul "), LM_MUL},       {psdKey("idiv"), LM_BURN},       {psdKey("lbrn"), LM_SUBNEG},
        {psdKey("lite"), LM_LIGHT},     {psdKey("scrn"), LM_SCR},        {psdKey("div "), LM_DODGE},
        {psdKey("lddg"), LM_ADD},       {psdKey("over"), LM_OVLY},       {psdKey("sLit"), LM_SOFTLIGHT},
        {psdKey("hLit"), LM_HARDLIGHT}, {psdKey("vLit"), LM_VIVIDLIGHT}, {psdKey("lLit"), LM_LINEARLIGHT},
        {psdKey("pLit"), LM_PINLIGHT},  {psdKey("diff"), LM_DIF},        {psdKey("smud"), LM_EXCLUSION},
        {psdKey("fsub"), LM_SUB},       {psdKey("hue "), LM_HUE},        {psdKey("sat "), LM_SATURATION},
        {psdKey("colr"), LM_COLOR},     {psdKey("lum "), LM_LUMINOSITY}, {psdKey("pass"), LM_PASSTHROUGH},
    };
    for (const auto& e : table)
        if (e.key == key) return e.mode;
    return LM_STD;
}

std::string printf1(const char* fmt, const char* s) {
    // snprintf cuts the text at 1023 bytes, so a long title from the file cannot overrun the
    // buffer. fmt must take exactly one string.
    char line[1024];
    std::snprintf(line, sizeof line, fmt, s);
    return line;
}

std::string printf2(const char* fmt, const char* s, int32_t n) {
    // fmt must take the string first and the number second; the result is cut at 1023 bytes as in
    // printf1.
    char line[1024];
    std::snprintf(line, sizeof line, fmt, s, n);
    return line;
}

std::string utf16ToUtf8(const std::u16string& s) {
    std::vector<uint8_t> le;
    // The bytes are laid out low half first whatever the machine's own order: U+753B becomes 3B
    // 75.
    le.reserve(s.size() * 2);
    for (char16_t c : s) {
        le.push_back(uint8_t(c));
        le.push_back(uint8_t(c >> 8));
    }
    return utf16leToUtf8(le.data(), le.size());
}

// The layer's title: its UTF-16 name, its 8-bit name, or a default numbered
// from the record (marked with "*" when the record gives no number).
std::string layerTitle(const SPsdLayer& rec, int32_t index) {
    // The flag decides, not the length: a record with an empty wide name gets an empty title, not
    // its 8-bit name.
    if (rec.hasWideName) return utf16ToUtf8(rec.nameW);
    if (!rec.name8.empty())
        return cp932ToUtf8(reinterpret_cast<const uint8_t*>(rec.name8.data()), rec.name8.size());
    const bool numbered = rec.layerNumber >= 0;
    // With index 3, a record numbered 7 gives "(レイヤー 7)" and one without a number gives "(*レイヤー
    // 3)". Index 0 falls through to the background name, which shows no number.
    if (index != 0)
        return numbered ? printf2("(%s %d)", kLayerWord, rec.layerNumber)
                        : printf2("(*%s %d)", kLayerWord, index);
    return printf1(numbered ? "(%s)" : "(*%s)", kBackgroundWord);
}

// One row of mask bytes into a tiled mask image, a tile at a time.
void putMaskRow(CBlockVCH& img, int32_t y, const uint8_t* src, int32_t w) {
    const int32_t u = img.BLOCK_UNIT;
    for (int32_t x = 0; x < w;) {
        // The run ends at the next tile edge or at the end of the row. The bit mask needs
        // BLOCK_UNIT to be a power of two; with a unit of 32, a row of 70 bytes would be copied as
        // 32, 32 and 6.
        const int32_t n = std::min(w - x, u - (x & (u - 1)));
        // Where no tile memory is returned the run is skipped, yet x still advances, so the later
        // tiles get their own bytes.
        if (uint8_t* p = img.seekPixelNC(x, y)) std::memcpy(p, src + x, size_t(n));
        x += n;
    }
}

void loadingItem(IBlockProgress* progress, const std::string& title) {
    if (progress) progress->setMsg2(printf1(kLoadingItemText, title.c_str()));
}

uint8_t loadOpened(HPSDL handle, VDllErr opened, const std::string& path, TPaper& paper) {
    // Both early returns leave the handle alone: it is closed below only after a successful open.
    if (opened == VDLLERR_FILE_OPEN) return PSD_ERR_NO_FILE;
    if (opened) return PSD_ERR_CANNOT_OPEN;
    uint8_t r = PSD_OK;
    try {
        // Standard exceptions are caught here so that control still reaches psdLayeredClose.
        // bad_alloc is itself a std::exception and must be caught first to get its own handler.
        r = readPsdDocument(handle, path, paper);
    } catch (const std::bad_alloc&) {
        paper.err_memHandler();
        r = PSD_ERR_NO_LAYER;
    } catch (const std::exception& e) {
        paper.err_stdHandler(e.what());
        r = PSD_ERR_NO_LAYER;
    }
    psdLayeredClose(handle);
    // readPsdDocument clears the name itself before it returns PSD_ERR_NO_LAYER, so a name still
    // equal to path points to a load ended by an exception.
    if (r == PSD_ERR_NO_LAYER && paper.fileName() == path) {
        // A load that broke off after the document was rebuilt: the part
        // read never replaces a file, and the document keeps a layer.
        TPaperFileAccess::setFileName(paper, std::string());
        try {
            // Creating the layer allocates and can throw in turn, after a failure that may itself
            // have been a lack of memory; hence the second handler.
            if (paper.getLayerCount() == 0) paper.CreateLayer(0, LM_STD, 255, true);
        } catch (const std::exception&) {
            paper.err_memHandler();
        }
    }
    return r;
}

} // namespace

uint8_t loadPsdFile(const std::string& path, TPaper& paper) {
    std::error_code ec;
    // With the error_code overload a failed query counts as "not a regular file" instead of
    // throwing. A directory is refused the same way.
    if (!std::filesystem::is_regular_file(path, ec)) return PSD_ERR_NO_FILE;
    HPSDL h = nullptr;
    const VDllErr e = psdLayeredOpen(path, &h);
    return loadOpened(h, e, path, paper);
}

uint8_t loadPsdMem(const uint8_t* data, size_t size, const std::string& name, TPaper& paper) {
    HPSDL h = nullptr;
    const VDllErr e = psdLayeredOpenMem(data, size, &h);
    // Bytes in memory have no file that could be missing, so that code is replaced and the caller
    // gets PSD_ERR_CANNOT_OPEN rather than PSD_ERR_NO_FILE.
    return loadOpened(h, e == VDLLERR_FILE_OPEN ? VDLLERR_FAILED : e, name, paper);
}

uint8_t readPsdDocument(HPSDL handle, const std::string& path, TPaper& paper) {
    if (psdLayeredIsValid(handle) != VDLLERR_NOTHING) return PSD_ERR_REFUSED;
    SPsdDocument doc;
    if (psdLayeredGetDocument(handle, &doc) != VDLLERR_NOTHING) return PSD_ERR_DOCUMENT;
    // The depth is checked through the pixel size: RGB with three channels must have 24 bits per
    // pixel, so a 16-bit file with 48 is refused.
    const bool eightBit = (doc.colorMode == PSDL_MODE_GRAY || doc.colorMode == PSDL_MODE_RGB) &&
                          doc.colorChannels > 0 && doc.bitsPerPixel == 8 * doc.colorChannels;
    const bool bitmap = doc.colorMode == PSDL_MODE_BITMAP && doc.bitsPerPixel == 1;
    if (!eightBit && !bitmap) return PSD_ERR_MODE;
    // A document holds at most DOC_MAX_SIDE pixels a side.
    if (doc.width < 1 || doc.height < 1 || doc.width > DOC_MAX_SIDE || doc.height > DOC_MAX_SIDE)
        return PSD_ERR_DOCUMENT;

    // What remains after the colour channels and the merged transparency becomes masks: an RGB
    // file of 5 channels with merged alpha has 5 - 3 - 1 = 1. The result can be negative, which is
    // why the step count below clamps it.
    const int32_t extra = doc.channels - doc.colorChannels - (doc.mergedAlpha ? 1 : 0);
    const std::string base = std::filesystem::path(path).filename().string();
    char caption[1024];
    std::snprintf(caption, sizeof caption, "%sロード中 (%s)", kImageWord, base.c_str());
    // The merged image counts as one step, so a file without layers but with 2 extra channels
    // takes 3.
    uiServices().beginProgress(caption, std::max(doc.layerCount, 1) + std::max(extra, 0));
    // The destructor ends the progress display on every way out, exceptions included. It is
    // declared before the CLoadProgress, which is therefore destroyed first.
    struct SEnd {
        ~SEnd() { uiServices().endProgress(); }
    } end;
    CLoadProgress progress;

    TFlowImage* flow = paper.getActiveFlow();
    // The first change to the paper. A check that must leave the old document intact belongs above
    // this line.
    if (CMaskMngr* masks = paper.masks()) masks->deleteAll();
    // The canvas colour is hidden, so the layers' transparency shows.
    if (!paper.eventEditCreate(path, flow, doc.width, doc.height, doc.dpi, true, true))
        return PSD_ERR_LAYER_CREATE;
    // A new document like any other: the default rulers its recorded
    // creation gives it on replay.
    paper.setInitialtRuler(TPaper::kCreateRulerVersion);
    TMergeStopGuard hold(paper);
    // This must come before any reading: afterwards index 0 may already be a layer of the file.
    paper.DeleteLayer(0);

    int32_t loaded = 0;
    uint8_t r;
    // The budget depends on the canvas size and the machine's memory. Layers and masks draw on the
    // same amount, so the scope has to stay alive until the alpha channels are read.
    CReadBudget budget(documentReadBudget(doc.width, doc.height, machineMemory()));
    TReadBudgetScope budgetScope(budget);
    if (doc.layerCount == 0) {
        progress.setMsg2(printf1(kLoadingItemText, kImageWord));
        r = readPsdMergedImage(handle, doc, paper);
        if (r == PSD_OK) loaded = 1;
        progress.stepIt();
    } else {
        progress.setMsg2(printf1(kLoadingItemText, kLayerWord));
        r = readPsdLayers(handle, doc, paper, &progress, loaded);
    }
    // Tested before the other codes, since the refusal shows its own warning and nothing read so
    // far is kept.
    if (r == PSD_ERR_MEMORY_BUDGET) return dropPartialDocument(paper);
    if (r == PSD_ERR_LAYER_COUNT) showWarning(kLayerCountText);
    if (r != PSD_OK) showWarning(printf2("%s読み込み中にエラーが検出されました (err=%d)", kLayerWord, r));
    // No document stays without a layer.
    if (paper.getLayerCount() == 0) paper.CreateLayer(0, LM_STD, 255, true);

    CLayerMngr& layers = paper.layers();
    // The file's target layer is used only if it is a valid index after loading. With a target of
    // 5 and a highest index of 3, the layer already active stays so.
    const int32_t active = doc.targetLayer >= 0 && doc.targetLayer <= paper.MaxLayerIndex()
                               ? doc.targetLayer
                               : paper.ActiveLayer();
    paper.EventLayerActive(flow, active);
    // A layerCounter of 8 gives 7. Without a counter the number of records stands in: 3 layers
    // give 2, and no layers give 0 rather than -1.
    layers.totalNum = doc.layerCounter >= 1 ? doc.layerCounter - 1 : std::max(doc.layerCount - 1, 0);

    uint8_t alpha = PSD_OK;
    if (extra > 0) {
        progress.setMsg2(printf1(kLoadingItemText, "チャンネル"));
        alpha = readPsdAlphaChannels(handle, doc, paper, &progress);
        if (alpha == PSD_ERR_MEMORY_BUDGET) return dropPartialDocument(paper);
        if (alpha != PSD_OK)
            showWarning(printf2("%s読み込み中にエラーが検出されました (err=%d)", kMaskWord, alpha));
    }
    if (CMaskMngr* masks = paper.masks()) {
        // The list ends with an empty mask that becomes the current one. With none read it sits at
        // index 0; after two were read the total is reset to 2 and the empty mask goes in at index
        // 2.
        if (masks->getMaskCount() == 0) {
            masks->resetTotalNum(0);
            masks->setCurIndex(masks->insertMask(0));
        } else {
            masks->resetTotalNum(masks->getMaskCount());
            masks->setCurIndex(masks->insertMask(masks->getMaskCount()));
        }
    }
    paper.eventMaskVisible(true, false);
    paper.eventMaskEnable(true, false);
    paper.setLastUpdateRect(paper.paperRect());

    // One loaded layer is enough for PSD_OK. Error codes from the last layer or from the masks do
    // not change the result; they only take the name away.
    const uint8_t result = loaded > 0 ? PSD_OK : PSD_ERR_NO_LAYER;
    // A document read in part never replaces a file.
    if (result != PSD_OK || r != PSD_OK || alpha != PSD_OK)
        TPaperFileAccess::setFileName(paper, std::string());
    return result;
}

uint8_t readPsdLayers(HPSDL handle, const SPsdDocument& doc, TPaper& paper, IBlockProgress* progress,
                      int32_t& loaded) {
    loaded = 0;
    uint8_t r = PSD_OK;
    SPsdLayer rec;
    for (int32_t n = 0; n < doc.layerCount; ++n) {
        ProcessMessages();
        // Asked before each record, because every successful read adds a layer. The break still
        // leads to the pairing and previews below, so the layers read so far are complete.
        if (!paper.layers().canAddLayer()) {
            r = PSD_ERR_LAYER_COUNT;
            break;
        }
        // A record that cannot be read leaves r unchanged but still takes its progress step.
        if (psdLayeredGetLayer(handle, n, &rec) == VDLLERR_NOTHING) {
            r = readPsdLayer(handle, paper, n, rec, progress, doc.colorMode);
            if (r == PSD_OK) ++loaded;
            // Leaves without pairing or previews, since the caller deletes all layers on this
            // code.
            if (r == PSD_ERR_MEMORY_BUDGET) return r;
        }
        if (progress) progress->stepIt();
    }
    // Markers the file does not pair become plain layers, then each begin
    // marker takes its end marker's state.
    pairLayerSets(paper.layers());
    paper.setLayerSetPair();
    // readPsdLayer builds neither caches nor previews, so they are made here for the whole list.
    for (int32_t i = 0; i < paper.getLayerCount(); ++i) {
        CLayerData* l = paper.getLayerData(i);
        l->updateMipmapCaches();
        l->resizePreview();
        l->updatePreview();
    }
    return r;
}

uint8_t readPsdLayer(HPSDL handle, TPaper& paper, int32_t number, const SPsdLayer& rec,
                     IBlockProgress* progress, uint8_t colorMode) {
    // The image holds both the paper and the layer's rectangle.
    sRect image = paper.paperRect();
    const sRect place{rec.left, rec.top, rec.right, rec.bottom};
    // An empty rectangle does not take part in the union, so such a layer gets an image of the
    // paper's size.
    if (place.x1 > place.x0 && place.y1 > place.y0) unionRect(image, place);
    // Computed in 64 bits because the edges come from the file and their difference may not fit
    // 32. On a 100 x 80 paper, a layer from (-20, 10) to (50, 120) gives an image from (-20, 0) to
    // (100, 120), so w and h are both 120.
    const int64_t w = int64_t(image.x1) - image.x0, h = int64_t(image.y1) - image.y0;
    if (w > LAYER_FILE_MAX_SIDE || h > LAYER_FILE_MAX_SIDE) return PSD_ERR_LAYER_CREATE;
    // Every tile of the image costs its records, empty or not: a small
    // layer far off the paper would cost them for all the space between.
    const int64_t paperArea = int64_t(paper.paperSize().x) * paper.paperSize().y;
    const int64_t placeArea = (int64_t(rec.right) - rec.left) * (int64_t(rec.bottom) - rec.top);
    // On a 1000 x 1000 paper, a 10 x 10 layer at left 9000 would need 9010 x 1000 pixels. That is
    // more than the largest allowance, here the 4194304 free pixels, so the layer is refused.
    if (w * h > std::max({4 * paperArea, 4 * placeArea, kFreeImagePixels})) return PSD_ERR_LAYER_CREATE;
    // The records of the whole image, and memory for every tile the layer's
    // rectangle touches (what its channels can write).
    int64_t placeTiles = 0;
    if (placeArea > 0) {
        // Start edges round down and end edges round up to tiles of 32. The layer of the example
        // above covers x 0 to 70 and y 10 to 120 inside its image: 3 by 4 tiles, 12 in all.
        const int64_t x0 = (int64_t(rec.left) - image.x0) / 32,
                      x1 = (int64_t(rec.right) - image.x0 + 31) / 32;
        const int64_t y0 = (int64_t(rec.top) - image.y0) / 32,
                      y1 = (int64_t(rec.bottom) - image.y0 + 31) / 32;
        placeTiles = (x1 - x0) * (y1 - y0);
    }
    // Charged before CreateLayer, so an oversized claim is refused before its memory is requested.
    if (!chargeReadBudget(layerGridCost(int32_t(w), int32_t(h)) + layerTileCost(placeTiles)))
        return PSD_ERR_MEMORY_BUDGET;
    const int32_t idx = paper.CreateLayer(rec.insertIndex, int32_t(w), int32_t(h), LM_STD, rec.opacity,
                                          (rec.flags & PSDL_FLAG_HIDDEN) == 0);
    CLayerData* l = idx < 0 ? nullptr : paper.getLayerData(idx);
    if (!l) return PSD_ERR_LAYER_CREATE;
    // The layer is already in the list at this point and has to be taken out again before the
    // error return.
    if (!l->imageTC) {
        paper.DeleteLayer(idx);
        return PSD_ERR_LAYER_CREATE;
    }
    l->setMode(blendModeOf(rec.blendKey));
    // The paper's corner seen from the image's own origin: an image that starts at x = -20 shows
    // the paper from x = 20.
    l->viewPos = TPoint{-image.x0, -image.y0};
    l->viewSize = paper.paperSize();
    l->setMaskProtected((rec.flags & PSDL_FLAG_PROTECT) != 0);
    // The opacity moves into the dither value and the layer's own goes to 255; otherwise it would
    // count twice.
    if (rec.blendKey == psdKey("diss")) {
        // Dissolve is dithered transparency at the layer's opacity.
        l->ditherEnable = true;
        l->dither = rec.opacity;
        l->setOpacity(255);
        l->setMode(LM_STD);
    }
    // The no-pixel flag means something only while the other flag marks it as set. Set markers are
    // exempt and keep the visibility of their record.
    if ((rec.flags & PSDL_FLAG_BIT4_SET) && (rec.flags & PSDL_FLAG_NO_PIXEL) &&
        rec.sectionType == PSDL_SECTION_NONE)
        l->setVisible(false);
    l->title = layerTitle(rec, idx);
    // PSD stores a group from the bottom up: the boundary record comes first and begins the set,
    // and the open or closed folder record ends it.
    if (rec.sectionType == PSDL_SECTION_OPEN) {
        l->setLayerType(ltSetEnd);
    } else if (rec.sectionType == PSDL_SECTION_CLOSED) {
        l->setLayerType(ltSetEnd);
        l->ChangeExpand();
    } else if (rec.sectionType == PSDL_SECTION_BOUNDARY) {
        l->setLayerType(ltSetBegin);
    }
    loadingItem(progress, l->title);
    l->ChangeUnderLyrClip(rec.clipping != 0);

    // The rows of each channel land at the layer's place inside the image.
    const int32_t ox = rec.left - image.x0, oy = rec.top - image.y0;
    SPsdChannelRequest q;
    q.layer = number;
    int32_t copied = 0;
    bool alpha = false;
    for (int32_t c = 0; c < rec.channelCount; ++c) {
        q.channel = c;
        if (psdLayeredReadLayerChannel(handle, &q) != VDLLERR_NOTHING) continue;
        // Up to three destination bytes per pixel, with -1 for unused. Pixels lie as blue, green,
        // red, alpha, so channel 0 (red) goes to byte 2; in a grey document that one channel fills
        // all three colour bytes.
        int32_t bytes[3] = {-1, -1, -1};
        if (q.id == 0) {
            bytes[0] = 2;
            if (colorMode == PSDL_MODE_GRAY) bytes[1] = 1, bytes[2] = 0;
        } else if (q.id == 1) {
            bytes[0] = 1;
        } else if (q.id == 2) {
            bytes[0] = 0;
        } else if (q.id == kIdAlpha) {
            bytes[0] = 3;
            alpha = true;
        } else {
            // Other channel ids, such as the negative ones PSD gives to layer masks, are neither
            // copied nor counted.
            continue;
        }
        // Rows are counted from the bytes delivered, not from the layer's rectangle, so copying
        // stays within the buffer: 700 bytes at width 70 are 10 rows. A width of 0 gives no rows
        // and avoids the division.
        const int32_t rows = q.w > 0 ? int32_t(q.bytes / size_t(q.w)) : 0;
        for (int32_t b : bytes) {
            if (b < 0) continue;
            for (int32_t y = 0; y < rows; ++y)
                l->imageTC->copyLine(ox, oy + y, b, q.pixels.data() + size_t(y) * size_t(q.w), q.w);
        }
        // A channel read without any rows counts too, so set markers with an empty rectangle are
        // not deleted below.
        ++copied;
    }
    if (copied == 0) {
        // No half-read layer stays.
        paper.DeleteLayer(idx);
        return PSD_ERR_NO_LAYER;
    }
    // Without a transparency channel only the layer's own rectangle becomes opaque; the rest of
    // the image is left as it was created.
    if (!alpha) l->imageTC->setAlpha(sBox{ox, oy, rec.right - rec.left, rec.bottom - rec.top}, 255);
    l->imageTC->shrinkMemory(false);
    return PSD_OK;
}

uint8_t readPsdMergedImage(HPSDL handle, const SPsdDocument& doc, TPaper& paper) {
    const int32_t idx = paper.CreateLayer(0, doc.width, doc.height, LM_STD, 255, true);
    CLayerData* l = idx < 0 ? nullptr : paper.getLayerData(idx);
    // Nothing is cleaned up here: the caller adds a blank layer if the list is still empty.
    if (!l || !l->imageTC) return PSD_ERR_LAYER_CREATE;
    SPsdChannelRequest q;
    int32_t read = 0;
    // Fills one paper-sized layer from the flattened picture, using at most three colour channels.
    // A channel that fails is passed over, and one that succeeds is enough.
    for (int32_t c = 0; c < std::min(doc.colorChannels, 3); ++c) {
        q.channel = c;
        if (psdLayeredReadMergedChannel(handle, &q) != VDLLERR_NOTHING) continue;
        // Bitmap rows hold 8 pixels per byte, rounded up: a width of 13 takes 2 bytes.
        const size_t rowBytes = doc.colorMode == PSDL_MODE_BITMAP ? (size_t(q.w) + 7) / 8 : size_t(q.w);
        const int32_t rows = rowBytes ? int32_t(q.bytes / rowBytes) : 0;
        for (int32_t y = 0; y < rows; ++y) {
            const uint8_t* src = q.pixels.data() + size_t(y) * rowBytes;
            if (doc.colorMode == PSDL_MODE_BITMAP) {
                l->imageTC->copyLine1(q.x, q.y + y, src, int32_t(rowBytes));
            } else if (doc.colorMode == PSDL_MODE_GRAY) {
                for (int32_t b = 0; b < 3; ++b) l->imageTC->copyLine(q.x, q.y + y, b, src, q.w);
            } else {
                // Channels arrive as red, green, blue and go to bytes 2, 1 and 0.
                l->imageTC->copyLine(q.x, q.y + y, 2 - c, src, q.w);
            }
        }
        ++read;
        // A grey or bitmap document has its one colour channel only.
        if (doc.colorMode != PSDL_MODE_RGB) break;
    }
    if (read == 0) return PSD_ERR_NO_MERGED;
    // The merged transparency is not read, so the whole layer is made opaque.
    l->imageTC->setAlphaAll(255);
    l->title = printf1("(%s)", kBackgroundWord);
    l->imageTC->shrinkMemory(false);
    // Needed here because the loop in readPsdLayers that does this for layers does not run for a
    // merged image.
    l->updateMipmapCaches();
    l->resizePreview();
    l->updatePreview();
    return PSD_OK;
}

uint8_t readPsdAlphaChannels(HPSDL handle, const SPsdDocument& doc, TPaper& paper, IBlockProgress* progress) {
    CMaskMngr* masks = paper.masks();
    if (!masks) return PSD_ERR_MASK_INSERT;
    masks->deleteAll();
    // Called twice: without a buffer for the size, then to fill it. A size of 0 leaves the list
    // empty and every mask gets a default name.
    std::vector<uint8_t> names(psdLayeredGetResource(handle, PSDL_RESOURCE_ALPHA_NAMES, nullptr, 0));
    if (!names.empty())
        psdLayeredGetResource(handle, PSDL_RESOURCE_ALPHA_NAMES, names.data(), uint32_t(names.size()));
    size_t at = 0;
    int32_t made = 0;
    SPsdChannelRequest q;
    for (int32_t c = doc.colorChannels + (doc.mergedAlpha ? 1 : 0); c < doc.channels; ++c) {
        // The names are those of the alpha channels alone: the merged
        // transparency has none.
        std::string name;
        if (at < names.size()) {
            // Each name is a length byte followed by its text. The length is cut to what remains:
            // a stored 10 with 4 bytes left gives 4, so at never passes the end.
            const size_t n = std::min<size_t>(names[at], names.size() - at - 1);
            name = cp932ToUtf8(names.data() + at + 1, n);
            at += 1 + n;
        }
        // The name has been consumed by now, before the read can fail, so a skipped channel uses
        // up its own name and later masks keep theirs.
        q.channel = c;
        if (psdLayeredReadMergedChannel(handle, &q) != VDLLERR_NOTHING) continue;
        // A mask is charged for all tiles of the canvas, with partial tiles at the right and
        // bottom edges counted whole.
        const int64_t tiles = ((int64_t(doc.width) + MASK_TILE_SIZE - 1) / MASK_TILE_SIZE) *
                              ((int64_t(doc.height) + MASK_TILE_SIZE - 1) / MASK_TILE_SIZE);
        if (!chargeReadBudget(maskGridCost(doc.width, doc.height) + maskTileCost(tiles)))
            return PSD_ERR_MEMORY_BUDGET;
        auto mask = std::make_unique<CMaskData>(masks->getMaskCount(), doc.width, doc.height);
        if (!mask->hasMask()) return PSD_ERR_MASK_CREATE;
        const int32_t rows = q.w > 0 ? int32_t(q.bytes / size_t(q.w)) : 0;
        for (int32_t y = 0; y < rows; ++y)
            putMaskRow(*mask->maskTC, y, q.pixels.data() + size_t(y) * q.w, q.w);
        // Default numbers count the masks made, not the channels, so a skipped channel leaves no
        // gap.
        mask->title = name.empty() ? printf2("(%s %d)", kMaskWord, made + 1) : name;
        loadingItem(progress, mask->title);
        mask->maskTC->shrinkMemory();
        mask->updateMipmap();
        // The mask is moved into the manager on the next line, so title, mipmap and preview must
        // be finished before that.
        masks->updatePreview(mask.get());
        if (masks->insertAt(masks->getMaskCount(), std::move(mask)) < 0) return PSD_ERR_MASK_INSERT;
        masks->renumberIndex();
        ++made;
        if (progress) progress->stepIt();
    }
    // Channels that failed go unreported as long as one mask was made.
    return made > 0 ? PSD_OK : PSD_ERR_NO_ALPHA;
}
