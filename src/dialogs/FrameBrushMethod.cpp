/*
 * Implements two pages that edit a brush's TPaintParam, one for the brush itself and one for
 * stroke smoothing, plus the picture box and file prompt the icon needs. SetPaintParam loads a
 * page, user edits pass through ValueChange, which brings the paired control into step and reports
 * through OnChange, and GetPaintParam writes the page back. FValueUpdate is raised during loading
 * and syncing so that controls set by code do not report as edits. Values the user left alone are
 * returned exactly as they were loaded, not as the controls display them.
 */
#include "dialogs/FrameBrushMethod.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>

#include <cmath>

#include "controls/Appearance.h"
#include "controls/GlyphMngr.h"
#include "controls/GraphicTrackbar.h"
#include "controls/NumEdit.h"
#include "controls/PressureGamma.h"
#include "image/scaleImage.h"
#include "image/vorsaWrap.h"
#include "paint/paintParam.h"
#include "paint/toolIcons.h"
#include "platform/UiServices.h"
#include "platform/qt/fileDialogs.h"
#include "settings/appPrf.h"

namespace {

QString u8(const char* s) {
    return QString::fromUtf8(s);
}

QLabel* label(QWidget* parent, const char* caption, int32_t x, int32_t y, int32_t w) {
    auto* l = new QLabel(u8(caption), parent);
    l->setGeometry(x, y, w, 16);
    return l;
}

// The tool words of each type list; the list index counts from the level's
// first pencil.
const char* const kTypesLegacy[] = {"鉛筆 - 3互換",         "消しゴム - 3互換", "透明水彩 - 3互換",
                                    "エアーブラシ - 3互換", "ぼかし - 3互換",   "指先 - 3互換",
                                    "焼き込み - 3互換",     "覆い焼き - 3互換"};
// The order is part of the logic: GetPaintMode adds the list index to the level's first mode, so
// an entry moved or inserted here would select a different TPaintMode.
const char* const kTypes4[] = {
    "鉛筆 - 4互換", "消しゴム - 4互換", "透明水彩 - 4互換", "エアーブラシ - 4互換", "ぼかし", "指先",
    "のばし",       "焼き込み",         "覆い焼き"};
const char* const kTypes5[] = {"鉛筆", "消しゴム", "透明水彩", "エアーブラシ"};

// The first mode of a level's type list; pl1 shows the level-2 list.
TPaintMode firstModeOfLevel(TPaintLevel level) {
    switch (level) {
    case pl1:
    case pl2:
        return pmPencil3;
    case pl4:
        return pmPencil4;
    default:
        return pmPencil5;
    }
}

} // namespace

// ---- the image dialog ----

TBrushImageDialogHook& brushImageDialogHook() {
    // A function-local static is built on the first call, so the hook can be set from other static
    // initialisers; callers assign through the returned reference.
    static TBrushImageDialogHook hook;
    return hook;
}

std::string imageOpenFailedText(const std::string& path) {
    return "画像ファイルを開くことができませんでした\r    path = " + path;
}

bool askBrushImagePath(std::string& path, QWidget* parent) {
    // A hook that is set replaces the dialog completely, and its answer is passed on without
    // touching the remembered folder.
    if (auto& hook = brushImageDialogHook()) return hook(path);
    // The dialog works on a copy of the folder, and the profile takes it over only when a file was
    // chosen, so a cancel does not change where the next dialog starts.
    std::string folder = appProfile().loadPath;
    if (!ExecOpenFilterDialog(path, ofGeneralImagesR, std::string(), nullptr, &folder, parent)) return false;
    appProfile().loadPath = folder;
    return true;
}

// ---- the picture box ----

TBrushImageBox::TBrushImageBox(QWidget* parent) : QWidget(parent) {}

// Only the pointer is kept, so the picture must live until another one is set. Redraw copies its
// pixels into FImage, which means that later changes to the picture show only after another
// Redraw.
void TBrushImageBox::setPicture(const TMTC* picture) {
    FPicture = picture;
    Redraw();
}

