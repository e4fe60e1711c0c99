/*
 * Lets the user pick a new canvas size and an anchor cell for the old image. For each side the
 * form keeps one value with the unit it was last typed in, and the pixel field and the unit field
 * are both derived from it. Edits, unit lists and the relative box all end in ParamChange, which
 * updates that value and refills the other field. showImageSizeDialog runs the form and reads the
 * rounded pixel size and the picker's anchor after OK.
 */
#include "dialogs/DlgSize.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>

#include <algorithm>

#include "dialogs/dlgCommon.h"

namespace {

// Limits of one side in pixels. ParamChange turns them into percent itself; for the other units it
// asks getSizeRangeInUnit.
constexpr float kMinSide = 8, kMaxSide = 10000;

} // namespace

// Turns the row by row ordinal into a column by column one: ispRightTop, 2, gives 3 * 2 + 0 = 6,
// and ispLeftMiddle, 3, gives 0 + 1 = 1. A value out of range is clamped first.
int32_t imageSizeAnchor(TImageSizePosition p) {
    const int32_t i = std::clamp<int32_t>(p, ispLeftTop, ispRightBottom);
    return 3 * (i % 3) + i / 3;
}

// ---- the anchor picker ----

TSizePositionControl::TSizePositionControl(QWidget* parent) : QWidget(parent) {
    layoutCells();
}

// An ordinal out of range leaves the anchor as it was instead of being clamped, and only a real
// change repaints.
void TSizePositionControl::setPosition(TImageSizePosition p) {
    if (p < ispLeftTop || p > ispRightBottom || p == FPosition) return;
    FPosition = p;
    update();
}

const TRect& TSizePositionControl::cellRect(int32_t i) const {
    layoutCells();
    return FPositionRect[size_t(std::clamp(i, 0, 8))];
}

void TSizePositionControl::layoutCells() const {
    // FLaidOut starts at -1 x -1, which no widget size equals, so the first call computes the
    // cells; later calls cost only this comparison until the size changes.
    if (FLaidOut == size()) return;
    FLaidOut = size();
    auto edges = [](int32_t extent) {
        // A border of 2 pixels is kept on each side. For an extent of 84, d is 80 * 2 / 3 = 53 and
        // the edges are 2, 28, 55 and 82; the last cell takes what the integer division leaves
        // over.
        const int32_t d = (extent - 4) * 2 / 3;
        return std::array<int32_t, 4>{2, 2 + d / 2, 2 + d, extent - 2};
    };
    const auto cx = edges(width()), cy = edges(height());
    for (int32_t i = 0; i < 9; ++i) {
        const int32_t c = i % 3, r = i / 3;
        FPositionRect[size_t(i)] = {cx[size_t(c)], cy[size_t(r)], cx[size_t(c) + 1], cy[size_t(r) + 1]};
    }
}

void TSizePositionControl::resizeEvent(QResizeEvent* e) {
    QWidget::resizeEvent(e);
    layoutCells();
}

void TSizePositionControl::paintEvent(QPaintEvent*) {
    layoutCells();
    QPainter p(this);
    const QPalette& pal = palette();
    // The bottom and right lines are drawn last, so their colour wins in the two corners shared
    // with the top and left lines.
    auto bevel = [&p](const QRect& r, const QColor& topLeft, const QColor& bottomRight) {
        p.setPen(topLeft);
        p.drawLine(r.topLeft(), r.topRight());
        p.drawLine(r.topLeft(), r.bottomLeft());
        p.setPen(bottomRight);
        p.drawLine(r.bottomLeft(), r.bottomRight());
        p.drawLine(r.topRight(), r.bottomRight());
    };
    const QRect client = rect();
    p.fillRect(client, pal.color(QPalette::Button));
    bevel(client, pal.color(QPalette::Dark), pal.color(QPalette::Light));
    bevel(client.adjusted(1, 1, -1, -1), pal.color(QPalette::Shadow), pal.color(QPalette::Midlight));
    for (int32_t i = 0; i < 9; ++i) {
        const TRect& c = FPositionRect[size_t(i)];
        const QRect r(c.x0, c.y0, c.x1 - c.x0, c.y1 - c.y0);
        if (r.isEmpty()) continue;
        if (i == FPosition) {
            p.fillRect(r, pal.color(QPalette::HighlightedText));
            p.setPen(pal.color(QPalette::Highlight));
            // drawRect with a one pixel pen reaches one pixel past the width and height, hence the
            // smaller rectangle.
            p.drawRect(r.adjusted(0, 0, -1, -1));
        } else {
            p.fillRect(r, pal.color(QPalette::Button));
            bevel(r, pal.color(QPalette::Light), pal.color(QPalette::Dark));
        }
    }
}

