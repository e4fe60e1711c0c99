/*
 * Edits the selected tone of a collection on a working object, FToneObj, which replaces the list
 * item only on OK. An item is either a generated tone, described by its settings, or a pattern
 * made from a bitmap; FIsPat8Tone tells which, and decides which controls are enabled.
 * ListViewChange loads an item into the controls, then ValueChange rebuilds FToneObj from them and
 * shows it in the preview, as it does after each edit. FValueUpdate keeps changes made by the code
 * itself from being taken for edits. The functions at the end open the editor and hook it into the
 * preset lists.
 */
#include "dialogs/DlgToneEditor.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include <algorithm>
#include <cstdio>
#include <filesystem>

#include "controls/Appearance.h"
#include "controls/GraphicTrackbar.h"
#include "controls/NumEdit.h"
#include "controls/PresetPreview.h"
#include "controls/TabControl.h"
#include "dialogs/FrameBrushMethod.h"
#include "dialogs/dlgCommon.h"
#include "image/Numeric.h"
#include "image/vorsaWrap.h"
#include "platform/UiServices.h"
#include "settings/appPrf.h"

namespace {

// The position in this list is the pattern number that SToneAttr stores, so reordering the items
// would change what a number means.
constexpr const char* kPatternItems[] = {"円(網点)", "円(単純)", "円(コサイン)", "線",           "線(X)",
                                         "線(Y)",    "スクエア", "クロス",       "ダイヤモンド", "菱形"};
constexpr int32_t kPatternCount = int32_t(std::size(kPatternItems));

} // namespace

// One function object shared by the whole program, returned by reference so that it can be
// assigned. While it is empty, editToneDialog gives up.
TToneEditorSourceFn& toneEditorSource() {
    static TToneEditorSourceFn source;
    return source;
}

// Draws the channel centred in thumb, shrunk if it is too large but not enlarged if it is small.
// Pixels outside the picture are left alone, so callers fill the thumbnail with the background
// first.
void drawPatternThumbnail(TMTC& thumb, const TChannel& ch) {
    const int32_t W = thumb.m_dwWidth, H = thumb.m_dwHeight;
    const int32_t w = ch.m_dwWidth, h = ch.m_dwHeight;
    if (W < 1 || H < 1 || w < 1 || h < 1 || !ch.isEnable() || !thumb.isEnable()) return;
    int32_t tw = w, th = h;
    if (w > W || h > H) {
        // Shrunk to the side that limits it.
        if (int64_t(H) * w <= int64_t(W) * h) {
            tw = int32_t(int64_t(H) * w / h);
            th = H;
        } else {
            // The width limits here: 300 x 150 into 148 x 104 compares 104 * 300 = 31200 with 148
            // * 150 = 22200, and gives 148 x 74 with 15 free rows above. The products are 64 bits
            // wide so that large pictures do not overflow.
            tw = W;
            th = int32_t(int64_t(W) * h / w);
        }
    }
    // A very flat picture can round to nothing: 1000 x 1 into a width of 148 gives a height of 0.
    // At least one pixel is needed, also for the divisions below.
    tw = std::max(tw, 1);
    th = std::max(th, 1);
    const int32_t ox = (W - tw) / 2, oy = (H - th) / 2;
    // Source pixels per thumbnail pixel, with 10 fractional bits: 300 / 148 becomes 2075, about
    // 2.03.
    const int64_t sx = (int64_t(w) << 10) / tw, sy = (int64_t(h) << 10) / th;
    for (int32_t ty = 0; ty < th; ++ty)
        for (int32_t tx = 0; tx < tw; ++tx) {
            uint32_t sum = 0;
            for (int32_t j = 0; j < 4; ++j) {
                // Each thumbnail pixel averages 4 x 4 samples spread over its source area. The
                // clamp keeps the sample positions inside the channel.
                const int32_t y = std::clamp<int64_t>((sy / 4 * j + sy * ty) >> 10, 0, h - 1);
                for (int32_t i = 0; i < 4; ++i) {
                    const int32_t x = std::clamp<int64_t>((sx / 4 * i + sx * tx) >> 10, 0, w - 1);
                    sum += ch.getColor(x, y);
                }
            }
            // Sixteen samples add up to at most 4080, so the shift by 4 gives their mean. It is
            // inverted because high channel values mean ink: 255 is drawn black.
            const uint8_t v = uint8_t(255 - (sum >> 4));
            sBGRA* p = thumb.pixelAt(ox + tx, oy + ty);
            p->B = p->G = p->R = v;
            p->A = 255;
        }
}