// Composes the whole box in FImage, from outside to inside: a one-pixel bevel, a one-pixel frame,
// a grey ground and then the picture. Painting merely copies the result. A box without area, or an
// image that cannot be sized, leaves without requesting a repaint.
void TBrushImageBox::Redraw() {
    const int32_t w = width(), h = height();
    if (w < 1 || h < 1 || !FImage.SetSize(w, h)) return;
    FImage.FillRectangle({0, 0, w, h}, clBtnFace32, blendReplace, blendReplace);
    FImage.DrawRectangle({0, 0, w, h}, 1, clBtnShadow32, clBtnHighlight32, blendReplace, blendReplace);
    FImage.DrawRectangle({1, 1, w - 1, h - 1}, 1, clWindowFrame32, blendReplace, blendReplace);
    FImage.FillRectangle({2, 2, w - 2, h - 2}, clGrayText32, blendReplace, blendReplace);
    if (FPicture && FPicture->isEnable()) {
        // The two frame lines on each side take 4 pixels, so an 88 x 64 box shows at most 84 x 60.
        // A larger picture is cropped at the right and bottom, not scaled, and a smaller one sits
        // at the top left.
        const int32_t pw = std::min<int32_t>(FPicture->m_dwWidth, w - 4);
        const int32_t ph = std::min<int32_t>(FPicture->m_dwHeight, h - 4);
        for (int32_t y = 0; y < ph; ++y) {
            const sBGRA* s = FPicture->pixelAt(0, y);
            TColor32* d = FImage.Seek(2, 2 + y);
            for (int32_t x = 0; x < pw; ++x) {
                d[x] = s[x];
                // The picture's alpha is discarded, so transparent pixels show their stored colour
                // and not the grey ground.
                d[x].A = 255;
            }
        }
    }
    update();
}

void TBrushImageBox::paintEvent(QPaintEvent*) {
    QPainter p(this);
    FImage.Draw(p, 0, 0, FImage.Width(), FImage.Height(), 0, 0);
}

void TBrushImageBox::resizeEvent(QResizeEvent*) {
    Redraw();
}

// ---- rows ----

void TBrushEditorRow::setEnabled(bool v) {
    // Rows made without a unit have no Unit label, hence the null check in the loop.
    for (QWidget* w : {static_cast<QWidget*>(Static), static_cast<QWidget*>(Lbl), static_cast<QWidget*>(Edt),
                       static_cast<QWidget*>(Trk), static_cast<QWidget*>(Unit)})
        if (w) w->setEnabled(v);
}

// Remembers the stored value together with what the model holds after taking the shown one.
// Reading the model back matters because it may limit the number: a stored spacing of 3 is shown
// as 300 but held as 200, and 200 is what raw must compare with.
void TBrushEditorRow::load(float stored, float shown) {
    Num->setValue(shown);
    LoadedShown = Num->Value();
    LoadedStored = stored;
    Loaded = true;
}

// Returns the stored value as long as the model still holds the loaded number, so that opening and
// applying a brush causes no drift through the percent conversion. A density loaded as 0.333 comes
// back as 0.333 and not as 33.3 / 100. A value changed and then set back to the loaded number also
// counts as untouched.
float TBrushEditorRow::raw(float fromModel) const {
    return Loaded && Num->Value() == LoadedShown ? LoadedStored : fromModel;
}

// ---- the brush page ----

