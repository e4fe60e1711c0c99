// The free-transform engine of a document.
//
// A transform maps the untransformed rectangle of what is being transformed
// (a selection, a layer, or a layer with its selection) onto a quadrilateral
// the user drags into shape. The transformer keeps the rectangle, the
// quadrilateral as the user sees it and as the renderers last saw it, the
// state of the drag, and the work products the renderers read: per-pixel
// source positions (a corner grid or per-pixel records) and ripmap grids.
//
// Exactly one transformer exists per document at a time; the document
// creates it when a transform starts and frees it when it ends.
//
// Numbers: points are single-precision floats in paper pixels, and every
// position computation keeps single precision in a fixed order, so that a
// recorded transform renders the same bytes on every replay.
//
// Threads: the transformer lives on the user-interface thread. The merge
// thread reads the snapshot points (taken by SnapViewPoints before a merge
// starts) and writes the position products while it renders the preview;
// FStopMergeFlag is the one signal between them.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <vector>

#include "image/TrueCnvs.h"
#include "image/channel.h"
#include "image/exUtils.h"
#include "image/pixelOps.h"
#include "image/vch.h"
#include "image/vtc.h"

class CMaskData;
class CMaskMngr;
class CLayerData;
class CLayerMngr;

// The points of a transform frame; the first ten index TStdTransformPoints.
enum eMarkerType : int32_t {
    mtTopLeft,
    mtTopRight,
    mtBottomRight,
    mtBottomLeft,
    mtTop,
    mtRight,
    mtBottom,
    mtLeft,
    mtAnchor,
    mtCenter,
    mtInnerBoundary,
    mtOuterBoundary,
    mtNone
};

enum eTransformMode : int32_t { tmScale, tmRotate, tmSkew, tmPerspective, tmDistort, tmFreeTransform };

enum eTransformCommand : int32_t {
    tcMove,
    tcMoveOneSide,
    tcAnchor,
    tcScale,
    tcScaleProportionally,
    tcScaleAnchor,
    tcScaleAnchorProportionally,
    tcRotate,
    tcSkew,
    tcSkewSymmetry,
    tcSkewAnchor,
    tcPerspective,
    tcDistort,
    tcDistortSymmetry,
    tcDistortAnchor,
    tcDoNothing
};

// Recorded in free-transform events; this program's transforms are
// homographies.
enum eTransformMethod : int32_t { tmMesh, tmWarp, tmHomography };

enum eTransformTarget : int32_t { transTargetLayer, transTargetSelection, transTargetBoth };

// How the renderers sample the source.
enum eMappingMethod : int32_t { mmNearestNeighbor, mmIntegration, mmAnisotropic };

// Modifier keys held: bit 0 Alt, bit 1 Ctrl, bit 2 Shift.
enum eCommandShiftType : int32_t {
    csNone,
    csAlt,
    csCtrl,
    csCtrlAlt,
    csShift,
    csShiftAlt,
    csShiftCtrl,
    csShiftCtrlAlt
};

// Corners (top-left, top-right, bottom-right, bottom-left), edge midpoints
// (top, right, bottom, left), the anchor and the centre.
using TStdTransformPoints = std::array<sFPos, 10>;

// One destination pixel of the anisotropic renderers: the source position of
// its centre in 1/64 pixel (kNoSource in a coordinate: nothing maps here)
// and, per axis, the ripmap level of its footprint (floor of log2 of the
// footprint length, negative when magnifying) with the position between
// that level and the next as a byte.
struct TTransformInfo {
    TPoint tiTransformCenter;
    int8_t tiURipmapLevel;
    uint8_t tiURipmapInterpolate;
    int8_t tiVRipmapLevel;
    uint8_t tiVRipmapInterpolate;
};
static_assert(sizeof(TTransformInfo) == 12);

// A record coordinate for "no source".
inline constexpr int32_t kNoSource = INT32_MIN;

