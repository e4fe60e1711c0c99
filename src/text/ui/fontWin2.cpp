/*
 * Builds the window that sets the font, size, spacing, style, alignment and colour of the text
 * being edited. Each control's handler reads the new value, hands it to the text editor of the
 * current document window and asks for a redraw; without an editor no text changes. setFonwWinInfo
 * works the other way and fills the controls from a description of the text, with FUpdateInfo set
 * meanwhile. The constructor reads the remembered settings from the application profile, and
 * saveSettings writes them back when the window closes.
 */
#include "text/ui/fontWin2.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QImage>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <cmath>
#include <set>

#include "controls/ColorCells.h"
#include "controls/ColorMngr.h"
#include "controls/ItemPicker.h"
#include "document/Paper.h"
#include "image/Numeric.h"
#include "settings/appPrf.h"
#include "text/FontContext.h"
#include "text/fontUty2.h"
#include "view/DrawWin.h"

TCustomNumEdit* makeFontNumEdit(QWidget* parent, TNumMngr& model, int x, int y, int maxLength);
void freeFontNumEdit(TCustomNumEdit* e);

namespace {

QString u8s(const char* s) {
    return QString::fromUtf8(s);
}

// The style buttons' pictures, drawn here: a letter, or lines for the
// alignments.
QImage buttonImage(char kind) {
    QImage img(16, 16, QImage::Format_ARGB32);
    // A new QImage holds undefined pixels, so it is cleared before the picture is drawn.
    img.fill(Qt::transparent);
    QPainter p(&img);
    p.setPen(QPen(Qt::black, 1));
    switch (kind) {
    case 'B':
    case 'I': {
        QFont f(u8s("DejaVu Sans"));
        f.setPixelSize(13);
        f.setBold(kind == 'B');
        f.setItalic(kind == 'I');
        p.setFont(f);
        p.drawText(QRect(0, 0, 16, 16), Qt::AlignCenter, QString(QChar(kind)));
        break;
    }
    case 'V':
        p.drawLine(8, 2, 8, 13);
        p.drawLine(5, 10, 8, 13);
        p.drawLine(11, 10, 8, 13);
        break;
    default: {
        const int widths[4] = {12, 8, 12, 6};
        for (int i = 0; i < 4; ++i) {
            const int w = widths[i];
            const int x = kind == 'L' ? 2 : kind == 'C' ? 8 - w / 2 : 14 - w;
            p.drawLine(x, 3 + i * 3, x + w - 1, 3 + i * 3);
        }
    }
    }
    return img;
}

} // namespace

