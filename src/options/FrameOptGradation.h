// The option frames of the gradient tool (TFrameOptGradation: the gradient
// list, shape, fold-back and endless repeat, the individual-settings box,
// the repeat count and the tool opacity), the hand tool (TFrameOptGrabber:
// the size of the view dial and whether a double click shows actual
// pixels) and the eyedropper (TFrameOptEyedropper: picking while dragging).
// They show and edit values only; the palette applies each change.
#pragma once

#include <QWidget>

#include "options/FrameOptBrush.h"
#include "paint/gradate.h"
#include "panels/QsLV.h"

class CGradMngr;
class QCheckBox;
class QComboBox;
class TGradientListView;
class TQsGlyphButton;

class TFrameOptGradation : public TOptFrameBase {
public:
    explicit TFrameOptGradation(QWidget* parent = nullptr);
    ~TFrameOptGradation() override;

    // Shows the attributes of the current gradient; remind says whether the
    // gradient may carry its own. Nothing while the frame is hidden.
    void initView(const SGradAttr& attr, bool remind);
    void attachGrad(CGradMngr* mngr);
    void setSupportEditDailog(TListViewCommandType cmd, bool enb);
    void setToolDens(int32_t value);

    TGradientListView* DrpGrad() const { return FDrpGrad; }
    QComboBox* cmbGrad() const { return FCmbGrad; }
    TQsGlyphButton* BtnReturn() const { return FBtnReturn; }
    TQsGlyphButton* BtnInfinit() const { return FBtnInfinit; }
    QCheckBox* chkRemind() const { return FChkRemind; }
    TNumMngr& NumMngrRepeat() const { return *FRows[0].model; }
    TNumMngr& NumMngrDens() const { return *FRows[1].model; }
    const TOptNumRow& RepeatRow() const { return FRows[0]; }
    const TOptNumRow& DensRow() const { return FRows[1]; }
    // The attributes the controls show.
    SGradAttr shownAttr() const;

    // Another gradient was chosen in the frame's list.
    std::function<void()> FOnSelectGrad;

protected:
    bool otherSender(const void* sender) override;
    QWidget* focusTarget() override { return this; }
    void resizeEvent(QResizeEvent* e) override;

private:
    TGradientListView* FDrpGrad = nullptr;
    QComboBox* FCmbGrad = nullptr;
    TQsGlyphButton* FBtnReturn = nullptr;
    TQsGlyphButton* FBtnInfinit = nullptr;
    QCheckBox* FChkRemind = nullptr;
};

class TFrameOptGrabber : public TOptFrameBase {
public:
    explicit TFrameOptGrabber(QWidget* parent = nullptr);
    void initView(int32_t idx, bool ADoubleClick);
    QComboBox* cmbSize() const { return FCmbSize; }
    QCheckBox* chkDoubleClick() const { return FChkDoubleClick; }

protected:
    bool otherSender(const void* sender) override;

private:
    QComboBox* FCmbSize = nullptr;
    QCheckBox* FChkDoubleClick = nullptr;
};

class TFrameOptEyedropper : public TOptFrameBase {
public:
    explicit TFrameOptEyedropper(QWidget* parent = nullptr);
    void initView(bool APickupWhileDrag);
    QCheckBox* chkPickupWhileDragging() const { return FChkPickup; }

protected:
    bool otherSender(const void* sender) override;

private:
    QCheckBox* FChkPickup = nullptr;
};
