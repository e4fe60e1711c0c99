/*
 * Holds a strokes' centre, ray colour and ray spacing twice: a committed record and a temporary
 * one for the edit in progress. Snapping, scaling, shifting and turning use the committed record
 * alone, and prepareMove copies it over the temporary one, so it must run before a drag.
 */
#include "rulers/RadiantRuler.h"

#include <bit>

#include "rulers/ParallelRuler.h"

TRadiantData::TRadiantData(const sRect& r, bool initialRuler) : TRulerData(typeRulerRadiation, initialRuler) {
    // The differences as integers, halved as Singles.
    FRulerData.pos = {float(r.x0) + float(r.x1 - r.x0) / 2.0f, float(r.y0) + float(r.y1 - r.y0) / 2.0f};
    FTmpRulerData = FRulerData;
}

// The cached ray is not copied: it starts at NaN again, and the copy works out its own angle when
// first snapped.
TRadiantData::TRadiantData(const TRadiantData& obj)
    : TRulerData(obj), FRulerData(obj.FRulerData), FTmpRulerData(obj.FTmpRulerData) {}

void TRadiantData::prepareMove() {
    FTmpRulerData = FRulerData;
    FTmpDens = FDens;
}

void TRadiantData::setColor(uint32_t color, bool isEditing) {
    (isEditing ? FTmpRulerData : FRulerData).color = color;
}

void TRadiantData::setSpace(uint16_t space, bool isEditing) {
    (isEditing ? FTmpRulerData : FRulerData).space = space;
}

void TRadiantData::copyData(const TRadiantData& obj) {
    FRulerData = obj.FRulerData;
    FTmpRulerData = obj.FTmpRulerData;
}

void TRadiantData::copyData(const SRadiantData& data) {
    FRulerData = data;
    FTmpRulerData = data;
}

bool TRadiantData::canSnap(TToolDetail toolMode, TToolSubKind toolSubMode) const {
    return straightToolSnaps(toolMode, toolSubMode);
}

void TRadiantData::snapPaint(const sFPos& pos1, sFPos& pos2) const {
    auto same = [](const sFPos& a, const sFPos& b) {
        return std::bit_cast<uint64_t>(a) == std::bit_cast<uint64_t>(b);
    };
    // The centre is part of the key, so moving the ruler needs no explicit reset. Comparing bits
    // keeps 0 and -0 apart, which can give different angles.
    if (!same(FRayFrom, FRulerData.pos) || !same(FRayStart, pos1)) {
        FRayFrom = FRulerData.pos;
        FRayStart = pos1;
        FRayAngle = vectorAngle(FRulerData.pos, pos1);
    }
    // With centre (0, 0) and start (10, 0), position (7, 4) becomes (7, 0).
    dropOntoLine(FRulerData.pos, pos1, FRayTrig.of(FRayAngle), pos2);
}

std::unique_ptr<TRulerData> TRadiantData::clone() const {
    return std::make_unique<TRadiantData>(*this);
}

// Spacing is an angle, so only the centre scales.
void TRadiantData::changeSize(const sFSize& sizeRaito) {
    FRulerData.pos.x *= sizeRaito.x;
    FRulerData.pos.y *= sizeRaito.y;
}

void TRadiantData::movePos(const TPoint& moveVal) {
    FRulerData.pos.x += float(moveVal.x);
    FRulerData.pos.y += float(moveVal.y);
}

void TRadiantData::rotate90(const sSize& paper, bool cw) {
    FRulerData.pos = rotatePos90(FRulerData.pos, paper, cw);
}
