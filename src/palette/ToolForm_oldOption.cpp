// The tool palette: the option pane's older layout. Painting tools show
// loose controls placed on the pane (brush list, nib view, labelled numbers,
// switches) instead of the brush option panel; every edit of them goes
// through PaintParamChange into the brush being edited. The other tools keep
// their option frames in either layout.
#include <QCheckBox>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include <cmath>
#include <vector>

#include "controls/AspectRotation.h"
#include "controls/ColPicks.h"
#include "controls/ColorCells.h"
#include "controls/GlyphMngr.h"
#include "controls/Hint.h"
#include "controls/ItemPicker.h"
#include "controls/NumLabel.h"
#include "controls/NumPopup.h"
#include "controls/PressureGamma.h"
#include "options/FrameOptBrushUtil.h"
#include "options/FrameOptEvent.h"
#include "options/FrameOptGradation.h"
#include "options/FrameOptSeedFill.h"
#include "options/FrameOptShape.h"
#include "options/FrameOptTransform.h"
#include "paint/gradMngr.h"
#include "paint/paintParam.h"
#include "paint/penShapeMngr.h"
#include "palette/OldOptionView.h"
#include "palette/ToolForm.h"
#include "palette/ViewPanes.h"
#include "panels/PresetLV.h"
#include "panels/QsPop.h"
#include "panes/DockFloat.h"
#include "panes/QsDockView.h"
#include "settings/appPrf.h"
#include "view/DrawWin.h"

namespace {

// Builds and runs a second set of brush controls placed straight on the option pane.
// createOldOptionView makes them once, hidden; ShowOptionLayout switches between the layouts and
// UpdateOldOptionView settles which controls the current brush and state need. loadOldControls
// copies the brush into the controls, and oldPaintParamChange writes an edit back, telling the
// controls apart by the sender's address. Flags in FState.FPalStat mark a load or write in
// progress, so that filling a control does not return as an edit. When the host widget dies,
// oldOptionHostGone rescues the brush list and detaches the number models before FOld is freed.
QString u8(const char* s) {
    return QString::fromUtf8(s);
}

// Besides being the host's minimum, this size is the lower limit setOptionViewSize gives the pane
// once it may be resized again.
constexpr int32_t kOldOptionMinWidth = 210;
constexpr int32_t kOldOptionMinHeight = 162;
// The pane's size while a free transform holds it.
constexpr int32_t kTransformWidth = 210;
constexpr int32_t kTransformHeight = 340;

// Label and edit columns of the brush rows, and the unit column.
constexpr int32_t kRowLabelLeft = 123;
// The label is 16 wide, so 123 + 16 leaves two pixels before the edit at 141.
constexpr int32_t kRowEditLeft = 141;
// A 37-pixel edit ends at 141 + 37 = 178, which puts the unit one pixel further on.
constexpr int32_t kRowUnitLeft = 179;

TQsGlyphButton* glyphButton(QWidget* host, const char* name, TQsGlyphType glyph, QRect r, const char* hint) {
    auto* b = new TQsGlyphButton(host);
    b->setObjectName(QString::fromLatin1(name));
    b->setGlyphType(glyph);
    b->setGeometry(r);
    if (hint && *hint) setControlHint(b, hint);
    return b;
}

// A switch that stays down until pressed again; each has a group of its own.
TQsGlyphButton* toggleButton(QWidget* host, const char* name, TQsGlyphType glyph, QRect r, const char* hint,
                             int32_t group) {
    TQsGlyphButton* b = glyphButton(host, name, glyph, r, hint);
    b->SetGroupIndex(group);
    b->SetAllowAllUp(true);
    return b;
}

TNumLabelEditPopup* numEdit(QWidget* host, const char* name, TNumMngr& model, QRect r, const char* format) {
    auto* e = new TNumLabelEditPopup(host);
    e->setObjectName(QString::fromLatin1(name));
    e->setFormatString(format);
    // The edit is a view on the model, which holds the value. The model has to outlive this link,
    // so oldOptionHostGone cuts it before the models are freed.
    e->setAssociate(&model);
    e->setGeometry(r);
    return e;
}

QLabel* staticText(QWidget* host, const char* name, const char* text, QRect r) {
    auto* l = new QLabel(u8(text), host);
    l->setObjectName(QString::fromLatin1(name));
    l->setGeometry(r);
    return l;
}

// The default is separate from the starting value: it is what a double click on the row's label
// restores. The smoothing level, for instance, starts at 0 and goes to 2 on a double click.
void setModel(TNumMngr& m, float value, float lo, float hi, float def) {
    m.SetValues(value, lo, hi);
    m.setValueDefault(def);
}

bool supports(const TPaintParam& a, TPaintParamType t) {
    return hasPaintParam(a.FSupportParams, t);
}

// The older controls' parent. Whoever frees it (the palette, or a pane freed
// with the option host inside) first lets the palette take back what is not
// the pane's.
class TOldOptionHost : public QWidget {
public:
    using QWidget::QWidget;
    // This body runs before QWidget's destructor deletes the children, so the callback can still
    // reach the controls and move the brush list out in time.
    ~TOldOptionHost() override {
        if (OnGone) OnGone();
    }
    std::function<void()> OnGone;
};

} // namespace

// The setting alone is not enough: with a tool that has no paint mode this is false even when the
// older layout is chosen. The mode itself is not needed here.
bool TToolForm::oldLayoutActive() const {
    TPaintMode m;
    return FUseOldOptionView && FOld && toolDetailToPaintMode(m, FState.FToolMode);
}

// ---- building ----