TFramePenMtdEditor::TFramePenMtdEditor(QWidget* parent) : QWidget(parent) {
    resize(352, 384);
    GrpGeneral = new QGroupBox(u8("一般"), this);
    GrpGeneral->setGeometry(0, 0, 352, 150);
    StaticName = label(GrpGeneral, "名前(&N)", 12, 19, 72);
    EdtName = new QLineEdit(GrpGeneral);
    EdtName->setGeometry(88, 16, 248, 22);
    StaticName->setBuddy(EdtName);
    StaticType = label(GrpGeneral, "種類(&T)", 12, 47, 72);
    PMCmbType = new QComboBox(GrpGeneral);
    PMCmbType->setGeometry(88, 44, 247, 22);
    PMCmbType->setMaxVisibleItems(9);
    StaticType->setBuddy(PMCmbType);
    StaticIcon = label(GrpGeneral, "アイコン", 12, 76, 72);
    BoxIcon = new TBrushImageBox(GrpGeneral);
    BoxIcon->setGeometry(88, 74, 88, 64);
    BtnIconLoad = new QPushButton(u8("読み込み(&I)..."), GrpGeneral);
    BtnIconLoad->setGeometry(184, 86, 152, 20);
    BtnIconRemove = new QPushButton(u8("取り込み解除(&R)"), GrpGeneral);
    BtnIconRemove->setGeometry(184, 110, 152, 20);
    BtnIconRemove->setEnabled(false);

    GrpBrush = new QGroupBox(u8("ブラシ"), this);
    GrpBrush->setGeometry(0, 156, 352, 152);
    makeRow(Density, 20, "濃度(&O)", ogDensity, 1, 100, 100, "%");
    makeRow(Space, 44, "間隔(&S)", ogBrushSpace, 1, 200, 10, "%");
    makeRow(Effect1, 68, "効果1(&1)", ogPencil4, 0, 100, 50, nullptr);
    makeRow(Effect2, 92, "効果2(&2)", ogPencil4, 0, 100, 50, nullptr);
    makeRow(Effect3, 116, "効果3(&3)", ogPencil4, 0, 100, 50, nullptr);

    GrpPressure = new QGroupBox(u8("筆圧"), this);
    GrpPressure->setGeometry(0, 312, 352, 68);
    StaticPrsGamma = label(GrpPressure, "ガンマ(&G)", 12, 22, 64);
    EdtPrsGamma = new TCustomNumEdit(GrpPressure);
    EdtPrsGamma->setGeometry(76, 20, 48, 20);
    EdtPrsGamma->setAlignmentEx(taRightJustify);
    EdtPrsGamma->setFormatString("%1.2f");
    StaticPrsGamma->setBuddy(EdtPrsGamma);
    NumGamma = std::make_unique<TNumMngr>();
    NumGamma->SetValues(1, 0.05f, 6);
    NumGamma->setValueDefault(1);
    NumGamma->Amount = 0.1f;
    NumGamma->setValueCenter(1);
    NumGamma->UseCenter = true;
    NumGamma->AmountLow = 0.01f;
    NumGamma->AmountHigh = 0.05f;
    EdtPrsGamma->setAssociate(NumGamma.get());
    NumGamma->OnChange = [this](TNumMngr& m) { ValueChange(&m); };
    FPrsGamma = new TPressureGamma(GrpPressure);
    FPrsGamma->setGeometry(132, 16, 40, 40);
    FPrsGamma->OnChange = [this](TPressureGamma& g) { ValueChange(&g); };
    FLblPrsDensity = new TQsGlyphLabel(GrpPressure);
    FLblPrsDensity->setGeometry(180, 18, 16, 16);
    FLblPrsDensity->setGlyphType(ogPrsDensity);
    ChkPrsDensity = new QCheckBox(u8("濃度変化有効(&P)"), GrpPressure);
    ChkPrsDensity->setGeometry(200, 16, 148, 20);
    FLblPrsRadius = new TQsGlyphLabel(GrpPressure);
    FLblPrsRadius->setGeometry(180, 42, 16, 16);
    FLblPrsRadius->setGlyphType(ogPrsRadius);
    ChkPrsRadius = new QCheckBox(u8("サイズ変化有効(&Z)"), GrpPressure);
    ChkPrsRadius->setGeometry(200, 40, 148, 20);

    // activated, like textEdited and clicked below, is emitted only for user actions and not for
    // setCurrentIndex, setText or setChecked. FTypePicked therefore means that the user really
    // chose a type.
    connect(PMCmbType, &QComboBox::activated, this, [this](int) {
        FTypePicked = true;
        ValueChange(PMCmbType);
    });
    connect(EdtName, &QLineEdit::textEdited, this, [this] { ValueChange(EdtName); });
    connect(ChkPrsDensity, &QCheckBox::clicked, this, [this] { ValueChange(ChkPrsDensity); });
    connect(ChkPrsRadius, &QCheckBox::clicked, this, [this] { ValueChange(ChkPrsRadius); });
    connect(BtnIconLoad, &QPushButton::clicked, this, [this] { BtnIconLoadClick(); });
    connect(BtnIconRemove, &QPushButton::clicked, this, [this] { BtnIconRemoveClick(); });

    // The size of the icon box less its two frame lines on each side, so the scaled icon fills the
    // inside exactly.
    FWorkTC = std::make_unique<TMTC>(88 - 4, 64 - 4);
    FillTypeList(pl5);
    PMCmbType->setCurrentIndex(0);
    // The sliders and the curve start where their models stand.
    for (TBrushEditorRow* r : {&Density, &Space, &Effect1, &Effect2, &Effect3}) ValueChange(r->Num.get());
    ValueChange(NumGamma.get());
}

