/*
 * Lets the user place and aim one light and turns the result into a filter record plus the light
 * it points at. Number managers hold the values, and ParamChange, which tells events apart by the
 * address of the sender, keeps the sliders, the lit thumbnail and the side view in step with them.
 * UpdateParam reads the controls into FCurParam and FCurData; previewTakesRecord hands those two
 * to the thumbnail, so the reading must come first. On OK the values also go into a memory that
 * lasts as long as the process, from which getLastLightingParams builds a record without a dialog.
 */
#include "filterdlg/fltLightingDlg.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QPushButton>

#include <algorithm>
#include <cmath>
#include <initializer_list>

#include "controls/ColorCells.h"
#include "controls/GraphicTrackbar.h"
#include "controls/NumEdit.h"
#include "filters/FilterUtil4.h"
#include "image/vtc.h"

namespace {

constexpr double kPi = 3.14159265358979323846;

// Indexed by kind, in the order of the combo box: point, warm, spot. The columns are colour, z,
// intensity, range, heading, tilt and spread, so a warm or spot light starts at heading 120, tilt
// 30 and spread 10, and the point light with no aim at all.
constexpr SLightKindDefaults kKindDefaults[3] = {
    {kLightDefaultColour, 50, 300, 100, 0, 0, 0},
    {kLightDefaultColour, 50, 180, 200, 120, 30, 10},
    {kLightDefaultColour, 50, 180, 200, 120, 30, 10},
};

QString u8s(const char* s) {
    return QString::fromUtf8(s);
}

int32_t rounded(float v) {
    return int32_t(roundHalfAway(double(v)));
}

uint32_t cellColour(const TPickerColorCell* c) {
    return pickerColorToColor32(c->GetSelectColor(), 255).all;
}

// Alpha is forced to 255 before the conversion, so 0x00FF8040 and 0xFFFF8040 select the same
// colour.
void setCellColour(TPickerColorCell* c, uint32_t bgra) {
    c->SetSelectColor(color32ToPickerColor(color32(bgra | 0xFF000000u)));
}

// The kinds that have an aim and a cone. For the others phi, theta and wide of the light stay as
// initFltLight leaves them.
bool isDirectional(int32_t kind) {
    return kind == lkWarm || kind == lkSpot;
}

// A caption, its number edit, a unit and, when asked, a slider, in one row.
struct SRow {
    QLabel* label;
    TCustomNumEdit* edit;
    TGraphicTrackbar* track;
};

// The widgets are children of the form, which deletes them. A slider fills the row up to x + 208:
// with x 16, label 64 and edit 48 the edit ends at 128, so the slider starts at 146 and is 78
// wide, ending at 224. Without a slider the track pointer stays null.
SRow makeRow(TFormFilter* form, TNumMngr& num, const char* caption, const char* unit, int32_t x, int32_t y,
             int32_t labelW, int32_t editW, bool track, bool centreLine = false) {
    SRow r{};
    r.label = new QLabel(u8s(caption), form);
    r.label->setGeometry(x, y + 2, labelW, 20);
    r.edit = new TCustomNumEdit(form);
    r.edit->setGeometry(x + labelW, y, editW, 22);
    r.edit->setAlignmentEx(taRightJustify);
    r.edit->setFormatString("%1.0f");
    r.edit->setAssociate(&num);
    r.label->setBuddy(r.edit);
    const int32_t end = x + labelW + editW;
    if (unit) (new QLabel(u8s(unit), form))->setGeometry(end + 2, y + 2, 16, 20);
    if (track) {
        r.track = new TGraphicTrackbar(form);
        r.track->setGeometry(end + 18, y + 3, x + 208 - end - 18, 16);
        r.track->setCenterLine(centreLine);
        TGraphicTrackbar* t = r.track;
        t->OnChange = [form, t](TTrackbarBase&) { form->ValueChange(t); };
    }
    num.Amount = 1;
    // The handler passes this address to ValueChange as the sender and ParamChange compares it, so
    // a manager must stay where it is while the form lives.
    TNumMngr* m = &num;
    num.OnChange = [form, m](TNumMngr&) { form->ValueChange(m); };
    return r;
}

} // namespace

