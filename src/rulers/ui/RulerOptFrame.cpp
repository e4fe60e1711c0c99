/*
 * Builds the rows of a ruler option page and carries values between those rows and a ruler. Each
 * row joins a slider, a number edit and a value model; when the slider or the model changes,
 * ValueChange brings the other into step and then raises FOnChange once. FValueUpdate is the
 * shared guard: while it is set, changes made by the code itself go no further. initView loads the
 * committed values of a ruler, and getRulerOption later compares the page with that committed
 * record and writes a temporary one only when something differs.
 */
#include "rulers/ui/RulerOptFrame.h"

#include <QCheckBox>
#include <QEvent>
#include <QKeyEvent>
#include <QLabel>

#include <algorithm>
#include <cmath>

#include "controls/ColorCells.h"
#include "controls/ColorMngr.h"
#include "controls/GraphicTrackbar.h"
#include "controls/NumEdit.h"
#include "image/Numeric.h"
#include "rulers/CircleRuler.h"
#include "rulers/ParallelRuler.h"
#include "rulers/RadiantRuler.h"

namespace {

QString u8(const char* s) {
    return QString::fromUtf8(s);
}

// Whole steps: a slider lands between whole values, which the edits show
// rounded; the value kept must be the one shown.
float wholeStep(float v) {
    // Adding 0.5 and cutting the fraction rounds 49.6 to 50 and 49.4 to 49. This holds for values
    // of 0 and up, and the rows built here start at 1.
    return static_cast<float>(Trunc(static_cast<double>(v) + 0.5));
}

// x of the caption, check box, opacity caption, slider, edit and colour
// box of a line page's rows.
constexpr int32_t kLineXs[6] = {8, 0, 0, 84, 240, 286};
constexpr int32_t kLineWidth = 320, kLineRowStep = 28, kLineFirstRow = 8;

} // namespace

// Numerator and denominator are doubled so that the added half is the whole number 255: 128 gives
// (25600 + 255) / 510 = 50, and 255 gives 51255 / 510 = 100.
int32_t densityToPercent(Byte density) {
    // round(d * 100 / 255) with the half rounded up, in integers.
    return (int32_t(density) * 200 + 255) / 510;
}

Byte percentToDensity(float percent) {
    const int64_t v = Trunc(static_cast<long double>(percent) * 255.0L / 100.0L + 0.5L);
    // 50 % arrives here as 127.5 + 0.5 = 128. The clamp comes before the cast, since a percentage
    // above 100 would otherwise wrap round in the byte.
    return static_cast<Byte>(std::clamp<int64_t>(v, 0, 255));
}

// 127 is shown as 50 %, which alone would come back as 128; with the field untouched the loaded
// 127 is returned. A row never loaded has NAN as shown, which equals nothing, so its percentage is
// converted.
Byte readBackDensity(float percent, float shown, Byte loaded) {
    return percent == shown ? loaded : percentToDensity(percent);
}

void setCellColor(TPickerColorCell& cell, uint32_t argb) {
    cell.SetSelectColor(rgbToPickerColor({float((argb >> 16) & 0xFF) / 255.0f,
                                          float((argb >> 8) & 0xFF) / 255.0f, float(argb & 0xFF) / 255.0f}));
}

uint32_t cellRgb(const TPickerColorCell& cell) {
    const TColor32 c = pickerColorToColor32(cell.GetSelectColor(), 0);
    return uint32_t(c.R) << 16 | uint32_t(c.G) << 8 | c.B;
}

// ---- the shared frame ----

TRulerOptFrame::TRulerOptFrame(QWidget* parent) : QWidget(parent) {
    setFocusPolicy(Qt::ClickFocus);
}

