/*
 * Edits the gradients of a collection through a list, a stop editor and a set of controls.
 * Choosing an item runs ListViewChange, which loads the list's alias object into FGradEdit and the
 * controls. A change in a control reaches ValueChange with that control as sender; it alters the
 * stops, refreshes the controls through GradEditChange and writes the result into the alias, which
 * ButtonOKClick stores in the collection. FValueUpdate is set while the editor writes to its own
 * controls, so the handlers this triggers return at once. The functions at the end open the editor
 * and hook it into the preset views.
 */
#include "dialogs/DlgGradEditor.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QEvent>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPainter>
#include <QPushButton>
#include <QRadioButton>

#include <algorithm>

#include "controls/Appearance.h"
#include "controls/ColorCells.h"
#include "controls/GradientEdit.h"
#include "controls/GraphicTrackbar.h"
#include "controls/NumEdit.h"
#include "controls/PresetPreview.h"
#include "controls/TabControl.h"
#include "dialogs/DlgValue.h"
#include "dialogs/dlgCommon.h"
#include "image/Numeric.h"
#include "platform/UiServices.h"
#include "settings/appPrf.h"

namespace {

// Rewrites the model (and so its edit) only when something differs, so that
// an edit the user is typing into is not rewritten under the typing.
void setValuesIfChanged(TNumMngr& n, float v, float lo, float hi) {
    // v is clamped before it is compared, so 120 in a range of 0 to 100 counts as equal to a model
    // resting at 100. lo must not be greater than hi, or std::clamp is undefined.
    if (n.ValueMin() != lo || n.ValueMax() != hi || n.Value() != std::clamp(v, lo, hi))
        n.SetValues(v, lo, hi);
}

// Alpha is dropped, so the boxes show a colour at full strength.
QColor qcolorOf(TColor32 c) {
    return QColor(c.R, c.G, c.B);
}

} // namespace

// The source lives in a local static, so it exists from the first call on and can be assigned
// through the returned reference. It starts out empty, which editGradientDialog checks for.
TGradEditorSourceFn& gradEditorSource() {
    static TGradEditorSourceFn source;
    return source;
}

TColorBox::TColorBox(QWidget* parent) : QWidget(parent) {
    // Opaque black until setColor is called.
    FColor.all = 0xFF000000u;
}

void TColorBox::setColor(TColor32 c) {
    FColor = c;
    update();
}

void TColorBox::paintEvent(QPaintEvent*) {
    QPainter p(this);
    const QRect r = rect();
    // Three fills laid over each other leave a one pixel grey rim, a one pixel ring of button face
    // and the colour inside.
    p.fillRect(r, qcolorOf(clGrayText32));
    p.fillRect(r.adjusted(1, 1, -1, -1), qcolorOf(clBtnFace32));
    p.fillRect(r.adjusted(2, 2, -2, -2), qcolorOf(FColor));
}

