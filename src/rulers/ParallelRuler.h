// The parallel ruler: no position, only a direction, a colour, a line spacing
// and a snap way. A stroke with snapping on is held to the straight line
// through its start in one of the ruler's directions.
#pragma once

#include <cmath>
#include <cstdint>
#include <memory>

#include "image/exUtils.h"
#include "rulers/rulerData.h"

class TMTC;

// How many directions the ruler offers: one, two at right angles, or three
// 60 degrees apart. One byte in records and events.
enum TParallelRulerSnapWay : uint8_t { proWay1 = 0, proWay2 = 1, proWay3 = 2 };
// Which of those directions the current stroke follows.
enum TParallelRulerSnapType : uint8_t { prsSnap1 = 0, prsSnap2 = 1, prsSnap3 = 2 };

// The cos and sin of a snap direction and of its perpendicular, worked out
// again only when the direction's bits change: every position of a stroke
// drops onto the same line.
struct SSnapDirTrig {
    long double dir = NAN;
    long double c = 0, s = 0, pc = 0, ps = 0; // of dir and of dir + pi/2
    const SSnapDirTrig& of(long double d);
};

struct SParallelData {
    float angle = 0;                         // radians from +x towards +y (y downwards)
    uint32_t color = kDefaultRulerColor;     // 0xAARRGGBB; the top byte is the lines' opacity
    uint16_t space = 50;                     // distance between lines in view pixels
    TParallelRulerSnapWay snapWay = proWay1; //
    bool operator==(const SParallelData&) const = default;
};

class TParallelData : public TRulerData {
public:
    explicit TParallelData(bool initialRuler);
    TParallelData(const TParallelData& obj);

    const SParallelData& rulerData() const { return FRulerData; }
    const SParallelData& tmpRulerData() const { return FTmpRulerData; }
    // The whole edited record, as an option dialog previews it.
    void setTmpRulerData(const SParallelData& d) { FTmpRulerData = d; }
    TParallelRulerSnapType snapType() const { return FSnapType; }

    // isEditing chooses the temporary record, else the committed one.
    void setAngle(float angle, bool isEditing);
    void setColor(uint32_t color, bool isEditing);
    void setSpace(uint16_t space, bool isEditing);
    void setSnapWay(TParallelRulerSnapWay way, bool isEditing);

    // Starts a rotation: the temporary record and density from the committed.
    void prepareRot();
    // The temporary angle from a drag from sp to ep (document coordinates)
    // on a view turned by viewRad and maybe flipped; correct rounds it to
    // whole degrees.
    void rotRuler(const sFPos& sp, const sFPos& ep, float viewRad, bool viewFlip, bool correct);
    void rotRuler(const TPoint& sp, const TPoint& ep, float viewRad, bool viewFlip, bool correct);

    // Both records and both densities of obj.
    void copyData(const TParallelData& obj);
    // Commits the temporary record and density.
    void copyDataTmpToOrg();

    bool canSnap(TToolDetail toolMode, TToolSubKind toolSubMode) const override;
    // Whether a stroke from sp has gone far enough (10 pixels) to choose one
    // of two or three directions; at once for a single direction.
    bool canSnapStart(const sFPos& sp, const sFPos& ep) const;
    // Chooses the direction nearest to the stroke's first movement.
    void setSnapType(const sFPos& sp, const sFPos& ep);
    // pos2 := the foot of the perpendicular from pos2 onto the chosen line
    // through pos1; unchanged when there is none.
    void snapPaint(const sFPos& pos1, sFPos& pos2) const;

    // The line field across the overlay dst (view pixels), through the view
    // centre, space pixels apart at every zoom; nothing while hidden.
    // viewScale is not needed: the spacing is a view distance.
    void drawRuler(TMTC& dst, float viewRad, float viewScale, bool viewFlip, bool isEditing) const;

    std::unique_ptr<TRulerData> clone() const override;
    // Only the direction turns: the ruler has no position.
    void rotate90(const sSize& paper, bool cw) override;

private:
    SParallelData& record(bool isEditing) { return isEditing ? FTmpRulerData : FRulerData; }

    SParallelData FRulerData;
    SParallelData FTmpRulerData;
    TParallelRulerSnapType FSnapType = prsSnap1;
    mutable SSnapDirTrig FSnapTrig;
};

// The rule the positioned rulers share: painting tools snap, figure tools
// (lines, curves, rectangles, ellipses, polygons) do not.
bool paintingToolSnaps(TToolDetail toolMode, TToolSubKind toolSubMode);
// The rule of the rulers whose snapping is a straight line (parallel and
// radial): every painting tool, its figures included, and the fill and
// selection shapes with straight edges (rectangles, polygons). A figure's
// points go through the ruler one by one; the ellipse ruler keeps the rule
// above, since its snapping paints a stroke of its own.
bool straightToolSnaps(TToolDetail toolMode, TToolSubKind toolSubMode);

// p := the foot of the perpendicular from p onto the line through a and b,
// whose direction is angle; unchanged when there is none (a on b).
void dropOntoLine(const sFPos& a, const sFPos& b, long double angle, sFPos& p);

// dropOntoLine with the trigonometry of the direction kept in t.
void dropOntoLine(const sFPos& a, const sFPos& b, const SSnapDirTrig& t, sFPos& p);
