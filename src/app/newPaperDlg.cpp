/*
 * Runs the dialog for a new document: name, size, unit, resolution and background, with a list of
 * fixed sizes and user presets. The number edits, unit boxes and size list all end in
 * DocumentSizeChange, which a flag keeps from re-entering while it sets other controls. The
 * lengths as typed, each with its unit, are kept in FWidth and FHeight beside the values shown,
 * and the result and the caption are worked out from them. User presets are edited in a copy that
 * the constructor fills from the profile and the destructor writes back.
 */
#include "app/newPaperDlg.h"

#include <QAbstractItemView>
#include <QComboBox>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QRadioButton>

#include <algorithm>
#include <cstdio>

#include "controls/NumEdit.h"
#include "platform/qt/Clipboard.h"

namespace {

constexpr const char* kCaption = "新規作成";
constexpr const char* kSizeCaption = "画像サイズ ( %d × %d px )";
// The order must follow TUnitType, because a box's row number is cast straight to a unit by
// validUnit.
constexpr const char* kUnitItems[] = {"pixel", "inch", "cm", "mm"};

QString u8(const char* s) {
    return QString::fromUtf8(s);
}

QString printfText(const char* format, auto... args) {
    char buf[128];
    std::snprintf(buf, sizeof buf, format, args...);
    return QString::fromUtf8(buf);
}

// The name field drops every character a file name cannot hold.
class TFileNameKeys : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* target, QEvent* e) override {
        if (e->type() == QEvent::KeyPress) {
            const QString t = static_cast<QKeyEvent*>(e)->text();
            // Keys without text, such as the arrows, and longer texts go on to the field;
            // returning true swallows the key.
            if (t.size() == 1 && !isFileNameChar(t.at(0).unicode())) return true;
        }
        return QObject::eventFilter(target, e);
    }
};

// Also covers a combo box with no row selected, whose index is -1: that reads as pixels.
TUnitType validUnit(int32_t u) {
    return u >= utpixel && u <= utmm ? TUnitType(u) : utpixel;
}

} // namespace

bool isFileNameChar(char32_t c) {
    switch (c) {
    case '\\':
    case '/':
    case ':':
    case '*':
    case '?':
    case '"':
    case '<':
    case '>':
    case '|':
        return false;
    default:
        return true;
    }
}

