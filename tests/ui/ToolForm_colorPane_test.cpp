// The colour pane's H/S/V edits: the hue they show for every part of the
// hue circle, and an edit of one component that must leave the other two,
// and the colour the pen paints with, as they were.
#include "document/Paper.h"

#include <QApplication>

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

#include "app/uiLibrary.h"
#include "controls/ColPicks.h"
#include "controls/ColorCells.h"
#include "controls/ColorPickerDlg.h"
#include "controls/NumLabel.h"
#include "controls/NumMngr.h"
#include "paint/Stroke.h"
#include "paint/presetFolders.h"
#include "palette/ToolForm.h"
#include "palette/ViewPanes.h"
#include "settings/appPrf.h"
#include "support/RecordingUiServices.h"
#include "support/TempDir.h"

namespace {

struct Rgb {
    int r, g, b;
};

std::ostream& operator<<(std::ostream& os, Rgb c) {
    return os << "(" << c.r << "," << c.g << "," << c.b << ")";
}

TColorPickerValue pickerOf(Rgb c) {
    TColor32 t{};
    t.R = uint8_t(c.r);
    t.G = uint8_t(c.g);
    t.B = uint8_t(c.b);
    t.A = 255;
    return color32ToPickerColor(t);
}

uint32_t rgbOf(const TColorPickerValue& v) {
    const TColor32 c = pickerColorToColor32(v, 255);
    return (uint32_t(c.R) << 16) | (uint32_t(c.G) << 8) | c.B;
}

// The hexcone hue in degrees 0..360 from the bytes, in doubles, the way a
// textbook writes it (no signed range, no radians), then rounded to the
// nearest whole degree with a full turn shown as 0.
int naiveHue(Rgb c) {
    const double r = c.r, g = c.g, b = c.b;
    const double mx = std::max({r, g, b}), mn = std::min({r, g, b}), d = mx - mn;
    if (d == 0) return 0;
    double h;
    if (mx == r)
        h = 60 * (g - b) / d;
    else if (mx == g)
        h = 60 * ((b - r) / d + 2);
    else
        h = 60 * ((r - g) / d + 4);
    if (h < 0) h += 360;
    const int whole = int(std::floor(h + 0.5));
    return whole == 360 ? 0 : whole;
}

class ColorPane : public ::testing::Test {
protected:
    void SetUp() override {
        acquireUiLibrary();
        saved = appProfile();
        CAppProfile& p = appProfile();
        p.presetPath = dir.path().string();
        p.brushFile = p.nibFile = p.gradFile = p.toneFile = p.palFile = std::string();
        p.CellExchange = false;
        form =
            std::make_unique<TToolForm>(nullptr, SPresetFolders{dir.path().string(), std::string(), false});
        form->SetPlayMode(false);
        host.setAttribute(Qt::WA_DontShowOnScreen);
        host.resize(210, 100);
        form->BuildColorContent(&host);
        host.show();
        // The sliders offer all three families.
        form->SetColSampKind(1, false);
        form->ColSpaceChange(cpHSV);
        form->ToolCell()->setActivePart(tccForegroundColor);
    }
    void TearDown() override {
        form.reset();
        appProfile() = saved;
        releaseUiLibrary();
    }
    SViewPanes& V() { return form->viewPanes(); }
    // What an edit shows.
    QString shown(const char* name) {
        auto* e = host.findChild<TCustomNumLabelEdit*>(QString::fromLatin1(name));
        return e ? e->text() : QStringLiteral("<missing>");
    }
    // A value typed into an edit: the model hears it from that edit.
    void type(const char* name, TNumMngr& model, float v) {
        auto* e = host.findChild<TCustomNumLabelEdit*>(QString::fromLatin1(name));
        ASSERT_NE(e, nullptr);
        model.SetNumber(e, v);
    }
    // The colour the pen paints with, 0xRRGGBB.
    uint32_t pen() const { return form->Stroke()->m_drawColor & 0xFFFFFF; }

