// The properties dialog of a layer and of a mask: the held image's position
// relative to the document, whether what lies outside the document is cut
// off, the name, and for layers the blend mode, opacity, sheet colour and
// dithered compositing. A picture shows the held image with the document's
// rectangle on it. The dialog changes nothing itself; its caller applies the
// record.
#pragma once

#include <QStyledItemDelegate>

#include <cstdint>
#include <string>

#include "controls/BaseForms.h"
#include "controls/NumMngr.h"
#include "dialogs/lyrPreview.h"
#include "document/layerEvents.h"

class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QWidget;
class TGraphicTrackbar;

struct TMaskOptionValue {
    int32_t X = 0, Y = 0;
    bool Crop = false;
    std::string Name;
};

// The sheet colours the list offers, "なし" to "紫" (list index = colour).
inline constexpr int32_t kSheetColorListCount = 7;
// The swatch of a sheet colour as 0xRRGGBB; none for lscNone.
uint32_t sheetColorSwatch(TLayerSheetColor c, uint32_t custom);

class TFormLayerOption : public TDialogBaseForm {
public:
    explicit TFormLayerOption(QWidget* owner = nullptr);
    ~TFormLayerOption() override;

    // Fill from a record and its held image (null for a mask without one).
    void setLayer(const TLayerOptionValue& v, const CBlockVMTC& image, const sSize& docSize);
    void setMask(const TMaskOptionValue& v, const CBlockVCH* mask, const sSize& docSize);
    void readLayer(TLayerOptionValue& v) const;
    void readMask(TMaskOptionValue& v) const;

    // The picture as last built.
    const QImage& previewImage() const { return FImage; }

    QGroupBox* GrpPosition;
    QLineEdit *EdtX, *EdtY;
    QLabel *LblWidth, *LblHeight;
    QCheckBox* ChkCrop;
    QWidget* BoxPreview;
    QGroupBox* GrpGeneral;
    QLineEdit* EdtLayerName;
    QLabel *LblMode, *LblOpaque, *LblOpaqueUnit, *LblSheet;
    QComboBox* CmbDrawMode;
    QLineEdit* EdtOpaque;
    TGraphicTrackbar* TrackOpaque;
    QComboBox* CmbSheetColor;
    QWidget* PnlDither;
    QCheckBox* ChkDither;
    QLineEdit* EdtDither;
    TGraphicTrackbar* TrackDither;
    TNumMngr NumX, NumY, NumOpaque, NumDither;

private:
    void setPosition(int32_t x, int32_t y, int32_t heldW, int32_t heldH, const sSize& doc);
    void ChkDitherClick();
    void CmbSheetColorChange();

    QLabel* FLblDither = nullptr;
    QImage FImage;
    TLayerSheetColorInfo FSheetColor; // as given: kept unless the list is used
    uint32_t FCustomSheetColor = 0;
    bool FSheetTouched = false;
    bool FFilling = false;
};

// Draws the sheet colour list: a swatch and the entry's text.
class TSheetColorDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override;
};

// False on Cancel, value untouched then.
bool showLayerOptionDialog(TLayerOptionValue& value, const CBlockVMTC& image, const sSize& docSize,
                           QWidget* owner = nullptr);
// mask may be null: a mask slot without an image.
bool showMaskOptionDialog(TMaskOptionValue& value, const CBlockVCH* mask, const sSize& docSize,
                          QWidget* owner = nullptr);
