// TPaper: the paint levels (brush-engine generations) and the stroke managers
// of levels 4 and 5.
//
// A new document paints at level 2 without managers; startPaintModeQS5 makes
// both managers for the host's renderers and stroke, which lets the
// document go up to level 5. The first level keeps its undo history per
// layer; changePaintModeQS1toQS2 turns such a document into a current one.
#include <exception>
#include <new>

#include "document/FlowImage.h"
#include "document/Layer.h"
#include "document/LayerMngr.h"
#include "document/Paper.h"
#include "document/undoUty.h"
#include "events/evntMngr.h"
#include "paint/Stroke.h"
#include "paint/strkmngr.h"
#include "paint/strkmngr4.h"

bool TPaper::switchPaintLevel(ePaintLevel level) {
    if (level > maxPaintLevel) return false;
    switch (level) {
    case PAINT_LEVEL_Qs1:
        // The first level keeps its history in the layers.
        undoMngrEx.reset();
        break;
    case PAINT_LEVEL_Qs2:
    case PAINT_LEVEL_Qs4:
    case PAINT_LEVEL_Qs5:
        break;
    default:
        return false;
    }
    dispatchStrokeMngr(false);
    actPaintLevel = level;
    return true;
}

bool TPaper::startPaintModeQS5() {
    if (maxPaintLevel == PAINT_LEVEL_Qs5) return true;
    TStroke* stroke = getActiveStroke();
    try {
        strokeMngr5 = std::make_unique<CStrokeMngr5>(stroke, getActivePenRender5());
        strokeMngr4 = std::make_unique<CStrokeMngr>(stroke, getActivePenRender());
    } catch (const std::bad_alloc&) {
        err_memHandler();
        strokeMngr5.reset();
        strokeMngr4.reset();
        return false;
    }
    maxPaintLevel = PAINT_LEVEL_Qs5;
    switchPaintLevel(paperHost().mainPaintLevel());
    dispatchStrokeMngr(true);
    strokeMngr5->setObject(stroke);
    strokeMngr4->setObject(stroke);
    return true;
}

void TPaper::closePaintModeQS5() {
    if (!strokeMngr4 && !strokeMngr5) return;
    strokeMngr5.reset();
    strokeMngr4.reset();
    if (eventMngr) eventMngr->updateStrokeMngr(nullptr, nullptr);
    maxPaintLevel = PAINT_LEVEL_Qs2;
    if (actPaintLevel > PAINT_LEVEL_Qs2) actPaintLevel = PAINT_LEVEL_Qs2;
}

bool TPaper::startPaintModeQS4() {
    if (maxPaintLevel >= PAINT_LEVEL_Qs4 && strokeMngr4) return true;
    TStroke* stroke = getActiveStroke();
    try {
        strokeMngr4 = std::make_unique<CStrokeMngr>(stroke, getActivePenRender());
    } catch (const std::bad_alloc&) {
        err_memHandler();
        strokeMngr4.reset();
        return false;
    }
    maxPaintLevel = PAINT_LEVEL_Qs4;
    // The host may ask for the newest level, which this document cannot
    // reach: it paints at the highest level it has.
    const ePaintLevel wanted = paperHost().mainPaintLevel();
    switchPaintLevel(wanted > PAINT_LEVEL_Qs4 ? PAINT_LEVEL_Qs4 : wanted);
    dispatchStrokeMngr(true);
    strokeMngr4->setObject(stroke);
    return true;
}

bool TPaper::closePaintModeQS4() {
    if (!strokeMngr4 || strokeMngr5) return false;
    strokeMngr4.reset();
    if (eventMngr) eventMngr->updateStrokeMngr(nullptr, nullptr);
    maxPaintLevel = PAINT_LEVEL_Qs2;
    if (actPaintLevel > PAINT_LEVEL_Qs2) actPaintLevel = PAINT_LEVEL_Qs2;
    return true;
}

bool TPaper::changePaintModeQS1toQS2() {
    if (!switchPaintLevel(PAINT_LEVEL_Qs2)) return false;
    TMergeStopGuard hold(*this);
    makeUndoMngr();
    // The first level's layers compose by their modes over an opaque
    // ground; from the second on, transparency counts.
    for (int32_t i = 0; i < getLayerCount(); ++i)
        if (CLayerData* l = getLayerData(i); l && l->imageTC) l->fillAlpha(255);
    if (FFlowImage && FFlowImage->m_image) FFlowImage->m_image->setAlphaAll(255);
    maxPaintLevel = PAINT_LEVEL_Qs2;
    actPaintLevel = PAINT_LEVEL_Qs2;
    FLastUpdateRect = paperRect();
    return startPaintModeQS5();
}

void TPaper::setActiveObject() {
    if (!strokeMngr4 || !strokeMngr5) return;
    TStroke* stroke = getActiveStroke();
    strokeMngr4->setRender(getActivePenRender());
    strokeMngr4->setObject(stroke);
    strokeMngr5->setRender(getActivePenRender5());
    strokeMngr5->setObject(stroke);
}

void TPaper::resetStrokeManagers() {
    if (!strokeMngr4 || !strokeMngr5) return;
    strokeMngr4->setRender(nullptr);
    strokeMngr4->setObject(nullptr);
    strokeMngr5->setRender(nullptr);
    strokeMngr5->setObject(nullptr);
}

void TPaper::dispatchStrokeMngr(bool act) {
    if (eventMngr) eventMngr->updateStrokeMngr(strokeMngr4.get(), strokeMngr5.get());
    if (act) syncStroke();
}

void TPaper::syncStroke() {
    // While the window replays drawing events the player's settings rule.
    if (eventMngr && eventMngr->isPlaying()) return;
    if (strokeMngr4) strokeMngr4->syncStroke();
    if (strokeMngr5) strokeMngr5->syncStroke();
}

void TPaper::SetInfluenceOpaqueStroke4(bool AInfluence) {
    if (strokeMngr4) strokeMngr4->FIsInfluenceOpaque = AInfluence;
}
