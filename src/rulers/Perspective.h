// The one-, two- and three-point perspective ruler: an eye level (the
// horizon), one to three vanishing points with two perspective lines each,
// and a floor-and-walls grid.
//
// The ruler keeps three copies of its geometry: the committed copy (what the
// document stores and records; during an edit, the state at the start of the
// drag from which every step is computed afresh), the temporary copy (the
// edit in progress) and the view copy (window coordinates, placed by the
// document window for drawing and hit testing; only its angles, colours and
// visibility come from the model).
#pragma once

#include <cmath>
#include <cstdint>
#include <memory>
#include <vector>

#include "image/exUtils.h"
#include "rulers/rulerData.h"

class TMTC;

struct SPersLineData {
    // As the eye level: movePoint drags the whole ruler, rotPoint1/2 turn it.
    // As a line of a vanishing point: the line runs from the point through
    // movePoint; rotPoint1/2 lie on it on either side of movePoint.
    SControlPoint movePoint, rotPoint1, rotPoint2;
    float angle = 0;    // tilt of the eye level, or direction from the point
    uint32_t color = 0; // sBGRA; the top byte is the lines' opacity
    bool visible = false;
    bool operator==(const SPersLineData&) const = default;
};

struct SVanishingPoint {
    SControlPoint vanishingPoint;
    SPersLineData persLine1, persLine2;
    bool isSnap = false;
    bool operator==(const SVanishingPoint&) const = default;
};

// One point (one-point), two (left and right on the eye level) or three (the
// third off the eye level).
using TArrayVanishingPoint = std::vector<SVanishingPoint>;

struct SPersGridData {
    SControlPoint floorPoint1, floorPoint2, floorPoint3, floorPoint4; // floor corners
    SControlPoint heightPoint1, heightPoint2;                         // wall heights
    SControlPoint widthPoint;
    SControlPoint horizonLevel, groundLevel; // placed for the view
    uint32_t floorColor = 0, wall1Color = 0, wall2Color = 0;
    bool floorVisible = false, wall1Visible = false, wall2Visible = false;
    float screenDistance = 0;
    bool operator==(const SPersGridData&) const = default;
};

// Planes that box snapping uses, as bits of TPersSnapStateSet.
enum TPersSnapState : uint8_t { pssFloor = 0, pssWall1 = 1, pssWall2 = 2 };
using TPersSnapStateSet = uint8_t;

// Modifier keys of an edit, as the window system reports them with the
// press: Shift, Alt, Ctrl, and the double click.
enum TPersShift : uint8_t { persShift = 1, persAlt = 2, persCtrl = 4, persDouble = 8 };

// Edit commands, one per handle. The vanishing-point and line commands name
// their point by an index besides.
enum TPersEditCommand : int32_t {
    persCmdNone = 0,
    persCmdMoveEye = 1,     // the eye level's movePoint: the whole ruler
    persCmdRotEye1 = 2,     // its rotPoint1: turn about the movePoint
    persCmdRotEye2 = 3,     // its rotPoint2: the same from the other side
    persCmdVanishing = 4,   // a vanishing point
    persCmdLine1Move = 5,   // persLine1.movePoint: swing line 1 about its point
    persCmdLine1Rot1 = 6,   // persLine1.rotPoint1: turn line 1, moving the point
    persCmdLine1Rot2 = 7,   // persLine1.rotPoint2
    persCmdLine2Move = 8,   // the same three for line 2
    persCmdLine2Rot1 = 9,   //
    persCmdLine2Rot2 = 10,  //
    persCmdFloor1 = 11,     // floorPoint1..4; the vanishing points follow
    persCmdFloor4 = 14,     //
    persCmdHeight1 = 15,    // heightPoint1: wall 1's height
    persCmdHeight2 = 16,    // heightPoint2: wall 2's height
    persCmdWidth = 17,      // widthPoint
    persCmdHorizon = 18,    // horizonLevel: the eye's height over the floor
    persCmdGround = 19,     // groundLevel: the floor's level
    persCmdLevelEye = 20,   // double click on a rotation handle: level it
    persCmdEyeAngle = 21,   // the angle set from the option pane
    persCmdFloorKeep1 = 22, // floorPoint1..4 with Ctrl: two- and three-point
    persCmdFloorKeep4 = 25, // rulers keep their vanishing points
};

