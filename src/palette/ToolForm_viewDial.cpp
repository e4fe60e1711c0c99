// The view dial's place: the palette owns one dial and lends it to the
// document window it is bound to, where the window draws it over the canvas
// and it takes the mouse over its parts. It always returns to the palette
// before its window goes, so that it never dies with a window.
// The document comes before Qt: Qt defines "slots" as a word of its own.
#include "document/Paper.h"

#include "controls/GrabberCtrl.h"
#include "palette/ToolForm.h"
#include "palette/ViewPanes.h"
#include "settings/appPrf.h"
#include "view/DrawWin.h"

bool TToolForm::keepViewDial(const TDrawWindow* w) const {
    const TGrabberControl* g = FViewPanes ? FViewPanes->FGrbCtrl.data() : nullptr;
    return g && w && !g->isHidden() && g->parentWidget() == w && appProfile().UseGrabCtrl;
}

void TToolForm::placeViewDial(TDrawWindow* w, bool keep) {
    TGrabberControl* g = FViewPanes ? FViewPanes->FGrbCtrl.data() : nullptr;
    if (!g || keep) return;
    g->hide();
    if (g->parentWidget() != this) g->setParent(this);
    if (!w || !w->paper || !w->paper->isReady()) return;
    // Out of sight while it moves in, so that the window repaints no stray
    // piece of it.
    g->move(-g->width(), -g->height());
    g->setParent(w);
    g->setReverse(w->view.FViewFlipHorizontal);
    const bool shown = appProfile().UseGrabCtrl && FState.FToolSubMode == tskGrabberPosition && !playing();
    g->move((w->width() - g->width()) / 2, (w->height() - g->height()) / 2);
    g->setVisible(shown);
    if (shown) w->EraseBrushGhost();
}
