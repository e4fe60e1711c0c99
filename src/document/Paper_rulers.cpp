// The document's ruler operations: the ruler list and every ruler edit, each
// recorded as a ruler packet with an undo entry when asked, and replayed by
// the player through the same operation with undo off.
#include <cmath>
#include <memory>
#include <string>

#include "document/Paper.h"
#include "document/undoUty.h"
#include "events/evntMngr.h"
#include "platform/TextConv.h"
#include "rulers/CircleRuler.h"
#include "rulers/ParallelRuler.h"
#include "rulers/Perspective.h"
#include "rulers/RadiantRuler.h"
#include "rulers/rulerMngr.h"

namespace {

// Packets state a title's byte length, with its terminating character, in
// 16 bits.
constexpr size_t kMaxTitleUnits = 32766;

// Counts UTF-16 units, not the bytes of the UTF-8 title; a character beyond the basic plane takes
// two. With 32766 units and the terminator the length is 32767 * 2 = 65534 bytes, which 16 bits
// still hold; one unit more would give 65536.
bool titleFits(const std::string& title) {
    return utf8ToUtf16(title).size() <= kMaxTitleUnits;
}

// False for NaN and both infinities in either coordinate. The edits test this before they record
// anything, so a refused position leaves neither a packet nor an undo entry.
bool finite(const sFPos& p) {
    return std::isfinite(p.x) && std::isfinite(p.y);
}

bool finite(const sFSize& s) {
    return std::isfinite(s.x) && std::isfinite(s.y);
}

// Slots 0 and 1 hold the ruler's index and unique id. What slots 2 and 3 mean depends on the
// command: old and new density for udcnRulerDens, the ruler active before in slot 2 for a removal.
// They stay 0 for entries that need no more.
SUndoArgs rulerArgs(int32_t index, int32_t id, int32_t v2 = 0, int32_t v3 = 0) {
    SUndoArgs a;
    a.val[0] = SUndoArg(index);
    a.val[1] = SUndoArg(id);
    a.val[2] = SUndoArg(v2);
    a.val[3] = SUndoArg(v3);
    return a;
}

// The copy an edit's undo entry keeps; a perspective ruler's handles are
// released, so that undo does not bring one back grabbed.
SUndoArg rulerCopy(const TRulerData& r) {
    std::unique_ptr<TRulerData> c = r.clone();
    // The cast gives null for the other kinds, which pass through as plain clones. Only the copy's
    // handles are released; the ruler being edited keeps its own, so a drag under way is not cut
    // off.
    if (auto* p = dynamic_cast<TPerspectiveData*>(c.get())) p->setActiveStatusAll(false);
    return SUndoArg::give(std::move(c));
}

SUndoArg textCopy(const std::string& s) {
    return SUndoArg::give(std::make_unique<std::string>(s));
}

} // namespace

int32_t TPaper::getRulerCount() const {
    return FRulerMngr ? FRulerMngr->Count() : 0;
}

int32_t TPaper::getActiveRulerIndex() const {
    return FRulerMngr ? FRulerMngr->activeIndex() : -1;
}

TRulerData* TPaper::getActiveRulerData() const {
    return FRulerMngr ? FRulerMngr->getActiveData() : nullptr;
}

// Null when the document has no ruler manager. The edits below lean on this: once they have a
// ruler from here, they use FRulerMngr without testing it again.
TRulerData* TPaper::getRulerData(int32_t idx) const {
    return FRulerMngr ? FRulerMngr->getRulerData(idx) : nullptr;
}

// ---- the list ----

bool TPaper::eventRulerActivate(int32_t idx, bool vis, bool undo) {
    TRulerData* r = getRulerData(idx);
    if (!r) return false;
    const int32_t before = FRulerMngr->activeIndex();
    // Asking for the state that already holds is refused, so it adds no undo entry.
    if (before == idx && r->visible() == vis) return false;
    if (undo) {
        if (eventMngr) paperRecorder().pushEventRulerCmd(*eventMngr, idx, *r, 0, vis ? 1 : 0, 4);
        // Pushed before the two setters below, since it needs the old visibility. If hidden ruler
        // 2 is activated and shown while ruler 0 is active, slots 2 and 3 get 0 and 0, while the
        // packet gets the new visibility, 1.
        pushUndo(SUndoArg(), udcnRulerActivate, rulerArgs(idx, r->uniqueID(), before, r->visible() ? 1 : 0));
    }
    r->setVisible(vis);
    FRulerMngr->setActiveIndex(idx);
    return true;
}

