// Every generated-texture and geometric routine gives the same bytes on
// every run and at any number of pixel threads: replay depends on it.
#include <gtest/gtest.h>

#include "filters/fltGeometry.h"
#include "filters/fltLighting.h"
#include "filters/fltTextures.h"
#include "fltBlurSupport.h"
#include "image/pixelThreads.h"

namespace {

// Runs each routine three times, at 1, 4 and then 1 thread. The first run's pixels are the
// reference, so the second run shows a dependence on the thread count and the third shows state
// left over from the earlier runs.
TEST(FltRepeat, routinesGiveTheSameBytesOnEveryRunAndThreadCount) {
    ScopedUiServices ui;
    auto tex = std::make_unique<TMTC>(16, 16);
    tex->fillAll(0xFF3060C0u);
    *tex->pixelAt(3, 4) = sBGRA{.all = 0x80FFFFFFu};
    SFltFloor floor;
    initFltFloor(floor);
    floor.sfloor.y = 50.f, floor.sfloor.eye2scr = 80, floor.sfloor.skyheight = 100,
    floor.sfloor.texEnbFlag = 3;
    floor.sfloor.version = 3,
    floor.sfloor.tex0w = floor.sfloor.tex0h = floor.sfloor.tex1w = floor.sfloor.tex1h = 16;
    floor.stex[0].tc = floor.stex[1].tc = tex.get();
    SFltLight light{};
    light.kind = flkSpot, light.power = 200, light.color.all = 0xFFFFFF, light.range = 150, light.posx = 0.4f;
    light.posy = 0.6f, light.posz = 30, light.phi = 0.5f, light.wide = 70;
    sFltObjComplex lighting{};
    initFltObjComplex(lighting, 1, 56);
    // The record only points at the light, so the light has to stay alive until the last case has
    // run.
    lighting.data0.all = 0x808080, lighting.data1.all = 80, lighting.data = &light;
    sFltObj6 clouds{};
    clouds.data0.all = int32_t(0xFF000000u), clouds.data1.all = -1, clouds.data2.all = 9;
    clouds.data3.w0 = 24, clouds.data3.w1 = 20, clouds.data4.w0 = 100;
    sFltObj4 tiles =
        obj4(0 | 1 << 8 | 10 << 16, int32_t(0xFFFF0000u), int32_t(0x8000FF00u), int32_t(0xFF0000FFu));
    sFltObj4 plasma = obj4(5, 30 << 24, 1 | 200 << 8, 0);
    sFltObj2 wave{};
    // Four byte fields packed from the low end, 3, 2, 8 and 5, which makes 0x05080203.
    wave.data0.all = 3 | 2 << 8 | 8 << 16 | 5 << 24, wave.data1._float = 0.4f;
    sFltObj2 twirl = obj2(200 | 1 << 16);
    sFltObj2 rotate{};
    rotate.data0._float = 33.f, rotate.data1.b1 = 1;
    // The rows hold untyped pointers to the local records above. Each size must belong to the
    // record beside it, because the compiler cannot check the pair.
    const struct {
        const char* name;
        fptrFilter4 fn;
        const void* rec;
        int32_t size;
    } cases[] = {{"tiles", fltTiles4, &tiles, kFltObj4Size},
                 {"clouds with options", fltCloudsRocks4, &clouds, kFltObj6Size},
                 {"plasma", fltPlasma4, &plasma, kFltObj4Size},
                 {"wave", fltWave4Gen2, &wave, kFltObj2Size},
                 {"twirl", fltTwirl4, &twirl, kFltObj2Size},
                 {"rotate", fltRotate4AA2, &rotate, kFltObj2Size},
                 {"lighting", fltLighting4, &lighting, kFltObjComplexSize},
                 {"floor", fltFloor4v3, &floor, kFltFloorSize}};
    for (const auto& c : cases) {
        std::vector<uint32_t> first;
        for (const int threads : {1, 4, 1}) {
            CPixelThreadsScope scope(threads);
            // The document is rebuilt for every run. A routine changes its layer, so a second run
            // on the same document would start from other pixels.
            FltDocument doc{52, 38};
            // The selection covers part of the canvas at less than full strength, so the
            // comparison takes in blended pixels and untouched ones as well.
            doc.select({3, 2, 41, 33}, 200);
            FltBound b(doc);
            ASSERT_TRUE(c.fn(&b.p, c.rec, c.size)) << c.name;
            const auto px = pixelsOf(*doc.layer().imageTC);
            // An empty vector means that no reference has been taken yet, which is true only on
            // the first pass for each routine.
            if (first.empty())
                first = px;
            else
                EXPECT_EQ(px, first) << c.name << " at " << threads << " threads";
        }
    }
}

} // namespace
