// The paint-mode tables: every conversion that has an inverse round-trips,
// the lossy ones land where the tools expect, and values outside a table
// answer a fallback instead of reading past it.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "paint/modedef2.h"

namespace {

// Each parameter type becomes one bit of the mask, so the order of the list and repeated entries
// make no difference, and an empty list gives 0.
TPaintParamTypes bits(std::initializer_list<TPaintParamType> list) {
    TPaintParamTypes s = 0;
    for (TPaintParamType t : list) s |= paintParamBit(t);
    return s;
}

// ---- paint levels and preset categories ----

TEST(PaintModeTable, LevelFollowsTheGenerationDigit) {
    // The level is expected from the position of the mode alone, so this holds as long as the
    // modes stay sorted by generation: mode 0 is level 1, then come the modes up to pmDodge3,
    // those up to pmDodge4, and the rest. A mode inserted in the wrong group fails here. Levels 1
    // and 2 together are the legacy ones.
    for (int32_t m = 0; m < PAINT_MODE_COUNT; ++m) {
        const TPaintLevel want = m == 0 ? pl1 : (m <= pmDodge3 ? pl2 : (m <= pmDodge4 ? pl4 : pl5));
        EXPECT_EQ(paintLevelOfMode(m), want) << m;
        EXPECT_EQ(isLegacyPaintLevel(paintLevelOfMode(m)), m <= pmDodge3) << m;
    }
}

TEST(PaintModeTable, PenMethodTypeRoundTripsThroughTheModesLevel) {
    // The loop starts after the level-1 blur, which cannot make the trip: it shares pmtBlur with
    // pmBlur3, and level 1 has no categories to look up.
    for (int32_t m = pmPencil3; m < PAINT_MODE_COUNT; ++m) {
        const uint8_t t = paintModeToPenMethodType(m);
        ASSERT_LT(t, PEN_METHOD_TYPE_COUNT) << m;
        // The category is looked up together with the level of the mode it came from. The last
        // argument is what comes back when the pair has no entry.
        EXPECT_EQ(penMethodTypeToPaintMode(paintLevelOfMode(m), t, pmPencil5), m) << m;
    }
}

TEST(PaintModeTable, BothOldBlursShareOneCategory) {
    EXPECT_EQ(paintModeToPenMethodType(pmBlur1), pmtBlur);
    EXPECT_EQ(paintModeToPenMethodType(pmBlur3), pmtBlur);
    EXPECT_EQ(penMethodTypeToPaintMode(pl2, pmtBlur, pmPencil5), pmBlur3);
    // Level 1 has no categories: the default comes back.
    EXPECT_EQ(penMethodTypeToPaintMode(pl1, pmtBlur, pmEraser4), pmEraser4);
    // A level that does not exist is answered like level 1, with the caller's default.
    EXPECT_EQ(penMethodTypeToPaintMode(7, pmtBlur, pmEraser4), pmEraser4);
    EXPECT_EQ(paintModeToPenMethodType(22), PEN_METHOD_TYPE_NONE);
    // 255 finds no row whether or not its top bit is masked off, since 127 lies outside the table
    // as well.
    EXPECT_EQ(paintModeToPenMethodType(255), PEN_METHOD_TYPE_NONE);
}

TEST(PaintModeTable, EPaintLevelRoundTrips) {
    for (TPaintLevel l : {pl1, pl2, pl4, pl5}) {
        // Starting from pl5 makes an output that was left unwritten show up for the three other
        // levels.
        TPaintLevel back = pl5;
        ASSERT_TRUE(ePaintLevelToPaintLevel(back, paintLevelToEPaintLevel(l)));
        EXPECT_EQ(back, l);
    }
    EXPECT_EQ(paintLevelToEPaintLevel(pl1), PAINT_LEVEL_Qs1);
    EXPECT_EQ(paintLevelToEPaintLevel(pl4), PAINT_LEVEL_Qs4);
    // A refused conversion must leave the caller's value alone, so the variable is loaded with a
    // real level first and compared afterwards.
    TPaintLevel untouched = pl2;
    EXPECT_FALSE(ePaintLevelToPaintLevel(untouched, PAINT_LEVEL_MAX_NUM));
    EXPECT_EQ(untouched, pl2);
}

TEST(PaintModeTable, OutsideTheTableGivesFallbacks) {
    EXPECT_EQ(paintModeInfo(22), nullptr);
    // 127 is the largest index that masking a byte to its low seven bits can leave, so it is the
    // far end of what a preset can ask for.
    EXPECT_EQ(paintModeInfo(127), nullptr);
    // Bytes from presets are masked first: 128 reads row 0.
    EXPECT_EQ(paintModeInfo(128), paintModeInfo(pmBlur1));
    // Mode 40 has no row, and each lookup has its own neutral answer: no parameters, no air maps,
    // no icon.
    EXPECT_EQ(supportedParamsOfMode(40), 0u);
    EXPECT_EQ(paintAirMapTypeOfMode(40), pamtNo);
    EXPECT_EQ(toolIconIndexOfMode(40), TOOL_ICON_NONE);
    // The string is filled beforehand to show that the name lookup empties it for an unknown mode
    // and does not merely skip it. The draw mode below behaves the other way: it keeps its old
    // value and the function returns false.
    std::string name = "x";
    paintModeToolName(40, name);
    EXPECT_EQ(name, "");
    TDrawMode dm = DM_WC;
    EXPECT_FALSE(drawModeOfPaintMode(dm, 22));
    EXPECT_EQ(dm, DM_WC);
}

TEST(PaintModeTable, NamesIconsAndAirMapTypes) {
    struct Case {
        TPaintMode mode;
        const char* name;
        int8_t icon;
        TPaintAirMapType airMaps;
    };
    // Tools may share a name and still differ in icon: both old blurs read the same but have icons
    // 4 and 2. The air map type does not follow from the level alone either, as pmPencil3 has none
    // while pmAirBrush3 of the same level has pamt2.
    const Case cases[] = {
        {pmBlur1, "ぼかし", 4, pamtNo},          {pmPencil3, "鉛筆", 0, pamtNo},
        {pmAirBrush3, "エアーブラシ", 5, pamt2}, {pmBlur3, "ぼかし", 2, pamtNo},
        {pmDodge3, "覆い焼き", 8, pamt2},        {pmSpread4, "のばし", TOOL_ICON_SPREAD, pamt4},
        {pmFingerTip4, "指先", 6, pamt4},        {pmWaterColor5, "透明水彩", 1, pamt4},
    };
    for (const Case& c : cases) {
        std::string name;
        paintModeToolName(c.mode, name);
        EXPECT_EQ(name, c.name) << int(c.mode);
        EXPECT_EQ(toolIconIndexOfMode(c.mode), c.icon) << int(c.mode);
        EXPECT_EQ(paintAirMapTypeOfMode(c.mode), c.airMaps) << int(c.mode);
    }
}

// ---- parameter sets ----

TEST(PaintModeTable, ParameterSetsOfTheLegacyTools) {
    // The parameters shared by the legacy tools checked here. Whole masks are compared below, so a
    // parameter too many fails just as a missing one does.
    const TPaintParamTypes common =
        bits({ppItemName, ppDensity, ppPrsGamma, ppPrsRadius, ppRadius, ppMinRadius});
    EXPECT_EQ(supportedParamsOfMode(pmBlur1), common | bits({ppEffect1}));
    EXPECT_EQ(supportedParamsOfMode(pmAirBrush3),
              common | bits({ppUserIcon, ppSpace, ppPrsDensity, ppUseGradient, ppUseTone, ppAirMap}));
    EXPECT_EQ(supportedParamsOfMode(pmWaterColor3),
              common | bits({ppUserIcon, ppEffect1, ppEffect2, ppEffect3, ppPrsDensity, ppUseGradient,
                             ppUseTone, ppAirMap, ppSmoothEdge}));
    EXPECT_EQ(supportedParamsOfMode(pmBurn3), supportedParamsOfMode(pmDodge3));
}

TEST(PaintModeTable, ParameterSetsOfTheNewerEngines) {
    // Sets one bit for each parameter type: with a count of 3 this would be 8 - 1 = 7, binary 111.
    // The shift needs the count to stay below 32.
    const TPaintParamTypes all = (1u << PAINT_PARAM_TYPE_COUNT) - 1;
    const TPaintParamTypes effects = bits({ppEffect1, ppEffect2, ppEffect3});
    // The newer engines are described by what they lack. Level 4 drops the effects, the
    // interpolation type and both smoothing parameters; level 5 lacks just the effects and
    // ppSmoothEdge. Single tools then get effects added back, such as ppEffect1 for pmBlur4.
    const TPaintParamTypes level4 = all & ~(effects | bits({ppInterpolateType, ppSmoothLevel, ppSmoothEdge}));
    const TPaintParamTypes level5 = all & ~(effects | bits({ppSmoothEdge}));
    EXPECT_EQ(supportedParamsOfMode(pmPencil4), level4);
    EXPECT_EQ(supportedParamsOfMode(pmSpread4), level4);
    EXPECT_EQ(supportedParamsOfMode(pmWaterColor4), level4 | effects);
    EXPECT_EQ(supportedParamsOfMode(pmBlur4), level4 | bits({ppEffect1}));
    EXPECT_EQ(supportedParamsOfMode(pmDodge4), level4 | bits({ppEffect1}));
    EXPECT_EQ(supportedParamsOfMode(pmPencil5), level5);
    EXPECT_EQ(supportedParamsOfMode(pmAirBrush5), level5);
    EXPECT_EQ(supportedParamsOfMode(pmWaterColor5), level5 | effects);
    for (int32_t m = 0; m < PAINT_MODE_COUNT; ++m) {
        EXPECT_EQ(hasPaintParam(supportedParamsOfMode(m), ppUserIcon), m != pmBlur1) << m;
        // No mask may hold a bit above the last parameter type; shifting the valid bits out has to
        // leave 0.
        EXPECT_EQ(supportedParamsOfMode(m) >> PAINT_PARAM_TYPE_COUNT, 0u) << m;
    }
}

// ---- render attributes and draw modes ----

TEST(RenderAttrOfPaintMode, RoundTripsForEveryModeButTheOldestBlur) {
    for (int32_t m = 0; m < PAINT_MODE_COUNT; ++m) {
        SPenRenderAttr attr;
        ASSERT_TRUE(renderAttrOfPaintMode(attr, m)) << m;
        // The lowest bit of the render type tells the pencils from all other modes. The way back
        // relies on it too: further down, type 3 reads as pmPencil5 and type 2 as pmAirBrush5.
        EXPECT_EQ(attr.renderType & 1, (m == pmPencil3 || m == pmPencil4 || m == pmPencil5) ? 1 : 0) << m;
        EXPECT_EQ(attr.renderVersion, m <= pmDodge3 ? prVersion2 : (m <= pmDodge4 ? prVersion4 : prVersion5));
        TPaintMode back = pmAirBrush5;
        ASSERT_TRUE(paintModeOfRenderAttr(back, attr)) << m;
        // The level-1 blur renders like the level-2 blur.
        EXPECT_EQ(back, m == pmBlur1 ? pmBlur3 : m) << m;
    }
}

TEST(RenderAttrOfPaintMode, ClearsTheRecordAndRefusesUnknownModes) {
    SPenRenderAttr attr;
    // The record is dirtied first, because the conversion has to reset fields that the mode itself
    // does not set. Leftovers would otherwise end up in the next use of the same record.
    attr.renderMode = 5;
    attr.param1.all = 77;
    attr.param3.all = -1;
    // Even a refused mode changes the record: it comes back cleared and carrying prVersion5, so
    // callers must go by the return value and not by the version.
    EXPECT_FALSE(renderAttrOfPaintMode(attr, 22));
    EXPECT_EQ(attr.renderVersion, prVersion5);
    EXPECT_EQ(attr.renderMode, 0);
    EXPECT_EQ(int32_t(attr.param1.all), 0);
    EXPECT_EQ(int32_t(attr.param3.all), 0);
    ASSERT_TRUE(renderAttrOfPaintMode(attr, pmDodge4));
    EXPECT_EQ(attr.renderMode, PRMODE_GammaL);
    // Burn and dodge share PRMODE_GammaL, and the sub mode separates them: 0 reads back as burn,
    // while 1, written here, and 3, tried in the next test, read back as dodge.
    EXPECT_EQ(attr.subRenderMode, 1);
}

TEST(PaintModeOfRenderAttr, NewestEngineBorrowsTheLevel4Modes) {
    struct Case {
        uint8_t mode, sub, type;
        TPaintMode want;
    };
    // Blur, rub and gamma records of version 5 resolve to level-4 modes, so the level of the
    // resulting mode can be lower than the version of the record. Standard and erase records
    // resolve to level-5 modes.
    const Case cases[] = {
        {PRMODE_Blur, 0, 0, pmBlur4},           {PRMODE_RubSingle, 0, 0, pmSpread4},
        {PRMODE_RubDouble, 0, 0, pmFingerTip4}, {PRMODE_GammaL, 0, 0, pmBurn4},
        {PRMODE_GammaL, 3, 0, pmDodge4},        {PRMODE_Std, 0, 3, pmPencil5},
        {PRMODE_Std, 0, 2, pmAirBrush5},        {PRMODE_Erase, 0, 0, pmEraser5},
    };
    for (const Case& c : cases) {
        SPenRenderAttr attr{};
        attr.renderVersion = prVersion5;
        attr.renderMode = c.mode;
        attr.subRenderMode = c.sub;
        attr.renderType = c.type;
        // pmBlur1 is not among the wanted results, so an output left unwritten cannot pass.
        TPaintMode m = pmBlur1;
        ASSERT_TRUE(paintModeOfRenderAttr(m, attr)) << int(c.mode);
        EXPECT_EQ(m, c.want) << int(c.mode);
    }
}

TEST(PaintModeOfRenderAttr, RecordsThatFitNoModeLeaveTheModeAlone) {
    SPenRenderAttr attr{};
    TPaintMode m = pmSpread4;
    // Version 3 belongs to no engine, so the record is refused whatever its render mode is. The
    // second refusal below has a valid version and a render mode one past the end. The mode is
    // compared once, after both.
    attr.renderVersion = 3;
    EXPECT_FALSE(paintModeOfRenderAttr(m, attr));
    attr.renderVersion = prVersion4;
    attr.renderMode = PRMODE_MAX_NUM;
    EXPECT_FALSE(paintModeOfRenderAttr(m, attr));
    EXPECT_EQ(m, pmSpread4);
    // Both rub modes of the oldest renderer are the finger tip.
    attr.renderVersion = prVersion2;
    // The same render mode means different tools by version: PRMODE_RubSingle is pmFingerTip3 here
    // but pmSpread4 in a version 5 record.
    attr.renderMode = PRMODE_RubSingle;
    ASSERT_TRUE(paintModeOfRenderAttr(m, attr));
    EXPECT_EQ(m, pmFingerTip3);
}

TEST(PaintModeOfDrawMode, RoundTripsWithTheLegacyModes) {
    // Mode 0 is included, as draw modes keep the two old blurs apart, which render attributes do
    // not.
    for (int32_t m = 0; m <= pmDodge3; ++m) {
        TDrawMode dm;
        ASSERT_TRUE(drawModeOfPaintMode(dm, m));
        TPaintMode back = pmPencil5;
        ASSERT_TRUE(paintModeOfDrawMode(back, dm));
        EXPECT_EQ(back, m) << m;
    }
    TPaintMode m = pmPencil5;
    EXPECT_FALSE(paintModeOfDrawMode(m, DM_MAX_NUM));
    EXPECT_EQ(m, pmPencil5);
    TDrawMode dm;
    // Newer modes have a draw mode as well, though the round trip is expected just for the modes
    // up to pmDodge3.
    ASSERT_TRUE(drawModeOfPaintMode(dm, pmSpread4));
    EXPECT_EQ(dm, DM_RUBPEN);
}

// ---- blend modes ----

TEST(BlendModeTable, IsABijectionWithTheLayerModes) {
    bool seen[LM_MAX_NUM] = {};
    for (int32_t b = 0; b < BLEND_MODE_COUNT; ++b) {
        const TLayerMode lm = blendModeToLayerMode(b);
        // This has to stop the test before the value is used as an index into seen.
        ASSERT_LT(lm, LM_MAX_NUM);
        EXPECT_FALSE(seen[lm]) << b;
        seen[lm] = true;
        EXPECT_EQ(layerModeToBlendMode(lm), b);
    }
    EXPECT_EQ(layerModeToBlendMode(LM_MAX_NUM), bmStandard);
    EXPECT_EQ(layerModeToBlendMode(100), bmStandard);
    EXPECT_EQ(blendModeToLayerMode(BLEND_MODE_COUNT), LM_STD);
    // The linear burn pair is easy to swap: the plain mode goes with LM_SUBNEG and the Nega one
    // with LM_SUB.
    EXPECT_EQ(blendModeToLayerMode(bmBurnLinear), LM_SUBNEG);
    EXPECT_EQ(blendModeToLayerMode(bmBurnLinearNega), LM_SUB);
    EXPECT_EQ(blendModeToLayerMode(bmDodgeLinear), LM_ADD);
}

TEST(BlendModeTable, NameIsTheLayerModesName) {
    std::string name, want;
    GetBlendModeName(bmMultiple, name);
    getLayerModeName(LM_MUL, want);
    EXPECT_EQ(name, want);
    // Two empty strings would pass the comparison above, so the name must also hold some text.
    EXPECT_FALSE(name.empty());
}

// ---- air maps ----

TEST(AirMapTables, BackTablesRoundTripForEveryKind) {
    // The trip starts from the engine's own kinds because that direction loses nothing. Starting
    // from the paint choices would fail: pamGamma and pamSquare both become ABMAP_FLAT90, which
    // can lead back to one choice at most.
    for (int32_t k = 0; k < ABMAP_MAX_NUM; ++k)
        EXPECT_EQ(paintAirMapToAirMap(airMapToPaintAirMap(k)), k) << k;
    for (int32_t k = 0; k < GMAP_MAX_NUM; ++k)
        EXPECT_EQ(paintAirMapToGradeMap(gradeMapToPaintAirMap(k)), k) << k;
    EXPECT_EQ(airMapToPaintAirMap(ABMAP_MAX_NUM), pamNo);
    EXPECT_EQ(gradeMapToPaintAirMap(GMAP_MAX_NUM), pamNo);
    EXPECT_EQ(gradeMapToPaintAirMap(GMAP_NONE), pamNo);
}

TEST(AirMapTables, LossyChoicesLandOnTheirNeighbours) {
    EXPECT_EQ(paintAirMapToGradeMap(pamNo), GMAP_NONE);
    // Neither engine covers all the choices. The grade maps have no flat kind, so pamFlat becomes
    // the circle, and pamNo becomes GMAP_NONE here but ABMAP_LINEAR in the older set.
    EXPECT_EQ(paintAirMapToGradeMap(pamFlat), GMAP_CIRCLE);
    EXPECT_EQ(paintAirMapToAirMap(pamGamma), ABMAP_FLAT90);
    EXPECT_EQ(paintAirMapToAirMap(pamSquare), ABMAP_FLAT90);
    EXPECT_EQ(paintAirMapToAirMap(pamNo), ABMAP_LINEAR);
    // Choices both engines know survive the trip through either.
    for (TPaintAirMap am : {pamLinear, pamCircle, pamRoundTop, pamPinTop}) {
        EXPECT_EQ(airMapToPaintAirMap(paintAirMapToAirMap(am)), am);
        EXPECT_EQ(gradeMapToPaintAirMap(paintAirMapToGradeMap(am)), am);
    }
    // A choice outside the table is treated like pamNo in both directions.
    EXPECT_EQ(paintAirMapToGradeMap(200), GMAP_NONE);
    EXPECT_EQ(paintAirMapToAirMap(200), ABMAP_LINEAR);
}

TEST(AirMapCurve, EndsAndKnownPoints) {
    EXPECT_NEAR(airMapCurve(pamGamma)(0.5f), 0.3f, 1e-6f);
    EXPECT_EQ(airMapCurve(pamRoundTop)(1.0f), 0.0f);
    // The expected values can be checked by hand: 1 - 0.5 * 0.5 = 0.75 for the square, sqrt(1 -
    // 0.36) = 0.8 for the circle, and 1 - sqrt(1 - 0.6 * 0.6) = 0.2 for the pin top at 0.4.
    EXPECT_NEAR(airMapCurve(pamSquare)(0.5f), 0.75f, 1e-7f);
    EXPECT_NEAR(airMapCurve(pamCircle)(0.6f), 0.8f, 1e-6f);
    EXPECT_NEAR(airMapCurve(pamPinTop)(0.4f), 0.2f, 1e-6f);
    // The flat choice, no choice and an unknown number all give full strength at both ends. The
    // casts bring the list to one type, which a braced list in a range-for needs.
    for (uint32_t am : {uint32_t(pamFlat), uint32_t(pamNo), 99u}) {
        EXPECT_EQ(airMapCurve(am)(0.0f), 1.0f);
        EXPECT_EQ(airMapCurve(am)(1.0f), 1.0f);
    }
    for (TPaintAirMap am : {pamLinear, pamGamma, pamCircle, pamSquare, pamRoundTop, pamPinTop}) {
        const TAirMapCurve f = airMapCurve(am);
        EXPECT_NEAR(f(0.0f), 1.0f, 1e-6f) << int(am);
        EXPECT_NEAR(f(1.0f), 0.0f, 1e-6f) << int(am);
        // The curves may stay level between two steps of 0.01 but must not rise towards the rim.
        for (int32_t i = 1; i <= 100; ++i)
            EXPECT_LE(f(i / 100.0f), f((i - 1) / 100.0f)) << int(am) << " " << i;
    }
}

// ---- labels ----

TEST(EffectParamLabel, ByModeFamilyAndIndex) {
    struct Case {
        TPaintMode mode;
        int32_t index;
        const char* label;
        const char* longLabel;
    };
    // An index without an effect of its own falls back to a general word for the tool family:
    // index 2 of a blur is plain "ぼかし", index 3 of the water colour "効果". The short and long
    // labels differ in one row, index 2 of the water colour.
    const Case cases[] = {
        {pmBlur1, 0, "ぼかし強度", "ぼかし強度"},
        {pmBlur4, 2, "ぼかし", "ぼかし"},
        {pmWaterColor3, 0, "のばし効果", "のばし効果"},
        {pmWaterColor4, 1, "ぼかし効果", "ぼかし効果"},
        {pmWaterColor5, 2, "影響距離", "効果の影響距離"},
        {pmWaterColor5, 3, "効果", "効果"},
        {pmBurn3, 0, "露光量", "露光量"},
        {pmBurn4, 1, "焼き込み", "焼き込み"},
        {pmDodge4, 0, "露光量", "露光量"},
        {pmDodge3, 2, "覆い焼き", "覆い焼き"},
        {pmPencil5, 0, "効果", "効果"},
        {pmAirBrush5, 1, "効果", "効果"},
        {pmSpread4, 0, "効果", "効果"},
    };
    for (const Case& c : cases) {
        std::string label, longLabel;
        effectParamLabel(c.mode, c.index, label);
        effectParamLongLabel(c.mode, c.index, longLabel);
        EXPECT_EQ(label, c.label) << int(c.mode) << " " << c.index;
        EXPECT_EQ(longLabel, c.longLabel) << int(c.mode) << " " << c.index;
    }
}

TEST(EffectParamLabel, ChangeCaptionIsTheLongLabelTwice) {
    std::string caption;
    // Index 2 is the telling case, since its long label differs from the short one; the caption
    // must repeat the long form on both sides of the bar.
    effectChangeCaption(pmWaterColor4, 2, caption);
    EXPECT_EQ(caption, "効果の影響距離|効果の影響距離の変更");
    effectChangeCaption(pmBurn4, 0, caption);
    EXPECT_EQ(caption, "露光量|露光量の変更");
}

// ---- image nibs ----

TEST(GetShapeImageScaleRange, LimitsBySidesAndBounds) {
    struct Case {
        sSize size;
        float min, max;
    };
    // The limits fit 4 / shorter side and 512 / longer side, held within 0.01 and 5. For 8 x 1024
    // both give 0.5; for 64 x 16 they give 0.25 and 8, cut to 5. A side of 0 puts the lower limit
    // at 0.01, and 0 x 300 still gets its upper limit from the 300.
    const Case cases[] = {
        {{8, 1024}, 0.5f, 0.5f},
        {{2, 2}, 2.0f, 5.0f},
        {{1000, 1000}, 0.01f, 0.512f},
        {{0, 0}, 0.01f, 5.0f},
        {{0, 300}, 0.01f, 512.0f / 300.0f},
        {{64, 16}, 0.25f, 5.0f},
    };
    for (const Case& c : cases) {
        float lo = -1.0f, hi = -1.0f;
        GetShapeImageScaleRange(lo, hi, c.size);
        EXPECT_FLOAT_EQ(lo, c.min) << c.size.x << "x" << c.size.y;
        EXPECT_FLOAT_EQ(hi, c.max) << c.size.x << "x" << c.size.y;
    }
}

} // namespace