// Both indices must name a ruler. The packet and the entry are made before the list changes,
// because they name the ruler at src by its index and id, and after moveData that index may hold
// another one.
bool TPaper::eventRulerMove(int32_t dst, int32_t src, bool undo) {
    const TRulerData* moved = getRulerData(dst);
    const TRulerData* at = getRulerData(src);
    if (!moved || !at) return false;
    if (undo) {
        const int32_t active = FRulerMngr->activeIndex();
        if (eventMngr) paperRecorder().pushEventRulerCmd(*eventMngr, active, *at, dst, src, 3);
        // The active ruler before the move: undo gives it back, so that a
        // replay, which never moved, and the recording go on alike.
        pushUndo(SUndoArg(), udcnRulerMove, rulerArgs(src, at->uniqueID(), dst, active));
    }
    return FRulerMngr->moveData(dst, src);
}

// Unlike most edits here, this one is recorded after the change: the copy's index and id do not
// exist before it. The copy is taken to be the ruler that is active after duplicateData, and the
// earlier active index goes into the entry.
bool TPaper::eventRulerDuplicate(int32_t idx, bool undo) {
    if (!getRulerData(idx)) return false;
    const int32_t before = FRulerMngr->activeIndex();
    if (!FRulerMngr->duplicateData(idx)) return false;
    const int32_t active = FRulerMngr->activeIndex();
    const TRulerData* copy = FRulerMngr->getActiveData();
    if (undo && copy) {
        if (eventMngr) paperRecorder().pushEventRulerCmd(*eventMngr, active, *copy, 0, 0, 1);
        pushUndo(SUndoArg(), udcnRulerDuplicate, rulerArgs(active, copy->uniqueID(), before));
    }
    return true;
}

bool TPaper::eventRulerRemove(int32_t idx, bool undo) {
    // The ruler removed is the one the packet and the entry name, whether or
    // not it is the active one.
    const TRulerData* r = getRulerData(idx);
    if (!r) return false;
    // The packet is given the ruler itself, so it has to be pushed while the ruler is still in the
    // list. For the same reason the id is read before removeData; r is not used after it.
    if (undo && eventMngr) paperRecorder().pushEventRulerCmd(*eventMngr, idx, *r, 0, 0, 2);
    const int32_t id = r->uniqueID();
    const int32_t before = FRulerMngr->activeIndex();
    std::unique_ptr<TRulerData> removed;
    // The removed ruler is asked back only when there will be an undo entry, which then owns it. A
    // removal that fails pushes no entry.
    if (!FRulerMngr->removeData(idx, undo ? &removed : nullptr)) return false;
    if (undo) pushUndo(SUndoArg::give(std::move(removed)), udcnRulerRemove, rulerArgs(idx, id, before));
    return true;
}

bool TPaper::eventRulerChangeName(int32_t idx, const std::string& name, bool undo) {
    TRulerData* r = getRulerData(idx);
    // A title too long for a packet is refused even with undo off, so the same names are accepted
    // in both cases.
    if (!r || !titleFits(name)) return false;
    const std::string old = r->title();
    // Set before the packet is pushed, which is handed the ruler with its new title and gets no
    // name of its own. The old title had to be copied first for the entry.
    r->setTitle(name);
    if (undo) {
        if (eventMngr) paperRecorder().pushEventRulerCmd(*eventMngr, idx, *r, 0, 0, 5);
        SUndoArgs a = rulerArgs(idx, r->uniqueID());
        // These two slots carry strings in place of the zeros rulerArgs put there: the old title,
        // then the new one, each a copy owned by the entry.
        a.val[2] = textCopy(old);
        a.val[3] = textCopy(name);
        pushUndo(SUndoArg(), udcnRulerName, std::move(a));
    }
    return true;
}

