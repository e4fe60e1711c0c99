// The floor filter's dialog: the eye, the ceiling and floor planes, the fog
// and the two textures. Each texture is the layer's own picture over the
// operation rectangle or an image file, either scaled into 256 x 256. The
// dialog always opens with its own values; the last accepted ones, with a
// texture image taken from a file, serve the repeat.
#pragma once

#include <QDialog>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "filterdlg/fltAdjustDlgs.h"
#include "filterdlg/fltDialogs.h"
#include "filters/fltObj.h"

class QGroupBox;
class QRadioButton;
class TMTC;
class TPickerColorCell;

inline constexpr int32_t kFloorTextureSide = 256;

// The values of the last accepted floor dialog.
struct SFloorMemory {
    int32_t x = 0, y = 0, z = 0, heading = 0, pitch = 0;
    int32_t eye2scr = 100, skyheight = 100;
    bool transparent = true;
    uint32_t fogColour = 0xFF000000u;
    int32_t fogOpacity = 100, fogDistance = 50;
    bool drawFar = true, keepLayer = true;
    bool ceilingOn = true, ceilingImage = false;
    bool floorOn = true, floorImage = false;
    // The texture images taken from files, with the size they were made
    // from; shared so that a saved copy of the memory keeps its own.
    std::shared_ptr<const TMTC> ceilingTex, floorTex;
    int32_t ceilingW = kFloorTextureSide, ceilingH = kFloorTextureSide;
    int32_t floorW = kFloorTextureSide, floorH = kFloorTextureSide;
    bool preview = true;
};
SFloorMemory& floorMemory();

class TFormFloor4 : public TFormFilterPreview {
public:
    explicit TFormFloor4(QWidget* owner = nullptr);
    ~TFormFloor4() override;

    SFltNumPair X, Y, Z, H, P, S, E, D, O;
    QCheckBox *ChkL, *ChkI, *ChkR, *ChkF;
    QRadioButton *RadC, *RadT;
    TPickerColorCell* FCell;
    QPushButton *Btn1, *Btn2, *Btn3, *Btn4;
    bool FRoofTex = false, FFloorTex = false;
    SFltFloor FCurParam{}, FPreParam{};
    std::unique_ptr<TMTC> FCurTex[2], FPreTex[2];
    // Asks for an image file; empty: the open dialog of the general images.
    std::function<bool(std::string& path)> AskFile;

    void* GetParam() override { return &FCurParam; }
    void* GetPrevParam() override { return &FPreParam; }
    int32_t GetParamSize() const override { return kFltFloorSize; }
    void SetPrevParam(const void* record) override;
    void UpdateParam() override;
    void UpdateControls() override;
    int32_t ParamChange(const void* sender) override;
    bool IsChanged() override { return true; }
    void done(int r) override;

    // Scales rect of src onto texture i and notes where it came from.
    bool setFloorTexture(int32_t i, const TMTC& src, const std::string& path, int32_t dpi, const sBox& rect);
    // Texture i from a file the user picks; false when cancelled or unread.
    bool loadFloorTexture(int32_t i);
    // Texture i from the layer again; false when there is no layer picture.
    bool resetFloorTexture(int32_t i);

private:
    int32_t paperDpi() const;
    void enablePlanes();
};

// The record a repeat applies; tex0 and tex1 become its texture images.
bool getLastFloorParams(SFltFloor& record, TMTC& tex0, TMTC& tex1, const CFlt4Core& core);
// Shows the dialog over the driver; on OK record receives the dialog's, its
// textures copied into tex0 and tex1.
bool executeFloorDialog(SFltFloor& record, TMTC& tex0, TMTC& tex1, CFlt4Core& core, QWidget* owner,
                        const TFltShowModal& showModal = {},
                        const std::function<bool(std::string&)>& askFile = {});
