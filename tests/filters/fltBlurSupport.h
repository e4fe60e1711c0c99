// A bound filter block over the test document, and a plain run of a routine
// with its record.
#pragma once

#include <cstring>
#include <memory>

#include "filters/blurFilters.h"
#include "fltTestSupport.h"
#include "image/TrueCnvs.h"

struct FltBound {
    std::unique_ptr<CFlt4Core> core;
    sFlt4Params p;
    explicit FltBound(FltDocument& doc) {
        core = std::make_unique<CFlt4Core>(&doc.win, doc.flow(), 0, restoreFromFlow);
        EXPECT_TRUE(makeFlt4Params(p, *core));
    }
    uint32_t weight(int32_t x, int32_t y) const { return p.fnEffectMask(p.maskData, &p.layerPos, x, y); }
};

inline sFltObj2 obj2(int32_t d0, int32_t d1 = 0) {
    sFltObj2 r{};
    r.data0.all = d0;
    r.data1.all = d1;
    return r;
}
inline sFltObj2 sigmaRecord(float s) {
    sFltObj2 r{};
    std::memcpy(&r.data0, &s, 4);
    return r;
}
inline sFltObj4 obj4(int32_t d0, int32_t d1, int32_t d2, int32_t d3) {
    sFltObj4 r{};
    r.data0.all = d0, r.data1.all = d1, r.data2.all = d2, r.data3.all = d3;
    return r;
}

// The flow image (the layer before the filter) as one flat copy.
inline std::vector<uint32_t> flowPixels(const FltDocument& doc) {
    const TMTC& f = *doc.flow()->m_image;
    const sSize s = doc.layer().imageTC->imageSize;
    std::vector<uint32_t> v;
    for (int32_t y = 0; y < s.y; ++y)
        for (int32_t x = 0; x < s.x; ++x) v.push_back(f.getColor(x, y));
    return v;
}
