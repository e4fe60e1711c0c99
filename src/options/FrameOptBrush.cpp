// The brush setting frames.
#include "options/FrameOptBrush.h"

#include <QCheckBox>
#include <QKeyEvent>
#include <QLabel>

#include "controls/GlyphMngr.h"
#include "controls/GraphicTrackbar.h"
#include "controls/Hint.h"
#include "controls/ItemPicker.h"
#include "controls/NumLabel.h"
#include "controls/NumMngr.h"
#include "controls/PressureGamma.h"
#include "paint/paintParam.h"

namespace {

// Pixel widths that layoutRows reserves beside the slider, which takes the remaining width.
constexpr int32_t kEditWidth = 40;
constexpr int32_t kUnitWidth = 18;
constexpr int32_t kFrameWidth = 200;

QString u8(const char* s) {
    return QString::fromUtf8(s);
}

// The space bar would toggle a box the user only wanted to leave focused.
bool swallowSpace(QEvent* e) {
    // Both halves of the keystroke are taken, since a Qt button goes down on the press and toggles
    // on the release.
    if (e->type() != QEvent::KeyPress && e->type() != QEvent::KeyRelease) return false;
    return static_cast<QKeyEvent*>(e)->key() == Qt::Key_Space;
}

} // namespace

// ---- rows ----

void TOptNumRow::setVisible(bool v) const {
    slider->setVisible(v);
    edit->setVisible(v);
    if (unit) unit->setVisible(v);
}

bool TOptNumRow::isVisible() const {
    // isHidden reflects what setVisible last asked for, even while the frame itself is off screen.
    // The slider's isVisible would be false then, and the row layout would be computed from no
    // rows.
    return !slider->isHidden();
}

TOptFrameBase::TOptFrameBase(QWidget* parent) : QWidget(parent) {
    resize(kFrameWidth, 40);
}

TOptFrameBase::~TOptFrameBase() {
    // The edits and the models leave each other before either goes.
    for (TOptNumRow& r : FRows) {
        // FModels is destroyed before the QWidget base deletes the child sliders and edits, so an
        // edit still associated would point at a dead model. The callbacks are dropped too,
        // because they capture this.
        r.model->OnChange = nullptr;
        r.slider->OnChange = nullptr;
        r.edit->setAssociate(nullptr);
    }
}

// Builds the model, slider, edit and optional unit label of one row. The order of calls fixes the
// indices that the frames use on FRows. The returned reference points into that vector and holds
// only until the next addRow.
TOptNumRow& TOptFrameBase::addRow(const SOptRowDef& def) {
    auto model = std::make_unique<TNumMngr>();
    TNumMngr* m = model.get();
    m->SetValues(def.init, def.min, def.max);
    m->setValueDefault(def.init);
    m->Amount = def.step;
    // A centred row gets the same step on both sides of the centre. A frame that wants them to
    // differ sets AmountLow and AmountHigh after this call.
    if (def.useCenter) {
        m->UseCenter = true;
        m->setValueCenter(def.center);
        m->AmountLow = m->AmountHigh = def.step;
    }
    // m stays valid: neither this move nor later growth of the vector moves the model itself.
    FModels.push_back(std::move(model));

    TOptNumRow r;
    r.model = m;
    r.top = optRowTop(def.slot);
    r.slider = new TLabeledGraphicTrackbar(this);
    r.slider->setCaption(u8(def.caption));
    setControlHint(r.slider, def.hint);
    r.slider->SetPosition(m->Position());
    r.edit = new TCustomNumLabelEdit(this);
    r.edit->FormatString = def.format;
    r.edit->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    setControlHint(r.edit, def.hint);
    r.edit->setAssociate(m);
    // An empty unit string leaves r.unit null, which setVisible and layoutRows check for. The
    // pointer def.unit itself must not be null.
    if (def.unit[0]) {
        r.unit = new QLabel(u8(def.unit), this);
        r.unit->setAttribute(Qt::WA_TransparentForMouseEvents, false);
    }
    // Hooked up last, so the initial values set above do not run through ValueChange.
    m->OnChange = [this](TNumMngr& n) { ValueChange(&n); };
    r.slider->OnChange = [this](TTrackbarBase& s) { ValueChange(&s); };
    FRows.push_back(r);
    layoutRows();
    return FRows.back();
}

