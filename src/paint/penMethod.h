// Brush presets: a named, saved brush. A preset holds how it renders
// (render attributes), whether it paints with the gradient or the
// screentone (render options), its stroke parameters, its own nib and its
// icon. TPaintParam converts between a preset and the tool parameters.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "image/TrueCnvs.h"
#include "paint/penShp.h"
#include "paint/penTypes.h"
#include "paint/strkmngr.h"

struct SPenRenderOpt {
    bool enbGrad;
    bool enbTone;
    bool operator==(const SPenRenderOpt&) const = default;
};

// The preset's engine data.
struct SPenMethodData {
    SPenRenderAttr renderAttr;
    SPenRenderOpt renderOpt;
    SStrokeParam strokeParam;
};

// Render version prVersion5 and zeros, options off, stroke defaults.
void initPenMethodData(SPenMethodData& d);

// The large icon fits this square, the small one is exactly this square.
inline constexpr int32_t PEN_METHOD_ICON_MAX = 128;
inline constexpr int32_t PEN_METHOD_SMALL_ICON = 32;

class CPenMethodObj {
public:
    bool enable = false; // data has been set
    int32_t Fid = 0;     // unique in the process
    std::string methodName;
    SPenMethodData methodData{};
    std::unique_ptr<CPenShapeObj> shapeObj; // the preset's own nib
    std::unique_ptr<TMTC> orgIconTC;        // the icon, at most 128 x 128
    std::unique_ptr<TMTC> curIconTC;        // the icon in 32 x 32

    // Not enabled, a new id, initPenMethodData, no nib, no icon.
    CPenMethodObj();
    explicit CPenMethodObj(const SPenMethodData& data);
    virtual ~CPenMethodObj() = default;
    CPenMethodObj(const CPenMethodObj&) = delete;
    CPenMethodObj& operator=(const CPenMethodObj&) = delete;

    // Ids come from one process-wide counter starting at 1. The old id.
    int32_t setNewID();
    int32_t getID() const { return Fid; }

    // False (and not enabled) without render attributes; else enabled and
    // the given parts stored.
    bool setData(const SPenRenderAttr* attr, const SPenRenderOpt* opt, const SStrokeParam* strokeParam);
    bool setData(const SPenMethodData& data);
    bool getData(SPenMethodData& data) const;
    // False when source is not enabled (or is this preset); else the name,
    // the icon, the data and a copy of the source's nib.
    bool copy(const CPenMethodObj& source);

    // A nib is attached and enabled.
    bool hasShape() const;
    bool getShape(SPenShapeData& d) const;
    // Frees the old nib and owns the given one. Always true.
    bool attachShape(std::unique_ptr<CPenShapeObj> nib);
    // Copies a nib into the preset's nib (created when missing).
    bool setShape(const CPenShapeObj& nib);
    bool setShape(const SPenShapeData& d);

    // Frees both icons; no image (or an empty one) leaves none and is
    // true. Else the large icon is the image, scaled down with its aspect
    // when it does not fit 128 x 128, and the small one a 32 x 32 image of
    // transparent black with the large one centred in it, scaled down
    // with its aspect when it does not fit (never enlarged). False when
    // memory runs out (no icon then).
    bool setIcon(const TMTC* image);
    bool hasIcon() const;
};
