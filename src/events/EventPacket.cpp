/*
 * Turns a packet's group and code into the number of payload bytes that follow its header, and
 * steps through a byte span with that number. The group picks a switch, the switch picks by code a
 * rule made of a fixed base and up to two counted runs, and evaluating the rule reads the counts
 * out of the payload itself. The rules hold no state and depend on group and code alone; the
 * walker keeps only its position and a failure flag. A negative length means that no usable length
 * could be found, and the walker then stops for good, because without a length it cannot tell
 * where the next packet starts.
 */
#include "events/EventPacket.h"

#include <cstddef>
#include <cstring>

#include "platform/Bytes.h"

namespace {

// Sets valid explicitly even for length 0, so a packet without payload stays distinct from an
// unknown one: the first gives 0, the second -1.
SEvLenRule fixedLen(int32_t len) {
    SEvLenRule r;
    r.valid = true;
    r.base = len;
    return r;
}

// A packet whose payload is exactly record R.
template <class R> SEvLenRule fixedOf() {
    // sizeof counts padding too, so a record's memory layout must equal its layout in the stream.
    // Adding a field to R or changing its packing shifts the start of each packet that follows.
    return fixedLen(int32_t(sizeof(R)));
}

// A payload of record R followed by a variable part of one or two counted runs.
template <class R> SEvLenRule varOf(SEvLenTerm a) {
    // The base already holds the whole record with its count fields. A count therefore covers only
    // what comes after the record, never the record itself.
    SEvLenRule r = fixedOf<R>();
    r.terms = 1;
    r.term[0] = a;
    return r;
}
// Both counts sit in the fixed record, so the second can be read without first skipping the first
// run. The order of a and b makes no difference to the sum.
template <class R> SEvLenRule varOf(SEvLenTerm a, SEvLenTerm b) {
    SEvLenRule r = varOf<R>(a);
    r.terms = 2;
    r.term[1] = b;
    return r;
}

// The count field `field` of record R, each counted unit taking `unit` bytes.
// Checked when compiled: the rules read only 2- and 4-byte counts.
consteval SEvLenTerm countTerm(size_t off, size_t width, size_t unit) {
    // The limits are those of the casts below: without them an offset above 65535 or a unit above
    // 255 would be cut down silently and give wrong lengths. A unit of 0 would make the count add
    // nothing. As the function is consteval, reaching the throw stops the build instead of raising
    // anything at run time.
    if ((width != 2 && width != 4) || off > UINT16_MAX || unit == 0 || unit > UINT8_MAX)
        throw "a count field is a 16- or 32-bit value inside the record";
    return {uint16_t(off), uint8_t(width), uint8_t(unit)};
}
// A macro because offsetof needs the field's name. The width follows the field's declared type, so
// changing a count from 16 to 32 bits in the record changes the rule with it.
#define EV_COUNT(R, field, unit) countTerm(offsetof(R, field), sizeof(R::field), unit)

// Units of the variable parts.
constexpr size_t kByte = 1;
// The units are taken from the element types, so these lengths change whenever SEvPoint changes
// size.
constexpr size_t kPoint = sizeof(SEvPoint);
constexpr size_t kLayerIdx = sizeof(uint16_t);

// Returned for each code a switch doesn't list. Guessing a length instead would make a reader take
// payload bytes for the next header.
constexpr SEvLenRule kInvalid{};

SEvLenRule statusRule(uint8_t code) {
    switch (code) {
    case EVS_APP_STAT:
        return fixedOf<SEvAppStat>();
    case EVS_PAPER_STAT:
        return fixedOf<SEvPaperStat>();
    case EVS_PAPER_COLOR:
        return fixedOf<SEvPaperColor>();
    case EVS_BG_COLOR:
        return fixedOf<SEvBgColor>();
    case EVS_GRAD_POS:
        return fixedOf<SEvGradPos>();
    case EVS_GRAD_TYPE:
        return fixedOf<SEvGradType>();
    case EVS_TRGT_OBJ:
        return fixedOf<SEvTrgtObj>();
    case EVS_FLAGS:
        return fixedOf<SEvFlags>();
    case EVS_PEN_FLAGS:
        return fixedOf<SEvPenFlags>();
    case EVS_PEN_ATTR:
        return fixedOf<SEvPenAttr>();
    case EVS_PEN_SIZE:
        return fixedOf<SEvPenSize>();
    case EVS_PEN_EFFECT:
        return fixedOf<SEvPenEffect>();
    case EVS_FONT_ATTR_A:
        return fixedOf<SEvFontAttrA>();
    case EVS_FONT_TEXT:
        return varOf<SEvTextHead>(EV_COUNT(SEvTextHead, len, kByte));
    case EVS_FONT_ATTR:
        return fixedOf<SEvFontAttr>();
    case EVS_TEXT_LAYER:
        return fixedOf<SEvLayerCreate>();
    case EVS_TONE_OBJ:
        return varOf<SEvToneObjHead>(EV_COUNT(SEvToneObjHead, n, kByte));
    case EVS_TONE_ID:
        return fixedOf<SEvToneID>();
    case EVS_GRAD_GROUP:
        // Same record as EVS_GRAD_TYPE, but only here does slotlen count bytes that follow. There
        // the packet ends with the record, whatever the field holds.
        return varOf<SEvGradType>(EV_COUNT(SEvGradType, slotlen, kByte));
    case EVS_PEN4_SHAPE_IMG:
    case EVS_PEN5_SHAPE_IMG:
        return varOf<SEvPenShapeImgHead>(EV_COUNT(SEvPenShapeImgHead, n, kByte));
    case EVS_PEN4_SHAPE_ID:
    case EVS_PEN5_SHAPE_ID:
        return fixedOf<SEvPenShapeID>();
    case EVS_TEXT_DATA:
        return fixedOf<SEvTextData>();
    case EVS_FONT_TEXT2:
    case EVS_FONT_TEXT2_PASTE:
        return varOf<SEvFontText2Head>(EV_COUNT(SEvFontText2Head, n, kByte));
    case EVS_PEN4_MAP:
    case EVS_PEN5_MAP:
        return fixedOf<SEvPenMap>();
    case EVS_PEN4_COLOR:
    case EVS_PEN5_COLOR:
        return fixedOf<SEvPenColor>();
    case EVS_PEN4_PARAM:
    case EVS_PEN5_PARAM:
        return fixedOf<SEvPenParam>();
    case EVS_PEN4_ATTR:
    case EVS_PEN5_ATTR:
        return fixedOf<SEvPenAttr45>();
    case EVS_PEN4_RENDER_MODE:
    case EVS_PEN5_RENDER_MODE:
        return fixedOf<SEvPenRenderMode>();
    case EVS_PEN4_RENDER_PARAM:
    case EVS_PEN5_RENDER_PARAM:
        return fixedOf<SEvPenRenderParam>();
    case EVS_PEN4_RENDER_OPT:
    case EVS_PEN5_RENDER_OPT:
        return fixedOf<SEvPenRenderOpt>();
    // The PEN4 and PEN5 codes share one record everywhere else in this switch; the stroke
    // parameters have one each, so these two cases can't be merged like the others.
    case EVS_PEN4_STROKE_PARAM:
        return fixedOf<SEvPen4StrokeParam>();
    case EVS_PEN5_STROKE_PARAM:
        return fixedOf<SEvPen5StrokeParam>();
    case EVS_RULER_ATTR:
        return fixedOf<SEvRulerAttr>();
    case EVS_PASTE_LAYER:
        return varOf<SEvPasteLayerHead>(EV_COUNT(SEvPasteLayerHead, n, kByte));
    case EVS_STAGED_IMAGE0:
    case EVS_STAGED_IMAGE1:
        return varOf<SEvImageHead>(EV_COUNT(SEvImageHead, n, kByte));
    case EVS_COLOR_RANGE:
        return varOf<SEvColorRangeHead>(EV_COUNT(SEvColorRangeHead, n, kByte));
    default:
        return kInvalid;
    }
}

SEvLenRule paperRule(uint8_t code) {
    switch (code) {
    case 0:
        return fixedOf<SEvCreatePaperOld>();
    case 1:
        return fixedOf<SEvPaperColorCmd>();
    case 2:
    case 37:
        return fixedOf<SEvResize>();
    case 3:
    case 9:
    case 12:
    case 38:
    case 39:
        return fixedOf<SEvResolution>();
    case 4:
    case 5:
    case 7:
    case EVP_COMBINE_VISIBLE:
    case 16:
    case 17:
    case 18:
    case 19:
    case 32:
    case 33:
    case 34:
    case 35:
    case EVP_BEGIN:
    case EVP_END:
        // Commands that are complete with their header: the length is a valid 0, and the walker
        // moves on by the header alone.
        return fixedLen(0);
    case 6:
        return fixedOf<SEvCropOld>();
    case 8:
        return fixedOf<SEvCreatePaperEx>();
    case 10:
    case 13:
        return fixedOf<SEvIdxData2>();
    case 11:
        return fixedOf<SEvCropOld2>();
    case 24:
    case 25:
    case 26:
    case 27:
        return fixedOf<SEvIdxPair>();
    case 36:
        return fixedOf<SEvCropEx>();
    default:
        return kInvalid;
    }
}

SEvLenRule layerRule(uint8_t code) {
    switch (code) {
    case 0:
        return fixedOf<SEvLayerCreate>();
    case 11:
    case 14:
        return varOf<SEvLayerCreateEx>(EV_COUNT(SEvLayerCreateEx, nameLen, kByte));
    case 1:
    case 2:
    case 3:
    case 4:
    case 5:
    case 8:
    case 9:
    case 24:
    case 25:
    case 32:
    case 33:
    case 34:
    case 35:
    case 36:
    case 37:
    case 142:
    case 143:
    case 64:
    case 65:
        return fixedOf<SEvIdxPair>();
    case 6:
    case 66:
        return fixedOf<SEvLayerMove>();
    case 7:
    case 73:
        return fixedOf<SEvLayerMoveEx>();
    case 10:
    case 38:
    case 39:
    case 40:
    case 41:
    case 48:
    case 49:
    case 50:
    case 51:
    case 85:
    case 54:
    case 55:
    case 86:
        return fixedOf<SEvIdxData2>();
    case 12:
    case 13:
    case 67:
        return fixedOf<SEvLayerSelectMove>();
    case 96:
        return fixedOf<SEvLayerMoveSelectArea>();
    case 16:
    case 17:
    case 18:
    case 20:
    case 52:
    case 53:
        return fixedOf<SEvLayerAttr>();
    case 21:
    case 70:
        return fixedOf<SEvLayerAttrEx>();
    case 19:
    case 26:
        return varOf<SEvObjName>(EV_COUNT(SEvObjName, len, kByte));
    case 56:
    case 57:
        return fixedOf<SEvFreeTransformOld>();
    case 80:
        return varOf<SEvFreeTransform>(EV_COUNT(SEvFreeTransform, count, kPoint));
    case 131:
        // Points and layer indices are counted separately. With count 4 and listLen 3 the payload
        // is the record, four SEvPoint and 3 * 2 = 6 bytes of indices.
        return varOf<SEvLayersTransform>(EV_COUNT(SEvLayersTransform, count, kPoint),
                                         EV_COUNT(SEvLayersTransform, listLen, kLayerIdx));
    case 68:
    case 71:
        return fixedOf<SEvDrawText>();
    case 69:
        return fixedOf<SEvMoveText>();
    case 72:
        return varOf<SEvPasteTextLayer>(EV_COUNT(SEvPasteTextLayer, n, kByte));
    case 81:
        return varOf<SEvLayersVisible>(EV_COUNT(SEvLayersVisible, count, kByte));
    case 119:
        // Uses the record of the list commands below but carries no list: its count field is not
        // read for the length. It must stay out of the 112-118 range, or a count other than 0
        // would lengthen the packet.
        return fixedOf<SEvLayersCmd>();
    case 128:
    case 129:
    case 130:
        return varOf<SEvLayersMove>(EV_COUNT(SEvLayersMove, count, kLayerIdx));
    case 160:
        return varOf<SEvLayerProperties>(EV_COUNT(SEvLayerProperties, nameLen, kByte));
    default:
        // Reached only by codes without a case above, so 142 and 143, which lie between these
        // ranges, keep their index pair. The gaps 137, 139 and 141 stay invalid.
        if ((code >= 112 && code <= 118) || (code >= 132 && code <= 136) || code == 138 || code == 140 ||
            (code >= 144 && code <= 150))
            return varOf<SEvLayersCmd>(EV_COUNT(SEvLayersCmd, count, kLayerIdx));
        return kInvalid;
    }
}

SEvLenRule layerGroupRule(uint8_t code) {
    switch (code) {
    case 0:
    case 1:
        return varOf<SEvGroupIn>(EV_COUNT(SEvGroupIn, n, kByte));
    case 8:
    case 11:
    case 12:
    case 13:
    case 16:
        return fixedOf<SEvIdxData2>();
    case 9:
    case 10:
        return fixedOf<SEvGroupMovePos>();
    default:
        return kInvalid;
    }
}

SEvLenRule fillRule(uint8_t code) {
    switch (code) {
    case 0:
    case 1:
    case 2:
    case 3:
    case 5:
    case 6:
        return fixedOf<SEvFillCmd>();
    case 10:
        return fixedOf<SEvFillCmdAA>();
    case 4:
        return varOf<SEvFillPolyOld>(EV_COUNT(SEvFillPolyOld, count, kPoint));
    case 11:
        return varOf<SEvFillPoly>(EV_COUNT(SEvFillPoly, count, kPoint));
    case 7:
    case 8:
    case 9:
        return fixedOf<SEvFloodFill>();
    default:
        return kInvalid;
    }
}

SEvLenRule layersetRule(uint8_t code) {
    switch (code) {
    case 1:
        return varOf<SEvLayersetCreate>(EV_COUNT(SEvLayersetCreate, nameLen, kByte));
    case 16:
        // Code 1 uses the same record but only its name follows; here count adds two bytes for
        // each layer index after the name's bytes.
        return varOf<SEvLayersetCreate>(EV_COUNT(SEvLayersetCreate, nameLen, kByte),
                                        EV_COUNT(SEvLayersetCreate, count, kLayerIdx));
    case 2:
        return fixedOf<SEvLayersetInsert>();
    case 3:
    case 4:
    case 5:
        return fixedOf<SEvLayersetCmd>();
    default:
        return kInvalid;
    }
}

SEvLenRule selectRule(uint8_t code) {
    switch (code) {
    case 0:
    case 1:
    case 2:
    case 3:
    case 4:
    case 5:
    case 6:
    case 11:
    case 20:
    case 21:
        return fixedOf<SEvIdxPair>();
    case 7:
    case 8:
    case 9:
    case 10:
    case 13:
    case 14:
    case 22:
    case 23:
    case 24:
    case 25:
    case 26:
    case 34:
        return fixedOf<SEvIdxData2>();
    case 12:
    case 15:
        return varOf<SEvObjName>(EV_COUNT(SEvObjName, len, kByte));
    case 16:
    case 17:
    case 19:
        return fixedOf<SEvSelectDraw>();
    case 27:
        return fixedOf<SEvSelectDrawAA>();
    case 18:
        return varOf<SEvSelectPolyOld>(EV_COUNT(SEvSelectPolyOld, count, kPoint));
    case 28:
        return varOf<SEvSelectPoly>(EV_COUNT(SEvSelectPoly, count, kPoint));
    case 32:
        return fixedOf<SEvFreeTransformOld>();
    case 33:
        return varOf<SEvFreeTransform>(EV_COUNT(SEvFreeTransform, count, kPoint));
    default:
        return kInvalid;
    }
}

SEvLenRule alphaRule(uint8_t code) {
    switch (code) {
    case 0:
    case 1:
    case 4:
    case 16:
    case 17:
    case 32:
        return varOf<SEvAlphaHead>(EV_COUNT(SEvAlphaHead, n, kByte));
    case 2:
    case 3:
    case 5:
        return varOf<SEvAlphaHeadEx>(EV_COUNT(SEvAlphaHeadEx, n, kByte));
    case 33:
        // Two byte runs, one counted by nameLen and one by n. Leaving either out would end the
        // packet too early and put the next header inside its data.
        return varOf<SEvAlphaPaste>(EV_COUNT(SEvAlphaPaste, nameLen, kByte),
                                    EV_COUNT(SEvAlphaPaste, n, kByte));
    default:
        return kInvalid;
    }
}

SEvLenRule rulerRule(uint8_t code) {
    switch (code) {
    case 0:
        return varOf<SEvRulerCreate>(EV_COUNT(SEvRulerCreate, titleLen, kByte));
    case 1:
    case 2:
    case 4:
    case 7:
        return fixedOf<SEvRulerCmd>();
    case 3:
        return fixedOf<SEvRulerOrder>();
    case 5:
        return varOf<SEvRulerName>(EV_COUNT(SEvRulerName, len, kByte));
    case 6:
        return fixedOf<SEvRulerDens>();
    case 8:
        return varOf<SEvRulerPaste>(EV_COUNT(SEvRulerPaste, titleLen, kByte),
                                    EV_COUNT(SEvRulerPaste, recordLen, kByte));
    case 16:
        return fixedOf<SEvRulerPersPoint>();
    case 17:
        return fixedOf<SEvRulerPersFloor>();
    case 18:
        return fixedOf<SEvRulerPersRot>();
    case 19:
        return fixedOf<SEvRulerPersOpt>();
    case 33:
        return fixedOf<SEvRulerAngle>();
    case 34:
    case 36:
        return fixedOf<SEvRulerOpt>();
    case 35:
        return fixedOf<SEvRulerMoveRadiant>();
    case 37:
        return fixedOf<SEvRulerSnap>();
    case 38:
        return fixedOf<SEvRulerMoveCircle>();
    case 39:
    case 40:
        return fixedOf<SEvRulerOptCircle>();
    default:
        return kInvalid;
    }
}

// Filter codes of the groups with 0, 2, 4 and 6 parameter values.
bool isFilterCode(uint8_t group, uint8_t code) {
    // No code stands in two of the lists, so a filter code is accepted under one group only. A new
    // code must go into the list of the group whose record it is sent with.
    static constexpr uint8_t k0[] = {0, 1, 8, 9, 12, 13, 20, 52, 53, 56, 64, 65, 81, 82, 83, 84, 87};
    static constexpr uint8_t k2[] = {2,  4,  10, 14, 18, 21, 22, 23, 26, 27, 32, 34, 49,
                                     55, 58, 63, 66, 67, 68, 69, 80, 85, 86, 97, 98, 112};
    static constexpr uint8_t k4[] = {3, 17, 19, 24, 25, 33, 36, 48, 50, 57, 59, 61, 62, 70, 71, 73, 96, 113};
    static constexpr uint8_t k6[] = {16, 35, 37, 38, 60, 72};
    // The callers pass sizeof as the number of elements, which holds only while the lists are of
    // uint8_t.
    auto in = [code](const uint8_t* list, size_t n) {
        for (size_t i = 0; i < n; ++i)
            if (list[i] == code) return true;
        return false;
    };
    switch (group) {
    case EVG_FILTER0:
        return in(k0, sizeof k0);
    case EVG_FILTER2:
        return in(k2, sizeof k2);
    case EVG_FILTER4:
        return in(k4, sizeof k4);
    case EVG_FILTER6:
        return in(k6, sizeof k6);
    default:
        return false;
    }
}

} // namespace

