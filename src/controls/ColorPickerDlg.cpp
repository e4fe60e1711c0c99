/*
 * Runs the colour dialog, in which a picker, a preview cell, nine number fields and a hexadecimal
 * field show one colour. Each of them reports a change to ColorChange with a sender; that method
 * brings the others into line while FColorUpdate turns away the notifications this causes. Field
 * edits are converted by the current picker's TColorManager, then passed on to the cell. The
 * picker object can be replaced while the dialog is open, so it and its manager are reached
 * through FColorPicker each time. colorPickerDialog is the entry point that builds the form and
 * returns the result.
 */
#include "controls/ColorPickerDlg.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpressionValidator>
#include <algorithm>

#include <charconv>
#include <cmath>
#include <cstdio>
#include <string>

#include "controls/ColPicks.h"
#include "controls/ColorCells.h"
#include "controls/NumEdit.h"
#include "image/Numeric.h"

namespace {

constexpr const char* kCaption = "カラーピッカー";
// The order is shared with the kinds table in ComboBoxKChange and with FColorSpaces; all three are
// indexed by the combo box position.
constexpr const char* kKindItems[3] = {"エリアとスライダ", "色相環とエリア", "色相環とスライダ"};
constexpr double RAD_TO_DEG = 57.29577951308232, DEG_TO_RAD = 0.017453292519943295;

// One slot for the whole program, created at first use. While it holds a callable,
// colorPickerDialog calls that instead of running the form.
TColorPickerAnswer& answerSlot() {
    static TColorPickerAnswer slot;
    return slot;
}

QString u8(const char* s) {
    return QString::fromUtf8(s);
}

// Where each space's radio, label and edit sit, and the label's text.
struct TFieldPlace {
    int32_t x, y, labelX, editX, editY;
    const char* label;
};
// Indexed by TColorPickerSpace, so the rows must keep the enum's order. The letter after each & is
// the label's shortcut and moves the focus to the buddy edit; the HSL row uses U and A because H
// and S are taken.
constexpr TFieldPlace kPlaces[COLOR_PICKER_SPACES] = {
    {312, 202, 330, 344, 200, "&R"},    {312, 226, 330, 344, 224, "&G"},    {312, 250, 330, 344, 248, "&B"},
    {312, 118, 330, 344, 116, "&H"},    {312, 142, 330, 344, 140, "&S"},    {312, 166, 330, 344, 164, "&V"},
    {392, 118, 410, 440, 116, "H(&U)"}, {392, 142, 410, 440, 140, "S(&A)"}, {392, 166, 410, 440, 166, "&L"},
};

// Values outside a byte are clamped, so the result has exactly two digits: 10 gives 0A and 300
// gives FF.
std::string twoHex(int64_t v) {
    char buf[8];
    std::snprintf(buf, sizeof buf, "%2.2X", unsigned(std::clamp<int64_t>(v, 0, 255)));
    return buf;
}

} // namespace

// The previous answer is saved before the slot is overwritten and comes back in the destructor, so
// nested scopes work as long as they end in reverse order.
TScopedColorPickerAnswer::TScopedColorPickerAnswer(TColorPickerAnswer answer) : FPrevious(answerSlot()) {
    answerSlot() = std::move(answer);
}

TScopedColorPickerAnswer::~TScopedColorPickerAnswer() {
    answerSlot() = std::move(FPrevious);
}

