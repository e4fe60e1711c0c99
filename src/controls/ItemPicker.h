// The program's own push buttons: a custom-drawn face with an icon part, a
// drop part carrying a small arrow, or both. A picker keeps a pressed state
// shared by the pickers of its group on the same parent, tracks the part
// under the mouse and opens a drop-down (a menu or a popup panel) from its
// drop part. The face is composed in a memory bitmap and only copied to the
// screen when painting.
//
// TItemButton paints its icon through OnOwnerDraw; TQsGlyphButton shows one
// glyph of the glyph manager; TQsImageButton a picture with a highlighted
// and a disabled tint derived from it. The drop-downs of the painting tools
// (fall-off curve, sub mode, blend mode) build on the same base.
#pragma once

#include <QImage>
#include <QPointer>
#include <QWidget>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "controls/GlyphMngr.h"
#include "controls/MemoryGraphic.h"
#include "paint/modedef2.h"

class QMenu;
class TMTC;
class TNumMngr;
class TPopupBaseForm;
class TQsGlyphLabel;
class TCustomNumLabelEdit;
enum eLayerType : uint8_t;

enum TItemPickerType : int32_t { ipIcon, ipDrop, ipIconDrop };
enum TItemPickerPart : int32_t { ippOuter, ippInner, ippIcon, ippDrop };
using TItemPickerParts = uint8_t;
inline constexpr TItemPickerParts pickerPart(TItemPickerPart p) {
    return TItemPickerParts(1u << p);
}

class TItemPicker;
using TMemoryGraphicDrawEvent = std::function<void(TItemPicker&, TMemoryGraphic&)>;

class TItemPicker : public QWidget {
public:
    explicit TItemPicker(QWidget* parent = nullptr);
    ~TItemPicker() override;

    TItemPickerType PickerType() const { return FType; }
    void setPickerType(TItemPickerType t);
    bool AllowAllUp() const { return FAllowAllUp; }
    virtual void SetAllowAllUp(bool v);
    int32_t GroupIndex() const { return FGroupIndex; }
    virtual void SetGroupIndex(int32_t v);
    // Down only inside a group.
    virtual bool GetDown() const { return FGroupIndex != 0 && FDown; }
    virtual void SetDown(bool v);
    bool ReadOnly() const { return FReadOnly; }
    virtual void SetReadOnly(bool v);
    bool Popup() const { return FPopup; }
    TItemPickerParts Hover() const { return FHover; }
    bool Margin() const { return FMargin; }
    QPointer<QMenu> PopupMenu;

    TItemPickerPart GetAreaType(int32_t x, int32_t y) const;
    const TRect& IconRect() const { return FIconRect; }
    const TRect& DropRect() const { return FDropRect; }
    const TMemoryGraphic& Image() const { return FImage; }
    const TMemoryGraphic& Work() const { return FWork; }
    // Colours, icon and face again from the state.
    void Refresh();
    // A drop-down has closed: the hover follows the cursor again.
    virtual void PopupClosed();

    std::function<void(TItemPicker&)> OnDown, OnChange, OnClick, OnDblClick;
    TMemoryGraphicDrawEvent OnOwnerDraw;

protected:
    virtual void UpdateColors();
    virtual void DrawImages();
    // Opens the drop-down; the answer is whether it stays open (the picker
    // then stays drawn pressed until PopupClosed).
    virtual bool DropDown(int32_t index);
    virtual int32_t GetDropIndex() const { return -1; }
    virtual void DrawIcon();
    // The face point under the cursor, or none when the cursor is outside.
    void followCursor();
    // The standard click, run by the menus before they open.
    void click();

    void paintEvent(QPaintEvent* e) override;
    void resizeEvent(QResizeEvent* e) override;
    void changeEvent(QEvent* e) override;
    void enterEvent(QEnterEvent* e) override;
    void leaveEvent(QEvent* e) override;
    void mouseMoveEvent(QMouseEvent* e) override;
    void mousePressEvent(QMouseEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;
    void mouseDoubleClickEvent(QMouseEvent* e) override;

    void mouseEnterAt(int32_t x, int32_t y);
    void mouseLeave();
    void updateMouseThrough();

    TMemoryGraphic FImage;
    TMemoryGraphic FWork;
    TItemPickerType FType = ipIcon;
    bool FToolIcon = false;
    bool FAllowAllUp = false;
    int32_t FGroupIndex = 0;
    bool FDown = false;
    bool FUpdateDown = false;
    TRect FIconRect{1, 1, 2, 2};
    TRect FDropRect{0, 1, 0, 1};
    bool FMargin = false;
    bool FPopup = false;
    TItemPickerParts FHover = 0;
    TColor32 FEdgeColor, FIconGlyph, FIconBack, FDropGlyph, FDropBack;
    bool FReadOnly = false;
    bool FClickPending = false;
};

class TItemButton : public TItemPicker {
public:
    using TItemPicker::DrawIcon;
    using TItemPicker::DrawImages;
    using TItemPicker::TItemPicker;
};

class TQsGlyphButton : public TItemPicker {
public:
    explicit TQsGlyphButton(QWidget* parent = nullptr);

