/*
 * Shows, without letting the user edit it, the brush of a stroke being played back, with a
 * progress bar and the pause, step and stop buttons below. The constructor places the controls
 * once at fixed positions. After that initView() decides from the supported parameters and the
 * paint mode which rows and switches are visible, and updateParam() fills in their values. Both
 * use the same mode tests, so a change of mode needs initView() as well as updateParam(). The nib
 * view paints from FParam, a copy that updateParam() refreshes.
 */
#include "options/FrameOptEvent.h"

#include <QCheckBox>
#include <QLabel>

#include "controls/AspectRotation.h"
#include "controls/ColorCells.h"
#include "controls/ColorMngr.h"
#include "controls/Hover.h"
#include "controls/ItemPicker.h"
#include "controls/PressureGamma.h"
#include "controls/ProgressCtrl.h"
#include "image/Numeric.h"
#include "options/FrameOptBrushUtil.h"
#include "paint/paintParam.h"
#include "tools/mode.h"

namespace {

QString u8(const char* s) {
    return QString::fromUtf8(s);
}

constexpr int32_t kRowHeight = 16;
constexpr int32_t kHeaderHeight = 18;
// The two columns below the nib.
constexpr int32_t kLeftX = 4, kRightX = 134, kColumnWidth = 122;
// The nib frame starts at y = 2 and is 90 high, so the groups begin 2 pixels below its end at 92.
constexpr int32_t kGroupTop = 94;

// x and y place the caption; the value and the unit are set off from it by 66 and 106 pixels.
// Entries are found by their row field, so their order is free, but each row needs one: without it
// RowVisible() and setRowText() would have no label to work on.
struct SRowDef {
    TEventOptRow row;
    const char* caption;
    const char* unit; // null: the row has no unit
    int32_t x, y;
};

// Each row: caption on the left, the value right-aligned, then its unit.
// Blur strength and exposure stand where extend stands.
constexpr SRowDef kRowDefs[] = {
    {eorMaxRadius, "最大半径", "px", kLeftX, kGroupTop + kHeaderHeight + 0 * kRowHeight},
    {eorMinRadius, "最小半径", "%", kLeftX, kGroupTop + kHeaderHeight + 1 * kRowHeight},
    {eorDensity, "不透明度", "%", kLeftX, kGroupTop + kHeaderHeight + 2 * kRowHeight},
    {eorSpace, "ブラシ間隔", "%", kLeftX, kGroupTop + kHeaderHeight + 3 * kRowHeight},
    {eorExtend, "のばし効果", nullptr, kLeftX, kGroupTop + kHeaderHeight + 4 * kRowHeight},
    {eorBlur, "ぼかし効果", nullptr, kLeftX, kGroupTop + kHeaderHeight + 5 * kRowHeight},
    {eorReach, "影響距離", nullptr, kLeftX, kGroupTop + kHeaderHeight + 6 * kRowHeight},
    {eorBlurStrength, "ぼかし強度", nullptr, kLeftX, kGroupTop + kHeaderHeight + 4 * kRowHeight},
    {eorExposure, "露出量", nullptr, kLeftX, kGroupTop + kHeaderHeight + 4 * kRowHeight},
    {eorFlat, "平坦", "%", kRightX, 290},
    {eorAdd, "底上げ", "%", kRightX, 290 + kRowHeight},
};

// No mode passes more than one of these three tests. That is why extend, blur strength and
// exposure can share one position, y = 94 + 18 + 4 * 16 = 176, and one source value, FEffect1.
bool isWaterColorMode(TPaintMode m) {
    return m == pmWaterColor3 || m == pmWaterColor4 || m == pmWaterColor5;
}
bool isBlurMode(TPaintMode m) {
    return m == pmBlur1 || m == pmBlur3 || m == pmBlur4;
}
bool isBurnDodgeMode(TPaintMode m) {
    return m == pmBurn3 || m == pmDodge3 || m == pmBurn4 || m == pmDodge4;
}

QLabel* groupCaption(QWidget* parent, const char* text, int32_t x, int32_t y) {
    auto* l = new QLabel(u8(text), parent);
    QFont f = l->font();
    f.setBold(true);
    l->setFont(f);
    l->setGeometry(x, y, kColumnWidth, kHeaderHeight);
    return l;
}

// A switch the frame only shows: greyed, three-state, out of the Tab order.
QCheckBox* shownSwitch(QWidget* parent, const char* name, const char* text, int32_t x, int32_t y) {
    auto* c = new QCheckBox(u8(text), parent);
    c->setObjectName(QString::fromLatin1(name));
    c->setTristate(true);
    c->setEnabled(false);
    c->setFocusPolicy(Qt::NoFocus);
    c->setGeometry(x, y, kColumnWidth, kRowHeight);
    return c;
}

QString percent(float v) {
    // Gives a whole number without a sign, so 0.25 becomes "25"; the percent sign has a label of
    // its own.
    return QString::number(Round(v * 100.0f));
}

} // namespace

