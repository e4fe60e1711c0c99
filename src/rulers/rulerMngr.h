// The document's ruler list: an ordered list that owns its rulers, with one
// active ruler, the default titles, and the whole-list scaling and moving used
// when the canvas is resized, cropped or resampled.
//
// The list view, the document window and undo all address rulers by list
// position, so every operation that changes membership or order renumbers the
// rulers (the ruler at position i has idx() == i). The active index is kept
// as the caller set it and may lie outside the list (0 on an empty list);
// getActiveData then answers nullptr.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "image/exUtils.h"
#include "rulers/rulerData.h"

// Makes a new ruler of one kind laid out over r (the canvas rectangle, ignored
// by kinds without a position); a perspective creator also lays out its one,
// two or three vanishing points. initialRuler marks the default rulers of a
// new document. nullptr when the ruler cannot be made.
using TRulerCreator = std::unique_ptr<TRulerData> (*)(TRulerType type, const sRect& r, bool initialRuler);

// The creators by kind. Every kind starts with makeRulerOfKind; a creator
// may be replaced (tests do) and nullptr unregisters, after which the create
// operations of the list make nothing of that kind and say so. Types that
// name no kind are ignored.
void setRulerCreator(TRulerType type, TRulerCreator creator);
TRulerCreator getRulerCreator(TRulerType type);

// A new ruler of the kind type names, laid out over r with the kind's
// defaults; nullptr for a type that names no kind.
std::unique_ptr<TRulerData> makeRulerOfKind(TRulerType type, const sRect& r, bool initialRuler);

// The title a ruler gets when it is added to a list: "定規" and a number from
// the ruler counter.
std::string defaultRulerTitle();

class TRulerMngr {
public:
    TRulerMngr();
    ~TRulerMngr();
    TRulerMngr(const TRulerMngr&) = delete;
    TRulerMngr& operator=(const TRulerMngr&) = delete;

    int32_t Count() const { return static_cast<int32_t>(FList.size()); }
    int32_t totalNum() const { return Count(); }
    int32_t activeIndex() const { return FActiveIndex; }
    // Clamped into the list; stored as given while the list is empty (the
    // loader and the copying operations set it before adding rulers).
    void setActiveIndex(int32_t idx);

    // nullptr outside 0..Count()-1.
    TRulerData* getRulerData(int32_t idx) const;
    TRulerData* getActiveData() const;

    // Gives obj the default title and inserts it at idx (appends when idx is
    // Count()); an idx outside 0..Count() inserts at 0 and answers false. The
    // inserted ruler becomes active either way. A null obj changes nothing and
    // answers false.
    bool addData(int32_t idx, std::unique_ptr<TRulerData> obj);
    // Puts a ruler back where it was (undo): inserts at idx, 0..Count(),
    // keeping its title and leaving the active index alone. Returns idx + 1
    // and takes obj, or -1 and leaves obj with the caller.
    int32_t insertData(int32_t idx, std::unique_ptr<TRulerData>& obj);
    // Replaces the ruler at idx (which is freed) with obj, keeping positions
    // as they are. False, and obj left with the caller, for an idx outside the
    // list or a null obj.
    bool setData(int32_t idx, std::unique_ptr<TRulerData>& obj);
    // Adds a copy of the ruler at idx right after it, with the source's title
    // and an identity of its own, and makes the copy active. False for an idx outside the
    // list or a ruler whose kind cannot be copied.
    bool duplicateData(int32_t idx);
    // Takes the ruler at idx out of the list: into *extracted when given (undo
    // keeps it), freed otherwise. The ruler before it becomes active (the new
    // first one when idx was 0). False for an idx outside the list.
    bool removeData(int32_t idx, std::unique_ptr<TRulerData>* extracted);
    bool deleteAt(int32_t idx) { return removeData(idx, nullptr); }
    // Moves the ruler at src to dst, the others shifting, and makes dst
    // active. False unless both lie in the list.
    bool moveData(int32_t src, int32_t dst);

    // Make a ruler of a kind through its registered creator and add it right
    // after the active ruler (at 0 when there is none), as the active ruler.
    // The new ruler is not visible. They answer the new ruler, or nullptr
    // (nothing added) when its kind has no creator or the creator failed.
    TRulerData* createOnePointPers(const sRect& r, bool initialRuler);
    TRulerData* createTwoPointPers(const sRect& r, bool initialRuler);
    TRulerData* createThreePointPers(const sRect& r, bool initialRuler);
    TRulerData* createParallelRuler(bool initialRuler);
    TRulerData* createRadiantRuler(const sRect& r, bool initialRuler);
    TRulerData* createCircleRuler(const sRect& r, bool initialRuler);

    // Scale or move every ruler. In place (asCopy false) they answer nullptr.
    // With asCopy a changed copy of the whole list comes back (same order,
    // titles, identities and active index) and this list is untouched; nullptr
    // when some ruler cannot be copied.
    std::unique_ptr<TRulerMngr> changeSizeAll(const sFSize& sizeRaito, bool asCopy);
    std::unique_ptr<TRulerMngr> movePosAll(const TPoint& moveVal, bool asCopy);

private:
    // Positions from `from` on: the rulers before it keep theirs, so that
    // appending (a document read ruler by ruler) costs nothing per ruler.
    void renumber(size_t from = 0);
    TRulerData* createRuler(TRulerType type, const sRect& r, bool initialRuler);
    template <class Change> std::unique_ptr<TRulerMngr> changeAll(bool asCopy, Change change);

    std::vector<std::unique_ptr<TRulerData>> FList;
    int32_t FActiveIndex = -1;
};
