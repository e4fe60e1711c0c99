// Undo and redo of the document: every command that can be pushed goes
// back and forth with the whole document compared by a hash after each
// step, and the drawing-event recorder moves with the history one event at
// a time.
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "Paper_docHash.h"
#include "Paper_testSupport.h"
#include "document/FlowImage.h"
#include "document/undoHandlers.h"
#include "platform/uiText.h"
#include "rulers/Perspective.h"
#include "rulers/rulerMngr.h"
#include "support/RecordingPaperRecorder.h"

namespace {

// ---- a ruler kind of our own: the rulers' own kinds come later ----

class TTestRuler : public TRulerData {
public:
    explicit TTestRuler(TRulerType t) : TRulerData(t, false) {}
    TTestRuler(const TTestRuler& o) = default;
    // The copy is made through the concrete type, so point travels with the base part. A copy of
    // the base alone would lose the value that documentHash reads for this kind.
    std::unique_ptr<TRulerData> clone() const override { return std::make_unique<TTestRuler>(*this); }
    // The one value this kind adds to the base. An edit that changes nothing else still shows in
    // the document hash, because documentHash feeds it in.
    int32_t point = 0;
};

// The title is built from point, so newRuler(t, 30) is called "ruler 30", and two rulers with
// different points differ in their titles too.
std::unique_ptr<TRulerData> newRuler(TRulerType t, int32_t point) {
    auto r = std::make_unique<TTestRuler>(t);
    r->point = point;
    r->setTitle("ruler " + std::to_string(point));
    return r;
}

// The caller owns the result. Take it before the edit: the copy is the state that undo will put
// back, and after the edit it would hold the new values.
std::unique_ptr<TRulerData> rulerCopy(const TRulerData& r) {
    return r.clone();
}

// ---- the whole document as one number ----

using doc_hash::Hasher;

// The shared hash gets a callback for what a ruler kind holds beyond the base. Without it, a
// change of point alone would give the same number before and after, and a lost ruler edit would
// go unnoticed.
uint64_t documentHash(TPaper& P) {
    return doc_hash::documentHash(P, [](Hasher& H, const TRulerData& r) {
        // The cast gives null for a ruler of another kind, which then adds nothing here. Widening
        // through int64_t keeps the sign, so a negative point becomes one definite unsigned value.
        if (const auto* t = dynamic_cast<const TTestRuler*>(&r)) H.add(uint64_t(int64_t(t->point)));
    });
}

// ---- the test document ----

constexpr int32_t kW = 40, kH = 36;

// Pixels where the sum is divisible by 5 keep what they had, so the old content still counts after
// a second paint. With seed 11, pixel (0, 0) gives 11 % 5 = 1 and is painted, while (2, 0) gives
// 25 % 5 = 0 and is left alone. The loops follow the image's own size, not the paper's.
void paint(CLayerData& l, uint32_t seed) {
    CBlockVMTC& img = *l.imageTC;
    for (int32_t y = 0; y < img.imageSize.y; ++y)
        for (int32_t x = 0; x < img.imageSize.x; ++x)
            if ((x * 7 + y * 3 + int32_t(seed)) % 5 != 0)
                img.setPixel(x, y, (seed * 0x9E3779B1u) ^ uint32_t(x * 0x01020304 + y * 0x00030201));
}

// Every third row and every second column gets a value, and the rest stays as the mask was
// created. The value is seed + x + y: with the largest seed used here, 123, the far corner (38,
// 33) gets 194, so nothing wraps in the byte. The mask must be inserted and the manager renumbered
// before its index means anything.
std::unique_ptr<CMaskData> newMask(uint8_t seed) {
    auto m = std::make_unique<CMaskData>(0, kW, kH);
    for (int32_t y = 0; y < kH; y += 3)
        for (int32_t x = 0; x < kW; x += 2) m->maskTC->setPixel(x, y, uint8_t(seed + x + y));
    m->title = "mask " + std::to_string(seed);
    return m;
}

// Three painted layers, two masks with images beside the first empty one,
// two rulers.
std::unique_ptr<TPaper> makeDocument() {
    // The new picture already has layer 0, so the two layers created next land at 1 and 2. Both
    // calls check the index they get, because the cases address layers by these numbers.
    auto P = makeNewPicture(kW, kH);
    // The opacity of 200 is read back in AStepWhoseLayerIsGoneIsDroppedQuietly, so a change here
    // must be made there too.
    for (int32_t i = 1; i <= 2; ++i) EXPECT_EQ(P->CreateLayer(i, LM_STD, 200, true), i);
    for (int32_t i = 0; i < 3; ++i) {
        CLayerData& l = *P->getLayerData(i);
        // The seeds are 11, 22 and 33, so the three layers differ in their pixels and an undo that
        // puts back the wrong one changes the hash.
        paint(l, uint32_t(11 * (i + 1)));
        l.title = "layer " + std::to_string(i);
    }
    // The manager starts with one mask at index 0. The two painted ones go behind it at 1 and 2,
    // and renumberIndex has to follow the inserts, so that the stored indices agree with the
    // places in the list.
    CMaskMngr& mm = *P->masks();
    mm.insertAt(1, newMask(5));
    mm.insertAt(2, newMask(9));
    mm.renumberIndex();
    // Mask 1 is the current one in a fresh document. The mask cases rely on this when they write
    // the old current index into their arguments as a plain 1.
    mm.setCurIndex(1);
    // Ruler 0 is a perspective ruler and ruler 1 a parallel one. The ruler edits below pick the
    // index by the kind their command accepts, so the order matters.
    P->rulers()->addData(0, newRuler(typeRulerPersOne, 1));
    P->rulers()->addData(1, newRuler(typeRulerParallel, 2));
    P->EventLayerActive(nullptr, 1);
    return P;
}

// Dereferences at once, so the index must be that of an existing layer. The reference names the
// layer object, not the slot: after a move or an insert it still means the same layer.
CLayerData& L(TPaper& P, int32_t i) {
    return *P.getLayerData(i);
}
CMaskMngr& M(TPaper& P) {
    return *P.masks();
}
TRulerMngr& R(TPaper& P) {
    return *P.rulers();
}

// Gives a separate layer with the source's index and content, owned by the caller. Where the copy
// is to replace its source for good, the caller sets the source's identifier on it afterwards.
std::unique_ptr<CLayerData> layerCopy(const CLayerData& src) {
    auto l = std::make_unique<CLayerData>(src.index, false);
    EXPECT_TRUE(l->createLayer(src));
    return l;
}

// Fills the slots from 0 upwards and leaves the others as SUndoArg starts them. The list has to
// fit into val; the longest one used here has four numbers. Objects cannot go in this way, so
// callers write them into their slot afterwards.
SUndoArgs args(std::initializer_list<int32_t> v) {
    SUndoArgs a;
    size_t n = 0;
    for (int32_t x : v) a.val[n++] = SUndoArg(x);
    return a;
}
// Hands the object over to the argument, and the caller's pointer is empty afterwards. An
// identifier or raw pointer that is still needed has to be read before this call, as the mask and
// ruler cases do.
template <class T> SUndoArg give(std::unique_ptr<T> p) {
    return SUndoArg::give(std::move(p));
}
SUndoArg text(const std::string& s) {
    return give(std::make_unique<std::string>(s));
}
// Takes the set by value and returns that same object, so an argument that owns something is moved
// through and not duplicated.
SUndoArgs withVal(SUndoArgs a, size_t n, SUndoArg v) {
    a.val[n] = std::move(v);
    return a;
}
// Puts lo into the lower 16 bits and hi into the upper 16. Each is cut to 16 bits first, so a
// negative lo cannot spill into hi. pack(1, 1) is 0x00010001, and pack(1, 0x2ABCD) is 0xABCD0001:
// an identifier beyond 16 bits keeps its low part alone.
int32_t pack(int32_t lo, int32_t hi) {
    return int32_t(uint32_t(uint16_t(lo)) | uint32_t(uint16_t(hi)) << 16);
}
// Lays the bytes out as one row, one byte per layer in the order of the list, which is how the
// cases for attributes of all layers pass their old values.
std::unique_ptr<CUndoBlock> block(const std::vector<uint8_t>& v) {
    auto b = std::make_unique<CUndoBlock>(int32_t(v.size()), 1);
    for (size_t i = 0; i < v.size(); ++i) b->buf.ptr[i] = v[i];
    return b;
}
using LayerList = std::vector<CLayerData*>;

// ---- the table ----

// The change an operation makes and the entry it pushes; returns the push.
using Change = std::function<SUndoResult(TPaper&)>;
// One row of the table. The test runs prepare, then empties the history and hashes the document,
// then runs change, so what prepare does belongs to the starting state and not to the step. A null
// prepare means the plain test document will do.
struct SCase {
    const char* name;
    Change change;
    Change prepare = nullptr; // before the document is hashed
};

// Pushes first and changes afterwards, because the entry has to save the old pixels while they are
// still there. The command's place in the enumeration then picks the change: the whole-paper
// commands act on all layers, the other flips and inversions on layer 1 alone, and the rest is a
// plain fill.
SUndoResult pixelCase(TPaper& P, udCmdName cmd) {
    CLayerData& l = L(P, 1);
    const sBox box{3, 2, 12, 9};
    SUndoResult r = P.pushUndo(&l, box, cmd);
    // This range is tested before the next one, which has no upper bound and so does not tell
    // commands apart at that end.
    if (cmd >= udcnCmdVisFlipLR && cmd <= udcnCmdVisRot180) {
        // No box is passed, so the command is not confined to a part of the layer. All layers take
        // part, although the push named layer 1.
        for (int32_t i = 0; i < P.getLayerCount(); ++i) undoLayerCmd(L(P, i), cmd, nullptr);
    } else if (cmd >= udcnCmdFlipLR) {
        // Clipping changes its argument, so it works on a copy of the box that was pushed. Here
        // the box ends at x = 15 and y = 11, well inside the 40 by 36 image, and stays whole.
        sBox b = box;
        l.imageTC->clipping(b);
        // The colour bits stay and the top byte becomes 0x40, so a pixel 0xFF123456 turns into
        // 0x40123456.
        if (cmd == udcnAlphaFill)
            for (int32_t y = b.y; y < b.y + b.h; ++y)
                for (int32_t x = b.x; x < b.x + b.w; ++x)
                    l.imageTC->setPixel(x, y, (l.imageTC->getColor(x, y) & 0x00FFFFFFu) | 0x40000000u);
        else
            undoLayerCmd(l, cmd, &b);
    } else {
        // The command number is added to the colour, so the fill differs from one command to the
        // next.
        l.imageTC->fillImage(box, 0x80123456u + cmd);
    }
    return r;
}

// Each row runs on its own fresh makeDocument(), so the fixed numbers in the rows refer to that
// document: layers 0 to 2 with layer 1 active, masks 0 to 2 with mask 1 current, rulers 0 and 1. A
// change in makeDocument() has to be checked against all rows.
std::vector<SCase> cases() {
    std::vector<SCase> c;
    // Fifteen commands share one name, so the test adds the running number and the command number
    // to a failure. The lambda captures cmd by value, since the loop variable is gone by the time
    // the row runs.
    for (udCmdName cmd : {udcnImageBox, udcnImageAll, udcnImageStroke, udcnImageFont, udcnImagePaste,
                          udcnCmdFlipLR, udcnCmdFlipTB, udcnCmdNot, udcnCmdRot180, udcnCmdNotAlpha,
                          udcnCmdVisFlipLR, udcnCmdVisFlipTB, udcnCmdVisNot, udcnCmdVisRot180, udcnAlphaFill})
        c.push_back({"pixels", [cmd](TPaper& P) { return pixelCase(P, cmd); }});
    c.push_back(
        {"filter image", [](TPaper& P) {
             CLayerData& l = L(P, 2);
             // A copy of the whole image is taken before the fill and then given to the entry,
             // together with the layer's index and identifier. Taken after the fill, it would make
             // undo a step that changes nothing.
             auto saved = std::make_unique<CBlockVMTC>(*l.imageTC);
             SUndoResult r = P.pushUndo(give(std::move(saved)), udcnImageFilter, args({2, l.uniqueID}));
             l.imageTC->fillImage({0, 0, 7, 7}, 0xFF00FF00u);
             return r;
         }});
    // ---- values ----
    c.push_back({"paper colour", [](TPaper& P) {
                     // The last argument asks the operation to push its own entry. There is no
                     // push result to pass on, so the row reports done, and the test still checks
                     // that exactly one entry arrived.
                     P.EventEditPC(0x102030u, true);
                     return SUndoResult(udStatus::done);
                 }});
    c.push_back({"opacity", [](TPaper& P) {
                     EXPECT_TRUE(P.EventLayerTrans(1, 77, true));
                     return SUndoResult(udStatus::done);
                 }});
    // The same call as in the row above, but layer 2 has been put into a group beforehand, which
    // makes layer 1 the head of that group and leads to a different command.
    c.push_back({"opacity of a group head",
                 [](TPaper& P) {
                     EXPECT_TRUE(P.EventLayerTrans(1, 33, true));
                     // Both opacity commands would restore this document's hash in the same way,
                     // so the row looks at the command itself. Reporting refused for the wrong one
                     // makes the test fail at its check of the push.
                     return SUndoResult(P.undoMngr()->undoList.getAt(0)->cmdName == udcnValueLayerGroupTrans
                                            ? udStatus::done
                                            : udStatus::refused);
                 },
                 [](TPaper& P) {
                     L(P, 2).groupLevel = 1;
                     return SUndoResult(udStatus::done);
                 }});
    c.push_back({"dither", [](TPaper& P) {
                     // The new values travel in one argument, the switch in b0 and the strength in
                     // b1. They have to match what is set on the layer after the push, since redo
                     // can learn them from nowhere else.
                     LDATA v{};
                     v.b0 = 1;
                     v.b1 = 9;
                     // The layer is lent, not given: it stays in the document. It still has its
                     // old values at this moment, which is why the push comes before the two
                     // assignments.
                     SUndoResult r =
                         P.pushUndo(SUndoArg::lend(&L(P, 1)), SUndoArg(v), SUndoArg(0), udcnValueLayerDither);
                     L(P, 1).ditherEnable = true;
                     L(P, 1).dither = 9;
                     return r;
                 }});
    c.push_back({"mode", [](TPaper& P) {
                     // The argument is the new mode. The old one is still on the lent layer at the
                     // push, so setting the mode first would lose it.
                     SUndoResult r = P.pushUndo(SUndoArg::lend(&L(P, 1)), SUndoArg(LM_MUL), SUndoArg(0),
                                                udcnValueLayerMode);
                     L(P, 1).setMode(LM_MUL);
                     return r;
                 }});
    c.push_back({"visibility", [](TPaper& P) {
                     SUndoResult r = P.pushUndo(SUndoArg::lend(&L(P, 2)), SUndoArg(0), SUndoArg(0),
                                                udcnValueLayerVisible);
                     L(P, 2).setVisible(false);
                     return r;
                 }});
    c.push_back({"position", [](TPaper& P) {
                     CLayerData& l = L(P, 1);
                     // Here the arguments are the position before the move, unlike the rows above,
                     // which pass the new value. The new position is set on the layer after the
                     // push.
                     SUndoResult r =
                         P.pushUndo(SUndoArg::lend(&l), udcnValueLayerPos, args({l.viewPos.x, l.viewPos.y}));
                     l.viewPos = {5, -4};
                     return r;
                 }});
    c.push_back({"layer and selection moved", [](TPaper& P) {
                     CLayerData& l = L(P, 1);
                     CMaskData& m = *M(P).getMask(1);
                     // The two numbers are the way back, not the way done: both positions go by
                     // (-3, +2), and undo adds (3, -2). The third number packs the mask's index
                     // with the low 16 bits of its identifier, so that the step can tell whether
                     // the same mask still stands there.
                     SUndoResult r = P.pushUndo(SUndoArg::lend(&l), udcnValueLayerSelectPos,
                                                args({3, -2, pack(1, m.uniqueID)}));
                     l.viewPos = {l.viewPos.x - 3, l.viewPos.y + 2};
                     m.viewPos = {m.viewPos.x - 3, m.viewPos.y + 2};
                     return r;
                 }});
    c.push_back({"name", [](TPaper& P) {
                     // The text is the new name. The old one is still on the layer, so the push
                     // has to come before the title is overwritten.
                     SUndoResult r = P.pushUndo(SUndoArg::lend(&L(P, 0)), udcnValueLayerName,
                                                withVal(SUndoArgs{}, 0, text("renamed")));
                     L(P, 0).title = "renamed";
                     return r;
                 }});
    c.push_back({"transparency lock", [](TPaper& P) {
                     SUndoResult r = P.pushUndo(SUndoArg::lend(&L(P, 1)), SUndoArg(1), SUndoArg(0),
                                                udcnValueLayerMaskProtected);
                     L(P, 1).setMaskProtected(true);
                     return r;
                 }});
    c.push_back({"text state", [](TPaper& P) {
                     CLayerData& l = L(P, 1);
                     // No values are passed at all, so the entry can take the old text position
                     // and box from the lent layer alone, and they must not be changed before this
                     // call.
                     SUndoResult r = P.pushUndo(SUndoArg::lend(&l), udcnValueLayerRasterizeText, SUndoArgs{});
                     l.FTextDstPos = {6, 7};
                     l.FTextBox = {1, 2, 8, 9};
                     return r;
                 }});
    c.push_back({"properties", [](TPaper& P) {
                     CLayerData& l = L(P, 1);
                     SUndoArgs a;
                     // The title goes along as an object of its own, copied while it is still the
                     // old one. The mode, opacity, dither and sheet colour are not in the
                     // arguments and have to be read from the lent layer at the push.
                     a.data = text(l.title);
                     SUndoResult r = P.pushUndo(SUndoArg::lend(&l), udcnValueLayerProperties, std::move(a));
                     l.setMode(LM_SCR);
                     l.setOpacity(12);
                     l.ditherEnable = true;
                     l.dither = 3;
                     l.SetSheetColor(lscCustomRGB, 0x445566u);
                     l.title = "other";
                     return r;
                 }});
    c.push_back({"clipping", [](TPaper& P) {
                     SUndoResult r = P.pushUndo(SUndoArg::lend(&L(P, 2)), SUndoArg(1), SUndoArg(0),
                                                udcnValueLayerClipping);
                     L(P, 2).ChangeUnderLyrClip(true);
                     return r;
                 }});
    // ---- masks ----
    for (udCmdName cmd : {udcnMaskInsert, udcnMaskInsert2, udcnMaskPaste})
        c.push_back({"mask inserted", [cmd](TPaper& P) {
                         auto m = newMask(40);
                         // The pointer and the identifier are read before the mask is moved into
                         // the manager, because m is empty afterwards.
                         CMaskData* raw = m.get();
                         const int32_t id = m->uniqueID;
                         // Read before the insert: the current index afterwards is set by this
                         // row, and undo has to return to the one before it, which is 1 in this
                         // document.
                         const int32_t before = M(P).curIndex;
                         M(P).insertAt(1, std::move(m));
                         M(P).renumberIndex();
                         M(P).setCurIndex(1);
                         // The plain insert is known by index and identifier alone, while the
                         // other two also lend the mask itself. It is lent because the manager
                         // owns it from the insert on.
                         SUndoArg obj = cmd == udcnMaskInsert ? SUndoArg() : SUndoArg::lend(raw);
                         return P.pushUndo(std::move(obj), cmd, args({1, id, pack(before, 1)}));
                     }});
    c.push_back({"mask removed", [](TPaper& P) {
                     // Removing returns the ownership, and the entry then takes it over. The mask
                     // has to live on there, since undo puts this very object back.
                     auto m = M(P).removeAt(1);
                     M(P).renumberIndex();
                     const int32_t id = m->uniqueID;
                     M(P).setCurIndex(0);
                     // The packed number holds the current mask before and after the removal:
                     // pack(1, 0) goes from mask 1 to mask 0.
                     return P.pushUndo(give(std::move(m)), udcnMaskRemove, args({1, id, pack(1, 0)}));
                 }});
    c.push_back({"mask replaced", [](TPaper& P) {
                     auto m = newMask(77);
                     const int32_t id = m->uniqueID;
                     // The new mask stays in the document and the old one goes into the entry, so
                     // undo can exchange the two. The identifier in the arguments is that of the
                     // new mask, read before it was moved away.
                     auto old = M(P).replaceAt(2, std::move(m));
                     M(P).renumberIndex();
                     return P.pushUndo(give(std::move(old)), udcnMaskReplace, args({2, id}));
                 }});
    c.push_back(
        {"mask activated", [](TPaper& P) {
             // The old current index is saved first, since the next call overwrites it and undo
             // has no other source for it.
             const int32_t before = M(P).curIndex;
             M(P).setCurIndex(2);
             return P.pushUndo(SUndoArg(), udcnMaskActivate, args({2, M(P).getMask(2)->uniqueID, before}));
         }});
    c.push_back({"mask moved", [](TPaper& P) {
                     const int32_t id = M(P).getMask(1)->uniqueID;
                     // The call takes the target first and the origin second, while the arguments
                     // of the entry name the origin first: the mask goes from 1 to 2. The
                     // identifier was read before, since index 1 names another mask afterwards.
                     EXPECT_EQ(M(P).moveMask(2, 1), 2);
                     M(P).setCurIndex(2);
                     return P.pushUndo(SUndoArg(), udcnMaskMove, args({1, 2, id}));
                 }});
    c.push_back({"mask inverted", [](TPaper& P) {
                     // No old pixels are kept for this step: inverting a second time gives the
                     // mask back, so index and identifier are enough for both directions.
                     EXPECT_TRUE(M(P).invertMask(1));
                     return P.pushUndo(SUndoArg(), udcnMaskInvert, args({1, M(P).getMask(1)->uniqueID}));
                 }});
    c.push_back({"mask shifted", [](TPaper& P) {
                     CMaskData& m = *M(P).getMask(2);
                     m.viewPos = {m.viewPos.x - 4, m.viewPos.y - 5};
                     // The mask was moved by (-4, -5) and the arguments hold (4, 5), which is what
                     // undo adds to get back.
                     return P.pushUndo(SUndoArg(), udcnMaskMovePos, args({2, m.uniqueID, 4, 5}));
                 }});
    c.push_back({"mask state", [](TPaper& P) {
                     // Both switches go into one number, visible in the low half and enabled in
                     // the high half, and have to be read before setMaskState overwrites them. The
                     // state afterwards is packed the same way, pack(1, 1).
                     const int32_t before = pack(P.isMaskVisible(), P.isMaskEnabled());
                     P.setMaskState(true, true);
                     return P.pushUndo(SUndoArg(), udcnMaskState, args({before, pack(1, 1)}));
                 }});
    c.push_back({"masks merged", [](TPaper& P) {
                     // The merged result takes over index 1, and the mask that stood there goes
                     // into the entry as the one undo needs.
                     auto old = M(P).replaceAt(1, newMask(99));
                     M(P).renumberIndex();
                     return P.pushUndo(give(std::move(old)), udcnMaskBind, args({2, 1, 0}));
                 }});
    c.push_back({"mask named", [](TPaper& P) {
                     CMaskData& m = *M(P).getMask(2);
                     SUndoArgs a = args({2});
                     // The old and the new name both travel with the entry. The old one must be
                     // copied here, before the title is overwritten three lines on.
                     a.val[1] = text(m.title);
                     a.val[2] = text("named");
                     m.title = "named";
                     return P.pushUndo(SUndoArg(), udcnMaskName, std::move(a));
                 }});
    c.push_back(
        {"mask transformed", [](TPaper& P) {
             auto old = M(P).replaceAt(2, newMask(123));
             M(P).renumberIndex();
             return P.pushUndo(give(std::move(old)), udcnMaskTransform, args({2}), sBox{2, 3, 10, 11});
         }});
    // ---- rulers ----
    for (udCmdName cmd : {udcnRulerInsert, udcnRulerDuplicate})
        c.push_back({"ruler added", [cmd](TPaper& P) {
                         // The new ruler goes behind the two of the document, at index 2. Its
                         // identifier is read before the move into the manager, after which r is
                         // empty.
                         auto r = newRuler(typeRulerRadiation, 30);
                         const int32_t id = r->uniqueID();
                         R(P).addData(2, std::move(r));
                         return P.pushUndo(SUndoArg(), cmd, args({2, id}));
                     }});
    c.push_back({"ruler removed", [](TPaper& P) {
                     std::unique_ptr<TRulerData> r;
                     // The removed ruler comes back through the second argument. Without that the
                     // object would not be there to give to the entry, and undo has to put it
                     // back.
                     EXPECT_TRUE(R(P).removeData(1, &r));
                     const int32_t id = r->uniqueID();
                     return P.pushUndo(give(std::move(r)), udcnRulerRemove, args({1, id}));
                 }});
    c.push_back({"ruler moved", [](TPaper& P) {
                     // Target first and origin second again: the parallel ruler goes from 1 to 0,
                     // and the entry names the origin first.
                     EXPECT_TRUE(R(P).moveData(0, 1));
                     return P.pushUndo(SUndoArg(), udcnRulerMove, args({1, 0, 0}));
                 }});
    c.push_back({"ruler activated", [](TPaper& P) {
                     TRulerData& r = *R(P).getRulerData(1);
                     // Activating also flips the visibility in this row, so both old values have
                     // to be saved before either is changed, and one undo has to bring both back.
                     const int32_t before = R(P).activeIndex();
                     const int32_t vis = r.visible();
                     R(P).setActiveIndex(1);
                     r.setVisible(!vis);
                     return P.pushUndo(SUndoArg(), udcnRulerActivate, args({1, r.uniqueID(), before, vis}));
                 }});
    c.push_back({"ruler named", [](TPaper& P) {
                     TRulerData& r = *R(P).getRulerData(0);
                     // Index and identifier come first, then the two names. Slot 2 gets the old
                     // title and must be filled before setTitle, slot 3 gets the new one for redo.
                     SUndoArgs a = args({0, r.uniqueID()});
                     a.val[2] = text(r.title());
                     a.val[3] = text("horizon");
                     r.setTitle("horizon");
                     return P.pushUndo(SUndoArg(), udcnRulerName, std::move(a));
                 }});
    c.push_back({"ruler density", [](TPaper& P) {
                     TRulerData& r = *R(P).getRulerData(0);
                     // The density is saved before the change, and both the old value and the new
                     // 17 go into the entry, so it can step either way without looking at the
                     // ruler.
                     const int32_t before = r.dens();
                     r.setDens(17);
                     return P.pushUndo(SUndoArg(), udcnRulerDens, args({0, r.uniqueID(), before, 17}));
                 }});
    c.push_back(
        {"ruler shown", [](TPaper& P) {
             TRulerData& r = *R(P).getRulerData(1);
             const int32_t before = r.visible();
             r.setVisible(!before);
             return P.pushUndo(SUndoArg(), udcnRulerVisible, args({1, r.uniqueID(), before, !before}));
         }});
    for (udCmdName cmd : {udcnRulerOption, udcnRulerPersEdit, udcnRulerParallelEdit, udcnRulerRadiantEdit,
                          udcnRulerCircleEdit})
        c.push_back({"ruler edited", [cmd](TPaper& P) {
                         // The perspective option applies to perspective rulers only.
                         const int32_t i = cmd == udcnRulerOption || cmd == udcnRulerPersEdit ? 0 : 1;
                         TRulerData& r = *R(P).getRulerData(i);
                         // The copy is taken before the three changes below and becomes the ruler
                         // that undo puts back.
                         auto saved = rulerCopy(r);
                         // The cast is sound because makeDocument adds rulers of this kind alone.
                         // The point, the density and the temporary density all change, so an
                         // exchange that brings back just some of them is caught by the hash.
                         static_cast<TTestRuler&>(r).point += 100;
                         r.setDens(3);
                         r.setTmpDens(4);
                         return P.pushUndo(give(std::move(saved)), cmd, args({i, r.uniqueID()}));
                     }});
    // ---- layer structure ----
    c.push_back({"layer added", [](TPaper& P) {
                     // The active layer is read before the new one is created, and its identifier
                     // goes along with its index so that undo can return to it.
                     const int32_t before = P.ActiveLayer();
                     const int32_t i = P.CreateLayer(3, LM_STD, 255, true);
                     paint(L(P, i), 5);
                     CLayerData* l = P.getLayerData(i);
                     // The new layer is lent, since it belongs to the document until an undo takes
                     // it out.
                     return P.pushUndo(SUndoArg::lend(l), udcnComplexAddLayer,
                                       args({0, before, P.getLayerData(before)->uniqueID}));
                 }});
    c.push_back({"layer deleted", [](TPaper& P) {
                     // The removed layer is given to the entry, which keeps it alive for undo. No
                     // renumbering follows here, unlike after popAt in the rows below.
                     auto l = P.layers().removeAt(1);
                     return P.pushUndo(give(std::move(l)), udcnComplexDelLayer, args({1}));
                 }});
    c.push_back({"layer moved", [](TPaper& P) {
                     CLayerData* l = P.getLayerData(0);
                     // The layer goes from the bottom to the top: target 2, origin 0. The pointer
                     // was taken before the move and still names the moved layer afterwards, while
                     // index 0 does not.
                     EXPECT_EQ(P.layers().moveLayer(2, 0), 2);
                     return P.pushUndo(SUndoArg::lend(l), udcnComplexMoveLayer, args({0, 2}));
                 }});
    c.push_back(
        {"layers merged", [](TPaper& P) {
             CLayerMngr& lm = P.layers();
             auto merged = layerCopy(L(P, 1));
             paint(*merged, 99);
             // The merged layer takes the lower one's identifier, so that steps made for the lower
             // layer still find a layer under it.
             merged->__setUniqueID(L(P, 1).uniqueID);
             // The identifiers are read while both layers still stand in the list. The lower one
             // is reached by index here, and soon a different object stands at that index.
             const int32_t upperID = L(P, 2).uniqueID, lowerID = L(P, 1).uniqueID;
             // The upper layer goes first, so that index 1 still names the lower one. popAt leaves
             // the bookkeeping to the caller: renumberIndex and chkCurIndex follow once the list
             // is complete again.
             auto upper = lm.popAt(2);
             auto lower = lm.popAt(1);
             lm.insertAt(1, std::move(merged));
             lm.renumberIndex();
             lm.chkCurIndex();
             // The list holds plain pointers, so each layer is released into it, and the entry
             // that gets the list answers for the layers from then on. The order is bottom first.
             auto list = std::make_unique<LayerList>(LayerList{lower.release(), upper.release()});
             return P.pushUndo(give(std::move(list)), udcnComplexBindLayer, args({2, upperID, 1, lowerID}));
         }});
    for (udCmdName cmd : {udcnComplexMoveLayerPos, udcnComplexReplaceLayer, udcnComplexRasterizeTextLayer})
        c.push_back({"layer exchanged with its copy", [cmd](TPaper& P) {
                         CLayerData& l = L(P, 1);
                         // The saved copy holds the old pixels and the old position. Both the
                         // paint and the move come after it, so undo has to restore more than the
                         // image.
                         auto saved = layerCopy(l);
                         paint(l, 61);
                         l.viewPos = {2, 2};
                         return P.pushUndo(give(std::move(saved)), cmd, args({l.uniqueID, 1}));
                     }});
    c.push_back({"layer grouped", [](TPaper& P) {
                     // The operation pushes its own entry, so the row only reports that it ran.
                     // The test then counts the entry.
                     EXPECT_TRUE(P.eventLayerGroup(nullptr, 1, true, true));
                     return SUndoResult(udStatus::done);
                 }});
    for (udCmdName cmd : {udcnComplexCutOutsideLayer, udcnComplexProperties})
        c.push_back({"layer at an index exchanged", [cmd](TPaper& P) {
                         auto saved = layerCopy(L(P, 2));
                         paint(L(P, 2), 8);
                         L(P, 2).setOpacity(3);
                         return P.pushUndo(give(std::move(saved)), cmd, args({2}));
                     }});
    c.push_back({"layers linked", [](TPaper& P) {
                     // The old link numbers are read before they are overwritten. The arguments go
                     // in pairs, a layer index followed by that layer's old link number.
                     const int32_t a = L(P, 1).linkIndex, b = L(P, 2).linkIndex;
                     L(P, 1).setLinkIndex(4);
                     L(P, 2).setLinkIndex(4);
                     return P.pushUndo(SUndoArg(), udcnComplexLinkLayer, args({1, a, 2, b}));
                 }});
    c.push_back({"layers deleted", [](TPaper& P) {
                     CLayerMngr& lm = P.layers();
                     const int32_t before = lm.ActiveIndex();
                     // Listed lowest first: the entry orders them itself.
                     auto low = lm.popAt(0);
                     // After the first removal the layer that was at 2 stands at 1, so this takes
                     // the former top layer. The middle one is the layer that stays.
                     auto high = lm.popAt(1);
                     lm.renumberIndex();
                     lm.chkCurIndex();
                     auto list = std::make_unique<LayerList>(LayerList{low.release(), high.release()});
                     return P.pushUndo(give(std::move(list)), udcnComplexDeleteLayers, args({before, 0}));
                 }});
    for (udCmdName cmd : {udcnComplexDuplicateLayers, udcnComplexPasteLayers})
        c.push_back(
            {"layers added", [cmd](TPaper& P) {
                 const int32_t before = P.ActiveLayer();
                 // The first new layer pushes the old ones above it up by one, so the list then
                 // has four layers and the second new one goes on top at index 4. The two lie
                 // apart, so undo cannot treat them as one run.
                 const int32_t a = P.CreateLayer(1, LM_STD, 255, true);
                 const int32_t b = P.CreateLayer(4, LM_STD, 255, true);
                 paint(L(P, a), 21);
                 paint(L(P, b), 22);
                 // The list itself is given to the entry, but the layers it points to still belong
                 // to the document. The kind is therefore named in the call below; an entry that
                 // also owned these layers would free them a second time.
                 auto list = std::make_unique<LayerList>(LayerList{P.getLayerData(a), P.getLayerData(b)});
                 return P.pushUndo(SUndoArg::give(std::move(list), udoObject), cmd, args({before, b}));
             }});
    for (udCmdName cmd : {udcnComplexOpacity, udcnComplexMaskprotect, udcnComplexClippingLayers})
        c.push_back({"attribute of every layer", [cmd](TPaper& P) {
                         std::vector<uint8_t> before;
                         for (int32_t i = 0; i < P.getLayerCount(); ++i) {
                             CLayerData& l = L(P, i);
                             // One byte per layer from the bottom up, read before that layer is
                             // changed in the same pass of the loop. The command decides which
                             // attribute the byte stands for.
                             before.push_back(cmd == udcnComplexOpacity       ? l.Opacity()
                                              : cmd == udcnComplexMaskprotect ? uint8_t(l.MaskProtected())
                                                                              : uint8_t(l.FClipped));
                             // The three layers get 1, 11 and 21, all different from each other
                             // and from the old 200 of the created layers, so a value put back on
                             // the wrong layer shows.
                             if (cmd == udcnComplexOpacity) l.setOpacity(uint8_t(10 * i + 1));
                             if (cmd == udcnComplexMaskprotect) l.setMaskProtected(true);
                             // The bottom layer has nothing below it to be clipped to, so the
                             // change is made to layers 1 and 2.
                             if (cmd == udcnComplexClippingLayers && i > 0) l.ChangeUnderLyrClip(true);
                         }
                         return P.pushUndo(give(block(before)), cmd, args({1}));
                     }});
    c.push_back({"visibility of every layer", [](TPaper& P) {
                     std::vector<uint8_t> before;
                     // The backup is written into the vector before the two layers are hidden. It
                     // goes into the data slot of the entry, with the numbered slots left unused.
                     EXPECT_TRUE(P.layers().makeVisBackup(before));
                     SUndoArgs a;
                     a.data = give(block(before));
                     L(P, 0).setVisible(false);
                     L(P, 2).setVisible(false);
                     return P.pushUndo(SUndoArg(), udcnComplexVisible, std::move(a));
                 }});
    for (udCmdName cmd :
         {udcnComplexVisOnlyLayer, udcnComplexVisAllLayer, udcnComplexVisFlipLayer, udcnComplexVisLayerGroup})
        c.push_back({"visibility backup", [cmd](TPaper& P) {
                         // Neither an object nor a number is passed, so the entry has to collect
                         // the visibility of the layers by itself, and it can do so only before
                         // the changes below.
                         SUndoResult r = P.pushUndo(SUndoArg(), cmd, SUndoArgs{});
                         if (cmd == udcnComplexVisOnlyLayer) P.layers().visOnly(1);
                         if (cmd == udcnComplexVisAllLayer) P.layers().visAll(false);
                         // Two commands share the same flip. What matters for the step is that
                         // each layer's visibility comes back, whatever changed it.
                         if (cmd == udcnComplexVisFlipLayer || cmd == udcnComplexVisLayerGroup)
                             P.layers().visFlip();
                         return r;
                     }});
    // ---- runs of layers ----
    for (udCmdName cmd : {udcnComplexLayerBindClippingGroup, udcnComplexBindLayerGroup,
                          udcnComplexBindClippingGroupEx, udcnComplexMergeLayerset})
        c.push_back({"run merged", [cmd](TPaper& P) {
                         CLayerMngr& lm = P.layers();
                         auto merged = layerCopy(L(P, 1));
                         paint(*merged, 71);
                         // Read before the merged layer is moved into the list. One of the four
                         // commands identifies its result by this number.
                         const int32_t mergedID = merged->uniqueID;
                         auto upper = lm.popAt(2);
                         auto lower = lm.popAt(1);
                         lm.insertAt(1, std::move(merged));
                         lm.renumberIndex();
                         lm.chkCurIndex();
                         // Two commands expect the removed layers from the top down and the other
                         // two from the bottom up. In the wrong order undo would put them back
                         // exchanged, which the hash would show.
                         const bool topFirst =
                             cmd == udcnComplexBindClippingGroupEx || cmd == udcnComplexMergeLayerset;
                         auto list = std::make_unique<LayerList>(
                             topFirst ? LayerList{upper.release(), lower.release()}
                                      : LayerList{lower.release(), upper.release()});
                         const SUndoArgs a = cmd == udcnComplexBindClippingGroupEx ? args({1, 0, 2})
                                             : cmd == udcnComplexMergeLayerset     ? args({mergedID, 0, 1, 2})
                                                                                   : args({2, 1});
                         SUndoArgs moved;
                         // The set above is const and so cannot be moved from, and pushUndo needs
                         // one it can take. The numbers are carried over slot by slot; four slots
                         // cover the longest of the three sets.
                         for (size_t k = 0; k < 4; ++k) moved.val[k] = SUndoArg(a.val[k].num);
                         return P.pushUndo(give(std::move(list)), cmd, std::move(moved));
                     }});
    c.push_back({"every layer merged", [](TPaper& P) {
                     CLayerMngr& lm = P.layers();
                     auto merged = layerCopy(L(P, 0));
                     paint(*merged, 72);
                     CLayerData* raw = merged.get();
                     // Layers are taken off the top and each is put at the front of the list, so
                     // the list ends up bottom first: taking 2, 1 and 0 gives 0, 1, 2. The merged
                     // copy of layer 0 was made before, while that layer was still in the
                     // document.
                     auto list = std::make_unique<LayerList>();
                     while (lm.Count() > 0) list->insert(list->begin(), lm.popAt(lm.Count() - 1).release());
                     lm.insertAt(0, std::move(merged));
                     lm.renumberIndex();
                     lm.chkCurIndex();
                     SUndoArgs a = args({1});
                     // The merged layer already belongs to the document, so it is lent by the
                     // pointer saved before the move. The removed ones are given, because nothing
                     // else owns them any more.
                     a.data = SUndoArg::lend(raw);
                     return P.pushUndo(give(std::move(list)), udcnComplexBindAllLayers, std::move(a));
                 }});
    c.push_back({"group head removed",
                 [](TPaper& P) {
                     // The member's group level is changed before the head is removed. Afterwards
                     // layer 2 would stand at index 1, and the call would have to name it
                     // differently.
                     P.layers().modifyGroup(2, 1, -1, true);
                     auto l = P.layers().removeAt(1);
                     return P.pushUndo(give(std::move(l)), udcnComplexDelLayerGroup, args({1, 0, 1}));
                 },
                 [](TPaper& P) {
                     L(P, 2).groupLevel = 1;
                     return SUndoResult(udStatus::done);
                 }});
    c.push_back({"group layers removed", [](TPaper& P) {
                     CLayerMngr& lm = P.layers();
                     auto upper = lm.popAt(2);
                     auto lower = lm.popAt(1);
                     lm.renumberIndex();
                     lm.chkCurIndex();
                     // The layers were taken out from the top down, but the list holds them bottom
                     // first, in step with the range 1 to 2 of the arguments.
                     auto list = std::make_unique<LayerList>(LayerList{lower.release(), upper.release()});
                     return P.pushUndo(give(std::move(list)), udcnComplexDelGroupLayers, args({1, 2, 0}));
                 }});
    c.push_back(
        {"layer set added", [](TPaper& P) {
             const int32_t before = P.ActiveLayer();
             // A set brings two marker layers. Inserted at 1 it takes the indices 1 and 2, and the
             // result is the index of the upper one, so end - 1 is the begin marker whose
             // identifier goes into the entry.
             const int32_t end = P.layers().InsertLayerSet(1, LM_STD, "set", true);
             EXPECT_EQ(end, 2);
             return P.pushUndo(SUndoArg(), udcnComplexAddLayerset, args({L(P, end - 1).uniqueID, 0, before}));
         }});
    c.push_back(
        {"layer set duplicated",
         [](TPaper& P) {
             // The document already holds a set at 1 and 2 from the preparation, so the second set
             // starts right above it at 3, and the result is again the index of its end marker.
             const int32_t end = P.layers().InsertLayerSet(3, LM_STD, "copy", true);
             return P.pushUndo(SUndoArg(), udcnComplexDuplicateLayerset, args({end, 3, L(P, end).uniqueID}));
         },
         [](TPaper& P) {
             P.layers().InsertLayerSet(1, LM_STD, "set", true);
             return SUndoResult(udStatus::done);
         }});
    c.push_back({"layer set deleted",
                 [](TPaper& P) {
                     CLayerMngr& lm = P.layers();
                     // The end marker stands above the begin marker, so it goes first and index 1
                     // stays right for the other one. Both are given to the entry together, begin
                     // first.
                     auto end = lm.popAt(2);
                     auto begin = lm.popAt(1);
                     lm.renumberIndex();
                     lm.chkCurIndex();
                     auto list = std::make_unique<LayerList>(LayerList{begin.release(), end.release()});
                     return P.pushUndo(give(std::move(list)), udcnComplexDeleteLayerset, args({1, 2, 0}));
                 },
                 [](TPaper& P) {
                     P.layers().InsertLayerSet(1, LM_STD, "set", true);
                     return SUndoResult(udStatus::done);
                 }});
    c.push_back({"copies by their index", [](TPaper& P) {
                     // The copies are listed out of order on purpose: layer 2 comes before layer
                     // 0. Each copy was made with its source's index, so undo can find the place
                     // from the copy and not from its position in the list.
                     auto list = std::make_unique<LayerList>(
                         LayerList{layerCopy(L(P, 2)).release(), layerCopy(L(P, 0)).release()});
                     paint(L(P, 0), 81);
                     paint(L(P, 2), 82);
                     return P.pushUndo(give(std::move(list)), udcnComplexCutOutsideLayerset, args({1}));
                 }});
    for (udCmdName cmd : {udcnComplexTransformLayer, udcnComplexFlipSelectedLayersHorizontally,
                          udcnComplexFlipSelectedLayersVertically, udcnComplexRotateSelectedLayers90,
                          udcnComplexRotateSelectedLayers180, udcnComplexRotateSelectedLayers270})
        c.push_back({"copies by slot with the mask", [cmd](TPaper& P) {
                         // Here the position in the list is the layer's index, and the unchanged
                         // layer 1 has a null in its slot. Leaving the null out would hand the
                         // copy of layer 2 to layer 1.
                         auto list = std::make_unique<LayerList>(
                             LayerList{layerCopy(L(P, 0)).release(), nullptr, layerCopy(L(P, 2)).release()});
                         paint(L(P, 0), 83);
                         undoLayerCmd(L(P, 2), udcnCmdFlipLR, nullptr);
                         // The mask changes in the same step, so its old version travels in the
                         // data slot, and one undo has to bring back both the layers and the mask.
                         auto old = M(P).replaceAt(1, newMask(61));
                         M(P).renumberIndex();
                         SUndoArgs a = args({2, 1});
                         a.data = give(std::move(old));
                         return P.pushUndo(give(std::move(list)), cmd, std::move(a), sBox{0, 0, 20, 20});
                     }});
    c.push_back({"order of every layer", [](TPaper& P) {
                     auto before = std::make_unique<std::vector<int32_t>>();
                     // The identifiers are noted from the bottom up before the move. They describe
                     // the old order completely, so no layer has to be copied for this step.
                     for (int32_t i = 0; i < P.getLayerCount(); ++i) before->push_back(L(P, i).uniqueID);
                     EXPECT_EQ(P.layers().moveLayer(0, 2), 0);
                     return P.pushUndo(give(std::move(before)), udcnComplexInsertLayers, args({1}));
                 }});
    c.push_back({"alpha cleared", [](TPaper& P) {
                     CLayerData& l = L(P, 1);
                     const sBox box{2, 3, 10, 6};
                     std::vector<uint8_t> before, after(size_t(box.w * box.h), 0);
                     for (int32_t y = box.y; y < box.y + box.h; ++y)
                         for (int32_t x = box.x; x < box.x + box.w; ++x) {
                             // The old alpha is saved before the pixel is overwritten. The mask
                             // 0x00FFFFFF keeps the colour, so restoring the alpha is enough to
                             // get the old pixel back.
                             before.push_back(uint8_t(l.imageTC->getColor(x, y) >> 24));
                             l.imageTC->setPixel(x, y, l.imageTC->getColor(x, y) & 0x00FFFFFFu);
                         }
                     // Both blocks hold one byte per pixel of the box, row after row, 10 by 6 and
                     // so 60 bytes. The first is for undo and the second, all zero, for redo.
                     auto b0 = std::make_unique<CUndoBlock>(box.w, box.h);
                     std::copy(before.begin(), before.end(), b0->buf.ptr);
                     auto b1 = std::make_unique<CUndoBlock>(box.w, box.h);
                     std::copy(after.begin(), after.end(), b1->buf.ptr);
                     // The box goes in as two packed numbers, pack(2, 3) = 0x00030002 for its
                     // corner and pack(10, 6) = 0x0006000A for its size. The 0 in front just keeps
                     // the slot until the next line puts the old alpha there, since args takes
                     // plain numbers.
                     SUndoArgs a = args({0, pack(box.x, box.y), pack(box.w, box.h), 1});
                     a.val[0] = give(std::move(b0));
                     a.data = give(std::move(b1));
                     return P.pushUndo(SUndoArg(), udcnComplexClearWithMask, std::move(a));
                 }});
    // ---- layers moved on the paper ----
    for (udCmdName cmd :
         {udcnComplexMoveLayersPos, udcnComplexMoveLayersSelectPos, udcnComplexMoveLayersSelectArea,
          udcnComplexMoveLayerLinkPos, udcnComplexMoveSelectedLayers, udcnComplexMoveSelectedLayersMask,
          udcnComplexMoveSelectedLayersSelectedArea})
        c.push_back(
            {"layers moved",
             [cmd](TPaper& P) {
                 const TPoint o{5, -3};
                 // The list has one slot per layer. Layer 1 gets a copy because its pixels change
                 // as well as its place; layer 2 has a null, and undo must move it back by the
                 // offset alone.
                 auto list =
                     std::make_unique<LayerList>(LayerList{nullptr, layerCopy(L(P, 1)).release(), nullptr});
                 paint(L(P, 1), 91);
                 L(P, 1).moveParallel(o);
                 // Without a saved copy a moved layer only shifts; the
                 // selected area moves pixels of saved layers only.
                 if (cmd != udcnComplexMoveLayersSelectArea) L(P, 2).moveParallel(o);
                 const bool mask = cmd == udcnComplexMoveLayersSelectPos ||
                                   cmd == udcnComplexMoveLayersSelectArea ||
                                   cmd == udcnComplexMoveSelectedLayersMask ||
                                   cmd == udcnComplexMoveSelectedLayersSelectedArea;
                 if (mask) {
                     CMaskData& m = *M(P).getMask(1);
                     // A position is subtracted from image coordinates to reach the paper, so a
                     // move by o lowers it: with o = (5, -3), a mask at (0, 0) goes to (-5, 3).
                     m.viewPos = {m.viewPos.x - o.x, m.viewPos.y - o.y};
                 }
                 SUndoArgs a = args({o.x, o.y, 1, 1});
                 // From this command on, the layers taking part are named by a list of indices in
                 // the data slot. The commands before it get none, which is why the preparation
                 // links layers 1 and 2.
                 if (cmd >= udcnComplexMoveSelectedLayers)
                     a.data = give(std::make_unique<std::vector<int32_t>>(std::vector<int32_t>{1, 2}));
                 return P.pushUndo(give(std::move(list)), cmd, std::move(a));
             },
             [](TPaper& P) {
                 L(P, 1).setLinkIndex(3);
                 L(P, 2).setLinkIndex(3);
                 return SUndoResult(udStatus::done);
             }});
    c.push_back({"layer set moved in the list",
                 [](TPaper& P) {
                     // A set moves by its end marker.
                     const int32_t id = L(P, 2).uniqueID;
                     // The preparation makes five layers with the set at 1 and 2, and the set goes
                     // to the top, its end marker from 2 to 4. The marker's identifier has been
                     // read before, since another layer stands at 2 afterwards.
                     EXPECT_TRUE(P.layers().MoveLayerSet(2, 4));
                     return P.pushUndo(SUndoArg(), udcnComplexInsertLayerset, args({2, 4, id, 1}));
                 },
                 [](TPaper& P) {
                     P.layers().InsertLayerSet(1, LM_STD, "set", true);
                     return SUndoResult(udStatus::done);
                 }});
    c.push_back({"clipping group released",
                 [](TPaper& P) {
                     // The preparation clipped layers 1 and 2, and that happened before the hash
                     // was taken, so undo has to bring the clipping back and not remove it.
                     L(P, 2).ChangeUnderLyrClip(false);
                     L(P, 1).ChangeUnderLyrClip(false);
                     return P.pushUndo(SUndoArg(), udcnComplexLayerReleaseClippingGroup, args({1, 1, 1}));
                 },
                 [](TPaper& P) {
                     L(P, 1).ChangeUnderLyrClip(true);
                     L(P, 2).ChangeUnderLyrClip(true);
                     return SUndoResult(udStatus::done);
                 }});
    c.push_back({"layer split off by the selection", [](TPaper& P) {
                     CLayerData& src = L(P, 1);
                     const sSize is = src.imageTC->imageSize;
                     auto alpha = std::make_unique<CUndoBlock>(is.x, is.y);
                     for (int32_t y = 0; y < is.y; ++y)
                         for (int32_t x = 0; x < is.x; ++x) {
                             // The alpha of the whole image is saved, not just that of the 9 by 7
                             // corner that is cleared below. Each byte is read before its pixel
                             // can be changed in the same pass.
                             alpha->buf.ptr[y * is.x + x] = uint8_t(src.imageTC->getColor(x, y) >> 24);
                             if (x < 9 && y < 7)
                                 src.imageTC->setPixel(x, y, src.imageTC->getColor(x, y) & 0x00FFFFFFu);
                         }
                     // The split-off layer goes directly above its source and stays in the
                     // document, so it is lent to the entry. The identifier in the arguments is
                     // that of the source.
                     const int32_t i = P.CreateLayer(2, LM_STD, 255, true);
                     paint(L(P, i), 93);
                     SUndoArgs a = args({0, P.getLayerData(1)->uniqueID});
                     a.data = give(std::move(alpha));
                     return P.pushUndo(SUndoArg::lend(P.getLayerData(i)), udcnComplexSplitWithMask,
                                       std::move(a));
                 }});
    c.push_back({"group block moved in the list", [](TPaper& P) {
                     EXPECT_EQ(P.layers().moveLayers(3, 0, 1), 2);
                     return P.pushUndo(SUndoArg(), udcnComplexMoveLayerGroup, args({pack(0, 3), 0, 1, 2}));
                 }});
    c.push_back(
        {"group moved on the paper",
         [](TPaper& P) {
             const TPoint o{4, -6};
             // The list covers the group alone: its first slot is layer 1 and its second layer 2.
             // Layer 1 is also painted and needs its copy, while layer 2 is just moved and gets by
             // with the offset.
             auto list = std::make_unique<LayerList>(LayerList{layerCopy(L(P, 1)).release(), nullptr});
             paint(L(P, 1), 95);
             L(P, 1).moveParallel(o);
             L(P, 2).moveParallel(o);
             return P.pushUndo(give(std::move(list)), udcnComplexMoveLayerGroupPos, args({2, o.x, o.y, 1}));
         },
         [](TPaper& P) {
             L(P, 2).groupLevel = 1;
             return SUndoResult(udStatus::done);
         }});
    return c;
}

// Google Test builds a new fixture for each test, so no warning and no recorded event carries over
// from one test to the next. Within a test several documents can share the one recorder, which is
// why some tests set its counters to zero.
class PaperUndo : public ::testing::Test {
protected:
    ScopedUiServices ui;
    // Declared before the object that installs it. Members are destroyed in reverse order, so the
    // recorder is taken out of use before it goes away itself.
    RecordingPaperRecorder rec;
    TScopedPaperRecorder installed{rec};

