// The tool palette's information and colour panes: the colour and the
// positions under the pointer, and the colour pane's cell, picker and
// component edits, which all follow the tool cell.
// The document comes before Qt: Qt defines "slots" as a word of its own.
#include "document/Paper.h"

#include <QAction>
#include <QContextMenuEvent>
#include <QCoreApplication>
#include <QEvent>
#include <QLabel>
#include <QMenu>
#include <QPainter>

#include <cstdio>
#include <functional>
#include <iterator>
#include <optional>

#include "controls/Appearance.h"
#include "controls/ColPicks.h"
#include "controls/ColorCells.h"
#include "controls/GlyphMngr.h"
#include "controls/Hint.h"
#include "controls/ItemPicker.h"
#include "controls/MenuExec.h"
#include "controls/NumLabel.h"
#include "image/Numeric.h"
#include "palette/ToolForm.h"
#include "palette/ViewPanes.h"
#include "panels/PresetLV.h"
#include "panes/QsDockView.h"
#include "platform/UiServices.h"
#include "settings/appPrf.h"
#include "view/DrawWin.h"

namespace {

// The virtual-key code of Alt; SetColSampKind passes it to GetKeyState, whose negative result
// means the key is held down.
constexpr int32_t VK_MENU_ = 0x12;
// Turns the hue edit's degrees into the radians the tool cell takes, in ChangeColorFromPane.
constexpr float kPi = 3.14159265358979323846f;
// The picker layout buttons form one radio group.
constexpr int32_t kColSampGroup = 72;

// Draws over a widget from outside its class: installed as the widget's event filter, it runs a
// callback after each of the widget's own paints. It is a child of the object given as parent and
// is deleted with it.
class TPaintHook : public QObject {
public:
    TPaintHook(QObject* parent, std::function<void(QWidget&)> f) : QObject(parent), m_f(std::move(f)) {}

protected:
    // Returning true tells Qt that the paint event is dealt with. Otherwise the widget would paint
    // a second time and cover what m_f drew.
    bool eventFilter(QObject* target, QEvent* e) override {
        if (e->type() == QEvent::Paint && target->isWidgetType()) {
            // The host paints itself first, then the separators go over it.
            auto* w = static_cast<QWidget*>(target);
            // The filter steps aside while the event is sent again; left installed, it would catch
            // its own event and recurse without end. It goes back in before m_f runs, so the next
            // paint is caught too.
            w->removeEventFilter(this);
            QCoreApplication::sendEvent(w, e);
            w->installEventFilter(this);
            m_f(*w);
            return true;
        }
        return false;
    }

private:
    std::function<void(QWidget&)> m_f;
};

// A width of 0 fits the label to its text. Labels that start out empty need a width given, since
// there is no text yet to measure.
QLabel* label(QWidget* pane, const char* text, int32_t left, int32_t top, int32_t width = 0) {
    auto* l = new QLabel(QString::fromUtf8(text), pane);
    l->move(left, top);
    if (width > 0)
        l->resize(width, 14);
    else
        l->adjustSize();
    l->show();
    return l;
}

// One decimal, so 12.34 gives "12.3". The longest float has 39 digits before the point; with sign,
// point and decimal that is 42 characters, which fits the buffer.
QString number1(float v) {
    char buf[48];
    std::snprintf(buf, sizeof buf, "%0.1f", double(v));
    return QString::fromLatin1(buf);
}

// A missing label is skipped, so the update methods need no check of their own for each one.
void setText(QLabel* l, const QString& t) {
    if (l) l->setText(t);
}

// Each picker kind's colour spaces, in the order Alt on its button steps
// through them.
const std::vector<TColorPickerSpace>& spaceCycle(int32_t kind) {
    static const std::vector<TColorPickerSpace> cycles[4] = {
        {cpRGB, cpGRB, cpBRG, cpHSV, cpSHV, cpVHS, cpHSL, cpSHL, cpLHS},
        {cpRGB, cpHSV, cpHSL},
        {cpHSV, cpHSL},
        {cpSHV, cpVHS, cpSHL, cpLHS},
    };
    // The mask keeps the index inside the table, but it also folds a wrong kind onto a valid one:
    // 4 reads as 0. A caller that must refuse such kinds has to check the range first.
    return cycles[kind & 3];
}

// The lists behind the Alt stepping are also the rule for which spaces a picker kind accepts, so
// the menus and the stepping cannot disagree.
bool kindSupports(int32_t kind, TColorPickerSpace s) {
    for (TColorPickerSpace c : spaceCycle(kind))
        if (c == s) return true;
    return false;
}

// The colour-space items of both picker menus, in menu order: the HSV
// family, a rule, the HSL family, a rule, the RGB family.
struct SSpaceItem {
    TColorPickerSpace space;
    const char* name;
};
constexpr SSpaceItem kSpaceItems[COLOR_PICKER_SPACES] = {
    {cpHSV, "HSV"}, {cpSHV, "SHV"}, {cpVHS, "VHS"}, {cpHSL, "HSL"}, {cpSHL, "SHL"},
    {cpLHS, "LHS"}, {cpRGB, "RGB"}, {cpGRB, "GRB"}, {cpBRG, "BRG"},
};
// The property of a colour-space item that names its space.
constexpr const char* kSpaceProperty = "colorSpace";

// The layout items of the colour pane's menu, in the order of the layout
// buttons from the top: square, triangle, circle, sliders.
struct SLayoutItem {
    int32_t kind;
    const char* name;
    const char* caption;
};
constexpr SLayoutItem kLayoutItems[4] = {
    {0, "MenuColorAreaS", "エリアとスライダーを表示(&A)"},
    {2, "MenuColorCircleA", "カラーサークルとエリアを表示(&C)"},
    {3, "MenuColorCircleS", "カラーサークルとスライダーを表示(&I)"},
    {1, "MenuColorSlider", "スライダーを表示(&D)"},
};

// The layout buttons, by picker kind.
constexpr const char* kLayoutButtonNames[4] = {"FBtnColSampAreaS", "FBtnColSampSlider", "FBtnColSampCircleA",
                                               "FBtnColSampCircleS"};
// Their hints.
constexpr const char* kLayoutHints[4] = {"エリアとスライダーを表示", "スライダーを表示",
                                         "カラーサークルとエリアを表示", "カラーサークルとスライダーを表示"};

// The nine space items with the rules after the HSV and the HSL groups;
// prefix names the items ("MenuColSpace" gives "MenuColSpaceHSV").
void addSpaceItems(QMenu* m, const char* prefix, const std::function<void(QAction*)>& click) {
    // Items and rules are found again by object name in showSpaceItems, so the names built here
    // and there must match.
    for (size_t i = 0; i < std::size(kSpaceItems); ++i) {
        // Index 3 is the first HSL item and index 6 the first RGB item of kSpaceItems; reordering
        // that table means moving these two positions as well.
        if (i == 3 || i == 6) {
            QAction* sep = m->addSeparator();
            sep->setObjectName(QString::fromLatin1(prefix) +
                               (i == 3 ? QStringLiteral("Sep1") : QStringLiteral("Sep2")));
        }
        QAction* a = m->addAction(QString::fromLatin1(kSpaceItems[i].name));
        a->setObjectName(QString::fromLatin1(prefix) + QString::fromLatin1(kSpaceItems[i].name));
        a->setCheckable(true);
        // The space travels with the item as an int property, which lets one click handler serve
        // all nine items of both menus.
        a->setProperty(kSpaceProperty, int(kSpaceItems[i].space));
        // With the menu as the context object, the connection ends when the menu is deleted.
        QObject::connect(a, &QAction::triggered, m, [a, click] { click(a); });
    }
}

// Captions, visibility and checks of the space items and their rules for
// the picker of this kind and space.
void showSpaceItems(const QMenu* m, const char* prefix, int32_t kind, TColorPickerSpace current,
                    bool accelerators) {
    for (const SSpaceItem& it : kSpaceItems) {
        auto* a = m->findChild<QAction*>(QString::fromLatin1(prefix) + QString::fromLatin1(it.name));
        if (!a) continue;
        a->setText(QString::fromStdString(colorSpaceMenuCaption(it.space, kind, accelerators)));
        a->setVisible(colorSpaceMenuVisible(it.space, kind));
        // setChecked emits toggled but not triggered, so bringing the ticks up to date does not
        // run the click handler and change the space.
        a->setChecked(it.space == current);
        a->setEnabled(true);
    }
    // Hidden items must not leave stray rules. Kind 0 shows all three families and needs both
    // rules; kind 3 shows only SHV, VHS, SHL and LHS and needs the first; kinds 1 and 2 have at
    // most one item per family and show none.
    if (auto* s = m->findChild<QAction*>(QString::fromLatin1(prefix) + QStringLiteral("Sep1")))
        s->setVisible(kind == 0 || kind == 3);
    if (auto* s = m->findChild<QAction*>(QString::fromLatin1(prefix) + QStringLiteral("Sep2")))
        s->setVisible(kind == 0);
}

// A right click anywhere on the colour pane that no control of it takes
// opens the pane's menu at the pointer.
class TContextMenuHook : public QObject {
public:
    TContextMenuHook(QObject* parent, QMenu* menu) : QObject(parent), m_menu(menu) {}

protected:
    bool eventFilter(QObject* target, QEvent* e) override {
        // Qt passes a context menu event that a child ignores on to its parent, which is how
        // clicks on the pane's labels and gaps arrive here.
        if (e->type() != QEvent::ContextMenu || !m_menu || !target->isWidgetType()) return false;
        const QPoint at = static_cast<QContextMenuEvent*>(e)->globalPos();
        execPopupMenu(*m_menu, at, TRect{});
        return true;
    }

private:
    // The hook belongs to the pane and not to the menu. The guarded pointer turns null if the menu
    // is deleted first, and eventFilter then lets the event through.
    QPointer<QMenu> m_menu;
};

} // namespace

