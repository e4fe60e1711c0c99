// Where a document lands on the printed sheet: the printer's page as the
// print dialog and the document window see it, the layout the dialog edits
// (size of one copy, offset, repeats, fitting and centring, in printer dots)
// and the tiles the window prints. Plain arithmetic, no window system.
#pragma once

#include <cstdint>
#include <string>

#include "image/exUtils.h"
#include "settings/lengthUnit.h"

enum TPrinterOrientation : int32_t { poPortrait = 0, poLandscape = 1 };

struct TPrinterInfo {
    std::string DeviceName, PortName, FormName;
    sSize Physical{0, 0};        // the whole sheet, printer dots
    sRect Printable{0, 0, 0, 0}; // the printable area, printer dots (right and bottom exclusive)
    sSize DPI{0, 0};
    int32_t Color = 0; // 1 grey, 2 colour
    TPrinterOrientation Orientation = poPortrait;
};

// The layout a document window keeps between prints.
struct TPrintValue {
    int32_t RepeatX = 1, RepeatY = 1;
    bool Auto = false;
    bool Center = true;
    float Left = 0, Top = 0; // millimetres from the sheet's top left
    float Scale = 1.0f;      // printed size over the size at the document's resolution
    // False until the print dialog hands a layout back: a centred picture
    // never laid out prints at its own size when that fits the printable
    // area, and is otherwise fitted to it, so the first preview shows it on
    // the sheet.
    bool Placed = false;
};

struct TPointF {
    float x = 0, y = 0;
};
struct TRangeF {
    float min = 0, max = 0;
};

enum TPrintPreviewPart : int32_t {
    pppNone,
    pppLeftTop,
    pppRightTop,
    pppLeftBottom,
    pppRightBottom,
    pppInner
};

// The document resolution a print uses: 72 to 600.
float printResolution(float documentDpi);

// The dialog's layout model. Before prepare succeeds every operation leaves
// the layout alone.
class TPrintLayout {
public:
    // False (nothing prepared) for a non-positive image size or resolution,
    // or a printer without a sheet or resolution.
    bool prepare(const TPrintValue& value, sSize imageSize, float imagePPI, const TPrinterInfo& printer);
    bool prepared() const { return FPrepared; }

    // Fits repeatX x repeatY copies into the printable area at the image's
    // aspect, then centres.
    void autoSize();
    // Centres the copies on the whole sheet (not the printable area).
    void center();

    // Printer dots per image pixel (logical) or the printed size over the
    // size at the image's resolution; 1 before preparation.
    float getScale(bool logical) const;
    // The scale in percent, in either sense; both sides follow.
    void setScalePercent(float percent, bool logical);
    // One side in printer dots; the other follows at the image's aspect.
    void setWidthDots(float w);
    void setHeightDots(float h);

    // The allowed scale in logical percent and in percent: a printed short
    // side of 10 mm to a printed long side of 1000 mm.
    TRangeF physicalRange() const;
    TRangeF scaleRange() const;
    // The allowed width (or height) of one copy in unit: the image's aspect
    // keeps the other side between 10 mm and 1000 mm too.
    TRangeF sizeRange(bool width, TUnitType unit) const;

    // A length in printer dots of one axis as unit and back ("dot" is the
    // pixel unit at the printer's resolution).
    float dotsTo(TUnitType unit, float dots, bool horizontal) const;
    float dotsFrom(TUnitType unit, float value, bool horizontal) const;

    // The layout read back for the window; false for a non-positive image
    // size or resolution (the caller cancels).
    bool readBack(TPrintValue& value) const;

    // The printed area inside the sheet's rectangle inner of the preview.
    sRect workRect(const sRect& inner) const;
    // What a press at p hits of work (handles first, then the inside when
    // not centred).
    TPrintPreviewPart hitPart(sPos p, const sRect& work) const;
    // A drag of (dx, dy) preview pixels over a sheet shown innerWidth wide:
    // the offset moves by the travel x sheet width / innerWidth. False (and
    // nothing moved) while fitting or centring.
    bool dragBy(int32_t dx, int32_t dy, int32_t innerWidth);

    sSize FImageSize{0, 0};
    float FImagePPI = 0;
    TPrinterInfo FPrinterInfo;
    TPointF FPrintOffset, FPrintSize;
    float RepeatX = 1, RepeatY = 1;
    bool Auto = false, Center = true;

private:
    bool FPrepared = false;
};

// The tile each copy is printed into, in printer dots over the whole sheet:
// copies at (c x w + x, r x h + y) of size w x h.
struct SPrintTiles {
    int32_t x = 0, y = 0, w = 0, h = 0;
};
// From the window's layout, the document's size and its resolution (already
// limited to 72..600); false for an empty document or printer.
bool computePrintTiles(const TPrintValue& value, sSize doc, float dpi, const TPrinterInfo& printer,
                       SPrintTiles& out);

class TMTC;
union sBGRA;
// The preview of rx x ry copies of src in rect (preview pixels, right and
// bottom exclusive) of a dstW x dstH picture: each pixel the mean of n x n
// samples spread over it, the copies repeating the image; opaque. The
// rectangle is clipped to the picture; nothing for an empty source.
void sampleTiledPreview(const TMTC& src, sBGRA* dst, int32_t dstW, int32_t dstH, const sRect& rect,
                        sSize repeat, int32_t n);