namespace {

// Stands in for a brush preset: only its render attributes are read.
struct FakePreset {
    // The nesting and both member names have to match the path by which the functions under test
    // reach the attributes.
    struct {
        SPenRenderAttr renderAttr;
    } methodData;
};

TEST(PaintModeOfPenMethod, ReadsThePresetsRenderAttributes) {
    FakePreset p{};
    ASSERT_TRUE(renderAttrOfPaintMode(p.methodData.renderAttr, pmSpread4));
    TPaintMode m = pmPencil5;
    ASSERT_TRUE(paintModeOfPenMethod(m, &p));
    EXPECT_EQ(m, pmSpread4);
    EXPECT_EQ(penMethodTypeOfObj(&p), pmtSpread4);
    // No mode fits version 9, so the category lookup reports none instead of keeping the earlier
    // answer.
    p.methodData.renderAttr.renderVersion = 9;
    EXPECT_EQ(penMethodTypeOfObj(&p), PEN_METHOD_TYPE_NONE);
    // The cast gives the null pointer a preset type. Null is refused, and m keeps the mode read
    // before.
    EXPECT_FALSE(paintModeOfPenMethod(m, static_cast<const FakePreset*>(nullptr)));
    EXPECT_EQ(m, pmSpread4);
}

} // namespace