// The display options of a perspective ruler in the order its option packet
// carries them: the eye level, the lines of vanishing points 1 to 3 (both
// lines of a point alike), the floor and the two walls.
struct SPersOptions {
    uint32_t color[7]{};
    bool visible[7]{};
};

// What one pass of the floor and wall grid found: whether its first row
// could be built, the rows it placed along the wall's foot, and the tile
// width it used.
struct SPersGridPass {
    bool built = false;
    int32_t rowCount = 0;
    float step = 0;
};
// Receives every grid segment, its ends already on whole pixels.
using TPersLineSink = void (*)(void* ctx, const sFPos& p, const sFPos& q, uint32_t colour);

// Vanishing points a perspective ruler type has: 1, 2 or 3 for types 1..3,
// 0 for any other.
int32_t vanishingPointCount(int32_t rulerType);

class TPerspectiveData : public TRulerData {
public:
    // An empty ruler of no kind yet: one of the init operations, copyAll or
    // the record reader makes it usable.
    explicit TPerspectiveData(bool initialRuler);
    TPerspectiveData(const TPerspectiveData& obj);

    // The type (1, 2 or 3) and the committed geometry laid out over r, then
    // the temporary and view copies from it.
    void initOnePointParam(const sRect& r);
    void initTwoPointParam(const sRect& r);
    void initThreePointParam(const sRect& r);

    // Angles, colours and visibility of the temporary (isEditing) or
    // committed copy into the view copy; positions are the window's.
    void initViewData(bool isEditing);
    // Only the angles of the eye level and of every perspective line.
    void setPaperToViewAngle(bool isEditing);
    // After a ruler was filled from a record: the committed copy into the
    // temporary one, the view array sized for rulerType (1..3; other values
    // leave it), then initViewData(false).
    void initTmpViewData(int32_t rulerType);

    // An edit: the committed copy into the temporary one, the edit steps on
    // the temporary copy, and completeMovePoint to commit it (and show it).
    void prepareMovePoint();
    void completeMovePoint();

    // The target of a handle (commands 1 to 10 and 15 to 19) from the total
    // pointer offset of a drag, from the committed copy, with the modifier
    // constraints, the limits that keep the ruler sound and the coordinate
    // clamp. False (and (0, 0)) for any other command, and for a vanishing
    // point or line command whose idx names no point of this ruler.
    bool getCorrectpos(const sFSize& moveVal, int32_t idx, int32_t command, uint8_t shift, sFPos& out) const;
    // Applies a target to the temporary copy, then shows the temporary eye
    // level and vanishing points in the view copy. A handle step (commands
    // 4 to 19) starts again from the committed copy, so the last step of a
    // drag gives the same bits as a replay of its recorded target. Commands
    // above 20 (and the floor commands, which go through movePointFloor)
    // only refresh the view. False, with nothing changed, for command 0, a
    // negative one, or a point command whose idx names no point.
    bool movePoint(const sFPos& pos, int32_t idx, int32_t command);

    // Whether movePoint edits this ruler with the command (1 to 20) and idx:
    // a point command needs a point of the ruler, a grid command a ruler of
    // a perspective type. The document asks before it records a move.
    bool canMovePoint(int32_t idx, int32_t command) const;
    // The same for movePointFloor and a floor command.
    bool canMoveFloor(int32_t command) const;