TFramePenMtdEditor::~TFramePenMtdEditor() {
    // Changes raised while the page is torn down must not reach the owner.
    OnChange = nullptr;
    // The edits leave their models before the models go.
    for (TBrushEditorRow* r : {&Density, &Space, &Effect1, &Effect2, &Effect3}) r->Edt->setAssociate(nullptr);
    EdtPrsGamma->setAssociate(nullptr);
}

// Builds one row of caption, glyph, slider and edit around its own model. The edit is associated
// with the model, but the slider is joined to it only through ValueChange. The change handlers are
// attached last, so that setting the initial range and value does not run ValueChange on a
// half-built page.
void TFramePenMtdEditor::makeRow(TBrushEditorRow& row, int32_t y, const char* caption, TQsGlyphType glyph,
                                 float lo, float hi, float value, const char* unit) {
    row.Static = label(GrpBrush, caption, 12, y, 72);
    row.Lbl = new TQsGlyphLabel(GrpBrush);
    row.Lbl->setGeometry(84, y, 16, 16);
    row.Lbl->setGlyphType(glyph);
    row.Trk = new TGraphicTrackbar(GrpBrush);
    row.Trk->setGeometry(104, y + 2, 152, 12);
    row.Edt = new TCustomNumEdit(GrpBrush);
    row.Edt->setGeometry(264, y - 2, 48, 20);
    row.Edt->setAlignmentEx(taRightJustify);
    row.Edt->setFormatString("%1.0f");
    row.Static->setBuddy(row.Edt);
    if (unit) row.Unit = label(GrpBrush, unit, 316, y, 24);
    row.Num = std::make_unique<TNumMngr>();
    row.Num->SetValues(value, lo, hi);
    row.Num->setValueDefault(value);
    row.Num->Amount = 1;
    row.Edt->setAssociate(row.Num.get());
    row.Num->OnChange = [this](TNumMngr& m) { ValueChange(&m); };
    row.Trk->OnChange = [this](TTrackbarBase& t) { ValueChange(&t); };
}

// Adding the first item to an empty combo box makes it current, so a caller has to set the index
// it wants after this call.
void TFramePenMtdEditor::FillTypeList(TPaintLevel Level) {
    PMCmbType->clear();
    auto fill = [this](const auto& items) {
        for (const char* s : items) PMCmbType->addItem(u8(s));
    };
    switch (Level) {
    case pl1:
    case pl2:
        fill(kTypesLegacy);
        break;
    case pl4:
        fill(kTypes4);
        break;
    default:
        fill(kTypes5);
        break;
    }
}

// Until the user picks a type, the loaded mode is returned unchanged, which preserves modes that
// have no entry in the list. After a pick the index counts from the level's first mode: index 2 in
// the level-5 list gives pmPencil5 + 2. For a level-1 brush a pick gives a level-2 mode.
TPaintMode TFramePenMtdEditor::GetPaintMode() const {
    if (!FTypePicked) return FPaintMode;
    const int32_t i = PMCmbType->currentIndex();
    if (i < 0 || i >= PMCmbType->count()) return FPaintMode;
    return TPaintMode(firstModeOfLevel(FPaintLevel) + i);
}

// Keeps a full-size copy of the image in FIconTC, which GetPaintParam hands out, and a version
// scaled to the box in FWorkTC, which is only for display. A null or empty image, or a copy that
// failed, clears the icon and empties the box.
void TFramePenMtdEditor::SetIcon(const TMTC* Image) {
    if (Image && Image->isEnable()) {
        FIconTC = std::make_unique<TMTC>(*Image);
        if (!FIconTC->isEnable()) FIconTC.reset();
    } else {
        FIconTC.reset();
    }
    if (FIconTC && FWorkTC->isEnable()) scaleTMTCToFit(*FWorkTC, *FIconTC, true, clGrayText32.all);
    BoxIcon->setPicture(FIconTC ? FWorkTC.get() : nullptr);
}

