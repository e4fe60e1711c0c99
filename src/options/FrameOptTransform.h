// The option frame of a running free transform (TFrameOptFreeTransform):
// the anchor's position, the width and height scales with the ratio lock,
// the rotation with its dial, the perspective, the flips and the apply and
// cancel buttons. The frame only shows and edits values; the palette's
// handler applies them to the transform.
#pragma once

#include <QWidget>

#include <functional>

#include "options/FrameOptBrush.h"

class QCheckBox;
class QLabel;
class QPushButton;
class TGraphicTrackbar;

// The dial's position with Shift held: the nearest 1/24 of a turn.
float snapDialPosition(float position);

class TFrameOptFreeTransform : public TOptFrameBase {
public:
    explicit TFrameOptFreeTransform(QWidget* parent = nullptr);

    // A transform of a document of w x h begins with its anchor at (x, y):
    // the position ranges reach half the document beyond each side, the
    // scales are 100, the rotation 0 and the perspective slider at its end.
    // Reports no change.
    void initView(int32_t w, int32_t h, float x, float y);

    TNumMngr& NumMngrX() const { return *FRows[0].model; }
    TNumMngr& NumMngrY() const { return *FRows[1].model; }
    TNumMngr& NumMngrWidth() const { return *FRows[2].model; }
    TNumMngr& NumMngrHeight() const { return *FRows[3].model; }
    TNumMngr& NumMngrRot() const { return *FRows[4].model; }
    TNumMngr& NumMngrPers() const { return *FRows[5].model; }
    const TOptNumRow& Row(int32_t i) const { return FRows[size_t(i)]; }
    QCheckBox* chkFix() const { return FChkFix; }
    TGraphicTrackbar* tbrRot() const { return FTbrRot; }
    QPushButton* ButtonFlipLR() const { return FBtnFlipLR; }
    QPushButton* ButtonFlipTB() const { return FBtnFlipTB; }
    QPushButton* btnOk() const { return FBtnOk; }
    QPushButton* btnCancel() const { return FBtnCancel; }
    bool ValueInit() const { return FValueInit; }
    // The ratio the other scale follows while chkFix is ticked, taken when
    // the width or height edit is entered.
    float FixedRatio() const { return FFixedRatio; }

    // An edit (width, height or rotation) or the dial begins or ends.
    std::function<void()> FOnEditEnter, FOnEditExit;
    void edtEnter(const void* sender);
    void edtExit(const void* sender);

protected:
    bool otherSender(const void* sender) override;
    void rowMoved(const TOptNumRow& r) override;
    QWidget* focusTarget() override { return isVisible() ? this : nullptr; }
    bool eventFilter(QObject* o, QEvent* e) override;

private:
    QCheckBox* FChkFix = nullptr;
    TGraphicTrackbar* FTbrRot = nullptr;
    QPushButton *FBtnFlipLR = nullptr, *FBtnFlipTB = nullptr;
    QPushButton *FBtnOk = nullptr, *FBtnCancel = nullptr;
    bool FValueInit = false;
    float FFixedRatio = 0;
};
