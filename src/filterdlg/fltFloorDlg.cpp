/*
 * Turns the settings of the floor filter's dialog into the record the filter runs on. A control
 * event reaches ValueChange with its sender, ParamChange reacts to that sender, and UpdateParam
 * converts the control values into record units. Pressing OK stores the plain control values in
 * floorMemory(), from which getLastFloorParams rebuilds a record without a dialog, so its formulas
 * must stay in step with UpdateParam. Texture pixels live in images owned by the form, so
 * executeFloorDialog copies them out before the form is destroyed.
 */
#include "filterdlg/fltFloorDlg.h"

#include <QCheckBox>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>

#include <algorithm>
#include <cstring>
#include <new>

#include "controls/ColorCells.h"
#include "controls/GraphicTrackbar.h"
#include "controls/NumEdit.h"
#include "document/FlowImage.h"
#include "document/Paper.h"
#include "filterdlg/PrevCtrl.h"
#include "filters/FilterUtil4.h"
#include "image/scaleImage.h"
#include "image/vorsaWrap.h"
#include "image/vtc.h"
#include "platform/UiServices.h"
#include "platform/qt/fileDialogs.h"
#include "settings/appPrf.h"

namespace {

constexpr double kDegree = 0.017453292519943295;
constexpr int32_t kPairH = 50;

QString u8s(const char* s) {
    return QString::fromUtf8(s);
}

// Both UpdateParam and done() round through here, so the whole numbers in the record and in the
// memory agree.
int32_t rounded(float v) {
    return int32_t(roundHalfAway(double(v)));
}

// Clamping comes before the narrowing cast, which alone would wrap: 70000 is stored as 65535 and
// not as 4464.
uint16_t sizeField(int32_t v) {
    return uint16_t(std::clamp(v, 0, 0xFFFF));
}

// The clicked signal comes from the user's action and not from setChecked, so code can set the box
// without triggering ValueChange.
QCheckBox* makeCheck(TFormFilter* form, QWidget* parent, const char* caption, int32_t x, int32_t y,
                     int32_t w) {
    auto* c = new QCheckBox(u8s(caption), parent);
    c->setGeometry(x, y, w, 20);
    c->setChecked(true);
    QObject::connect(c, &QCheckBox::clicked, form, [form, c] { form->ValueChange(c); });
    return c;
}

QPushButton* makeButton(TFormFilter* form, QWidget* parent, const char* caption, int32_t x, int32_t y) {
    auto* b = new QPushButton(u8s(caption), parent);
    b->setGeometry(x, y, 64, 22);
    QObject::connect(b, &QPushButton::clicked, form, [form, b] { form->ValueChange(b); });
    return b;
}

QRadioButton* makeRadio(TFormFilter* form, QWidget* parent, const char* caption, int32_t x, int32_t y) {
    auto* r = new QRadioButton(u8s(caption), parent);
    r->setGeometry(x, y, 80, 20);
    QObject::connect(r, &QRadioButton::clicked, form, [form, r] { form->ValueChange(r); });
    return r;
}

// Copies src into dst at src's size; false when dst cannot take it.
bool copyImage(TMTC& dst, const TMTC& src) {
    const sSize s = src.FPSZ();
    if (!dst.Resize(s.x, s.y)) return false;
    return dst.copyArea(0, 0, src);
}

// A 256 x 256 texture of rect of the flow image.
bool scaleInto(TMTC& dst, const TMTC& src, const sBox& rect) {
    // An empty rectangle is refused before dst is resized, so the earlier texture survives.
    if (rect.w <= 0 || rect.h <= 0) return false;
    if (!dst.Resize(kFloorTextureSide, kFloorTextureSide)) return false;
    // The whole rectangle is stretched to the square whatever its proportions, which is why the
    // source size is kept apart in the record.
    CScaleImageTMTC scaler(&src, &dst);
    return scaler.scale(rect, sBox{0, 0, kFloorTextureSide, kFloorTextureSide});
}

// The record is packed: its 16-bit size fields are written by value.
void setTextureSize(SFltFloorParam& p, int32_t i, int32_t w, int32_t h) {
    if (i == 0) {
        p.tex0w = sizeField(w);
        p.tex0h = sizeField(h);
    } else {
        p.tex1w = sizeField(w);
        p.tex1h = sizeField(h);
    }
}

// The right and bottom edges are exclusive: x0 10 and x1 110 give a width of 100. A reversed
// rectangle gives a negative size, which scaleInto refuses.
sBox boxOf(const sRect& r) {
    return sBox{r.x0, r.y0, r.x1 - r.x0, r.y1 - r.y0};
}

// Gives 0 when there is no draw window or it has no paper.
int32_t documentDpi(const CFlt4Core& core) {
    const TPaper* P = core.FDrawWindow ? core.FDrawWindow->paper() : nullptr;
    return P ? P->paperDPI() : 0;
}

} // namespace

