// The dab renderer of paint level 4.
//
// CPenRender draws one dab at a time for the level-4 stroke manager, the
// event player and the brush-stroke preview. It works in 16.16 fixed point
// on the precomputed nib maps of its CPenShape and knows seven render
// modes: standard, water colour, blur, erase, the single and double rub
// (smudge) pens, and the lightness curve of burn and dodge. A dab goes
// either into the 8-bit flow-alpha channel (renderPen1, the pencils) or into
// the 32-bit target image (render).
//
// Every pixel goes through the put slots of the installed put context
// (strokePut.h), so the stroke's mask, screentone and blend rule apply; a
// renderer made for previews (useStdOnly) uses the plain puts. The erase,
// blur, rub and lightness modes swap the context's 32-bit kernel for the
// duration of a dab and put it back, also when the work throws.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "image/TrueCnvs.h"
#include "image/channel.h"
#include "image/exUtils.h"
#include "image/pixelOps.h"
#include "paint/gradeMap.h"
#include "paint/penShape4.h"
#include "paint/penShp.h"
#include "paint/penTypes.h"

class TStroke;
class CBlockVMTC;
class CPenTC;

// The entries of the level-4 fall-off table.
inline constexpr int32_t PEN4_GRADE_MAP_ENTRIES = 2048;
// The largest blur half window in pixels: a replayed effect value must not
// make one dab read millions of pixels.
inline constexpr int32_t PEN4_BLUR_LEN_MAX = 500;

class CPenRender {
public:
    struct SPenColor {
        sBGRA fgCol;
        sBGRA bgCol;
    };
    // The dab being drawn, 16.16.
    struct SRenderParam {
        sFXPos pos;     // centre
        sFXSize sizeR;  // half extents
        fixp pres;      // opacity, 65536 = 1
        sRect rect;     // covered pixels clipped to the target, x1 and y1 exclusive
        TPoint ofs;     // how much the left and top were clipped
        uint32_t color; // what each pixel is given
    };

    TStroke* Fstroke = nullptr; // not owned
    std::unique_ptr<CGradeMapObj> mapObj;
    CPenShapeObj* shapeObj = nullptr; // attached image nib; not owned
    SPenParam penParam{};
    SPenAttr penAttr{};
    SPenColor penColor{};
    std::unique_ptr<CPenShape> shapeMap;
    bool bShapeDirX = true; // scan real-time maps by rows
    bool bShapeImg = false;
    int32_t shapeImgR = 0; // the image nib's zoom at stroke start
    SPenRenderAttr renderAttr{};
    SRenderParam renderParam{};
    std::vector<int32_t> sumAry; // blur column sums, four a column
    uint32_t FEraseColor = 0;
    bool FUseStdOnly = false;
    const CBlockVMTC* refImage = nullptr; // what the blur averages; not owned
    int32_t blurLen = 0;

    CPenRender(TStroke* stroke, bool useStdOnly);
    virtual ~CPenRender();
    CPenRender(const CPenRender&) = delete;
    CPenRender& operator=(const CPenRender&) = delete;

    TStroke* getStroke() const { return Fstroke; }
    // Returns the previous stroke.
    TStroke* setStroke(TStroke* stroke);

    void getRenderAttr(SPenRenderAttr& a) const { a = renderAttr; }
    void getGradeParam(SGradeMapParam& p) const { p = mapObj->mapParam; }
    void getPenColor(SPenColor& c) const { c = penColor; }
    void getPenParam(SPenParam& p) const { p = penParam; }
    void getPenAttr(SPenAttr& a) const { a = penAttr; }
    void getPenShapeData(SPenShapeData& d) const;