// Kinds 0 and 3 offer several orders of one family, so their captions set the leading component
// apart; the other kinds need only the family name. With the accelerator, cpHSV reads "H/SV(&U)"
// for kind 0 and "HSV(&U)" for kind 1. The tables are indexed by the space's value and must keep
// the order of TColorPickerSpace.
std::string colorSpaceMenuCaption(TColorPickerSpace space, int32_t kind, bool withAccelerator) {
    // A space outside the enumeration gives an empty caption instead of a read past the tables.
    if (int32_t(space) < 0 || int32_t(space) >= COLOR_PICKER_SPACES) return {};
    static const char* split[COLOR_PICKER_SPACES] = {"R/GB", "G/RB", "B/RG", "H/SV", "S/HV",
                                                     "V/HS", "H/SL", "S/HL", "L/HS"};
    static const char* family[3] = {"RGB", "HSV", "HSL"};
    static const char* accel[COLOR_PICKER_SPACES] = {"(&R)", "(&G)", "(&B)", "(&U)", "(&S)",
                                                     "(&V)", "(&E)", "(&T)", "(&L)"};
    std::string s = kind == 0 || kind == 3 ? split[space] : family[spaceFamily(space)];
    if (withAccelerator) s += accel[space];
    return s;
}

// The range is tested before kindSupports, because spaceCycle would fold a kind of 4 onto 0 and
// report its spaces as visible.
bool colorSpaceMenuVisible(TColorPickerSpace space, int32_t kind) {
    return kind >= 0 && kind <= 3 && kindSupports(kind, space);
}