TRulerOptFrame::~TRulerOptFrame() {
    // The controls go after the models; nothing may call back meanwhile.
    FOnChange = nullptr;
    FValueUpdate = true;
    for (auto& r : FRows) {
        if (r->tbr) r->tbr->OnChange = nullptr;
        if (r->cell) r->cell->OnChange = nullptr;
        if (r->num) r->num->OnChange = nullptr;
        // The edits outlive the models: FRows is destroyed with this class, the child widgets
        // later by the QWidget base. An edit still bound would point at a deleted model.
        if (r->edt) r->edt->setAssociate(nullptr);
    }
}

TRulerOptFrame::TOptRow& TRulerOptFrame::addRow(const SRowDef& def, const int32_t (&xs)[6]) {
    // Rows are held by pointer, so the reference returned and the model address given to the edit
    // stay valid when the vector grows.
    FRows.push_back(std::make_unique<TOptRow>());
    TOptRow& row = *FRows.back();
    row.label = new QLabel(u8(def.caption), this);
    row.label->installEventFilter(this);
    if (def.check) {
        row.chk = new QCheckBox(u8("表示"), this);
        connect(row.chk, &QCheckBox::toggled, this, [this, c = row.chk](bool) { ValueChange(c); });
        row.opLabel = new QLabel(u8("不透明度"), this);
        row.opLabel->installEventFilter(this);
    }
    row.num = std::make_unique<TNumMngr>();
    TNumMngr& num = *row.num;
    num.SetValues(def.value, def.min, def.max);
    num.setValueDefault(def.value);
    if (def.centre > 0) {
        num.UseCenter = true;
        num.setValueCenter(def.centre);
    }
    num.OnChange = [this](TNumMngr& m) { ValueChange(&m); };
    row.tbr = new TGraphicTrackbar(this);
    row.tbr->OnChange = [this](TTrackbarBase& t) { ValueChange(&t); };
    row.edt = new TCustomNumEdit(this);
    row.edt->setAlignmentEx(taRightJustify);
    row.edt->setFormatString("%1.0f");
    // The edit has no change handler of its own: a typed value reaches ValueChange as a change of
    // this model.
    row.edt->setAssociate(&num);
    row.edt->installEventFilter(this);
    if (def.colour) {
        // The box marks the place; the cell over it shows and picks the
        // colour.
        row.box = new QWidget(this);
        row.cell = new TPickerColorCell(this);
        row.cell->setDrawInitialColor(false);
        row.cell->OnChange = [this](TCustomColorCell& c) { ValueChange(&c); };
    }
    if (def.unit) {
        row.unit = new QLabel(u8(def.unit), this);
        row.unit->installEventFilter(this);
    }
    placeRow(row, def.top, xs);
    // The slider starts at the model's value.
    FValueUpdate = true;
    row.tbr->SetPosition(num.Position());
    FValueUpdate = false;
    // Nothing loaded yet: no value counts as the one shown.
    row.shown = NAN;
    return row;
}

void TRulerOptFrame::placeRow(TOptRow& row, int32_t top, const int32_t (&xs)[6]) {
    // With kLineXs and no check box the caption gets 84 - 8 - 2 = 74 pixels and the slider 240 -
    // 84 - 8 = 148. The unit starts at 283 and the colour box at 286, so a row of this layout has
    // room for one of them only.
    const int32_t labelWidth = (row.chk ? xs[1] : xs[3]) - xs[0] - 2;
    row.label->setGeometry(xs[0], top + 2, labelWidth, 16);
    if (row.chk) row.chk->setGeometry(xs[1], top + 1, xs[2] - xs[1] - 2, 18);
    if (row.opLabel) row.opLabel->setGeometry(xs[2], top + 4, xs[3] - xs[2] - 2, 14);
    row.tbr->setGeometry(xs[3], top + FTrackTop, xs[4] - xs[3] - 8, FTrackHeight);
    row.edt->setGeometry(xs[4], top, 40, 20);
    if (row.box) {
        row.box->setGeometry(xs[5], top, 20, 20);
        row.cell->setGeometry(row.box->geometry());
    }
    if (row.unit) row.unit->setGeometry(xs[4] + 43, top + 2, 24, 16);
}