// One object, made on the first call, is shared by all callers: what done() writes is what
// getLastFloorParams reads.
SFloorMemory& floorMemory() {
    static SFloorMemory m;
    return m;
}

TFormFloor4::TFormFloor4(QWidget* owner) : TFormFilterPreview(owner) {
    setWindowTitle(u8s("床"));
    setFixedSize(792, 372);
    ButtonOK->move(688, 8);
    ButtonCancel->move(688, 40);
    CheckBoxPreview->move(688, 72);

    ChkL = makeCheck(this, this, "現在のレイヤ画像を残す(&L)", 16, 246, 208);

    int32_t y = 8;
    // Each call moves the next pair down by kPairH, so the seven pairs on the form start at 8, 58
    // and so on to 308 and must fit the fixed height of 372.
    const auto pair = [&](SFltNumPair& p, const SPairLayout& s) {
        fltMakePair(this, p, s, 240, y);
        y += kPairH;
    };
    pair(X, {"&X", nullptr, -999, 999, 0, 1, "%1.0f", 0, true, false});
    X.Num.SetWraps(true, -50, 50);
    pair(Y, {"&Y", nullptr, -100, 100, 0, 1, "%1.0f", 0, true, false});
    pair(Z, {"&Z", nullptr, -999, 999, 0, 1, "%1.0f", 0, true, true});
    Z.Num.SetWraps(true, -50, 50);
    pair(H, {"角度(&H)", "°", -999, 999, 0, 1, "%1.0f", 0, true, false});
    H.Num.SetWraps(true, -180, 180);
    pair(P, {"傾斜(&I)", "°", -999, 999, 0, 1, "%1.0f", 0, true, false});
    P.Num.SetWraps(true, -90, 90);
    for (SFltNumPair* c : {&X, &Y, &H, &P}) {
        c->Num.UseCenter = true;
        c->Num.setValueCenter(0);
    }
    pair(S, {"投影距離(&S)", nullptr, 0, 400, 100, 1, "%1.0f", 0, true, false});
    S.Num.setValueDefault(200);
    pair(E, {"天井高(&E)", nullptr, 0, 400, 100, 1, "%1.0f", 0, true, false});

    auto* fog = new QGroupBox(u8s("フォグ"), this);
    fog->setGeometry(456, 8, 224, 198);
    // The two radio buttons exclude each other because they share the group box as parent; moving
    // one to another parent would break that.
    RadC = makeRadio(this, fog, "色(&C)", 8, 20);
    RadT = makeRadio(this, fog, "透明(&T)", 8, 44);
    RadC->setChecked(true);
    FCell = new TPickerColorCell(fog);
    FCell->setGeometry(96, 20, 40, 20);
    // The colour is set before OnChange is assigned, so this first change cannot reach ValueChange
    // while the form is still being built.
    FCell->SetSelectColor(color32ToPickerColor(color32(0xFF000000u)));
    FCell->OnChange = [this](TCustomColorCell& c) { ValueChange(&c); };
    fltMakePair(fog, D, {"距離(&D)", nullptr, 0, 100, 50, 1, "%1.0f", 0, true, false}, 8, 70);
    fltMakePair(fog, O, {"不透明度(&O)", "%", 0, 100, 100, 1, "%1.0f", 0, true, false}, 8, 120);
    ChkI = makeCheck(this, fog, "無限遠(&N)", 8, 170, 200);

    auto* tex = new QGroupBox(u8s("テクスチャ"), this);
    tex->setGeometry(456, 212, 224, 84);
    ChkR = makeCheck(this, tex, "天井(&R)", 8, 20, 80);
    Btn1 = makeButton(this, tex, "参照(&B)...", 88, 18);
    Btn2 = makeButton(this, tex, "解除(&M)", 156, 18);
    ChkF = makeCheck(this, tex, "床(&F)", 8, 52, 80);
    Btn3 = makeButton(this, tex, "参照(&W)...", 88, 50);
    Btn4 = makeButton(this, tex, "解除(&V)", 156, 50);
    // Both textures begin as the layer's picture, so there is nothing to reset until a file has
    // been loaded.
    Btn2->setEnabled(false);
    Btn4->setEnabled(false);

    // The same nine pairs are listed in the destructor and in ParamChange; a new pair has to be
    // added in all three places.
    for (SFltNumPair* p : {&X, &Y, &Z, &H, &P, &S, &E, &D, &O}) {
        fltWirePair(this, *p);
        p->trackFollows();
    }

    // The records are initialised first and given their image pointers afterwards. Those pointers
    // are borrowed from FCurTex and FPreTex, so neither record may be used after the form is gone.
    initFltFloor(FCurParam);
    initFltFloor(FPreParam);
    for (int i = 0; i < 2; ++i) {
        FCurTex[i] = std::make_unique<TMTC>(kFloorTextureSide, kFloorTextureSide);
        FPreTex[i] = std::make_unique<TMTC>(kFloorTextureSide, kFloorTextureSide);
        FCurParam.stex[i].tc = FCurTex[i].get();
        FPreParam.stex[i].tc = FPreTex[i].get();
    }
}

