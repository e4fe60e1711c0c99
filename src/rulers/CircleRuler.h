// The ellipse ruler: a rotated ellipse given by its centre, two radii and an
// angle, edited through five handles. It pulls a stroke onto the ellipse
// through the stroke's start that is concentric and similar to it, so that
// concentric ellipses can be drawn.
#pragma once

#include <array>
#include <cmath>
#include <cstdint>
#include <memory>

#include "image/exUtils.h"
#include "rulers/rulerData.h"

class TMTC;

struct SCircleRulerData {
    sFSize radius{0, 0}; // along the ellipse's own x and y axes, pixels
    float angle = 0;     // the ellipse's x axis from the document's +x axis
    SControlPoint ctrlCenter, ctrlTop, ctrlBottom, ctrlRight, ctrlLeft;
    uint32_t color = kDefaultRulerColor;

    bool operator==(const SCircleRulerData& o) const {
        return radius.x == o.radius.x && radius.y == o.radius.y && angle == o.angle &&
               ctrlCenter == o.ctrlCenter && ctrlTop == o.ctrlTop && ctrlBottom == o.ctrlBottom &&
               ctrlRight == o.ctrlRight && ctrlLeft == o.ctrlLeft && color == o.color;
    }
};

// The handle a drag moves.
enum TCircleRulerEditCommand : uint8_t { cmdNone = 0, cmdCenter, cmdTop, cmdBottom, cmdRight, cmdLeft };

// Points of an outline; entry i stands for the parameter angle i * 360/1024
// degrees (entries 0..1023 are used).
inline constexpr int32_t kCirclePoints = 1024;
using TArrayCircleRulerList = std::array<sFPos, kCirclePoints + 1>;

class TCircleRulerData : public TRulerData {
public:
    // A circle of a quarter of r's width around r's centre.
    TCircleRulerData(const sRect& r, bool initialRuler);
    TCircleRulerData(const TCircleRulerData& obj);

    const SCircleRulerData& rulerData() const { return FRulerData; }
    const SCircleRulerData& tmpRulerData() const { return FTmpRulerData; }
    // The whole edited record, as an option dialog previews it; the handles
    // stay as given (the document places them when it commits the radii).
    void setTmpRulerData(const SCircleRulerData& d) { FTmpRulerData = d; }
    SCircleRulerData& viewRulerData() { return FViewRulerData; }
    TCircleRulerEditCommand editCommand() const { return FEditCommand; }
    void setEditCommand(TCircleRulerEditCommand c) { FEditCommand = c; }

    // The three records and both densities of ruler.
    void copyData(const TCircleRulerData& ruler);
    // The committed, temporary and view records := data.
    void copyData(const SCircleRulerData& data);

    // Starts a drag of the handle the last hit test marked.
    void prepareEdit();
    // Commits the temporary record (the densities are left).
    void endEdit() { FRulerData = FTmpRulerData; }
    // With shift, a drag moves its handle only along an axis of the ellipse;
    // with no handle dragged there is no movement at all.
    void correctMoveVal(sFSize& moveVal, bool shift) const;
    // The dragged handle := its committed position + moveVal, in the
    // temporary record; an outer handle turns and stretches the ellipse.
    void move(const sFSize& moveVal);

    // The record's value, then the temporary record's outer handles again.
    void setAngle(float angle, bool useEditData);
    void setRadius(const sFSize& radius, bool useEditData);
    // Only the three colour bytes: the record keeps its opacity byte.
    void setColor(uint32_t color, bool useEditData);
    void setOpacity(Byte opacity, bool useEditData);

    bool canSnap(TToolDetail toolMode, TToolSubKind toolSubMode) const override;
    void makeSnapPoints(const sFPos& cursorPos);
    float getSnapAngle(const sFPos& cursorPos) const;
    uint16_t getSnapIndex(const sFPos& cursorPos) const;
    sFPos getSnapPos(const sFPos& cursorPos) const;
    const TArrayCircleRulerList& snapPoints() const { return FSnapPoints; }
    sFSize snapRadius() const { return FSnapRadius; }
    uint16_t snapLastIndex() const { return FSnapLastIndex; }
    // The window's ellipse stroke moves the index from input to input.
    void setSnapLastIndex(uint16_t v) { FSnapLastIndex = v; }

    // The 1024-point outline around the view record's centre, its centre
    // cross and (showCp) the four outer handles, into the overlay dst.
    void drawRuler(TMTC& dst, float viewRad, float viewScale, bool viewFlip, bool editRuler, bool showCp);
    // Marks the handle under viewPos (view pixels): the outer handles first,
    // then the centre; false when none is under it.
    bool isInsideControlPoints(const TPoint& viewPos, float viewScale);
    const TArrayCircleRulerList& ellipsePoints() const { return FEllipsePoints; }

    std::unique_ptr<TRulerData> clone() const override;
    void changeSize(const sFSize& sizeRaito) override;
    void movePos(const TPoint& moveVal) override;
    void rotate90(const sSize& paper, bool cw) override;

private:
    SCircleRulerData FRulerData;
    SCircleRulerData FTmpRulerData;
    SCircleRulerData FViewRulerData;
    TArrayCircleRulerList FEllipsePoints{};
    TArrayCircleRulerList FSnapPoints{};
    sFSize FSnapRadius{0, 0};
    uint16_t FSnapLastIndex = 0;
    TCircleRulerEditCommand FEditCommand = cmdNone;
    // cos and sin of the committed angle and of its negative, kept while
    // the angle's bits stay: every position of a snapped stroke turns by
    // it three times.
    struct STurnTrig {
        uint32_t angleBits = 0x7FC00000u; // a NaN: nothing kept yet
        long double c = 1, s = 0, cn = 1, sn = 0;
    };
    mutable STurnTrig FTurnTrig;
    const STurnTrig& turnTrig() const;
    // The last parameter angle asked for, with everything it was computed
    // from: the window asks for the index and the point of one position.
    struct SLastSnapAngle {
        float key[7]{NAN}; // cursor, centre, radii, angle
        float angle = 0;
    };
    mutable SLastSnapAngle FLastSnapAngle;
    float snapAngleOf(const sFPos& cursorPos) const;
};

// The four outer handles of d from its centre, radii and angle.
void placeCircleHandles(SCircleRulerData& d);
