// Text typed on the canvas: the text tool opens a new text layer or an
// existing one, the document's text editor takes keys and input-method
// compositions, the edited text is drawn into its layer after every change
// (not recorded), and the end of the editing writes and records the text or
// gives the old one back.
// The document comes before Qt: Qt defines "slots" as a word of its own.
#include "document/Paper.h"

#include <QFont>
#include <QGuiApplication>
#include <QInputMethod>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QRect>
#include <QScreen>
#include <QVariant>

#include <algorithm>
#include <cmath>
#include <vector>

#include "controls/ColorMngr.h"
#include "document/FlowImage.h"
#include "document/Layer.h"
#include "document/paperEventUtil.h"
#include "image/Numeric.h"
#include "platform/UiServices.h"
#include "platform/VirtualKeys.h"
#include "platform/qt/QtKeys.h"
#include "platform/qt/TextInput.h"
#include "text/fontTextEditor.h"
#include "text/ui/fontWin2.h"
#include "view/DrawWin.h"

namespace {

constexpr uint32_t kTransparentWhitePixel = 0x00FFFFFFu;
// The shade over the paper while a selection text is typed: red at 0x88.
constexpr uint32_t kSelectTextShade = 0x88FF0000u;

// The modifiers of the key event being handled (-1: none, read the keys
// held now). The editor takes the state the key arrived with.
int32_t g_keyEventShift = -1;

uint16_t textShiftOf(Qt::KeyboardModifiers m) {
    uint16_t s = 0;
    if (m & Qt::ShiftModifier) s |= textShift::Shift;
    if (m & Qt::ControlModifier) s |= textShift::Ctrl;
    if (m & Qt::AltModifier) s |= textShift::Alt;
    return s;
}

bool isArrowKey(int32_t vkey) {
    return vkey >= vk::LEFT && vkey <= vk::DOWN;
}

// The pixel of the document under a view point (whole pixels, rounded down).
sPos paperPixel(const TViewGeom& view, const sPos& viewPos) {
    const sFPos p = view.ViewPos2PaperPos(viewPos, 0);
    return sPos{int32_t(std::floor(p.x)), int32_t(std::floor(p.y))};
}

// Fills a rectangle of img (clipped) with one pixel value.
void fillPixels(TMTC& img, sRect r, uint32_t value) {
    r.x0 = std::max(r.x0, 0);
    r.y0 = std::max(r.y0, 0);
    r.x1 = std::min(r.x1, int32_t(img.m_dwWidth));
    r.y1 = std::min(r.y1, int32_t(img.m_dwHeight));
    for (int32_t y = r.y0; y < r.y1; ++y)
        for (int32_t x = r.x0; x < r.x1; ++x) img.pixelAt(x, y)->all = value;
}

// The gap between the text and the font window beside it.
constexpr int kFontWindowGap = 8;

// The edited text's box on the screen: the characters and the caret.
QRect editedTextOnScreen(const TDrawWindow& w, const TFontTextEditor& e) {
    sRect r = e.displayRect();
    sPos c0, c1;
    e.getCaretPos(c0, c1);
    r.x0 = std::min({r.x0, c0.x, c1.x});
    r.y0 = std::min({r.y0, c0.y, c1.y});
    r.x1 = std::max({r.x1, c0.x + 1, c1.x + 1});
    r.y1 = std::max({r.y1, c0.y + 1, c1.y + 1});
    // The view may be turned: the screen box holds all four corners.
    QRect out;
    for (const sPos& p : {sPos{r.x0, r.y0}, sPos{r.x1, r.y0}, sPos{r.x0, r.y1}, sPos{r.x1, r.y1}}) {
        const sPos v = w.view.PaperPos2ViewPosInt(p, 0);
        const QPoint g = w.mapToGlobal(QPoint(v.x, v.y));
        out = out.isNull() ? QRect(g, QSize(1, 1)) : out.united(QRect(g, QSize(1, 1)));
    }
    return out;
}

// Where a window at place goes so as not to cover text: its place when it
// does not, else beside the text on its right, on its left when the right
// would leave the screen, top level with the text and inside the screen;
// its place when neither side has room.
QPoint besideText(const QRect& place, const QRect& text, const QRect& screen) {
    if (!place.intersects(text)) return place.topLeft();
    const int w = place.width(), h = place.height();
    const int y = std::max(screen.top(), std::min(text.top(), screen.bottom() + 1 - h));
    const int right = text.right() + 1 + kFontWindowGap;
    if (right + w <= screen.right() + 1) return QPoint(right, y);
    const int left = text.left() - kFontWindowGap - w;
    if (left >= screen.left()) return QPoint(left, y);
    return place.topLeft();
}

} // namespace

