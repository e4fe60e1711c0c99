// The parameter records of the filters: what a dialog hands its pixel
// routine and what the filter event carries in the drawing-event stream.
//
// The small records are a handful of 32-bit values whose meaning each filter
// fixes for itself; the stream copies them unchanged. The records of the
// custom, lighting and floor filters have a fixed byte layout because their
// variable blocks are stored as they are.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "image/exUtils.h"
#include "image/pixelOps.h"
#include "paint/gradate.h"

class TMTC;

// ---- the small records ----

struct sFltObj2 {
    LDATA data0, data1;
};
struct sFltObj4 {
    LDATA data0, data1, data2, data3;
};
struct sFltObj6 {
    LDATA data0, data1, data2, data3, data4, data5;
};
static_assert(sizeof(sFltObj2) == 8 && sizeof(sFltObj4) == 16 && sizeof(sFltObj6) == 24);

// The byte size a routine is handed with each record.
inline constexpr int32_t kFltObj2Size = 8;
inline constexpr int32_t kFltObj4Size = 16;
inline constexpr int32_t kFltObj6Size = 24;
inline constexpr int32_t kFltObjComplexSize = 50;
inline constexpr int32_t kFltFloorSize = 87;
inline constexpr int32_t kFltGradientMapSize = 14;

void initFltObj2(sFltObj2& r);
void initFltObj4(sFltObj4& r);
void initFltObj6(sFltObj6& r);
// Equal when every field is the same 32-bit value.
bool isEqualFltObj2(const sFltObj2& a, const sFltObj2& b);
bool isEqualFltObj4(const sFltObj4& a, const sFltObj4& b);
bool isEqualFltObj6(const sFltObj6& a, const sFltObj6& b);

// ---- group-38 records ----

struct sFltObjComplex {
    uint16_t allLen = 0;  // bytes of the variable block
    uint16_t count = 0;   // entries in it
    uint16_t eachLen = 0; // bytes per entry
    uint32_t resv0 = 0, resv1 = 0;
    LDATA data0{}, data1{}, data2{}, data3{}, data4{}, data5{}, data6{}, data7{};
    const void* data = nullptr; // the variable block, not owned
};
// count and eachLen as given, allLen their product, data0..data7 zero and no
// block; the reserved words are left as they were.
void initFltObjComplex(sFltObjComplex& r, uint16_t count, uint16_t eachLen);

#pragma pack(push, 1)

// One entry of the custom filter: 5 x 5 weights row by row, divisor and
// offset.
struct SFltCustom {
    int32_t matrix[25];
    int32_t scale;
    int32_t offset;
};
static_assert(sizeof(SFltCustom) == 108);
void initFltCustom(SFltCustom& r);

enum eFltLightKind : int32_t { flkPoint = 0, flkWarm = 1, flkSpot = 2, flkMaxNum = 3 };

// One light of the lighting filter.
struct SFltLight {
    int32_t kind; // eFltLightKind
    int32_t power;
    sBGRA color;
    int32_t range;
    float posx, posy;
    int32_t posz;
    float theta, phi;
    int32_t wide;
    uint32_t resv1, resv2, resv3, resv4;
};
static_assert(sizeof(SFltLight) == 56);
void initFltLight(SFltLight& r);
// The reserved words do not count; the angles and the plane position are
// compared as floats.
bool isEqualFltLight(const SFltLight& a, const SFltLight& b);

// The floor filter's parameters, stored as the floor event's block.
struct SFltFloorParam {
    int32_t x;
    float y;
    int32_t z;
    float head, pitch, bank;
    int32_t eye2scr;
    int32_t skyheight;
    int32_t alpha;
    sBGRA farcol;
    uint8_t useOrgPic;
    uint8_t clear;
    uint8_t texEnbFlag;  // bit 0 texture 0, bit 1 texture 1 enabled
    uint8_t texTypeFlag; // bit 0 texture 0, bit 1 texture 1 is an image
    uint8_t drawfar;
    uint8_t version;
    uint8_t maxfar;
    uint16_t tex0w, tex0h, tex1w, tex1h;
    uint32_t resv3, resv4;
};
static_assert(sizeof(SFltFloorParam) == 63);

#pragma pack(pop)

// A floor texture: its resolution, image (not owned) and where it came from.
struct SFltTexture {
    int32_t dpi = 0;
    const TMTC* tc = nullptr;
    std::string path;
};

struct SFltFloor {
    SFltFloorParam sfloor{};
    SFltTexture stex[2];
};
// Zero parameters but the far range 30 and far drawing on; no textures.
void initFltFloor(SFltFloor& r);
bool isFloorTexture0Image(const SFltFloorParam& p);
bool isFloorTexture1Image(const SFltFloorParam& p);

// The gradient map: the stops stay the caller's.
struct sFltObjGradientMap {
    const CColorSlotGroup* crsg = nullptr;
    SGradAttr attr{};
    bool reverse = false;
    bool protect = true;
};
void initFltObjGradientMap(sFltObjGradientMap& r);
