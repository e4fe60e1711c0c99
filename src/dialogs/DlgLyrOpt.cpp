/*
 * Runs one form for two kinds of record, a layer's and a mask's. The constructor lays out the full
 * layer version; setLayer or setMask then fills it and hides, moves or resizes what that kind does
 * not need. The show functions at the end make a new form per call, fill it, run it and read the
 * controls back into the caller's record after OK. Filling must come before reading, because
 * number ranges and the kept sheet colour are set there. setMask hides controls that setLayer does
 * not show again, so one form should serve one kind.
 */
#include "dialogs/DlgLyrOpt.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>

#include <algorithm>

#include "controls/Appearance.h"
#include "controls/GraphicTrackbar.h"
#include "dialogs/dlgCommon.h"
#include "image/vch.h"
#include "image/vtc.h"
#include "paint/modedef2.h"

namespace {

// The heights follow from the layout below. The dither panel ends at 296 + 68 = 364, plus a margin
// of 8 gives 372; the general group alone, moved up to 8, ends at 8 + 132 = 140, giving 148. For a
// mask that group is cut to 60 and ends at 216, within 230.
constexpr int32_t kWidth = 400, kLayerHeight = 372, kCompactHeight = 148, kMaskHeight = 230;
constexpr int32_t kPreviewSize = 112;
// The constructor indexes this with 0 to kSheetColorListCount - 1 and casts the same index to
// TLayerSheetColor, so the words must keep the order and number of those colours.
constexpr const char* kSheetWords[] = {"なし", "赤", "オレンジ", "黄", "緑", "青", "紫"};
// Item data of the sheet colour list: the swatch as 0xRRGGBB, or -1 for an entry drawn without
// one.
constexpr int kSwatchRole = Qt::UserRole;

// Shows the picture built by the form.
class TPreviewBox : public QWidget {
public:
    TPreviewBox(QWidget* parent, const QImage& image) : QWidget(parent), FImage(image) {}

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.drawImage(0, 0, FImage);
    }

private:
    // A reference to the form's own image, so after the form assigns a new picture an update() of
    // this widget is enough to show it.
    const QImage& FImage;
};

// Packs each interface colour as 0xFFRRGGBB with full alpha: R 0x12, G 0x34, B 0x56 become
// 0xFF123456.
TPreviewColors appearanceColors() {
    auto argb = [](TColor32 c) { return 0xFF000000u | uint32_t(c.R) << 16 | uint32_t(c.G) << 8 | c.B; };
    TPreviewColors c;
    c.face = argb(clBtnFace32);
    c.line = argb(clBtnText32);
    c.shadow = argb(clBtnShadow32);
    c.light = argb(clBtnHighlight32);
    c.docRect = argb(clHighlight32);
    return c;
}

// m = min(held, 10000 - held); the range reaches a start outside it.
void positionRange(TNumMngr& num, int32_t value, int32_t held) {
    // A held size of 300 allows -300 to 300, and 6000 allows -4000 to 4000. With size 300 and a
    // start of 500 the range becomes -300 to 500, so the given position is not cut. A size of 0
    // leaves just the span between 0 and the start.
    const int32_t m = std::min(held, 10000 - held);
    num.SetValues(float(value), float(std::min(value, -m)), float(std::max(value, m)));
}

} // namespace

uint32_t sheetColorSwatch(TLayerSheetColor c, uint32_t custom) {
    switch (c) {
    case lscRed:
        return 0xFF8080u;
    case lscOrange:
        return 0xFF8000u;
    case lscYellow:
        return 0xFFFF80u;
    case lscGreen:
        return 0x80FF80u;
    case lscBlue:
        return 0x8080FFu;
    case lscViolet:
        return 0xFF80FFu;
    case lscGray:
        return 0xC0C0C0u;
    // The custom colour is kept as a Windows colour value: red in the low byte.
    case lscCustomRGB:
        // Swaps the outer bytes and leaves green in place: 0x112233 becomes 0x332211.
        return (custom & 0xFF) << 16 | (custom & 0xFF00) | (custom >> 16 & 0xFF);
    // 0 would also be a valid black, so code that fills the list must mark lscNone in its own way,
    // as the constructor does with -1.
    default:
        return 0;
    }
}

