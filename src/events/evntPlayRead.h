// Pieces the packet handlers of the player share: fixed records, names,
// index lists and points read at the play position, and the limits every
// size taken from a packet is checked against before anything is allocated.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "events/evnt.h"
#include "events/evntMngr.h"
#include "image/exUtils.h"

// The largest side an image or alpha record may state: that of a document.
inline constexpr int64_t EV_PLAY_MAX_SIDE = 10000;

// The largest side a layer image may reach through a replayed event: that of
// a layer a saved document can hold. Layers pass the paper only through
// moves, canvas resizes, turns and the resolution changes that scale them;
// an event that would take one past this asks for work no recording of a
// drawing needs, and is refused like any other corrupt packet.
inline constexpr int64_t EV_PLAY_MAX_LAYER_SIDE = 32767;

class TPaper;

// Every layer image of paper within EV_PLAY_MAX_LAYER_SIDE: the check after
// each event, which stops a replay whose layers creep past the limit a
// little at a time (moves of up to a paper's side, turns, canvas resizes).
bool playLayersFit(const TPaper& paper);
// Whether a resolution change of paper to w x h keeps every layer image
// within the limit: each scales by the new size over its own view size,
// so a layer larger than the paper grows by the same factor.
bool playResolutionFits(const TPaper& paper, int32_t w, int32_t h);
// Whether a canvas resize to w x h at anchor keeps every layer image within
// the limit: a raster layer keeps what falls outside the new canvas, so its
// image becomes the union of its own rectangle and the canvas.
bool playResizeFits(const TPaper& paper, int32_t w, int32_t h, int32_t anchor);
// Whether turning layer index by angle degrees about the paper's centre
// keeps its image within the limit: a finite angle, and room for the turned
// corners however far the layer reaches past the paper.
bool playRotateFits(const TPaper& paper, int32_t index, float angle);

// A fixed record at the play position.
template <class R> bool playRec(CEventMngr& m, R& out) {
    return m.playRead(&out, uint32_t(sizeof(R)));
}

// len bytes of UTF-16LE text (up to its first zero character) as UTF-8.
bool playName16(CEventMngr& m, uint32_t len, std::string& out);
// len bytes of text, UTF-16LE when utf16, else code page 932 (older
// packets), as UTF-8.
bool playName(CEventMngr& m, bool utf16, uint32_t len, std::string& out);
// A rename packet's head and name.
bool playObjName(CEventMngr& m, bool utf16, SEvObjName& head, std::string& out);
// count 16-bit layer indexes.
bool playIndexList(CEventMngr& m, uint32_t count, std::vector<int32_t>& out);
// count points of two 32-bit coordinates.
bool playPoints(CEventMngr& m, uint32_t count, std::vector<sFPos>& out);

// A 16-bit index field; 65535 stands for -1 (the active or current one).
inline int32_t evIndex16(uint16_t v) {
    return v == 0xFFFF ? -1 : int32_t(v);
}
inline sFPos evFPos(const SEvPoint& p) {
    return sFPos{float(p.x), float(p.y)};
}
inline int32_t evLo16(uint32_t v) {
    return int32_t(v & 0xFFFF);
}
inline int32_t evHi16(uint32_t v) {
    return int32_t(v >> 16);
}
// A side stated by a packet that an image may be made of.
inline bool evSideOk(int64_t v) {
    return v > 0 && v <= EV_PLAY_MAX_SIDE;
}

// Unpacks packedLen bytes at the play position into exactly rawSize bytes.
// rawSize must equal w x h of the box the bytes are meant for: a head that
// states more than the box is refused before anything is read.
bool playUnpackBox(CEventMngr& m, uint32_t packedLen, uint32_t rawSize, int32_t w, int32_t h,
                   std::vector<uint8_t>& out);
