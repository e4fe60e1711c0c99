// The document's packet writers: each call of a document operation turned
// into the recorder's operation for its packet.
#include <array>
#include <cstring>

#include "document/Layer.h"
#include "document/Paper.h"
#include "document/layerEvents.h"
#include "document/qsiFile.h"
#include "events/evntMngr.h"
#include "events/evntRecord.h"
#include "events/statusRec.h"
#include "image/TrueCnvs.h"
#include "image/channel.h"
#include "platform/Bytes.h"
#include "platform/TextConv.h"

namespace {

// The two corners of a figure; a figure without them is written at 0, 0.
void corners(std::span<const sFPos> points, SEvPoint& p0, SEvPoint& p1) {
    // A figure with a single point keeps it as the first corner, and points after the second are
    // ignored. Coordinates are rounded half to even, so 2.5 becomes 2 and 3.5 becomes 4.
    p0 = points.size() > 0 ? evPointOf(points[0].x, points[0].y) : SEvPoint{0, 0};
    p1 = points.size() > 1 ? evPointOf(points[1].x, points[1].y) : SEvPoint{0, 0};
}

// Each point is rounded by itself; order and count stay as given, and an empty figure gives an
// empty list.
std::vector<SEvPoint> pointsOf(std::span<const sFPos> points) {
    std::vector<SEvPoint> out;
    out.reserve(points.size());
    for (const sFPos& p : points) out.push_back(evPointOf(p.x, p.y));
    return out;
}

// A value missing from a short list reads as 0 instead of failing. Operations with a list of
// variable length therefore compare its size with their count themselves.
int32_t at(std::span<const int32_t> v, size_t i) {
    return i < v.size() ? v[i] : 0;
}

// Paper operations that carry only plain values come as 200 + code, layer
// group operations as 500 + code, layer set operations as 700 + code.
constexpr int32_t kPaperBase = 200;
// The offsets keep equal codes of different families apart: 10 is a layer command, 210 a paper
// operation and 510 a group move.
constexpr int32_t kGroupBase = 500;
constexpr int32_t kLayersetBase = 700;

bool groupOp(CEventMngr& rec, int32_t code, std::span<const int32_t> v) {
    // The moves: layer, mask, offset, count, then the layer count (with
    // the mask count in its high half when the selection moves along).
    if (code == 9 || code == 10)
        return rec.pushEventGroupMovePos(code, at(v, 0), at(v, 1), at(v, 2), at(v, 3), at(v, 4), at(v, 5));
    // Every other code goes on unchecked, since pushEventGroupData2 refuses those it does not
    // list.
    return rec.pushEventGroupData2(code, at(v, 0), at(v, 1), at(v, 2), at(v, 3));
}

bool paperOp(CEventMngr& rec, int32_t code, std::span<const int32_t> v) {
    // Codes 10 and 13 take four values and 24 to 27 take two. Any other code is passed on alone,
    // and values that came with it are dropped.
    switch (code) {
    case 10:
    case 13:
        return rec.pushEventGlobalData2(code, at(v, 0), at(v, 1), at(v, 2), at(v, 3));
    case 24:
    case 25:
    case 26:
    case 27:
        return rec.pushEventGlobalVis(at(v, 0), at(v, 1), code);
    default:
        return rec.pushEventGlobalCmd(code);
    }
}

bool layersetOp(CEventMngr& rec, int32_t code, std::span<const int32_t> v, const std::string& name) {
    // Only 1 and 16 use the name. Unlike the group and paper helpers, this one refuses an unknown
    // code itself.
    switch (code) {
    case 1:
        return rec.pushEventLayersetCreate(at(v, 0), at(v, 1), name);
    case 2:
        return rec.pushEventLayersetInsert(at(v, 0), at(v, 1));
    case 3:
        return rec.pushEventLayersetDelete(at(v, 0));
    case 4:
        return rec.pushEventLayersetMerge(at(v, 0), at(v, 1));
    case 5:
        return rec.pushEventLayersetDuplicate(at(v, 0), at(v, 1));
    case 16: {
        // Position, blend mode, the layer count, then the layers.
        const int32_t k = at(v, 2);
        // The list must hold exactly the three leading values and the layers: two layers mean five
        // values. A list too short to hold the count reads it as 0 and fails on the size. The sign
        // is tested before the cast, which would turn a negative count into a huge one.
        if (k < 0 || v.size() != size_t(k) + 3) return false;
        return rec.pushEventLayersetCreateFromLayers(at(v, 0), at(v, 1), v.subspan(3), name);
    }
    default:
        evDebugTrace("layer set packet without a writer");
        return false;
    }
}

} // namespace