// Senders arrive as untyped addresses. The slider's handler passes its TTrackbarBase part, so the
// slider is cast to that base here before comparing; a base may sit at another address than the
// whole object. The result points into FRows.
const TOptNumRow* TOptFrameBase::rowOf(const void* sender) const {
    for (const TOptNumRow& r : FRows)
        if (sender == r.model || sender == static_cast<const TTrackbarBase*>(r.slider)) return &r;
    return nullptr;
}

bool TOptFrameBase::otherSender(const void*) {
    return false;
}

// Every control of a frame reports here. A model moves its slider, a slider moves its model, and
// any other sender goes to otherSender. Then FOnChange hears of it once, with the original sender.
void TOptFrameBase::ValueChange(const void* sender) {
    // Moving the partner control can call back into this method. The flag stops that echo, which
    // would otherwise bounce between model and slider and report twice.
    if (FValueUpdate || !sender) return;
    FValueUpdate = true;
    bool ours = true;
    if (const TOptNumRow* r = rowOf(sender)) {
        if (sender == r->model)
            r->slider->SetPosition(r->model->Position());
        else
            r->model->setPosition(r->slider->GetPosition());
        // Still under the flag, so an override may set further controls without causing another
        // report.
        rowMoved(*r);
    } else {
        ours = otherSender(sender);
    }
    // Cleared before the report: the host writes the brush back into the
    // frames, and those writes must reach their sliders.
    FValueUpdate = false;
    // A sender that neither a row nor otherSender recognises is dropped without a report.
    if (ours && FOnChange) FOnChange(sender);
}

void TOptFrameBase::layoutRows() {
    const int32_t W = width();
    // At width 200 the slider gets 134 pixels, the edit spans 138 to 178 and the unit 180 to 198.
    // Below a width of 86 the slider stays at 20, and the edit and unit run past the right edge.
    const int32_t sliderW = std::max(20, W - 8 - kEditWidth - kUnitWidth);
    for (const TOptNumRow& r : FRows) {
        r.slider->setGeometry(2, r.top, sliderW, kOptRowHeight);
        r.edit->setGeometry(2 + sliderW + 2, r.top, kEditWidth, kOptRowHeight);
        if (r.unit) r.unit->setGeometry(2 + sliderW + 4 + kEditWidth, r.top + 3, kUnitWidth, 16);
    }
}

void TOptFrameBase::resizeEvent(QResizeEvent* e) {
    QWidget::resizeEvent(e);
    layoutRows();
}

void TOptFrameBase::mousePressEvent(QMouseEvent* e) {
    // A null target leaves the focus where it is.
    if (QWidget* t = focusTarget()) t->setFocus(Qt::MouseFocusReason);
    QWidget::mousePressEvent(e);
}

// ---- brush ----

TFrameOptBrush::TFrameOptBrush(QWidget* parent) : TOptFrameBase(parent) {
    setObjectName(QStringLiteral("FrameOptBrush"));
    setFocusPolicy(Qt::ClickFocus);
    // The definitions must come in the order of TBrushOptRow, because Row, Num and controlOf use
    // that enum as the index.
    for (const SOptRowDef& def : kBrushOptRows) addRow(def);
    // A unit label takes the click to the frame as the background does.
    for (TOptNumRow& r : FRows)
        if (r.unit) r.unit->setAttribute(Qt::WA_TransparentForMouseEvents, true);
    initView(pmPencil5, TPaintParam(pmPencil5));
}

void TFrameOptBrush::initView(TPaintMode pm, const TPaintParam& param) {
    // setScaleRange below can report through FOnChange. While this flag is set, a handler can ask
    // ChangeDisplay() and tell a refresh from a change by the user.
    FChangeDisplay = true;
    FPaintMode = pm;
    const TBrushOptRows rows = brushOptVisibleRows(pm, param.FUseShapeImage);
    for (int32_t i = 0; i < BRUSH_OPT_ROW_COUNT; ++i)
        FRows[size_t(i)].setVisible(rows & optRowBit(TBrushOptRow(i)));
    // Needs the visibility set in the loop above, because the position of the space row depends on
    // which rows show.
    placeSpace();
    if (param.FUseShapeImage) setScaleRange(param, true);
    FChangeDisplay = false;
}

