// The colour-range dialog: the source (the active layer or the shown image)
// at a chosen zoom on the left, the selection the picked colours would make
// on the right, computed live on a reduced copy of at most 192 x 192. A
// click on either view picks a colour; the mode decides whether a pick
// starts a new list, adds or subtracts, and the range slider sets the
// tolerance of the last picked colour.
#pragma once

#include <QWidget>

#include <cstdint>
#include <functional>
#include <memory>

#include "controls/BaseForms.h"
#include "controls/NumMngr.h"
#include "document/ColorMask.h"
#include "filterdlg/PrevCtrl.h"
#include "image/channel.h"
#include "image/dibSection.h"
#include "image/vtc.h"

class QComboBox;
class QGroupBox;
class QLabel;
class QPushButton;
class QRadioButton;
class QButtonGroup;
class QTimer;
class TCustomNumEdit;
class TGraphicTrackbar;

// The preview frame with a choice of source: 0 the active layer, 1 the
// shown image. It pans over the whole paper in paper coordinates.
class TPreviewLayer : public TPreviewFrame {
public:
    explicit TPreviewLayer(QWidget* parent = nullptr);

    QLabel* Label2;
    QComboBox* ComboBox1;

    int32_t Disp() const;
    void setDisp(int32_t v);
    int32_t GetContentWidth() const override;
    int32_t GetContentHeight() const override;
    void DrawViewTC() override;
    // The last left-button press on the paint box.
    int32_t lastX() const { return FLastX; }
    int32_t lastY() const { return FLastY; }
    const TMTC& srcTC() const { return FSrcTC; }

protected:
    void resizeEvent(QResizeEvent* e) override;
};

// The settings the dialog keeps for the rest of the program's life; written
// only when the dialog closes with OK.
struct SColorRangeLast {
    int32_t range = 50;
    int32_t display = 0;
    int32_t target = 0;
};
SColorRangeLast& colorRangeLast();

class TFormColorMask : public TDialogBaseForm {
public:
    explicit TFormColorMask(QWidget* owner = nullptr);
    ~TFormColorMask() override;

    TPreviewLayer* PreviewLayer1;
    QLabel* LabelS;
    QComboBox* ComboBoxS;
    QPushButton* ButtonReset;
    QGroupBox* RadioGroupM;
    QButtonGroup* RadioButtons;
    QGroupBox* GroupBoxC;
    QLabel *LabelC, *LabelM, *LabelV, *LabelR;
    TGraphicTrackbar* TrackR;
    TCustomNumEdit* EditR;
    QTimer* Timer1;
    TNumMngr NumR;

    // The window, the flow image and the layer the command works on.
    bool SetParams(IFltDrawWindow* dw, TFlowImage* flow, int32_t layerIndex);
    void FilterBegin() { m_enabled = true; }
    void GetParameter(SColorMask& param, const SPicCol*& cols) const;

    // ---- state, read by the command and the tests ----
    int32_t CurRange() const;
    void setCurRange(int32_t v);
    int32_t CurTarget() const;
    void setCurTarget(int32_t v);
    int32_t RadioIndex() const;
    void setRadioIndex(int32_t i);
    ePicMode PicMode() const { return m_PicMode; }
    bool isMoveMode = false;
    const SColorMask& param() const { return m_param; }
    const SPicCol* picCols() const { return m_picCol.get(); }
    const TChannel& alphaCh() const { return m_alphaCh; }
    const TTC& previewTC() const { return m_PreTC; }
    const sBox& previewBox() const { return m_box; }
    const sBox& preBox() const { return m_preBox; }
    uint32_t LastTime = 0;

    // ---- actions (the handlers call these; the tests too) ----
    void pickFromPreview(const TPoint& p);
    void pickFromFrame(const TPoint& p);
    void UpdatePreview();
    void Timer1Timer();
    void ButtonResetClick();
    void RadioGroupMClick();
    void ComboBoxSChange();
    void PreviewLayer1ComboBox1Change();
    // A click at (x, y) of the form.
    void FormMouseDown(int32_t x, int32_t y);
    // A press on the left view's paint box.
    void PreviewMouseDown(int32_t x, int32_t y, bool left);
    // The modifier keys now held.
    void modifiersChanged(bool shift, bool ctrl);

protected:
    void paintEvent(QPaintEvent* e) override;
    void mousePressEvent(QMouseEvent* e) override;
    void mouseMoveEvent(QMouseEvent* e) override;
    void keyPressEvent(QKeyEvent* e) override;
    void keyReleaseEvent(QKeyEvent* e) override;
    bool eventFilter(QObject* target, QEvent* e) override;
    void done(int r) override;

private:
    void ValueChange(bool fromTrack);
    void buildPreviewSource(int32_t t);
    void resetPicColors();
    void addPicColor(uint32_t col, uint8_t sign);
    void deletePicColor(int32_t i);
    void pick(uint32_t c);
    void setCurColor(uint32_t col);
    void setCurPicMode(ePicMode m);
    void composeMaskPreview();
    void updatePickCursor(const QPoint& formPos);

    bool m_enabled = false;
    IFltDrawWindow* m_dw = nullptr;
    TFlowImage* m_flow = nullptr;
    int32_t m_index = -1;
    CLayerData* m_ld = nullptr;
    std::unique_ptr<CBlockVMTC> m_SrcVMTC;
    TChannel m_alphaCh{192, 192};
    TTC m_PreTC;
    TTC m_PicTC;
    int32_t m_prew = 192, m_preh = 192, m_srcw = 0, m_srch = 0;
    sBox m_copybox{0, 0, 0, 0};
    sBox m_box{0, 0, 192, 192};
    CColorMask m_cm;
    SColorMask m_param{};
    std::unique_ptr<SPicCol[]> m_picCol;
    ePicMode m_PicMode = modeNomal;
    sBox m_preBox{224, 36, 192, 192};
    bool m_update = false, m_updateAll = false;
    bool UpdateValue = false;
};

// The whole colour-range command on a window: the gate, the dialog, and on
// OK the selection applied and recorded. show runs the dialog modally and
// answers whether it closed with OK.
bool execSelColorRange(IFltDrawWindow* dw, TFlowImage* flow, int32_t layerIndex,
                       const std::function<bool(TFormColorMask&)>& show);