// The build order matters: number models first because the edits attach to them, then the widgets
// with their starting states, then the handlers, and last the selection that loads the first
// gradient. Hooking the handlers earlier would run ValueChange on a half-built form.
TFormGradEditor::TFormGradEditor(const TGradEditorSource& Source, QWidget* owner)
    : TFormPresetEditor(owner), FSource(Source), FGradMngr(Source.GradMngr) {
    setWindowTitle(u8("グラデーションエディタ"));
    resize(608, 452);

    auto numEdit = [](QWidget* parent, TNumMngr& num, const char* format, int x, int y, int w) {
        return static_cast<TCustomNumEdit*>(makeNumEdit(parent, num, format, x, y, w, 20));
    };
    auto radio = [](QWidget* parent, const char* text, int x, int y) {
        auto* r = new QRadioButton(u8(text), parent);
        r->setGeometry(x, y, 88, 18);
        return r;
    };
    auto box = [](QWidget* parent, int x, int y) {
        auto* b = new TColorBox(parent);
        b->setGeometry(x, y, 56, 20);
        return b;
    };
    auto button = [](QWidget* parent, const char* text, int x, int y, int w) {
        auto* b = new QPushButton(u8(text), parent);
        b->setGeometry(x, y, w, 22);
        return b;
    };

    initNumModel(NumPosition, 0, 0, 100);
    initNumModel(NumLOpaque, 100, 0, 100);
    initNumModel(NumROpaque, 100, 0, 100);
    initNumModel(NumRepeat, 1, 1, 500);

    GrpGeneral = new QGroupBox(u8("一般"), this);
    GrpGeneral->setGeometry(240, 8, 352, 104);
    StaticName = addLabel(GrpGeneral, "名前(&N)", 8, 22, 62);
    EdtName = new QLineEdit(GrpGeneral);
    EdtName->setGeometry(72, 20, 272, 20);
    EdtName->setMaxLength(100);
    StaticName->setBuddy(EdtName);
    QLabel* l = addLabel(GrpGeneral, "種類(&S)", 8, 48, 62);
    CmbType = new QComboBox(GrpGeneral);
    CmbType->setGeometry(72, 46, 100, 22);
    // The entries must stay in the numeric order of eGradType, because GetAttrFromControls casts
    // the index to the type and SetAttrToControls does the reverse.
    for (const char* s : {"線形", "放射形", "円形"}) CmbType->addItem(u8(s));
    l->setBuddy(CmbType);
    ChkAround = new QCheckBox(u8("往復(&T)"), GrpGeneral);
    ChkAround->setGeometry(184, 48, 80, 18);
    l = addLabel(GrpGeneral, "回数(&E)", 8, 76, 62);
    EdtRepeat = numEdit(GrpGeneral, NumRepeat, "%1.4g", 72, 74, 50);
    l->setBuddy(EdtRepeat);
    addLabel(GrpGeneral, "回", 124, 76, 16);
    ChkInfinity = new QCheckBox(u8("無限(&I)"), GrpGeneral);
    ChkInfinity->setGeometry(148, 76, 80, 18);
    ChkUnique = new QCheckBox(u8("固有設定(&Q)"), GrpGeneral);
    ChkUnique->setGeometry(236, 76, 110, 18);

    FGradEdit = new TGradientEdit(this);
    FGradEdit->setGeometry(240, 120, 352, 36);
    FGradEdit->Foreground = FSource.Foreground;
    FGradEdit->Background = FSource.Background;
    BtnFlip = button(this, "位置を反転(&H)", 284, 164, 136);
    BtnFlip->setFixedHeight(20);
    BtnSplit = button(this, "右の区間を分割", 420, 164, 136);
    BtnSplit->setFixedHeight(20);

    GroupBox3 = new QGroupBox(u8("制御点"), this);
    GroupBox3->setGeometry(240, 188, 352, 124);
    StaticPosition = addLabel(GroupBox3, "位置(&P)", 8, 22, 62);
    EdtPosition = numEdit(GroupBox3, NumPosition, "%1.4g", 72, 20, 50);
    StaticPosition->setBuddy(EdtPosition);
    StaticPositionUnit = addLabel(GroupBox3, "%", 124, 22, 16);
    BtnCenter = button(GroupBox3, "区間の中央に移動(&M)", 150, 19, 170);
    DropPosition = new TDropDownMenu(GroupBox3);
    DropPosition->setGeometry(352 - 16, 4, 11, 11);
    RadLFixed = radio(GroupBox3, "固定色(&F)", 8, 48);
    RadLFore = radio(GroupBox3, "前景色(&O)", 8, 72);
    RadLBack = radio(GroupBox3, "背景色(&B)", 8, 96);
    RadLFixed->setChecked(true);
    // This hidden widget only marks the place that the colour cell takes over further down;
    // boxRColor does the same in the second group.
    auto* boxLColor = new QWidget(GroupBox3);
    boxLColor->setGeometry(100, 47, 56, 20);
    boxLColor->hide();
    BoxFore1 = box(GroupBox3, 100, 71);
    BoxBack1 = box(GroupBox3, 100, 95);
    StaticLOpaque = addLabel(GroupBox3, "不透明度(&T)", 170, 50, 70);
    EdtLOpaque = numEdit(GroupBox3, NumLOpaque, "%1.0f", 244, 48, 44);
    StaticLOpaque->setBuddy(EdtLOpaque);
    StaticLOpaqueUnit = addLabel(GroupBox3, "%", 290, 50, 16);
    FTrkLOpaque = new TGraphicTrackbar(GroupBox3);
    FTrkLOpaque->setGeometry(178, 74, 152, 12);
    BtnUnionL = button(GroupBox3, "左と結合(&L)", 170, 94, 84);
    BtnUnionR = button(GroupBox3, "右と結合(&R)", 258, 94, 84);

    GrpRColor = new QGroupBox(u8("結合点"), this);
    GrpRColor->setGeometry(240, 316, 352, 96);
    RadRFixed = radio(GrpRColor, "固定色(&X)", 8, 22);
    RadRFore = radio(GrpRColor, "前景色(&G)", 8, 46);
    RadRBack = radio(GrpRColor, "背景色(&K)", 8, 70);
    RadRFixed->setChecked(true);
    auto* boxRColor = new QWidget(GrpRColor);
    boxRColor->setGeometry(100, 21, 56, 20);
    boxRColor->hide();
    BoxFore2 = box(GrpRColor, 100, 45);
    BoxBack2 = box(GrpRColor, 100, 69);
    StaticROpaque = addLabel(GrpRColor, "不透明度(&Y)", 170, 24, 70);
    EdtROpaque = numEdit(GrpRColor, NumROpaque, "%1.0f", 244, 22, 44);
    StaticROpaque->setBuddy(EdtROpaque);
    StaticROpaqueUnit = addLabel(GrpRColor, "%", 290, 24, 16);
    FTrkROpaque = new TGraphicTrackbar(GrpRColor);
    FTrkROpaque->setGeometry(178, 48, 152, 12);
    FTrkROpaque->SetPosition(1);
    BtnDisunion = button(GrpRColor, "結合解除(&D)", 170, 66, 120);
    DropColor = new TDropDownMenu(GrpRColor);
    DropColor->setGeometry(352 - 16, 4, 11, 11);
    // The second group concerns the right half of a joined pair, so it stays disabled until
    // GradEditChange finds one selected.
    for (QWidget* w :
         std::initializer_list<QWidget*>{RadRFixed, RadRFore, RadRBack, StaticROpaque, EdtROpaque,
                                         StaticROpaqueUnit, FTrkROpaque, BtnDisunion, DropColor})
        w->setEnabled(false);

    const TColor32 fg = pickerColorToColor32(FSource.Foreground, 255);
    const TColor32 bg = pickerColorToColor32(FSource.Background, 255);
    BoxFore1->setColor(fg);
    BoxFore2->setColor(fg);
    BoxBack1->setColor(bg);
    BoxBack2->setColor(bg);

    FColorCellL = new TPickerColorCell(GroupBox3);
    FColorCellL->setGeometry(boxLColor->geometry());
    FColorCellR = new TPickerColorCell(GrpRColor);
    FColorCellR->setGeometry(boxRColor->geometry());
    FColorCellR->setEnabled(false);

    // The menus and their actions.
    PopSplit = new QMenu(this);
    const char* splitCaptions[] = {"&2", "&3", "&4", "&5", "&6", "&7", "&8", "&9", "1&0"};
    // ActSplits is indexed by the number of parts, not by menu position: n = 10 uses caption 8,
    // "1&0".
    for (int n = 2; n <= 10; ++n) ActSplits[n] = PopSplit->addAction(u8(splitCaptions[n - 2]));
    PopSplit->addSeparator();
    ActSplit = PopSplit->addAction(u8("カスタム(&C)..."));
    auto colorMenu = [this](QAction*& copyL, QAction*& copyR, QAction*& exchL, QAction*& exchR) {
        auto* m = new QMenu(this);
        copyL = m->addAction(u8("左の色をコピー(&L)"));
        copyR = m->addAction(u8("右の色をコピー(&R)"));
        m->addSeparator();
        exchL = m->addAction(u8("左の色と入れ替え(&E)"));
        exchR = m->addAction(u8("右の色と入れ替え(&I)"));
        return m;
    };
    // Both menus have the same entries but separate actions, so the action alone tells the
    // handlers which half of a joined pair is meant.
    PopPosition = colorMenu(ActCopyL1, ActCopyR1, ActExchangeL1, ActExchangeR1);
    PopColor = colorMenu(ActCopyL2, ActCopyR2, ActExchangeL2, ActExchangeR2);
    DropPosition->PopupMenu = PopPosition;
    DropColor->PopupMenu = PopColor;
    // The enabled states are worked out each time a menu is about to open, so they follow the
    // current selection without being kept up to date elsewhere.
    connect(PopSplit, &QMenu::aboutToShow, this, [this] { UpdateSplitActions(); });
    connect(PopSplit, &QMenu::triggered, this, [this](QAction* a) { ActSplitExecute(a); });
    for (QMenu* m : {PopPosition, PopColor}) {
        connect(m, &QMenu::aboutToShow, this, [this] { UpdateColorActions(); });
        connect(m, &QMenu::triggered, this, [this](QAction* a) {
            if (a == ActCopyL1 || a == ActCopyR1 || a == ActCopyL2 || a == ActCopyR2)
                ActCopyExecute(a);
            else
                ActExchangeExecute(a);
        });
    }

    FGradList = new TGradientListView(this);
    FGradList->setListType(lvListS);
    FGradList->setSupportCommand({lvcSelect, lvcDrag, lvcDrop});
    // The list and the preview take over the places that the base form's boxes reserve for them.
    FGradList->setGeometry(BoxListView->geometry());
    FGradList->Attach(FGradMngr);
    FGradList->show();
    FGradPreview = new TGradientPreview(this);
    FGradPreview->setGeometry(BoxPreview->geometry());

    // Every handler passes its own control's address, which ValueChange compares to find out what
    // was changed.
    FGradEdit->OnChange = [this] { ValueChange(FGradEdit); };
    for (TNumMngr* n : {&NumPosition, &NumLOpaque, &NumROpaque, &NumRepeat})
        n->OnChange = [this](TNumMngr& m) { ValueChange(&m); };
    for (TGraphicTrackbar* t : {FTrkLOpaque, FTrkROpaque})
        t->OnChange = [this](TTrackbarBase& s) { ValueChange(&s); };
    for (TPickerColorCell* c : {FColorCellL, FColorCellR})
        c->OnChange = [this](TCustomColorCell& s) { ValueChange(&s); };
    for (QRadioButton* r : {RadLFixed, RadLFore, RadLBack, RadRFixed, RadRFore, RadRBack})
        connect(r, &QRadioButton::toggled, this, [this, r](bool on) {
            // Switching radio buttons emits toggled twice, once for the button going off and once
            // for the one going on; only the latter counts as a choice.
            if (on) ValueChange(r);
        });
    // toggled and currentIndexChanged also fire when code sets the value, so loading a gradient
    // relies on FValueUpdate to keep these quiet. textEdited below fires for typing only, not for
    // setText.
    for (QCheckBox* c : {ChkAround, ChkInfinity, ChkUnique})
        connect(c, &QCheckBox::toggled, this, [this, c] { ValueChange(c); });
    connect(CmbType, &QComboBox::currentIndexChanged, this, [this] { ValueChange(CmbType); });
    connect(EdtName, &QLineEdit::textEdited, this, [this] { ValueChange(EdtName); });
    connect(BtnFlip, &QPushButton::clicked, this, [this] { BtnFlipClick(); });
    connect(BtnCenter, &QPushButton::clicked, this, [this] { BtnCenterClick(); });
    // Any mouse button drops the split menu, so the button watches presses
    // itself rather than waiting for a left click.
    BtnSplit->installEventFilter(this);
    connect(BtnUnionL, &QPushButton::clicked, this, [this] { ActUnionLExecute(); });
    connect(BtnUnionR, &QPushButton::clicked, this, [this] { ActUnionRExecute(); });
    connect(BtnDisunion, &QPushButton::clicked, this, [this] { ActDisunionExecute(); });

    FGradList->OnChange = [this](TQsListView&) { ListViewChange(); };
    FGradList->SelectItem(FGradList->SelectIndex(), true);
    // A list whose selection did not move has not told its change yet.
    ListViewChange();
    UpdatePathLabel();
}