void TToolForm::createOldOptionView(QVBoxLayout& lay) {
    FOld = std::make_unique<SOldOptionView>();
    SOldOptionView& O = *FOld;
    auto* host = new TOldOptionHost(FOptionHost);
    // The callback covers both ways the host can go: deleted by destroyOldOptionView, or along
    // with the pane that contains it.
    host->OnGone = [this] { oldOptionHostGone(); };
    host->setObjectName(QStringLiteral("OldOptionHost"));
    host->setMinimumSize(kOldOptionMinWidth, kOldOptionMinHeight);
    lay.addWidget(host);
    host->hide();
    O.host = host;

    // The brush list drops down from the pane in this layout; it stays the
    // palette's and leaves the pane before the pane goes.
    FDrpPenMtd->setParent(host);
    FDrpPenMtd->setGeometry(0, 2, 120, 32);
    FDrpPenMtd->hide();

    O.FAspRot = new TAspectRotation(host);
    O.FAspRot->setObjectName(QStringLiteral("FAspRot"));
    O.FAspRot->setGeometry(0, 36, 86, 106);
    O.FAspRot->OnChange = [this](TAspectRotation& v) { PaintParamChange(&v); };
    O.FAspRot->OnDrawPreview = [this](TAspectRotation& v) { FAspRotDrawPreview(&v); };
    O.FAspRot->OnShowPopupForm = [this](TAspectRotation& v, int32_t x, int32_t y) {
        FAspRotShowPopup(&v, x, y);
    };
    O.FDrpSubMode = new TSubPaintDropDown(host);
    O.FDrpSubMode->setObjectName(QStringLiteral("FDrpSubMode"));
    O.FDrpSubMode->setGeometry(88, 36, 32, 26);
    setControlHint(O.FDrpSubMode, "描画方法|クリック: 描画方法の設定メニューを開く");
    // The stroke method is palette state (FSubPaintMode), not a brush parameter, so it goes to
    // SetStrokeOpt instead of PaintParamChange. The flag is set by loadOldControls while it fills
    // this drop-down.
    O.FDrpSubMode->OnChange = [this](TItemPicker&) {
        if (!FState.FPalStat.has(psOptionUpdate)) SetStrokeOpt(FOld->FDrpSubMode->SubPaintMode());
    };
    O.FDrpAirMap = new TAirMapDropDown(host);
    O.FDrpAirMap->setObjectName(QStringLiteral("FDrpAirMap"));
    O.FDrpAirMap->setGeometry(88, 64, 32, 26);
    setControlHint(O.FDrpAirMap, "濃度分布範囲|クリック: 濃度分布範囲の設定ウィンドウを開く");
    O.FDrpAirMap->OnChange = [this](TItemPicker& v) { PaintParamChange(&v); };
    O.FPrsGam = new TPressureGamma(host);
    O.FPrsGam->setObjectName(QStringLiteral("FPrsGam"));
    O.FPrsGam->setGeometry(88, 92, 32, 32);
    O.FPrsGam->setToolTip(u8("筆圧のかかり具合"));
    O.FPrsGam->OnChange = [this](TPressureGamma& v) { PaintParamChange(&v); };

    // Models of the rows that only this layout has; the opacity, radius,
    // image scale and minimum radius are the palette's own.
    setModel(O.NumBrushSpace, 10, 1, 200, 10);
    for (TNumMngr& m : O.NumBrushEfct) setModel(m, 50, 0, 100, 50);
    setModel(O.NumSmoothLevel, 0, 0, 24, 2);
    setModel(O.NumGradRep, 1, 1, 100, 1);
    setModel(O.NumSeedRange, 0, 0, 255, 0);
    // These five rows edit the brush and report to one handler, which recognises them by address.
    // The gradient and seed models get handlers of their own further down.
    for (TNumMngr* m :
         {&O.NumBrushSpace, &O.NumBrushEfct[0], &O.NumBrushEfct[1], &O.NumBrushEfct[2], &O.NumSmoothLevel})
        m->OnChange = [this](TNumMngr& n) { PaintParamChange(&n); };
    // The palette's own models receive just a default here; their values and ranges are left as
    // they are.
    FNumToolDens->setValueDefault(100);
    FNumNibRadius->setValueDefault(1);
    FNumNibShpScl->setValueDefault(100);
    FNumNibMinRad->setValueDefault(100);

    // Builds one row: a draggable label, an edit and, when a unit name is given, a unit text.
    // Label and edit act on the same model, the edit through its association and the label through
    // GetNumMngr, so a new row also needs an entry there for its label to drag.
    auto row = [&](SOldOptionRow& r, const char* lbl, const char* edit, const char* unit, TNumMngr& model,
                   TQsGlyphType glyph, int32_t top, int32_t editWidth, const char* unitText,
                   const char* format, const char* hint) {
        r.label = new TQsGlyphLabel(host);
        r.label->setObjectName(QString::fromLatin1(lbl));
        r.label->setGlyphType(glyph);
        r.label->setGeometry(kRowLabelLeft, top, 16, 16);
        setControlHint(r.label, hint);
        r.label->OnBeginDrag = [this](TQsGlyphLabel& l, float& p) { LblBeginDrag(&l, p); };
        r.label->OnDrag = [this](TQsGlyphLabel& l, float p) { LblDrag(&l, p); };
        r.label->OnEndDrag = [this](TQsGlyphLabel& l, float p) { LblEndDrag(&l, p); };
        r.label->OnDblClick = [this](TQsGlyphLabel& l) { LblDblClick(&l); };
        r.edit = numEdit(host, edit, model, QRect(kRowEditLeft, top, editWidth, 16), format);
        setControlHint(r.edit, hint);
        // The unit sits one pixel lower than the edit. Rows without a unit leave r.unit alone,
        // which is why the loops over rows test it for null.
        if (unit) r.unit = staticText(host, unit, unitText, QRect(kRowUnitLeft, top + 1, 12, 16));
    };
    row(O.dens, "FLblOptDens", "EdtOptDens", "StaticOptDens", *FNumToolDens, ogDensity, 1, 37, "%", "%1.0f",
        "不透明度");
    row(O.radius, "FLblNibRadius", "EdtNibRadius", "LblNibRadius", *FNumNibRadius, ogNibRadius, 19, 47, "px",
        "%1.1f", "ブラシ半径");
    // The filters translate between the radius and the slider's curve. LblBeginDrag and LblDrag
    // apply the same pair, so the label and the slider move alike.
    O.radius.edit->OnInFilter = [this](TTrackbarBase&, float& p) { EdtNibRadiusInFilter(p); };
    O.radius.edit->OnOutFilter = [this](TTrackbarBase&, float& p) { EdtNibRadiusOutFilter(p); };
    // Lies exactly over the radius edit. UpdateOldOptionView shows one of the two, depending on
    // whether the brush uses a shape image.
    O.EdtNibShpScl = numEdit(host, "EdtNibShpScl", *FNumNibShpScl, QRect(kRowEditLeft, 19, 47, 16), "%1.0f");
    setControlHint(O.EdtNibShpScl, "ブラシサイズ");
    O.EdtNibShpScl->OnInFilter = [this](TTrackbarBase&, float& p) { EdtNibShpSclInFilter(p); };
    O.EdtNibShpScl->OnOutFilter = [this](TTrackbarBase&, float& p) { EdtNibShpSclOutFilter(p); };
    // The radius edit is 47 wide instead of 37, so its unit moves ten pixels right: 141 + 47 + 1 =
    // 189.
    O.radius.unit->setGeometry(kRowUnitLeft + 10, 20, 18, 16);
    row(O.minRad, "FLblNibMinRad", "EdtNibMinRad", "StaticNibMinRad", *FNumNibMinRad, ogNibMinRadius, 37, 37,
        "%", "%1.0f", "最小半径");
    row(O.space, "FLblBrushSpace", "EdtBrushSpace", "StaticBrushSpace", O.NumBrushSpace, ogBrushSpace, 55, 37,
        "%", "%1.0f", "ブラシ間隔");
    row(O.smooth, "FLblSmoothLevel", "EdtSmoothLevel", nullptr, O.NumSmoothLevel, ogDrawCurve, 73, 37, "",
        "%1.0f", "手ぶれ補正強度");
    static const char* const kEfctLbl[3] = {"FLblBrushEfct1", "FLblBrushEfct2", "FLblBrushEfct3"};
    static const char* const kEfctEdt[3] = {"EdtBrushEfct1", "EdtBrushEfct2", "EdtBrushEfct3"};
    // The rows land at 91, 109 and 127; the last ends at 143, just above the name row at 145.
    // Hints stay empty until UpdateOldOptionView knows the paint mode.
    for (int32_t i = 0; i < 3; ++i)
        row(O.effect[size_t(i)], kEfctLbl[i], kEfctEdt[i], nullptr, O.NumBrushEfct[size_t(i)], ogPencil4,
            91 + 18 * i, 37, "", "%1.0f", "");

    O.FBtnPresDens = toggleButton(host, "FBtnPresDens", ogPrsDensity, QRect(192, 0, 18, 16),
                                  "筆圧でブラシ濃度をコントロールする", 11);
    O.FBtnPresSize = toggleButton(host, "FBtnPresSize", ogPrsRadius, QRect(192, 36, 18, 16),
                                  "筆圧でブラシサイズをコントロールする", 12);
    O.FBtnToolAA = toggleButton(host, "FBtnToolAA", ogAntiAlias, QRect(192, 54, 18, 16),
                                "アンチエイリアスを有効にする", 13);
    O.FBtnPresDens->OnClick = [this](TItemPicker& b) { PaintParamChange(&b); };
    O.FBtnPresSize->OnClick = [this](TItemPicker& b) { PaintParamChange(&b); };
    // This switch serves the brush as well as the seed tools, so it takes a detour through
    // ToolAntiAliasChange, which picks the handler by tool.
    O.FBtnToolAA->OnClick = [this](TItemPicker& b) { ToolAntiAliasChange(&b); };
    O.FBtnToolSave = glyphButton(host, "FBtnToolSave", ogSave, QRect(0, 146, 18, 16), "設定を保存");
    O.FBtnToolSave->OnClick = [this](TItemPicker&) { OptionSave(); };
    O.EdtToolName = new TCustomLabelEdit(host);
    O.EdtToolName->setObjectName(QStringLiteral("EdtToolName"));
    O.EdtToolName->setGeometry(20, 145, 150, 17);
    O.EdtToolName->OnChange = [this](TCustomLabelEdit& e) { ToolNameChange(&e); };
    O.FBtnToolNew = glyphButton(host, "FBtnToolNew", ogCreate, QRect(172, 146, 18, 16),
                                "新規ツール|クリック: 新しいツールアイテムを作成");
    O.FBtnToolNew->OnClick = [this](TItemPicker&) { FBtnToolNewClick(); };
    O.FBtnToolDel = glyphButton(host, "FBtnToolDel", ogDelete, QRect(192, 146, 18, 16),
                                "ツール削除|クリック: 現在のツールアイテムを削除");
    O.FBtnToolDel->OnClick = [this](TItemPicker&) { FBtnToolDelClick(); };

    // The gradient, seed and figure controls of the other tools.
    row(O.gradRep, "FLblGradRep", "EdtGradRep", "StaticGradRep", O.NumGradRep, ogGradRepeat, 37, 37, "",
        "%1.0f", "繰り返し回数");
    O.FBtnGradLine =
        glyphButton(host, "FBtnGradLine", ogGradLinear, QRect(123, 19, 18, 16), "線形グラデーション");
    O.FBtnGradRad =
        glyphButton(host, "FBtnGradRad", ogGradRadial, QRect(141, 19, 18, 16), "放射系グラデーション");
    O.FBtnGradCir =
        glyphButton(host, "FBtnGradCir", ogGradCircular, QRect(159, 19, 18, 16), "円形グラデーション");
    // The three gradient types share one group, as they exclude each other; the switches after
    // them have groups of their own.
    for (TQsGlyphButton* b : {O.FBtnGradLine, O.FBtnGradRad, O.FBtnGradCir}) {
        b->SetGroupIndex(21);
        b->OnClick = [this](TItemPicker& s) { GradAttrChange(&s); };
    }
    O.FBtnGradRet =
        toggleButton(host, "FBtnGradRet", ogGradReturn, QRect(179, 19, 18, 16), "折り返して描画する", 22);
    O.FBtnGradInf =
        toggleButton(host, "FBtnGradInf", ogGradInfinity, QRect(192, 36, 18, 16), "無限に繰り返す", 23);
    O.FBtnGradRemind = toggleButton(host, "FBtnGradRemind", ogGradRemind, QRect(192, 55, 18, 16),
                                    "個別に設定を適用する", 24);
    for (TQsGlyphButton* b : {O.FBtnGradRet, O.FBtnGradInf, O.FBtnGradRemind})
        b->OnClick = [this](TItemPicker& s) { GradAttrChange(&s); };
    O.NumGradRep.OnChange = [this](TNumMngr& m) { GradAttrChange(&m); };

    O.EdtSeedRange = numEdit(host, "EdtSeedRange", O.NumSeedRange, QRect(20, 1, 37, 16), "%1.0f");
    setControlHint(O.EdtSeedRange, "選択する色の範囲");
    O.NumSeedRange.OnChange = [this](TNumMngr& m) { SeedParamChange(&m); };
    O.ChkSeedUseAll = new QCheckBox(u8("全体"), host);
    O.ChkSeedUseAll->setObjectName(QStringLiteral("ChkSeedUseAll"));
    O.ChkSeedUseAll->setGeometry(61, 1, 70, 16);
    setControlHint(O.ChkSeedUseAll,
                   "|オン: 色の参照先を表示画像に設定, オフ: 色の参照先をアクティブレイヤに設定");
    // QCheckBox emits clicked for a user's click but not for setChecked, so loading the box in
    // ReedSeedParam does not come back as an edit.
    QObject::connect(O.ChkSeedUseAll, &QCheckBox::clicked, this,
                     [this] { SeedParamChange(FOld->ChkSeedUseAll); });
    O.CheckAspectRock = new QCheckBox(u8("縦横比固定"), host);
    O.CheckAspectRock->setObjectName(QStringLiteral("CheckAspectRock"));
    O.CheckAspectRock->setGeometry(5, 24, 90, 16);
    QObject::connect(O.CheckAspectRock, &QCheckBox::clicked, this,
                     [this] { CheckAspectRockClick(FOld->CheckAspectRock); });
    O.CheckCenter = new QCheckBox(u8("中心から"), host);
    O.CheckCenter->setObjectName(QStringLiteral("CheckCenter"));
    O.CheckCenter->setGeometry(5, 44, 90, 16);
    QObject::connect(O.CheckCenter, &QCheckBox::clicked, this,
                     [this] { CheckCenterClick(FOld->CheckCenter); });

    // The free-transform rows: position, scale and angle of the transform.
    O.StaticOptDatum = staticText(host, "StaticOptDatum", "位置", QRect(2, 2, 80, 16));
    O.StaticOptScale = staticText(host, "StaticOptScale", "拡大率", QRect(2, 42, 80, 16));
    O.StaticOptRotate = staticText(host, "StaticOptRotate", "回転角", QRect(2, 82, 80, 16));
    struct STransCell {
        const char *caption, *edit, *unit, *text, *unitText;
        float lo, hi, def;
        const char* hint;
    };
    // The order is fixed: the index is passed to OptTransEditExit, selects the wrapping angle (4)
    // and the scale filters (2 and 3), and is used again when the cells are placed.
    static const STransCell kCells[5] = {
        {"StaticOptDatX", "EdtOptDatXRange", "StaticOptDatXPx", "X", "px", -30000, 30000, 0, "基準点のX座標"},
        {"StaticOptDatY", "EdtOptDatYRange", "StaticOptDatYPx", "Y", "px", -30000, 30000, 0, "基準点のY座標"},
        {"StaticOptScaleW", "EdtOptScaleWRange", "StaticoptScaleWPer", "W", "%", 1, 1000, 100, "幅の拡大率"},
        {"StaticOptScaleH", "EdtOptScaleHRange", "StaticOptScaleHPer", "H", "%", 1, 1000, 100,
         "高さの拡大率"},
        {"StaticOptRotCap", "EdtOptRotRange", "StaticOptRot", "", "°", -180, 180, 0, "回転角度"},
    };
    for (int32_t i = 0; i < 5; ++i) {
        const STransCell& c = kCells[i];
        TNumMngr& m = O.NumTrans[size_t(i)];
        setModel(m, c.def, c.lo, c.hi, c.def);
        // Of these five, just the angle wraps, running on from 180 to -180; position and scale
        // stop at their limits.
        if (i == 4) m.SetWraps(true, -180, 180);
        // i is captured by value because the handler outlives the loop. The flag keeps values
        // loaded into the models from being applied to the transform as edits.
        m.OnChange = [this, i](TNumMngr& n) {
            if (!FState.FPalStat.has(psOptionUpdate)) OptTransEditExit(i, n.Value());
        };
        O.transCaption[size_t(i)] =
            staticText(host, c.caption, c.text, QRect(0, 0, i == 1 || i == 3 ? 14 : 15, 16));
        O.transEdit[size_t(i)] = numEdit(host, c.edit, m, QRect(0, 0, 52, 16), "%1.0f");
        setControlHint(O.transEdit[size_t(i)], c.hint);
        O.transUnit[size_t(i)] = staticText(host, c.unit, c.unitText, QRect(0, 0, 18, 16));
    }
    // Width and height scales share one pair of filters, so equal percentages stand at equal
    // slider positions.
    O.transEdit[2]->OnInFilter = [this](TTrackbarBase&, float& p) { OptScaleInFilter(p); };
    O.transEdit[2]->OnOutFilter = [this](TTrackbarBase&, float& p) { OptScaleOutFilter(p); };
    O.transEdit[3]->OnInFilter = O.transEdit[2]->OnInFilter;
    O.transEdit[3]->OnOutFilter = O.transEdit[2]->OnOutFilter;
    O.FBtnScaleFix =
        toggleButton(host, "FBtnScaleFix", ogOptScaleFix, QRect(0, 0, 16, 16), "縦横比を固定する", 31);
    O.BtnTransformApply = new QPushButton(u8("適用"), host);
    O.BtnTransformApply->setObjectName(QStringLiteral("BtnTransformApply"));
    O.BtnTransformApply->setGeometry(2, 124, 80, 20);
    O.BtnTransformCancel = new QPushButton(u8("キャンセル"), host);
    O.BtnTransformCancel->setObjectName(QStringLiteral("BtnTransformCancel"));
    O.BtnTransformCancel->setGeometry(83, 124, 80, 20);
    // Each transform row lines its controls up from the left, one pixel
    // apart; the Y and height cells start further along their row.
    auto place = [](std::initializer_list<QWidget*> ws, int32_t left, int32_t top) {
        // Returns the left edge for a next control, gap included. Starting at 5 with widths 15, 52
        // and 18, the controls stand at 5, 21 and 74, and 93 is returned.
        int32_t x = left;
        for (QWidget* w : ws) {
            w->move(x, top);
            x += w->width() + 1;
        }
        return x;
    };
    int32_t x = place({O.transCaption[0], O.transEdit[0], O.transUnit[0]}, 5, 19);
    // The extra 17 equals the 16-pixel scale lock of the row below plus its gap: 93 + 17 = 110, so
    // the Y caption lines up with the H caption.
    place({O.transCaption[1], O.transEdit[1], O.transUnit[1]}, x + 17, 19);
    place({O.transCaption[2], O.transEdit[2], O.transUnit[2], O.FBtnScaleFix, O.transCaption[3],
           O.transEdit[3], O.transUnit[3]},
          5, 59);
    O.transCaption[4]->setGeometry(5, 99, 14, 16);
    place({O.transEdit[4], O.transUnit[4]}, 20, 99);
    // QRect::right() is the last pixel inside, here 2 + 80 - 1 = 81; adding 2 gives 83 and leaves
    // a one-pixel gap.
    O.BtnTransformCancel->move(O.BtnTransformApply->geometry().right() + 2, 124);
    // The skews below the buttons, each wrapping at a half turn.
    O.StaticOptShear = staticText(host, "StaticOptShear", "傾き", QRect(2, 150, 80, 16));
    static const char* const kShr[2][3] = {{"StaticOptShrH", "EdtOptShrHRange", "StaticOptShrHDeg"},
                                           {"StaticOptShrV", "EdtOptShrVRange", "StaticOptShrVDeg"}};
    for (int32_t i = 0; i < 2; ++i) {
        TNumMngr& m = O.NumShr[size_t(i)];
        setModel(m, 0, -180, 180, 0);
        m.SetWraps(true, -180, 180);
        // The skews continue the cell numbering as 5 and 6. The value passed is a fixed 0, so the
        // skew itself has to be read from NumShr.
        m.OnChange = [this, i](TNumMngr&) {
            if (!FState.FPalStat.has(psOptionUpdate)) OptTransEditExit(5 + i, 0);
        };
        O.shrCaption[size_t(i)] = staticText(host, kShr[i][0], i == 0 ? "H" : "V", QRect(0, 0, 15, 16));
        O.shrEdit[size_t(i)] = numEdit(host, kShr[i][1], m, QRect(0, 0, 52, 16), "%1.0f");
        O.shrUnit[size_t(i)] = staticText(host, kShr[i][2], "°", QRect(0, 0, 18, 16));
    }
    x = place({O.shrCaption[0], O.shrEdit[0], O.shrUnit[0]}, 5, 167);
    place({O.shrCaption[1], O.shrEdit[1], O.shrUnit[1]}, x + 17, 167);

    O.BtnMoveOK = new QPushButton(u8("位置を決定"), host);
    O.BtnMoveOK->setObjectName(QStringLiteral("BtnMoveOK"));
    O.BtnMoveOK->setGeometry(0, 2, kOldOptionMinWidth, 22);
    O.BtnMoveOK->setEnabled(false);
    QObject::connect(O.BtnMoveOK, &QPushButton::clicked, this, [this] { BtnMoveClick(); });

    // Comes before the loop below, so that widgets it puts directly on the host start hidden as
    // well.
    createOldPlayer();

    // Everything starts hidden: the layout shows what the tool needs.
    for (QWidget* w : host->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) w->hide();

    // The pane's own nib list reports its choice here in both layouts.
    FLstPenNib->OnChange = [this](TQsListView&) { FLstPenNibChange(); };
}

