/*
 * Lets the user pick colours in a list, renders a selection mask from that list over a reduced
 * copy of the source, and shows the mask as grey or blended with the source. Outside move mode a
 * click inside either view reaches pick(), which edits the list and raises m_update;
 * UpdatePreview() then renders the whole list or just its last colour and recomposes the picture.
 * Range changes pass through ValueChange() and wait for the timer before a full render.
 * SetParams() must succeed before the dialog is shown, because it supplies the window, the layer
 * and the preview source. execSelColorRange() wraps these steps and applies the resulting list to
 * the document.
 */
#include "filterdlg/FmColorMask.h"

#include <QButtonGroup>
#include <QComboBox>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QRadioButton>
#include <QTimer>

#include <algorithm>
#include <cmath>
#include <cstring>

#include "controls/GraphicTrackbar.h"
#include "controls/NumEdit.h"
#include "controls/NumLabel.h"
#include "controls/ScreenImage.h"
#include "controls/cursors.h"
#include "document/FlowImage.h"
#include "document/Paper.h"
#include "document/mask2.h"
#include "filterdlg/fltDlgParams.h"
#include "filters/FilterUtil4.h"
#include "filters/fltHost.h"
#include "image/halving.h"
#include "image/strokePut.h"
#include "paint/Stroke.h"
#include "platform/Clock.h"
#include "platform/UiServices.h"

namespace {

constexpr int32_t kPreviewSide = 192;
// Serves both as the timer's interval and as the quiet time that Timer1Timer() demands since the
// last range change.
constexpr int32_t kTimerMs = 500;
// Indexed by ePicMode, so the order must follow its values 0 to 2. Move mode has no word here.
const char* const kModeWords[3] = {"新規", "追加", "削除"};

QString u8(const char* s) {
    return QString::fromUtf8(s);
}

} // namespace

// The object is built on the first call and lives until the program ends. Callers get a reference
// and write straight into it.
SColorRangeLast& colorRangeLast() {
    static SColorRangeLast last;
    return last;
}

// ---------------------------------------------------------------------------

TPreviewLayer::TPreviewLayer(QWidget* parent) : TPreviewFrame(parent) {
    Label2 = new QLabel(u8("対象(&T)"), this);
    Label2->move(0, 4);
    ComboBox1 = new QComboBox(this);
    // Item order matters: Disp() returns the index as it stands, and DrawViewTC() compares it with
    // 1.
    ComboBox1->addItem(u8("アクティブレイヤ"));
    ComboBox1->addItem(u8("表示画像"));
    ComboBox1->setGeometry(72, 0, 120, 22);
    Label2->setBuddy(ComboBox1);
    ComboBox1->setCurrentIndex(0);
}

int32_t TPreviewLayer::Disp() const {
    return ComboBox1->currentIndex();
}

void TPreviewLayer::setDisp(int32_t v) {
    // An index outside the list would leave the box with nothing selected, so a value such as 5
    // becomes 1.
    ComboBox1->setCurrentIndex(std::clamp(v, 0, 1));
}

int32_t TPreviewLayer::GetContentWidth() const {
    // With a paper attached the content is the whole paper, whichever source is shown, so
    // switching the target keeps the same scroll range. Without one the inside of the paint box
    // stands in.
    if (LayerData && DrawWindow && DrawWindow->paper()) return DrawWindow->paper()->paperSize().x;
    return PaintBoxWidget()->width() - 2;
}

int32_t TPreviewLayer::GetContentHeight() const {
    if (LayerData && DrawWindow && DrawWindow->paper()) return DrawWindow->paper()->paperSize().y;
    return PaintBoxWidget()->height() - 2;
}