// The order matters: the controls come first, then the remembered values, and the change handlers
// after those, so that filling in the values does not pass for input by the user.
TFontWindow2::TFontWindow2(QWidget* parent) : QDialog(parent) {
    setWindowTitle(u8s("文字入力"));
    // CustomizeWindowHint with just the title hint leaves out the close button, so editing is
    // ended through the buttons or Escape.
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowStaysOnTopHint);
    setFixedSize(312, 146);
    QFont ui(u8s("Tahoma"));
    ui.setPixelSize(11);
    setFont(ui);

    auto label = [this](const char* text, int x, int y) {
        auto* l = new QLabel(u8s(text), this);
        l->move(x, y);
        return l;
    };
    QLabel* labelF = label("フォント", 19, 11);
    cmbBoxFaceName = new QComboBox(this);
    cmbBoxFaceName->setGeometry(72, 8, 222, 22);
    labelF->setBuddy(cmbBoxFaceName);
    cmbBoxCharSet = new QComboBox(this);
    // Hidden but in use: it holds the character sets of the chosen face, and cmbBoxCharSetChange
    // reads the current one from it.
    cmbBoxCharSet->hide();

    auto numEdit = [this](TNumMngr& m, int x, int y, int maxLength = 0) {
        return makeFontNumEdit(this, m, x, y, maxLength);
    };
    label("サイズ", 19, 40);
    label("pt", 138, 40);
    NumMngrSize.SetValues(1, 1, 999);
    NumMngrSize.setValueDefault(1);
    NumMngrSize.UseCenter = true;
    NumMngrSize.setValueCenter(100);
    NumMngrSize.SetWraps(false, 0, 999);
    NumSize = numEdit(NumMngrSize, 72, 38, 16);
    label("字間", 164, 42);
    label("px", 282, 42);
    NumMngrKerning.SetValues(0, -100, 100);
    NumMngrKerning.UseCenter = true;
    NumMngrKerning.setValueCenter(0);
    NumMngrKerning.SetWraps(false, -100, 100);
    NumKerning = numEdit(NumMngrKerning, 216, 40);
    label("行間", 19, 66);
    label("px", 138, 69);
    NumMngrLeading.SetValues(0, -200, 500);
    NumMngrLeading.UseCenter = true;
    NumMngrLeading.setValueCenter(0);
    NumMngrLeading.SetWraps(false, -500, 100);
    NumLeading = numEdit(NumMngrLeading, 72, 64);

    auto button = [this](const char* hint, char kind, int x, int group, bool allUp) {
        auto* b = new TQsImageButton(this);
        b->setGeometry(x, 90, 20, 20);
        b->setToolTip(u8s(hint));
        b->SetImage(buttonImage(kind));
        b->SetGroupIndex(group);
        b->SetAllowAllUp(allUp);
        b->OnClick = [this, b](TItemPicker&) { StyleClick(b); };
        b->OnDblClick = [this, b](TItemPicker&) { StyleDblClick(b); };
        return b;
    };
    // Bold, italic and vertical each have a group of their own and may be up, so they work as
    // separate switches. The alignments share group 4, where one stays down.
    FBtnBold = button("太字", 'B', 19, 1, true);
    FBtnItalic = button("斜体", 'I', 45, 2, true);
    FBtnVert = button("縦書き", 'V', 71, 3, true);
    FBtnAlignLeft = button("左揃え", 'L', 112, 4, false);
    FBtnAlignCenter = button("中央揃え", 'C', 138, 4, false);
    FBtnAlignRight = button("右揃え", 'R', 164, 4, false);
    FBtnAlignLeft->SetDown(true);

    ButtonOK = new QPushButton(u8s("OK"), this);
    ButtonOK->setGeometry(112, 118, 88, 20);
    ButtonOK->setDefault(true);
    ButtonCancel = new QPushButton(u8s("キャンセル"), this);
    ButtonCancel->setGeometry(206, 118, 88, 20);
    // The window does not close itself: whoever sets OnEndEdit finishes the editing, with true to
    // keep the text and false to cancel.
    connect(ButtonOK, &QPushButton::clicked, this, [this] {
        if (OnEndEdit) OnEndEdit(true);
    });
    connect(ButtonCancel, &QPushButton::clicked, this, [this] {
        if (OnEndEdit) OnEndEdit(false);
    });

    // Kept for the stored layout; they change nothing.
    chkBoxUnderline = new QCheckBox(u8s("下線(&U)"), this);
    chkBoxStrikeLine = new QCheckBox(u8s("取消線(&S)"), this);
    chkBoxAntiAlias = new QCheckBox(u8s("アンチエイリアス(&A)"), this);
    chkBoxBorder = new QCheckBox(u8s("縁取り(&?)"), this);
    chkBoxOutLine = new QCheckBox(u8s("袋文字(&?)"), this);
    for (QCheckBox* c : {chkBoxUnderline, chkBoxStrikeLine, chkBoxAntiAlias, chkBoxBorder, chkBoxOutLine})
        c->hide();

    // The remembered values; a face no longer installed gives the fallback.
    const CAppProfile& prf = appProfile();
    // Each coordinate is taken only when positive, so a zero or negative one leaves the window at
    // its default place on that axis.
    if (prf.fontDlgPos.x > 0) move(prf.fontDlgPos.x, y());
    if (prf.fontDlgPos.y > 0) move(x(), prf.fontDlgPos.y);
    FCharSet = uint8_t(prf.fontCharset < 0 ? CHARSET_DEFAULT : prf.fontCharset);
    // Face and character set fall back together, since the stored set was chosen for the face that
    // is missing.
    if (!prf.fontFace.empty() && fontContext::faceExists(prf.fontFace, FCharSet)) {
        FFaceName = prf.fontFace;
    } else {
        FFaceName = FALLBACK_FACE;
        FCharSet = CHARSET_DEFAULT;
    }
    // Brings a stored size into the range of the size field: 0 becomes 1 and 1200 becomes 999.
    FPointNum = std::clamp(prf.fontPoint, 1, 999);
    FSpacing = prf.fontSpacing;
    FLeading = prf.fontLeading;
    NumMngrSize.setValue(float(FPointNum));
    NumMngrKerning.setValue(float(FSpacing));
    NumMngrLeading.setValue(float(FLeading));
    FBtnBold->SetDown(prf.fontBold);
    FBtnItalic->SetDown(prf.fontItalic);

    NumMngrSize.OnChange = [this](TNumMngr&) { NumMngrSizeChange(); };
    NumMngrKerning.OnChange = [this](TNumMngr&) { NumMngrKerningChange(); };
    NumMngrLeading.OnChange = [this](TNumMngr&) { NumMngrLeadingChange(); };

    // Needs FBtnVert, which decides the faces listed, and runs before the signals are connected.
    fillFaceList();
    connect(cmbBoxFaceName, &QComboBox::currentIndexChanged, this, [this](int) { cmbBoxFaceNameChange(); });
    connect(cmbBoxCharSet, &QComboBox::currentIndexChanged, this, [this](int) { cmbBoxCharSetChange(); });
    // MatchFixedString ignores case, so a stored name that differs just in capitals is still
    // found.
    int at = cmbBoxFaceName->findText(QString::fromStdString(FFaceName), Qt::MatchFixedString);
    // The fallback name may be installed under the face the system maps it to.
    if (at < 0) at = cmbBoxFaceName->findText(QString::fromStdString(fontContext::resolvedFamily(FFaceName)));
    {
        // Blocked here and followed by a direct call, so the face handler runs exactly once, even
        // when the index was already at this value.
        const QSignalBlocker block(cmbBoxFaceName);
        cmbBoxFaceName->setCurrentIndex(at);
    }
    cmbBoxFaceNameChange();

    FColorCell = new TPickerColorCell(this);
    FColorCell->setGeometry(216, 66, 44, 44);
    FColorCell->setDrawInitialColor(false);
    FColorCell->OnChange = [this](TCustomColorCell&) { ColorChange(); };
}