// ---- the information pane ----

TInfoColorBox::TInfoColorBox(QWidget* parent, const TToolForm& owner) : QWidget(parent), FOwner(owner) {
    // Qt then skips clearing the background before a paint, so paintEvent has to cover every
    // pixel, which its frame and fill together do.
    setAttribute(Qt::WA_OpaquePaintEvent);
}

// The box holds no colour itself. It reads FInfColValid and FInfCol from the owner at each paint,
// so whoever changes those has to call update() on it.
void TInfoColorBox::paintEvent(QPaintEvent*) {
    const SViewPanes& V = FOwner.viewPanes();
    QPainter p(this);
    const QRect r = rect();
    const bool valid = V.FInfColValid;
    const TColor32 frame = valid ? clWindowFrame32 : clGrayText32;
    p.setPen(QColor(frame.R, frame.G, frame.B));
    // A one-pixel pen draws a rectangle one pixel wider and higher than its size. Taking one off
    // keeps the right and bottom edges inside: the 14 by 14 box gets a 13 by 13 rectangle, and the
    // fill takes the 12 by 12 inside.
    p.drawRect(r.adjusted(0, 0, -1, -1));
    const TColor32 fill = valid ? V.FInfCol : clBtnFace32;
    p.fillRect(r.adjusted(1, 1, -1, -1), QColor(fill.R, fill.G, fill.B));
}

void TToolForm::BuildInfomationContent(QWidget* pane) {
    SViewPanes& V = *FViewPanes;
    V.PBoxInfCol = new TInfoColorBox(pane, *this);
    V.PBoxInfCol->setObjectName(QStringLiteral("PBoxInfCol"));
    V.PBoxInfCol->setGeometry(5, 21, 14, 14);
    V.PBoxInfCol->show();
    V.StaticInfCol1 = label(pane, "R :", 25, 5);
    V.StaticInfCol2 = label(pane, "G :", 25, 21);
    V.StaticInfCol3 = label(pane, "B :", 25, 37);
    V.StaticInfX = label(pane, "X :", 25, 61);
    V.StaticInfY = label(pane, "Y :", 25, 77);
    V.LblInfCol1 = label(pane, "", 50, 5, 25);
    V.LblInfCol2 = label(pane, "", 50, 21, 25);
    V.LblInfCol3 = label(pane, "", 50, 37, 25);
    V.LblInfX = label(pane, "", 38, 61, 40);
    V.LblInfY = label(pane, "", 38, 77, 40);
    V.StaticSelX = label(pane, "X :", 130, 5);
    V.StaticSelY = label(pane, "Y :", 130, 19);
    V.StaticSelW = label(pane, "W :", 130, 34);
    V.StaticSelH = label(pane, "H :", 130, 48);
    V.StaticOpt1 = label(pane, "", 130, 63, 12);
    V.StaticOpt2 = label(pane, "", 130, 77, 12);
    V.LblSelX = label(pane, "", 143, 5, 40);
    V.LblSelY = label(pane, "", 143, 19, 40);
    V.LblSelW = label(pane, "", 143, 34, 40);
    V.LblSelH = label(pane, "", 143, 48, 40);
    V.LblOpt1 = label(pane, "", 143, 63, 40);
    V.LblOpt2 = label(pane, "", 143, 77, 40);
    // Right alignment against the fixed widths keeps the digits in line as the numbers grow and
    // shrink.
    for (QLabel* l : {V.LblInfCol1.data(), V.LblInfCol2.data(), V.LblInfCol3.data(), V.LblInfX.data(),
                      V.LblInfY.data(), V.LblSelX.data(), V.LblSelY.data(), V.LblSelW.data(),
                      V.LblSelH.data(), V.LblOpt1.data(), V.LblOpt2.data()})
        l->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    // Two etched separators: a shadow line with a highlight line beside it.
    pane->installEventFilter(new TPaintHook(pane, [](QWidget& w) {
        // The vertical pair parts the pointer's readings from the selection's; the horizontal pair
        // lies between the colour rows, which end at 51, and the position rows, which start at 61.
        QPainter p(&w);
        const QColor shadow(clBtnShadow32.R, clBtnShadow32.G, clBtnShadow32.B);
        const QColor light(clBtnHighlight32.R, clBtnHighlight32.G, clBtnHighlight32.B);
        p.setPen(shadow);
        p.drawLine(104, 4, 104, 91);
        p.drawLine(4, 55, 99, 55);
        p.setPen(light);
        p.drawLine(105, 4, 105, 91);
        p.drawLine(4, 56, 99, 56);
    }));
    // No window means every value label is blanked and the colour marked invalid, which is the
    // state the pane starts in.
    UpdateInfomationView(nullptr, 0, 0, 0);
}