bool TDrawWindow::isTextEditing() const {
    return paper && paper->hasCustomTextEditor() && paper->customTextEditor();
}

// ---- drawing the edited text ----

bool TDrawWindow::doFontDraw2(int32_t idx, TFontList* list, const TPoint& pos, sBox& box, bool makeTextLayer,
                              bool undo, bool isEvenPlay) {
    if (!paper || !list) return false;
    TPaper& P = *paper;
    CLayerData* l = P.getLayerData(idx);
    if (!l) return false;
    const sBox old = box;
    if (!P.eventDrawText(idx, list, pos, box, undo, makeTextLayer, isEvenPlay)) return false;
    if (!undo && list->FMask) {
        if (!shadeSelectText(old, box)) return false;
    } else if (!undo) {
        // While the text is edited its layer shows through the flow image:
        // the text is drawn there, over the old box and the new one cleared.
        // The flow shows the paper's pixel p at its own p + viewPos, and
        // the text stands on the paper where its committed images will.
        TFlowImage* flow = P.getActiveFlow();
        if (!flow || !paper_util::bindFlow(P, *flow, idx, false)) return false;
        const sPos o{flow->viewPos.x, flow->viewPos.y};
        sBox all = box;
        if (old.w > 0 && old.h > 0) unionBox(all, old);
        sRect clear = boxToRect(all);
        offsetRect(clear, o.x, o.y);
        fillPixels(*flow->m_image, clear, kTransparentWhitePixel);
        sRect drawn{};
        layerTextEngine().drawText(*list, sPos{pos.x + o.x, pos.y + o.y}, drawn, *flow->m_image);
        flow->updateMipmap(&clear);
    }
    UpdatePaperView(nullptr, false);
    update();
    if (!(FDrawWindowState & stLBtn)) StartMergeThread(&P.LastUpdateRect(), false);
    drawWinPalette().UpdateLayerView();
    return true;
}

bool TDrawWindow::shadeSelectText(const sBox& old, const sBox& box) {
    // A text typed as a selection is shown over everything: the paper under
    // a red shade, the characters (their glyph masks in the flow's alpha)
    // lighter through it. The shade is laid once when there is no text yet
    // and mended over the old box after that.
    TPaper& P = *paper;
    TFlowImage* flow = P.getActiveFlow();
    if (!flow || !flow->m_image || !flow->m_alpha) return false;
    TMTC& img = *flow->m_image;
    const TChannel& mask = *flow->m_alpha;
    const sPos o{flow->viewPos.x, flow->viewPos.y};
    const bool first = old.w <= 0 || old.h <= 0;
    sRect dirty;
    if (first) {
        dirty = sRect{0, 0, img.m_dwWidth, img.m_dwHeight};
        P.setLastUpdateRect(sRect{0, 0, P.paperSize().x, P.paperSize().y});
    } else {
        dirty = boxToRect(old);
        offsetRect(dirty, o.x, o.y);
    }
    fillPixels(img, dirty, kSelectTextShade);
    sRect text = boxToRect(box);
    offsetRect(text, o.x, o.y);
    text.x0 = std::max(text.x0, 0);
    text.y0 = std::max(text.y0, 0);
    text.x1 = std::min({text.x1, int32_t(img.m_dwWidth), int32_t(mask.m_dwWidth)});
    text.y1 = std::min({text.y1, int32_t(img.m_dwHeight), int32_t(mask.m_dwHeight)});
    for (int32_t y = text.y0; y < text.y1; ++y)
        for (int32_t x = text.x0; x < text.x1; ++x) {
            // White at the shade's alpha over the red, by the glyph's
            // coverage: red stays full, green and blue rise with it.
            const uint8_t m = mask.getColor(x, y);
            if (m) img.pixelAt(x, y)->all = kSelectTextShade | uint32_t(m) << 8 | m;
        }
    if (!first && text.x1 > text.x0 && text.y1 > text.y0) unionRect(dirty, text);
    flow->updateMipmap(&dirty);
    return true;
}