// Passes the settings being edited in obj on to the operation for its kind. For parallel, radial
// and ellipse rulers obj is only the source of the values and the ruler at idx is changed; a
// perspective ruler must itself be the one at idx. An object whose class does not match its stated
// type is refused.
bool TPaper::eventRulerChangeOption(int32_t idx, TRulerData& obj, bool undo) {
    switch (obj.rulerType()) {
    case typeRulerPersOne:
    case typeRulerPersTwo:
    case typeRulerPersThree:
        return eventPersChangeOption(idx, obj, undo);
    case typeRulerParallel: {
        const auto* p = dynamic_cast<const TParallelData*>(&obj);
        if (!p) return false;
        const SParallelData& t = p->tmpRulerData();
        return eventParallelChangeOption(idx, t.color, obj.tmpDens(), t.space, undo);
    }
    case typeRulerRadiation: {
        const auto* p = dynamic_cast<const TRadiantData*>(&obj);
        if (!p) return false;
        const SRadiantData& t = p->tmpRulerData();
        return eventRadiantChangeOption(idx, t.color, obj.tmpDens(), t.space, undo);
    }
    case typeRulerCircle: {
        const auto* p = dynamic_cast<const TCircleRulerData*>(&obj);
        if (!p) return false;
        const SCircleRulerData& t = p->tmpRulerData();
        return eventCircleRulerChangeOption(idx, t.color, obj.tmpDens(), t.radius, undo);
    }
    default:
        return false;
    }
}

bool TPaper::eventRulerChangeDens(int32_t idx, Byte dens, bool undo) {
    TRulerData* r = getRulerData(idx);
    if (!r) return false;
    if (undo) {
        if (eventMngr) paperRecorder().pushEventRulerCmd(*eventMngr, idx, *r, 0, dens, 6);
        // Has to come before setDens, as r->dens() supplies the old density; the new one goes into
        // slot 3.
        pushUndo(SUndoArg(), udcnRulerDens, rulerArgs(idx, r->uniqueID(), r->dens(), dens));
    }
    r->setDens(dens);
    return true;
}

bool TPaper::eventRulerVisible(int32_t idx, bool visible, bool undo) {
    TRulerData* r = getRulerData(idx);
    if (!r) return false;
    // Undo gives back the visibility the ruler had, whatever was asked.
    const bool before = r->visible();
    // Must stay ahead of the packet: its number arguments are both 0, so the new visibility can
    // reach it only through the ruler. Asking for the visibility the ruler already has still
    // records an entry and returns true, unlike eventRulerActivate.
    r->setVisible(visible);
    if (undo) {
        if (eventMngr) paperRecorder().pushEventRulerCmd(*eventMngr, idx, *r, 0, 0, 7);
        pushUndo(SUndoArg(), udcnRulerVisible,
                 rulerArgs(idx, r->uniqueID(), before ? 1 : 0, visible ? 1 : 0));
    }
    return true;
}

// ---- new rulers ----

namespace {

enum class TNewRuler { pers1, pers2, pers3, radiant, circle, parallel };

// Picks the manager's maker for the kind. A parallel ruler takes no rectangle, so r is ignored for
// it.
TRulerData* makeRuler(TRulerMngr& m, TNewRuler kind, const sRect& r) {
    switch (kind) {
    case TNewRuler::pers1:
        return m.createOnePointPers(r, false);
    case TNewRuler::pers2:
        return m.createTwoPointPers(r, false);
    case TNewRuler::pers3:
        return m.createThreePointPers(r, false);
    case TNewRuler::radiant:
        return m.createRadiantRuler(r, false);
    case TNewRuler::circle:
        return m.createCircleRuler(r, false);
    case TNewRuler::parallel:
        return m.createParallelRuler(false);
    }
    // Reached only by a value that is none of the enumerators; createRuler takes null as a
    // failure.
    return nullptr;
}

bool createRuler(TPaper& paper, TNewRuler kind, const sRect& r, bool undo) {
    TRulerMngr* m = paper.rulers();
    if (!m) return false;
    TRulerData* made = makeRuler(*m, kind, r);
    if (!made) return false;
    // Read after the ruler is made, so the packet and the entry get the index that is active once
    // it exists. A failed creation has returned before this and records nothing.
    const int32_t active = m->activeIndex();
    if (undo) {
        if (CEventMngr* rec = paper.recorder()) paperRecorder().pushEventRulerCreate(*rec, active, *made, r);
        paper.pushUndo(SUndoArg(), udcnRulerInsert, rulerArgs(active, made->uniqueID()));
    }
    // Shown once recorded: the packet states the ruler as it was made.
    made->setVisible(true);
    return true;
}

} // namespace

bool TPaper::eventCreateOnePointPers(const sRect& r, bool undo) {
    return createRuler(*this, TNewRuler::pers1, r, undo);
}

bool TPaper::eventCreateTwoPointPers(const sRect& r, bool undo) {
    return createRuler(*this, TNewRuler::pers2, r, undo);
}

