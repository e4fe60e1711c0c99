// Tool parameters: their defaults, comparison and every conversion to and
// from the engine records.
#include <gtest/gtest.h>

#include <memory>

#include "paint/Stroke.h"
#include "paint/paintParam.h"
#include "paint/penMethod.h"
#include "paint/toolIcons.h"

namespace {

// The steps of 7 and 13 differ by axis, so a swapped or flipped copy shows up. Larger channels
// wrap at 256, which does no harm because tests compare with the channel itself. The caller owns
// the result and may hand it on to a nib.
std::unique_ptr<TChannel> channelOf(int32_t w, int32_t h) {
    auto ch = std::make_unique<TChannel>(w, h);
    for (int32_t y = 0; y < h; ++y)
        for (int32_t x = 0; x < w; ++x) *ch->seek(x, y) = uint8_t(x * 7 + y * 13);
    return ch;
}

// Values away from every default that the integer records keep exactly,
// chosen within what the mode's fall-off family can store.
void setUnusualValues(TPaintParam& p) {
    p.FItemName = "試し";
    p.FDensity = 0.25f;
    p.FSpace = 0.25f;
    p.FEffect1 = 11;
    p.FEffect2 = 22;
    p.FEffect3 = 33;
    p.FPrsGamma = 1.5f;
    // The pressure switches are inverted rather than set, because their defaults differ between
    // modes and a fixed value would match some of them.
    p.FPrsDensity = !p.FPrsDensity;
    p.FPrsRadius = !p.FPrsRadius;
    p.FUseGradient = true;
    p.FUseTone = true;
    p.FInterpolateType = p.FInterpolateType == itLinear ? itBSpline : itLinear;
    p.FSmoothLevel = 3;
    p.FRadius = 12.5f;
    p.FMinRadius = 0.25f;
    p.FWholeDrawRadius = 2;
    p.FHiDensityRadius = 3;
    p.FAspect = 0.5f;
    p.FRotation = 45;
    p.FFlat = 0.25f;
    p.FAdd = 0.5f;
    p.FDigitize = true;
    if (isLegacyPaintLevel(p.FPaintLevel)) {
        // The legacy nib keeps a soft edge (which implies its air map) or
        // one of the legacy air maps.
        if (hasPaintParam(p.FSupportParams, ppSmoothEdge)) {
            p.FSmoothEdge = true;
            p.FAirMap = pamCircle;
        } else {
            p.FAirMap = pamRoundTop;
        }
    } else {
        // Newer levels are not bound to the legacy air maps, so they get one that none of the
        // default rows uses.
        p.FAirMap = pamPinTop;
    }
}

} // namespace

TEST(PaintParam, DefaultsOfTheNewestPencil) {
    TPaintParam p(pmPencil5);
    EXPECT_EQ(p.FMode, pmPencil5);
    EXPECT_EQ(p.FPaintLevel, pl5);
    EXPECT_EQ(p.FSupportParams, supportedParamsOfMode(pmPencil5));
    EXPECT_EQ(p.FSupportAirMaps, pamt4);
    EXPECT_FLOAT_EQ(p.FRadius, 1.0f);
    EXPECT_FLOAT_EQ(p.FMinRadius, 0.1f);
    EXPECT_EQ(p.FSmoothLevel, 2);
    EXPECT_EQ(p.FInterpolateType, itBSpline);
    EXPECT_TRUE(p.FPrsDensity);
    EXPECT_TRUE(p.FPrsRadius);
    EXPECT_EQ(p.FItemName, "鉛筆");
    // The id -1 is the default of a tool that has not been given a nib id.
    EXPECT_EQ(p.FShapeId, -1);
    EXPECT_FALSE(p.FUserIcon);
    EXPECT_FALSE(p.FUseShapeImage);
    // The pointers themselves are compared: without a user icon the tool hands out the shared
    // built-in image, not a copy.
    EXPECT_EQ(p.IconImage(), defaultToolIcon(pmPencil5));
}