void TPreviewLayer::DrawViewTC() {
    if (!FlowImage || !FlowImage->m_image) return;
    // The copies below fill just the part of the view that overlaps the source. What they leave
    // stays at alpha 0, which pick() ignores.
    FSrcTC.PixelFill(0);
    TPaper* P = DrawWindow ? DrawWindow->paper() : nullptr;
    if (Disp() == 1 && P && P->VRAM()) {
        const TTC& v = *P->VRAM();
        // A negative view position becomes an offset in the destination, a positive one an offset
        // in the source: FSrcPos.x of -10 gives 10 and 0, while 30 gives 0 and 30.
        FSrcTC.copyArea(v, sPos{std::max(0, -FSrcPos.x), std::max(0, -FSrcPos.y)},
                        sBox{std::max(0, FSrcPos.x), std::max(0, FSrcPos.y), SrcAdjWidth(), SrcAdjHeight()});
        // With the canvas colour shown, each pixel of the view is made opaque, so pick() will
        // accept it.
        if (P->isCanvasColorVisible())
            for (int32_t y = 0; y < FSrcTC.m_dwHeight; ++y)
                for (int32_t x = 0; x < FSrcTC.m_dwWidth; ++x) FSrcTC.pixelAt(x, y)->A = 255;
    } else if (LayerData) {
        // The view position is in paper coordinates, so lp has to be added before reading the
        // layer's own image. With FSrcPos.x at 5 and lp.x at -20, o.x is -15: the copy starts at
        // destination 15 and source 0.
        const TPoint lp = colorRangeLayerPos(*LayerData);
        const TPoint o{FSrcPos.x + lp.x, FSrcPos.y + lp.y};
        FSrcTC.copyArea(*FlowImage->m_image, sPos{std::max(0, -o.x), std::max(0, -o.y)},
                        sBox{std::max(0, o.x), std::max(0, o.y), SrcAdjWidth(), SrcAdjHeight()});
    }
    composeView(0);
}

void TPreviewLayer::resizeEvent(QResizeEvent* e) {
    // Goes straight to QWidget's handler, so the placing of the frame's controls rests on the
    // lines below.
    QWidget::resizeEvent(e);
    // Room for the target row above and the zoom row below.
    PaintBoxWidget()->setGeometry(0, 26, width(), std::max(1, height() - 48));
    FViewTC.Resize(std::max(1, PaintBoxWidget()->width()), std::max(1, PaintBoxWidget()->height()));
    // The picture is two pixels smaller than the buffer each way. A 192 x 244 frame gives a paint
    // box of 192 x 196 and a picture of 190 x 194.
    setDstWidth(FViewTC.m_dwWidth - 2);
    setDstHeight(FViewTC.m_dwHeight - 2);
    const int32_t row = height() - 18;
    Track1->setGeometry(28, row, 109, 12);
    Label1->setGeometry(146, row - 2, 32, 16);
    Static1Unit->setGeometry(180, row - 2, 12, 16);
    Static1->setGeometry(0, row - 2, 28, 16);
    // The visible part of the source depends on the new size, so it is fetched again. While no
    // flow image is attached this returns without drawing.
    DrawViewTC();
}

// ---------------------------------------------------------------------------

