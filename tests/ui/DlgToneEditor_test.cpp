// The tone editor over a small collection: generated tones and image
// patterns, the automatic name, the thumbnail against a naive average, and
// what Apply and a saved set keep, byte for byte.
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "controls/Appearance.h"
#include "controls/GraphicTrackbar.h"
#include "controls/NumEdit.h"
#include "dialogAnswer.h"
#include "dialogs/DlgToneEditor.h"
#include "dialogs/FrameBrushMethod.h"
#include "paint/toneSetFile.h"
#include "panels/QsPop.h"
#include "platform/Stream.h"
#include "support/RecordingUiServices.h"
#include "support/TempDir.h"

namespace {

// Return completes the entry, so the tests can read the value after it has been held to its range:
// 500 typed as a scale reads back as 200.
void typeNumber(TCustomNumEdit* e, const char* text) {
    typeInto(e, text);
    QTest::keyClick(e, Qt::Key_Return);
}

// The collection as the bytes of a saved set, so that one comparison covers all that the format
// stores. The bytes are copied out before the stream goes. EXPECT is used because ASSERT cannot
// stand in a function that returns a value.
std::vector<uint8_t> setBytes(const CToneMngr& m) {
    TMemoryStream s;
    EXPECT_EQ(writeToneCollection(s, m), 0);
    return {s.Memory(), s.Memory() + s.Size()};
}

// A channel with a few distinct values, so that a wrong sample shows.
std::unique_ptr<TChannel> rampChannel(int32_t w, int32_t h) {
    // The factors 7 and 13 differ so that swapped axes show, and the product term breaks the even
    // slope. At x = 3, y = 2 the value is 21 + 26 + 6 = 53.
    auto ch = std::make_unique<TChannel>(w, h);
    for (int32_t y = 0; y < h; ++y)
        for (int32_t x = 0; x < w; ++x) *ch->seek(x, y) = uint8_t((x * 7 + y * 13 + (x * y) % 11) & 255);
    return ch;
}

// The thumbnail worked out again the long way: the shrunk size, then per
// pixel the 16 sample points written out one by one.
std::vector<uint32_t> naiveThumbnail(int32_t W, int32_t H, const TChannel& ch, uint32_t background) {
    // Row by row, W x H pixels. What the picture does not cover keeps the background.
    std::vector<uint32_t> out(size_t(W) * H, background);
    const int64_t w = ch.m_dwWidth, h = ch.m_dwHeight;
    int64_t tw, th;
    // A picture that fits is not enlarged: 20 x 10 stays 20 x 10.
    if (w <= W && h <= H) {
        tw = w;
        th = h;
    } else if (H * w <= W * h) {
        // The two aspect ratios are compared by cross products, without division. 100 x 300 in 148
        // x 104 gives 10400 <= 44400, so the height fills the box and the width becomes 104 x 100
        // / 300 = 34.
        th = H;
        tw = H * w / h;
    } else {
        tw = W;
        // For a wide picture the width fills the box: 300 x 100 becomes 148 x 49.
        th = W * h / w;
    }
    // A sliver of a picture still shows one pixel across.
    tw = tw < 1 ? 1 : tw;
    // 1000 x 3 comes to 148 x 3 / 1000 = 0 rows, which would also divide by zero in the step
    // below.
    th = th < 1 ? 1 : th;
    // Source pixels per thumbnail pixel in 1024ths, rounded down. A width of 300 shrunk to 148
    // gives 2075, a little over two pixels.
    const int64_t sx = w * 1024 / tw, sy = h * 1024 / th;
    for (int64_t ty = 0; ty < th; ++ty)
        for (int64_t tx = 0; tx < tw; ++tx) {
            std::vector<int> samples;
            for (int j = 0; j < 4; ++j)
                for (int i = 0; i < 4; ++i) {
                    // The quarter step is rounded before it is multiplied, and the result must
                    // match to the bit, so the order of these operations matters. At full size the
                    // step is 1024 and the quarters are 256, so all 16 samples fall on the same
                    // source pixel and the average changes nothing.
                    int64_t x = (sx / 4 * i + sx * tx) / 1024, y = (sy / 4 * j + sy * ty) / 1024;
                    x = x >= w ? w - 1 : x;
                    y = y >= h ? h - 1 : y;
                    samples.push_back(ch.getColor(int32_t(x), int32_t(y)));
                }
            int sum = 0;
            for (int v : samples) sum += v;
            // The channel holds coverage, so 255 becomes black and 0 white. Sixteen samples of 255
            // add up to 4080, which divides back to 255, and other averages are rounded down.
            const uint32_t ink = uint32_t(255 - sum / 16);
            // Centred, with odd margins rounded down: a height of 49 in 104 starts at row 27. The
            // same value in all three colours under full alpha gives an opaque grey.
            out[size_t((ty + (H - th) / 2) * W + tx + (W - tw) / 2)] =
                0xFF000000u | ink << 16 | ink << 8 | ink;
        }
    return out;
}

// Row by row like naiveThumbnail, so that the two vectors compare directly.
std::vector<uint32_t> pixelsOf(const TMTC& tc) {
    std::vector<uint32_t> out;
    for (int32_t y = 0; y < tc.m_dwHeight; ++y)
        for (int32_t x = 0; x < tc.m_dwWidth; ++x) out.push_back(tc.pixelAt(x, y)->all);
    return out;
}

// Each test gets a fresh collection. It is a member and so outlives the editors, which work on it
// through a pointer. An editor held by a test body is gone before TearDown frees the appearance
// manager.
struct ToneEditor : ::testing::Test {
    void SetUp() override {
        createAppearanceManager();
        // Two image patterns of 64 x 64, then a generated tone.
        tones.makeDefault();
        SToneAttr a;
        initToneAttr(a);
        a.dpi = 300;
        a.line = 30;
        a.percent = 20;
        a.band = 10;
        a.name = "tone";
        // Here the generator builds the image, so none is passed. Passing false with a channel
        // instead takes a stored image as it is.
        toneIndex = tones.appendTone(a, true, nullptr);
        tones.setModified(false);
    }
    void TearDown() override { freeAppearanceManager(); }

