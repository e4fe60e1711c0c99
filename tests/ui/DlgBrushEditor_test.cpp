// The brush and nib editor over small collections: its two modes, the three
// pages and what Apply writes into the presets, byte for byte.
#include <QCheckBox>
#include <QComboBox>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

#include <filesystem>
#include <vector>

#include "controls/Appearance.h"
#include "controls/BrushStrokePreview.h"
#include "controls/ItemPicker.h"
#include "controls/NumEdit.h"
#include "controls/PresetPreview.h"
#include "controls/TabControl.h"
#include "dialogAnswer.h"
#include "dialogs/DlgBrushEditor.h"
#include "paint/paintParam.h"
#include "paint/penShapeFile.h"
#include "paint/toolIcons.h"
#include "panels/QsPop.h"
#include "platform/Stream.h"
#include "settings/appPrf.h"
#include "support/RecordingUiServices.h"
#include "support/TempDir.h"

namespace {

// Serialises a brush preset exactly as it would be stored, so two states can be compared byte for
// byte, including fields that Values does not list. The vector is a copy and outlives the stream.
std::vector<uint8_t> bytesOf(const CPenMethodObj& o) {
    TMemoryStream s;
    EXPECT_EQ(writePenMethodBlock(s, o), 0);
    return {s.Memory(), s.Memory() + s.Size()};
}

std::vector<uint8_t> bytesOf(const CPenShapeObj& o) {
    TMemoryStream s;
    EXPECT_EQ(writePenShapeBlock(s, o), 0);
    return {s.Memory(), s.Memory() + s.Size()};
}

// The sizes are compared first because the loops run over a's size and would otherwise read
// outside a smaller b.
bool samePixels(const TMTC& a, const TMTC& b) {
    if (a.m_dwWidth != b.m_dwWidth || a.m_dwHeight != b.m_dwHeight) return false;
    for (int32_t y = 0; y < a.m_dwHeight; ++y)
        for (int32_t x = 0; x < a.m_dwWidth; ++x)
            if (a.getColor(x, y) != b.getColor(x, y)) return false;
    return true;
}

// Every value a brush preset carries, for comparing two readings.
struct Values {
    int mode;
    std::string name;
    float density, space, e1, e2, e3, gamma;
    bool prsDensity, prsRadius, useGradient, useTone;
    int interpolate, smooth;
    float radius, minRadius, aspect, rotation;
    int airMap;
    float flat, add, scale;
    bool shapeImage, smoothEdge, digitize;
    // The defaulted comparison goes member by member and compares floats exactly, with no
    // tolerance. An expected value must therefore be the very float that reading the preset gives
    // back.
    bool operator==(const Values&) const = default;
};

// The list fills Values by position, so its order has to follow the member declarations. Two
// neighbours of the same type could be swapped without a compile error, and comparing two readings
// would not show it, because both sides would be swapped alike. A new field goes into the same
// place in both.
Values valuesOf(const TPaintParam& p) {
    return {p.FMode,        p.FItemName,        p.FDensity,         p.FSpace,       p.FEffect1,
            p.FEffect2,     p.FEffect3,         p.FPrsGamma,        p.FPrsDensity,  p.FPrsRadius,
            p.FUseGradient, p.FUseTone,         p.FInterpolateType, p.FSmoothLevel, p.FRadius,
            p.FMinRadius,   p.FAspect,          p.FRotation,        p.FAirMap,      p.FFlat,
            p.FAdd,         p.FShapeImageScale, p.FUseShapeImage,   p.FSmoothEdge,  p.FDigitize};
}

// Reads the preset into a fresh parameter set first. A failed read is reported but does not stop
// the test, since EXPECT is the form that can be used in a function that returns a value.
Values valuesOf(const CPenMethodObj* o) {
    TPaintParam p;
    EXPECT_TRUE(p.Read(o));
    return valuesOf(p);
}

// Return commits the typed text; the tests look at the stored parameter only after that key.
void typeNumber(TCustomNumEdit* e, const char* text) {
    typeInto(e, text);
    QTest::keyClick(e, Qt::Key_Return);
}

// Each test gets fresh default collections and its own recorder for messages, so a preset changed
// by one test cannot reach the next. Global settings such as the hooks and the application profile
// are not covered here; a test that changes them puts them back itself.
struct BrushEditor : ::testing::Test {
    // The appearance manager is created before a test builds its first control. The modified flags
    // are cleared after makeDefault, so a later Modified() tells only of what the test did.
    void SetUp() override {
        createAppearanceManager();
        brushes.makeDefault();
        nibs.makeDefault();
        brushes.setModified(false);
        nibs.setModified(false);
    }
    void TearDown() override { freeAppearanceManager(); }

    // The source points at the fixture's own collections, so what an editor applies is seen
    // directly in brushes and nibs. ActiveImage reads the member at each call, which lets a test
    // set a document image after the editor was opened.
    TBrushEditorSource source() {
        TBrushEditorSource s;
        s.PenMtdMngr = &brushes;
        s.PenNibMngr = &nibs;
        s.ActiveImage = [this] { return active; };
        return s;
    }
    // Gives the first preset of the mode, or -1 when there is none. After a brush has been
    // duplicated it still finds the earlier one, not the copy at the end.
    int32_t indexOf(TPaintMode m) const {
        for (int32_t i = 0; i < brushes.count(); ++i) {
            TPaintMode got;
            // The mode is compared only when the conversion succeeded; got has no value before
            // that.
            if (paintModeOfPenMethod(got, brushes.getObj(i)) && got == m) return i;
        }
        return -1;
    }
    // An editor in brush mode on the first brush of mode m.
    std::unique_ptr<TFormBrushEditor> brushEditor(TPaintMode m) {
        // The current index is set before the editor is built, because the editor starts on the
        // collection's current brush.
        brushes.setCurIndex(indexOf(m));
        auto e = std::make_unique<TFormBrushEditor>(source());
        e->SetEditorType(beEditPenMtd);
        e->show();
        return e;
    }