void TFrameOptBrush::placeSpace() {
    TBrushOptRows rows = 0;
    for (int32_t i = 0; i < BRUSH_OPT_ROW_COUNT; ++i)
        if (FRows[size_t(i)].isVisible()) rows |= optRowBit(TBrushOptRow(i));
    // Only the space row moves. The others keep the top their slot gave them in addRow.
    FRows[borSpace].top = brushOptSpaceTop(rows);
    layoutRows();
}

// Takes the scale row's limits from the size of the shape image. With centreAndValue the scale is
// also loaded from param and reported; without it the present value is passed in again under the
// new limits.
void TFrameOptBrush::setScaleRange(const TPaintParam& param, bool centreAndValue) {
    float lo, hi, centre;
    brushScaleRange(param.FShapeImageSize, lo, hi, centre);
    TNumMngr& m = Num(borBrushScale);
    // The parameter holds a factor and the row a percentage, so 1.5 becomes 150.
    m.SetValues(centreAndValue ? param.FShapeImageScale * 100 : m.Value(), lo, hi);
    if (centreAndValue) {
        m.setValueCenter(centre);
        // The centre moved under the value: the slider follows.
        ValueChange(&m);
    }
}

void TFrameOptBrush::changeNumLimit(TPaintMode pm) {
    float lo, hi, centre;
    // A mode for which brushRadiusLimit returns false leaves the range as the previous mode set
    // it.
    if (!brushRadiusLimit(pm, lo, hi, centre)) return;
    TNumMngr& m = Num(borMaxRadius);
    m.SetValues(m.Value(), lo, hi);
    m.setValueCenter(centre);
}

// Maximum radius and scale are alternatives, and exactly one of the two rows is shown. Unlike
// initView, this keeps the scale value already in the row and only refreshes its limits.
void TFrameOptBrush::changeBrushMaxRadius(const TPaintParam& param) {
    FRows[borMaxRadius].setVisible(!param.FUseShapeImage);
    FRows[borBrushScale].setVisible(param.FUseShapeImage);
    if (param.FUseShapeImage) setScaleRange(param, false);
}

void TFrameOptBrush::setToolDens(int32_t value) {
    Num(borDensity).setValue(float(value));
}

int32_t TFrameOptBrush::getOptHeight() const {
    if (isHidden()) return 0;
    if (FRows[borSpace].isVisible()) return FRows[borSpace].bottom() + kOptFrameBottomGap;
    // With the space row hidden, the frame ends below the row that space would be anchored to.
    TBrushOptRows rows = 0;
    for (int32_t i = 0; i < BRUSH_OPT_ROW_COUNT; ++i)
        if (FRows[size_t(i)].isVisible()) rows |= optRowBit(TBrushOptRow(i));
    return FRows[brushOptSpaceAnchor(rows)].bottom() + kOptFrameBottomGap;
}

TBrushOptControl TFrameOptBrush::controlOf(const void* sender) const {
    const TOptNumRow* r = rowOf(sender);
    if (!r) return bocNone;
    // One entry per row in TBrushOptRow order. Rows 4, 7 and 8 all stand for bocEffect1, so the
    // control alone does not tell which of them was moved.
    static constexpr TBrushOptControl kControls[BRUSH_OPT_ROW_COUNT] = {
        bocMaxRadius, bocBrushScale, bocMinRadius, bocDensity, bocEffect1,
        bocEffect2,   bocEffect3,    bocEffect1,   bocEffect1, bocSpace,
    };
    // rowOf returns a pointer into FRows, so the difference is the row's index.
    return kControls[r - FRows.data()];
}

// ---- stroke method ----

