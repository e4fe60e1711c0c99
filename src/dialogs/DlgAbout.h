// The about box: a borderless, topmost box with the product picture, the
// product name over it and the system's memory use. Enter, Escape, a click or
// switching to another window closes it.
#pragma once

#include <cstdint>
#include <string>

#include "controls/BaseForms.h"
#include "controls/MemoryGraphic.h"

class QLabel;

// "%4d B" below 1 KB, else "%4.2f" KB, MB or GB. Sizes are 64-bit: a machine
// has more than 4 GB.
std::string formatMemorySize(uint64_t bytes);

// Used and total amounts; used is total minus what is available.
struct SMemoryFigures {
    uint64_t physTotal = 0, physAvail = 0;
    uint64_t virtualTotal = 0, virtualAvail = 0;
    uint64_t swapTotal = 0, swapAvail = 0;
};
// From the text of /proc/meminfo (physical memory and swap, which stands for
// the page file) and the process's address space: its limit when one is set,
// else the 128 TiB a 64-bit process can map, less what the process has
// mapped (VmSize of /proc/self/status). Lines that are missing or malformed
// leave their figures 0.
SMemoryFigures parseMemoryFigures(const std::string& meminfo, const std::string& selfStatus,
                                  uint64_t addressSpaceLimit);
SMemoryFigures readMemoryFigures();

// The product picture of 382 x 320: drawn here, so the program carries no
// image file for it.
void drawAboutPicture(TMemoryGraphic& image);

class TFormAbout : public TDialogBaseForm {
public:
    explicit TFormAbout(QWidget* owner = nullptr);
    explicit TFormAbout(const SMemoryFigures& figures, QWidget* owner = nullptr);
    ~TFormAbout() override;

    QWidget* BoxImage;
    QLabel* LblVersion;
    QLabel* LblPhys;
    QLabel* LblVirtual;
    QLabel* LblPageFile;
    TMemoryGraphic FImage;

protected:
    void keyPressEvent(QKeyEvent* e) override;
    void mousePressEvent(QMouseEvent* e) override;
    bool event(QEvent* e) override;

private:
    void closeOK();
};

// Shows the box modally; true when it ended with OK (every way it closes).
bool ShowAboutBox(QWidget* owner = nullptr);