    // ActiveImage reads the active member when it is called, so a test can supply a picture after
    // the editor has opened. The full path lets a test see that a pattern's name drops the folder
    // and the extension.
    TToneEditorSource source() {
        TToneEditorSource s;
        s.ToneMngr = &tones;
        s.ActiveImage = [this](std::string& name) -> const TMTC* {
            name = "/some/folder/drawing.zul";
            return active;
        };
        return s;
    }
    std::unique_ptr<TFormToneEditor> editorOn(int32_t index) {
        // The editor opens on the collection's current item, so this has to come before it is
        // constructed.
        tones.setCurPat(index);
        auto e = std::make_unique<TFormToneEditor>(source());
        e->show();
        return e;
    }
    std::vector<QWidget*> generatorControls(TFormToneEditor& e) {
        return std::vector<QWidget*>{e.StaticType,    e.CmbType,       e.StaticLineWidth, e.EdtLineWidth,
                                     e.UnitLineWidth, e.FTrkLineWidth, e.StaticDegree,    e.EdtDegree,
                                     e.UnitDegree,    e.FTrkDegree,    e.StaticDensity,   e.EdtDensity,
                                     e.UnitDensity,   e.FTrkDensity,   e.StaticBlur,      e.EdtBlur,
                                     e.UnitBlur,      e.FTrkBlur,      e.ChkAutoName};
    }

