/*
 * Runs a dialog that edits an image's pixel size, physical size and resolution as linked fields.
 * Each side is held as one number plus the unit it was last set in, and the pixel field, the size
 * field and the result are derived from that pair. Every edit goes through ParamChange, which
 * refreshes the ranges, updates the stored pair from the edited field, refills the dependent
 * fields and, with the ratio locked, carries the change to the other side. showResolutionDialog
 * wraps this in a modal call and hands back a size only when it was accepted and differs.
 */
#include "dialogs/DlgResolution.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>

#include <algorithm>

#include "dialogs/dlgCommon.h"

namespace {

// In pixels, for either side; the percent limits are derived from these.
constexpr float kMinSide = 8, kMaxSide = 10000;

} // namespace

// Lets one piece of code serve width and height. The members are references, so writing value or
// valueUnit changes the form itself, and a Side must not outlive its form.
struct TFormResolution::Side {
    TNumMngr& pixel;
    TNumMngr& unitNum;
    QComboBox* list;
    float& value;
    TUnitType& valueUnit;
    int32_t init, other; // this side's and the other side's current size
};

TFormResolution::Side TFormResolution::side(bool height) {
    if (height) return {NumPixelH, NumHeight, CmbHeight, FHeight, FHeightUnit, FInitH, FInitW};
    return {NumPixelW, NumWidth, CmbWidth, FWidth, FWidthUnit, FInitW, FInitH};
}

// Sizes below 1 are raised to 1 because FInitW and FInitH are later divisors for percentages and
// ratios. FWidth and FHeight read them here, so they must be declared after them.
TFormResolution::TFormResolution(int32_t width, int32_t height, int32_t dpi, QWidget* owner)
    : TDialogBaseForm(owner), FInitW(std::max(width, 1)), FInitH(std::max(height, 1)), FWidth(float(FInitW)),
      FHeight(float(FInitH)), FLastDpi(float(dpi)) {
    setWindowTitle(u8("画像解像度"));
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
    GrpSize->setGeometry(8, 124, 240, 108);
    row(GrpSize, "幅(&I)", 22, NumWidth, "%1.5g", EdtWidth);
    row(GrpSize, "高さ(&G)", 48, NumHeight, "%1.5g", EdtHeight);
    row(GrpSize, "解像度(&R)", 74, NumResolution, "%1.0f", EdtResolution);
    (new QLabel("pixels/inch", GrpSize))->setGeometry(148, 77, 86, 16);
    for (QComboBox** c : {&CmbWidth, &CmbHeight}) {
        *c = new QComboBox(GrpSize);
        for (const char* u : kSizeUnitItems) (*c)->addItem(u8(u));
    }
    CmbWidth->setGeometry(148, 22, 80, 22);
    CmbHeight->setGeometry(148, 48, 80, 22);

    ChkConstraint = new QCheckBox(u8("縦横比を固定(&C)"), this);
    ChkConstraint->setGeometry(12, 240, 160, 20);
    ChkConstraint->setChecked(true);

    // These size ranges only hold until ParamChange(sStart) below sets the real ones.
    for (TNumMngr* n : {&NumPixelW, &NumPixelH}) n->SetValues(kMinSide, kMinSide, kMaxSide);
    for (TNumMngr* n : {&NumWidth, &NumHeight}) n->SetValues(100, 0, 100000);
    // A resolution outside 72 to 600 is pulled to the nearer limit, so 50 opens as 72; FLastDpi is
    // then taken again from the field to match.
    NumResolution.SetValues(std::clamp(float(dpi), 72.0f, 600.0f), 72, 600);
    FLastDpi = workingDpi();

    NumPixelW.OnChange = [this](TNumMngr&) { ParamChange(sPixelW); };
    NumPixelH.OnChange = [this](TNumMngr&) { ParamChange(sPixelH); };
    NumWidth.OnChange = [this](TNumMngr&) { ParamChange(sWidth); };
    NumHeight.OnChange = [this](TNumMngr&) { ParamChange(sHeight); };
    NumResolution.OnChange = [this](TNumMngr&) { ParamChange(sResolution); };
    // Connected only after the lists are filled, since adding the first item to an empty combo box
    // already changes its index.
    connect(CmbWidth, &QComboBox::currentIndexChanged, this, [this] { ParamChange(sCmbWidth); });
    connect(CmbHeight, &QComboBox::currentIndexChanged, this, [this] { ParamChange(sCmbHeight); });

    // The current size, 100 % beside it.
    ParamChange(sStart);
}

// The edits are child widgets, destroyed by the QWidget base after the form's own members, so they
// are detached from the number managers while both still exist.
TFormResolution::~TFormResolution() {
    for (TNumMngr* n : {&NumPixelW, &NumPixelH, &NumWidth, &NumHeight, &NumResolution}) n->OnChange = nullptr;
    for (QLineEdit* e : {EdtPixelW, EdtPixelH, EdtWidth, EdtHeight, EdtResolution}) unbindNumEdit(e);
}

float TFormResolution::workingDpi() const {
    return float(roundUnitPixels(NumResolution.Value()));
}