TFormLayerOption::TFormLayerOption(QWidget* owner) : TDialogBaseForm(owner) {
    setWindowTitle(u8("レイヤのプロパティ"));
    setFixedSize(kWidth, kLayerHeight);

    // The unit label is 16 high beside an edit of 22, hence the shift of 3 to centre it. The buddy
    // link makes the label's & shortcut move the focus to the edit.
    auto numEdit = [](QWidget* parent, QLabel* label, int x, int y, TNumMngr& num, const char* unit) {
        QLineEdit* e = makeNumEdit(parent, num, "%1.0f", x, y, 52, 22);
        if (label) label->setBuddy(e);
        auto* u = new QLabel(u8(unit), parent);
        u->setGeometry(x + 56, y + 3, 36, 16);
        return e;
    };
    auto label = [](QWidget* parent, const char* text, int x, int y, int w = 56) {
        auto* l = new QLabel(u8(text), parent);
        l->setGeometry(x, y + 3, w, 16);
        return l;
    };

    // Position and held size, with the picture.
    GrpPosition = new QGroupBox(u8("表示位置と保持サイズ"), this);
    GrpPosition->setGeometry(8, 8, 284, 140);
    EdtX = numEdit(GrpPosition, label(GrpPosition, "左(&L)", 8, 20, 30), 38, 20, NumX, "pixel");
    EdtY = numEdit(GrpPosition, label(GrpPosition, "上(&T)", 8, 46, 30), 38, 46, NumY, "pixel");
    label(GrpPosition, "幅", 8, 72, 30);
    LblWidth = label(GrpPosition, "", 38, 72, 70);
    label(GrpPosition, "高さ", 8, 92, 30);
    LblHeight = label(GrpPosition, "", 38, 92, 70);
    ChkCrop = new QCheckBox(u8("表示範囲外を削除(&R)"), GrpPosition);
    ChkCrop->setGeometry(8, 114, 156, 20);
    BoxPreview = new TPreviewBox(GrpPosition, FImage);
    BoxPreview->setGeometry(164, 20, kPreviewSize, kPreviewSize);

    // Name, mode, opacity, sheet colour.
    GrpGeneral = new QGroupBox(u8("一般"), this);
    GrpGeneral->setGeometry(8, 156, 284, 132);
    label(GrpGeneral, "レイヤ名(&N)", 8, 18, 76)->setBuddy(EdtLayerName = new QLineEdit(GrpGeneral));
    EdtLayerName->setGeometry(86, 18, 190, 22);
    LblMode = label(GrpGeneral, "モード(&M)", 8, 42, 76);
    LblMode->setBuddy(CmbDrawMode = new QComboBox(GrpGeneral));
    CmbDrawMode->setGeometry(86, 42, 190, 22);
    // setLayer and readLayer use the list index as the blend mode itself, so the entries must be
    // added in mode order with none left out.
    for (int32_t bm = bmPassThrough; bm < BLEND_MODE_COUNT; ++bm) {
        std::string name;
        GetBlendModeName(uint32_t(bm), name);
        CmbDrawMode->addItem(QString::fromStdString(name));
    }
    CmbDrawMode->setMaxVisibleItems(BLEND_MODE_COUNT);
    LblOpaque = label(GrpGeneral, "不透明度(&O)", 8, 66, 76);
    EdtOpaque = numEdit(GrpGeneral, LblOpaque, 86, 66, NumOpaque, "%");
    TrackOpaque = new TGraphicTrackbar(GrpGeneral);
    TrackOpaque->setGeometry(86, 90, 190, 12);
    LblSheet = label(GrpGeneral, "カラー(&C)", 8, 104, 76);
    LblSheet->setBuddy(CmbSheetColor = new QComboBox(GrpGeneral));
    CmbSheetColor->setGeometry(86, 104, 190, 22);
    // The delegate draws the rows of the opened list; the closed box is still drawn by the widget
    // style and shows no swatch.
    CmbSheetColor->setItemDelegate(new TSheetColorDelegate(CmbSheetColor));
    for (int32_t i = 0; i < kSheetColorListCount; ++i) {
        CmbSheetColor->addItem(u8(kSheetWords[i]));
        // -1 keeps the delegate from painting a black square for the entry without a colour.
        CmbSheetColor->setItemData(i, i == lscNone ? -1 : int(sheetColorSwatch(TLayerSheetColor(i), 0)),
                                   kSwatchRole);
    }

    // Dithered compositing.
    PnlDither = new QWidget(this);
    PnlDither->setGeometry(8, 296, 284, 68);
    ChkDither = new QCheckBox(u8("ディザ合成(&D)"), PnlDither);
    ChkDither->setGeometry(8, 0, 200, 20);
    FLblDither = label(PnlDither, "濃度(&E)", 8, 24, 76);
    EdtDither = numEdit(PnlDither, FLblDither, 86, 24, NumDither, "%");
    TrackDither = new TGraphicTrackbar(PnlDither);
    TrackDither->setGeometry(86, 50, 190, 12);

    // Opacity and density are shown as percent from 0 to 100; setLayer and readLayer convert from
    // and to the record's bytes.
    for (TNumMngr* n : {&NumOpaque, &NumDither}) {
        n->SetValues(100, 0, 100);
        n->setValueDefault(100);
    }
    bindTrackbar(NumOpaque, *TrackOpaque, 100);
    bindTrackbar(NumDither, *TrackDither, 100);
    connect(ChkDither, &QCheckBox::toggled, this, [this] { ChkDitherClick(); });
    connect(CmbSheetColor, &QComboBox::currentIndexChanged, this, [this] { CmbSheetColorChange(); });
    // The box starts unchecked and toggled fires only on a change, so the density controls are
    // disabled here by a direct call.
    ChkDitherClick();
}