// With a line width of 8, 45 degrees, density 10 and blur 10, the pattern's name is followed by
// "8px 45° 10, 10%". Only the line width can show decimals.
std::string autoToneName(int32_t pattern, float lineWidth, float degree, float density, float blur) {
    char buf[160];
    std::snprintf(buf, sizeof buf, "%s %1.4gpx %d%s %d, %d%%", tonePatTypeName(pattern), double(lineWidth),
                  int32_t(Trunc(degree)), "°", int32_t(Trunc(density)), int32_t(Trunc(blur)));
    return buf;
}

TFormToneEditor::TFormToneEditor(const TToneEditorSource& Source, QWidget* owner)
    : TFormPresetEditor(owner), FSource(Source), FToneMngr(Source.ToneMngr) {
    setWindowTitle(u8("トーンエディタ"));
    resize(608, 452);

    auto numEdit = [](QWidget* parent, TNumMngr& num, const char* format, int x, int y, int w) {
        return static_cast<TCustomNumEdit*>(makeNumEdit(parent, num, format, x, y, w, 20));
    };

    // These ranges hold until an item is loaded. Scale, left and top then get limits that depend
    // on the pattern, in ListViewChange and ValueChange.
    initNumModel(NumLineWidth, 8, 4, 128);
    initNumModel(NumDegree, 0, 0, 90);
    initNumModel(NumDensity, 10, 1, 99);
    initNumModel(NumBlur, 10, 0, 40);
    initNumModel(NumScale, 100, 1, 200);
    initNumModel(NumLeft, 0, 0, 99);
    initNumModel(NumTop, 0, 0, 99);

    GrpGeneral = new QGroupBox(u8("一般"), this);
    GrpGeneral->setGeometry(240, 8, 352, 100);
    QLabel* l = addLabel(GrpGeneral, "名前(&N)", 8, 22, 62);
    EdtName = new QLineEdit(GrpGeneral);
    EdtName->setGeometry(72, 20, 272, 20);
    EdtName->setMaxLength(100);
    l->setBuddy(EdtName);
    l = addLabel(GrpGeneral, "拡大(&S)", 8, 48, 48);
    EdtScale = numEdit(GrpGeneral, NumScale, "%1.0f", 56, 46, 44);
    l->setBuddy(EdtScale);
    addLabel(GrpGeneral, "%", 102, 48, 16);
    l = addLabel(GrpGeneral, "左(&L)", 124, 48, 36);
    EdtLeft = numEdit(GrpGeneral, NumLeft, "%1.0f", 160, 46, 40);
    l->setBuddy(EdtLeft);
    addLabel(GrpGeneral, "px", 202, 48, 18);
    l = addLabel(GrpGeneral, "上(&T)", 228, 48, 36);
    EdtTop = numEdit(GrpGeneral, NumTop, "%1.0f", 264, 46, 40);
    l->setBuddy(EdtTop);
    addLabel(GrpGeneral, "px", 306, 48, 18);
    ChkInvert = new QCheckBox(u8("色調反転(&I)"), GrpGeneral);
    ChkInvert->setGeometry(8, 74, 200, 18);

    GrpPattern = new QGroupBox(u8("パターン"), this);
    GrpPattern->setGeometry(240, 112, 352, 160);
    StaticType = addLabel(GrpPattern, "種類(&Y)", 8, 22, 62);
    CmbType = new QComboBox(GrpPattern);
    CmbType->setGeometry(72, 20, 128, 22);
    CmbType->setMaxVisibleItems(10);
    for (const char* s : kPatternItems) CmbType->addItem(u8(s));
    StaticType->setBuddy(CmbType);
    ChkAutoName = new QCheckBox(u8("名前の自動生成(&U)"), GrpPattern);
    ChkAutoName->setGeometry(208, 22, 140, 18);
    // The rows hold addresses of the member pointers, so the loop below both creates the widgets
    // and stores them in the form.
    struct Row {
        QLabel** caption;
        const char* text;
        TCustomNumEdit** edit;
        TNumMngr* num;
        const char* format;
        QLabel** unit;
        const char* unitText;
        TGraphicTrackbar** trk;
    };
    const Row rows[] = {
        {&StaticLineWidth, "線間隔(&W)", &EdtLineWidth, &NumLineWidth, "%1.4g", &UnitLineWidth, "px",
         &FTrkLineWidth},
        {&StaticDegree, "角度(&G)", &EdtDegree, &NumDegree, "%1.0f", &UnitDegree, "°", &FTrkDegree},
        {&StaticDensity, "濃度(&D)", &EdtDensity, &NumDensity, "%1.0f", &UnitDensity, "%", &FTrkDensity},
        {&StaticBlur, "ぼかし(&B)", &EdtBlur, &NumBlur, "%1.0f", &UnitBlur, "%", &FTrkBlur},
    };
    int y = 50;
    for (const Row& r : rows) {
        *r.caption = addLabel(GrpPattern, r.text, 8, y + 2, 62);
        *r.edit = numEdit(GrpPattern, *r.num, r.format, 72, y, 56);
        (*r.caption)->setBuddy(*r.edit);
        *r.unit = addLabel(GrpPattern, r.unitText, 130, y + 2, 20);
        *r.trk = new TGraphicTrackbar(GrpPattern);
        (*r.trk)->setGeometry(160, y + 4, 152, 12);
        y += 26;
    }

    GrpBitmap = new QGroupBox(u8("ビットマップ"), this);
    GrpBitmap->setGeometry(240, 276, 352, 136);
    BoxShape = new TBrushImageBox(GrpBitmap);
    BoxShape->setGeometry(8, 20, 152, 108);
    BtnShapeLoad = new QPushButton(u8("読み込み(&I)..."), GrpBitmap);
    BtnShapeLoad->setGeometry(176, 20, 160, 24);
    BtnShapeCreate = new QPushButton(u8("画像から作成(&E)"), GrpBitmap);
    BtnShapeCreate->setGeometry(176, 50, 160, 24);
    BtnShapeRemove = new QPushButton(u8("取り込み解除(&R)"), GrpBitmap);
    BtnShapeRemove->setGeometry(176, 80, 160, 24);
    BtnShapeRemove->setEnabled(false);
    std::string docName;
    // The image source may be missing, so it is tested before it is called. This is decided once,
    // when the dialog is built; the click asks for the image again.
    BtnShapeCreate->setEnabled(FSource.ActiveImage && FSource.ActiveImage(docName) != nullptr);

    // A generated tone to start from until the list names the item.
    SToneAttr start;
    initToneAttr(start);
    start.dpi = 300;
    start.line = 55;
    start.percent = 10;
    start.band = 10;
    // Until an item is loaded the period is 300 / 55, about 5.45 pixels. Without a collection
    // FToneObj stays empty, which ValueChange and ButtonOKClick both check for.
    if (FToneMngr) FToneObj = FToneMngr->createTone(start, true, nullptr);
    FToneCh = std::make_unique<TChannel>();
    // The thumbnail is 4 pixels smaller than the box each way, here 148 x 104. The OR in the fill
    // makes the grey fully opaque.
    FWorkTC.Resize(BoxShape->width() - 4, BoxShape->height() - 4);
    FWorkTC.PixelFill(clGrayText32.all | 0xFF000000u);

    FToneList = new TToneListView(this);
    // The list and the preview take over the places of the base form's BoxListView and BoxPreview.
    FToneList->setListType(lvListS);
    FToneList->setSupportCommand({lvcSelect, lvcDrag, lvcDrop});
    FToneList->setGeometry(BoxListView->geometry());
    FToneList->Attach(FToneMngr);
    FToneList->show();
    FTonePreview = new TTonePreview(this);
    FTonePreview->setGeometry(BoxPreview->geometry());

    // Connected after the models have their first values, so that the setup above does not run
    // ValueChange. The sender is passed on as a plain address that ValueChange compares with the
    // members.
    for (TNumMngr* n : {&NumLineWidth, &NumDegree, &NumDensity, &NumBlur, &NumScale, &NumLeft, &NumTop})
        n->OnChange = [this](TNumMngr& m) { ValueChange(&m); };
    // The address passed is that of the TTrackbarBase part, and ValueChange compares it with
    // TGraphicTrackbar pointers. The two match only while that base lies at the start of the
    // object.
    for (TGraphicTrackbar* t : {FTrkLineWidth, FTrkDegree, FTrkDensity, FTrkBlur})
        t->OnChange = [this](TTrackbarBase& s) { ValueChange(&s); };
    // textEdited is sent for typing only, not for setText. With textChanged, writing the automatic
    // name would itself switch automatic naming off.
    connect(EdtName, &QLineEdit::textEdited, this, [this] { ValueChange(EdtName); });
    connect(CmbType, &QComboBox::currentIndexChanged, this, [this] { ValueChange(CmbType); });
    connect(ChkInvert, &QCheckBox::toggled, this, [this] { ValueChange(ChkInvert); });
    connect(ChkAutoName, &QCheckBox::toggled, this, [this] { ValueChange(ChkAutoName); });
    connect(BtnShapeLoad, &QPushButton::clicked, this, [this] { BtnShapeLoadClick(); });
    connect(BtnShapeCreate, &QPushButton::clicked, this, [this] { BtnShapeCreateClick(); });
    connect(BtnShapeRemove, &QPushButton::clicked, this, [this] { BtnShapeRemoveClick(); });

    CmbType->setCurrentIndex(0);
    syncSliders();
    // Set last, because ListViewChange uses nearly all the controls created above.
    FToneList->OnChange = [this](TQsListView&) { ListViewChange(); };
    FToneList->SelectItem(FToneList->SelectIndex(), true);
    // A list whose selection did not move has not told its change yet.
    ListViewChange();
    UpdatePathLabel();
}

