/*
 * Four dialogs that collect the settings of the tiles, clouds and rocks, plasma and custom kernel
 * filters. They share one cycle: UpdateControls fills the controls from adjustDlgMemory,
 * ParamChange brings dependent controls in step after an event, UpdateParam turns the controls
 * into the current record, and done writes the memory back on OK. IsChanged compares the current
 * record with the one SetPrevParam stored. Tiles and the custom kernel save from the record built
 * last, clouds and plasma from the controls themselves, so the first two rely on UpdateParam
 * having run before done.
 */
#include "filterdlg/fltPatternDlgs.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>

#include <algorithm>
#include <cstring>
#include <string>

#include "controls/ColorCells.h"
#include "controls/GraphicTrackbar.h"
#include "controls/NumEdit.h"
#include "filterdlg/PrevCtrl.h"
#include "filters/FilterUtil4.h"
#include "image/vtc.h"
#include "paint/modedef2.h"
#include "platform/Clock.h"

namespace {

QString u8s(const char* s) {
    return QString::fromUtf8(s);
}

int32_t rounded(float v) {
    return int32_t(roundHalfAway(double(v)));
}

// The handler passes the cell's own address as the sender, which is what ParamChange compares.
TPickerColorCell* makeCell(TFormFilter* form, QWidget* parent, int32_t x, int32_t y) {
    auto* c = new TPickerColorCell(parent);
    c->setGeometry(x, y, 40, 20);
    c->OnChange = [form, c](TCustomColorCell&) { form->ValueChange(c); };
    return c;
}

uint32_t cellColour(const TPickerColorCell* c) {
    return pickerColorToColor32(c->GetSelectColor(), 255).all;
}

// The tool and memory colours are made opaque first, so their top byte has no influence on the
// cell.
void setCellColour(TPickerColorCell* c, uint32_t bgra) {
    c->SetSelectColor(color32ToPickerColor(color32(bgra | 0xFF000000u)));
}

// Puts two buttons in one group box, where Qt lets only one of them be checked. The box is a child
// of the form, and the buttons are returned through ra and rb.
QGroupBox* radioPair(TFormFilter* form, const char* caption, const char* a, const char* b, QRadioButton*& ra,
                     QRadioButton*& rb, int32_t x, int32_t y) {
    auto* g = new QGroupBox(u8s(caption), form);
    g->setGeometry(x, y, 208, 44);
    ra = new QRadioButton(u8s(a), g);
    ra->setGeometry(12, 18, 92, 20);
    rb = new QRadioButton(u8s(b), g);
    rb->setGeometry(108, 18, 92, 20);
    ra->setChecked(true);
    // ra is a reference, but the capture copies the pointer it refers to, so the handler does not
    // depend on the caller's variable. clicked comes from the user only; setChecked in
    // UpdateControls does not raise it.
    QObject::connect(ra, &QRadioButton::clicked, form, [form, ra] { form->ValueChange(ra); });
    QObject::connect(rb, &QRadioButton::clicked, form, [form, rb] { form->ValueChange(rb); });
    return g;
}

// Height that one number and slider pair takes up in a column, its gap included.
constexpr int32_t kPairH = 50;

} // namespace

// ---------------------------------------------------------------------------
// Tiles.

TFormTiles4::TFormTiles4(QWidget* owner) : TFormFilterPreview(owner) {
    setWindowTitle(u8s("タイル"));
    // y runs down the form: 246 plus 52 for the shape box and 50 for the width gives 348, three
    // colour blocks of 76 each end at 576, and the client height becomes 580.
    int32_t y = 246;
    radioPair(this, "形状", "正方形(&S)", "三角形(&T)", RadS, RadT, 16, y);
    y += 52;
    fltMakePair(this, W, {"幅(&W)", "px", 8, 512, 8, 1, "%1.0f", 0, true, false}, 16, y);
    fltWirePair(this, W);
    y += kPairH;
    // The null caption marks the third colour, which gets a check box in place of a label because
    // it can be switched off.
    const char* labels[3] = {"色1", "色2", nullptr};
    const char* opacity[3] = {"不透明度&1", "不透明度&2", "不透明度&3"};
    for (size_t i = 0; i < 3; ++i) {
        if (labels[i]) {
            (new QLabel(u8s(labels[i]), this))->setGeometry(16, y + 2, 40, 20);
        } else {
            Chk3 = fltMakeCheck(this, "色3(&C)", 16, y);
            Chk3->setGeometry(16, y, 60, 20);
            Chk3->setChecked(true);
        }
        Colors[i] = makeCell(this, this, 80, y);
        y += 26;
        fltMakePair(this, O[i], {opacity[i], "%", 0, 100, 100, 1, "%1.0f", 0, true, false}, 16, y);
        fltWirePair(this, O[i]);
        y += kPairH;
    }
    // The pair does not hand out its label, so it is looked up by its caption. The last label
    // serves as the starting value, which keeps the pointer set even without a match. The search
    // uses the same string the pair was made with, so the two cannot drift apart.
    LabelO3 = findChildren<QLabel*>().back();
    for (QLabel* l : findChildren<QLabel*>())
        if (l->text() == u8s(opacity[2])) LabelO3 = l;
    setClientHeight(y + 4);
}