bool CPaperEventRecorder::pushEventCreatePaperEx(CEventMngr& rec, int32_t pw, int32_t ph, int32_t lw,
                                                 int32_t lh, int32_t dpi, bool ctp, bool ltp,
                                                 int32_t rulerVersion) {
    // The argument order differs from this method's: ltp goes before ctp, and the resolution
    // before the layer size. Swapping the two switches would still compile.
    return rec.pushEventCreatePaperEx(pw, ph, rulerVersion, ltp, ctp, dpi, lw, lh);
}

bool CPaperEventRecorder::pushEventBegin(CEventMngr& rec) {
    return rec.pushEventBegin();
}

bool CPaperEventRecorder::pushEventPaperColor(CEventMngr& rec, uint32_t color) {
    return rec.pushEventPaperColor(color);
}

bool CPaperEventRecorder::pushEventLayerTrans(CEventMngr& rec, int32_t index, int32_t opacity) {
    return rec.pushEventLayerTrans(index, opacity);
}

bool CPaperEventRecorder::pushEventLayerGroup(CEventMngr& rec, bool in, int32_t index, int32_t layerCount,
                                              std::span<const uint8_t> before,
                                              std::span<const uint8_t> after) {
    // The layer count is not passed on; it serves only to check that there is one "before" flag
    // per layer. The index and the direction change places in the call.
    if (layerCount < 0 || before.size() != size_t(layerCount)) return false;
    return rec.pushEventGroupIn(index, in, before, after);
}

bool CPaperEventRecorder::pushEventStrokeBegin(CEventMngr& rec, float x, float y, float p) {
    // Stroke points go on as floats, with the pressure argument p; the rounding done for figure
    // corners does not happen here.
    return rec.pushEventStrokeBegin(x, y, p);
}

bool CPaperEventRecorder::pushEventStrokeAdd(CEventMngr& rec, float x, float y, float p) {
    return rec.pushEventStrokeAdd(x, y, p);
}

bool CPaperEventRecorder::pushEventStrokeEnd(CEventMngr& rec) {
    return rec.pushEventStrokeEnd();
}

bool CPaperEventRecorder::cancelEventStroke(CEventMngr& rec) {
    return rec.cancelEventStroke();
}

bool CPaperEventRecorder::pushEventLayerCmd(CEventMngr& rec, int32_t index, int32_t index2, int32_t cmd) {
    return rec.pushEventLayerCmd(index, index2, cmd);
}

bool CPaperEventRecorder::pushEventLayersCmd(CEventMngr& rec, int32_t code, int32_t active, int32_t value,
                                             std::span<const int32_t> indices) {
    // The value goes before the active layer here, the reverse of this method's own order. Both
    // are plain integers, so the compiler would not notice a swap.
    return rec.pushEventLayersCmd(code, value, active, indices);
}

bool CPaperEventRecorder::pushEventLayerValue(CEventMngr& rec, int32_t code, int32_t layer, int32_t value) {
    // Code 16 has a writer of its own. For the others the value takes the place of the second
    // index of a layer command.
    if (code == 16) return rec.pushEventLayerMode(layer, value);
    return rec.pushEventLayerCmd(layer, value, code);
}

