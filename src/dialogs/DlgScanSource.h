// The scanner choice: the devices found, colour or grey, OK or Cancel.
#pragma once

#include <string>
#include <vector>

#include "controls/BaseForms.h"
#include "image/scanImage.h"

class QListWidget;
class QRadioButton;

class TFormScanSource : public TDialogBaseForm {
public:
    TFormScanSource(const std::vector<SScanDeviceInfo>& devices, QWidget* owner = nullptr);

    QListWidget* LstDevices;
    QRadioButton* RdoColor;
    QRadioButton* RdoGray;
};

// Asks which device scans and how; false when cancelled or there is none.
bool chooseScanSource(const std::vector<SScanDeviceInfo>& devices, std::string& name, bool& color,
                      QWidget* owner = nullptr);
