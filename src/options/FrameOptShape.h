// The option frames of the figure-fill tools (TFrameOptFillFigure: the
// tool opacity, square, from-centre and anti-alias boxes) and of the
// selection tools (TFrameOptSelect: the button that places a moved
// selection and the same three boxes). Which boxes a shape shows, and
// where, follows the shape: a rectangle has no anti-aliasing, a polygon or
// lasso no aspect or centre; the boxes show the settings the tools read.
#pragma once

#include <QWidget>

#include "options/FrameOptBrush.h"
#include "tools/mode.h"

class QCheckBox;
class QPushButton;

// Where a shape frame puts its anti-alias box.
enum TShapeAAPlace : uint8_t { sapHidden, sapBelowCenter, sapFirstRow };
struct SShapeOptLayout {
    bool valid = false; // the sub kind belongs to the frame
    bool fixAndCenter = false;
    TShapeAAPlace antiAlias = sapHidden;
};
// The layout of the fill frame (select false) or the selection frame for a
// sub kind; not valid for a sub kind of neither.
SShapeOptLayout shapeOptLayout(TToolSubKind sk, bool select);

// What the two frames share: the three boxes laid out by shape.
class TFrameOptShape : public TOptFrameBase {
public:
    TFrameOptShape(QWidget* parent, bool select, int32_t boxTop);

    // Lays the boxes out for the sub kind and loads them from the settings.
    void initView(TToolSubKind sk);
    QCheckBox* chkFixRaito() const { return FChkFixRaito; }
    QCheckBox* chkCenter() const { return FChkCenter; }
    QCheckBox* chkAntiAlias() const { return FChkAntiAlias; }
    int32_t getOptHeight() const;

protected:
    bool otherSender(const void* sender) override;
    bool eventFilter(QObject* o, QEvent* e) override;
    QWidget* focusTarget() override { return isVisible() ? this : nullptr; }

    QCheckBox* FChkFixRaito = nullptr;
    QCheckBox* FChkCenter = nullptr;
    QCheckBox* FChkAntiAlias = nullptr;

private:
    bool FSelect;
    int32_t FBoxTop;
};

class TFrameOptFillFigure : public TFrameOptShape {
public:
    explicit TFrameOptFillFigure(QWidget* parent = nullptr);
    TNumMngr& NumMngrDens() const { return *FRows[0].model; }
    const TOptNumRow& DensRow() const { return FRows[0]; }
    void setToolDens(int32_t value);
};

class TFrameOptSelect : public TFrameOptShape {
public:
    explicit TFrameOptSelect(QWidget* parent = nullptr);
    QPushButton* btnExecute() const { return FBtnExecute; }

protected:
    bool otherSender(const void* sender) override;

private:
    QPushButton* FBtnExecute = nullptr;
};