bool CPaperEventRecorder::pushEventMask(CEventMngr& rec, int32_t code, int32_t layer, int32_t mask, int32_t a,
                                        int32_t b) {
    // These codes are recorded with layer and mask alone, and a and b are dropped. All other codes
    // carry both values.
    if ((code >= 0 && code <= 6) || code == 11 || code == 20 || code == 21)
        return rec.pushEventSelectCmd(layer, mask, code);
    return rec.pushEventSelectCmdData2(layer, mask, code, a, b);
}

bool CPaperEventRecorder::pushEventMaskName(CEventMngr& rec, int32_t, int32_t mask,
                                            const std::string& title) {
    // The layer argument is not used; the name is recorded with the mask index only.
    return rec.pushEventSelectName(mask, title);
}

bool CPaperEventRecorder::pushEventSelectFigure(CEventMngr& rec, int32_t code, int32_t layer, int32_t mask,
                                                uint8_t addType, std::span<const sFPos> points,
                                                bool antiAlias) {
    // Code 28 is the polygon and keeps all its points. The other figures are reduced to two
    // corners.
    if (code == 28) return rec.pushEventSelectPoly(layer, mask, addType, antiAlias ? 1 : 0, pointsOf(points));
    SEvPoint p0, p1;
    corners(points, p0, p1);
    return rec.pushEventSelectDrawCmd(layer, mask, code, addType, p0, p1, antiAlias ? 1 : 0);
}

bool CPaperEventRecorder::pushEventFill(CEventMngr& rec, int32_t code, int32_t layer, uint32_t color,
                                        std::span<const sFPos> points, bool antiAlias) {
    // Three forms share this method. Code 11 hands on the polygon points without the colour, 10
    // takes colour, corners and the anti-alias switch, and the rest take colour and corners while
    // the switch is dropped.
    if (code == 11) return rec.pushEventFillPoly(layer, antiAlias ? 1 : 0, pointsOf(points));
    SEvPoint p0, p1;
    corners(points, p0, p1);
    if (code == 10) return rec.pushEventFillCmd(layer, color, code, uint8_t(antiAlias ? 1 : 0), p0, p1);
    return rec.pushEventFillCmd(layer, color, code, p0, p1);
}

bool CPaperEventRecorder::pushEventFloodFill(CEventMngr& rec, int32_t code, int32_t layer, const sPos& start,
                                             int32_t target, int32_t limit, bool antiAlias, int32_t addType) {
    // The start is already in whole numbers and needs no rounding. Target, limit and add type are
    // cut to 8 bits, so a limit of 255 is kept while 256 would become 0.
    return rec.pushEventFillCmd(layer, SEvPoint{start.x, start.y}, code, uint8_t(target), uint8_t(limit),
                                uint8_t(antiAlias ? 1 : 0), uint8_t(addType));
}