TEST(PaintParam, DefaultsRowsAndCommonValues) {
    struct Row {
        TPaintMode mode;
        float density, e1, e2, e3;
        bool prsDensity, prsRadius;
        float radius, minRadius;
        TPaintAirMap airMap;
        float flat;
        const char* name;
    } rows[] = {
        {pmBlur1, 1, 0, 0, 0, false, false, 1, 0, pamNo, 0, "ぼかし"},
        {pmWaterColor3, 1, 50, 20, 30, true, true, 15, 0.1f, pamNo, 0, "透明水彩"},
        {pmAirBrush3, 1, 0, 0, 0, true, true, 10, 0.1f, pamGamma, 0, "エアーブラシ"},
        {pmBurn3, 0.5f, 0, 0, 0, false, false, 10, 0, pamRoundTop, 0, "焼き込み"},
        {pmEraser4, 1, 0, 0, 0, true, true, 10, 0.25f, pamRoundTop, 1, "消しゴム"},
        {pmWaterColor4, 0.2f, 60, 40, 40, true, true, 10, 0.1f, pamRoundTop, 0, "透明水彩"},
        {pmSpread4, 1, 0, 0, 0, false, false, 10, 0.1f, pamRoundTop, 0, "のばし"},
        {pmWaterColor5, 0.5f, 60, 30, 40, true, true, 15, 0.1f, pamRoundTop, 1, "透明水彩"},
        {pmAirBrush5, 0.2f, 0, 0, 0, true, true, 15, 0.1f, pamRoundTop, 0, "エアーブラシ"},
    };
    for (const Row& r : rows) {
        TPaintParam p(r.mode);
        EXPECT_FLOAT_EQ(p.FDensity, r.density) << r.mode;
        EXPECT_FLOAT_EQ(p.FEffect1, r.e1) << r.mode;
        EXPECT_FLOAT_EQ(p.FEffect2, r.e2) << r.mode;
        EXPECT_FLOAT_EQ(p.FEffect3, r.e3) << r.mode;
        EXPECT_EQ(p.FPrsDensity, r.prsDensity) << r.mode;
        EXPECT_EQ(p.FPrsRadius, r.prsRadius) << r.mode;
        EXPECT_FLOAT_EQ(p.FRadius, r.radius) << r.mode;
        EXPECT_FLOAT_EQ(p.FMinRadius, r.minRadius) << r.mode;
        EXPECT_EQ(p.FAirMap, r.airMap) << r.mode;
        EXPECT_FLOAT_EQ(p.FFlat, r.flat) << r.mode;
        EXPECT_EQ(p.FItemName, r.name) << r.mode;
    }
    // The cast from a counter relies on the modes being numbered from 0 without gaps.
    for (int32_t m = 0; m < PAINT_MODE_COUNT; ++m) {
        TPaintParam p{TPaintMode(m)};
        EXPECT_FLOAT_EQ(p.FSpace, 0.1f);
        EXPECT_FLOAT_EQ(p.FPrsGamma, 1.0f);
        EXPECT_FLOAT_EQ(p.FAspect, 1.0f);
        EXPECT_FLOAT_EQ(p.FShapeImageScale, 1.0f);
        EXPECT_FALSE(p.FUseGradient || p.FUseTone || p.FSmoothEdge || p.FDigitize);
        EXPECT_EQ(p.FSmoothLevel, p.FPaintLevel == pl5 ? 2 : 0);
    }
}

TEST(PaintParam, SetDefaultParamKeepsTheNibIdAndDropsImages) {
    TPaintParam p(pmPencil5);
    p.FShapeId = 42;
    auto ch = channelOf(4, 3);
    p.SetShapeImage(ch.get());
    TMTC icon(8, 8);
    icon.PixelFill(0xFF102030u);
    p.SetIconImage(&icon);
    // Both images must really be there first, or the checks after the reset would pass without
    // proving anything.
    ASSERT_TRUE(p.FUseShapeImage && p.FUserIcon);
    // Resetting to another mode replaces the name and drops both images, but the nib id of 42 has
    // to survive.
    p.SetDefaultParam(pmAirBrush4);
    EXPECT_EQ(p.FShapeId, 42);
    EXPECT_FALSE(p.FUseShapeImage || p.FUserIcon);
    EXPECT_EQ(p.FShapeImageSize, (sSize{0, 0}));
    EXPECT_EQ(p.FItemName, "エアーブラシ");
}

