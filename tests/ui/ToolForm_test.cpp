// The tool palette offscreen: its strip as built, tool choices from its
// buttons, menus, keys and the pen's other end, the colour pair, playback,
// cursors and preset loads; then the whole road through the main window: a
// tool from a menu and a colour from the cell paint a stroke that replays
// into a fresh document pixel for pixel.
#include "palette/ToolForm.h"
#include "panes/DockFloat.h"

#include <QAction>
#include <QMdiArea>
#include <QMenu>
#include <QTest>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <set>

#include "app/MainForm.h"
#include "app/uiLibrary.h"
#include "controls/ColorCells.h"
#include "controls/ColorMngr.h"
#include "controls/GlyphMngr.h"
#include "controls/ItemPicker.h"
#include "controls/NumMngr.h"
#include "controls/cursors.h"
#include "document/Layer.h"
#include "document/Paper.h"
#include "document/Paper_testSupport.h"
#include "events/evntMngr.h"
#include "paint/Stroke.h"
#include "paint/paintParam.h"
#include "paint/penMethod.h"
#include "paint/presetFolders.h"
#include "panels/PresetLV.h"
#include "platform/Clock.h"
#include "settings/appPrf.h"
#include "support/LayerHash.h"
#include "support/PlayDriver.h"
#include "support/RecordingUiServices.h"
#include "support/TempDir.h"
#include "view/DrawWin.h"
#include "windowDrag.h"

namespace {

constexpr int32_t VK_MENU_ = 0x12;

// The main window's side: the paint levels asked for and the tool keys.
struct Host : IToolFormHost {
    std::vector<ePaintLevel> levels;
    std::map<TToolDetail, uint16_t> keys;
    std::map<TToolDetail, TToolDetail> next;
    void switchPaintLevel(ePaintLevel l) override { levels.push_back(l); }
    uint16_t keyOfToolDetail(TToolDetail d) const override {
        const auto it = keys.find(d);
        return it == keys.end() ? 0 : it->second;
    }
    TToolDetail nextToolDetail(TToolKind, TToolDetail d) const override {
        const auto it = next.find(d);
        return it == next.end() ? d : it->second;
    }
};

TColorPickerValue rgb(uint8_t r, uint8_t g, uint8_t b) {
    TColor32 c{};
    c.R = r;
    c.G = g;
    c.B = b;
    c.A = 255;
    return color32ToPickerColor(c);
}

uint32_t rgbOf(const TColorPickerValue& v) {
    const TColor32 c = pickerColorToColor32(v, 255);
    return (uint32_t(c.R) << 16) | (uint32_t(c.G) << 8) | c.B;
}

QAction* menuItem(TToolForm& f, TToolKind k, TToolDetail d) {
    TToolDetail got;
    for (QAction* a : f.ToolMenu(k)->actions())
        if (f.GetToolDetail(a, got) && got == d) return a;
    return nullptr;
}

class ToolFormTest : public ::testing::Test {
protected:
    void SetUp() override {
        acquireUiLibrary();
        saved = appProfile();
        CAppProfile& p = appProfile();
        p.presetPath = dir.path().string();
        p.brushFile = p.nibFile = p.gradFile = p.toneFile = p.palFile = std::string();
        p.AutoFreeHand = false;
        p.CursorFile.clear();
        p.DrawToolCursor = p.OtherToolCursor = 0;
        make();
    }
    void TearDown() override {
        form.reset();
        setUserCursorFile(std::string());
        appProfile() = saved;
        releaseUiLibrary();
    }
    void make() {
        form.reset();
        form = std::make_unique<TToolForm>(&host, SPresetFolders{dir.path().string(), std::string(), false});
        // Buttons take the mouse only on screen.
        form->show();
        form->SetPlayMode(false);
    }
    // A press of a tool button as the mouse gives it.
    void press(TToolKind k) {
        TQsGlyphButton* b = form->GetToolButton(k);
        QTest::mouseClick(b, Qt::LeftButton, Qt::NoModifier, QPoint(6, 10));
    }

