// Replay of recorded document operations: a scripted session on one
// document is recorded by its own recorder, then played into a new document
// by the group handlers; after every event both documents hash the same
// (layer list, attributes, pixels, masks, mask state), and at the end too.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "document/Layer.h"
#include "document/Paper_docHash.h"
#include "document/Paper_testSupport.h"
#include "document/layerEvents.h"
#include "document/mask2.h"
#include "events/evntMngr.h"
#include "image/TrueCnvs.h"
#include "image/channel.h"
#include "image/strokePut.h"
#include "image/vorsaWrap.h"
#include "paint/Stroke.h"
#include "paint/pen.h"
#include "paint/pen5.h"
#include "support/ReplaySession.h"

namespace {

using SStep = SReplayStep;

// Lends the two replay tests and the packet tests below one recording helper. A is the document
// the steps act on and B the one the recording is played into. The steps are lambdas that read A
// only when they run, so a test can build its whole list before record() is called.
class PlaySession : public ReplaySessionTest {
protected:
    // Records the steps on a new picture: hashes[i] is the document after
    // the i-th event (the create and the begin packet both leave the new
    // picture).
    void record(int32_t w, int32_t h, const std::vector<SStep>& steps) {
        // The recording has to be open before the first step runs, because the steps go straight
        // to A and its layers.
        openRecording("session", w, h);
        recordSteps(steps);
    }
};

// A channel of w x h with a diagonal ramp, every byte set.
std::unique_ptr<TChannel> rampChannel(int32_t w, int32_t h) {
    auto ch = std::make_unique<TChannel>(w, h);
    // The remainder lies between 0 and 249, so adding 1 keeps each byte between 1 and 250 and none
    // comes out as zero. In the 12 x 9 channel used below, the last pixel (11, 8) gets 1 + 77 +
    // 104 = 182.
    for (int32_t y = 0; y < h; ++y)
        for (int32_t x = 0; x < w; ++x) *ch->seek(x, y) = uint8_t(1 + (x * 7 + y * 13) % 250);
    return ch;
}

// An opaque picture whose colour tells the position: pixel (3, 2) is 0xFF1B0A01, from 27, 10 and 3
// ^ 2 = 1. The parts are not masked, so they stay in their own bytes only up to x = 28 and y = 51;
// the 20 x 14 image made below is well inside that.
std::unique_ptr<TMTC> patternImage(int32_t w, int32_t h) {
    auto tc = std::make_unique<TMTC>(w, h);
    for (int32_t y = 0; y < h; ++y)
        for (int32_t x = 0; x < w; ++x) {
            const uint32_t px = 0xFF000000u | uint32_t(x * 9) << 16 | uint32_t(y * 5) << 8 | uint32_t(x ^ y);
            std::memcpy(tc->seek(x, y), &px, 4);
        }
    return tc;
}

// The steps form one chain: each works on the layer order, modes and pixels the earlier ones left,
// and the layer indexes in the calls count on that. Putting in, dropping or moving a step can
// change what every later index refers to.
TEST_F(PlaySession, layerOperationsReplayToTheSameDocument) {
    // The two numbers in a label are the event's group and its code within the group, as in the
    // direct calls further down, where playLayer(0) plays a 4/0 record and playImage(3) a 12/3
    // record.
    std::vector<SStep> steps = {
        {"4/0 add", [&] { return A->eventLayerAdd(flow(), 1, 48, 32, LM_STD, 255, true, true); }},
        {"4/14 add ex",
         [&] { return A->eventLayerAddEx(flow(), 2, 40, 30, LM_MUL, 200, 0x80102030u, "塗り", true, true); }},
        {"6/1 fill rect",
         [&] {
             return A->eventFillRect(flow(), 1, sFPos{4, 5}, sFPos{30, 20}, true, true);
         }},
        {"6/0 fill all", [&] { return A->eventFillAll(flow(), 0, 0x00336699u, true, true); }},
        {"6/10 ellipse",
         [&] {
             return A->eventFillEllipse(flow(), 2, 1, sFPos{3, 3}, sFPos{25, 18}, true, true);
         }},
        {"6/11 polygon",
         [&] {
             // The points live only as long as this lambda runs, so whatever the event keeps of
             // them must be copied before the call returns.
             const sFPos pts[4] = {{2, 2}, {20, 4}, {16, 22}, {3, 15}};
             return A->eventFillPolygon(flow(), 1, pts, 4, true, true);
         }},
        {"4/16 mode", [&] { return A->EventLayerMode(1, LM_SCR, true); }},
        {"4/17 opacity", [&] { return A->EventLayerTrans(1, 140, true); }},
        {"4/18 visible", [&] { return A->EventLayerVisible(2, false, true); }},
        {"4/18 visible again", [&] { return A->EventLayerVisible(2, true, true); }},
        {"4/20 lock", [&] { return A->eventLayerMaskProtected(1, 1, true); }},
        {"4/52 clip", [&] { return A->eventLayerClipping(2, true); }},
        {"4/26 name", [&] { return A->eventLayerName(flow(), 1, "線画", true); }},
        {"4/3 copy", [&] { return A->eventLayerCopy(flow(), 1, true); }},
        {"4/4 insert", [&] { return A->EventLayerInsert(flow(), 2, 0, true); }},
        {"4/6 move", [&] { return A->eventLayerMove(flow(), 1, 3, -2, true); }},
        {"4/7 move ex", [&] { return A->eventLayerMoveEx(flow(), 2, 3, -4, 5, 0, true); }},
        {"4/73 move ex2", [&] { return A->eventLayerMoveEx2(flow(), 3, 2, 2, false, true); }},
        {"4/8 cut outside", [&] { return A->eventLayerCutOutside(flow(), 2, true); }},
        {"4/24 mask fill", [&] { return A->eventLayerMaskFill(flow(), 3, 90, true); }},
        {"4/25 mask nega", [&] { return A->eventLayerMaskNega(flow(), 3, true); }},
        {"4/64 link", [&] { return A->eventLayerLink(1, 3, true); }},
        {"4/66 link move",
         [&] {
             // Has to stay between the two eventLayerLink(1, 3) calls. They are the same call made
             // twice: the first joins the layers, the second parts them again, and only in between
             // is there a link for this move to follow.
             return A->eventLayerLinkMove(flow(), 1, TPoint{1, 1}, true);
         }},
        {"4/65 unlink", [&] { return A->eventLayerLink(1, 3, true); }},
        {"4/160 property",
         [&] {
             TLayerOptionValue v;
             const CLayerData* l = A->getLayerData(3);
             // The position is read from the layer as it stands when the step runs, after the
             // earlier moves. LOV_POSITION is thus recorded with the other properties without
             // shifting the layer.
             v.X = int16_t(l->viewPos.x);
             v.Y = int16_t(l->viewPos.y);
             v.Name = "props";
             v.LayerMode = LM_ADD;
             v.Opaque = 99;
             v.SheetColor.SheetColor = lscGreen;
             v.Dither = false;
             // The flags name the fields of v that apply, so each value set above needs its flag
             // here; X and Y share LOV_POSITION.
             return A->eventLayerProperty(
                 3, v, LOV_NAME | LOV_MODE | LOV_OPACITY | LOV_SHEET_COLOR | LOV_DITHER | LOV_POSITION, true);
         }},
        {"4/116 opacities",
         [&] {
             return A->EventMultipleLayersOpacity({1, 3}, 60, true);
         }},
        {"4/117 locks",
         [&] {
             return A->EventMultipleLayersMaskProtect({0, 1}, true, true);
         }},
        {"4/118 clipping", [&] { return A->EventMultipleLayersClipping({3}, true, true); }},
        {"4/54 release clip", [&] { return A->eventReleaseClippingGroup(3, true); }},
        {"4/81 visibles",
         [&] {
             std::vector<uint8_t> flags = {0, 1, 1, 0};
             std::vector<uint8_t> backup;
             // Taken right before the call, so that the event receives the old visibility of the
             // layers along with the new flags.
             A->GetVisibleBackup(backup);
             return A->EventLayersVisible(false, flags, backup, true);
         }},
        {"2/24 show all", [&] { return A->eventLayerVisAll(0, true, true); }},
        {"2/25 only", [&] { return A->eventLayerVisOnly(1, true); }},
        {"2/26 flip",
         [&] {
             // This step passes on no result of the call and reports success by itself, so a wrong
             // flip can show only when the documents are compared.
             A->eventLayerVisFlip(1, true);
             return true;
         }},
        {"2/24 show all again", [&] { return A->eventLayerVisAll(0, true, true); }},
        {"4/5 combine lower", [&] { return A->EventLayerCombLower(flow(), 3, true); }},
        {"4/85 bind below", [&] { return A->eventLayerBindBelowEx(flow(), 2, A->LayerBindVersion(), true); }},
        {"4/2 clear", [&] { return A->EventLayerClear(flow(), 1, true); }},
        {"2/1 paper colour",
         [&] {
             A->EventEditPC(0x00E0D0C0u, true);
             return true;
         }},
        {"4/1 delete", [&] { return A->EventLayerDelete(flow(), 1, true); }},
        {"2/13 merge visible",
         [&] { return A->eventAllVisibleLayerMerge(flow(), true, A->LayerBindVersion(), true); }},
        // The merged layer set to dissolve.
        {"4/21 dither", [&] { return A->eventLayerDither(0, true, 77, true); }},
    };
    record(48, 32, steps);
    // A fatal assertion inside a helper returns from the helper alone, not from the test. Without
    // this check a broken recording would still be replayed, and its follow-on failures would hide
    // the first one.
    if (HasFailure()) return;
    replay();
}

TEST_F(PlaySession, groupsSetsSelectionsAndPastesReplayToTheSameDocument) {
    // The paste steps refer to the mask and the image by reference, so both must live until
    // record() has run the list.
    std::unique_ptr<TChannel> mask = rampChannel(12, 9);
    std::unique_ptr<TMTC> image = patternImage(20, 14);
    std::vector<SStep> steps = {
        {"4/0 add", [&] { return A->eventLayerAdd(flow(), 1, 40, 30, LM_STD, 255, true, true); }},
        {"4/0 add 2", [&] { return A->eventLayerAdd(flow(), 2, 40, 30, LM_STD, 255, true, true); }},
        {"6/1 fill",
         [&] {
             return A->eventFillRect(flow(), 2, sFPos{1, 1}, sFPos{30, 25}, true, true);
         }},
        {"5/0 group in", [&] { return A->eventLayerGroup(flow(), 2, true, true); }},
        {"5/16 group visible", [&] { return A->eventLayerGroupVisible(1, 2, false, true); }},
        {"5/16 group visible again", [&] { return A->eventLayerGroupVisible(1, 2, true, true); }},
        {"5/9 group move",
         [&] {
             return A->eventLayerGroupMove(flow(), 1, 2, TPoint{2, 1}, true);
         }},
        {"5/1 group out", [&] { return A->eventLayerGroup(flow(), 2, false, true); }},
        {"10/16 select rect",
         [&] {
             // This selection and the next two work on the same mask in the three combining modes:
             // the rectangle starts it anew, the ellipse is added and the polygon is taken away.
             // The naming, moving, growing and splitting steps then work on what is left.
             return A->eventSelectRect(flow(), 2, sFPos{3, 3}, sFPos{20, 18}, matNew, true);
         }},
        {"10/27 ellipse",
         [&] {
             return A->eventSelectEllipse(flow(), 2, 1, sFPos{5, 5}, sFPos{25, 20}, matAdd, true, true);
         }},
        {"10/28 polygon",
         [&] {
             const sFPos pts[3] = {{1, 1}, {30, 5}, {10, 25}};
             return A->eventSelectPolygon(flow(), 2, pts, 3, matSub, false, true);
         }},
        {"10/15 name", [&] { return A->eventSelectName(flow(), 2, A->getActiveMaskIndex(), "範囲", true); }},
        {"10/4 duplicate", [&] { return A->eventSelectDuplicate(flow(), 2, -1, true); }},
        {"10/3 invert", [&] { return A->eventSelectInvert(flow(), 2, true); }},
        {"10/8 move mask", [&] { return A->eventMoveActiveMask(2, -1, true); }},
        {"10/10 inflate", [&] { return A->eventSelectInflate2(flow(), 2, -1, true, true); }},
        {"10/25 expand", [&] { return A->eventSelectExpand(A->getActiveMaskIndex(), 2, 0, true); }},
        {"10/26 contract", [&] { return A->eventSelectContract(A->getActiveMaskIndex(), 1, 0, true); }},
        {"10/13 mask hidden", [&] { return A->eventMaskVisible(false, true); }},
        {"10/14 mask enabled", [&] { return A->eventMaskEnable(true, true); }},
        {"10/13 mask shown", [&] { return A->eventMaskVisible(true, true); }},
        {"10/24 split ex", [&] { return A->eventSelectSplitLayer(flow(), 2, -1, 1, true, true); }},
        {"10/11 split", [&] { return A->eventSelectSplitLayer(flow(), 2, -1, 0, false, true); }},
        {"10/23 from layer", [&] { return A->eventSelectFromLayer(flow(), 1, -1, mlcMask, matNew, true); }},
        {"10/9 bind",
         [&] { return A->eventSelectBind(flow(), 2, 0, A->getActiveMaskIndex(), matAdd, true); }},
        {"10/7 order", [&] { return A->eventSelectMove(flow(), 2, 0, 1, true); }},
        {"10/5 activate", [&] { return A->eventSelectActivate(flow(), 2, 1, true); }},
        {"10/6 cut outside", [&] { return A->eventSelectCutOutside(flow(), 2, 1, true); }},
        {"10/0 insert", [&] { return A->eventSelectInsert(flow(), 2, -1, true); }},
        {"10/2 remove", [&] { return A->eventSelectRemove(flow(), 2, -1, true); }},
        {"10/20 all", [&] { return A->eventSelectAll(flow(), 2, true); }},
        {"10/21 copy layer mask", [&] { return A->eventSelectCopyLayerMask(flow(), 2, -1, true); }},
        {"10/1 delete", [&] { return A->eventSelectDelete(flow(), 2, true); }},
        {"13/33 mask paste",
         [&] {
             // Both coordinates are negative, so the position has to come through the recording
             // with its sign intact.
             return A->eventPasteMask(1, mask.get(), TPoint{-4, -3}, "貼付", true);
         }},
        {"6/7 flood fill",
         [&] {
             return A->eventFloodFill(flow(), 1, sPos{5, 5}, false, false, true);
         }},
        {"6/9 magic wand",
         [&] {
             return A->eventMagicWand2(flow(), 2, sPos{8, 8}, matNew, true, true);
         }},
        {"12/3 layer paste", [&] { return A->eventLayerPaste(flow(), 1, *image, nullptr, "", true); }},
        {"12/4 new layer paste",
         [&] {
             // The layer paste in the step before gives no header at all; this one gives a mode,
             // an opacity and a position, so that a record with a header is replayed as well as
             // one without.
             SQlyHeader hdr;
             hdr.layerMode = LM_MUL;
             hdr.opacity = 180;
             hdr.viewPos = TPoint{2, 3};
             return A->eventPasteNewLayer(flow(), *image, &hdr, "貼り込み", true);
         }},
        {"7/1 set", [&] { return A->eventLayersetCreate(1, LM_STD, "フォルダ", true); }},
        {"7/16 set from layers",
         [&] {
             // The set steps after this one ask topSetEnd() when they run, not when the list is
             // built, since duplicating, moving or merging a set can shift the index they need.
             return A->eventLayersetCreateFromSelectedLayers(0, LM_STD, "まとめ", {3, 4}, true);
         }},
        {"7/5 duplicate set", [&] { return A->eventLayersetDuplicate(topSetEnd(), true, true); }},
        {"7/2 set insert", [&] { return A->eventLayersetInsert(topSetEnd(), 0, true); }},
        {"7/4 set merge", [&] { return A->eventLayersetMerge(topSetEnd(), A->LayerBindVersion(), true); }},
        {"7/3 set delete", [&] { return A->eventLayersetDelete(topSetEnd(), true); }},
    };
    record(40, 30, steps);
    if (HasFailure()) return;
    replay();
}

// ---- packets built by hand ----

std::vector<uint8_t> packBytes(const std::vector<uint8_t>& raw) {
    // The compressor receives no buffer and hands back its own through buf, with its capacity in
    // cap. Only the first n bytes are packed data; they are copied out before the buffer, which
    // belongs to this function, is released with std::free.
    uint8_t* buf = nullptr;
    uint32_t cap = 0;
    const uint32_t n = vdllCompress(raw.data(), uint32_t(raw.size()), buf, cap);
    std::vector<uint8_t> out(buf, buf + n);
    std::free(buf);
    return out;
}

// Writes the record just as it lies in memory, padding included, so R has to be a plain struct
// without pointers or owning members. The records built below depend on this being the layout the
// player reads.
template <class R> void append(std::vector<uint8_t>& out, const R& r) {
    const uint8_t* b = reinterpret_cast<const uint8_t*>(&r);
    out.insert(out.end(), b, b + sizeof r);
}

// A picture of 32 x 24 with a second layer whose recorder holds only the
// given payload, the play position at its start.
class PlayPacket : public PlaySession {
protected:
    void load(const std::vector<uint8_t>& payload) {
        // Each call starts from a new document, so a test can load one packet after another
        // without a played packet touching the next case. References to the old A or its recorder
        // do not survive a call.
        A = std::make_unique<TPaper>(nullptr, nextTestDocumentNumber());
        ASSERT_TRUE(A->LayerCreate("packet", A->getActiveFlow(), 32, 24));
        // The last argument is false here, where the recorded sessions pass true: the layer is
        // made without an event of its own, which would otherwise stand in the recorder ahead of
        // the payload.
        ASSERT_TRUE(A->eventLayerAdd(A->getActiveFlow(), 1, 32, 24, LM_STD, 255, true, false));
        loadStream(*A, payload);
    }
    // In these tests A itself plays the packet; no second document takes part.
    CEventMngr& player() { return *A->recorder(); }
};

// An alpha record's head, its packed bytes and the pad to an even length.
template <class H> std::vector<uint8_t> withPacked(H& head, const std::vector<uint8_t>& packed) {
    // Sets n in the caller's head, so it must happen before the head is appended. The exact length
    // stays in packedSize: 13 packed bytes give n = 14 and one zero byte of padding at the end.
    head.n = evRoundEven(uint32_t(packed.size()));
    std::vector<uint8_t> out;
    append(out, head);
    out.insert(out.end(), packed.begin(), packed.end());
    out.resize(sizeof head + head.n, 0);
    return out;
}

// A mask paste whose packed bytes unpack to rawSize bytes for a box of
// w x h.
std::vector<uint8_t> maskPastePacket(int32_t w, int32_t h, uint32_t rawSize) {
    std::vector<uint8_t> raw(rawSize);
    // The values run from 1 to 200 and then repeat, so a pixel read back tells which raw byte it
    // came from, and none is zero.
    for (size_t i = 0; i < raw.size(); ++i) raw[i] = uint8_t(1 + i % 200);
    const std::vector<uint8_t> packed = packBytes(raw);
    SEvAlphaPaste head{};
    head.mask = 1;
    head.box = SEvBox{0, 0, w, h};
    head.kind = 7;
    head.rawSize = rawSize;
    head.packedSize = uint32_t(packed.size());
    return withPacked(head, packed);
}

std::vector<uint8_t> seedFillPacket(int32_t w, int32_t h, uint32_t rawSize) {
    std::vector<uint8_t> raw(rawSize, 255);
    const std::vector<uint8_t> packed = packBytes(raw);
    SEvAlphaHead head{};
    head.layer = 1;
    // The size repeats that of the layer load() makes, so that what is refused is refused for its
    // box or its raw size alone.
    head.width = 32;
    head.height = 24;
    // A box is a position and a size, not two corners: 6 x 5 at (2, 3) takes 30 raw bytes and lies
    // inside the 32 x 24 layer.
    head.box = SEvBox{2, 3, w, h};
    head.rawSize = rawSize;
    head.packedSize = uint32_t(packed.size());
    return withPacked(head, packed);
}

TEST_F(PlayPacket, alphaAndMaskPastesUnpackNoMoreThanTheirBox) {
    struct Case {
        const char* name;
        int32_t w, h;
        uint32_t raw;
        bool ok;
    };
    // The raw size has to equal width times height, here 6 x 5 = 30; 4096 is too much and 12 too
    // little. In the last case 20000 x 2 = 40000 does match, so only the length of the side is
    // left to refuse it.
    const Case cases[] = {
        {"exact box", 6, 5, 30, true},
        {"raw size beyond the box", 6, 5, 4096, false},
        {"raw size short of the box", 6, 5, 12, false},
        {"box beyond a document", 20000, 2, 40000, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        load(maskPastePacket(c.w, c.h, c.raw));
        const int32_t masks = A->getMaskCount();
        EXPECT_EQ(player().playAlpha(33), c.ok);
        EXPECT_EQ(A->getMaskCount(), masks + (c.ok ? 1 : 0));
        if (c.ok) {
            // The record names mask 1, and that is where the new mask is looked up.
            const CMaskData& m = *A->getMaskData(1);
            ASSERT_TRUE(m.maskTC);
            EXPECT_EQ(m.maskTC->getColor(0, 0), 1u);
            // Rows are 6 bytes wide, so pixel (5, 4) is raw byte 4 * 6 + 5 = 29, which holds 1 +
            // 29 = 30. Together with the first pixel this shows that the rows were unpacked with
            // the right width.
            EXPECT_EQ(m.maskTC->getColor(5, 4), uint32_t(1 + 29));
        }
        // The same four cases go through the seed fill record in a new document, as it has its own
        // path in playAlpha. Here the whole document is hashed, where the mask paste compares the
        // number of masks.
        load(seedFillPacket(c.w, c.h, c.raw));
        const uint64_t before = doc_hash::documentHash(*A);
        EXPECT_EQ(player().playAlpha(0), c.ok);
        // A refused packet leaves the document as it was.
        if (!c.ok) {
            EXPECT_EQ(doc_hash::documentHash(*A), before);
        }
    }
}

// An image record: head, no layer header, no name, the pixels.
std::vector<uint8_t> imagePacket(uint32_t w, uint32_t h, uint32_t imageBytes, size_t pixelBytes) {
    SEvImageHead head{};
    head.layer = 1;
    head.width = w;
    head.height = h;
    head.bpp = 32;
    // The size the head claims and the number of bytes that follow are set apart from each other,
    // so that a record can promise more pixels than it carries.
    head.imageBytes = imageBytes;
    head.n = evRoundEven(uint32_t(pixelBytes));
    std::vector<uint8_t> out;
    append(out, head);
    // Opaque pixels, so that the paste leaves them as they are.
    for (size_t i = 0; i < head.n; ++i) out.push_back(i % 4 == 3 ? 255 : uint8_t(i * 31));
    return out;
}

TEST_F(PlayPacket, imageRecordsAreCheckedBeforeTheImageIsMade) {
    struct Case {
        const char* name;
        uint32_t w, h, bytes;
        size_t have;
        bool ok;
    };
    // A whole record needs width x height x 4 bytes in both counts, 5 x 4 x 4 = 80 here. The side
    // of 10001 comes with its correct 40004 bytes, so its length alone can be the reason to refuse
    // it; the last two cases spoil one count each and leave the other right.
    const Case cases[] = {
        {"whole", 5, 4, 80, 80, true},
        // 0x40000001 x 4 x 4 wraps to 16 in 32 bits.
        {"size wrapping 32 bits", 0x40000001u, 4, 16, 16, false},
        {"side beyond a document", 10001, 1, 40004, 40004, false},
        {"byte count not the size", 5, 4, 60, 80, false},
        {"pixels missing", 5, 4, 80, 40, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        load(imagePacket(c.w, c.h, c.bytes, c.have));
        const uint64_t before = doc_hash::documentHash(*A);
        EXPECT_EQ(player().playImage(3), c.ok);
        if (!c.ok) {
            EXPECT_EQ(doc_hash::documentHash(*A), before);
        }
    }
    // The pasted pixels are those of the record, rows top-down.
    load(imagePacket(5, 4, 80, 80));
    ASSERT_TRUE(player().playImage(3));
    const CLayerData& l = *A->getLayerData(1);
    uint32_t px;
    // Pixel (1, 1) of a picture 5 wide is pixel 6 of the record and starts at byte 24. The formula
    // of imagePacket gives 744, 775 and 806 there, which leave 232, 7 and 38 in a byte, and the
    // fourth byte is the opaque alpha.
    const uint8_t b[4] = {uint8_t(4 * 6 * 31 % 256), uint8_t((4 * 6 + 1) * 31 % 256),
                          uint8_t((4 * 6 + 2) * 31 % 256), 255};
    std::memcpy(&px, b, 4);
    EXPECT_EQ(l.imageTC->getColor(1, 1), px);
}

TEST_F(PlayPacket, shortPacketsAreRefusedAtEveryLength) {
    // A layer create cut anywhere never reaches the document.
    SEvLayerCreate r{};
    r.idx = 1;
    r.width = 8;
    r.height = 8;
    r.opacity = 255;
    r.flags = 1;
    std::vector<uint8_t> whole;
    append(whole, r);
    // Runs from an empty payload to one that lacks only its last byte; the complete record is left
    // out, since it would not be short.
    for (size_t n = 0; n < whole.size(); ++n) {
        load(std::vector<uint8_t>(whole.begin(), whole.begin() + long(n)));
        const int32_t layers = A->getLayerCount();
        EXPECT_FALSE(player().playLayer(0)) << n;
        EXPECT_EQ(A->getLayerCount(), layers);
    }
    // A layer group head whose levels are not two bytes a layer reads no
    // further.
    SEvGroupIn g{};
    g.idx = 1;
    g.layerCount = 2;
    g.v1 = 1;
    g.v2 = 2;
    // Two layers need 2 x 2 = 4 bytes of levels, and the head claims 3.
    g.n = 3;
    std::vector<uint8_t> bad;
    append(bad, g);
    // Four bytes do follow the head, enough for both layers, so the refusal comes from the count
    // in the head and not from the end of the stream.
    bad.resize(bad.size() + 4, 0);
    load(bad);
    EXPECT_FALSE(player().playLayerGroup(0));
    // The play position began at 0, so standing at the size of the head means that the head was
    // read and none of the levels behind it.
    EXPECT_EQ(player().playTopPos, sizeof g);
}

TEST_F(PlaySession, stagedLayersReadBackAsTheLayersTheyWereMadeOf) {
    record(40, 30,
           {{"4/0 add", [&] { return A->eventLayerAdd(flow(), 1, 40, 30, LM_MUL, 180, true, true); }},
            {"6/1 fill", [&] {
                 return A->eventFillRect(flow(), 1, sFPos{5, 6}, sFPos{22, 17}, true, true);
             }}});
    // The attributes are set straight on the layer after the session has been recorded, so only
    // the staged record written below can carry them to B. Their values are unusual on purpose: a
    // field left at its default would fail the comparison.
    CLayerData& src = *A->getLayerData(1);
    src.title = "staged";
    src.viewPos = TPoint{3, 2};
    src.setLinkIndex(4);
    src.setDitherState(321);
    src.ditherEnable = true;
    CEventMngr& rec = *A->recorder();
    // Marks where the recording ends now; what writePasteLayers appends is cut out from this point
    // on.
    const uint32_t from = rec.curLength;
    ASSERT_TRUE(rec.writePasteLayers({&src}));
    // The record lies behind its two-byte header; a copy cut anywhere adds
    // nothing.
    std::vector<uint8_t> bytes(rec.curLength - from - 2);
    ASSERT_EQ(rec.readData(from + 2, bytes.data(), uint32_t(bytes.size())), bytes.size());
    const auto load = [this](const std::vector<uint8_t>& b) { loadPlayer(b); };
    // The cuts leave nothing, two short beginnings, and all but the final byte. The last shows
    // that a layer read almost to its end still does not reach the list.
    for (size_t n : {size_t(0), size_t(20), size_t(60), bytes.size() - 1}) {
        load(std::vector<uint8_t>(bytes.begin(), bytes.begin() + long(n)));
        EXPECT_FALSE(B->recorder()->playPasteLayerStatus()) << n;
        EXPECT_TRUE(B->recorder()->layerListStat.empty());
    }
    load(bytes);
    // Taken only after the final load, as the loads before it may have put another document in B.
    CEventMngr& m = *B->recorder();
    ASSERT_TRUE(m.playPasteLayerStatus());
    ASSERT_EQ(m.layerListStat.size(), 1u);
    EXPECT_TRUE(m.evEnbStat.has(enbPasteLayers));
    const CLayerData& l = *m.layerListStat[0];
    EXPECT_EQ(l.title, "staged");
    EXPECT_EQ(l.Mode(), LM_MUL);
    EXPECT_EQ(l.Opacity(), 180);
    EXPECT_EQ(l.viewPos.x, 3);
    EXPECT_EQ(l.viewPos.y, 2);
    EXPECT_EQ(l.linkIndex, 4);
    EXPECT_TRUE(l.ditherEnable);
    EXPECT_EQ(l.dizRand.seed, 321u);
    ASSERT_EQ(l.imageTC->imageSize.x, src.imageTC->imageSize.x);
    // Only pixels with some alpha in the source are compared; the colour stored under a fully
    // transparent pixel is not held to be the same. The check inside is fatal, so the first
    // difference ends the test instead of reporting hundreds.
    for (int32_t y = 0; y < src.imageTC->imageSize.y; ++y)
        for (int32_t x = 0; x < src.imageTC->imageSize.x; ++x)
            if (src.imageTC->getColor(x, y) >> 24) {
                ASSERT_EQ(l.imageTC->getColor(x, y), src.imageTC->getColor(x, y)) << x << "," << y;
            }
}

} // namespace