// Created on first use with the defaults of the struct, so a repeat before any accepted dialog
// gets a point light in the centre.
SLightingMemory& lightingMemory() {
    static SLightingMemory m;
    return m;
}

// A kind that is neither warm nor spot gets the point row, which also keeps an index such as -1
// from an empty selection inside the table.
const SLightKindDefaults& lightKindDefaults(TLightKind kind) {
    return kKindDefaults[isDirectional(kind) ? kind : lkPoint];
}

// Builds the controls and wires them, but leaves the ranges of NumX and NumY to UpdateControls,
// since they depend on the size of the layer.
TFormLighting4::TFormLighting4(QWidget* owner) : TFormFilter(owner) {
    setWindowTitle(u8s("照明"));
    setFixedSize(448, 380);
    ButtonOK->move(344, 8);
    ButtonCancel->move(344, 40);
    CheckBoxPreview->move(344, 72);

    FPreview = new TLightPreview(this);
    FPreview->setGeometry(16, 8, 208, 208);
    FLight = new TLightControl(this);
    FLight->setGeometry(240, 8, 88, 208);

    const int32_t x0 = 16, x1 = 240;
    int32_t y = 228;
    auto* labelK = new QLabel(u8s("種類(&K)"), this);
    labelK->setGeometry(x0, y + 2, 64, 20);
    CmbK = new QComboBox(this);
    CmbK->setGeometry(x0 + 64, y, 112, 22);
    CmbK->addItems({u8s("点光源"), u8s("ウォーム"), u8s("スポット")});
    labelK->setBuddy(CmbK);
    (new QLabel(u8s("光源色"), this))->setGeometry(x1, y + 2, 64, 20);
    FCell1 = new TPickerColorCell(this);
    FCell1->setGeometry(x1 + 64, y, 40, 20);
    (new QLabel(u8s("環境色"), this))->setGeometry(x1 + 112, y + 2, 48, 20);
    FCell2 = new TPickerColorCell(this);
    FCell2->setGeometry(x1 + 160, y, 40, 20);
    y += 26;

    NumI.SetValues(300, 1, 500);
    NumR.SetValues(100, 1, 500);
    NumL.SetValues(0, -100, 100);
    NumL.UseCenter = true;
    NumL.setValueCenter(0);
    NumD.SetValues(50, 0, 300);
    NumH.SetValues(0, -999, 999);
    // The number range is wider than a full turn, while the wrap limits are -180 and 180.
    NumH.SetWraps(true, -180, 180);
    NumP.SetValues(0, 0, 90);
    NumF.SetValues(0, 0, 180);

    const SRow rI = makeRow(this, NumI, "強さ(&I)", "%", x0, y, 64, 48, true);
    const SRow rX = makeRow(this, NumX, "&X", nullptr, x1, y, 20, 56, false);
    const SRow rH = makeRow(this, NumH, "角度(&H)", "°", x1 + 84, y, 56, 44, false);
    y += 26;
    const SRow rR = makeRow(this, NumR, "範囲(&R)", nullptr, x0, y, 64, 48, true);
    const SRow rY = makeRow(this, NumY, "&Y", nullptr, x1, y, 20, 56, false);
    const SRow rP = makeRow(this, NumP, "傾斜(&T)", "°", x1 + 84, y, 56, 44, false);
    y += 26;
    const SRow rL = makeRow(this, NumL, "明度(&L)", "%", x0, y, 64, 48, true, true);
    const SRow rD = makeRow(this, NumD, "&Z", nullptr, x1, y, 20, 56, false);
    const SRow rF = makeRow(this, NumF, "拡散(&F)", "°", x1 + 84, y, 56, 44, false);
    // Only strength, range and lightness were made with a slider; the track pointers of the other
    // six rows are null and are not kept.
    EditI = rI.edit, EditR = rR.edit, EditL = rL.edit, EditX = rX.edit, EditY = rY.edit, EditD = rD.edit;
    EditH = rH.edit, EditP = rP.edit, EditF = rF.edit;
    TrackI = rI.track, TrackR = rR.track, TrackL = rL.track;
    LabelH = rH.label, LabelP = rP.label, LabelF = rF.label;

    ButtonD = new QPushButton(u8s("初期値(&D)"), this);
    ButtonD->setGeometry(344, 104, 88, 22);

    FPreview->OnChange = [this](TLightPreview& p) { ValueChange(&p); };
    FLight->OnChange = [this](TLightControl& c) { ValueChange(&c); };
    FCell1->OnChange = [this](TCustomColorCell& c) { ValueChange(&c); };
    FCell2->OnChange = [this](TCustomColorCell& c) { ValueChange(&c); };
    // activated comes only from the user's choice, not from setCurrentIndex, so the code can set
    // the box without running the kind branch of ParamChange again.
    QObject::connect(CmbK, &QComboBox::activated, this, [this] { ValueChange(CmbK); });
    QObject::connect(ButtonD, &QPushButton::clicked, this, [this] { ValueChange(ButtonD); });

    setTabOrder(CmbK, EditI);
    setTabOrder(EditI, EditR);
    setTabOrder(EditR, EditL);
    setTabOrder(EditL, EditX);
    setTabOrder(EditX, EditY);
    setTabOrder(EditY, EditD);
    setTabOrder(EditD, EditH);
    setTabOrder(EditH, EditP);
    setTabOrder(EditP, EditF);
    setTabOrder(EditF, ButtonOK);
    setTabOrder(ButtonOK, ButtonCancel);
    setTabOrder(ButtonCancel, ButtonD);
    setTabOrder(ButtonD, CheckBoxPreview);

    initFltObjComplex(FCurParam, 1, sizeof(SFltLight));
    initFltObjComplex(FPreParam, 1, sizeof(SFltLight));
    // Both records point into the form itself. A copy of FCurParam that outlives the form needs
    // its data pointer set anew, as executeLightingDialog does.
    FCurParam.data = &FCurData;
    FPreParam.data = &FPreData;
}