    CAppProfile saved;
    ScopedUiServices services;
    TempDir dir;
    Host host;
    std::unique_ptr<TToolForm> form;
};

TEST_F(ToolFormTest, TheFirstChoiceMakesTheFifthPencilCurrentOnItsStrip) {
    TToolForm& f = *form;
    EXPECT_EQ(f.ToolMode(), tdPencil5);
    EXPECT_EQ(f.toolSubKind(), tskDrawLocus);
    TQsGlyphButton* pencil = f.GetToolButton(tkPencil);
    ASSERT_NE(pencil, nullptr);
    EXPECT_TRUE(pencil->GetDown());
    EXPECT_EQ(pencil->GlyphType(), ogPencil5);
    EXPECT_EQ(f.state().FLastTool[ssNib], tkPencil);
    EXPECT_EQ(f.state().FLastTool[ssTail], tkEraser);
    ASSERT_FALSE(host.levels.empty());
    EXPECT_EQ(host.levels.back(), PAINT_LEVEL_Qs5);
    EXPECT_EQ(f.GetToolButton(tkRuler), nullptr);

    // The strip: exactly 56 x 296, two columns of buttons ending at 170, the
    // check lists at 294; every button pressed alone.
    EXPECT_EQ(f.size(), QSize(56, 296));
    int32_t bottom = 0, down = 0;
    std::set<std::pair<int, int>> cells;
    for (int32_t k = 0; k < TOOL_KIND_COUNT; ++k) {
        TQsGlyphButton* b = f.GetToolButton(TToolKind(k));
        if (!b) continue;
        bottom = std::max(bottom, b->geometry().bottom() + 1);
        down += b->GetDown() ? 1 : 0;
        cells.insert({b->x(), b->y()});
        EXPECT_EQ(b->size(), QSize(27, 21)) << k;
    }
    EXPECT_EQ(cells.size(), 16u);
    EXPECT_EQ(bottom, 170);
    EXPECT_EQ(down, 1);
    EXPECT_EQ(f.ChkGrad()->geometry(), QRect(1, 226, 54, 32));
    EXPECT_EQ(f.ChkTone()->geometry().bottom() + 1, 294);
    EXPECT_EQ(f.ToolCell()->geometry(), QRect(9, 178, 40, 40));

    // The zoom number reaches the window's smallest and largest steps.
    for (float v : {3.125f, 3200.0f}) {
        f.NumDispScale().setValue(v);
        EXPECT_EQ(f.NumDispScale().Value(), v);
    }
}

TEST_F(ToolFormTest, ToolChoicesFromButtonsMenusAndKeys) {
    TToolForm& f = *form;
    host.next[tdSelectRectangle] = tdSelectEllipse;
    host.next[tdPencil5] = tdPencil4;
    f.setNextDetails();
    RecordingUiServices& ui = services.ui;

    // Each row: what is done, then the tool and the last paint level asked.
    struct Case {
        const char* what;
        std::function<void()> act;
        TToolDetail want;
        ePaintLevel level;
    } cases[] = {
        {"the current pencil again", [&] { press(tkPencil); }, tdPencil5, PAINT_LEVEL_Qs5},
        {"with Alt it cycles",
         [&] {
             ui.pressKey(VK_MENU_);
             press(tkPencil);
             ui.releaseKey(VK_MENU_);
         },
         tdPencil4, PAINT_LEVEL_Qs4},
        {"the third pencil from the menu", [&] { menuItem(f, tkPencil, tdPencil3)->trigger(); }, tdPencil3,
         PAINT_LEVEL_Qs2},
        {"the airbrush remembers its own", [&] { press(tkAirBrush); }, tdAirBrush5, PAINT_LEVEL_Qs5},
        {"the pencil button gives its last", [&] { press(tkPencil); }, tdPencil3, PAINT_LEVEL_Qs2},
        {"Alt on another kind does not cycle",
         [&] {
             ui.pressKey(VK_MENU_);
             press(tkSelect);
             ui.releaseKey(VK_MENU_);
         },
         tdSelectRectangle, PAINT_LEVEL_Qs2},
        {"Alt on it now cycles",
         [&] {
             ui.pressKey(VK_MENU_);
             press(tkSelect);
             ui.releaseKey(VK_MENU_);
         },
         tdSelectEllipse, PAINT_LEVEL_Qs2},
        {"a fourth-generation blur", [&] { menuItem(f, tkBlurFinger, tdSpread4)->trigger(); }, tdSpread4,
         PAINT_LEVEL_Qs4},
    };
    for (const Case& c : cases) {
        c.act();
        EXPECT_EQ(int(f.ToolMode()), int(c.want)) << c.what;
        EXPECT_EQ(int(host.levels.back()), int(c.level)) << c.what;
        const TToolKind k = toolDetailToToolKind(c.want);
        EXPECT_TRUE(f.GetToolButton(k)->GetDown()) << c.what;
        EXPECT_EQ(f.GetToolButton(k)->GlyphType(), toolDetailToGlyph(c.want)) << c.what;
    }

    // A menu checks only the current detail; another kind's menu none.
    QMenu* blur = f.ToolMenu(tkBlurFinger);
    f.MenuPopup(blur);
    int checked = 0;
    TToolDetail d;
    for (QAction* a : blur->actions())
        if (a->isChecked()) {
            ++checked;
            ASSERT_TRUE(f.GetToolDetail(a, d));
            EXPECT_EQ(d, tdSpread4);
        }
    EXPECT_EQ(checked, 1);
    QMenu* pencil = f.ToolMenu(tkPencil);
    f.MenuPopup(pencil);
    for (QAction* a : pencil->actions()) EXPECT_FALSE(a->isChecked());

    // A sender that is no tool control changes nothing.
    QAction stray;
    f.MenuClick(&stray);
    f.BtnClick(f.ToolCell());
    EXPECT_EQ(f.ToolMode(), tdSpread4);
}

TEST_F(ToolFormTest, ThePenTailTakesTheEraserAndTheTipGetsItsDetailBack) {
    TToolForm& f = *form;
    menuItem(f, tkPencil, tdPencil4)->trigger();
    f.switchStylus(ssTail);
    EXPECT_EQ(f.ToolMode(), tdEraser5);
    EXPECT_EQ(f.state().FLastTools[tkPencil], tdPencil4) << "the tip's detail is remembered";
    EXPECT_EQ(f.state().FLastTool[ssNib], tkPencil);
    f.switchStylus(ssTail);
    EXPECT_EQ(f.ToolMode(), tdEraser5) << "the same end again changes nothing";
    menuItem(f, tkEraser, tdEraser4)->trigger();
    f.switchStylus(ssNib);
    EXPECT_EQ(f.ToolMode(), tdPencil4);
    f.switchStylus(ssTail);
    EXPECT_EQ(f.ToolMode(), tdEraser4);
}

TEST_F(ToolFormTest, KeysKeepTheirDetails) {
    TToolForm& f = *form;
    for (TToolDetail d : {tdPencil5, tdPencil4, tdPencil3}) host.keys[d] = 'P';
    f.setLastTools();
    TToolDetail d;
    ASSERT_TRUE(f.state().keyDetail('P', d));
    EXPECT_EQ(int(d), int(tdPencil5)) << "the current tool keeps its key";
    menuItem(f, tkEraser, tdEraser5)->trigger();
    ASSERT_TRUE(f.state().keyDetail('P', d));
    EXPECT_EQ(int(d), int(tdPencil5)) << "a change remembers the outgoing detail for its key";
    f.setLastTools();
    ASSERT_TRUE(f.state().keyDetail('P', d));
    EXPECT_EQ(int(d), int(tdPencil3)) << "refilled: the last pencil in ordinal order";
    f.ChangeToolByKey('P', tkPencil, false);
    EXPECT_EQ(int(f.ToolMode()), int(tdPencil3));
}

TEST_F(ToolFormTest, ColoursGoToTheCellTheStrokeAndTheSettings) {
    TToolForm& f = *form;
    f.setForegroundColor(rgb(10, 20, 30));
    f.setBackgroundColor(rgb(40, 50, 60));
    EXPECT_EQ(f.Stroke()->m_drawColor, 0x0A141Eu);
    EXPECT_EQ(f.Stroke()->m_bgCol, 0x28323Cu);
    EXPECT_EQ(appProfile().colorFG.R, 10);
    f.InitColor();
    EXPECT_EQ(rgbOf(f.ForegroundColor()), 0x000000u);
    EXPECT_EQ(rgbOf(f.BackgroundColor()), 0xFFFFFFu);
    f.setForegroundColor(rgb(200, 30, 30));
    f.ExChangeColors();
    EXPECT_EQ(rgbOf(f.ForegroundColor()), 0xFFFFFFu);
    EXPECT_EQ(f.Stroke()->m_drawColor, 0xFFFFFFu);
    f.ExChangeColors();
    EXPECT_EQ(rgbOf(f.ForegroundColor()), 0xC81E1Eu);
    EXPECT_EQ(rgbOf(f.BackgroundColor()), 0xFFFFFFu);
    EXPECT_EQ(f.brushColor(), 0xC81E1Eu);

    // Colours a replay or the eyedropper left in the stroke come back to the cell.
    f.Stroke()->setFgCol(0x123456u);
    f.ChangeColor(f.Stroke());
    EXPECT_EQ(rgbOf(f.ForegroundColor()), 0x123456u);
}

TEST_F(ToolFormTest, PlaybackHoldsTheBrushAndTheDrawingTools) {
    TToolForm& f = *form;
    menuItem(f, tkAirBrush, tdAirBrush5)->trigger();
    f.setForegroundColor(rgb(1, 2, 3));
    f.SetPlayMode(true);
    EXPECT_TRUE(f.IsPlay());
    EXPECT_EQ(int(f.ToolMode()), int(tdGrabberPosition)) << "playback runs with the hand";
    for (int32_t k = 0; k < TOOL_KIND_COUNT; ++k) {
        if (TQsGlyphButton* b = f.GetToolButton(TToolKind(k))) {
            EXPECT_EQ(b->isEnabled(), k == tkGrabber || k == tkZoom) << k;
        }
    }
    EXPECT_FALSE(f.LstPenMtd()->isEnabled());
    EXPECT_FALSE(f.LstPenNib()->isEnabled());

    // Nothing the palette does reaches the brush meanwhile.
    const float width = f.Stroke()->m_penWidth;
    const uint32_t colour = f.Stroke()->m_drawColor;
    f.DispatchOpaque(0.25f);
    f.DispatchPaintParam();
    f.DispatchGradToneParam();
    f.setForegroundColor(rgb(90, 90, 90));
    EXPECT_NE(f.AliasParam()->FDensity, 0.25f);
    EXPECT_EQ(f.Stroke()->m_penWidth, width);
    EXPECT_EQ(f.Stroke()->m_drawColor, colour);

    f.SetPlayMode(false);
    EXPECT_EQ(int(f.ToolMode()), int(tdAirBrush5)) << "the user's tool comes back";
    for (int32_t k = 0; k < TOOL_KIND_COUNT; ++k) {
        if (TQsGlyphButton* b = f.GetToolButton(TToolKind(k))) {
            EXPECT_TRUE(b->isEnabled()) << k;
        }
    }
    EXPECT_TRUE(f.LstPenMtd()->isEnabled());
}

TEST_F(ToolFormTest, CursorTablesFollowTheSettingsAndABadCursorFileIsIgnored) {
    TToolForm& f = *form;
    // A 32 x 32 picture the cursor reader takes, and a file that is no cursor.
    const std::string good = dir.file("good.png"), bad = dir.file("bad.cur");
    QImage img(32, 32, QImage::Format_ARGB32);
    img.fill(Qt::red);
    ASSERT_TRUE(img.save(QString::fromStdString(good)));
    std::ofstream(bad, std::ios::binary) << std::string("\0\0\2\0\1\0garbage", 14);
    struct Case {
        const char* what;
        int32_t drawCursor, otherCursor;
        std::string file;
        int32_t pencil, penSize, ruler, grabber;
    } cases[] = {
        {"tool-shaped", 0, 0, "", 12, 5, 54, 31},
        {"precision", 1, 1, "", 34, 5, 54, 31},
        {"precision wins over a file", 1, 0, good, 34, 5, 54, 31},
        {"a cursor file", 0, 0, good, kUserCursorSlot, 5, 54, 31},
        {"a missing file", 0, 0, dir.file("none.cur"), 12, 5, 54, 31},
        {"a file that is no cursor", 0, 0, bad, 12, 5, 54, 31},
    };
    for (const Case& c : cases) {
        appProfile().DrawToolCursor = c.drawCursor;
        appProfile().OtherToolCursor = c.otherCursor;
        appProfile().CursorFile = c.file;
        f.SetCursorTable();
        EXPECT_EQ(f.brushCursor(pmPencil5), c.pencil) << c.what;
        EXPECT_EQ(f.toolCursor(tskChangePenSize), c.penSize) << c.what;
        EXPECT_EQ(f.toolCursor(tskRuler), c.ruler) << c.what;
        EXPECT_EQ(f.toolCursor(tskGrabberPosition), c.grabber) << c.what;
        // Whatever the table names exists as a cursor, but the ruler's default.
        EXPECT_TRUE(isToolCursor(f.brushCursor(pmPencil5))) << c.what;
    }
}

TEST_F(ToolFormTest, BrushLoadsRefreshTheListsAndAFailedOneChangesNothing) {
    TToolForm& f = *form;
    // A collection whose first fifth-generation pencil has a name and a
    // radius of its own.
    CPenMethodMngr other;
    ASSERT_TRUE(other.makeDefault());
    int32_t first = -1;
    for (int32_t i = 0; i < other.count() && first < 0; ++i) {
        TPaintMode m;
        if (paintModeOfPenMethod(m, other.getObj(i)) && m == pmPencil5) first = i;
    }
    ASSERT_GE(first, 0);
    {
        TPaintParam p(pmPencil5);
        ASSERT_TRUE(p.Read(other.getObj(first)));
        p.setItemName("replaced");
        p.setRadius(17.5f);
        ASSERT_TRUE(p.Write(other.getObj(first)));
    }
    const std::string path = dir.file("other.pmt");
    ASSERT_EQ(other.save(path), 0);

    const int32_t count = f.PenMtdMngr()->count();
    const std::string garbage = dir.file("broken.pmt");
    std::ofstream(garbage, std::ios::binary) << "not a brush collection";
    const std::string before = f.AliasParam()->FItemName;
    EXPECT_FALSE(f.LoadPMT(garbage, false));
    EXPECT_EQ(f.PenMtdMngr()->count(), count);
    EXPECT_EQ(f.AliasParam()->FItemName, before) << "a failed load leaves the lists";
    ASSERT_EQ(services.ui.warnings.size(), 1u);
    EXPECT_NE(services.ui.warnings[0].find("ブラシ集"), std::string::npos);

    ASSERT_TRUE(f.LoadPMT(path, false));
    EXPECT_EQ(f.AliasParam()->FItemName, "replaced") << "the lists show the loaded brushes at once";
    EXPECT_EQ(f.AliasParam()->FRadius, 17.5f);
    std::string shown;
    f.LstPenMtd()->GetItemName(f.LstPenMtd()->SelectIndex(), shown);
    EXPECT_EQ(shown, "replaced");
}

TEST_F(ToolFormTest, ABrushOfAnotherKindChosenInThePaneSelectsItsTool) {
    appProfile().ShowAllBrushes = true;
    make();
    TToolForm& f = *form;
    struct Case {
        TPaintMode mode;
        TToolDetail tool;
        ePaintLevel level;
    } cases[] = {
        {pmAirBrush4, tdAirBrush4, PAINT_LEVEL_Qs4},
        {pmEraser3, tdEraser3, PAINT_LEVEL_Qs2},
        {pmWaterColor5, tdWaterColor5, PAINT_LEVEL_Qs5},
    };
    for (const Case& c : cases) {
        int32_t index = -1;
        for (int32_t i = 0; i < f.PenMtdMngr()->count() && index < 0; ++i) {
            TPaintMode m;
            if (paintModeOfPenMethod(m, f.PenMtdMngr()->getObj(i)) && m == c.mode) index = i;
        }
        ASSERT_GE(index, 0) << int(c.mode);
        f.LstPenMtd()->setSelectIndex(index);
        EXPECT_EQ(int(f.ToolMode()), int(c.tool)) << int(c.mode);
        EXPECT_EQ(int(host.levels.back()), int(c.level)) << int(c.mode);
        EXPECT_EQ(int(f.AliasParam()->FMode), int(c.mode)) << "the option list edits that brush";
    }
}

TEST_F(ToolFormTest, SavingTheOptionsWritesTheEditedBrushIntoItsPreset) {
    TToolForm& f = *form;
    CPenMethodObj* preset = f.PenMtdMngr()->getCurObj();
    ASSERT_NE(preset, nullptr);
    TPaintParam stored(pmPencil5);
    ASSERT_TRUE(stored.Read(preset));
    ASSERT_NE(stored.FRadius, 23.0f);
    const float width = f.Stroke()->m_penWidth;
    f.DrpPenMtd()->SetAliasParam(ppRadius, 23.0f);
    EXPECT_EQ(f.AliasParam()->FRadius, 23.0f);
    EXPECT_EQ(f.Stroke()->m_penWidth, width) << "without a document the shared brush waits";
    ASSERT_TRUE(stored.Read(preset));
    EXPECT_NE(stored.FRadius, 23.0f) << "an edit stays in the alias until saved";
    f.OptionSave();
    ASSERT_TRUE(stored.Read(preset));
    EXPECT_EQ(stored.FRadius, 23.0f);
}

TEST_F(ToolFormTest, FreeingThePaletteInAnyStateFreesEachObjectOnce) {
    // Sanitizers watch these: in playback, on a non-painting tool, with the
    // pen tail in use and after loads.
    form->SetPlayMode(true);
    make();
    form->switchStylus(ssTail);
    form->ChangeToolMode(tdGradient);
    make();
    ASSERT_TRUE(form->LoadDefaultQGS(true));
    form->LoadDefaultQPL(true);
    form.reset();
    TToolForm unplayed(&host, SPresetFolders{dir.path().string(), std::string(), false});
    EXPECT_TRUE(unplayed.IsPlay()) << "a palette nobody switched out of playback";
}

// ---- the whole road through the main window ----

class ToolFormRoad : public ::testing::Test {
protected:
    void SetUp() override {
        saved = appProfile();
        CAppProfile& p = appProfile();
        p.showScrollBar = false;
        p.BrushGhost = false;
        p.childWinMax = false;
        p.mainWinMax = false;
        p.presetPath = dir.path().string();
        p.brushFile = p.nibFile = p.gradFile = p.toneFile = p.palFile = std::string();
        prevClock = setClock(&clock);
        form = std::make_unique<TMainForm>();
        form->resize(900, 700);
        form->show();
        form->firstActivateSetup();
    }
    void TearDown() override {
        form.reset();
        setClock(prevClock);
        appProfile() = saved;
    }
    TDrawWindow* newDocument() {
        EXPECT_TRUE(form->createNewPaper(120, 80, "t", true, 72));
        TDrawWindow* w = form->AC();
        if (w) settle(w);
        return w;
    }
    void settle(TDrawWindow* w) {
        ASSERT_TRUE(w->mergeThread()->waitUntilSettled(20000));
        QCoreApplication::processEvents();
    }
    void stroke(TDrawWindow* w) {
        w->updateEventProcs(false);
        dragThrough(w, clock, sFPos{20, 20}, QPoint(7, 4), 10);
        settle(w);
    }