TFormColorMask::TFormColorMask(QWidget* owner) : TDialogBaseForm(owner) {
    setWindowTitle(u8("色域選択"));
    setFixedSize(536, 325);
    PreviewLayer1 = new TPreviewLayer(this);
    PreviewLayer1->setGeometry(16, 8, 192, 244);
    LabelS = new QLabel(u8("表示(&D)"), this);
    LabelS->move(224, 12);
    ComboBoxS = new QComboBox(this);
    ComboBoxS->addItems({u8("グレースケール"), u8("カラー(背景白)"), u8("カラー(背景黒)")});
    ComboBoxS->setGeometry(296, 8, 120, 22);
    LabelS->setBuddy(ComboBoxS);
    ButtonReset = new QPushButton(u8("初期値(&R)"), this);
    ButtonReset->setGeometry(432, 72, 88, 22);
    RadioGroupM = new QGroupBox(u8("モード"), this);
    RadioGroupM->setGeometry(432, 128, 88, 120);
    RadioButtons = new QButtonGroup(this);
    const char* items[4] = {"新規(&N)", "追加(&A)", "削除(&S)", "移動(&H)"};
    // The button ids are the values of RadioIndex(). Ids 0 to 2 are cast to ePicMode elsewhere,
    // and 3 stands for move mode, which is not a pick mode.
    for (int i = 0; i < 4; ++i) {
        auto* b = new QRadioButton(u8(items[i]), RadioGroupM);
        b->setGeometry(8, 20 + 24 * i, 76, 20);
        RadioButtons->addButton(b, i);
    }
    RadioButtons->button(0)->setChecked(true);
    GroupBoxC = new QGroupBox(this);
    GroupBoxC->setGeometry(16, 256, 401, 65);
    LabelC = new QLabel(u8("選択中の色"), GroupBoxC);
    LabelC->move(12, 16);
    LabelM = new QLabel(u8("モード"), GroupBoxC);
    LabelM->move(12, 40);
    LabelV = new QLabel(u8(kModeWords[0]), GroupBoxC);
    LabelV->setGeometry(76, 40, 36, 16);
    LabelV->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    LabelR = new QLabel(u8("適用範囲(&G)"), GroupBoxC);
    LabelR->move(120, 22);
    TrackR = new TGraphicTrackbar(GroupBoxC);
    TrackR->setGeometry(123, 40, 264, 12);
    EditR = new TCustomNumEdit(GroupBoxC);
    EditR->setGeometry(344, 16, 40, 20);
    EditR->setMaxLength(4);
    LabelR->setBuddy(EditR);
    Timer1 = new QTimer(this);
    Timer1->setInterval(kTimerMs);

    NumR.SetValues(1, 1, 255);
    NumR.setValueDefault(50);
    NumR.Amount = 1;
    NumR.AmountLow = 1;
    NumR.AmountHigh = 1;
    NumR.SetWraps(false, 1, 255);
    EditR->setFormatString("%1.0f");
    EditR->setAssociate(&NumR);

    // Starting buffers of full size. buildPreviewSource() later puts the real source in place and
    // resizes the picture to match.
    m_SrcVMTC = std::make_unique<CBlockVMTC>(kPreviewSide, kPreviewSide);
    m_PreTC.Resize(kPreviewSide, kPreviewSide);
    m_PreTC.PixelFill(0xFFF0F0F0u);
    m_PicTC.Resize(20, 20);
    m_alphaCh.PixelFill(0);
    initColorMask(m_param);
    // The array has a fixed length of kColorRangeMaxColors for the dialog's whole life;
    // m_param.cnt tells how many entries from the front are in use.
    m_picCol = std::make_unique<SPicCol[]>(kColorRangeMaxColors);
    std::memset(static_cast<void*>(m_picCol.get()), 0, sizeof(SPicCol) * kColorRangeMaxColors);

    // The handlers are attached after the limits and defaults are set, so that this setup does not
    // run them.
    NumR.OnChange = [this](TNumMngr&) { ValueChange(false); };
    TrackR->OnChange = [this](TTrackbarBase&) { ValueChange(true); };
    QObject::connect(Timer1, &QTimer::timeout, this, [this] { Timer1Timer(); });
    QObject::connect(RadioButtons, &QButtonGroup::idClicked, this, [this](int) { RadioGroupMClick(); });
    QObject::connect(ButtonReset, &QPushButton::clicked, this, [this] { ButtonResetClick(); });
    QObject::connect(ComboBoxS, &QComboBox::currentIndexChanged, this, [this](int) { ComboBoxSChange(); });
    QObject::connect(PreviewLayer1->ComboBox1, &QComboBox::currentIndexChanged, this,
                     [this](int) { PreviewLayer1ComboBox1Change(); });
    // The paint box is a child widget and receives its own mouse events, so a filter brings them
    // to this form. Tracking is needed on both widgets for the cursor to follow the pointer with
    // no button held.
    PreviewLayer1->PaintBoxWidget()->installEventFilter(this);
    PreviewLayer1->PaintBoxWidget()->setMouseTracking(true);
    setMouseTracking(true);
    Timer1->start();
}

TFormColorMask::~TFormColorMask() {
    // NumR is a member and is destroyed before the base class deletes the child widgets. EditR
    // must let go of it here, or it would outlive the object it points to; the callbacks hold this
    // and are dropped for the same reason.
    NumR.OnChange = nullptr;
    TrackR->OnChange = nullptr;
    EditR->setAssociate(nullptr);
}

int32_t TFormColorMask::CurRange() const {
    return int32_t(std::trunc(NumR.Value()));
}

void TFormColorMask::setCurRange(int32_t v) {
    NumR.setValue(float(v));
}

int32_t TFormColorMask::CurTarget() const {
    return PreviewLayer1->Disp();
}

void TFormColorMask::setCurTarget(int32_t v) {
    // Without the block the change would run PreviewLayer1ComboBox1Change(), which rebuilds the
    // preview. SetParams() calls this while the area sizes still belong to the previous state.
    const QSignalBlocker block(PreviewLayer1->ComboBox1);
    PreviewLayer1->setDisp(v);
}

