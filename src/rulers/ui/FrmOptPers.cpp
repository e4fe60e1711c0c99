// The perspective page of the ruler option dialog.
#include <QCheckBox>
#include <QLabel>

#include "controls/ColorCells.h"
#include "controls/GraphicTrackbar.h"
#include "controls/NumEdit.h"
#include "rulers/Perspective.h"
#include "rulers/ui/RulerOptFrame.h"

namespace {

// x of the caption, check box, opacity caption, slider, edit and colour box.
constexpr int32_t kPersXs[6] = {8, 88, 140, 196, 304, 349};
constexpr int32_t kPersWidth = 378, kPersHeight = 246;
constexpr int32_t kRowGap = 6, kFloorGap = 15;

// The caption and y position of one row; everything else about a row is the same for all seven and
// is passed in the constructor.
struct SPersRowDef {
    const char* caption;
    int32_t top;
};
// The order is a contract: a row's number also indexes FLoadedAlpha and the color and visible
// arrays of SPersOptions, where 0 is the eye level, 1 to 3 the vanishing points, 4 the floor, 5
// and 6 the walls.
constexpr SPersRowDef kPersRows[7] = {{"アイレベル ：", 4}, {"消失点1 ：", 37}, {"消失点2 ：", 63},
                                      {"消失点3 ：", 89},   {"床 ：", 124},     {"壁1 ：", 150},
                                      {"壁2 ：", 176}};

} // namespace

TFrameOptPers::TFrameOptPers(QWidget* parent) : TRulerOptFrame(parent) {
    FTrackTop = 6;
    FTrackHeight = 14;
    resize(kPersWidth, kPersHeight);
    // All seven rows are built whatever the ruler's type, since the type is not known before
    // initView, which then hides and moves them.
    for (const SPersRowDef& r : kPersRows)
        addRow({r.caption, r.top, 1, 100, 80, 0, true, true, nullptr}, kPersXs);
    FFrameRect = {0, 0, width(), height()};
}

// Loads the committed options into the rows and closes the gaps left by hidden ones. A ruler that
// is not a perspective leaves the page as built.
void TFrameOptPers::initView(const TRulerData* ruler) {
    const auto* p = dynamic_cast<const TPerspectiveData*>(ruler);
    if (!p || !isPerspectiveRulerType(p->rulerType())) return;
    FRulerType = p->rulerType();
    const int32_t points = vanishingPointCount(FRulerType);
    // With one vanishing point this hides points 2 and 3 and wall 2; with two, only point 3 is
    // hidden.
    showRow(Row(prVanish2), points >= 2);
    showRow(Row(prVanish3), points >= 3);
    showRow(Row(prWall2), points >= 2);

    // Colour and visibility by row; a vanishing point the record lacks
    // (a damaged file) keeps the row's defaults.
    auto load = [this](int32_t row, uint32_t colour, bool visible) {
        TOptRow& r = Row(row);
        // The percentage shown is coarser than the alpha byte, so the exact byte is kept for
        // getRulerOption, which passes it to readBackDensity beside the value shown.
        FLoadedAlpha[size_t(row)] = Byte(colour >> 24);
        loadValue(r, float(densityToPercent(Byte(colour >> 24))));
        // Marks the cell and check box changes below as coming from loading, not from the user.
        FValueUpdate = true;
        setCellColor(*r.cell, colour);
        r.chk->setChecked(visible);
        FValueUpdate = false;
    };
    load(prEyeLevel, p->eyeLevel().color, p->eyeLevel().visible);
    const TArrayVanishingPoint& vps = p->vanishingPoints();
    for (int32_t k = 0; k < points && k < int32_t(vps.size()); ++k)
        load(prVanish1 + k, vps[size_t(k)].persLine1.color, vps[size_t(k)].persLine1.visible);
    const SPersGridData& g = p->gridPoint();
    load(prFloor, g.floorColor, g.floorVisible);
    load(prWall1, g.wall1Color, g.wall1Visible);
    if (points >= 2) load(prWall2, g.wall2Color, g.wall2Visible);

    // The floor and walls follow the last vanishing point shown.
    const TOptRow& last = Row(prVanish1 + (points - 1));
    // QRect::bottom() is the last pixel row inside the rectangle, so the first free y is one more.
    const int32_t y = last.box->geometry().bottom() + 1;
    const int32_t floorTop = y + kFloorGap;
    placeRow(Row(prFloor), floorTop, kPersXs);
    const int32_t y1 = floorTop + Row(prFloor).box->height() + kRowGap;
    placeRow(Row(prWall1), y1, kPersXs);
    int32_t bottom = y1 + Row(prWall1).box->height();
    if (points >= 2) {
        const int32_t y2 = bottom + kRowGap;
        placeRow(Row(prWall2), y2, kPersXs);
        bottom = y2 + Row(prWall2).box->height();
    }
    // TFormRulerOption sizes its group box by this lower edge, so it has to follow the last wall
    // placed.
    FFrameRect = {0, 0, width(), bottom + 10};
}

// Writes the rows into the ruler's temporary options. The result only tells whether the ruler is a
// perspective; whether a row differs from the committed options is reported in changed.
bool TFrameOptPers::getRulerOption(TRulerData* ruler, bool& changed) {
    changed = false;
    auto* p = dynamic_cast<TPerspectiveData*>(ruler);
    if (!p || !isPerspectiveRulerType(p->rulerType())) return false;
    const int32_t points = vanishingPointCount(p->rulerType());

    // Start from the committed options; each row shown takes the frame's.
    SPersOptions o;
    o.color[0] = p->eyeLevel().color;
    o.visible[0] = p->eyeLevel().visible;
    const TArrayVanishingPoint& vps = p->vanishingPoints();
    // Bounded by the record as well as by the three slots. Points the record holds but the page
    // hides pass through with their committed values.
    for (size_t k = 0; k < 3 && k < vps.size(); ++k) {
        o.color[1 + k] = vps[k].persLine1.color;
        o.visible[1 + k] = vps[k].persLine1.visible;
    }
    const SPersGridData& g = p->gridPoint();
    o.color[4] = g.floorColor;
    o.color[5] = g.wall1Color;
    o.color[6] = g.wall2Color;
    o.visible[4] = g.floorVisible;
    o.visible[5] = g.wall1Visible;
    o.visible[6] = g.wall2Visible;

    auto take = [&](int32_t row) {
        TOptRow& r = Row(row);
        const Byte alpha = readBackDensity(r.num->Value(), r.shown, FLoadedAlpha[size_t(row)]);
        // The alpha goes into the top byte: 0x80 with the colour 0x112233 gives 0x80112233.
        const uint32_t colour = uint32_t(alpha) << 24 | cellRgb(*r.cell);
        const bool visible = r.chk->isChecked();
        // Until the assignments below, o still holds the committed values of this row, so a
        // setting changed and then put back does not count.
        if (colour != o.color[row] || visible != o.visible[row]) changed = true;
        o.color[row] = colour;
        o.visible[row] = visible;
    };
    take(prEyeLevel);
    // The same bounds as in initView, so a row that was never loaded is not read back into the
    // options.
    for (int32_t k = 0; k < points && k < int32_t(vps.size()); ++k) take(prVanish1 + k);
    take(prFloor);
    take(prWall1);
    if (points >= 2) take(prWall2);

    // The temporary copy is rewritten from the committed one whether or not
    // anything changed; the committed copy stays.
    p->prepareMovePoint();
    p->setTmpOptions(o);
    return true;
}