    // Commands 11 to 14 and 22 to 25, the floor corners.
    static bool isFloorCommand(int32_t command);
    // The four corners of a floor-corner drag: the dragged corner from the
    // committed one plus moveVal (Alt slides it along one of its edges,
    // Shift locks it to the eye level's axes), held inside the floor; the
    // others from the temporary copy after it was squared up to the
    // previous step. False with nothing written for any other command.
    bool getCorrectposFLoor(sFPos* floor1, sFPos* floor2, sFPos* floor3, sFPos* floor4, const sFSize& moveVal,
                            int32_t command, uint8_t shift);
    // Applies four corners to the temporary copy (started again from the
    // committed one), lets the vanishing points, their lines and the grid
    // handles follow, and refreshes the view. Any other nonzero command
    // only refreshes the view; command 0 and negative ones return false.
    bool movePointFloor(const sFPos& floor1, const sFPos& floor2, const sFPos& floor3, const sFPos& floor4,
                        int32_t command);
    // Whether the floor lies on or below the eye level (in the eye level's
    // own frame) in the temporary or the committed copy.
    bool isFloorBelowEyeLevel(bool useTmp) const;
    // Commands 20 and 21: the temporary eye angle := angle, the ruler turned
    // with it about the eye level's movePoint. Other commands do nothing.
    void rotEyeLevel(float angle, int32_t cmd);
    void initEyeLevelAngle() { rotEyeLevel(0, persCmdLevelEye); }

    // Every geometry copy of src, by value; identity, title, density, snap
    // state and the height lock stay this ruler's.
    void copyAll(const TPerspectiveData& src);
    // isActive of every point of the view copy.
    void setActiveStatusAll(bool status);
    // The length of all three vanishing-point arrays.
    void setVanishingLength(int32_t len);

    // The centre of vision of a two- or three-point ruler; false when the
    // ruler has fewer points or the geometry gives none.
    bool calcVisionCenter(bool useTmp, sFPos& c) const;
    // Places the width handle of a newly laid out committed grid.
    void placeWidthPoint();

    std::unique_ptr<TRulerData> clone() const override;
    // Every committed point scaled componentwise, or moved; angles, the
    // screen distance and the other copies stay.
    void changeSize(const sFSize& sizeRaito) override;
    void movePos(const TPoint& moveVal) override;
    void rotate90(const sSize& paper, bool cw) override;

    // Snapping a stroke onto the perspective: the candidate lines through
    // the stroke's start run parallel to the eye level, perpendicular to it
    // or towards a vanishing point, limited by the plane in FSnapState. All
    // of it reads the committed copy.
    //
    // Painting tools, the rectangle and polygon fills and selections snap;
    // ellipses and lassos do not.
    bool canSnap(TToolDetail toolMode, TToolSubKind toolSubMode) const override;
    // Whether a freehand stroke from pos1 has gone far enough (10 units) for
    // its direction to mean something.
    bool canSnapStart(const sFPos& pos1, const sFPos& pos2) const;
    // Chooses the candidate line nearest in direction to the movement from
    // pos1 to pos2; at most one choice is left set.
    void setSnapPaint(const sFPos& pos1, const sFPos& pos2);
    // pos2 := the foot of the perpendicular from pos2 onto the chosen line
    // through pos1; unchanged when nothing is chosen or the line has no
    // direction (pos1 on the chosen vanishing point).
    void snapPaint(const sFPos& pos1, sFPos& pos2) const;
    // The plane snapping keeps to: the first true of floor, wall1, wall2,
    // or none.
    void setSnapMode(bool floor, bool wall1, bool wall2);
    TPersSnapStateSet snapState() const { return FSnapState; }
    bool isSnapEyeHorizon() const { return FIsSnapEyeHorizon; }
    bool isSnapEyeVetical() const { return FIsSnapEyeVetical; }

    // Snapping a dragged box into a plane of the perspective. setSnapBox
    // decides, for the start corner pos1 and the current corner pos2, which
    // directions the box follows; snapBox then writes the four corners in
    // polygon order (p1 = pos1, p3 = pos2). A quadrilateral that would come
    // out crossed falls back to the axis-aligned rectangle.
    void setSnapBox(const sFPos& pos1, const sFPos& pos2);
    void snapBox(const sFPos& pos1, const sFPos& pos2, sFPos& p1, sFPos& p2, sFPos& p3, sFPos& p4) const;
    // The side test of two corners seen from a vanishing point at the angles
    // sa and ea: horizon when both lie on one side of the eye level through
    // the point, vertical when both lie on one side of its perpendicular.
    // Returns horizon || vertical.
    bool checkCanSnapBox(float sa, float ea, bool& horizon, bool& vertical) const;
    bool snapBoxHoriozon() const { return FSnapBoxHoriozon; }
    bool snapBoxVertical() const { return FSnapBoxVertical; }