    CAppProfile saved;
    ScopedUiServices services;
    TempDir dir;
    TManualClock clock{1000};
    IClock* prevClock = nullptr;
    std::unique_ptr<TMainForm> form;
};

TEST_F(ToolFormRoad, AnAirbrushStrokeInTheCellsColourReplaysPixelForPixel) {
    TToolForm* f = form->toolForm();
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(&drawWinPalette(), f) << "the palette serves the document windows";
    EXPECT_EQ(form->GetStroke(), f->Stroke());
    ASSERT_TRUE(f->isVisible());
    // A floating tool window of its own, the manager's first, at the client
    // area's top left.
    EXPECT_TRUE(f->isWindow());
    ASSERT_NE(form->floatManager(), nullptr);
    EXPECT_EQ(form->floatManager()->GetForm(0), f);
    EXPECT_EQ(f->pos(), form->mdiArea()->mapToGlobal(QPoint(0, 0)));

    menuItem(*f, tkAirBrush, tdAirBrush5)->trigger();
    ASSERT_EQ(f->ToolMode(), tdAirBrush5);
    EXPECT_EQ(form->mainPaintLevel(), PAINT_LEVEL_Qs5);
    f->ToolCell()->setForegroundColor(rgb(200, 30, 30));

    TDrawWindow* a = newDocument();
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(f->window(), a);
    TDrawMode airbrush;
    ASSERT_TRUE(drawModeOfPaintMode(airbrush, pmAirBrush5));
    EXPECT_EQ(f->Stroke()->m_drawMode, airbrush);
    // With a document bound, an edit of the brush reaches the shared stroke.
    f->DrpPenMtd()->SetAliasParam(ppRadius, 9.0f);
    EXPECT_EQ(f->Stroke()->m_penWidth, 9.0f);
    const uint64_t blank = layerHash(*a->paper->getLayerData(0));
    stroke(a);
    const CLayerData& la = *a->paper->getLayerData(0);
    const uint64_t painted = layerHash(la);
    ASSERT_NE(painted, blank);

    // Every touched pixel carries the cell's colour; the airbrush's fall-off
    // leaves many levels of cover.
    std::set<uint32_t> alphas;
    int32_t touched = 0;
    for (int32_t y = 0; y < la.imageTC->imageSize.y; ++y)
        for (int32_t x = 0; x < la.imageTC->imageSize.x; ++x) {
            const uint32_t c = la.imageTC->getColor(x, y);
            if ((c >> 24) == 0) continue;
            ++touched;
            alphas.insert(c >> 24);
            EXPECT_EQ(c & 0xFFFFFFu, 0xC81E1Eu) << x << "," << y;
        }
    EXPECT_GT(touched, 100);
    EXPECT_GT(alphas.size(), 8u) << "soft dabs";

    // The recording plays into a fresh document with the same pixels.
    CEventMngr& src = *a->paper->recorder();
    std::vector<uint8_t> bytes(src.curLength);
    ASSERT_EQ(src.readData(0, bytes.data(), uint32_t(bytes.size())), bytes.size());
    {
        auto B = std::make_unique<TPaper>(nullptr, nextTestDocumentNumber());
        CEventMngr& m = *B->recorder();
        m.clearStore();
        ASSERT_EQ(m.writeDataEx(0, bytes.data(), uint32_t(bytes.size())), bytes.size());
        m.curStatus = esPlaying;
        m.playTopPos = 0;
        ASSERT_TRUE(B->startPaintModeQS5());
        const SPlayDriverResult res = playAll(m);
        ASSERT_TRUE(res.ok);
        ASSERT_EQ(B->getLayerCount(), 1);
        EXPECT_EQ(layerHash(*B->getLayerData(0)), painted);
    }

    // A second window paints with the same brush: the same stroke, the same
    // pixels; the pencil paints others.
    TDrawWindow* b = newDocument();
    ASSERT_NE(b, nullptr);
    ASSERT_NE(b, a);
    EXPECT_EQ(f->window(), b);
    stroke(b);
    EXPECT_EQ(layerHash(*b->paper->getLayerData(0)), painted);
    menuItem(*f, tkPencil, tdPencil5)->trigger();
    TDrawWindow* c = newDocument();
    ASSERT_NE(c, nullptr);
    stroke(c);
    EXPECT_NE(layerHash(*c->paper->getLayerData(0)), painted);

    // The eyedropper's colour comes to the cell and the settings.
    settle(a);
    const sPos corner = a->view.PaperPos2ViewPosInt(sFPos{3, 75}, 0);
    ASSERT_TRUE(a->pickColorAt(corner, false));
    EXPECT_NE(f->Stroke()->m_drawColor, 0xC81E1Eu);
    EXPECT_EQ(rgbOf(f->ForegroundColor()), f->Stroke()->m_drawColor);
    EXPECT_EQ(appProfile().colorFG.all & 0xFFFFFFu, f->Stroke()->m_drawColor);
    if (const char* dir = std::getenv("ZUL_SCREENSHOT_DIR"))
        form->grab().toImage().save(QString(dir) + "/palette_stroke.png");
}

} // namespace