    // The packet the operation itself will write once it exists.
    void recordStandIn(TPaper& P) { rec.pushEventBegin(*P.recorder()); }
};

// Runs each row through undo, redo and a second undo, and compares the hash after each step. The
// second undo matters: redo has to leave the entry in a state from which it can step back once
// more, and one round alone would not show that.
TEST_F(PaperUndo, EveryCommandGoesBackAndForthOverTheWholeDocument) {
    int n = 0;
    for (const SCase& c : cases()) {
        SCOPED_TRACE(std::to_string(n++) + " " + c.name);
        ui.ui.warnings.clear();
        auto P = makeDocument();
        if (c.prepare) c.prepare(*P);
        // Drops what building the document or the preparation may have put into the history, so
        // that the one entry counted below is the row's own.
        P->disposeUndoAll();
        const uint64_t before = documentHash(*P);
        // The counter tells after the change whether the operation recorded its own event. Rows
        // that call pushUndo directly may record none, and one is added for them, since the
        // history and the recorder have to move together one for one.
        const int32_t recorded = rec.back;
        const SUndoResult pushed = c.change(*P);
        EXPECT_TRUE(bool(pushed));
        if (rec.back == recorded) recordStandIn(*P);
        ASSERT_EQ(P->undoMngr()->getUndoCnt(), 1);
        const udCmdName cmd = P->undoMngr()->undoList.getAt(0)->cmdName;
        SCOPED_TRACE("command " + std::to_string(int(cmd)));
        const uint64_t after = documentHash(*P);
        // Without this check a row that changes nothing would pass, as undo and redo would find
        // the expected hash whatever they did.
        ASSERT_NE(before, after) << "the change changed nothing";

        // Read after the event was added, so the first undo is measured against the full
        // recording.
        const int32_t back = rec.back, fore = rec.fore;
        int32_t index = P->ActiveLayer();
        sRect rect{};
        uint16_t update = 0;
        // The assertions in here leave the lambda, not the test: after a failed step the lines
        // that follow still run and may report further failures.
        const auto step = [&](bool redo, uint64_t want) {
            // Counted before the step, so that exactly one new packet can be demanded. Two
            // packets, or none, would put the recording out of step with the drawing even if the
            // document came out right.
            const size_t packets = rec.packets.size();
            ASSERT_TRUE(redo ? P->eventLayerRedo(nullptr, index, rect, update)
                             : P->eventLayerUndo(nullptr, index, rect, update));
            EXPECT_EQ(documentHash(*P), want);
            ASSERT_EQ(rec.packets.size(), packets + 1) << "one event step per history step";
            EXPECT_EQ(rec.packets.back(), redo ? "step forward" : "step back");
        };
        // From the state after the change the steps lead back, forward and back again, so the row
        // ends with nothing left to undo and one step to redo.
        step(false, before);
        EXPECT_EQ(rec.back, back - 1);
        EXPECT_EQ(rec.fore, fore + 1);
        step(true, after);
        step(false, before);
        EXPECT_EQ(P->undoMngr()->getUndoCnt(), 0);
        EXPECT_EQ(P->undoMngr()->getRedoCnt(), 1);
        // The text behind the check is evaluated on failure alone, so front() is not called on an
        // empty list.
        EXPECT_TRUE(ui.ui.warnings.empty()) << ui.ui.warnings.front();
    }
}

// ---- the history and the recorder ----

// The settings' undo depth for the lifetime of the object.
class UndoDepth : public DefaultPaperHost {
public:
    // Installs itself as the host and keeps the one it replaced, which the destructor puts back.
    // Objects of this kind must therefore end in the reverse order of their creation. An existing
    // document takes over the depth when dispatchUndoCount() is called, as the tests do right
    // after.
    explicit UndoDepth(int32_t depth) : m_depth(depth), m_prev(setPaperHost(this)) {}
    ~UndoDepth() override { setPaperHost(m_prev); }
    int32_t undoMax() override { return m_depth; }

private:
    // Declared before m_prev and so set first: when setPaperHost makes this object known,
    // undoMax() already has its value.
    int32_t m_depth;
    IPaperHost* m_prev;
};

// Gathers what a step returns through its reference arguments, so a test can look at the outcome
// in one place.
struct SStepResult {
    bool ok;
    sRect rect;
    uint16_t update;
    int32_t index;
};

// The index goes in as the active layer and may come back changed, so read r.index and not the
// value from before. No flow is passed; the last test, which needs one, calls the step itself.
SStepResult undoOnce(TPaper& P) {
    SStepResult r{false, {}, 0, P.ActiveLayer()};
    r.ok = P.eventLayerUndo(nullptr, r.index, r.rect, r.update);
    return r;
}
SStepResult redoOnce(TPaper& P) {
    SStepResult r{false, {}, 0, P.ActiveLayer()};
    r.ok = P.eventLayerRedo(nullptr, r.index, r.rect, r.update);
    return r;
}

// Compares whole texts, so a warning that merely contains the text does not count.
bool warned(const RecordingUiServices& ui, const std::string& text) {
    for (const std::string& w : ui.warnings)
        if (w == text) return true;
    return false;
}

// The recorder is asked to step with the history. When it refuses, the document, both counts and
// the events have to stay as they are, first for undo and then for redo, so that the same step can
// be tried again.
TEST_F(PaperUndo, WhenTheRecorderCannotStepTheDocumentStaysAsItIs) {
    auto P = makeDocument();
    P->disposeUndoAll();
    const uint64_t before = documentHash(*P);
    ASSERT_TRUE(P->EventLayerTrans(1, 50, true));
    const uint64_t after = documentHash(*P);

    rec.refuseSteps = true;
    EXPECT_FALSE(undoOnce(*P).ok);
    EXPECT_TRUE(warned(ui.ui, uiText(txFailedUndoEvent)));
    EXPECT_EQ(documentHash(*P), after) << "the drawing and its events stay in step";
    EXPECT_EQ(P->undoMngr()->getUndoCnt(), 1) << "the step can still be undone later";

    rec.refuseSteps = false;
    // The same step now goes through, which shows that the refusal cost nothing. It also puts the
    // step on the redo side, where the second half needs it.
    ASSERT_TRUE(undoOnce(*P).ok);
    EXPECT_EQ(documentHash(*P), before);
    rec.refuseSteps = true;
    EXPECT_FALSE(redoOnce(*P).ok);
    EXPECT_TRUE(warned(ui.ui, uiText(txFailedRedoEvent)));
    EXPECT_EQ(documentHash(*P), before);
    EXPECT_EQ(P->undoMngr()->getRedoCnt(), 1);
    // The one event waiting for redo is still there, matching the one step in the redo list.
    EXPECT_EQ(rec.fore, 1);
    // The mark for a running step has to be cleared on the refused path too. If it stayed set,
    // later steps would be refused, as AnEmptyHistoryOrARunningStepRefuses shows.
    EXPECT_FALSE(inside(*P).FNowUndoOrRedo);
}

// The handler fails because the mask at index 1 is not the one named in the entry. A step that
// fails in this way gives up the whole history, but neither the recorder nor the document may have
// moved.
TEST_F(PaperUndo, AFailedStepEmptiesTheHistoryAndLeavesTheRecorderWhereItWas) {
    auto P = makeDocument();
    P->disposeUndoAll();
    auto m = newMask(40);
    const int32_t id = m->uniqueID;
    M(*P).insertAt(1, std::move(m));
    M(*P).renumberIndex();
    ASSERT_TRUE(P->pushUndo(SUndoArg(), udcnMaskInsert, args({1, id, pack(1, 1)})));
    rec.pushEventBegin(*P->recorder());
    // Another mask takes the inserted one's place without a history entry.
    M(*P).replaceAt(1, newMask(41));
    // Taken after the event was added and after the mask was replaced, so the comparisons below
    // see the failed undo alone.
    const int32_t back = rec.back;
    const uint64_t now = documentHash(*P);

    EXPECT_FALSE(undoOnce(*P).ok);
    EXPECT_TRUE(warned(ui.ui, kLayerUndoFailedText));
    // The sum covers both lists: the failed step must neither stay in one nor turn up in the
    // other.
    EXPECT_EQ(P->undoMngr()->getUndoCnt() + P->undoMngr()->getRedoCnt(), 0);
    EXPECT_EQ(rec.back, back);
    EXPECT_EQ(documentHash(*P), now);
}

// With a depth of zero no entry can be kept, so each push reports refused. The operations have to
// carry on regardless, and an undo without a history fails without a warning.
TEST_F(PaperUndo, ARefusedPushIsNoFailureOfTheOperation) {
    auto P = makeDocument();
    // Declared after the document, so the old host is back before the document is destroyed.
    UndoDepth none(0);
    ASSERT_TRUE(P->dispatchUndoCount());
    EXPECT_EQ(P->undoMngr()->undoMaxCnt, 0);
    EXPECT_EQ(P->undoMngr()->redoMaxCnt, 0);
    EXPECT_FALSE(P->isUndoEnable());

    EXPECT_TRUE(P->EventLayerTrans(1, 9, true)) << "the change is done although nothing could be kept";
    EXPECT_EQ(L(*P, 1).Opacity(), 9);
    EXPECT_TRUE(P->eventLayerGroup(nullptr, 1, true, true));
    EXPECT_EQ(P->pushUndo(1, udcnImageAll), udStatus::refused);
    EXPECT_EQ(P->UndoStock(1, udcnImageAll), udStatus::refused);
    EXPECT_FALSE(P->CanLayerUndo(1));
    EXPECT_FALSE(undoOnce(*P).ok);
    EXPECT_TRUE(ui.ui.warnings.empty());
}

// Twelve layers and nine rounds, with one layer less after each, leave three. Five rounds delete a
// layer and four merge two, so the trimming meets entries that hold one layer as well as entries
// that hold a list of them.
TEST_F(PaperUndo, TrimmingAHistoryOfDeletionsAndMergesFreesEachLayerOnce) {
    auto P = makeDocument();
    UndoDepth two(2);
    ASSERT_TRUE(P->dispatchUndoCount());
    P->disposeUndoAll();
    std::vector<uint64_t> states;
    // Each round takes one layer away for good; no change between rounds
    // keeps no history.
    while (P->getLayerCount() < 12) paint(L(*P, P->CreateLayer(P->getLayerCount(), LM_STD, 255, true)), 7);
    for (int round = 0; round < 9; ++round) {
        CLayerMngr& lm = P->layers();
        // The hash is taken before the round changes anything, so states[8] is what undoing the
        // last round must give, and states[7] the one before it.
        states.push_back(documentHash(*P));
        if (round % 2 == 0) {
            auto l = lm.removeAt(1);
            ASSERT_TRUE(P->pushUndo(give(std::move(l)), udcnComplexDelLayer, args({1})));
        } else {
            auto merged = layerCopy(L(*P, 0));
            // The copy takes over the lower layer's identifier, since it stands in for that layer
            // from here on, while the original goes into the entry.
            merged->__setUniqueID(L(*P, 0).uniqueID);
            const int32_t upperID = L(*P, 1).uniqueID, lowerID = L(*P, 0).uniqueID;
            auto upper = lm.popAt(1);
            auto lower = lm.popAt(0);
            lm.insertAt(0, std::move(merged));
            lm.renumberIndex();
            lm.chkCurIndex();
            auto list = std::make_unique<LayerList>(LayerList{lower.release(), upper.release()});
            ASSERT_TRUE(
                P->pushUndo(give(std::move(list)), udcnComplexBindLayer, args({1, upperID, 0, lowerID})));
        }
        rec.pushEventBegin(*P->recorder());
        // The limit holds after each push and not just at the end, so an old entry is freed as
        // soon as a third one arrives.
        EXPECT_LE(P->undoMngr()->undoList.getHeavyCount(), 2);
    }
    // The two kept steps still undo exactly; the older ones were freed
    // with the layers they held (the sanitizers see any second free).
    ASSERT_TRUE(undoOnce(*P).ok);
    EXPECT_EQ(documentHash(*P), states[8]);
    ASSERT_TRUE(undoOnce(*P).ok);
    EXPECT_EQ(documentHash(*P), states[7]);
    // Nine steps were pushed and two kept, so the third undo has nothing left to work on.
    EXPECT_FALSE(undoOnce(*P).ok);
    ASSERT_TRUE(redoOnce(*P).ok);
    // A new step drops the redo list with the layers it holds.
    ASSERT_TRUE(P->EventLayerTrans(0, 1, true));
    // After two undos and one redo, one step was still waiting in the redo list. The new opacity
    // step removes it.
    EXPECT_EQ(P->undoMngr()->getRedoCnt(), 0);
}

// Two ways an entry can fail to fit its ruler: the saved copy belongs to another ruler, or the
// command does not suit the kind. Both have to be found before the rulers are exchanged, which the
// unchanged pointer shows.
TEST_F(PaperUndo, ARulerEditOfAnotherRulerFailsBeforeAnythingMoves) {
    auto P = makeDocument();
    P->disposeUndoAll();
    TRulerData* r = R(*P).getRulerData(1);
    // Kept as a number, because the check below has to notice a ruler whose content was
    // overwritten even though the object stayed the same.
    const int32_t point = static_cast<TTestRuler*>(r)->point;
    // A saved copy that is not of this ruler.
    ASSERT_TRUE(
        P->pushUndo(give(newRuler(typeRulerParallel, 500)), udcnRulerParallelEdit, args({1, r->uniqueID()})));
    rec.pushEventBegin(*P->recorder());
    EXPECT_FALSE(undoOnce(*P).ok);
    EXPECT_EQ(R(*P).getRulerData(1), r);
    EXPECT_EQ(static_cast<TTestRuler*>(r)->point, point);

    // The option of a perspective ruler fits no parallel ruler.
    ASSERT_TRUE(P->pushUndo(give(rulerCopy(*r)), udcnRulerOption, args({1, r->uniqueID()})));
    rec.pushEventBegin(*P->recorder());
    // This time the saved copy comes from the ruler itself, so its identity fits and the kind is
    // the one thing left to refuse.
    EXPECT_FALSE(undoOnce(*P).ok);
    EXPECT_EQ(R(*P).getRulerData(1), r);
}

TEST_F(PaperUndo, AnEmptyHistoryOrARunningStepRefuses) {
    auto P = makeDocument();
    P->disposeUndoAll();
    // A recognisable rectangle is put in first. If a refused step reset the last update area or
    // wrote a new one, the comparison below would show it.
    inside(*P).FLastUpdateRect = {1, 2, 3, 4};
    EXPECT_FALSE(undoOnce(*P).ok);
    EXPECT_FALSE(redoOnce(*P).ok);
    EXPECT_EQ(P->LastUpdateRect(), (sRect{1, 2, 3, 4}));

    ASSERT_TRUE(P->EventLayerTrans(1, 3, true));
    // The mark is set by hand, as if a step were already under way. There is a step to undo now,
    // so the refusal can come from the mark alone.
    inside(*P).FNowUndoOrRedo = true;
    EXPECT_FALSE(P->CanLayerUndo(1));
    EXPECT_FALSE(undoOnce(*P).ok);
    inside(*P).FNowUndoOrRedo = false;
    // With the mark cleared the same undo works, and it leaves a step on the redo side for the
    // second half of the test.
    ASSERT_TRUE(undoOnce(*P).ok);
    inside(*P).FNowUndoOrRedo = true;
    EXPECT_FALSE(P->canLayerRedo(1));
    EXPECT_FALSE(redoOnce(*P).ok);
    inside(*P).FNowUndoOrRedo = false;
}

// A layer's area is reported in paper coordinates, a mask's as its own box, and a step of the
// whole canvas as the full paper. The rows share one document, so the history is emptied after
// each.
TEST_F(PaperUndo, TheReportedAreaFollowsTheCommandsRefreshFlags) {
    auto P = makeDocument();
    P->disposeUndoAll();
    // The position is subtracted, so the 40 by 36 image is reported as (-3, -4, 37, 32). At
    // position (0, 0) the layer's area and the mask's would look alike.
    L(*P, 1).viewPos = {3, 4};
    const sRect image{0, 0, kW, kH};
    struct {
        const char* name;
        std::function<void(TPaper&)> push;
        sRect want;
        bool layerFlag;
    } rows[] = {
        {"a value of a moved layer: paper coordinates, the layer list refreshed",
         [](TPaper& P) { P.EventLayerTrans(1, 5, true); }, sRect{-3, -4, kW - 3, kH - 4}, true},
        {"a mask: its box as it is",
         [](TPaper& P) {
             CMaskData& m = *M(P).getMask(1);
             P.pushUndo(SUndoArg(), udcnMaskMovePos, args({1, m.uniqueID, 1, 1}));
         },
         image, false},
        {"a canvas step: the whole paper",
         [](TPaper& P) {
             P.pushUndo(give(layerCopy(L(P, 1))), udcnComplexMoveLayerPos, args({L(P, 1).uniqueID, 1}));
         },
         P->paperRect(), false},
    };
    for (auto& row : rows) {
        SCOPED_TRACE(row.name);
        row.push(*P);
        // The opacity row has recorded its own event already, so the recorder is then one event
        // ahead of the history. The undo goes through with an event to spare.
        rec.pushEventBegin(*P->recorder());
        const SStepResult r = undoOnce(*P);
        ASSERT_TRUE(r.ok);
        EXPECT_EQ(r.rect, row.want);
        EXPECT_EQ((r.update & udutLayer) != 0, row.layerFlag);
        // Undoing a layer's step makes that layer active and selected.
        EXPECT_EQ(P->selectedLayerIndexList(), std::vector<int32_t>{P->ActiveLayer()});
        P->disposeUndoAll();
    }
}

// The newest step belongs to layer 1 and the older one to layer 2. With layer 1 deleted, the first
// undo reports failure and drops just that one entry, without a warning, and the older entry stays
// usable.
TEST_F(PaperUndo, AStepWhoseLayerIsGoneIsDroppedQuietly) {
    auto P = makeDocument();
    P->disposeUndoAll();
    ASSERT_TRUE(P->EventLayerTrans(2, 20, true));
    ASSERT_TRUE(P->EventLayerTrans(1, 10, true));
    // A later change takes layer 1 away and keeps the history.
    P->layers().deleteLayer(1);
    EXPECT_FALSE(undoOnce(*P).ok);
    EXPECT_TRUE(ui.ui.warnings.empty());
    EXPECT_EQ(P->undoMngr()->getUndoCnt(), 1);
    const SStepResult r = undoOnce(*P);
    ASSERT_TRUE(r.ok) << "the step before it applies, to the layer found by its identifier";
    // Layer 2 has moved down to index 1 since its step was pushed. The index stored with the step
    // would point past the end of that change, so the identifier has to lead to the layer.
    EXPECT_EQ(r.index, 1);
    EXPECT_EQ(L(*P, 1).Opacity(), 200);
}

TEST_F(PaperUndo, ADroppedStepTakesItsEventAlong) {
    // Undo: the step of the layer that is gone goes, and so does its event;
    // what either still holds pairs up with the other.
    {
        auto P = makeDocument();
        P->disposeUndoAll();
        // Building the document may have recorded something. Starting both counters at zero lets
        // the test compare them directly with the lengths of the two lists.
        rec.back = rec.fore = 0;
        ASSERT_TRUE(P->EventLayerTrans(2, 20, true));
        ASSERT_TRUE(P->EventLayerTrans(1, 10, true));
        ASSERT_EQ(rec.back, 2);
        P->layers().deleteLayer(1);
        EXPECT_FALSE(undoOnce(*P).ok);
        // The drop takes one entry and one event, so each side goes from two to one.
        EXPECT_EQ(rec.back, P->undoMngr()->getUndoCnt());
        EXPECT_EQ(rec.fore, P->undoMngr()->getRedoCnt());
        ASSERT_TRUE(undoOnce(*P).ok);
        // The remaining step has been undone normally: its event changed sides, and the one redo
        // entry has one event to go with it.
        EXPECT_EQ(rec.back, 0);
        EXPECT_EQ(rec.fore, 1);
        EXPECT_EQ(P->undoMngr()->getRedoCnt(), 1);
    }
    // Redo: the step cannot be redone and its event is not stepped over;
    // the redo run behind it cannot pair up any more and goes on both sides.
    {
        auto P = makeDocument();
        P->disposeUndoAll();
        rec.back = rec.fore = 0;
        ASSERT_TRUE(P->EventLayerTrans(2, 20, true));
        ASSERT_TRUE(P->EventLayerTrans(1, 10, true));
        // The first undo takes back layer 1's step and the second layer 2's, so the next redo
        // starts with layer 2, the one deleted below.
        ASSERT_TRUE(undoOnce(*P).ok);
        ASSERT_TRUE(undoOnce(*P).ok);
        ASSERT_EQ(rec.fore, 2);
        P->layers().deleteLayer(2);
        EXPECT_FALSE(redoOnce(*P).ok);
        // The redo failed, so no event may have moved to the undo side: that would record a step
        // that did not happen.
        EXPECT_EQ(rec.back, 0);
        EXPECT_EQ(rec.back, P->undoMngr()->getUndoCnt());
        EXPECT_EQ(rec.fore, P->undoMngr()->getRedoCnt());
        EXPECT_FALSE(redoOnce(*P).ok);
        // A further redo finds nothing, and no event is left on either side to be paired wrongly
        // with a later step.
        EXPECT_EQ(rec.back + rec.fore, 0);
    }
    EXPECT_TRUE(ui.ui.warnings.empty());
}

TEST_F(PaperUndo, AFailedRedoLeavesTheRecorderWithTheHistory) {
    auto P = makeDocument();
    P->disposeUndoAll();
    rec.back = rec.fore = 0;
    ASSERT_TRUE(P->EventLayerTrans(1, 20, true));
    ASSERT_TRUE(P->EventLayerTrans(1, 30, true));
    ASSERT_TRUE(undoOnce(*P).ok);
    ASSERT_TRUE(undoOnce(*P).ok);
    // The mask-state step's mask no longer stands where it did: its handler
    // fails on redo.
    CMaskData& m = *M(*P).getMask(1);
    ASSERT_TRUE(P->pushUndo(SUndoArg(), udcnMaskMovePos, args({1, m.uniqueID, 1, 1})));
    // A new step drops the two undone ones, and the new event has to drop their events as well.
    // After the undo below, each side has the same number waiting for redo.
    rec.pushEventBegin(*P->recorder());
    ASSERT_TRUE(undoOnce(*P).ok);
    // The old mask is freed when the returned pointer is discarded, so m must not be used from
    // here on. The entry now names an identifier that mask 1 no longer has, and redo fails on it.
    M(*P).replaceAt(1, newMask(43));
    const int32_t fore = rec.fore;
    ASSERT_EQ(P->undoMngr()->getRedoCnt(), fore);
    EXPECT_FALSE(redoOnce(*P).ok);
    // Both counts are compared with the history and not with fixed numbers: what counts is that
    // the two agree, however much of the run the failure took along.
    EXPECT_EQ(rec.back, P->undoMngr()->getUndoCnt());
    EXPECT_EQ(rec.fore, P->undoMngr()->getRedoCnt());
}

// The handles are switched on in the live ruler after the copy was saved. Undo puts the copy in
// and keeps the live ruler in the entry, and by the time redo brings it back the handles must be
// off; otherwise the ruler would return with handles held that nobody is holding.
TEST_F(PaperUndo, PerspectiveStepsPutTheRulerAwayWithNoHandleHeld) {
    for (udCmdName cmd : {udcnRulerOption, udcnRulerPersEdit}) {
        SCOPED_TRACE(int(cmd));
        auto P = makeDocument();
        P->disposeUndoAll();
        auto pers = std::make_unique<TPerspectiveData>(false);
        pers->initTwoPointParam(sRect{0, 0, kW, kH});
        // The pointer is kept for the comparisons below. It stays valid through undo and redo,
        // because the ruler passes between the manager and the entry without being copied.
        TPerspectiveData* live = pers.get();
        ASSERT_TRUE(R(*P).addData(2, std::move(pers)));
        auto saved = live->clone();
        // The user holds two handles of the live ruler when the step is
        // undone.
        live->viewEyeLevel().movePoint.isActive = true;
        live->viewVanishings().at(1).persLine2.rotPoint1.isActive = true;
        ASSERT_TRUE(P->pushUndo(give(std::move(saved)), cmd, args({2, live->uniqueID()})));
        rec.pushEventBegin(*P->recorder());
        ASSERT_TRUE(undoOnce(*P).ok);
        // The saved copy now stands in the list, so the pointer must differ. If it did not, the
        // check after redo would prove nothing.
        ASSERT_NE(R(*P).getRulerData(2), live);
        ASSERT_TRUE(redoOnce(*P).ok);
        ASSERT_EQ(R(*P).getRulerData(2), live) << "the put-away ruler came back";
        EXPECT_FALSE(live->viewEyeLevel().movePoint.isActive);
        EXPECT_FALSE(live->viewVanishings().at(1).persLine2.rotPoint1.isActive);
    }
}

TEST_F(PaperUndo, FewerRecordedEventsThanStepsAreReportedAndTheStepGoesOn) {
    auto P = makeDocument();
    P->disposeUndoAll();
    ASSERT_TRUE(P->EventLayerTrans(1, 20, true));
    ASSERT_TRUE(P->EventLayerTrans(1, 30, true));
    // Two steps were made, and the recorder is now set to know one event. Undo has to report this
    // and still take the step back, so the opacity goes from 30 to 20.
    rec.back = 1;
    ASSERT_TRUE(undoOnce(*P).ok);
    EXPECT_TRUE(warned(ui.ui, "イベント状態の問題を修正しました"));
    EXPECT_TRUE(warned(ui.ui, "イベント記録に問題が検出されました"));
    EXPECT_EQ(L(*P, 1).Opacity(), 20);
    ui.ui.warnings.clear();
    // Now there is a step to redo but no event to step forward to. Unlike the undo above, the redo
    // is refused.
    rec.fore = 0;
    rec.back = 1;
    EXPECT_FALSE(redoOnce(*P).ok) << "nothing recorded to step forward to";
    EXPECT_TRUE(warned(ui.ui, "イベント記録に問題が検出されました"));
}

TEST_F(PaperUndo, IdentityChecksOfValueAndMaskSteps) {
    auto P = makeDocument();
    P->disposeUndoAll();
    // Identifiers past the 16 bits the entry keeps, as a long session makes
    // them: the step still finds its layer and its mask.
    L(*P, 1).__setUniqueID(0x12345);
    CMaskData& m = *M(*P).getMask(1);
    m.__setUniqueID(0x2ABCD);
    // The positions are kept as values, since the layer and the mask are changed in place by the
    // steps.
    const TPoint pos = L(*P, 1).viewPos, maskPos = m.viewPos;
    ASSERT_TRUE(
        P->pushUndo(SUndoArg::lend(&L(*P, 1)), udcnValueLayerSelectPos, args({1, 1, pack(1, m.uniqueID)})));
    rec.pushEventBegin(*P->recorder());
    EXPECT_TRUE(undoOnce(*P).ok);
    // The arguments were (1, 1), and undo adds them to the layer and to the mask alike. Redo
    // subtracts them again, which the next checks show.
    EXPECT_EQ(L(*P, 1).viewPos, (TPoint{pos.x + 1, pos.y + 1}));
    EXPECT_EQ(m.viewPos, (TPoint{maskPos.x + 1, maskPos.y + 1}));
    ASSERT_TRUE(redoOnce(*P).ok);
    EXPECT_EQ(L(*P, 1).viewPos, pos);
    EXPECT_EQ(m.viewPos, maskPos);
    // Another mask at that index is not the one the step was made for.
    P->disposeUndoAll();
    ASSERT_TRUE(
        P->pushUndo(SUndoArg::lend(&L(*P, 1)), udcnValueLayerSelectPos, args({1, 1, pack(1, m.uniqueID)})));
    rec.pushEventBegin(*P->recorder());
    // The entry kept 0xABCD of the mask's identifier and the mask now has 0xABCE in those bits, so
    // the step no longer fits. The layer must stay where it is as well: the mask has to be checked
    // before anything moves.
    m.__setUniqueID(0x2ABCE);
    EXPECT_FALSE(undoOnce(*P).ok);
    EXPECT_EQ(L(*P, 1).viewPos, pos);
    EXPECT_EQ(m.viewPos, maskPos);

    // Mode: undo and redo end with the values where they began.
    ASSERT_TRUE(P->pushUndo(SUndoArg::lend(&L(*P, 2)), SUndoArg(LM_ADD), SUndoArg(0), udcnValueLayerMode));
    rec.pushEventBegin(*P->recorder());
    // The new mode is set after the push, while the entry still had LM_STD to read from the layer.
    L(*P, 2).setMode(LM_ADD);
    const CUndoData& e = *P->undoMngr()->undoList.getAt(0);
    // The two values are copied out and not kept by reference, because undo and redo may change
    // the entry. Whatever undo exchanges in it, redo has to exchange back, or a second undo would
    // restore the wrong mode.
    const int32_t d0 = e.dataVal0.all, d1 = e.dataVal1.all;
    ASSERT_TRUE(undoOnce(*P).ok);
    EXPECT_EQ(L(*P, 2).Mode(), LM_STD);
    ASSERT_TRUE(redoOnce(*P).ok);
    EXPECT_EQ(L(*P, 2).Mode(), LM_ADD);
    // Fetched again from the list, since the entry has been to the redo side and back in the
    // meantime.
    const CUndoData& again = *P->undoMngr()->undoList.getAt(0);
    EXPECT_EQ(again.dataVal0.all, d0);
    EXPECT_EQ(again.dataVal1.all, d1);
}

TEST_F(PaperUndo, DocumentsWithoutAHistoryUseTheLayersOwn) {
    auto P = makeDocument();
    // Without a history of the document the steps fall back to the one each layer carries. Layer 1
    // is given one just below; the calls for undo and redo stay the same.
    inside(*P).undoMngrEx.reset();
    CLayerData& l = L(*P, 1);
    l.undoMngr = std::make_unique<CUndoMngr>(LAYER_UNDO_LIMIT, LAYER_UNDO_LIMIT);
    const uint64_t before = documentHash(*P);
    ASSERT_TRUE(P->UndoStock(1, udcnImageAll));
    l.imageTC->fillImage({0, 0, 9, 9}, 0xFF0000FFu);
    const uint64_t after = documentHash(*P);
    // This asks about the document's history, so it says no even though layer 1 can be undone
    // through its own.
    EXPECT_FALSE(P->isUndoEnable());
    EXPECT_GT(P->UndoBufferSize(1), 0u);
    int32_t index = 1;
    sRect rect{};
    uint16_t update = 0;
    ASSERT_TRUE(P->eventLayerUndo(nullptr, index, rect, update));
    EXPECT_EQ(documentHash(*P), before);
    ASSERT_TRUE(P->eventLayerRedo(nullptr, index, rect, update));
    EXPECT_EQ(documentHash(*P), after);
    EXPECT_FALSE(P->eventLayerRedo(nullptr, index, rect, update)) << "nothing left to redo, and it says so";
    // The older call takes the index by value and returns no update flags, but it has to reach the
    // same history and give the same result.
    ASSERT_TRUE(P->orgEventLayerUndo(nullptr, 1, rect));
    EXPECT_EQ(documentHash(*P), before);
    // The dispose has to reach the layer's history too. One redo step was still waiting from the
    // undo just before, so both questions below would otherwise not get the same answer.
    P->EventEditUndoDispose();
    EXPECT_FALSE(P->CanLayerUndo(1));
    EXPECT_FALSE(P->canLayerRedo(1));
}

TEST_F(PaperUndo, CommandsWithoutAHandlerAreRefusedAtThePush) {
    // Each command without a handler gets the arguments that a handled
    // command of the same shape accepts: the refusal comes from the missing
    // handler, not from the arguments, and it leaves history and document
    // as they were.
    struct Pair {
        const char* what;
        udCmdName without;
        udCmdName handled;
        // The command is a parameter, so both commands of a pair get exactly the same arguments
        // from the same code.
        std::function<SUndoResult(TPaper&, udCmdName)> push;
    };
    const Pair pairs[] = {
        {"linked layers", udcnComplexLinkLayers, udcnComplexLinkLayer,
         [](TPaper& P, udCmdName cmd) {
             return P.pushUndo(SUndoArg(), cmd, args({1, L(P, 1).linkIndex, 2, L(P, 2).linkIndex}));
         }},
        {"a layer moved in the list", udcnComplexMoveTextLayer, udcnComplexMoveLayer,
         [](TPaper& P, udCmdName cmd) {
             return P.pushUndo(SUndoArg::lend(&L(P, 0)), cmd, args({0, 2}));
         }},
        {"a layer exchanged with its copy", udcnComplexEditTextLayer, udcnComplexRasterizeTextLayer,
         [](TPaper& P, udCmdName cmd) {
             return P.pushUndo(give(layerCopy(L(P, 1))), cmd, args({L(P, 1).uniqueID, 1}));
         }},
    };
    for (const Pair& c : pairs) {
        SCOPED_TRACE(c.what);
        auto P = makeDocument();
        P->disposeUndoAll();
        const uint64_t before = documentHash(*P);
        // The refused command comes first, on the untouched document. The handled one then follows
        // on that same document, which shows that the refusal left nothing behind that would stand
        // in its way.
        EXPECT_EQ(c.push(*P, c.without), udStatus::refused);
        EXPECT_EQ(P->undoMngr()->getUndoCnt(), 0);
        EXPECT_EQ(documentHash(*P), before);
        EXPECT_EQ(c.push(*P, c.handled), udStatus::done);
        ASSERT_EQ(P->undoMngr()->getUndoCnt(), 1);
        EXPECT_EQ(P->undoMngr()->undoList.getAt(0)->cmdName, c.handled);
    }

    // The commands that have handlers are taken when their operations push
    // them.
    struct Handled {
        udCmdName cmd;
        std::function<bool(TPaper&)> run;
    };
    const Handled handled[] = {
        {udcnComplexMoveLayerSelectPos,
         [](TPaper& P) {
             return P.eventLayerSelectMoveEx(nullptr, 1, 1, 0, {3, 2}, true);
         }},
        {udcnComplexMoveLayerGroupSelPos,
         [](TPaper& P) {
             return P.eventLayerGroupSelectMove(nullptr, 1, 1, 2, {3, 2}, true);
         }},
        {udcnComplexMoveLayerLinkSelPos,
         [](TPaper& P) {
             return P.eventLayerLinkSelectMove(nullptr, 1, 1, {3, 2}, true);
         }},
        {udcnComplexRot90All, [](TPaper& P) { return P.EventEditRotate(nullptr, true, true); }},
        {udcnComplexResize,
         [](TPaper& P) { return P.eventEditResize2(nullptr, kW + 8, kH - 4, 0, 0, true); }},
        {udcnComplexReso,
         [](TPaper& P) { return P.eventEditResolutionHQ2(nullptr, kW / 2, kH / 2, 0, true); }},
        {udcnComplexCrop,
         [](TPaper& P) {
             return P.eventEditCrop2(nullptr, 1, {4, 4, 20, 20}, true, 0);
         }},
    };
    for (const Handled& h : handled) {
        SCOPED_TRACE(int(h.cmd));
        // A new document for each command, because several of them change the paper size and the
        // fixed coordinates of the next one would no longer fit.
        auto P = makeDocument();
        P->disposeUndoAll();
        ASSERT_TRUE(h.run(*P));
        ASSERT_EQ(P->undoMngr()->getUndoCnt(), 1);
        EXPECT_EQ(P->undoMngr()->undoList.getAt(0)->cmdName, h.cmd);
    }
}

} // namespace