bool TPaper::eventCreateThreePointPers(const sRect& r, bool undo) {
    return createRuler(*this, TNewRuler::pers3, r, undo);
}

bool TPaper::eventCreateRadiantRuler(const sRect& r, bool undo) {
    return createRuler(*this, TNewRuler::radiant, r, undo);
}

bool TPaper::eventCreateCircleRuler(const sRect& r, bool undo) {
    return createRuler(*this, TNewRuler::circle, r, undo);
}

bool TPaper::eventCreateParallelRuler(bool undo) {
    // The rectangle has no effect on the ruler made; it only fills the place the packet has for
    // one.
    return createRuler(*this, TNewRuler::parallel, sRect{0, 0, 0, 0}, undo);
}

// ---- perspective rulers ----

bool TPaper::eventPersMove(int32_t rulerIdx, int32_t vanishIdx, int32_t cmd, const sFPos& movePos,
                           bool undo) {
    // The cast gives null both for a missing ruler and for one of another kind, so the one test
    // below covers both.
    auto* p = dynamic_cast<TPerspectiveData*>(getRulerData(rulerIdx));
    if (!p || !p->canMovePoint(vanishIdx, cmd) || !finite(movePos)) return false;
    if (undo) {
        SRulerEditArgs a;
        a.index = vanishIdx;
        a.command = cmd;
        a.pos[0] = movePos;
        if (eventMngr) paperRecorder().pushEventRulerEdit(*eventMngr, *p, 16, a);
        // The copy is taken before the point moves, or undo would keep the moved ruler. This
        // branch moves the point without preparing or completing an edit.
        pushUndo(rulerCopy(*p), udcnRulerPersEdit, rulerArgs(rulerIdx, p->uniqueID()));
        return p->movePoint(movePos, vanishIdx, cmd);
    }
    // With undo off, as in a replay, no drag surrounds the call, so the move is prepared and
    // completed here. It is completed even when movePoint fails, so that no edit is left open.
    p->prepareMovePoint();
    const bool ok = p->movePoint(movePos, vanishIdx, cmd);
    p->completeMovePoint();
    return ok;
}

bool TPaper::eventPersMoveFloor(int32_t rulerIdx, int32_t cmd, const sFPos& floor1, const sFPos& floor2,
                                const sFPos& floor3, const sFPos& floor4, bool undo) {
    auto* p = dynamic_cast<TPerspectiveData*>(getRulerData(rulerIdx));
    // The command and all four positions are checked before anything is recorded or moved. The
    // flow is then that of eventPersMove: a copy and a plain move with undo, a prepared and
    // completed one without.
    if (!p || !p->canMoveFloor(cmd)) return false;
    if (!finite(floor1) || !finite(floor2) || !finite(floor3) || !finite(floor4)) return false;
    if (undo) {
        SRulerEditArgs a;
        a.command = cmd;
        a.pos[0] = floor1;
        a.pos[1] = floor2;
        a.pos[2] = floor3;
        a.pos[3] = floor4;
        if (eventMngr) paperRecorder().pushEventRulerEdit(*eventMngr, *p, 17, a);
        pushUndo(rulerCopy(*p), udcnRulerPersEdit, rulerArgs(rulerIdx, p->uniqueID()));
        return p->movePointFloor(floor1, floor2, floor3, floor4, cmd);
    }
    p->prepareMovePoint();
    const bool ok = p->movePointFloor(floor1, floor2, floor3, floor4, cmd);
    p->completeMovePoint();
    return ok;
}

bool TPaper::eventPersRot(int32_t idx, TPerspectiveData& obj, float angle, bool undo) {
    // obj is what gets turned, but idx is what the entry names, so they must be the same ruler.
    // Comparing addresses also refuses an index without a ruler, as null never equals &obj.
    if (getRulerData(idx) != &obj || !std::isfinite(angle)) return false;
    if (undo) {
        SRulerEditArgs a;
        a.angle = angle;
        if (eventMngr) paperRecorder().pushEventRulerEdit(*eventMngr, obj, 18, a);
        pushUndo(rulerCopy(obj), udcnRulerPersEdit, rulerArgs(idx, obj.uniqueID()));
        obj.rotEyeLevel(angle, persCmdEyeAngle);
        return true;
    }
    obj.prepareMovePoint();
    obj.rotEyeLevel(angle, persCmdEyeAngle);
    obj.completeMovePoint();
    return true;
}

