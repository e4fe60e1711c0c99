/*
 * Paints the icons from discs, rings, strokes and rectangles and hands out const pointers into one
 * shared set. A paint mode becomes an index in defaultToolIcon, the image getters check that
 * index, and the first request that passes makes icons() build the whole set. For each picture
 * makeIcon allocates the image and runs one draw function on it through a CIconPainter. Pixels are
 * overwritten, not blended, so a draw function has to go from the back of its picture to the
 * front.
 */
#include "paint/toolIcons.h"

#include <array>
#include <cmath>
#include <memory>

#include "paint/modedef2.h"

namespace {

constexpr uint32_t kWhite = 0xFFFFFFFFu;

// A small painter on an opaque 32 x 32 picture, colours as 0xAARRGGBB.
class CIconPainter {
public:
    // The painter borrows the image, which must outlive it.
    explicit CIconPainter(TMTC& img) : m_img(img) { m_img.PixelFill(kWhite); }

    // Every shape ends here, so this one test clips them all and callers may pass shapes that
    // reach over the edge.
    void dot(int32_t x, int32_t y, uint32_t c) {
        if (x >= 0 && y >= 0 && x < TOOL_ICON_SIZE && y < TOOL_ICON_SIZE) m_img.pixelAt(x, y)->all = c;
    }
    void disc(float cx, float cy, float r, uint32_t c) {
        for (int32_t y = 0; y < TOOL_ICON_SIZE; ++y)
            for (int32_t x = 0; x < TOOL_ICON_SIZE; ++x) {
                // Distances are measured from pixel centres. Around cx = 16, columns 15 and 16 are
                // both 0.5 away, which keeps shapes symmetric.
                const float dx = float(x) + 0.5f - cx, dy = float(y) + 0.5f - cy;
                if (dx * dx + dy * dy <= r * r) dot(x, y, c);
            }
    }
    void ring(float cx, float cy, float r, float width, uint32_t c) {
        for (int32_t y = 0; y < TOOL_ICON_SIZE; ++y)
            for (int32_t x = 0; x < TOOL_ICON_SIZE; ++x) {
                const float dx = float(x) + 0.5f - cx, dy = float(y) + 0.5f - cy;
                const float d = std::sqrt(dx * dx + dy * dy);
                // The band lies inside r: radius 12 and width 1 colour the distances 11 to 12, on
                // top of a disc of the same radius.
                if (d <= r && d >= r - width) dot(x, y, c);
            }
    }
    // x1 and y1 are exclusive: (5, 11, 27, 23) fills columns 5 to 26 and rows 11 to 22.
    void rect(int32_t x0, int32_t y0, int32_t x1, int32_t y1, uint32_t c) {
        for (int32_t y = y0; y < y1; ++y)
            for (int32_t x = x0; x < x1; ++x) dot(x, y, c);
    }
    // A stroke of round ends from (x0, y0) to (x1, y1).
    void line(float x0, float y0, float x1, float y1, float r, uint32_t c) {
        // The stroke is 65 stamped discs whatever its length. The longest one drawn here, about
        // 22.6 pixels, puts them 0.35 apart; a much longer or thinner stroke would need more
        // steps.
        const int32_t steps = 64;
        for (int32_t i = 0; i <= steps; ++i) {
            const float t = float(i) / float(steps);
            disc(x0 + (x1 - x0) * t, y0 + (y1 - y0) * t, r, c);
        }
    }
    // A disc whose grey deepens towards its centre.
    void softDisc(float cx, float cy, float r, uint32_t dark) {
        for (int32_t y = 0; y < TOOL_ICON_SIZE; ++y)
            for (int32_t x = 0; x < TOOL_ICON_SIZE; ++x) {
                const float dx = float(x) + 0.5f - cx, dy = float(y) + 0.5f - cy;
                const float d = std::sqrt(dx * dx + dy * dy) / r;
                if (d >= 1.0f) continue;
                sBGRA p;
                p.all = dark;
                // The mix towards white grows with the square of the distance. For a channel of 64
                // halfway out, k is 0.25 and the result 64 + 191 * 0.25, cut to 111. Since d stays
                // below 1 here, no channel passes 255.
                const float k = d * d;
                p.B = uint8_t(float(p.B) + (255.0f - float(p.B)) * k);
                p.G = uint8_t(float(p.G) + (255.0f - float(p.G)) * k);
                p.R = uint8_t(float(p.R) + (255.0f - float(p.R)) * k);
                dot(x, y, p.all);
            }
    }

private:
    TMTC& m_img;
};

void drawPencil(CIconPainter& p) {
    p.line(9, 23, 25, 7, 3.2f, 0xFFE8B830u);
    p.line(9, 23, 25, 7, 1.0f, 0xFFC89010u);
    p.line(25, 7, 27, 5, 3.2f, 0xFFE07070u);
    p.line(6, 26, 9, 23, 2.0f, 0xFFE8C8A0u);
    p.line(4, 28, 6, 26, 1.0f, 0xFF303030u);
}

void drawWaterColour(CIconPainter& p) {
    p.disc(16, 20, 8, 0xFF4080E0u);
    for (int32_t y = 4; y < 14; ++y) {
        // The drop's tip widens by 0.75 a side per row: one column at y = 4, columns 9 to 22 at y
        // = 13, where it already overlaps the disc.
        const float half = float(y - 4) * 0.75f;
        p.rect(int32_t(16.0f - half), y, int32_t(16.0f + half) + 1, y + 1, 0xFF4080E0u);
    }
    p.disc(13, 18, 2, 0xFFA0C8FFu);
}

void drawBlur(CIconPainter& p) {
    p.softDisc(16, 16, 13, 0xFF404040u);
}

void drawEraser(CIconPainter& p) {
    p.rect(5, 11, 27, 23, 0xFFF0A0B0u);
    p.rect(5, 11, 13, 23, 0xFF5070C0u);
    p.rect(5, 22, 27, 23, 0xFF804050u);
    p.rect(26, 11, 27, 23, 0xFF804050u);
}

void drawAirbrush(CIconPainter& p) {
    // A fixed scatter of dots, denser towards the centre.
    uint32_t s = 12345u;
    for (int32_t i = 0; i < 220; ++i) {
        // The fixed seed and the wrapping 32-bit arithmetic give the same scatter on every run.
        s = s * 1103515245u + 12345u;
        const float a = float((s >> 8) & 1023u) / 1024.0f * 6.2831853f;
        s = s * 1103515245u + 12345u;
        const float t = float((s >> 8) & 1023u) / 1024.0f;
        // Squaring t pulls the dots inwards: t = 0.5 lands at radius 3.25, not 6.5.
        const float r = 13.0f * t * t;
        p.dot(int32_t(16.0f + r * std::cos(a)), int32_t(16.0f + r * std::sin(a)), 0xFF2060A0u);
    }
}

void drawFingerTip(CIconPainter& p) {
    p.line(16, 9, 16, 28, 6.0f, 0xFFE8B090u);
    p.line(16, 8, 16, 13, 3.0f, 0xFFF8E0D8u);
    p.line(10, 22, 22, 22, 0.5f, 0xFFC08060u);
}

void drawBurn(CIconPainter& p) {
    p.softDisc(16, 16, 12, 0xFF402010u);
    p.ring(16, 16, 12, 1.0f, 0xFF201008u);
}

void drawDodge(CIconPainter& p) {
    p.line(16, 17, 16, 29, 1.2f, 0xFF404040u);
    p.disc(16, 10, 7, 0xFFFFF0A0u);
    p.ring(16, 10, 7, 1.2f, 0xFF404040u);
}

void drawSpread(CIconPainter& p) {
    p.line(5, 11, 20, 11, 1.0f, 0xFF6040A0u);
    p.line(5, 16, 24, 16, 1.0f, 0xFF6040A0u);
    p.line(5, 21, 20, 21, 1.0f, 0xFF6040A0u);
    p.line(24, 16, 20, 12, 1.0f, 0xFF6040A0u);
    p.line(24, 16, 20, 20, 1.0f, 0xFF6040A0u);
}

// Gives null when the image could not be set up; the getters then pass that null on to their
// callers.
std::unique_ptr<TMTC> makeIcon(void (*draw)(CIconPainter&)) {
    auto img = std::make_unique<TMTC>(TOOL_ICON_SIZE, TOOL_ICON_SIZE);
    if (!img->isEnable()) return nullptr;
    CIconPainter p(*img);
    draw(p);
    return img;
}

struct SToolIcons {
    std::array<std::unique_ptr<TMTC>, 9> own; // entry 4 stays empty: it shows entry 2
    std::unique_ptr<TMTC> spread;
    SToolIcons() {
        own[0] = makeIcon(drawPencil);
        own[1] = makeIcon(drawWaterColour);
        own[2] = makeIcon(drawBlur);
        own[3] = makeIcon(drawEraser);
        own[5] = makeIcon(drawAirbrush);
        own[6] = makeIcon(drawFingerTip);
        own[7] = makeIcon(drawBurn);
        own[8] = makeIcon(drawDodge);
        spread = makeIcon(drawSpread);
    }
    // Does not check i; toolIconImage does so before calling.
    const TMTC* at(int32_t i) const { return (i == 4 ? own[2] : own[size_t(i)]).get(); }
};

// The local static is built once, on the first call, even when several threads make that call
// together.
const SToolIcons& icons() {
    static const SToolIcons set;
    return set;
}

} // namespace

const TMTC* toolIconImage(int32_t index) {
    if (index < 0 || index >= TOOL_ICON_COUNT) return nullptr;
    return icons().at(index);
}

const TMTC* spreadToolIconImage(int32_t index) {
    return index == 0 ? icons().spread.get() : nullptr;
}

const TMTC* defaultToolIcon(uint32_t mode) {
    if (mode > 21) return nullptr;
    // The spread icon lives outside the indexed array, so its marker is tested before the value is
    // used as an index.
    const int8_t i = toolIconIndexOfMode(mode);
    if (i == TOOL_ICON_SPREAD) return spreadToolIconImage(0);
    return toolIconImage(i);
}
