// The gradient editor over a small collection: the stop controls as the
// selection moves, joined pairs, the split menu, the shared attribute, and
// what Apply and a saved set keep, byte for byte.
#include <QCheckBox>
#include <QComboBox>
#include <QImage>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <vector>

#include "controls/Appearance.h"
#include "controls/ColorCells.h"
#include "controls/ColorPickerDlg.h"
#include "controls/GradientEdit.h"
#include "controls/GraphicTrackbar.h"
#include "controls/NumEdit.h"
#include "controls/TabControl.h"
#include "dialogAnswer.h"
#include "dialogs/DlgGradEditor.h"
#include "dialogs/DlgValue.h"
#include "paint/gradSetFile.h"
#include "panels/QsPop.h"
#include "platform/Stream.h"
#include "support/RecordingUiServices.h"
#include "support/TempDir.h"

namespace {

// Red sits in the lowest byte and blue in the third, so these name the same colours as the rgb(1,
// 0, 0) and rgb(0, 0, 1) that source() hands to the editor.
constexpr uint32_t kRed = 0x0000FFu, kBlue = 0xFF0000u;

// Return follows the text to commit the number, because the callers read the gradient's stops or
// attribute straight afterwards.
void typeNumber(TCustomNumEdit* e, const char* text) {
    typeInto(e, text);
    QTest::keyClick(e, Qt::Key_Return);
}

// Writes the colour group and the attribute through the gradient block writer, so two gradients
// compare equal exactly when their written forms do. A failed write is reported, but the bytes
// written so far are still returned.
std::vector<uint8_t> bytesOf(const CGradObj& g) {
    TMemoryStream s;
    EXPECT_EQ(writeGradientBlock(s, g.crsg, g.attr), 0);
    // The braces build a vector that copies the bytes, which must happen before the local stream
    // is destroyed on return.
    return {s.Memory(), s.Memory() + s.Size()};
}

// A gradient whose stops lie at the given inner positions, the stop at
// joinAt (when not -1) joined with the one after it.
std::unique_ptr<CGradObj> gradientWith(std::vector<float> inner, int32_t joinAt = -1) {
    // A new stop list already holds its two end stops, so n inner positions give n + 2 stops:
    // {0.5} gives three, at 0, 0.5 and 1.
    TGradientStops stops;
    for (float p : inner) stops.AddStop(false, p);
    if (joinAt >= 0) {
        // The index counts the start stop as 0, so 1 means the first inner stop.
        EXPECT_TRUE(stops.UnionRight(joinAt));
    }
    auto g = std::make_unique<CGradObj>();
    g->crsg.setName("test");
    // The stops are written into the group after it was named, and the name has to survive: a
    // later test reads "test" back from the name edit.
    EXPECT_TRUE(stops.GetColorSlotGroup(g->crsg));
    return g;
}

// Components run from 0 to 1; the other fields of the value keep their defaults.
TColorPickerValue rgb(float r, float g, float b) {
    TColorPickerValue v;
    v.rgb = {r, g, b};
    return v;
}

// The editor's face clicked at stop i's marker.
void clickStop(TGradientEdit* g, int32_t i) {
    // The marker's place is asked for at each click, so the helper still hits the right stop after
    // one has been moved or inserted.
    QTest::mouseClick(g, Qt::LeftButton, {}, QPoint(g->MarkerX(i) + 7, g->height() / 2));
}

// Holds the collection the editors work on. The editors are locals of the test bodies, so they are
// gone before TearDown frees the appearance manager and before the collection itself is destroyed.
struct GradEditor : ::testing::Test {
    void SetUp() override {
        createAppearanceManager();
        SGradAttr shared;
        initGradAttr(shared);
        grads = std::make_unique<CGradMngr>(false, shared);
        grads->makeDefault();
        // The drawing colours the editor is given, in the stops' red-first order.
        grads->setColors(kRed, kBlue);
        // Clears the flag after the set-up changes, so that a later Modified() speaks for the
        // editor's work alone.
        grads->setModified(false);
    }
    void TearDown() override { freeAppearanceManager(); }

