// Replay of recorded filter events.
//
// One table names, for every filter code a drawing-event stream may hold,
// how the event is replayed: a routine of the current generation run
// through the filter driver with its record rebuilt from the recorded
// values, a wrapper over the oldest generation's bodies, or a command of
// the second generation. A row whose routine this build does not have is
// refused, so a replay stops there instead of skipping a change.
#pragma once

#include <cstdint>
#include <memory>

#include "filters/FilterUtil4.h"

struct SEvFilterComplex;
class CLayerData;
class CMaskData;
class TFlowImage;
class TMTC;

// What the player hands every replay entry.
struct SFltReplayArgs {
    IFltDrawWindow* drawWindow = nullptr;
    TFlowImage* flow = nullptr;
    int32_t layerIndex = -1;
    // The layer's transparency lock for recordings that honoured it, else
    // false; entries that take a lock get this instead of a recorded value.
    bool keep = false;
    // On: the entry records its event and its undo step as a command would.
    bool record = false;
    // The drawing colour of the player's pen, for the density-to-alpha event
    // of the oldest form.
    uint32_t strokeColor = 0;
    // The floor filter's staged images (not owned); nullptr when none was
    // staged.
    const TMTC* stagedTexture[2] = {nullptr, nullptr};
};

// How a row's routine record is made from the recorded values.
enum eFltRebuild : uint8_t {
    frbNone,         // no record (group 32)
    frbAsRecorded,   // the values unchanged
    frbMotion,       // data0 (the angle its whole high word), data1
    frbData1Zero,    // data0; data1 := 0
    frbKeepData1,    // data0; data1 := keep
    frbPolar,        // data0 byte 0; byte 1 := keep; rest 0
    frbRotate,       // data0; data1 byte 0 := keep, byte 1 kept, bytes 2, 3 := 0
    frbDensityFlag,  // data0; data1 byte 0 := recorded byte 0 not 0; rest 0
    frbStrokeColour, // data0 := the player's pen colour; data1 := 0
    frbData3Zero,    // data0..data2; data3 := 0
    frbNoise,        // data0; data1 := data1 not 0; data2; data3 := 0
    frbScale,        // data0, data1; data2 byte 0 := keep, byte 1 kept; rest 0
    frbDiffuse,      // data0..data2; data3 bytes 0, 1 as flags, byte 2 := keep
    frbTwoFlags3,    // data0..data2; data3 bytes 0, 1 as flags; rest 0
    frbFlag2,        // data0, data1; data2 byte 0 as a flag; rest 0
    frbFlag5,        // data0..data4; data5 byte 0 as a flag; rest 0
    frbGaussSigma,   // as recorded; data0 (a float) at most kFltGaussSigmaMax
    frbMedianRadius, // as recorded; data0 byte 0 at most kFltMedianRadiusMax
};

// The tops of the Gaussian blur's amount and the median's radius as their
// dialogs offer them. A recording past them (only a crafted file has one)
// replays as the top: a blur's cost grows with them, and no dialog ever
// drew beyond.
inline constexpr float kFltGaussSigmaMax = 10.0f;
inline constexpr uint32_t kFltMedianRadiusMax = 100;

// A replay entry other than the driver's: legacy wrappers and the second
// generation's commands. values holds the group's recorded words.
using fptrFltReplay = bool (*)(const SFltReplayArgs& args, const uint32_t* values);

struct SFltReplayRow {
    uint8_t group, code;
    fptrFilter4 routine; // current generation, through the driver
    eFltRebuild rebuild;
    int16_t recordsAs; // the code recorded with the record flag on; -1 never
    fptrFltReplay play;
};

// The row of a filter event; nullptr for a code no filter ever had.
const SFltReplayRow* findFilterReplayRow(uint8_t group, uint8_t code);
// Whether this build can replay the row.
bool isFilterReplayable(const SFltReplayRow& row);
// Every row, for tests and listings.
const SFltReplayRow* filterReplayRows(int32_t& count);
// Values recorded in groups 32 to 35.
int32_t filterGroupValueCount(uint8_t group);

// The routine record of a driver row rebuilt from the recorded words (a
// group's count of them); unused words are 0.
void rebuildFilterRecord(const SFltReplayRow& row, const uint32_t* in, const SFltReplayArgs& args,
                         uint32_t out[6]);

// The replay entry of an event of groups 32 to 35. False for an unknown or
// unavailable code, or when the filter could not run.
bool playFilterValues(uint8_t group, uint8_t code, const uint32_t* values, const SFltReplayArgs& args);
// The entry of a group-38 event: head as recorded, data its head.allLen
// bytes. A block whose counts do not fit its code is refused before
// anything runs.
bool playFilterComplexBlock(uint8_t code, const SEvFilterComplex& head, const uint8_t* data,
                            const SFltReplayArgs& args);

// The image a floor event draws with in place of a staged image that is
// missing: for parameters of version 0 a copy of the layer, for later ones
// the layer's operation rectangle (of the flow image, which holds the
// layer) scaled to 256 x 256. nullptr when it cannot be made.
std::unique_ptr<TMTC> makeFloorSubstitute(const CLayerData& layer, const CMaskData* mask,
                                          const TFlowImage* flow, uint8_t version);

// A document window stand-in for replay: the player refreshes what changed
// itself once the event is done, so merges and repaints asked for here are
// left to it.
class CFltPaperWindow : public IFltDrawWindow {
public:
    explicit CFltPaperWindow(TPaper* paper) : P(paper) {}
    TPaper* paper() const override { return P; }
    void StartMergeThread(const sRect&, bool) override {}
    void setModified(bool) override {}
    void UpdatePaperView() override {}
    void Repaint() override {}

private:
    TPaper* P;
};

// The warning shown once for a floor event whose staged image is missing.
inline constexpr const char* kFloorTextureMissingText =
    "再生に必要な画像オブジェクトが不足しています (%d, %d)";