int32_t TFormColorMask::RadioIndex() const {
    return RadioButtons->checkedId();
}

void TFormColorMask::setRadioIndex(int32_t i) {
    RadioButtons->button(std::clamp(i, 0, 3))->setChecked(true);
    // idClicked is sent for clicks by the user and not for setChecked(), so the handler has to be
    // called by hand.
    RadioGroupMClick();
}

// The order of steps matters: the target is chosen before the source area is computed, the area
// before the source is built, and the list is reset before the range is set, because the range is
// written to the last entry. False means there is no paper or no such layer, and the dialog must
// not go on.
bool TFormColorMask::SetParams(IFltDrawWindow* dw, TFlowImage* flow, int32_t layerIndex) {
    m_dw = dw;
    m_flow = flow;
    m_index = layerIndex;
    m_ld = fltDlgLayerOf(dw, layerIndex);
    TPaper* P = dw ? dw->paper() : nullptr;
    if (!m_ld || !P) return false;
    setCurTarget(colorRangeLast().target);
    PreviewLayer1->Attach(dw, flow, layerIndex);
    PreviewLayer1->DrawViewTC();
    const int32_t t = CurTarget();
    const SColorRangeArea a = colorRangeSourceArea(*P, *m_ld, t, kPreviewSide);
    m_srcw = a.srcw;
    m_srch = a.srch;
    m_copybox = a.copybox;
    m_prew = a.prew;
    m_preh = a.preh;
    buildPreviewSource(t);
    m_update = false;
    m_cm.setParam(m_param, m_SrcVMTC.get(), &m_alphaCh, nullptr, TPoint{0, 0});
    resetPicColors();
    setCurRange(colorRangeLast().range);
    // The change handler gives the one colour this range; set it as well
    // for a range equal to what the model already held.
    m_picCol[size_t(m_param.cnt - 1)].range = uint8_t(CurRange());
    {
        // Keeps ComboBoxSChange() from composing a picture now; UpdatePreview() below does it once
        // the mask is rendered.
        const QSignalBlocker block(ComboBoxS);
        ComboBoxS->setCurrentIndex(std::clamp(colorRangeLast().display, 0, 2));
    }
    m_param.isVRAM = uint8_t(t);
    m_update = m_updateAll = true;
    UpdatePreview();
    // Starts the quiet time anew, so that a running timer does not repeat this render at once.
    LastTime = timeGetTime();
    return true;
}

// cols points into the dialog's own array, with param.cnt entries in use. It is valid only while
// the dialog lives and changes with further picks.
void TFormColorMask::GetParameter(SColorMask& param, const SPicCol*& cols) const {
    param = m_param;
    cols = m_picCol.get();
}

void TFormColorMask::buildPreviewSource(int32_t t) {
    // The reduced copy is centred in the 192 square: a copy of 192 x 100 gets the offset (0, 46).
    // Painting and hit tests both add this offset.
    m_box = sBox{(kPreviewSide - m_prew) / 2, (kPreviewSide - m_preh) / 2, m_prew, m_preh};
    SColorRangeArea a;
    a.srcw = m_srcw;
    a.srch = m_srch;
    a.copybox = m_copybox;
    a.prew = m_prew;
    a.preh = m_preh;
    m_SrcVMTC = colorRangePreviewSource(*m_dw->paper(), *m_ld, t, a);
    // A null result is replaced by a buffer of the same size, so that the renderer and the pickers
    // still have a source to read.
    if (!m_SrcVMTC) m_SrcVMTC = std::make_unique<CBlockVMTC>(m_prew, m_preh);
    m_PreTC.Resize(m_prew, m_preh);
    m_alphaCh.Resize(m_prew, m_preh);
    // The mask starts empty, so callers follow up with m_updateAll to render the whole list again.
    m_alphaCh.PixelFill(0);
    // The assignment above destroyed the former source, so the renderer must be given the new
    // pointer.
    m_cm.setParam(m_param, m_SrcVMTC.get(), &m_alphaCh, nullptr, TPoint{0, 0});
}