void TToolForm::destroyOldOptionView() {
    // The popup goes first, with its handlers removed: its close handler would otherwise dispatch
    // paint parameters in the middle of the teardown.
    if (FPopPenNib) {
        FPopPenNib->OnPopupOpen = nullptr;
        FPopPenNib->OnPopupClose = nullptr;
        delete FPopPenNib;
        FPopPenNib = nullptr;
    }
    if (FLstPenNib) FLstPenNib->OnChange = nullptr;
    // Deleting the host runs oldOptionHostGone, which already resets FOld. The reset that follows
    // matters when the host was gone before.
    if (FOld && FOld->host) delete FOld->host.data();
    FOld.reset();
}

void TToolForm::oldOptionHostGone() {
    // Called from the host's destructor, while its children are still alive. Once FOld is gone a
    // repeated call does nothing.
    if (!FOld || !FOld->host) return;
    SOldOptionView& O = *FOld;
    // The brush list belongs to the palette, not to the pane.
    if (FDrpPenMtd && FDrpPenMtd->parentWidget() == O.host) {
        // Without a new parent the list would be deleted along with the host's other children. It
        // is left hidden and parentless until someone places it again.
        FDrpPenMtd->hide();
        FDrpPenMtd->setParent(nullptr);
    }
    // These controls live on until the host's base destructor deletes them, after FOld is reset.
    // Clearing the handlers keeps a late signal from reaching code that works on FOld.
    O.FAspRot->OnChange = nullptr;
    O.FAspRot->OnDrawPreview = nullptr;
    O.FAspRot->OnShowPopupForm = nullptr;
    O.FDrpAirMap->OnChange = nullptr;
    O.FPrsGam->OnChange = nullptr;
    O.FDrpSubMode->OnChange = nullptr;
    // The edits leave the models before the models go; the palette's own
    // models stay.
    std::vector<TNumLabelEditPopup*> edits{O.EdtNibShpScl, O.EdtSeedRange};
    for (const SOldOptionRow* r : {&O.dens, &O.radius, &O.minRad, &O.space, &O.smooth, &O.effect[0],
                                   &O.effect[1], &O.effect[2], &O.gradRep})
        edits.push_back(r->edit);
    // The transform and skew edits are bound to models inside FOld too, so they have to let go
    // along with the brush rows.
    edits.insert(edits.end(), O.transEdit.begin(), O.transEdit.end());
    edits.insert(edits.end(), O.shrEdit.begin(), O.shrEdit.end());
    for (TNumLabelEditPopup* e : edits) e->setAssociate(nullptr);
    // Cleared so that ShowOptionLayout does not take a rebuilt older layout for one already on
    // show.
    FOldOptionViewVisible = false;
    // Frees the models held by value in the view. The widgets are the host's children and are
    // deleted by Qt afterwards.
    FOld.reset();
}

