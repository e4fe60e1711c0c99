// Screentones: a halftone screen of dots or lines of one shape, laid on a
// grid of a given pitch and angle and covering a given share of the area.
//
// CToneMaker turns a tone description (SToneAttr) into an 8-bit threshold
// tile and answers, for any canvas pixel, the tone value there (255 = fully
// inked). The angle and pitch are adjusted to a rational direction: the
// screen's super-cell has the side vectors (B, -A) and (A, B) in whole pixels,
// so one stored tile repeats without seams over the whole canvas, and a
// painted tone lines up across strokes, documents and replays.
//
// A generator is built once per description and then only read; building it
// again with the same geometry and shape only redoes the thresholds, so a
// change of coverage or softness is cheap.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "image/channel.h"
#include "image/exUtils.h"

// The spot shapes. Stored in tone sets and drawing events; values never change.
enum eTonePatType : int32_t {
    tptRound = 0,
    tptSimpleDot = 1,
    tptCosDot = 2,
    tptLine = 3,
    tptLineX = 4,
    tptLineY = 5,
    tptSquare = 6,
    tptCross = 7,
    tptDiamond = 8,
    tptRhomboid = 9,
};
inline constexpr int32_t TONE_PAT_TYPE_COUNT = 10;

// A screentone description. The fields from pattern to band travel in the
// pattern block header of tone sets and drawing events (patMngr.h).
struct SToneAttr {
    int32_t pattern = 0;  // eTonePatType; other values render as tptRhomboid
    float dpi = 0.0f;     // resolution the screen is meant for
    float line = 0.0f;    // screen ruling, lines per inch; dpi / line is the cell in pixels
    float percent = 0.0f; // ink coverage 0 .. 100
    float degree = 0.0f;  // screen angle in degrees
    int32_t band = 0;     // width of the soft transition, in percent steps
    bool genName = true;  // the name is generated from the values
    std::string name;     // display name, UTF-8
};

// pattern 0, the numbers 0, genName true, no name.
void initToneAttr(SToneAttr& attr);
// The display name of a shape ("???" for a value outside the list).
const char* tonePatTypeName(int32_t pattern);

// The limits the tone editor allows for a description, which descriptions
// read from files and drawing events are held to as well.
inline constexpr float TONE_DEGREE_MAX = 90.0f;
inline constexpr int32_t TONE_BAND_MAX = 100;
inline constexpr float TONE_LINE_WIDTH_MIN = 4.0f; // dpi / line, pixels
inline constexpr float TONE_LINE_WIDTH_MAX = 128.0f;

// Makes a description that came from outside (a file, a drawing event)
// safe to build: the cell (dpi / line) is clamped to 4 .. 128 pixels by the
// resolution, the angle to 0 .. 90 degrees, the coverage to 0 .. 100 and
// the band to 0 .. 100. False, attr untouched, when it cannot be made sane:
// a resolution or ruling that is not a positive finite number, or an angle
// or coverage that is not a number.
bool sanitizeToneAttr(SToneAttr& attr);

// The cell size limits of the generator, in pixels after adjustment.
inline constexpr float TONE_CELL_MIN = 3.0f;
inline constexpr float TONE_CELL_MAX = 128.0f;

class CToneMaker {
public:
    // One entry of the percent table: the spot value at that percentile and
    // how many directly neighbouring entries carry exactly the same value.
    struct SMapEntry {
        float value;
        int32_t equalBefore;
        int32_t equalAfter;
    };

    CToneMaker() = default;
    CToneMaker(const CToneMaker&) = delete;
    CToneMaker& operator=(const CToneMaker&) = delete;

    // Sets the generator up for a shape, a band, a cell size in pixels (the
    // dpi / line of a description), an angle and a coverage. False when the
    // adjusted cell lies outside TONE_CELL_MIN .. TONE_CELL_MAX or the
    // geometry cannot be had; the generator then keeps everything it had
    // before the call, so a shared generator stays usable.
    bool buildTone(int32_t pattern, int32_t band, float cellSize, float degree, float percent);
    // A tile has been built.
    bool isValid() const { return tileCH.isEnable(); }

    // The tone value 0 .. 255 at a canvas pixel; 0 before a successful build.
    uint8_t getTone(int32_t x, int32_t y) const;
    // Every byte (i, j) of ch := getTone(x0 + i, y0 + j); false when the
    // channel holds no pixels or nothing has been built.
    bool fill(TChannel& ch, int32_t x0, int32_t y0) const;

    // ---- what was built (read by tests and the tone previews) ----
    float cellSize() const { return d; }
    float trueDegree() const { return trueDeg; }
    int32_t stepA() const { return A; }
    int32_t stepB() const { return B; }
    int32_t periodCells() const { return n; }
    int32_t patternType() const { return patType; }
    const TChannel& tile() const { return tileCH; }
    // The normalised spot value of tile pixel (i, j), 0 .. 1.
    float spotValue(int32_t i, int32_t j) const { return valAry[size_t(j) * size_t(tileW) + size_t(i)]; }
    const SMapEntry& mapEntry(int32_t p) const { return mapTbl[size_t(p)]; }
    float limitLow() const { return limitL; }
    float limitHigh() const { return limitR; }

private:
    struct SGeometry {
        float d, degree, sn, cn, U, k, trueDeg;
        int32_t A, B, n;
    };
    // The adjusted geometry of cell s at degree; false when it is not valid.
    static bool computeGeometry(float s, float degree, SGeometry& g);
    void rebuildTile();
    void makeThresholds();

    float d = 0.0f;      // cell size in pixels (after adjustment)
    float degree = 0.0f; // the angle asked for
    float sn = 0.0f, cn = 0.0f;
    float U = 0.0f; // side of the super-cell, sqrt(A^2 + B^2)
    int32_t A = 0, B = 0;
    int32_t n = 0;  // cells per super-cell side
    float k = 0.0f; // row offset of the stored tile, (B - A) div 2
    float trueDeg = 0.0f;
    int32_t patType = -1;
    float percent = 0.0f;
    int32_t band = 0;
    int32_t tileW = 0, tileH = 0;
    int32_t kInt = 0;
    int64_t lenSq = 0; // A^2 + B^2
    TChannel tileCH;   // row j holds canvas row j + k of the super-cell
    std::vector<float> valAry;
    SMapEntry mapTbl[101]{};
    float limitL = 0.0f, limitR = 0.0f, range = 0.0f;
};
