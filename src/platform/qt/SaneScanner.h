// Scanners through SANE, and the slot a test fills with its own devices.
#pragma once

#include <memory>

#include "image/scanImage.h"

// The system's scanners through SANE; with no SANE devices the list is empty.
std::unique_ptr<IScannerService> makeSaneScannerService();

IScannerService& scannerService();
// Installs a service (nullptr: the system's); answers the one it replaces.
IScannerService* setScannerService(IScannerService* service);