// The number models are members and go before the base class deletes the child widgets, so
// handlers and associations are cut here while both sides still exist. FDestroying comes first so
// that anything fired during the teardown returns early. The preview gives up its gradient before
// the list that supplied it is detached.
TFormGradEditor::~TFormGradEditor() {
    FDestroying = true;
    FGradEdit->OnChange = nullptr;
    for (TNumMngr* n : {&NumPosition, &NumLOpaque, &NumROpaque, &NumRepeat}) n->OnChange = nullptr;
    for (TGraphicTrackbar* t : {FTrkLOpaque, FTrkROpaque}) t->OnChange = nullptr;
    for (TPickerColorCell* c : {FColorCellL, FColorCellR}) c->OnChange = nullptr;
    for (TCustomNumEdit* e : {EdtRepeat, EdtPosition, EdtLOpaque, EdtROpaque}) e->setAssociate(nullptr);
    FGradPreview->SetGradient(nullptr, SGradAttr{});
    if (FGradList) {
        FGradList->OnChange = nullptr;
        FGradList->Detach();
    }
}

void TFormGradEditor::resizeEvent(QResizeEvent* e) {
    // The base class lays out its parts first; the buttons are then placed over its result.
    TFormPresetEditor::resizeEvent(e);
    placeButtonsBottomRight();
}

