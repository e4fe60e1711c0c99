// The part every drawing ruler shares: list position, identity, title, kind,
// line density and visibility, plus the hooks through which the ruler list
// copies, scales and moves a ruler without knowing its kind.
//
// Geometry lives in the kinds (perspective, parallel, radial, ellipse). Each
// kind keeps a committed record and a temporary record for the edit in
// progress; the base only mirrors that for the density (FDens / FTmpDens).
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "image/exUtils.h"

// The tool enumerations belong to the tool palette; a ruler only needs to be
// told which tool is asking, so they are declared here by name. Their
// definitions must keep this underlying type.
enum TToolDetail : uint8_t;
enum TToolSubKind : uint8_t;

// Kind of a ruler, one byte in documents and events. Values outside 1..6 can
// arrive from a file; they name no kind and such a ruler is never copied.
enum TRulerType : uint8_t {
    typeRulerUnknown = 0,
    typeRulerPersOne = 1,
    typeRulerPersTwo = 2,
    typeRulerPersThree = 3,
    typeRulerParallel = 4,
    typeRulerRadiation = 5,
    typeRulerCircle = 6,
};

inline bool isKnownRulerType(TRulerType t) {
    return t >= typeRulerPersOne && t <= typeRulerCircle;
}
inline bool isPerspectiveRulerType(TRulerType t) {
    return t >= typeRulerPersOne && t <= typeRulerPersThree;
}

// A handle of a ruler: its position in document pixels and whether it is the
// handle the last hit test picked.
struct SControlPoint {
    sFPos pos{0, 0};
    bool isActive = false;
    bool operator==(const SControlPoint&) const = default;
};

// The colour every ruler line starts with: opaque, red 255, green and blue 128.
constexpr uint32_t kDefaultRulerColor = 0xFFFF8080u;

// Density a new ruler starts with (60 % opacity).
constexpr Byte kDefaultRulerDens = 153;

class TRulerData {
public:
    virtual ~TRulerData();
    TRulerData& operator=(const TRulerData&) = delete;

    int32_t idx() const { return FIndex; }
    int32_t uniqueID() const { return FUniqueID; }
    const std::string& title() const { return FTitle; }
    TRulerType rulerType() const { return FRulerType; }
    Byte dens() const { return FDens; }
    Byte tmpDens() const { return FTmpDens; }
    bool visible() const { return FVisible; }

    void setIndex(int32_t v) { FIndex = v; }
    void setTitle(const std::string& v) { FTitle = v; }
    void setRulerType(TRulerType v) { FRulerType = v; }
    void setDens(Byte v) { FDens = v; }
    void setTmpDens(Byte v) { FTmpDens = v; }
    void setVisible(bool v) { FVisible = v; }
    // A new identity from the ruler counter, for a copy that joins the list
    // beside its source: undo entries find rulers by identity.
    void takeNewIdentity();

    // Whether strokes of the given tool are pulled onto this ruler. A ruler
    // that does not say otherwise pulls nothing.
    virtual bool canSnap(TToolDetail toolMode, TToolSubKind toolSubMode) const;

    // A copy made with the kind's copy constructor (same identity, title,
    // density, visibility and geometry). nullptr when the kind cannot be
    // copied; the base cannot, so every kind overrides this.
    virtual std::unique_ptr<TRulerData> clone() const;

    // Scale the committed geometry componentwise about the document origin,
    // and shift it by whole pixels; used when the canvas is resized, cropped
    // or resampled. A ruler without a position (the parallel ruler) keeps the
    // defaults, which leave it unchanged.
    virtual void changeSize(const sFSize& sizeRaito);
    virtual void movePos(const TPoint& moveVal);
    // Turn the committed geometry with the document a quarter turn
    // (clockwise when cw) about the paper of size paper, whose sides are
    // exchanged by the turn. The defaults leave the ruler unchanged.
    virtual void rotate90(const sSize& paper, bool cw);

protected:
    // Every kind's own constructor calls this one: it takes the next number
    // of the process-wide ruler counter. initialRuler is for the kinds (a
    // ruler made for a new document); the base has no use for it.
    TRulerData(TRulerType ruler, bool initialRuler);
    // Copies every shared field, the identity included: undo keeps copies of
    // a ruler that must still match the one in the list. The counter is left
    // alone.
    TRulerData(const TRulerData& obj);

    int32_t FIndex = 0;
    int32_t FUniqueID = 0;
    std::string FTitle;
    TRulerType FRulerType = typeRulerUnknown;
    Byte FDens = kDefaultRulerDens;
    Byte FTmpDens = kDefaultRulerDens;
    bool FVisible = false;
};

// The process-wide ruler counter: 0 at start, one more for every ruler
// constructed (copies excepted), never reset. The default titles number
// rulers from it.
int32_t rulerCounter();

// A copy of a ruler by its kind; nullptr for a ruler whose type names no kind
// or whose kind cannot be copied.
std::unique_ptr<TRulerData> copyRulerData(const TRulerData& src);

// Bring an angle in radians back into -pi..pi by one turn: above pi it loses
// 2 pi, below -pi it gains 2 pi, one step only. The comparison and the step
// use the extended-precision pi, so the Single nearest to pi (which lies just
// above it) is turned back while pi itself would stay. Every ruler kind calls
// this after rotating, and replay depends on the exact result.
void normalizeAngle(float& angle);

// A document point after a quarter turn of a w x h paper: clockwise (h - y,
// x), anticlockwise (y, w - x); one turn each way gives the point back.
sFPos rotatePos90(const sFPos& p, const sSize& paper, bool cw);
// A direction after the same turn: a quarter turn more (clockwise, y
// pointing down) or less, brought back into -pi..pi.
void rotateAngle90(float& angle, bool cw);
