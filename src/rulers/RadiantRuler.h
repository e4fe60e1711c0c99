// The radial ruler: a centre from which straight lines radiate, for
// concentration and speed lines. A stroke with snapping on is held to the
// line from the centre through the stroke's start.
#pragma once

#include <cmath>
#include <cstdint>
#include <memory>

#include "image/exUtils.h"
#include "rulers/ParallelRuler.h"
#include "rulers/rulerData.h"

class TMTC;

struct SRadiantData {
    sFPos pos{0, 0};                     // centre, document pixels
    uint32_t color = kDefaultRulerColor; // 0xAARRGGBB
    uint16_t space = 10;                 // angle between rays, whole degrees
    bool operator==(const SRadiantData&) const = default;
};

class TRadiantData : public TRulerData {
public:
    // Centred on r (the canvas rectangle).
    TRadiantData(const sRect& r, bool initialRuler);
    TRadiantData(const TRadiantData& obj);

    const SRadiantData& rulerData() const { return FRulerData; }
    const SRadiantData& tmpRulerData() const { return FTmpRulerData; }
    // The whole edited record, as an option dialog previews it.
    void setTmpRulerData(const SRadiantData& d) { FTmpRulerData = d; }

    // A drag of the centre: prepareMove, move to each pointer position, and
    // setRulerPos with the last one when the document commits it.
    void prepareMove();
    void move(const sFPos& pos) { FTmpRulerData.pos = pos; }
    void setRulerPos(const sFPos& pos) { FRulerData.pos = pos; }

    void setColor(uint32_t color, bool isEditing);
    void setSpace(uint16_t space, bool isEditing);

    // Both records of obj (the densities stay).
    void copyData(const TRadiantData& obj);
    // Both records := data.
    void copyData(const SRadiantData& data);

    bool canSnap(TToolDetail toolMode, TToolSubKind toolSubMode) const override;
    // pos2 := the foot of the perpendicular from pos2 onto the line from the
    // centre through pos1; unchanged when there is none (pos1 on the centre).
    void snapPaint(const sFPos& pos1, sFPos& pos2) const;

    // A small cross at pos (the centre in view pixels, from the temporary
    // record's centre while editing) and rays every space degrees from 20
    // pixels out to the overlay's border; nothing while hidden.
    void drawRuler(TMTC& dst, const sFPos& pos, float viewRad, float viewScale, bool viewFlip,
                   bool isEditing) const;

    std::unique_ptr<TRulerData> clone() const override;
    void changeSize(const sFSize& sizeRaito) override;
    void movePos(const TPoint& moveVal) override;
    void rotate90(const sSize& paper, bool cw) override;

private:
    SRadiantData FRulerData;
    SRadiantData FTmpRulerData;
    // The ray of the last stroke start, kept while the start and the
    // centre stay.
    mutable sFPos FRayFrom{NAN, NAN}, FRayStart{NAN, NAN};
    mutable float FRayAngle = 0;
    mutable SSnapDirTrig FRayTrig;
};
