/*
 * Shows the print preview, where size, position, scale and repeats are set against a small picture
 * of the sheet. FLayout holds the layout in printer dots; the handlers change it, write it back to
 * the fields and call updateWork, which has the callback draw the copies into FWork.
 * BoxPreviewPaint then lays FWork over the sheet in FImage. prepare must succeed before the fields
 * have any effect, and FSizeChanging keeps the form's own writes to the position and size fields
 * from being taken for the user's.
 */
#include "dialogs/DlgPrint.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>

#include <algorithm>

#include "controls/Appearance.h"
#include "controls/NumEdit.h"
#include "dialogs/dlgCommon.h"
#include "image/Color32.h"
#include "platform/qt/PrintService.h"

namespace {

// Side of the square preview. FImage, FWork and the preview widget all have this size, so a mouse
// position is also a pixel position in both bitmaps.
constexpr int32_t kBox = 248;
constexpr int32_t kFormWidth = 580;
// unitOf turns the index of an entry into a unit, so this list and kInfoUnits must keep the order
// pixel or dot, inch, cm, mm.
constexpr const char* kLengthUnits[] = {"dot", "inch", "cm", "mm"};
constexpr const char* kInfoUnits[] = {"pixel", "inch", "cm", "mm"};

// The preview box hands its paint and mouse to the form.
class TPreviewBox : public QWidget {
public:
    TPreviewBox(TFormPrint& form, QWidget* parent) : QWidget(parent), m_form(form) {}

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        m_form.BoxPreviewPaint(p);
    }
    void mousePressEvent(QMouseEvent* e) override {
        // Only the left button starts or ends a drag; the form never hears of the others.
        if (e->button() == Qt::LeftButton) m_form.BoxPreviewMouseDown(pos(e));
    }
    void mouseMoveEvent(QMouseEvent* e) override {
        // A move event reports no single button, so the set of held buttons is tested instead;
        // moves without the left button down are ignored.
        if (e->buttons() & Qt::LeftButton) m_form.BoxPreviewMouseMove(pos(e));
    }
    void mouseReleaseEvent(QMouseEvent* e) override {
        if (e->button() == Qt::LeftButton) m_form.BoxPreviewMouseUp();
    }

private:
    static sPos pos(QMouseEvent* e) {
        const QPoint p = e->position().toPoint();
        return {p.x(), p.y()};
    }
    TFormPrint& m_form;
};

// Selects the entry before any signal is connected to the list, so the first choice runs no
// handler.
QComboBox* unitList(QWidget* parent, const char* const* items, int32_t count, int32_t x, int32_t y, int32_t w,
                    int32_t current) {
    auto* c = new QComboBox(parent);
    for (int32_t i = 0; i < count; ++i) c->addItem(u8(items[i]));
    c->setCurrentIndex(current);
    c->setGeometry(x, y, w, 20);
    return c;
}

// A width of 0 lets the label take the size of its text; labels that are filled later pass a
// width, since their first text is only "-".
QLabel* plainLabel(QWidget* parent, const char* text, int32_t x, int32_t y, int32_t w = 0) {
    auto* l = new QLabel(u8(text), parent);
    if (w > 0)
        l->setGeometry(x, y, w, 16);
    else {
        l->move(x, y);
        l->adjustSize();
    }
    return l;
}

// The edit keeps a link to num, which the destructor of the form has to cut.
TCustomNumEdit* numEdit(QWidget* parent, TNumMngr& num, int32_t x, int32_t y, int32_t w) {
    auto* e = new TCustomNumEdit(parent);
    e->setGeometry(x, y, w, 20);
    e->setAlignmentEx(taRightJustify);
    e->setAssociate(&num);
    return e;
}

// "%1.0f" for pixels and dots, "%1.2f" for physical lengths.
QString infoText(float v, TUnitType unit) {
    return printfText(unit == utpixel ? "%1.0f" : "%1.2f", double(v));
}

} // namespace

TUnitType TFormPrint::unitOf(const QComboBox* list) {
    switch (list->currentIndex()) {
    case 0:
        return utpixel;
    case 1:
        return utinch;
    case 2:
        return utcm;
    // The last entry, mm, also serves an empty selection with index -1.
    default:
        return utmm;
    }
}