    // Each true when something changed.
    bool changePenParam(const SPenParam& p);
    bool changePenAttr(const SPenAttr& a);
    bool changePenColor(const SPenColor& c);
    // Through the fall-off table; the nib's data map follows.
    bool changeGradeParam(const SGradeMapParam& p);
    bool setPenShapeData(const SPenShapeData& d);
    // An image nib is attached (and its maps built); a standard nib or null
    // detaches. Then the nib's parts as asked.
    bool setPenShapeObj(CPenShapeObj* nib, bool withGrade, bool withParam, bool withAttr);
    // renderMode and shapeMode unless 255, subRenderMode unless negative,
    // renderType always.
    bool changeMode(uint8_t renderMode, uint8_t shapeMode, uint8_t renderType, int32_t subRenderMode);
    bool changeRenderMode(const SPenRenderAttr& a);
    // param1, param2, param3 for mask bits 0, 1, 2.
    bool changeRenderParam(const SPenRenderAttr& a, uint32_t mask);
    bool changeRenderAttr(const SPenRenderAttr& a, uint32_t mask);

    // The stroke's draw and background colours; false without a stroke.
    bool updatePenColor();
    bool isEnbRender1() const { return (renderAttr.renderType & 1) != 0; }
    uint16_t effect1() const { return renderAttr.param1.w0; }
    uint16_t effect2() const { return renderAttr.param1.w1; }
    uint16_t effect3() const { return renderAttr.param2.w0; }

    // ---- what the stroke manager asks ----

    float getPenRadius() const;
    float getPenMinRadius(float radius) const;
    float calcPenSpacing(float radius, float spacing) const;
    void calcEffectivePenSize(sSize& size, float radius) const;

    // The start of the render mode at the stroke's first point. False when
    // the mode needs a stroke and none is attached.
    bool startRender(TMTC& target, uint32_t eraseColor, float x, float y, float pressure);
    // The image the blur averages and its half window for a dab of radius.
    void setBlurParam(const CBlockVMTC* layerImage, float radius);
    // One dab (x, y, opacity) into the 32-bit target; false when nothing was
    // drawn (opacity 0, empty box, no nib, a mode that needs a stroke
    // without one).
    bool render(TMTC& target, const SStrokeData& point, uint32_t colour, float radius);
    // One dab of value into the channel, at the exact sub-pixel position.
    bool renderPen1(TChannel& channel, const SStrokeData& point, uint32_t value, float radius);
    void endRender();

    // The nib alpha of pixel (i, j) of the current dab, 0..255.
    uint32_t nibAlpha(int32_t i, int32_t j) const {
        const fixp dx = i * FIX_ONE + 32768 - renderParam.pos.x;
        const fixp dy = j * FIX_ONE + 32768 - renderParam.pos.y;
        uint32_t v = uint32_t(shapeMap->getValueCenter(dx, dy));
        if (penAttr.antiOff != 0) v = v >= uint32_t(penAttr.antiOff) ? 255u << 16 : 0u;
        return uint32_t((uint64_t(v) * uint32_t(renderParam.pres)) >> 32);
    }

private:
    // put(x, y, alpha, n) for each row of the dab's box with the nib alphas
    // of its n pixels from (x, y).
    template <class Put> void eachDabRow(Put&& put) const;
    // The dab's parameters and box in a target of size; false for no dab.
    bool setupDab(const SStrokeData& point, float halfW, float halfH, uint32_t colour, const sSize& size);
    bool prepareNib(float radius);
    // Set-up and nib in the order the nib kind needs.
    bool prepareDab(const SStrokeData& point, float radius, uint32_t colour, const sSize& size);
    bool drawOne(TChannel& channel, const SStrokeData& point, uint32_t value, float radius);
    void renderStd(TMTC& target);
    void renderStd1(TChannel& channel);
    bool renderWC(TMTC& target);
    bool renderBlur(TMTC& target);
    bool renderErase(TMTC& target);
    bool renderRub(TMTC& target, const SStrokeData& point, float radius, bool twoImages);
    bool renderGamma(TMTC& target);
    void paintRubImage(TMTC& target, const CPenTC& tc);
    void startWC(TMTC& target, float x, float y);
};