TFrameOptStrokeMethod::TFrameOptStrokeMethod(QWidget* parent) : TOptFrameBase(parent) {
    setObjectName(QStringLiteral("FrameOptStrokeMethod"));
    static const char* const kHints[SUB_PAINT_MODE_COUNT] = {
        "フリーハンド", "単線描画", "曲線描画", "複線描画", "矩形描画", "楕円描画", "多角形描画"};
    for (int32_t i = 0; i < SUB_PAINT_MODE_COUNT; ++i) {
        auto* b = new TQsGlyphButton(this);
        // Buttons are 24 wide at a pitch of 26: the seventh starts at x = 160 and ends at 184,
        // inside the 200 of the frame.
        b->setGeometry(4 + i * 26, 8, 24, 24);
        // Relies on the glyph values following ogDrawLocus in the same order as the stroke
        // methods.
        b->setGlyphType(TQsGlyphType(ogDrawLocus + i));
        setControlHint(b, kHints[i]);
        b->SetGroupIndex(1);
        b->SetAllowAllUp(false);
        // The picker is passed by its TItemPicker address, and isButton casts to that same base to
        // compare.
        b->OnClick = [this](TItemPicker& p) { ValueChange(&p); };
        FButtons[size_t(i)] = b;
    }
    FButtons[0]->SetDown(true);
    resize(kFrameWidth, kFrameOptStrokeMethodHeight);
}

bool TFrameOptStrokeMethod::isButton(const void* sender) const {
    for (TQsGlyphButton* b : FButtons)
        if (sender == static_cast<const TItemPicker*>(b)) return true;
    return false;
}

bool TFrameOptStrokeMethod::otherSender(const void* sender) {
    return isButton(sender);
}

void TFrameOptStrokeMethod::setSubmode(int32_t ordinal) {
    if (!parentWidget()) return;
    // The radio group keeps one button down; raising them all needs the
    // group opened for a moment.
    for (TQsGlyphButton* b : FButtons) {
        b->SetAllowAllUp(true);
        b->SetDown(false);
    }
    // An ordinal out of range presses nothing, so all buttons stay up and getSubMode falls back to
    // tskDrawLocus.
    if (ordinal >= 0 && ordinal < SUB_PAINT_MODE_COUNT) FButtons[size_t(ordinal)]->SetDown(true);
    // The group is closed only after the new button is down.
    for (TQsGlyphButton* b : FButtons) b->SetAllowAllUp(false);
}

TToolSubKind TFrameOptStrokeMethod::getSubMode() const {
    if (!parentWidget()) return tskDrawLocus;
    for (int32_t i = 0; i < SUB_PAINT_MODE_COUNT; ++i)
        if (FButtons[size_t(i)]->GetDown()) return TToolSubKind(i);
    return tskDrawLocus;
}

// ---- stroke ----

TFrameOptStroke::TFrameOptStroke(QWidget* parent) : TOptFrameBase(parent) {
    setObjectName(QStringLiteral("FrameOptStroke"));
    addRow({"手ぶれ補正", "%1.0f", "", "手ぶれ補正強度", 0, 24, 2, 1, false, 0, 0});
    FChkAntiAlias = new QCheckBox(u8("アンチエイリアス"), this);
    setControlHint(FChkAntiAlias, "アンチエイリアスを有効にする");
    // Set before the connect below, so the initial tick is not reported.
    FChkAntiAlias->setChecked(true);
    // Kept because initView moves the box up and needs this place to put it back.
    FInitTopAA = optRowTop(1);
    FChkAntiAlias->setGeometry(4, FInitTopAA, 160, 18);
    FChkAntiAlias->installEventFilter(this);
    connect(FChkAntiAlias, &QCheckBox::toggled, this, [this] { ValueChange(FChkAntiAlias); });
    resize(kFrameWidth, FInitTopAA + 18 + kOptFrameBottomGap);
}

bool TFrameOptStroke::otherSender(const void* sender) {
    return sender == FChkAntiAlias;
}

bool TFrameOptStroke::eventFilter(QObject* o, QEvent* e) {
    if (o == FChkAntiAlias && swallowSpace(e)) return true;
    return TOptFrameBase::eventFilter(o, e);
}

void TFrameOptStroke::initView(TPaintMode pm) {
    const bool smooth = strokeOptSmoothShows(pm);
    FRows[0].setVisible(smooth);
    FChkAntiAlias->setVisible(strokeOptAntiAliasShows(pm));
    // Without the smoothing row the box moves up into its place, so no gap is left.
    FChkAntiAlias->move(FChkAntiAlias->x(), smooth ? FInitTopAA : FRows[0].top);
}

int32_t TFrameOptStroke::getOptHeight() const {
    if (isHidden() || FChkAntiAlias->isHidden()) return 0;
    // QRect's bottom is top + height - 1, hence the + 1: a box 18 high at top t ends at t + 18.
    return FChkAntiAlias->geometry().bottom() + 1 + kOptFrameBottomGap;
}