TFormToneEditor::~TFormToneEditor() {
    // Comes first: ListViewChange, ValueChange and ButtonOKClick return at once when it is set,
    // whatever the steps below set off.
    FDestroying = true;
    for (TNumMngr* n : {&NumLineWidth, &NumDegree, &NumDensity, &NumBlur, &NumScale, &NumLeft, &NumTop})
        n->OnChange = nullptr;
    for (TGraphicTrackbar* t : {FTrkLineWidth, FTrkDegree, FTrkDensity, FTrkBlur}) t->OnChange = nullptr;
    // The edits, the picture box and the preview are child widgets that the base class deletes
    // after this form's members are gone. They must let go of the number models, FWorkTC and
    // FToneObj before that.
    for (TCustomNumEdit* e : {EdtScale, EdtLeft, EdtTop, EdtLineWidth, EdtDegree, EdtDensity, EdtBlur})
        e->setAssociate(nullptr);
    BoxShape->setPicture(nullptr);
    FTonePreview->SetTone(nullptr);
    if (FToneList) {
        FToneList->OnChange = nullptr;
        FToneList->Detach();
    }
    // The editor built its tones on the collection's generator; the working
    // copy the tools paint with is built again so that it reads its own tone.
    if (FToneMngr && FToneMngr->hasCurPat()) FToneMngr->makeModifiedTone();
}

