// The replay table of the filter events and its entries: the current
// generation through the driver, the oldest generation through wrappers.
#include "filters/FilterReplay4.h"

#include <array>
#include <cstdio>
#include <cstring>
#include <memory>
#include <new>
#include <span>

#include "document/FlowImage.h"
#include "document/Layer.h"
#include "document/Paper.h"
#include "document/mask2.h"
#include "document/undoUty.h"
#include "events/evnt.h"
#include "events/evntMngr.h"
#include "filters/FilterReplay2.h"
#include "filters/blurFilters.h"
#include "filters/fltColorFilters.h"
#include "filters/fltGeometry.h"
#include "filters/fltLegacy.h"
#include "filters/fltLighting.h"
#include "filters/fltTextures.h"
#include "image/scaleImage.h"
#include "image/vtc.h"
#include "paint/gradSetFile.h"
#include "paint/gradate.h"
#include "platform/Stream.h"
#include "platform/UiServices.h"

namespace {

// ---- the oldest generation's wrappers ----

using LegacyBody = bool (*)(const CBlockVMTC& backup, CLayerData& layer, const CMaskData* mask,
                            const uint32_t* v, bool keep);

// Backup, body, refresh and, when recording, the event with the values in
// their recorded places and the undo step holding the backup.
bool runLegacy(const SFltReplayArgs& a, uint8_t group, uint8_t code, const uint32_t* values,
               std::span<const uint32_t> recorded, LegacyBody body, bool shrink) {
    // A missing window, paper, layer or image ends the run here, before anything has been touched.
    TPaper* P = a.drawWindow ? a.drawWindow->paper() : nullptr;
    CLayerData* layer = P ? P->getLayerData(a.layerIndex) : nullptr;
    if (!layer || !layer->imageTC) return false;
    // The copy must exist before the body runs. It serves twice: as an argument of the body, and
    // later as the content of the undo step. When it cannot be made, the filter is refused and the
    // layer keeps its pixels.
    std::unique_ptr<CBlockVMTC> backup;
    if (!backupLayerTiles(backup, *layer)) return false;
    const CMaskData* mask = P->getActiveMaskData();
    // A mask object without a mask in it is passed on as null, so the bodies meet a single form of
    // "no mask".
    if (mask && !mask->hasMask()) mask = nullptr;
    TWaitCursor wait;
    // A body that returns false ends the run before the refresh, the event and the undo step.
    if (!body(*backup, *layer, mask, values, a.keep)) return false;
    // Set by the entries for motion blur, radial blur, posterize and mosaic; the others pass
    // false.
    if (shrink) layer->imageTC->shrinkMemory(false);
    refreshLayerAfterFilter(a.flow, a.drawWindow, a.layerIndex);
    // Plain playback stops here: the pixels are changed and shown, but neither an event nor an
    // undo step is made.
    if (!a.record) return true;
    CEventMngr* rec = P->recorder();
    const int32_t maskIndex = P->getActiveMaskIndex();
    bool ok = rec != nullptr;
    if (ok) {
        // The group decides how many words are taken from the recorded span. The fixed-size spans
        // are built from the bare pointer, so the caller's array must hold at least 2, 4 or 6
        // words to match its group; nothing checks this here. The value-less group never touches
        // the span, which is why its entries may pass an empty one.
        switch (group) {
        case EVG_FILTER0:
            ok = rec->pushEventFilter0(a.layerIndex, maskIndex, code);
            break;
        case EVG_FILTER2:
            ok = rec->pushEventFilter2(a.layerIndex, maskIndex,
                                       std::span<const uint32_t, 2>(recorded.data(), 2), code);
            break;
        case EVG_FILTER4:
            ok = rec->pushEventFilter4(a.layerIndex, maskIndex,
                                       std::span<const uint32_t, 4>(recorded.data(), 4), code);
            break;
        default:
            ok = rec->pushEventFilter6(a.layerIndex, maskIndex,
                                       std::span<const uint32_t, 6>(recorded.data(), 6), code);
            break;
        }
    }
    // The step is pushed even when recording failed and ok is false, because the pixels have
    // changed by now and the backup is the way back. The move empties the backup pointer, so
    // nothing after this may use it. The layer's unique ID goes along with its index.
    if (P->isUsingNewUndo() && P->isUndoEnable()) {
        SUndoArgs args;
        args.val[0] = SUndoArg(a.layerIndex);
        args.val[1] = SUndoArg(layer->uniqueID);
        P->pushUndo(SUndoArg::give(std::move(backup)), udcnImageFilter, std::move(args));
    }
    return ok;
}

// Reads the word as the bits of a float instead of converting its number: 0x3FC00000 gives 1.5.
// Going through memcpy keeps this clear of the aliasing rules that a pointer cast would break.
float floatOf(uint32_t v) {
    float f;
    std::memcpy(&f, &v, 4);
    return f;
}

// The bodies below adapt each routine to the one LegacyBody signature, so that runLegacy can call
// them alike. Parameters a routine has no use for are left unnamed and dropped.
bool bodySharpen(const CBlockVMTC& b, CLayerData& l, const CMaskData* m, const uint32_t*, bool) {
    return legacySharpen(b, l, m);
}
bool bodySharpenMore(const CBlockVMTC& b, CLayerData& l, const CMaskData* m, const uint32_t*, bool) {
    return legacySharpenMore(b, l, m);
}
bool bodyGrayscale(const CBlockVMTC&, CLayerData& l, const CMaskData* m, const uint32_t*, bool) {
    return legacyGrayscale(l, m);
}
// The two words are coded differently. The first is a signed integer turned into a float, so
// 0xFFFFFFD3 becomes -45.0; the second already holds float bits, so 0x41200000 is 10.0. Swapping
// the two readings would give wild values without any error.
bool bodyMotion(const CBlockVMTC& b, CLayerData& l, const CMaskData* m, const uint32_t* v, bool keep) {
    return legacyMotionBlur(b, l, m, float(int32_t(v[0])), floatOf(v[1]), keep);
}
// Only three of the event's four words are read. The protection switch comes from the replay
// arguments through keep, not from the fourth word.
bool bodyRadial(const CBlockVMTC& b, CLayerData& l, const CMaskData* m, const uint32_t* v, bool keep) {
    return legacyRadialBlur(b, l, m, float(int32_t(v[0])), int32_t(v[1]), int32_t(v[2]), keep);
}
// Five words are read here; the sixth word of the event has no part in the result, and
// playLegacyLevels records it as 0.
bool bodyLevels(const CBlockVMTC&, CLayerData& l, const CMaskData* m, const uint32_t* v, bool) {
    return legacyLevels(l, m, int32_t(v[0]), int32_t(v[1]), int32_t(v[2]), int32_t(v[3]), int32_t(v[4]),
                        nullptr);
}
bool bodyBrightnessContrast(const CBlockVMTC&, CLayerData& l, const CMaskData* m, const uint32_t* v, bool) {
    return legacyBrightnessContrast(l, m, int32_t(v[0]), int32_t(v[1]), nullptr);
}
bool bodyHueSaturation(const CBlockVMTC&, CLayerData& l, const CMaskData* m, const uint32_t* v, bool) {
    return legacyHueSaturation(l, m, int32_t(v[0]), int32_t(v[1]), int32_t(v[2]), nullptr);
}
bool bodyPosterize(const CBlockVMTC&, CLayerData& l, const CMaskData* m, const uint32_t* v, bool) {
    return legacyPosterize(l, m, int32_t(v[0]), nullptr);
}
// data0 byte 0 the amount, byte 1 the greyscale switch, data1 the seed.
bool bodyNoise(const CBlockVMTC& b, CLayerData& l, const CMaskData* m, const uint32_t* v, bool) {
    // A first word of 0x0119, for example, gives the amount 25 (0x19) with greyscale on. The upper
    // two bytes are masked away, and the seed is passed on whole.
    return legacyNoise(b, l, m, int32_t(v[0] & 0xFF), ((v[0] >> 8) & 0xFF) != 0, v[1]);
}
bool bodyMosaic(const CBlockVMTC& b, CLayerData& l, const CMaskData* m, const uint32_t* v, bool keep) {
    return legacyMosaic(b, l, m, int32_t(v[0]), keep);
}

bool playLegacySharpen(const SFltReplayArgs& a, const uint32_t* v) {
    return runLegacy(a, EVG_FILTER0, 8, v, {}, bodySharpen, false);
}
bool playLegacySharpenMore(const SFltReplayArgs& a, const uint32_t* v) {
    return runLegacy(a, EVG_FILTER0, 9, v, {}, bodySharpenMore, false);
}
bool playLegacyGrayscale(const SFltReplayArgs& a, const uint32_t* v) {
    return runLegacy(a, EVG_FILTER0, 20, v, {}, bodyGrayscale, false);
}
bool playLegacyMotionBlur(const SFltReplayArgs& a, const uint32_t* v) {
    // Each entry from here on lays out the words for the event separately from the words the body
    // reads. The array length must fit the group named in the call below it.
    const uint32_t r[2] = {v[0], v[1]};
    return runLegacy(a, EVG_FILTER2, 2, v, r, bodyMotion, true);
}
bool playLegacyRadialBlur(const SFltReplayArgs& a, const uint32_t* v) {
    TPaper* P = a.drawWindow ? a.drawWindow->paper() : nullptr;
    const CLayerData* l = P ? P->getLayerData(a.layerIndex) : nullptr;
    // The fourth word is made afresh from the layer's present protection state instead of being
    // copied from the incoming event. The null tests only pick a 0 here; runLegacy does the actual
    // refusing when there is no paper or layer.
    const uint32_t r[4] = {v[0], v[1], v[2], l && l->MaskProtected() ? 1u : 0u};
    return runLegacy(a, EVG_FILTER4, 3, v, r, bodyRadial, true);
}
bool playLegacyLevels(const SFltReplayArgs& a, const uint32_t* v) {
    const uint32_t r[6] = {v[0], v[1], v[2], v[3], v[4], 0};
    return runLegacy(a, EVG_FILTER6, 16, v, r, bodyLevels, false);
}
bool playLegacyBrightnessContrast(const SFltReplayArgs& a, const uint32_t* v) {
    const uint32_t r[2] = {v[0], v[1]};
    return runLegacy(a, EVG_FILTER2, 18, v, r, bodyBrightnessContrast, false);
}
bool playLegacyHueSaturation(const SFltReplayArgs& a, const uint32_t* v) {
    // The body reads three values, so the event's fourth word is written as 0 and not carried
    // over.
    const uint32_t r[4] = {v[0], v[1], v[2], 0};
    return runLegacy(a, EVG_FILTER4, 19, v, r, bodyHueSaturation, false);
}
bool playLegacyPosterize(const SFltReplayArgs& a, const uint32_t* v) {
    // One value is used; the second word exists because the event group has two, and is set to 0.
    const uint32_t r[2] = {v[0], 0};
    return runLegacy(a, EVG_FILTER2, 21, v, r, bodyPosterize, true);
}
bool playLegacyNoise(const SFltReplayArgs& a, const uint32_t* v) {
    // Only the two bytes bodyNoise reads are kept, so 0xABCD0119 is recorded as 0x0119 and still
    // replays the same. The seed must be recorded unchanged.
    const uint32_t r[2] = {v[0] & 0xFFFFu, v[1]};
    return runLegacy(a, EVG_FILTER2, 22, v, r, bodyNoise, false);
}
bool playLegacyMosaic(const SFltReplayArgs& a, const uint32_t* v) {
    // The second word records the keep switch the body was actually run with, whatever the
    // incoming v[1] held.
    const uint32_t r[2] = {v[0], a.keep ? 1u : 0u};
    return runLegacy(a, EVG_FILTER2, 23, v, r, bodyMosaic, true);
}

// ---- the table ----
//
// A row with neither a routine nor an entry is a filter whose routine this
// build lacks: giving it one switches its replay on.

// clang-format off
constexpr SFltReplayRow kRows[] = {
    // group 32, no values
    {32, 0, fltBlurOld4, frbNone, 0, nullptr},
    {32, 1, fltBlurMoreOld4, frbNone, 1, nullptr},
    {32, 8, nullptr, frbNone, 8, playLegacySharpen},
    {32, 9, nullptr, frbNone, 9, playLegacySharpenMore},
    {32, 12, fltSharpen4, frbNone, 12, nullptr},
    {32, 13, fltSharpenMore4, frbNone, 13, nullptr},
    {32, 20, nullptr, frbNone, 20, playLegacyGrayscale},
    {32, 52, fltAlphaViaDensity4, frbStrokeColour, 63, nullptr},
    {32, 53, fltFindEdges4, frbNone, 53, nullptr},
    {32, 56, fltSolarize4, frbNone, 56, nullptr},
    {32, 64, fltBlur4, frbNone, 64, nullptr},
    {32, 65, fltBlurMore4, frbNone, 65, nullptr},
    {32, 81, fltInvert4, frbNone, 81, nullptr},
    {32, 82, fltFlipHorizontal4, frbNone, 82, nullptr},
    {32, 83, fltFlipVertical4, frbNone, 83, nullptr},
    {32, 84, fltRotateHalfTurn4, frbNone, 84, nullptr},
    {32, 87, fltGrayscale4, frbNone, 87, nullptr},
    // group 33, two values
    {33, 2, nullptr, frbAsRecorded, 2, playLegacyMotionBlur},
    {33, 4, fltMotionBlur4, frbMotion, 4, nullptr},
    {33, 10, nullptr, frbAsRecorded, -1, playGen2SharpenCustom},
    {33, 14, fltSharpenCustom4, frbData1Zero, 14, nullptr},
    {33, 18, nullptr, frbAsRecorded, 18, playLegacyBrightnessContrast},
    {33, 21, nullptr, frbAsRecorded, 21, playLegacyPosterize},
    {33, 22, nullptr, frbAsRecorded, 22, playLegacyNoise},
    {33, 23, nullptr, frbAsRecorded, 23, playLegacyMosaic},
    {33, 26, fltMosaic4, frbKeepData1, 26, nullptr},
    {33, 27, fltPosterize4, frbData1Zero, 27, nullptr},
    {33, 32, nullptr, frbAsRecorded, -1, playGen2GaussianBlur},
    {33, 34, nullptr, frbAsRecorded, -1, playGen2Emboss},
    {33, 49, fltBinarize4, frbAsRecorded, 49, nullptr},
    {33, 55, fltPolarCoordinatesOld4, frbPolar, 55, nullptr},
    {33, 58, fltRotate4, frbRotate, 58, nullptr},
    {33, 63, fltAlphaViaDensity4, frbDensityFlag, 63, nullptr},
    {33, 66, fltRadialBlur4, frbAsRecorded, 66, nullptr},
    {33, 67, fltGaussianBlurOld4, frbAsRecorded, 67, nullptr},
    {33, 68, fltTwirl4, frbAsRecorded, 68, nullptr},
    {33, 69, fltWave4Gen0, frbAsRecorded, 69, nullptr},
    {33, 80, fltWave4Gen1, frbAsRecorded, 80, nullptr},
    {33, 85, fltWave4Gen2, frbAsRecorded, 85, nullptr},
    {33, 86, fltMedian4, frbMedianRadius, 86, nullptr},
    {33, 97, fltRotate4AA2, frbRotate, 97, nullptr},
    {33, 98, fltPolarCoordinates4, frbPolar, 98, nullptr},
    {33, 112, fltGaussianBlur4, frbGaussSigma, 112, nullptr},
    // group 34, four values
    {34, 3, nullptr, frbAsRecorded, 3, playLegacyRadialBlur},
    {34, 17, fltColorBalance4, frbData3Zero, 24, nullptr},
    {34, 19, nullptr, frbAsRecorded, 19, playLegacyHueSaturation},
    {34, 24, fltColorBalance4, frbData3Zero, 24, nullptr},
    {34, 25, fltNoise4, frbNoise, 25, nullptr},
    {34, 33, nullptr, frbAsRecorded, -1, playGen2Twist},
    {34, 36, nullptr, frbAsRecorded, -1, playGen2Tiles},
    // The routine the menu runs, so that a recorded halftone replays to the
    // pixels it drew.
    {34, 48, fltColorHalftone4, frbAsRecorded, 48, nullptr},
    {34, 50, fltEmboss4, frbData3Zero, 50, nullptr},
    {34, 57, fltScale4, frbScale, 57, nullptr},
    {34, 59, fltDiffuse4, frbDiffuse, 59, nullptr},
    {34, 61, fltHueSaturationOld4, frbTwoFlags3, 61, nullptr},
    {34, 62, fltBrightnessContrast4, frbFlag2, 62, nullptr},
    {34, 70, fltClouds4, frbAsRecorded, 70, nullptr},
    {34, 71, fltPlasma4, frbAsRecorded, 71, nullptr},
    {34, 73, fltTiles4, frbAsRecorded, 73, nullptr},
    {34, 96, fltScale4AA2, frbScale, 96, nullptr},
    {34, 113, fltHueSaturation4, frbTwoFlags3, 113, nullptr},
    // group 35, six values
    {35, 16, nullptr, frbAsRecorded, 16, playLegacyLevels},
    {35, 35, nullptr, frbAsRecorded, -1, playGen2Wave},
    {35, 37, nullptr, frbAsRecorded, -1, playGen2CloudsRocks37},
    {35, 38, nullptr, frbAsRecorded, -1, playGen2CloudsRocks38},
    {35, 60, fltLevels4, frbFlag5, 60, nullptr},
    {35, 72, fltCloudsRocks4, frbAsRecorded, 72, nullptr},
    // group 38, a block; served by playFilterComplexBlock
    {38, 39, nullptr, frbNone, -1, nullptr},
    {38, 40, nullptr, frbNone, -1, nullptr},
    {38, 51, fltCustom4, frbNone, 51, nullptr},
    {38, 54, fltGradientMap4, frbNone, -1, nullptr},
    {38, 74, fltLighting4, frbNone, 74, nullptr},
    {38, 99, nullptr, frbNone, -1, nullptr},
};
// clang-format on

// The floor routines of the generations after the oldest: versions 1 and 2,
// then 3 and above.
constexpr fptrFilter4 kFloorV1 = fltFloor4;
constexpr fptrFilter4 kFloorV3 = fltFloor4v3;

// Reduces any non-zero value to exactly 1, so that a rebuilt flag byte cannot spill into the byte
// next to it when it is shifted into place.
uint8_t flag(uint32_t v) {
    return v != 0 ? 1 : 0;
}
// Byte 0 is the lowest: byteAt(0x0300, 1) is 3. The index must stay within 0 to 3, since a shift
// by 32 or more is undefined.
uint32_t byteAt(uint32_t v, int i) {
    return (v >> (8 * i)) & 0xFFu;
}

} // namespace