TFormNew::TFormNew(QWidget* owner, CAppProfile& profile) : TDialogBaseForm(owner), FProfile(profile) {
    setWindowTitle(u8(kCaption));
    resize(420, 290);

    auto* lblName = new QLabel(u8("ファイル名(&N):"), this);
    lblName->setGeometry(12, 12, 80, 20);
    EdtFileName = new QLineEdit(this);
    EdtFileName->setGeometry(96, 12, 196, 22);
    lblName->setBuddy(EdtFileName);
    // Parented to the edit, so Qt deletes the filter together with it.
    EdtFileName->installEventFilter(new TFileNameKeys(EdtFileName));

    auto* lblType = new QLabel(u8("サイズ(&S):"), this);
    lblType->setGeometry(12, 44, 80, 20);
    CmbType = new QComboBox(this);
    CmbType->setGeometry(96, 42, 196, 24);
    CmbType->setItemDelegate(new TSizeTypeDelegate(*this));
    CmbType->setMaxVisibleItems(24);
    CmbType->view()->setMinimumWidth(240);
    lblType->setBuddy(CmbType);

    GrpSize = new QGroupBox(this);
    GrpSize->setGeometry(12, 76, 280, 120);
    // Builds one line of the size group. edit and unit hand the new controls back to the caller's
    // members; a null unit, as for the resolution, leaves the unit box out.
    auto row = [this](const char* text, int y, TCustomNumEdit*& edit, QComboBox** unit) {
        auto* l = new QLabel(u8(text), GrpSize);
        l->setGeometry(10, y + 2, 72, 20);
        edit = new TCustomNumEdit(GrpSize);
        edit->setGeometry(86, y, 84, 22);
        edit->setAlignmentEx(taRightJustify);
        l->setBuddy(edit);
        if (unit) {
            *unit = new QComboBox(GrpSize);
            (*unit)->setGeometry(176, y, 92, 22);
            for (const char* u : kUnitItems) (*unit)->addItem(u8(u));
        }
    };
    row("幅(&W):", 24, EdtWidth, &CmbWidth);
    row("高さ(&H):", 54, EdtHeight, &CmbHeight);
    row("解像度(&R):", 84, EdtResolution, nullptr);
    auto* lblDpi = new QLabel("pixels/inch", GrpSize);
    lblDpi->setGeometry(176, 86, 92, 20);

    auto* grpOrient = new QGroupBox(u8("向き"), this);
    grpOrient->setGeometry(12, 204, 136, 72);
    RadHorizontal = new QRadioButton(u8("横位置(&L)"), grpOrient);
    RadHorizontal->setGeometry(10, 22, 120, 20);
    RadVertical = new QRadioButton(u8("縦位置(&O)"), grpOrient);
    RadVertical->setGeometry(10, 44, 120, 20);
    RadHorizontal->setChecked(true);
    // Orientation applies to fixed sizes only, so both buttons stay disabled until
    // DocumentSizeChange finds one selected.
    RadHorizontal->setEnabled(false);
    RadVertical->setEnabled(false);

    auto* grpBack = new QGroupBox(u8("背景"), this);
    grpBack->setGeometry(156, 204, 136, 72);
    RadWhite = new QRadioButton(u8("白(&I)"), grpBack);
    RadWhite->setGeometry(10, 22, 120, 20);
    RadTransparent = new QRadioButton(u8("透明(&T)"), grpBack);
    RadTransparent->setGeometry(10, 44, 120, 20);
    RadWhite->setChecked(true);

    // Models: the ranges are set by the size change; the formats follow the unit.
    for (TNumMngr* m : {&NumWidth, &NumHeight}) {
        m->SetValues(512, 8, 10000);
        m->setValueDefault(1);
    }
    NumResolution.SetValues(72, 72, 600);
    NumResolution.setValueDefault(72);
    EdtWidth->setAssociate(&NumWidth);
    EdtHeight->setAssociate(&NumHeight);
    EdtResolution->setAssociate(&NumResolution);
    EdtResolution->setFormatString("%1.0f");

    // The size list, and the user presets from the settings.
    for (int32_t i = 0; i < kDocumentSizeListCount; ++i) {
        const bool sep = isDocumentSizeSeparator(i);
        CmbType->addItem(sep ? QString() : u8(documentSizeText(documentSizeTypeOfListIndex(i))));
    }
    for (int32_t i = 0; i < kUserPresetCount; ++i) {
        const TPaperSizePreset& p = FProfile.paperSizeTbl[i];
        // A stored record may come from anywhere: an unknown unit reads as
        // pixels and a resolution outside the dialog's range is brought in.
        FUserSettings[i] = {validUnit(p.unit), std::clamp(p.dpi, 72, 600), p.width, p.height, p.transparent};
    }

    // Pixels, custom.
    CmbWidth->setCurrentIndex(utpixel);
    CmbHeight->setCurrentIndex(utpixel);
    CmbType->setCurrentIndex(0);
    // Must equal the box's row, since CmbTypeChange takes a differing row as a move from this one.
    FTypeIndex = 0;
    setUnitFormats(utpixel);

    // Connected only now, so that filling the boxes above does not run the handlers on half-built
    // state.
    connect(CmbType, &QComboBox::currentIndexChanged, this, [this] { CmbTypeChange(); });
    connect(CmbWidth, &QComboBox::currentIndexChanged, this, [this] { DocumentSizeChange(ssWidthUnit); });
    connect(CmbHeight, &QComboBox::currentIndexChanged, this, [this] { DocumentSizeChange(ssHeightUnit); });
    NumWidth.OnChange = [this](TNumMngr&) { DocumentSizeChange(ssWidth); };
    NumHeight.OnChange = [this](TNumMngr&) { DocumentSizeChange(ssHeight); };
    NumResolution.OnChange = [this](TNumMngr&) { DocumentSizeChange(ssResolution); };
    connect(RadHorizontal, &QRadioButton::toggled, this, [this](bool on) {
        // Switching orientation toggles both buttons; reacting to the one turned on gives one pass
        // per switch.
        if (on) DocumentSizeChange(ssOrientation);
    });
    connect(RadVertical, &QRadioButton::toggled, this, [this](bool on) {
        if (on) DocumentSizeChange(ssOrientation);
    });
    // The two background buttons exclude each other, so every change toggles RadWhite and one
    // connection is enough.
    connect(RadWhite, &QRadioButton::toggled, this, [this] { UpdateUserSettings(); });

    // A bitmap on the clipboard proposes its size; otherwise user preset 1.
    int32_t cw = 0, ch = 0, bits = 0;
    if (clipGetDibInfo(this, cw, ch, bits)) {
        sBox box{};
        if (clipGetClipBox(this, box) && box.w > 0 && box.h > 0) {
            cw = box.w;
            ch = box.h;
        }
        NumWidth.setValue(float(cw));
        NumHeight.setValue(float(ch));
    } else {
        selectType(dstUser1);
    }
    // Gives the custom case one explicit pass, so the ranges and the caption are set even if the
    // values above raised no change.
    if (selectedType() == dstCustom) DocumentSizeChange(ssWidth);
}