namespace {

// Every pixel of an image, as a reader sees it.
template <class Img> std::vector<uint32_t> pixelsOf(const Img& img) {
    // The colours are listed row by row from the top and widened to 32 bits, so two images can be
    // compared with one ==. The size is not in the list: a 2 by 3 and a 3 by 2 image can give the
    // same one.
    std::vector<uint32_t> out;
    for (int32_t y = 0; y < img.imageSize.y; ++y)
        for (int32_t x = 0; x < img.imageSize.x; ++x) out.push_back(uint32_t(img.getColor(x, y)));
    return out;
}

} // namespace

TEST_F(PaperUndo, ATurnOfTheCanvasUndoneLeavesWhatLaterStepsAndAReplayExpect) {
    auto P = makeDocument();
    P->disposeUndoAll();
    // A pasted mask: its undo step knows the mask by its object.
    TChannel ch(6, 4);
    ASSERT_TRUE(ch.isEnable());
    // The row table gives the offset at which each row starts, so the buffer is not assumed to be
    // packed. The largest value is 40 * 5 + 3 = 203 and fits into the byte.
    for (int32_t y = 0; y < 4; ++y)
        for (int32_t x = 0; x < 6; ++x) ch.m_pBuffer[ch.m_pTable[y] + x] = uint8_t(40 * x + y);
    const int32_t masksBefore = P->masks()->getMaskCount();
    ASSERT_TRUE(P->eventPasteMask(1, &ch, TPoint{2, -1}, "paste", true));
    // A set, whose markers' pixels a replay (which never turns) keeps as
    // the set was made.
    ASSERT_TRUE(P->eventLayersetCreate(1, LM_STD, "set", true));
    // The pixels of the two markers are kept apart from the hash and in list order from the bottom
    // up, so that a difference can be traced to one marker.
    std::vector<std::vector<uint32_t>> markers;
    for (int32_t i = 0; i < P->getLayerCount(); ++i)
        if (L(*P, i).FLayerType == ltSetBegin || L(*P, i).FLayerType == ltSetEnd)
            markers.push_back(pixelsOf(*L(*P, i).imageTC));
    ASSERT_EQ(markers.size(), 2u);
    // Taken after the paste and the new set, so both steps lie beneath the turns in the history
    // and can be undone at the end.
    const uint64_t before = documentHash(*P);

    for (bool cw : {true, false}) {
        ASSERT_TRUE(P->EventEditRotate(nullptr, cw, true));
        ASSERT_TRUE(undoOnce(*P).ok);
        EXPECT_EQ(documentHash(*P), before) << (cw ? "clockwise" : "anticlockwise");
        // Counts through the saved markers in the same bottom-up order in which they were
        // collected, so the n-th marker is compared with the n-th saved one.
        size_t k = 0;
        for (int32_t i = 0; i < P->getLayerCount(); ++i)
            if (L(*P, i).FLayerType == ltSetBegin || L(*P, i).FLayerType == ltSetEnd) {
                EXPECT_EQ(pixelsOf(*L(*P, i).imageTC), markers[k++]) << "marker " << i;
            }
        // The turn waits for redo; drop it so the next round starts alike.
        ASSERT_TRUE(redoOnce(*P).ok);
        // A second round trip: the turn is redone and undone once more. The next rotation is a new
        // step and drops the one that waits for redo.
        ASSERT_TRUE(undoOnce(*P).ok);
    }
    // The set and the paste still undo, the paste with the pasted mask.
    ASSERT_TRUE(undoOnce(*P).ok);
    // The undo before this one took back the set, and this one takes back the paste. It works only
    // if the turns and their undos kept the pasted mask as the same object, since the step
    // recognises it by that.
    ASSERT_TRUE(undoOnce(*P).ok) << "the pasted mask is still known to its step";
    EXPECT_EQ(P->masks()->getMaskCount(), masksBefore);
    EXPECT_TRUE(ui.ui.warnings.empty());
}