// ---- the layout switch ----

void TToolForm::setOptionViewSize(int32_t width, int32_t height, bool fixed) {
    QWidget* target = optionSizeTarget();
    if (!target) return;
    // Equal minimum and maximum sizes leave a surrounding layout no choice but this size. Unless
    // fixed is set, the limits are opened again afterwards, which lets the user resize the pane
    // from there.
    target->setMinimumSize(width, height);
    target->setMaximumSize(width, height);
    target->resize(width, height);
    if (!fixed) {
        target->setMinimumSize(kOldOptionMinWidth, kOldOptionMinHeight);
        target->setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
    }
    // Applies the layout now instead of at the next event, so code that reads child sizes right
    // after this call gets the new ones.
    if (target->layout()) target->layout()->activate();
}

void TToolForm::ShowOptionLayout(bool useOld) {
    TPaletteStatus& st = FState.FPalStat;
    // Leaving while psPaintParamChange is set keeps a running load or edit from swapping the
    // controls it is working on.
    if (st.has(psPaintParamChange) || !FOld) return;
    TPaintMode m;
    const bool newer = !useOld;
    // Both flags can end up false: with useOld set and the gradient tool active, newer is false
    // and older is false too, so neither brush layout is shown.
    const bool older = useOld && toolDetailToPaintMode(m, FState.FToolMode) && !optionFreeTransform();
    // The update path may come here often; with nothing to switch, the controls and the brush are
    // not loaded again.
    if (newer == FOptionViewVisible && older == FOldOptionViewVisible) return;
    FOptionViewVisible = newer;
    FOldOptionViewVisible = older;
    SOldOptionView& O = *FOld;
    // The frames come back one at a time as the tool asks for them.
    if (!newer) {
        for (QWidget* f : std::initializer_list<QWidget*>{
                 FFrameOptBrush, FFrameOptFillFigure, FFrameOptSelect, FFrameOptSeedFill, FFrameOptLayerMove,
                 FFrameOptFreeTransform, FFrameOptGradation, FFrameOptGrabber, FFrameOptEyedropper,
                 FRulerScroll.data(), FFrameOptEvent})
            if (f) f->hide();
    }
    O.BtnMoveOK->hide();
    // A coarse switch that also turns on the gradient, seed and figure controls.
    // UpdateOldOptionView hides those again and picks the brush controls that apply.
    for (QWidget* w : std::initializer_list<QWidget*>{
             FDrpPenMtd,      O.FAspRot,         O.FDrpSubMode,  O.FDrpAirMap,     O.FPrsGam,
             O.EdtNibShpScl,  O.FBtnPresDens,    O.FBtnPresSize, O.FBtnToolAA,     O.FBtnToolSave,
             O.EdtToolName,   O.FBtnToolNew,     O.FBtnToolDel,  O.FBtnGradLine,   O.FBtnGradRad,
             O.FBtnGradCir,   O.FBtnGradRet,     O.FBtnGradInf,  O.FBtnGradRemind, O.EdtSeedRange,
             O.ChkSeedUseAll, O.CheckAspectRock, O.CheckCenter})
        w->setVisible(older);
    for (SOldOptionRow* r : {&O.dens, &O.radius, &O.minRad, &O.space, &O.smooth, &O.effect[0], &O.effect[1],
                             &O.effect[2], &O.gradRep})
        for (QWidget* w : std::initializer_list<QWidget*>{r->label, r->edit, r->unit})
            if (w) w->setVisible(older);

    // Held while the controls are filled: their change reports reach oldPaintParamChange, which
    // returns at once under this flag instead of writing the brush.
    TPaletteFlagScope busy(st, psPaintParamChange);
    TPaintParam& a = FDrpPenMtd->AliasRef();
    if (newer && FFrameOptBrush) {
        FFrameOptBrush->FrameOptBrush()->changeBrushMaxRadius(a);
        FFrameOptBrush->FrameOptBrushImage()->setShapeImage(a, true);
        FFrameOptBrush->setToolName(QString::fromStdString(a.FItemName));
        FLstPenMtd->UpdateDisplayPosition(true);
        UpdateGhostSize();
    } else if (older && FDrpPenMtd->ItemCount() > 0) {
        // An empty brush list has no brush to show, so the controls keep what they had.
        loadOldControls();
    }
}

