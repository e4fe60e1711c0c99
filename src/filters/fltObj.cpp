/*
 * Gives the filters' parameter records their starting values and compares them, the small ones as
 * plain runs of 32-bit words and the light field by field.
 */
#include "filters/fltObj.h"

#include <cstring>

void initFltObj2(sFltObj2& r) {
    r = sFltObj2{};
}
void initFltObj4(sFltObj4& r) {
    r = sFltObj4{};
}
void initFltObj6(sFltObj6& r) {
    r = sFltObj6{};
}

namespace {
// n must be the record's own number of LDATA fields: the walk starts at data0 and relies on the
// fields lying back to back without padding.
bool sameWords(const LDATA* a, const LDATA* b, int n) {
    for (int i = 0; i < n; ++i)
        if (a[i].all != b[i].all) return false;
    return true;
}
} // namespace

bool isEqualFltObj2(const sFltObj2& a, const sFltObj2& b) {
    return sameWords(&a.data0, &b.data0, 2);
}
bool isEqualFltObj4(const sFltObj4& a, const sFltObj4& b) {
    return sameWords(&a.data0, &b.data0, 4);
}
bool isEqualFltObj6(const sFltObj6& a, const sFltObj6& b) {
    return sameWords(&a.data0, &b.data0, 6);
}

void initFltObjComplex(sFltObjComplex& r, uint16_t count, uint16_t eachLen) {
    r.count = count;
    r.eachLen = eachLen;
    // Two uint16_t factors would promote to int, where 65535 x 65535 overflows, so the product is
    // formed unsigned.
    r.allLen = uint16_t(uint32_t(count) * eachLen);
    for (LDATA* d : {&r.data0, &r.data1, &r.data2, &r.data3, &r.data4, &r.data5, &r.data6, &r.data7})
        d->all = 0;
    r.data = nullptr;
}

void initFltCustom(SFltCustom& r) {
    std::memset(&r, 0, sizeof r);
    r.scale = 1;
}

void initFltLight(SFltLight& r) {
    std::memset(&r, 0, sizeof r);
}

bool isEqualFltLight(const SFltLight& a, const SFltLight& b) {
    return a.kind == b.kind && a.power == b.power && a.color.all == b.color.all && a.range == b.range &&
           a.posx == b.posx && a.posy == b.posy && a.posz == b.posz && a.theta == b.theta && a.phi == b.phi &&
           a.wide == b.wide;
}

void initFltFloor(SFltFloor& r) {
    // Only the packed block can be zeroed bytewise; the textures hold a std::string and are reset
    // by assignment.
    std::memset(&r.sfloor, 0, sizeof r.sfloor);
    r.sfloor.maxfar = 30;
    r.sfloor.drawfar = 1;
    for (SFltTexture& t : r.stex) t = SFltTexture{};
}

bool isFloorTexture0Image(const SFltFloorParam& p) {
    return (p.texEnbFlag & p.texTypeFlag & 1) != 0;
}
bool isFloorTexture1Image(const SFltFloorParam& p) {
    return (p.texEnbFlag & p.texTypeFlag & 2) != 0;
}

void initFltObjGradientMap(sFltObjGradientMap& r) {
    r.crsg = nullptr;
    initGradAttr(r.attr);
    r.reverse = false;
    r.protect = true;
}