TFormFloor4::~TFormFloor4() {
    // The child controls are destroyed after this body, by the base class. Unhooking them here
    // keeps a late event from calling into a form whose own members no longer exist.
    for (SFltNumPair* p : {&X, &Y, &Z, &H, &P, &S, &E, &D, &O}) fltUnwirePair(*p);
    FCell->OnChange = nullptr;
}

int32_t TFormFloor4::paperDpi() const {
    return FltMngr ? documentDpi(*FltMngr) : 0;
}

bool TFormFloor4::setFloorTexture(int32_t i, const TMTC& src, const std::string& path, int32_t dpi,
                                  const sBox& rect) {
    // The index is 0 for the ceiling and 1 for the floor.
    if (i < 0 || i > 1 || !FCurTex[i]) return false;
    // Scaling comes first, so on failure the recorded path, dpi and size stay as they were.
    if (!scaleInto(*FCurTex[i], src, rect)) return false;
    SFltTexture& t = FCurParam.stex[i];
    t.tc = FCurTex[i].get();
    t.dpi = dpi;
    t.path = path;
    // The size noted is that of the source rectangle and not of the scaled texture: an 800 x 600
    // picture is stored as 256 x 256 pixels with 800 and 600 in the record.
    setTextureSize(FCurParam.sfloor, i, rect.w, rect.h);
    return true;
}

bool TFormFloor4::loadFloorTexture(int32_t i) {
    std::string path;
    // A caller that supplies AskFile replaces the open dialog; its false counts as a cancel, and
    // no warning is shown.
    if (AskFile) {
        if (!AskFile(path)) return false;
    } else {
        // This is a local copy, so a folder the dialog writes back does not change the profile
        // here.
        std::string folder = appProfile().loadPath;
        if (!ExecOpenFilterDialog(path, ofGeneralImagesR, {}, nullptr, &folder, this)) return false;
    }
    int32_t dpi = 0;
    std::unique_ptr<TMTC> image;
    try {
        image = loadImageByExt(path, &dpi);
    } catch (const std::bad_alloc&) {
        // Running out of memory is treated like an unreadable file and ends in the same warning.
        image.reset();
    }
    if (!image || !image->isEnable()) {
        showWarning("画像ファイルを開くことができませんでした\r    path = " + path);
        return false;
    }
    const sSize s = image->FPSZ();
    return setFloorTexture(i, *image, path, dpi, sBox{0, 0, s.x, s.y});
}