// Draws the editor's text into the active layer after a change.
bool TDrawWindow::redrawEditedText() {
    TFontTextEditor* e = paper ? paper->customTextEditor() : nullptr;
    if (!e) return false;
    // The editor keeps the box the text was last drawn in: the next drawing
    // clears it, and the pointer finds the text in it.
    sBox box = e->renderBox();
    const bool ok = doFontDraw2(paper->ActiveLayer(), &e->textList(), e->dstPos(), box, e->isMakeTextLayer(),
                                false, false);
    if (ok) e->setRenderBox(box);
    return ok;
}

// ---- the layer under the pointer ----

bool TDrawWindow::findTextLayerAt(const sPos& p, int32_t& idx) const {
    idx = -1;
    if (!paper) return false;
    const TPaper& P = *paper;
    const int32_t active = P.ActiveLayer();
    // The visibility of the sets around the layer being looked at, from the
    // outermost in: a set's end marker comes first walking down.
    std::vector<bool> shown;
    for (int32_t i = P.getLayerCount() - 1; i >= 0; --i) {
        const CLayerData* l = P.getLayerData(i);
        if (!l) continue;
        const bool enclosing = shown.empty() || shown.back();
        if (l->FLayerType == ltSetEnd) {
            shown.push_back(enclosing && l->Visible());
            continue;
        }
        if (l->FLayerType == ltSetBegin) {
            if (!shown.empty()) shown.pop_back();
            continue;
        }
        if (!l->isTextLayer() || !enclosing || !l->Visible()) continue;
        const sBox& b = l->FTextBox;
        if (p.x < b.x || p.y < b.y || p.x >= b.x + b.w || p.y >= b.y + b.h) continue;
        if (idx < 0 || i == active) idx = i;
    }
    return idx >= 0;
}

bool TDrawWindow::isPosInTextBox(const sPos& viewPos) const {
    if (!isTextEditing()) return true;
    const sPos p = paperPixel(view, viewPos);
    const sRect& r = paper->customTextEditor()->displayRect();
    return p.x >= r.x0 && p.y >= r.y0 && p.x < r.x1 && p.y < r.y1;
}

bool TDrawWindow::viewDeltaToPaperDelta(const sPos& viewPos, sPos& delta) const {
    double dx = viewPos.x - FFirstPos.x, dy = viewPos.y - FFirstPos.y;
    if (view.FViewFlipHorizontal) dx = -dx;
    const double z = view.GetZoomLevel();
    const double c = std::cos(double(view.FViewRad)), s = std::sin(double(view.FViewRad));
    delta = sPos{int32_t(Round((dx * c - dy * s) / z)), int32_t(Round((dx * s + dy * c) / z))};
    return delta.x != 0 || delta.y != 0;
}

void TDrawWindow::convToCanvasScale(sPos& dst, const sPos& src) const {
    double x = src.x, y = src.y;
    if (view.FViewFlipHorizontal) x = -x;
    const double z = view.GetZoomLevel();
    const double c = std::cos(double(view.FViewRad)), s = std::sin(double(view.FViewRad));
    dst = sPos{int32_t(Round((x * c - y * s) * z)), int32_t(Round((x * s + y * c) * z))};
}

int32_t TDrawWindow::textCursor(const sPos& viewPos) const {
    return isTextEditing() && !isPosInTextBox(viewPos) ? 26 : 27;
}

// ---- moving a text layer ----

bool TDrawWindow::dragLHold_moveText(int32_t dx, int32_t dy) {
    if (!paper) return false;
    return drag_exeMoveText(paper->ActiveLayer(), dx, dy, false);
}

bool TDrawWindow::drag_exeMoveText(int32_t idx, int32_t dx, int32_t dy, bool undo) {
    if (!paper || !paper->eventTextMove(idx, dx, dy, undo)) return false;
    if (undo) {
        setModified(true);
        UpdatePaperView(nullptr, false);
        update();
        StartMergeThread(&paper->LastUpdateRect(), false);
        drawWinPalette().UpdateLayerView();
    }
    return true;
}

// ---- the input method's composition font ----