    // The source carries a bare pointer to the fixture's collection, which therefore has to
    // outlive each editor made from it.
    TGradEditorSource source() {
        TGradEditorSource s;
        s.GradMngr = grads.get();
        s.Foreground = rgb(1, 0, 0);
        s.Background = rgb(0, 0, 1);
        return s;
    }
    // An editor on a new gradient appended to the collection.
    std::unique_ptr<TFormGradEditor> editorOn(std::unique_ptr<CGradObj> g) {
        // Ownership of the gradient moves into the collection; the index is the way to reach it
        // from here on.
        const int32_t i = grads->appendGrad(std::move(g));
        EXPECT_GE(i, 0);
        // Made current before the editor is constructed, since the editor opens on the current
        // gradient.
        grads->setCurGrad(i);
        grads->setModified(false);
        auto e = std::make_unique<TFormGradEditor>(source());
        // Shown before it is returned, because the tests click at pixel positions and ask whether
        // the popup menu is visible.
        e->show();
        return e;
    }

    // Declared ahead of the collection, so it is constructed first and destroyed last.
    ScopedUiServices ui;
    std::unique_ptr<CGradMngr> grads;
};

// Walks the three stops at 0, 0.5 and 1. Only the middle one may move, while opacity and colour
// must stay editable on all three.
TEST_F(GradEditor, TheEndStopsFixTheirPositionButKeepOpacityAndColour) {
    auto e = editorOn(gradientWith({0.5f}));
    TGradientEdit* g = e->FGradEdit;
    ASSERT_EQ(g->Count(), 3);
    struct Case {
        int32_t stop;
        bool movable;
    };
    for (const Case c : {Case{0, false}, Case{1, true}, Case{2, false}}) {
        clickStop(g, c.stop);
        ASSERT_EQ(g->SelectIndex(), c.stop);
        EXPECT_EQ(e->EdtPosition->isEnabled(), c.movable) << c.stop;
        EXPECT_EQ(e->BtnCenter->isEnabled(), c.movable) << c.stop;
        EXPECT_TRUE(e->EdtLOpaque->isEnabled()) << c.stop;
        EXPECT_TRUE(e->FColorCellL->isEnabled()) << c.stop;
        // The right-hand controls belong to the second stop of a joined pair, so a single selected
        // stop leaves them disabled.
        EXPECT_FALSE(e->RadRFixed->isEnabled()) << "no pair selected";
        // The edit works in percent and the stop in fractions: 40 becomes 0.4, and the slider must
        // follow to the same 0.4.
        typeNumber(e->EdtLOpaque, "40");
        float op = 0;
        g->GetOpaque(op, c.stop);
        EXPECT_NEAR(op, 0.4f, 1e-6f) << c.stop;
        EXPECT_FLOAT_EQ(e->FTrkLOpaque->GetPosition(), 0.4f);
    }
    // The loop ended on the last stop, whose position is fixed, so the middle one is selected
    // again before a position is typed.
    clickStop(g, 1);
    typeNumber(e->EdtPosition, "30");
    float pos = 0;
    g->GetPosition(pos, 1);
    EXPECT_NEAR(pos, 0.3f, 1e-6f);
}

TEST_F(GradEditor, TheOpacitySliderDrivesTheStopAndItsEdit) {
    auto e = editorOn(gradientWith({0.5f}));
    clickStop(e->FGradEdit, 1);
    TGraphicTrackbar* t = e->FTrkLOpaque;
    const QPoint at(t->width() / 4, t->height() / 2);
    QTest::mouseClick(t, Qt::LeftButton, {}, at);
    const float p = t->GetPosition();
    // The expected value comes from the trackbar's own point mapping for its actual size, so the
    // test does not depend on how wide the layout makes it.
    EXPECT_FLOAT_EQ(p, std::clamp(trackbarPointToPosition(gtHorizontal, gtTop, t->width(), t->height(),
                                                          at.x(), at.y(), 0),
                                  0.0f, 1.0f));
    // A result clamped to either end could agree with the expectation by accident, so the click
    // has to land strictly inside the range.
    ASSERT_GT(p, 0.0f);
    ASSERT_LT(p, 1.0f);
    EXPECT_FLOAT_EQ(e->FGradEdit->Stop(1).FOpaque, p);
    EXPECT_FLOAT_EQ(e->NumLOpaque.Value(), p * 100);
    EXPECT_TRUE(e->ButtonOK->isEnabled());
}

// Reads pixels from the outside in: column 0 is the grey outer ring, column 1 the button-face
// ring, and the drawing colour fills everything from pixel 2 to w - 3.
TEST_F(GradEditor, TheColourSwatchesShowTheDrawingColoursInsideTwoRings) {
    auto e = editorOn(gradientWith({0.5f}));
    struct Case {
        TColorBox* box;
        QColor colour;
    };
    for (const Case c : {Case{e->BoxFore1, QColor(255, 0, 0)}, Case{e->BoxBack2, QColor(0, 0, 255)}}) {
        const QImage img = c.box->grab().toImage();
        const int32_t w = img.width(), h = img.height();
        // Two rings on both sides take four pixels, so a width of six is the least that leaves the
        // first and last colour samples in separate columns.
        ASSERT_GE(w, 6);
        EXPECT_EQ(img.pixelColor(0, h / 2), QColor(clGrayText32.R, clGrayText32.G, clGrayText32.B));
        EXPECT_EQ(img.pixelColor(1, h / 2), QColor(clBtnFace32.R, clBtnFace32.G, clBtnFace32.B));
        // Near the top right corner, to show that the inner ring runs round the box and is not
        // just a stripe on the left.
        EXPECT_EQ(img.pixelColor(w - 2, 1), QColor(clBtnFace32.R, clBtnFace32.G, clBtnFace32.B));
        for (const QPoint q : {QPoint(2, 2), QPoint(w / 2, h / 2), QPoint(w - 3, h - 3)})
            EXPECT_EQ(img.pixelColor(q), c.colour) << q.x() << "," << q.y();
    }
}

// Follows one pair through its life: join stops 1 and 2, edit the right one through the second
// group of controls, then separate them. The left stop is compared with a saved copy after the
// edits.
TEST_F(GradEditor, AJoinedPairShowsItsRightStopUnderTheJoinGroup) {
    auto e = editorOn(gradientWith({0.25f, 0.75f}));
    TGradientEdit* g = e->FGradEdit;
    clickStop(g, 2);
    // The right-hand stop starts with the background colour.
    e->RadLBack->click();
    ASSERT_EQ(g->Stop(2).FType, gepBackground);
    clickStop(g, 1);
    ASSERT_TRUE(e->BtnUnionR->isEnabled());
    QTest::mouseClick(e->BtnUnionR, Qt::LeftButton);
    ASSERT_EQ(g->GetUnion(1), geuRight);
    // Joining leaves the left stop selected, which is why the left group goes on describing stop 1
    // and the right group stop 2.
    ASSERT_EQ(g->SelectIndex(), 1);
    EXPECT_TRUE(e->RadRFixed->isEnabled());
    EXPECT_TRUE(e->BtnDisunion->isEnabled());
    EXPECT_TRUE(e->DropColor->isEnabled());
    EXPECT_TRUE(e->RadLFixed->isChecked()) << "the left stop";
    EXPECT_TRUE(e->RadRBack->isChecked()) << "the right stop";
    // The right stop still takes the background colour, so its own colour cell is closed until
    // RadRFixed makes it a custom one.
    EXPECT_FALSE(e->FColorCellR->isEnabled());

    // A copy, not a reference, so it keeps the values from before the right stop is edited.
    const TGradientEditPos left = g->Stop(1);
    e->RadRFixed->click();
    EXPECT_TRUE(e->FColorCellR->isEnabled());
    EXPECT_EQ(g->Stop(2).FType, gepCustom);
    // A colour picked in the right cell reaches the right stop alone.
    answerModal<TColorPickerForm>([](TColorPickerForm& f) {
        f.SetColor(rgb(0, 1, 0));
        clickOK(f.ButtonOK);
    });
    // The picker is modal and runs inside this click, so its answer had to be registered
    // beforehand.
    QTest::mouseClick(e->FColorCellR, Qt::LeftButton, {}, QPoint(10, 10));
    EXPECT_FLOAT_EQ(g->Stop(2).FColor.rgb.g, 1.0f);
    EXPECT_EQ(g->Stop(1).FType, left.FType);
    EXPECT_FLOAT_EQ(g->Stop(1).FColor.rgb.g, left.FColor.rgb.g);
    EXPECT_FLOAT_EQ(g->Stop(1).FOpaque, left.FOpaque);
    typeNumber(e->EdtROpaque, "25");
    EXPECT_NEAR(g->Stop(2).FOpaque, 0.25f, 1e-6f);
    EXPECT_FLOAT_EQ(g->Stop(1).FOpaque, left.FOpaque);

    // Separating the pair selects its former right stop.
    QTest::mouseClick(e->BtnDisunion, Qt::LeftButton);
    // With the pair gone, stop 2 is an ordinary single selection and the right-hand group closes
    // again.
    EXPECT_EQ(g->GetUnion(1), geuNone);
    EXPECT_EQ(g->SelectIndex(), 2);
    EXPECT_FALSE(e->RadRFixed->isEnabled());
}

TEST_F(GradEditor, SplittingASegmentSpacesTheNewStopsEvenly) {
    auto e = editorOn(gradientWith({0.5f, 0.6f}));
    TGradientEdit* g = e->FGradEdit;
    clickStop(g, 1);
    typeNumber(e->EdtPosition, "20");
    clickStop(g, 2);
    typeNumber(e->EdtPosition, "80");
    clickStop(g, 1);
    // The action is executed directly here without opening the menu, so its enabled state has to
    // be refreshed by hand.
    e->UpdateSplitActions();
    ASSERT_TRUE(e->ActSplits[3]->isEnabled());
    e->ActSplitExecute(e->ActSplits[3]);
    // Splitting one segment into three adds two stops: 4 + 2 = 6. Between 0.2 and 0.8 the step is
    // 0.6 / 3 = 0.2, which puts the new ones at 0.4 and 0.6.
    ASSERT_EQ(g->Count(), 6);
    const float want[] = {0, 0.2f, 0.4f, 0.6f, 0.8f, 1};
    for (int32_t i = 0; i < 6; ++i) EXPECT_NEAR(g->Stop(i).FPosition, want[i], 1e-5f) << i;
    EXPECT_TRUE(e->ButtonOK->isEnabled());
    // The working gradient holds the six stops.
    std::unique_ptr<CColorSlotGroup> packed(e->GradList()->AliasRef()->crsg.makePacked());
    // makePacked hands over a new object that the unique_ptr then owns; it is checked before the
    // count is read through it.
    ASSERT_NE(packed, nullptr);
    EXPECT_EQ(packed->enbNum, 6);

    // Any button drops the menu, its entries made ready as it shows.
    clickStop(g, 5);
    QTest::mousePress(e->BtnSplit, Qt::RightButton);
    EXPECT_TRUE(e->PopSplit->isVisible());
    e->PopSplit->close();
    // Stop 5 is the last of six and has no segment to its right, so neither the fixed entries nor
    // the custom one can apply.
    for (int n = 2; n <= 10; ++n) EXPECT_FALSE(e->ActSplits[n]->isEnabled()) << "last stop, " << n;
    EXPECT_FALSE(e->ActSplit->isEnabled());
}

TEST_F(GradEditor, TheSplitEntriesRespectTheCapacity) {
    std::vector<float> inner;
    // Positions run from 1/250 to 248/250, distinct and strictly between the ends; with the two
    // end stops that makes 250.
    for (int32_t i = 0; i < 248; ++i) inner.push_back(float(i + 1) / 250.0f);
    auto e = editorOn(gradientWith(inner));
    TGradientEdit* g = e->FGradEdit;
    ASSERT_EQ(g->Count(), 250);
    // Selected by index, so the test does not rest on hitting one marker among 250.
    g->setSelectIndex(0);
    e->UpdateSplitActions();
    // The limit compares the present count plus n with 256: from 250, entries 2 to 6 are enabled
    // and 7 to 10 are not.
    for (int n = 2; n <= 10; ++n) EXPECT_EQ(e->ActSplits[n]->isEnabled(), 250 + n <= 256) << n;
    EXPECT_TRUE(e->ActSplit->isEnabled());
}

TEST_F(GradEditor, TheCustomSplitOffersTheRemainingCapacityUpToSixteen) {
    struct Case {
        int32_t inner, offered;
    };
    // One inner stop gives 3 stops with 253 places left, capped at 16. With 243 there are 245
    // stops, and 256 - 245 = 11 is below the cap.
    for (const Case c : {Case{1, 16}, Case{243, 11}}) {
        std::vector<float> inner;
        for (int32_t i = 0; i < c.inner; ++i) inner.push_back(float(i + 1) / float(c.inner + 2));
        auto e = editorOn(gradientWith(inner));
        TGradientEdit* g = e->FGradEdit;
        g->setSelectIndex(0);
        const int32_t before = g->Count();
        answerModal<TFormSplit>([&](TFormSplit& f) {
            EXPECT_FLOAT_EQ(f.NumValue.ValueMax(), float(c.offered)) << c.inner;
            f.NumValue.setValue(4);
            clickOK(f.ButtonOK);
        });
        e->ActSplitExecute(e->ActSplit);
        // Four parts need three new stops, so the counts go from 3 to 6 and from 245 to 248.
        EXPECT_EQ(g->Count(), before + 3);
        // Cancel splits nothing.
        answerModal<TFormSplit>([](TFormSplit&) {});
        e->ActSplitExecute(e->ActSplit);
        EXPECT_EQ(g->Count(), before + 3);
    }
}

// Red, green and blue on stops 0, 1 and 2 make each result traceable. Exchanging with the right
// turns stop 1 blue and stop 2 green; copying from the left then turns stop 1 red.
TEST_F(GradEditor, ColourCopyAndExchangeReadTheStopsBesideTheSelection) {
    auto e = editorOn(gradientWith({0.5f}));
    TGradientEdit* g = e->FGradEdit;
    g->SetColor(rgb(1, 0, 0), 0);
    g->SetColor(rgb(0, 1, 0), 1);
    g->SetColor(rgb(0, 0, 1), 2);
    clickStop(g, 1);
    e->UpdateColorActions();
    ASSERT_TRUE(e->ActExchangeR1->isEnabled());
    e->ActExchangeExecute(e->ActExchangeR1);
    EXPECT_FLOAT_EQ(g->Stop(1).FColor.rgb.b, 1.0f);
    EXPECT_FLOAT_EQ(g->Stop(2).FColor.rgb.g, 1.0f);
    e->ActCopyExecute(e->ActCopyL1);
    EXPECT_FLOAT_EQ(g->Stop(1).FColor.rgb.r, 1.0f);
    clickStop(g, 0);
    e->UpdateColorActions();
    // Stop 0 has no neighbour on its left, so only the copy from the right remains possible.
    EXPECT_FALSE(e->ActCopyL1->isEnabled());
    EXPECT_TRUE(e->ActCopyR1->isEnabled());
}

TEST_F(GradEditor, ARepeatCountWithDecimalsIsRoundedHalfUp) {
    auto e = editorOn(gradientWith({0.5f}));
    // Own settings come first; without them the repeat count would go to the shared attribute
    // instead of this gradient.
    e->ChkUnique->setChecked(true);
    typeNumber(e->EdtRepeat, "2.5");
    // The value 2.5 tells the rounding rules apart: rounding half to even would give 2. The
    // controls and the working gradient must agree on 3.
    EXPECT_EQ(e->GetAttrFromControls().gradRepCnt, 3);
    EXPECT_EQ(e->GradList()->AliasRef()->attr.gradRepCnt, 3);
}

// While ChkUnique is off, the type and the map go straight to the collection and leave ButtonOK
// disabled. Once it is on, the same controls edit the working gradient alone and need Apply.
TEST_F(GradEditor, TheSharedAttributeChangesAtOnceWithoutApply) {
    auto e = editorOn(gradientWith({0.5f}));
    ASSERT_FALSE(e->ChkUnique->isChecked());
    ASSERT_FALSE(e->ButtonOK->isEnabled());
    const int32_t other = 0;
    e->CmbType->setCurrentIndex(2);
    EXPECT_EQ(grads->CommonAttr().gradType, gtGrade);
    EXPECT_EQ(grads->getGrad(other)->attr.gradType, gtGrade) << "every gradient without its own";
    EXPECT_FALSE(e->ButtonOK->isEnabled());
    e->ChkAround->setChecked(true);
    EXPECT_EQ(grads->CommonAttr().gradMap, gmReturn);
    EXPECT_FALSE(e->ButtonOK->isEnabled());

    e->ChkUnique->setChecked(true);
    // Giving the gradient its own settings is a change to the gradient itself, so there is now
    // something to apply.
    EXPECT_TRUE(e->ButtonOK->isEnabled());
    e->CmbType->setCurrentIndex(1);
    EXPECT_EQ(grads->CommonAttr().gradType, gtGrade) << "own settings leave the shared one";
    EXPECT_EQ(e->GradList()->AliasRef()->attr.gradType, gtRot);
    EXPECT_EQ(e->GradList()->AliasRef()->attr.enbAttr, 1);
}

TEST_F(GradEditor, AnAppliedGradientComesBackFromTheSavedSetExactly) {
    TempDir dir;
    auto e = editorOn(gradientWith({0.5f}));
    const int32_t index = grads->curIndex();
    TGradientEdit* g = e->FGradEdit;
    // A stop added by a click between the markers, coloured and made opaque in part.
    const int32_t x = (g->MarkerX(0) + g->MarkerX(1)) / 2 + 7;
    QTest::mouseClick(g, Qt::LeftButton, {}, QPoint(x, g->height() / 2));
    ASSERT_EQ(g->Count(), 4);
    // The new stop takes index 1 and is selected, which pushes the former middle stop to index 2;
    // it is clicked under that number below.
    ASSERT_EQ(g->SelectIndex(), 1);
    answerModal<TColorPickerForm>([](TColorPickerForm& f) {
        f.SetColor(rgb(0.2f, 0.4f, 0.6f));
        clickOK(f.ButtonOK);
    });
    QTest::mouseClick(e->FColorCellL, Qt::LeftButton, {}, QPoint(10, 10));
    typeNumber(e->EdtLOpaque, "60");
    clickStop(g, 2);
    e->RadLFore->click();
    e->ChkUnique->setChecked(true);
    e->CmbType->setCurrentIndex(1);
    typeNumber(e->EdtRepeat, "4");
    typeInto(e->EdtName, "edited");
    ASSERT_TRUE(e->ButtonOK->isEnabled());
    // Taken before Apply, so the stored item can be compared with what the editor held at the
    // moment the button was pressed.
    const std::vector<uint8_t> working = bytesOf(*e->GradList()->AliasRef());
    QTest::mouseClick(e->ButtonOK, Qt::LeftButton);
    EXPECT_FALSE(e->ButtonOK->isEnabled());
    EXPECT_TRUE(grads->Modified());
    // Looked up after Apply, so the checks read what the collection holds now.
    const CGradObj& item = *grads->getGrad(index);
    EXPECT_EQ(item.crsg.getName(), "edited");
    EXPECT_EQ(item.attr.gradType, gtRot);
    EXPECT_EQ(item.attr.gradRepCnt, 4);
    EXPECT_EQ(bytesOf(item), working);

    const std::string path = dir.file("set.qgs");
    ASSERT_EQ(saveGradientSetFile(path, *grads), 0);
    SGradAttr shared;
    initGradAttr(shared);
    CGradMngr back(false, shared);
    // Loading gets the same drawing colours that SetUp gave the first collection, so the two
    // differ only in one having gone through the file.
    ASSERT_EQ(loadGradientSetFile(path, back, false, kRed, kBlue), 0);
    // The loop uses one index for both collections, so a differing count must end the test here.
    ASSERT_EQ(back.count(), grads->count());
    for (int32_t i = 0; i < back.count(); ++i)
        EXPECT_EQ(bytesOf(*back.getGrad(i)), bytesOf(*grads->getGrad(i))) << i;
}

TEST_F(GradEditor, AnotherItemDropsUnappliedEdits) {
    auto e = editorOn(gradientWith({0.5f}));
    const int32_t index = grads->curIndex();
    const std::vector<uint8_t> before = bytesOf(*grads->getGrad(index));
    QTest::mouseClick(e->BtnFlip, Qt::LeftButton);
    typeInto(e->EdtName, "renamed");
    EXPECT_TRUE(e->ButtonOK->isEnabled());
    // Selecting another item discards the flip and the new name without asking. Coming back shows
    // the stored gradient, with its bytes and the collection's flag unchanged.
    e->GradList()->SelectItem(0, true);
    EXPECT_FALSE(e->ButtonOK->isEnabled());
    e->GradList()->SelectItem(index, true);
    EXPECT_EQ(e->EdtName->text(), QString("test"));
    EXPECT_EQ(bytesOf(*grads->getGrad(index)), before);
    EXPECT_FALSE(grads->Modified());
}

TEST_F(GradEditor, TheListsNewAndEditOperationsOpenTheEditor) {
    // The hooks and the source function are global, so both are copied here and put back at the
    // end. The function installed below captures this fixture and must not remain after the test.
    const TPresetViewHooks savedHooks = presetViewHooks();
    const TGradEditorSourceFn savedSource = gradEditorSource();
    installGradEditorHooks();
    gradEditorSource() = [this] { return source(); };
    TGradientListView view;
    view.setSupportCommand({lvcSelect});
    view.Attach(grads.get());
    view.SelectItem(1, true);
    // Taken before the copy is made, so it is also the index the appended copy will have.
    const int32_t count = grads->count();
    int opened = 0;
    answerModal<TFormGradEditor>([&](TFormGradEditor& f) {
        ++opened;
        EXPECT_EQ(f.GradList()->SelectIndex(), count) << "the editor opens on the copy";
        // The shared attribute changed in the editor reaches the view.
        f.CmbType->setCurrentIndex(1);
    });
    // The editor runs inside this call. Its handler does not press OK, yet the copy stays in the
    // collection and the call reports success.
    EXPECT_TRUE(view.CreateItem(true));
    EXPECT_EQ(grads->count(), count + 1);
    // Entry 1 of the type list, which the attribute holds as gtRot, is reported by the view as
    // gtRadial.
    EXPECT_EQ(view.CommonType(), gtRadial);
    answerModal<TFormGradEditor>([&](TFormGradEditor& f) {
        ++opened;
        EXPECT_EQ(f.GradList()->SelectIndex(), 2);
    });
    view.EditItemValue(2);
    // The checks inside the handlers count for nothing if no editor opens, so this proves that
    // both ran.
    EXPECT_EQ(opened, 2);
    view.Detach();
    presetViewHooks() = savedHooks;
    gradEditorSource() = savedSource;
}

} // namespace
