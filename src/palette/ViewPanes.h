// The controls of the palette's navigator, loupe, information and colour
// panes, and the state they show. The palette owns one of these from its
// creation; the controls exist only once a pane builder has put them into
// their host (each pointer goes null when its host frees it), while the
// values they show live here, so that settings and view reports that come
// before a pane is built are not lost.
#pragma once

#include <QMetaObject>
#include <QObject>
#include <QPointer>
#include <QWidget>

#include <array>
#include <cstdint>
#include <string>

#include "controls/ColorMngr.h"
#include "controls/NumMngr.h"
#include "image/exUtils.h"

class QLabel;
class TCustomColorPicker;
class TCustomNumLabelEdit;
class TDrawWindow;
class TGrabberControl;
class TLoupeControl;
class TNumLabelEditPopup;
class TPreviewControl;
class TQsGlyphButton;
class TTwinColorCell;
class TToolForm;

// The information pane's colour swatch: framed in the window-frame colour
// and filled with the colour while one is valid, else framed in grey and
// filled with the button face.
class TInfoColorBox : public QWidget {
public:
    TInfoColorBox(QWidget* parent, const TToolForm& owner);

protected:
    void paintEvent(QPaintEvent* e) override;

private:
    const TToolForm& FOwner;
};

struct SViewPanes : QObject {
    explicit SViewPanes(TToolForm* owner);
    ~SViewPanes() override;

    // ---- navigator ----
    QPointer<TPreviewControl> FPreview;
    QPointer<TGrabberControl> FGrbCtrl;
    TNumMngr NumDispRot;
    QPointer<QLabel> FLblDispScale, StaticDispScale, FLblDispRot, StaticDispRot;
    QPointer<TNumLabelEditPopup> EdtDispScale, EdtDispRot;
    QPointer<TQsGlyphButton> FBtnZoomOut, FBtnZoomIn, FBtnFlipHorizontal;
    // The navigator's settings, kept for a preview made later.
    bool FNavUseForce = false;
    sSize FNavForceSize{32, 32};
    bool FNavCounterRotate = false;

    // ---- loupe ----
    QPointer<TLoupeControl> FLoupe;
    QPointer<QWidget> FLoupeHost;
    sPos FLoupeCenter{0, 0};
    float FLoupeMagnification = 0.5f;
    bool FLoupeGrid = true;

    // ---- information ----
    QPointer<TInfoColorBox> PBoxInfCol;
    QPointer<QLabel> StaticInfCol1, StaticInfCol2, StaticInfCol3, StaticInfX, StaticInfY;
    QPointer<QLabel> LblInfCol1, LblInfCol2, LblInfCol3, LblInfX, LblInfY;
    QPointer<QLabel> StaticSelX, StaticSelY, StaticSelW, StaticSelH, StaticOpt1, StaticOpt2;
    QPointer<QLabel> LblSelX, LblSelY, LblSelW, LblSelH, LblOpt1, LblOpt2;
    bool FInfColValid = false;
    TColor32 FInfCol{};

    // ---- colour ----
    QPointer<QLabel> LblCol1, LblCol2, LblCol3;
    QPointer<TCustomNumLabelEdit> EdtCol1, EdtCol2, EdtCol3;
    TNumMngr NumCol1, NumCol2, NumCol3;
    QPointer<TTwinColorCell> FColorCell;
    QPointer<TCustomColorPicker> FColSamp;
    std::array<QPointer<TQsGlyphButton>, 4> FBtnColSamp; // by picker kind
    // The picker's kind, space and slider colours, kept while no picker
    // exists; the space last used by each kind.
    int32_t FColSampKind = 0;
    TColorPickerSpace FColSampSpace = cpHSV;
    bool FSliderColorChange = true;
    std::array<TColorPickerSpace, 4> FColSpaces{cpHSV, cpRGB, cpHSV, cpSHV};

    // ---- the bound window ----
    QPointer<TDrawWindow> FWatched;
    QMetaObject::Connection FViewConn;
    QObject* FWatcher = nullptr;
};

// The colour-space items of the picker menus: captioned by the layout (the
// square and the circle name the bar's component first, "H/SV"; the sliders
// and the triangle name the family, "HSV"), with the item's accelerator in
// the colour pane's own menu. Shown only for a space the layout offers.
std::string colorSpaceMenuCaption(TColorPickerSpace space, int32_t kind, bool withAccelerator);
bool colorSpaceMenuVisible(TColorPickerSpace space, int32_t kind);