// Leaves the list with exactly one entry, the drawing colour of the active stroke or 0 when there
// is no stroke, so the range control has an entry to act on. The mask is emptied, but rendering is
// left to the caller.
void TFormColorMask::resetPicColors() {
    m_param.mode = 0;
    setCurPicMode(ePicMode(std::clamp(RadioIndex(), 0, 2)));
    std::memset(static_cast<void*>(m_picCol.get()), 0, sizeof(SPicCol) * kColorRangeMaxColors);
    m_param.cnt = 0;
    uint32_t draw = 0;
    if (m_dw && m_dw->paper())
        if (TStroke* s = m_dw->paper()->getActiveStroke()) draw = s->m_drawColor;
    addPicColor(draw, 1);
    m_alphaCh.PixelFill(0);
}

// Appends a colour with the current range; sign 1 adds to the selection and 0 takes away. A full
// list is left as it is without a message, so pick() tests for that beforehand and warns.
void TFormColorMask::addPicColor(uint32_t col, uint8_t sign) {
    if (m_param.cnt >= kColorRangeMaxColors) return;
    SPicCol& e = m_picCol[size_t(m_param.cnt)];
    e.col = col;
    e.sign = sign;
    // The limit is applied before the narrowing, since 256 cast straight to uint8_t would become
    // 0.
    e.range = uint8_t(std::clamp(CurRange(), 1, 255));
    setCurColor(col);
    ++m_param.cnt;
}

// Later entries move down one place so that their order survives; the last entry is the one the
// range slider edits. With four entries and i = 1, entries 2 and 3 move to 1 and 2, and slot 3 is
// cleared. An index out of range does nothing.
void TFormColorMask::deletePicColor(int32_t i) {
    if (i < 0 || i >= m_param.cnt) return;
    for (int32_t k = i; k + 1 < m_param.cnt; ++k) m_picCol[size_t(k)] = m_picCol[size_t(k + 1)];
    --m_param.cnt;
    m_picCol[size_t(m_param.cnt)] = SPicCol{};
}

void TFormColorMask::setCurColor(uint32_t col) {
    m_PicTC.PixelFill(0xFF000000u);
    // Alpha is forced to full so that a colour stored without it still shows: 0x00336699 is drawn
    // as 0xFF336699. The one-pixel black edge comes from the fill above.
    m_PicTC.fillBoxC(sBox{1, 1, m_PicTC.m_dwWidth - 2, m_PicTC.m_dwHeight - 2}, col | 0xFF000000u);
    update();
}

void TFormColorMask::setCurPicMode(ePicMode m) {
    m_PicMode = m;
    // During move mode the label keeps its last word. The range test protects the index into
    // kModeWords.
    if (!isMoveMode && m >= 0 && m <= 2) LabelV->setText(u8(kModeWords[m]));
}

void TFormColorMask::pick(uint32_t c) {
    // A fully transparent pixel has no colour to select, so the click changes nothing.
    if ((c >> 24) == 0) return;
    const uint8_t sign = m_PicMode == modeMinus ? 0 : 1;
    // A new list needs no m_updateAll: in this mode UpdatePreview() empties the mask and renders
    // the last entry, which is the only one.
    if (m_PicMode == modeNomal) {
        std::memset(static_cast<void*>(m_picCol.get()), 0, sizeof(SPicCol) * kColorRangeMaxColors);
        m_param.cnt = 0;
        addPicColor(c, sign);
    } else {
        for (int32_t i = 0; i < m_param.cnt; ++i) {
            const SPicCol& e = m_picCol[size_t(i)];
            // Alpha is left out of the comparison, so 0x80112233 matches 0xFF112233. An equal
            // colour of the same sign is removed and then appended again with the current range:
            // A, B, C with A picked becomes B, C, A. Its old effect is already in the mask, hence
            // the full render.
            if (((e.col ^ c) & 0x00FFFFFFu) == 0 && e.sign == sign) {
                deletePicColor(i);
                m_updateAll = m_update = true;
                break;
            }
        }
        // Tested after the removal above, so a colour already in a full list can still be picked
        // again.
        if (m_param.cnt >= kColorRangeMaxColors) {
            showWarning(std::string("これ以上") + "色" + "を追加できません");
            return;
        }
        addPicColor(c, sign);
    }
    m_update = true;
}

