/*
 * Shows the scanners found in a list with a colour or grey choice and hands back the chosen
 * device. chooseScanSource builds the form, runs it modally and reads its widgets afterwards; name
 * and color are written only once a valid row is confirmed.
 */
#include "dialogs/DlgScanSource.h"

#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>

#include "dialogs/dlgCommon.h"

TFormScanSource::TFormScanSource(const std::vector<SScanDeviceInfo>& devices, QWidget* owner)
    : TDialogBaseForm(owner) {
    setWindowTitle(u8("スキャナの選択"));
    setFixedSize(420, 220);
    auto* caption = new QLabel(u8("読み込む機器(&S)"), this);
    caption->setGeometry(12, 8, 280, 16);
    LstDevices = new QListWidget(this);
    LstDevices->setGeometry(12, 28, 290, 140);
    caption->setBuddy(LstDevices);
    for (const SScanDeviceInfo& d : devices) {
        std::string text = d.vendor.empty() && d.model.empty() ? d.name : d.vendor + " " + d.model;
        if (!d.type.empty()) text += " (" + d.type + ")";
        LstDevices->addItem(QString::fromStdString(text));
    }
    if (!devices.empty()) LstDevices->setCurrentRow(0);
    RdoColor = new QRadioButton(u8("カラー(&C)"), this);
    RdoColor->setGeometry(12, 180, 120, 20);
    RdoGray = new QRadioButton(u8("グレースケール(&G)"), this);
    RdoGray->setGeometry(140, 180, 160, 20);
    RdoColor->setChecked(true);
    // A double click presses OK, so both ways of confirming share one path.
    connect(LstDevices, &QListWidget::itemDoubleClicked, this, [this] { ButtonOK->click(); });
}

bool chooseScanSource(const std::vector<SScanDeviceInfo>& devices, std::string& name, bool& color,
                      QWidget* owner) {
    if (devices.empty()) return false;
    TFormScanSource form(devices, owner);
    if (form.exec() != mrOK) return false;
    const int row = form.LstDevices->currentRow();
    // No selected row counts as a cancel. Rows were added in the order of devices, so the row
    // number is also the index into it.
    if (row < 0 || row >= int(devices.size())) return false;
    name = devices[size_t(row)].name;
    color = form.RdoColor->isChecked();
    return true;
}