// Fits the page to a mode: default icon, effect captions and glyphs, and which rows can be used.
// It reads FUserIcon, so callers must set that flag first. Density is not switched because
// GetPaintParam writes it for every mode.
void TFramePenMtdEditor::ApplyPaintMode(TPaintMode Mode) {
    const TQsGlyphType g = paintModeToGlyph(Mode);
    if (!FUserIcon) SetIcon(defaultToolIcon(Mode));
    TBrushEditorRow* effects[] = {&Effect1, &Effect2, &Effect3};
    static const char* const suffix[] = {"(&1)", "(&2)", "(&3)"};
    for (int32_t i = 0; i < 3; ++i) {
        std::string caption;
        effectParamLabel(Mode, i, caption);
        // The suffix restores the Alt+1 to Alt+3 shortcuts that replacing the caption would lose;
        // they lead to the edit through the label's buddy.
        effects[i]->Static->setText(QString::fromStdString(caption + suffix[i]));
        effects[i]->Lbl->setGlyphType(g);
    }
    const TPaintParamTypes P = supportedParamsOfMode(Mode);
    Space.setEnabled(hasPaintParam(P, ppSpace));
    Effect1.setEnabled(hasPaintParam(P, ppEffect1));
    Effect2.setEnabled(hasPaintParam(P, ppEffect2));
    Effect3.setEnabled(hasPaintParam(P, ppEffect3));
    BtnIconRemove->setEnabled(FUserIcon);
}

// Finds the control by its address, updates its partner and then reports once. The partner's own
// notification comes back here while FValueUpdate is up and is dropped, so one edit does not turn
// into two reports or a loop between slider and model.
void TFramePenMtdEditor::ValueChange(const void* Sender) {
    if (FValueUpdate) return;
    FValueUpdate = true;
    bool known = true;
    if (Sender == PMCmbType) {
        ApplyPaintMode(GetPaintMode());
    } else if (Sender == NumGamma.get()) {
        FPrsGamma->setGamma(NumGamma->Value());
    } else if (Sender == FPrsGamma) {
        NumGamma->setValue(FPrsGamma->Gamma());
    } else if (Sender == EdtName || Sender == ChkPrsDensity || Sender == ChkPrsRadius) {
    } else {
        // The name and the check boxes have no partner, so they skipped to the report with known
        // still true. From here on only a row's model or slider counts, and an unknown sender is
        // not reported.
        known = false;
        for (TBrushEditorRow* r : {&Density, &Space, &Effect1, &Effect2, &Effect3}) {
            if (Sender == r->Num.get()) {
                r->Trk->SetPosition(r->Num->Position());
                known = true;
            } else if (Sender == r->Trk) {
                r->Num->setPosition(r->Trk->GetPosition());
                known = true;
            }
        }
    }
    // The guard is lowered before the report, so that a listener which changes a control on this
    // page is still handled normally.
    FValueUpdate = false;
    if (known && OnChange) OnChange();
}

// Loads the page without reporting any change. The level, mode and icon flag are stored before
// FillTypeList and ApplyPaintMode because these steps depend on them. A null Param leaves the page
// as it was and answers false.
bool TFramePenMtdEditor::SetPaintParam(const TPaintParam* Param) {
    if (!Param) return false;
    FValueUpdate = true;
    FPaintLevel = Param->FPaintLevel;
    FPaintMode = Param->FMode;
    FTypePicked = false;
    FUserIcon = Param->FUserIcon;
    FillTypeList(FPaintLevel);
    // A level-1 brush has no entry of its own in the level-2 list: nothing
    // is selected until the user picks a type.
    const int32_t index =
        FPaintLevel == pl1 ? -1 : int32_t(FPaintMode) - int32_t(firstModeOfLevel(FPaintLevel));
    // A mode outside its level's list also selects nothing; GetPaintMode still returns it until
    // the user picks a type.
    PMCmbType->setCurrentIndex(index >= 0 && index < PMCmbType->count() ? index : -1);
    ApplyPaintMode(FPaintMode);
    EdtName->setText(QString::fromStdString(Param->FItemName));
    // Density and spacing are stored as fractions and shown in percent, 0.5 as 50, whereas the
    // effects are shown as stored.
    Density.load(Param->FDensity, Param->FDensity * 100);
    Space.load(Param->FSpace, Param->FSpace * 100);
    Effect1.load(Param->FEffect1, Param->FEffect1);
    Effect2.load(Param->FEffect2, Param->FEffect2);
    Effect3.load(Param->FEffect3, Param->FEffect3);
    NumGamma->setValue(Param->FPrsGamma);
    // The model is read back for the same reason as in TBrushEditorRow::load: GetPaintParam
    // compares with this number to see whether the gamma was edited.
    FLoadedGammaShown = NumGamma->Value();
    FLoadedGamma = Param->FPrsGamma;
    ChkPrsDensity->setChecked(Param->FPrsDensity);
    ChkPrsRadius->setChecked(Param->FPrsRadius);
    // ValueChange is blocked during loading, so the sliders, and the curve below, have to be set
    // by hand.
    for (TBrushEditorRow* r : {&Density, &Space, &Effect1, &Effect2, &Effect3})
        r->Trk->SetPosition(r->Num->Position());
    FPrsGamma->setGamma(NumGamma->Value());
    // Replaces the default icon that ApplyPaintMode may have set above with the brush's own image.
    SetIcon(Param->IconImage());
    BtnIconRemove->setEnabled(FUserIcon);
    FValueUpdate = false;
    return true;
}