// The handlers go first, so that nothing released below can call back into a window being
// destroyed. The edits are freed by hand because Qt would delete them in the base class
// destructor, which runs after the member models are gone.
TFontWindow2::~TFontWindow2() {
    NumMngrSize.OnChange = NumMngrKerning.OnChange = NumMngrLeading.OnChange = nullptr;
    if (FColorCell) FColorCell->OnChange = nullptr;
    // The edits let go of their models before the models go.
    freeFontNumEdit(NumSize);
    freeFontNumEdit(NumKerning);
    freeFontNumEdit(NumLeading);
}

// Names starting with '@' are the faces for vertical text. With the vertical button down these
// alone are listed, without the sign, so "@Gothic" shows as "Gothic"; otherwise they are left out.
// The set sorts the names and drops duplicates.
void TFontWindow2::fillFaceList() {
    const bool vert = FBtnVert && FBtnVert->GetDown();
    std::set<std::string> names;
    for (const TFontFamilyInfo& f : fontContext::families()) {
        if (!f.scalable || f.name.empty()) continue;
        const bool at = f.name[0] == '@';
        if (vert && at) names.insert(f.name.substr(1));
        if (!vert && !at) names.insert(f.name);
    }
    // Clearing and refilling moves the current index, and each move would otherwise run the face
    // handler.
    const QSignalBlocker block(cmbBoxFaceName);
    cmbBoxFaceName->clear();
    for (const std::string& n : names) cmbBoxFaceName->addItem(QString::fromStdString(n));
}

// The editor is looked up at each call instead of being stored, so a paper or editor replaced
// later is picked up. The window dw must stay alive as long as EditorOf may be called.
void TFontWindow2::setDrawWindow(TDrawWindow* dw) {
    FTargetDW = dw;
    EditorOf = [dw]() -> TFontTextEditor* {
        return dw && dw->paper ? dw->paper->customTextEditor() : nullptr;
    };
}

void TFontWindow2::redraw() {
    if (OnRedraw) OnRedraw();
}

