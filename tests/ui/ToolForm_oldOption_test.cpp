// The option pane's older layout through the main window: which loose
// controls a painting tool shows, how their edits reach the brush being
// edited (and its preset), the label drags, the nib popup, the seed settings
// and the switch between the two layouts.
#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "app/MainForm.h"
#include "controls/AspectRotation.h"
#include "controls/EditCurves.h"
#include "controls/GlyphMngr.h"
#include "controls/Hint.h"
#include "controls/ItemPicker.h"
#include "controls/NumLabel.h"
#include "controls/NumPopup.h"
#include "controls/PressureGamma.h"
#include "oldOptionPane.h"
#include "options/FrameOptBrushUtil.h"
#include "paint/gradate.h"
#include "paint/modedef2.h"
#include "paint/paintParam.h"
#include "paint/penMethod.h"
#include "paint/penShapeMngr.h"
#include "palette/OldOptionView.h"
#include "palette/ToolForm.h"
#include "panels/PresetLV.h"
#include "panels/QsPop.h"
#include "settings/appPrf.h"

namespace {

// A pass over the tool details compares the shown state of each loose control with the support
// bits of the brush in hand. An image nib and a free transform are then tried on the pencil.
TEST_F(OldOptionPane, EachPaintModeShowsTheControlsItsBrushSupports) {
    int32_t tried = 0;
    for (int32_t d = 0; d < TOOL_DETAIL_COUNT; ++d) {
        TPaintMode m;
        // The call also fills m, which the smoothing row and the effect captions below depend on,
        // so a detail without a paint mode cannot go further.
        if (!toolDetailToPaintMode(m, uint8_t(d))) continue;
        f->ChangeToolMode(TToolDetail(d));
        // The form may end up on another tool than the one asked for, and a tool may have no
        // brushes. Both are passed over before alias() is read, so the rows are compared with a
        // brush that belongs to d.
        if (f->ToolMode() != d || f->DrpPenMtd()->ItemCount() == 0) continue;
        ++tried;
        const TPaintParam& a = alias();
        SCOPED_TRACE(toolNameOf(TToolDetail(d)));
        EXPECT_TRUE(f->OldOptionViewVisible());
        EXPECT_FALSE(shown(f->FrameOptBrush())) << "the newer panel stays away";
        EXPECT_TRUE(shown(f->DrpPenMtd()));
        struct Row {
            const char* name;
            std::vector<QWidget*> ws;
            bool expected;
        } rows[] = {
            {"density", {O->dens.label, O->dens.edit, O->dens.unit}, supports(a, ppDensity)},
            {"spacing", {O->space.label, O->space.edit, O->space.unit}, supports(a, ppSpace)},
            {"effect1", {O->effect[0].label, O->effect[0].edit}, supports(a, ppEffect1)},
            {"effect2", {O->effect[1].label, O->effect[1].edit}, supports(a, ppEffect2)},
            {"effect3", {O->effect[2].label, O->effect[2].edit}, supports(a, ppEffect3)},
            {"smoothing", {O->smooth.label, O->smooth.edit}, paintLevelOfMode(m) == pl5},
            {"min radius", {O->minRad.label, O->minRad.edit, O->minRad.unit}, supports(a, ppMinRadius)},
            {"radius label",
             {O->radius.label, O->radius.unit},
             supports(a, ppRadius) || supports(a, ppShapeImage)},
            {"radius edit", {O->radius.edit}, supports(a, ppRadius) && !a.FUseShapeImage},
            {"nib view", {O->FAspRot}, supports(a, ppRadius)},
            {"pressure curve", {O->FPrsGam}, supports(a, ppPrsGamma)},
            {"anti-alias", {O->FBtnToolAA}, supports(a, ppDigitize)},
            {"pressure size", {O->FBtnPresSize}, supports(a, ppPrsRadius)},
            {"always",
             {O->FBtnPresDens, O->FDrpSubMode, O->FDrpAirMap, O->EdtToolName, O->FBtnToolNew},
             true},
            {"other tools", {O->EdtSeedRange, O->ChkSeedUseAll, O->FBtnGradLine, O->CheckCenter}, false},
            {"transform", {O->transEdit[0], O->BtnTransformApply, O->FBtnScaleFix}, false},
        };
        // The widgets of one row stand or fall together: a label left showing beside a hidden edit
        // fails here, and the message names both the row and the widget.
        for (const Row& r : rows)
            for (QWidget* w : r.ws)
                EXPECT_EQ(shown(w), r.expected) << r.name << " " << w->objectName().toStdString();
        EXPECT_EQ(O->radius.unit->text(), a.FUseShapeImage ? QString("%") : QString("px"));
        for (int32_t i = 0; i < 3; ++i) {
            // Captions, hints and glyphs are compared just for the effects this brush shows; the
            // rows above have already settled which those are.
            if (!shown(O->effect[size_t(i)].edit)) continue;
            std::string caption;
            effectChangeCaption(m, i, caption);
            // The hint's short part is the tooltip, its long part the status.
            const QString hint = QString::fromStdString(caption);
            EXPECT_EQ(O->effect[size_t(i)].edit->toolTip(), shortHint(hint));
            EXPECT_EQ(O->effect[size_t(i)].edit->statusTip(), longHint(hint));
            EXPECT_NE(caption.find("の変更"), std::string::npos);
            EXPECT_EQ(O->effect[size_t(i)].label->GlyphType(), toolDetailToGlyph(TToolDetail(d)));
        }
        EXPECT_EQ(f->OptionCaption(), QString::fromStdString(toolNameOf(TToolDetail(d))));
    }
    // The loop skips tools in two places, so this count makes sure that enough of them really went
    // through the checks.
    EXPECT_GT(tried, 10);

    // An image nib puts the scale edit in the radius's place, in percent,
    // with the range the image allows.
    f->ChangeToolMode(tdPencil5);
    // The size given here has to match the sSize passed to GetShapeImageScaleRange() below,
    // because the range of the scale edit is derived from the image's size.
    giveImageNib(40, 10);
    EXPECT_TRUE(shown(O->EdtNibShpScl));
    EXPECT_FALSE(shown(O->radius.edit));
    EXPECT_EQ(O->radius.unit->text(), QString("%"));
    float lo, hi;
    GetShapeImageScaleRange(lo, hi, sSize{40, 10});
    // The range comes back as factors while the edit counts in percent, hence the 100: a lower
    // limit of 0.5 would have to show as 50.
    EXPECT_EQ(f->NumNibShpScl().ValueMin(), lo * 100);
    EXPECT_EQ(f->NumNibShpScl().ValueMax(), hi * 100);
    EXPECT_EQ(f->GetNumMngr(O->radius.label), &f->NumNibShpScl()) << "the radius label drives the scale";
    // Kept to show that scale and radius are separate values: 150 in the edit becomes a factor of
    // 1.5 in the brush and 150 in the nib view, and the radius stays as it was.
    const float radius = alias().FRadius;
    f->NumNibShpScl().setValue(150);
    EXPECT_FLOAT_EQ(alias().FShapeImageScale, 1.5f);
    EXPECT_EQ(alias().FRadius, radius);
    EXPECT_EQ(O->FAspRot->ShapeScale(), 150.0f);

    // A free transform shows its rows, the skews among them, and nothing of
    // the brush.
    f->SetToolSubMode(tskTransformLayer);
    f->UpdateOptionView(true);
    std::vector<QWidget*> visible;
    // Direct children only, as the inner widgets of a composite control would otherwise turn up in
    // the list and spoil the comparison.
    for (QWidget* w : O->host->findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
        if (shown(w)) visible.push_back(w);
    std::vector<QWidget*> rowsOnly{O->StaticOptDatum, O->StaticOptScale,    O->StaticOptRotate,
                                   O->FBtnScaleFix,   O->BtnTransformApply, O->BtnTransformCancel,
                                   O->StaticOptShear};
    // Five transform rows and, below, two shear rows, each of a caption, an edit and a unit. A row
    // added to the pane's transform view has to be added here too.
    for (int32_t i = 0; i < 5; ++i)
        rowsOnly.insert(rowsOnly.end(),
                        {O->transCaption[size_t(i)], O->transEdit[size_t(i)], O->transUnit[size_t(i)]});
    for (size_t i = 0; i < 2; ++i)
        rowsOnly.insert(rowsOnly.end(), {O->shrCaption[i], O->shrEdit[i], O->shrUnit[i]});
    // findChildren() follows the order of the children and rowsOnly the order written above.
    // Sorting both by pointer compares them as sets, so one widget too many fails just as one too
    // few does.
    std::sort(visible.begin(), visible.end());
    std::sort(rowsOnly.begin(), rowsOnly.end());
    EXPECT_EQ(visible, rowsOnly);
    EXPECT_TRUE(O->BtnTransformApply->isEnabled());
    EXPECT_EQ(f->OptionCaption(), QString::fromUtf8("自由変形"));
    // QRect::right() is the last pixel inside the unit, not the one after it. The second edit
    // starts 34 pixels beyond that: with right() at 60 it stands at x 94.
    EXPECT_EQ(O->transEdit[1]->x(), O->transUnit[0]->geometry().right() + 2 + 17 + 14 + 1);
    // Leaving the transform has to bring the brush rows back, not merely hide the transform's own.
    f->SetToolSubMode(tskDrawLocus);
    f->UpdateOptionView(true);
    EXPECT_FALSE(shown(O->transEdit[0]));
    EXPECT_TRUE(shown(O->dens.edit));
}

// alias() is the brush being edited and stored() its preset. With DrawToolAutoSave on, an edit
// made by hand has to show up in both, while a value refused or carried in by a tool change must
// leave the preset alone.
TEST_F(OldOptionPane, EditsReachTheBrushAndOnlyRealChangesAreSaved) {
    appProfile().DrawToolAutoSave = true;
    f->ChangeToolMode(tdPencil5);
    f->UpdateOptionView(true);
    ASSERT_TRUE(supports(alias(), ppSpace));
    EXPECT_FALSE(O->FBtnToolSave->isEnabled()) << "saved at every change: nothing to save by hand";

    // Spacing, effects and opacity set by hand are written and saved.
    O->NumBrushSpace.setValue(alias().FSpace * 100 + 5);
    // The edit counts in percent and the brush in fractions: a spacing of 0.10 gives 10 + 5 = 15
    // in the edit and 0.15 in the brush, and the preset must then hold the same fraction.
    EXPECT_FLOAT_EQ(stored()->FSpace, alias().FSpace);
    // Picks a value the brush does not have, so that the edit is a real change: an opacity of 40
    // goes to 60, any other goes to 40.
    const float dens = alias().FDensity * 100 == 40 ? 60.0f : 40.0f;
    f->NumToolDens().setValue(dens);
    EXPECT_FLOAT_EQ(alias().FDensity, dens / 100);
    EXPECT_FLOAT_EQ(stored()->FDensity, dens / 100) << "set by hand it is saved";

    // A brush without spacing keeps it, and nothing is saved.
    const TPaintParamTypes offered = alias().FSupportParams;
    // Takes the spacing bit out of this brush's support set. The 0.25 is written straight into the
    // brush, so the 60 entered below can be told from it if it gets through.
    alias().FSupportParams &= ~paintParamBit(ppSpace);
    alias().FSpace = 0.25f;
    const float before = stored()->FSpace;
    O->NumBrushSpace.setValue(60);
    EXPECT_EQ(alias().FSpace, 0.25f);
    EXPECT_EQ(stored()->FSpace, before);
    // The bit goes back because the steps below go on working with the pencil's brushes.
    alias().FSupportParams = offered;

    // The opacity a tool change brings is written but not saved: the brush
    // list's change during the switch carries an opacity along.
    const float kept = stored()->FDensity;
    // The pencil has to be left first, so that returning to it below is a real tool change and the
    // brush list reports one.
    f->ChangeToolMode(tdAirBrush5);
    auto original = f->DrpPenMtd()->OnChange;
    bool injected = false;
    // Wraps the list's own handler and sets an opacity just before that handler runs, in the
    // middle of the tool change. The flag limits this to the first call, as the list may report
    // more than once.
    f->DrpPenMtd()->OnChange = [&](TQsListView& v) {
        if (!injected) {
            injected = true;
            // Always differs from the kept opacity: 0.30 leads to 70, anything else to 30. A save
            // during the switch would therefore be visible in the preset.
            f->NumToolDens().setValue(kept * 100 == 30 ? 70 : 30);
        }
        original(v);
    };
    f->ChangeToolMode(tdPencil5);
    // The wrapper refers to local variables of this test, so the list must get its own handler
    // back before they go out of scope.
    f->DrpPenMtd()->OnChange = original;
    // Without this the next check could hold simply because the wrapper had never been called.
    ASSERT_TRUE(injected);
    EXPECT_EQ(stored()->FDensity, kept);

    // A radius edit moves the nib view and the stroke's width.
    const float r = alias().FRadius + 3;
    f->NumNibRadius().setValue(r);
    EXPECT_EQ(alias().FRadius, r);
    EXPECT_EQ(O->FAspRot->Radius(), r);
    EXPECT_EQ(stored()->FRadius, r);

    // The anti-alias switch and the pressure switch, pressed as a user does.
    const bool digitized = alias().FDigitize;
    QTest::mouseClick(O->FBtnToolAA, Qt::LeftButton, Qt::NoModifier, QPoint(5, 5));
    EXPECT_EQ(alias().FDigitize, !digitized);
    // The view's anti-aliasing is the opposite of the brush's FDigitize, and the variable holds
    // the state before the click. If it was false, the brush is now digitized and the view must
    // report false as well.
    EXPECT_EQ(O->FAspRot->AntiAlias(), digitized);
    const bool prs = alias().FPrsRadius;
    QTest::mouseClick(O->FBtnPresSize, Qt::LeftButton, Qt::NoModifier, QPoint(5, 5));
    EXPECT_EQ(alias().FPrsRadius, !prs);
    EXPECT_EQ(stored()->FPrsRadius, !prs);
}

// A nib chosen from the list stays selected only as long as the brush still has that nib's shape.
// Edits of the shape drop the selection to -1, while the spacing, which is no part of the shape,
// leaves it.
TEST_F(OldOptionPane, NibEditsLeaveTheNibListAndTheFlatMapHardensTheEdge) {
    f->ChangeToolMode(tdPencil5);
    CPenShapeMngr& nibs = *f->PenNibMngr();
    ASSERT_GT(nibs.count(), 1);
    struct Case {
        const char* name;
        std::function<void()> edit;
        bool clears;
    } cases[] = {
        {"radius", [&] { f->NumNibRadius().setValue(alias().FRadius + 1); }, true},
        {"minimum radius", [&] { f->NumNibMinRad().setValue(alias().FMinRadius * 100 == 30 ? 40 : 30); },
         true},
        {"anti-alias",
         [&] { QTest::mouseClick(O->FBtnToolAA, Qt::LeftButton, Qt::NoModifier, QPoint(5, 5)); }, true},
        {"nib view",
         [&] {
             // setRotation() just turns the view; the handler is then called with the view as its
             // sender to carry the angle into the brush.
             O->FAspRot->setRotation(alias().FRotation + 30);
             f->PaintParamChange(O->FAspRot);
         },
         true},
        {"distribution",
         [&] { O->FDrpAirMap->setAirMap(alias().FAirMap == pamLinear ? pamSquare : pamLinear); }, true},
        {"spacing", [&] { O->NumBrushSpace.setValue(alias().FSpace * 100 + 3); }, false},
    };
    for (const Case& c : cases) {
        // Every case starts from nib 1 again, since the case before may have cleared the
        // selection. Setting it in the manager has to move the list too, which the next line makes
        // sure of.
        nibs.setCurIndexEx(1);
        ASSERT_EQ(f->LstPenNib()->SelectIndex(), 1);
        c.edit();
        EXPECT_EQ(f->LstPenNib()->SelectIndex(), c.clears ? -1 : 1) << c.name;
        // The index the popup remembers is separate from the list's selection: no popup is opened
        // here, so it stays at -1 whether or not the edit clears the list.
        EXPECT_EQ(f->OldNibIndex(), -1) << c.name;
    }
    EXPECT_FLOAT_EQ(O->FAspRot->Rotation(), alias().FRotation);

    // A brush without fall-off maps that has an edge: flat is a hard edge,
    // any other map a smooth one.
    TToolDetail edgeTool = TToolDetail(TOOL_DETAIL_COUNT);
    // TOOL_DETAIL_COUNT stands for "none found yet". The loop ends at the first match, so the form
    // is still on that tool and alias() is its brush in the checks that follow.
    for (int32_t d = 0; d < TOOL_DETAIL_COUNT && edgeTool == TToolDetail(TOOL_DETAIL_COUNT); ++d) {
        TPaintMode m;
        if (!toolDetailToPaintMode(m, uint8_t(d))) continue;
        f->ChangeToolMode(TToolDetail(d));
        // The count comes first so that alias() is not read for a tool whose brush list is empty.
        if (f->DrpPenMtd()->ItemCount() > 0 && alias().FSupportAirMaps == pamtNo &&
            supports(alias(), ppSmoothEdge))
            edgeTool = TToolDetail(d);
    }
    ASSERT_NE(edgeTool, TToolDetail(TOOL_DETAIL_COUNT));
    EXPECT_EQ(O->FDrpAirMap->AirMap(), alias().FSmoothEdge ? pamSquare : pamFlat) << "shown from the brush";
    struct Edge {
        TPaintAirMap map;
        bool smooth;
    } edges[] = {{pamFlat, false}, {pamSquare, true}, {pamFlat, false}, {pamLinear, true}};
    // Neighbouring steps expect opposite edges, so a map change that did nothing would fail at the
    // next step. The last one takes a map other than square, to show that smoothness does not hang
    // on that one map.
    for (const Edge& e : edges) {
        O->FDrpAirMap->setAirMap(e.map);
        EXPECT_EQ(alias().FSmoothEdge, e.smooth) << int(e.map);
    }
}

// A drag is three calls: LblBeginDrag() hands back the position the number stands at, LblDrag()
// sets a new one from 0 to 1, and LblEndDrag() finishes. The radius passes through a curve on the
// way, the other numbers do not.
TEST_F(OldOptionPane, LabelsDragAlongTheCurveAndResetOnADoubleClick) {
    f->ChangeToolMode(tdPencil5);
    f->NumNibRadius().setValue(20);
    ASSERT_EQ(alias().FRadius, 20.0f);
    float start = -1;
    f->LblBeginDrag(O->radius.label, start);
    // For a radius of 20 the formula below gives 15920 / 255740, about 0.0623. A straight scale
    // from 0.1 to 500 would give about 0.040, so the curve leaves small radii more room on the
    // label.
    EXPECT_NEAR(start, 0.0623f, 0.0001f);
    EXPECT_FLOAT_EQ(start, (800.0f * 20 - 80) / (301.0f * 20 + 249720));
    // Half way along the label is far below half the range.
    f->LblDrag(O->radius.label, 0.5f);
    const float expected = 0.1f + 499.9f * radiusCurveOut(0.5f);
    EXPECT_NEAR(alias().FRadius, expected, 0.01f);
    // A straight scale would put the middle of the label at 250.05. The curve has to stay at least
    // 50 under that, so the radius must be below 200.05.
    EXPECT_LT(alias().FRadius, 0.1f + 499.9f * 0.5f - 50);
    f->LblEndDrag(O->radius.label, 0.5f);

    // The other labels move their numbers straight across the range.
    float p = -1;
    f->LblBeginDrag(O->space.label, p);
    EXPECT_FLOAT_EQ(p, O->NumBrushSpace.Position());
    f->LblDrag(O->space.label, 0.25f);
    EXPECT_FLOAT_EQ(O->NumBrushSpace.Position(), 0.25f);
    EXPECT_FLOAT_EQ(alias().FSpace * 100, O->NumBrushSpace.Value());

    // A synthesised drag on the label: the press starts from the model.
    const float dens = f->NumToolDens().Value();
    // At full opacity, so the drag goes to the left.
    QTest::mousePress(O->dens.label, Qt::LeftButton, Qt::NoModifier, QPoint(8, 8));
    // Built by hand to state the buttons: a move has no button that caused it, hence NoButton, but
    // the left one is held, which is what makes it a drag. The point lies left of the label's
    // edge.
    QMouseEvent move(QEvent::MouseMove, QPointF(-30, 8), O->dens.label->mapToGlobal(QPointF(-30, 8)),
                     Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(O->dens.label, &move);
    QTest::mouseRelease(O->dens.label, Qt::LeftButton, Qt::NoModifier, QPoint(-30, 8));
    // The pointer went from x 8 to x -30, which is 38 pixels, and the number's position fell by
    // 0.38, so one pixel is a hundredth of the range. Starting from full opacity, position 1, it
    // ends at 0.62.
    EXPECT_FLOAT_EQ(f->NumToolDens().Position(),
                    (dens - f->NumToolDens().ValueMin()) /
                            (f->NumToolDens().ValueMax() - f->NumToolDens().ValueMin()) -
                        0.38f);
    EXPECT_NE(f->NumToolDens().Value(), dens) << "dragged sideways";
    EXPECT_FLOAT_EQ(alias().FDensity * 100, f->NumToolDens().Value());

    // With drags off nothing moves.
    appProfile().EnbLblDrag = false;
    // The number was left at position 0.25, so a drag to 0.9 that was not ignored would change it.
    const float space = O->NumBrushSpace.Value();
    f->LblDrag(O->space.label, 0.9f);
    EXPECT_EQ(O->NumBrushSpace.Value(), space);

    // A double click gives every label's number its default.
    for (SOldOptionRow* r : {&O->dens, &O->radius, &O->minRad, &O->space, &O->smooth}) {
        TNumMngr* m = f->GetNumMngr(r->label);
        ASSERT_NE(m, nullptr);
        // Moves the number off its default first, or the double click would have nothing to reset.
        // The minimum serves for this unless it is itself the default, in which case the maximum
        // does.
        m->setValue(m->ValueDefault() == m->ValueMin() ? m->ValueMax() : m->ValueMin());
        QTest::mouseDClick(r->label, Qt::LeftButton, Qt::NoModifier, QPoint(8, 8));
        EXPECT_EQ(m->Value(), m->ValueDefault()) << r->label->objectName().toStdString();
    }
    EXPECT_FLOAT_EQ(alias().FSpace * 100, O->NumBrushSpace.ValueDefault());
    appProfile().EnbLblDblClk = false;
    O->NumBrushSpace.setValue(33);
    f->LblDblClick(O->space.label);
    EXPECT_EQ(O->NumBrushSpace.Value(), 33.0f);
    // A control that is not the label of a number has no manager, so callers must be ready for
    // null.
    EXPECT_EQ(f->GetNumMngr(O->FDrpAirMap), nullptr);
}

// The popup applies a row as soon as it is selected. Return and Escape differ in what the form
// remembers: taking a nib stores its row, cancelling keeps the row stored before.
TEST_F(OldOptionPane, TheNibPopupShowsItsChoiceAndRemembersItOnlyWhenTaken) {
    f->ChangeToolMode(tdPencil5);
    CPenShapeMngr& nibs = *f->PenNibMngr();
    // The test goes as far as row 3, which is the third nib of the set because row 0 is the
    // brush's own, so at least three nibs are needed.
    ASSERT_GT(nibs.count(), 2);
    // The brush option panel's nib view opens it; so does the older one.
    f->setUseOldOptionView(false);
    TAspectRotation* view = f->FrameOptBrush()->FrameOptBrushImage()->AspRot();
    auto open = [&] {
        f->FAspRotShowPopup(view, 0, 0);
        // Delivers whatever events the request has queued before the form is asked for its popup.
        // The same is done after each closing key.
        QCoreApplication::processEvents();
        return f->PenNibPopup();
    };
    TPresetPopupForm* pop = open();
    ASSERT_NE(pop, nullptr);
    ASSERT_TRUE(pop->isVisible());
    auto* list = static_cast<TPenNibListView*>(pop->FListView);
    // Row 0 is the brush's own nib; row 2 is the second nib of the set.
    list->setSelectIndex(2);
    EXPECT_EQ(alias().FShapeId, nibs.getObj(1)->Fid) << "the nib shows in the brush at once";
    QTest::keyClick(pop, Qt::Key_Return);
    QCoreApplication::processEvents();
    // Once closed, the form no longer holds the popup and the old pointer must not be used again;
    // open() supplies a new one.
    EXPECT_EQ(f->PenNibPopup(), nullptr);
    // What is remembered is the popup's row, not the index in the nib set: row 2 here stands for
    // getObj(1).
    EXPECT_EQ(f->OldNibIndex(), 2);

    pop = open();
    ASSERT_NE(pop, nullptr);
    EXPECT_EQ(pop->FOldIndex, 2) << "opens at the nib last taken";
    static_cast<TPenNibListView*>(pop->FListView)->setSelectIndex(3);
    QTest::keyClick(pop, Qt::Key_Escape);
    QCoreApplication::processEvents();
    EXPECT_EQ(f->PenNibPopup(), nullptr);
    EXPECT_EQ(f->OldNibIndex(), 2) << "a cancelled popup keeps the index it opened with";

    // A second request while one is open opens no second popup.
    pop = open();
    ASSERT_NE(pop, nullptr);
    f->FAspRotShowPopup(view, 0, 0);
    // The same pointer shows that the second request neither replaced nor closed the popup that
    // was open.
    EXPECT_EQ(f->PenNibPopup(), pop);
    QTest::keyClick(pop, Qt::Key_Escape);
    QCoreApplication::processEvents();
}

// The fill and the seed eraser share one set of settings and the magic wand has its own. The
// member pointers let one loop check both groups.
TEST_F(OldOptionPane, TheSeedSettingsOfThisLayoutAreKept) {
    struct Case {
        TToolDetail tool;
        int32_t CAppProfile::*limit;
        int32_t CAppProfile::*target;
        bool CAppProfile::*antiAlias;
    } cases[] = {
        {tdSeedFill, &CAppProfile::fillLimit, &CAppProfile::fillTarget, &CAppProfile::fillAntiAlias},
        {tdSeedEraser, &CAppProfile::fillLimit, &CAppProfile::fillTarget, &CAppProfile::fillAntiAlias},
        {tdMagicWand, &CAppProfile::wandLimit, &CAppProfile::wandTarget, &CAppProfile::wandAntiAlias},
    };
    for (const Case& c : cases) {
        CAppProfile& p = appProfile();
        // The two limits differ so that the number shown tells which setting was read. They are
        // written before the tool change because that is when the pane loads them.
        p.fillLimit = 3, p.fillTarget = 0, p.fillAntiAlias = false;
        p.wandLimit = 4, p.wandTarget = 0, p.wandAntiAlias = false;
        f->ChangeToolMode(c.tool);
        ASSERT_EQ(f->ToolMode(), c.tool);
        EXPECT_EQ(O->NumSeedRange.Value(), float(p.*c.limit)) << "shown from the settings";
        O->NumSeedRange.setValue(37);
        EXPECT_EQ(p.*c.limit, 37);
        // The target starts at 0, so the box comes up unticked and a single click must store 1.
        O->ChkSeedUseAll->click();
        EXPECT_EQ(p.*c.target, 1);
        // SetDown() sets the state of the button, and the handler is then called with that button
        // as its sender to store it.
        O->FBtnToolAA->SetDown(true);
        f->ToolAntiAliasChange(O->FBtnToolAA);
        EXPECT_TRUE(p.*c.antiAlias);
        // The limit this tool does not use must still have its starting value: 3 for the fill when
        // the wand was edited, 4 for the wand otherwise.
        const int32_t other = c.tool == tdMagicWand ? p.fillLimit : p.wandLimit;
        EXPECT_EQ(other, c.tool == tdMagicWand ? 3 : 4) << "the other tool's settings stay";
    }
}

TEST_F(OldOptionPane, FigureBoxesAndGradientAttributesGoWhereTheirToolKeepsThem) {
    struct Case {
        TToolDetail tool;
        bool CAppProfile::*aspect;
        bool CAppProfile::*centre;
    } cases[] = {{tdFillRectangle, &CAppProfile::fillAspectRock, &CAppProfile::fillCenter},
                 {tdFillEllipse, &CAppProfile::fillAspectRock, &CAppProfile::fillCenter},
                 {tdSelectRectangle, &CAppProfile::selectAspectRock, &CAppProfile::selectCenter},
                 {tdSelectEllipse, &CAppProfile::selectAspectRock, &CAppProfile::selectCenter}};
    for (const Case& c : cases) {
        CAppProfile& p = appProfile();
        p.fillAspectRock = p.fillCenter = p.selectAspectRock = p.selectCenter = false;
        f->ChangeToolMode(c.tool);
        // In Qt setChecked() emits no clicked signal, so the click handler is called directly
        // after it, here and for the centre box.
        O->CheckAspectRock->setChecked(true);
        f->CheckAspectRockClick(O->CheckAspectRock);
        O->CheckCenter->setChecked(true);
        f->CheckCenterClick(O->CheckCenter);
        EXPECT_TRUE(p.*c.aspect);
        EXPECT_TRUE(p.*c.centre);
        // All four flags were cleared above and the two belonging to this tool are now set, so a
        // sum of 2 means that neither of the other pair was touched.
        EXPECT_EQ(int(p.fillAspectRock) + int(p.fillCenter) + int(p.selectAspectRock) + int(p.selectCenter),
                  2)
            << "the other tool's boxes stay";
    }
    f->ChangeToolMode(tdPencil5);
    appProfile().fillCenter = false;
    f->CheckCenterClick(O->CheckCenter);
    EXPECT_FALSE(appProfile().fillCenter) << "other tools keep no figure settings";

    // The gradient attribute buttons round-trip through the gradient list.
    ASSERT_GT(f->ChkGrad()->ItemCount(), 0);
    SGradAttr want;
    want.enbAttr = 0;
    want.gradType = gtGrade;
    want.gradMap = gmReturn;
    want.gradRep = grEndless;
    want.gradRepCnt = 4;
    // The attributes go into the gradient list first and ReadGradAttr() brings them to the
    // controls: gtGrade presses FBtnGradCir, gmReturn FBtnGradRet and grEndless FBtnGradInf.
    f->ChkGrad()->setAliasAttr(want);
    f->ReadGradAttr();
    EXPECT_TRUE(O->FBtnGradCir->GetDown());
    EXPECT_TRUE(O->FBtnGradRet->GetDown());
    EXPECT_TRUE(O->FBtnGradInf->GetDown());
    EXPECT_EQ(O->NumGradRep.Value(), 4.0f);
    O->FBtnGradInf->SetDown(false);
    O->NumGradRep.setValue(6);
    // The way back: with the endless button up, the repeat becomes grTimes with the count of 6,
    // while type and map come through unchanged.
    const SGradAttr got = f->ChkGrad()->AliasAttr();
    EXPECT_EQ(got.gradRep, grTimes);
    EXPECT_EQ(got.gradRepCnt, 6);
    EXPECT_EQ(got.gradType, gtGrade);
    EXPECT_EQ(got.gradMap, gmReturn);
}

TEST_F(OldOptionPane, TheLayoutSwitchKeepsOtherToolsApartAndSurvivesAnEmptyList) {
    // Neither layout shows brush controls for a text or a fill tool.
    for (TToolDetail d : {tdFillText, tdFillRectangle, tdSeedFill, tdGradient}) {
        // Going to the newer layout and back again runs the switch in both directions while the
        // tool is already active.
        for (bool old : {true, false, true}) {
            f->setUseOldOptionView(old);
            f->ChangeToolMode(d);
            SCOPED_TRACE(toolNameOf(d));
            EXPECT_FALSE(shown(f->FrameOptBrush()));
            EXPECT_FALSE(shown(O->FAspRot));
            EXPECT_FALSE(shown(O->dens.edit));
            EXPECT_FALSE(shown(f->DrpPenMtd()));
            EXPECT_FALSE(f->OldOptionViewVisible());
        }
    }
    f->ChangeToolMode(tdPencil5);
    EXPECT_TRUE(f->OldOptionViewVisible());
    EXPECT_FALSE(f->OptionViewVisible());
    f->setUseOldOptionView(false);
    EXPECT_TRUE(shown(f->FrameOptBrush()));
    EXPECT_FALSE(shown(O->FAspRot));
    EXPECT_FALSE(f->OldOptionViewVisible());

    // Every brush of the tool deleted: switching and editing still work.
    f->setUseOldOptionView(true);
    TPenMethodListView& drp = *f->DrpPenMtd();
    // Deletes the first entry each time, translating its row in the list to its index in the
    // collection. The guard ends the loop after 200 passes if the count should not come down.
    for (int32_t guard = 0; drp.ItemCount() > 0 && guard < 200; ++guard)
        ASSERT_TRUE(f->PenMtdMngr()->deleteMethod(drp.ListToCollection(0)));
    drp.update();
    ASSERT_EQ(drp.ItemCount(), 0);
    // Switches both ways while there is no brush to load. alias() is not read again until a tool
    // that has brushes is active.
    f->setUseOldOptionView(false);
    f->setUseOldOptionView(true);
    f->ChangeToolMode(tdAirBrush5);
    ASSERT_GT(drp.ItemCount(), 0);
    const float r = alias().FRadius + 2;
    f->NumNibRadius().setValue(r);
    EXPECT_EQ(alias().FRadius, r);
    // The switch reloads the tool, and the panel shows the brush it loaded.
    f->setUseOldOptionView(false);
    TNumMngr& row = f->FrameOptBrush()->FrameOptBrush()->Num(borMaxRadius);
    EXPECT_EQ(row.Value(), alias().FRadius);
    // The right-hand side of the check is read anew after the edit, so the two agree only if the
    // row's new value has reached the brush.
    row.setValue(alias().FRadius + 1);
    EXPECT_EQ(row.Value(), alias().FRadius);
}

// Not a check: pictures of the older pane for a person to look at, written
// where ZUL_SCREENSHOT_DIR says.
TEST_F(OldOptionPane, PicturesOfTheOlderPane) {
    const char* shots = std::getenv("ZUL_SCREENSHOT_DIR");
    // GTEST_SKIP() leaves the test at once, so the pictures are made only when the variable is
    // set.
    if (!shots) GTEST_SKIP() << "not a check: pictures for a person to look at";
    host->resize(220, 200);
    // Placed 10 pixels to the right of the main window, so that neither covers the other.
    host->move(form->x() + form->width() + 10, form->y());
    auto shoot = [&](QWidget* w, const char* name) {
        // Pending events and a short wait give the pane time to lay itself out and paint before it
        // is grabbed. The folder has to exist already, as saving a pixmap creates none.
        QCoreApplication::processEvents();
        QTest::qWait(150);
        w->grab().save(QString(shots) + "/" + name);
    };
    f->ChangeToolMode(tdPencil5);
    shoot(host, "old_pencil.png");
    f->ChangeToolMode(tdGradient);
    shoot(host, "old_gradient.png");
    f->ChangeToolMode(tdSeedFill);
    shoot(host, "old_seedfill.png");
    f->ChangeToolMode(tdWaterColor5);
    shoot(host, "old_watercolor.png");
    f->setUseOldOptionView(false);
    f->ChangeToolMode(tdPencil5);
    f->FAspRotShowPopup(f->FrameOptBrush()->FrameOptBrushImage()->AspRot(), 0, 0);
    // The popup is pictured only if one opened, and Escape then closes it without taking a nib.
    if (TPresetPopupForm* pop = f->PenNibPopup()) {
        shoot(pop, "nib_popup.png");
        QTest::keyClick(pop, Qt::Key_Escape);
    }
}

} // namespace
