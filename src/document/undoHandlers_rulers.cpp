// Ruler entries: rulers added, removed, moved, activated, renamed, and
// their settings. d0 is the ruler's index and d1 its identifier unless a
// command says otherwise. A removal and a duplicate keep the ruler active
// before them in d2, a move in d3: undo makes it active again.
#include <string>

#include "document/undoHandlers_detail.h"
#include "rulers/Perspective.h"
#include "rulers/rulerMngr.h"

namespace undo_handlers {

namespace {

using RulerPtr = std::unique_ptr<TRulerData>;

bool rulerIs(const TRulerMngr& rulers, int32_t i, int32_t id) {
    const TRulerData* r = rulers.getRulerData(i);
    return r && r->uniqueID() == id;
}

bool takeRulerOut(TRulerMngr& rulers, int32_t i, CUndoRef& slot) {
    RulerPtr r;
    if (!rulers.removeData(i, &r) || !r) return false;
    slot.own(std::move(r));
    return true;
}

bool putRulerIn(TRulerMngr& rulers, int32_t i, CUndoRef& slot) {
    if (!slot.holds<TRulerData>() || !slot.owned()) return false;
    RulerPtr r = takeOut<TRulerData>(slot);
    if (rulers.insertData(i, r) < 0) {
        slot.own(std::move(r));
        return false;
    }
    rulers.setActiveIndex(i);
    return true;
}

// The ruler at i and the saved copy the entry owns change places. Both must
// be the ruler the entry was made for: checked before anything moves, so a
// mismatch leaves the document as it was.
bool exchangeRuler(TRulerMngr& rulers, int32_t i, int32_t id, CUndoRef& slot, bool perspectiveOnly,
                   bool releasePoints) {
    const TRulerData* saved = slot.get<TRulerData>();
    const TRulerData* now = rulers.getRulerData(i);
    if (!saved || !slot.owned() || !now || now->uniqueID() != id || saved->uniqueID() != id) return false;
    if (perspectiveOnly &&
        !(isPerspectiveRulerType(now->rulerType()) && isPerspectiveRulerType(saved->rulerType())))
        return false;
    const int32_t active = rulers.activeIndex();
    RulerPtr old;
    if (!rulers.removeData(i, &old)) return false;
    RulerPtr kept = takeOut<TRulerData>(slot);
    if (rulers.insertData(i, kept) < 0) {
        // Cannot happen for an index that was just valid; keep both alive.
        rulers.insertData(i, old);
        slot.own(std::move(kept));
        return false;
    }
    rulers.setActiveIndex(active);
    // The copy put away may have been caught in the middle of an edit: a
    // handle still marked active would come back grabbed with it.
    if (releasePoints)
        if (auto* pers = dynamic_cast<TPerspectiveData*>(old.get())) pers->setActiveStatusAll(false);
    slot.own(std::move(old));
    return true;
}

} // namespace

// dataVal3 of a ruler paste's insert entry (Paper_layerEvents.cpp): its
// undo makes the ruler active before the paste (dataVal2) active again.
constexpr int32_t kRulerInsertGivesBackActive = 1;

bool applyRuler(SStep& s, TRulerMngr& rulers) {
    CUndoData& e = s.e;
    const bool redo = s.redo;
    const int32_t d0 = e.dataVal0.all, d1 = e.dataVal1.all, d2 = e.dataVal2.all;
    switch (e.cmdName) {
    case udcnRulerInsert:
    case udcnRulerDuplicate:
    case udcnRulerRemove: {
        // Undo of an insertion takes the ruler out, as does redo of a removal.
        const bool takeOutNow = (e.cmdName == udcnRulerRemove) == redo;
        if (takeOutNow) {
            if (!rulerIs(rulers, d0, d1) || !takeRulerOut(rulers, d0, e.dataObj)) return false;
        } else if (!putRulerIn(rulers, d0, e.dataObj)) {
            return false;
        }
        if (!redo && (e.cmdName != udcnRulerInsert || e.dataVal3.all == kRulerInsertGivesBackActive))
            rulers.setActiveIndex(d2);
        break;
    }
    case udcnRulerMove: {
        const int32_t from = redo ? d2 : d0, to = redo ? d0 : d2;
        if (!rulers.moveData(from, to)) return false;
        rulers.setActiveIndex(redo ? to : e.dataVal3.all);
        break;
    }
    case udcnRulerActivate: {
        TRulerData* r = rulers.getRulerData(d0);
        if (!r) return false;
        const bool v = r->visible();
        r->setVisible(e.dataVal3.all != 0);
        e.dataVal3.all = v ? 1 : 0;
        rulers.setActiveIndex(redo ? d0 : d2);
        break;
    }
    case udcnRulerName: {
        TRulerData* r = rulers.getRulerData(d0);
        const std::string* t = e.dataValRef[redo ? 3 : 2].get<std::string>();
        if (!r || !t) return false;
        r->setTitle(*t);
        break;
    }
    case udcnRulerDens:
    case udcnRulerVisible: {
        TRulerData* r = rulers.getRulerData(d0);
        if (!r) return false;
        const LDATA v = redo ? e.dataVal3 : e.dataVal2;
        if (e.cmdName == udcnRulerDens)
            r->setDens(v.b0);
        else
            r->setVisible(v.all != 0);
        break;
    }
    case udcnRulerOption:
    case udcnRulerPersEdit:
    case udcnRulerParallelEdit:
    case udcnRulerRadiantEdit:
    case udcnRulerCircleEdit:
        if (!exchangeRuler(rulers, d0, d1, e.dataObj, e.cmdName == udcnRulerOption,
                           e.cmdName == udcnRulerOption || e.cmdName == udcnRulerPersEdit))
            return false;
        break;
    default:
        return false;
    }
    s.box = e.getBox();
    return true;
}

} // namespace undo_handlers