// Collects the character sets of the scalable families with exactly this name and selects the
// lowest. An unknown name leaves the box empty at index -1, which cmbBoxCharSetChange turns into
// CHARSET_DEFAULT.
void TFontWindow2::cmbBoxFaceNameChange() {
    FFaceName = cmbBoxFaceName->currentText().toStdString();
    std::set<uint8_t> sets;
    for (const TFontFamilyInfo& f : fontContext::families())
        if (f.scalable && f.name == FFaceName) sets.insert(f.charSets.begin(), f.charSets.end());
    {
        // Refilling the box must not run its handler for each change; the call below runs it once
        // on the finished list.
        const QSignalBlocker block(cmbBoxCharSet);
        cmbBoxCharSet->clear();
        for (uint8_t cs : sets) cmbBoxCharSet->addItem(QString::fromStdString(charsetName(cs)), int(cs));
        cmbBoxCharSet->setCurrentIndex(sets.empty() ? -1 : 0);
    }
    // Comes before changeFaceName, so that FCharSet already belongs to the new face when the
    // editor receives both.
    cmbBoxCharSetChange();
    if (TFontTextEditor* e = editor()) {
        e->changeFaceName(FFaceName, FCharSet, apply());
        redraw();
    }
}

void TFontWindow2::cmbBoxCharSetChange() {
    FCharSet = cmbBoxCharSet->count() > 0 ? uint8_t(cmbBoxCharSet->currentData().toInt()) : CHARSET_DEFAULT;
    if (TFontTextEditor* e = editor()) {
        e->changeCharset(FCharSet, apply());
        redraw();
    }
}

// The size is remembered even without an editor, so initParam can give it to the next text.
// Fractions are cut off: 12.7 becomes 12.
void TFontWindow2::NumMngrSizeChange() {
    FPointNum = int32_t(std::trunc(NumMngrSize.Value()));
    if (TFontTextEditor* e = editor()) {
        e->changeFontSize(FPointNum, apply());
        redraw();
    }
}

void TFontWindow2::NumMngrKerningChange() {
    TFontTextEditor* e = editor();
    if (!e) return;
    // Truncation goes towards zero, so -2.7 becomes -2.
    FSpacing = int32_t(std::trunc(NumMngrKerning.Value()));
    e->changeKerning(FSpacing, apply());
    redraw();
}

void TFontWindow2::NumMngrLeadingChange() {
    TFontTextEditor* e = editor();
    if (!e) return;
    FLeading = int32_t(std::trunc(NumMngrLeading.Value()));
    e->changeLeading(FLeading, apply());
    redraw();
}

void TFontWindow2::ColorChange() {
    TFontTextEditor* e = editor();
    if (!e || !FColorCell) return;
    const TColorPickerValue v = FColorCell->GetSelectColor();
    // The cell gives components from 0 to 1 and the editor takes 0 to 255: 0.2 becomes 51.
    e->changeColor(int32_t(Round(double(v.rgb.r) * 255)), int32_t(Round(double(v.rgb.g) * 255)),
                   int32_t(Round(double(v.rgb.b) * 255)), apply());
    redraw();
}

// The button already shows its new state here, and GetDown is what the text receives.
void TFontWindow2::StyleClick(TQsImageButton* b) {
    TFontTextEditor* e = editor();
    if (!e) return;
    if (b == FBtnBold) {
        e->changeBold(b->GetDown(), apply());
    } else if (b == FBtnItalic) {
        e->changeItalic(b->GetDown(), apply());
    } else if (b == FBtnVert) {
        e->changeVert(b->GetDown(), apply());
        // Told after the text has changed direction, with the new direction as its argument.
        if (OnCloseIme) OnCloseIme(b->GetDown());
    } else if (b == FBtnAlignLeft || b == FBtnAlignCenter || b == FBtnAlignRight) {
        e->changeAlign(b == FBtnAlignLeft ? taLeft : b == FBtnAlignCenter ? taCenter : taRight, apply());
    }
    redraw();
}

// A double click switches the button once more and applies it like a click, so fast clicking keeps
// toggling. The alignments are left out, as pressing one again changes nothing.
void TFontWindow2::StyleDblClick(TQsImageButton* b) {
    if (b != FBtnBold && b != FBtnItalic && b != FBtnVert) return;
    b->SetDown(!b->GetDown());
    StyleClick(b);
}