// The meaning of x and y depends on kind: a view point for 1, a document position for 2, a width
// and height for 3, and a U and V pair for 4. Each case leaves in x and y what the position labels
// are to show, as the last two lines write them for every kind. Only kind 1 touches the colour;
// the others leave the last one standing.
void TToolForm::UpdateInfomationView(TDrawWindow* window, float x, float y, int32_t kind) {
    SViewPanes& V = *FViewPanes;
    // The U and V captions are cleared with the values, since they are text that only kind 4 puts
    // there.
    if (!window || !window->paper || kind == 0) {
        for (QLabel* l :
             {V.LblInfCol1.data(), V.LblInfCol2.data(), V.LblInfCol3.data(), V.LblInfX.data(),
              V.LblInfY.data(), V.LblSelX.data(), V.LblSelY.data(), V.LblSelW.data(), V.LblSelH.data(),
              V.StaticOpt1.data(), V.StaticOpt2.data(), V.LblOpt1.data(), V.LblOpt2.data()})
            setText(l, QString());
        V.FInfColValid = false;
        if (V.PBoxInfCol) V.PBoxInfCol->update();
        return;
    }
    const TViewGeom& view = window->view;
    // The document point under the pointer.
    const sFPos cursor = view.ViewPos2PaperPos(window->cursorClientPos(), 0);
    switch (kind) {
    case 1: {
        // Rounds to the nearest view pixel, so 12.6 becomes 13; the colour and the position shown
        // below both come from this one rounded point.
        const sPos vp{int32_t(Trunc(x + 0.5f)), int32_t(Trunc(y + 0.5f))};
        const sPos pp = view.ViewPos2PaperPosInt(vp, 0);
        const sSize ps = window->paper->paperSize();
        const TTC* vram = window->paper->VRAM();
        // The point must lie inside both the paper's size and the pixel buffer's, as getColor
        // reads straight at these coordinates. The flag has to be set before SetInfomationColor,
        // which can only lower it.
        V.FInfColValid = vram && vram->isEnable() && pp.x >= 0 && pp.y >= 0 && pp.x < ps.x && pp.y < ps.y &&
                         pp.x < vram->m_dwWidth && pp.y < vram->m_dwHeight;
        // Outside the document a clear placeholder stands for "no colour".
        TColor32 c{};
        if (V.FInfColValid) c.all = vram->getColor(pp.x, pp.y);
        SetInfomationColor(c);
        // The position is converted again as a float, so a zoomed-in view can show fractions of a
        // document pixel, where the colour lookup needs whole ones.
        const sFPos at = view.ViewPos2PaperPos(vp, 0);
        x = at.x;
        y = at.y;
        break;
    }
    case 2:
        setText(V.LblInfX, number1(x));
        setText(V.LblInfY, number1(y));
        setText(V.LblSelX, number1(x));
        setText(V.LblSelY, number1(y));
        break;
    // The size goes to W and H as it came; the position labels get it added to the pointer's
    // document point. With x at 20 and the pointer at 100, W shows 20.0 and X shows 120.0.
    case 3:
        setText(V.LblSelW, number1(x));
        setText(V.LblSelH, number1(y));
        x += cursor.x;
        y += cursor.y;
        break;
    case 4:
        setText(V.StaticOpt1, QStringLiteral("U"));
        setText(V.StaticOpt2, QStringLiteral("V"));
        setText(V.LblOpt1, number1(x));
        setText(V.LblOpt2, number1(y));
        x += cursor.x;
        y += cursor.y;
        break;
    default:
        break;
    }
    // Clears what an earlier kind 4 call left in the two optional rows.
    if (kind != 4) {
        setText(V.StaticOpt1, QString());
        setText(V.StaticOpt2, QString());
        setText(V.LblOpt1, QString());
        setText(V.LblOpt2, QString());
    }
    setText(V.LblInfX, number1(x));
    setText(V.LblInfY, number1(y));
}