// The managers are members and are destroyed before the child widgets, which Qt deletes in the
// base destructor. The edits are therefore detached and the handlers cleared while both sides
// still exist; otherwise an edit could reach a dead manager, or a handler a half-destroyed form.
TFormLighting4::~TFormLighting4() {
    for (TNumMngr* n : {&NumI, &NumR, &NumL, &NumX, &NumY, &NumD, &NumH, &NumP, &NumF}) n->OnChange = nullptr;
    for (TCustomNumEdit* e : {EditI, EditR, EditL, EditX, EditY, EditD, EditH, EditP, EditF})
        e->setAssociate(nullptr);
    for (TGraphicTrackbar* t : {TrackI, TrackR, TrackL}) t->OnChange = nullptr;
    FPreview->OnChange = nullptr;
    FLight->OnChange = nullptr;
    FCell1->OnChange = FCell2->OnChange = nullptr;
}

bool TFormLighting4::directional() const {
    return isDirectional(CmbK->currentIndex());
}

// Copies the fields one by one and leaves out the data pointer, so FPreParam keeps pointing at
// FPreData. The light is copied by value, and a record without one leaves FPreData unchanged.
void TFormLighting4::SetPrevParam(const void* record) {
    const auto& r = *static_cast<const sFltObjComplex*>(record);
    FPreParam.data0 = r.data0, FPreParam.data1 = r.data1, FPreParam.data2 = r.data2;
    FPreParam.data3 = r.data3, FPreParam.data4 = r.data4, FPreParam.data5 = r.data5;
    FPreParam.data6 = r.data6, FPreParam.data7 = r.data7;
    if (r.data) FPreData = *static_cast<const SFltLight*>(r.data);
}

// Compares the contents rather than the whole records, because the data pointers of the two always
// differ. Only data0 (ambient colour), data1 (lightness) and the light are written by this dialog.
bool TFormLighting4::IsChanged() {
    return TFormFilter::IsChanged() || FCurParam.data0.all != FPreParam.data0.all ||
           FCurParam.data1.all != FPreParam.data1.all || !isEqualFltLight(FCurData, FPreData);
}