// Entry 1 of the scale list is the logical percentage, entry 0 the plain one; fillScale and
// NumSizeChange both ask here, so display and input use the same meaning.
bool TFormPrint::logicalScale() const {
    return CmbScale->currentIndex() == 1;
}

TFormPrint::TFormPrint(QWidget* owner) : TDialogBaseForm(owner) {
    setWindowTitle(u8("印刷プレビュー"));
    resize(kFormWidth, 448);
    ButtonOK->setText(u8("印刷"));
    BtnEnd = new QPushButton(u8("設定終了(&D)"), this);
    // Closes with a result of its own, so the caller can keep the settings without printing.
    connect(BtnEnd, &QPushButton::clicked, this, [this] { done(mrPrintEnd); });

    BoxPreview = new TPreviewBox(*this, this);
    BoxPreview->setGeometry(8, 8, kBox, kBox);
    // Both bitmaps are sized once, before anything can paint: FImage holds the sheet and its
    // surroundings, FWork the drawn copies.
    FImage.SetSize(kBox, kBox);
    FWork.SetSize(kBox, kBox);

    const int32_t X = 264;
    ChkAutoSize = new QCheckBox(u8("自動サイズ調整(&F)"), this);
    ChkAutoSize->setGeometry(X, 8, 150, 18);
    ChkAutoSize->setChecked(true);
    ChkCenter = new QCheckBox(u8("中央に配置(&C)"), this);
    ChkCenter->setGeometry(X, 28, 150, 18);
    ChkCenter->setChecked(true);

    // One line of caption, number and unit list. edit and list are references to the members, so
    // the lambda fills them in; current 3 starts the length rows in mm.
    auto row = [&](const char* caption, int32_t y, TNumMngr& num, TCustomNumEdit*& edit, QComboBox*& list,
                   const char* const* items, int32_t count, int32_t current) {
        // A label with its buddy shows its key underlined, not as "&".
        QLabel* l = plainLabel(this, caption, X, y + 2, 56);
        edit = numEdit(this, num, X + 56, y, 60);
        list = unitList(this, items, count, X + 120, y, 76, current);
        l->setBuddy(edit);
    };
    row("左(&L)", 52, NumX, EdtX, CmbX, kLengthUnits, 4, 3);
    row("上(&O)", 76, NumY, EdtY, CmbY, kLengthUnits, 4, 3);
    row("幅(&W)", 104, NumW, EdtW, CmbW, kLengthUnits, 4, 3);
    row("高さ(&H)", 128, NumH, EdtH, CmbH, kLengthUnits, 4, 3);
    static constexpr const char* kScaleUnits[] = {"%", "論理 %"};
    row("比率(&S)", 152, NumScale, EdtScale, CmbScale, kScaleUnits, 2, 0);
    EdtScale->setFormatString("%1.5g");

    ChkRepeat = new QCheckBox(u8("繰返し(&R)"), this);
    ChkRepeat->setGeometry(X, 180, 150, 18);
    auto repeatRow = [&](const char* caption, int32_t y, TNumMngr& num, TCustomNumEdit*& edit) {
        QLabel* l = plainLabel(this, caption, X + 16, y + 2, 44);
        edit = numEdit(this, num, X + 60, y, 42);
        l->setBuddy(edit);
        edit->setFormatString("%1.0f");
        plainLabel(this, "回", X + 106, y + 2);
        // One to 25 copies in each direction, in whole steps; a count of 0 cannot be entered.
        num.SetValues(1, 1, 25);
        num.Amount = 1;
    };
    repeatRow("横(&Z)", 200, NumRepeatX, EdtRepeatX);
    repeatRow("縦(&V)", 224, NumRepeatY, EdtRepeatY);

    // The information panels below the preview.
    ChkImage = new QCheckBox(u8("画像の情報(&M)"), this);
    ChkImage->setGeometry(8, 262, 200, 18);
    ChkImage->setChecked(true);
    PanelImage = new QWidget(this);
    PanelImage->setGeometry(8, 272, kFormWidth - 16, 48);
    QLabel* imageW = plainLabel(PanelImage, "幅(&I)", 8, 12);
    LblImageW = plainLabel(PanelImage, "-", 48, 12, 70);
    LblImageW->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    CmbImageW = unitList(PanelImage, kInfoUnits, 4, 122, 10, 64, 0);
    imageW->setBuddy(CmbImageW);
    QLabel* imageH = plainLabel(PanelImage, "高さ(&E)", 200, 12);
    LblImageH = plainLabel(PanelImage, "-", 248, 12, 70);
    LblImageH->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    CmbImageH = unitList(PanelImage, kInfoUnits, 4, 322, 10, 64, 0);
    imageH->setBuddy(CmbImageH);
    LblPPI = plainLabel(PanelImage, "dpi", 400, 12, 100);

    ChkPrinter = new QCheckBox(u8("プリンタの情報(&P)"), this);
    ChkPrinter->setGeometry(8, 320, 200, 18);
    ChkPrinter->setChecked(true);
    PanelPrinter = new QWidget(this);
    PanelPrinter->setGeometry(8, 336, kFormWidth - 16, 104);
    plainLabel(PanelPrinter, "プリンタ", 8, 14);
    LblPrinterName = plainLabel(PanelPrinter, "-", 80, 14, 300);
    plainLabel(PanelPrinter, "サイズ", 8, 34);
    LblPaperSize = plainLabel(PanelPrinter, "-", 80, 34, 120);
    LblOrientation = plainLabel(PanelPrinter, "-", 200, 34, 60);
    LblPaperC = plainLabel(PanelPrinter, "-", 270, 34, 60);
    QLabel* paperW = plainLabel(PanelPrinter, "幅(&T)", 8, 56);
    LblPaperW = plainLabel(PanelPrinter, "-", 48, 56, 70);
    LblPaperW->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    CmbPaperW = unitList(PanelPrinter, kLengthUnits, 4, 122, 54, 64, 3);
    paperW->setBuddy(CmbPaperW);
    QLabel* paperH = plainLabel(PanelPrinter, "高さ(&G)", 200, 56);
    LblPaperH = plainLabel(PanelPrinter, "-", 248, 56, 70);
    LblPaperH->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    CmbPaperH = unitList(PanelPrinter, kLengthUnits, 4, 322, 54, 64, 3);
    paperH->setBuddy(CmbPaperH);
    plainLabel(PanelPrinter, "横解像度", 8, 80);
    LblDpiX = plainLabel(PanelPrinter, "-", 80, 80, 80);
    plainLabel(PanelPrinter, "縦解像度", 200, 80);
    LblDpiY = plainLabel(PanelPrinter, "-", 272, 80, 80);
    BtnSetup = new QPushButton(u8("用紙設定(&A)..."), PanelPrinter);
    BtnSetup->setGeometry(kFormWidth - 130, 76, 110, 22);

    // ---- events ----
    connect(ChkImage, &QCheckBox::clicked, this, [this] { ChkInfoClick(); });
    // The check boxes use clicked, which setChecked does not emit. prepare can therefore set them
    // without side effects, and code that does want the effect calls the handler itself, as
    // ChkAutoSizeClick does for ChkCenter.
    connect(ChkPrinter, &QCheckBox::clicked, this, [this] { ChkInfoClick(); });
    connect(ChkRepeat, &QCheckBox::clicked, this, [this] { ChkRepeatClick(); });
    connect(ChkAutoSize, &QCheckBox::clicked, this, [this] { ChkAutoSizeClick(); });
    connect(ChkCenter, &QCheckBox::clicked, this, [this] { ChkCenterClick(); });
    for (QComboBox* c : {CmbImageW, CmbImageH, CmbPaperW, CmbPaperH})
        connect(c, &QComboBox::currentIndexChanged, this, [this] { CmbInfoChange(); });
    // The list is captured by value because c changes with each turn of the loop; the handler
    // compares it with the members to find the group it belongs to.
    for (QComboBox* c : {CmbX, CmbY, CmbW, CmbH, CmbScale})
        connect(c, &QComboBox::currentIndexChanged, this, [this, c] { CmbPositionChange(c); });
    NumX.OnChange = [this](TNumMngr&) { NumPositionChange(); };
    NumY.OnChange = [this](TNumMngr&) { NumPositionChange(); };
    NumW.OnChange = [this](TNumMngr& n) { NumSizeChange(n); };
    NumH.OnChange = [this](TNumMngr& n) { NumSizeChange(n); };
    NumScale.OnChange = [this](TNumMngr& n) { NumSizeChange(n); };
    NumRepeatX.OnChange = [this](TNumMngr&) { NumRepeatChange(); };
    NumRepeatY.OnChange = [this](TNumMngr&) { NumRepeatChange(); };
    connect(BtnSetup, &QPushButton::clicked, this, [this] { BtnSetupClick(); });
    // Called last because it sets the visibility of controls that must all exist by now, and gives
    // the form its final fixed size.
    ChkInfoClick();
    ChkRepeatClick();
}