bool TPaper::eventPersChangeOption(int32_t idx, TRulerData& obj, bool undo) {
    auto* p = dynamic_cast<TPerspectiveData*>(&obj);
    // The same identity check as in eventPersRot, since the entry names idx while obj is changed.
    if (!p || getRulerData(idx) != &obj) return false;
    if (undo) {
        if (eventMngr) paperRecorder().pushEventRulerEdit(*eventMngr, *p, 19, SRulerEditArgs{});
        // No new values come in as parameters, and the packet's edit arguments are empty: the
        // change is already pending in the ruler. The copy must be taken before completeMovePoint,
        // the only step here that alters it.
        pushUndo(rulerCopy(*p), udcnRulerOption, rulerArgs(idx, p->uniqueID()));
    }
    p->completeMovePoint();
    return true;
}

// ---- parallel, radial and ellipse rulers ----

bool TPaper::eventParallelRulerEdit(int32_t idx, float angle, bool undo) {
    auto* p = dynamic_cast<TParallelData*>(getRulerData(idx));
    // An angle exactly equal to the stored one is refused, so it leaves no entry. The comparison
    // with NaN would not catch that value, hence the separate test for finite angles.
    if (!p || !std::isfinite(angle) || p->rulerData().angle == angle) return false;
    if (undo) {
        SRulerEditArgs a;
        a.angle = angle;
        if (eventMngr) paperRecorder().pushEventRulerEdit(*eventMngr, *p, 33, a);
        pushUndo(rulerCopy(*p), udcnRulerParallelEdit, rulerArgs(idx, p->uniqueID()));
    }
    // The false addresses the stored settings rather than those of an edit in progress.
    p->setAngle(angle, false);
    return true;
}

// Shared by parallel and radial rulers, which take the same three settings. The caller supplies
// the undo command and the packet code, and both must belong to TLineRuler: 34 goes with parallel
// rulers and 36 with radial ones. An index that names a ruler of another class is refused.
template <class TLineRuler>
bool TPaper::changeLineRulerOption(int32_t idx, uint32_t col, uint16_t dens, uint16_t space, bool undo,
                                   udCmdName cmd, int32_t code) {
    auto* p = dynamic_cast<TLineRuler*>(getRulerData(idx));
    if (!p) return false;
    if (undo) {
        // The copy must be made before the setters below, so that the entry holds the old colour,
        // spacing and density.
        pushUndo(rulerCopy(*p), cmd, rulerArgs(idx, p->uniqueID()));
        SRulerEditArgs a;
        a.color = col;
        a.dens = dens;
        a.space = space;
        if (eventMngr) paperRecorder().pushEventRulerEdit(*eventMngr, *p, code, a);
    }
    // The edited and the stored settings alike, so that a replay, which
    // has no edit in progress, ends with the same ruler.
    for (bool editing : {true, false}) {
        p->setColor(col, editing);
        p->setSpace(space, editing);
    }
    // Density has separate setters for the stored and the edited value, so it stays outside the
    // loop. dens should lie within 0 to 255, as the cast keeps only a byte.
    p->setDens(Byte(dens));
    p->setTmpDens(Byte(dens));
    return true;
}

bool TPaper::eventParallelChangeOption(int32_t idx, uint32_t col, uint16_t dens, uint16_t space, bool undo) {
    // The undo command is the one angle and snapping edits use too. That works because each entry
    // holds a copy of the whole ruler and need not say which setting changed.
    return changeLineRulerOption<TParallelData>(idx, col, dens, space, undo, udcnRulerParallelEdit, 34);
}

bool TPaper::eventParallelChangeSnapWay(int32_t idx, uint16_t snapWay, bool undo) {
    auto* p = dynamic_cast<TParallelData*>(getRulerData(idx));
    // One, two or three directions; anything else names no way of snapping.
    if (!p || snapWay > proWay3) return false;
    if (undo) {
        pushUndo(rulerCopy(*p), udcnRulerParallelEdit, rulerArgs(idx, p->uniqueID()));
        SRulerEditArgs a;
        a.snapWay = snapWay;
        if (eventMngr) paperRecorder().pushEventRulerEdit(*eventMngr, *p, 37, a);
    }
    // Stored and edited settings both take the new way, as in changeLineRulerOption, so neither is
    // left with the old one.
    p->setSnapWay(TParallelRulerSnapWay(snapWay), true);
    p->setSnapWay(TParallelRulerSnapWay(snapWay), false);
    return true;
}

