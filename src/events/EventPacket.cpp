#include "events/EventPacket.h"

#include <cstring>

#include "platform/Bytes.h"

namespace {

SEvLenRule fixedLen(int32_t len) {
    SEvLenRule r;
    r.valid = true;
    r.base = len;
    return r;
}

SEvLenRule varLen(int32_t base, uint16_t off, uint8_t width, uint8_t mul = 1) {
    SEvLenRule r = fixedLen(base);
    r.terms = 1;
    r.term[0] = {off, width, mul};
    return r;
}

SEvLenRule varLen2(int32_t base, SEvLenTerm a, SEvLenTerm b) {
    SEvLenRule r = fixedLen(base);
    r.terms = 2;
    r.term[0] = a;
    r.term[1] = b;
    return r;
}

constexpr SEvLenRule kInvalid{};

SEvLenRule statusRule(uint8_t code) {
    switch (code) {
    case EVS_APP_STAT:
        return fixedLen(12);
    case EVS_PAPER_STAT:
        return fixedLen(16);
    case EVS_PAPER_COLOR:
    case EVS_BG_COLOR:
        return fixedLen(4);
    case EVS_GRAD_POS:
        return fixedLen(16);
    case EVS_GRAD_TYPE:
        return fixedLen(12);
    case EVS_TRGT_OBJ:
        return fixedLen(4);
    case EVS_FLAGS:
    case EVS_PEN_FLAGS:
        return fixedLen(2);
    case EVS_PEN_ATTR:
    case EVS_PEN_SIZE:
        return fixedLen(8);
    case EVS_PEN_EFFECT:
        return fixedLen(22);
    case EVS_FONT_ATTR_A:
        return fixedLen(68);
    case EVS_FONT_TEXT:
        return varLen(2, 0, 2);
    case EVS_FONT_ATTR:
        return fixedLen(100);
    case EVS_TEXT_LAYER:
        return fixedLen(14);
    case EVS_TONE_OBJ:
        return varLen(160, 156, 4);
    case EVS_TONE_ID:
        return fixedLen(20);
    case EVS_GRAD_GROUP:
        return varLen(12, 6, 2);
    case EVS_PEN4_SHAPE_IMG:
    case EVS_PEN5_SHAPE_IMG:
        return varLen(40, 36, 4);
    case EVS_PEN4_SHAPE_ID:
    case EVS_PEN5_SHAPE_ID:
        return fixedLen(24);
    case EVS_TEXT_DATA:
        return fixedLen(12);
    case EVS_FONT_TEXT2:
    case EVS_FONT_TEXT2_PASTE:
        return varLen(234, 227, 2);
    case EVS_PEN4_MAP:
    case EVS_PEN5_MAP:
    case EVS_PEN4_COLOR:
    case EVS_PEN5_COLOR:
        return fixedLen(8);
    case EVS_PEN4_PARAM:
    case EVS_PEN5_PARAM:
    case EVS_PEN4_ATTR:
    case EVS_PEN5_ATTR:
        return fixedLen(12);
    case EVS_PEN4_RENDER_MODE:
    case EVS_PEN5_RENDER_MODE:
        return fixedLen(8);
    case EVS_PEN4_RENDER_PARAM:
    case EVS_PEN5_RENDER_PARAM:
        return fixedLen(16);
    case EVS_PEN4_RENDER_OPT:
    case EVS_PEN5_RENDER_OPT:
        return fixedLen(4);
    case EVS_PEN4_STROKE_PARAM:
        return fixedLen(16);
    case EVS_PEN5_STROKE_PARAM:
        return fixedLen(32);
    case EVS_RULER_ATTR:
        return fixedLen(10);
    case EVS_PASTE_LAYER:
        return varLen(54, 12, 4);
    case EVS_STAGED_IMAGE0:
    case EVS_STAGED_IMAGE1:
        return varLen(22, 12, 4);
    case EVS_COLOR_RANGE:
        return varLen(4, 0, 4);
    default:
        return kInvalid;
    }
}

SEvLenRule paperRule(uint8_t code) {
    switch (code) {
    case 0:
        return fixedLen(16);
    case 1:
        return fixedLen(4);
    case 2:
    case 37:
    case 3:
    case 9:
    case 12:
    case 38:
    case 39:
        return fixedLen(10);
    case 4:
    case 5:
    case 7:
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
        return fixedLen(0);
    case 6:
        return fixedLen(18);
    case 8:
        return fixedLen(28);
    case 10:
    case 13:
        return fixedLen(12);
    case 11:
        return fixedLen(20);
    case 24:
    case 25:
    case 26:
    case 27:
        return fixedLen(4);
    case 36:
        return fixedLen(20);
    default:
        return kInvalid;
    }
}

SEvLenRule layerRule(uint8_t code) {
    switch (code) {
    case 0:
        return fixedLen(14);
    case 11:
    case 14:
        return varLen(42, 40, 2);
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
        return fixedLen(4);
    case 6:
    case 7:
    case 73:
    case 66:
        return fixedLen(12);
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
        return fixedLen(12);
    case 12:
    case 13:
    case 96:
    case 67:
        return fixedLen(20);
    case 16:
    case 17:
    case 18:
    case 20:
    case 52:
    case 53:
        return fixedLen(6);
    case 21:
    case 70:
        return fixedLen(18);
    case 19:
    case 26:
        return varLen(4, 2, 2);
    case 56:
    case 57:
        return fixedLen(34);
    case 80:
        return varLen(14, 8, 2, 8);
    case 131:
        return varLen2(14, {8, 2, 8}, {10, 2, 2});
    case 68:
    case 71:
        return fixedLen(28);
    case 69:
        return fixedLen(14);
    case 72:
        return varLen(8, 0, 4);
    case 81:
        return varLen(4, 2, 2);
    case 119:
        return fixedLen(12);
    case 128:
    case 129:
    case 130:
        return varLen(22, 12, 2, 2);
    case 160:
        return varLen(22, 18, 2);
    default:
        if ((code >= 112 && code <= 118) || (code >= 132 && code <= 136) || code == 138 || code == 140 ||
            (code >= 144 && code <= 150))
            return varLen(12, 2, 2, 2);
        return kInvalid;
    }
}

SEvLenRule layerGroupRule(uint8_t code) {
    switch (code) {
    case 0:
    case 1:
        return varLen(24, 12, 4);
    case 8:
    case 11:
    case 12:
    case 13:
    case 16:
        return fixedLen(12);
    case 9:
    case 10:
        return fixedLen(20);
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
        return fixedLen(22);
    case 10:
        return fixedLen(24);
    case 4:
        return varLen(4, 2, 2, 8);
    case 11:
        return varLen(6, 2, 2, 8);
    case 7:
    case 8:
    case 9:
        return fixedLen(16);
    default:
        return kInvalid;
    }
}

SEvLenRule layersetRule(uint8_t code) {
    switch (code) {
    case 1:
        return varLen(42, 40, 2);
    case 16:
        return varLen2(42, {40, 2, 1}, {38, 2, 2});
    case 2:
    case 3:
    case 4:
    case 5:
        return fixedLen(12);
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
        return fixedLen(4);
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
        return fixedLen(12);
    case 12:
    case 15:
        return varLen(4, 2, 2);
    case 16:
    case 17:
    case 19:
        return fixedLen(22);
    case 27:
        return fixedLen(24);
    case 18:
        return varLen(8, 6, 2, 8);
    case 28:
        return varLen(10, 6, 2, 8);
    case 32:
        return fixedLen(34);
    case 33:
        return varLen(14, 8, 2, 8);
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
        return varLen(54, 42, 4);
    case 2:
    case 3:
    case 5:
        return varLen(72, 60, 4);
    case 33:
        return varLen2(50, {28, 2, 1}, {38, 4, 1});
    default:
        return kInvalid;
    }
}

SEvLenRule rulerRule(uint8_t code) {
    switch (code) {
    case 0:
        return varLen(22, 16, 2);
    case 1:
    case 2:
    case 4:
    case 7:
        return fixedLen(10);
    case 3:
        return fixedLen(8);
    case 5:
        return varLen(2, 0, 2);
    case 6:
        return fixedLen(8);
    case 8:
        return varLen2(8, {0, 2, 1}, {2, 2, 1});
    case 16:
        return fixedLen(16);
    case 17:
        return fixedLen(38);
    case 18:
        return fixedLen(8);
    case 19:
        return fixedLen(36);
    case 33:
        return fixedLen(6);
    case 34:
    case 35:
    case 36:
        return fixedLen(10);
    case 37:
        return fixedLen(2);
    case 38:
        return fixedLen(14);
    case 39:
    case 40:
        return fixedLen(16);
    default:
        return kInvalid;
    }
}

// Filter codes of the groups with 0, 2, 4 and 6 parameter values.
bool isFilterCode(uint8_t group, uint8_t code) {
    static constexpr uint8_t k0[] = {0, 1, 8, 9, 12, 13, 20, 52, 53, 56, 64, 65, 81, 82, 83, 84, 87};
    static constexpr uint8_t k2[] = {2,  4,  10, 14, 18, 21, 22, 23, 26, 27, 32, 34, 49,
                                     55, 58, 63, 66, 67, 68, 69, 80, 85, 86, 97, 98, 112};
    static constexpr uint8_t k4[] = {3, 17, 19, 24, 25, 33, 36, 48, 50, 57, 59, 61, 62, 70, 71, 73, 96, 113};
    static constexpr uint8_t k6[] = {16, 35, 37, 38, 60, 72};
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

SEvLenRule getPacketLenRule(uint8_t group, uint8_t code) {
    switch (group) {
    case EVG_STATUS:
        return statusRule(code);
    case EVG_INFO:
        return varLen(4, 0, 4);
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
        return code <= 5 ? varLen(22, 12, 4) : kInvalid;
    case EVG_ALPHA:
        return alphaRule(code);
    case EVG_RULER:
        return rulerRule(code);
    case EVG_STROKE_BATCH:
    case EVG_STROKE_LAST:
        return fixedLen(int32_t(evStrokeBatchLength(code)));
    case EVG_FILTER0:
        return isFilterCode(group, code) ? fixedLen(4) : kInvalid;
    case EVG_FILTER2:
        return isFilterCode(group, code) ? fixedLen(12) : kInvalid;
    case EVG_FILTER4:
        return isFilterCode(group, code) ? fixedLen(20) : kInvalid;
    case EVG_FILTER6:
        return isFilterCode(group, code) ? fixedLen(28) : kInvalid;
    case EVG_FILTER_COMPLEX:
        return varLen(50, 4, 2);
    default:
        // A begin without a target (code 16) is taken apart by the player
        // before it asks for a length, so only the targeted form counts here.
        if (isStrokeBeginGroup(group)) return code == EVC_STROKE_TARGET ? fixedLen(4) : kInvalid;
        return kInvalid;
    }
}

int32_t evalPacketLenRule(const SEvLenRule& rule, const uint8_t* fields) {
    if (!rule.valid) return -1;
    // 64 bits: a 32-bit count from a damaged stream must not wrap into a
    // small or negative length that a reader would then trust.
    int64_t len = rule.base;
    for (uint8_t i = 0; i < rule.terms; ++i) {
        const SEvLenTerm& t = rule.term[i];
        uint32_t v = t.width == 4 ? getLE32(fields + t.off) : getLE16(fields + t.off);
        len += int64_t(v) * t.mul;
    }
    return len > INT32_MAX ? -1 : int32_t(len);
}

int32_t getPacketLength(uint8_t group, uint8_t code, const void* payload, size_t avail) {
    SEvLenRule rule = getPacketLenRule(group, code);
    if (!rule.valid) return -1;
    if (rule.terms == 0) return rule.base;
    if (!payload || avail < rule.fieldBytes()) return -1;
    return evalPacketLenRule(rule, static_cast<const uint8_t*>(payload));
}

bool CEvSpanWalker::next(SEvPacketView& out) {
    if (m_failed || m_pos >= m_size) return false;
    size_t left = m_size - m_pos;
    if (left < sizeof(SEventHdr)) {
        m_failed = true;
        return false;
    }
    SEventHdr hdr{m_data[m_pos], m_data[m_pos + 1]};
    const uint8_t* payload = m_data + m_pos + sizeof(SEventHdr);
    size_t avail = left - sizeof(SEventHdr);
    int32_t len = getPacketLength(hdr, payload, avail);
    if (len < 0 || size_t(len) > avail) {
        m_failed = true;
        return false;
    }
    out.pos = uint32_t(m_pos);
    out.hdr = hdr;
    out.len = uint32_t(len);
    out.payload = payload;
    m_pos += sizeof(SEventHdr) + size_t(len);
    return true;
}

bool evReadStrokePoints(const uint8_t* payload, uint32_t len, uint8_t count, SEvStrokePoint* out) {
    if (len != evStrokeBatchLength(count)) return false;
    if (len) std::memcpy(out, payload, len);
    return true;
}