TColorPickerForm::TColorPickerForm(QWidget* owner) : TDialogBaseForm(owner) {
    setWindowTitle(u8(kCaption));
    setFixedSize(488, 300);

    FColorPicker = new TColorPicker(this);
    FColorPicker->setGeometry(11, 5, 284, 266);
    FColorPicker->OnChange = [this](TCustomColorPicker&) { pickerChanged(); };

    FColorCell = new TPickerColorCell(this);
    FColorCell->setDrawInitialColor(true);
    FColorCell->setCallPickerDialog(false);
    FColorCell->setGeometry(312, 8, 56, 56);
    FColorCell->OnChange = [this](TCustomColorCell&) { ColorChange(sCell); };
    FColorCell->OnMouseDown = [this](TCustomColorCell&, QPoint p) { previewMouseDown(p); };

    auto* labelK = new QLabel(u8("種類(&K)"), this);
    labelK->move(312, 84);
    ComboBoxK = new QComboBox(this);
    ComboBoxK->setGeometry(352, 80, 120, 20);
    for (const char* item : kKindItems) ComboBoxK->addItem(u8(item));
    ComboBoxK->setCurrentIndex(0);
    labelK->setBuddy(ComboBoxK);
    // activated, like clicked on the buttons below, fires only for user actions; setting the index
    // or a check mark from code does not call these handlers.
    QObject::connect(ComboBoxK, &QComboBox::activated, this, [this](int) { ComboBoxKChange(); });

    auto* group = new QButtonGroup(this);
    // Same order as TColorPickerSpace, as in numOf and kPlaces, because i is used as the space for
    // all of them.
    TNumMngr* models[COLOR_PICKER_SPACES] = {&NumR, &NumG, &NumB, &NumH, &NumS, &NumV, &NumU, &NumA, &NumL};
    for (int32_t i = 0; i < COLOR_PICKER_SPACES; ++i) {
        const TFieldPlace& f = kPlaces[i];
        const auto space = TColorPickerSpace(i);
        TNumMngr& m = *models[i];
        const bool hue = i == cpHSV || i == cpHSL;
        const bool byte = spaceFamily(space) == 0;
        // Value and limits are set before OnChange is attached: a notification at this point would
        // run ColorChange while later edits and EditSharp do not exist yet.
        m.SetValues(0, hue ? -999 : 0, hue ? 999 : byte ? 255 : 100);
        if (hue) m.SetWraps(true, 0, 360);
        m.Amount = 1;
        // The three fields of a family share one sender, since ColorChange reads the whole family
        // again whichever field was edited.
        const TSender sender = byte ? sRGB : spaceFamily(space) == 1 ? sHSV : sHSL;
        m.OnChange = [this, sender](TNumMngr&) { ColorChange(sender); };

        RadioButtons[size_t(i)] = new QRadioButton(this);
        RadioButtons[size_t(i)]->setGeometry(f.x, f.y, 17, 17);
        group->addButton(RadioButtons[size_t(i)], i);
        QObject::connect(RadioButtons[size_t(i)], &QRadioButton::clicked, this,
                         [this, space] { RadioButtonClick(space); });

        auto* edit = new TCustomNumEdit(this);
        edit->setGeometry(f.editX, f.editY, 32, 20);
        edit->setAlignmentEx(taRightJustify);
        edit->setFormatString("%1.0f");
        edit->setAssociate(&m);
        Edits[size_t(i)] = edit;
        auto* label = new QLabel(u8(f.label), this);
        label->move(f.labelX, f.y + 2);
        label->setBuddy(edit);
    }
    RadioButtons[cpHSV]->setChecked(true);

    auto* labelSharp = new QLabel("#", this);
    labelSharp->move(316, 276);
    EditSharp = new QLineEdit("000000", this);
    // Wide enough for six digits in the dialog's font: a narrower field
    // scrolls the first digit out of sight.
    const int sharpWidth =
        std::max(46, EditSharp->fontMetrics().horizontalAdvance(QStringLiteral("DDDDDD")) + 12);
    EditSharp->setGeometry(330, 274, sharpWidth, 20);
    EditSharp->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    EditSharp->setMaxLength(6);
    // Only hexadecimal digits get in, typed or pasted: anything else leaves
    // the text as it was.
    EditSharp->setValidator(
        new QRegularExpressionValidator(QRegularExpression("[0-9A-Fa-f]{0,6}"), EditSharp));
    QObject::connect(EditSharp, &QLineEdit::textChanged, this, [this] { ColorChange(sSharp); });

    CheckBoxC = new QCheckBox(u8("スライダの色を変える(&D)"), this);
    CheckBoxC->setGeometry(16, 276, 153, 20);
    CheckBoxC->setChecked(true);
    QObject::connect(CheckBoxC, &QCheckBox::clicked, this, [this] { CheckBoxCClick(); });

    setTabOrder(ComboBoxK, Edits[cpHSV]);
    ButtonOK->raise();
    ButtonCancel->raise();
}

// The models are members and die when this destructor's body ends, whereas the child widgets live
// until the base class deletes them. The links and callbacks between them are therefore cut here,
// while both sides still exist.
TColorPickerForm::~TColorPickerForm() {
    // The edits leave their models before the models go.
    for (TCustomNumEdit* e : Edits) e->setAssociate(nullptr);
    for (TNumMngr* m : {&NumR, &NumG, &NumB, &NumH, &NumS, &NumV, &NumU, &NumA, &NumL}) m->OnChange = nullptr;
    FColorCell->OnChange = nullptr;
    FColorPicker->OnChange = nullptr;
}

void TColorPickerForm::resizeEvent(QResizeEvent* e) {
    TDialogBaseForm::resizeEvent(e);
    // Placed after the base handler has run, so that these positions are the ones that remain.
    ButtonOK->move(384, 8);
    ButtonCancel->move(384, 40);
}

TNumMngr& TColorPickerForm::numOf(TColorPickerSpace s) {
    TNumMngr* models[COLOR_PICKER_SPACES] = {&NumR, &NumG, &NumB, &NumH, &NumS, &NumV, &NumU, &NumA, &NumL};
    return *models[s];
}