std::string playBrushName(TPaintMode mode) {
    // A mode at or beyond the count has no tool to look up. It gives an empty name, which
    // setPlayBrushName() passes on as an empty tooltip.
    if (mode >= PAINT_MODE_COUNT) return {};
    // The oldest blur has no tool of its own; it is offered as the level-3 one.
    return toolNameOf(paintModeToToolDetail(mode == pmBlur1 ? pmBlur3 : mode));
}

TFrameOptEvent::TFrameOptEvent(QWidget* parent) : QWidget(parent), FParam(std::make_unique<TPaintParam>()) {
    setObjectName(QStringLiteral("FrameOptEvent"));
    // The controls stand at fixed places; the pane takes this size to show them.
    setFixedSize(DesignWidth, DesignHeight);

    // ---- the played stroke: colours, tool and nib ----
    FColorCell = new TTwinColorCell(this);
    FColorCell->setObjectName(QStringLiteral("FColorCell"));
    FColorCell->setGeometry(4, 4, 44, 40);
    FColorCell->setEnabled(false);
    // This button serves as a picture of the tool in use: initView() gives it the glyph and the
    // tooltip for the paint mode.
    FBtnPlayBrush = new TQsGlyphButton(this);
    FBtnPlayBrush->setObjectName(QStringLiteral("FBtnPlayBrush"));
    FBtnPlayBrush->setGeometry(10, 52, 32, 32);
    FBtnPlayBrush->SetGroupIndex(1);
    FBtnPlayBrush->SetDown(true);
    FBtnPlayBrush->SetReadOnly(true);
    // The frame's init() is not called here, so the nib view's changes and popup requests are not
    // relayed. Its drawing callback is set in the frame's own constructor and works all the same.
    FImage = new TFrameOptBrushImage(this);
    FImage->setGeometry(54, 2, DesignWidth - 56, TFrameOptBrushImage::DesignHeight);
    FImage->AspRot()->setReadOnly(true);
    FImage->AspRot()->setSupportDrop(false);
    // The address is handed over once. updateParam() refills the same object instead of replacing
    // it, so the pointer stays good until the destructor clears it.
    FImage->FPaintParam = FParam.get();
    // Neither view of the nib is a control here.
    applyReadOnlyStyle(FImage, true);

    // ---- brush values ----
    groupCaption(this, "ブラシ設定", kLeftX, kGroupTop);
    for (const SRowDef& d : kRowDefs) {
        SRow& r = FRows[size_t(d.row)];
        r.caption = new QLabel(u8(d.caption), this);
        // The three labels fill the column exactly: the caption takes 66 pixels, the value the
        // next 38, and after a gap of 2 the unit takes 16, which makes 122.
        r.caption->setGeometry(d.x, d.y, 66, kRowHeight);
        r.value = new QLabel(this);
        r.value->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        r.value->setGeometry(d.x + 66, d.y, 38, kRowHeight);
        // Rows without a unit text get no unit label, which is why showRow() tests each pointer
        // before using it.
        if (d.unit) {
            r.unit = new QLabel(u8(d.unit), this);
            r.unit->setGeometry(d.x + 106, d.y, 16, kRowHeight);
        }
    }
    // These two lie on top of the extend row, so they stay hidden until initView() picks the one
    // that fits the mode.
    for (TEventOptRow r : {eorBlurStrength, eorExposure}) showRow(r, false);

    // ---- stroke switches ----
    groupCaption(this, "ストローク設定", kRightX, kGroupTop);
    FChkAntiAlias =
        shownSwitch(this, "chkAntiAlias", "アンチエイリアス有効", kRightX, kGroupTop + kHeaderHeight);
    FChkGradation = shownSwitch(this, "chkGradation", "グラデーション有効", kRightX,
                                kGroupTop + kHeaderHeight + kRowHeight);
    FChkTone =
        shownSwitch(this, "chkTone", "トーン有効", kRightX, kGroupTop + kHeaderHeight + 2 * kRowHeight);

    // ---- pen pressure ----
    constexpr int32_t kGammaTop = 232;
    groupCaption(this, "筆圧", kLeftX, kGammaTop);
    FPrsGamma = new TPressureGamma(this);
    FPrsGamma->setObjectName(QStringLiteral("FPrsGamma"));
    FPrsGamma->setGeometry(kLeftX, kGammaTop + kHeaderHeight, 64, 64);
    FPrsGamma->setReadOnly(true);
    applyReadOnlyStyle(FPrsGamma, true);
    // The switches start 4 pixels below the 64-pixel curve, at y = 318 and 334. The second ends at
    // 350, just above the progress bar at 358.
    FChkDens = shownSwitch(this, "chkDens", "濃度変化有効", kLeftX, kGammaTop + kHeaderHeight + 68);
    FChkSize =
        shownSwitch(this, "chkSize", "サイズ変化有効", kLeftX, kGammaTop + kHeaderHeight + 68 + kRowHeight);

    // ---- density distribution ----
    groupCaption(this, "濃度分布", kRightX, kGammaTop);
    FAirMapControl = new TAirMapControl(this);
    FAirMapControl->setObjectName(QStringLiteral("FAirMapControl"));
    // The map ends at 232 + 18 + 38 = 288. The flat and add rows stand right below at 290 and 306,
    // written as plain numbers in kRowDefs, so moving the map means changing them too.
    FAirMapControl->setGeometry(kRightX, kGammaTop + kHeaderHeight, kColumnWidth, 38);
    FAirMapControl->SetReadOnly(true);

    // ---- the player ----
    FPlayProgress = new TGraphicProgressBar(this);
    FPlayProgress->setObjectName(QStringLiteral("FPlayProgress"));
    FPlayProgress->setGeometry(4, 358, DesignWidth - 8, 20);
    // The three buttons are 28 wide and start 46 and 14 left and 18 right of the middle. That
    // leaves gaps of 4 pixels and centres the group, which reaches 46 to each side.
    auto button = [this](const char* name, TQsGlyphType glyph, int32_t x) {
        auto* b = new TQsGlyphButton(this);
        b->setObjectName(QString::fromLatin1(name));
        b->setGeometry(x, 386, 28, 24);
        b->setGlyphType(glyph);
        return b;
    };
    // The play button shows pause while playing; the window turns its glyph,
    // a click never does.
    FBtnPlay = button("FBtnPlay", ogPause, DesignWidth / 2 - 46);
    FBtnPlay->setToolTip(u8("一時停止"));
    FBtnStep = button("FBtnStep", ogStep, DesignWidth / 2 - 14);
    FBtnStep->setToolTip(u8("ステップ実行"));
    FBtnStop = button("FBtnStop", ogStop, DesignWidth / 2 + 18);
    FBtnStop->setToolTip(u8("再生中止"));
}