// Hands out the static table itself, not a copy, so the pointer stays valid for as long as the
// program runs and must not be freed.
const SFltReplayRow* filterReplayRows(int32_t& count) {
    count = int32_t(std::size(kRows));
    return kRows;
}

// A linear search that needs both group and code to match. It returns the first hit, so a second
// row with the same pair would never be reached; null means the event is unknown to the table.
const SFltReplayRow* findFilterReplayRow(uint8_t group, uint8_t code) {
    for (const SFltReplayRow& r : kRows)
        if (r.group == group && r.code == code) return &r;
    return nullptr;
}

// The number of words an event of this group carries. The result is -1 for any other group, the
// block group included, because a block states its length in its own head.
int32_t filterGroupValueCount(uint8_t group) {
    switch (group) {
    case EVG_FILTER0:
        return 0;
    case EVG_FILTER2:
        return 2;
    case EVG_FILTER4:
        return 4;
    case EVG_FILTER6:
        return 6;
    default:
        return -1;
    }
}

// Tells whether an event can be played without playing it. In the block group the play field is
// not looked at. Codes 39, 40 and 99 have neither routine nor entry in the table and are
// dispatched by code in playFilterComplexBlock, so they are named here by hand; another code of
// that kind needs a case in both places.
bool isFilterReplayable(const SFltReplayRow& row) {
    if (row.group == EVG_FILTER_COMPLEX) {
        switch (row.code) {
        case 39:
        case 40:
        case 99:
            return true; // the floor's later versions are refused by version
        default:
            return row.routine != nullptr;
        }
    }
    return row.routine != nullptr || row.play != nullptr;
}