TFormNew::~TFormNew() {
    // Runs after Cancel as well as OK, so edited presets are kept either way.
    for (int32_t i = 0; i < kUserPresetCount; ++i) {
        const TUserPaperSize& u = FUserSettings[i];
        FProfile.paperSizeTbl[i] = {int32_t(u.unit), u.resolution, u.width, u.height, u.transparent};
    }
    // The models go before the edits bound to them would: unbind first.
    NumWidth.OnChange = NumHeight.OnChange = NumResolution.OnChange = nullptr;
    // With the handlers already cleared, unbinding cannot call back into a form that is being
    // destroyed.
    EdtWidth->setAssociate(nullptr);
    EdtHeight->setAssociate(nullptr);
    EdtResolution->setAssociate(nullptr);
}

int32_t TFormNew::selectedType() const {
    return documentSizeTypeOfListIndex(CmbType->currentIndex());
}

void TFormNew::selectType(int32_t type) {
    CmbType->setCurrentIndex(documentSizeListIndex(type));
}

TUnitType TFormNew::widthUnit() const {
    return validUnit(CmbWidth->currentIndex());
}

TUnitType TFormNew::heightUnit() const {
    return validUnit(CmbHeight->currentIndex());
}

// Uses the resolution now in the model: 2 inches at 300 become 600 pixels.
float TFormNew::pixelLength(float v, TUnitType unit) const {
    return convertUnit(unit, utpixel, v, NumResolution.Value());
}

void TFormNew::setUnitFormats(TUnitType unit) {
    // Pixels show no decimals; other units show six significant digits, so 8.267717 reads 8.26772.
    const char* f = unit == utpixel ? "%1.0f" : "%1.6g";
    EdtWidth->setFormatString(f);
    EdtHeight->setFormatString(f);
}

void TFormNew::setSizeRanges(TUnitType wUnit, TUnitType hUnit, float dpi) {
    float lo, hi;
    getSizeRangeInUnit(lo, hi, wUnit, dpi);
    // Value and range go in together, the value clamped first, so the model is not given one
    // outside its new range.
    NumWidth.SetValues(std::clamp(NumWidth.Value(), lo, hi), lo, hi);
    getSizeRangeInUnit(lo, hi, hUnit, dpi);
    NumHeight.SetValues(std::clamp(NumHeight.Value(), lo, hi), lo, hi);
}

void TFormNew::CmbTypeChange() {
    int32_t index = CmbType->currentIndex();
    // A row set by DocumentSizeChange itself also arrives here and is ignored while its flag is
    // up.
    if (index == FTypeIndex || FDocumentSizeChanging) return;
    // With a separator at row 6, coming from 5 lands on 7 and coming from 7 lands on 5.
    if (isDocumentSizeSeparator(index)) {
        // Step over a separator in the direction of travel.
        index += index >= FTypeIndex ? 1 : -1;
        index = std::clamp(index, 0, kDocumentSizeListCount - 1);
        FTypeIndex = index;
        // Blocked so the corrected row does not call this method again; the size change is made
        // once, below.
        const QSignalBlocker block(CmbType);
        CmbType->setCurrentIndex(index);
    }
    FTypeIndex = index;
    DocumentSizeChange(ssType);
}