// Resets Param for the current mode first and then writes the page's values over it. Rows the mode
// does not support are skipped, so those parameters stay as SetDefaultParam left them and do not
// take the number in a disabled row.
bool TFramePenMtdEditor::GetPaintParam(TPaintParam* Param) {
    if (!Param) return false;
    const TPaintMode mode = GetPaintMode();
    Param->SetDefaultParam(mode);
    const TPaintParamTypes P = supportedParamsOfMode(mode);
    Param->setItemName(EdtName->text().toStdString());
    Param->setDensity(Density.raw(Density.Num->Value() / 100));
    if (hasPaintParam(P, ppSpace)) Param->setSpace(Space.raw(Space.Num->Value() / 100));
    if (hasPaintParam(P, ppEffect1)) Param->setEffect1(Effect1.raw(Effect1.Num->Value()));
    if (hasPaintParam(P, ppEffect2)) Param->setEffect2(Effect2.raw(Effect2.Num->Value()));
    if (hasPaintParam(P, ppEffect3)) Param->setEffect3(Effect3.raw(Effect3.Num->Value()));
    Param->setPrsGamma(NumGamma->Value() == FLoadedGammaShown ? FLoadedGamma : NumGamma->Value());
    Param->setPrsDensity(ChkPrsDensity->isChecked());
    Param->setPrsRadius(ChkPrsRadius->isChecked());
    // A default icon is passed as null, so the brush is not given a picture of its own just
    // because the page displays one.
    Param->SetIconImage(FUserIcon ? FIconTC.get() : nullptr);
    return true;
}

// Cancelling, or a file that cannot be read, leaves the present icon and flag untouched.
void TFramePenMtdEditor::BtnIconLoadClick() {
    std::string path;
    if (!askBrushImagePath(path, this)) return;
    std::unique_ptr<TMTC> image = loadImageByExt(path);
    if (!image || !image->isEnable()) {
        showWarning(imageOpenFailedText(path));
        return;
    }
    SetIcon(image.get());
    // Must be set before ApplyPaintMode, which would otherwise put the mode's default icon over
    // the one just loaded. The same call then enables the remove button.
    FUserIcon = true;
    ApplyPaintMode(GetPaintMode());
    BoxIcon->Redraw();
    if (OnChange) OnChange();
}

void TFramePenMtdEditor::BtnIconRemoveClick() {
    // Cleared first, so that ApplyPaintMode keeps the default icon and disables this button again.
    FUserIcon = false;
    SetIcon(defaultToolIcon(GetPaintMode()));
    ApplyPaintMode(GetPaintMode());
    BoxIcon->Redraw();
    // The icon buttons do not go through ValueChange, so they report the change themselves.
    if (OnChange) OnChange();
}

// ---- the stroke-option page ----