// The numbers inside the pairs are members and die before the child widgets, which Qt deletes in
// the base destructor. The links are cut here, while both sides still exist.
TFormTiles4::~TFormTiles4() {
    fltUnwirePair(W);
    for (auto& p : O) fltUnwirePair(p);
    for (auto* c : Colors) c->OnChange = nullptr;
}

// Covers the controls that belong to the third colour but not the check box itself, which must
// stay usable to switch them on again.
void TFormTiles4::enableThird() {
    const bool on = Chk3->isChecked();
    for (QWidget* w : {static_cast<QWidget*>(LabelO3), static_cast<QWidget*>(Colors[2]),
                       static_cast<QWidget*>(O[2].Edit), static_cast<QWidget*>(O[2].Track)})
        w->setEnabled(on);
}

// Copies the whole record, because IsChanged compares whole records. The caller must pass one of
// at least this size.
void TFormTiles4::SetPrevParam(const void* record) {
    std::memcpy(&FPreParam, record, sizeof FPreParam);
}

// All three colours and opacities go to tilesRecord even when the third is off; the check box
// travels as a flag of its own.
void TFormTiles4::UpdateParam() {
    uint32_t colour[3];
    uint8_t opacity[3];
    for (size_t i = 0; i < 3; ++i) {
        colour[i] = cellColour(Colors[i]);
        opacity[i] = opacityByte(O[i].Num.Value());
    }
    FCurParam = tilesRecord(RadS->isChecked(), Chk3->isChecked(), rounded(W.Num.Value()), colour, opacity);
}

// The first two colours are the tool colours at every opening.
void TFormTiles4::UpdateControls() {
    // Only the third colour is taken from the memory. The sliders are moved explicitly after their
    // numbers, and enableThird runs last because it reads the check box set just before.
    const auto& m = adjustDlgMemory().tiles;
    RadS->setChecked(m.squares);
    RadT->setChecked(!m.squares);
    W.Num.setValue(float(m.width));
    W.trackFollows();
    for (size_t i = 0; i < 3; ++i) {
        O[i].Num.setValue(opacityPercent(m.opacity[i]));
        O[i].trackFollows();
    }
    setCellColour(Colors[0], Tool.foreground);
    setCellColour(Colors[1], Tool.background);
    setCellColour(Colors[2], m.colour[2]);
    Chk3->setChecked(m.three);
    enableThird();
    CheckBoxPreview->setChecked(m.preview);
}

// follow returns 0 when the sender is not part of its pair, so the first result other than 0 ends
// the search.
int32_t TFormTiles4::ParamChange(const void* sender) {
    if (int32_t a = W.follow(sender)) return a;
    for (auto& p : O)
        if (int32_t a = p.follow(sender)) return a;
    if (sender == RadS || sender == RadT) return 1;
    for (auto* c : Colors)
        if (sender == c) return 1;
    if (sender == Chk3) {
        enableThird();
        return 1;
    }
    return 0;
}

bool TFormTiles4::IsChanged() {
    return TFormFilterPreview::IsChanged() || std::memcmp(&FCurParam, &FPreParam, sizeof FCurParam) != 0;
}

// Takes the record apart again instead of reading the controls: the two flags come from b0 and b1
// and the width from w1 of data0.
void TFormTiles4::done(int r) {
    if (r == mrOK) {
        auto& m = adjustDlgMemory().tiles;
        m.squares = FCurParam.data0.b0 != 0;
        m.three = FCurParam.data0.b1 != 0;
        m.width = FCurParam.data0.w1;
        const LDATA* c[3] = {&FCurParam.data1, &FCurParam.data2, &FCurParam.data3};
        for (size_t i = 0; i < 3; ++i) {
            // The colour words carry the opacity in b3. It is stored separately, and the colour is
            // kept opaque: 0x80112233 becomes 0xFF112233.
            m.colour[i] = uint32_t(c[i]->all) | 0xFF000000u;
            m.opacity[i] = c[i]->b3;
        }
        m.preview = CheckBoxPreview->isChecked();
    }
    TFormFilterPreview::done(r);
}

