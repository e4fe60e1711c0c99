// Pen values, positions and pressures reach the legacy stroke from recorded
// drawings, so a damaged recording can hold any float; the stroke must stay
// defined. The float-to-integer cases are caught with
// -fsanitize=float-cast-overflow, which the sanitizer build does not switch
// on; without it they pass by luck.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

#include "image/TrueCnvs.h"
#include "image/channel.h"
#include "image/strokePut.h"
#include "paint/Stroke.h"

namespace {

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kInf = std::numeric_limits<float>::infinity();
constexpr uint32_t kCanvas = 0xFF102030u;

class NullLayer : public IStrokeLayer {
public:
    mutable int32_t lastK = -1;
    TLayerMode strokeLayerMode() const override { return LM_STD; }
    void blurCircleDab(TMTC&, int32_t k, float, float, float) const override { lastK = k; }
};

// An 8 x 8 canvas of one colour and an empty coverage channel.
struct Canvas {
    TMTC img{8, 8};
    TChannel ch{8, 8};
    Canvas() {
        img.PixelFill(kCanvas);
        ch.fillBox(0, 0, 8, 8, 0);
    }
    bool ready() const { return img.isEnable() && ch.isEnable(); }
    int32_t touched() const {
        int32_t n = 0;
        for (int32_t y = 0; y < 8; ++y)
            for (int32_t x = 0; x < 8; ++x) n += (img.getColor(x, y) != kCanvas) + (ch.getColor(x, y) != 0);
        return n;
    }
};

} // namespace

// The header promises a width in 0.1 .. 500 and an effect in 0 .. 100 after
// the setters; not a number passes a plain clamp, and every dab size derived
// from it is then undefined.
TEST(TStroke, PenValuesFromARecordingAreHeldInRange) {
    struct Case {
        const char* name;
        void (TStroke::*set)(float);
        float TStroke::*field;
        float in, want;
    };
    const Case cases[] = {
        {"width NaN", &TStroke::SetPenWidth, &TStroke::m_penWidth, kNaN, 0.1f},
        {"width +inf", &TStroke::SetPenWidth, &TStroke::m_penWidth, kInf, 500.0f},
        {"width step NaN", &TStroke::SetPenWidthAdd, &TStroke::m_penWidth, kNaN, 0.1f},
        {"effect huge", &TStroke::SetPenEffect, &TStroke::m_penEffect, 1.0e30f, 100.0f},
        {"effect negative", &TStroke::SetPenEffect, &TStroke::m_penEffect, -5.0f, 0.0f},
        {"effect NaN", &TStroke::SetPenEffect, &TStroke::m_penEffect, kNaN, 0.0f},
        {"effect in range", &TStroke::SetPenEffect, &TStroke::m_penEffect, 42.5f, 42.5f},
        {"effect step NaN", &TStroke::SetPenEffectAdd, &TStroke::m_penEffect, kNaN, 0.0f},
        {"opacity NaN", &TStroke::setOpaque, &TStroke::m_opaque, kNaN, 0.01f},
        {"gamma NaN", &TStroke::SetPenGamma, &TStroke::m_penGamma, kNaN, 0.01f},
        {"spacing NaN", &TStroke::setPenSpacing, &TStroke::m_penSpacing, kNaN, 0.02f},
        {"spacing huge", &TStroke::setPenSpacing, &TStroke::m_penSpacing, 1.0e30f, 2.0f},
    };
    for (const Case& c : cases) {
        TStroke s(0);
        (s.*c.set)(c.in);
        EXPECT_EQ(s.*c.field, c.want) << c.name;
    }
    // A held effect is still a change when it differs from the old one.
    TStroke s(0);
    s.SetPenEffect(30.0f);
    s.SetChanged(false);
    s.SetPenEffect(250.0f);
    EXPECT_TRUE(s.m_changed);
    s.SetChanged(false);
    s.SetPenEffect(100.0f);
    EXPECT_FALSE(s.m_changed);
}

// The water colour's start samples 11 x 11 pixels around the truncated
// start; a start at 2^31 truncated to INT32_MIN and the sample positions
// overflowed. Every sample is clamped into the image, which is one colour.
TEST(TStroke, WaterColourStartFarOutsideTheImage) {
    struct Case {
        float x, y;
    };
    for (const Case& c : {Case{2147483648.0f, 4.0f}, Case{-2147483648.0f, -2147483648.0f},
                          Case{-1.0e30f, 4.0f}, Case{4.0f, kInf}, Case{kNaN, kNaN}}) {
        SCOPED_TRACE(std::to_string(c.x) + "," + std::to_string(c.y));
        Canvas canvas;
        ASSERT_TRUE(canvas.ready());
        TStroke s(0);
        s.SetDrawMode(DM_WC);
        s.initBeginStroke(canvas.img, sBGRA{}, c.x, c.y, 1.0f);
        EXPECT_EQ(s.m_wcWork.firstCol.all & 0x00FFFFFFu, kCanvas & 0x00FFFFFFu);
    }
}