void TFormNew::DocumentSizeChange(TSizeSender sender) {
    const int32_t type = selectedType();
    if (FDocumentSizeChanging || type < 0 || type >= kDocumentSizeTypeCount) return;
    FDocumentSizeChanging = true;
    // Clears the flag on every way out, including the early return for a custom size.
    struct Reset {
        bool& flag;
        ~Reset() { flag = false; }
    } reset{FDocumentSizeChanging};

    // Both sides always show one unit.
    if (sender == ssWidthUnit) CmbHeight->setCurrentIndex(CmbWidth->currentIndex());
    if (sender == ssHeightUnit) CmbWidth->setCurrentIndex(CmbHeight->currentIndex());

    if (sender == ssType || sender == ssOrientation) {
        if (type == dstCustom) {
            RadHorizontal->setEnabled(false);
            RadVertical->setEnabled(false);
            return;
        }
        const TDocumentSize rec = listSize(type);
        if (isUserDocumentSize(type)) {
            const bool transparent = FUserSettings[type - dstUser1].transparent;
            // Without the block, toggling would run UpdateUserSettings, which the flag does not
            // stop, and the previous size would be written into the preset just chosen.
            const QSignalBlocker b1(RadWhite), b2(RadTransparent);
            (transparent ? RadTransparent : RadWhite)->setChecked(true);
        }
        {
            const QSignalBlocker b1(CmbWidth), b2(CmbHeight);
            CmbWidth->setCurrentIndex(rec.unit);
            CmbHeight->setCurrentIndex(rec.unit);
        }
        FWidthUnitIndex = FHeightUnitIndex = rec.unit;
        setUnitFormats(rec.unit);
        // Only fixed sizes turn with the orientation: a row of 300 by 200 becomes 200 by 300 when
        // vertical. A user preset is taken as stored.
        const bool swap = isFixedDocumentSize(type) && RadVertical->isChecked();
        const float w = swap ? rec.height : rec.width, h = swap ? rec.width : rec.height;
        float lo, hi;
        // The row's own dpi is used, as NumResolution still holds the previous size's until
        // further down.
        getSizeRangeInUnit(lo, hi, rec.unit, float(rec.dpi));
        NumWidth.SetValues(std::clamp(w, lo, hi), lo, hi);
        NumHeight.SetValues(std::clamp(h, lo, hi), lo, hi);
        FWidth = NumWidth.Value();
        FHeight = NumHeight.Value();
        float rlo, rhi;
        getResolutionRange(rlo, rhi, false, 0);
        NumResolution.SetValues(std::clamp(float(rec.dpi), rlo, rhi), rlo, rhi);
    } else {
        // On a unit change this may clamp the old figure against the new unit's range. Nothing is
        // lost by that, because the lengths are set again below from FWidth and FHeight.
        setSizeRanges(widthUnit(), heightUnit(), NumResolution.Value());
    }

    // The typed pairs follow the control that changed.
    if (sender == ssResolution || sender == ssWidth) {
        FWidth = NumWidth.Value();
        FWidthUnitIndex = widthUnit();
    }
    if (sender == ssResolution || sender == ssHeight) {
        FHeight = NumHeight.Value();
        FHeightUnitIndex = heightUnit();
    }
    // A unit change shows the typed lengths in the new unit but keeps them as
    // typed, so switching back and forth shows the first figure again.
    if (sender == ssWidthUnit || sender == ssHeightUnit) {
        const TUnitType unit = widthUnit();
        const float dpi = NumResolution.Value();
        setUnitFormats(unit);
        // 210 mm switched to cm shows 21 while FWidth stays 210 in mm, so going back shows 210
        // with no rounding.
        NumWidth.setValue(convertUnit(FWidthUnitIndex, unit, FWidth, dpi));
        NumHeight.setValue(convertUnit(FHeightUnitIndex, unit, FHeight, dpi));
    }

    // The resolution range keeps a physical document between 8 and 10000
    // pixels on its long side. It is worked out after a unit change has
    // converted the lengths, so that it never reads a length in the wrong unit.
    {
        const float dpi = NumResolution.Value();
        const float wIn = convertUnit(widthUnit(), utinch, NumWidth.Value(), dpi);
        const float hIn = convertUnit(heightUnit(), utinch, NumHeight.Value(), dpi);
        float lo, hi;
        // The longer side is given, in inches. With pixels as the unit the flag is false, as a
        // pixel size does not depend on the resolution.
        getResolutionRange(lo, hi, widthUnit() != utpixel, std::max(wIn, hIn));
        NumResolution.SetValues(std::clamp(dpi, lo, hi), lo, hi);
    }

    // A type just chosen is not looked up again, and a user preset keeps its row even when its
    // figures equal a fixed size, so that edits go on into the preset.
    if (sender != ssType && (type == dstCustom || isFixedDocumentSize(type))) {
        const TDocumentSizeMatch m = findMatchingDocumentSize(FWidth, FWidthUnitIndex, FHeight,
                                                              FHeightUnitIndex, NumResolution.Value());
        const int32_t index = documentSizeListIndex(m.type);
        if (index != CmbType->currentIndex()) {
            // Set before the row changes, so that the next move in the list is measured from the
            // row found here.
            FTypeIndex = index;
            CmbType->setCurrentIndex(index);
            if (m.type != dstCustom) {
                const QSignalBlocker b1(RadVertical), b2(RadHorizontal);
                (m.portrait ? RadVertical : RadHorizontal)->setChecked(true);
            }
        }
    }

    // Asked anew, since the match above may have moved the list to another type.
    const bool fixed = isFixedDocumentSize(selectedType());
    RadHorizontal->setEnabled(fixed);
    RadVertical->setEnabled(fixed);

    GrpSize->setTitle(printfText(kSizeCaption, roundUnitPixels(pixelLength(FWidth, FWidthUnitIndex)),
                                 roundUnitPixels(pixelLength(FHeight, FHeightUnitIndex))));
    UpdateUserSettings();
}

