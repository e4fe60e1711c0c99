// Reading the variable parts of packets at the play position.
#include "events/evntPlayRead.h"

#include "image/vorsaWrap.h"
#include "platform/TextConv.h"

bool playName16(CEventMngr& m, uint32_t len, std::string& out) {
    if (len > m.playRemaining()) return false;
    std::vector<uint8_t> bytes(len);
    if (!m.playRead(bytes.data(), len)) return false;
    out = utf16leToUtf8(bytes.data(), bytes.size());
    return true;
}

bool playName(CEventMngr& m, bool utf16, uint32_t len, std::string& out) {
    if (utf16) return playName16(m, len, out);
    if (len > m.playRemaining()) return false;
    std::vector<uint8_t> bytes(len);
    if (!m.playRead(bytes.data(), len)) return false;
    out = cp932ToUtf8(bytes.data(), bytes.size());
    return true;
}

bool playObjName(CEventMngr& m, bool utf16, SEvObjName& head, std::string& out) {
    return playRec(m, head) && playName(m, utf16, head.len, out);
}

bool playIndexList(CEventMngr& m, uint32_t count, std::vector<int32_t>& out) {
    if (uint64_t(count) * 2 > m.playRemaining()) return false;
    std::vector<uint16_t> raw(count);
    if (!m.playRead(raw.data(), count * 2)) return false;
    out.assign(raw.begin(), raw.end());
    return true;
}

bool playPoints(CEventMngr& m, uint32_t count, std::vector<sFPos>& out) {
    if (uint64_t(count) * sizeof(SEvPoint) > m.playRemaining()) return false;
    std::vector<SEvPoint> raw(count);
    if (!m.playRead(raw.data(), uint32_t(count * sizeof(SEvPoint)))) return false;
    out.clear();
    out.reserve(count);
    for (const SEvPoint& p : raw) out.push_back(evFPos(p));
    return true;
}

bool playUnpackBox(CEventMngr& m, uint32_t packedLen, uint32_t rawSize, int32_t w, int32_t h,
                   std::vector<uint8_t>& out) {
    if (!evSideOk(w) || !evSideOk(h) || uint64_t(rawSize) != uint64_t(w) * uint64_t(h)) return false;
    if (packedLen == 0 || packedLen > m.playRemaining()) return false;
    std::vector<uint8_t> packed(packedLen);
    if (!m.playRead(packed.data(), packedLen)) return false;
    out.assign(rawSize, 0);
    return vdllDecompress(packed.data(), packedLen, out.data(), rawSize);
}