void TDrawWindow::changeImmCompositionFont(bool vert) {
    // The composed characters are shown in the text itself; the input
    // method is told the face and direction for its candidate list.
    FOldLogFont = FImeFont;
    SImeFontRecord r;
    const QString family = font().family();
    r.faceName = std::u16string(reinterpret_cast<const char16_t*>(family.utf16()), size_t(family.size()));
    if (vert) r.faceName.insert(r.faceName.begin(), u'@');
    // 16 points at the window system's 96 pixels an inch.
    r.height = -int32_t((16 * 96 + 36) / 72);
    r.escapement = vert ? 2700 : 0;
    r.quality = 4; // anti-aliased
    FImeFont = r;
    if (QInputMethod* im = QGuiApplication::inputMethod()) im->update(Qt::ImFont);
}

void TDrawWindow::initImmCompositionFont() {
    FImeFont = FOldLogFont;
    if (QInputMethod* im = QGuiApplication::inputMethod()) im->update(Qt::ImFont);
}

void TDrawWindow::closeImeWindow() {
    TFontTextEditor* e = isTextEditing() ? paper->customTextEditor() : nullptr;
    if (!e || !e->checkImePrepared()) return;
    // What was composed but not committed is dropped, with an undo step.
    e->forceEndIME();
    if (QInputMethod* im = QGuiApplication::inputMethod()) im->reset();
    e->endIME();
}

bool TDrawWindow::imeComposition(const TImeComposition& c) {
    if (!isTextEditing() || !FDlgFont) return false;
    TFontTextEditor& e = *paper->customTextEditor();
    const bool starting = !e.checkImePrepared() && !c.preedit.empty();
    if (starting) {
        e.setImeInputIdx(e.curIdx());
        changeImmCompositionFont(e.textList().FVert);
    }
    sendComposition(e, c);
    if (!e.checkImePrepared() && (!c.commit.empty() || !starting)) initImmCompositionFont();
    redrawEditedText();
    if (QInputMethod* im = QGuiApplication::inputMethod()) im->update(Qt::ImCursorRectangle);
    return true;
}

void TDrawWindow::inputMethodEvent(QInputMethodEvent* e) {
    if (imeComposition(imeCompositionOf(*e)))
        e->accept();
    else
        QWidget::inputMethodEvent(e);
}

QVariant TDrawWindow::inputMethodQuery(Qt::InputMethodQuery query) const {
    if (!isTextEditing()) return QWidget::inputMethodQuery(query);
    const TFontTextEditor& e = *paper->customTextEditor();
    if (query == Qt::ImFont) {
        QFont f = font();
        f.setFamily(QString::fromUtf16(FImeFont.faceName.data(), qsizetype(FImeFont.faceName.size())));
        f.setPixelSize(std::max(1, std::abs(FImeFont.height)));
        return f;
    }
    QVariant v = textInputMethodQuery(e, query);
    if (v.typeId() == QMetaType::QRect) {
        // The editor answers in document pixels; the input method wants the
        // widget's.
        const QRect r = v.toRect();
        const sFPos a = view.PaperPos2ViewPos(sFPos{float(r.left()), float(r.top())}, 0);
        const sFPos b = view.PaperPos2ViewPos(sFPos{float(r.right() + 1), float(r.bottom() + 1)}, 0);
        return QRect(QPoint(int(std::floor(std::min(a.x, b.x))), int(std::floor(std::min(a.y, b.y)))),
                     QPoint(int(std::ceil(std::max(a.x, b.x))), int(std::ceil(std::max(a.y, b.y)))));
    }
    return v.isValid() ? v : QWidget::inputMethodQuery(query);
}

// ---- keys ----