// Without a collection the path is empty, and UpdatePathLabel then shows it as unmodified.
void TFormGradEditor::GetSetPath(std::string& Path) {
    Path = FGradMngr ? FGradMngr->LastPath() : std::string();
}

void TFormGradEditor::UpdatePathLabel() {
    std::string path;
    GetSetPath(path);
    LblPath->setPath(QString::fromStdString(path));
    LblPath->setModified(FGradMngr && FGradMngr->Modified());
}

// The list's view type is kept in the profile between openings: it is applied here and saved again
// in DoAfterShow.
void TFormGradEditor::DoBeforeShow() {
    applySavedListType(FGradList, appProfile().EdtGradListType);
}

void TFormGradEditor::DoAfterShow() {
    if (FGradList) appProfile().EdtGradListType = FGradList->ListType();
}

SGradAttr TFormGradEditor::GetAttrFromControls() const {
    SGradAttr a;
    a.enbAttr = ChkUnique->isChecked() ? 1 : 0;
    // A combo box without a selection reports -1; the clamp turns that into 0 so that the cast
    // yields a listed type.
    a.gradType = eGradType(std::clamp(CmbType->currentIndex(), 0, int(gtGrade)));
    a.gradMap = ChkAround->isChecked() ? gmReturn : gmNormal;
    a.gradRep = ChkInfinity->isChecked() ? grEndless : grTimes;
    // Adding 0.5 before truncating rounds to the nearest whole count: 2.4 becomes 2 and 2.5
    // becomes 3. The model's range starts at 1, so negative values need no care.
    a.gradRepCnt = int32_t(Trunc(NumRepeat.Value() + 0.5f));
    return a;
}