// p counts pixels of the reduced copy, not of the form. Points outside it are ignored.
void TFormColorMask::pickFromPreview(const TPoint& p) {
    if (!m_SrcVMTC || p.x < 0 || p.y < 0 || p.x >= m_SrcVMTC->imageSize.x || p.y >= m_SrcVMTC->imageSize.y)
        return;
    pick(m_SrcVMTC->getColor(p.x, p.y));
}

void TFormColorMask::pickFromFrame(const TPoint& p) {
    // Reads the crop behind the left view, which was copied without scaling, and not the reduced
    // copy used for the mask.
    const TMTC& s = PreviewLayer1->srcTC();
    if (p.x < 0 || p.y < 0 || p.x >= s.m_dwWidth || p.y >= s.m_dwHeight) return;
    pick(s.getColor(p.x, p.y));
}

// Does nothing unless m_update was raised first. m_updateAll chooses between the whole list and
// the quicker render of the last colour, which is right only if the mask already holds the effect
// of the others.
void TFormColorMask::UpdatePreview() {
    if (!m_update) return;
    if (m_param.cnt > 0) {
        if (m_updateAll) {
            // A removed colour or a changed range cannot be taken back out of the mask, so the
            // list is rendered again from empty.
            m_alphaCh.PixelFill(0);
            m_cm.Rendering(m_picCol.get(), m_param.cnt);
            m_updateAll = false;
        } else {
            if (m_PicMode == modeNomal) m_alphaCh.PixelFill(0);
            // The last colour alone over what the channel holds: an added one
            // raises, a subtracted one lowers.
            m_cm.Rendering(&m_picCol[size_t(m_param.cnt - 1)], 1);
        }
    }
    composeMaskPreview();
    m_update = false;
    update(m_preBox.x, m_preBox.y, m_preBox.w, m_preBox.h);
}

// Turns the finished mask into the picture on the right without rendering it again, which is why a
// change of display mode needs only this.
void TFormColorMask::composeMaskPreview() {
    if (!m_SrcVMTC) return;
    const int32_t w = m_SrcVMTC->imageSize.x, h = m_SrcVMTC->imageSize.y;
    m_PreTC.Resize(w, h);
    const int32_t disp = ComboBoxS->currentIndex();
    for (int32_t y = 0; y < h; ++y)
        for (int32_t x = 0; x < w; ++x) {
            const uint32_t m = m_alphaCh.getColor(x, y);
            sBGRA* d = m_PreTC.pixelAt(x, y);
            if (disp <= 0) {
                // The mask value goes into all three channels: 0x80 gives 0xFF808080. No selection
                // in the box, index -1, also ends up here.
                d->all = 0xFF000000u | m << 16 | m << 8 | m;
            } else {
                const uint32_t o = m_SrcVMTC->getColor(x, y);
                // The background is laid down first, then the source colour goes over it with the
                // mask value as its strength, so unselected parts stay white or black.
                d->all = disp == 1 ? 0xFFFFFFFFu : 0xFF000000u;
                putPixelColorAlpha(d, o, m);
            }
        }
}

void TFormColorMask::ValueChange(bool fromTrack) {
    // Setting the slider from the number, or the number from the slider, fires the other one's
    // handler. The flag stops that second call from coming back here.
    if (UpdateValue) return;
    UpdateValue = true;
    if (fromTrack)
        NumR.setPosition(TrackR->GetPosition());
    else
        TrackR->SetPosition(NumR.Position());
    if (m_picCol && m_param.cnt > 0) {
        m_picCol[size_t(m_param.cnt - 1)].range = uint8_t(std::clamp(CurRange(), 1, 255));
        LastTime = timeGetTime();
        // Starting a running timer restarts its interval, so a steady drag keeps putting the
        // render off until the slider rests.
        Timer1->start();
    }
    UpdateValue = false;
}

void TFormColorMask::Timer1Timer() {
    // If the range changed too recently the timer simply runs on to its next tick. With LastTime
    // at 1000, a tick at 1499 does nothing and one at 1500 renders.
    if (timeGetTime() >= LastTime + kTimerMs) {
        // The mask still holds the last colour at its former range, so rendering that entry alone
        // would not be enough.
        m_update = m_updateAll = true;
        UpdatePreview();
        Timer1->stop();
    }
}