// The empty path marks a texture that came from no file. FRoofTex and FFloorTex are left to the
// caller, which clears them only after this succeeds.
bool TFormFloor4::resetFloorTexture(int32_t i) {
    if (!FltMngr || !FltMngr->FFlowImage || !FltMngr->FFlowImage->m_image) return false;
    const sBox r = boxOf(FltMngr->FMaskRect);
    if (r.w <= 0 || r.h <= 0) return false;
    return setFloorTexture(i, *FltMngr->FFlowImage->m_image, {}, paperDpi(), r);
}

void TFormFloor4::SetPrevParam(const void* record) {
    const auto& r = *static_cast<const SFltFloor*>(record);
    // Only the plain parameter part is copied as bytes. The texture entries hold a pointer and a
    // string, so they are taken over one by one below.
    std::memcpy(&FPreParam.sfloor, &r.sfloor, sizeof FPreParam.sfloor);
    for (int i = 0; i < 2; ++i) {
        // The pixels go into the form's own image, and the pointer is then set to it, so the
        // record passed in need not outlive this call. The comparison avoids copying an image onto
        // itself when FPreParam itself is passed in.
        if (r.stex[i].tc && r.stex[i].tc != FPreTex[i].get()) copyImage(*FPreTex[i], *r.stex[i].tc);
        FPreParam.stex[i].tc = FPreTex[i].get();
        FPreParam.stex[i].dpi = r.stex[i].dpi;
        FPreParam.stex[i].path = r.stex[i].path;
    }
}

void TFormFloor4::UpdateParam() {
    SFltFloorParam& p = FCurParam.sfloor;
    // The factor ties the eye's height to the ceiling: Y from -100 to 100 is shifted to 0 to 200
    // and scaled so that 100 lands exactly on skyheight. With E at 100, k is 0.5 and Y at 0 gives
    // 50, halfway up.
    const float k = float(double(rounded(E.Num.Value())) / 200);
    // X and Z are centred on 0 in the dialog but on 50 in the record.
    p.x = rounded(X.Num.Value()) + 50;
    p.y = float(float(rounded(Y.Num.Value()) + 100) * k);
    p.z = rounded(Z.Num.Value()) + 50;
    // The boxes hold degrees and the record radians, so 90 becomes about 1.5708.
    p.head = float(double(H.Num.Value()) * kDegree);
    p.pitch = float(double(P.Num.Value()) * kDegree);
    p.bank = 0;
    p.eye2scr = rounded(S.Num.Value());
    p.skyheight = rounded(E.Num.Value());
    p.useOrgPic = ChkL->isChecked();
    p.clear = RadT->isChecked();
    p.farcol = pickerColorToColor32(FCell->GetSelectColor(), 255);
    // The pair's range of 0 to 100 fits the byte.
    p.maxfar = uint8_t(rounded(D.Num.Value()));
    p.alpha = rounded(O.Num.Value());
    p.drawfar = ChkI->isChecked();
    // Bit 0 stands for the ceiling and bit 1 for the floor in both flag fields. With both planes
    // on and a file loaded for the floor only, texEnbFlag is 3 and texTypeFlag is 2.
    p.texEnbFlag = uint8_t((ChkR->isChecked() ? 1 : 0) | (ChkF->isChecked() ? 2 : 0));
    p.texTypeFlag = uint8_t((FRoofTex ? 1 : 0) | (FFloorTex ? 2 : 0));
    p.version = 3;
}

// The textures start from the layer; no control takes a remembered value,
// and the canvas preview starts off.
void TFormFloor4::UpdateControls() {
    if (FltMngr && FltMngr->FFlowImage && FltMngr->FFlowImage->m_image) {
        const sBox r = boxOf(FltMngr->FMaskRect);
        for (int32_t i = 0; i < 2; ++i) setFloorTexture(i, *FltMngr->FFlowImage->m_image, {}, paperDpi(), r);
    }
    PrePreview = floorMemory().preview;
    CheckBoxPreview->setChecked(false);
}