// Each of these setters can fire its control's signal, so the caller must hold FValueUpdate, as
// ListViewChange does; otherwise a half-loaded attribute would be written back.
void TFormGradEditor::SetAttrToControls(const SGradAttr& attr) {
    ChkUnique->setChecked(attr.enbAttr != 0);
    CmbType->setCurrentIndex(std::clamp(int(attr.gradType), 0, int(gtGrade)));
    ChkAround->setChecked(attr.gradMap == gmReturn);
    ChkInfinity->setChecked(attr.gradRep == grEndless);
    NumRepeat.setValue(float(attr.gradRepCnt));
}

// Loads the selected item into the editor and discards what was not applied. With no item selected
// the preview is emptied and the name, flip, split and Apply controls are disabled.
void TFormGradEditor::ListViewChange() {
    // The editor's own writes into the collection announce themselves too.
    if (FDestroying || FValueUpdate || !FGradList) return;
    CGradObj* work = FGradList->AliasRef();
    for (QWidget* w : std::initializer_list<QWidget*>{BtnFlip, BtnSplit, StaticName, EdtName})
        w->setEnabled(work != nullptr);
    if (!work) {
        FGradPreview->SetGradient(nullptr, SGradAttr{});
        ButtonOK->setEnabled(false);
        return;
    }
    FGradPreview->SetGradient(work, FGradList->AliasAttr());
    FValueUpdate = true;
    // makePacked hands over a new object that this function owns. If it gives none, the flag has
    // to be released before leaving, or the editor would ignore each later change.
    std::unique_ptr<CColorSlotGroup> packed(work->crsg.makePacked());
    if (!packed) {
        FValueUpdate = false;
        return;
    }
    EdtName->setText(QString::fromStdString(packed->getName()));
    FGradEdit->SetColorSlotGroup(*packed);
    SetAttrToControls(work->attr);
    // Called while FValueUpdate is still set, so that filling the controls from the new stops is
    // not taken for an edit.
    GradEditChange();
    FValueUpdate = false;
    // A freshly loaded item has nothing to apply.
    ButtonOK->setEnabled(false);
    UpdatePathLabel();
}

// Brings the stop controls in line with the selected stop without changing the stops. It works out
// which stop is the left half of a joined pair, fills the first group from that one and the second
// group from its partner.
void TFormGradEditor::GradEditChange() {
    if (FDestroying) return;
    // The callers may already hold the flag, so its earlier value is put back at the end; simply
    // clearing it would end their protection too early.
    const bool was = FValueUpdate;
    FValueUpdate = true;
    TGradientEdit& g = *FGradEdit;
    const int32_t s = g.SelectIndex();
    int32_t i = s;
    TGradientEditUnion u = g.GetUnion(i);
    // With the right half of a pair selected, i steps back to the left half. If stops 3 and 4 are
    // joined and 4 is selected, i becomes 3, and i + 1 is the right half in both cases.
    if (u == geuLeft) {
        --i;
        u = g.GetUnion(i);
    }
    const bool valid = g.IsValidIndex(i);
    // The first and last stops keep their place, so their position controls are disabled even
    // though their colour can be edited.
    const bool end = s == 0 || s == g.Count() - 1;
    for (QWidget* w :
         std::initializer_list<QWidget*>{StaticPosition, EdtPosition, StaticPositionUnit, BtnCenter})
        w->setEnabled(valid && !end);
    for (QWidget* w : std::initializer_list<QWidget*>{RadLFixed, RadLFore, RadLBack, StaticLOpaque,
                                                      EdtLOpaque, FTrkLOpaque, StaticLOpaqueUnit})
        w->setEnabled(valid);
    BtnUnionL->setEnabled(g.CanUnionLeft(i));
    BtnUnionR->setEnabled(g.CanUnionRight(i));

    // Opacity runs from 0 to 1 in the stop, which is also the slider's scale, and is shown as a
    // percentage in the edit: 0.4 gives 40. The radio buttons set here fire ValueChange, which
    // FValueUpdate turns away.
    auto showStop = [&g](int32_t k, TNumMngr& num, TGraphicTrackbar* trk, QRadioButton* fixed,
                         QRadioButton* fore, QRadioButton* back, TPickerColorCell* cell) {
        float op = 1;
        TGradientEditPosType t = gepCustom;
        TColorPickerValue c;
        g.GetOpaque(op, k);
        g.GetType(t, k);
        g.GetColor(c, k);
        num.setValue(op * 100);
        trk->SetPosition(op);
        (t == gepForeground ? fore : t == gepBackground ? back : fixed)->setChecked(true);
        cell->SetSelectColor(c);
    };
    if (valid) {
        float pos = 0, lo = 0, hi = 0;
        g.GetPosition(pos, i);
        // GetRange gives the limits between which the stop may move. When it has none to give,
        // both limits are set to the current position, so the number cannot be changed.
        if (g.GetRange(lo, hi, i))
            setValuesIfChanged(NumPosition, pos * 100, lo * 100, hi * 100);
        else
            setValuesIfChanged(NumPosition, pos * 100, pos * 100, pos * 100);
        showStop(i, NumLOpaque, FTrkLOpaque, RadLFixed, RadLFore, RadLBack, FColorCellL);
    }
    // The cell takes input only for a fixed colour; foreground and background colours are not
    // chosen here.
    FColorCellL->setEnabled(valid && RadLFixed->isChecked());

    const bool joined = valid && u == geuRight;
    for (QWidget* w :
         std::initializer_list<QWidget*>{DropColor, RadRFixed, RadRFore, RadRBack, StaticROpaque, EdtROpaque,
                                         FTrkROpaque, StaticROpaqueUnit, BtnDisunion})
        w->setEnabled(joined);
    // Without a joined partner the second group keeps its old values and is merely disabled.
    if (joined) showStop(i + 1, NumROpaque, FTrkROpaque, RadRFixed, RadRFore, RadRBack, FColorCellR);
    FColorCellR->setEnabled(joined && RadRFixed->isChecked());
    FValueUpdate = was;
}

