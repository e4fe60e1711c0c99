// The pen state of the program: colours, opacity, draw mode, the pressure
// switches and pen values the tool panes set, the short history of input
// samples of the running stroke, the rectangles it touched, dab counters and
// progress, and the work images of the rub (finger-tip) pens.
//
// The tool palette owns the stroke the user paints with; each document window
// owns a second one for event playback. Every brush engine reads it; the two
// oldest generations (paint levels 1 and 2) draw with it directly through
// DrawLine, the legacy line of dabs.
//
// A stroke belongs to the user-interface thread. It carries the switches the
// stroke put set-up reads (TStrokePutSwitches), and its switch setters choose
// the put slots of the installed put context anew when asked to; burn and
// dodge strokes build that context's gamma curve when they begin.
#pragma once

#include <cstdint>

#include "image/TrueCnvs.h"
#include "image/channel.h"
#include "image/colorSpace.h"
#include "image/exUtils.h"
#include "image/layerModes.h"
#include "image/strokePut.h"
#include "paint/penTC.h"
#include "paint/penTypes.h"

// An area as float edges; empty is x0 = y0 = 65535, x1 = y1 = -65535.
struct SUpdateRange {
    float x0, x1, y0, y1;
};

// The water-colour state of a stroke.
struct SWaterColorWork {
    sBGRA firstCol;    // the colour picked up where the stroke began
    sBGRA blendCol[2]; // the start colour mixed with the draw colour; the current dab colour
    sfRGBA penCol;     // the running colour sampled from the canvas (r, g, b used)
};

// What each legacy draw mode offers. fixedSpacing < 0: the stroke's own
// spacing applies.
struct SDrawModeInfo {
    float fixedSpacing;
    bool penMin, ifSize, ifTrans, ifEdge, effect, env, speed, tone, gradation;
};
// The row of draw mode dm; nullptr for a value that is not a draw mode.
const SDrawModeInfo* drawModeInfo(uint32_t dm);

// What the legacy line needs of the layer it paints for: its blend mode (the
// eraser paints the mode's neutral colour) and the blur dab that reads the
// layer's own pixels. The document hands its target layer in through this.
class IStrokeLayer {
public:
    virtual ~IStrokeLayer() = default;
    virtual TLayerMode strokeLayerMode() const = 0;
    // The first paint level's blur dab: a circle of radius r around (x, y)
    // of (2k + 1)-square means of the layer's pixels, put into image.
    virtual void blurCircleDab(TMTC& image, int32_t k, float x, float y, float r) const = 0;
};

// The paint level of the document in the active document window, answered by
// the window layer, which installs it at start-up; false when no window is
// open. Without a query no document counts as open.
using fptrActiveDocumentPaintLevel = bool (*)(ePaintLevel& level);
void setActiveDocumentPaintLevelQuery(fptrActiveDocumentPaintLevel query);
bool getActiveDocumentPaintLevel(ePaintLevel& level);

class TStroke : public TStrokePutSwitches {
public:
    SUpdateRange updtRange{};    // area touched by the newest segment
    SUpdateRange updtRangeAll{}; // area touched by the whole stroke
    SStrokeData strokeData[8]{}; // input history, entry 0 the newest
    uint32_t m_bgCol = 0x00FFFFFFu;
    float m_opaque = 1.0f; // 0.01 .. 1
    // m_abMap, m_bUseTone, m_bUseGradation and m_bProtectMask: see TStrokePutSwitches.
    bool m_bRawPoint = false; // keep input samples unaveraged
    // The stroke paints a shape drawn with the brush (a line, curve or
    // figure); the recorder files such strokes apart.
    bool m_bDrawShape = false;
    bool m_changed = false; // a pen value changed
    uint32_t m_drawColor = 0;
    int32_t m_drawLayer = 0;
    TDrawMode m_drawMode = DM_PEN;
    bool m_penIfSize = false;                                     // pressure changes the size
    bool m_penIfTrans = false;                                    // pressure changes the opacity
    bool m_penIfEdge = false;                                     // soft edge
    float m_penMin = 0.0f;                                        // minimum width, percent of the width
    float m_penWidth = 0.0f;                                      // radius in pixels, 0.1 .. 500
    float m_penGamma = 1.0f;                                      // pressure gamma 0.01 .. 6
    float m_penEffect = 0.0f, m_penEnv = 0.0f, m_penSpeed = 0.0f; // 0 .. 100
    int32_t m_penCount = 0;                                       // steps walked in the stroke
    float m_penProgress = 0.0f;                                   // weighted distance travelled
    float m_penSpacing = 0.0f;  // dab spacing, fraction of the width, 0.02 .. 2
    uint32_t m_penPutCount = 0; // dabs put
    int32_t m_versionID = 0;
    TPoint lastPos{0, 0};  // last integer position of a rub pen
    sBGRA curLayerBG{};    // the target layer's background for the stroke
    int32_t actPenTC = -1; // rub-pen capture counter
    CPenTC penTC[2];
    SWaterColorWork m_wcWork{};