void TToolForm::UpdateQS5OptionView() {
    if (!FOld) return;
    TPaintMode m;
    // Smoothing is offered for paint modes of level pl5; for other levels, and for tools without a
    // paint mode, the row is hidden.
    const bool show = toolDetailToPaintMode(m, FState.FToolMode) && paintLevelOfMode(m) == pl5;
    FOld->smooth.label->setVisible(show);
    FOld->smooth.edit->setVisible(show);
}

void TToolForm::UpdateOldOptionView() {
    // FOld is used without a test, so this may be called only while the older view exists.
    SOldOptionView& O = *FOld;
    const bool freeTransform = optionFreeTransform();
    // A text typed on the canvas or a transform holds the brush and the
    // panes until it ends.
    const bool free = !freeTransform && !(FWindow && FWindow->isTextEditing());
    TPaletteStatus& st = FState.FPalStat;
    // The flag marks that the user's pane size has been saved. Without it, a second update during
    // the transform would save 210 by 340 as that size and the pane would never get back to its
    // own.
    if (freeTransform && !st.has(psChangeOptionViewSize)) {
        if (QWidget* target = optionSizeTarget()) {
            st.include(psChangeOptionViewSize);
            FOptionWidth = target->width();
            FOptionHeight = target->height();
            setOptionViewSize(kTransformWidth, kTransformHeight, true);
        }
    } else if (!freeTransform) {
        restoreOptionViewSize();
    }
    for (QWidget* f : std::initializer_list<QWidget*>{
             FFrameOptBrush, FFrameOptFillFigure, FFrameOptSelect, FFrameOptSeedFill, FFrameOptLayerMove,
             FFrameOptGradation, FFrameOptGrabber, FFrameOptEyedropper, FRulerScroll.data()})
        if (f) f->hide();
    FOptionFrame = ofkNone;
    O.BtnMoveOK->hide();
    O.host->show();

    // The opacity and the anti-alias switch keep to the pane's right edge.
    const int32_t w = std::max(FOptionHost->width(), kOldOptionMinWidth);
    O.FBtnToolAA->setGeometry(w - 18, 54, 18, 16);
    O.dens.edit->setGeometry(w - 69, 1, 37, 16);
    O.dens.unit->setGeometry(w - 69 + 37 + 1, 2, 12, 16);
    O.dens.label->setGeometry(w - 69 - 18, 1, 16, 16);
    // With the brush list as the sender, the name travels from the brush into the edit, not the
    // other way.
    ToolNameChange(FDrpPenMtd);
    // The position asked about is one past the last item, which is where an appended brush would
    // go.
    O.FBtnToolNew->setEnabled(FDrpPenMtd->CanPutItem(FDrpPenMtd->ItemCount()));
    O.FBtnToolDel->setEnabled(FDrpPenMtd->CanDeleteItem(FDrpPenMtd->SelectIndex()));

    const TPaintParam& a = FDrpPenMtd->AliasRef();
    // The start value gives m a defined mode, since the result of the call below is not checked.
    TPaintMode m = pmPencil5;
    toolDetailToPaintMode(m, FState.FToolMode);
    auto show = [](std::initializer_list<QWidget*> ws, bool v) {
        for (QWidget* c : ws)
            if (c) c->setVisible(v);
    };
    // The opacity stays at hand while a text is typed.
    const bool dens = supports(a, ppDensity) && !freeTransform;
    show({O.dens.edit, O.dens.label, O.dens.unit}, dens);
    show({O.smooth.label, O.smooth.edit}, paintLevelOfMode(m) == pl5 && free);
    O.EdtToolName->setVisible(free);
    // A brush that does not support a name still shows it, but it cannot be edited.
    O.EdtToolName->setEnabled(supports(a, ppItemName));
    show({O.FBtnToolNew, O.FBtnToolDel, O.FBtnToolSave, O.FBtnPresDens, FDrpPenMtd, O.FDrpSubMode,
          O.FDrpAirMap},
         free);
    // With auto-save on, oldPaintParamChange already saves changed brushes, so there is nothing
    // left for the button.
    O.FBtnToolSave->setEnabled(free && !appProfile().DrawToolAutoSave);
    // A brush without fall-off maps can still use the drop-down when it supports a smooth edge;
    // the pamtNo case of oldPaintParamChange handles that choice.
    O.FDrpAirMap->setEnabled(free && (a.FSupportAirMaps != pamtNo || supports(a, ppSmoothEdge)));
    O.FBtnToolAA->setVisible(supports(a, ppDigitize) && free);
    O.FAspRot->setVisible(supports(a, ppRadius) && free);
    if (O.FAspRot->isVisible()) O.FAspRot->update();
    O.FPrsGam->setVisible(supports(a, ppPrsGamma) && free);
    show({O.space.label, O.space.edit, O.space.unit}, supports(a, ppSpace) && free);
    // The order has to match NumBrushEfct and O.effect, as the same index is used for all three.
    static const TPaintParamType kEffects[3] = {ppEffect1, ppEffect2, ppEffect3};
    for (int32_t i = 0; i < 3; ++i) {
        SOldOptionRow& r = O.effect[size_t(i)];
        const bool v = supports(a, kEffects[i]) && free;
        show({r.label, r.edit}, v);
        // Glyph and caption depend on the paint mode and are worked out just for effects that are
        // shown.
        if (!v) continue;
        r.label->setGlyphType(toolDetailToGlyph(FState.FToolMode));
        std::string caption;
        effectChangeCaption(m, i, caption);
        const QString hint = QString::fromStdString(caption);
        setControlHint(r.label, hint);
        setControlHint(r.edit, hint);
    }
    // A shape image is sized in percent, a plain nib by its radius in pixels. The label stays in
    // both cases while the unit text and the edit change; GetNumMngr later reads from the edit's
    // hidden state which model a label drag moves.
    const bool shapeImage = a.FUseShapeImage;
    show({O.radius.label, O.radius.unit}, free && (supports(a, ppRadius) || supports(a, ppShapeImage)));
    O.radius.unit->setText(shapeImage ? QStringLiteral("%") : QStringLiteral("px"));
    O.radius.edit->setVisible(supports(a, ppRadius) && !shapeImage && free);
    O.EdtNibShpScl->setVisible(supports(a, ppShapeImage) && shapeImage && free);
    show({O.minRad.label, O.minRad.edit, O.minRad.unit}, supports(a, ppMinRadius) && free);
    O.FBtnPresSize->setVisible(supports(a, ppPrsRadius) && free);

    show({O.StaticOptDatum, O.StaticOptScale, O.StaticOptRotate, O.FBtnScaleFix, O.BtnTransformApply,
          O.BtnTransformCancel},
         freeTransform);
    for (int32_t i = 0; i < 5; ++i)
        show({O.transCaption[size_t(i)], O.transEdit[size_t(i)], O.transUnit[size_t(i)]}, freeTransform);
    O.StaticOptShear->setVisible(freeTransform);
    for (size_t i = 0; i < 2; ++i) show({O.shrCaption[i], O.shrEdit[i], O.shrUnit[i]}, freeTransform);
    O.BtnTransformApply->setEnabled(freeTransform);
    O.BtnTransformCancel->setEnabled(freeTransform);

    // Undoes what ShowOptionLayout switched on together with the brush controls; painting needs
    // none of these.
    show({O.gradRep.label, O.gradRep.edit, O.gradRep.unit, O.FBtnGradLine, O.FBtnGradRad, O.FBtnGradCir,
          O.FBtnGradRet, O.FBtnGradInf, O.FBtnGradRemind, O.EdtSeedRange, O.ChkSeedUseAll, O.CheckAspectRock,
          O.CheckCenter},
         false);

    // During playback just the grabber and zoom buttons stay enabled, and a text or transform in
    // progress disables those as well.
    for (TQsGlyphButton* b : FButtons)
        if (b) b->setEnabled(free && !(FIsPlay && b != FButtons[tkGrabber] && b != FButtons[tkZoom]));
    for (QWidget* c : std::initializer_list<QWidget*>{FToolCell, FChkGrad, FChkTone})
        if (c) c->setEnabled(free);
    // The panes as a whole: their own rules still decide each button inside.
    for (QWidget* c : std::initializer_list<QWidget*>{FLayerView, FMaskView, FRulerView, FEventView,
                                                      FSwatchView, FPenMtdView, FPenNibView})
        if (c) c->setEnabled(free);
    if (FViewPanes) {
        SViewPanes& V = *FViewPanes;
        for (QWidget* c :
             std::initializer_list<QWidget*>{V.FColorCell, V.FColSamp, V.EdtCol1, V.EdtCol2, V.EdtCol3})
            if (c) c->setEnabled(free);
        for (TQsGlyphButton* b : V.FBtnColSamp)
            if (b) b->setEnabled(free);
    }

    // During a transform the pane is named after the transform, since the tool that is still
    // selected is not what its controls act on.
    FOptionCaption =
        freeTransform ? QString::fromUtf8("自由変形") : QString::fromStdString(toolNameOf(FState.FToolMode));
    FOptionMenu = true;
    if (FOptionPane) {
        FOptionPane->setCaption(FOptionCaption);
        FOptionPane->SetPopupMenu(FPopOption.data());
    }
}