// The single entry for edits, told apart by the sender's address. FGradEdit and EdtName have no
// branch of their own: for them only the common tail runs, which copies name and stops into the
// alias. The guard at the top stops the echoes that arise when a branch moves another control.
void TFormGradEditor::ValueChange(const void* Sender) {
    if (FValueUpdate || FDestroying || !FGradList) return;
    CGradObj* work = FGradList->AliasRef();
    if (!work) return;
    FValueUpdate = true;
    TGradientEdit& g = *FGradEdit;
    const int32_t s = g.SelectIndex();
    bool apply = true;
    auto colourOf = [](TPickerColorCell* c) { return c->GetSelectColor(); };

    if (Sender == &NumPosition) {
        // The model counts in percent and the stops in fractions, so 25 is passed on as 0.25.
        g.SetPosition(NumPosition.Value() / 100, s);
    } else if (Sender == FColorCellL) {
        g.SetColor(colourOf(FColorCellL), s);
    } else if (Sender == RadLFixed) {
        FColorCellL->setEnabled(true);
        // The type alone would not say which colour is meant, so the colour shown in the cell is
        // set along with it.
        g.SetType(gepCustom, s);
        g.SetColor(colourOf(FColorCellL), s);
    } else if (Sender == RadLFore || Sender == RadLBack) {
        FColorCellL->setEnabled(false);
        g.SetType(Sender == RadLFore ? gepForeground : gepBackground, s);
    } else if (Sender == &NumLOpaque) {
        // Edit and slider show the same opacity, so whichever was moved updates the other; the
        // resulting OnChange is ignored because FValueUpdate is set.
        FTrkLOpaque->SetPosition(NumLOpaque.Position());
        g.SetOpaque(NumLOpaque.Value() / 100, s);
    } else if (Sender == FTrkLOpaque) {
        NumLOpaque.setPosition(FTrkLOpaque->GetPosition());
        g.SetOpaque(FTrkLOpaque->GetPosition(), s);
    } else if (Sender == FColorCellR) {
        g.SetColor(colourOf(FColorCellR), s + 1);
    } else if (Sender == RadRFixed) {
        FColorCellR->setEnabled(true);
        g.SetType(gepCustom, s + 1);
        g.SetColor(colourOf(FColorCellR), s + 1);
    } else if (Sender == RadRFore || Sender == RadRBack) {
        FColorCellR->setEnabled(false);
        g.SetType(Sender == RadRFore ? gepForeground : gepBackground, s + 1);
    } else if (Sender == &NumROpaque) {
        FTrkROpaque->SetPosition(NumROpaque.Position());
        g.SetOpaque(NumROpaque.Value() / 100, s + 1);
    } else if (Sender == FTrkROpaque) {
        NumROpaque.setPosition(FTrkROpaque->GetPosition());
        g.SetOpaque(FTrkROpaque->GetPosition(), s + 1);
    } else if (Sender == CmbType || Sender == ChkAround || Sender == &NumRepeat || Sender == ChkInfinity ||
               Sender == ChkUnique) {
        const SGradAttr attr = GetAttrFromControls();
        // Changing the repeat count while ChkUnique is off alters the shared attribute and gives
        // the item itself nothing to apply. Toggling ChkUnique does concern the item, even when it
        // switches the item's own settings off.
        apply = Sender == ChkUnique || attr.enbAttr != 0;
        if (FGradMngr) FGradMngr->changeModGradAttr(attr, true);
        // The shared attribute of every gradient without its own is in
        // effect at once; Apply has nothing to add for it.
        if (!attr.enbAttr) FGradList->setCommonAttr(attr);
    }

    // Reading the controls back from the stops shows what the stop editor actually accepted,
    // including a changed movement range.
    GradEditChange();
    // The button is only ever switched on here: a change with nothing to apply must not hide an
    // earlier edit that still waits.
    ButtonOK->setEnabled(ButtonOK->isEnabled() || apply);
    // Name and stops go into the alias, not the collection, so the preview follows each edit while
    // the stored item stays as it was until ButtonOKClick.
    work->crsg.setName(EdtName->text().toStdString());
    g.GetColorSlotGroup(work->crsg);
    FGradPreview->SetGradient(work, work->attr);
    FValueUpdate = false;
}