// Looks at nothing but the two header values, so it can be asked before any payload has arrived. A
// valid rule may still need the payload's count fields before it gives a length.
SEvLenRule getPacketLenRule(uint8_t group, uint8_t code) {
    switch (group) {
    case EVG_STATUS:
        return statusRule(code);
    case EVG_INFO:
        // The code is not checked: every packet of this group has the same head and a tail of n
        // bytes.
        return varOf<SEvInfoHead>(EV_COUNT(SEvInfoHead, n, kByte));
    case EVG_PAPER:
        return paperRule(code);
    case EVG_LAYER:
        return layerRule(code);
    case EVG_LAYERGROUP:
        return layerGroupRule(code);
    case EVG_FILL:
        return fillRule(code);
    case EVG_LAYERSET:
        return layersetRule(code);
    case EVG_SELECT:
        return selectRule(code);
    case EVG_IMAGE:
        return code <= 5 ? varOf<SEvImageHead>(EV_COUNT(SEvImageHead, n, kByte)) : kInvalid;
    case EVG_ALPHA:
        return alphaRule(code);
    case EVG_RULER:
        return rulerRule(code);
    case EVG_STROKE_BATCH:
    case EVG_STROKE_LAST:
        // Here the code is no command but the number of points, so the length is known without
        // touching the payload. evReadStrokePoints tests against the same function, which keeps
        // the two in step.
        return fixedLen(int32_t(evStrokeBatchLength(code)));
    case EVG_FILTER0:
        // The group alone decides the size; the code only decides whether the packet is known at
        // all.
        return isFilterCode(group, code) ? fixedOf<SEvFilterN<0>>() : kInvalid;
    case EVG_FILTER2:
        return isFilterCode(group, code) ? fixedOf<SEvFilterN<2>>() : kInvalid;
    case EVG_FILTER4:
        return isFilterCode(group, code) ? fixedOf<SEvFilterN<4>>() : kInvalid;
    case EVG_FILTER6:
        return isFilterCode(group, code) ? fixedOf<SEvFilterN<6>>() : kInvalid;
    case EVG_FILTER_COMPLEX:
        return varOf<SEvFilterComplex>(EV_COUNT(SEvFilterComplex, allLen, kByte));
    default:
        // A begin without a target (code 16) is taken apart by the player
        // before it asks for a length, so only the targeted form counts here.
        if (isStrokeBeginGroup(group))
            return code == EVC_STROKE_TARGET ? fixedOf<SEvStrokeTarget>() : kInvalid;
        return kInvalid;
    }
}

