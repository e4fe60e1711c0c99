// Moving the clipboard blocks through QClipboard.
#include "platform/qt/Clipboard.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QImage>
#include <QMimeData>

#include <cstring>
#include <new>
#include <utility>
#include <vector>

#include "document/Layer.h"
#include "document/clipFormats.h"
#include "document/layerEvents.h"
#include "document/qsiFile.h"
#include "image/TrueCnvs.h"
#include "platform/qt/winUty.h"
#include "text/fontUty.h"

namespace {

// Null unless a QGuiApplication is running, because the clipboard cannot be used under a plain
// QCoreApplication or none; callers test for it. The data belongs to the clipboard and can change
// with it, so it is fetched anew for each question and not kept.
const QMimeData* clipboardContent() {
    if (!qobject_cast<QGuiApplication*>(QCoreApplication::instance())) return nullptr;
    QClipboard* cb = QGuiApplication::clipboard();
    return cb ? cb->mimeData() : nullptr;
}

// A picture from another program: a format of the system's, not our bitmap.
bool hasForeignImage(const QObject* owner) {
    // A clipboard that holds both the program's bitmap and a system picture counts as the
    // program's own.
    const QMimeData* d = clipboardContent();
    return d && !hasClipboardData(owner, clipFormats().dib) && d->hasImage();
}

// A null image stands for no picture, and also for image data that does not convert to a QImage.
QImage foreignImage() {
    const QMimeData* d = clipboardContent();
    if (!d || !d->hasImage()) return {};
    return qvariant_cast<QImage>(d->imageData());
}

// The clipboard's bytes of a format handed to fn(data, size).
template <class Fn> bool readBlock(const QObject* owner, uint32_t format, Fn fn) {
    // The first callback argument goes unused: fn and what it needs come in by capture.
    return readClipboardData(owner, format, nullptr,
                             [&](void*, const uint8_t* data, size_t size) { return fn(data, size); });
}

} // namespace

const SClipFormats& clipFormats() {
    // Initialised once, at the first call, even with several threads. The entries must keep the
    // order of the members of SClipFormats: all are uint32_t, so a swapped pair would still
    // compile and send blocks under the wrong format.
    static const SClipFormats f{
        registerClipboardFormat(CLIP_FMT_LAYER_ATTR),
        registerClipboardFormat(CLIP_FMT_TEXT_LAYER),
        registerClipboardFormat(CLIP_FMT_MASK_ATTR),
        registerClipboardFormat(CLIP_FMT_MASK_DATA),
        registerClipboardFormat(CLIP_FMT_CLIP_BOX),
        registerClipboardFormat(CLIP_FMT_OPT_ATTR),
        registerClipboardFormat("CF_DIB"),
    };
    return f;
}

// ---- queries ----

bool clipHasImage(const QObject* owner) {
    return hasClipboardData(owner, clipFormats().dib) || hasForeignImage(owner);
}

bool clipHasTextOrImageFile(const QObject*) {
    const QMimeData* d = clipboardContent();
    return d && d->hasText();
}

bool clipHasLayerAttr(const QObject* owner) {
    return hasClipboardData(owner, clipFormats().layerAttr);
}

bool clipGetDibInfo(const QObject* owner, int32_t& width, int32_t& height, int32_t& bitCount) {
    // The program's bitmap has precedence. When it is there but its header cannot be read, the
    // answer is false and the system picture is not tried.
    if (hasClipboardData(owner, clipFormats().dib)) {
        SClipDibInfo info;
        if (!readBlock(owner, clipFormats().dib,
                       [&](const uint8_t* data, size_t size) { return clipDibInfo(data, size, info); }))
            return false;
        width = info.width;
        height = info.height;
        bitCount = info.bitCount;
        return true;
    }
    const QImage img = foreignImage();
    if (img.isNull()) return false;
    width = img.width();
    height = img.height();
    // Matches clipPasteImage, which converts such a picture to four bytes per pixel.
    bitCount = 32;
    return true;
}

// ---- pixels ----