// Starts from initFltLight so that a point light does not keep the angles of a directional light
// chosen before. As an example for the position, in a layer 400 wide the value 200 is fraction
// 0.75 of -400 to 400, which gives posx 1.0, the right edge; the value 0 gives 0.5, the centre.
void TFormLighting4::UpdateParam() {
    initFltLight(FCurData);
    FCurParam.data0.all = int32_t(cellColour(FCell2));
    FCurParam.data1.all = rounded(NumL.Value());
    FCurData.kind = CmbK->currentIndex();
    FCurData.power = rounded(NumI.Value());
    FCurData.color.all = cellColour(FCell1);
    FCurData.range = rounded(NumR.Value());
    // The position is the value's fraction of its range: the centre of the
    // operation rectangle plus the value in layer widths.
    FCurData.posx = float(double(NumX.Position()) * 2 - 0.5);
    FCurData.posy = float(double(NumY.Position()) * 2 - 0.5);
    FCurData.posz = rounded(NumD.Value());
    if (directional()) {
        FCurData.phi = float(NumP.Value() * kPi / 180);
        // The angle in the light runs against the heading shown: 90 degrees becomes about -1.571.
        FCurData.theta = float(-NumH.Value() * kPi / 180);
        FCurData.wide = rounded(NumF.Value());
    }
}

// Hands over what UpdateParam last wrote, not what the controls show now, so call UpdateParam
// first.
void TFormLighting4::previewTakesRecord(bool redraw) {
    FPreview->SetParams(FCurData, uint32_t(FCurParam.data0.all), FCurParam.data1.all, redraw);
}

// Loads one row of the table into the numbers, the thumbnail and the side view. The combo box must
// already show the kind, since UpdateParam and the thumbnail take it from there. Position, ambient
// colour and lightness are not in the table and keep the user's values.
void TFormLighting4::loadLightKindDefaults(TLightKind kind, bool redraw) {
    const bool dir = isDirectional(kind);
    // A directional light needs a cone of at least 3 degrees. The minimum is changed before the
    // spread is loaded, so that the 0 of the point row lies within the range by then.
    NumF.setValueMin(dir ? 3 : 0);
    if (NumF.Value() < NumF.ValueMin()) NumF.setValue(NumF.ValueMin());
    const SLightKindDefaults& d = lightKindDefaults(kind);
    setCellColour(FCell1, d.colour);
    NumD.setValue(float(d.z));
    NumI.setValue(float(d.intensity));
    NumR.setValue(float(d.range));
    NumH.setValue(float(d.heading));
    NumP.setValue(float(d.tilt));
    NumF.setValue(float(d.spread));
    UpdateParam();
    FPreview->setKind(TLightKind(CmbK->currentIndex()));
    previewTakesRecord(redraw);
    FLight->SetKind(kind);
    // The side view takes the distance as a fraction of its range and strength and range as
    // factors, so 180 % goes in as 1.8.
    FLight->SetParams(NumD.Position(), NumI.Value() / 100, NumR.Value() / 100, NumP.Value(), NumF.Value());
    TrackI->SetPosition(NumI.Position());
    TrackR->SetPosition(NumR.Position());
    for (QWidget* c : std::initializer_list<QWidget*>{LabelH, EditH, LabelP, EditP, LabelF, EditF})
        c->setEnabled(dir);
}

// Every opening starts from the point light in the centre of the selection.
void TFormLighting4::UpdateControls() {
    // With no layer at hand, or an empty one, the size counts as 1, so that the position ranges
    // below never shrink to nothing.
    int32_t lw = 1, lh = 1;
    if (FltMngr && FltMngr->FBkupTC) {
        lw = std::max(FltMngr->FBkupTC->imageSize.x, 1);
        lh = std::max(FltMngr->FBkupTC->imageSize.y, 1);
    }
    // The range reaches one layer width to either side, which puts the value 0 at fraction 0.5.
    NumX.SetValues(0, float(-lw), float(lw));
    NumY.SetValues(0, float(-lh), float(lh));
    setCellColour(FCell2, kLightDefaultAmbient);
    NumL.setValue(0);
    CmbK->setCurrentIndex(lkPoint);
    // No redraw yet; the thumbnail is drawn once, by the call two lines below.
    loadLightKindDefaults(lkPoint, false);
    UpdateParam();
    previewTakesRecord(true);
    TrackL->SetPosition(NumL.Position());
    CheckBoxPreview->setChecked(lightingMemory().preview);
}