    ScopedUiServices ui;
    CToneMngr tones;
    int32_t toneIndex = -1;
    // Null stands for no image to take a pattern from. A test that sets it owns the picture and
    // clears the pointer again.
    const TMTC* active = nullptr;
};

TEST_F(ToneEditor, AnImagePatternLocksTheGeneratorAndRemovingItsBitmapMakesATone) {
    auto e = editorOn(0);
    ASSERT_FALSE(e->IsPat8Tone());
    for (QWidget* w : generatorControls(*e)) EXPECT_FALSE(w->isEnabled()) << w->metaObject()->className();
    EXPECT_TRUE(e->BtnShapeRemove->isEnabled());
    EXPECT_FALSE(e->ChkAutoName->isChecked());
    EXPECT_FALSE(e->ButtonOK->isEnabled());

    // Without its bitmap the item can no longer be an image pattern, so the generator takes over.
    // That changes the item, which is why OK becomes available.
    QTest::mouseClick(e->BtnShapeRemove, Qt::LeftButton);
    EXPECT_TRUE(e->IsPat8Tone());
    for (QWidget* w : generatorControls(*e)) EXPECT_TRUE(w->isEnabled());
    EXPECT_FALSE(e->BtnShapeRemove->isEnabled());
    EXPECT_TRUE(e->ChkAutoName->isChecked());
    EXPECT_TRUE(e->ButtonOK->isEnabled());
    // A tone of the generator settings as they stand: the defaults.
    ASSERT_EQ(e->ToneObj()->objType, potTone);
    // The cast relies on the type check just above.
    const SToneAttr& t = static_cast<const CPat8Tone*>(e->ToneObj())->toneAttr;
    EXPECT_EQ(t.pattern, 0);
    // The resolution is derived from the line width: 8 pixels times a ruling of 40 gives 320, and
    // 320 / 40 leads back to the 8px in the name.
    EXPECT_FLOAT_EQ(t.dpi, 8 * 40.0f);
    EXPECT_FLOAT_EQ(t.line, 40);
    EXPECT_FLOAT_EQ(t.percent, 10);
    EXPECT_EQ(t.band, 10);
    EXPECT_EQ(e->EdtName->text(), QString::fromUtf8("円(網) 8px 0° 10, 10%"));
}

TEST_F(ToneEditor, TheAutomaticNameFollowsTheGeneratorUntilANameIsTyped) {
    auto e = editorOn(toneIndex);
    ASSERT_TRUE(e->IsPat8Tone());
    // The stored item carries a name of its own, so the automatic one is switched on here.
    e->ChkAutoName->setChecked(true);
    e->CmbType->setCurrentIndex(0);
    typeNumber(e->EdtLineWidth, "10");
    typeNumber(e->EdtDegree, "45");
    typeNumber(e->EdtDensity, "30");
    typeNumber(e->EdtBlur, "5");
    EXPECT_EQ(e->EdtName->text(), QString::fromUtf8("円(網) 10px 45° 30, 5%"));
    EXPECT_EQ(e->ToneObj()->Fname, "円(網) 10px 45° 30, 5%");
    const SToneAttr& t = static_cast<const CPat8Tone*>(e->ToneObj())->toneAttr;
    EXPECT_FLOAT_EQ(t.dpi / t.line, 10.0f) << "the period is the line width in pixels";
    EXPECT_FLOAT_EQ(t.degree, 45);
    // The blur entry is stored as the band, a whole number.
    EXPECT_EQ(t.band, 5);
    EXPECT_FLOAT_EQ(e->FTrkDegree->GetPosition(), 0.5f) << "the slider follows its edit";

    // Typing a name unticks the box, and from then on changes to the generator leave the name
    // alone.
    typeInto(e->EdtName, "my tone");
    EXPECT_FALSE(e->ChkAutoName->isChecked());
    EXPECT_EQ(e->ToneObj()->Fname, "my tone");
    typeNumber(e->EdtDensity, "40");
    EXPECT_EQ(e->EdtName->text(), QString("my tone")) << "a typed name stays";
}

TEST_F(ToneEditor, TheScaleIsHeldToTheZoomsThePatternAllows) {
    // 64 x 64 image pattern: its own minimum (1000 div 64) lies below 100;
    // a 300 / 30 tone cell of 10 pixels allows 35 .. 1275, held to 200.
    for (const int32_t index : {0, toneIndex}) {
        auto e = editorOn(index);
        const sRange r = tones.getPattern(index)->getZoomRange();
        ASSERT_LT(r.min, 100);
        EXPECT_FLOAT_EQ(e->NumScale.ValueMin(), float(r.min)) << index;
        EXPECT_FLOAT_EQ(e->NumScale.ValueMax(), 200.0f) << index;
        // Too large and too small values are held to the range instead of being refused, and the
        // item's zoom receives the held value: 200 at the top, and at the bottom 15 for the image
        // pattern (1000 div 64) or 35 for the tone.
        typeNumber(e->EdtScale, "500");
        EXPECT_FLOAT_EQ(e->NumScale.Value(), 200.0f);
        EXPECT_EQ(e->ToneObj()->zoom, 200);
        typeNumber(e->EdtScale, "1");
        EXPECT_EQ(e->ToneObj()->zoom, r.min);
    }
}

TEST_F(ToneEditor, ARecordWithoutARulingShowsTheDefaultLineWidth) {
    SToneAttr a;
    initToneAttr(a);
    a.dpi = 300;
    // The line width is dpi / line, which has no value for a ruling of 0, so the editor shows its
    // default of 8. The density is still read from the record.
    a.line = 0;
    a.percent = 25;
    // Read as from a file: the stored image, no generator build.
    const auto stored = rampChannel(TONE_IMAGE_SIZE, TONE_IMAGE_SIZE);
    const int32_t i = tones.appendTone(a, false, stored.get());
    ASSERT_GE(i, 0);
    auto e = editorOn(i);
    EXPECT_FLOAT_EQ(e->NumLineWidth.Value(), 8.0f);
    EXPECT_EQ(e->EdtLineWidth->text(), QString("8"));
    EXPECT_FLOAT_EQ(e->NumDensity.Value(), 25.0f);
}

TEST(ToneThumbnail, EqualsANaiveSixteenSampleAverage) {
    struct Case {
        int32_t w, h;
    };
    const uint32_t grey = 0xFF808080u;
    // In order: smaller than the box, an exact fit, wide, tall, barely too large, and a sliver.
    // 151 x 107 shrinks to 146 x 104, where a different rounding would show at once.
    for (const Case c :
         {Case{20, 10}, Case{148, 104}, Case{300, 100}, Case{100, 300}, Case{151, 107}, Case{1000, 3}}) {
        const auto ch = rampChannel(c.w, c.h);
        TMTC thumb(148, 104);
        // The thumbnail is drawn onto what is already there, so the grey must survive around the
        // picture.
        thumb.PixelFill(grey);
        drawPatternThumbnail(thumb, *ch);
        EXPECT_EQ(pixelsOf(thumb), naiveThumbnail(148, 104, *ch, grey)) << c.w << " x " << c.h;
    }
}

TEST_F(ToneEditor, TheDialogShowsTheThumbnailOfTheSelectedImagePattern) {
    auto e = editorOn(1);
    ASSERT_NE(tones.getPattern(1)->image(), nullptr);
    const TChannel& ch = *tones.getPattern(1)->image();
    // The corner serves as the background colour, which holds as long as the centred picture does
    // not reach it.
    const uint32_t grey = e->WorkTC().pixelAt(0, 0)->all;
    EXPECT_EQ(pixelsOf(e->WorkTC()), naiveThumbnail(e->WorkTC().m_dwWidth, e->WorkTC().m_dwHeight, ch, grey));
}

TEST_F(ToneEditor, ApplyReplacesTheItemInPlaceWithANewIdWhateverTheCount) {
    struct Case {
        bool single;
    };
    for (const Case c : {Case{false}, Case{true}}) {
        CToneMngr m;
        SToneAttr a;
        initToneAttr(a);
        a.dpi = 240;
        a.line = 30;
        a.percent = 20;
        // Alone, or between image patterns.
        if (!c.single) m.makeDefault();
        const int32_t index = m.appendTone(a, true, nullptr);
        if (!c.single) m.appendPattern(16, 16, 8, 2);
        const int32_t count = m.count();
        m.setCurPat(index);
        // The id is kept as a number because Apply puts another object in the item's place, and
        // the old one must not be read after that.
        const int32_t oldId = m.getPattern(index)->Fid;
        // The pointer itself is compared after Apply: the same object at the same index shows that
        // the following item was neither moved nor rebuilt.
        const CPatObj* neighbour = c.single ? nullptr : m.getPattern(index + 1);
        TToneEditorSource s;
        s.ToneMngr = &m;
        TFormToneEditor e(s);
        e.show();
        typeNumber(e.EdtDensity, "55");
        ASSERT_TRUE(e.ButtonOK->isEnabled());
        QTest::mouseClick(e.ButtonOK, Qt::LeftButton);
        EXPECT_EQ(m.count(), count) << c.single;
        EXPECT_EQ(m.curIndex(), index);
        const auto* t = dynamic_cast<const CPat8Tone*>(m.getPattern(index));
        ASSERT_NE(t, nullptr);
        EXPECT_FLOAT_EQ(t->toneAttr.percent, 55);
        EXPECT_NE(t->Fid, oldId);
        // The editor goes on working on its own object, so later edits do not reach the collection
        // until the next Apply.
        EXPECT_NE(t->Fid, e.ToneObj()->Fid) << "the item holds a copy";
        if (neighbour) {
            EXPECT_EQ(m.getPattern(index + 1), neighbour);
        }
        EXPECT_TRUE(m.Modified());
        // The button applies and is disabled until something changes again.
        EXPECT_FALSE(e.ButtonOK->isEnabled());
    }
}

TEST_F(ToneEditor, AnAppliedToneAndPatternComeBackFromTheSavedSetExactly) {
    TempDir dir;
    {
        auto e = editorOn(toneIndex);
        e->CmbType->setCurrentIndex(3);
        typeNumber(e->EdtLineWidth, "12.5");
        typeNumber(e->EdtDegree, "30");
        typeNumber(e->EdtLeft, "3");
        e->ChkInvert->setChecked(true);
        // Applied before another item is selected, so that the tone's edits are in the collection
        // by then.
        QTest::mouseClick(e->ButtonOK, Qt::LeftButton);
        // An image from the document becomes the first item.
        TMTC picture(40, 30);
        for (int32_t y = 0; y < 30; ++y)
            for (int32_t x = 0; x < 40; ++x) picture.pixelAt(x, y)->all = 0xFF000000u | uint32_t(x * 6) << 8;
        // The picture is a local declared after the editor and is destroyed first, so the pointer
        // is cleared before the block ends.
        active = &picture;
        e->ToneList()->SelectItem(0, true);
        // No image was active when the editor opened, and a click on a disabled button does
        // nothing, so the button is enabled by hand.
        e->BtnShapeCreate->setEnabled(true);
        QTest::mouseClick(e->BtnShapeCreate, Qt::LeftButton);
        EXPECT_EQ(e->EdtName->text(), QString("drawing"));
        typeNumber(e->EdtScale, "150");
        QTest::mouseClick(e->ButtonOK, Qt::LeftButton);
        active = nullptr;
    }
    const CPat8* pattern = static_cast<const CPat8*>(tones.getPattern(0));
    ASSERT_EQ(pattern->objType, potStd);
    EXPECT_EQ(pattern->size, (sSize{40, 30}));
    EXPECT_EQ(pattern->zoom, 150);
    const auto* tone = static_cast<const CPat8Tone*>(tones.getPattern(toneIndex));
    ASSERT_EQ(tone->objType, potTone);
    EXPECT_EQ(tone->toneAttr.pattern, 3);
    // 12.5 pixels times a ruling of 40 is 500. The ruling of 30 from the fixture is not kept, but
    // the line width comes out exactly.
    EXPECT_FLOAT_EQ(tone->toneAttr.dpi, 500);
    EXPECT_EQ(tone->ofs.x, 3);
    EXPECT_TRUE(tone->Fnega);

    const std::string path = dir.file("set.qts");
    ASSERT_EQ(saveToneCollection(path, tones), 0);
    CToneMngr back;
    ASSERT_EQ(loadToneCollection(path, back, false), 0);
    // Both collections are written out again, so a stored field that was lost or altered on
    // loading shows as a difference. The next check ties the file on disk to the same bytes.
    EXPECT_EQ(setBytes(back), setBytes(tones));
    EXPECT_EQ(readFileBytes(path), setBytes(tones));
}

TEST_F(ToneEditor, AnUnreadableImageFileWarnsAndKeepsTheTone) {
    auto e = editorOn(toneIndex);
    TBrushImageDialogHook saved = brushImageDialogHook();
    // Stands in for the file dialog: returning true with a path acts like a user who has picked
    // that file.
    brushImageDialogHook() = [](std::string& path) {
        path = "/nonexistent/picture.png";
        return true;
    };
    QTest::mouseClick(e->BtnShapeLoad, Qt::LeftButton);
    // Restored before the first ASSERT, which leaves the test when it fails and would otherwise
    // pass the replaced hook on to later tests.
    brushImageDialogHook() = saved;
    ASSERT_EQ(ui.ui.warnings.size(), 1u);
    EXPECT_NE(ui.ui.warnings[0].find("/nonexistent/picture.png"), std::string::npos);
    EXPECT_TRUE(e->IsPat8Tone());
    // The failed load changed nothing, so there is nothing to apply.
    EXPECT_FALSE(e->ButtonOK->isEnabled());
}

TEST_F(ToneEditor, TheListsNewAndEditOperationsOpenTheEditor) {
    // The hooks and the source are shared by the whole program, so both are saved here and put
    // back at the end.
    const TPresetViewHooks savedHooks = presetViewHooks();
    const TToneEditorSourceFn savedSource = toneEditorSource();
    installToneEditorHooks();
    toneEditorSource() = [this] { return source(); };
    TToneListView view;
    view.setSupportCommand({lvcSelect});
    view.Attach(&tones);
    view.SelectItem(toneIndex, true);
    const int32_t count = tones.count();
    // Counts the dialogs that really opened. The checks inside the answers would be skipped
    // without notice if no dialog appeared.
    int opened = 0;
    answerModal<TFormToneEditor>([&](TFormToneEditor& f) {
        ++opened;
        // The copy is appended, so its index equals the count from before: with three items it is
        // 3.
        EXPECT_EQ(f.ToneList()->SelectIndex(), count) << "the editor opens on the copy";
    });
    EXPECT_TRUE(view.CreateItem(true));
    EXPECT_EQ(tones.count(), count + 1);
    answerModal<TFormToneEditor>([&](TFormToneEditor& f) {
        ++opened;
        EXPECT_EQ(f.ToneList()->SelectIndex(), 1);
    });
    // Editing opens on the index given, not on the item selected in the view, and adds nothing to
    // the collection.
    view.EditItemValue(1);
    EXPECT_EQ(opened, 2);
    view.Detach();
    presetViewHooks() = savedHooks;
    toneEditorSource() = savedSource;
}

} // namespace