TEST(PaintParam, ShapeImageIsAnInvertedTopDownCopy) {
    TPaintParam p(pmPencil5);
    auto ch = channelOf(5, 3);
    p.SetShapeImage(ch.get());
    ASSERT_TRUE(p.FUseShapeImage);
    ASSERT_EQ(p.FShapeImageSize, (sSize{5, 3}));
    // The copy is stored row by row from the top with each value inverted. Pixel (1, 1) holds 7 +
    // 13 = 20 in the channel, so byte 6 must be 235.
    for (int32_t y = 0; y < 3; ++y)
        for (int32_t x = 0; x < 5; ++x) EXPECT_EQ(p.FShapeImage[size_t(y * 5 + x)], 255 - *ch->seek(x, y));
    EXPECT_FLOAT_EQ(p.Radius(), 0.0f);
    // An image nib has no radius of its own, so the plain one reads 0 and the real one is half the
    // longer side: 5 / 2 = 2.5 at scale 1.
    EXPECT_FLOAT_EQ(p.RealRadius(), 2.5f);
    float lo, hi;
    // The scale limits of an image nib depend on its size, and its largest real radius is 2.5
    // times the upper limit.
    GetShapeImageScaleRange(lo, hi, {5, 3});
    EXPECT_FLOAT_EQ(p.ScaleMin(), lo);
    EXPECT_FLOAT_EQ(p.RealRadiusMax(), 2.5f * hi);

    // A null channel removes the image, after which the limits fall back to the fixed ones of a
    // round nib. The cast gives the null a definite pointer type.
    p.SetShapeImage(static_cast<const TChannel*>(nullptr));
    EXPECT_FALSE(p.FUseShapeImage);
    EXPECT_EQ(p.FShapeImageSize, (sSize{0, 0}));
    EXPECT_FLOAT_EQ(p.RealRadiusMin(), 0.1f);
    EXPECT_FLOAT_EQ(p.RealRadiusMax(), 500.0f);
    EXPECT_FLOAT_EQ(p.ScaleMax(), 5.0f);
}

TEST(PaintParam, SameParametersComparesOnlyWhatTheToolOffers) {
    TPaintParam a(pmPencil5), b(pmPencil5);
    // Tone and name differ from here on, yet the tools still count as the same until the density
    // changes too.
    b.FUseTone = true;
    b.FItemName = "x";
    EXPECT_TRUE(a.isSameParameters(b));
    b.FDensity = 0.5f;
    EXPECT_FALSE(a.isSameParameters(b));

    // The legacy pencil offers no aspect; the level-4 one does.
    TPaintParam c(pmPencil3), d(pmPencil3);
    d.FAspect = 0.5f;
    EXPECT_TRUE(c.isSameParameters(d));
    TPaintParam e(pmPencil4), f(pmPencil4);
    f.FAspect = 0.5f;
    EXPECT_FALSE(e.isSameParameters(f));

    TPaintParam g(pmPencil4);
    EXPECT_FALSE(e.isSameParameters(TPaintParam(pmEraser4)));
    // Image nibs compare by nib id and scale, not by radius.
    auto ch = channelOf(4, 4);
    e.SetShapeImage(ch.get());
    g.SetShapeImage(ch.get());
    e.FShapeId = 1;
    g.FShapeId = 2;
    // The radius stays different through the remaining checks, so the later match on an equal id
    // shows that it is ignored for image nibs.
    g.FRadius = 99;
    EXPECT_FALSE(e.isSameParameters(g));
    g.FShapeId = 1;
    EXPECT_TRUE(e.isSameParameters(g));
    g.FShapeImageScale = 2;
    EXPECT_FALSE(e.isSameParameters(g));
}

TEST(PaintParam, PresetRoundTripForEveryMode) {
    for (int32_t m = 0; m < PAINT_MODE_COUNT; ++m) {
        TPaintParam p{TPaintMode(m)};
        setUnusualValues(p);
        CPenMethodObj preset;
        ASSERT_TRUE(p.Write(&preset)) << m;
        // The target starts as another tool, so the mode has to come out of the preset and cannot
        // be left over from construction.
        TPaintParam q(pmPencil5);
        ASSERT_TRUE(q.Read(&preset)) << m;
        // pmBlur1 has no render record of its own: its preset reads back as
        // the level-2 blur.
        const TPaintMode expected = m == pmBlur1 ? pmBlur3 : TPaintMode(m);
        EXPECT_EQ(q.FMode, expected);
        // The level-2 blur stands in for this mode, so comparing the remaining fields with the
        // original would not be meaningful.
        if (m == pmBlur1) continue;
        EXPECT_TRUE(q.isSameParameters(p)) << m;
        EXPECT_EQ(q.FItemName, p.FItemName);
        // The comparison above does not cover every field, so the name, the render options and the
        // extra radii are checked one by one.
        EXPECT_EQ(q.FUseGradient, p.FUseGradient);
        EXPECT_EQ(q.FUseTone, p.FUseTone);
        EXPECT_FLOAT_EQ(q.FWholeDrawRadius, 2);
        EXPECT_FLOAT_EQ(q.FHiDensityRadius, 3);
        EXPECT_FLOAT_EQ(q.FRadius, p.FRadius) << m;
        EXPECT_EQ(q.FShapeId, p.FShapeId);
    }
}