void TSizePositionControl::mousePressEvent(QMouseEvent* e) {
    if (e->button() != Qt::LeftButton) return;
    layoutCells();
    const QPoint pt = e->position().toPoint();
    for (int32_t i = 0; i < 9; ++i) {
        const TRect& c = FPositionRect[size_t(i)];
        // Right and bottom are exclusive because neighbouring cells share an edge value: at a
        // width of 84, x = 28 belongs to the middle column only.
        if (pt.x() >= c.x0 && pt.x() < c.x1 && pt.y() >= c.y0 && pt.y() < c.y1) {
            if (i != FPosition) {
                FPosition = TImageSizePosition(i);
                update();
            }
            return;
        }
    }
    // On the border between the cells: nothing chosen.
}

// ---- the dialog ----

// One side's controls and state.
struct TFormImageSize::Side {
    // The references point into the form, so a Side is a short-lived view, and writing value or
    // valueUnit changes the form's own fields.
    TNumMngr& pixel;
    TNumMngr& unitNum;
    QComboBox* list;
    float& value;
    TUnitType& valueUnit;
    int32_t init;
};

TFormImageSize::Side TFormImageSize::side(bool height) {
    if (height) return {NumPixelH, NumHeight, CmbHeight, FHeight, FHeightUnit, FInitH};
    return {NumPixelW, NumWidth, CmbWidth, FWidth, FWidthUnit, FInitW};
}

// Sides below 1 are raised to 1, since ParamChange divides by them. FWidth and FHeight are
// initialised from FInitW and FInitH, which therefore have to stay declared before them.
TFormImageSize::TFormImageSize(int32_t width, int32_t height, int32_t dpi, QWidget* owner)
    : TDialogBaseForm(owner), FInitW(std::max(width, 1)), FInitH(std::max(height, 1)), FDPI(dpi),
      FWidth(float(FInitW)), FHeight(float(FInitH)) {
    setWindowTitle(u8("画像サイズ"));
    setFixedSize(360, 272);

    LblSize = addCurrentSizeLabel(this, FInitW, FInitH);

    auto row = [](QWidget* parent, const char* text, int y, TNumMngr& num, const char* format,
                  QLineEdit*& edit) { edit = addNumberRow(parent, text, y, num, format); };
    GrpPixel = new QGroupBox(u8("ピクセル"), this);
    GrpPixel->setGeometry(8, 36, 240, 80);
    row(GrpPixel, "幅(&W)", 22, NumPixelW, "%1.0f", EdtPixelW);
    row(GrpPixel, "高さ(&H)", 48, NumPixelH, "%1.0f", EdtPixelH);
    for (int y : {25, 51}) (new QLabel("pixel", GrpPixel))->setGeometry(148, y, 60, 16);

    GrpSize = new QGroupBox(u8("画像サイズ"), this);
    GrpSize->setGeometry(8, 124, 240, 80);
    row(GrpSize, "幅(&I)", 22, NumWidth, "%1.5g", EdtWidth);
    row(GrpSize, "高さ(&G)", 48, NumHeight, "%1.5g", EdtHeight);
    for (QComboBox** c : {&CmbWidth, &CmbHeight}) {
        *c = new QComboBox(GrpSize);
        for (const char* u : kSizeUnitItems) (*c)->addItem(u8(u));
    }
    CmbWidth->setGeometry(148, 22, 80, 22);
    CmbHeight->setGeometry(148, 48, 80, 22);

    ChkRelation = new QCheckBox(u8("相対(&R)"), this);
    ChkRelation->setGeometry(12, 212, 120, 20);

    auto* lblPos = new QLabel(u8("基準位置"), this);
    lblPos->setGeometry(256, 120, 90, 16);
    FPosition = new TSizePositionControl(this);
    FPosition->setGeometry(260, 140, 84, 84);

    for (TNumMngr* n : {&NumPixelW, &NumPixelH}) n->SetValues(kMinSide, kMinSide, kMaxSide);
    for (TNumMngr* n : {&NumWidth, &NumHeight}) n->SetValues(100, 0, 100000);

    // The handlers are connected only now, after the lists are filled, because adding the first
    // item to a combo box already changes its current index.
    NumPixelW.OnChange = [this](TNumMngr&) { ParamChange(sPixelW); };
    NumPixelH.OnChange = [this](TNumMngr&) { ParamChange(sPixelH); };
    NumWidth.OnChange = [this](TNumMngr&) { ParamChange(sWidth); };
    NumHeight.OnChange = [this](TNumMngr&) { ParamChange(sHeight); };
    connect(CmbWidth, &QComboBox::currentIndexChanged, this, [this] { ParamChange(sCmbWidth); });
    connect(CmbHeight, &QComboBox::currentIndexChanged, this, [this] { ParamChange(sCmbHeight); });
    connect(ChkRelation, &QCheckBox::toggled, this, [this] { ParamChange(sRelation); });

    // The current size, which shows 100 % beside it.
    NumPixelW.setValue(float(FInitW));
    NumPixelH.setValue(float(FInitH));
    // This sender reads no typed value but refills both fields of both sides from FWidth and
    // FHeight, so they agree even if the setters above reported no change.
    ParamChange(sRelation);
}