TEST_F(PaperUndo, AMarkerReachingPastThePaperTurnsAndTurnsBackAsItWas) {
    // A canvas resize that keeps what lies outside grows a set's markers
    // past the paper; a turn and its undo must give them back as they were,
    // since a replay never turns.
    auto P = makeDocument();
    P->disposeUndoAll();
    ASSERT_TRUE(P->eventLayersetCreate(1, LM_STD, "set", true));
    // A copy of the size before the resize, from which the new one is worked out: 40 by 36 becomes
    // 45 by 18. The height is halved so that the markers reach well past the new paper.
    const sSize paper = P->paperSize();
    ASSERT_TRUE(P->eventEditResize2(nullptr, paper.x + 5, paper.y / 2, 8, 0, true));
    struct SMarker {
        sSize size;
        TPoint at;
    };
    // Collects the markers anew at each call. Pointers kept from before would not do, since a turn
    // or its undo may put other objects in their place.
    auto markers = [&] {
        std::vector<SMarker> m;
        for (int32_t i = 0; i < P->getLayerCount(); ++i)
            if (const CLayerData& l = L(*P, i); l.FLayerType == ltSetBegin || l.FLayerType == ltSetEnd)
                m.push_back({l.imageTC->imageSize, l.viewPos});
        return m;
    };
    const std::vector<SMarker> before = markers();
    ASSERT_EQ(before.size(), 2u);
    ASSERT_GT(before[0].size.y, P->paperSize().y) << "the fixture needs a marker past the paper";
    const uint64_t hash = documentHash(*P);
    for (bool cw : {true, false}) {
        ASSERT_TRUE(P->EventEditRotate(nullptr, cw, true));
        for (const SMarker& m : markers()) {
            // Both markers are compared with the first one's size, with width and height
            // exchanged. This relies on the two markers of a set having the same size before the
            // turn.
            EXPECT_EQ(m.size.x, before[0].size.y) << "a turned marker keeps its own extent";
            EXPECT_EQ(m.size.y, before[0].size.x);
        }
        ASSERT_TRUE(undoOnce(*P).ok);
        const std::vector<SMarker> after = markers();
        // Checked before the loop, which indexes both lists with the same k.
        ASSERT_EQ(after.size(), before.size());
        for (size_t k = 0; k < before.size(); ++k) {
            EXPECT_EQ(after[k].size.x, before[k].size.x) << (cw ? "clockwise" : "anticlockwise");
            EXPECT_EQ(after[k].size.y, before[k].size.y) << (cw ? "clockwise" : "anticlockwise");
            EXPECT_EQ(after[k].at.x, before[k].at.x) << (cw ? "clockwise" : "anticlockwise");
            EXPECT_EQ(after[k].at.y, before[k].at.y) << (cw ? "clockwise" : "anticlockwise");
        }
        EXPECT_EQ(documentHash(*P), hash) << (cw ? "clockwise" : "anticlockwise");
        // The step is redone and undone again, so the next direction starts from a state that has
        // been through the history twice.
        ASSERT_TRUE(redoOnce(*P).ok);
        ASSERT_TRUE(undoOnce(*P).ok);
    }
}