bool TPaper::eventRadiantRulerMove(int32_t idx, const sFPos& pos, bool undo) {
    auto* p = dynamic_cast<TRadiantData*>(getRulerData(idx));
    if (!p || !finite(pos)) return false;
    if (undo) {
        SRulerEditArgs a;
        a.pos[0] = pos;
        if (eventMngr) paperRecorder().pushEventRulerEdit(*eventMngr, *p, 35, a);
        // Pushed before setRulerPos, so the copy still has the old position. The move itself is
        // the same with undo on or off.
        pushUndo(rulerCopy(*p), udcnRulerRadiantEdit, rulerArgs(idx, p->uniqueID()));
    }
    p->setRulerPos(pos);
    return true;
}

bool TPaper::eventRadiantChangeOption(int32_t idx, uint32_t col, uint16_t dens, uint16_t space, bool undo) {
    return changeLineRulerOption<TRadiantData>(idx, col, dens, space, undo, udcnRulerRadiantEdit, 36);
}

bool TPaper::eventCircleRulerEditMove(int32_t idx, uint16_t cmd, const sFSize& moveValIn, bool undo) {
    const sFSize moveVal = moveValIn;
    auto* p = dynamic_cast<TCircleRulerData*>(getRulerData(idx));
    // The command must lie between cmdCenter and cmdLeft, both included; this is what makes the
    // cast to the enumeration below valid.
    if (!p || cmd < cmdCenter || cmd > cmdLeft || !finite(moveVal)) return false;
    if (undo) {
        SRulerEditArgs a;
        a.command = cmd;
        a.pos[0] = {moveVal.x, moveVal.y};
        if (eventMngr) paperRecorder().pushEventRulerEdit(*eventMngr, *p, 38, a);
        pushUndo(rulerCopy(*p), udcnRulerCircleEdit, rulerArgs(idx, p->uniqueID()));
    }
    // Every step of a drag starts from the stored ellipse, so the recorded
    // offset alone gives the result, drag or replay.
    p->prepareEdit();
    // The command has to be set before move, which is given only the offset and not what it
    // applies to.
    p->setEditCommand(TCircleRulerEditCommand(cmd));
    p->move(moveVal);
    p->endEdit();
    return true;
}

bool TPaper::eventCircleRulerEditOpt(int32_t idx, float angle, const sFSize& radiusIn, bool undo) {
    const sFSize radius = radiusIn;
    auto* p = dynamic_cast<TCircleRulerData*>(getRulerData(idx));
    if (!p || !std::isfinite(angle) || !finite(radius)) return false;
    if (undo) {
        SRulerEditArgs a;
        a.angle = angle;
        a.pos[0] = {radius.x, radius.y};
        if (eventMngr) paperRecorder().pushEventRulerEdit(*eventMngr, *p, 39, a);
        pushUndo(rulerCopy(*p), udcnRulerCircleEdit, rulerArgs(idx, p->uniqueID()));
    }
    // Comes before the setters because it overwrites the edited settings; called after them, it
    // would discard the new angle and radius. The true in both setters addresses those edited
    // settings, and endEdit closes the edit.
    p->prepareEdit();
    p->setAngle(angle, true);
    p->setRadius(radius, true);
    p->endEdit();
    return true;
}

bool TPaper::eventCircleRulerChangeOption(int32_t idx, uint32_t color, Byte dens, const sFSize& radiusIn,
                                          bool undo) {
    // By value: the caller may pass the ruler's own edited radius, which
    // prepareEdit below overwrites.
    const sFSize radius = radiusIn;
    auto* p = dynamic_cast<TCircleRulerData*>(getRulerData(idx));
    if (!p || !finite(radius)) return false;
    if (undo) {
        SRulerEditArgs a;
        a.color = color;
        a.dens = dens;
        a.pos[0] = {radius.x, radius.y};
        if (eventMngr) paperRecorder().pushEventRulerEdit(*eventMngr, *p, 40, a);
        pushUndo(rulerCopy(*p), udcnRulerCircleEdit, rulerArgs(idx, p->uniqueID()));
    }
    p->prepareEdit();
    // Density is set in both its stored and its edited form, whereas colour and radius go only
    // into the edited settings, between prepareEdit and endEdit.
    p->setDens(dens);
    p->setTmpDens(dens);
    // The colour's own opacity byte stays; the density is the line opacity.
    p->setColor(color, true);
    p->setRadius(radius, true);
    p->endEdit();
    return true;
}