// ---- pressure ----

TFrameOptGamma::TFrameOptGamma(QWidget* parent) : TOptFrameBase(parent) {
    setObjectName(QStringLiteral("FrameOptGamma"));
    TOptNumRow& r =
        addRow({"筆圧補正", "%1.2f", "", "筆圧のかかり具合", 0.05f, 6.0f, 1.0f, 0.01f, true, 1.0f, 0});
    // Finer steps below the centre, where a small change shows most.
    r.model->AmountLow = 0.01f;
    r.model->AmountHigh = 0.05f;
    FPrsGamma = new TPressureGamma(this);
    FPrsGamma->setGeometry(4, optRowTop(1), 64, 64);
    FPrsGamma->OnChange = [this](TPressureGamma& g) { ValueChange(&g); };
    FChkDens = new QCheckBox(u8("濃度変化"), this);
    setControlHint(FChkDens, "筆圧でブラシ濃度をコントロールする");
    FChkDens->setGeometry(76, optRowTop(1) + 4, 110, 18);
    FChkSize = new QCheckBox(u8("サイズ変化"), this);
    setControlHint(FChkSize, "筆圧でブラシサイズをコントロールする");
    FChkSize->setGeometry(76, optRowTop(2) + 4, 110, 18);
    for (QCheckBox* c : {FChkDens, FChkSize}) {
        // Ticked before the connect, so neither box reports while the frame is being built.
        c->setChecked(true);
        c->installEventFilter(this);
        connect(c, &QCheckBox::toggled, this, [this, c] { ValueChange(c); });
    }
    resize(kFrameWidth, kFrameOptGammaHeight);
    // Brings the curve to the initial value through rowMoved. It must come after FPrsGamma is
    // created, and nobody is told, because FOnChange is not set yet.
    ValueChange(r.model);
}

bool TFrameOptGamma::otherSender(const void* sender) {
    if (sender == FPrsGamma) {
        // A drag on the curve: the number and the slider follow it.
        TNumMngr& m = NumGamma();
        m.setValue(FPrsGamma->Gamma());
        // Set by hand: ValueChange is still running, so the model's own callback is ignored and
        // would not move the slider.
        FRows[0].slider->SetPosition(m.Position());
        return true;
    }
    return sender == FChkDens || sender == FChkSize;
}

void TFrameOptGamma::rowMoved(const TOptNumRow& row) {
    // The opposite direction to otherSender: the curve follows the number. ValueChange calls this
    // under its flag, so the curve's own callback does not report again.
    FPrsGamma->setGamma(row.model->Value());
}

bool TFrameOptGamma::eventFilter(QObject* o, QEvent* e) {
    if ((o == FChkDens || o == FChkSize) && swallowSpace(e)) return true;
    return TOptFrameBase::eventFilter(o, e);
}

// ---- distribution ----

TFrameOptDistribute::TFrameOptDistribute(QWidget* parent) : TOptFrameBase(parent) {
    setObjectName(QStringLiteral("FrameOptDistribute"));
    addRow({"平坦", "%1.0f", "%", "エッジの硬さ", 0, 100, 0, 1, false, 0, 0});
    addRow({"底上げ", "%1.0f", "%", "エッジの濃度", 0, 100, 0, 1, false, 0, 1});
    resize(kFrameWidth, FRows[1].bottom() + kOptFrameBottomGap);
}

void TFrameOptDistribute::initView(TPaintMode pm, const TPaintParam& param) {
    // For a mode without this frame the rows are left as they were; their visibility is settled
    // when a mode shows it again.
    if (!distributeOptFrameShows(pm)) {
        hide();
        return;
    }
    show();
    // The frame can be shown with both rows hidden, depending on FSupportAirMaps.
    const bool rows = distributeOptRowsShow(param.FSupportAirMaps);
    FRows[0].setVisible(rows);
    FRows[1].setVisible(rows);
}

int32_t TFrameOptDistribute::getOptHeight() const {
    // Measured from the second row even when initView has hidden the rows, so a shown frame keeps
    // one height.
    return isHidden() ? 0 : FRows[1].bottom() + kOptFrameBottomGap;
}