// The caller must make sure that the count fields can be read at fields, since no size is passed
// in to check against. getPacketLength does this before it calls.
int32_t evalPacketLenRule(const SEvLenRule& rule, const uint8_t* fields) {
    if (!rule.valid) return -1;
    // 64 bits: a 32-bit count from a damaged stream must not wrap into a
    // small or negative length that a reader would then trust.
    int64_t len = rule.base;
    for (uint8_t i = 0; i < rule.terms; ++i) {
        const SEvLenTerm& t = rule.term[i];
        // countTerm admits only widths 2 and 4, so anything but 4 means a 16-bit count.
        uint32_t v = t.width == 4 ? getLE32(fields + t.off) : getLE16(fields + t.off);
        len += int64_t(v) * t.mul;
    }
    // A 32-bit byte count of 0xFFFFFFFF gives more than 4294967295, which is above INT32_MAX, and
    // so becomes -1 like an unknown code. Two terms at their largest stay far inside 64 bits.
    return len > INT32_MAX ? -1 : int32_t(len);
}

int32_t getPacketLength(uint8_t group, uint8_t code, const void* payload, size_t avail) {
    SEvLenRule rule = getPacketLenRule(group, code);
    if (!rule.valid) return -1;
    // A fixed length is returned even when payload is null or avail is too small. The result says
    // how long the packet should be, not that it is all there, so callers compare it with avail
    // themselves.
    if (rule.terms == 0) return rule.base;
    if (!payload || avail < rule.fieldBytes()) return -1;
    return evalPacketLenRule(rule, static_cast<const uint8_t*>(payload));
}

