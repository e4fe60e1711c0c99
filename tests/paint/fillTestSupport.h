// Helpers of the area-fill tests: result channels, their bytes, and a naive
// 4-connected search that the fills are held to.
#pragma once

#include <cstdint>
#include <memory>
#include <queue>
#include <vector>

#include "image/channel.h"
#include "image/exUtils.h"

namespace filltest {

inline std::unique_ptr<TChannel> clearedChannel(int w, int h) {
    auto ch = std::make_unique<TChannel>(w, h);
    ch->PixelFill(0);
    return ch;
}

// Row by row from the top.
inline std::vector<uint8_t> channelBytes(const TChannel& ch) {
    std::vector<uint8_t> v;
    for (int y = 0; y < ch.m_dwHeight; ++y)
        for (int x = 0; x < ch.m_dwWidth; ++x) v.push_back(ch.getColor(x, y));
    return v;
}

// 255 for start and every pixel of a w x h grid reached from it through
// 4-neighbours for which ok(x, y) holds, 0 elsewhere; row by row.
template <class Ok> std::vector<uint8_t> connectedArea(int w, int h, sPos start, Ok ok) {
    std::vector<uint8_t> out(size_t(w * h), 0);
    std::queue<sPos> q;
    out[size_t(start.y * w + start.x)] = 255;
    q.push(start);
    while (!q.empty()) {
        const sPos p = q.front();
        q.pop();
        const sPos n[4] = {{p.x - 1, p.y}, {p.x + 1, p.y}, {p.x, p.y - 1}, {p.x, p.y + 1}};
        for (const sPos& m : n)
            if (m.x >= 0 && m.y >= 0 && m.x < w && m.y < h && !out[size_t(m.y * w + m.x)] && ok(m.x, m.y)) {
                out[size_t(m.y * w + m.x)] = 255;
                q.push(m);
            }
    }
    return out;
}

} // namespace filltest