void TFormFloor4::enablePlanes() {
    Btn1->setEnabled(ChkR->isChecked());
    // A reset is offered only for a plane that is on and shows a file's image, so this has to run
    // after each change to the boxes or to the two flags.
    Btn2->setEnabled(ChkR->isChecked() && FRoofTex);
    Btn3->setEnabled(ChkF->isChecked());
    Btn4->setEnabled(ChkF->isChecked() && FFloorTex);
    // One plane stays on: the other's box is locked while one is off.
    ChkF->setEnabled(ChkR->isChecked());
    ChkR->setEnabled(ChkF->isChecked());
}

// Returns non-zero when the sender changed something the record depends on, and 0 for an unknown
// sender or a texture that was not replaced.
int32_t TFormFloor4::ParamChange(const void* sender) {
    // The number pairs are asked first, and the first non-zero answer is passed on unchanged.
    for (SFltNumPair* p : {&X, &Y, &Z, &H, &P, &S, &E, &D, &O})
        if (int32_t a = p->follow(sender)) return a;
    if (sender == RadC || sender == RadT) {
        // The fog colour can be edited only while the colour mode is chosen.
        FCell->setEnabled(RadC->isChecked());
        return 1;
    }
    if (sender == FCell || sender == ChkI || sender == ChkL) return 1;
    if (sender == ChkR || sender == ChkF) {
        enablePlanes();
        return 1;
    }
    if (sender == Btn1 || sender == Btn3) {
        const int32_t i = sender == Btn1 ? 0 : 1;
        // The flag is set only after the load succeeds. A cancelled pick therefore leaves the old
        // texture, its type bit and the buttons as they were.
        if (!loadFloorTexture(i)) return 0;
        (i == 0 ? FRoofTex : FFloorTex) = true;
        enablePlanes();
        return 1;
    }
    if (sender == Btn2 || sender == Btn4) {
        const int32_t i = sender == Btn2 ? 0 : 1;
        if (!resetFloorTexture(i)) return 0;
        (i == 0 ? FRoofTex : FFloorTex) = false;
        enablePlanes();
        return 1;
    }
    return 0;
}

void TFormFloor4::done(int r) {
    // Any other result leaves the memory of the last accepted dialog untouched.
    if (r == mrOK) {
        SFloorMemory& m = floorMemory();
        m.x = rounded(X.Num.Value());
        m.y = rounded(Y.Num.Value());
        m.z = rounded(Z.Num.Value());
        m.heading = rounded(H.Num.Value());
        m.pitch = rounded(P.Num.Value());
        m.eye2scr = rounded(S.Num.Value());
        m.skyheight = rounded(E.Num.Value());
        m.transparent = RadT->isChecked();
        m.fogColour = pickerColorToColor32(FCell->GetSelectColor(), 255).all;
        m.fogOpacity = rounded(O.Num.Value());
        m.fogDistance = rounded(D.Num.Value());
        m.drawFar = ChkI->isChecked();
        m.keepLayer = ChkL->isChecked();
        // The form's images die with it, so the memory gets its own copy. A failed copy yields
        // nullptr, which the callers below turn into a return to the layer's picture.
        const auto keep = [](const TMTC& src) -> std::shared_ptr<const TMTC> {
            try {
                auto t = std::make_shared<TMTC>(src);
                return t->isEnable() ? t : nullptr;
            } catch (const std::bad_alloc&) {
                return nullptr;
            }
        };
        const SFltFloorParam& p = FCurParam.sfloor;
        m.ceilingOn = ChkR->isChecked();
        m.ceilingImage = FRoofTex;
        // Without a file image the older texture and size stay in the memory, but
        // getLastFloorParams ignores them because ceilingImage is false.
        if (FRoofTex) {
            m.ceilingTex = keep(*FCurTex[0]);
            m.ceilingW = p.tex0w, m.ceilingH = p.tex0h;
            // Without its pixels the repeat falls back to the layer.
            if (!m.ceilingTex) m.ceilingImage = false;
        }
        m.floorOn = ChkF->isChecked();
        m.floorImage = FFloorTex;
        if (FFloorTex) {
            m.floorTex = keep(*FCurTex[1]);
            m.floorW = p.tex1w, m.floorH = p.tex1h;
            if (!m.floorTex) m.floorImage = false;
        }
        m.preview = CheckBoxPreview->isChecked();
    }
    TFormFilterPreview::done(r);
}

