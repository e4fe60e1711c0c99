/*
 * Turns the application palette into 32-bit colour globals, paints the small control images from
 * those colours, and draws text tabs with them. SetSysColor32 fills the globals by way of sys32,
 * sysColor and the role table. The TAppearanceManager constructor calls it first and then paints
 * letter pictures, coverage masks and circles into images that the manager owns. Painted pixels
 * hold copies of the colours, so calling SetSysColor32 alone changes the globals but leaves the
 * images as they were; createAppearanceManager renews both. DrawTabImage needs a living manager,
 * because it takes the tab edges from it and the middle colours from the globals.
 */
#include "controls/Appearance.h"

#include <QGuiApplication>
#include <QPalette>

#include <algorithm>
#include <utility>

#include "controls/WndBase.h"
#include "image/Numeric.h"

TColor32 clDkShadow32, clBtnFace32, clBtnHighlight32, clLight32, clBtnShadow32, clActiveBorder32,
    clActiveCaption32, clAppWorkSpace32, clBackground32, clBtnText32, clCaptionText32,
    clGradientActiveCaption32, clGradientInactiveCaption32, clWindowFrame32, clGrayText32, clHighlight32,
    clHighlightText32, clHotLight32, clInactiveBorder32, clInactiveCaption32, clInactiveCaptionText32,
    clInfoBk32, clInfoText32, clMenu32, clMenuText32, clScrollBar32, clWindow32, clWindowText32;
// Copies of three base colours with a lower alpha. They do not follow their base by themselves;
// SetSysColor32 sets them again after the base colours.
TColor32 clHighlightHalf32, clGrayTextHalf32, clBtnFaceClear32, clBtnFaceThird32, clBtnFaceHalf32,
    clBtnFaceTwoThirds32;