void TRulerOptFrame::showRow(TOptRow& row, bool on) {
    for (QWidget* w : std::initializer_list<QWidget*>{row.label, row.chk, row.opLabel, row.tbr, row.edt,
                                                      row.box, row.cell, row.unit})
        if (w) w->setVisible(on);
}

void TRulerOptFrame::loadValue(TOptRow& row, float v) {
    FValueUpdate = true;
    row.num->setValue(v);
    row.tbr->SetPosition(row.num->Position());
    // Taken back from the model instead of from v: should the model alter v, an untouched field
    // still compares equal to shown.
    row.shown = row.num->Value();
    FValueUpdate = false;
}

void TRulerOptFrame::ValueChange(const void* sender) {
    if (FValueUpdate || !sender) return;
    FValueUpdate = true;
    bool known = false;
    for (auto& r : FRows) {
        if (sender == r->cell || sender == r->chk) {
            known = true;
        } else if (sender == r->num.get()) {
            r->tbr->SetPosition(r->num->Position());
            known = true;
        } else if (sender == r->tbr) {
            r->num->setPosition(r->tbr->GetPosition());
            // The model takes the slider's value first and is then rounded, so the edit and the
            // ruler get the same number. The slider is not moved again.
            r->num->setValue(wholeStep(r->num->Value()));
            known = true;
        }
        if (known) break;
    }
    FValueUpdate = false;
    if (known && FOnChange) FOnChange(sender);
}

void TRulerOptFrame::moveParentFocus() {
    setFocus(Qt::OtherFocusReason);
}

bool TRulerOptFrame::eventFilter(QObject* watched, QEvent* e) {
    if (e->type() == QEvent::KeyPress && dynamic_cast<TCustomNumEdit*>(watched)) {
        const int key = static_cast<QKeyEvent*>(e)->key();
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            // Leaving the edit takes its value; the dialog stays open. The
            // frame itself takes the focus: a group box would hand it
            // straight back to its first edit.
            setFocus(Qt::OtherFocusReason);
            return true;
        }
    } else if (e->type() == QEvent::MouseButtonPress && dynamic_cast<QLabel*>(watched)) {
        moveParentFocus();
    }
    return QWidget::eventFilter(watched, e);
}

// ---- parallel, radial and ellipse ----

TFrameOptLine::TFrameOptLine(QWidget* parent, uint8_t kind) : TRulerOptFrame(parent), FKind(kind) {
    // Opacity and colour must be the first row: opacityRow, numOpacity and FColorCell all take row
    // 0, and the spacing and diameter accessors rows 1 and 2.
    addRow({"不透明度 ：", kLineFirstRow, 1, 100, 50, 0, true, false, nullptr}, kLineXs);
    const int32_t second = kLineFirstRow + kLineRowStep, third = second + kLineRowStep;
    int32_t rows = 2;
    switch (kind) {
    case typeRulerParallel:
        addRow({"間隔 ：", second, 1, 500, 50, 100, false, false, nullptr}, kLineXs);
        break;
    case typeRulerRadiation:
        addRow({"間隔 ：", second, 1, 180, 10, 50, false, false, "°"}, kLineXs);
        break;
    default:
        addRow({"直径1 ：", second, 1, 5000, 500, 500, false, false, "px"}, kLineXs);
        addRow({"直径 2 ：", third, 1, 5000, 500, 500, false, false, "px"}, kLineXs);
        rows = 3;
        break;
    }
    // Two rows give a height of 8 + 2 * 28 = 64, three give 92. The rectangle below reads the new
    // size, so it has to follow the resize.
    resize(kLineWidth, kLineFirstRow + rows * kLineRowStep);
    FFrameRect = {0, 0, width(), height()};
}