TEST(PaintParam, PresetRoundTripKeepsIconAndImageNib) {
    TPaintParam p(pmWaterColor5);
    auto ch = channelOf(30, 20);
    p.SetShapeImage(ch.get());
    p.FShapeImageScale = 1.25f;
    p.FShapeId = 77;
    TMTC icon(40, 30);
    icon.PixelFill(0x80FF0000u);
    p.SetIconImage(&icon);
    CPenMethodObj preset;
    ASSERT_TRUE(p.Write(&preset));
    ASSERT_TRUE(preset.hasIcon());
    ASSERT_TRUE(preset.shapeObj && preset.shapeObj->hasImage());
    // The preset keeps the scale as a whole percentage, so 1.25 becomes 125 and comes back without
    // loss.
    EXPECT_EQ(preset.shapeObj->zoomRate, 125);
    EXPECT_EQ(preset.shapeObj->Fid, 77);
    TPaintParam q(pmPencil5);
    ASSERT_TRUE(q.Read(&preset));
    EXPECT_TRUE(q.isSameParameters(p));
    // The nib object holds the channel the other way round from the tool's bytes, so equal bytes
    // mean that both inversions cancelled out.
    EXPECT_EQ(q.FShapeImage, p.FShapeImage);
    EXPECT_FLOAT_EQ(q.FShapeImageScale, 1.25f);
    ASSERT_TRUE(q.FUserIcon);
    EXPECT_EQ(q.IconImage()->getColor(3, 3), 0x80FF0000u);
}

TEST(PaintParam, LegacyRecordRoundTripForEveryMode) {
    for (int32_t m = 0; m < PAINT_MODE_COUNT; ++m) {
        TPaintParam p{TPaintMode(m)};
        setUnusualValues(p);
        SPenParamQS2 r;
        ASSERT_TRUE(p.Write(r));
        bool ok = false;
        // The mode is passed in beside the record, and since a constructor cannot return a result,
        // success is reported through the flag.
        TPaintParam q(r, ok, TPaintMode(m));
        ASSERT_TRUE(ok);
        EXPECT_FLOAT_EQ(q.FDensity, p.FDensity);
        EXPECT_FLOAT_EQ(q.FSpace, p.FSpace);
        EXPECT_FLOAT_EQ(q.FEffect3, p.FEffect3);
        EXPECT_FLOAT_EQ(q.FMinRadius, p.FMinRadius);
        EXPECT_EQ(q.FUseGradient, p.FUseGradient);
        if (hasPaintParam(p.FSupportParams, ppAirMap)) {
            EXPECT_EQ(q.FAirMap, p.FAirMap) << m;
        }
        SPenParamQS2 r2;
        q.Write(r2);
        // Writing the restored tool again and comparing whole records catches any stored field
        // that the checks above do not name.
        EXPECT_EQ(r2, r) << m;
    }
}

TEST(PaintParam, LegacyStrokeRoundTrip) {
    // The loop takes the modes between these two as one unbroken run, so it depends on their order
    // in the enumeration.
    for (int32_t m = pmBlur1; m <= pmDodge3; ++m) {
        TPaintParam p{TPaintMode(m)};
        setUnusualValues(p);
        TStroke stroke(0);
        ASSERT_TRUE(p.Write(&stroke, false));
        TPaintParam q(pmPencil5);
        ASSERT_TRUE(q.Read(&stroke)) << m;
        EXPECT_EQ(q.FMode, TPaintMode(m));
        // Spacing is the draw mode's own where it fixes one; the stroke
        // does not carry the air map back.
        TPaintParam expect{TPaintMode(m)};
        // The expected tool starts as a full copy of the written one. Then just the two values
        // that the stroke may not return unchanged are taken from the stroke and from the tool
        // read back.
        ASSERT_TRUE(expect.Read(p));
        expect.FSpace = stroke.getPenSpacing();
        expect.FAirMap = q.FAirMap;
        EXPECT_TRUE(q.isSameParameters(expect)) << m;
        // The stroke may turn the gradient off: it is kept only when the tool asked for it and the
        // stroke supports it.
        EXPECT_EQ(stroke.m_bUseGradation, p.FUseGradient && stroke.isGradationSupported());
    }
    TPaintParam p(pmPencil5);
    EXPECT_FALSE(p.Read(static_cast<const TStroke*>(nullptr)));
    EXPECT_FALSE(p.Write(static_cast<TStroke*>(nullptr), false));
}