    // The committed copy (what records carry).
    SPersLineData& eyeLevel() { return FEyeLevel; }
    TArrayVanishingPoint& vanishingPoints() { return FVanishingPoints; }
    SPersGridData& gridPoint() { return FGridPoint; }
    const SPersLineData& eyeLevel() const { return FEyeLevel; }
    const TArrayVanishingPoint& vanishingPoints() const { return FVanishingPoints; }
    const SPersGridData& gridPoint() const { return FGridPoint; }
    // The temporary and view copies.
    const SPersLineData& tmpEyeLevel() const { return FTmpEyeLevel; }
    const TArrayVanishingPoint& tmpVanishings() const { return FTmpVanishings; }
    const SPersGridData& tmpGridPoint() const { return FTmpGridPoint; }
    SPersLineData& viewEyeLevel() { return FViewEyeLevel; }
    TArrayVanishingPoint& viewVanishings() { return FViewVanishings; }
    SPersGridData& viewGridPoint() { return FViewGridPoint; }

    // The options of the temporary copy; a vanishing point the ruler lacks
    // reads 0.
    SPersOptions tmpOptions() const;
    // The options into the temporary copy; rows the ruler lacks are left.
    void setTmpOptions(const SPersOptions& o);

    bool lockHeight() const { return FLockHeight; }
    void setLockHeight(bool v) { FLockHeight = v; }

    // Folds a direction by one turn (pi for the snapping code) when it lies
    // beyond it, compared at four decimals; a value at the bound stays.
    static void foldLineAngle(float& a, float turn);
    // Whether two directions, each reduced by a right angle once when above
    // it, add up to less than a right angle (the bound is 1.5707).
    static bool isNarrowAnglePair(float a, float b);

    // ---- the overlay and the pointer (view copy, window coordinates) ----

    // Draws the eye level, each vanishing point's grid and perspective
    // lines and, with isShowCp, every handle into the overlay dst (placing
    // the derived handles of the view copy as it shows them), and keeps the
    // view state for the hit test and the derived handles.
    void drawPers(TMTC& dst, float viewRad, float viewScale, bool viewFlip, bool isShowCp);
    // The floor and wall grid of vanishing point i (0 or 1) as segments
    // handed to sink, from the view copy and the stored view state.
    SPersGridPass gridLines(int32_t i, TPersLineSink sink, void* ctx) const;
    // Marks the point under pos (the nearest where several overlap, the
    // earlier at equal distance) in the view copy and copies the marks to
    // the committed copy; false when no point is under pos.
    bool isInsideControlPoints(const TPoint& pos);
    // The rotation handles and the two level handles of the view copy from
    // the move points and angles.
    void calcRelativeControlPoint();
    // The command (and the vanishing point's index, else -1) of the marked
    // point of the temporary copy; 0 when none is marked.
    void getEditCommand(int32_t& idx, int32_t& command, uint8_t shift) const;
    // The temporary copy's line colours := the committed ones with the
    // alpha byte alpha (its low byte), for a dimmed display while editing.
    void setLineOpacityAll(int32_t alpha);
    // Colours and visibility in all three copies; a vanishing point the
    // ruler lacks is refused.
    void setEyeLevelColor(uint32_t col);
    bool setVanishingsColor(int32_t idx, uint32_t col);
    void setFloorColor(uint32_t col);
    void setWall1Color(uint32_t col);
    void setWall2Color(uint32_t col);
    void setFloorVisible(bool vis);
    void setWall1Visible(bool vis);
    void setWall2Visible(bool vis);
    float canvasViewRad() const { return FCanvasViewRad; }
    float canvasViewScale() const { return FCanvasViewScale; }
    bool canvasFlipHorizon() const { return FCanvasFlipHorizon; }
    // The view state the next grid or hit test reads (drawPers stores it).
    void setCanvasView(float viewRad, float viewScale, bool viewFlip) {
        FCanvasViewRad = viewRad;
        FCanvasViewScale = viewScale;
        FCanvasFlipHorizon = viewFlip;
    }

private:
    // The view angle of a stored direction under the stored view state.
    float viewAngle(float theta) const;
    void drawHandles(TMTC& dst);
    // The grid's tile width from the first rows of pass i.
    float tileWidth(int32_t i, const sFPos* rows, int32_t n) const;

