// A hold of the document's merge taken by the window itself (to merge or
// read the view's level here): like TMergeStopGuard, but its end restarts
// nothing, since the window merged what it changed.
#pragma once

#include <utility>

#include "document/Paper.h"
#include "view/DrawWin.h"

class TViewMergeHold {
public:
    explicit TViewMergeHold(TDrawWindow& w) : m_quiet(w.m_quietHold), m_guard(*w.paper) {}

private:
    // Declared first, so it is undone last: the guard's end runs while
    // the window still knows the hold is its own.
    struct SQuiet {
        explicit SQuiet(bool& f) : flag(f), prev(std::exchange(f, true)) {}
        ~SQuiet() { flag = prev; }
        bool& flag;
        bool prev;
    } m_quiet;
    TMergeStopGuard m_guard;
};