bool CPaperEventRecorder::pushEventLayerOp(CEventMngr& rec, int32_t code, std::span<const int32_t> v,
                                           const std::string& name) {
    // The highest base must be tested first because each test is only a lower bound. 716 is layer
    // set code 16; tested against the paper base first, it would be taken for paper code 516.
    if (code >= kLayersetBase) return layersetOp(rec, code - kLayersetBase, v, name);
    if (code >= kGroupBase) return groupOp(rec, code - kGroupBase, v);
    if (code >= kPaperBase) return paperOp(rec, code - kPaperBase, v);
    switch (code) {
    case 0:
        return rec.pushEventLayerCreate(at(v, 0), at(v, 1), at(v, 2), at(v, 3), at(v, 4), at(v, 5) != 0);
    case 14:
        // The values are not taken in list order: the switch is the seventh value, and the sixth
        // follows it as an unsigned number.
        return rec.pushEventLayerCreateEx(at(v, 0), at(v, 1), at(v, 2), at(v, 3), at(v, 4), at(v, 6) != 0,
                                          uint32_t(at(v, 5)), name);
    case 10:
    case 85:
        return rec.pushEventLayerCmdEx(at(v, 0), at(v, 1), code, at(v, 2), at(v, 3));
    case 20: {
        // -1 toggled the lock; the layer holds the result by now.
        bool lock = at(v, 1) > 0;
        // The packet states the resulting lock, not the toggle, so a replay does not depend on the
        // lock's earlier state. Explicit values skip the lookup: 1 locks and 0 unlocks.
        if (at(v, 1) == -1) {
            const CLayerData* l = rec.ownerPaper ? rec.ownerPaper->getLayerData(at(v, 0)) : nullptr;
            if (!l) return false;
            lock = l->MaskProtected();
        }
        return rec.pushEventLayerMaskProtected(at(v, 0), lock);
    }
    case 26:
        return rec.pushEventLayerName(at(v, 0), name);
    case 6:
    case 66: // layer, offset
        // The 0 fills the mask argument, which the records of 6 and 66 do not carry.
        return rec.pushEventLayerMove(code, at(v, 0), 0, at(v, 1), at(v, 2));
    case 7: // layer, move state, offset, attribute mode
        // The list order differs from the argument order: the values 3, 1, 10, -4, 2 mean layer 3,
        // offset 10, -4, first switch 1 and second switch 2.
        return rec.pushEventLayerMove(code, at(v, 0), 0, at(v, 2), at(v, 3), at(v, 1), at(v, 4));
    case 73: // layer, offset, with the selection
        return rec.pushEventLayerMove(code, at(v, 0), 0, at(v, 1), at(v, 2), at(v, 3));
    case 12:
    case 67: // layer, mask, offset
        return rec.pushEventLayerMove(code, at(v, 0), at(v, 1), at(v, 2), at(v, 3));
    case 13: // layer, mask, move state, offset
        // The state stands before the offset in the list but after it in the call: 2, 0, 1, 5, 6
        // moves mask 0 of layer 2 by 5, 6 with state 1.
        return rec.pushEventLayerMove(code, at(v, 0), at(v, 1), at(v, 3), at(v, 4), at(v, 2));
    case 64:
    case 65:
        return rec.pushEventLayerLink(code, at(v, 0), at(v, 1));
    case 18:
        return rec.pushEventLayerVisible(at(v, 0), at(v, 1) != 0);
    case 52:
    case 53:
        // The code itself is the switch: 52 turns clipping on and 53 turns it off, so only the
        // layer is read from the list.
        return rec.pushEventLayerClipping(at(v, 0), code == 52);
    case 54:
    case 55:
    case 86:
        return rec.pushEventLayerClippingGroupData(code, at(v, 0), at(v, 1), at(v, 2), at(v, 3));
    case 21: // layer, switch, density, random state
        // Density and random state change places here, as the writer takes the random state first.
        return rec.pushEventLayerDither(at(v, 0), at(v, 1) != 0, uint32_t(at(v, 3)), at(v, 2));
    case 81: {
        // Visible, the layer count, then one flag per layer.
        const int32_t k = at(v, 1);
        // As with the layer sets, the size must match exactly: three layers mean five values.
        if (k < 0 || v.size() != size_t(k) + 2) return false;
        std::vector<uint8_t> flags(static_cast<size_t>(k));
        // Any nonzero value becomes 1. A plain cast to 8 bits would turn 256 into 0 and hide the
        // layer.
        for (int32_t i = 0; i < k; ++i) flags[size_t(i)] = v[size_t(i) + 2] ? 1 : 0;
        return rec.pushEventLayersVisible(at(v, 0), flags);
    }
    case 160: {
        // The values are narrowed to the widths of the record. The position stays signed, so -5
        // survives, but it must fit 16 bits.
        SEvLayerProperties r{};
        r.idx = uint16_t(at(v, 0));
        r.x = int16_t(at(v, 1));
        r.y = int16_t(at(v, 2));
        r.crop = uint8_t(at(v, 3));
        r.layerMode = uint8_t(at(v, 4));
        r.opaque = uint8_t(at(v, 5));
        r.sheetColor = uint8_t(at(v, 6));
        r.customSheetColor = uint32_t(at(v, 7));
        r.dither = uint8_t(at(v, 8));
        r.ditherDensity = uint8_t(at(v, 9));
        // Only the name bit is kept, reduced to 1 or 0; the other option bits do not reach the
        // record. The name itself is handed on either way.
        r.flags = (uint32_t(at(v, 10)) & LOV_NAME) ? 1 : 0;
        return rec.pushEventLayerProperties(r, name);
    }
    default:
        // The single-layer commands with two indexes (delete, copy, insert,
        // merges); the writer refuses any other code.
        return rec.pushEventLayerCmd(at(v, 0), at(v, 1), code);
    }
}