// FParam is freed with this object's members, before Qt deletes the child frame that points to it.
// With the pointer cleared, drawNib() has nothing to read.
TFrameOptEvent::~TFrameOptEvent() {
    FImage->FPaintParam = nullptr;
}

// showRow() switches a row's labels together, so the caption can speak for all of them. isHidden()
// gives the row's own state even while the window is not shown.
bool TFrameOptEvent::RowVisible(TEventOptRow r) const {
    return !FRows[size_t(r)].caption->isHidden();
}

void TFrameOptEvent::showRow(TEventOptRow r, bool visible) {
    const SRow& row = FRows[size_t(r)];
    for (QLabel* l : {row.caption, row.value, row.unit})
        if (l) l->setVisible(visible);
}

void TFrameOptEvent::setRowText(TEventOptRow r, const QString& text) {
    FRows[size_t(r)].value->setText(text);
}

void TFrameOptEvent::setPlayBrushName(TPaintMode mode) {
    FBtnPlayBrush->setToolTip(QString::fromStdString(playBrushName(mode)));
}

// Pausing and stepping are allowed or refused together; the stop button is left as it is.
void TFrameOptEvent::setEventType(bool canPause) {
    FBtnPlay->setEnabled(canPause);
    FBtnStep->setEnabled(canPause);
}

