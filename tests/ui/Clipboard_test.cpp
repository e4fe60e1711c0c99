// A layer through the offscreen platform's clipboard and back, as the copy
// and paste commands move it: attributes, clip box and a 32-bit bitmap that
// keeps its alpha; bitmaps and pictures of other programs paste opaque.
#include <QClipboard>
#include <QGuiApplication>
#include <QImage>
#include <QObject>

#include <gtest/gtest.h>

#include <memory>
#include <set>

#include "document/Layer.h"
#include "document/Paper.h"
#include "document/clipFormats.h"
#include "document/layerEvents.h"
#include "document/qsiFile.h"
#include "image/TrueCnvs.h"
#include "platform/Bytes.h"
#include "platform/qt/Clipboard.h"
#include "platform/qt/winUty.h"
#include "platform/vorsa/bmpHeaders.h"
#include "support/RecordingUiServices.h"

namespace {

// Writes layer data, bitmaps, pictures, text blocks and plain text to the application's one
// clipboard and checks what the clip functions read back. The fixture empties the clipboard before
// and after each test, because its content would otherwise carry over into the next one. Two plain
// objects serve as windows, and data put there under one is often read under the other, so that
// reading does not depend on who wrote it. A bitmap keeps its alpha only with the layer attributes
// beside it, so the tests check which formats are present as well as the pixels.
struct ClipboardExchange : ::testing::Test {
    void SetUp() override { clearClipboard(nullptr, true); }
    void TearDown() override { clearClipboard(nullptr, true); }
    ScopedUiServices ui;
    QObject window, otherWindow;
};

// Pixels whose alpha runs through 0, half and full.
void fillImage(TMTC& img) {
    // With n = (x + y) % 3 the alpha n * 127 + n / 2 gives 0, 127 and 255; the integer half adds
    // the missing 1 only for n = 2. Red follows x and green follows y, so a shifted or flipped
    // copy shows up. The factors fit a byte for the small images used here: at most 5 * 20 = 100
    // and 3 * 30 = 90.
    for (int32_t y = 0; y < img.m_dwHeight; ++y)
        for (int32_t x = 0; x < img.m_dwWidth; ++x)
            img.pixelAt(x, y)->all = uint32_t((x + y) % 3 * 0x7F + (x + y) % 3 / 2) << 24 |
                                     uint32_t(x * 20) << 16 | uint32_t(y * 30) << 8 | 0x11u;
}

TEST_F(ClipboardExchange, LayerRoundTrip) {
    TPaper paper(nullptr, 91001);
    ASSERT_TRUE(paper.LayerCreate("clip", paper.getActiveFlow(), 20, 10));
    CLayerData& layer = *paper.getLayerData(0);
    layer.setMode(LM_SCR);
    layer.setOpacity(128);
    layer.title = "下描き";
    TMTC img(6, 4);
    fillImage(img);

    // The copy command's order: empty, attributes, area, pixels.
    ASSERT_TRUE(clearClipboard(&window, true));
    // The attributes decide how the bitmap is pasted later: with them its alpha survives, without
    // them it comes back opaque.
    ASSERT_TRUE(clipPutLayerAttr(&window, layer));
    ASSERT_TRUE(clipPutClipBox(&window, sBox{3, 4, 6, 4}));
    ASSERT_TRUE(clipCopyImage32(&window, img, sBox{0, 0, 6, 4}));

    EXPECT_TRUE(clipHasImage(&otherWindow));
    EXPECT_TRUE(clipHasLayerAttr(&otherWindow));
    int32_t w = 0, h = 0, bits = 0;
    ASSERT_TRUE(clipGetDibInfo(&otherWindow, w, h, bits));
    EXPECT_EQ(w, 6);
    EXPECT_EQ(h, 4);
    EXPECT_EQ(bits, 32);

    const std::unique_ptr<TMTC> pasted = clipPasteImage(&otherWindow);
    ASSERT_TRUE(pasted);
    ASSERT_EQ(pasted->m_dwWidth, 6);
    ASSERT_EQ(pasted->m_dwHeight, 4);
    for (int32_t y = 0; y < 4; ++y)
        for (int32_t x = 0; x < 6; ++x)
            EXPECT_EQ(pasted->getColor(x, y), img.getColor(x, y)) << x << "," << y;

    SQlyHeader hdr;
    std::string name;
    ASSERT_TRUE(clipGetLayerAttr(&otherWindow, hdr, name));
    EXPECT_EQ(hdr.layerMode, LM_SCR);
    EXPECT_EQ(hdr.opacity, 128);
    // Masked, because the check is only about the clip bits and leaves the other flags open.
    EXPECT_EQ(hdr.flags & CLIP_LAYER_FLAG, CLIP_LAYER_FLAG);
    EXPECT_EQ(name, "下描き");
    sBox box{};
    ASSERT_TRUE(clipGetClipBox(&otherWindow, box));
    EXPECT_EQ(box, (sBox{3, 4, 6, 4}));

    // Announced without data, the clip box is no longer found.
    ASSERT_TRUE(clipClearClipBox(&window));
    EXPECT_FALSE(clipGetClipBox(&otherWindow, box));
    EXPECT_TRUE(clipHasLayerAttr(&otherWindow)); // the rest stays

    // Nothing of a box off the image goes on the clipboard.
    EXPECT_FALSE(clipCopyImage32(&window, img, sBox{6, 0, 2, 2}));
}

TEST_F(ClipboardExchange, ForeignBitmapsPasteOpaque) {
    // A 24-bit bitmap of width 5: rows of 16 bytes, bottom row first.
    ByteWriter w;
    BITMAPINFOHEADER h{};
    h.biSize = 40;
    h.biWidth = 5;
    h.biHeight = 2;
    h.biPlanes = 1;
    h.biBitCount = 24;
    putBitmapInfoHeader(w, h);
    // A positive biHeight means the rows run bottom up, so y = 1 is written first. Blue holds x
    // and green holds y, which makes a flipped result visible in the comparison below.
    for (int32_t y : {1, 0}) {
        for (int32_t x = 0; x < 5; ++x) {
            w.u8(uint8_t(x));
            w.u8(uint8_t(y));
            w.u8(0x40);
        }
        // Five pixels of 3 bytes make 15, and rows must end on a multiple of 4.
        w.u8(0);
    }
    ASSERT_TRUE(putClipboardData(&otherWindow, clipFormats().dib, w.data()));
    EXPECT_FALSE(clipHasLayerAttr(&window));
    const std::unique_ptr<TMTC> pasted = clipPasteImage(&window);
    ASSERT_TRUE(pasted);
    ASSERT_EQ(pasted->m_dwWidth, 5);
    ASSERT_EQ(pasted->m_dwHeight, 2);
    for (int32_t y = 0; y < 2; ++y)
        for (int32_t x = 0; x < 5; ++x)
            EXPECT_EQ(pasted->getColor(x, y), 0xFF400000u | uint32_t(y) << 8 | uint32_t(x)) << x << "," << y;

    // Our own 32-bit bitmap without the layer block beside it: opaque.
    ASSERT_TRUE(clearClipboard(&window, true));
    TMTC img(3, 3);
    fillImage(img);
    ASSERT_TRUE(clipCopyImage32(&window, img, sBox{0, 0, 3, 3}));
    const std::unique_ptr<TMTC> opaque = clipPasteImage(&window);
    ASSERT_TRUE(opaque);
    // This pixel went in with alpha 0; its colour must survive and only the alpha become 255.
    EXPECT_EQ(opaque->getColor(0, 0), img.getColor(0, 0) | 0xFF000000u);
    EXPECT_EQ(opaque->getColor(1, 0) >> 24, 255u);

    // A damaged bitmap gives nothing.
    ASSERT_TRUE(clearClipboard(&window, true));
    // The two bytes cut off are the row padding and the red of the last pixel, so real pixel data
    // is missing and not just padding.
    ASSERT_TRUE(putClipboardData(&window, clipFormats().dib,
                                 std::vector<uint8_t>(w.data().begin(), w.data().end() - 2)));
    EXPECT_FALSE(clipPasteImage(&window));
}

TEST_F(ClipboardExchange, PictureOfAnotherProgram) {
    QImage pic(4, 3, QImage::Format_ARGB32);
    pic.fill(QColor(10, 20, 30, 40));
    QGuiApplication::clipboard()->setImage(pic);
    EXPECT_TRUE(clipHasImage(&window));
    int32_t w = 0, h = 0, bits = 0;
    ASSERT_TRUE(clipGetDibInfo(&window, w, h, bits));
    EXPECT_EQ(w, 4);
    EXPECT_EQ(h, 3);
    const std::unique_ptr<TMTC> pasted = clipPasteImage(&window);
    ASSERT_TRUE(pasted);
    ASSERT_EQ(pasted->m_dwWidth, 4);
    // Opaque, the colour as the picture gives it.
    EXPECT_EQ(pasted->getColor(2, 1) >> 24, 255u);
    // The picture's alpha of 40 must not darken the result: 10, 20, 30 stays as it is.
    EXPECT_EQ(pasted->getColor(2, 1) & 0xFFFFFFu, QImage(pic).pixel(2, 1) & 0xFFFFFFu);
}

TEST_F(ClipboardExchange, TextLayerBlock) {
    // One character record of 234 bytes behind the text header.
    std::vector<uint8_t> b(8 + 40 + 234, 0);
    putLE32(b.data(), blockTag("QLTC"));
    // The stored length leaves out the tag and the length field itself: 282 - 8 = 274.
    putLE32(b.data() + 4, uint32_t(b.size() - 8));
    putLE32(b.data() + 8 + 24, 1); // count
    // The record starts at 8 + 40 = 48, and its first two bytes hold the 16-bit character.
    putLE16(b.data() + 48, u'あ');
    SBlkTextData t;
    TFontList list;
    // Fails on the empty clipboard, so the success further down can only come from the block put
    // there.
    EXPECT_FALSE(clipGetTextLayer(&window, t, list));
    ASSERT_TRUE(putClipboardData(&otherWindow, clipFormats().textLayer, b));
    ASSERT_TRUE(clipGetTextLayer(&window, t, list));
    EXPECT_EQ(t.count, 1u);
    ASSERT_EQ(list.Count(), 1);
    EXPECT_EQ(list.getTextData(0)->FCharacter, u'あ');
}

TEST_F(ClipboardExchange, PlainText) {
    std::string s = "unchanged";
    // With no text to paste, the caller's string has to keep its content.
    clipPasteText(&window, s);
    EXPECT_EQ(s, "unchanged");
    EXPECT_FALSE(clipHasTextOrImageFile(&window));
    ASSERT_TRUE(clipCopyText(&window, "レイヤー 1"));
    EXPECT_TRUE(clipHasTextOrImageFile(&otherWindow));
    clipPasteText(&otherWindow, s);
    EXPECT_EQ(s, "レイヤー 1");
    EXPECT_FALSE(clipHasImage(&otherWindow));
}

TEST_F(ClipboardExchange, FormatsAreRegisteredOnce) {
    const SClipFormats& f = clipFormats();
    // Registering a known name again must return the number it already has, or writer and reader
    // would use different formats.
    EXPECT_EQ(registerClipboardFormat("qsLayerAttr"), f.layerAttr);
    EXPECT_EQ(registerClipboardFormat("qsTextLayerData"), f.textLayer);
    EXPECT_EQ(registerClipboardFormat("qsClipBox"), f.clipBox);
    EXPECT_EQ(clipboardMimeType(f.dib), "application/x-zul-CF_DIB");
    const uint32_t all[] = {f.layerAttr, f.textLayer, f.maskAttr, f.maskData, f.clipBox, f.optAttr, f.dib};
    // The set drops duplicates, so a size of 7 shows that no two formats share a number.
    EXPECT_EQ(std::set<uint32_t>(std::begin(all), std::end(all)).size(), 7u);
}

} // namespace