void evLayerHeaderBytes(const SQlyHeader& hdr, int32_t index, uint8_t out[72]) {
    // Callers pass an uninitialised buffer, and bytes 8 to 23, 40 to 58 and 60 to 71 are not set
    // below. Without the clearing, stack contents would get into the packet.
    std::memset(out, 0, 72);
    putLE32(out + 0, uint32_t(index));
    // The two low bits are rebuilt from the separate fields, which win over the stored flags:
    // flags of 7 on a visible layer without the transparency lock become 4, then 5.
    uint16_t flags = uint16_t(hdr.flags & ~3u);
    if (hdr.visible) flags |= 1;
    if (hdr.lockTransparent) flags |= 2;
    putLE16(out + 4, flags);
    out[6] = hdr.layerMode;
    out[7] = hdr.opacity;
    putLE32(out + 24, uint32_t(hdr.imageSize.x));
    putLE32(out + 28, uint32_t(hdr.imageSize.y));
    putLE32(out + 32, uint32_t(hdr.viewPos.x));
    putLE32(out + 36, uint32_t(hdr.viewPos.y));
    out[59] = hdr.layerType;
}

bool CPaperEventRecorder::pushEventLayerImage(CEventMngr& rec, int32_t code, int32_t index, const TMTC& image,
                                              const SQlyHeader* hdr, const std::string& name) {
    uint8_t header[72];
    // The buffer is filled only when a header is given. Otherwise the recorder gets a null pointer
    // and never the unfilled bytes.
    if (hdr) evLayerHeaderBytes(*hdr, index, header);
    return rec.pushEventImage(index, image, code, name, hdr ? header : nullptr);
}

bool CPaperEventRecorder::pushEventPasteMask(CEventMngr& rec, int32_t, int32_t index, const TChannel& ch,
                                             const TPoint& pos, const std::string& title) {
    // A pasted mask is recorded under the fixed code 33 with its index, position and title; the
    // active layer is not used.
    return rec.pushEventAlphaPaste(index, 33, title, SEvPoint{pos.x, pos.y}, false, ch);
}

bool CPaperEventRecorder::pushEventSelectAlpha(CEventMngr& rec, int32_t code, int32_t layer, uint8_t addType,
                                               const TChannel& alpha) {
    // Other codes are refused even while not recording. The arguments that this operation has no
    // values for are passed as zeros.
    if (code != 17) return false;
    return rec.pushEventAlpha(layer, 0, code, addType, 0, 0, 0, SEvPoint{0, 0}, alpha);
}

bool CPaperEventRecorder::pushEventPasteTextLayer(CEventMngr& rec, const SQlyHeader& hdr,
                                                  const SBlkTextData& text, const TFontList& list,
                                                  const std::string& name) {
    if (rec.curStatus != esRecording) return true;
    // The pasted layer stands above the active one, which it becomes once
    // it is recorded.
    const int32_t index = rec.ownerPaper ? rec.ownerPaper->ActiveLayer() + 1 : 0;
    // With layer 2 active the header names index 3. Recording after the paste had moved the active
    // layer would name one too high.
    uint8_t header[72];
    evLayerHeaderBytes(hdr, index, header);
    uint8_t textHeader[40];
    // These seven words fill bytes 0 to 27, and the four fields after them end at byte 40, so the
    // buffer needs no clearing. The box is stored as position and size here, while
    // pushEventLayerDrawText writes its edges.
    const uint32_t words[7] = {uint32_t(text.pos.x),
                               uint32_t(text.pos.y),
                               uint32_t(text.box.x),
                               uint32_t(text.box.y),
                               uint32_t(text.box.w),
                               uint32_t(text.box.h),
                               text.count};
    for (int i = 0; i < 7; ++i) putLE32(textHeader + 4 * i, words[i]);
    putLE16(textHeader + 28, text.align);
    putLE16(textHeader + 30, text.vert);
    putLE32(textHeader + 32, text.ver);
    putLE32(textHeader + 36, text.textLength);
    std::vector<SEvStyledChar> chars;
    std::vector<uint8_t> letters;
    // One pass builds two lists: the styled characters to be staged, and their letters as UTF-16LE
    // for a possible title. The low byte goes first, so 0x4E2D is stored as 2D, 4E.
    for (int32_t i = 0; i < list.Count(); ++i) {
        const TEditTextData& c = *list.getTextData(i);
        chars.push_back(styledCharOf(c));
        letters.push_back(uint8_t(c.FCharacter));
        letters.push_back(uint8_t(c.FCharacter >> 8));
    }
    // A layer without a title is named by its text.
    const std::string title = name.empty() ? utf16leToUtf8(letters.data(), letters.size()) : name;
    return rec.pushEventLayerPasteTextLayer(header, textHeader, chars, title);
}