// The numbers are members and are destroyed before the child edits, so the edits are untied and
// the callbacks into the form removed while both sides still exist.
TFormPrint::~TFormPrint() {
    for (TNumMngr* n : {&NumX, &NumY, &NumW, &NumH, &NumScale, &NumRepeatX, &NumRepeatY})
        n->OnChange = nullptr;
    for (TCustomNumEdit* e : {EdtX, EdtY, EdtW, EdtH, EdtScale, EdtRepeatX, EdtRepeatY})
        e->setAssociate(nullptr);
}

void TFormPrint::resizeEvent(QResizeEvent* e) {
    // The base goes first, since the new place of BtnEnd is read from the buttons it has just laid
    // out.
    TDialogBaseForm::resizeEvent(e);
    // Below OK and Cancel, which the base places at the top right.
    BtnEnd->setGeometry(ButtonOK->x(), ButtonCancel->y() + 32, ButtonOK->width(), ButtonOK->height());
}

bool TFormPrint::prepare(const TPrintValue& value, sSize imageSize, float imagePPI) {
    // Cleared first, so that a failed call leaves the form marked as unprepared and its handlers
    // do nothing to the preview.
    FPrepared = false;
    TPrinterInfo info;
    if (!printService().readPrinterInfo(info)) return false;
    if (!FLayout.prepare(value, imageSize, imagePPI, info)) return false;
    // The layout is already filled from value; while the flag is set, changes of the position and
    // size numbers are not written back to it.
    FSizeChanging = true;
    ChkRepeat->setChecked(value.RepeatX > 1 || value.RepeatY > 1);
    NumRepeatX.setValue(FLayout.RepeatX);
    NumRepeatY.setValue(FLayout.RepeatY);
    ChkAutoSize->setChecked(FLayout.Auto);
    ChkCenter->setChecked(FLayout.Center);
    FSizeChanging = false;
    // Must be set before the calls below, as fillPosition and fillSize return at once without it.
    // layoutPage must also come before updateWork, which places the copies inside FInnerRect.
    FPrepared = true;
    fillInfo();
    layoutPage();
    fillPosition();
    fillSize();
    enableControls();
    ChkRepeatClick();
    updateWork();
    return true;
}

