// The counts behind the histogram view and the automatic ends of the
// levels and threshold dialogs. Plain code over the flow image, so that the
// dialogs and the tests share one computation.
#pragma once

#include <cstdint>

#include "filters/FilterUtil4.h"

class CMaskData;
class TMTC;

enum eHistogramType : int32_t { HISTOGRAM_RGB, HISTOGRAM_R, HISTOGRAM_G, HISTOGRAM_B, HISTOGRAM_Y };

// Table order: red, green, blue, luminance.
struct SHistogramCounts {
    float table[4][256];
    float max[4];
    float sum;
    int32_t levels[4];   // non-empty bins
    int32_t minColor[4]; // lowest non-empty bin, 255 when empty
    int32_t maxColor[4]; // highest non-empty bin, 0 when empty
};

// Empty tables: every count 0, minColor 255, maxColor 0.
void clearHistogram(SHistogramCounts& h);

// Counts the pixels of src inside rect (image coordinates, x1 and y1
// exclusive), each weighted by its selection weight times its alpha over
// 65025. The rectangle is clipped to the image. False, with empty tables,
// when an argument is missing or nothing of rect lies in the image.
bool computeHistogram(const TMTC* src, const TPoint& layerPos, const CMaskData* mask, const sRect& rect,
                      fptrEffectMaskOnLayer effect, SHistogramCounts& out);

// The same over what the driver filters: its flow image, the layer's
// position, its selection and operation rectangle.
bool computeHistogramOf(const CFlt4Core& core, SHistogramCounts& out);
// The weight function for a selection: the mask's when it has content.
fptrEffectMaskOnLayer histogramEffectOf(const CMaskData* mask);

// The picture of the histogram view: 258 x 102 with a one-pixel frame.
inline constexpr int32_t kHistogramW = 258, kHistogramH = 102;
// The frame (top and left shadow, right and bottom highlight), once; the
// view passes the system's colours, BGRA.
void drawHistogramFrame(TMTC& view, uint32_t shadow = 0xFFA0A0A0u, uint32_t highlight = 0xFFFFFFFFu);
// The inside filled white, then the tables of type drawn as bars.
void drawHistogram(TMTC& view, const SHistogramCounts& h, eHistogramType type);

// The threshold's automatic value from the luminance table.
int32_t thresholdAuto(const SHistogramCounts& h);
// The automatic input ends of one colour table (index 0..2).
void levelsAutoEnds(const SHistogramCounts& h, int32_t table, int32_t& low, int32_t& high);