// ---- paint parameters ----

void TToolForm::loadOldControls() {
    // ShowOptionLayout and oldPaintParamChange both call this with psPaintParamChange set; without
    // the flag, each value set here would be taken for an edit.
    SOldOptionView& O = *FOld;
    const TPaintParam& a = FDrpPenMtd->AliasRef();
    if (a.FUseShapeImage) {
        float lo, hi;
        GetShapeImageScaleRange(lo, hi, a.FShapeImageSize);
        // The factors become percent: 0.5 turns into 50. The range is set here and the brush's
        // value follows further down, so that value meets the new limits and not those of the
        // previous brush.
        FNumNibShpScl->SetValues(FNumNibShpScl->Value(), lo * 100, hi * 100);
    } else {
        FNumNibShpScl->SetValues(FNumNibShpScl->Value(), 1, 500);
    }
    O.FAspRot->setSupportAspect(supports(a, ppAspect));
    O.FAspRot->setSupportDrop(false);
    // A nib picked on its own no longer names the brush shown.
    if (FOldNibIndex != -1 && O.EdtToolName->text().toStdString() != a.FItemName)
        ClearPenNibSelection(nullptr);
    // The type of map comes before the map, so the drop-down knows which choices apply when
    // setAirMap selects one.
    O.FDrpAirMap->setAirMapType(a.FSupportAirMaps);
    // The brush stores fractions and the controls show percent, so 0.35 appears as 35;
    // oldPaintParamChange deals with the way back. The effects are already in the control's units
    // and are copied as they are.
    FNumToolDens->setValue(a.FDensity * 100);
    O.EdtToolName->setText(QString::fromStdString(a.FItemName));
    O.NumBrushSpace.setValue(a.FSpace * 100);
    O.NumBrushEfct[0].setValue(a.FEffect1);
    O.NumBrushEfct[1].setValue(a.FEffect2);
    O.NumBrushEfct[2].setValue(a.FEffect3);
    O.FPrsGam->setGamma(a.FPrsGamma);
    O.FAspRot->SetShapeImage(a.FUseShapeImage, a.FShapeImageSize, a.FShapeImageScale * 100);
    // Aspect is stored the other way round from how it is shown: a stored 0.25 gives 100 - 25 =
    // 75. The last argument is anti-aliasing, the opposite of FDigitize.
    O.FAspRot->SetParams(a.Radius(), a.FMinRadius * 100, 100 - a.FAspect * 100, a.FRotation, a.FFlat * 100,
                         a.FAdd * 100, !a.FDigitize);
    // Without a map of its own, a brush that supports a smooth edge shows it as pamSquare and a
    // hard one as pamFlat. The way back accepts anything but pamFlat as smooth.
    if (a.FSupportAirMaps == pamt2 || a.FSupportAirMaps == pamt4)
        O.FDrpAirMap->setAirMap(a.FAirMap);
    else if (supports(a, ppSmoothEdge))
        O.FDrpAirMap->setAirMap(a.FSmoothEdge ? pamSquare : pamFlat);
    O.FDrpAirMap->setFlat(a.FFlat * 100);
    O.FDrpAirMap->setAdd(a.FAdd * 100);
    FNumNibRadius->setValue(a.Radius());
    FNumNibShpScl->setValue(a.FShapeImageScale * 100);
    FNumNibMinRad->setValue(a.FMinRadius * 100);
    O.FBtnPresDens->SetDown(a.FPrsDensity);
    O.FBtnPresSize->SetDown(a.FPrsRadius);
    // The button means anti-aliasing on, while the brush stores the reverse.
    O.FBtnToolAA->SetDown(!a.FDigitize);
    O.NumSmoothLevel.setValue(float(a.FSmoothLevel));
    {
        // The handler of this drop-down tests psOptionUpdate, not the flag the callers hold, so it
        // needs its own while being filled.
        TPaletteFlagScope quiet(FState.FPalStat, psOptionUpdate);
        O.FDrpSubMode->setSubPaintMode(uint8_t(FSubPaintMode));
    }
    FLstPenMtd->UpdateDisplayPosition(true);
    UpdateGhostSize();
}