// ---- fields ----

void TFormPrint::setLengthField(TNumMngr& num, TCustomNumEdit* edit, TUnitType unit, const TRangeF& range,
                                float dots, bool horizontal) {
    // Dots are shown whole, physical lengths with up to five significant digits: 210.256 mm shows
    // as 210.26.
    edit->setFormatString(unit == utpixel ? "%1.0f" : "%1.5g");
    // One step is 0.1 for inches and centimetres, and 1 for dots and millimetres.
    num.Amount = unit == utinch || unit == utcm ? 0.1f : 1.0f;
    // The axis is passed along because a printer can have different resolutions across and down.
    num.SetValues(FLayout.dotsTo(unit, dots, horizontal), range.min, range.max);
    edit->UpdateValues();
}

void TFormPrint::fillPosition() {
    if (!FPrepared) return;
    // The former state is put back at the end instead of false, so a call made while the flag is
    // already set does not lift the guard early.
    const bool was = FSizeChanging;
    FSizeChanging = true;
    for (int32_t axis = 0; axis < 2; ++axis) {
        const bool h = axis == 0;
        const TUnitType u = unitOf(h ? CmbX : CmbY);
        // The limits are 25000 mm either way, taken through dots into the shown unit; in cm that
        // is -2500 to 2500.
        const TRangeF r{FLayout.dotsTo(u, FLayout.dotsFrom(utmm, -25000, h), h),
                        FLayout.dotsTo(u, FLayout.dotsFrom(utmm, 25000, h), h)};
        setLengthField(h ? NumX : NumY, h ? EdtX : EdtY, u, r,
                       h ? FLayout.FPrintOffset.x : FLayout.FPrintOffset.y, h);
    }
    FSizeChanging = was;
}