class TSelectTransform {
public:
    // Stores the three (none owned); no geometry until setFirstParam.
    TSelectTransform(CLayerMngr* layers, int32_t activeLayerIndex, CMaskMngr* masks);
    TSelectTransform(const TSelectTransform&) = delete;
    TSelectTransform& operator=(const TSelectTransform&) = delete;
    ~TSelectTransform();

    // ---- set-up ----

    // When the mask has content: keeps a copy of it as the base mask, moves
    // the mask's paper origin to (0, 0) and marks the selection as taking
    // part. False, with nothing changed, when the mask has no content or the
    // copy cannot be made.
    bool setSrcMask(CMaskData* mask);
    // Sets the first rectangle and the work products of the sampling kind.
    // anchorPos is the settings choice of where the anchor starts: 0 the
    // centre of the rectangle, 1 the centre of the paper, anything else the
    // origin. False, with the transformer as it was, when the rectangle is
    // empty, a selection target has no base mask, or the work images cannot
    // be had: the caller then refuses to start the transform.
    bool setFirstParam(const sRect& r, eTransformTarget target, eMappingMethod kind, const sSize& paperSize,
                       uint32_t anchorPos);

    // ---- snapshot and properties ----

    // The renderers read the snapshot, not the live points.
    void SnapViewPoints();
    // The same, reporting whether a point or the ratio differs from the last
    // snapshot.
    void SnapViewPoints(bool& changed);

    eMappingMethod MappingType() const { return FMappingType; }
    // A different kind invalidates the paper-layout positions (the kinds
    // share the record array).
    void setMappingType(eMappingMethod v);
    uint16_t PerspectiveRatio() const { return FPerspectiveRatio; }
    // Capped at 100; a change invalidates the paper-layout positions.
    void setPerspectiveRatio(uint32_t v);

    void getViewPoint(eMarkerType m, sFPos& p) const { p = FViewPoints[size_t(m)]; }
    void getFirstPoint(eMarkerType m, sFPos& p) const { p = FFirstPoints[size_t(m)]; }

    // ---- point mapping ----

    // The homography from the snapshot corners to the first corners, both
    // divided by 2^level. False when the system is singular (h untouched).
    bool calcHomographyParam(int32_t level, float h[8]) const;
    // Whether the snapshot quadrilateral is convex (a mirrored one counts).
    bool transformPointsIsConvex() const;

    // Paper-layout positions for the current kind at mipmap level L.
    bool CalcTransformPos(int32_t level);
    // The corner grid over the bounds of the snapshot, not clipped.
    bool CalcAllTransformPos(int32_t level);
    // The corner grid over the paper part of the snapshot's bounds.
    bool calcIntegrationPositions(int32_t level);
    // Record centres only (no levels) over the paper part of the bounds at
    // level L, in level-0 units when keepLevel0 is set.
    bool calcCenterPositions(int32_t level, bool keepLevel0);
    // Complete records over the paper part of the bounds (level 0).
    // False, with both levels 0, for a quadrilateral that is not convex or
    // collapsed, when stopped by FStopMergeFlag or when memory runs out.
    bool calcLayerTransformInfo(int32_t& maxU, int32_t& maxV);
    // The same over the whole bounds, not clipped to the paper.
    bool calcBoundsTransformInfo(int32_t& maxU, int32_t& maxV);

    // The record of paper (or, after calcBoundsTransformInfo, bounds) pixel
    // (x, y); nullptr outside the area the last computation covered.
    const TTransformInfo* transformInfoAt(int32_t x, int32_t y) const;
    // The corner-grid position of grid point (x, y); nullptr outside.
    const sFPos* calcPosAt(int32_t x, int32_t y) const;
    // The pixels the records cover and the grid points the corner grid
    // covers (both half-open).
    const sRect& transformInfoRect() const { return FTransformInfoRect; }
    const sRect& calcPosRect() const { return FCalcPosRect; }