TEST_F(PaperUndo, OneMarkerOfASetIsNeverDeletedAlone) {
    auto P = makeDocument();
    P->disposeUndoAll();
    ASSERT_TRUE(P->eventLayersetCreate(1, LM_STD, "set", true));
    const uint64_t before = documentHash(*P);
    const int32_t undoBefore = P->undoMngr()->getUndoCnt();
    for (int32_t i = 0; i < P->getLayerCount(); ++i) {
        const eLayerType t = L(*P, i).FLayerType;
        if (t != ltSetBegin && t != ltSetEnd) continue;
        // The deletion must be refused with and without a history entry, and the document has to
        // be the same after each attempt. A marker left alone would have no partner to pair with.
        for (bool undo : {true, false}) {
            EXPECT_FALSE(P->EventLayerDelete(nullptr, i, undo)) << "marker " << i;
            EXPECT_EQ(documentHash(*P), before);
        }
    }
    EXPECT_EQ(P->undoMngr()->getUndoCnt(), undoBefore);
}

TEST_F(PaperUndo, AMarkerMovedByItsPropertiesKeepsItsPartner) {
    // The move hands the marker over to a copy; its partner must follow,
    // whether the old marker waits in the history or is freed at once, and
    // undo and redo exchange them with the pairing.
    for (bool undo : {true, false}) {
        SCOPED_TRACE(undo);
        auto P = makeDocument();
        P->disposeUndoAll();
        ASSERT_TRUE(P->eventLayersetCreate(1, LM_STD, "set", true));
        // The search stops at the first begin marker, and -1 stands for none found. The test ends
        // at the check below if there is none, before the index is used.
        int32_t marker = -1;
        for (int32_t i = 0; i < P->getLayerCount() && marker < 0; ++i)
            if (L(*P, i).FLayerType == ltSetBegin) marker = i;
        ASSERT_GE(marker, 0);
        const int32_t pair = P->layers().getPairIndex(marker);
        ASSERT_GE(pair, 0);
        // The pairing is checked from both ends, because each marker finds the other on its own
        // and one of the two could still point to the old object. The visibility shows whether
        // freeing the old marker reached over to the partner.
        const auto paired = [&] {
            EXPECT_EQ(P->layers().getPairIndex(marker), pair);
            EXPECT_EQ(P->layers().getPairIndex(pair), marker);
            EXPECT_TRUE(L(*P, pair).Visible()) << "freeing the old marker hid its partner";
            EXPECT_TRUE(L(*P, marker).Visible());
        };
        // LOV_POSITION names the position as the one thing to change. The other members stay zero,
        // apart from the title, which is filled with the present one.
        TLayerOptionValue v{};
        v.Name = L(*P, marker).title;
        v.X = int16_t(L(*P, marker).viewPos.x + 3);
        v.Y = int16_t(L(*P, marker).viewPos.y - 2);
        ASSERT_TRUE(P->eventLayerProperty(marker, v, LOV_POSITION, undo));
        if (undo) {
            ASSERT_TRUE(undoOnce(*P).ok);
            paired();
            ASSERT_TRUE(redoOnce(*P).ok);
            paired();
        }
        // This frees the old marker if it was still waiting in the history. Its end must not touch
        // the partner, which by now belongs to the new marker, so the pairing is checked once more
        // afterwards.
        P->disposeUndoAll();
        paired();
    }
}

