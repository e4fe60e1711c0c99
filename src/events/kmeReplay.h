// How much work the replay of one older event stream may ask for. Records of
// a few bytes can each turn, flip, fill or scale every layer of a canvas of
// 10000 x 10000 pixels, and a stroke point can sweep a pen of radius 500
// across it: a small file could keep the program busy for hours or make
// layers no machine holds. The replay charges each record the pixels it may
// touch and stops, reported as an error, once a stream asks for more than
// its size allows; the layers it makes must fit in the memory one document
// may claim.
#pragma once

#include <cstdint>
#include <string>

#include "image/exUtils.h"

class TEventPacket;
class TFlowImage;
class TPaper;
class TStroke;
struct SPutContext;

struct SKmeReplayLimits {
    // Pixels any stream may touch, and how many more each byte of it adds.
    int64_t floor = int64_t(1) << 32;
    int64_t perByte = int64_t(1) << 16;
};

// The limits in force; a test installs its own and puts the previous back.
SKmeReplayLimits kmeReplayLimits();
SKmeReplayLimits setKmeReplayLimits(const SKmeReplayLimits& limits);

// Pixels a stream of streamBytes may touch in all.
int64_t kmeReplayAllowance(int64_t streamBytes);

// What the replay of one stream has spent so far and where its pen stands;
// the first record of a stream starts it afresh.
struct SKmeReplayRun {
    int64_t spent = 0;
    float penX = 0, penY = 0;
};

// What a step asks of the window it plays in.
class IKmeReplayHost {
public:
    virtual ~IKmeReplayHost() = default;
    // The paper rectangle r merged and shown now.
    virtual void showPaperRect(const sRect& r) = 0;
    // The name of the canvas the stream's first record makes.
    virtual std::string newDocumentName() = 0;
};

// The state a step reads and leaves, kept by the caller between steps.
struct SKmeStep {
    SPutContext* puts = nullptr;     // the replay stroke's put context
    bool* stroking = nullptr;        // a stroke has begun and not ended
    int32_t* strokePoints = nullptr; // points of the stroke replayed so far
    // Out: the record replayed (left as it was for a point of a stroke,
    // a stroke's opcode when a point ends the replay), whether the caller
    // has the record's area still to draw, and whether the canvas size may
    // have changed.
    uint16_t opcode = 0xFFFF;
    bool redraw = false;
    bool showSize = false;
};

// Replays the next record, or the next point of the stroke in progress, of
// pkt onto P. False ends the replay: the stream's end, a record that cannot
// be replayed, or one past what the stream may ask for (see above).
bool playKmeStep(TPaper& P, TFlowImage& flow, TEventPacket& pkt, TStroke& strk, SKmeReplayRun& run,
                 IKmeReplayHost& host, SKmeStep& io);