void TColorPickerForm::SetInitialColor(const TColorPickerValue& v) {
    FColorCell->SetInitialColor(v);
}

void TColorPickerForm::SetColor(const TColorPickerValue& v) {
    // The number fields are not written here; they are filled by showFromValue, which runs only
    // when a change of the cell or the picker reaches ColorChange.
    FColorCell->SetSelectColor(v);
    FColorPicker->SetColor(v);
}

TColorPickerValue TColorPickerForm::GetColor() const {
    // The components come from the cell but the space from the picker, because RadioButtonClick
    // changes the space in the picker alone and the cell may still hold an older one.
    TColorPickerValue v = FColorCell->GetSelectColor();
    v.space = FColorPicker->ColorSpace();
    return v;
}

void TColorPickerForm::ComboBoxKChange() {
    const int32_t index = ComboBoxK->currentIndex();
    // Maps the combo box position to the picker kind; kind 1 is not offered here. Position 1, for
    // example, asks for kind 2 with the space remembered in FColorSpaces[1].
    static constexpr int32_t kinds[3] = {0, 2, 3};
    if (index < 0 || index > 2) return;
    if (!replaceColorPicker(FColorPicker, kinds[index], FColorSpaces[size_t(index)])) return;
    // The new picker does not have this form's handler, so without this line its changes would not
    // reach the fields or the cell.
    FColorPicker->OnChange = [this](TCustomColorPicker&) { pickerChanged(); };
    const TColorPickerSpaces spaces = FColorPicker->GetSpaces();
    for (int32_t i = 0; i < COLOR_PICKER_SPACES; ++i)
        RadioButtons[size_t(i)]->setEnabled(spaces & spaceBit(TColorPickerSpace(i)));
    // The picker is asked for its space rather than the table, so the marked button shows what is
    // really in use.
    RadioButtons[FColorPicker->ColorSpace()]->setChecked(true);
    CheckBoxC->setEnabled(kinds[index] != 2);
    update();
}

void TColorPickerForm::RadioButtonClick(TColorPickerSpace space) {
    const int32_t index = ComboBoxK->currentIndex();
    if (!FColorPicker || !(FColorPicker->GetSpaces() & spaceBit(space)) || index < 0 || index > 2) return;
    // Remembered for each kind separately, so that returning to a kind asks for the space last
    // chosen there.
    FColorSpaces[size_t(index)] = space;
    FColorPicker->SetColorSpace(space);
}

void TColorPickerForm::CheckBoxCClick() {
    FColorPicker->SetSliderColorChange(CheckBoxC->isChecked());
}

void TColorPickerForm::previewMouseDown(QPoint p) {
    // Only the part showing the initial colour reacts; pressing it puts that colour back into the
    // picker. The comparison also sees a difference in the space alone.
    if (FColorCell->GetPartFromPoint(p) != pccInitialColor) return;
    const TColorPickerValue initial = FColorCell->GetInitialColor();
    if (comparePickerValues(FColorPicker->GetColor(), initial) != 0) FColorPicker->SetColor(initial);
}

void TColorPickerForm::pickerChanged() {
    ColorChange(sPicker);
}

void TColorPickerForm::showFromValue(const TColorPickerValue& v) {
    const int32_t hue = hueDegrees(v.hsv.h);
    const TColor32 c = pickerColorToColor32(v, 255);
    NumR.setValue(c.R);
    NumG.setValue(c.G);
    NumB.setValue(c.B);
    NumH.setValue(float(hue));
    NumS.setValue(v.hsv.s * 100);
    NumV.setValue(v.hsv.v * 100);
    NumU.setValue(float(hue));
    NumA.setValue(v.hsl.s * 100);
    NumL.setValue(v.hsl.l * 100);
    EditSharp->setText(QString::fromStdString(twoHex(c.R) + twoHex(c.G) + twoHex(c.B)));
}

// The flags let a caller leave out the family being edited, so that the numbers just entered are
// not replaced by converted ones. Hue is left to the caller.
void TColorPickerForm::showHsvHslFromManager(bool hsv, bool hsl) {
    const TColorManager& c = FColorPicker->Manager();
    if (hsv) {
        NumS.setValue(c.GetHSV().s * 100);
        NumV.setValue(c.GetHSV().v * 100);
    }
    if (hsl) {
        NumA.setValue(c.GetHSL().s * 100);
        NumL.setValue(c.GetHSL().l * 100);
    }
}

void TColorPickerForm::writeSharpFromFields() {
    // Trunc drops a fraction in the field: 127.5 is written as 7F.
    EditSharp->setText(QString::fromStdString(twoHex(Trunc(NumR.Value())) + twoHex(Trunc(NumG.Value())) +
                                              twoHex(Trunc(NumB.Value()))));
}