// The edits are child widgets, deleted by the base class after the TNumMngr members are gone. They
// are unbound here while both still exist.
TFormImageSize::~TFormImageSize() {
    for (TNumMngr* n : {&NumPixelW, &NumPixelH, &NumWidth, &NumHeight}) n->OnChange = nullptr;
    for (QLineEdit* e : {EdtPixelW, EdtPixelH, EdtWidth, EdtHeight}) unbindNumEdit(e);
}

void TFormImageSize::ParamChange(TSender sender) {
    // Refilling a field can report a change of its own; the flag stops that from coming back in as
    // if the user had typed.
    if (FParamChanging) return;
    FParamChanging = true;
    const bool relative = ChkRelation->isChecked();
    const float dpi = float(FDPI);

    for (bool h : {false, true}) {
        Side s = side(h);
        const TUnitType unit = TUnitType(sizeUnitOfListIndex(s.list->currentIndex()));
        // A relative field shows the difference from the current size, so the offset is subtracted
        // on display and added back on reading. With a side of 400, typing -100 pixels means 300,
        // and the percent field then shows 75 - 100 = -25.
        const float pixelOffset = relative ? float(s.init) : 0.0f;
        float lo, hi, unitOffset;
        if (unit == utpercent) {
            // For a side of 400 the range is 2 to 2500 percent, or -98 to 2400 when relative.
            lo = kMinSide / float(s.init) * 100.0f;
            hi = kMaxSide / float(s.init) * 100.0f;
            unitOffset = relative ? 100.0f : 0.0f;
        } else {
            getSizeRangeInUnit(lo, hi, unit, dpi);
            unitOffset = relative ? convertUnit(utpixel, unit, float(s.init), dpi) : 0.0f;
        }
        // The ranges are set before the refills, because switching to relative or to another unit
        // moves both the limits and the values.
        s.pixel.SetValues(s.pixel.Value(), kMinSide - pixelOffset, kMaxSide - pixelOffset);
        s.unitNum.SetValues(s.unitNum.Value(), lo - unitOffset, hi - unitOffset);

        const bool listChanged = sender == (h ? sCmbHeight : sCmbWidth);
        const bool pixelTyped = sender == (h ? sPixelH : sPixelW);
        const bool unitTyped = sender == (h ? sHeight : sWidth);
        // s.value is read when the lambda is called, so the branches below must store the new
        // value before they refill.
        auto pixels = [&] { return convertUnit(s.valueUnit, utpixel, s.value, dpi); };
        auto refillUnit = [&] {
            if (unit == utpercent)
                s.unitNum.setValue(pixels() * 100.0f / float(s.init) - unitOffset);
            else
                s.unitNum.setValue(convertUnit(s.valueUnit, unit, s.value, dpi) - unitOffset);
        };
        auto refillPixel = [&] { s.pixel.setValue(pixels() - pixelOffset); };

        // A new unit only changes how the stored value is shown; the size itself stays.
        if (listChanged) {
            refillUnit();
        } else if (pixelTyped) {
            s.value = s.pixel.Value() + pixelOffset;
            s.valueUnit = utpixel;
            refillUnit();
        } else if (unitTyped) {
            if (unit == utpercent) {
                // Percent is not stored as a unit but turned into pixels at once: 50 percent of
                // 400 is kept as 200 pixels.
                s.value = float(s.init) * (s.unitNum.Value() + unitOffset) / 100.0f;
                s.valueUnit = utpixel;
            } else {
                // A physical size is kept in the unit it was typed in, and the pixels are derived
                // from it.
                s.value = s.unitNum.Value() + unitOffset;
                s.valueUnit = unit;
            }
            refillPixel();
        } else if (sender == sRelation) {
            refillPixel();
            refillUnit();
        }
    }

    // The title gives the absolute size in pixels, also while the fields show differences.
    GrpPixel->setTitle(printfText("ピクセル ( %.0f × %.0f px )",
                                  double(convertUnit(FWidthUnit, utpixel, FWidth, dpi)),
                                  double(convertUnit(FHeightUnit, utpixel, FHeight, dpi))));
    FParamChanging = false;
}

// Works from the stored value and not from the displayed text, so the field's number format does
// not affect the result.
int32_t TFormImageSize::newWidth() const {
    return roundUnitPixels(convertUnit(FWidthUnit, utpixel, FWidth, float(FDPI)));
}

int32_t TFormImageSize::newHeight() const {
    return roundUnitPixels(convertUnit(FHeightUnit, utpixel, FHeight, float(FDPI)));
}

bool showImageSizeDialog(TImageSizeValue& size, int32_t dpi, QWidget* owner) {
    TFormImageSize form(size.width, size.height, dpi, owner);
    if (form.exec() != mrOK) return false;
    const int32_t w = form.newWidth(), h = form.newHeight();
    // A new anchor alone moves nothing: the canvas keeps its size.
    if (w == size.width && h == size.height) return false;
    size = {w, h, form.FPosition->Position()};
    return true;
}