namespace {

// Which palette entry stands for each system colour.
struct SysColorRole {
    // One of the COLOR_ values, compared by sysColor; it is not a position in the table.
    int32_t index;
    QPalette::ColorGroup group;
    QPalette::ColorRole role;
};
// Searched from the top by index, so the order of rows does not matter. Several indices share one
// palette entry: COLOR_ACTIVECAPTION, COLOR_HIGHLIGHT and COLOR_GRADIENTACTIVECAPTION all give the
// active Highlight, so a caption gradient between the first and the last is flat. A new index
// needs a row here, or it comes out black.
const SysColorRole sysColorRoles[] = {
    {COLOR_SCROLLBAR, QPalette::Active, QPalette::Mid},
    {COLOR_BACKGROUND, QPalette::Active, QPalette::Dark},
    {COLOR_ACTIVECAPTION, QPalette::Active, QPalette::Highlight},
    {COLOR_INACTIVECAPTION, QPalette::Inactive, QPalette::Mid},
    {COLOR_MENU, QPalette::Active, QPalette::Window},
    {COLOR_WINDOW, QPalette::Active, QPalette::Base},
    {COLOR_WINDOWFRAME, QPalette::Active, QPalette::Shadow},
    {COLOR_MENUTEXT, QPalette::Active, QPalette::WindowText},
    {COLOR_WINDOWTEXT, QPalette::Active, QPalette::Text},
    {COLOR_CAPTIONTEXT, QPalette::Active, QPalette::HighlightedText},
    {COLOR_ACTIVEBORDER, QPalette::Active, QPalette::Window},
    {COLOR_INACTIVEBORDER, QPalette::Inactive, QPalette::Window},
    {COLOR_APPWORKSPACE, QPalette::Active, QPalette::Dark},
    {COLOR_HIGHLIGHT, QPalette::Active, QPalette::Highlight},
    {COLOR_HIGHLIGHTTEXT, QPalette::Active, QPalette::HighlightedText},
    {COLOR_BTNFACE, QPalette::Active, QPalette::Button},
    {COLOR_BTNSHADOW, QPalette::Active, QPalette::Dark},
    {COLOR_GRAYTEXT, QPalette::Disabled, QPalette::Text},
    {COLOR_BTNTEXT, QPalette::Active, QPalette::ButtonText},
    {COLOR_INACTIVECAPTIONTEXT, QPalette::Inactive, QPalette::WindowText},
    {COLOR_BTNHIGHLIGHT, QPalette::Active, QPalette::Light},
    {COLOR_3DDKSHADOW, QPalette::Active, QPalette::Shadow},
    {COLOR_3DLIGHT, QPalette::Active, QPalette::Midlight},
    {COLOR_INFOTEXT, QPalette::Active, QPalette::ToolTipText},
    {COLOR_INFOBK, QPalette::Active, QPalette::ToolTipBase},
    {COLOR_HOTLIGHT, QPalette::Active, QPalette::Link},
    {COLOR_GRADIENTACTIVECAPTION, QPalette::Active, QPalette::Highlight},
    {COLOR_GRADIENTINACTIVECAPTION, QPalette::Inactive, QPalette::Mid},
};

// The channels go in as blue, green, red, alpha. Alpha is fixed at 255, so a translucent palette
// entry becomes opaque.
TColor32 sys32(int32_t index) {
    QColor c = sysColor(index);
    return color32(uint8_t(c.blue()), uint8_t(c.green()), uint8_t(c.red()), 255);
}

// Works on its own copy and leaves the colour channels unscaled, so a colour with alpha 0 still
// carries its hue.
TColor32 withAlpha(TColor32 c, uint8_t a) {
    c.A = a;
    return c;
}

// ---- drawing helpers of the images ----

using Img = std::unique_ptr<TMemoryGraphic>;

Img make(int32_t w, int32_t h, TColor32 color) {
    return std::make_unique<TMemoryGraphic>(w, h, color);
}

// The parts of a state button: outer ring, inner disc, and the mark drawn on top.
struct StateColours {
    TColor32 rim, face, glyph;
};
// Reads the globals at the moment of the call, so SetSysColor32 must have run. The default branch
// serves gsNone.
StateColours stateColours(TGlyphState s) {
    switch (s) {
    case gsActive:
        return {clHighlight32, clHighlightText32, clHighlight32};
    case gsDisabled:
        return {clBtnShadow32, clBtnFace32, clGrayText32};
    default:
        return {clBtnShadow32, clBtnFace32, clWindowText32};
    }
}

// Draws a button of diameter n whose bounding box starts at (x, y). The whole image is cleared
// first, so this must come before any other drawing and replaces the fill given to make.
void roundButton(TMemoryGraphic& g, int32_t x, int32_t y, int32_t n, TColor32 rim, TColor32 face) {
    // Clearing to the rim colour at alpha 0 lets the next circle raise only alpha at its soft
    // edge, so no foreign colour shows there.
    g.setColor(withAlpha(rim, 0));
    g.Clear();
    g.FillCircle(TPoint{x, y}, n, rim, blendReplace, lerpChannel);
    // The face is one pixel smaller on every side and keeps alpha, so its soft edge mixes into the
    // rim without making the button see-through. With n = 11 the face is 9 wide.
    g.FillCircle(TPoint{x + 1, y + 1}, n - 2, face, lerpChannel, blendKeep);
}

// Letter masks: rows separated by spaces, . = 0, a = 32, b = 64, c = 85,
// d = 128, e = 204, f = 255.
uint8_t letterValue(char ch) {
    switch (ch) {
    case 'a':
        return 32;
    case 'b':
        return 64;
    case 'c':
        return 85;
    case 'd':
        return 128;
    case 'e':
        return 204;
    case 'f':
        return 255;
    // Covers '.' and also any letter without a case, so a mistyped letter simply leaves a hole.
    default:
        return 0;
    }
}

// Calls fn(x, y, value) for each pixel of a letter mask placed at (x0, y0).
template <class Fn> void eachLetter(const char* mask, int32_t x0, int32_t y0, Fn fn) {
    int32_t x = 0, y = 0;
    for (const char* p = mask; *p; ++p) {
        if (*p == ' ') {
            // A space ends the row, so two spaces in a row would skip a line of pixels. Row
            // lengths are not checked.
            ++y, x = 0;
            continue;
        }
        fn(x0 + x, y0 + y, letterValue(*p));
        ++x;
    }
}

// Calls fn(x, y, value) for a numeric mask of w values a row.
template <class Fn> void eachValue(const uint8_t* mask, int32_t w, int32_t h, int32_t x0, int32_t y0, Fn fn) {
    // The mask must hold w * h values, row after row. With w = 9, the value for x = 2, y = 1 is
    // mask[11].
    for (int32_t y = 0; y < h; ++y)
        for (int32_t x = 0; x < w; ++x) fn(x0 + x, y0 + y, mask[y * w + x]);
}

// Blends the pixel towards g by v / 255; alpha kept.
void tint(TMemoryGraphic& img, int32_t x, int32_t y, uint8_t v, TColor32 g) {
    // The pixel is written through a pointer from Seek, so positions outside the image are dropped
    // first.
    if (v == 0 || !img.GetContains(x, y)) return;
    // A value of 128 moves the colour about half way to g. As alpha is kept, tinting a fully
    // transparent pixel shows nothing.
    putPixel32(*img.Seek(x, y), g, v / 255.0f, 1.0f, lerpChannel, blendKeep);
}

// Draws a soft-edged mark over pixels that are already opaque, such as a button face, since tint
// never raises alpha.
void glyph(TMemoryGraphic& img, const char* mask, int32_t x0, int32_t y0, TColor32 g) {
    eachLetter(mask, x0, y0, [&](int32_t x, int32_t y, uint8_t v) { tint(img, x, y, v, g); });
}

// Index pictures: each letter names a colour, '.' leaves the pixel transparent.
void indexPicture(TMemoryGraphic& img, const char* rows) {
    // Starts from a fully transparent image, so the '.' pixels need no writing later.
    img.setColor(clNone32);
    img.Clear();
    int32_t x = 0, y = 0;
    for (const char* p = rows; *p; ++p) {
        if (*p == ' ') {
            ++y, x = 0;
            continue;
        }
        TColor32 c = clNone32;
        switch (*p) {
        case 'F':
            c = clWindowFrame32;
            break;
        case 'D':
            c = clDkShadow32;
            break;
        case 'S':
            c = clBtnShadow32;
            break;
        case 'B':
            c = clBtnFace32;
            break;
        case 'L':
            c = clLight32;
            break;
        case 'H':
            c = clBtnHighlight32;
            break;
        default:
            break;
        }
        // There is no clipping here, so the picture must fit the image; posSizes has to agree with
        // the rows and columns of posPictures.
        if (*p != '.') img.SetPixel(x, y, c);
        ++x;
    }
}

// Entry i becomes position image i + 1, because image 0 is a ring drawn with circles. The first
// two entries are the same drawing under two indices.
const char* const posPictures[7] = {
    "....F.... ...FHF... ..FHBSF.. .FHBBBSF. FHBBBBBSF FHBBBBBSF FHBBBBBSF FBSSSSSSF FFFFFFFFF",
    "....F.... ...FHF... ..FHBSF.. .FHBBBSF. FHBBBBBSF FHBBBBBSF FHBBBBBSF FBSSSSSSF FFFFFFFFF",
    "....F.... ...FHF... ..FHBSF.. .FHBBBSF. FHBBBBBSF FBSSSSSSF FFFFFFFFF",
    "....F.... ...FBF... ..FBSDF.. .FBSDSDF. FBSDSDSDF FBDSDSDDF FBSDSDSDF FSDDDDDDF FFFFFFFFF",
    "....F.... ...FHF... ..FHSSF.. .FHSBSSF. FHSBSBSSF FHBSBSBSF FHSBSBSSF FSSSSSSSF FFFFFFFFF",
    "....F.... ...FHF... ..FHHLF.. .FHHLHLF. FHHLHLHSF FHLHLHLSF FHHLHLHSF FLSSSSSSF FFFFFFFFF",
    "FFFFFFFFFF FHHHHHHHBF FHBBBBBBSF FHBBBBBBSF FHBBBBBBSF FBSSSSSSSF FFFFFFFFFF",
};
// Width and height by position image index, so row i belongs to posPictures[i - 1]. Row 7, {10,
// 7}, matches the last picture with its seven rows of ten letters.
const int32_t posSizes[8][2] = {{11, 11}, {9, 9}, {9, 9}, {9, 7}, {9, 9}, {9, 9}, {9, 9}, {10, 7}};

// Each picture is 18 by 18 and holds two halves: columns 0 to 8 are the left end of a tab, columns
// 9 to 17 the right end. The first picture closes with a frame row and a highlight row, the same
// two rows DrawTabImage draws across a tab that is not tsActive.
const char* const tabPictures[2] = {
    "........FF........ .......FBBF....... .......FBBF....... ......FBBBBF...... ......FBBBBF...... "
    ".....FBBBBBBF..... .....FBBBBBBF..... ....FBBBBBBBBF.... ....FBBBBBBBBF.... ...FBBBBBBBBBBF... "
    "...FBBBBBBBBBBF... ..FBBBBBBBBBBBBF.. ..FBBBBBBBBBBBBF.. .FBBBBBBBBBBBBBBF. .FBBBBBBBBBBBBBBF. "
    "FBBBBBBBBBBBBBBBBF FFFFFFFFFFFFFFFFFF HHHHHHHHHHHHHHHHHH",
    "........FF........ .......FHSF....... .......FHSF....... ......FHBBSF...... ......FHBBSF...... "
    ".....FHBBBBSF..... .....FHBBBBSF..... ....FHBBBBBBSF.... ....FHBBBBBBSF.... ...FHBBBBBBBBSF... "
    "...FHBBBBBBBBSF... ..FHBBBBBBBBBBSF.. ..FHBBBBBBBBBBSF.. .FHBBBBBBBBBBBBSF. .FHBBBBBBBBBBBBSF. "
    "FHBBBBBBBBBBBBBBSF FHBBBBBBBBBBBBBBSF HBBBBBBBBBBBBBBBBB",
};

// The position in this list is the kind passed to GetArrowImage, so reordering changes what
// callers get. Each mask is 7 by 7. If ARROW_KINDS grows without a new mask here, the extra entry
// is a null pointer that eachLetter would read through.
const char* const arrowMasks[ARROW_KINDS] = {
    "....... ...d... ..dfd.. .dfffd. dfffffd ....... .......", // up
    "....... ....... dfffffd .dfffd. ..dfd.. ...d... .......", // down
    "....d.. ...df.. ..dff.. .dfff.. ..dff.. ...df.. ....d..", // left
    "..d.... ..fd... ..ffd.. ..fffd. ..ffd.. ..fd... ..d....", // right
    "...d... ..dfd.. .dfffd. abbbbba .dfffd. ..dfd.. ...d...", // up and down
    "...a... ..dbd.. .dfbfd. dffbffd .dfbfd. ..dbd.. ...a...", // left and right
    ".a...a. afc.cfa .cfdfc. ..dfd.. .cfdfc. afc.cfa .a...a.", // cross
    "..cec.. ..efe.. ..cec.. ....... ....... ....... .......", // dot at the top
    "....... ....... ....cec ....efe ....cec ....... .......", // dot at the right
    "....... ....... ....... ....... ..cec.. ..efe.. ..cec..", // dot at the bottom
    "....... ....... cec.... efe.... cec.... ....... .......", // dot at the left
    "....... ...f... ...f... .fffff. ...f... ...f... .......", // plus
    "....... ....... ....... .fffff. ....... ....... .......", // minus
};

// Seven by seven, like the arrows, so it sits centred in the 11 by 11 box at offset 2.
const char* const checkMask = "......d .....df d...dfd fd.dfd. dfdfd.. .dfd... ..d....";

// Two pictures, nine values a row and seven rows; the line breaks in the source do not follow the
// picture rows.
const uint8_t eyeMasks[2][7 * 9] = {
    {0,   0,   0, 0,  0,   0,   0,  0,   0,   0,   0,   0,   0,   0,   0,  0,   0,   0,   0,   51,  51,
     51,  0,   0, 51, 153, 255, 51, 204, 255, 204, 153, 204, 255, 255, 51, 204, 153, 102, 128, 255, 160,
     204, 102, 0, 0,  0,   0,   0,  0,   0,   0,   0,   0,   0,   0,   0,  0,   0,   0,   0,   0,   0},
    {0,   0,   0,   51,  102, 102, 51,  0,   0,   0,   102, 204, 255, 255, 255, 255, 204, 0,   51,  204, 255,
     51,  204, 255, 255, 255, 153, 153, 204, 255, 204, 255, 255, 255, 153, 204, 204, 0,   204, 255, 255, 255,
     204, 0,   153, 51,  0,   153, 204, 255, 204, 102, 51,  0,   0,   0,   102, 153, 255, 204, 153, 51,  0},
};

// Nine values a row, eleven rows. The values end up as alpha, through alphaGlyph.
const uint8_t linkMask[11 * 9] = {
    0,  0,   145, 145, 183, 183, 183, 0,   0,   0,  129, 85,  0,   0,   0,   170, 204, 0,   0,   129,
    0,  85,  85,  114, 71,  204, 0,   0,   129, 0,  174, 183, 200, 71,  204, 0,   0,   137, 22,  174,
    0,  200, 107, 185, 0,   0,   0,   138, 174, 0,  200, 179, 0,   0,   0,   161, 0,   174, 26,  200,
    71, 205, 0,   0,   161, 0,   174, 198, 200, 70, 205, 0,   0,   161, 31,  146, 146, 146, 107, 204,
    0,  0,   167, 137, 74,  74,  112, 137, 179, 0,  0,   0,   179, 209, 209, 209, 179, 0,   0,
};

const uint8_t activeMask[11 * 11] = {
    0,   0,   0,  0,  0, 0, 0, 0,  0,  61,  100, 0,   0,   0, 0, 0, 0, 0,  56, 92,
    218, 0,   0,  0,  0, 0, 0, 0,  56, 93,  182, 201, 0,   0, 0, 0, 0, 0,  64, 103,
    183, 197, 20, 0,  0, 0, 0, 0,  67, 42,  143, 196, 24,  0, 0, 0, 0, 15, 71, 68,
    120, 197, 28, 0,  0, 0, 0, 19, 79, 114, 147, 200, 29,  0, 0, 0, 0, 0,  60, 11,
    79,  217, 34, 0,  0, 0, 0, 1,  51, 122, 194, 245, 172, 0, 0, 0, 0, 0,  12, 178,
    227, 243, 98, 10, 0, 0, 0, 0,  0,  149, 236, 111, 33,  0, 0, 0, 0, 0,  0,  0,
};

// Nine by nine. A zero means a transparent pixel, other values a mix of button face and text
// colour.
const uint8_t clippingMask[9 * 9] = {
    0,   0,  0,   0,   0,   0,   0,   0,   0,   0,   0,  0, 204, 204, 204, 204, 204, 0,   0,   0,  0,
    204, 34, 34,  34,  0,   0,   0,   0,   0,   204, 34, 0, 0,   0,   0,   0,   0,   0,   204, 34, 0,
    0,   0,  0,   204, 204, 204, 204, 204, 204, 204, 0,  0, 0,   204, 170, 170, 238, 204, 34,  0,  0,
    0,   0,  204, 170, 221, 34,  0,   0,   0,   0,   0,  0, 204, 51,  0,   0,   0,   0,
};

// The one-pixel frame of the eye, link and active images.
void frame(TMemoryGraphic& img, TColor32 topLeft, TColor32 bottomRight) {
    // Colour is replaced and alpha raised, so the frame becomes visible on an image that starts
    // transparent, and the inside stays clear.
    img.DrawRectangle(TRect{0, 0, img.Width(), img.Height()}, 1, topLeft, bottomRight, blendReplace,
                      lerpChannel);
}

// Mask values become window-text pixels with that alpha.
void alphaGlyph(TMemoryGraphic& img, const uint8_t* mask, int32_t w, int32_t h, int32_t x0, int32_t y0) {
    // Replaces the pixel together with its alpha, unlike tint, so the mark shows on a transparent
    // background and blends with whatever the image is later drawn over.
    eachValue(mask, w, h, x0, y0, [&](int32_t x, int32_t y, uint8_t v) {
        if (v > 0) img.SetPixel(x, y, withAlpha(clWindowText32, v));
    });
}

// Sole owner of the manager. References handed out by its getters end with it.
std::unique_ptr<TAppearanceManager> g_manager;

} // namespace

