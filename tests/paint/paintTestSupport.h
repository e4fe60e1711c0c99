// Recording puts, image fillers and a byte hash shared by the paint tests.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "image/TrueCnvs.h"
#include "image/channel.h"
#include "image/drawPrims.h"
#include "image/strokePut.h"

namespace painttest {

struct Call {
    int32_t x, y;
    uint32_t col, a;
    bool operator==(const Call&) const = default;
};

inline std::string show(const std::vector<Call>& v, size_t limit = 12) {
    std::string s;
    for (size_t i = 0; i < v.size() && i < limit; ++i)
        s += "(" + std::to_string(v[i].x) + "," + std::to_string(v[i].y) + " c=" + std::to_string(v[i].col) +
             " a=" + std::to_string(v[i].a) + ") ";
    if (v.size() > limit) s += "... (" + std::to_string(v.size()) + ")";
    return s;
}

// Where the recording puts write, and the images whose pixel addresses they
// check the coordinates against.
struct Recorder {
    std::vector<Call> calls;
    std::vector<uint8_t> alphaAtCall; // destination alpha when a 32-bit put was called
    const TMTC* image = nullptr;
    const TChannel* channel = nullptr;
    int32_t wrongAddress = 0;
};

inline Recorder*& currentRecorder() {
    thread_local Recorder* r = nullptr;
    return r;
}

inline void recordEx4(sBGRA* dst, int32_t x, int32_t y, uint32_t col, uint32_t a) {
    Recorder& r = *currentRecorder();
    if (r.image && dst != r.image->pixelAt(x, y)) ++r.wrongAddress;
    r.calls.push_back({x, y, col, a});
    r.alphaAtCall.push_back(dst->A);
}

inline void recordEx1(uint8_t* dst, int32_t x, int32_t y, uint32_t col, uint32_t a) {
    Recorder& r = *currentRecorder();
    if (r.channel && dst != r.channel->seek(x, y)) ++r.wrongAddress;
    r.calls.push_back({x, y, col, a});
}

// The 32-bit inner put: no coordinates, so x and y are recorded as -1.
inline void recordInner32(sBGRA*, uint32_t col, uint32_t a) {
    currentRecorder()->calls.push_back({-1, -1, col, a});
}

inline void recordTCDab(TMTC&, int32_t x, int32_t y, uint32_t col, uint32_t a) {
    currentRecorder()->calls.push_back({x, y, col, a});
}

// Installs a recorder for the scope, and a copy of the installed put context
// (air map included) that the test may change freely: the context before
// comes back untouched at the end.
class ScopedRecorder {
public:
    ScopedRecorder() : m_prev(currentRecorder()) { currentRecorder() = &rec; }
    ~ScopedRecorder() { currentRecorder() = m_prev; }
    ScopedRecorder(const ScopedRecorder&) = delete;
    ScopedRecorder& operator=(const ScopedRecorder&) = delete;
    Recorder rec;
    SPutContext ctx{currentPutContext()};

private:
    CPutContextScope m_use{ctx};
    Recorder* m_prev;
};

inline void fillPattern(TMTC& img, uint32_t seed) {
    for (int32_t y = 0; y < img.m_dwHeight; ++y)
        for (int32_t x = 0; x < img.m_dwWidth; ++x)
            img.pixelAt(x, y)->all = (uint32_t(x) * 2654435761u + uint32_t(y) * 40503u + seed) * 2246822519u;
}

inline void fillChannel(TChannel& ch, uint8_t v) {
    for (int32_t y = 0; y < ch.m_dwHeight; ++y)
        for (int32_t x = 0; x < ch.m_dwWidth; ++x) *ch.seek(x, y) = v;
}

// FNV-1a over the pixels row by row from the top (channels too, whatever
// their row order in memory).
inline uint64_t hashBytes(uint64_t h, const uint8_t* p, size_t n) {
    for (size_t i = 0; i < n; ++i) h = (h ^ p[i]) * 1099511628211ull;
    return h;
}
inline uint64_t hashImage(const TMTC& img, uint64_t h = 14695981039346656037ull) {
    for (int32_t y = 0; y < img.m_dwHeight; ++y)
        h = hashBytes(h, reinterpret_cast<const uint8_t*>(img.pixelAt(0, y)), size_t(img.m_dwWidth) * 4);
    return h;
}
inline uint64_t hashChannel(const TChannel& ch, uint64_t h = 14695981039346656037ull) {
    for (int32_t y = 0; y < ch.m_dwHeight; ++y) h = hashBytes(h, ch.seek(0, y), size_t(ch.m_dwWidth));
    return h;
}

} // namespace painttest