bool TDrawWindow::textWndProc(QKeyEvent& ev) {
    if (!isTextEditing() || !FDlgFont) return false;
    // The main window hands a key here before the window sees it; the
    // window skips the same event when it is passed on.
    m_textKeySeen = &ev;
    const uint16_t shift = textShiftOf(ev.modifiers());
    TFontTextEditor& e = *paper->customTextEditor();
    const int32_t vkey = virtualKeyOfKeyEvent(ev);
    if (ev.type() == QEvent::KeyRelease) {
        if (shift & (textShift::Ctrl | textShift::Alt)) return false;
        e.keyUp(vkey, shift);
        bHasCaret = false;
        FCaretInterval = 0;
        m_caretShown = true;
        update();
        return true;
    }
    if (ev.type() != QEvent::KeyPress || (shift & (textShift::Ctrl | textShift::Alt))) return false;
    g_keyEventShift = shift;
    textKeyDown(uint32_t(vkey), ev.isAutoRepeat() ? 0x40000000u : 0);
    g_keyEventShift = -1;
    if (!FDlgFont || !isTextEditing()) return vkey == vk::ESCAPE;
    if (isArrowKey(vkey) || vkey == vk::HOME || vkey == vk::END || vkey == vk::DELETE_) return true;
    if (vkey == vk::RETURN) {
        e.keyPress(u'\r');
        redrawEditedText();
        return true;
    }
    if (vkey == vk::BACK) {
        e.keyPress(u'\b');
        redrawEditedText();
        return true;
    }
    // The characters of the key are typed now, before the key can run a
    // shortcut or switch the tool: typing a letter that is a tool key types
    // the letter.
    const QString text = ev.text();
    bool typed = false;
    for (QChar qc : text) {
        const char16_t ch = qc.unicode();
        if (ch < 0x20 || ch == 0x7F) continue;
        if (!e.isInputableState()) e.addInputAble();
        if (!e.canInputChar()) continue;
        e.keyPress(ch);
        typed = true;
    }
    if (typed) redrawEditedText();
    return typed;
}

void TDrawWindow::textKeyDown(uint32_t vkey, uint32_t /*data*/) {
    if (!isTextEditing()) return;
    TFontTextEditor& e = *paper->customTextEditor();
    const uint16_t held = g_keyEventShift >= 0
                              ? uint16_t(g_keyEventShift)
                              : uint16_t((GetKeyState(vk::SHIFT) < 0 ? textShift::Shift : 0) |
                                         (GetKeyState(vk::CONTROL) < 0 ? textShift::Ctrl : 0) |
                                         (GetKeyState(vk::MENU) < 0 ? textShift::Alt : 0));
    const bool shift = held & textShift::Shift, ctrl = held & textShift::Ctrl, alt = held & textShift::Alt;
    const int32_t key = int32_t(vkey);
    if (key == vk::ESCAPE) {
        endTextEdit(true);
        return;
    }
    e.keyboardAccelarator(key, shift, ctrl, alt);
    if (isArrowKey(key)) {
        SFontWinInfo info;
        if (FDlgFont && FDlgFont->isVisible() && e.getFontWinInfo(info)) FDlgFont->setFonwWinInfo(info);
        m_caretShown = true;
        update();
    } else if (key == vk::HOME || key == vk::END) {
        update();
    } else if (key == vk::DELETE_) {
        redrawEditedText();
    }
}

void TDrawWindow::textCaretTick() {
    if (!isTextEditing()) return;
    if (++FCaretInterval < 2) return;
    FCaretInterval = 0;
    m_caretShown = !m_caretShown;
    update();
}

// ---- the mouse ----

void TDrawWindow::textLDown(TShiftState Shift, const sPos* pos) {
    if (!pos || !paper || !dragMoveObjectExecute()) return;
    if (currentSysMode() != SYSMODE_TEXT) return;
    TPaper& P = *paper;
    const sPos pp = paperPixel(view, *pos);
    FFirstPos = *pos;
    FLastpos = pp;
    FDrawWindowState |= stLBtn;
    IDrawWinPalette& pal = drawWinPalette();
    if (isTextEditing()) {
        TFontTextEditor& e = *P.customTextEditor();
        e.mouseDown(uint16_t(Shift & (ssShift | ssAlt | ssCtrl)), pp);
        SFontWinInfo info;
        if (FDlgFont && FDlgFont->isVisible() && e.textList().Count() > 0 && isPosInTextBox(*pos) &&
            e.getFontWinInfo(info))
            FDlgFont->setFonwWinInfo(info);
        m_caretShown = true;
        UpdateControls(pos->x, pos->y);
        update();
        return;
    }
    if (!canAcceptEditCmd(false, false, true, true)) return;
    FOldLayerIdx = P.ActiveLayer();
    const bool selectText = pal.toolSubKind() == tskSelectText;
    int32_t hit = -1;
    if (selectText) {
        P.createCustomTextEditor(this, pp, sBox{0, 0, 0, 0}, nullptr, true, false);
    } else if (findTextLayerAt(pp, hit)) {
        P.EventLayerActive(getActiveFlow(), hit);
        const CLayerData& l = *P.getLayerData(hit);
        P.createCustomTextEditor(this, l.FTextDstPos, l.FTextBox, l.FTextList.get(), false, false);
        TFontTextEditor& e = *P.customTextEditor();
        e.mouseDown(uint16_t(Shift & (ssShift | ssAlt | ssCtrl)), pp);
        e.setCurIdxParam();
    } else {
        if (!createTextLayer(LM_STD)) return;
        P.createCustomTextEditor(this, pp, sBox{0, 0, 0, 0}, nullptr, false, true);
    }
    if (!isTextEditing()) return;
    pal.initTextEdit(false);
    setAttribute(Qt::WA_InputMethodEnabled, true);
    // The layer is shown through the flow image while it is edited.
    if (TFlowImage* flow = getActiveFlow(); flow && !selectText)
        paper_util::bindFlow(P, *flow, P.ActiveLayer(), true);
    redrawEditedText();
    openFontWindow();
    setFocus();
    FCaretInterval = 0;
    m_caretShown = true;
    if (QInputMethod* im = QGuiApplication::inputMethod()) im->update(Qt::ImQueryAll);
    UpdateControls(pos->x, pos->y);
}