    explicit TStroke(int32_t versionId);
    virtual ~TStroke() = default;
    TStroke(const TStroke&) = delete;
    TStroke& operator=(const TStroke&) = delete;

    // ---- pen values ----

    virtual void SetDrawColor(uint32_t colour);
    virtual void SetDrawLayer(int32_t index);
    virtual void setFgCol(uint32_t colour);
    virtual void setBgCol(uint32_t colour);
    // m_opaque := clamp(v, 0.01, 1).
    virtual void setOpaque(float v);
    // Each stores the switch (m_changed set when it differs) and, with
    // notify, chooses the installed context's put slots anew; true when it changed.
    virtual bool switchScreenTone(bool on, bool notify);
    virtual bool switchGradation(bool on, bool notify);
    // The same for m_bProtectMask, without touching m_changed.
    virtual bool switchMaskProtection(bool on, bool notify);
    virtual bool isScreenToneSupported() const;
    virtual bool isGradationSupported() const;

    // Store the value when it differs and then set m_changed. The width is
    // held in 0.1 .. 500 afterwards, the effect in 0 .. 100 (not a number
    // counts as the low end).
    void SetDrawMode(TDrawMode mode);
    void SetPenMin(float v);
    void SetPenWidth(float v);
    void SetPenIfSize(bool b);
    void SetPenIfTrans(bool b);
    void SetPenIfEdge(bool b);
    void SetPenEffect(float v);
    void SetPenEnv(float v);
    void SetPenSpeed(float v);
    // clamp(v, 0.01, 6), stored when v differs.
    void SetPenGamma(float v);
    // Add and clamp (0 .. 100; the width 0.1 .. 500); m_changed untouched.
    void SetPenMinAdd(float d);
    void SetPenEffectAdd(float d);
    void SetPenEnvAdd(float d);
    void SetPenSpeedAdd(float d);
    void SetPenWidthAdd(float d);
    void SetChanged(bool b) { m_changed = b; }

    // 1.0 while the active document is at paint level 1, else m_opaque.
    float getOpaque() const;
    // 255 at paint level 1, else trunc(getOpaque * 255).
    uint32_t OpaqueDWORD() const;
    // clamp(v, 0.02, 2).
    void setPenSpacing(float v);
    // The draw mode's fixed spacing, or m_penSpacing where it has none; at least 0.02.
    float getPenSpacing() const;
    void IncPenCount() { ++m_penCount; }
    void setPenProgress(float v) { m_penProgress = v; }
    void AddPenProgress(float d) { m_penProgress += d; }

    // What the current draw mode offers.
    bool IfPenMinEnabled() const;
    bool IfPenIfSizeEnabled() const;
    bool IfPenIfTransEnabled() const;
    bool IfPenIfEdgeEnabled() const;
    bool IfPenEffectEnabled() const;
    bool IfPenEnvEnabled() const;
    bool IfPenSpeedEnabled() const;
    bool IfPenWidthEnabled() const { return true; }
    bool IfPenGammaEnabled() const { return true; }