// The packed values are taken as the whole of a TColor32 and then converted to the form the colour
// cell works with.
void TFrameOptEvent::setPlayColor(uint32_t foreground, uint32_t background) {
    TColor32 fg, bg;
    fg.all = foreground;
    bg.all = background;
    FColorCell->setForegroundColor(color32ToPickerColor(fg));
    FColorCell->setBackgroundColor(color32ToPickerColor(bg));
}

void TFrameOptEvent::initView(const TPaintParam& p) {
    // A frame without a parent widget is left untouched.
    if (!window() || !parentWidget()) return;
    const auto has = [&p](TPaintParamType t) { return hasPaintParam(p.FSupportParams, t); };
    FBtnPlayBrush->setGlyphType(paintModeToGlyph(p.FMode));
    setPlayBrushName(p.FMode);

    FImage->AspRot()->setSupportAspect(has(ppAspect));
    FImage->AspRot()->setSupportDrop(false);
    FImage->AspRot()->update();

    // The first row has two uses. With a shape image in use it stands for the image's scale and
    // gets the unit %, and it shows even if the mode supports no radius; otherwise it is the
    // radius in pixels.
    const bool image = has(ppShapeImage) && p.FUseShapeImage;
    showRow(eorMaxRadius, image || has(ppRadius));
    FRows[eorMaxRadius].unit->setText(u8(image ? "%" : "px"));
    showRow(eorMinRadius, has(ppMinRadius));
    showRow(eorDensity, has(ppDensity));
    showRow(eorSpace, has(ppSpace));

    // Support for an effect is not enough to choose a row, because ppEffect1 stands behind three
    // of them. The mode decides: a watercolour mode can show extend, blur and reach, a blur mode
    // blur strength, and a burn or dodge mode exposure.
    const bool water = isWaterColorMode(p.FMode);
    showRow(eorExtend, water && has(ppEffect1));
    showRow(eorBlur, water && has(ppEffect2));
    showRow(eorReach, water && has(ppEffect3));
    showRow(eorBlurStrength, isBlurMode(p.FMode) && has(ppEffect1));
    showRow(eorExposure, isBurnDodgeMode(p.FMode) && has(ppEffect1));

    // The box shows the opposite of FDigitize, so it appears when that parameter is supported.
    FChkAntiAlias->setVisible(has(ppDigitize));
    FPrsGamma->setVisible(has(ppPrsGamma));
    FChkDens->setVisible(has(ppPrsDensity));
    FChkSize->setVisible(has(ppPrsRadius));

    FAirMapControl->setAirMapType(p.FSupportAirMaps);
    // Unlike the rows above, this control stays visible and is only greyed when neither an air map
    // nor a smooth edge is supported.
    FAirMapControl->setEnabled(has(ppAirMap) || has(ppSmoothEdge));
    // Playback starts out running, so the button goes back to pause whatever glyph the last stroke
    // left on it.
    FBtnPlay->setGlyphType(ogPause);
}