// The links are undone in the destructor's body, while the number managers, which are members, and
// the child widgets still exist. Both are destroyed after it.
TFormLayerOption::~TFormLayerOption() {
    unbindTrackbar(NumOpaque, *TrackOpaque);
    unbindTrackbar(NumDither, *TrackDither);
    for (QLineEdit* e : {EdtX, EdtY, EdtOpaque, EdtDither}) unbindNumEdit(e);
}

void TFormLayerOption::setPosition(int32_t x, int32_t y, int32_t heldW, int32_t heldH, const sSize& doc) {
    positionRange(NumX, x, heldW);
    positionRange(NumY, y, heldH);
    LblWidth->setText(QString::number(heldW));
    LblHeight->setText(QString::number(heldH));
    // Cropping is offered when the held image exceeds the document in at least one direction; the
    // position plays no part. In an 800 x 600 document, 800 x 700 enables it and 800 x 600 does
    // not.
    ChkCrop->setEnabled(heldW > doc.x || heldH > doc.y);
}

void TFormLayerOption::setLayer(const TLayerOptionValue& v, const CBlockVMTC& image, const sSize& docSize) {
    FFilling = true;
    setPosition(v.X, v.Y, image.imageSize.x, image.imageSize.y, docSize);
    ChkCrop->setChecked(v.Crop);
    EdtLayerName->setText(QString::fromStdString(v.Name));
    CmbDrawMode->setCurrentIndex(layerModeToBlendMode(v.LayerMode));
    NumOpaque.setValue(byteToPercent(v.Opaque));
    ChkDither->setChecked(v.Dither);
    NumDither.setValue(byteToPercent(v.DitherDensity));
    // setChecked sends no signal when the state stays the same, so the density controls are
    // brought in line explicitly.
    ChkDitherClick();

    // A colour the list has no entry for (grey, custom) gets one of its
    // own, so that the layer keeps it unless the user picks another.
    FSheetColor = v.SheetColor;
    FCustomSheetColor = v.SheetColor.CustomSheetColor;
    while (CmbSheetColor->count() > kSheetColorListCount) CmbSheetColor->removeItem(kSheetColorListCount);
    const TLayerSheetColor sc = v.SheetColor.SheetColor;
    if (sc < kSheetColorListCount) {
        CmbSheetColor->setCurrentIndex(sc);
    } else {
        // The list has just been cut back to its seven fixed entries, so this one lands at index
        // 7. readLayer takes that index to mean the colour kept in FSheetColor.
        CmbSheetColor->addItem(u8(sc == lscGray ? "グレー" : "カスタム"));
        CmbSheetColor->setItemData(kSheetColorListCount, int(sheetColorSwatch(sc, FCustomSheetColor)),
                                   kSwatchRole);
        CmbSheetColor->setCurrentIndex(kSheetColorListCount);
    }

    FImage = layerPreview(image, {v.X, v.Y}, docSize, kPreviewSize, appearanceColors());
    BoxPreview->update();

    // Text layers keep their name; text layers and set ends have no held
    // position of their own and no dithering.
    EdtLayerName->setEnabled(v.LayerType != ltText);
    const bool compact = v.LayerType == ltText || v.LayerType == ltSetEnd;
    // Hidden controls have been filled like the others, so readLayer still gets their values from
    // the record and not from an empty form.
    GrpPosition->setVisible(!compact);
    PnlDither->setVisible(!compact);
    GrpGeneral->move(8, compact ? 8 : 156);
    setFixedSize(kWidth, compact ? kCompactHeight : kLayerHeight);
    FFilling = false;
}