void rebuildFilterRecord(const SFltReplayRow& row, const uint32_t* in, const SFltReplayArgs& a,
                         uint32_t out[6]) {
    // All six words start at 0, so each case below writes only what its record needs and leftover
    // words of the source do not leak into the new event. The source must hold as many words as
    // its group has values.
    for (int i = 0; i < 6; ++i) out[i] = 0;
    // A group without a fixed count gives -1 here, which makes the copy loops below run zero
    // times.
    const int32_t n = filterGroupValueCount(row.group);
    // The keep switch is taken from the replay arguments. The cases that use it overwrite whatever
    // the recorded event had in that place.
    const uint32_t keep = a.keep ? 1u : 0u;
    switch (row.rebuild) {
    case frbNone:
        break;
    case frbAsRecorded:
        for (int32_t i = 0; i < n; ++i) out[i] = in[i];
        break;
    case frbMotion:
        // The dialog writes the angle as a signed 16-bit word in bytes 2
        // and 3; byte 2 alone would turn every angle beyond +-127 degrees.
        out[0] = in[0];
        out[1] = in[1];
        break;
    case frbData1Zero:
        out[0] = in[0];
        break;
    case frbKeepData1:
        out[0] = in[0];
        out[1] = keep;
        break;
    case frbPolar:
        // Byte 0 survives, the keep switch goes into byte 1 and the rest is cleared: 0x0002 with
        // keep set becomes 0x0102.
        out[0] = byteAt(in[0], 0) | (keep << 8);
        break;
    case frbRotate:
        out[0] = in[0];
        // Byte 0 is replaced by the present keep switch while byte 1 is carried over. A recorded
        // 0x0301 replayed without keep becomes 0x0300.
        out[1] = keep | (byteAt(in[1], 1) << 8);
        break;
    case frbDensityFlag:
        out[0] = in[0];
        // Only byte 0 counts as the switch. A word of 0x0100 therefore reads as off, although the
        // word itself is not zero.
        out[1] = flag(byteAt(in[1], 0));
        break;
    case frbStrokeColour:
        // The incoming event has no values at all, so the colour has to come from the replay
        // arguments. The second word stays 0.
        out[0] = a.strokeColor;
        break;
    case frbData3Zero:
        out[0] = in[0], out[1] = in[1], out[2] = in[2];
        break;
    case frbNoise:
        // Unlike the byte flags of the other cases, the whole second word is tested here, so
        // 0x0100 counts as on.
        out[0] = in[0], out[1] = flag(in[1]), out[2] = in[2];
        break;
    case frbScale:
        out[0] = in[0], out[1] = in[1];
        // The same packing as in frbRotate, one word further on.
        out[2] = keep | (byteAt(in[2], 1) << 8);
        break;
    case frbDiffuse:
        out[0] = in[0], out[1] = in[1], out[2] = in[2];
        // Three switches share this word: bytes 0 and 1 are the recorded ones reduced to 0 or 1,
        // byte 2 is the present keep switch. A recorded 0x0500 with keep set becomes 0x010100.
        out[3] = flag(byteAt(in[3], 0)) | (uint32_t(flag(byteAt(in[3], 1))) << 8) | (keep << 16);
        break;
    case frbTwoFlags3:
        out[0] = in[0], out[1] = in[1], out[2] = in[2];
        // As for frbDiffuse but without the keep switch; bytes 2 and 3 of the recorded word are
        // dropped.
        out[3] = flag(byteAt(in[3], 0)) | (uint32_t(flag(byteAt(in[3], 1))) << 8);
        break;
    case frbFlag2:
        out[0] = in[0], out[1] = in[1];
        out[2] = flag(byteAt(in[2], 0));
        break;
    case frbFlag5:
        for (int i = 0; i < 5; ++i) out[i] = in[i];
        out[5] = flag(byteAt(in[5], 0));
        break;
    case frbGaussSigma:
        for (int32_t i = 0; i < n; ++i) out[i] = in[i];
        // Only a number past the top changes; anything else (a damaged
        // value included, which the routine refuses) keeps its bytes.
        if (floatOf(in[0]) > kFltGaussSigmaMax) std::memcpy(&out[0], &kFltGaussSigmaMax, 4);
        break;
    case frbMedianRadius:
        for (int32_t i = 0; i < n; ++i) out[i] = in[i];
        // Only byte 0 is limited; the three bytes above it pass through unchanged.
        if (byteAt(in[0], 0) > kFltMedianRadiusMax) out[0] = (in[0] & ~0xFFu) | kFltMedianRadiusMax;
        break;
    }
}

