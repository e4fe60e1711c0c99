/*
 * Runs the colour range dialog on the active layer of a document window. TColorRangeHost passes
 * the dialog's calls on to that window, and the outcome decides whether the command marks the
 * document as modified.
 */
#include "app/colorRangeCommand.h"

#include <QDialog>

#include "controls/BaseForms.h"
#include "document/Paper.h"
#include "filterdlg/FmColorMask.h"
#include "filters/fltHost.h"
#include "view/DrawWin.h"

namespace {

// What the dialog asks of the document window.
class TColorRangeHost : public IFltDrawWindow {
public:
    // Holds a bare reference, so the window must outlive the host.
    explicit TColorRangeHost(TDrawWindow& w) : W(w) {}
    TPaper* paper() const override { return W.paper.get(); }
    void StartMergeThread(const sRect& rect, bool refreshPanes) override {
        W.StartMergeThread(&rect, refreshPanes);
    }
    void setModified(bool modified) override { W.setModified(modified); }
    void UpdatePaperView() override { W.UpdatePaperView(nullptr, true); }
    void Repaint() override { W.update(); }

private:
    TDrawWindow& W;
};

} // namespace

bool runSelColorRangeCommand(TDrawWindow& w, const std::function<int32_t(QDialog&)>& showModal) {
    if (!w.paper || !w.canAcceptEditCmd(true, false, true, true)) return false;
    TPaper& P = *w.paper;
    TColorRangeHost host(w);
    const bool done = execSelColorRange(&host, w.getActiveFlow(), P.ActiveLayer(), [&](TFormColorMask& d) {
        // showModal replaces exec when given; any result but mrOK counts as cancelled.
        return (showModal ? showModal(d) : (d.exec() == QDialog::Accepted ? mrOK : mrCancelResult)) == mrOK;
    });
    if (done) {
        w.setModified(true);
        w.UpdatePaperView(nullptr, true);
        w.update();
    } else {
        // A cancelled dialog still refreshes the view, but this path sets no modified flag.
        w.UpdatePaperView(nullptr, true);
    }
    return done;
}
