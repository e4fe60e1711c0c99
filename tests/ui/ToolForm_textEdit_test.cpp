// The palette while a text is typed on the canvas: the layer, mask, brush,
// nib and ruler panes and the gradient and tone lists are locked, a pane
// refresh during the typing keeps them locked, and everything is as it was
// once the typing ends. In the older layout with a painting tool the tool
// buttons and most panes lock too, while the opacity edit stays.
#include "document/Paper.h"

#include <QWidget>

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "controls/ColPicks.h"
#include "controls/ColorCells.h"
#include "controls/GlyphMngr.h"
#include "controls/ItemPicker.h"
#include "controls/NumLabel.h"
#include "controls/NumPopup.h"
#include "oldOptionPane.h"
#include "palette/ViewPanes.h"
#include "panels/LayerListView.h"
#include "panels/MaskListView.h"
#include "panes/QsDockView.h"

namespace {

class TextEditPalette : public OldOptionPane {
protected:
    void startText(TDrawWindow* w) {
        ASSERT_TRUE(w->createTextLayer(LM_STD));
        w->paper->createCustomTextEditor(w, {4, 30}, sBox{0, 0, 120, 80}, nullptr, false, true);
        f->initTextEdit(false);
    }
    void endText(TDrawWindow* w) {
        w->paper->destroyCustomTextEditor(false);
        f->initTextEdit(true);
    }
    // Whether each widget can be used, by name.
    std::map<std::string, bool> usable(const std::vector<std::pair<std::string, QWidget*>>& ws) {
        std::map<std::string, bool> m;
        for (const auto& [name, wd] : ws) m[name] = wd && wd->isEnabled();
        return m;
    }
    std::vector<std::pair<std::string, QWidget*>> lockedPanes() {
        return {{"layers", f->PaneOf(tpLayer)},
                {"masks", f->PaneOf(tpMask)},
                {"brushes", f->PaneOf(tpBrushList)},
                {"nibs", f->PaneOf(tpNibList)},
                {"rulers", f->PaneOf(tpRuler)},
                {"gradients", f->ChkGrad()},
                {"tones", f->ChkTone()}};
    }
    std::vector<std::pair<std::string, QWidget*>> otherPanes() {
        return {{"option", f->PaneOf(tpOption)},
                {"navigator", f->PaneOf(tpNavigator)},
                {"colour", f->PaneOf(tpColor)},
                {"information", f->PaneOf(tpInfomation)},
                {"loupe", f->PaneOf(tpLoupe)}};
    }
};

TEST_F(TextEditPalette, ThePanesLockWhileATextIsTypedAndComeBackAfter) {
    f->setUseOldOptionView(false);
    TDrawWindow* w = newDocument();
    ASSERT_NE(w, nullptr);
    f->ChangeToolMode(tdFillText);
    const auto locked = lockedPanes();
    const auto others = otherPanes();
    for (const auto& [name, wd] : locked) {
        ASSERT_NE(wd, nullptr) << name;
        ASSERT_TRUE(wd->isEnabled()) << name;
    }
    const auto othersBefore = usable(others);

    startText(w);
    for (const auto& [name, wd] : locked) EXPECT_FALSE(wd->isEnabled()) << name;
    EXPECT_EQ(usable(others), othersBefore);
    // The text is drawn again after each key, and the layer pane with it:
    // the refresh keeps the pane locked.
    f->UpdateLayerView();
    f->UpdateMaskView();
    f->UpdateRulerView();
    EXPECT_FALSE(f->PaneOf(tpLayer)->isEnabled());
    EXPECT_FALSE(f->LstLayer()->isEnabled());
    EXPECT_FALSE(f->LstMask()->isEnabled());

    endText(w);
    f->UpdateLayerView();
    f->UpdateMaskView();
    for (const auto& [name, wd] : locked) EXPECT_TRUE(wd->isEnabled()) << name;
    EXPECT_TRUE(f->LstLayer()->isEnabled());
    EXPECT_TRUE(f->LstMask()->isEnabled());
    EXPECT_EQ(usable(others), othersBefore);
}

TEST_F(TextEditPalette, TheOlderLayoutLocksTheToolsAndKeepsTheOpacity) {
    TDrawWindow* w = newDocument();
    ASSERT_NE(w, nullptr);
    f->ChangeToolMode(tdPencil5);
    f->UpdateOptionView(true);
    ASSERT_TRUE(supports(alias(), ppDensity));
    SViewPanes& V = f->viewPanes();
    std::vector<std::pair<std::string, QWidget*>> controls = lockedPanes();
    for (int32_t k = 0; k < TOOL_KIND_COUNT; ++k)
        if (QWidget* b = f->GetToolButton(TToolKind(k))) controls.push_back({"tool " + std::to_string(k), b});
    controls.insert(controls.end(), {{"events", f->PaneOf(tpEvent)},
                                     {"swatches", f->PaneOf(tpSwatch)},
                                     {"colour cell", V.FColorCell},
                                     {"colour picker", V.FColSamp},
                                     {"colour edit", V.EdtCol1},
                                     {"tool colours", f->ToolCell()}});
    const auto before = usable(controls);
    for (const auto& [name, on] : before) ASSERT_TRUE(on) << name;
    ASSERT_TRUE(shown(O->dens.edit));
    ASSERT_TRUE(shown(f->DrpPenMtd()));

    startText(w);
    for (const auto& [name, on] : usable(controls)) EXPECT_FALSE(on) << name;
    EXPECT_TRUE(shown(O->dens.edit)) << "the opacity stays at hand";
    EXPECT_TRUE(shown(O->dens.label));
    EXPECT_FALSE(shown(f->DrpPenMtd())) << "the brush cannot change under the text";
    EXPECT_FALSE(shown(O->FBtnToolNew));
    // A refresh of the option pane during the typing keeps the lock.
    f->UpdateOptionView(true);
    EXPECT_FALSE(f->GetToolButton(tkPencil)->isEnabled());
    EXPECT_FALSE(f->PaneOf(tpLayer)->isEnabled());

    endText(w);
    EXPECT_EQ(usable(controls), before);
    EXPECT_TRUE(shown(O->dens.edit));
    EXPECT_TRUE(shown(f->DrpPenMtd()));
    EXPECT_TRUE(shown(O->FBtnToolNew));
}

} // namespace