// The thumbnail is bound before the base class, so a driver that fails its check or that the
// thumbnail refuses is never attached to the form.
bool TFormLighting4::Attach(CFlt4Core* core) {
    if (!core || !core->CheckParams() || !FPreview->Attach(*core)) return false;
    return TFormFilter::Attach(core);
}

// Carries a change from the control that made it to the others that show the same value, and
// returns 0 for a sender it does not know. A new control needs its own branch here.
int32_t TFormLighting4::ParamChange(const void* sender) {
    if (sender == FPreview) {
        // The side view shows what the preview's drag made of the aim.
        FLight->SetParams(FLight->Distance(), NumI.Value() / 100, NumR.Value() / 100, FPreview->Pitch(),
                          FPreview->Diffuse());
        // The thumbnail counts from -1 to 1 with 0 in the centre, the number from 0 to 1: X 0.5
        // becomes 0.75. The NumX and NumY branches undo exactly this.
        NumX.setPosition(FPreview->X() * 0.5f + 0.5f);
        NumY.setPosition(FPreview->Y() * 0.5f + 0.5f);
        NumH.setValue(FPreview->Heading());
        NumP.setValue(FPreview->Pitch());
        NumF.setValue(FPreview->Diffuse());
        return 2;
    }
    if (sender == &NumX) {
        FPreview->setX((NumX.Position() - 0.5f) * 2);
        return 2;
    }
    if (sender == &NumY) {
        FPreview->setY((NumY.Position() - 0.5f) * 2);
        return 2;
    }
    if (sender == &NumH) {
        FPreview->setHeading(NumH.Value());
        return 2;
    }
    if (sender == &NumL) {
        FPreview->setLightness(rounded(NumL.Value()));
        TrackL->SetPosition(NumL.Position());
        return 2;
    }
    if (sender == &NumD) {
        FPreview->setZ(rounded(NumD.Value()));
        FLight->SetDistance(NumD.Position());
        return 2;
    }
    if (sender == &NumI) {
        FPreview->setIntensity(rounded(NumI.Value()));
        FLight->SetIntensity(NumI.Value() / 100);
        TrackI->SetPosition(NumI.Position());
        return 2;
    }
    if (sender == &NumR) {
        FPreview->setRange(rounded(NumR.Value()));
        FLight->SetRange(NumR.Value() / 100);
        TrackR->SetPosition(NumR.Position());
        return 2;
    }
    if (sender == &NumP) {
        FPreview->setPitch(NumP.Value());
        FLight->SetPitch(NumP.Value());
        return 2;
    }
    if (sender == &NumF) {
        FPreview->setDiffuse(NumF.Value());
        FLight->SetDiffuse(NumF.Value());
        return 2;
    }
    if (sender == FLight) {
        NumD.setPosition(FLight->Distance());
        // A point light has no aim, so tilt and spread are left alone for it.
        if (directional()) {
            NumP.setValue(FLight->Pitch());
            NumF.setValue(FLight->Diffuse());
        }
        TrackI->SetPosition(NumI.Position());
        TrackR->SetPosition(NumR.Position());
        // The thumbnail is refreshed from the whole record here, so the numbers just set have to
        // be read into it first.
        UpdateParam();
        previewTakesRecord(true);
        return 2;
    }
    if (sender == TrackI) {
        NumI.setPosition(TrackI->GetPosition());
        FPreview->setIntensity(rounded(NumI.Value()));
        FLight->SetIntensity(NumI.Value() / 100);
        return 2;
    }
    if (sender == TrackR) {
        NumR.setPosition(TrackR->GetPosition());
        FPreview->setRange(rounded(NumR.Value()));
        FLight->SetRange(NumR.Value() / 100);
        return 2;
    }
    if (sender == TrackL) {
        NumL.setPosition(TrackL->GetPosition());
        FPreview->setLightness(rounded(NumL.Value()));
        return 2;
    }
    if (sender == CmbK) {
        loadLightKindDefaults(TLightKind(CmbK->currentIndex()), true);
        return 1;
    }
    if (sender == FCell1) {
        FPreview->setSourceColor(cellColour(FCell1));
        return 1;
    }
    if (sender == FCell2) {
        FPreview->setAmbientColor(cellColour(FCell2));
        return 1;
    }
    if (sender == ButtonD) {
        // The defaults are the point light's: the kind box follows, so a warm
        // or spot light never ends with a closed cone.
        CmbK->setCurrentIndex(lkPoint);
        loadLightKindDefaults(lkPoint, true);
        return 1;
    }
    return 0;
}