void TFormToneEditor::resizeEvent(QResizeEvent* e) {
    TFormPresetEditor::resizeEvent(e);
    placeButtonsBottomRight();
}

void TFormToneEditor::GetSetPath(std::string& Path) {
    Path = FToneMngr ? FToneMngr->LastPath() : std::string();
}

void TFormToneEditor::UpdatePathLabel() {
    std::string path;
    GetSetPath(path);
    LblPath->setPath(QString::fromStdString(path));
    LblPath->setModified(FToneMngr && FToneMngr->Modified());
}

void TFormToneEditor::DoBeforeShow() {
    applySavedListType(FToneList, appProfile().EdtToneListType);
}

void TFormToneEditor::DoAfterShow() {
    if (FToneList) appProfile().EdtToneListType = FToneList->ListType();
}

// Settings of the generator make sense only for a generated tone, and removing the bitmap only for
// a pattern. Name, scale, offset and inversion stay usable for both kinds.
void TFormToneEditor::UpdateToneControls() {
    const bool gen = FIsPat8Tone;
    for (QWidget* w : std::initializer_list<QWidget*>{
             StaticType, CmbType, StaticLineWidth, EdtLineWidth, UnitLineWidth, FTrkLineWidth, StaticDegree,
             EdtDegree, UnitDegree, FTrkDegree, StaticDensity, EdtDensity, UnitDensity, FTrkDensity,
             StaticBlur, EdtBlur, UnitBlur, FTrkBlur, ChkAutoName})
        w->setEnabled(gen);
    BtnShapeRemove->setEnabled(!gen);
}

