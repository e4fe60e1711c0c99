// One walk of the flat layer list.
//
// Sets are markers in a flat list and clipping groups are runs of clipped
// entries above a base, so every routine that composes layers, or maps them
// to the rows of the list view, has to decide at each entry where the walk
// goes next: into a set, over it whole, over a hidden set and the members
// clipped onto it, or up to a collapsed set's end marker. That decision is
// made here, once; what happens at an entry is the visitor's business.
//
// The visitor V is called for every entry the walk meets; each call answers
// whether the walk goes on:
//   bool stopped() const           checked before every entry (the stop flag)
//   bool layer(i, c)               a raster, text or unknown entry; c entries
//                                  are clipped onto it (0 without clip groups)
//   bool set(b, e, c)              a set taken whole, begin b and end e; c
//                                  entries are clipped onto it
//   bool open(b, e)                a set walked into (e is -1 when the list is
//                                  damaged and b has no end marker)
//   bool close(e, c)               an end marker met: the end of a set walked
//                                  into, or a stray marker of a damaged list
//   bool unpaired(b)               a set begin marker without its end marker
#pragma once

#include <algorithm>
#include <cstdint>

#include "document/LayerMngr.h"

struct SLayerWalkRules {
    // Which entries the walk passes over without a call: hidden ones, hidden
    // ones and those at opacity 0, or none. A set passed over goes whole, a
    // clipping base with its members.
    enum eHide : uint8_t { ShowAll, Hidden, HiddenOrClear };
    // Which sets the walk goes into (open .. close) rather than taking them
    // whole (set): none, pass-through sets at full opacity, every
    // pass-through set, or every set.
    enum eInto : uint8_t { NoSet, PassThroughAtFull, PassThrough, EverySet };

    eHide hide = HiddenOrClear;
    eInto into = PassThroughAtFull;
    // Clipped entries go with their base (counted by countClipMember); off,
    // each is met on its own.
    bool clipGroups = true;
    // A collapsed set is passed over up to its end marker, which is met (the
    // rows of the list view).
    bool toEndOfCollapsed = false;

    bool hides(const CLayerData& l) const {
        return (hide != ShowAll && !l.Visible()) || (hide == HiddenOrClear && l.Opacity() == 0);
    }
    bool goesInto(const CLayerData& begin) const {
        if (into == EverySet) return true;
        if (into == NoSet || (begin.FLayerMode & 127) != LM_PASSTHROUGH) return false;
        return into == PassThrough || begin.Opacity() == 255;
    }
};

// Walks entries from .. to - 1 of list; false when the visitor stopped it
// (a call answered false), true when it ran to the end or the stop flag
// ended it.
template <class V>
bool walkLayerList(const CLayerMngr& list, const SLayerWalkRules& rules, int32_t from, int32_t to, V& v) {
    to = std::min(to, list.Count());
    int32_t i = std::max(from, 0);
    while (i < to && !v.stopped()) {
        const CLayerData& l = *list.getLayer(i);
        const int32_t c = rules.clipGroups ? list.countClipMember(i) : 0;
        if (l.FLayerType == ltSetBegin) {
            const int32_t e = list.setEndOf(i);
            if (rules.hides(l)) {
                i = std::max(i, e) + c + 1;
            } else if (rules.toEndOfCollapsed && !l.FIsExpand && e > i) {
                i = e;
            } else if (rules.goesInto(l)) {
                if (!v.open(i, e)) return false;
                ++i;
            } else if (e < 0) {
                if (!v.unpaired(i)) return false;
                i += c + 1;
            } else {
                if (!v.set(i, e, c)) return false;
                i = e + c + 1;
            }
            continue;
        }
        if (!rules.hides(l) && !(l.FLayerType == ltSetEnd ? v.close(i, c) : v.layer(i, c))) return false;
        i += c + 1;
    }
    return true;
}

// A visitor that does nothing and never stops: the base of the visitors that
// care for a few of the calls only.
struct SLayerWalkVisitor {
    bool stopped() const { return false; }
    bool layer(int32_t, int32_t) { return true; }
    bool set(int32_t, int32_t, int32_t) { return true; }
    bool open(int32_t, int32_t) { return true; }
    bool close(int32_t, int32_t) { return true; }
    bool unpaired(int32_t) { return true; }
};
