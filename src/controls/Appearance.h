// The look of the custom controls: the system colours read once into
// TColor32 globals (with a few translucent variants), and the small images
// the controls draw with, pre-rendered in their normal, active and disabled
// states: slider and picker markers, tab edges, a menu button, round arrow
// buttons, view dials in three sizes, check boxes, visibility eyes, link
// markers, the active-layer marker and the clipping marker.
//
// The colours come from the application's QPalette through a fixed table
// from the system colour indices the controls name.
#pragma once

#include <QColor>

#include <array>
#include <memory>

#include "controls/MemoryGraphic.h"

// System colour indices.
enum TSysColorIndex : int32_t {
    COLOR_SCROLLBAR = 0,
    COLOR_BACKGROUND = 1,
    COLOR_ACTIVECAPTION = 2,
    COLOR_INACTIVECAPTION = 3,
    COLOR_MENU = 4,
    COLOR_WINDOW = 5,
    COLOR_WINDOWFRAME = 6,
    COLOR_MENUTEXT = 7,
    COLOR_WINDOWTEXT = 8,
    COLOR_CAPTIONTEXT = 9,
    COLOR_ACTIVEBORDER = 10,
    COLOR_INACTIVEBORDER = 11,
    COLOR_APPWORKSPACE = 12,
    COLOR_HIGHLIGHT = 13,
    COLOR_HIGHLIGHTTEXT = 14,
    COLOR_BTNFACE = 15,
    COLOR_BTNSHADOW = 16,
    COLOR_GRAYTEXT = 17,
    COLOR_BTNTEXT = 18,
    COLOR_INACTIVECAPTIONTEXT = 19,
    COLOR_BTNHIGHLIGHT = 20,
    COLOR_3DDKSHADOW = 21,
    COLOR_3DLIGHT = 22,
    COLOR_INFOTEXT = 23,
    COLOR_INFOBK = 24,
    COLOR_HOTLIGHT = 26,
    COLOR_GRADIENTACTIVECAPTION = 27,
    COLOR_GRADIENTINACTIVECAPTION = 28,
};

// The system colour of an index, from the application's palette (a default
// palette when there is no application object). Unknown indices give black.
QColor sysColor(int32_t index);

extern TColor32 clDkShadow32, clBtnFace32, clBtnHighlight32, clLight32, clBtnShadow32, clActiveBorder32,
    clActiveCaption32, clAppWorkSpace32, clBackground32, clBtnText32, clCaptionText32,
    clGradientActiveCaption32, clGradientInactiveCaption32, clWindowFrame32, clGrayText32, clHighlight32,
    clHighlightText32, clHotLight32, clInactiveBorder32, clInactiveCaption32, clInactiveCaptionText32,
    clInfoBk32, clInfoText32, clMenu32, clMenuText32, clScrollBar32, clWindow32, clWindowText32;
extern TColor32 clHighlightHalf32, clGrayTextHalf32, clBtnFaceClear32, clBtnFaceThird32, clBtnFaceHalf32,
    clBtnFaceTwoThirds32;
inline constexpr TColor32 clBlack32 = color32(0xFF000000u), clWhite32 = color32(0xFFFFFFFFu),
                          clNone32 = color32(0x00000000u);

// Refills the colour globals from the palette.
void SetSysColor32();

enum TGlyphState : int32_t { gsNone, gsActive, gsDisabled };
enum TGrabberSize : int32_t { gsSmall, gsMiddle, gsLarge };

inline constexpr int32_t ARROW_KINDS = 13, GRABBER_KINDS = 7;

class TAppearanceManager {
public:
    // Reads the colours and renders every image.
    TAppearanceManager();
    TAppearanceManager(const TAppearanceManager&) = delete;
    TAppearanceManager& operator=(const TAppearanceManager&) = delete;

    static int32_t GetGrabberSize(TGrabberSize size);

    // Indices are masked with 127, as the callers pass them; callers pass
    // valid values and never change the images.
    const TMemoryGraphic& GetPosImage(int32_t index) const { return *FPosImages[index & 127]; }
    const TMemoryGraphic& GetTabImage(TTabState state) const { return *FTabImages[state & 127]; }
    const TMemoryGraphic& GetMenuImage(TGlyphState state) const { return *FMenuImages[state & 127]; }
    const TMemoryGraphic& GetArrowImage(int32_t kind, TGlyphState state) const {
        return *FArrowImages[kind & 127][state & 127];
    }
    const TMemoryGraphic& GetGrabberImage(int32_t kind, TGrabberSize size, TGlyphState state) const {
        return *FGrabberImages[kind & 127][size & 127][state];
    }
    const TMemoryGraphic& GetCheckBoxImage(int32_t kind, TGlyphState state) const {
        return *FCheckBoxImages[kind & 127][state & 127];
    }
    const TMemoryGraphic& GetEyeImage(int32_t kind, TGlyphState state) const {
        return *FEyeImages[kind & 127][state & 127];
    }
    const TMemoryGraphic& GetLinkImage(int32_t index) const { return *FLinkImages[index & 127]; }
    const TMemoryGraphic& ActiveImage() const { return *FActiveImage; }
    const TMemoryGraphic& ClippingImage() const { return *FClippingImage; }

private:
    using Img = std::unique_ptr<TMemoryGraphic>;
    using GlyphSet = std::array<Img, 3>;
    std::array<Img, 8> FPosImages;
    std::array<Img, 2> FTabImages;
    GlyphSet FMenuImages;
    std::array<GlyphSet, ARROW_KINDS> FArrowImages;
    std::array<std::array<GlyphSet, 3>, GRABBER_KINDS> FGrabberImages;
    std::array<GlyphSet, 2> FCheckBoxImages;
    std::array<GlyphSet, 2> FEyeImages;
    std::array<Img, 2> FLinkImages;
    Img FActiveImage;
    Img FClippingImage;
};

// The one instance, made by the application after its QApplication exists
// and before any window; null before and after.
TAppearanceManager* appearanceManager();
// Makes (or remakes, reading the colours again) the instance, or frees it
// for nullptr-like use: createAppearanceManager() / freeAppearanceManager().
TAppearanceManager& createAppearanceManager();
void freeAppearanceManager();