void TFormLayerOption::setMask(const TMaskOptionValue& v, const CBlockVCH* mask, const sSize& docSize) {
    FFilling = true;
    setWindowTitle(printfText("%sのプロパティ", "マスク"));
    // A mask that exists but is not enabled is treated like none: sizes are passed as 0 and the
    // preview gets a null pointer.
    const bool held = mask && mask->isEnable();
    setPosition(v.X, v.Y, held ? mask->imageSize.x : 0, held ? mask->imageSize.y : 0, docSize);
    // setPosition has just written "0" into both size labels; without an image they are left blank
    // instead.
    if (!held) {
        LblWidth->setText(QString());
        LblHeight->setText(QString());
    }
    for (QWidget* w : {static_cast<QWidget*>(EdtX), static_cast<QWidget*>(EdtY),
                       static_cast<QWidget*>(LblWidth), static_cast<QWidget*>(LblHeight)})
        w->setEnabled(held);
    if (!held) ChkCrop->setEnabled(false);
    ChkCrop->setChecked(v.Crop);
    EdtLayerName->setText(QString::fromStdString(v.Name));
    for (QWidget* w : {static_cast<QWidget*>(LblMode), static_cast<QWidget*>(CmbDrawMode),
                       static_cast<QWidget*>(LblOpaque), static_cast<QWidget*>(EdtOpaque),
                       static_cast<QWidget*>(TrackOpaque), static_cast<QWidget*>(LblSheet),
                       static_cast<QWidget*>(CmbSheetColor), PnlDither})
        w->hide();
    // The unit label beside the opacity edit.
    for (QObject* o : GrpGeneral->children())
        if (auto* l = qobject_cast<QLabel*>(o); l && l->text() == "%") l->hide();
    // Only the name row at the top of the group is left, so the group shrinks from 132 to 60.
    GrpGeneral->setGeometry(8, 156, 284, 60);
    FImage = maskPreview(held ? mask : nullptr, {v.X, v.Y}, docSize, kPreviewSize, appearanceColors());
    BoxPreview->update();
    setFixedSize(kWidth, kMaskHeight);
    FFilling = false;
}

void TFormLayerOption::ChkDitherClick() {
    const bool on = ChkDither->isChecked();
    FLblDither->setEnabled(on);
    EdtDither->setEnabled(on);
    TrackDither->setEnabled(on);
}

void TFormLayerOption::CmbSheetColorChange() {
    if (!FFilling) FSheetTouched = true;
}