// Reports from a window other than the palette's current one are dropped, so they cannot overwrite
// its readings. A null window is dropped too and clears nothing; clearing goes through
// UpdateInfomationView.
void TToolForm::updateInfomation(TDrawWindow* w, float x, float y, int32_t kind) {
    if (!w || w != FWindow) return;
    UpdateInfomationView(w, x, y, kind);
}

// The caller sets FInfColValid first, and this method may only turn it off: a pixel inside the
// document with alpha 0 ends up invalid, with blank labels. FInfCol then keeps its old value,
// which the box ignores while the flag is off.
void TToolForm::SetInfomationColor(TColor32 colour) {
    SViewPanes& V = *FViewPanes;
    // A clear pixel has no colour to show.
    V.FInfColValid = V.FInfColValid && colour.A != 0;
    if (V.FInfColValid) {
        setText(V.LblInfCol1, QString::number(colour.R));
        setText(V.LblInfCol2, QString::number(colour.G));
        setText(V.LblInfCol3, QString::number(colour.B));
        V.FInfCol = colour;
    } else {
        setText(V.LblInfCol1, QString());
        setText(V.LblInfCol2, QString());
        setText(V.LblInfCol3, QString());
    }
    if (V.PBoxInfCol) V.PBoxInfCol->update();
}

// ---- the colour pane ----

void TToolForm::BuildColorContent(QWidget* pane) {
    SViewPanes& V = *FViewPanes;
    V.LblCol1 = label(pane, "R", 6, 5);
    V.LblCol2 = label(pane, "G", 6, 24);
    V.LblCol3 = label(pane, "B", 6, 43);
    // The three models live in the view panes and the edits are only attached to them.
    // ChangeColorFromPane tells them apart by address, so the order here must match the one there.
    TNumMngr* models[3] = {&V.NumCol1, &V.NumCol2, &V.NumCol3};
    QPointer<TCustomNumLabelEdit>* edits[3] = {&V.EdtCol1, &V.EdtCol2, &V.EdtCol3};
    for (int i = 0; i < 3; ++i) {
        auto* e = new TNumLabelEdit(pane);
        e->setObjectName(QStringLiteral("EdtCol%1").arg(i + 1));
        // Rows are 19 apart: 5, 24 and 43, level with the three captions.
        e->setGeometry(16, 5 + 19 * i, 28, 17);
        e->setAssociate(models[i]);
        e->show();
        *edits[i] = e;
    }
    auto* cell = new TTwinColorCell(pane);
    cell->setObjectName(QStringLiteral("FColorCell"));
    cell->setGeometry(12, 61, 32, 32);
    cell->show();
    // A new colour and a change of the active half both report the cell itself as sender, and
    // ChangeColorFromPane copies its whole state either way.
    cell->OnChange = [this](TCustomColorCell& c) { ChangeColor(&c); };
    cell->OnActivePartChange = [this](TTwinColorCell& c) { ChangeColor(&c); };
    V.FColorCell = cell;

    TCustomColorPicker* picker = makeColorPicker(V.FColSampKind, pane);
    picker->setObjectName(QStringLiteral("FColSamp"));
    picker->setGeometry(46, 0, 136, 96);
    // The space and the slider setting go in before OnChange is connected, so setting up the
    // picker cannot reach ChangeColor as if the user had picked a colour.
    picker->SetColorSpace(V.FColSampSpace);
    picker->SetSliderColorChange(V.FSliderColorChange);
    picker->OnChange = [this](TCustomColorPicker& p) { ChangeColor(&p); };
    picker->show();
    V.FColSamp = picker;

    static constexpr TQsGlyphType glyphs[4] = {ogColSampAreaS, ogColSampSlider, ogColSampCircleA,
                                               ogColSampCircleS};
    // Top of each kind's button: square, sliders, triangle, circle.
    static constexpr int32_t tops[4] = {2, 50, 18, 34};
    for (int32_t k = 0; k < 4; ++k) {
        auto* b = new TQsGlyphButton(pane);
        b->setGlyphType(glyphs[k]);
        b->setGeometry(184, tops[k], 26, 16);
        b->SetGroupIndex(kColSampGroup);
        b->setObjectName(QString::fromLatin1(kLayoutButtonNames[k]));
        setControlHint(b, kLayoutHints[k]);
        b->show();
        V.FBtnColSamp[size_t(k)] = b;
    }
    // Pressed before the OnDown handlers are attached below, so showing the stored layout does not
    // count as a click and cannot start a layout change.
    V.FBtnColSamp[size_t(V.FColSampKind)]->SetDown(true);
    for (int32_t k = 0; k < 4; ++k)
        V.FBtnColSamp[size_t(k)]->OnDown = [this, k](TItemPicker&) { SetColSampKind(k, true); };
    // Shows the palette's colours; the brush keeps its own until the palette
    // changes them.
    UpdateColorPane(FToolCell->GetSelectColor());
}