    // ---- ripmaps ----
    //
    // Fill the ripmap grid up to uLevels x vLevels (the highest record
    // levels plus one) from the base mask, the active layer, the active
    // layer under the base mask, or the given layer. False when the grid or
    // the source is missing.
    bool buildMaskRipmaps(int32_t uLevels, int32_t vLevels);
    bool buildImageRipmaps(int32_t uLevels, int32_t vLevels);
    bool buildMaskedImageRipmaps(int32_t uLevels, int32_t vLevels);
    bool buildLayerRipmaps(const CLayerData& layer, int32_t uLevels, int32_t vLevels);
    CBlockVMTC* ripmap(int32_t u, int32_t v) const;
    CBlockVCH* ripmapMask(int32_t u, int32_t v) const;

    // ---- renderers ----
    //
    // Each samples the source with the kind in FMappingType (nearest, area
    // integration or anisotropic) and draws into the destination; a level
    // or kind a renderer does not draw leaves the destination untouched.

    // The selection for the marching ants: nearest samples of the base
    // mask's mipmap of the level into the box of dst (paper pixels of that
    // level), limited to the paper; the box is cleared first. box nullptr:
    // all of dst.
    void CopyTransformMask(TChannel& dst, const sBox* box, int32_t level);
    // The transformed selection of a transform event, at level 0, into dst
    // whose pixel (x, y) is paper pixel (x + shiftX, y + shiftY); not
    // limited to the paper. From the third generation on box is in paper
    // coordinates.
    void CopyTransformMask(TChannel& dst, const sBox* box, int32_t shiftX, int32_t shiftY, int32_t level);
    // The apply step of the first generation into the active mask, from
    // FTrnsChannel through FTrnsResultChannel. False, with nothing changed,
    // when the anchor was the last marker hit, no selection is transformed
    // or the work channels or active mask are missing.
    bool transformMask();

    // The whole layer transformed, for a transform event: dst pixel (x, y)
    // is paper pixel (x + shiftX, y + shiftY).
    void CopyTransformImage(TMTC& dst, const CLayerData& layer, const sBox& box, int32_t shiftX,
                            int32_t shiftY, int32_t level);
    // The layer with its selected part transformed and the rest in place,
    // for a transform event; dst holds transparent white before the call.
    // The generation (FTransformProcVersion) picks the routine.
    void CopyTransformImageWithMask(TMTC& dst, const CLayerData& layer, const sBox& box, int32_t shiftX,
                                    int32_t shiftY, int32_t level);
    // The layer side of the first generation's apply: FDelLayer holds the
    // layer less what moves, FBaseImage what moves (the selected pixels, or
    // the whole used area, with a ring of one transparent pixel),
    // FBaseLayer an empty layer like it. False, with nothing made, when the
    // layer is empty, or when a selection is transformed and it is empty
    // or its cut-out channel is missing.
    bool setTransImage(const CLayerData& layer);
    // Floor of the minima to ceiling of the maxima of the four view corners.
    void calcTransformRect(sRect& r) const;
    // The first rectangle, outward to whole pixels.
    void calcFirstRect(sRect& r) const;

    // Composition of the document: the layer drawn transformed over box
    // (pixels of the pyramid level) of dst, by a plain copy, the layer
    // mode's blend or its mix. Blt and Mix draw nothing for a quadrilateral
    // that is not convex.
    void CopyTransformImage(TMTC& dst, const CLayerData& layer, const sBox& box, int32_t level,
                            uint32_t opacity);
    void BltTransformImage(TMTC& dst, const CLayerData& layer, const sBox& box, int32_t level,
                           uint32_t opacity);
    void MixTransformImage(TMTC& dst, const CLayerData& layer, const sBox& box, int32_t level,
                           uint32_t version, uint32_t opacity);
    // The whole layer transformed (put(pixel, colour, opacity) for every
    // sample with alpha), and the layer whose selection alone moves (every
    // pixel of box gets the leftover, the selection drawn over it).
    void TransformLayer(TMTC& dst, const CLayerData& layer, const sBox& box, int32_t level, uint32_t opacity,
                        fptrPixelPut4core put);
    void TransformLayerWithMask(TMTC& dst, const CLayerData& layer, const sBox& box, int32_t level,
                                uint32_t opacity, fptrPixelPut4core put);
    // Where a rectangle of the first frame (paper pixels of the level) lands:
    // the bounds of its four corners mapped forward. False when the mapping
    // has no solution.
    bool transformedRectBounds(const sRect& src, sRect& out, int32_t level) const;