// Copies the number models' positions to the sliders. ValueChange calls it with FValueUpdate still
// set, so a slider reporting its move starts no second rebuild.
void TFormToneEditor::syncSliders() {
    FTrkLineWidth->SetPosition(NumLineWidth.Position());
    FTrkDegree->SetPosition(NumDegree.Position());
    FTrkDensity->SetPosition(NumDensity.Position());
    FTrkBlur->SetPosition(NumBlur.Position());
}

void TFormToneEditor::showThumbnail() {
    BoxShape->setPicture(FIsPat8Tone ? nullptr : &FWorkTC);
}

// Loads the selected item in three steps: fill the controls with FValueUpdate set, run ValueChange
// once to build the working object, then switch OK off again.
void TFormToneEditor::ListViewChange() {
    if (FDestroying || !FToneList) return;
    CPat8* item = FToneList->GetItemRef(FToneList->SelectIndex());
    FTonePreview->SetTone(item);
    // With nothing selected the controls keep their contents, but there is no item for OK to
    // replace.
    if (!item) {
        ButtonOK->setEnabled(false);
        return;
    }
    FIsPat8Tone = item->objType == potTone;
    UpdateToneControls();
    // Without the flag each control set below would rebuild the tone from a mixture of old and new
    // settings.
    FValueUpdate = true;
    if (FIsPat8Tone) {
        const SToneAttr& t = static_cast<const CPat8Tone*>(item)->toneAttr;
        // A pattern number outside the list shows the nearest entry instead of an empty box.
        CmbType->setCurrentIndex(std::clamp(t.pattern, 0, kPatternCount - 1));
        // The line width in pixels is dpi divided by lines per inch: 320 / 40 shows 8. A line
        // count of 0 falls back to the default width instead of dividing by zero.
        NumLineWidth.setValue(t.line != 0 ? t.dpi / t.line : NumLineWidth.ValueDefault());
        NumDensity.setValue(t.percent);
        NumDegree.setValue(t.degree);
        NumBlur.setValue(float(t.band));
        EdtName->setText(QString::fromStdString(t.name));
        ChkAutoName->setChecked(t.genName);
    } else {
        FWorkTC.PixelFill(clGrayText32.all | 0xFF000000u);
        // The item's own picture: the collection's working copy is already
        // scaled by the zoom, which the editor applies again.
        FToneCh = std::make_unique<TChannel>(item->memCH);
        drawPatternThumbnail(FWorkTC, *FToneCh);
        EdtName->setText(QString::fromStdString(item->Fname));
        // The generator controls are disabled for a bitmap, but they are reset so that removing
        // the bitmap starts from default settings and not from those of an earlier tone.
        CmbType->setCurrentIndex(0);
        for (TNumMngr* n : {&NumLineWidth, &NumDensity, &NumDegree, &NumBlur}) n->Reset();
        ChkAutoName->setChecked(false);
    }
    ChkInvert->setChecked(item->Fnega);
    const sRange range = item->getAllowedZoomRange();
    NumScale.SetValues(float(item->zoom), float(range.min), float(range.max));
    const sSize size = item->getOfsSize();
    NumLeft.SetValues(float(item->ofs.x), 0, float(size.x));
    NumTop.SetValues(float(item->ofs.y), 0, float(size.y));
    // Has to be cleared before the call below, which would otherwise return at once.
    FValueUpdate = false;
    // One pass over the settings as they now stand makes the working pattern.
    ValueChange(nullptr);
    showThumbnail();
    // ValueChange has just enabled OK, but loading an item is not an edit.
    ButtonOK->setEnabled(false);
}