    ScopedUiServices ui;
    CPenMethodMngr brushes;
    CPenShapeMngr nibs;
    // Null stands for having no document window, which is the state every test starts from.
    const TMTC* active = nullptr;
};

TEST_F(BrushEditor, AnotherBrushDropsUnappliedEditsAndDisablesApply) {
    auto e = brushEditor(pmPencil5);
    const int32_t first = brushes.getCurIndex();
    const std::vector<uint8_t> before = bytesOf(*brushes.getObj(first));
    EXPECT_FALSE(e->ButtonOK->isEnabled());
    // Density is typed in percent and kept as a fraction, so 37 becomes 0.37. The edit lives only
    // in the editor's parameters until Apply.
    typeNumber(e->GrpPenMtd->Density.Edt, "37");
    EXPECT_TRUE(e->ButtonOK->isEnabled());
    EXPECT_FLOAT_EQ(e->PaintParam().FDensity, 0.37f);

    // Selecting another entry reloads the parameters from that preset. The pending 37 is dropped
    // without a question, and Apply goes back to disabled because nothing differs any more.
    e->PenMtdList()->SelectItem(indexOf(pmEraser5), true);
    EXPECT_FALSE(e->ButtonOK->isEnabled());
    EXPECT_EQ(e->PaintParam().FMode, pmEraser5);
    e->PenMtdList()->SelectItem(first, true);
    // Coming back must show the stored values again. The byte comparison and the Modified check
    // below then prove that the dropped edit never touched the collection.
    EXPECT_EQ(valuesOf(e->PaintParam()), valuesOf(brushes.getObj(first)));
    EXPECT_EQ(bytesOf(*brushes.getObj(first)), before);
    EXPECT_FALSE(brushes.Modified());
}

TEST_F(BrushEditor, TheTypeListIsLockedOnABrushThatCannotBeDeleted) {
    auto e = brushEditor(pmPencil5);
    EXPECT_FALSE(e->GrpPenMtd->PMCmbType->isEnabled()) << "the only pencil of its kind";
    // A second pencil of the same kind makes the first one dispensable. The brush is selected
    // again afterwards so that the editor works out the lock anew.
    brushes.appendMethodDup(*brushes.getObj(indexOf(pmPencil5)));
    e->PenMtdList()->SelectItem(indexOf(pmPencil5), true);
    EXPECT_TRUE(e->GrpPenMtd->PMCmbType->isEnabled());
}

TEST_F(BrushEditor, NibModeStartsFromTheNewestPencil) {
    TPaintParam inUse(pmBlur3);
    TBrushEditorSource s = source();
    // The brush in use is a pmBlur3, yet the nib editor is expected to work with pmPencil5. The
    // nib page's supported parameters thus do not depend on the tool the user happens to hold.
    s.BrushInUse = &inUse;
    TFormBrushEditor e(s);
    e.SetEditorType(beEditPenNib);
    EXPECT_EQ(e.windowTitle(), QString::fromUtf8("ペン先エディタ"));
    EXPECT_EQ(e.PaintParam().FMode, pmPencil5);
    EXPECT_EQ(e.PaintParam().FSupportParams, supportedParamsOfMode(pmPencil5));
    EXPECT_EQ(e.GetListView(), e.PenNibList());
    EXPECT_EQ(e.Tab(), nullptr);
    // isVisibleTo asks whether the widget would show if the window did, which is needed here
    // because this editor is never shown.
    EXPECT_FALSE(e.GrpPenMtd->isVisibleTo(&e));
    EXPECT_TRUE(e.GrpPenNib->isVisibleTo(&e));
    EXPECT_EQ(e.GrpPenNib->y(), e.BoxTab->y()) << "the nib page takes the tab strip's room";
}

TEST_F(BrushEditor, StrokeOptionsAreCollectedOnlyForLevelFiveBrushes) {
    struct Case {
        TPaintMode mode;
        bool collected;
    };
    // The two lower-level pencils are the refusing cases and pmPencil5 the accepting one, so the
    // test fails both when the filter is missing and when it refuses everything.
    for (const Case c : {Case{pmPencil4, false}, Case{pmPencil3, false}, Case{pmPencil5, true}}) {
        auto e = brushEditor(c.mode);
        const int32_t before = e->PaintParam().FSmoothLevel;
        EXPECT_EQ(e->GrpStrokeOpt->EdtSmoothLevel->isEnabled(), c.collected);
        // The value is set through the number object, which works even while the edit is disabled.
        // This shows that a brush without stroke options ignores the value when it is collected,
        // and does not merely rely on the greyed control.
        e->GrpStrokeOpt->NumSmoothLevel->setValue(float(before + 5));
        EXPECT_EQ(e->PaintParam().FSmoothLevel, c.collected ? before + 5 : before) << int(c.mode);
    }
}

TEST_F(BrushEditor, ATypeChangeRelabelsTheEffectsAndSkipsRowsTheToolLacks) {
    auto e = brushEditor(pmPencil4);
    TFramePenMtdEditor& f = *e->GrpPenMtd;
    ASSERT_EQ(f.PMCmbType->count(), 9);
    EXPECT_EQ(f.PMCmbType->currentIndex(), 0);
    for (const TPaintMode m : {pmBlur4, pmSpread4, pmAirBrush4}) {
        // All three rows get 77 before the type changes, so afterwards a kept value can be told
        // from a default.
        for (TBrushEditorRow* r : {&f.Effect1, &f.Effect2, &f.Effect3}) r->Num->setValue(77);
        // The combo lists this level's tools in the order of the enum, so the distance from
        // pmPencil4 is the row.
        const int32_t index = int32_t(m) - int32_t(pmPencil4);
        f.PMCmbType->setCurrentIndex(index);
        // setCurrentIndex alone does not emit activated, which Qt reserves for a choice by the
        // user. The signal is sent by hand so that the editor sees the new type as picked.
        Q_EMIT f.PMCmbType->activated(index);
        ASSERT_EQ(e->PaintParam().FMode, m);
        const TPaintParamTypes P = supportedParamsOfMode(m);
        const TPaintParam defaults(m);
        const TBrushEditorRow* rows[] = {&f.Effect1, &f.Effect2, &f.Effect3};
        const float written[] = {e->PaintParam().FEffect1, e->PaintParam().FEffect2,
                                 e->PaintParam().FEffect3};
        const float byDefault[] = {defaults.FEffect1, defaults.FEffect2, defaults.FEffect3};
        for (int32_t i = 0; i < 3; ++i) {
            std::string label;
            effectParamLabel(m, i, label);
            // The label ends in a mnemonic made from the row number, so the first row reads as the
            // effect's name followed by (&1).
            EXPECT_EQ(rows[i]->Static->text().toStdString(), label + "(&" + std::to_string(i + 1) + ")");
            const bool on = hasPaintParam(P, TPaintParamType(ppEffect1 + i));
            EXPECT_EQ(rows[i]->Edt->isEnabled(), on);
            // A row the new tool supports carries its 77 over. A row it lacks must not leak its
            // number into the parameters, so that effect holds the default of the new mode.
            EXPECT_EQ(written[i], on ? 77.0f : byDefault[i]) << int(m) << " effect " << i;
        }
        EXPECT_EQ(f.Space.Edt->isEnabled(), hasPaintParam(P, ppSpace));
    }
}

TEST_F(BrushEditor, AUserIconOutlivesATypeChangeAndItsRemovalShowsTheToolsIcon) {
    TempDir dir;
    const std::string png = (dir.path() / "icon.png").string();
    QImage img(20, 10, QImage::Format_ARGB32);
    img.fill(QColor(10, 200, 30));
    ASSERT_TRUE(img.save(QString::fromStdString(png)));
    std::string asked = png;
    TBrushImageDialogHook saved = brushImageDialogHook();
    // The hook replaces the file dialog and hands back asked, which is captured by reference.
    // Changing that variable further down is enough to make the next click load another file.
    brushImageDialogHook() = [&](std::string& path) {
        path = asked;
        return true;
    };
    auto e = brushEditor(pmPencil4);
    TFramePenMtdEditor& f = *e->GrpPenMtd;
    EXPECT_FALSE(f.BtnIconRemove->isEnabled());
    QTest::mouseClick(f.BtnIconLoad, Qt::LeftButton);
    ASSERT_TRUE(f.UserIcon());
    ASSERT_NE(f.IconTC(), nullptr);
    const uint32_t green = f.IconTC()->getColor(5, 5) & 0xFFFFFFu;
    // The fill colour 10, 200, 30 is 0A, C8, 1E in hex. The alpha byte is masked off, so only the
    // colour is compared.
    EXPECT_EQ(green, 0x0AC81Eu);
    EXPECT_TRUE(f.BtnIconRemove->isEnabled());
    EXPECT_TRUE(e->PaintParam().FUserIcon);

    // Row 3 is pmAirBrush4, the tool whose own icon must appear once the user's icon is removed at
    // the end.
    f.PMCmbType->setCurrentIndex(3);
    Q_EMIT f.PMCmbType->activated(3);
    EXPECT_TRUE(f.UserIcon());
    EXPECT_EQ(f.IconTC()->getColor(5, 5) & 0xFFFFFFu, green) << "the user icon stays with a new type";

    // An unreadable file leaves the icon and names the path.
    asked = (dir.path() / "broken.png").string();
    {
        // The file has to exist and hold something that is not a picture, so that the load fails
        // on the contents and not on a missing path.
        std::FILE* fp = std::fopen(asked.c_str(), "wb");
        std::fputs("not an image", fp);
        std::fclose(fp);
    }
    QTest::mouseClick(f.BtnIconLoad, Qt::LeftButton);
    ASSERT_EQ(ui.ui.warnings.size(), 1u);
    EXPECT_EQ(ui.ui.warnings[0], "画像ファイルを開くことができませんでした\r    path = " + asked);
    EXPECT_EQ(f.IconTC()->getColor(5, 5) & 0xFFFFFFu, green);

    QTest::mouseClick(f.BtnIconRemove, Qt::LeftButton);
    EXPECT_FALSE(f.UserIcon());
    ASSERT_NE(f.IconTC(), nullptr);
    // Removing the icon leaves no empty picture: the icon of the tool now selected takes its
    // place, and the parameters no longer claim a user icon.
    EXPECT_TRUE(samePixels(*f.IconTC(), *defaultToolIcon(pmAirBrush4)));
    EXPECT_FALSE(e->PaintParam().FUserIcon);
    brushImageDialogHook() = saved;
}

TEST_F(BrushEditor, SmoothingLevelsAreStoredRoundedHalfToEven) {
    auto e = brushEditor(pmPencil5);
    struct Case {
        const char* typed;
        int32_t stored;
    };
    // Both halves go to the even neighbour, 2.5 down to 2 and 3.5 up to 4. Plain rounding up would
    // store 3 for the first, and truncation would store 3 for the second.
    for (const Case c : {Case{"2.5", 2}, Case{"3.5", 4}, Case{"7", 7}}) {
        typeNumber(e->GrpStrokeOpt->EdtSmoothLevel, c.typed);
        EXPECT_EQ(e->PaintParam().FSmoothLevel, c.stored) << c.typed;
    }
    QTest::mouseClick(e->GrpStrokeOpt->CheckInterpolate, Qt::LeftButton);
    // The expectation is taken from the box after the click, so the test does not depend on
    // whether it started checked.
    EXPECT_EQ(e->PaintParam().FInterpolateType,
              e->GrpStrokeOpt->CheckInterpolate->isChecked() ? itBSpline : itLinear);
}

// ---- the nib page ----

TEST_F(BrushEditor, ABitmapNibTurnsTheRadiusIntoAScaleAndRemovingItGivesOnePixel) {
    auto e = brushEditor(pmPencil5);
    TFramePenNibEditor& n = *e->GrpPenNib;
    TMTC wide(800, 100);
    wide.PixelFill(0xFF808080u);
    // With a picture as the nib the scale edit replaces the radius edit and the unit changes from
    // px to %. The limits below are percentages too: at 64 the 800-pixel side measures 512 pixels.
    ASSERT_TRUE(n.SetShapeTC(&wide));
    EXPECT_TRUE(n.EdtScale->isVisibleTo(&n));
    EXPECT_FALSE(n.Radius.Edt->isVisibleTo(&n));
    EXPECT_EQ(n.Radius.Unit->text(), "%");
    EXPECT_FLOAT_EQ(n.NumScale->ValueMin(), 4.0f);
    EXPECT_FLOAT_EQ(n.NumScale->ValueMax(), 64.0f);
    // A file that cannot be read keeps the nib and names the path.
    TBrushImageDialogHook saved = brushImageDialogHook();
    brushImageDialogHook() = [](std::string& path) {
        path = "/nonexistent/nib.png";
        return true;
    };
    // Only the active tab's page is visible, so the nib page is brought forward before its button
    // is clicked.
    e->Tab()->setActiveIndex(1);
    QTest::mouseClick(n.BtnShapeLoad, Qt::LeftButton);
    // The hook is put back before the assertions that follow, so a failing one cannot leave it
    // replaced for later tests.
    brushImageDialogHook() = saved;
    ASSERT_EQ(ui.ui.warnings.size(), 1u);
    EXPECT_EQ(ui.ui.warnings[0], "画像ファイルを開くことができませんでした\r    path = /nonexistent/nib.png");
    ASSERT_NE(n.ShapeCH(), nullptr);
    EXPECT_EQ(n.ShapeCH()->m_dwWidth, 800);
    // Brings the buttons in line with the editor's parameters. The nib was set directly and not by
    // a click, and the removal below needs an enabled button.
    n.UpdateControls(&e->PaintParam());
    ASSERT_TRUE(n.BtnShapeRemove->isEnabled());
    QTest::mouseClick(n.BtnShapeRemove, Qt::LeftButton);
    EXPECT_FALSE(e->PaintParam().FUseShapeImage);
    // Null asks for no picture and counts as success, even though the click has already removed
    // the nib.
    EXPECT_TRUE(n.SetShapeTC(nullptr));
    EXPECT_EQ(n.ShapeCH(), nullptr);
    EXPECT_FLOAT_EQ(n.Radius.Num->Value(), 1.0f);
    EXPECT_TRUE(n.Radius.Edt->isVisibleTo(&n));
    EXPECT_EQ(n.Radius.Unit->text(), "px");
}

TEST_F(BrushEditor, StoredNibBytesThatDoNotCoverTheirSizeAreRefused) {
    TFramePenNibEditor n;
    const uint8_t bytes[6] = {0, 255, 10, 20, 30, 40};
    // A size of 4 x 2 needs eight bytes and only six are there, so it is refused and no channel is
    // made. The same bytes fit 3 x 2 exactly.
    EXPECT_FALSE(n.SetShapeData(bytes, sizeof bytes, sSize{4, 2}));
    EXPECT_EQ(n.ShapeCH(), nullptr);
    ASSERT_TRUE(n.SetShapeData(bytes, sizeof bytes, sSize{3, 2}));
    ASSERT_NE(n.ShapeCH(), nullptr);
    // The channel holds the inverse of the stored bytes, rows from the top.
    EXPECT_EQ(*n.ShapeCH()->seek(0, 0), 255);
    EXPECT_EQ(*n.ShapeCH()->seek(1, 0), 0);
    // Column 2 of row 1 is byte 1 * 3 + 2 = 5, the stored 40, so the channel holds 215.
    EXPECT_EQ(*n.ShapeCH()->seek(2, 1), 255 - 40);
}

TEST_F(BrushEditor, TheCurveButtonsFollowTheLevelAndTheShares) {
    TFramePenNibEditor n;
    // Lists the visible curve buttons in enum order. A curve may have no button at all, so a null
    // is skipped before its visibility is asked.
    auto shown = [&] {
        std::vector<TPaintAirMap> v;
        for (int32_t c = 0; c < PAINT_AIR_MAP_COUNT; ++c)
            if (TItemButton* b = n.CurveButton(TPaintAirMap(c)); b && b->isVisibleTo(&n))
                v.push_back(TPaintAirMap(c));
        return v;
    };
    // A round nib with the soft edge: circle and flat only; a stored pin
    // top shows flat.
    TPaintParam p5(pmEraser3);
    ASSERT_TRUE(hasPaintParam(p5.FSupportParams, ppSmoothEdge));
    // The pin top is a curve this brush cannot offer. The control falls back to flat and presses
    // the flat button, so the user never sees a selection without its button.
    p5.FAirMap = pamPinTop;
    n.SetPaintParam(&p5);
    EXPECT_EQ(shown(), (std::vector<TPaintAirMap>{pamFlat, pamCircle}));
    EXPECT_EQ(n.FAirMapControl->AirMap(), pamFlat);
    EXPECT_TRUE(n.FBtnFlat->GetDown());

    struct Case {
        float flat, add;
        TPaintAirMap stored, shown;
    };
    // A full share in either flat or add makes the curve flat whatever was stored. With shares in
    // between the stored curve counts: linear stays linear, while gamma is shown as the pin top.
    for (const Case c : {Case{1.0f, 0.0f, pamLinear, pamFlat}, Case{0.0f, 1.0f, pamLinear, pamFlat},
                         Case{0.5f, 0.0f, pamGamma, pamPinTop}, Case{0.5f, 0.5f, pamLinear, pamLinear}}) {
        TPaintParam p2(pmAirBrush3);
        p2.FFlat = c.flat;
        p2.FAdd = c.add;
        p2.FAirMap = c.stored;
        n.SetPaintParam(&p2);
        EXPECT_EQ(n.FAirMapControl->AirMap(), c.shown) << c.flat << " " << c.add;
        // The forced curve changes only the selection. The same five buttons stay on offer in
        // every case, and the square is not among them.
        EXPECT_EQ(shown(),
                  (std::vector<TPaintAirMap>{pamLinear, pamFlat, pamCircle, pamRoundTop, pamPinTop}));
    }
    TPaintParam p4(pmPencil4);
    p4.FAirMap = pamFlat;
    n.SetPaintParam(&p4);
    // A flat curve stored in this brush is expressed the other way round: the curve shows as round
    // top and the flat share stands at 100 percent.
    EXPECT_EQ(n.FAirMapControl->AirMap(), pamRoundTop);
    EXPECT_FLOAT_EQ(n.Flat.Num->Value(), 100.0f);
    // A full flat share left by that brush does not flatten the next one.
    TPaintParam p2(pmAirBrush3);
    // The controls still hold the 100 percent of the brush before. The new brush's own shares have
    // to be the ones that decide, or its linear curve would turn flat.
    p2.FAirMap = pamLinear;
    n.SetPaintParam(&p2);
    EXPECT_EQ(n.FAirMapControl->AirMap(), pamLinear);
}

TEST_F(BrushEditor, FlatnessRunsFromRoundToAHundredthAndTheCurveButtonsChooseTheCurve) {
    auto e = brushEditor(pmPencil4);
    TFramePenNibEditor& n = *e->GrpPenNib;
    ASSERT_TRUE(n.Aspect.Edt->isEnabled());
    e->Tab()->setActiveIndex(1);
    ASSERT_TRUE(n.isVisible());
    // Flatness is typed in percent and stored as what remains of the aspect: 99 gives 1 - 0.99 =
    // 0.01, and 0 gives exactly 1, a round nib.
    typeNumber(n.Aspect.Edt, "99");
    EXPECT_FLOAT_EQ(e->PaintParam().FAspect, 0.01f);
    typeNumber(n.Aspect.Edt, "0");
    EXPECT_EQ(e->PaintParam().FAspect, 1.0f);
    QTest::mouseClick(n.FBtnSquare, Qt::LeftButton, {}, QPoint(16, 16));
    EXPECT_EQ(n.FAirMapControl->AirMap(), pamSquare);
    EXPECT_EQ(e->PaintParam().FAirMap, pamSquare);
    // 200 lies past the half turn, so 360 is taken off and -160 is stored.
    typeNumber(n.Degree.Edt, "200");
    EXPECT_FLOAT_EQ(e->PaintParam().FRotation, -160.0f) << "angles wrap into -180..180";
}

TEST_F(BrushEditor, ANibMadeFromTheDocumentTakesItsMergedImage) {
    auto e = brushEditor(pmPencil5);
    TFramePenNibEditor& n = *e->GrpPenNib;
    EXPECT_FALSE(n.BtnShapeCreate->isEnabled()) << "no document window";
    TMTC merged(40, 30);
    merged.PixelFill(0xFF000000u);
    // The left 20 of the 40 columns become white on black, so a mirrored or inverted nib would
    // show at once.
    merged.fillBox(0, 0, 20, 30, 0xFFFFFFFFu, 255);
    active = &merged;
    // The document image appears after the editor was opened. The same brush is selected again and
    // the controls are updated, so that the create button sees it.
    e->PenMtdList()->SelectItem(e->PenMtdList()->SelectIndex(), true);
    n.UpdateControls(&e->PaintParam());
    ASSERT_TRUE(n.BtnShapeCreate->isEnabled());
    QTest::mouseClick(n.BtnShapeCreate, Qt::LeftButton);
    ASSERT_NE(n.ShapeCH(), nullptr);
    EXPECT_EQ(n.ShapeCH()->m_dwWidth, 40);
    // White gives 255 in the channel and black 0. The parameters keep the inverse, so byte 0 of
    // the first row is 0 and byte 39, at its right end, is 255.
    EXPECT_EQ(*n.ShapeCH()->seek(0, 0), 255);
    EXPECT_EQ(*n.ShapeCH()->seek(39, 29), 0);
    const TPaintParam& p = e->PaintParam();
    ASSERT_TRUE(p.FUseShapeImage);
    EXPECT_EQ(p.FShapeImage[0], 0) << "stored inverted";
    EXPECT_EQ(p.FShapeImage[39], 255);
    EXPECT_TRUE(n.BtnShapeRemove->isEnabled());
}

// ---- round trips ----

TEST_F(BrushEditor, ApplyWritesExactlyTheEditedValuesAtEveryLevel) {
    for (const TPaintMode m : {pmPencil3, pmBlur3, pmPencil4, pmBlur4, pmPencil5, pmWaterColor5}) {
        auto e = brushEditor(m);
        const int32_t i = brushes.getCurIndex();
        // Values the pages do not show survive too.
        TPaintParam start;
        ASSERT_TRUE(start.Read(brushes.getObj(i)));
        // The preset is changed before the editor reads it: tone is switched on wherever the tool
        // supports it, and the minimum radius starts at 0 so that the 20 percent typed later is a
        // real change.
        start.FUseTone = hasPaintParam(start.FSupportParams, ppUseTone);
        start.FMinRadius = 0.0f;
        ASSERT_TRUE(start.Write(brushes.getObj(i)));
        // The editor was opened before that write, so the entry is selected again to load the
        // changed preset.
        e->PenMtdList()->SelectItem(i, true);
        const std::vector<uint8_t> before = bytesOf(*brushes.getObj(i));
        const Values was = valuesOf(brushes.getObj(i));

        // Apply with nothing edited must write back the same bytes. A value lost or rounded on its
        // way through the controls would show here.
        e->ButtonOKClick();
        EXPECT_EQ(bytesOf(*brushes.getObj(i)), before) << "unchanged, mode " << int(m);

        typeNumber(e->GrpPenMtd->Density.Edt, "37");
        typeNumber(e->GrpPenNib->MinRad.Edt, "20");
        e->ButtonOKClick();
        // Starting from the old values and changing just the two edited ones means that any other
        // setting altered by Apply fails the comparison.
        Values want = was;
        want.density = 0.37f;
        want.minRadius = 0.2f;
        EXPECT_EQ(valuesOf(brushes.getObj(i)), want) << "mode " << int(m);

        // The set saved and read back holds them.
        TMemoryStream s;
        // The pointers are borrowed from the collection, which keeps the presets; nothing here may
        // delete them.
        std::vector<const CPenMethodObj*> all;
        for (int32_t k = 0; k < brushes.count(); ++k) all.push_back(brushes.getObj(k));
        ASSERT_EQ(writePenMethodCollection(s, all, i), 0);
        // Writing leaves the position at the end of the stream, so it is set back before reading.
        s.SetPosition(0);
        SPenMethodCollection back;
        ASSERT_EQ(readPenMethodCollection(s, back), 0);
        // The count is asserted before back.presets is indexed, since a short reading would put i
        // out of range.
        ASSERT_EQ(int32_t(back.presets.size()), brushes.count());
        EXPECT_EQ(valuesOf(back.presets[size_t(i)].get()), want);
    }
}

TEST_F(BrushEditor, ABrushWithAnImageNibAndAUserIconAppliesUnchanged) {
    for (const TPaintMode m : {pmPencil4, pmAirBrush5}) {
        const int32_t i = indexOf(m);
        TPaintParam start;
        ASSERT_TRUE(start.Read(brushes.getObj(i)));
        ASSERT_TRUE(hasPaintParam(start.FSupportParams, ppShapeImage));
        TChannel nib(30, 12);
        // The values run from 0 to 29 * 8 + 11 = 243, so they fit a byte without wrapping, and a
        // swapped row or column changes the picture.
        for (int32_t y = 0; y < 12; ++y)
            for (int32_t x = 0; x < 30; ++x) *nib.seek(x, y) = uint8_t(x * 8 + y);
        start.SetShapeImage(&nib);
        // 37 percent is no round scale, so a loss between the percentage shown and the stored
        // fraction would alter the bytes compared below.
        start.FShapeImageScale = 0.37f;
        TMTC icon(12, 9);
        icon.PixelFill(0xFF2040C0u);
        start.SetIconImage(&icon);
        ASSERT_TRUE(start.Write(brushes.getObj(i)));
        // Taken before the editor opens, so a change made by merely loading the preset would be
        // caught as well.
        const std::vector<uint8_t> before = bytesOf(*brushes.getObj(i));

        auto e = brushEditor(m);
        ASSERT_TRUE(e->GrpPenNib->EdtScale->isVisibleTo(e->GrpPenNib));
        e->ButtonOKClick();
        EXPECT_EQ(bytesOf(*brushes.getObj(i)), before) << int(m);

        typeNumber(e->GrpPenNib->EdtScale, "200");
        e->ButtonOKClick();
        TPaintParam now;
        ASSERT_TRUE(now.Read(brushes.getObj(i)));
        EXPECT_FLOAT_EQ(now.FShapeImageScale, 2.0f);
        // A new scale must change only the factor. The nib's pixels are kept as they were and are
        // not resampled to the new size.
        EXPECT_EQ(now.FShapeImage, start.FShapeImage) << "the nib image stays";
        EXPECT_TRUE(now.FUserIcon);
    }
}

TEST_F(BrushEditor, ApplyToANibChangesOnlyTheEditedValue) {
    TFormBrushEditor e(source());
    e.SetEditorType(beEditPenNib);
    e.show();
    for (int32_t i = 0; i < std::min(nibs.count(), 3); ++i) {
        e.PenNibList()->SelectItem(i, true);
        const std::vector<uint8_t> before = bytesOf(*nibs.getObj(i));
        e.ButtonOKClick();
        EXPECT_EQ(bytesOf(*nibs.getObj(i)), before) << "nib " << i;
        // The flags were cleared in SetUp, so the first pass shows that Apply marks the collection
        // modified even when the bytes stay the same.
        EXPECT_TRUE(nibs.Modified());
        // Both readings start from the same pmPencil5 defaults. Whatever a nib preset does not
        // carry is therefore equal on both sides, and only the nib's own values can differ.
        TPaintParam was(pmPencil5);
        was.Read(nibs.getObj(i));
        typeNumber(e.GrpPenNib->Aspect.Edt, "40");
        ASSERT_TRUE(e.ButtonOK->isEnabled());
        e.ButtonOKClick();
        TPaintParam now(pmPencil5);
        now.Read(nibs.getObj(i));
        Values want = valuesOf(was);
        // 40 percent of flatness leaves an aspect of 1 - 0.4 = 0.6.
        want.aspect = 0.6f;
        EXPECT_EQ(valuesOf(now), want) << "nib " << i;
    }
}

TEST_F(BrushEditor, ALevelOneBrushKeepsItsToolUntilATypeIsPicked) {
    // No preset reads back as a level-1 brush; the brush in use can be one.
    TFramePenMtdEditor f;
    TPaintParam blur1(pmBlur1);
    ASSERT_TRUE(f.SetPaintParam(&blur1));
    EXPECT_EQ(f.PMCmbType->count(), 8) << "shown with the level-2 types";
    // No row stands for the level-1 tool, so none is selected. Selecting the first row instead
    // would quietly turn the brush into another tool.
    EXPECT_EQ(f.PMCmbType->currentIndex(), -1);
    typeNumber(f.Density.Edt, "40");
    TPaintParam out(pmPencil5);
    // The target starts as a pmPencil5, so the mode read back really comes from the page and is
    // not left over.
    ASSERT_TRUE(f.GetPaintParam(&out));
    EXPECT_EQ(out.FMode, pmBlur1);
    EXPECT_FLOAT_EQ(out.FDensity, 0.4f);
    f.PMCmbType->setCurrentIndex(1);
    // Only this signal, standing for the user's choice, replaces the kept tool; the density edit
    // above did not.
    Q_EMIT f.PMCmbType->activated(1);
    ASSERT_TRUE(f.GetPaintParam(&out));
    EXPECT_EQ(out.FMode, pmEraser3);
}

// ---- the window ----

TEST_F(BrushEditor, TheTabsSwitchThePagesUnderTheMouse) {
    auto e = brushEditor(pmPencil5);
    EXPECT_EQ(e->windowTitle(), QString::fromUtf8("ブラシエディタ"));
    TGraphicTabControl* tab = e->Tab();
    ASSERT_NE(tab, nullptr);
    ASSERT_EQ(tab->TabCount(), 3);
    EXPECT_TRUE(e->StrokePreview()->isVisibleTo(e.get()));
    EXPECT_FALSE(e->PenNibPreview()->isVisibleTo(e.get()));
    QWidget* pages[] = {e->GrpPenMtd, e->GrpPenNib, e->GrpStrokeOpt};
    // The first page comes last, so it too is reached by a click and not just found open.
    for (const int32_t t : {1, 2, 0}) {
        // The click lands 12 pixels inside the tab's left edge and halfway down, so it follows the
        // tab if its position changes.
        QTest::mouseClick(tab, Qt::LeftButton, {}, QPoint(tab->Tab(t).Left + 12, tab->height() / 2));
        EXPECT_EQ(tab->ActiveIndex(), t);
        // Every page is checked after every click, so a page left visible beneath the new one
        // fails as well.
        for (int32_t k = 0; k < 3; ++k) EXPECT_EQ(pages[k]->isVisibleTo(e.get()), k == t) << t << " " << k;
    }
}

TEST_F(BrushEditor, TheListsNewAndEditOperationsOpenTheEditor) {
    const TPresetViewHooks savedHooks = presetViewHooks();
    const TBrushEditorSourceFn savedSource = brushEditorSource();
    installBrushEditorHooks();
    // The function captures this fixture, so the old one has to be put back before the test ends;
    // a later call would otherwise use a destroyed object.
    brushEditorSource() = [this] { return source(); };
    brushes.setCurIndex(indexOf(pmPencil5));
    TPenMethodListView list;
    list.setSupportCommand({lvcSelect});
    list.Attach(&brushes, nullptr);
    // The count before the copy is also the index that the copy gets.
    const int32_t n = brushes.count();
    bool opened = false;
    answerModal<TFormBrushEditor>([&](TFormBrushEditor& f) {
        opened = true;
        EXPECT_EQ(f.EditorType(), beEditPenMtd);
        EXPECT_EQ(f.PenMtdList()->SelectIndex(), n) << "the copy at the end";
        typeNumber(f.GrpPenMtd->Density.Edt, "12");
        // Apply writes the preset and leaves the window open; the second button then closes it.
        // CreateItem reports success afterwards.
        QTest::mouseClick(f.ButtonOK, Qt::LeftButton);
        QTest::mouseClick(f.ButtonCancel, Qt::LeftButton);
    });
    EXPECT_TRUE(list.CreateItem(true));
    EXPECT_TRUE(opened);
    ASSERT_EQ(brushes.count(), n + 1);
    // Compared with what the preset stores for the typed value.
    TPaintParam want;
    ASSERT_TRUE(want.Read(brushes.getObj(indexOf(pmPencil5))));
    want.FDensity = 0.12f;
    CPenMethodObj stored;
    ASSERT_TRUE(want.Write(&stored));
    // Both sides went through Write and Read. Comparing with 0.12 directly would also test how
    // exactly a preset can store that number.
    EXPECT_EQ(valuesOf(brushes.getObj(n)).density, valuesOf(&stored).density);

    TPenNibListView nibList;
    nibList.setSupportCommand({lvcSelect});
    nibList.Attach(&nibs, false);
    opened = false;
    answerModal<TFormBrushEditor>([&](TFormBrushEditor& f) {
        opened = true;
        EXPECT_EQ(f.EditorType(), beEditPenNib);
        EXPECT_EQ(f.PenNibList()->SelectIndex(), 1);
    });
    EXPECT_FALSE(nibList.EditItemValue(1)) << "closed by the window's close box";
    EXPECT_TRUE(opened);

    presetViewHooks() = savedHooks;
    brushEditorSource() = savedSource;
}

TEST_F(BrushEditor, ThePopupPanelsMenusOpenTheEditor) {
    const CAppProfile savedProfile = appProfile();
    const TPresetViewHooks savedHooks = presetViewHooks();
    const TBrushEditorSourceFn savedSource = brushEditorSource();
    installBrushEditorHooks();
    brushEditorSource() = [this] { return source(); };
    struct Case {
        bool nibs;
        bool append;
    };
    for (const Case c : {Case{false, false}, Case{false, true}, Case{true, false}, Case{true, true}}) {
        TPresetPopupForm* f =
            c.nibs ? createPenNibPopup(nullptr, &nibs, nullptr, 0) : createPenMethodPopup(nullptr, &brushes);
        ASSERT_NE(f, nullptr);
        // Counted anew in each round, because the append cases leave their copy in the
        // collections.
        const int32_t before = c.nibs ? nibs.count() : brushes.count();
        f->PresetPopupMenuPopup();
        bool opened = false;
        answerModal<TFormBrushEditor>([&](TFormBrushEditor& e) {
            opened = true;
            EXPECT_EQ(e.EditorType(), c.nibs ? beEditPenNib : beEditPenMtd);
        });
        f->RunMenuItem(c.append ? f->MenuItemAppend : f->MenuItemEdit);
        EXPECT_TRUE(opened) << c.nibs << c.append;
        // The callback only looks and applies nothing. Append still leaves one more preset, so the
        // copy is made before the editor opens and closing it does not take the copy back.
        EXPECT_EQ(c.nibs ? nibs.count() : brushes.count(), before + (c.append ? 1 : 0));
        // Each kind of popup is given back to the destroy function that matches its create
        // function.
        if (c.nibs)
            destroyPenNibPopup(f);
        else
            destroyPenMethodPopup(f);
    }
    presetViewHooks() = savedHooks;
    brushEditorSource() = savedSource;
    appProfile() = savedProfile;
}

TEST_F(BrushEditor, EachModeRemembersItsListType) {
    const CAppProfile saved = appProfile();
    struct Case {
        TBrushEditorType type;
        // Points straight into the global profile, so each round changes the real setting; the
        // copy taken above is restored at the end.
        int32_t* setting;
    };
    for (const Case c : {Case{beEditPenMtd, &appProfile().EdtBrushListType},
                         Case{beEditPenNib, &appProfile().EdtPenNibListType}}) {
        TFormBrushEditor e(source());
        e.SetEditorType(c.type);
        TQsListView* L = e.GetListView();
        ASSERT_NE(L, nullptr);
        const TListViewType first = L->ListType();
        TListViewType other = first;
        for (const TListViewType t : {lvIconS, lvIconM, lvIconL, lvListS, lvListM, lvListL, lvText})
            if (t != first && L->SupportType().contains(t)) other = t;
        // Without a second supported type the test could not tell a remembered type from the
        // list's own.
        ASSERT_NE(other, first);
        *c.setting = 99; // not a list type: the list keeps its own
        answerModal<TFormBrushEditor>([&](TFormBrushEditor& f) {
            EXPECT_EQ(f.GetListView()->ListType(), first);
            f.GetListView()->setListType(other);
            QTest::mouseClick(f.ButtonCancel, Qt::LeftButton);
        });
        EXPECT_EQ(e.ShowModal(), mrOK) << "Close ends the dialog with OK";
        // The type is stored when the dialog closes. The second run below builds on that and must
        // open with it.
        EXPECT_EQ(*c.setting, other);
        answerModal<TFormBrushEditor>(
            [&](TFormBrushEditor& f) { EXPECT_EQ(f.GetListView()->ListType(), other); });
        // This time no button was pressed in the callback, so the dialog ends with the cancel
        // result.
        EXPECT_EQ(e.ShowModal(), mrCancelResult);
    }
    appProfile() = saved;
}

TEST_F(BrushEditor, WithoutASourceTheDialogsRefuse) {
    const TBrushEditorSourceFn saved = brushEditorSource();
    // With no source there are no collections to edit. Both dialogs have to return false without
    // opening a window, as no answer is set up here to close one.
    brushEditorSource() = nullptr;
    EXPECT_FALSE(editPenMethodDialog());
    EXPECT_FALSE(editPenNibDialog());
    brushEditorSource() = saved;
}

} // namespace