void TToolForm::oldPaintParamChange(const void* sender) {
    TPaletteStatus& st = FState.FPalStat;
    // Nothing is edited during playback. The flag also stops the reports that this method causes
    // itself when it brings other controls into line.
    if (playing() || st.has(psPaintParamChange) || !FOld) return;
    {
        TPaletteFlagScope busy(st, psPaintParamChange);
        SOldOptionView& O = *FOld;
        TPaintParam& a = FDrpPenMtd->AliasRef();
        // changed decides about auto-save; ghost asks for a new cursor outline and is set for
        // edits of the nib's size.
        bool changed = false;
        bool ghost = false;
        // The rules the brush option panel uses for the same values.
        auto edit = [&](TBrushOptControl c, const SBrushOptValue& v) {
            // brushOptionEdit turns the value into a list of parameter writes, which are applied
            // here in order. The lambda returns whether anything was written, which is not the
            // same as e.changed; the callers use it to decide whether the nib view has to follow.
            const SBrushOptEdit e = brushOptionEdit(a, c, v, false, st.has(psToolModeUpdate));
            for (const SBrushOptWrite& w : e.writes) {
                if (w.isBool)
                    FDrpPenMtd->SetAliasParam(w.index, w.flag);
                else
                    FDrpPenMtd->SetAliasParam(w.index, w.value);
            }
            changed = changed || e.changed;
            return !e.writes.empty();
        };
        auto value = [](float f) {
            SBrushOptValue v;
            v.value = f;
            return v;
        };
        auto flag = [](bool b) {
            SBrushOptValue v;
            v.checked = b;
            return v;
        };

        if (sender == FNumToolDens.get()) {
            edit(bocDensity, value(FNumToolDens->Value()));
        } else if (sender == &O.NumBrushSpace) {
            edit(bocSpace, value(O.NumBrushSpace.Value()));
        } else if (sender == &O.NumBrushEfct[0] || sender == &O.NumBrushEfct[1] ||
                   sender == &O.NumBrushEfct[2]) {
            const int32_t i = sender == &O.NumBrushEfct[0] ? 0 : sender == &O.NumBrushEfct[1] ? 1 : 2;
            // Counts on the three effect controls having consecutive values: the third model gives
            // i = 2 and so bocEffect1 + 2.
            edit(TBrushOptControl(bocEffect1 + i), value(O.NumBrushEfct[size_t(i)].Value()));
        } else if (sender == O.FPrsGam) {
            edit(bocGamma, value(O.FPrsGam->Gamma()));
        } else if (sender == FNumNibRadius.get()) {
            if (edit(bocMaxRadius, value(FNumNibRadius->Value()))) {
                // The nib view shows the same radius and has to follow. Its report comes back with
                // the flag still set and is dropped.
                O.FAspRot->setRadius(FNumNibRadius->Value());
                ghost = true;
            }
        } else if (sender == FNumNibShpScl.get()) {
            if (edit(bocBrushScale, value(FNumNibShpScl->Value()))) {
                O.FAspRot->setShapeScale(FNumNibShpScl->Value());
                ghost = true;
            }
        } else if (sender == FNumNibMinRad.get()) {
            if (edit(bocMinRadius, value(FNumNibMinRad->Value())))
                O.FAspRot->setMinRadius(FNumNibMinRad->Value());
        } else if (sender == O.FBtnPresDens) {
            edit(bocPrsDensity, flag(O.FBtnPresDens->GetDown()));
        } else if (sender == O.FBtnPresSize) {
            edit(bocPrsRadius, flag(O.FBtnPresSize->GetDown()));
        } else if (sender == O.FBtnToolAA) {
            const bool down = O.FBtnToolAA->GetDown();
            // With the button down the wanted FDigitize is false, so a stored true differs and is
            // rewritten; when both already agree, nothing is written or saved.
            if (supports(a, ppDigitize) && a.FDigitize != !down) {
                FDrpPenMtd->SetAliasParam(ppDigitize, !down);
                changed = true;
                TAspectRotation& v = *O.FAspRot;
                // Passes the view's own values straight back, so only the anti-aliasing argument
                // can change the preview.
                v.SetParams(v.Radius(), v.MinRadius(), v.Aspect(), v.Rotation(), v.Flat(), v.Add(), down);
            }
        } else if (sender == &O.NumSmoothLevel) {
            // The level is a whole number while a slider can stop between two; it is rounded
            // before it reaches the brush.
            edit(bocSmoothLevel, value(std::nearbyint(O.NumSmoothLevel.Value())));
        } else if (sender == O.FAspRot) {
            const TAspectRotation& v = *O.FAspRot;
            // The nib view reports one change for several handles, so all five values go in
            // together and the rule sorts out what to write.
            SBrushOptValue nib;
            nib.radius = v.Radius();
            nib.shapeScale = v.ShapeScale();
            nib.minRadius = v.MinRadius();
            nib.aspect = v.Aspect();
            nib.rotation = v.Rotation();
            edit(bocNib, nib);
            // The number models catch up with the nib view after the brush is written;
            // psPaintParamChange keeps them from writing it a second time.
            FNumNibRadius->setValue(v.Radius());
            FNumNibShpScl->setValue(v.ShapeScale());
            FNumNibMinRad->setValue(v.MinRadius());
            ghost = true;
        } else if (sender == O.FDrpAirMap) {
            const TAirMapDropDown& d = *O.FDrpAirMap;
            switch (a.FSupportAirMaps) {
            case pamt2:
                // Compared before the write: afterwards brush and drop-down would agree and the
                // edit would never be saved.
                changed = a.FAirMap != d.AirMap();
                FDrpPenMtd->SetAliasParam(ppAirMap, d.AirMap());
                break;
            case pamt4: {
                const bool mapChanged = a.FAirMap != d.AirMap();
                // The drop-down holds percent and the brush fractions, so the brush is scaled up
                // for the comparison and the new values are divided for the writes: 40 is stored
                // as 0.4.
                changed = mapChanged || a.FFlat * 100 != d.Flat() || a.FAdd * 100 != d.Add();
                FDrpPenMtd->SetAliasParam(ppAirMap, d.AirMap());
                FDrpPenMtd->SetAliasParam(ppFlat, d.Flat() / 100);
                FDrpPenMtd->SetAliasParam(ppAdd, d.Add() / 100);
                TAspectRotation& v = *O.FAspRot;
                // When flat and add already match, a new map just needs a repaint; otherwise the
                // view is reloaded with the drop-down's values and the rest from the brush.
                if (d.Flat() == v.Flat() && d.Add() == v.Add()) {
                    if (mapChanged) v.update();
                } else {
                    v.SetParams(a.Radius(), a.FMinRadius * 100, 100 - a.FAspect * 100, a.FRotation, d.Flat(),
                                d.Add(), !a.FDigitize);
                }
                break;
            }
            case pamtNo:
                // Without fall-off maps the drop-down offers the edge only:
                // flat is a hard edge, anything else a smooth one.
                if (supports(a, ppSmoothEdge)) {
                    changed = true;
                    FDrpPenMtd->SetAliasParam(ppSmoothEdge, d.AirMap() != pamFlat);
                }
                break;
            }
        } else if (sender == FDrpPenMtd) {
            // Another brush was picked, so the data runs the other way: the controls are filled
            // from it and changed stays false, which means no save.
            if (FDrpPenMtd->ItemCount() > 0) loadOldControls();
        }
        if (ghost) UpdateGhostSize();
        // Called whatever the sender was: the remembered popup choice is dropped each time, while
        // the list's own selection goes just for edits of the nib.
        ClearPenNibSelection(sender);
        if (changed && appProfile().DrawToolAutoSave) FDrpPenMtd->SaveAlias();
    }
    // Outside the scope above on purpose: with psPaintParamChange still set, ShowOptionLayout
    // would return at once and a brush with other needs would keep the old controls.
    UpdateOptionView(true);
    DispatchPaintParam();
}

void TToolForm::ClearPenNibSelection(const void* sender) {
    const SOldOptionView* O = FOld.get();
    // Opacity, spacing, effects and pressure switches leave the nib's shape alone, so they do not
    // count. A null sender forces the clearing, as loadOldControls does when the name shown no
    // longer fits the brush.
    const bool nibEdit =
        sender && O &&
        (sender == O->FAspRot || sender == O->FDrpAirMap || sender == FNumNibRadius.get() ||
         sender == FNumNibShpScl.get() || sender == FNumNibMinRad.get() || sender == O->FBtnToolAA);
    if (!sender || nibEdit) {
        // The brush's nib is its own now, no longer the one in the list.
        FPenNibMngr->setCurIndexEx(-1);
        FLstPenNib->update();
    }
    // Reset for any sender, so the next popup opens without an earlier pick.
    FOldNibIndex = -1;
}

void TToolForm::ToolAntiAliasChange(const void* sender) {
    // The seed tools keep anti-aliasing in the profile, the painting tools in the brush. Passing
    // the button itself as sender lets oldPaintParamChange recognise it wherever the call came
    // from.
    const TToolDetail d = FState.FToolMode;
    if (d == tdSeedEraser || d == tdSeedFill || d == tdMagicWand)
        SeedParamChange(sender);
    else if (FOld)
        PaintParamChange(FOld->FBtnToolAA);
}

// ---- seed fill ----

void TToolForm::ReedSeedParam() {
    TPaletteStatus& st = FState.FPalStat;
    if (!FOld || st.has(psSeedRangeUpdate)) return;
    // SeedParamChange returns while this is set, so loading the range does not write it back to
    // the profile.
    TPaletteFlagScope busy(st, psSeedRangeUpdate);
    const TToolDetail d = FState.FToolMode;
    const CAppProfile& p = appProfile();
    SOldOptionView& O = *FOld;
    // Eraser and fill share one group of settings and the magic wand has another. With other tools
    // the controls keep their last values.
    if (d == tdSeedEraser || d == tdSeedFill) {
        O.NumSeedRange.setValue(float(p.fillLimit));
        O.ChkSeedUseAll->setChecked(p.fillTarget != 0);
        O.FBtnToolAA->SetDown(p.fillAntiAlias);
    } else if (d == tdMagicWand) {
        O.NumSeedRange.setValue(float(p.wandLimit));
        O.ChkSeedUseAll->setChecked(p.wandTarget != 0);
        O.FBtnToolAA->SetDown(p.wandAntiAlias);
    }
}