QColor sysColor(int32_t index) {
    QPalette pal = qGuiApp ? QGuiApplication::palette() : QPalette();
    for (const SysColorRole& r : sysColorRoles)
        if (r.index == index) return pal.color(r.group, r.role);
    // Reached for an index without a row in the table, for example 25.
    return QColor(0, 0, 0);
}

void SetSysColor32() {
    // Pairs each global with its index. A new colour needs an entry both here and in
    // sysColorRoles.
    std::pair<TColor32*, int32_t> table[] = {
        {&clDkShadow32, COLOR_3DDKSHADOW},
        {&clBtnFace32, COLOR_BTNFACE},
        {&clBtnHighlight32, COLOR_BTNHIGHLIGHT},
        {&clLight32, COLOR_3DLIGHT},
        {&clBtnShadow32, COLOR_BTNSHADOW},
        {&clActiveBorder32, COLOR_ACTIVEBORDER},
        {&clActiveCaption32, COLOR_ACTIVECAPTION},
        {&clAppWorkSpace32, COLOR_APPWORKSPACE},
        {&clBackground32, COLOR_BACKGROUND},
        {&clBtnText32, COLOR_BTNTEXT},
        {&clCaptionText32, COLOR_CAPTIONTEXT},
        {&clGradientActiveCaption32, COLOR_GRADIENTACTIVECAPTION},
        {&clGradientInactiveCaption32, COLOR_GRADIENTINACTIVECAPTION},
        {&clWindowFrame32, COLOR_WINDOWFRAME},
        {&clGrayText32, COLOR_GRAYTEXT},
        {&clHighlight32, COLOR_HIGHLIGHT},
        {&clHighlightText32, COLOR_HIGHLIGHTTEXT},
        {&clHotLight32, COLOR_HOTLIGHT},
        {&clInactiveBorder32, COLOR_INACTIVEBORDER},
        {&clInactiveCaption32, COLOR_INACTIVECAPTION},
        {&clInactiveCaptionText32, COLOR_INACTIVECAPTIONTEXT},
        {&clInfoBk32, COLOR_INFOBK},
        {&clInfoText32, COLOR_INFOTEXT},
        {&clMenu32, COLOR_MENU},
        {&clMenuText32, COLOR_MENUTEXT},
        {&clScrollBar32, COLOR_SCROLLBAR},
        {&clWindow32, COLOR_WINDOW},
        {&clWindowText32, COLOR_WINDOWTEXT},
    };
    for (auto& [global, index] : table) *global = sys32(index);
    // These copy the base colours, so they must come after the loop. The alphas 85, 128 and 170
    // are one third, about half and two thirds of 255.
    clHighlightHalf32 = withAlpha(clHighlight32, 128);
    clGrayTextHalf32 = withAlpha(clGrayText32, 128);
    clBtnFaceClear32 = withAlpha(clBtnFace32, 0);
    clBtnFaceThird32 = withAlpha(clBtnFace32, 85);
    clBtnFaceHalf32 = withAlpha(clBtnFace32, 128);
    clBtnFaceTwoThirds32 = withAlpha(clBtnFace32, 170);
}