// ---------------------------------------------------------------------------
// Clouds and rocks.

TFormClouds4::TFormClouds4(QWidget* owner) : TFormFilter(owner) {
    setWindowTitle(u8s("雲模様・岩模様"));
    int32_t y = 8;
    radioPair(this, "種類", "雲模様(&C)", "岩模様(&O)", RadC, RadR, 16, y);
    y += 52;
    (new QLabel(u8s("色1"), this))->setGeometry(16, y + 2, 40, 20);
    FCell1 = makeCell(this, this, 56, y);
    (new QLabel(u8s("色2"), this))->setGeometry(112, y + 2, 40, 20);
    FCell2 = makeCell(this, this, 152, y);
    y += 30;
    fltMakePair(this, C, {"コントラスト(&N)", nullptr, 1, 1000, 100, 1, "%1.0f", 0, true, false}, 16, y);
    // The centre is named explicitly, since the middle of 1 to 1000 would be 500.5 and not 100.
    C.Num.UseCenter = true;
    C.Num.setValueCenter(100);
    y += kPairH;
    fltMakePair(this, S, {"柔らかさ(&S)", nullptr, 1, 100, 50, 1, "%1.0f", 0, true, false}, 16, y);
    y += kPairH;
    CheckA = fltMakeCheck(this, "ラップアラウンド(&W)", 16, y);
    y += 24;
    fltMakePair(this, W, {"幅(&I)", "px", 20, 10000, 256, 1, "%1.0f", 0, true, false}, 16, y);
    y += kPairH;
    fltMakePair(this, H, {"高さ(&H)", "px", 20, 10000, 256, 1, "%1.0f", 0, true, false}, 16, y);
    y += kPairH;
    for (SFltNumPair* p : {&C, &S, &W, &H}) fltWirePair(this, *p);
    ButtonD = fltMakeButton(this, "初期値(&D)", 240, 104);
    ButtonR = fltMakeButton(this, "再作成(&R)", 240, 132);
    setClientHeight(y + 4);
}

// As with the tiles, the numbers die before the widgets linked to them, so the links and the cell
// handlers are removed first.
TFormClouds4::~TFormClouds4() {
    for (SFltNumPair* p : {&C, &S, &W, &H}) fltUnwirePair(*p);
    FCell1->OnChange = FCell2->OnChange = nullptr;
}

// Softness can be edited for rocks only. Call it after each change of the kind made in code, since
// setChecked does not raise clicked.
void TFormClouds4::enableKind() {
    S.Edit->setEnabled(RadR->isChecked());
    S.Track->setEnabled(RadR->isChecked());
}

// Width and height matter only with wrap-around, so their fields follow that check box.
void TFormClouds4::enableSize() {
    for (SFltNumPair* p : {&W, &H}) {
        p->Edit->setEnabled(CheckA->isChecked());
        p->Track->setEnabled(CheckA->isChecked());
    }
}

void TFormClouds4::SetPrevParam(const void* record) {
    std::memcpy(&FPreParam, record, sizeof FPreParam);
}

// Hands both the typed size and the full layer size to cloudsRecord, together with the wrap-around
// flag. A layer 12 pixels wide passes 12 as its full width, although the width field cannot go
// below 20.
void TFormClouds4::UpdateParam() {
    const bool rocks = RadR->isChecked();
    // Without wrap-around the pattern covers the layer image, also when it is
    // smaller than the size fields allow (their range then stays the form's).
    const int32_t fullW = LayerW > 0 ? LayerW : rounded(W.Num.ValueMax());
    const int32_t fullH = LayerH > 0 ? LayerH : rounded(H.Num.ValueMax());
    // The second colour cell goes in before the first; swapping the two arguments would exchange
    // the colours.
    FCurParam = cloudsRecord(cellColour(FCell2), cellColour(FCell1), FSeed, CheckA->isChecked(),
                             rounded(W.Num.Value()), rounded(H.Num.Value()), fullW, fullH,
                             rounded(C.Num.Value()), rocks, rounded(S.Num.Value()));
}