// Gives the window's current settings to the editor, with true in place of apply(). Direction and
// alignment are not sent.
void TFontWindow2::initParam() {
    TFontTextEditor* e = editor();
    if (!e) return;
    e->changeFaceName(FFaceName, FCharSet, true);
    e->changeFontSize(FPointNum, true);
    e->changeKerning(FSpacing, true);
    e->changeLeading(FLeading, true);
    e->changeItalic(FBtnItalic->GetDown(), true);
    e->changeBold(FBtnBold->GetDown(), true);
    const TColorPickerValue v = FColorCell->GetSelectColor();
    e->changeColor(int32_t(Round(double(v.rgb.r) * 255)), int32_t(Round(double(v.rgb.g) * 255)),
                   int32_t(Round(double(v.rgb.b) * 255)), true);
}

void TFontWindow2::setFonwWinInfo(const SFontWinInfo& info) {
    // Changing the controls below can run their handlers, so the flag has to be up before the
    // first change and stay up until the last.
    FUpdateInfo = true;
    if (info.faceName.empty()) {
        cmbBoxFaceName->setCurrentIndex(-1);
    } else {
        // A face that is not in the list leaves the box as it was. An empty name above deselects
        // instead, which also empties FFaceName through the face handler.
        const int at = cmbBoxFaceName->findText(QString::fromStdString(info.faceName), Qt::MatchFixedString);
        if (at >= 0 && at != cmbBoxFaceName->currentIndex()) cmbBoxFaceName->setCurrentIndex(at);
    }
    // Controls that already show the right value are left untouched, which avoids needless change
    // calls.
    if (NumMngrSize.Value() != float(info.pointNum)) NumMngrSize.setValue(float(info.pointNum));
    if (NumMngrKerning.Value() != float(info.kerning)) NumMngrKerning.setValue(float(info.kerning));
    if (NumMngrLeading.Value() != float(info.leading)) NumMngrLeading.setValue(float(info.leading));
    if (FBtnItalic->GetDown() != info.italic) FBtnItalic->SetDown(info.italic);
    if (FBtnBold->GetDown() != info.bold) FBtnBold->SetDown(info.bold);
    if (FBtnVert->GetDown() != info.vert) FBtnVert->SetDown(info.vert);
    (info.align == taCenter  ? FBtnAlignCenter
     : info.align == taRight ? FBtnAlignRight
                             : FBtnAlignLeft)
        ->SetDown(true);
    // The reverse of the scaling in ColorChange: 51 becomes 0.2 and 255 becomes 1.
    setColor(
        rgbToPickerColor(TRGBSingle{info.color.R / 255.0f, info.color.G / 255.0f, info.color.B / 255.0f}));
    FUpdateInfo = false;
}

void TFontWindow2::setColor(const TColorPickerValue& v) {
    FColorCell->SetSelectColor(v);
}

// Writes the fields the constructor reads back, and the window size besides. Direction, alignment
// and colour are not remembered.
void TFontWindow2::saveSettings() const {
    CAppProfile& prf = appProfile();
    prf.fontDlgPos = {x(), y()};
    prf.fontDlgSize = {width(), height()};
    prf.fontFace = FFaceName;
    prf.fontPoint = FPointNum;
    prf.fontSpacing = FSpacing;
    prf.fontLeading = FLeading;
    prf.fontCharset = FCharSet;
    prf.fontBold = FBtnBold->GetDown();
    prf.fontItalic = FBtnItalic->GetDown();
}

void TFontWindow2::reject() {
    // Hidden alone, the window would leave the text open for editing with no
    // way back to its buttons: Escape ends the editing as the cancel button
    // does, and the document window closes the window with it.
    if (OnEndEdit) {
        // Clicking the button runs its connected handler, which calls OnEndEdit(false). Without
        // OnEndEdit the dialog is simply rejected.
        ButtonCancel->click();
        return;
    }
    QDialog::reject();
}

void TFontWindow2::closeEvent(QCloseEvent* e) {
    // Saved first, because QDialog::closeEvent calls reject() on a visible dialog, and the
    // override above then ends the editing.
    saveSettings();
    QDialog::closeEvent(e);
}

void TFontWindow2::mousePressEvent(QMouseEvent* e) {
    // A click on the bare window takes the focus away from the number field or box that had it.
    setFocus();
    QDialog::mousePressEvent(e);
}