int32_t TAppearanceManager::GetGrabberSize(TGrabberSize size) {
    static const int32_t sides[3] = {11, 13, 16};
    // The mask and the clamp keep the index inside the array whatever comes in: a size of 5 is
    // read as 2.
    int32_t v = sides[std::clamp<int32_t>(size & 127, 0, 2)];
    // Forces an odd side, which has a true centre pixel for dots and bars. The sizes come out as
    // 11, 13 and 15.
    return v % 2 == 0 ? v - 1 : v;
}

TAppearanceManager::TAppearanceManager() {
    // Must come first, since every image below copies colour values out of the globals.
    SetSysColor32();
    const TGlyphState states[3] = {gsNone, gsActive, gsDisabled};

    // Position images: a ring marker, then the fixed slider thumbs.
    FPosImages[0] = make(11, 11, clNone32);
    // The cleared image is already black with alpha 0, so raising alpha alone gives a black ring.
    // The white ring is two pixels thinner and one pixel further in, which leaves a black line on
    // both sides of it.
    FPosImages[0]->DrawCircle(TPoint{0, 0}, 11, 4, clBlack32, blendKeep, lerpChannel);
    FPosImages[0]->DrawCircle(TPoint{1, 1}, 9, 2, clWhite32, lerpChannel, blendKeep);
    for (int32_t i = 1; i < 8; ++i) {
        FPosImages[size_t(i)] = make(posSizes[i][0], posSizes[i][1], clNone32);
        indexPicture(*FPosImages[size_t(i)], posPictures[i - 1]);
    }
    for (int32_t t = 0; t < 2; ++t) {
        FTabImages[size_t(t)] = make(18, 18, clNone32);
        indexPicture(*FTabImages[size_t(t)], tabPictures[t]);
    }
    // The state values 0, 1 and 2 serve directly as array positions.
    for (TGlyphState s : states) {
        StateColours c = stateColours(s);
        FMenuImages[s] = make(17, 15, clBtnFaceClear32);
        // Diameter 11 at (3, 2) in a 17 by 15 image leaves 3 pixels at the sides and 2 above and
        // below. The down arrow goes 2 pixels further in, at (5, 4).
        roundButton(*FMenuImages[s], 3, 2, 11, c.rim, c.face);
        glyph(*FMenuImages[s], arrowMasks[1], 5, 4, c.glyph);
        for (int32_t k = 0; k < ARROW_KINDS; ++k) {
            Img& img = FArrowImages[size_t(k)][s];
            img = make(11, 11, clNone32);
            roundButton(*img, 0, 0, 11, c.rim, c.face);
            glyph(*img, arrowMasks[k], 2, 2, c.glyph);
        }
    }

    // Dials: round buttons with a dot or a bar, and a ring marker.
    for (TGrabberSize size : {gsSmall, gsMiddle, gsLarge}) {
        // q is the bar thickness and the unit for margins; it is 1 for each of the sizes 11, 13
        // and 15.
        int32_t d = GetGrabberSize(size), q = d / 10;
        int32_t p = int32_t(Round(d / 4.0));
        // An odd dot can sit exactly in the middle of an odd dial. For d = 15, Round(3.75) gives
        // 4, which becomes 3; the sizes 11 and 13 give 3 at once.
        if (p % 2 == 0) --p;
        for (TGlyphState s : states) {
            StateColours c = stateColours(s);
            // The last kind is left out because the ring marker is built separately below.
            for (int32_t k = 0; k < GRABBER_KINDS - 1; ++k) {
                Img& img = FGrabberImages[size_t(k)][size][s];
                img = make(d, d, clNone32);
                // Kind 0 has a fixed face colour that does not follow the palette; its disabled
                // state looks like the normal one apart from the rim.
                TColor32 face = k == 0 ? color32(s == gsActive ? 0xFFFF4444u : 0xFFFF8888u) : c.face;
                roundButton(*img, 0, 0, d, c.rim, face);
                auto dot = [&](int32_t x, int32_t y) {
                    img->FillCircle(TPoint{x, y}, p, clBlack32, lerpChannel, blendKeep);
                };
                auto bar = [&](int32_t x0, int32_t y0, int32_t x1, int32_t y1) {
                    img->FillRectangle(TRect{x0, y0, x1, y1}, clBlack32, lerpChannel, blendKeep);
                };
                switch (k) {
                case 0:
                    // Kinds 0 to 3 put the dot at the top, right, bottom and left. With d = 13, q
                    // = 1 and p = 3 the top dot starts at (5, 2) and covers columns 5 to 7,
                    // centred on column 6.
                    dot(d / 2 - p / 2, q + 1);
                    break;
                case 1:
                    // Measured from the far side so that it mirrors the left dot: with d = 13 it
                    // starts at 8 and ends at 10, leaving two columns free.
                    dot(d - (q + 1) - p, d / 2 - p / 2);
                    break;
                case 2:
                    dot(d / 2 - p / 2, d - (q + 1) - p);
                    break;
                case 3:
                    dot(q + 1, d / 2 - p / 2);
                    break;
                case 4:
                    // The right and bottom limits are exclusive. With d = 13 this is row 6,
                    // columns 3 to 9.
                    bar(3 * q, d / 2, d - 3 * q, d / 2 + q);
                    break;
                default:
                    // The upright and the level bar cross in the centre; with d = 13 they are
                    // column 6 and row 6, each from 3 to 9.
                    bar(d / 2 - q / 2, 3 * q, d / 2 - q / 2 + q, d - 3 * q);
                    bar(3 * q, d / 2 - q / 2, d - 3 * q, d / 2 - q / 2 + q);
                    break;
                }
            }
            // Ring widths are 4, 5 and 6, since 4.8 rounds to 5. The white ring takes w - 2, so
            // the black line on either side stays one pixel at every size.
            int32_t w = size == gsSmall    ? 4
                        : size == gsMiddle ? int32_t(Round(4 * 1.2))
                                           : int32_t(Round(4 * 1.5));
            // Built the same for the three states, so callers can pass any of them.
            Img& ring = FGrabberImages[GRABBER_KINDS - 1][size][s];
            ring = make(d, d, clNone32);
            ring->DrawCircle(TPoint{0, 0}, d, w, clBlack32, blendKeep, lerpChannel);
            ring->DrawCircle(TPoint{1, 1}, d - 2, w - 2, clWhite32, lerpChannel, blendKeep);
        }
    }

    for (TGlyphState s : states) {
        StateColours c = stateColours(s);
        // Differs from c.face only in the normal state, where a check box shows the window colour
        // instead of the button face.
        TColor32 face = s == gsActive ? clHighlightText32 : s == gsDisabled ? clBtnFace32 : clWindow32;
        for (int32_t k = 0; k < 2; ++k) {
            Img& box = FCheckBoxImages[size_t(k)][s];
            // Filling with the opaque rim colour matters: the face and the check mark below keep
            // alpha, and on a transparent image they would stay invisible.
            box = make(11, 11, c.rim);
            box->DrawRectangle(TRect{0, 0, 11, 11}, 1, c.rim, blendReplace, lerpChannel);
            box->FillRectangle(TRect{1, 1, 10, 10}, face, lerpChannel, blendKeep);
            // Kind 0 is the empty box, kind 1 the checked one.
            if (k == 1) glyph(*box, checkMask, 2, 2, c.glyph);

            Img& eye = FEyeImages[size_t(k)][s];
            eye = make(13, 13, clNone32);
            // The active eye gets an even highlight frame; the others get a dark upper left and a
            // light lower right, which looks sunken.
            if (s == gsActive)
                frame(*eye, clHighlight32, clHighlight32);
            else
                frame(*eye, clBtnShadow32, clBtnHighlight32);
            eachValue(eyeMasks[k], 9, 7, 2, 3, [&](int32_t x, int32_t y, uint8_t v) {
                // Any value above zero gives the full glyph colour, so the grading in the mask
                // does not soften this picture.
                if (v > 0) eye->SetPixel(x, y, c.glyph);
            });
        }
    }

    for (int32_t k = 0; k < 2; ++k) {
        FLinkImages[size_t(k)] = make(13, 13, clNone32);
        frame(*FLinkImages[size_t(k)], clBtnShadow32, clBtnHighlight32);
    }
    // Only index 1 carries the mark; index 0 stays an empty frame. At (2, 1) the 9 by 11 mask
    // covers columns 2 to 10 and rows 1 to 11, clear of the frame.
    alphaGlyph(*FLinkImages[1], linkMask, 9, 11, 2, 1);
    FActiveImage = make(13, 13, clNone32);
    frame(*FActiveImage, clBtnShadow32, clBtnHighlight32);
    // The 11 by 11 mask fills the inside of the 13 by 13 frame exactly.
    alphaGlyph(*FActiveImage, activeMask, 11, 11, 1, 1);

    // Starts opaque because tint keeps alpha; the zero pixels are then cut out to transparent. A
    // mask value of 34 moves the button face about 13 percent towards the text colour.
    FClippingImage = make(9, 9, withAlpha(clBtnFace32, 255));
    eachValue(clippingMask, 9, 9, 0, 0, [&](int32_t x, int32_t y, uint8_t v) {
        if (v > 0)
            tint(*FClippingImage, x, y, v, clWindowText32);
        else
            FClippingImage->SetPixel(x, y, clNone32);
    });
}