// Sets no guard itself; fillSize calls it with FSizeChanging already set, and any new caller has
// to do the same.
void TFormPrint::fillScale() {
    const bool logical = logicalScale();
    const TRangeF r = logical ? FLayout.physicalRange() : FLayout.scaleRange();
    NumScale.Amount = logical ? 10.0f : 1.0f;
    // getScale returns a fraction and the field shows percent, so 0.5 appears as 50. The range is
    // passed on unscaled and must already be in percent.
    NumScale.SetValues(FLayout.getScale(logical) * 100, r.min, r.max);
    EdtScale->UpdateValues();
}

// Width, height and scale all describe the same layout, so they are refreshed together even when
// only one of them was edited.
void TFormPrint::fillSize() {
    if (!FPrepared) return;
    const bool was = FSizeChanging;
    FSizeChanging = true;
    const TUnitType uw = unitOf(CmbW), uh = unitOf(CmbH);
    setLengthField(NumW, EdtW, uw, FLayout.sizeRange(true, uw), FLayout.FPrintSize.x, true);
    setLengthField(NumH, EdtH, uh, FLayout.sizeRange(false, uh), FLayout.FPrintSize.y, false);
    fillScale();
    FSizeChanging = was;
}

void TFormPrint::fillInfo() {
    const TPrinterInfo& p = FLayout.FPrinterInfo;
    const sSize img = FLayout.FImageSize;
    const float ppi = FLayout.FImagePPI;
    auto imgLen = [&](int32_t px, const QComboBox* list) {
        const TUnitType u = unitOf(list);
        // Image lengths use the image's own resolution, not the printer's: 300 pixels at 300 dpi
        // read 1.00 inch or 2.54 cm. Pixels are shown without conversion.
        return infoText(u == utpixel ? float(px) : convertUnit(utpixel, u, float(px), ppi), u);
    };
    LblImageW->setText(imgLen(img.x, CmbImageW));
    LblImageH->setText(imgLen(img.y, CmbImageH));
    LblPPI->setText(printfText("%1.0f dpi", double(ppi)));
    LblPrinterName->setText(QString::fromStdString(p.DeviceName));
    LblPaperSize->setText(QString::fromStdString(p.FormName));
    LblOrientation->setText(u8(p.Orientation == poLandscape ? "横位置" : "縦位置"));
    LblPaperC->setText(u8(p.Color == 1 ? "グレー" : p.Color == 2 ? "カラー" : ""));
    const TUnitType uw = unitOf(CmbPaperW), uh = unitOf(CmbPaperH);
    // The paper is measured in printer dots, so its lengths go through the layout, with each axis
    // using its own resolution.
    LblPaperW->setText(infoText(FLayout.dotsTo(uw, float(p.Physical.x), true), uw));
    LblPaperH->setText(infoText(FLayout.dotsTo(uh, float(p.Physical.y), false), uh));
    LblDpiX->setText(printfText("%d dpi", p.DPI.x));
    LblDpiY->setText(printfText("%d dpi", p.DPI.y));
}