    TQsGlyphType GlyphType() const { return FGlyphType; }
    void setGlyphType(TQsGlyphType t);
    // The glyph shown (owned by the glyph manager); null without one.
    const TMemoryGraphic* GlyphImage() const { return FGlyphImage; }

protected:
    void UpdateColors() override;
    bool DropDown(int32_t index) override;
    void DrawIcon() override;

private:
    TQsGlyphType FGlyphType = ogPencil4;
    const TMemoryGraphic* FGlyphImage = nullptr;
};

class TQsImageButton : public TItemPicker {
public:
    explicit TQsImageButton(QWidget* parent = nullptr);

    // The picture (a 32-bit image with alpha, such as a PNG file's); the
    // highlighted and disabled tints follow from it.
    void SetImage(const QImage& png);
    // The same from one of the engine's 32-bit images, copied pixel for
    // pixel with its alpha.
    void SetImage(const TMTC& img);
    const TMemoryGraphic& ImageNormal() const { return FImageNormal; }
    const TMemoryGraphic& ImageActive() const { return FImageActive; }
    const TMemoryGraphic& ImageDisabled() const { return FImageDisabled; }

protected:
    void UpdateColors() override;
    bool DropDown(int32_t index) override;
    void DrawIcon() override;

private:
    // An empty, clear picture: what a button shows without one.
    void clearImage();
    // The highlighted and disabled tints from the normal picture.
    void deriveTints();

    TMemoryGraphic FImageNormal, FImageActive, FImageDisabled;
    const TMemoryGraphic* FIconImage = nullptr;
};

// Every picture of a picker's menu opens the same way: the standard click,
// then the menu under the picker; the picker shows pressed meanwhile.
bool dropPickerMenu(TItemPicker& picker, QMenu* menu, bool& popupFlag);

// The fall-off profile of an air map shaped by flat and add, drawn into r
// sampled four times finer than the pixels: covered pixels move towards
// colour by their coverage and become opaque. The profile stands on r's
// bottom row on screen, rising to its peak at the centre. False when r is
// empty or not inside the graphic.
bool drawAirMapCurve(TMemoryGraphic& graphic, const TRect& r, uint32_t airMap, TColor32 colour, float flat,
                     float add);

// The fall-off curve editor: the curve with a handle whose position gives
// Flat (across the right half) and Add (upwards).
class TAirMapControl : public QWidget {
public:
    explicit TAirMapControl(QWidget* parent = nullptr);

    TPaintAirMap AirMap() const { return FAirMap; }
    void setAirMap(TPaintAirMap v);
    TPaintAirMapType AirMapType() const { return FAirMapType; }
    void setAirMapType(TPaintAirMapType v) { FAirMapType = v; }
    float Flat() const { return FFlat; }
    void setFlat(float v);
    float Add() const { return FAdd; }
    void setAdd(float v);
    bool ReadOnly() const { return FReadOnly; }
    virtual void SetReadOnly(bool v);
    // Nothing when all three are the current values; else renders and
    // fires OnChange.
    void SetParams(TPaintAirMap airMap, float flat, float add);
    // The same without OnChange.
    void SetParamsQuiet(TPaintAirMap airMap, float flat, float add);
    const TMemoryGraphic& Image() const { return FImage; }
    void Render();