TFrameStrokeOpt::TFrameStrokeOpt(QWidget* parent) : QWidget(parent) {
    resize(352, 384);
    GroupInterpolate = new QGroupBox(u8("補正"), this);
    GroupInterpolate->setGeometry(0, 0, 352, 68);
    StaticSmoothLevel = label(GroupInterpolate, "手ぶれ補正(&S)", 12, 20, 88);
    FTrkSmoothLevel = new TGraphicTrackbar(GroupInterpolate);
    FTrkSmoothLevel->setGeometry(104, 22, 152, 12);
    EdtSmoothLevel = new TCustomNumEdit(GroupInterpolate);
    EdtSmoothLevel->setGeometry(264, 18, 48, 20);
    EdtSmoothLevel->setAlignmentEx(taRightJustify);
    EdtSmoothLevel->setFormatString("%1.0f");
    StaticSmoothLevel->setBuddy(EdtSmoothLevel);
    NumSmoothLevel = std::make_unique<TNumMngr>();
    NumSmoothLevel->SetValues(2, 0, 24);
    NumSmoothLevel->setValueDefault(2);
    NumSmoothLevel->Amount = 1;
    EdtSmoothLevel->setAssociate(NumSmoothLevel.get());
    CheckInterpolate = new QCheckBox(u8("曲線補間(&I)"), GroupInterpolate);
    CheckInterpolate->setGeometry(12, 42, 200, 20);
    // Attached only after the model has its range and value, so that the setup above does not run
    // ValueChange; the call at the end of the constructor places the slider.
    NumSmoothLevel->OnChange = [this](TNumMngr& m) { ValueChange(&m); };
    FTrkSmoothLevel->OnChange = [this](TTrackbarBase& t) { ValueChange(&t); };
    connect(CheckInterpolate, &QCheckBox::clicked, this, [this] {
        // The check box has no partner to update, so it reports directly.
        if (OnChange) OnChange();
    });
    ValueChange(NumSmoothLevel.get());
}

TFrameStrokeOpt::~TFrameStrokeOpt() {
    OnChange = nullptr;
    // The model belongs to this object and goes before the base class deletes the child edit, so
    // the edit must drop it first.
    EdtSmoothLevel->setAssociate(nullptr);
}

// Works as on the brush page: the guard drops the echo from the partner, and a recognised sender
// is reported once after the guard is down.
void TFrameStrokeOpt::ValueChange(const void* Sender) {
    if (FValueUpdate) return;
    FValueUpdate = true;
    bool known = true;
    if (Sender == NumSmoothLevel.get())
        FTrkSmoothLevel->SetPosition(NumSmoothLevel->Position());
    else if (Sender == FTrkSmoothLevel)
        NumSmoothLevel->setPosition(FTrkSmoothLevel->GetPosition());
    else
        known = false;
    FValueUpdate = false;
    if (known && OnChange) OnChange();
}

bool TFrameStrokeOpt::SetPaintParam(const TPaintParam* Param) {
    if (!Param) return false;
    FValueUpdate = true;
    NumSmoothLevel->setValue(float(Param->FSmoothLevel));
    FTrkSmoothLevel->SetPosition(NumSmoothLevel->Position());
    // The box can only tell B-spline from everything else; any other type shows as unchecked and
    // is written back as itLinear.
    CheckInterpolate->setChecked(Param->FInterpolateType == itBSpline);
    FValueUpdate = false;
    return true;
}

// Writes just the two stroke values and leaves the rest of Param alone. It does not look at
// whether the controls are enabled, so disabled ones are written as well.
bool TFrameStrokeOpt::GetPaintParam(TPaintParam* Param) {
    if (!Param) return false;
    // Halves go to the even neighbour, as everywhere values are rounded.
    Param->setSmoothLevel(int32_t(std::nearbyint(NumSmoothLevel->Value())));
    Param->setInterpolateType(CheckInterpolate->isChecked() ? itBSpline : itLinear);
    return true;
}

// Smoothing can be edited for level-5 modes and is greyed out for levels 2 and 4. A level-1 mode
// keeps whatever state the controls had before, so the result then depends on the previous call.
void TFrameStrokeOpt::UpdateControls(TPaintMode Mode) {
    switch (paintLevelOfMode(Mode)) {
    case pl2:
    case pl4:
        SetControlEnabled(false);
        break;
    case pl5:
        SetControlEnabled(true);
        break;
    case pl1:
        break;
    }
}

void TFrameStrokeOpt::SetControlEnabled(bool Value) {
    CheckInterpolate->setEnabled(Value);
    EdtSmoothLevel->setEnabled(Value);
    FTrkSmoothLevel->setEnabled(Value);
    StaticSmoothLevel->setEnabled(Value);
}