void TFormColorMask::ButtonResetClick() {
    // The radio button and the range are set before the list, because resetPicColors() takes the
    // mode from the one and the range from the other.
    setRadioIndex(0);
    NumR.setValue(50);
    resetPicColors();
    m_update = true;
    UpdatePreview();
}

void TFormColorMask::RadioGroupMClick() {
    const int32_t i = RadioIndex();
    // Choosing move leaves m_PicMode at its former value; only isMoveMode changes.
    if (i < 3) setCurPicMode(ePicMode(i));
    isMoveMode = i == 3;
}

void TFormColorMask::ComboBoxSChange() {
    composeMaskPreview();
    update(m_preBox.x, m_preBox.y, m_preBox.w, m_preBox.h);
}

void TFormColorMask::PreviewLayer1ComboBox1Change() {
    PreviewLayer1->DrawViewTC();
    if (!m_dw) return;
    // Set before the rebuild, because buildPreviewSource() passes m_param to the renderer. The
    // picked colours are kept and rendered against the new source.
    m_param.isVRAM = uint8_t(CurTarget());
    buildPreviewSource(CurTarget());
    m_update = m_updateAll = true;
    UpdatePreview();
}

void TFormColorMask::FormMouseDown(int32_t x, int32_t y) {
    if (isMoveMode) return;
    // Form coordinates become square coordinates, then pixels of the copy. With the square at
    // (224, 36) and the copy at (0, 46) inside it, a click at (234, 92) gives (10, 56) and then
    // (10, 10).
    const int32_t qx = x - m_preBox.x, qy = y - m_preBox.y;
    if (qx >= m_box.x && qx < m_box.x + m_box.w && qy >= m_box.y && qy < m_box.y + m_box.h) {
        pickFromPreview(TPoint{qx - m_box.x, qy - m_box.y});
        UpdatePreview();
    }
}

void TFormColorMask::PreviewMouseDown(int32_t x, int32_t y, bool left) {
    TPreviewLayer& f = *PreviewLayer1;
    // The frame records the press first, since the pick below reads lastX() and lastY().
    if (left) f.PaintBox1MouseDown(x, y);
    if (isMoveMode) return;
    // Scales from the zoomed view back to the crop, multiplying before the integer division to
    // keep precision. At 190 view pixels for 95 source pixels, an offset of 100 gives pixel 50.
    // The lower limit of 1 prevents a division by zero.
    const TPoint p{(f.lastX() - f.DstLeft()) * f.SrcAdjWidth() / std::max(1, f.DstWidth()),
                   (f.lastY() - f.DstTop()) * f.SrcAdjHeight() / std::max(1, f.DstHeight())};
    if (p.x >= 0 && p.y >= 0 && p.x < f.srcTC().m_dwWidth && p.y < f.srcTC().m_dwHeight) {
        pickFromFrame(p);
        UpdatePreview();
    }
}

void TFormColorMask::modifiersChanged(bool shift, bool ctrl) {
    if (RadioIndex() != 3) {
        // Shift and Ctrl together give move mode for as long as they are held. It is set before
        // setCurPicMode(), which looks at it to decide whether to change the label.
        isMoveMode = shift && ctrl;
        // The keys override the pick mode only while the radio button is on new; releasing them
        // returns to it. An explicit add or subtract choice is left alone.
        if (RadioIndex() == 0) setCurPicMode(shift ? modePlus : ctrl ? modeMinus : modeNomal);
    }
    updatePickCursor(mapFromGlobal(QCursor::pos()));
}

void TFormColorMask::updatePickCursor(const QPoint& at) {
    QWidget* box = PreviewLayer1->PaintBoxWidget();
    if (isMoveMode) {
        // The paint box and the form each have a cursor of their own, so both are set in every
        // branch.
        box->setCursor(Qt::PointingHandCursor);
        setCursor(Qt::PointingHandCursor);
        return;
    }
    TPreviewLayer& f = *PreviewLayer1;
    // at is in form coordinates, so the paint box's position within the frame is added to the
    // frame's own.
    const QPoint o = f.pos() + box->pos();
    const QRect view(o.x() + f.DstLeft(), o.y() + f.DstTop(), f.DstWidth(), f.DstHeight());
    const QRect pre(m_preBox.x + m_box.x, m_preBox.y + m_box.y, m_box.w, m_box.h);
    if (view.contains(at) || pre.contains(at)) {
        // The cursor numbers for the three pick modes follow CR_SPUIT in the order of ePicMode.
        const QCursor c = toolCursor(CR_SPUIT + int32_t(m_PicMode));
        box->setCursor(c);
        setCursor(c);
    } else {
        box->unsetCursor();
        unsetCursor();
    }
}

