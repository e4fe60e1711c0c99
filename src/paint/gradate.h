// Gradients: a named group of colour stops, a preset (stops plus how they are
// laid over the canvas) and the renderer that gives the colour of any canvas
// point.
//
// The stop record is stored byte for byte in gradient-set files and drawing
// events, so its layout is a format. Stop colours are kept in R, G, B order
// with a fourth byte; every colour this unit returns has red in the low byte
// and the stop opacity in the high byte, and turns into a BGRA pixel by
// swapping its first and third bytes.
//
// Positions along a gradient are 16.16 fractions: 0 is the first stop, 65536
// the last.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "image/TrueCnvs.h"
#include "image/channel.h"
#include "image/exUtils.h"
#include "image/strokePut.h"

// ---- records ----

// What the fourth byte of a stop's colour says about where the colour comes
// from.
enum eCRSlotKind : uint8_t { crkForeground = 0, crkBackground = 1, crkOwn = 255 };

#pragma pack(push, 1)
struct sCRSlot {
    uint8_t enable; // stop switched on
    uint8_t used;   // record holds a stop
    uint8_t union_; // editor state: 0 joined to the right-hand neighbour, else 1
    uint8_t opaque; // stop opacity
    int32_t id;     // tag (the index the record was made for)
    uint32_t col;   // R, G, B, kind (eCRSlotKind)
    int32_t width;  // relative length of the span to the next stop
    int32_t left;   // 16.16 start of the span (refresh)
    int32_t rate;   // 16.16 length of the span (refresh)
};
#pragma pack(pop)
static_assert(sizeof(sCRSlot) == 24);

enum eGradType : uint8_t { gtLinear = 0, gtRot = 1, gtGrade = 2 };
enum eGradMap : uint8_t { gmNormal = 0, gmReturn = 1 };
enum eGradRep : uint8_t { grTimes = 0, grEndless = 1 };

#pragma pack(push, 1)
struct SGradAttr {
    uint8_t enbAttr = 0; // the gradient carries its own attribute
    eGradType gradType = gtLinear;
    eGradMap gradMap = gmNormal;
    eGradRep gradRep = grTimes;
    int32_t gradRepCnt = 1;
    bool operator==(const SGradAttr&) const = default;
};
#pragma pack(pop)
static_assert(sizeof(SGradAttr) == 8);

// No own attribute, linear, normal map, repeated once.
void initGradAttr(SGradAttr& attr);

// A record holds at most this many stops.
inline constexpr int32_t CRSLOT_MAX_RECORDS = 2729;

// The empty record made for index.
sCRSlot emptyCRSlot(int32_t index);
// The colour of a record: col with its fourth byte replaced by opaque.
inline uint32_t slotColor(const sCRSlot& s) {
    return (s.col & 0x00FFFFFFu) | (uint32_t(s.opaque) << 24);
}

// ---- the stop group ----

class CColorSlotGroup {
public:
    // growNum = max(count, 4) empty records; no stops; named "untitled".
    explicit CColorSlotGroup(int32_t count);
    virtual ~CColorSlotGroup() = default;
    CColorSlotGroup(const CColorSlotGroup&) = delete;
    CColorSlotGroup& operator=(const CColorSlotGroup&) = delete;

    // Starts again as a new group of count records (the current growNum
    // when count is not positive).
    void reset(int32_t count);
    // Record 0 and (slotMaxIdx + 1) * 24 bytes; false (nullptr, 0) without records.
    bool getSlotImage(const sCRSlot*& addr, uint32_t& size) const;
    void setName(const std::string& n) { name = n; }
    const std::string& getName() const { return name; }

    // Stores the record at index, growing the group in steps of growNum;
    // false when index lies outside 0 .. CRSLOT_MAX_RECORDS - 1 or memory
    // runs out.
    bool setColor(int32_t index, const sCRSlot& rec);
    // A stop of colour (fourth byte the kind), opacity and width at index.
    bool setColor(int32_t index, uint32_t colour, uint8_t opacity, int32_t width);
    // Stops of kind foreground and background take fg and bg (R, G, B
    // order; the kind byte stays), then refresh. False with fewer than two
    // records.
    bool setColors(uint32_t fg, uint32_t bg);
    // nullptr outside 0 .. slotMaxIdx.
    sCRSlot* getSlot(int32_t index);
    const sCRSlot* getSlot(int32_t index) const;
    // The next (previous) stop after (before) a record index, -1 when none.
    int32_t findNext(int32_t index) const;
    int32_t findPrev(int32_t index) const;

    // Lays the stops out along 0 .. 65536 by their widths.
    bool refresh();
    bool isRefreshed() const;
    bool isPacked() const;
    // A new group holding only the stops, refreshed; nullptr when this one
    // does not refresh.
    CColorSlotGroup* makePacked() const;
    // Both refreshed with equal records, byte for byte.
    bool compare(const CColorSlotGroup& other) const;
    // The colour at a 16.16 position of a packed group.
    uint32_t getColor(int32_t pos) const;
    // Copies this packed group's stops and name into dst and refreshes it.
    bool CopyAll(CColorSlotGroup* dst) const;

    // Fields of stop index, for topIdx <= index <= endIdx only.
    int32_t getWidth(int32_t index) const;
    int32_t getLeft(int32_t index) const;
    void setWidth(int32_t index, int32_t w);
    void setLeft(int32_t index, int32_t l);
    uint32_t getSlotColor(int32_t index) const;
    // col = colour with kind own; opaque = the colour's fourth byte with
    // useAlpha, else 255.
    void setSlotColor(int32_t index, uint32_t colour, bool useAlpha);

