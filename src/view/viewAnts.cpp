/*
 * Marks the viewport pixels on the selection's edge and paints them as dashes. The marks outlive a
 * repaint, so moving the dashes takes only draw with another offset, while a changed mask, zoom or
 * rotation takes update. After a shift, the strips it answers hold no usable marks until update
 * has run on them.
 */
#include "view/viewAnts.h"

#include <algorithm>
#include <array>
#include <cstring>

#include "view/viewCache.h"
#include "view/viewResample.h"

void TAntsOutline::resize(const sSize& viewport) {
    m_size = {std::max(0, viewport.x), std::max(0, viewport.y)};
    m_ants.assign(size_t(m_size.x) * size_t(m_size.y), 0);
}

void TAntsOutline::clear() {
    std::fill(m_ants.begin(), m_ants.end(), uint8_t(0));
}

bool TAntsOutline::any() const {
    return std::any_of(m_ants.begin(), m_ants.end(), [](uint8_t v) { return v != 0; });
}

void TAntsOutline::update(const TViewGeom& view, const TChannel& mask, const sSize& levelSize,
                          const sBox& box) {
    sBox b = box;
    if (!clipBoxToSize(b, m_size)) return;
    const SViewSampler s(view);
    // Positions past the channel count as outside too, whatever the level says.
    const int64_t W = std::min(levelSize.x, mask.m_dwWidth), H = std::min(levelSize.y, mask.m_dwHeight);
    // The last positions inside, in 4096ths of a pixel; a width of 0 gives -1, which rejects every
    // sample.
    const int64_t W4 = W * 4096 - 1, H4 = H * 4096 - 1;
    const bool hasMask = mask.isEnable();
    // One row of samples, a pixel wider than the box on both sides.
    auto sampleRow = [&](int32_t y, std::vector<uint8_t>& row) {
        for (int32_t i = 0; i < b.w + 2; ++i) {
            const int32_t x = b.x - 1 + i;
            const int64_t X = s.X(x, y), Y = s.Y(x, y);
            row[size_t(i)] = hasMask && X >= 0 && X <= W4 && Y >= 0 && Y <= H4 &&
                             mask.getColor(int32_t(X >> 12), int32_t(Y >> 12)) >= 128;
        }
    };
    // The rows above, at and below y; each step samples just the new lower row.
    std::array<std::vector<uint8_t>, 3> rows;
    for (auto& r : rows) r.resize(size_t(b.w) + 2);
    sampleRow(b.y - 1, rows[0]);
    sampleRow(b.y, rows[1]);
    for (int32_t y = b.y; y < b.y + b.h; ++y) {
        sampleRow(y + 1, rows[2]);
        const uint8_t *up = rows[0].data(), *mid = rows[1].data(), *down = rows[2].data();
        uint8_t* out = &m_ants[size_t(y) * size_t(m_size.x) + size_t(b.x)];
        // Entries 0 and b.w + 1 are neighbours beyond the box, sampled rather than read from
        // m_ants, so a box updated alone joins its surroundings without a seam.
        for (int32_t i = 1; i <= b.w; ++i)
            out[i - 1] = mid[i] && !(mid[i - 1] && mid[i + 1] && up[i] && down[i]);
        std::rotate(rows.begin(), rows.begin() + 1, rows.end());
    }
}

int32_t TAntsOutline::shift(int32_t dx, int32_t dy, sBox strips[2]) {
    const int32_t n = scrolledInStrips(m_size, dx, dy, strips);
    // With the whole viewport answered, the old marks stay in place for the caller to overwrite.
    if (n == 0 || (n == 1 && strips[0] == sBox{0, 0, m_size.x, m_size.y})) return n;
    // New (x, y) = old (x + dx, y + dy).
    const int32_t w = m_size.x, h = m_size.y;
    const std::vector<uint8_t> old(m_ants);
    std::fill(m_ants.begin(), m_ants.end(), uint8_t(0));
    // For w = 100 and dx = -10, columns 10 to 99 take old columns 0 to 89; columns 0 to 9 stay 0.
    const int32_t x0 = std::max(0, -dx), x1 = std::min(w, w - dx);
    for (int32_t y = std::max(0, -dy); y < std::min(h, h - dy); ++y)
        std::memcpy(&m_ants[size_t(y) * size_t(w) + size_t(x0)],
                    &old[size_t(y + dy) * size_t(w) + size_t(x0 + dx)], size_t(x1 - x0));
    return n;
}

void TAntsOutline::draw(TMTC& dst, const sBox& box, int32_t offset) const {
    sBox b = box;
    if (!clipBoxToSize(b, m_size) || !clipBoxToSize(b, dst.FPSZ())) return;
    for (int32_t y = b.y; y < b.y + b.h; ++y) {
        const uint8_t* in = &m_ants[size_t(y) * size_t(m_size.x)];
        sBGRA* out = dst.pixelAt(0, y);
        // Sums 0 to 3 modulo 8 give white, 4 to 7 black, so adding 1 to offset moves the dashes
        // one pixel towards the upper left.
        for (int32_t x = b.x; x < b.x + b.w; ++x)
            if (in[x]) out[x].all = kAntsColors[((x + y + offset) & 4) >> 2];
    }
}