void TToolForm::SeedParamChange(const void* sender) {
    TPaletteStatus& st = FState.FPalStat;
    if (!FOld || playing() || st.has(psSeedRangeUpdate)) return;
    const TToolDetail d = FState.FToolMode;
    const bool wand = d == tdMagicWand;
    // Has to come before the writes: wand is false for any tool but the magic wand, so a brush
    // would otherwise change the fill settings.
    if (!wand && d != tdSeedEraser && d != tdSeedFill) return;
    TPaletteFlagScope busy(st, psSeedRangeUpdate);
    SOldOptionView& O = *FOld;
    CAppProfile& p = appProfile();
    // The same settings the seed-fill frame writes, so both layouts agree.
    if (sender == &O.NumSeedRange)
        (wand ? p.wandLimit : p.fillLimit) = int32_t(std::nearbyint(O.NumSeedRange.Value()));
    else if (sender == O.ChkSeedUseAll)
        (wand ? p.wandTarget : p.fillTarget) = O.ChkSeedUseAll->isChecked() ? 1 : 0;
    else if (sender == O.FBtnToolAA)
        (wand ? p.wandAntiAlias : p.fillAntiAlias) = O.FBtnToolAA->GetDown();
}

// ---- gradient attributes ----

void TToolForm::ReadGradAttr() {
    TPaletteStatus& st = FState.FPalStat;
    if (!FOld) return;
    // Each button or number set below may report a change; GradAttrChange ignores it under this
    // flag and so cannot store a half-loaded mix of old and new attributes.
    TPaletteFlagScope busy(st, psGradAttrUpdate);
    SOldOptionView& O = *FOld;
    const SGradAttr a = FChkGrad->AliasAttr();
    O.NumGradRep.setValue(float(a.gradRepCnt));
    O.FBtnGradInf->SetDown(a.gradRep == grEndless);
    O.FBtnGradLine->SetDown(a.gradType == gtLinear);
    O.FBtnGradRad->SetDown(a.gradType == gtRot);
    O.FBtnGradCir->SetDown(a.gradType == gtGrade);
    O.FBtnGradRet->SetDown(a.gradMap == gmReturn);
    // The two-colour entry has no attributes of its own.
    const bool own = FGrad && !FGrad->isUsingSpecialGrad();
    O.FBtnGradRemind->setEnabled(own);
    // The two-colour entry shows the switch up and disabled, whatever enbAttr says.
    O.FBtnGradRemind->SetDown(own && a.enbAttr != 0);
}

// Reads the whole set from the controls instead of the one that changed, so a single handler
// serves them all. The controls must therefore be loaded by ReadGradAttr before an edit, or stale
// values would be stored with it.
void TToolForm::GradAttrChange(const void* /*sender*/) {
    TPaletteStatus& st = FState.FPalStat;
    if (!FOld || st.has(psGradAttrUpdate)) return;
    TPaletteFlagScope busy(st, psGradAttrUpdate);
    const SOldOptionView& O = *FOld;
    SGradAttr a;
    a.enbAttr = O.FBtnGradRemind->GetDown() ? 1 : 0;
    a.gradRepCnt = int32_t(std::nearbyint(O.NumGradRep.Value()));
    a.gradRep = O.FBtnGradInf->GetDown() ? grEndless : grTimes;
    // Linear is the fallback when neither of the other two buttons is down, so the type is defined
    // in every case.
    a.gradType = O.FBtnGradRad->GetDown() ? gtRot : O.FBtnGradCir->GetDown() ? gtGrade : gtLinear;
    a.gradMap = O.FBtnGradRet->GetDown() ? gmReturn : gmNormal;
    FChkGrad->setAliasAttr(a);
}

// ---- the brush's name ----

void TToolForm::ToolNameChange(const void* sender) {
    // The sender sets the direction: the edit writes its text to the brush, while the brush list
    // or the gradient list fills the edit. The flag keeps the change report of setText from being
    // taken for typing.
    TPaletteStatus& st = FState.FPalStat;
    if (!FOld || st.has(psToolNameUpdate)) return;
    TPaletteFlagScope busy(st, psToolNameUpdate);
    TCustomLabelEdit& edit = *FOld->EdtToolName;
    TPaintParam& a = FDrpPenMtd->AliasRef();
    if (sender == &edit) {
        // Text set while the older layout is off is no user edit and must not rename the brush.
        if (!FOldOptionViewVisible) return;
        const std::string text = edit.text().toStdString();
        // An unchanged name is neither written nor saved; with auto-save on, each report would
        // otherwise cost a save.
        if (supports(a, ppItemName) && text != a.FItemName) {
            FDrpPenMtd->SetAliasParam(ppItemName, text);
            if (appProfile().DrawToolAutoSave) FDrpPenMtd->SaveAlias();
        }
    } else if (sender == FDrpPenMtd) {
        edit.setText(QString::fromStdString(a.FItemName));
    } else if (sender == FChkGrad) {
        std::string name;
        FChkGrad->GetItemName(FChkGrad->SelectIndex(), name);
        edit.setText(QString::fromStdString(name));
    }
}

// ---- label drags ----

TNumMngr* TToolForm::GetNumMngr(const QObject* label) const {
    // Maps a label to the model its row edits; the drag and double-click handlers rely on it and
    // do nothing on null. The casts are needed because the method is const while the models in the
    // view are to be changed by the caller.
    if (!FOld || !label) return nullptr;
    const SOldOptionView& O = *FOld;
    if (label == O.dens.label) return FNumToolDens.get();
    if (label == O.space.label) return const_cast<TNumMngr*>(&O.NumBrushSpace);
    for (size_t i = 0; i < 3; ++i)
        if (label == O.effect[i].label) return const_cast<TNumMngr*>(&O.NumBrushEfct[i]);
    // isHidden() looks at the edit's own flag and not at its parents, so the choice between scale
    // and radius holds even while the pane is off screen.
    if (label == O.radius.label)
        return !O.EdtNibShpScl->isHidden() ? FNumNibShpScl.get() : FNumNibRadius.get();
    if (label == O.minRad.label) return FNumNibMinRad.get();
    if (label == O.gradRep.label) return const_cast<TNumMngr*>(&O.NumGradRep);
    if (label == O.smooth.label) return const_cast<TNumMngr*>(&O.NumSmoothLevel);
    return nullptr;
}

void TToolForm::LblBeginDrag(const QObject* sender, float& position) {
    TNumMngr* m = GetNumMngr(sender);
    // With dragging switched off or an unknown label, position stays as the caller set it.
    if (!m || !appProfile().EnbLblDrag) return;
    position = m->Position();
    // The radius moves along its slider's curve, not across its range.
    if (m == FNumNibRadius.get()) EdtNibRadiusInFilter(position);
}

void TToolForm::LblDrag(const QObject* sender, float position) {
    TNumMngr* m = GetNumMngr(sender);
    if (!m || !appProfile().EnbLblDrag) return;
    // The reverse of the filter in LblBeginDrag: the drag runs in slider space and has to be
    // turned back before the model takes it. Leaving out either one would make the radius jump at
    // the first movement.
    if (m == FNumNibRadius.get()) EdtNibRadiusOutFilter(position);
    m->setPosition(position);
}

void TToolForm::LblEndDrag(const QObject* /*sender*/, float /*position*/) {
    // None of the pane's labels starts anything that a drag's end must close.
}

void TToolForm::LblDblClick(const QObject* sender) {
    TNumMngr* m = GetNumMngr(sender);
    // Double click has a setting separate from dragging, so one can be off while the other works.
    if (!m || !appProfile().EnbLblDblClk) return;
    m->setValue(m->ValueDefault());
}

// ---- figure switches ----

void TToolForm::CheckAspectRockClick(const void* sender) {
    const auto* box = static_cast<const QCheckBox*>(sender);
    // The pointer is compared before it is used, so a sender other than this box is never read as
    // a check box.
    if (!FOld || box != FOld->CheckAspectRock) return;
    CAppProfile& p = appProfile();
    const TToolDetail d = FState.FToolMode;
    // Rectangle and ellipse share one setting within filling and one within selecting. With any
    // other tool the click changes nothing in the profile.
    if (d == tdFillRectangle || d == tdFillEllipse)
        p.fillAspectRock = box->isChecked();
    else if (d == tdSelectRectangle || d == tdSelectEllipse)
        p.selectAspectRock = box->isChecked();
}

void TToolForm::CheckCenterClick(const void* sender) {
    const auto* box = static_cast<const QCheckBox*>(sender);
    if (!FOld || box != FOld->CheckCenter) return;
    CAppProfile& p = appProfile();
    const TToolDetail d = FState.FToolMode;
    // Sorted by tool like the aspect lock, so filling and selecting remember drawing from the
    // centre separately.
    if (d == tdFillRectangle || d == tdFillEllipse)
        p.fillCenter = box->isChecked();
    else if (d == tdSelectRectangle || d == tdSelectEllipse)
        p.selectCenter = box->isChecked();
}
