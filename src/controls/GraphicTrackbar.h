// The program's sliders. Both hold a position 0..1, paint into their memory
// bitmap and copy it in paintEvent, and lie horizontal, vertical or as a
// dial. They are not bound to a TNumMngr: the owner converts in OnChange or
// through the two position filters (in: when the position is set from
// outside; out: when it is read).
//
// TGraphicTrackbar is the plain slider of popups and dialogs;
// TLabeledGraphicTrackbar the wide slider of the tool options: a bar filled
// up to the position with a gradient, a caption over it, an optional 16 x 16
// icon at the left and a highlighted position line under the mouse.
#pragma once

#include <QImage>
#include <QPointer>
#include <QWidget>

#include <cstdint>
#include <functional>

#include "controls/MemoryGraphic.h"

enum TGraphicTrackbarOrientation : int32_t { gtHorizontal, gtVertical, gtClockWise, gtCounterClockWise };
// On a dial, the side where position 0.5 lies.
enum TGraphicTrackbarAlignRot : int32_t { gtTop, gtRight, gtBottom, gtLeft };
enum TQsTrackbarType : int32_t { Type1, Type2, Type3 };
enum TGradationType : int32_t { GradHorizontal, GradVertical };
enum TLabelAlign : int32_t { laLeft, laRight };

// ---- the arithmetic, shared by both sliders ----

// The groove, bar or dial area of a W x H slider.
TRect trackbarInnerRect(TGraphicTrackbarOrientation o, int32_t W, int32_t H, bool labeled);
// The position under a point, not yet clamped. leftInset is what the
// horizontal bar never reaches at its left (the labelled slider's minimum
// width plus 16 for an icon).
float trackbarPointToPosition(TGraphicTrackbarOrientation o, TGraphicTrackbarAlignRot align, int32_t W,
                              int32_t H, int32_t X, int32_t Y, int32_t leftInset);
// The picture of the plain slider (also the vertical and dial pictures of
// the labelled one) into an image already cleared.
void drawTrackbarPicture(TMemoryGraphic& img, TGraphicTrackbarOrientation o, TGraphicTrackbarAlignRot align,
                         const TRect& inner, float position, bool centerLine);

// A rectangle of an image from a file (PNG) into a memory bitmap. Without
// transparency both copy the colour bytes and keep the destination's alpha;
// with an alpha channel blendPngRect mixes by it and copyPngRect copies it;
// with one-bit transparency copyPngRect copies the colours and blendPngRect
// draws nothing. Both clip as the memory bitmap's block copies do.
bool blendPngRect(TMemoryGraphic& dst, int32_t DX, int32_t DY, int32_t W, int32_t H, int32_t SX, int32_t SY,
                  const QImage& png);
bool copyPngRect(TMemoryGraphic& dst, int32_t DX, int32_t DY, int32_t W, int32_t H, int32_t SX, int32_t SY,
                 const QImage& png);
// A two-colour checker: colours mixed by their own alpha, alpha by weight 1.
bool fillCheckerRect(TMemoryGraphic& dst, const TRect& r, int32_t cx, int32_t cy, TBlendProc blendRGB,
                     TBlendProc blendA, TColor32 colorA, TColor32 colorB);

// The position machinery of both sliders.
class TTrackbarBase : public QWidget {
public:
    explicit TTrackbarBase(QWidget* parent, bool labeled);

    TGraphicTrackbarOrientation Orientation() const { return FOrientation; }
    virtual void SetOrientation(TGraphicTrackbarOrientation o);
    TGraphicTrackbarAlignRot AlignRot() const { return FAlignRot; }
    virtual void SetAlignRot(TGraphicTrackbarAlignRot a);
    // Clamped into 0..1, then through OnInFilter; a change redraws and fires
    // OnChange.
    virtual void SetPosition(float p);
    // The position through OnOutFilter.
    virtual float GetPosition() const;
    bool CenterLine() const { return FCenterLine; }
    void setCenterLine(bool v);
    bool Down() const { return FDown; }
    QPointer<QWidget> FocusControl;

    const TMemoryGraphic& Image() const { return FImage; }
    const TRect& InnerRect() const { return FInnerRect; }

    std::function<void(TTrackbarBase&, float&position)> OnInFilter, OnOutFilter;
    std::function<void(TTrackbarBase&)> OnChange;

protected:
    virtual void DoChange();
    // Redraws the picture from the state.
    virtual void Redraw() = 0;
    // What the horizontal bar never reaches at its left.
    virtual int32_t LeftInset() const { return 0; }
    void followPoint(const QPoint& p);

    void paintEvent(QPaintEvent* e) override;
    void resizeEvent(QResizeEvent* e) override;
    void changeEvent(QEvent* e) override;
    void mousePressEvent(QMouseEvent* e) override;
    void mouseMoveEvent(QMouseEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;

    TGraphicTrackbarOrientation FOrientation = gtHorizontal;
    TGraphicTrackbarAlignRot FAlignRot = gtTop;
    float FPosition = 0;
    bool FDown = false;
    bool FCenterLine = false;
    TRect FInnerRect{3, 3, 3, 3};
    TMemoryGraphic FImage;

private:
    bool FLabeled;
};

class TGraphicTrackbar : public TTrackbarBase {
public:
    explicit TGraphicTrackbar(QWidget* parent = nullptr);

protected:
    void Redraw() override;
};

class TLabeledGraphicTrackbar : public TTrackbarBase {
public:
    explicit TLabeledGraphicTrackbar(QWidget* parent = nullptr);

    TLabelAlign LabelAlign() const { return FLabelAlign; }
    void setLabelAlign(TLabelAlign a);
    // The icon is copied.
    void setIconImage(const QImage& icon);
    bool HasIconImage() const;
    int32_t MinimumWidth() const { return FMinimumWidth; }
    void setMinimumWidth(int32_t w);
    TColor32 BarColor1() const { return FBarColor1; }
    void setBarColor1(TColor32 c);
    TColor32 BarColor2() const { return FBarColor2; }
    void setBarColor2(TColor32 c);
    // Also derives the corner colours from the bar colours.
    void setGradationType(TGradationType g);
    TQsTrackbarType DrawType() const { return FType; }
    void setDrawType(TQsTrackbarType t);
    QString Caption() const { return FCaption; }
    void setCaption(const QString& s);
    bool IsCursorEnter() const { return FIsCursorEnter; }
    // Redraws and paints.
    void Repaint();

protected:
    void Redraw() override;
    int32_t LeftInset() const override;
    void mousePressEvent(QMouseEvent* e) override;
    void mouseMoveEvent(QMouseEvent* e) override;
    void enterEvent(QEnterEvent* e) override;
    void leaveEvent(QEvent* e) override;

private:
    void drawHorizontal();
    bool onIcon(int32_t X) const;

    QImage FPngIcon;
    uint32_t FLabelFormat = DT_VCENTER | DT_SINGLELINE;
    TLabelAlign FLabelAlign = laLeft;
    TColor32 FInnerRectBgColor;
    TColor32 FBarColor1 = color32(243, 227, 200, 255);
    TColor32 FBarColor2 = color32(247, 196, 128, 255);
    TGradationType FGradationType = GradVertical;
    TColor32 FTopLeftColor, FTopRightColor, FBottomLeftColor, FBottomRightColor;
    TQsTrackbarType FType = Type1;
    bool FIsCursorEnter = false;
    int32_t FMinimumWidth = 0;
    QString FCaption;
};