TEST(PaintParam, ReplayedPenReadsTheFallOffMapObject) {
    TPaintParam p(pmAirBrush4);
    setUnusualValues(p);
    CPenShapeObj nib;
    SStrokeParam sp;
    SPenRenderAttr ra;
    SGradeMapParam gm;
    // The tool is split over four records: nib, stroke, render attributes and fall-off. The
    // fall-off goes through a map object below, as the replayed pen reads it from there.
    ASSERT_TRUE(p.Write(&nib) && p.Write(sp) && p.Write(ra) && p.Write(gm));
    CGradeMapObj map(64);
    map.setParam(gm);
    TPaintParam q(pmPencil5);
    ASSERT_TRUE(q.Read(&map, &nib, sp, ra));
    EXPECT_TRUE(q.isSameParameters(p));
    EXPECT_FALSE(q.FUseGradient); // the replayed records carry no render options
    EXPECT_FALSE(q.Read(nullptr, &nib, sp, ra));
    EXPECT_FALSE(q.Read(&map, nullptr, sp, ra));
    // With every other argument still valid, the unknown render version alone must make the read
    // fail.
    ra.renderVersion = 9;
    EXPECT_FALSE(q.Read(&map, &nib, sp, ra));
}

TEST(PaintParam, LegacyImageNibBecomesARadius) {
    CPenShapeObj nib;
    ASSERT_TRUE(nib.attachImage(channelOf(40, 10), true));
    ASSERT_TRUE(nib.changeZoom(150));
    TPaintParam p(pmAirBrush3);
    ASSERT_TRUE(p.Read(&nib));
    // The legacy tool turns the image into a round nib: half the longer side is 20, and the 150
    // percent zoom makes it 30. The image is not kept, but the nib id is, and the nib becomes
    // digitized.
    EXPECT_FLOAT_EQ(p.FRadius, 30.0f);
    EXPECT_FALSE(p.FUseShapeImage);
    EXPECT_TRUE(p.FDigitize);
    EXPECT_EQ(p.FShapeId, nib.Fid);
    EXPECT_FALSE(p.Read(static_cast<const CPenShapeObj*>(nullptr)));
}

TEST(PaintParam, LegacySoftEdgeSurvivesThePresetsNib) {
    TPaintParam p(pmEraser3);
    p.FSmoothEdge = true;
    CPenMethodObj preset;
    ASSERT_TRUE(p.Write(&preset));
    EXPECT_TRUE(preset.shapeObj->Qs2PenAttr.SmoothEdge);
    TPaintParam q(pmPencil5);
    ASSERT_TRUE(q.Read(&preset));
    EXPECT_TRUE(q.FSmoothEdge);
    // The tool never set this air map. It follows from the soft edge when the preset is read.
    EXPECT_EQ(q.FAirMap, pamCircle);
}