    std::function<void(TAirMapControl&)> OnChange;

protected:
    virtual void Change();
    void paintEvent(QPaintEvent* e) override;
    void resizeEvent(QResizeEvent* e) override;
    void mousePressEvent(QMouseEvent* e) override;
    void mouseMoveEvent(QMouseEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;

private:
    void takePoint(const QPoint& p);

    TMemoryGraphic FImage;
    TPaintAirMap FAirMap = pamLinear;
    TPaintAirMapType FAirMapType = pamt4;
    float FFlat = 0;
    float FAdd = 0;
    bool FDragging = false;
    bool FReadOnly = false;
};

// The brush's fall-off curve, edited in a popup panel of shape buttons,
// the curve editor and two number fields.
class TAirMapDropDown : public TItemPicker {
public:
    explicit TAirMapDropDown(QWidget* parent = nullptr);
    ~TAirMapDropDown() override;

    TPaintAirMapType AirMapType() const { return FAirMapType; }
    void setAirMapType(TPaintAirMapType v);
    TPaintAirMap AirMap() const { return FAirMap; }
    void setAirMap(TPaintAirMap v);
    // Percent, 0..100.
    float Flat() const;
    void setFlat(float v);
    float Add() const;
    void setAdd(float v);

    // The open panel and its content; null while closed.
    TPopupBaseForm* PopupForm() const { return FPopupForm; }
    TItemButton* ShapeButton(TPaintAirMap shape) const;
    TAirMapControl* AirMapControl() const { return FAirMapControl; }
    TNumMngr& NumFlat() const { return *FNumFlat; }
    TNumMngr& NumAdd() const { return *FNumAdd; }

protected:
    bool DropDown(int32_t index) override;
    int32_t GetDropIndex() const override { return FAirMap; }
    void DrawIcon() override;
    void mousePressEvent(QMouseEvent* e) override;

private:
    enum TChangeSource { csShape, csControl, csNumFlat, csNumAdd };
    void buildPanel();
    void freePanel();
    void PopupOpen();
    void PopupClose();
    void ParameterChange(TChangeSource source, TPaintAirMap shape);
    void redrawAll();

    TPaintAirMapType FAirMapType = pamt4;
    TPaintAirMap FAirMap = pamLinear;
    TPaintAirMap FOldAirMap = pamLinear;
    float FOldFlat = 0, FOldAdd = 0;
    TPopupBaseForm* FPopupForm = nullptr;
    bool FParameterUpdate = false;
    std::array<TItemButton*, PAINT_AIR_MAP_COUNT> FButtons{};
    std::unique_ptr<TNumMngr> FNumFlat, FNumAdd;
    TQsGlyphLabel *FLblFlat = nullptr, *FLblAdd = nullptr;
    TCustomNumLabelEdit *FEdtFlat = nullptr, *FEdtAdd = nullptr;
    TAirMapControl* FAirMapControl = nullptr;
};

// The drawing sub mode of a painting tool, chosen from a menu.
class TSubPaintDropDown : public TItemPicker {
public:
    explicit TSubPaintDropDown(QWidget* parent = nullptr);

    uint8_t SubPaintMode() const { return FSubPaintMode; }
    void setSubPaintMode(uint8_t v);
    TGlyphState GlyphState() const { return FGlyphState; }

protected:
    void UpdateColors() override;
    bool DropDown(int32_t index) override;
    int32_t GetDropIndex() const override { return FSubPaintMode; }
    void DrawIcon() override;

private:
    uint8_t FSubPaintMode = 0;
    TGlyphState FGlyphState = gsNone;
};

// The blend mode of the active layer, shown by name and chosen from a menu
// that offers pass-through only to layer sets.
class TBlendModeDropDown : public TItemPicker {
public:
    explicit TBlendModeDropDown(QWidget* parent = nullptr);

    TBlendMode BlendMode() const { return FBlendMode; }
    void setBlendMode(TBlendMode v);
    eLayerType LayerType() const { return FLayerType; }
    void setLayerType(eLayerType v) { FLayerType = v; }
    const std::string& BlendModeName() const { return FBlendModeName; }
    // The menu opening, the mode under the cursor while it is browsed (a
    // live preview), and the menu closed, before any choice is applied.
    std::function<void(TBlendModeDropDown&)> OnMenuLoopStart, OnMenuLoopEnd;
    std::function<void(TBlendModeDropDown&, int32_t)> OnMenuHover;

protected:
    bool DropDown(int32_t index) override;
    int32_t GetDropIndex() const override { return FBlendMode; }
    void DrawIcon() override;

private:
    TBlendMode FBlendMode = bmStandard;
    std::string FBlendModeName;
    eLayerType FLayerType;
};

// The menu commands of the two mode menus: 1000 + the value.
inline constexpr int32_t PICKER_MENU_COMMAND_BASE = 1000;
