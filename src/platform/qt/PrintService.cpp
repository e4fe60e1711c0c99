/*
 * Serves printing through one QPrinter that is made when first needed and kept as long as the
 * service. The dialogs work on that same object, so what the user accepts there shows up in the
 * next readPrinterInfo and in the device that beginJob hands out. The caller paints between
 * beginJob and endJob, and endJob then judges the job by the printer's state. Other code reaches
 * the service through printService, which prefers an installed one.
 */
#include "platform/qt/PrintService.h"

#include <QPageLayout>
#include <QPageSetupDialog>
#include <QPrintDialog>
#include <QPrinter>
#include <QPrinterInfo>

namespace {

class TQtPrintService : public IPrintService {
public:
    TQtPrintService() = default;
    explicit TQtPrintService(const std::string& pdfPath) : m_pdfPath(pdfPath) {}

    // Qt's printer answers for a PDF file when the system has no printer,
    // so there is always somewhere to print to.
    bool hasPrinter() override { return printer() != nullptr; }

    bool readPrinterInfo(TPrinterInfo& info) override {
        QPrinter* p = printer();
        if (!p) return false;
        // The printer's set resolution steps in when the device reports no usable logical one.
        const int dpiX = p->logicalDpiX() > 0 ? p->logicalDpiX() : p->resolution();
        const int dpiY = p->logicalDpiY() > 0 ? p->logicalDpiY() : p->resolution();
        const QPageLayout layout = p->pageLayout();
        const QRect full = layout.fullRectPixels(dpiX);
        const QRect paint = layout.paintRectPixels(dpiX);
        // Tested before info is touched, so a false answer leaves the caller's data as it was.
        if (full.width() <= 0 || full.height() <= 0 || dpiX <= 0 || dpiY <= 0) return false;
        info.DeviceName = p->printerName().left(32).toStdString();
        if (info.DeviceName.empty()) info.DeviceName = "PDF";
        info.PortName = p->outputFileName().toStdString();
        info.FormName = layout.pageSize().name().left(32).toStdString();
        info.Physical = {full.width(), full.height()};
        // Right and bottom lie one past the last dot: left 100 and width 4000 give 4100, where
        // QRect::right() would give 4099.
        info.Printable = {paint.left(), paint.top(), paint.left() + paint.width(),
                          paint.top() + paint.height()};
        info.DPI = {dpiX, dpiY};
        info.Color = p->colorMode() == QPrinter::Color ? 2 : 1;
        info.Orientation = layout.orientation() == QPageLayout::Landscape ? poLandscape : poPortrait;
        return true;
    }

    bool choosePrinter(QWidget* parent) override {
        QPrinter* p = printer();
        if (!p) return false;
        QPrintDialog d(p, parent);
        return d.exec() == QDialog::Accepted;
    }

    bool setupPage(QWidget* parent) override {
        QPrinter* p = printer();
        if (!p) return false;
        QPageSetupDialog d(p, parent);
        return d.exec() == QDialog::Accepted;
    }

    QPaintDevice* beginJob() override {
        QPrinter* p = printer();
        if (!p) return nullptr;
        // The layout works over the whole sheet, not only its printable part.
        p->setFullPage(true);
        // The device remains the service's; the caller paints on it but must not delete it.
        return p;
    }

    // Also false when no printer has been made yet.
    bool endJob() override { return m_printer && m_printer->printerState() != QPrinter::Error; }

private:
    QPrinter* printer() {
        if (!m_printer) {
            m_printer = std::make_unique<QPrinter>(QPrinter::HighResolution);
            if (!m_pdfPath.empty()) {
                // Set outright, so the path needs no particular ending to produce a PDF.
                m_printer->setOutputFormat(QPrinter::PdfFormat);
                m_printer->setOutputFileName(QString::fromStdString(m_pdfPath));
                m_printer->setPageSize(QPageSize(QPageSize::A4));
            }
        }
        return m_printer.get();
    }
    std::string m_pdfPath;
    std::unique_ptr<QPrinter> m_printer;
};

// Not owned: whoever installs a service must keep it alive until it is replaced.
IPrintService* g_service = nullptr;

} // namespace

std::unique_ptr<IPrintService> makeSystemPrintService(const std::string& pdfPath) {
    return std::make_unique<TQtPrintService>(pdfPath);
}

IPrintService& printService() {
    static TQtPrintService system;
    return g_service ? *g_service : system;
}

IPrintService* setPrintService(IPrintService* service) {
    // May be null, which stands for the system's service; passing it back in restores the earlier
    // state.
    IPrintService* prev = g_service;
    g_service = service;
    return prev;
}