bool CPaperEventRecorder::pushEventLayerDrawText(CEventMngr& rec, int32_t idx, int32_t w, int32_t h,
                                                 const sPos& pos, const sBox& box, const TFontList& list,
                                                 bool newLayer, bool targetMask) {
    if (rec.curStatus != esRecording) return true;
    // The limit is checked before any record goes out, so a text that is too long leaves nothing
    // half written.
    if (list.Count() > 0xFFFF) return false;
    // The order matters: a new layer is created before the attributes that refer to its index,
    // then come the characters, and the draw packet last.
    if (newLayer && !rec.writeCreateTextLayer(idx, w, h)) return false;
    if (!rec.writeFontAttr2(idx, list.Count(), targetMask, list.FVert, uint8_t(list.FAlign))) return false;
    for (int32_t i = 0; i < list.Count(); ++i)
        if (!rec.writeFontText2(styledCharOf(*list.getTextData(i)), EVS_FONT_TEXT2)) return false;
    SEvDrawText r{};
    r.pos = {pos.x, pos.y};
    // The record holds edges, not a size: a box at x = 10 with width 30 is written with a right
    // edge of 40.
    r.box = {box.x, box.y, box.x + box.w, box.y + box.h};
    // No status set is stated here. The layer index went out with the font attributes, and the
    // code tells whether the mask is the target.
    return evRecordEvent(rec, TEvStatusSet::none, EVG_LAYER, targetMask ? 71 : 68, &r, sizeof r);
}

bool CPaperEventRecorder::pushEventLayerMoveText(CEventMngr& rec, int32_t idx, int32_t dx, int32_t dy) {
    if (rec.curStatus != esRecording) return true;
    // The offset keeps its sign, and the layer index is in the record itself, so no target has to
    // be stated first.
    SEvMoveText r{};
    r.idx = uint16_t(idx);
    r.dx = dx;
    r.dy = dy;
    return evRecordEvent(rec, TEvStatusSet::none, EVG_LAYER, 69, &r, sizeof r);
}

bool CPaperEventRecorder::pushEventLayerRasterizeText(CEventMngr& rec, int32_t idx) {
    if (rec.curStatus != esRecording) return true;
    // The packet carries the layer's attributes as they stand at this call, so when it is called
    // decides what is recorded. A missing layer fails only while recording.
    const CLayerData* l = rec.ownerPaper ? rec.ownerPaper->getLayerData(idx) : nullptr;
    if (!l) return false;
    const SEvLayerAttrEx r = makeLayerAttrExRec(*l);
    return evRecordEvent(rec, TEvStatusSet::basic, EVG_LAYER, 70, &r, sizeof r);
}

bool CPaperEventRecorder::pushEventPasteRuler(CEventMngr& rec, int32_t index, const TRulerData& ruler) {
    // Pasting uses the general ruler writer under code 8, with both extra values zero.
    return rec.pushEventRuler(index, ruler, 0, 0, 8);
}