void TFormClouds4::UpdateControls() {
    const auto& m = adjustDlgMemory().clouds;
    // The seed comes from the millisecond clock and not from the memory, so a new opening usually
    // shows a new pattern, and the seed then holds until the user asks for another.
    FSeed = timeGetTime();
    if (FltMngr && FltMngr->FBkupTC) {
        LayerW = FltMngr->FBkupTC->imageSize.x;
        LayerH = FltMngr->FBkupTC->imageSize.y;
    }
    RadC->setChecked(!m.rocks);
    RadR->setChecked(m.rocks);
    enableKind();
    // Index 0 holds the contrast of clouds and index 1 that of rocks, the same order as in
    // kCloudsDefaultContrast.
    C.Num.setValue(float(m.contrast[m.rocks ? 1 : 0]));
    S.Num.setValue(float(m.softness));
    // A layer narrower or lower than the smallest pattern keeps the form's range.
    if (LayerW >= 20) W.Num.SetValues(float(m.width), 20, float(LayerW));
    if (LayerH >= 20) H.Num.SetValues(float(m.height), 20, float(LayerH));
    // Comes after SetValues, because a slider's place depends on the range of its number as well
    // as on the value.
    for (SFltNumPair* p : {&C, &S, &W, &H}) p->trackFollows();
    CheckA->setChecked(m.wrap);
    enableSize();
    setCellColour(FCell2, Tool.background);
    setCellColour(FCell1, Tool.foreground);
    CheckBoxPreview->setChecked(m.preview);
}

int32_t TFormClouds4::ParamChange(const void* sender) {
    if (sender == RadC || sender == RadR) {
        auto& m = adjustDlgMemory().clouds;
        const bool rocks = RadR->isChecked();
        // The contrast of the kind left is kept at once, even if the dialog
        // is cancelled later.
        m.contrast[rocks ? 0 : 1] = rounded(C.Num.Value());
        enableKind();
        C.Num.setValue(float(m.contrast[rocks ? 1 : 0]));
        C.trackFollows();
        return 1;
    }
    for (SFltNumPair* p : {&C, &S, &W, &H})
        if (int32_t a = p->follow(sender)) return a;
    if (sender == CheckA) {
        enableSize();
        return 1;
    }
    // Changes nothing but the seed, so the same settings give another pattern.
    if (sender == ButtonR) {
        FSeed = timeGetTime();
        return 1;
    }
    // Restores the values but keeps the kind and the seed, so the contrast is the default of the
    // kind chosen now. Setting the check box in code calls for enableSize to free the size fields.
    if (sender == ButtonD) {
        setCellColour(FCell2, Tool.background);
        setCellColour(FCell1, Tool.foreground);
        C.Num.setValue(float(kCloudsDefaultContrast[RadR->isChecked() ? 1 : 0]));
        S.Num.setValue(50);
        W.Num.setValue(256);
        H.Num.setValue(256);
        for (SFltNumPair* p : {&C, &S, &W, &H}) p->trackFollows();
        CheckA->setChecked(true);
        enableSize();
        return 1;
    }
    if (sender == FCell1 || sender == FCell2) return 1;
    return 0;
}

// A byte comparison, so a new seed alone counts as a change.
bool TFormClouds4::IsChanged() {
    return TFormFilter::IsChanged() || std::memcmp(&FCurParam, &FPreParam, sizeof FCurParam) != 0;
}

// Stores the contrast under the kind accepted, leaving the other kind's entry alone. Width and
// height are kept even when wrap-around is off.
void TFormClouds4::done(int r) {
    if (r == mrOK) {
        auto& m = adjustDlgMemory().clouds;
        m.colour2 = cellColour(FCell2);
        m.colour1 = cellColour(FCell1);
        m.rocks = RadR->isChecked();
        m.width = rounded(W.Num.Value());
        m.height = rounded(H.Num.Value());
        m.contrast[m.rocks ? 1 : 0] = rounded(C.Num.Value());
        m.wrap = CheckA->isChecked();
        // The field is disabled for clouds, so the softness last accepted for rocks is preserved.
        if (m.rocks) m.softness = rounded(S.Num.Value());
        m.preview = CheckBoxPreview->isChecked();
    }
    TFormFilter::done(r);
}

// ---------------------------------------------------------------------------
// Plasma.