void TFormLayerOption::readLayer(TLayerOptionValue& v) const {
    // The position is narrowed to 16 bits here. For held sizes up to 10000 positionRange gives at
    // most -5000 to 5000, widened only to reach the start value.
    v.X = int16_t(roundPosition(NumX.Value()));
    v.Y = int16_t(roundPosition(NumY.Value()));
    v.Crop = ChkCrop->isChecked();
    v.Name = EdtLayerName->text().toStdString();
    v.LayerMode = blendModeToLayerMode(uint32_t(CmbDrawMode->currentIndex()));
    v.Opaque = percentToByte(NumOpaque.Value());
    v.Dither = ChkDither->isChecked();
    v.DitherDensity = percentToByte(NumDither.Value());
    const int32_t i = CmbSheetColor->currentIndex();
    // Index 7, the extra grey or custom entry, and -1, no selection, both fall through to the
    // colour the layer came with.
    if (i >= 0 && i < kSheetColorListCount)
        v.SheetColor.SheetColor = TLayerSheetColor(i);
    else
        v.SheetColor.SheetColor = FSheetColor.SheetColor;
    // The custom value is handed back even when a listed colour was picked, so it is not lost from
    // the record.
    v.SheetColor.CustomSheetColor = FCustomSheetColor;
}

void TFormLayerOption::readMask(TMaskOptionValue& v) const {
    // Unlike in readLayer the position is not narrowed to 16 bits. In a mask without an image the
    // edits are disabled, and the position set by setMask is read back from them.
    v.X = roundPosition(NumX.Value());
    v.Y = roundPosition(NumY.Value());
    v.Crop = ChkCrop->isChecked();
    v.Name = EdtLayerName->text().toStdString();
}

void TSheetColorDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                                const QModelIndex& index) const {
    const QRect r = option.rect;
    const bool selected = option.state & QStyle::State_Selected;
    painter->fillRect(r, option.palette.color(selected ? QPalette::Highlight : QPalette::Base));
    int32_t textLeft = r.left() + 3;
    // Data missing for this role would read as 0 and paint a black swatch, so each entry has to
    // set it, with -1 for none.
    const int swatch = index.data(kSwatchRole).toInt();
    if (swatch >= 0) {
        // The swatch is a square with one pixel free above and below. In a row 20 high it is 18
        // wide and starts 2 from the left, so the text begins at 2 + 18 + 3 = 23.
        const int32_t side = r.height() - 2;
        const QRect box(r.left() + 2, r.top() + 1, side, side);
        painter->fillRect(box, QColor::fromRgb(QRgb(0xFF000000u | uint32_t(swatch))));
        painter->setPen(Qt::black);
        // A one pixel pen draws the right and bottom edges just outside the given rectangle, so it
        // is made one smaller to keep the frame on the filled square.
        painter->drawRect(box.adjusted(0, 0, -1, -1));
        textLeft = box.right() + 1 + 3;
    }
    painter->setPen(option.palette.color(selected ? QPalette::HighlightedText : QPalette::Text));
    painter->drawText(QRect(textLeft, r.top() + 1, r.right() - textLeft, r.height() - 1),
                      Qt::AlignLeft | Qt::AlignVCenter, index.data().toString());
}

bool showLayerOptionDialog(TLayerOptionValue& value, const CBlockVMTC& image, const sSize& docSize,
                           QWidget* owner) {
    TFormLayerOption form(owner);
    form.setLayer(value, image, docSize);
    if (form.exec() != mrOK) return false;
    // The form is closed but still alive, so its controls hold the final entries. Fields it does
    // not edit, such as LayerType, keep what the caller passed in.
    form.readLayer(value);
    return true;
}

bool showMaskOptionDialog(TMaskOptionValue& value, const CBlockVCH* mask, const sSize& docSize,
                          QWidget* owner) {
    // A new form each time gives setMask the full layer layout, from which it takes away what a
    // mask lacks.
    TFormLayerOption form(owner);
    form.setMask(value, mask, docSize);
    if (form.exec() != mrOK) return false;
    form.readMask(value);
    return true;
}