// Rebuilds FToneObj from all the controls, whichever of them changed. Sender matters only for a
// moved slider, whose position goes into its number first, and for a typed name; nullptr matches
// neither.
void TFormToneEditor::ValueChange(const void* Sender) {
    if (FValueUpdate || FDestroying) return;
    FValueUpdate = true;
    struct Pair {
        TNumMngr* num;
        TGraphicTrackbar* trk;
    };
    for (const Pair& p : {Pair{&NumLineWidth, FTrkLineWidth}, Pair{&NumDegree, FTrkDegree},
                          Pair{&NumDensity, FTrkDensity}, Pair{&NumBlur, FTrkBlur}})
        if (Sender == p.trk) p.num->setPosition(p.trk->GetPosition());
    // Typing a name ends the automatic name.
    if (Sender == EdtName) ChkAutoName->setChecked(false);
    // The name is composed after the slider has updated its number, so it shows the new value.
    if (ChkAutoName->isChecked())
        EdtName->setText(
            QString::fromStdString(autoToneName(CmbType->currentIndex(), NumLineWidth.Value(),
                                                NumDegree.Value(), NumDensity.Value(), NumBlur.Value())));
    const std::string name = EdtName->text().toStdString();
    if (FIsPat8Tone) {
        // Line fixed at 40 per inch and dpi 40 times the width: the period
        // is the line width in pixels.
        SToneAttr a;
        a.pattern = CmbType->currentIndex();
        a.dpi = NumLineWidth.Value() * 40;
        a.line = 40;
        a.percent = NumDensity.Value();
        a.degree = NumDegree.Value();
        // Rounds to the nearest whole number: 10.4 gives 10 and 10.5 gives 11.
        a.band = int32_t(Trunc(NumBlur.Value() + 0.5f));
        a.genName = ChkAutoName->isChecked();
        a.name = name;
        // If no tone comes back, the previous FToneObj stays and takes the placement below.
        if (FToneMngr)
            if (auto t = FToneMngr->createTone(a, true, nullptr)) FToneObj = std::move(t);
    } else {
        // The pattern is made again from the channel kept in FToneCh, so repeated edits do not
        // build on an already scaled result.
        std::unique_ptr<CPat8> p = FToneMngr && FToneCh && FToneCh->isEnable()
                                       ? FToneMngr->createPattern(*FToneCh, 100, nullptr)
                                       : nullptr;
        // The previous FToneObj and the state of OK are left alone. The flag must be cleared on
        // this way out too, or later edits would be ignored.
        if (!p) {
            syncSliders();
            FValueUpdate = false;
            return;
        }
        p->setName(name);
        FToneObj = std::move(p);
    }
    if (FToneObj) {
        const sRange range = FToneObj->getAllowedZoomRange();
        // Only a new range touches the scale, so that its edit is not
        // rewritten under the user's typing.
        if (float(range.min) != NumScale.ValueMin() || float(range.max) != NumScale.ValueMax())
            NumScale.SetValues(NumScale.Value(), float(range.min), float(range.max));
        const sSize size = FToneObj->getOfsSize();
        // The offset limits belong to the new pattern and are set before the offsets are read
        // below.
        NumLeft.setValueMax(float(size.x));
        NumTop.setValueMax(float(size.y));
        FToneObj->Fnega = ChkInvert->isChecked();
        FToneObj->ofs = {int32_t(Trunc(NumLeft.Value() + 0.5f)), int32_t(Trunc(NumTop.Value() + 0.5f))};
        FToneObj->setZoom(int32_t(Trunc(NumScale.Value() + 0.5f)));
        // Shown only now, since a newly made object takes its inversion, offset and zoom from the
        // lines above.
        FTonePreview->SetTone(FToneObj.get());
    }
    syncSliders();
    ButtonOK->setEnabled(true);
    FValueUpdate = false;
}

