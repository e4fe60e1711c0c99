// The option frame of seed fill, seed erase and the magic wand
// (TFrameOptSeedFill: the colour tolerance, the tool opacity, whether the
// displayed image is the target, anti-aliasing) and of the layer move tools
// (TFrameOptLayerMove: the button that places a pending move, picking the
// layer under the click, and the key that shifts to the layer move).
// The seed-fill frame shows the fill's settings or the wand's, by tool.
#pragma once

#include <QWidget>

#include "options/FrameOptBrush.h"
#include "tools/mode.h"

class QCheckBox;
class QPushButton;

class TFrameOptSeedFill : public TOptFrameBase {
public:
    explicit TFrameOptSeedFill(QWidget* parent = nullptr);

    // Loads the boxes for the tool; a sub kind of none of the three tools
    // changes nothing.
    void initView(TToolSubKind sk);
    void setToolDens(int32_t value);
    TToolSubKind subKind() const { return FSubKind; }
    TNumMngr& NumMngrColorDiff() const { return *FRows[0].model; }
    TNumMngr& NumMngrDens() const { return *FRows[1].model; }
    const TOptNumRow& ColorDiffRow() const { return FRows[0]; }
    const TOptNumRow& DensRow() const { return FRows[1]; }
    QCheckBox* chkDispImage() const { return FChkDispImage; }
    QCheckBox* chkAntiAlias() const { return FChkAntiAlias; }

protected:
    bool otherSender(const void* sender) override;
    QWidget* focusTarget() override { return isVisible() ? this : nullptr; }

private:
    TToolSubKind FSubKind = tskSeedFill;
    QCheckBox* FChkDispImage = nullptr;
    QCheckBox* FChkAntiAlias = nullptr;
};

class TFrameOptLayerMove : public TOptFrameBase {
public:
    explicit TFrameOptLayerMove(QWidget* parent = nullptr);
    // Loads the boxes, the key box's caption and hint from the settings.
    void initView();
    QPushButton* btnExecute() const { return FBtnExecute; }
    QCheckBox* checkLayerMoveClickSelect() const { return FCheckClickSelect; }
    QCheckBox* checkLayerMoveWithKey() const { return FCheckWithKey; }

protected:
    bool otherSender(const void* sender) override;
    QWidget* focusTarget() override { return isVisible() ? this : nullptr; }

private:
    QPushButton* FBtnExecute = nullptr;
    QCheckBox* FCheckClickSelect = nullptr;
    QCheckBox* FCheckWithKey = nullptr;
};