// Carries a change from one of the pane's controls into the tool cell, which holds the colour the
// rest follows. The sender is matched by address: true means it was one of this pane's controls
// and its value was taken, false that the change came from elsewhere.
bool TToolForm::ChangeColorFromPane(const void* sender) {
    if (!FViewPanes || !sender) return false;
    SViewPanes& V = *FViewPanes;
    if (V.FColorCell && sender == V.FColorCell) {
        TTwinColorCell& c = *V.FColorCell;
        // With this setting on, choosing the background half exchanges the two colours and makes
        // the foreground active again, so the tool goes on using the foreground. The tool cell is
        // written afterwards and receives the exchanged state.
        if (appProfile().CellExchange && c.ActivePart() == tccBackgroundColor) {
            c.ExchangeColors();
            c.setActivePart(tccForegroundColor);
        }
        FToolCell->setActivePart(c.ActivePart());
        FToolCell->setForegroundColor(c.ForegroundColor());
        FToolCell->setBackgroundColor(c.BackgroundColor());
        return true;
    }
    if (V.FColSamp && sender == V.FColSamp) {
        FToolCell->SetSelectColor(V.FColSamp->GetColor());
        return true;
    }
    TNumMngr* const models[3] = {&V.NumCol1, &V.NumCol2, &V.NumCol3};
    for (int32_t i = 0; i < 3; ++i) {
        if (sender != models[i]) continue;
        // The live picker knows its space best; the stored one stands in while there is no picker.
        // The same fallback is used throughout the pane.
        const TColorPickerSpace space = V.FColSamp ? V.FColSamp->ColorSpace() : V.FColSampSpace;
        // The edits show rounded components. Only the edited one is taken
        // from its edit; the other two keep the colour's exact values, or
        // changing V alone would also move the hue and saturation to their
        // rounded figures and shift the colour the pen paints with.
        float c[3];
        familyComponents(FToolCell->GetSelectColor(), space, c);
        const float v = models[i]->Value();
        // Back from the edit's units to the tool cell's. RGB 0 to 255 becomes 0 to 1, so 51 gives
        // 0.2; a hue in degrees becomes radians, so 180 gives pi; the percentages of the other two
        // components are divided by 100, so 50 gives 0.5.
        c[i] = spaceFamily(space) == 0 ? v / 255 : i == 0 ? v * kPi / 180 : v / 100;
        FToolCell->SetSelectColors(c[0], c[1], c[2], space);
        return true;
    }
    return false;
}

// Brings every control of the pane in line with the tool cell. The two-colour cell reads both
// halves from FToolCell, while the picker and the edits show sel, so a caller should pass the
// colour that belongs to the tool cell's current state.
void TToolForm::UpdateColorPane(const TColorPickerValue& sel) {
    if (!FViewPanes) return;
    SViewPanes& V = *FViewPanes;
    // The holders fire their change events as they take the colour; those
    // must not come back here.
    std::optional<TPaletteFlagScope> busy;
    // The flag is raised only when no caller has done so already, so that an outer scope stays in
    // charge of when it ends. Raised here, it lasts until the method returns.
    if (!FState.FPalStat.has(psColorUpdate)) busy.emplace(FState.FPalStat, psColorUpdate);
    if (V.FColorCell) {
        V.FColorCell->setActivePart(FToolCell->ActivePart());
        V.FColorCell->setForegroundColor(FToolCell->ForegroundColor());
        V.FColorCell->setBackgroundColor(FToolCell->BackgroundColor());
    }
    if (V.FColSamp) V.FColSamp->SetColor(sel);
    const TColorPickerSpace space = V.FColSamp ? V.FColSamp->ColorSpace() : V.FColSampSpace;
    const int32_t family = spaceFamily(space);
    static const char* captions[3][3] = {{"R", "G", "B"}, {"H", "S", "V"}, {"H", "S", "L"}};
    QLabel* labels[3] = {V.LblCol1, V.LblCol2, V.LblCol3};
    for (int i = 0; i < 3; ++i) setText(labels[i], QString::fromLatin1(captions[family][i]));
    // Nearest whole number for values that are not negative: half intensity is 0.5 * 255 = 127.5
    // and shows as 128.
    auto rounded = [](float v) { return float(Trunc(v + 0.5f)); };
    if (family == 0) {
        // The first edit changes its role between red and hue, so its wrapping and range are set
        // anew on every update, and before the value: a hue of 300 has no place in a range of 0 to
        // 255.
        V.NumCol1.SetWraps(false, 0, 255);
        V.NumCol1.SetValues(V.NumCol1.Value(), 0, 255);
        V.NumCol1.Amount = 1;
        V.NumCol2.setValueMax(255);
        V.NumCol3.setValueMax(255);
        V.NumCol1.setValue(rounded(sel.rgb.r * 255));
        V.NumCol2.setValue(rounded(sel.rgb.g * 255));
        V.NumCol3.setValue(rounded(sel.rgb.b * 255));
    } else {
        // A typed hue beyond one turn comes back into it.
        V.NumCol1.SetValues(V.NumCol1.Value(), -999, 999);
        V.NumCol1.SetWraps(true, 0, 360);
        V.NumCol1.Amount = 3;
        V.NumCol2.setValueMax(100);
        V.NumCol3.setValueMax(100);
        // The colour value carries its HSV and HSL components side by side, so the family only
        // decides which set is read; l holds V or L. The three must come from the same set,
        // because S differs between the two models.
        const float h = family == 1 ? sel.hsv.h : sel.hsl.h;
        const float s = family == 1 ? sel.hsv.s : sel.hsl.s;
        const float l = family == 1 ? sel.hsv.v : sel.hsl.l;
        // The hue is kept in radians and shown in degrees; ChangeColorFromPane converts it back
        // when this edit changes.
        V.NumCol1.setValue(float(hueDegrees(h)));
        V.NumCol2.setValue(rounded(s * 100));
        V.NumCol3.setValue(rounded(l * 100));
    }
}