// Automatic sizing fixes size, scale and centring, so all their controls are locked; the position
// is free only when neither automatic sizing nor centring is on. The unit lists CmbX and CmbY stay
// usable, since they change only how the position is shown.
void TFormPrint::enableControls() {
    const bool autoOn = ChkAutoSize->isChecked();
    for (QWidget* w : std::initializer_list<QWidget*>{EdtW, EdtH, EdtScale, CmbW, CmbH, CmbScale, ChkCenter})
        w->setEnabled(!autoOn);
    const bool centred = autoOn || ChkCenter->isChecked();
    for (QWidget* w : std::initializer_list<QWidget*>{EdtX, EdtY}) w->setEnabled(!centred);
}

// ---- handlers ----

void TFormPrint::ChkInfoClick() {
    const bool img = ChkImage->isChecked(), prn = ChkPrinter->isChecked();
    // The children are hidden rather than the panel, which stays as a thin strip 14 pixels high.
    for (QWidget* w : PanelImage->findChildren<QWidget*>()) w->setVisible(img);
    for (QWidget* w : PanelPrinter->findChildren<QWidget*>()) w->setVisible(prn);
    PanelImage->setGeometry(8, 272, kFormWidth - 16, img ? 48 : 14);
    ChkPrinter->move(8, img ? 328 : 294);
    const int32_t top = img ? 336 : 302;
    PanelPrinter->setGeometry(8, top, kFormWidth - 16, prn ? 104 : 14);
    // Each height is the printer panel's top plus its height plus 8: 336 + 104 + 8 = 448 with both
    // open, 302 + 14 + 8 = 324 with both closed. The positions above and these sums must change
    // together.
    const int32_t h = img ? (prn ? 448 : 358) : (prn ? 414 : 324);
    setFixedSize(kFormWidth, h);
}

void TFormPrint::ChkRepeatClick() {
    const bool on = ChkRepeat->isChecked();
    // Switching repetition off sets both counts back to 1, so the disabled fields match what is
    // laid out.
    if (!on) {
        NumRepeatX.setValue(1);
        NumRepeatY.setValue(1);
    }
    EdtRepeatX->setEnabled(on);
    EdtRepeatY->setEnabled(on);
}

// Switching on computes a new size and ticks centring; switching off keeps the size and position
// reached so far as the start for manual changes.
void TFormPrint::ChkAutoSizeClick() {
    FLayout.Auto = ChkAutoSize->isChecked();
    if (FLayout.Auto && FPrepared) {
        FLayout.autoSize();
        fillSize();
        ChkCenter->setChecked(true);
        // setChecked does not emit clicked, so the centring handler is called by hand.
        ChkCenterClick();
    }
    enableControls();
    if (FPrepared) updateWork();
}

// Before prepare has succeeded only the flag is stored, since there is no layout to centre yet.
void TFormPrint::ChkCenterClick() {
    FLayout.Center = ChkCenter->isChecked();
    if (FLayout.Center && FPrepared) {
        FLayout.center();
        fillPosition();
    }
    enableControls();
    if (FPrepared) updateWork();
}

void TFormPrint::CmbInfoChange() {
    if (FPrepared) fillInfo();
}

// A new unit changes the display alone: the same dots are shown in the new unit with new limits,
// and neither the layout nor the preview is touched.
void TFormPrint::CmbPositionChange(QComboBox* which) {
    if (!FPrepared) return;
    if (which == CmbX || which == CmbY)
        fillPosition();
    else
        fillSize();
}

void TFormPrint::NumPositionChange() {
    // Ignores values written by the form itself, and any change while automatic sizing or centring
    // decides the position.
    if (FSizeChanging || !FPrepared || FLayout.Auto || FLayout.Center) return;
    FLayout.FPrintOffset.x = FLayout.dotsFrom(unitOf(CmbX), NumX.Value(), true);
    FLayout.FPrintOffset.y = FLayout.dotsFrom(unitOf(CmbY), NumY.Value(), false);
    updateWork();
}

void TFormPrint::NumSizeChange(TNumMngr& which) {
    if (FSizeChanging || !FPrepared || FLayout.Auto) return;
    // The number is told apart by its address; whatever is neither width nor height is the scale.
    if (&which == &NumW)
        FLayout.setWidthDots(FLayout.dotsFrom(unitOf(CmbW), NumW.Value(), true));
    else if (&which == &NumH)
        FLayout.setHeightDots(FLayout.dotsFrom(unitOf(CmbH), NumH.Value(), false));
    else
        FLayout.setScalePercent(NumScale.Value(), logicalScale());
    fillSize();
    // The size has changed, so a centred layout needs a new offset.
    if (FLayout.Center) {
        FLayout.center();
        fillPosition();
    }
    updateWork();
}