TAppearanceManager* appearanceManager() {
    return g_manager.get();
}

TAppearanceManager& createAppearanceManager() {
    // The new manager is complete before the old one is destroyed. Pointers and references taken
    // from the old one are invalid afterwards, so they must be fetched again.
    g_manager = std::make_unique<TAppearanceManager>();
    return *g_manager;
}

void freeAppearanceManager() {
    // After this appearanceManager returns null and DrawTabImage returns false.
    g_manager.reset();
}

// ---- tabs ----

bool TMemoryGraphic::DrawTabImage(const QString& str, TRect& r, uint32_t DTFormat, TTabState active) {
    TAppearanceManager* am = appearanceManager();
    // Leaves r untouched.
    if (!am) return false;
    QFont font;
    chooseUIFont(font, SHIFTJIS_CHARSET);
    // Measuring only: r receives the size a tab for this text needs, and the edges and strip are
    // not painted. The height is the 18 rows of the tab picture. A text 40 wide gives 61; when
    // that tab is drawn, the text starts at 11 and ends at 51, just before the right edge picture
    // at 52.
    if (DTFormat & DT_CALCRECT) {
        r = TRect{0, 0, 1, 1};
        bool ok = DrawText(str, r, font, clWindowText32, DTFormat);
        r.y1 = 18;
        r.x1 += 21;
        return ok;
    }
    // r is both input and result, so the caller sees the adjusted rectangle, with its height set
    // to 18 below.
    if (!CalcDrawRect(r, r)) return false;
    r.y1 = r.y0 + 18;
    // The middle starts at the fixed column 9, and the edge pictures go to row 0, so the parts
    // line up only when r starts at the origin.
    TRect strip{9, r.y0, r.x1 - 1, r.y1};
    // Replaces colour and alpha, so older pixels do not show through the strip.
    auto row = [&](int32_t y0, int32_t y1, TColor32 c) {
        FillRectangle(TRect{strip.x0, y0, strip.x1, y1}, c, blendReplace, blendReplace);
    };
    row(r.y0, r.y0 + 1, clWindowFrame32);
    row(r.y0 + 1, r.y0 + 2, active == tsActive ? clBtnHighlight32 : clBtnFace32);
    row(r.y0 + 2, r.y1, clBtnFace32);
    TRect text{strip.x0 + 2, strip.y0, strip.x1 + 2, strip.y1};
    bool ok = DrawText(str, text, font, clWindowText32, DTFormat);
    const TMemoryGraphic& edge = am->GetTabImage(active);
    // The edges go on after the strip and the text, covering the end of the strip and any text
    // that runs too far. Replacing alpha too cuts the slanted corners out. The call stands before
    // && ok so that it runs even when the text failed.
    ok = BlendImage(0, 0, 9, 18, edge, 0, 0, blendReplace, blendReplace) && ok;
    ok = BlendImage(r.x1 - 9, 0, 9, 18, edge, 9, 0, blendReplace, blendReplace) && ok;
    // Closes the bottom of a tab that is not active: with r.y0 = 0 the frame line is row 16 and
    // the highlight row 17. The active tab keeps the button face there and so opens into what lies
    // below.
    if (active != tsActive) {
        row(r.y1 - 1, r.y1, clBtnHighlight32);
        row(r.y1 - 2, r.y1 - 1, clWindowFrame32);
    }
    return ok;
}
