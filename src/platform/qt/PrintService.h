// The printer as the program sees it: whether there is one, its sheet and
// resolution, the printer choice and page setup dialogs, and a print job to
// paint the sheet on in printer dots from the sheet's top left corner.
//
// The system service sits on Qt's printing support; where no printer is
// installed Qt's printer writes a PDF file, which the printer choice offers.
// Tests install a fake printer with the metrics they need.
#pragma once

#include <memory>
#include <string>

#include "settings/printLayout.h"

class QPaintDevice;
class QWidget;

class IPrintService {
public:
    virtual ~IPrintService() = default;
    virtual bool hasPrinter() = 0;
    // False without a printer.
    virtual bool readPrinterInfo(TPrinterInfo& info) = 0;
    // The printer choice (and copies); false when cancelled.
    virtual bool choosePrinter(QWidget* parent) = 0;
    // The paper setup; false when cancelled.
    virtual bool setupPage(QWidget* parent) = 0;
    // A job's sheet, or nullptr when the job cannot start. endJob finishes it;
    // false when the job failed.
    virtual QPaintDevice* beginJob() = 0;
    virtual bool endJob() = 0;
};

// The system's printer; with pdfPath, a PDF file of A4 sheets at that path
// in place of the system's default printer.
std::unique_ptr<IPrintService> makeSystemPrintService(const std::string& pdfPath = std::string());

IPrintService& printService();
// Installs a service (nullptr: the system's); answers the one it replaces.
IPrintService* setPrintService(IPrintService* service);