void TFormColorMask::paintEvent(QPaintEvent* e) {
    TDialogBaseForm::paintEvent(e);
    QPainter p(this);
    Flip2HWND(m_PreTC, *this, p, m_preBox.x + m_box.x, m_preBox.y + m_box.y, false);
    // The painter works in form coordinates, so the group box's origin is added to place the
    // swatch inside it.
    Flip2HWND(m_PicTC, *this, p, GroupBoxC->x() + 77, GroupBoxC->y() + 12, false);
}

void TFormColorMask::mousePressEvent(QMouseEvent* e) {
    FormMouseDown(int32_t(e->position().x()), int32_t(e->position().y()));
}

void TFormColorMask::mouseMoveEvent(QMouseEvent* e) {
    updatePickCursor(e->position().toPoint());
}

void TFormColorMask::keyPressEvent(QKeyEvent* e) {
    modifiersChanged((e->modifiers() & Qt::ShiftModifier) != 0, (e->modifiers() & Qt::ControlModifier) != 0);
    TDialogBaseForm::keyPressEvent(e);
}

void TFormColorMask::keyReleaseEvent(QKeyEvent* e) {
    modifiersChanged((e->modifiers() & Qt::ShiftModifier) != 0, (e->modifiers() & Qt::ControlModifier) != 0);
    TDialogBaseForm::keyReleaseEvent(e);
}

bool TFormColorMask::eventFilter(QObject* target, QEvent* e) {
    if (target == PreviewLayer1->PaintBoxWidget()) {
        if (e->type() == QEvent::MouseButtonPress) {
            auto* m = static_cast<QMouseEvent*>(e);
            PreviewMouseDown(int32_t(m->position().x()), int32_t(m->position().y()),
                             m->button() == Qt::LeftButton);
            // The event ends here, so the paint box does not handle the same press a second time.
            return true;
        }
        if (e->type() == QEvent::MouseMove) {
            auto* m = static_cast<QMouseEvent*>(e);
            // The frame pans only in move mode.
            if (isMoveMode || !(m->buttons() & Qt::LeftButton)) {
                PreviewLayer1->PaintBox1MouseMove(int32_t(m->position().x()), int32_t(m->position().y()),
                                                  isMoveMode && (m->buttons() & Qt::LeftButton));
            }
            // The event's position is relative to the paint box, so the global one is converted to
            // form coordinates.
            updatePickCursor(mapFromGlobal(m->globalPosition().toPoint()));
            return true;
        }
    }
    return TDialogBaseForm::eventFilter(target, e);
}

void TFormColorMask::done(int r) {
    if (r == mrOK) {
        SColorRangeLast& last = colorRangeLast();
        last.range = CurRange();
        last.display = ComboBoxS->currentIndex();
        last.target = CurTarget();
    }
    TDialogBaseForm::done(r);
}

// ---------------------------------------------------------------------------

bool execSelColorRange(IFltDrawWindow* dw, TFlowImage* flow, int32_t layerIndex,
                       const std::function<bool(TFormColorMask&)>& show) {
    TPaper* P = dw ? dw->paper() : nullptr;
    CLayerData* l = fltDlgLayerOf(dw, layerIndex);
    if (!P || !l || !flow) return false;
    sRect r{};
    // Tests before the dialog opens that the active selection leaves some of the layer to work on.
    if (!clipToMaskRect(*l, P->getActiveMaskData(), r)) {
        showWarning("有効な選択範囲がありません");
        return false;
    }
    TFormColorMask dlg;
    if (!dlg.SetParams(dw, flow, layerIndex)) return false;
    dlg.FilterBegin();
    // When the dialog is not confirmed, the function leaves before the document is touched.
    if (!show(dlg)) return false;
    SColorMask param{};
    const SPicCol* cols = nullptr;
    dlg.GetParameter(param, cols);
    // Only the parameters and the colour list are passed on, not the reduced mask. cols belongs to
    // dlg, so this call has to come while dlg still exists.
    return applyColorRange(*P, layerIndex, -1, param, cols, true);
}