    CAppProfile saved;
    ScopedUiServices services;
    TempDir dir;
    QWidget host;
    std::unique_ptr<TToolForm> form;
};

// Mostly the half of the circle the converters store as negative angles
// (180..360), with a few on the positive side and the two ends of a turn.
const Rgb kHueCases[] = {
    {0, 255, 255},   // 180, stored as +pi
    {0, 150, 151},   // 180.4
    {0, 128, 255},   // 209.9
    {51, 102, 204},  // 220
    {30, 60, 200},   // 229.4
    {120, 130, 255}, // 235.6
    {90, 90, 200},   // 240
    {1, 0, 255},     // 240.2
    {64, 0, 255},    // 255.1
    {128, 0, 255},   // 270.1
    {153, 0, 204},   // 285
    {255, 1, 255},   // 300
    {255, 0, 128},   // 329.9
    {204, 51, 102},  // 340
    {255, 0, 3},     // 359.3
    {255, 0, 1},     // 359.8, a full turn
    {10, 200, 190},  // 176.8
    {0, 204, 153},   // 165
    {255, 255, 254}, // 60
    {77, 77, 77},    // grey
};

TEST_F(ColorPane, ShowsEachHueRoundedToTheNearestDegreeAsTheDialogDoes) {
    TColorPickerForm dialog;
    for (const Rgb& c : kHueCases) {
        SCOPED_TRACE(::testing::Message() << c);
        const int want = naiveHue(c);
        dialog.SetColor(pickerOf(c));
        EXPECT_EQ(dialog.NumH.Value(), float(want)) << "the picker dialog";
        for (TColorPickerSpace space : {cpHSV, cpHSL}) {
            SCOPED_TRACE(space == cpHSV ? "HSV" : "HSL");
            form->ColSpaceChange(space);
            form->ToolCell()->setForegroundColor(pickerOf(c));
            EXPECT_EQ(V().NumCol1.Value(), float(want));
            EXPECT_EQ(shown("EdtCol1"), QString::number(want));
        }
        form->ColSpaceChange(cpHSV);
    }
}

// Colours whose HSV converts back to the same bytes, and whose saturation
// and value are whole percentages, so that the S and V they show stand for
// them exactly.
const Rgb kRoundTrips[] = {
    {0, 85, 153},    {102, 187, 255}, {102, 0, 204}, {102, 102, 204}, {102, 170, 204},
    {119, 102, 204}, {102, 0, 51},    {0, 255, 255}, {102, 0, 34},    {0, 34, 102},
};

TEST_F(ColorPane, EditingOneComponentLeavesTheOtherTwoAndTheColourItsOwn) {
    struct Edit {
        const char* name;
        TNumMngr SViewPanes::*model;
        int component; // 1 saturation, 2 value
    };
    const Edit edits[] = {{"EdtCol3", &SViewPanes::NumCol3, 2}, {"EdtCol2", &SViewPanes::NumCol2, 1}};
    for (const Edit& e : edits) {
        for (const Rgb& c : kRoundTrips) {
            SCOPED_TRACE(::testing::Message() << e.name << " " << c);
            const TColorPickerValue start = pickerOf(c);
            // Guard the table: the colour survives HSV and back.
            {
                TColorManager m;
                m.SetHSV(start.hsv);
                const TColor32 back = colorManagerToColor32(m);
                ASSERT_EQ((int(back.R) << 16) | (back.G << 8) | back.B, (c.r << 16) | (c.g << 8) | c.b);
            }
            form->ToolCell()->setForegroundColor(start);
            const uint32_t startPen = pen();
            ASSERT_EQ(startPen, uint32_t((c.r << 16) | (c.g << 8) | c.b));
            const QString h = shown("EdtCol1"), s = shown("EdtCol2"), v = shown("EdtCol3");
            TNumMngr& model = V().*e.model;
            const float before = model.Value();
            const float other = before > 50 ? before - 37 : before + 37;

            type(e.name, model, other);
            const THSVSingle edited = form->ToolCell()->ForegroundColor().hsv;
            EXPECT_EQ(shown("EdtCol1"), h);
            EXPECT_EQ(edited.h, start.hsv.h) << "the hue stays exact";
            if (e.component == 2) {
                EXPECT_EQ(shown("EdtCol2"), s);
                EXPECT_EQ(edited.s, start.hsv.s);
                EXPECT_EQ(edited.v, other / 100);
                // Same hue and saturation: every channel scales with the
                // value (a byte either way for the 1/1536-turn hue steps).
                const double k = double(other) / 100 / start.hsv.v;
                const uint32_t p = pen();
                EXPECT_NEAR(double((p >> 16) & 0xFF), c.r * k, 1.0);
                EXPECT_NEAR(double((p >> 8) & 0xFF), c.g * k, 1.0);
                EXPECT_NEAR(double(p & 0xFF), c.b * k, 1.0);
            } else {
                EXPECT_EQ(shown("EdtCol3"), v);
                EXPECT_EQ(edited.v, start.hsv.v);
                EXPECT_EQ(edited.s, other / 100);
            }

            // Typed back, the colour is the one it was, to the byte.
            type(e.name, model, before);
            EXPECT_EQ(pen(), startPen);
            EXPECT_EQ(rgbOf(form->ToolCell()->ForegroundColor()), startPen);
            EXPECT_EQ(shown("EdtCol1"), h);
            EXPECT_EQ(shown("EdtCol2"), s);
            EXPECT_EQ(shown("EdtCol3"), v);
        }
    }
}

} // namespace