namespace {

// Turns the leading words into the record type the driver expects. R must be trivially copyable
// and no larger than the six words of the source; words beyond its size are ignored.
template <class R> R recordOf(const uint32_t w[6]) {
    R r;
    static_assert(sizeof(R) <= 24);
    std::memcpy(&r, w, sizeof r);
    return r;
}

// A current-generation entry: the rebuilt record through a driver that
// records under the row's code when asked to.
bool runCurrent(const SFltReplayRow& row, const uint32_t* values, const SFltReplayArgs& a) {
    // The words are rebuilt first, because the driver both runs the filter on this record and,
    // when recording, is to store it. The routine is never null here: playFilterValues lets a row
    // without an entry through only if it has a routine.
    uint32_t w[6];
    rebuildFilterRecord(row, values, a, w);
    CFlt4Core core(a.drawWindow, a.flow, a.layerIndex, row.routine, a.record);
    if (!core.CheckParams()) return false;
    // The record's group is the routine's: a value-less event of the oldest
    // form (density to alpha) runs and records with two values.
    const int32_t code = row.recordsAs;
    switch (row.rebuild == frbStrokeColour ? EVG_FILTER2 : row.group) {
    case EVG_FILTER0:
        return core.EventFilter(code);
    case EVG_FILTER2:
        return core.EventFilter(code, recordOf<sFltObj2>(w));
    case EVG_FILTER4:
        return core.EventFilter(code, recordOf<sFltObj4>(w));
    case EVG_FILTER6:
        return core.EventFilter(code, recordOf<sFltObj6>(w));
    default:
        return false;
    }
}

} // namespace

