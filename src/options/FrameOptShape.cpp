/*
 * Lays out and loads three check boxes that a fill frame and a selection frame share.
 * shapeOptLayout turns a sub kind into a layout, initView applies it and then loads the boxes from
 * the fill or the selection settings as FSelect says, and getOptHeight measures what is left
 * showing. The derived frames add an opacity row or a button above the boxes and pass the base
 * class the height at which the boxes start.
 */
#include "options/FrameOptShape.h"

#include <QCheckBox>
#include <QKeyEvent>
#include <QPushButton>
#include <algorithm>

#include "controls/GraphicTrackbar.h"
#include "controls/NumMngr.h"
#include "settings/appPrf.h"

namespace {

constexpr int32_t kFrameWidth = 200;
constexpr int32_t kBoxHeight = 18;
constexpr int32_t kBoxPitch = 20;
// The anti-alias box of an ellipse sits this far below the centre box.
constexpr int32_t kAntiAliasGap = 6;

QString u8(const char* s) {
    return QString::fromUtf8(s);
}

// The space bar would toggle a box the user only wanted to leave focused.
bool swallowSpace(QEvent* e) {
    // The type test must come first: only a key event may be cast to QKeyEvent. Both press and
    // release are taken, as a button acts on the pair.
    if (e->type() != QEvent::KeyPress && e->type() != QEvent::KeyRelease) return false;
    return static_cast<QKeyEvent*>(e)->key() == Qt::Key_Space;
}

} // namespace

// Picks the four shapes of one family by select, then compares. tskFillEllipse with select false
// gives all three boxes; with select true it matches nothing and the layout stays invalid.
SShapeOptLayout shapeOptLayout(TToolSubKind sk, bool select) {
    SShapeOptLayout l;
    const TToolSubKind rect = select ? tskSelectRectangle : tskFillRectangle;
    const TToolSubKind ellipse = select ? tskSelectEllipse : tskFillEllipse;
    const TToolSubKind polygon = select ? tskSelectPolygon : tskFillPolygon;
    const TToolSubKind lasso = select ? tskSelectLasso : tskFillLasso;
    if (sk == rect || sk == ellipse) {
        l.valid = true;
        l.fixAndCenter = true;
        l.antiAlias = sk == ellipse ? sapBelowCenter : sapHidden;
    } else if (sk == polygon || sk == lasso) {
        l.valid = true;
        l.antiAlias = sapFirstRow;
    } else if (select && sk == tskSelectDragMove) {
        // Valid but without boxes: dragging a selection leaves just the button of the selection
        // frame.
        l.valid = true;
    }
    return l;
}

TFrameOptShape::TFrameOptShape(QWidget* parent, bool select, int32_t boxTop)
    : TOptFrameBase(parent), FSelect(select), FBoxTop(boxTop) {
    FChkFixRaito = new QCheckBox(u8("縦横比固定"), this);
    FChkCenter = new QCheckBox(u8("中央から作成"), this);
    FChkAntiAlias = new QCheckBox(u8("アンチエイリアス"), this);
    FChkFixRaito->setObjectName(QStringLiteral("chkFixRaito"));
    FChkCenter->setObjectName(QStringLiteral("chkCenter"));
    FChkAntiAlias->setObjectName(QStringLiteral("chkAntiAlias"));
    FChkFixRaito->setGeometry(4, FBoxTop, 160, kBoxHeight);
    FChkCenter->setGeometry(4, FBoxTop + kBoxPitch, 160, kBoxHeight);
    FChkAntiAlias->setGeometry(4, FBoxTop + 2 * kBoxPitch + kAntiAliasGap, 160, kBoxHeight);
    for (QCheckBox* b : {FChkFixRaito, FChkCenter, FChkAntiAlias}) {
        b->installEventFilter(this);
        connect(b, &QCheckBox::toggled, this, [this, b] { ValueChange(b); });
    }
    // Sized for the fullest layout, three boxes and the gap; getOptHeight gives the height in use.
    resize(kFrameWidth, FBoxTop + 3 * kBoxPitch + kAntiAliasGap + kOptFrameBottomGap);
}