// Reached from the layout buttons with byButton true and from the menu with false. The kind
// indexes the arrays below, hence the range check. Calls made while psColorUpdate is up are
// ignored, which also stops the button presses this method makes itself.
void TToolForm::SetColSampKind(int32_t kind, bool byButton) {
    if (kind < 0 || kind > 3 || FState.FPalStat.has(psColorUpdate)) return;
    SViewPanes& V = *FViewPanes;
    const int32_t current = V.FColSamp ? colorPickerKind(V.FColSamp) : V.FColSampKind;
    const TColorPickerSpace space = V.FColSamp ? V.FColSamp->ColorSpace() : V.FColSampSpace;
    if (current != kind) {
        // Each layout remembers the space it was left in. Leaving kind 0 in SHV and returning to
        // it later brings SHV back, whatever was used in between.
        V.FColSpaces[size_t(current)] = space;
        const TColorPickerSpace next = V.FColSpaces[size_t(kind)];
        if (V.FColSamp) {
            TCustomColorPicker* p = V.FColSamp;
            TPaletteFlagScope busy(FState.FPalStat, psColorUpdate);
            // If the replacement fails, the method leaves before the kind and the button are
            // touched, so the stored state still describes the old picker. On success the plain
            // pointer is stored back into the guarded one.
            if (!replaceColorPicker(p, kind, next)) return;
            V.FColSamp = p;
        }
        V.FColSampKind = kind;
        V.FColSampSpace = V.FColSamp ? V.FColSamp->ColorSpace() : next;
        // A menu choice has to press the matching button from code; after a click the button is
        // already down. The flag makes the resulting OnDown return at the top of this method.
        if (!byButton && V.FBtnColSamp[size_t(kind)]) {
            TPaletteFlagScope busy(FState.FPalStat, psColorUpdate);
            V.FBtnColSamp[size_t(kind)]->SetDown(true);
        }
    } else if (byButton && GetKeyState(VK_MENU_) < 0 &&
               !(V.FBtnColSamp[size_t(kind)] && V.FBtnColSamp[size_t(kind)]->Popup())) {
        // Alt on the pressed button steps through the layout's spaces.
        const std::vector<TColorPickerSpace>& cycle = spaceCycle(kind);
        size_t i = 0;
        while (i < cycle.size() && cycle[i] != space) ++i;
        // The step wraps round: kind 2 goes from HSV to HSL and, at index 1, on to (1 + 1) % 2 =
        // 0, HSV again. A space that is not in the list leaves i at the list's size, and the step
        // lands on its second entry.
        const TColorPickerSpace next = cycle[(i + 1) % cycle.size()];
        V.FColSampSpace = next;
        if (V.FColSamp) V.FColSamp->SetColorSpace(next);
    }
    UpdateColorView();
}

// Needs PopColor and the layout buttons to exist, so it comes after BuildColorContent; a button
// missing at this point gets no menu. An existing PopColSamp ends the call, which keeps a second
// one from adding all the items again.
void TToolForm::createColorMenus() {
    if (!FViewPanes || !PopColor || PopColSamp) return;
    SViewPanes& V = *FViewPanes;
    // The layout buttons' menu: the spaces the current layout offers.
    PopColSamp = newPaneMenu("PopColSamp");
    addSpaceItems(PopColSamp, "MenuColSpace", [this](QAction* a) { ColSpaceChange(a); });
    // Captions, ticks and visibility depend on the current layout and space, so they are worked
    // out each time the menu opens and not here.
    QObject::connect(PopColSamp, &QMenu::aboutToShow, this, [this] { PopColSampPopup(); });
    for (const QPointer<TQsGlyphButton>& b : V.FBtnColSamp)
        if (b) {
            b->setPickerType(ipIconDrop);
            b->PopupMenu = PopColSamp;
        }

    // The pane's menu: the layouts, the slider colours, the spaces.
    for (const SLayoutItem& it : kLayoutItems) {
        QAction* a = PopColor->addAction(QString::fromUtf8(it.caption));
        a->setObjectName(QString::fromLatin1(it.name));
        a->setCheckable(true);
        // Copied into a local so that the handler holds the number itself and not a reference to
        // the loop's item.
        const int32_t kind = it.kind;
        QObject::connect(a, &QAction::triggered, this, [this, kind] { SetColSampKind(kind, false); });
    }
    PopColor->addSeparator();
    QAction* chg = PopColor->addAction(QString::fromUtf8("スライダーの色を変化させる(&H)"));
    chg->setObjectName(QStringLiteral("MenuColorChgS"));
    chg->setCheckable(true);
    QObject::connect(chg, &QAction::triggered, this, [this] { ToggleColSampChgS(); });
    PopColor->addSeparator();
    addSpaceItems(PopColor, "MenuColor", [this](QAction* a) { ColSpaceChange(a); });
    QObject::connect(PopColor, &QMenu::aboutToShow, this, [this] { PopColorPopup(); });
    if (FColorView) FColorView->installEventFilter(new TContextMenuHook(FColorView, PopColor));
}