// Returning true swallows the press, so the button neither goes down nor emits clicked; the menu
// is its whole effect.
bool TFormGradEditor::eventFilter(QObject* target, QEvent* e) {
    if (target == BtnSplit && e->type() == QEvent::MouseButtonPress) {
        BtnSplitMouseDown();
        return true;
    }
    return TFormPresetEditor::eventFilter(target, e);
}

void TFormGradEditor::BtnSplitMouseDown() {
    // The filter sees the press before the button handles it, so the enabled state has to be
    // tested here.
    if (!BtnSplit->isEnabled()) return;
    PopSplit->popup(BtnSplit->mapToGlobal(BtnSplit->rect().bottomLeft()));
}

void TFormGradEditor::UpdateSplitActions() {
    const int32_t s = FGradEdit->SelectIndex();
    // Each count is tested on its own, since a stop may allow a split in 2 but not in 10. The
    // custom entry needs only the smallest split to be possible.
    for (int n = 2; n <= 10; ++n) ActSplits[n]->setEnabled(FGradEdit->CanSplit(s, n));
    ActSplit->setEnabled(FGradEdit->CanSplit(s, 2));
}

void TFormGradEditor::ActSplitExecute(QAction* action) {
    // n stays 0 for an action that is not in the table, and the test below then leaves without
    // splitting.
    int32_t n = 0;
    for (int k = 2; k <= 10; ++k)
        if (action == ActSplits[k]) n = k;
    if (action == ActSplit) {
        n = 2;
        // The free places left in the stop editor are passed as the limit for the custom count.
        // Cancelling the question leaves the gradient unchanged.
        if (!askSplitCount(n, FGradEdit->Capacity() - FGradEdit->Count(), this)) return;
    }
    if (n < 2) return;
    FGradEdit->Split(FGradEdit->SelectIndex(), n);
}

void TFormGradEditor::UpdateColorActions() {
    const int32_t s = FGradEdit->SelectIndex();
    // A neighbour counts only if its index is valid: with stop 0 selected, s - 1 is -1 and there
    // is nothing on the left to take a colour from.
    const bool left = FGradEdit->IsValidIndex(s) && FGradEdit->IsValidIndex(s - 1);
    const bool right = FGradEdit->IsValidIndex(s) && FGradEdit->IsValidIndex(s + 1);
    for (QAction* a : {ActCopyL1, ActExchangeL1, ActCopyL2}) a->setEnabled(left);
    for (QAction* a : {ActCopyR1, ActExchangeR1, ActCopyR2}) a->setEnabled(right);
}

namespace {

// The stops a colour action reads and writes, from the selection s.
void colourActionStops(const TGradientStops& g, bool second, bool fromLeft, int32_t& dst, int32_t& src) {
    const int32_t s = g.SelectIndex();
    const TGradientEditUnion u = g.GetUnion(s);
    // b is the left half when the right half of a pair is selected, otherwise the selected stop
    // itself.
    const int32_t b = u == geuLeft ? s - 1 : s;
    // With stops 2 and 3 joined and 2 selected, the first menu writes stop 2 and the second writes
    // stop 3; both read stop 1 on the left or stop 4 on the right, passing over the partner. For a
    // stop 2 that stands alone, the first menu reads 1 or 3.
    if (!second) {
        dst = b;
        src = fromLeft ? b - 1 : (u == geuRight ? b + 2 : b + 1);
    } else {
        dst = b + 1;
        src = fromLeft ? b - 1 : b + 2;
    }
}

} // namespace

// The action tells both things colourActionStops needs: which menu it came from and from which
// side the colour is taken.
void TFormGradEditor::ActCopyExecute(QAction* action) {
    if (!action->isEnabled()) return;
    int32_t dst, src;
    colourActionStops(*FGradEdit, action == ActCopyL2 || action == ActCopyR2,
                      action == ActCopyL1 || action == ActCopyL2, dst, src);
    FGradEdit->CopyColor(dst, src);
}

// Resolves its two stops as ActCopyExecute does, but both of them change.
void TFormGradEditor::ActExchangeExecute(QAction* action) {
    if (!action->isEnabled()) return;
    int32_t dst, src;
    colourActionStops(*FGradEdit, action == ActExchangeL2 || action == ActExchangeR2,
                      action == ActExchangeL1 || action == ActExchangeL2, dst, src);
    FGradEdit->ExchangeColor(dst, src);
}

// This and the following stop commands act on FGradEdit alone. Controls, preview and alias catch
// up only through its OnChange, which leads to ValueChange.
void TFormGradEditor::ActUnionLExecute() {
    const int32_t s = FGradEdit->SelectIndex();
    if (FGradEdit->CanUnionLeft(s)) FGradEdit->UnionLeft(s);
}