    void initParam(int32_t type, const sRect& r);
    // From the committed copy into the temporary one, turned by d about the
    // temporary eye movePoint.
    void rotateFromCommitted(long double d);
    void committedToTmp();
    void showTmpInView();
    void constrainByModifier(const sFPos& P, const sFSize& Q, sFPos& out, uint8_t shift,
                             int32_t command) const;

    // Vanishing points the type owns, or 0 when the arrays are too short
    // for it (a damaged record).
    int32_t editablePoints() const;
    bool correctVanishing(const sFSize& moveVal, int32_t idx, int32_t command, uint8_t shift,
                          sFPos& out) const;
    bool correctGrid(const sFSize& moveVal, int32_t command, uint8_t shift, sFPos& out) const;
    void limitLineDrag(sFPos& X, int32_t idx, int32_t command) const;
    void limitHeightHandle(sFPos& T, const sFPos& base, int32_t command, bool lock) const;
    bool moveVanishing(const sFPos& pos, int32_t idx, int32_t command);
    void moveGrid(const sFPos& pos, int32_t command);
    void followFloorToVanishingPoint(int32_t idx);
    void followFloorToLine(int32_t idx, int32_t command);
    bool isFloorValid(bool useTmp) const;
    void followHeightPoints();
    void followWidthPoint();
    void limitWidthPoint(sFPos& W) const;
    // The centre of vision of a copy, or the middle of points 0 and 1 when
    // the geometry gives none.
    sFPos visionCenterOrMiddle(bool useTmp) const;
    // Turns a line of a temporary vanishing point towards q, its movePoint
    // kept at the distance it had.
    void aimLine(SVanishingPoint& vp, SPersLineData& line, const sFPos& q);
    void repairQuad(int32_t command);
    void limitFloorCorner(sFPos& T, int32_t command) const;

    SPersLineData FEyeLevel;
    TArrayVanishingPoint FVanishingPoints;
    SPersGridData FGridPoint;
    bool FIsSnapEyeHorizon = false, FIsSnapEyeVetical = false;
    bool FSnapBoxHoriozon = false, FSnapBoxVertical = false;
    TPersSnapStateSet FSnapState = 0;
    // The trigonometry of the last snap line, kept while its direction
    // stays: every position of a stroke drops onto the same line. Keyed by
    // the exact inputs, so a hit gives the bits a fresh computation would.
    struct SSnapLineTrig {
        sFPos from{NAN, NAN}, to{NAN, NAN}; // start and vanishing point of vpDir
        float vpDir = 0;
        long double dir = NAN, s = 0, c = 0; // sinl and cosl of dir
    };
    mutable SSnapLineTrig FSnapLineTrig;
    const SSnapLineTrig& snapLineTrig(long double dir) const;
    float snapVanishingDir(const sFPos& start, const sFPos& vp) const;
    SPersLineData FTmpEyeLevel;
    TArrayVanishingPoint FTmpVanishings;
    SPersGridData FTmpGridPoint;
    bool FLockHeight = false;
    SPersLineData FViewEyeLevel;
    TArrayVanishingPoint FViewVanishings;
    SPersGridData FViewGridPoint;
    float FCanvasViewRad = 0;
    float FCanvasViewScale = 1;
    bool FCanvasFlipHorizon = false;
};