void TDrawWindow::textLHold(TShiftState Shift, const sPos* pos) {
    commonMouseMove(Shift, pos);
    if (!pos || !isTextEditing()) return;
    const sPos pp = paperPixel(view, *pos);
    if (pp == FLastpos) return;
    TFontTextEditor& e = *paper->customTextEditor();
    if (FCursorNumber != 27) {
        // Away from the characters the drag carries the whole box.
        e.textMove(uint16_t(Shift & (ssShift | ssAlt | ssCtrl)), sPos{pp.x - FLastpos.x, pp.y - FLastpos.y});
        redrawEditedText();
    } else if (e.mouseHold(uint16_t(Shift & (ssShift | ssAlt | ssCtrl)), pp)) {
        SFontWinInfo info;
        if (FDlgFont && FDlgFont->isVisible() && e.getFontWinInfo(info)) FDlgFont->setFonwWinInfo(info);
        update();
    }
    FLastpos = pp;
}

void TDrawWindow::textLUp(TShiftState, const sPos* pos) {
    FDrawWindowState &= ~stLBtn;
    if (!isTextEditing()) return;
    paper->customTextEditor()->mouseUp();
    sRect r = paper->LastUpdateRect();
    if (pos) {
        // The place the text left is merged again too.
        const sPos d{FLastpos.x - paperPixel(view, FFirstPos).x, FLastpos.y - paperPixel(view, FFirstPos).y};
        if (d.x < 0)
            r.x1 -= d.x;
        else
            r.x0 -= d.x;
        if (d.y < 0)
            r.y1 -= d.y;
        else
            r.y0 -= d.y;
    }
    update();
    StartMergeThread(&r, false);
}

void TDrawWindow::textDblClk(TShiftState, const sPos* pos) {
    if (!pos || !isTextEditing()) return;
    const CLayerData* l = paper->getActiveLayerData();
    if (!isPosInTextBox(*pos) || !l || !l->Visible()) return;
    paper->customTextEditor()->mouseDblClick();
    update();
}

void TDrawWindow::textMouseMove(TShiftState Shift, const sPos* pos) {
    commonMouseMove(Shift, pos);
    if (!pos || !isTextEditing()) return;
    const int32_t cursor = textCursor(*pos);
    if (cursor != FCursorNumber) UpdateControls(pos->x, pos->y);
}

// ---- the font window ----

void TDrawWindow::openFontWindow() {
    if (!FDlgFont) {
        FDlgFont = new TFontWindow2(this);
        FDlgFont->setAttribute(Qt::WA_ShowWithoutActivating);
        FDlgFont->setDrawWindow(this);
        FDlgFont->OnRedraw = [this] { redrawEditedText(); };
        FDlgFont->OnEndEdit = [this](bool confirm) { endTextEdit(confirm); };
        FDlgFont->OnCloseIme = [this](bool vert) {
            closeImeWindow();
            changeImmCompositionFont(vert);
            initImmCompositionFont();
            FOldLogFont = FImeFont;
        };
    }
    TFontTextEditor* e = isTextEditing() ? paper->customTextEditor() : nullptr;
    SFontWinInfo info;
    if (e && e->textList().Count() > 0 && e->getFontWinInfo(info)) {
        FDlgFont->setFonwWinInfo(info);
    } else {
        const uint32_t c = drawWinPalette().brushColor();
        FDlgFont->setColor(rgbToPickerColor(TRGBSingle{
            float((c >> 16) & 0xFF) / 255.0f, float((c >> 8) & 0xFF) / 255.0f, float(c & 0xFF) / 255.0f}));
        FDlgFont->initParam();
    }
    FDlgFont->show();
    // The window keeps its place (remembered, or centred over this one)
    // unless that hides the text being typed.
    QScreen* sc = screen() ? screen() : QGuiApplication::primaryScreen();
    if (e && sc) {
        const QRect place = FDlgFont->frameGeometry();
        const QPoint to = besideText(place, editedTextOnScreen(*this, *e), sc->availableGeometry());
        if (to != place.topLeft()) FDlgFont->move(to);
    }
}

