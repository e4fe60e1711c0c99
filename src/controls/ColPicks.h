// The colour pickers: graphic controls that edit a TColorManager with the
// mouse in one of the editing spaces.
//
// TColorPicker: a square area and a bar beside it (every space).
// TSliderColorPicker: three sliders and a colour field (RGB, HSV, HSL).
// TTriangleColorPicker: a hue ring around a square (HSV) or triangle (HSL).
// TCircleColorPicker: a hue disc and a bar (SHV, VHS, SHL, LHS).
//
// Each paints its colour areas, bars and frames into a work picture when its
// size, space or colour changes; painting only copies that picture and puts
// the markers over it. The geometry and the pick arithmetic live in
// ColorPickMath.h.
#pragma once

#include <QWidget>

#include <cstdint>
#include <functional>
#include <memory>

#include "controls/ColorMngr.h"
#include "controls/ColorPickMath.h"
#include "controls/MemoryGraphic.h"

class TCustomColorPicker : public QWidget {
public:
    TCustomColorPicker(QWidget* parent, TColorPickerSpace initial);
    ~TCustomColorPicker() override;

    // Lays out and redraws the work picture.
    virtual void UpdateImage() = 0;
    // The accepted spaces.
    virtual TColorPickerSpaces GetSpaces() const = 0;
    // Nothing unless the space differs and is accepted.
    virtual void SetColorSpace(TColorPickerSpace s);
    virtual void SetSliderColorChange(bool v);
    // Takes the value (in the picker's own space) and fires OnChange when
    // anything differed.
    virtual void SetColor(const TColorPickerValue& v);
    virtual TColorPickerValue GetColor() const { return FManager->GetColor(); }
    // 0 area and bar, 1 sliders, 2 hue ring, 3 hue disc.
    virtual int32_t Kind() const = 0;

    TColorPickerSpace ColorSpace() const { return FType; }
    bool SliderColorChange() const { return FSliderColorChange; }
    TColorManager& Manager() const { return *FManager; }
    // Frees the own manager and takes the given one (owned from now on).
    void AttachManager(std::unique_ptr<TColorManager> m);
    // Hands the manager out; the picker goes on with a new black one.
    std::unique_ptr<TColorManager> DetachManager();

    const TMemoryGraphic& Work() const { return FWork; }
    // The picture as painted: the work picture with the markers over it.
    const TMemoryGraphic& ComposedImage();
    TPoint Margin() const { return FMargin; }

    std::function<void(TCustomColorPicker&)> OnChange;

protected:
    // The marker image and the markers' top-left corners in the pictures.
    virtual const TMemoryGraphic* markerImage() const;
    virtual int32_t markerPositions(TPoint* out) const = 0;
    // A press (start true) or a drag at p in the control's coordinates.
    virtual void pickAt(TPoint p, bool start) = 0;
    virtual void endPick() = 0;
    void resetWork(int32_t w, int32_t h);
    // Stores the components in the picker's space; when they changed fires
    // OnChange, redraws when asked and repaints at once.
    void storePick(const float c[3], bool redraw);

    void paintEvent(QPaintEvent* e) override;
    void resizeEvent(QResizeEvent* e) override;
    void mousePressEvent(QMouseEvent* e) override;
    void mouseMoveEvent(QMouseEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;

    TColorPickerSpace FType;
    std::unique_ptr<TColorManager> FManager;
    bool FSliderColorChange = true;
    TMemoryGraphic FImage, FWork;
    TPoint FMargin{0, 0};

private:
    bool FDown = false;
};

class TColorPicker : public TCustomColorPicker {
public:
    explicit TColorPicker(QWidget* parent = nullptr);
    void UpdateImage() override;
    TColorPickerSpaces GetSpaces() const override { return (1u << COLOR_PICKER_SPACES) - 1; }
    int32_t Kind() const override { return 0; }
    const TAreaBarLayout& Layout() const { return FLayout; }

protected:
    int32_t markerPositions(TPoint* out) const override;
    void pickAt(TPoint p, bool start) override;
    void endPick() override { FDragPart = 0; }

private:
    TAreaBarLayout FLayout;
    int32_t FDragPart = 0; // cpNone, cpSquare, cpBar
};

class TSliderColorPicker : public TCustomColorPicker {
public:
    explicit TSliderColorPicker(QWidget* parent = nullptr);
    void UpdateImage() override;
    TColorPickerSpaces GetSpaces() const override {
        return spaceBit(cpRGB) | spaceBit(cpHSV) | spaceBit(cpHSL);
    }
    int32_t Kind() const override { return 1; }
    const TSliderLayout& Layout() const { return FLayout; }
    int32_t DragIndex() const { return FDragIndex; }

protected:
    const TMemoryGraphic* markerImage() const override;
    int32_t markerPositions(TPoint* out) const override;
    void pickAt(TPoint p, bool start) override;
    void endPick() override { FDragIndex = -1; }

private:
    TSliderLayout FLayout;
    int32_t FDragIndex = -1;
};

class TTriangleColorPicker : public TCustomColorPicker {
public:
    explicit TTriangleColorPicker(QWidget* parent = nullptr);
    void UpdateImage() override;
    TColorPickerSpaces GetSpaces() const override { return spaceBit(cpHSV) | spaceBit(cpHSL); }
    int32_t Kind() const override { return 2; }
    const TTriangleLayout& Layout() const { return FLayout; }

protected:
    int32_t markerPositions(TPoint* out) const override;
    void pickAt(TPoint p, bool start) override;
    void endPick() override { FDragPart = tcpNone; }

private:
    TTriangleLayout FLayout;
    TTriangleColorPickerPart FDragPart = tcpNone;
};

class TCircleColorPicker : public TCustomColorPicker {
public:
    explicit TCircleColorPicker(QWidget* parent = nullptr);
    void UpdateImage() override;
    TColorPickerSpaces GetSpaces() const override {
        return spaceBit(cpSHV) | spaceBit(cpVHS) | spaceBit(cpSHL) | spaceBit(cpLHS);
    }
    int32_t Kind() const override { return 3; }
    const TAreaBarLayout& Layout() const { return FLayout; }

protected:
    int32_t markerPositions(TPoint* out) const override;
    void pickAt(TPoint p, bool start) override;
    void endPick() override { FDragPart = ccpNone; }

private:
    TAreaBarLayout FLayout;
    TCircleColorPickerPart FDragPart = ccpNone;
};

// 0 area and bar (also for null), 1 sliders, 2 hue ring, 3 hue disc.
int32_t colorPickerKind(const TCustomColorPicker* picker);
// A picker of the kind, or null for an unknown kind.
TCustomColorPicker* makeColorPicker(int32_t kind, QWidget* parent);
// Swaps the picker in place for one of the kind, handing over the colour
// manager, the geometry, the slider switch and OnChange; the space becomes
// the new picker's when it accepts it. True at once for the same kind; false
// (the old picker kept and shown) for an unknown kind.
bool replaceColorPicker(TCustomColorPicker*& picker, int32_t kind, TColorPickerSpace space);