bool playFilterValues(uint8_t group, uint8_t code, const uint32_t* values, const SFltReplayArgs& a) {
    // Blocks are turned away here, since they need a head and data and go through
    // playFilterComplexBlock.
    if (group < EVG_FILTER0 || group > EVG_FILTER6) return false;
    const SFltReplayRow* row = findFilterReplayRow(group, code);
    if (!row || !isFilterReplayable(*row)) return false;
    static const uint32_t none[6] = {};
    // Value-less events may pass null. Six zeros cover the longest value group, so an entry can
    // read its words without a test of its own.
    if (!values) values = none;
    // An entry of its own takes precedence over the routine and receives the words as recorded,
    // not rebuilt.
    if (row->play) return row->play(a, values);
    return runCurrent(*row, values, a);
}

// ---- group 38 ----

namespace {

// Accepts exactly one record of the given size, with both lengths agreeing. The callers rely on
// this before they copy that many bytes out of the data.
bool blockIs(const SEvFilterComplex& h, uint16_t len) {
    return h.count == 1 && h.allLen == len && h.eachLen == len;
}

bool playCustom(const SEvFilterComplex& h, const uint8_t* data, const SFltReplayArgs& a) {
    if (!blockIs(h, sizeof(SFltCustom))) return false;
    SFltCustom custom;
    // Copying into a local gives the routine a properly aligned struct whatever the position of
    // the bytes in the block. The record only points at it, so the local has to outlive the
    // EventFilter call, which it does.
    std::memcpy(&custom, data, sizeof custom);
    sFltObjComplex r;
    initFltObjComplex(r, 1, sizeof custom);
    r.data = &custom;
    CFlt4Core core(a.drawWindow, a.flow, a.layerIndex, fltCustom4, a.record);
    return core.CheckParams() && core.EventFilter(51, r);
}

bool playGradientMap(const SEvFilterComplex& h, const uint8_t* data, const SFltReplayArgs& a) {
    // A gradient has no fixed size, so the only demands are a single record, matching lengths and
    // at least one byte; whether the content makes sense is left to the block reader.
    if (h.count != 1 || h.allLen != h.eachLen || h.allLen == 0) return false;
    CColorSlotGroup group(16);
    SGradAttr attr{};
    CFixedMemStream s(static_cast<const void*>(data), h.allLen);
    // The group must be read and refreshed before its address goes into the record below. A
    // failure of either refuses the event while the layer is still untouched.
    if (readGradientBlock(s, group, attr) != BLK_OK || !group.refresh()) return false;
    sFltObjGradientMap r;
    initFltObjGradientMap(r);
    r.crsg = &group;
    r.attr = attr;
    // Only the lowest byte is the switch, so 0x0100 means not reversed.
    r.reverse = (h.data[1] & 0xFFu) != 0;
    r.protect = a.keep;
    // Recording is off whatever a.record says, in line with the row's -1. The filter is run by a
    // direct Filter call, and the layer is refreshed here once it has succeeded.
    CFlt4Core core(a.drawWindow, a.flow, a.layerIndex, fltGradientMap4, false);
    if (!core.CheckParams() || !core.Filter(&r, kFltGradientMapSize)) return false;
    refreshLayerAfterFilter(a.flow, a.drawWindow, a.layerIndex);
    return true;
}

bool playLighting2(const SEvFilterComplex& h, const uint8_t* data, const SFltReplayArgs& a) {
    if (!blockIs(h, sizeof(SFltLight))) return false;
    SFltLight light;
    std::memcpy(&light, data, sizeof light);
    // The first word is passed on unsigned, the second as a signed number: 0xFFFFFFF6 arrives as
    // -10.
    return playGen2Lighting(a, h.data[0], int32_t(h.data[1]), light);
}

// The lights are whole records of their own size, as many as the count
// says; the routine reads the first.
bool playLighting(const SEvFilterComplex& h, const uint8_t* data, const SFltReplayArgs& a) {
    // At least one light is needed because the first is read. The total must be the exact product,
    // so a count of 3 with the length of two lights is refused.
    if (h.count == 0 || h.eachLen != sizeof(SFltLight) || uint32_t(h.allLen) != uint32_t(h.count) * h.eachLen)
        return false;
    sFltObjComplex r;
    initFltObjComplex(r, h.count, h.eachLen);
    r.allLen = h.allLen;
    r.resv0 = h.resv0, r.resv1 = h.resv1;
    // The eight words are separate members of the record, so a list of their addresses lets the
    // loop fill them in order, each as a whole 32-bit value.
    LDATA* d[8] = {&r.data0, &r.data1, &r.data2, &r.data3, &r.data4, &r.data5, &r.data6, &r.data7};
    for (int i = 0; i < 8; ++i) d[i]->all = int32_t(h.data[i]);
    // The record points straight into the caller's block, so that memory must stay valid until
    // EventFilter returns.
    r.data = data;
    CFlt4Core core(a.drawWindow, a.flow, a.layerIndex, fltLighting4, a.record);
    return core.CheckParams() && core.EventFilter(74, r);
}

bool playFloor(const SEvFilterComplex& h, const uint8_t* data, const SFltReplayArgs& a) {
    // Both lengths must equal the parameter struct before its bytes are copied below.
    if (h.allLen != sizeof(SFltFloorParam) || h.eachLen != sizeof(SFltFloorParam)) return false;
    SFltFloor floor;
    // The whole struct is initialised first, as the block supplies only the sfloor part; the
    // texture slots are filled further down.
    initFltFloor(floor);
    std::memcpy(&floor.sfloor, data, sizeof floor.sfloor);
    const uint8_t version = floor.sfloor.version;
    TPaper* P = a.drawWindow ? a.drawWindow->paper() : nullptr;
    CLayerData* layer = P ? P->getLayerData(a.layerIndex) : nullptr;
    if (!layer || !layer->imageTC) return false;

    const bool marked[2] = {isFloorTexture0Image(floor.sfloor), isFloorTexture1Image(floor.sfloor)};
    // A staged image counts only if the recorded parameters mark that slot as an image. For an
    // unmarked slot it is ignored, and the slot takes the substitute below like a missing one.
    const TMTC* tex[2] = {marked[0] ? a.stagedTexture[0] : nullptr, marked[1] ? a.stagedTexture[1] : nullptr};
    // The warning is limited to slots that were marked but have no image, and appears once even if
    // both are missing. Replay goes on afterwards with the substitute.
    if ((marked[0] && !tex[0]) || (marked[1] && !tex[1])) {
        char text[160];
        std::snprintf(text, sizeof text, kFloorTextureMissingText, 38, 40);
        showWarningBox(text);
    }
    // Every slot without a staged image takes one image made from the
    // layer, so the floor still draws something the recording resembles.
    std::unique_ptr<TMTC> substitute;
    // One image serves both slots if need be: with slot 0 staged and slot 1 empty, only slot 1
    // points at the substitute. The unique_ptr above holds it until this function returns, so the
    // plain pointers last through the filter run. If it cannot be made, the floor is refused.
    if (!tex[0] || !tex[1]) {
        substitute = makeFloorSubstitute(*layer, P->getActiveMaskData(), a.flow, version);
        if (!substitute) return false;
        for (const TMTC*& t : tex)
            if (!t) t = substitute.get();
    }
    // The slots borrow their images; staged ones still belong to the caller. They must be set
    // before the version test, because every branch after it reads them.
    floor.stex[0].tc = tex[0];
    floor.stex[1].tc = tex[1];
    if (version == 0) return playGen2Floor(a, floor);
    // The later generations run through the driver and are never recorded.
    CFlt4Core core(a.drawWindow, a.flow, a.layerIndex, version >= 3 ? kFloorV3 : kFloorV1, false);
    if (!core.CheckParams() || !core.Filter(&floor, kFltFloorSize)) return false;
    refreshLayerAfterFilter(a.flow, a.drawWindow, a.layerIndex);
    return true;
}

} // namespace

