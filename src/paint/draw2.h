// The second paint level's dab walk: each stroke segment, between the two
// newest smoothed points of the stroke's history, is walked in unit steps
// along its major axis, and the dab routine of the stroke's draw mode is
// put at every s-th step of the whole stroke. The pen draws coverage into the
// flow alpha (the document colours it afterwards); the other modes draw
// colour into the flow image directly.
//
// The routines draw through the installed put context (strokePut.h), which
// the document has set up for the stroke; a routine that swaps the inner
// 32-bit put for its dab puts it back before it returns.
#pragma once

#include <cstdint>

#include "image/TrueCnvs.h"
#include "image/channel.h"
#include "image/exUtils.h"
#include "image/layerModes.h"
#include "image/vtc.h"
#include "paint/penTypes.h"

class TStroke;

// What the walk draws into and reads: the flow image and its coverage (layer
// coordinates), the target layer's level-0 tiles (the blur reads them; null
// when there are none, and the blur then draws nothing) and its blend mode
// (the eraser paints its neutral colour).
struct SDraw2Target {
    TMTC& image;
    TChannel& alpha;
    const CBlockVMTC* layer;
    TLayerMode layerMode;
};

// The walk's state that outlives a segment, kept by the document: whether the
// newest segment is x-major, the previous step's value of it (-1 before the
// first step) and the last walked position.
struct SDraw2State {
    bool dirW = false;
    int32_t dirWold = -1;
    sFPos lastPos{0.0f, 0.0f};
};

// One row per draw mode: the minimum size ratio of pressure-driven sizes for
// strokes of version 0 (used when above 0), and the sizes below which every
// step gets a dab and below which the steps are halved.
struct SDraw2Mode {
    float sizeFactor;
    int32_t spacingLimit;
    int32_t halvingLimit;
};
// nullptr for a value that is not a draw mode.
const SDraw2Mode* draw2Mode(uint32_t dm);

// The dab size at pressure q (already through the gamma): with m_penIfSize
// (w - w r) q + w r for the mode's minimum ratio r, else m_penWidth.
float draw2DabSize(const TStroke& stroke, float q);
// The steps between dabs: ceil(getPenSpacing * m_penWidth), 1 when either
// end size lies below the mode's spacing limit, and never below 1.
int64_t draw2Spacing(const TStroke& stroke, float size0, float size1);

// Walks from history entry 2 to entry 1 of stroke and puts the dabs (the
// stroke's minimum rectangle is renewed first). Advances m_penCount,
// m_penPutCount and m_penProgress. A segment of length 0, an unknown draw
// mode, or a segment that is not finite or crosses more than 2^24 pixels
// draws nothing.
void Draw2(const SDraw2Target& target, TStroke& stroke, SDraw2State& state);

// The dab routine of the stroke's draw mode at (x, y) (layer coordinates),
// size d (the radius of its circles), dab pressure pressure. The second
// blur mode draws nothing here.
void draw2Dab(const SDraw2Target& target, TStroke& stroke, const SDraw2State& state, float d, float pressure,
              float x, float y);