TFrameOptParallel::TFrameOptParallel(QWidget* parent) : TFrameOptLine(parent, typeRulerParallel) {}
TFrameOptRadiant::TFrameOptRadiant(QWidget* parent) : TFrameOptLine(parent, typeRulerRadiation) {}
TFrameOptCircle::TFrameOptCircle(QWidget* parent) : TFrameOptLine(parent, typeRulerCircle) {}

void TFrameOptLine::initView(const TRulerData* ruler) {
    if (!ruler || ruler->rulerType() != FKind) return;
    uint32_t colour = 0;
    if (const auto* p = dynamic_cast<const TParallelData*>(ruler)) {
        colour = p->rulerData().color;
        loadValue(Row(1), float(p->rulerData().space));
    } else if (const auto* r = dynamic_cast<const TRadiantData*>(ruler)) {
        colour = r->rulerData().color;
        loadValue(Row(1), float(r->rulerData().space));
    } else if (const auto* c = dynamic_cast<const TCircleRulerData*>(ruler)) {
        colour = c->rulerData().color;
        // The model is given the unrounded diameter: a radius of 10.25 loads as 20.5 and halves
        // back to 10.25, so a size within the row's range is not changed by opening the page,
        // though the edit shows whole pixels.
        loadValue(Row(1), 2 * c->rulerData().radius.x);
        loadValue(Row(2), 2 * c->rulerData().radius.y);
    } else {
        return;
    }
    FLoadedDens = ruler->dens();
    loadValue(opacityRow(), float(densityToPercent(FLoadedDens)));
    FValueUpdate = true;
    setCellColor(FColorCell(), colour);
    FValueUpdate = false;
}

// Compares with the committed record, not with an earlier temporary one. With nothing different
// the result is still true, but changed is false and the temporary record is left alone.
bool TFrameOptLine::getRulerOption(TRulerData* ruler, bool& changed) {
    changed = false;
    if (!ruler || ruler->rulerType() != FKind) return false;
    const Byte dens = readBackDensity(numOpacity().Value(), opacityRow().shown, FLoadedDens);
    const uint32_t rgb = cellRgb(FColorCell());
    // Keeps the committed top byte, which the cell does not show: 0xFF102030 with 0x405060 picked
    // becomes 0xFF405060.
    auto colourOf = [rgb](uint32_t committed) { return (committed & 0xFF000000u) | rgb; };
    // Spacings are whole (pixels between parallel lines, degrees between
    // rays), taken as the edit shows them.
    auto spaceOf = [](float v) { return static_cast<uint16_t>(std::clamp<float>(wholeStep(v), 0, 65535)); };
    if (auto* p = dynamic_cast<TParallelData*>(ruler)) {
        // Starts from a full copy, so fields this page does not show pass through to the temporary
        // record unchanged.
        SParallelData d = p->rulerData();
        d.color = colourOf(d.color);
        d.space = spaceOf(Row(1).num->Value());
        changed = dens != ruler->dens() || d.color != p->rulerData().color || d.space != p->rulerData().space;
        if (changed) p->setTmpRulerData(d);
    } else if (auto* r = dynamic_cast<TRadiantData*>(ruler)) {
        SRadiantData d = r->rulerData();
        d.color = colourOf(d.color);
        d.space = spaceOf(Row(1).num->Value());
        changed = dens != ruler->dens() || d.color != r->rulerData().color || d.space != r->rulerData().space;
        if (changed) r->setTmpRulerData(d);
    } else if (auto* c = dynamic_cast<TCircleRulerData*>(ruler)) {
        SCircleRulerData d = c->rulerData();
        d.color = colourOf(d.color);
        d.radius = {Row(1).num->Value() / 2, Row(2).num->Value() / 2};
        const SCircleRulerData& o = c->rulerData();
        changed = dens != ruler->dens() || d.color != o.color || d.radius.x != o.radius.x ||
                  d.radius.y != o.radius.y;
        if (changed) c->setTmpRulerData(d);
    } else {
        return false;
    }
    if (changed) ruler->setTmpDens(dens);
    return true;
}
