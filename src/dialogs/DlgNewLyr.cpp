/*
 * Builds the new-layer form, keeps its fill list in step with the chosen blend mode, and turns the
 * controls into a TNewLayerParams. showNewLayerDialog seeds the name alone, runs the form and
 * calls readParams only after OK. FLayerParam holds the table row last applied, which lets
 * CmbDrawModeChange skip work when the row stays the same.
 */
#include "dialogs/DlgNewLyr.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>

#include "controls/GraphicTrackbar.h"
#include "controls/NumEdit.h"
#include "dialogs/dlgCommon.h"
#include "paint/modedef2.h"

namespace {

// The fill list: its words and colours.
constexpr const char* kColorWords[] = {"白", "黒", "グレー"};
// Indexed like kColorWords, so the two arrays must keep the same order: 0 white, 1 black, 2 grey.
constexpr uint32_t kColors[] = {0xFFFFFFu, 0x000000u, 0x7F7F7Fu};
constexpr const char* kNeutral = "中性色";

} // namespace

TFormNewLayer::TFormNewLayer(QWidget* owner) : TDialogBaseForm(owner), FLayerParam(getLayerParam(LM_STD)) {
    setWindowTitle(u8("新規レイヤ"));
    setFixedSize(320, 160);

    auto label = [this](const char* text, int y) {
        auto* l = new QLabel(u8(text), this);
        l->setGeometry(12, y + 3, 84, 16);
        return l;
    };
    label("レイヤ名(&N)", 12)->setBuddy(EdtLayerName = new QLineEdit(this));
    EdtLayerName->setGeometry(100, 12, 104, 22);

    label("モード(&M)", 42)->setBuddy(CmbDrawMode = new QComboBox(this));
    CmbDrawMode->setGeometry(100, 42, 104, 22);
    // Every blend mode but pass-through, which only a layer set has.
    for (int32_t bm = bmStandard; bm < BLEND_MODE_COUNT; ++bm) {
        std::string name;
        GetBlendModeName(uint32_t(bm), name);
        CmbDrawMode->addItem(QString::fromStdString(name));
    }
    CmbDrawMode->setMaxVisibleItems(BLEND_MODE_COUNT);

    label("不透明度(&O)", 72)->setBuddy(EdtOpaque = new TCustomNumEdit(this));
    EdtOpaque->setGeometry(100, 72, 48, 22);
    EdtOpaque->setAlignmentEx(taRightJustify);
    EdtOpaque->setFormatString("%1.0f");
    (new QLabel(u8("%"), this))->setGeometry(152, 75, 16, 16);
    TrackOpaque = new TGraphicTrackbar(this);
    TrackOpaque->setGeometry(100, 98, 104, 12);

    label("初期色(&C)", 118)->setBuddy(CmbColor = new QComboBox(this));
    CmbColor->setGeometry(100, 118, 104, 22);
    for (const char* w : kColorWords) CmbColor->addItem(u8(w));
    ChkTransparent = new QCheckBox(u8("透明(&T)"), this);
    ChkTransparent->setGeometry(212, 120, 96, 20);
    ChkTransparent->setChecked(true);

    NumOpaque.SetValues(100, 0, 100);
    NumOpaque.setValueDefault(100);
    EdtOpaque->setAssociate(&NumOpaque);
    bindTrackbar(NumOpaque, *TrackOpaque, 100);

    CmbDrawMode->setCurrentIndex(0);
    CmbColor->setCurrentIndex(0);
    // Connected after the first setCurrentIndex, so building the form does not run the handler;
    // FLayerParam already holds the LM_STD row.
    connect(CmbDrawMode, &QComboBox::currentIndexChanged, this, [this] { CmbDrawModeChange(); });
}

TFormNewLayer::~TFormNewLayer() {
    // The edit and the trackbar are child widgets, which Qt deletes after the member NumOpaque is
    // gone, so their links to it are cut here first.
    unbindTrackbar(NumOpaque, *TrackOpaque);
    EdtOpaque->setAssociate(nullptr);
}

void TFormNewLayer::CmbDrawModeChange() {
    // The items were added from bmStandard upwards, so index + 1 gives the mode back as long as
    // bmStandard is 1.
    const SLayerParam* row = getLayerParam(blendModeToLayerMode(uint32_t(CmbDrawMode->currentIndex() + 1)));
    if (!row || row == FLayerParam) return;
    FLayerParam = row;
    // The plain words go back first, or the mark of the previous mode would stay in the list.
    for (int32_t i = 0; i < 3; ++i) CmbColor->setItemText(i, u8(kColorWords[i]));
    int32_t pick = 0;
    if (row->flags & mtfNeutral) {
        const uint32_t bg = row->bg.all & 0xFFFFFFu;
        // Black picks entry 1, white entry 0, and any other neutral colour the grey entry 2.
        pick = bg == 0x000000u ? 1 : bg == 0xFFFFFFu ? 0 : 2;
        CmbColor->setItemText(pick, printfText("%s( %s )", kColorWords[pick], kNeutral));
    }
    CmbColor->setCurrentIndex(pick);
}

void TFormNewLayer::readParams(TNewLayerParams& params) const {
    params.name = EdtLayerName->text().toStdString();
    params.mode = blendModeToLayerMode(uint32_t(CmbDrawMode->currentIndex() + 1));
    params.opacity = percentToByte(NumOpaque.Value());
    const int32_t i = CmbColor->currentIndex();
    // White gives 0x00FFFFFF with the transparent box ticked and 0xFFFFFFFF without; an index of
    // -1 falls back to white.
    params.color = kColors[i >= 0 && i < 3 ? i : 0] | (ChkTransparent->isChecked() ? 0u : 0xFF000000u);
}

bool showNewLayerDialog(TNewLayerParams& params, QWidget* owner) {
    TFormNewLayer form(owner);
    form.EdtLayerName->setText(QString::fromStdString(params.name));
    if (form.exec() != mrOK) return false;
    form.readParams(params);
    return true;
}