// ---- the end of the editing ----

void TDrawWindow::endTextEdit(bool isComplete) {
    if (!isTextEditing()) return;
    closeImeWindow();
    TPaper& P = *paper;
    TFontTextEditor& e = *P.customTextEditor();
    TFontList& list = e.textList();
    const bool isMask = list.FMask;
    const bool hadText = !e.isMakeTextLayer() && !isMask;
    const int32_t idx = P.ActiveLayer();
    bool removeLayer = false;
    if (isComplete) {
        if (list.Count() > 0) {
            sBox box = isMask ? sBox{0, 0, 0, 0} : P.getLayerData(idx)->FTextBox;
            if (P.eventDrawText(idx, &list, e.dstPos(), box, true, e.isMakeTextLayer(), false)) {
                if (!isMask && P.copyToTextLayer()) {
                    // The box is the one the text was drawn in, as a replay
                    // of the recorded text makes it.
                    P.getLayerData(idx)->FTextBox = box;
                }
                setModified(true);
            }
        } else {
            removeLayer = !isMask;
        }
    } else if (!isMask && hadText) {
        // The text as it was; the layer's stored text was never touched.
        e.cancel();
    } else if (!isMask) {
        removeLayer = true;
    }
    sRect area = P.LastUpdateRect();
    if (const CLayerData* l = P.getActiveLayerData(); l && !isMask) {
        const sBox& b = l->FTextBox;
        if (b.w > 0 && b.h > 0) unionRect(area, boxToRect(b));
    }
    if (removeLayer && canAcceptEditCmd(false, false, true, true) && P.CanLayerDelete()) {
        int32_t next = FOldLayerIdx - (hadText ? 1 : 0);
        // The editor goes first: the layer it draws into is removed.
        P.destroyCustomTextEditor(isComplete);
        if (P.doLayerDelete(getActiveFlow(), idx, hadText)) {
            next = std::clamp(next, 0, std::max(P.getLayerCount() - 1, 0));
            P.EventLayerActive(getActiveFlow(), next);
        }
    } else {
        // An empty layer that may not be removed stays, empty; the editing
        // still ends whole so that keys and panes are the user's again.
        P.destroyCustomTextEditor(isComplete);
    }
    setAttribute(Qt::WA_InputMethodEnabled, false);
    if (TFlowImage* flow = getActiveFlow()) paper_util::rebindFlow(P, flow, P.ActiveLayer());
    UpdatePaperView(nullptr, false);
    update();
    StartMergeThread(&area, true);
    drawWinPalette().initTextEdit(true);
    drawWinPalette().UpdateLayerView();
    UpdateControls();
    if (FDlgFont) {
        TFontWindow2* d = FDlgFont;
        FDlgFont = nullptr;
        d->saveSettings();
        d->hide();
        d->deleteLater();
    }
    if (QInputMethod* im = QGuiApplication::inputMethod()) im->update(Qt::ImQueryAll);
}

void TDrawWindow::textUndo() {
    if (!isTextEditing()) return;
    closeImeWindow();
    TFontTextEditor& e = *paper->customTextEditor();
    e.undo();
    redrawEditedText();
    SFontWinInfo info;
    if (FDlgFont && FDlgFont->isVisible() && e.getFontWinInfo(info)) FDlgFont->setFonwWinInfo(info);
}

void TDrawWindow::textRedo() {
    if (!isTextEditing()) return;
    closeImeWindow();
    TFontTextEditor& e = *paper->customTextEditor();
    e.redo();
    redrawEditedText();
    SFontWinInfo info;
    if (FDlgFont && FDlgFont->isVisible() && e.getFontWinInfo(info)) FDlgFont->setFonwWinInfo(info);
}