// False means either the end of the span or a failure; only m_failed tells them apart. On false,
// out is left untouched, and after a failure m_pos still stands at the packet that could not be
// read.
bool CEvSpanWalker::next(SEvPacketView& out) {
    if (m_failed || m_pos >= m_size) return false;
    // Cannot wrap: the test above has ruled out m_pos at or past m_size.
    size_t left = m_size - m_pos;
    if (left < sizeof(SEventHdr)) {
        m_failed = true;
        return false;
    }
    SEventHdr hdr{m_data[m_pos], m_data[m_pos + 1]};
    const uint8_t* payload = m_data + m_pos + sizeof(SEventHdr);
    size_t avail = left - sizeof(SEventHdr);
    int32_t len = getPacketLength(hdr, payload, avail);
    // A length beyond avail means the packet is cut off by the end of the span. It is refused
    // whole, so a view never reaches past the data.
    if (len < 0 || size_t(len) > avail) {
        m_failed = true;
        return false;
    }
    out.pos = uint32_t(m_pos);
    out.hdr = hdr;
    out.len = uint32_t(len);
    // Points into the walked span and copies nothing, so the view is good only as long as that
    // buffer lives.
    out.payload = payload;
    // Even an empty payload moves the position on by a header, so a loop over next() comes to an
    // end. The check against avail keeps m_pos at or below m_size.
    m_pos += sizeof(SEventHdr) + size_t(len);
    return true;
}

// Demands the exact length for count points, neither shorter nor longer, and writes nothing on a
// mismatch. out must have room for len bytes.
bool evReadStrokePoints(const uint8_t* payload, uint32_t len, uint8_t count, SEvStrokePoint* out) {
    if (len != evStrokeBatchLength(count)) return false;
    // With no bytes to copy, either pointer may be null, which memcpy does not allow even for size
    // 0. The bytes are copied as they stand, so SEvStrokePoint must be laid out in memory as in
    // the stream.
    if (len) std::memcpy(out, payload, len);
    return true;
}

#undef EV_COUNT