    // Resets every pen value, then sets the defaults of drawMode (the draw
    // mode itself is not changed).
    void initPenSetting(TDrawMode drawMode);
    // The dab width at pressure p: with the size switch offered and on,
    // m + (w - m) p with m = w * m_penMin / 100; else w.
    float GetPenWidth(float p) const;

    // ---- history ----

    void getLastSD(SStrokeData& sample) const { sample = strokeData[0]; }
    // Entry i (0 .. 7); an index outside gives entry 0.
    void getSD(SStrokeData& sample, int32_t i) const;
    // Entry 2 := (x0, y0, p0), entry 1 := (x1, y1, p1).
    void setStrokePos(float x0, float y0, float p0, float x1, float y1, float p1);
    // Pushes a sample (entry 7 drops out); unless m_bRawPoint, entry 1
    // becomes the mean of entries 0 and 2.
    void AddStroke(float x, float y, float p);

    // ---- stroke begin ----

    // Counters and progress 0, curLayerBG := layerBG, updtRangeAll empty,
    // every history entry (x, y, 0), then the draw mode's start at (x, y, p).
    void initBeginStroke(TMTC& image, sBGRA layerBG, float x, float y, float p);
    // The same with the history at (x + originX, y + originY); the draw
    // mode's start stays at (x, y).
    void InitBeginStrokeOld(TMTC& image, sBGRA layerBG, float x, float y, float p, float originX,
                            float originY);
    // For previews: counters 0, curLayerBG white, history (x, y, 0),
    // updtRangeAll untouched, then the draw mode's start.
    void InitPreviewStroke(TMTC& image, float x, float y, float p);

    // ---- touched areas ----

    // updtRange := entries 1 and 2 grown by m_penWidth + 2; updtRangeAll grows by it.
    void MinimumRectUpdate();
    // updtRange / updtRangeAll as a box: left and top floor, right and bottom
    // ceil + 1, each rounded down to even.
    void GetMinimumMoveRange(sBox& box) const;
    void GetMinimumStrokeRange(sBox& box) const;

    // ---- rub pens ----

    void initRubPen(const TMTC& image, float radius, float x, float y);
    // False when (round(x), round(y)) is lastPos; else captures into penTC[0].
    bool nextSingleRubPen(const TMTC& image, float radius, float x, float y);
    // As single, but the captures alternate between the two work images.
    bool nextDoubleRubPen(const TMTC& image, float radius, float x, float y);
    bool nextDoubleRubPen(const TMTC& image, float x, float y) {
        return nextDoubleRubPen(image, m_penWidth, x, y);
    }
    // penTC[i] for i 0 or 1, else nullptr.
    CPenTC* getPenTC(int32_t i);
    // The capture before the newest; nullptr while fewer than two were taken.
    CPenTC* getLastPenTC();

    // ---- the legacy line ----

    // Walks from (x0, y0, p0) to (x1, y1, p1) along the major axis in unit
    // steps (half steps for thin pens and erasers) and puts the dabs of the
    // pen, water colour, blur, eraser and second blur: coverage into channel,
    // colour into image. The other draw modes put nothing here. Pressures are
    // expected in 0..1 (the caller applies the gamma).
    void DrawLine(TMTC& image, TChannel& channel, float x0, float y0, float p0, float x1, float y1, float p1,
                  const IStrokeLayer& layer);

    // The water colour's dab colour, m_wcWork.blendCol[1]: the start mix
    // with the draw colour put over it at trunc(loading * 255), then the
    // running colour, moved towards the mean of the four image pixels
    // (sx[i], sy[i]) (each channel's sum div 4) by m_penEnv / 10, put over
    // that at runOpacity.
    void mixWaterColor(const TMTC& image, float loading, const int32_t sx[4], const int32_t sy[4],
                       uint32_t runOpacity);

private:
    void startDrawMode(TMTC& image, float x, float y, float p);
    void resetHistory(float x, float y);
    void dabWaterColor(TMTC& image, float x, float y, float p);
};