TFormPlasma4::TFormPlasma4(QWidget* owner) : TFormFilter(owner) {
    setWindowTitle(u8s("プラズマ"));
    int32_t y = 8;
    radioPair(this, "種類", "カラー(&C)", "モノクロ(&G)", RadC, RadG, 16, y);
    y += 52;
    fltMakePair(this, C, {"コントラスト(&N)", nullptr, 1, 1000, 100, 1, "%1.0f", 0, true, false}, 16, y);
    C.Num.UseCenter = true;
    C.Num.setValueCenter(100);
    y += kPairH;
    auto* lm = new QLabel(u8s("演算モード(&M)"), this);
    lm->setGeometry(16, y + 2, 96, 20);
    CmbM = new QComboBox(this);
    CmbM->setGeometry(116, y, 108, 22);
    // Blend modes are numbered from 1 and entries from 0, so mode m sits at index m - 1.
    // UpdateParam, UpdateControls and done all count on this, and on the 22 entries.
    for (uint32_t bm = 1; bm <= 22; ++bm) {
        std::string name;
        GetBlendModeName(bm, name);
        CmbM->addItem(QString::fromStdString(name));
    }
    lm->setBuddy(CmbM);
    QObject::connect(CmbM, &QComboBox::activated, this, [this] { ValueChange(CmbM); });
    y += 30;
    fltMakePair(this, O, {"不透明度(&O)", "%", 1, 100, 100, 1, "%1.0f", 0, true, false}, 16, y);
    O.Num.setValueDefault(10);
    y += kPairH;
    fltWirePair(this, C);
    fltWirePair(this, O);
    BtnR = fltMakeButton(this, "再作成(&R)", 240, 104);
    setClientHeight(y + 4);
}

// Cuts the links between the member numbers and their widgets before the members are destroyed.
TFormPlasma4::~TFormPlasma4() {
    fltUnwirePair(C);
    fltUnwirePair(O);
}

void TFormPlasma4::SetPrevParam(const void* record) {
    std::memcpy(&FPreParam, record, sizeof FPreParam);
}

// Contrast and opacity go in as the raw numbers; done rounds them only for the memory.
void TFormPlasma4::UpdateParam() {
    FCurParam =
        plasmaRecord(FSeed, RadG->isChecked(), C.Num.Value(), CmbM->currentIndex() + 1, O.Num.Value());
}

// Loads the settings from the memory but takes a fresh seed, so the pattern itself is not
// remembered.
void TFormPlasma4::UpdateControls() {
    const auto& m = adjustDlgMemory().plasma;
    FSeed = timeGetTime();
    RadC->setChecked(!m.monochrome);
    RadG->setChecked(m.monochrome);
    C.Num.setValue(float(m.contrast));
    // The clamp keeps the index inside the list whatever the memory holds: 30 becomes mode 22 and
    // index 21, 0 becomes mode 1 and index 0.
    CmbM->setCurrentIndex(std::clamp(m.blendMode, 1, 22) - 1);
    O.Num.setValue(float(m.opacity));
    C.trackFollows();
    O.trackFollows();
    CheckBoxPreview->setChecked(m.preview);
}

// A new seed is the only value changed directly here, besides what follow does for the two pairs;
// the record is built by UpdateParam.
int32_t TFormPlasma4::ParamChange(const void* sender) {
    if (sender == RadC || sender == RadG) return 1;
    if (int32_t a = C.follow(sender)) return a;
    if (int32_t a = O.follow(sender)) return a;
    if (sender == CmbM) return 2;
    if (sender == BtnR) {
        FSeed = timeGetTime();
        return 1;
    }
    return 0;
}

bool TFormPlasma4::IsChanged() {
    return TFormFilter::IsChanged() || std::memcmp(&FCurParam, &FPreParam, sizeof FCurParam) != 0;
}

// Runs before the base class closes the dialog, while the controls can still be read. A cancel
// leaves the memory as it was.
void TFormPlasma4::done(int r) {
    if (r == mrOK) {
        auto& m = adjustDlgMemory().plasma;
        m.monochrome = RadG->isChecked();
        m.contrast = rounded(C.Num.Value());
        m.blendMode = CmbM->currentIndex() + 1;
        m.opacity = rounded(O.Num.Value());
        m.preview = CheckBoxPreview->isChecked();
    }
    TFormFilter::done(r);
}

// ---------------------------------------------------------------------------
// Custom kernel.