void TFormGradEditor::ActUnionRExecute() {
    const int32_t s = FGradEdit->SelectIndex();
    if (FGradEdit->CanUnionRight(s)) FGradEdit->UnionRight(s);
}

void TFormGradEditor::ActDisunionExecute() {
    const int32_t s = FGradEdit->SelectIndex();
    if (FGradEdit->GetUnion(s) == geuNone) return;
    // The selection moves on to the next stop only when the pair was really taken apart.
    if (FGradEdit->DisUnion(s)) FGradEdit->setSelectIndex(s + 1);
}

void TFormGradEditor::BtnCenterClick() {
    FGradEdit->MoveCenter(FGradEdit->SelectIndex());
}

void TFormGradEditor::BtnFlipClick() {
    FGradEdit->FlipPosition();
}

// Stores the alias in the collection and leaves the editor open on the same item unless the base
// class decides otherwise.
void TFormGradEditor::ButtonOKClick() {
    if (FDestroying || !FGradList) return;
    CGradObj* work = FGradList->AliasRef();
    if (!work) return;
    TFormPresetEditor::ButtonOKClick();
    // Storing the item makes the list announce a change; the flag keeps ListViewChange from
    // reloading the controls in the middle of it.
    FValueUpdate = true;
    const bool ok = FGradList->SetItem(FGradList->SelectIndex(), *work);
    FValueUpdate = false;
    if (!ok) {
        showWarning(kOperationFailedText);
        // After a failure the edits are still in the alias, so Apply stays available for another
        // try, and the collection is not marked as modified.
        ButtonOK->setEnabled(true);
        return;
    }
    FGradList->UpdateDisplayPosition(true);
    ButtonOK->setEnabled(false);
    // The mark has to be set before UpdatePathLabel, which reads it for the label.
    if (FGradMngr) FGradMngr->setModified(true);
    UpdatePathLabel();
}

// ---- the dialog functions ----

bool editGradientDialog() {
    // Calling an empty std::function throws, so an unset source is refused first. The source is
    // asked anew at each opening, and one without a collection is refused as well.
    if (!gradEditorSource()) return false;
    const TGradEditorSource source = gradEditorSource()();
    if (!source.GradMngr) return false;
    TFormGradEditor editor(source);
    return editor.ShowModal() == mrOK;
}

bool newGradientDialog(TGradientListView& List) {
    // ItemCount() as the target index places the copy behind the last item.
    if (!List.DuplicateItem(List.ItemCount(), List.SelectIndex(), true)) return false;
    editGradientDialog();
    // The copy is already in the list by now, so the answer is true however the editor was closed.
    return true;
}

TPresetViewHooks installGradEditorHooks() {
    TPresetViewHooks& hooks = presetViewHooks();
    // A copy made before anything is replaced, so the caller can assign it back to undo the
    // installation.
    TPresetViewHooks previous = hooks;
    // The lambdas keep the old functions by value. Reading them from hooks at call time would find
    // the lambdas themselves and recurse without end.
    auto prevNew = previous.newItem;
    auto prevEdit = previous.editItem;
    // The view that opened the editor takes the shared attribute the editor
    // may have changed in the collection.
    auto resync = [](TGradientListView& v) {
        if (!v.Manager()) return;
        const SGradAttr a = v.Manager()->CommonAttr();
        // The collection and the view name the types differently: gtRot becomes gtRadial, gtGrade
        // becomes gtCircular, and anything else counts as gtStandard.
        v.setCommonType(a.gradType == gtRot ? gtRadial : a.gradType == gtGrade ? gtCircular : gtStandard);
        v.setCommonRound(a.gradMap == gmReturn);
        v.setCommonInfinity(a.gradRep == grEndless);
        v.setCommonRepeat(a.gradRepCnt);
    };
    hooks.newItem = [prevNew, resync](TQsListView& view, TPresetKind kind, bool select) -> bool {
        if (kind == pkGradient) {
            // A view of another class that claims the gradient kind is refused, not passed on to
            // the earlier hook.
            auto* v = dynamic_cast<TGradientListView*>(&view);
            if (!v || !newGradientDialog(*v)) return false;
            resync(*v);
            return true;
        }
        return prevNew ? prevNew(view, kind, select) : false;
    };
    hooks.editItem = [prevEdit, resync](TQsListView& view, TPresetKind kind, int32_t index) -> bool {
        if (kind == pkGradient) {
            auto* v = dynamic_cast<TGradientListView*>(&view);
            if (!v) return false;
            // The editor opens on the list's current item.
            if (view.SelectIndex() != index) view.SelectItem(index, true);
            const bool ok = editGradientDialog();
            // Done whatever the dialog answered, because a change of the shared attribute takes
            // effect at once and is not undone by closing the editor without applying.
            resync(*v);
            return ok;
        }
        // Other kinds go to the hook that was there before; where there was none, the answer is
        // false.
        return prevEdit ? prevEdit(view, kind, index) : false;
    };
    return previous;
}