// Makes the image the working pattern and switches the editor to bitmap mode. The result points to
// the object FToneObj owns, so it is valid only until the next rebuild. On failure it is nullptr,
// and the tone, the controls and the mode stay as they were.
const CPat8* TFormToneEditor::SetPatternImage(const TMTC* Image, const std::string& Name) {
    if (!Image || !Image->isEnable() || !FToneMngr) return nullptr;
    // The earlier state is restored at the end rather than cleared, so a caller that has already
    // set the flag keeps it.
    const bool was = FValueUpdate;
    FValueUpdate = true;
    auto ch = std::make_unique<TChannel>(Image->m_dwWidth, Image->m_dwHeight);
    std::unique_ptr<CPat8> p;
    if (ch->isEnable() && Image->tcToChannelLuminanceAll(*ch)) {
        // Dark pixels are ink.
        for (int32_t y = 0; y < ch->m_dwHeight; ++y) {
            uint8_t* row = ch->seek(0, y);
            // A black pixel, luminance 0, becomes 255, full ink; drawPatternThumbnail inverts
            // again and shows it black.
            for (int32_t x = 0; x < ch->m_dwWidth; ++x) row[x] = uint8_t(255 - row[x]);
        }
        p = FToneMngr->createPattern(*ch, 100, nullptr);
    }
    // Taken before p is moved into FToneObj, which leaves p empty.
    const CPat8* made = p.get();
    if (p) {
        p->setName(Name);
        FToneObj = std::move(p);
        EdtName->setText(QString::fromStdString(Name));
        // Kept because ValueChange builds the pattern from this channel again on each later edit.
        FToneCh = std::move(ch);
        FWorkTC.PixelFill(clGrayText32.all | 0xFF000000u);
        drawPatternThumbnail(FWorkTC, *FToneCh);
        FTonePreview->SetTone(FToneObj.get());
        // The placement shown is the new pattern's, so that the next edit
        // starts from what the preview shows.
        const sRange range = FToneObj->getAllowedZoomRange();
        NumScale.SetValues(float(FToneObj->zoom), float(range.min), float(range.max));
        const sSize size = FToneObj->getOfsSize();
        NumLeft.SetValues(float(FToneObj->ofs.x), 0, float(size.x));
        NumTop.SetValues(float(FToneObj->ofs.y), 0, float(size.y));
        // The inversion box keeps its state and is applied to the new pattern, unlike scale and
        // offset, which are taken from it.
        FToneObj->Fnega = ChkInvert->isChecked();
        FIsPat8Tone = false;
        UpdateToneControls();
        ButtonOK->setEnabled(true);
        showThumbnail();
    }
    FValueUpdate = was;
    return made;
}

// Cancelling the file choice ends quietly. An unreadable file and an image that gives no pattern
// lead to the same warning. The tone is named after the file without folder and extension:
// "dots.png" gives "dots".
void TFormToneEditor::BtnShapeLoadClick() {
    std::string path;
    if (!askBrushImagePath(path, this)) return;
    std::unique_ptr<TMTC> image = loadImageByExt(path);
    if (!image || !image->isEnable() ||
        !SetPatternImage(image.get(), std::filesystem::path(path).stem().string()))
        showWarning(imageOpenFailedText(path));
}