    // ---- markers and drags ----
    //
    // The document drives a drag as: press (setMarkerTypeInPos,
    // SetTransformCommand, dragStart), moves (transform), release (dragEnd).
    // Every move rebuilds the frame from the shape saved at the press, so a
    // long drag of small steps lands where one step of the same total does.

    // Sets FMarkerTypeNow to the marker within radius (paper pixels) of p:
    // the anchor first, then the corners and edge midpoints; otherwise the
    // inside or the outside of the frame.
    void setMarkerTypeInPos(const sFPos& p, float radius);
    // The command a drag on FMarkerTypeNow performs in FTransformMode with
    // the given modifier keys.
    eTransformCommand GetTransformCommand(eCommandShiftType shift) const;
    void SetTransformCommand(eCommandShiftType shift);
    // Nothing of the drag state is set when the angle about the anchor
    // cannot be had.
    void dragStart(const sFPos& p);
    void transform(const sFPos& p);
    // Repeats the present step with the stored movement, after the command
    // changed with the modifier keys.
    void transform();
    void dragEnd();
    // Puts the anchor at p, attached to the centre or a marker within 8
    // paper pixels.
    void MoveAnchor(const sFPos& p);
    // A key nudge of the whole frame; the document follows with dragEnd.
    void setTransformOfs(const TPoint& ofs);
    // Mirror the frame about the vertical (horizontal) line through the
    // anchor.
    void flipHorizontal();
    void flipVertical();
    // Refreshes the percentages or the angle the tool options show.
    void calcTransformParam();
    void saveTransStartPoints();
    // False for a marker that is not one of the ten points.
    bool getMarkerPoints(eMarkerType m, sFPos& p) const;
    // The angle of p about the view anchor; the angle of p about q; minus
    // the angle from marker2 to marker1. False when it cannot be computed.
    bool getAngle(float& angle, const sFPos& p) const;
    static bool getAngle(float& angle, const sFPos& p, const sFPos& q);
    bool getCurAngle(eMarkerType m1, eMarkerType m2, float& angle) const;
    // Covers the first frame's corners and the four view corners.
    void getAllUpdateRect(sRect& r) const;
    // Derives the view points from FTransPoints after a step.
    void updateViewPoints();
    void calcVanishingPoints();

    // ---- setting the frame from an event, and cancelling ----

    // The four view corners of an older event; the edge midpoints and the
    // centre follow them, and an anchor that was never moved goes to the
    // new centre.
    void setTransformPoints(const sFPos& tl, const sFPos& tr, const sFPos& br, const sFPos& bl);
    // The first min(count, 10) of pts become the view, snapshot and working
    // points alike; the positions are computed afresh. False, with nothing
    // changed, for a negative count or a point that is not finite.
    bool setTransformPoints(const sFPos* pts, int32_t count);
    // Puts the selection back as it was before the transform: the active
    // mask gets the base mask's pixels and position again. Nothing else of
    // the document changes; the transformer no longer transforms anything.
    void transformCancel();

    // ---- the older events' apply ----
    //
    // Older free-transform events carry only the four corners: the
    // selection is cut into a work channel, the layer's pixels into a work
    // image, and both are mapped back through the inverse bilinear mapping
    // of the corners (or moved by whole pixels for a simple move).