TEST(PaintParam, NibRecords) {
    TPaintParam p(pmPencil5);
    auto ch = channelOf(8, 8);
    p.SetShapeImage(ch.get());
    p.FShapeImageScale = 1.25f;
    SPenParam pp;
    EXPECT_TRUE(p.Write(pp));
    EXPECT_EQ(pp.radius, 12500); // a radius of 125, the zoom in percent
    p.SetShapeImage(static_cast<const TChannel*>(nullptr));
    p.FRadius = 3.5f;
    p.FRotation = -30;
    p.Write(pp);
    // The record counts the radius in hundredths, so 3.5 becomes 350. Angles are in tenths of a
    // degree and are brought into the positive turn first: -30 becomes 330, stored as 3300.
    EXPECT_EQ(pp.radius, 350);
    EXPECT_EQ(pp.degree, 3300);

    // A false result does not mean an empty record. It says that the fall-off could not be stored
    // as it is, and the map type and flat rate then hold the nearest substitute that the row
    // expects.
    struct Case {
        TPaintMode mode;
        TPaintAirMap airMap;
        bool smoothEdge;
        bool ok;
        uint8_t mapType;
        int32_t flat;
    } cases[] = {
        {pmAirBrush5, pamFlat, false, false, GMAP_LINEAR, 250},
        {pmAirBrush5, pamNo, false, false, GMAP_LINEAR, 250},
        {pmAirBrush5, pamGamma, false, true, GMAP_GAMMA, 250},
        {pmAirBrush3, pamFlat, false, false, GMAP_LINEAR, 900},
        {pmAirBrush3, pamNo, false, false, GMAP_NONE, 250},
        {pmEraser3, pamNo, true, false, GMAP_CIRCLE, 250},
        {pmEraser3, pamFlat, false, false, GMAP_LINEAR, 900},
    };
    for (const Case& c : cases) {
        TPaintParam q(c.mode);
        q.FAirMap = c.airMap;
        q.FSmoothEdge = c.smoothEdge;
        // The flat part is stored in thousandths, so 0.25 gives 250. The legacy modes write 900
        // instead when the air map is the flat one, whatever this value is.
        q.FFlat = 0.25f;
        SGradeMapParam g;
        EXPECT_EQ(q.Write(g), c.ok) << int(c.mode) << " " << int(c.airMap);
        EXPECT_EQ(g.mapType, c.mapType) << int(c.mode) << " " << int(c.airMap);
        EXPECT_EQ(g.flatRate, c.flat) << int(c.mode) << " " << int(c.airMap);
    }

    TPaintParam e(pmEraser3);
    e.FSmoothEdge = true;
    TQs2PenAttr qa;
    e.Write(qa);
    EXPECT_TRUE(qa.SmoothEdge);
    EXPECT_EQ(qa.AirMapType, ABMAP_CIRCLE);
    TPaintParam a(pmAirBrush3);
    a.FAirMap = pamPinTop;
    // The same record is written a second time, so the soft edge left by the eraser has to be
    // cleared and not just left alone.
    a.Write(qa);
    EXPECT_FALSE(qa.SmoothEdge);
    EXPECT_EQ(qa.AirMapType, ABMAP_PINTOP);
}

TEST(PaintParam, RenderAttributesCarryTheEffects) {
    TPaintParam p(pmWaterColor4);
    // The three effects cover rounding and both ends of the 16-bit range: 59.5 rounds up to 60, a
    // huge value stops at 65535 and a negative one at 0.
    p.FEffect1 = 59.5f;
    p.FEffect2 = 1e9f;
    p.FEffect3 = -3;
    SPenRenderAttr a;
    ASSERT_TRUE(p.Write(a));
    EXPECT_EQ(a.renderVersion, prVersion4);
    EXPECT_EQ(a.renderMode, PRMODE_WC);
    const LDATA p1 = a.param1, p2 = a.param2; // the record is packed
    EXPECT_EQ(p1.w0, 60);
    EXPECT_EQ(p1.w1, 65535);
    EXPECT_EQ(p2.w0, 0);
    // No render mode belongs to this number, so the write has to report failure.
    p.FMode = TPaintMode(40);
    EXPECT_FALSE(p.Write(a));
}

TEST(PaintParam, ShapeImageParamFromANib) {
    CPenShapeObj nib;
    ASSERT_TRUE(nib.attachImage(channelOf(6, 4), true));
    TShapeImageParam r;
    ASSERT_TRUE(shapeImageParamFromPenShape(&nib, r));
    EXPECT_TRUE(r.UseShapeImage);
    EXPECT_EQ(r.ShapeImageSize, (sSize{6, 4}));
    // The record's bytes are the inverse of the nib's channel, the same convention as in the
    // tool's own image.
    EXPECT_EQ(r.ShapeImage[0], 255 - *nib.shapeCH->seek(0, 0));
    // Half the longer side of the 6 by 4 image gives the radius of 3.
    EXPECT_FLOAT_EQ(r.Radius, 3.0f);
    // Releasing the record also resets its flag and pointer, so it no longer refers to the freed
    // bytes.
    freeShapeImageParam(r);
    EXPECT_FALSE(r.UseShapeImage);
    EXPECT_EQ(r.ShapeImage, nullptr);
    EXPECT_FALSE(shapeImageParamFromPenShape(nullptr, r));
}