void TColorPickerForm::ColorChange(TSender sender) {
    // Writing a field, the cell or the picker below can call this method again; those inner calls
    // end here, so only the outermost change is carried out.
    if (FColorUpdate) return;
    FColorUpdate = true;
    // Clears the flag on every way out, an exception included; a flag left set would make the
    // dialog ignore all later edits.
    struct Clear {
        bool& flag;
        ~Clear() { flag = false; }
    } clear{FColorUpdate};

    TColorManager& c = FColorPicker->Manager();
    auto rgbFields = [&] {
        NumR.setValue(c.GetRGB().r * 255);
        NumG.setValue(c.GetRGB().g * 255);
        NumB.setValue(c.GetRGB().b * 255);
    };
    // For changes made in RGB: the hue is taken from the conversion, so entering a grey sets both
    // hue fields to 0.
    auto fromRgb = [&] {
        NumH.setValue(float(c.GetHSV().h * RAD_TO_DEG));
        NumU.setValue(NumH.Value());
        showHsvHslFromManager(true, true);
        writeSharpFromFields();
    };
    switch (sender) {
    case sCell:
        // The picker is written only if it differs, in its space too, from the cell; the sPicker
        // case does the same the other way round.
        if (comparePickerValues(FColorCell->GetSelectColor(), FColorPicker->GetColor()) != 0)
            FColorPicker->SetColor(FColorCell->GetSelectColor());
        showFromValue(FColorCell->GetSelectColor());
        break;
    case sPicker:
        if (comparePickerValues(FColorPicker->GetColor(), FColorCell->GetSelectColor()) != 0)
            FColorCell->SetSelectColor(FColorPicker->GetColor());
        showFromValue(FColorPicker->GetColor());
        break;
    case sHSV:
        // Fields hold degrees and percent, the manager radians and fractions: 180, 50, 100 becomes
        // pi, 0.5, 1.
        c.SetHSV({float(NumH.Value() * DEG_TO_RAD), NumS.Value() / 100, NumV.Value() / 100});
        NumU.setValue(NumH.Value());
        showHsvHslFromManager(false, true);
        rgbFields();
        writeSharpFromFields();
        break;
    case sHSL:
        c.SetHSL({float(NumU.Value() * DEG_TO_RAD), NumA.Value() / 100, NumL.Value() / 100});
        NumH.setValue(NumU.Value());
        showHsvHslFromManager(true, false);
        rgbFields();
        writeSharpFromFields();
        break;
    case sRGB:
        c.SetRGB({NumR.Value() / 255, NumG.Value() / 255, NumB.Value() / 255});
        fromRgb();
        break;
    case sSharp: {
        // The validator lets only hexadecimal digits in, so every pair reads.
        std::string text = EditSharp->text().toStdString();
        // Short text is read as if zeros stood in front, so FF while typing means 0000FF, a pure
        // blue, and an empty field means black.
        if (text.size() < 6) text.insert(0, 6 - text.size(), '0');
        TNumMngr* fields[3] = {&NumR, &NumG, &NumB};
        for (int32_t i = 0; i < 3; ++i) {
            unsigned v = 0;
            const char* at = text.data() + 2 * i;
            if (std::from_chars(at, at + 2, v, 16).ec != std::errc()) break;
            fields[i]->setValue(float(v));
        }
        c.SetRGB({NumR.Value() / 255, NumG.Value() / 255, NumB.Value() / 255});
        // The steps of fromRgb without writeSharpFromFields: rewriting the text here would pad it
        // to six digits while the user is still typing.
        NumH.setValue(float(c.GetHSV().h * RAD_TO_DEG));
        NumU.setValue(NumH.Value());
        showHsvHslFromManager(true, true);
        break;
    }
    }
    // Field edits went straight to the manager, so the picker's picture must be rebuilt and the
    // cell given the new colour. For the other two senders the switch has already matched cell and
    // picker.
    if (sender != sCell && sender != sPicker) {
        FColorPicker->UpdateImage();
        FColorCell->SetSelectColor(FColorPicker->GetColor());
    }
    FColorPicker->update();
}

// value serves as both the initial and the selected colour, and is written only when the result is
// mrOK; any other result leaves it untouched and returns false.
bool colorPickerDialog(TColorPickerValue& value, QWidget* owner) {
    TColorPickerForm form(owner);
    form.SetInitialColor(value);
    form.SetColor(value);
    const int32_t result = answerSlot() ? answerSlot()(form) : form.exec();
    if (result != mrOK) return false;
    value = form.GetColor();
    return true;
}
