// Printing a document: the print dialog's preview drawn from the merged
// picture, and the copies sent to the printer.
#include "document/Paper.h"

#include <QImage>
#include <QPainter>

#include <algorithm>
#include <cstring>

#include "controls/MemoryGraphic.h"
#include "dialogs/DlgPrint.h"
#include "image/TrueCnvs.h"
#include "platform/qt/PrintService.h"
#include "settings/printLayout.h"
#include "view/DrawWin.h"

namespace {

// The whole merged picture, made now: what the window shows may be merged
// only where it is in view, a print needs every pixel of level 0.
const TMTC* fullMergedPicture(TPaper& P) {
    P.makeMergedImage();
    const TMTC* m = P.VRAM();
    return m && m->isEnable() ? m : nullptr;
}

} // namespace

void TDrawWindow::DrawPrintFormPreview(TMemoryGraphic& image, const sRect& rect, sSize repeat,
                                       int32_t quality) {
    if (!paper || !image.Prepared()) return;
    const TMTC* m = paper->VRAM();
    if (!m || !m->isEnable()) return;
    sampleTiledPreview(*m, image.Seek(0, 0), image.Width(), image.Height(), rect, repeat, quality);
}

bool TDrawWindow::PrintPreview() {
    if (!paper || !commitPending()) return false;
    // The merge thread stays idle while the dialog reads the picture.
    TMergeStopGuard hold(*paper);
    if (!fullMergedPicture(*paper)) return false;
    const int32_t r = showPrintDialog(
        FPrintValue, paper->paperSize(), printResolution(float(paper->paperDPI())),
        [this](TFormPrint&, TMemoryGraphic& image, const sRect& rect, sSize repeat, int32_t quality) {
            DrawPrintFormPreview(image, rect, repeat, quality);
        },
        this);
    if (r == mrOK) PrintPaper();
    return false;
}

bool TDrawWindow::PrintPaper() {
    if (!paper || !commitPending()) return false;
    TMergeStopGuard hold(*paper);
    IPrintService& service = printService();
    if (!service.choosePrinter(this)) return false;
    TPrinterInfo info;
    if (!service.readPrinterInfo(info)) return false;
    SPrintTiles t;
    if (!computePrintTiles(FPrintValue, paper->paperSize(), printResolution(float(paper->paperDPI())), info,
                           t))
        return false;
    // Transparent parts print as the white canvas; the canvas stays shown.
    paper->switchVisCanvasColor(true, false, true);
    const TMTC* m = fullMergedPicture(*paper);
    if (!m) return false;
    const sSize size = m->FPSZ();
    QImage picture(size.x, size.y, QImage::Format_RGB32);
    if (picture.isNull()) return false;
    for (int32_t y = 0; y < size.y; ++y) std::memcpy(picture.scanLine(y), m->seek(0, y), size_t(size.x) * 4);
    QPaintDevice* sheet = service.beginJob();
    if (!sheet) return false;
    {
        QPainter p;
        if (!p.begin(sheet)) {
            service.endJob();
            return false;
        }
        // A PDF keeps the picture's pixels: no lossy compression.
        p.setRenderHint(QPainter::LosslessImageRendering);
        for (int32_t r = std::max(FPrintValue.RepeatY, 1) - 1; r >= 0; --r)
            for (int32_t c = std::max(FPrintValue.RepeatX, 1) - 1; c >= 0; --c)
                p.drawImage(QRect(c * t.w + t.x, r * t.h + t.y, t.w, t.h), picture);
        p.end();
    }
    return service.endJob();
}