void TToolForm::PopColSampPopup() {
    if (!FViewPanes || !PopColSamp) return;
    const SViewPanes& V = *FViewPanes;
    const int32_t kind = V.FColSamp ? colorPickerKind(V.FColSamp) : V.FColSampKind;
    const TColorPickerSpace space = V.FColSamp ? V.FColSamp->ColorSpace() : V.FColSampSpace;
    showSpaceItems(PopColSamp, "MenuColSpace", kind, space, false);
}

// Every tick is set from the pane's real state. Qt flips a checkable item when it is clicked, so
// choosing the layout already in use would otherwise leave it unticked the next time the menu
// opens.
void TToolForm::PopColorPopup() {
    if (!FViewPanes || !PopColor) return;
    const SViewPanes& V = *FViewPanes;
    const int32_t kind = V.FColSamp ? colorPickerKind(V.FColSamp) : V.FColSampKind;
    const TColorPickerSpace space = V.FColSamp ? V.FColSamp->ColorSpace() : V.FColSampSpace;
    showSpaceItems(PopColor, "MenuColor", kind, space, true);
    for (const SLayoutItem& it : kLayoutItems)
        if (auto* a = PopColor->findChild<QAction*>(QString::fromLatin1(it.name))) {
            a->setEnabled(true);
            a->setChecked(it.kind == kind);
        }
    if (auto* a = PopColor->findChild<QAction*>(QStringLiteral("MenuColorChgS"))) {
        a->setEnabled(true);
        a->setChecked(V.FColSamp ? V.FColSamp->SliderColorChange() : V.FSliderColorChange);
    }
}

// The rules and the layout items carry no such property and yield an invalid variant, as does a
// null sender; all of them are ignored. The number itself is checked by the overload taking a
// space.
void TToolForm::ColSpaceChange(const QObject* sender) {
    // Only the space items name a space.
    const QVariant v = sender ? sender->property(kSpaceProperty) : QVariant();
    if (!v.isValid()) return;
    ColSpaceChange(TColorPickerSpace(v.toInt()));
}

// The new state is the opposite of the picker's and does not depend on the menu item's tick. The
// field is kept in step so that PopColorPopup and a pane without a picker agree with it.
void TToolForm::ToggleColSampChgS() {
    SViewPanes& V = *FViewPanes;
    V.FSliderColorChange = !(V.FColSamp ? V.FColSamp->SliderColorChange() : V.FSliderColorChange);
    if (V.FColSamp) V.FColSamp->SetSliderColorChange(V.FSliderColorChange);
    UpdateColorView();
}

// A space the current layout does not offer is refused: cpGRB does nothing on kind 1, which knows
// only RGB, HSV and HSL. FColSpaces is left alone here; SetColSampKind records the space when the
// layout is left.
void TToolForm::ColSpaceChange(TColorPickerSpace space) {
    SViewPanes& V = *FViewPanes;
    if (int32_t(space) < 0 || int32_t(space) >= COLOR_PICKER_SPACES) return;
    const int32_t kind = V.FColSamp ? colorPickerKind(V.FColSamp) : V.FColSampKind;
    if (!kindSupports(kind, space)) return;
    V.FColSampSpace = space;
    if (V.FColSamp) V.FColSamp->SetColorSpace(space);
    UpdateColorView();
}

// Hands the chosen swatch to the tool cell. An empty list has no swatch to offer and leaves the
// tool's colour as it is.
void TToolForm::FLstSwtChangeIndex() {
    // The list's own colour of its chosen swatch.
    if (!FLstSwt || FLstSwt->GetItemCount() < 1) return;
    TColor32 c = FLstSwt->SelectColor();
    // The tool colour is taken as opaque, whatever alpha the swatch holds.
    c.A = 255;
    FToolCell->SetSelectColor(color32ToPickerColor(c));
}

// The opposite direction of FLstSwtChangeIndex: the tool's present colour as an opaque 32-bit
// value.
TColor32 TToolForm::FLstSwtPutItem() const {
    return pickerColorToColor32(FToolCell->GetSelectColor(), 255);
}