// For a type that is not a user preset nothing is stored. The lengths are converted to the unit
// now shown, so the stored unit and figures agree.
void TFormNew::UpdateUserSettings() {
    const int32_t type = selectedType();
    if (!isUserDocumentSize(type)) return;
    TUserPaperSize& u = FUserSettings[type - dstUser1];
    const TUnitType unit = widthUnit();
    const float dpi = NumResolution.Value();
    u.unit = unit;
    u.resolution = roundUnitPixels(dpi);
    u.width = convertUnit(FWidthUnitIndex, unit, FWidth, dpi);
    u.height = convertUnit(FHeightUnitIndex, unit, FHeight, dpi);
    u.transparent = RadTransparent->isChecked();
    CmbType->update();
}

// User rows come from the working copy, so the list shows edits made since the dialog opened.
TDocumentSize TFormNew::listSize(int32_t type) const {
    if (!isUserDocumentSize(type)) return documentSizeRow(type);
    const TUserPaperSize& u = FUserSettings[type - dstUser1];
    return {u.unit, u.resolution, u.width, u.height};
}

void TFormNew::readParams(TNewPaperParams& params) const {
    const float dpi = NumResolution.Value();
    params.fileName = EdtFileName->text().toStdString();
    // The typed length is converted once and rounded last: 25.4 mm at 300 gives 300 pixels.
    params.width = roundUnitPixels(convertUnit(FWidthUnitIndex, utpixel, FWidth, dpi));
    params.height = roundUnitPixels(convertUnit(FHeightUnitIndex, utpixel, FHeight, dpi));
    params.resolution = roundUnitPixels(dpi);
    params.transparent = RadTransparent->isChecked();
}

// ---- the size list ----

void TSizeTypeDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                              const QModelIndex& index) const {
    const QRect r = option.rect;
    if (isDocumentSizeSeparator(index.row())) {
        painter->fillRect(r, option.palette.color(QPalette::Base));
        painter->setPen(option.palette.color(QPalette::Disabled, QPalette::Text));
        const int y = r.top() + r.height() / 2;
        painter->drawLine(r.left() + 4, y, r.right() - 4, y);
        return;
    }
    const bool selected = option.state & QStyle::State_Selected;
    painter->fillRect(r, option.palette.color(selected ? QPalette::Highlight : QPalette::Base));
    painter->setPen(option.palette.color(selected ? QPalette::HighlightedText : QPalette::Text));
    const QRect text = r.adjusted(4, 0, -4, 0);
    painter->drawText(text, Qt::AlignLeft | Qt::AlignVCenter, index.data().toString());
    const int32_t type = documentSizeTypeOfListIndex(index.row());
    // Custom has no size of its own, so only its name is drawn.
    if (type == dstCustom) return;
    const TDocumentSize s = FForm.listSize(type);
    painter->drawText(
        text, Qt::AlignRight | Qt::AlignVCenter,
        printfText("%0.5g %s %0.5g %s", double(s.width), "×", double(s.height), unitShortName(s.unit)));
}

QSize TSizeTypeDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const {
    QSize s = QStyledItemDelegate::sizeHint(option, index);
    if (isDocumentSizeSeparator(index.row())) s.setHeight(7);
    return s;
}

// On Cancel params is left as it came in; on OK it is filled before the form is destroyed.
bool showNewDocumentDialog(TNewPaperParams& params, QWidget* owner) {
    TFormNew form(owner);
    form.EdtFileName->setText(QString::fromStdString(params.fileName));
    if (form.exec() != mrOK) return false;
    form.readParams(params);
    return true;
}