TFormCustom4::TFormCustom4(QWidget* owner) : TFormFilterPreview(owner) {
    setWindowTitle(u8s("カスタム"));
    // This kernel only supplies the default value of each field. The values shown at opening come
    // from the memory, through UpdateControls.
    SFltCustom def{};
    defaultCustomKernel(def);
    FCurCustom = FPreCustom = SFltCustom{};
    initFltObjComplex(FCurParam, 1, sizeof(SFltCustom));
    initFltObjComplex(FPreParam, 1, sizeof(SFltCustom));
    // The records point at kernels inside the form, so UpdateParam can change the kernel without
    // touching the record. The pointers are valid only while the form lives.
    FCurParam.data = &FCurCustom;
    FPreParam.data = &FPreCustom;
    // The 5 x 5 grid starts at the corner the layout keeps for it.
    constexpr int32_t gridX = 16, gridY = 248;
    // The tab chain starts at the preview and runs through the fields row by row.
    QWidget* prev = Preview;
    for (size_t i = 0; i < 25; ++i) {
        TNumMngr& m = NumM[i];
        m.SetValues(0, -999, 999);
        m.setValueDefault(float(def.matrix[i]));
        m.OnChange = [this, p = &m](TNumMngr&) { ValueChange(p); };
        auto* e = EditM[i] = new TCustomNumEdit(this);
        // The index counts along the rows: field 7 is column 2 of row 1 and lands at x 16 + 84 =
        // 100, y 248 + 28 = 276.
        e->setGeometry(gridX + int32_t(i % 5) * 42, gridY + int32_t(i / 5) * 28, 40, 20);
        e->setAlignmentEx(taRightJustify);
        e->setFormatString("%1.0f");
        e->setMaxLength(5);
        e->setAssociate(&m);
        setTabOrder(prev, e);
        prev = e;
    }
    // Five rows of 28 and a gap of 4 put the scale at 392 and the offset at 420; the client height
    // becomes 452.
    const int32_t y = gridY + 5 * 28 + 4;
    fltMakePair(this, S, {"×(&S)", nullptr, 1, 9999, 1, 1, "%1.0f", 6, false, false}, 16, y);
    fltMakePair(this, O, {"±(&O)", nullptr, -9999, 9999, 0, 1, "%1.0f", 6, false, false}, 16, y + 28);
    fltWirePair(this, S);
    fltWirePair(this, O);
    setClientHeight(y + 60);
}

// The index is tested before it is lowered, so the body sees 24 down to 0 and the unsigned counter
// never wraps inside it. The edits must let go of the numbers, which are members and die before
// them.
TFormCustom4::~TFormCustom4() {
    for (size_t i = 25; i-- > 0;) {
        NumM[i].OnChange = nullptr;
        EditM[i]->setAssociate(nullptr);
    }
    fltUnwirePair(S);
    fltUnwirePair(O);
}

// Copies the kernel, not the record around it, since IsChanged looks at nothing else. A record
// without a kernel leaves the previous one as it is.
void TFormCustom4::SetPrevParam(const void* record) {
    const auto* r = static_cast<const sFltObjComplex*>(record);
    if (r->data) std::memcpy(&FPreCustom, r->data, sizeof FPreCustom);
}

// Fields that hold fractions are rounded to whole numbers on the way into the kernel.
void TFormCustom4::UpdateParam() {
    for (size_t i = 0; i < 25; ++i) FCurCustom.matrix[i] = rounded(NumM[i].Value());
    FCurCustom.scale = rounded(S.Num.Value());
    FCurCustom.offset = rounded(O.Num.Value());
}

void TFormCustom4::UpdateControls() {
    const auto& m = adjustDlgMemory().custom;
    for (size_t i = 0; i < 25; ++i) NumM[i].setValue(float(m.custom.matrix[i]));
    S.Num.setValue(float(m.custom.scale));
    O.Num.setValue(float(m.custom.offset));
    CheckBoxPreview->setChecked(m.preview);
}

// No control here depends on another, so every sender gets the same answer and nothing has to be
// brought in step.
int32_t TFormCustom4::ParamChange(const void*) {
    return 2;
}

// The kernels are compared and not the records, whose data pointers differ even when the kernels
// are equal.
bool TFormCustom4::IsChanged() {
    return TFormFilterPreview::IsChanged() || std::memcmp(&FCurCustom, &FPreCustom, sizeof FCurCustom) != 0;
}

// Stores the kernel as UpdateParam last built it, already rounded, so the next opening shows whole
// numbers.
void TFormCustom4::done(int r) {
    if (r == mrOK) {
        auto& m = adjustDlgMemory().custom;
        m.custom = FCurCustom;
        m.preview = CheckBoxPreview->isChecked();
    }
    TFormFilterPreview::done(r);
}