void TFormToneEditor::BtnShapeCreateClick() {
    std::string name;
    // Asked again on each click, because the pointer found when the dialog was built was not kept.
    const TMTC* image = FSource.ActiveImage ? FSource.ActiveImage(name) : nullptr;
    if (image) SetPatternImage(image, std::filesystem::path(name).stem().string());
}

// Goes back to a generated tone with an automatic name. Checking the box runs ValueChange through
// its toggled signal; if it is checked already no signal comes, so ValueChange is called directly.
void TFormToneEditor::BtnShapeRemoveClick() {
    if (FIsPat8Tone) return;
    // Switched first, because the thumbnail, the controls and ValueChange all go by this flag.
    FIsPat8Tone = true;
    FWorkTC.PixelFill(clGrayText32.all | 0xFF000000u);
    showThumbnail();
    UpdateToneControls();
    // The tone is made again from the generator settings.
    if (!ChkAutoName->isChecked())
        ChkAutoName->setChecked(true);
    else
        ValueChange(ChkAutoName);
}

// Puts the working object into the list in place of the selected item. Without a list or a working
// object nothing happens, and the base class is not told either.
void TFormToneEditor::ButtonOKClick() {
    if (FDestroying || !FToneList || !FToneObj) return;
    TFormPresetEditor::ButtonOKClick();
    // The selected item is replaced in its place by a copy with a new id,
    // whatever the number of items: a lone tone cannot be deleted first.
    if (!FToneList->SetSelectItem(*FToneObj)) {
        showWarning(kOperationFailedText);
        // The edit has not been stored, so OK stays available for another try.
        ButtonOK->setEnabled(true);
        return;
    }
    FToneList->UpdateDisplayPosition(true);
    // The list now holds what the controls show; the next edit enables OK again through
    // ValueChange or SetPatternImage.
    ButtonOK->setEnabled(false);
    UpdatePathLabel();
}

// ---- the dialog functions ----

bool editToneDialog() {
    if (!toneEditorSource()) return false;
    // The source is asked anew each time the editor opens, so it works on the collection that is
    // current then. Without a collection the editor is not shown.
    const TToneEditorSource source = toneEditorSource()();
    if (!source.ToneMngr) return false;
    TFormToneEditor editor(source);
    return editor.ShowModal() == mrOK;
}

// A new tone starts as a copy of the selected one, added after the last item. The editor's answer
// is ignored: the copy stays in the list even if the editor is cancelled, and the result is still
// true.
bool newToneDialog(TToneListView& List) {
    if (!List.DuplicateItem(List.ItemCount(), List.SelectIndex(), true)) return false;
    editToneDialog();
    return true;
}

// Puts the tone editor in front of the hooks already installed; other preset kinds are passed on
// to those, or give false if there are none. The earlier hooks are returned so that the caller can
// put them back.
TPresetViewHooks installToneEditorHooks() {
    TPresetViewHooks& hooks = presetViewHooks();
    TPresetViewHooks previous = hooks;
    // Copies, since the lambdas below outlive this function and the originals are about to be
    // overwritten.
    auto prevNew = previous.newItem;
    auto prevEdit = previous.editItem;
    hooks.newItem = [prevNew](TQsListView& view, TPresetKind kind, bool select) -> bool {
        if (kind == pkTone) {
            // A view that is not a TToneListView gives nullptr, and the hook then answers false
            // without opening the editor.
            auto* v = dynamic_cast<TToneListView*>(&view);
            return v && newToneDialog(*v);
        }
        return prevNew ? prevNew(view, kind, select) : false;
    };
    hooks.editItem = [prevEdit](TQsListView& view, TPresetKind kind, int32_t index) -> bool {
        if (kind == pkTone) {
            // The editor opens on the list's current item.
            if (view.SelectIndex() != index) view.SelectItem(index, true);
            return editToneDialog();
        }
        return prevEdit ? prevEdit(view, kind, index) : false;
    };
    return previous;
}