bool TFrameOptShape::otherSender(const void* sender) {
    return sender == FChkFixRaito || sender == FChkCenter || sender == FChkAntiAlias;
}

bool TFrameOptShape::eventFilter(QObject* o, QEvent* e) {
    if ((o == FChkFixRaito || o == FChkCenter || o == FChkAntiAlias) && swallowSpace(e)) return true;
    return TOptFrameBase::eventFilter(o, e);
}

void TFrameOptShape::initView(TToolSubKind sk) {
    const SShapeOptLayout l = shapeOptLayout(sk, FSelect);
    // Done before the validity test, so a foreign sub kind hides the anti-alias box but leaves the
    // other two boxes and all values alone.
    FChkAntiAlias->setVisible(l.antiAlias != sapHidden);
    // QRect::bottom() is the last row inside the box, hence the + 1. With FBoxTop 30 the centre
    // box spans 50 to 67, and the anti-alias box goes to 67 + 1 + 6 = 74.
    if (l.antiAlias == sapBelowCenter)
        FChkAntiAlias->move(FChkAntiAlias->x(), FChkCenter->geometry().bottom() + 1 + kAntiAliasGap);
    else if (l.antiAlias == sapFirstRow)
        FChkAntiAlias->move(FChkAntiAlias->x(), FChkFixRaito->y());
    if (!l.valid) return;
    FChkFixRaito->setVisible(l.fixAndCenter);
    FChkCenter->setVisible(l.fixAndCenter);
    // Loading the boxes is no edit of the settings.
    FValueUpdate = true;
    const CAppProfile& p = appProfile();
    FChkFixRaito->setChecked(FSelect ? p.selectAspectRock : p.fillAspectRock);
    FChkCenter->setChecked(FSelect ? p.selectCenter : p.fillCenter);
    FChkAntiAlias->setChecked(FSelect ? p.selectAntiAlias : p.fillFigureAntiAlias);
    FValueUpdate = false;
}

int32_t TFrameOptShape::getOptHeight() const {
    // isHidden reads the widget's own flag, so the height is right even while a parent is not
    // shown yet; isVisible would give false there.
    if (isHidden()) return 0;
    // Starting from FBoxTop keeps the room above the boxes when none is shown. A selection lasso,
    // with its box at 30, gives 48 plus the bottom gap.
    int32_t bottom = FBoxTop;
    for (const QCheckBox* b : {FChkFixRaito, FChkCenter, FChkAntiAlias})
        if (!b->isHidden()) bottom = std::max(bottom, b->geometry().bottom() + 1);
    return bottom + kOptFrameBottomGap;
}

// The boxes start at grid place 1, which leaves place 0 to the opacity row added below.
TFrameOptFillFigure::TFrameOptFillFigure(QWidget* parent) : TFrameOptShape(parent, false, optRowTop(1)) {
    setObjectName(QStringLiteral("FrameOptFillFigure"));
    addRow({"不透明度", "%1.0f", "%", "不透明度", 1, 100, 100, 1, false, 0, 0});
    layoutRows();
}

void TFrameOptFillFigure::setToolDens(int32_t value) {
    // Model first, then the slider from the model, both under the guard so that showing a tool's
    // opacity is no edit.
    FValueUpdate = true;
    NumMngrDens().setValue(float(value));
    FRows[0].slider->SetPosition(NumMngrDens().Position());
    FValueUpdate = false;
}

// The boxes start at 30, clear of the button that ends at 26.
TFrameOptSelect::TFrameOptSelect(QWidget* parent) : TFrameOptShape(parent, true, 30) {
    setObjectName(QStringLiteral("FrameOptSelect"));
    FBtnExecute = new QPushButton(u8("選択範囲の位置を決定"), this);
    FBtnExecute->setObjectName(QStringLiteral("btnExecute"));
    FBtnExecute->setGeometry(4, 2, 180, 24);
    // Enabled only while a moved selection waits to be placed.
    FBtnExecute->setEnabled(false);
    connect(FBtnExecute, &QPushButton::released, this, [this] { ValueChange(FBtnExecute); });
}

bool TFrameOptSelect::otherSender(const void* sender) {
    return sender == FBtnExecute || TFrameOptShape::otherSender(sender);
}