// The caller owns the returned image; null stands for any failure. Version 0 gets a copy of the
// layer in the layer's own size and uses neither mask nor flow. Other versions get a 256 by 256
// picture scaled from the flow's image, where layer and mask only determine which area is taken.
std::unique_ptr<TMTC> makeFloorSubstitute(const CLayerData& layer, const CMaskData* mask,
                                          const TFlowImage* flow, uint8_t version) {
    if (!layer.imageTC) return nullptr;
    try {
        if (version == 0) {
            const sSize size = layer.imageTC->imageSize;
            auto out = std::make_unique<TMTC>(size.x, size.y);
            if (!out->isEnable()) return nullptr;
            layer.copyTo(*out);
            return out;
        }
        sRect r{};
        // Also fails when the layer and mask leave no usable rectangle, so the scaler is not
        // reached with an unset one.
        if (!flow || !flow->m_image || !clipToMaskRect(layer, mask, r)) return nullptr;
        auto out = std::make_unique<TMTC>(256, 256);
        if (!out->isEnable()) return nullptr;
        CScaleImageTMTC scaler(flow->m_image, out.get());
        // The rectangle holds corners while the box wants position and size: corners (10, 20) and
        // (110, 70) become the box 10, 20, 100, 50. That area is mapped onto the full square
        // whatever its proportions.
        if (!scaler.scale(sBox{r.x0, r.y0, r.x1 - r.x0, r.y1 - r.y0}, sBox{0, 0, 256, 256})) return nullptr;
        return out;
    } catch (const std::bad_alloc&) {
        // Running out of memory becomes an ordinary null, so playFloor refuses the event instead
        // of letting the exception escape.
        return nullptr;
    }
}

bool playFilterComplexBlock(uint8_t code, const SEvFilterComplex& head, const uint8_t* data,
                            const SFltReplayArgs& a) {
    const SFltReplayRow* row = findFilterReplayRow(EVG_FILTER_COMPLEX, code);
    // Null data is let through only with a total length of 0. Each of the players below refuses
    // that length before it reads a byte, so none of them copies from null.
    if (!row || !isFilterReplayable(*row) || (!data && head.allLen != 0)) return false;
    switch (code) {
    case 39:
        return playLighting2(head, data, a);
    case 40:
    // Both codes share one player. The version byte inside the block, not the code, decides which
    // generation of the floor is drawn.
    case 99:
        return playFloor(head, data, a);
    case 51:
        return playCustom(head, data, a);
    case 54:
        return playGradientMap(head, data, a);
    case 74:
        return playLighting(head, data, a);
    default:
        return false;
    }
}