// The memory changes only on OK, and before the base class ends the dialog. A cancelled dialog
// leaves the last accepted values for the repeat.
void TFormLighting4::done(int r) {
    if (r == mrOK) {
        SLightingMemory& m = lightingMemory();
        m.ambient = cellColour(FCell2);
        m.colour = cellColour(FCell1);
        m.lightness = rounded(NumL.Value());
        m.kind = CmbK->currentIndex();
        m.intensity = rounded(NumI.Value());
        m.range = rounded(NumR.Value());
        m.z = rounded(NumD.Value());
        m.posx = float(double(NumX.Position()) * 2 - 0.5);
        m.posy = float(double(NumY.Position()) * 2 - 0.5);
        if (directional()) {
            m.tilt = rounded(NumP.Value());
            // Kept with the sign of the light's angle, so getLastLightingParams needs no minus:
            // heading 30 is stored as -30 and comes back as theta of about -0.524, the same as
            // UpdateParam gives.
            m.heading = rounded(-NumH.Value());
            m.spread = rounded(NumF.Value());
        } else {
            m.tilt = m.heading = m.spread = 0;
        }
        m.preview = CheckBoxPreview->isChecked();
    }
    TFormFilter::done(r);
}

// Writes data, data0 and data1 of record and leaves its other fields to the caller. The record
// points at light afterwards, so light must live as long as the record is used.
bool getLastLightingParams(sFltObjComplex& record, SFltLight& light) {
    const SLightingMemory& m = lightingMemory();
    initFltLight(light);
    record.data = &light;
    record.data0.all = int32_t(m.ambient);
    record.data1.all = m.lightness;
    light.kind = m.kind;
    light.power = m.intensity;
    light.color.all = m.colour;
    light.range = m.range;
    light.posx = m.posx;
    light.posy = m.posy;
    light.posz = m.z;
    if (m.kind != lkPoint) {
        light.phi = float(kPi / 180 * m.tilt);
        light.theta = float(kPi / 180 * m.heading);
        light.wide = m.spread;
    }
    return true;
}

// Nothing is written to record or light unless the result is OK. A showModal that is set replaces
// exec and must return mrOK to accept.
bool executeLightingDialog(sFltObjComplex& record, SFltLight& light, CFlt4Core& core, QWidget* owner,
                           const TFltShowModal& showModal) {
    TFormLighting4 form(owner);
    // The form lives on the stack, so Qt must not delete it when it closes.
    form.setAttribute(Qt::WA_DeleteOnClose, false);
    if (!form.Attach(&core)) return false;
    const int32_t result =
        showModal ? showModal(form) : (form.exec() == QDialog::Accepted ? mrOK : mrCancelResult);
    // Runs for OK and cancel alike, before the result is looked at; applying the accepted light is
    // left to the caller.
    core.Revert();
    if (result != mrOK) return false;
    record = form.FCurParam;
    light = form.FCurData;
    // The copied record still points at the form's own light, which is gone once this function
    // returns.
    record.data = &light;
    return true;
}