// The sender tells which field holds the new input. FParamChanging drops calls that arrive while
// fields are being refilled, so a refill is never taken for user input.
void TFormResolution::ParamChange(TSender sender) {
    if (FParamChanging) return;
    FParamChanging = true;
    const float dpi = workingDpi();
    const bool locked = ChkConstraint->isChecked();

    auto unitOf = [](const Side& s) { return TUnitType(sizeUnitOfListIndex(s.list->currentIndex())); };
    auto pixels = [dpi](const Side& s) { return convertUnit(s.valueUnit, utpixel, s.value, dpi); };
    auto refillUnit = [&](Side& s) {
        const TUnitType unit = unitOf(s);
        // Percent is relative to the opening size: 1500 pixels on a side that opened at 2000 shows
        // 75.
        if (unit == utpercent)
            s.unitNum.setValue(pixels(s) * 100.0f / float(s.init));
        else
            s.unitNum.setValue(convertUnit(s.valueUnit, unit, s.value, dpi));
    };
    auto refillPixel = [&](Side& s) { s.pixel.setValue(pixels(s)); };

    for (bool h : {false, true}) {
        Side s = side(h);
        const TUnitType unit = unitOf(s);
        float lo, hi;
        if (unit == utpercent) {
            // A side that opened at 2000 pixels may run from 0.4 to 500 percent.
            lo = kMinSide / float(s.init) * 100.0f;
            hi = kMaxSide / float(s.init) * 100.0f;
        } else {
            getSizeRangeInUnit(lo, hi, unit, dpi);
        }
        float pixelLo = kMinSide, pixelHi = kMaxSide;
        if (locked) {
            // The other side must stay inside its own range too.
            const float ratio = float(s.init) / float(s.other);
            lo = std::max(lo, lo * ratio);
            hi = std::min(hi, hi * ratio);
            // For an image opened at 2000 x 1000, width has ratio 2 and gets 16 to 10000, height
            // has ratio 0.5 and gets 8 to 5000, so neither can push the other out of range.
            pixelLo = std::max(kMinSide, kMinSide * ratio);
            pixelHi = std::min(kMaxSide, kMaxSide * ratio);
        }
        s.pixel.SetValues(s.pixel.Value(), pixelLo, pixelHi);
        s.unitNum.SetValues(s.unitNum.Value(), lo, hi);

        if (sender == sStart) {
            refillPixel(s);
            refillUnit(s);
        } else if (sender == (h ? sCmbHeight : sCmbWidth)) {
            // A new unit changes only the display; the stored pair stays, so switching back and
            // forth adds no rounding error.
            refillUnit(s);
        } else if (sender == (h ? sPixelH : sPixelW)) {
            s.value = s.pixel.Value();
            s.valueUnit = utpixel;
            refillUnit(s);
        } else if (sender == (h ? sHeight : sWidth)) {
            if (unit == utpercent) {
                // Percent is stored as pixels: 50 on a side that opened at 2000 becomes 1000.
                s.value = float(s.init) * s.unitNum.Value() / 100.0f;
                s.valueUnit = utpixel;
            } else {
                s.value = s.unitNum.Value();
                s.valueUnit = unit;
            }
            refillPixel(s);
        } else if (sender == sResolution) {
            if (unit == utpercent) {
                // A side shown in percent keeps its pixels, whatever it
                // was last typed in.
                s.value = convertUnit(s.valueUnit, utpixel, s.value, FLastDpi);
                s.valueUnit = utpixel;
            } else {
                // A side shown as a length keeps that length, so its pixels move with the
                // resolution: 10 inches is 3000 pixels at 300 and 1500 at 150.
                s.value = s.unitNum.Value();
                s.valueUnit = unit;
            }
            refillPixel(s);
        }
    }

    if (locked) {
        Side w = side(false), h = side(true);
        const bool wPercent = unitOf(w) == utpercent, hPercent = unitOf(h) == utpercent;
        // After a resolution change the side not shown in percent leads, as its pixels may have
        // moved. With both in percent width leads; with neither, no side needs to follow.
        const bool widthSet = sender == sPixelW || sender == sWidth || (sender == sResolution && hPercent);
        const bool heightSet = sender == sPixelH || sender == sHeight || (sender == sResolution && wPercent);
        auto follow = [&](Side& lead, Side& other) {
            // Scaling from the opening sizes keeps the ratio from drifting over repeated edits. It
            // holds in any unit: from 2000 x 1000, a width of 5 cm gives a height of 2.5 cm.
            other.value = float(other.init) * lead.value / float(lead.init);
            other.valueUnit = lead.valueUnit;
            refillPixel(other);
            refillUnit(other);
        };
        if (widthSet)
            follow(w, h);
        else if (heightSet)
            follow(h, w);
    }

    // Updated only after the loop, which still needs the previous resolution to turn stored
    // lengths into pixels.
    FLastDpi = dpi;
    GrpPixel->setTitle(printfText("ピクセル ( %.0f × %.0f px )",
                                  double(convertUnit(FWidthUnit, utpixel, FWidth, dpi)),
                                  double(convertUnit(FHeightUnit, utpixel, FHeight, dpi))));
    FParamChanging = false;
}

// Works from the stored pairs rather than the displayed text, which shows sizes to five
// significant digits.
TResolutionValue TFormResolution::result() const {
    const float dpi = NumResolution.Value();
    return {roundUnitPixels(convertUnit(FWidthUnit, utpixel, FWidth, dpi)),
            roundUnitPixels(convertUnit(FHeightUnit, utpixel, FHeight, dpi)), roundUnitPixels(dpi)};
}

bool showResolutionDialog(TResolutionValue& size, QWidget* owner) {
    TFormResolution form(size.width, size.height, size.resolution, owner);
    if (form.exec() != mrOK) return false;
    const TResolutionValue r = form.result();
    // Accepting an unchanged size counts as no change, so size is written only when true is
    // returned.
    if (r.width == size.width && r.height == size.height && r.resolution == size.resolution) return false;
    size = r;
    return true;
}