    // The selection side: a copy of mask as the base, its selected
    // rectangle cut into FTrnsChannel, the result channel of the mask's
    // size; the mask's position goes to (0, 0). False when the mask has no
    // selected pixel or memory runs out.
    bool setTransMask(CMaskData* mask);
    // FLastUdtBox grown by the base layer's content and the view corners.
    void setLastUpdateBox();
    // The apply: the selection (unless skipMask) and the active layer's
    // pixels, then the work products are freed.
    void transformApply(bool skipMask);
    // The active layer drawn with its cut-out pixels at the view corners.
    void transformImage(bool apply);
    // A whole-pixel move of the cut-out image into the layer image.
    void simpleMoveImage(CBlockVMTC& dst, const TMTC& cut);
    // Source over destination, a transparent destination taking the source.
    static void blendPixelOver(sBGRA& d, sBGRA s);
    void getUpdateBox(sBox& b) const { b = FLastUdtBox; }

    // ---- numeric edits ----
    //
    // An edit from the tool options: tcAnchor at (a, b), tcScale to a and b
    // percent of the first size, tcRotate to angle (radians), tcSkew to the
    // horizontal shear a and the vertical shear b (radians, absolute: the
    // frame is sheared about the anchor in its own axes from the shear it
    // held). False, with nothing changed, for another command, a value that
    // is not finite, a shear steeper than a tangent of 100, or a scale whose
    // present percentages are 0 (a collapsed frame cannot be scaled back).
    bool changeTransformParam(eTransformCommand cmd, float a, float b, float angle);

    // ---- drag commands ----
    //
    // Each takes the whole-pixel movement since the press, in the frame's
    // own axes, and rebuilds FTransPoints from FDragStartTransPoints.
    void Move(float dx, float dy);
    void Scale(float dx, float dy);
    void ScaleProportionally(float dx, float dy);
    void ScaleAnchor(float dx, float dy);
    void ScaleAnchorProportionally(float dx, float dy);
    void Skew(float dx, float dy);
    void SkewSymmetry(float dx, float dy);
    void SkewAnchor(float dx, float dy);
    void Perspective(float dx, float dy);
    void Distort(float dx, float dy);
    void DistortSymmetry(float dx, float dy);
    void DistortAnchor(float dx, float dy);

    // Move corner k (opposite corner o). Rigid: k alone. Otherwise its two
    // neighbours follow, keeping the edge directions or, with both
    // vanishing points, aiming at them. False when an intersection failed.
    bool moveCorner(eMarkerType k, eMarkerType o, bool rigid, float dx, float dy);
    // Move edge k (opposite edge o). Rigid: the edge as a whole. Otherwise
    // its corners slide along the starting shape's side lines.
    bool moveEdge(eMarkerType k, eMarkerType o, bool rigid, float dx, float dy);
    // Turns the movement of a corner into one along the line to the
    // opposite corner (or the anchor).
    void constrainProportional(float& dx, float& dy, bool toAnchor);
    // Turns the movement into one along an edge of the starting shape.
    bool constrainSkew(float& dx, float& dy);
    // A corner: scales the starting shape about the anchor (True). An edge:
    // the offset of the opposite edge (False).
    bool anchorScaleOffsets(float dx, float dy, float& ox, float& oy, bool keepCross, bool keepAlong);
    // The corners of src scaled about a by w / FScaleW and h / FScaleH into
    // FTransPoints, with their midpoints and centre.
    void scalePointsAboutAnchor(const TStdTransformPoints& src, const sFPos& a, float w, float h);

    // ---- fields ----