void TFrameOptEvent::updateParam(const TPaintParam& p) {
    // The flag turns away a call that arrives while another is still filling the controls.
    if (!window() || !parentWidget() || FUpdateParam) return;
    FUpdateParam = true;
    // Its destructor lowers the flag on each way out, an exception included. A flag left up would
    // make all later calls return without doing anything.
    struct TClear {
        bool& flag;
        ~TClear() { flag = false; }
    } clear{FUpdateParam};

    // The nib view draws from a copy; the rows show what was given.
    FParam->Read(p);
    // FParam has been refreshed by now, which matters because drawNib() reads it as soon as the
    // nib view repaints.
    FImage->changePaintParam(p);
    // Must follow changePaintParam(), which turns drop support on for paint levels that are not
    // legacy; here it has to stay off.
    FImage->AspRot()->setSupportDrop(false);
    FImage->changePaintMode(p.FMode);
    FImage->setShapeImage(p, true);
    const TPaintParam& q = p;

    const bool image = q.FUseShapeImage;
    // One decimal is kept here, while the other rows show whole numbers: a shape scale of 0.5
    // reads "50.0" and a radius of 12.5 reads "12.5".
    setRowText(eorMaxRadius,
               QString::asprintf("%1.1f", image ? double(q.FShapeImageScale) * 100 : double(q.Radius())));
    setRowText(eorMinRadius, percent(q.FMinRadius));
    setRowText(eorDensity, percent(q.FDensity));
    setRowText(eorSpace, percent(q.FSpace));
    // Only the rows belonging to this mode are written. The others keep their old text, which does
    // not show because initView() has hidden them.
    if (isBlurMode(q.FMode)) {
        setRowText(eorBlurStrength, QString::number(Round(q.FEffect1)));
    } else if (isWaterColorMode(q.FMode)) {
        setRowText(eorExtend, QString::number(Round(q.FEffect1)));
        setRowText(eorBlur, QString::number(Round(q.FEffect2)));
        setRowText(eorReach, QString::number(Round(q.FEffect3)));
    } else if (isBurnDodgeMode(q.FMode)) {
        setRowText(eorExposure, QString::number(Round(q.FEffect1)));
    }

    // The boxes are three-state, but only the two definite states are set here.
    FChkAntiAlias->setCheckState(q.FDigitize ? Qt::Unchecked : Qt::Checked);
    FPrsGamma->setGamma(q.FPrsGamma);
    FChkDens->setCheckState(q.FPrsDensity ? Qt::Checked : Qt::Unchecked);
    FChkSize->setCheckState(q.FPrsRadius ? Qt::Checked : Qt::Unchecked);

    // Starts from the map the control already has, so it stays when neither case below applies.
    // Types pamt2 and pamt4 bring their own FAirMap; otherwise a supported smooth edge is shown as
    // the circle map when on and the flat map when off.
    TPaintAirMap map = FAirMapControl->AirMap();
    if (q.FSupportAirMaps == pamt2 || q.FSupportAirMaps == pamt4)
        map = q.FAirMap;
    else if (hasPaintParam(q.FSupportParams, ppSmoothEdge))
        map = q.FSmoothEdge ? pamCircle : pamFlat;
    // The control takes flat and add as fractions, while the two rows below show them as percents:
    // 0.5 goes in as it is and reads "50".
    FAirMapControl->SetParamsQuiet(map, q.FFlat, q.FAdd);
    setRowText(eorFlat, percent(q.FFlat));
    setRowText(eorAdd, percent(q.FAdd));
}
