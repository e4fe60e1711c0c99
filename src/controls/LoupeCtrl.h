// The view panes' two pictures of the document: the loupe, a magnified and
// turned piece around the pointer, and the navigator, the whole document
// reduced with an outline of what its window shows that can be dragged to
// scroll the window or turned to rotate it.
#pragma once

#include <QWidget>

#include <cstdint>
#include <functional>

#include "controls/ViewCtlGeom.h"
#include "image/Color32.h"
#include "image/dibSection.h"

enum TLoupeBackground : int32_t { lbNone, lbCanvas, lbTransparent };

class TLoupeControl : public QWidget {
public:
    explicit TLoupeControl(QWidget* parent = nullptr);

    // Moves and sizes the control; the same bounds keep the picture.
    void SetBounds(int32_t left, int32_t top, int32_t width, int32_t height);
    void SetBGStatus(bool visCanvasColor, bool visCheckerboard);
    // The empty face: grey with its frame (and the centre cross).
    void ClearImage();
    // The piece of src around (x, y), turned by rot radians, at the present
    // magnification, over the chosen background; mirrored left to right as
    // a mirrored view shows it.
    void DrawImages(const TMTC& src, int32_t x, int32_t y, float rot, bool mirror = false);

    float Magnification() const { return FMagnification; }
    void setMagnification(float v);
    bool Grid() const { return FGrid; }
    void setGrid(bool v);
    TLoupeBackground Background() const { return FBackground; }
    void setBackground(TLoupeBackground v) { FBackground = v; }
    const TTC& Image() const { return FImage; }

protected:
    void paintEvent(QPaintEvent* e) override;
    void resizeEvent(QResizeEvent* e) override;

private:
    void sizeImage(int32_t w, int32_t h);
    void drawCross();
    void mirrorAboutCentre(const sBox& box);

    TTC FImage;
    float FMagnification = 1.0f; // document pixels per loupe pixel
    bool FGrid = true;
    TLoupeBackground FBackground = lbNone;
};

enum TPreviewState : uint32_t { psModifyImage = 1, psModifyBorder = 2 };
using TPreviewStatus = uint32_t; // a set of TPreviewState bits
enum TPreviewDragState : int32_t { pdsNone, pdsInnerBorderMove, pdsOuterBorderMove, pdsRotation };

class TPreviewControl : public QWidget {
public:
    explicit TPreviewControl(QWidget* parent = nullptr);

    void SetBounds(int32_t left, int32_t top, int32_t width, int32_t height);

    QWidget* Window() const { return FWindow; }
    void setWindow(QWidget* w);
    sSize ClientSize() const { return G.FClientSize; }
    void setClientSize(const sSize& s);
    sSize DisplaySize() const { return G.FDisplaySize; }
    void setDisplaySize(const sSize& s);
    sPos DisplayCenter() const { return G.FDisplayCenter; }
    void setDisplayCenter(const sPos& p);
    float DisplayScale() const { return G.FDisplayScale; }
    void setDisplayScale(float v);
    float DisplayRotation() const { return G.FDisplayRotation; }
    void setDisplayRotation(float v);
    bool UseForce() const { return G.FUseForce; }
    void setUseForce(bool v);
    sSize ForceSize() const { return G.FForceSize; }
    void setForceSize(const sSize& s);
    bool& ReverseMove() { return G.FReverseMove; }
    bool& CounterRotate() { return G.FCounterRotate; }
    TColor32 BorderColor() const { return FBorderColor; }
    void setBorderColor(TColor32 c) { FBorderColor = c; }

    sRect InnerRect() const { return G.InnerRect(); }
    int32_t InnerWidth() const { return G.InnerWidth(); }
    int32_t InnerHeight() const { return G.InnerHeight(); }
    const TNavigatorGeom& Geom() const { return G; }
    TMTC& Preview() { return FPreview; }
    const TTC& Image() const { return FImage; }
    TPreviewDragState DragState() const { return FDragState; }

    // Renews what the set names and repaints.
    void UpdatePreview(TPreviewStatus state);
    void Scroll(Qt::KeyboardModifiers shift, int32_t wheelDelta, const QPoint& pos);

    // The owner fills the picture with the whole document at (w, h).
    std::function<void(TPreviewControl&, TMTC&, int32_t, int32_t)> OnDrawImage;
    std::function<void(TPreviewControl&, int32_t, int32_t)> OnDisplayCenterChange;
    std::function<void(TPreviewControl&, float)> OnDisplayRotationChange;
    std::function<void(Qt::KeyboardModifiers, int32_t, const QPoint&)> OnMoueWheel;
    std::function<void(TPreviewControl&)> OnResize;

protected:
    void paintEvent(QPaintEvent* e) override;
    void resizeEvent(QResizeEvent* e) override;
    void mousePressEvent(QMouseEvent* e) override;
    void mouseMoveEvent(QMouseEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;
    void wheelEvent(QWheelEvent* e) override;

private:
    void RedrawImage();
    void sizeChanged();
    void layoutChanged();
    void fireResize();

    TNavigatorGeom G;
    QWidget* FWindow = nullptr;
    TTC FImage;
    TMTC FPreview;
    TColor32 FBorderColor;
    TPreviewStatus FState = 0;
    bool FDraged = false;
    sPos FLastPosition{0, 0};
    float FLastRotation = 0;
    TPreviewDragState FDragState = pdsNone;
    TPointSingle FBorderCenterDiffPos{0, 0};
};