void TFormPrint::NumRepeatChange() {
    // Stored even before prepare has succeeded; only the recalculation and the preview wait for
    // it.
    FLayout.RepeatX = NumRepeatX.Value();
    FLayout.RepeatY = NumRepeatY.Value();
    if (!FPrepared) return;
    // With automatic sizing or centring the layout is worked out again for the new counts; a free
    // layout keeps its size and offset.
    if (FLayout.Auto) {
        FLayout.autoSize();
        fillSize();
        fillPosition();
    } else if (FLayout.Center) {
        FLayout.center();
        fillPosition();
    }
    updateWork();
}

void TFormPrint::BtnSetupClick() {
    // The current layout is taken out before the page setup opens, because prepare below fills
    // FLayout from scratch and would otherwise lose the user's values.
    TPrintValue v;
    if (!FLayout.readBack(v)) return;
    printService().setupPage(this);
    // The sheet may have changed: lay the dialog out anew with the layout
    // as it stood.
    prepare(v, FLayout.FImageSize, FLayout.FImagePPI);
}

// ---- preview ----

void TFormPrint::layoutPage() {
    FImage.setColor(clBtnFace32);
    FImage.Clear();
    FImage.DrawRectangle(TRect{0, 0, kBox, kBox}, 1, clBtnShadow32, clBtnHighlight32, blendReplace,
                         blendReplace);
    FImage.DrawRectangle(TRect{1, 1, kBox - 1, kBox - 1}, 1, clDkShadow32, blendReplace, blendReplace);
    const sSize ph = FLayout.FPrinterInfo.Physical;
    // Leaves a margin of at least 4 pixels on each side. The longer side of the sheet takes all
    // 240 and the shorter is scaled: 2100 by 2970 dots gives w = 240 * 2100 / 2970 = 169, x = 39
    // and y = 4, so FInnerRect is 39, 4, 208, 244. The product is 64-bit so that large dot counts
    // cannot overflow, and at least 1 pixel remains for very narrow paper. If a paper size is 0,
    // the sheet stays a full square.
    const int32_t room = kBox - 8;
    int32_t w = room, h = room;
    if (ph.x > 0 && ph.y > 0) {
        if (ph.x >= ph.y)
            h = std::max(1, int32_t(int64_t(room) * ph.y / ph.x));
        else
            w = std::max(1, int32_t(int64_t(room) * ph.x / ph.y));
    }
    const int32_t x = (kBox - w) / 2, y = (kBox - h) / 2;
    FImage.DrawRectangle(TRect{x - 1, y - 1, x + w + 1, y + h + 1}, 1, clWindowFrame32, blendReplace,
                         blendReplace);
    FImage.FillRectangle(TRect{x, y, x + w, y + h}, clWindow32, blendReplace, blendReplace);
    // Right and bottom lie one past the last pixel, as in the loops that use this rectangle.
    FInnerRect = {x, y, x + w, y + h};
}

// Redraws the copies after any change of the layout. quality is only handed on to the callback: 1
// during a drag, 4 when the button is released.
void TFormPrint::updateWork(int32_t quality) {
    FWorkRect = FLayout.workRect(FInnerRect);
    FWork.setColor(clNone32);
    FWork.Clear();
    // Adding 0.5 before cutting rounds to the nearest count, so 2.6 becomes 3.
    const sSize rep{int32_t(Trunc(NumRepeatX.Value() + 0.5f)), int32_t(Trunc(NumRepeatY.Value() + 0.5f))};
    if (FOnDrawWork) FOnDrawWork(*this, FWork, FWorkRect, rep, quality);
    // The drawn copies are opaque inside the printed area, whatever the
    // callback left in alpha.
    int32_t X, Y, W, H;
    if (FWork.CalcDrawRect(X, Y, W, H, FWorkRect))
        for (int32_t y = Y; y < Y + H; ++y)
            for (int32_t x = X; x < X + W; ++x) FWork.Seek(x, y)->A = 255;
    // Drawn one pixel outside the printed area, so the frame covers none of the picture, and after
    // the alpha loop.
    FWork.DrawRectangle(TRect{FWorkRect.x0 - 1, FWorkRect.y0 - 1, FWorkRect.x1 + 1, FWorkRect.y1 + 1}, 1,
                        clHighlight32, blendReplace, blendReplace);
    // Only asks for a repaint; the copies reach the screen when Qt calls paintEvent.
    BoxPreview->update();
}