    // ---- stop editing (packed groups) ----
    void changeLeft(int32_t index, int32_t pos);
    bool InsertSlot(int32_t index, int32_t pos, bool useAlpha, uint32_t colour);
    bool DeleteSlot(int32_t index);
    int32_t getNextIdx_Pos(int32_t pos) const;
    int32_t getPrevIdx_Pos(int32_t pos) const;
    int32_t getNearIdx_Pos(int32_t pos) const;
    bool getIdxRange(int32_t low, int32_t high, int32_t& a, int32_t& b) const;

    // The stops as a horizontal ramp over box of image; false when the box
    // misses the image.
    bool drawPreview(TMTC& image, const sBox& box) const;

    int32_t growNum = 4;
    int32_t slotMaxIdx = -1;
    int32_t widthSum = 0;
    int32_t topIdx = -1, endIdx = -1;
    int32_t enbNum = 0;

private:
    bool ensureRecords(int32_t n);
    bool isStop(int32_t i) const { return slotList[size_t(i)].enable != 0 && slotList[size_t(i)].used != 0; }
    void recomputeEnds();

    std::vector<sCRSlot> slotList;
    std::string name = "untitled";
};

// ---- a preset ----

class CGradObj {
public:
    // An empty gradient with the next id.
    CGradObj();
    // A copy of source's attribute and stops, with the next id.
    explicit CGradObj(const CGradObj& source);
    // Two stops of opacity 255 and width 65536, refreshed.
    CGradObj(uint32_t colour1, uint32_t colour2, const std::string& name);
    CGradObj& operator=(const CGradObj&) = delete;
    virtual ~CGradObj() = default;

    // name := "untitled<n>".
    void setDefaultName(int32_t n);
    bool refresh() { return crsg.refresh(); }
    // All 8 bytes; a count below 1 becomes 1.
    void copyGradAttr(const SGradAttr& a);
    // Attribute and stops of source.
    bool copy(const CGradObj& source);
    // Takes the next id; returns the old one.
    int32_t setNewID();
    // Sets enbAttr; returns the old value.
    bool switchEnbGradAttr(bool flag);

    int32_t Fid = 0;
    CColorSlotGroup crsg{16};
    SGradAttr attr;
};

// ---- the renderer ----

class CGradation : public IGradSource {
public:
    // From (0, 0) to (100, 0), linear, normal map, repeated once.
    explicit CGradation(const CColorSlotGroup* group);
    CGradation(const sPos& fxStart, const sPos& fxEnd, const CColorSlotGroup* group);

    void setGradGroup(const CColorSlotGroup* group) { crsGroup = group; }
    const CColorSlotGroup* getGradGroup() const { return crsGroup; }
    // Start and end as 16.16 points.
    void setPos(const sPos& fxStart, const sPos& fxEnd);
    void getPosFX(sPos& fxStart, sPos& fxEnd) const;
    // False, with nothing changed, unless type 0..2, map 0..1, repeat 0..1
    // and count > 0.
    bool setGradType(uint8_t type, uint8_t map, uint8_t rep, int32_t count);
    const SGradAttr& getGradAttr() const { return gradAttr; }

    // The colour (red low, opacity high) at an integer pixel or a float
    // point. Without a refreshed group: 0. With start and end at the same
    // point the linear and elliptic types are flat at the first stop.
    uint32_t getColor(int32_t x, int32_t y) const;
    uint32_t getColor(const sFPos& p) const;
    // The 16.16 position along the group a point takes (before clamping by
    // the group's lookup).
    int32_t positionAt(float x, float y) const;
    uint32_t color(int32_t x, int32_t y) const override { return getColor(x, y); }

    // Every pixel of the clipped box takes the colour as BGRA; false when
    // the box misses the image or there is no group.
    bool drawGradation(TMTC& image, const sBox& box) const;

private:
    bool usable() const { return crsGroup != nullptr && crsGroup->isRefreshed(); }
    double angleOf(double px, double py) const;

    SGradAttr gradAttr;
    float rotUnit = 1.0f;
    const CColorSlotGroup* crsGroup = nullptr; // not owned
    sPos fxpos0{0, 0}, fxpos1{0, 0};
    sFPos fpos0{0, 0}, fpos1{0, 0};
    sFPos unitSz{0, 0};
    sPos V{0, 0};
    sFPos FV{0, 0};
    float R2 = 0;
    float angle = 0;
};

// Draws gradient across the whole image as a preview (at most ten
// repetitions but for the rotational type); false when its attribute is
// rejected or the image is empty.
bool drawGradientPreview(TMTC& image, const CGradObj& gradient);
// The same for stops shown with another attribute, so a preview need not
// copy the gradient (and take an id) to draw it differently.
bool drawGradientPreview(TMTC& image, const CColorSlotGroup& stops, const SGradAttr& attr);

// For every pixel (x, y) of the clipped destination rectangle whose coverage
// byte c is not 0: put(pixel, the gradient's colour at (x, y) as BGRA,
// mul255(mul255(c, opacity), colour alpha)). Clipped as bltColorThroughAlpha;
// false when nothing overlaps or the gradient has no stops to render.
bool bltGradientThroughAlpha(TMTC& dst, const TChannel& coverage, const CGradation& grad,
                             fptrPixelPut4core put, const sPos& pos, const sBox& box, uint32_t opacity);