// Dabs at a position no integer holds are off every image; converting their
// positions to pixel rows and sample points must stay defined.
TEST(TStroke, DabsAtHugeFinitePositionsDrawNothing) {
    // Setting up the pen chooses the installed context's puts.
    SPutContext ctx;
    CPutContextScope use(ctx);
    for (TDrawMode mode : {DM_PEN, DM_WC, DM_ERASE, DM_BLUR, DM_BLUR2}) {
        for (float at : {1.0e30f, -1.0e30f, 3.0e9f}) {
            SCOPED_TRACE("mode " + std::to_string(int(mode)) + " at " + std::to_string(at));
            Canvas canvas;
            ASSERT_TRUE(canvas.ready());
            TStroke s(0);
            s.initPenSetting(mode);
            // A thin pen draws its run across the walk as well.
            if (mode == DM_PEN) s.SetPenWidth(1.0f);
            s.initBeginStroke(canvas.img, sBGRA{}, at, at, 1.0f);
            NullLayer layer;
            s.DrawLine(canvas.img, canvas.ch, at, at, 1.0f, at, at, 1.0f, layer);
            EXPECT_EQ(canvas.touched(), 0);
        }
    }
}

// The blur dab's sample size comes from width * effect; an effect far beyond
// its 0 .. 100 range is held there, so the size stays that of full effect.
TEST(TStroke, BlurWithHugeEffectKeepsTheBoxSizeDefined) {
    // Through the setter, and set behind its back; the real layer holds a
    // sample size beyond the widest pen at full effect.
    for (bool direct : {false, true}) {
        Canvas canvas;
        ASSERT_TRUE(canvas.ready());
        TStroke s(0);
        s.SetDrawMode(DM_BLUR);
        s.SetPenWidth(12.0f);
        s.SetPenEffect(1.0e30f);
        if (direct) s.m_penEffect = 1.0e30f;
        NullLayer layer;
        s.DrawLine(canvas.img, canvas.ch, 4.0f, 4.0f, 1.0f, 4.0f, 4.0f, 1.0f, layer);
        EXPECT_EQ(layer.lastK, direct ? std::numeric_limits<int32_t>::max() : 12);
    }
}

// A pressure-sized pen's dab interval comes from the widths at both ends,
// before the walk has checked its pressures. Pressures that are not numbers
// or infinite stop the line; a huge finite one is clamped at each dab.
TEST(TStroke, PressuresBeyondAnyPenKeepTheDabIntervalDefined) {
    // Setting up the pen chooses the installed context's puts.
    SPutContext ctx;
    CPutContextScope use(ctx);
    struct Case {
        float p0, p1;
        bool draws;
    };
    for (TDrawMode mode : {DM_PEN, DM_ERASE}) {
        for (const Case& c :
             {Case{kNaN, 1.0f, false}, Case{1.0f, kInf, false}, Case{1.0e30f, 1.0e30f, true}}) {
            SCOPED_TRACE("mode " + std::to_string(int(mode)) + " pressures " + std::to_string(c.p0) + "," +
                         std::to_string(c.p1));
            Canvas canvas;
            ASSERT_TRUE(canvas.ready());
            TStroke s(0);
            s.initPenSetting(mode);
            s.SetPenWidth(2.0f);
            s.SetPenIfSize(true);
            s.initBeginStroke(canvas.img, sBGRA{}, 1.0f, 4.0f, c.p0);
            NullLayer layer;
            s.DrawLine(canvas.img, canvas.ch, 1.0f, 4.0f, c.p0, 6.0f, 4.0f, c.p1, layer);
            if (!c.draws) {
                EXPECT_EQ(canvas.touched(), 0);
                continue;
            }
            // Drawn, and only within the pen's reach (2 pixels) of the line
            // through pixel centres at y = 4.5.
            EXPECT_GT(canvas.touched(), 0);
            for (int32_t y = 0; y < 8; ++y) {
                if (y >= 2 && y <= 6) continue;
                for (int32_t x = 0; x < 8; ++x)
                    EXPECT_TRUE(canvas.img.getColor(x, y) == kCanvas && canvas.ch.getColor(x, y) == 0)
                        << x << "," << y;
            }
        }
    }
}