bool getLastFloorParams(SFltFloor& record, TMTC& tex0, TMTC& tex1, const CFlt4Core& core) {
    const SFloorMemory& m = floorMemory();
    SFltFloorParam& p = record.sfloor;
    // The lambda below only adds bits to the two flag fields, so they must start at zero.
    std::memset(&p, 0, sizeof p);
    // The same shift and scale as in UpdateParam: remembered y 0 and skyheight 100 give 50.
    const float k = float(double(m.skyheight) / 200);
    p.x = m.x + 50;
    p.y = float(float(m.y + 100) * k);
    p.z = m.z + 50;
    p.head = float(m.heading * kDegree);
    p.pitch = float(m.pitch * kDegree);
    p.bank = 0;
    p.eye2scr = m.eye2scr;
    p.skyheight = m.skyheight;
    p.alpha = m.fogOpacity;
    p.farcol.all = m.fogColour;
    p.useOrgPic = m.keepLayer;
    p.clear = m.transparent;
    p.drawfar = m.drawFar;
    p.maxfar = uint8_t(std::clamp(m.fogDistance, 0, 255));
    p.version = 3;
    TMTC* tex[2] = {&tex0, &tex1};
    for (int i = 0; i < 2; ++i) {
        // The memory keeps neither dpi nor path, so both entries get the document's dpi and an
        // empty path.
        record.stex[i].dpi = documentDpi(core);
        record.stex[i].path.clear();
        record.stex[i].tc = tex[i];
    }
    const TMTC* flow = core.FFlowImage ? core.FFlowImage->m_image : nullptr;
    const sBox r = boxOf(core.FMaskRect);
    // A switched-off plane gets no bit and no pixels. Otherwise the kept file image is tried
    // first, and the type bit is set only if its copy succeeds; failing that, the layer's current
    // rectangle is scaled in with that rectangle's size.
    const auto plane = [&](int32_t i, bool on, bool image, const std::shared_ptr<const TMTC>& kept, int32_t w,
                           int32_t h) {
        if (!on) return;
        p.texEnbFlag |= uint8_t(1 << i);
        if (image && kept && copyImage(*tex[i], *kept)) {
            p.texTypeFlag |= uint8_t(1 << i);
            setTextureSize(p, i, w, h);
        } else if (flow && scaleInto(*tex[i], *flow, r)) {
            setTextureSize(p, i, r.w, r.h);
        }
    };
    plane(0, m.ceilingOn, m.ceilingImage, m.ceilingTex, m.ceilingW, m.ceilingH);
    plane(1, m.floorOn, m.floorImage, m.floorTex, m.floorW, m.floorH);
    return true;
}

bool executeFloorDialog(SFltFloor& record, TMTC& tex0, TMTC& tex1, CFlt4Core& core, QWidget* owner,
                        const TFltShowModal& showModal, const std::function<bool(std::string&)>& askFile) {
    TFormFloor4 form(owner);
    // The form lives on the stack, so Qt must not delete it when it closes.
    form.setAttribute(Qt::WA_DeleteOnClose, false);
    form.AskFile = askFile;
    if (!form.Attach(&core)) return false;
    const int32_t result =
        showModal ? showModal(form) : (form.exec() == QDialog::Accepted ? mrOK : mrCancelResult);
    // Runs after OK and after cancel alike, before the result is looked at.
    core.Revert();
    if (result != mrOK) return false;
    std::memcpy(&record.sfloor, &form.FCurParam.sfloor, sizeof record.sfloor);
    TMTC* tex[2] = {&tex0, &tex1};
    for (int i = 0; i < 2; ++i) {
        // A failed copy returns false after sfloor has already been overwritten, so a caller must
        // not use the record unless the result is true.
        if (!copyImage(*tex[i], *form.FCurTex[i])) return false;
        record.stex[i].tc = tex[i];
        record.stex[i].dpi = form.FCurParam.stex[i].dpi;
        record.stex[i].path = form.FCurParam.stex[i].path;
    }
    return true;
}