TEST_F(PaperUndo, AStepThatShiftsTheLayersLeavesNoOtherLayersPixelsInTheFlow) {
    // The flow holds the active layer's pixels for the next stroke; an undo
    // that takes layers out moves another layer to the flow's index, whose
    // pixels the flow must then hold (or nothing at all). Every place of a
    // new set and every layer bound to the flow before its creation is
    // undone, in a document that holds a set already.
    const auto flowMatches = [](TPaper& P, TFlowImage& flow) -> std::string {
        // An empty text means that nothing contradicts the flow. That includes a flow which does
        // not hold an active layer's pixels at all, and one whose index names no layer with an
        // image.
        if (flow.m_imageType != fitActiveLayer) return {};
        const CLayerData* l = P.getLayerData(flow.m_layerIdx);
        if (!l || !l->imageTC) return {};
        // The flow's image and the layer may differ in size, so the comparison covers the part
        // they have in common.
        const int32_t w = std::min(l->imageTC->imageSize.x, flow.m_image->m_dwWidth);
        const int32_t h = std::min(l->imageTC->imageSize.y, flow.m_image->m_dwHeight);
        for (int32_t y = 0; y < h; ++y)
            for (int32_t x = 0; x < w; ++x)
                if (flow.m_image->pixelAt(x, y)->all != l->imageTC->getColor(x, y))
                    return "the flow differs from layer " + std::to_string(flow.m_layerIdx);
        return {};
    };
    const auto makeDoc = [] {
        auto P = makeDocument();
        // The first set is made without a history entry and the history is emptied, so the undo in
        // the loops can take back nothing but the second set.
        EXPECT_TRUE(P->eventLayersetCreate(1, LM_STD, "first", false));
        P->disposeUndoAll();
        return P;
    };
    const int32_t count = makeDoc()->getLayerCount();
    // The place also takes the value count, which puts the set on top. The second loop goes up to
    // count + 1, since the new set adds two layers. With the five layers of this document that
    // makes 6 places times 7 bound layers.
    for (int32_t place = 0; place <= count; ++place)
        for (int32_t bound = 0; bound < count + 2; ++bound) {
            auto P = makeDoc();
            TFlowImage& flow = *P->getActiveFlow();
            // A place where no set can be made is passed over, since there is then no step to
            // undo.
            if (!P->eventLayersetCreate(place, LM_STD, "second", true)) continue;
            if (bound >= P->getLayerCount()) continue;
            // Binds the flow to the chosen layer after the set was made, so it holds that layer's
            // pixels under an index that the undo may give to another layer.
            P->EventLayerActive(&flow, bound);
            // Built by hand because undoOnce passes no flow, and without one the step could not
            // bring it up to date.
            SStepResult r{false, {}, 0, P->ActiveLayer()};
            ASSERT_TRUE(P->eventLayerUndo(&flow, r.index, r.rect, r.update));
            EXPECT_EQ(flowMatches(*P, flow), "") << "set at " << place << ", layer " << bound << " bound";
        }
}