    bool FIsTransformSelect = false;
    bool FIsTransformImage = false;
    TStdTransformPoints FViewPoints{};
    TStdTransformPoints FSnapViewPoints{};
    TStdTransformPoints FTransPoints{};
    TStdTransformPoints FFirstPoints{};
    TStdTransformPoints FDragStartTransPoints{};
    eTransformCommand FTransformCommand = tcDoNothing;
    float FScaleW = 100, FScaleH = 100;
    int32_t FFirstWidth = 0, FFirstHeight = 0;
    sBox FLastUdtBox{};
    float FDistortionH = 0, FDistortionV = 0;
    eMarkerType FMarkerTypeNow = mtNone;
    float FFrameAngle = 0;
    float FLastAngle = 0;
    float FLastOptAngle = 0;
    float FRotateAngle = 0;
    bool FIsMovedAnchor = false;
    float FMoveDx = 0, FMoveDy = 0;
    sFPos FVanishingPoint1{}, FVanishingPoint2{};
    bool FHasVanishingPoint1 = false, FHasVanishingPoint2 = false;
    eMarkerType FMarkerTypeOnAnchor = mtCenter;
    sFPos FDatumPos{}, FLastDatumPos{};
    sFPos FDragStartPos{}, FLastDragPos{};
    std::unique_ptr<TChannel> FBaseChannel, FSplitChannel;
    std::atomic<bool> FStopMergeFlag{false};
    std::unique_ptr<TChannel> FTrnsChannel, FTrnsResultChannel;
    std::unique_ptr<CMaskData> FBaseMask;
    sRect FBeforeMaskRect{}, FTrnsMaskRect{};
    TPoint FTrnsMaskPos{}, FTrnsMaskViewPos{};
    CMaskMngr* FMaskMngr = nullptr;
    std::unique_ptr<TMTC> FBaseImage, FTrnsImage;
    TPoint FTrnsImagePos{}, FTrnsImageViewPos{};
    std::unique_ptr<CLayerData> FBaseLayer, FDelLayer;
    int32_t FLyrTrans = 0;
    int32_t FActiveLayerIndex = 0;
    CLayerMngr* FLayerMngr = nullptr;
    bool FModify = false;
    bool FIsSimpleTrans = true;
    eTransformTarget FTransformTarget = transTargetLayer;
    eTransformMethod FTransformMethod = tmHomography;
    eMappingMethod FMappingType = mmAnisotropic;
    uint16_t FPerspectiveRatio = 100;
    uint16_t FSnapPerspectiveRatio = 0;
    sSize FPaperSize{};
    // Sized by the area last computed (FCalcPosRect, FTransformInfoRect),
    // never by the paper: a large page must not cost memory the transform
    // does not cover.
    std::vector<sFPos> FCalcPosArray;
    std::vector<TTransformInfo> FTransformInfoArray;
    std::vector<std::unique_ptr<CBlockVMTC>> FRipmapArray;
    std::vector<std::unique_ptr<CBlockVCH>> FRipmapMaskArray;
    int32_t FXRipmapCount = 0, FYRipmapCount = 0;
    int32_t FMaxXRipmapLevel = 0, FMaxYRipmapLevel = 0;
    int32_t FCalcPosIndex = 0;
    bool FPosCalculated = false, FAllPosCalculated = false;
    uint32_t FTransformProcVersion = 2;
    eTransformMode FTransformMode = tmFreeTransform;
    bool FIsSetFirstParam = false;
    bool FForceScaleProportionally = false;

private:
    // Grid points x0..x1, y0..y1 of FCalcPosArray (x1, y1 exclusive).
    sRect FCalcPosRect{};
    // Pixels of FTransformInfoArray (x1, y1 exclusive).
    sRect FTransformInfoRect{};

    bool calcCornerGrid(int32_t level, bool clipToPaper);
    // The movement since the press applied by the present command at p.
    void runStep(const sFPos& p);
    void flip(bool horizontal);
    // The end of a command that changed FTransPoints: midpoints, centre,
    // the datum the release re-centres from.
    void finishCommand();
    bool calcRecords(const sRect& area, float weight, int32_t& maxU, int32_t& maxV, bool stoppable);
};

// ---- frame geometry ----

