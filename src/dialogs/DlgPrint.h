// The print dialog: lays one document image out on the printer's sheet (size
// by fitting, width, height or scale; position by centring, offsets or a drag
// on the preview; repeats across and down) over a live preview that the
// document window draws, and shows what the printer and the image are.
#pragma once

#include <QWidget>

#include <cstdint>
#include <functional>

#include "controls/BaseForms.h"
#include "controls/MemoryGraphic.h"
#include "controls/NumMngr.h"
#include "settings/printLayout.h"

class QCheckBox;
class QComboBox;
class QLabel;
class TCustomNumEdit;

class TFormPrint;
// Draws the image repeat.x x repeat.y times into rect of image; quality is
// the samples per axis (1 while dragging, 4 otherwise).
using TFormPrintDrawEvent = std::function<void(TFormPrint& sender, TMemoryGraphic& image, const sRect& rect,
                                               sSize repeat, int32_t quality)>;

// The modal result of "設定終了": keep the layout, print nothing.
inline constexpr int32_t mrPrintEnd = 8;

class TFormPrint : public TDialogBaseForm {
public:
    explicit TFormPrint(QWidget* owner = nullptr);
    ~TFormPrint() override;

    // Takes the layout, the image and the current printer; false (the dialog
    // is not to be shown) when the printer cannot be read or the image has
    // no size or resolution.
    bool prepare(const TPrintValue& value, sSize imageSize, float imagePPI);
    // The layout for the window; false when it cannot be read back.
    bool readBack(TPrintValue& value) const { return FLayout.readBack(value); }

    TPrintLayout FLayout;
    TFormPrintDrawEvent FOnDrawWork;

    QWidget* BoxPreview;
    QCheckBox* ChkAutoSize;
    QCheckBox* ChkCenter;
    TNumMngr NumX, NumY, NumW, NumH, NumScale, NumRepeatX, NumRepeatY;
    TCustomNumEdit *EdtX, *EdtY, *EdtW, *EdtH, *EdtScale, *EdtRepeatX, *EdtRepeatY;
    QComboBox *CmbX, *CmbY, *CmbW, *CmbH, *CmbScale;
    QCheckBox* ChkRepeat;
    QCheckBox* ChkImage;
    QWidget* PanelImage;
    QLabel *LblImageW, *LblImageH, *LblPPI;
    QComboBox *CmbImageW, *CmbImageH;
    QCheckBox* ChkPrinter;
    QWidget* PanelPrinter;
    QLabel *LblPrinterName, *LblPaperSize, *LblOrientation, *LblPaperC, *LblPaperW, *LblPaperH, *LblDpiX,
        *LblDpiY;
    QComboBox *CmbPaperW, *CmbPaperH;
    QPushButton* BtnSetup;
    QPushButton* BtnEnd;

    // The page picture and the image layer, both of the preview's size.
    TMemoryGraphic FImage, FWork;
    sRect FInnerRect{0, 0, 0, 0}, FWorkRect{0, 0, 0, 0};
    TPrintPreviewPart FDragPart = pppNone;

    // ---- handlers ----
    void ChkInfoClick();
    void ChkRepeatClick();
    void ChkAutoSizeClick();
    void ChkCenterClick();
    void CmbInfoChange();
    void CmbPositionChange(QComboBox* which);
    void NumPositionChange();
    void NumSizeChange(TNumMngr& which);
    void NumRepeatChange();
    void BtnSetupClick();
    void BoxPreviewPaint(QPainter& painter);
    void BoxPreviewMouseDown(sPos p);
    void BoxPreviewMouseMove(sPos p);
    void BoxPreviewMouseUp();

    // The unit of a length list: "dot", "inch", "cm", "mm".
    static TUnitType unitOf(const QComboBox* list);
    bool logicalScale() const;

protected:
    void resizeEvent(QResizeEvent* e) override;

private:
    void layoutPage();
    void updateWork(int32_t quality = 4);
    void fillPosition();
    void fillSize();
    void fillScale();
    void fillInfo();
    void setLengthField(TNumMngr& num, TCustomNumEdit* edit, TUnitType unit, const TRangeF& mmRange,
                        float dots, bool horizontal);
    void enableControls();

    bool FSizeChanging = false;
    bool FPrepared = false;
    sPos FLastPos{0, 0};
    TPrintValue FSetupValue;
};

// Shows the dialog for value; mrOK prints, mrPrintEnd keeps the layout,
// mrCancel (also without a printer, or when the layout cannot be read back)
// changes nothing. value takes the layout on anything but Cancel.
int32_t showPrintDialog(TPrintValue& value, sSize imageSize, float imagePPI, TFormPrintDrawEvent onDrawWork,
                        QWidget* owner = nullptr);