bool clipCopyImage32(const QObject* owner, const TMTC& image, const sBox& box) {
    // An empty block means there is nothing to copy; it is stopped before the put, so this call
    // then leaves the clipboard alone.
    const std::vector<uint8_t> dib = clipBuildDib32(image, box);
    return !dib.empty() && putClipboardData(owner, clipFormats().dib, dib);
}

std::unique_ptr<TMTC> clipPasteImage(const QObject* owner) {
    std::unique_ptr<TMTC> out;
    try {
        out = std::make_unique<TMTC>();
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
    if (hasClipboardData(owner, clipFormats().dib)) {
        // The layer block marks a bitmap that this program copied with its alpha. Without it the
        // alpha bytes of a 32-bit bitmap may mean nothing, and keeping them could make the pasted
        // picture invisible.
        const bool forceOpaque = !clipHasLayerAttr(owner);
        const bool ok = readBlock(owner, clipFormats().dib, [&](const uint8_t* data, size_t size) {
            return clipDibToImage(data, size, forceOpaque, *out) == VDLLERR_NOTHING;
        });
        if (!ok) return nullptr;
        return out;
    }
    // Another program's picture, through the system's own image reading.
    const QImage img = foreignImage().convertToFormat(QImage::Format_ARGB32);
    // A null image stays null through the conversion, so this one test covers both a missing
    // picture and a failed conversion.
    if (img.isNull() || !out->Resize(img.width(), img.height())) return nullptr;
    // Each row is copied between the two images' own row addresses, so their row strides need not
    // agree. A width of 100 moves 400 bytes per row.
    for (int32_t y = 0; y < img.height(); ++y)
        std::memcpy(out->pixelAt(0, y), img.constScanLine(y), size_t(img.width()) * 4);
    // Must follow the copy, which brings the source's alpha bytes along and would overwrite an
    // earlier setting.
    out->setAlphaAll(255);
    return out;
}

// ---- layer attributes ----

bool clipPutLayerAttr(const QObject* owner, const CLayerData& layer) {
    const std::vector<uint8_t> block = clipLayerAttrBlock(layer);
    return !block.empty() && putClipboardData(owner, clipFormats().layerAttr, block);
}

bool clipGetLayerAttr(const QObject* owner, SQlyHeader& header, std::string& name) {
    // The block is parsed inside the callback, straight from the clipboard's bytes, so no copy of
    // them is kept here.
    return readBlock(owner, clipFormats().layerAttr, [&](const uint8_t* data, size_t size) {
        return clipParseLayerAttr(data, size, header, name);
    });
}

bool clipGetTextLayer(const QObject* owner, SBlkTextData& textHeader, TFontList& list) {
    return readBlock(owner, clipFormats().textLayer, [&](const uint8_t* data, size_t size) {
        return clipParseTextLayer(data, size, textHeader, list);
    });
}

bool clipPutTextLayer(const QObject* owner, const CLayerData& layer) {
    const std::vector<uint8_t> block = clipTextLayerBlockOf(layer);
    // A layer without text gives an empty block and ends here, without replacing a text layer put
    // earlier.
    return !block.empty() && putClipboardData(owner, clipFormats().textLayer, block);
}

// ---- clip box ----

bool clipPutClipBox(const QObject* owner, const sBox& box) {
    return putClipboardData(owner, clipFormats().clipBox, clipBoxBlock(box));
}

bool clipGetClipBox(const QObject* owner, sBox& box) {
    return readBlock(owner, clipFormats().clipBox,
                     [&](const uint8_t* data, size_t size) { return clipParseClipBox(data, size, box); });
}

bool clipClearClipBox(const QObject* owner) {
    return announceClipboardFormat(owner, clipFormats().clipBox, [] { return std::vector<uint8_t>{}; });
}

// ---- text ----

bool clipCopyText(const QObject* owner, const std::string& s) {
    // Emptying comes first so that layer or bitmap blocks from an earlier copy do not stay beside
    // the new text. If it fails, no text is set.
    if (!clearClipboard(owner, true)) return false;
    QGuiApplication::clipboard()->setText(QString::fromStdString(s));
    return true;
}

void clipPasteText(const QObject*, std::string& s) {
    const QMimeData* d = clipboardContent();
    if (d && d->hasText()) s = d->text().toStdString();
}