// Corners 0, edges 1, the anchor 2, inside 3, outside 4, nothing 5.
int32_t markerClass(eMarkerType m);
// The marker across the frame (corner for corner, edge for edge), else
// mtNone.
eMarkerType getSymmetricMarker(eMarkerType m);
// Where the line a-d meets the line b-c; the parameter along a-d is taken in
// double precision. False, with p untouched, for parallel lines.
bool transformLineIntersection(sFPos& p, const sFPos& a, const sFPos& d, const sFPos& b, const sFPos& c);
// Where the line between the left and right edge midpoints meets the one
// between the top and bottom midpoints (their middles when parallel).
sFPos quadCentre(const TStdTransformPoints& p);
// The edge midpoints as the means of their corners.
void updateMidpoints(TStdTransformPoints& p);

// ---- mapping helpers ----

// Gauss-Jordan inversion in place with row pivoting, single precision.
// False when the matrix is singular (a pivot column of zeros).
bool invertMatrix8(float m[64]);
// The homography mapping src onto target (four corners each, both divided
// by 2^level): ((h0 X + h1 Y + h2) / d, (h3 X + h4 Y + h5) / d) with
// d = h6 X + h7 Y + 1. False when singular (h untouched).
bool calcHomography(const sFPos target[4], const sFPos src[4], int32_t level, float h[8]);

// The differences of a quadrilateral P0..P3 its bilinear map works with:
// a = P1 - P0, b = P3 - P0, c = e - b, e = P2 - P1, g = P2 - P3.
struct TBilinearQuad {
    sFPos a, b, c, e, g;
};
TBilinearQuad bilinearQuad(const sFPos p[4]);
// (u, v) with P0 + u a + v b + u v c = P0 + q. Returns 0 (no root), 1 (the
// first only), 2 (the second only) or 3 (both); an invalid root has v = -1.
int32_t inverseBilinear(const TBilinearQuad& d, const sFPos& q, sFPos& uv1, sFPos& uv2);
// The same on the differences rounded half away from zero to whole numbers.
int32_t inverseBilinearInt(const TBilinearQuad& d, const sFPos& q, sFPos& uv1, sFPos& uv2);

// The position of a footprint length between its level and the next, from
// its square: (sqrt(lsq) / 2^level - 1) x 255.
uint8_t ripmapInterpolateByte(float lsq);
// x + 0.5 truncated for x > 0, x - 0.5 truncated otherwise.
int32_t roundHalfAway(float x);

// How many times, on this thread, a transform's computation could not have
// the work memory it asked for; a caller compares the figure before and
// after a render to tell a render cut short from one with nothing to draw.
uint32_t transformWorkFailures();
// The four points' minima and maxima, each rounded half away from zero.
sRect roundedBounds(const sFPos p[4]);

// The cubic-convolution weights (a = -1) of four taps for each 1/64 phase.
extern const std::array<std::array<float, 4>, 64> bicubicWeightTable;

// ---- tap samplers ----
//
// Positions are in 1/64 pixel of the image read (pixel i spans 64i ..
// 64i + 63). The cubic samplers read taps outside the image as 0 and clamp
// their result to the range of the taps; the bilinear one repeats the edge.

void sampleCubicCH(uint8_t& out, const CBlockVCH& img, int32_t px, int32_t py);
// Alpha-weighted; nothing is written when the taps carry no alpha.
void sampleCubicTC(TColor32& out, const CBlockVMTC& img, int32_t px, int32_t py);
// The plain form of sampleCubicTC, which gives the same bytes.
void sampleCubicTCScalar(TColor32& out, const CBlockVMTC& img, int32_t px, int32_t py);
void sampleBilinearTC(TColor32& out, const CBlockVMTC& img, int32_t px, int32_t py);
// Per byte (a wa + b wb) / 255 by div255; wa + wb = 255.
void lerpColor(uint8_t& out, uint8_t a, uint8_t b, uint32_t wa, uint32_t wb);
void lerpColor(TColor32& out, TColor32 a, TColor32 b, uint32_t wa, uint32_t wb);