void TFormPrint::BoxPreviewPaint(QPainter& painter) {
    // The sheet refilled, the copies laid over it inside the sheet only.
    FImage.FillRectangle(TRect{FInnerRect.x0, FInnerRect.y0, FInnerRect.x1, FInnerRect.y1}, clWindow32,
                         blendReplace, blendKeep);
    int32_t X, Y, W, H;
    // Limited to the sheet, so copies or frame lines that run past its edge are cut off there.
    if (FImage.CalcDrawRect(X, Y, W, H, TRect{FInnerRect.x0, FInnerRect.y0, FInnerRect.x1, FInnerRect.y1}))
        for (int32_t y = Y; y < Y + H; ++y)
            for (int32_t x = X; x < X + W; ++x) {
                const TColor32 s = *FWork.Seek(x, y);
                TColor32& d = *FImage.Seek(x, y);
                // Pixels with alpha 0 leave the sheet as it is and those with 255 replace it. Only
                // the colours are mixed; the alpha of FImage stays unchanged.
                const float a = alphaFactor(s.A);
                d.B = lerpChannel(d.B, s.B, a);
                d.G = lerpChannel(d.G, s.G, a);
                d.R = lerpChannel(d.R, s.R, a);
            }
    FImage.Draw(painter, 0, 0, FImage.Width(), FImage.Height(), 0, 0);
}

void TFormPrint::BoxPreviewMouseDown(sPos p) {
    // Cleared before the test below, so a press on an unprepared form cannot leave an old drag
    // active.
    FDragPart = pppNone;
    FLastPos = p;
    if (!FPrepared) return;
    FDragPart = FLayout.hitPart(p, FWorkRect);
}

void TFormPrint::BoxPreviewMouseMove(sPos p) {
    if (FDragPart == pppNone || !FPrepared || FLayout.Auto) {
        // The position is followed even when nothing is dragged, so a later step measures only its
        // own movement.
        FLastPos = p;
        return;
    }
    // Passes the movement since the last event, 10 for a move from 100 to 110, together with the
    // sheet's width in preview pixels as the scale. Fields and preview are refreshed only when it
    // returns true.
    if (FLayout.dragBy(p.x - FLastPos.x, p.y - FLastPos.y, FInnerRect.x1 - FInnerRect.x0)) {
        fillPosition();
        updateWork(1);
    }
    FLastPos = p;
}

void TFormPrint::BoxPreviewMouseUp() {
    FDragPart = pppNone;
    // Runs after a plain click too, so the preview never stays at the drag's quality.
    if (FPrepared) updateWork(4);
}

int32_t showPrintDialog(TPrintValue& value, sSize imageSize, float imagePPI, TFormPrintDrawEvent onDrawWork,
                        QWidget* owner) {
    if (!printService().hasPrinter()) return mrCancelResult;
    TFormPrint form(owner);
    // Set before prepare, which already draws the first preview through it.
    form.FOnDrawWork = std::move(onDrawWork);
    if (!form.prepare(value, imageSize, imagePPI)) return mrCancelResult;
    const int32_t r = form.exec();
    // Closing the window or pressing Escape gives 0, the reject value of QDialog, and counts as
    // cancel. Any other result, the one from BtnEnd included, goes on to store the settings.
    if (r == mrCancelResult || r == 0) return mrCancelResult;
    // Starts from the caller's values and is copied back only after readBack succeeds, so value is
    // unchanged on each cancel path.
    TPrintValue out = value;
    if (!form.readBack(out)) return mrCancelResult;
    value = out;
    return r;
}
