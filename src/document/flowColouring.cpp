#include "document/flowColouring.h"

#include <emmintrin.h>

#include <algorithm>
#include <cstring>
#include <new>

#include "document/keptTileMemory.h"
#include "image/Numeric.h"
#include "image/blocks.h"
#include "image/strokePut.h"
#include "image/vtcComposite.h"

namespace {

// Whether copying box of the layer in writes every pixel of it: the box lies
// inside the layer's image and every tile under it is in the grid.
bool layerCoversBox(const CBlockVMTC& layer, const sBox& b) {
    if (b.x < 0 || b.y < 0 || b.x + b.w > layer.imageSize.x || b.y + b.h > layer.imageSize.y) return false;
    const int32_t U = layer.BLOCK_UNIT;
    if (U < 1) return false;
    for (int32_t y = b.y / U * U; y < b.y + b.h; y += U)
        for (int32_t x = b.x / U * U; x < b.x + b.w; x += U)
            if (!layer.blockOfPixel(std::max(x, b.x), std::max(y, b.y))) return false;
    return true;
}

// n pixels at d coloured through coverage c, as a whole box is.
void putThroughCoverage(sBGRA* d, const uint8_t* c, int32_t n, const CFlowColouring::SKey& key) {
    uint8_t alpha[CFlowColouring::TILE];
    for (int32_t done = 0; done < n; done += CFlowColouring::TILE) {
        const int32_t m = std::min(n - done, CFlowColouring::TILE);
        for (int32_t i = 0; i < m; ++i) alpha[i] = uint8_t(mul255(c[done + i], key.opacity));
        innerPut32Span(key.put, d + done, key.colour, alpha, m);
    }
}

// Bit i set where a[i] and b[i] differ, for the n <= TILE bytes of a row
// of a tile: sixteen bytes a compare, the rest one by one, so that nothing
// past either row is read.
uint64_t movedBytes(const uint8_t* a, const uint8_t* b, int32_t n) {
    static_assert(CFlowColouring::TILE <= 32, "a row's bits fit below bit 32");
    uint64_t m = 0;
    int32_t i = 0;
    for (; i + 16 <= n; i += 16) {
        const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(a + i));
        const __m128i y = _mm_loadu_si128(reinterpret_cast<const __m128i*>(b + i));
        m |= uint64_t(uint32_t(~_mm_movemask_epi8(_mm_cmpeq_epi8(x, y))) & 0xFFFFu) << i;
    }
    for (; i < n; ++i) m |= uint64_t(a[i] != b[i]) << i;
    return m;
}

} // namespace

void CFlowColouring::off() {
    flushDeferred();
    m_off = true;
    std::vector<STile>().swap(m_tiles);
    m_cols = m_rows = 0;
}

void CFlowColouring::reset() {
    off();
    m_off = false;
    m_keyed = false;
    m_size = sSize{0, 0};
}

int32_t CFlowColouring::keptTiles() const {
    int32_t n = 0;
    for (const STile& t : m_tiles) n += t.state == Kept ? 1 : 0;
    return n;
}

bool CFlowColouring::prepare(const TMTC& flow, const TChannel& coverage, const CBlockVMTC& layer,
                             const SKey& key) {
    if (!key.put || !flow.isEnable() || !coverage.isEnable() || coverage.m_dwWidth != flow.m_dwWidth ||
        coverage.m_dwHeight != flow.m_dwHeight || !layer.isEnable())
        return false;
    if (m_keyed && !(key == m_key)) return false;
    m_key = key;
    m_keyed = true;
    if (m_size.x != flow.m_dwWidth || m_size.y != flow.m_dwHeight) {
        // A flow image of another size is another set of pixels.
        if (!m_tiles.empty()) return false;
        m_size = flow.FPSZ();
        m_cols = (m_size.x + TILE - 1) / TILE;
        m_rows = (m_size.y + TILE - 1) / TILE;
        m_tiles.resize(size_t(m_cols) * size_t(m_rows));
    }
    if (!m_layerTile) {
        m_layerTile = std::make_unique<TMTC>(TILE, TILE);
        if (!m_layerTile->isEnable()) {
            m_layerTile.reset();
            return false;
        }
    }
    return true;
}

bool CFlowColouring::deferBox(TMTC& flow, const TChannel& coverage, const CBlockVMTC& layer, const sBox& box,
                              const SKey& key) {
    if (m_off) return false;
    // Boxes of another image wait for nobody.
    if (!m_deferred.empty() &&
        (m_deferFlow != &flow || m_deferCoverage != &coverage || m_deferLayer != &layer))
        flushDeferred();
    if (!prepare(flow, coverage, layer, key)) {
        off();
        return false;
    }
    sBox b = box;
    if (!clipBoxToSize(b, flow.FPSZ())) return true;
    // Where the layer does not cover the box, a tile coloured whole puts the
    // colour over what the flow image holds there, step after step, instead
    // of over the layer's pixels: that box is coloured at its step.
    if (!layerCoversBox(layer, b)) {
        flushDeferred();
        colourRows(flow, coverage, layer, b, key);
        return true;
    }
    m_deferred.push_back(b);
    m_deferFlow = &flow;
    m_deferCoverage = &coverage;
    m_deferLayer = &layer;
    return true;
}

void CFlowColouring::flushDeferred() {
    if (m_deferred.empty()) return;
    std::vector<sBox> boxes;
    boxes.swap(m_deferred);
    for (const sBox& b : boxes) colourRows(*m_deferFlow, *m_deferCoverage, *m_deferLayer, b, m_key);
}

bool CFlowColouring::colourBox(TMTC& flow, const TChannel& coverage, const CBlockVMTC& layer, const sBox& box,
                               const SKey& key) {
    if (m_off) return false;
    flushDeferred();
    if (!prepare(flow, coverage, layer, key)) {
        off();
        return false;
    }
    sBox b = box;
    if (!clipBoxToSize(b, flow.FPSZ())) return true;
    colourRows(flow, coverage, layer, b, key);
    return true;
}

void CFlowColouring::colourRows(TMTC& flow, const TChannel& coverage, const CBlockVMTC& layer, const sBox& b,
                                const SKey& key) {
    TMTC& L = *m_layerTile;
    for (int32_t r = b.y / TILE; r <= (b.y + b.h - 1) / TILE; ++r)
        for (int32_t c = b.x / TILE; c <= (b.x + b.w - 1) / TILE; ++c) {
            STile& t = m_tiles[size_t(r) * size_t(m_cols) + size_t(c)];
            const sBox tb{c * TILE, r * TILE, std::min(TILE, m_size.x - c * TILE),
                          std::min(TILE, m_size.y - r * TILE)};
            const int32_t x0 = std::max(b.x, tb.x), x1 = std::min(b.x + b.w, tb.x + tb.w);
            const int32_t y0 = std::max(b.y, tb.y), y1 = std::min(b.y + b.h, tb.y + tb.h);
            bool fetched = false;
            auto fetch = [&]() {
                if (!fetched) bltTo(layer, L, sPos{0, 0}, tb, 255, false);
                fetched = true;
            };
            if (t.state == Unmet) {
                // Taken on only while its pixels are the layer's own: then
                // coverage 0 (all a tile holds before a step meets it) is
                // what they were coloured with.
                t.state = Whole;
                if (layerCoversBox(layer, tb)) {
                    fetch();
                    bool same = true;
                    for (int32_t y = 0; y < tb.h && same; ++y)
                        same =
                            std::memcmp(L.pixelAt(0, y), flow.pixelAt(tb.x, tb.y + y), size_t(tb.w) * 4) == 0;
                    if (same) {
                        // Without memory for its record the tile stays one
                        // that is coloured whole.
                        try {
                            t.last = takeKeptTileMemory<uint8_t>(size_t(TILE) * TILE, true);
                            t.state = Kept;
                        } catch (const std::bad_alloc&) {
                        }
                    }
                }
            }
            if (t.state == Whole) {
                const sBox part{x0, y0, x1 - x0, y1 - y0};
                bltTo(layer, flow, part.pos(), part, 255, false);
                for (int32_t y = y0; y < y1; ++y)
                    putThroughCoverage(flow.pixelAt(x0, y), coverage.seek(x0, y), x1 - x0, key);
                continue;
            }
            for (int32_t y = y0; y < y1; ++y) {
                const uint8_t* cov = coverage.seek(x0, y);
                uint8_t* last = &t.last[size_t(y - tb.y) * TILE + size_t(x0 - tb.x)];
                const int32_t n = x1 - x0;
                uint64_t moved = movedBytes(cov, last, n);
                // Runs of pixels whose coverage moved, each coloured afresh.
                while (moved != 0) {
                    const int32_t i = __builtin_ctzll(moved);
                    // The bits past n are clear, so a run ends by bit 32.
                    const int32_t j = i + __builtin_ctzll(~moved >> i);
                    moved &= ~uint64_t(0) << j;
                    fetch();
                    sBGRA* d = flow.pixelAt(x0 + i, y);
                    std::memcpy(d, L.pixelAt(x0 + i - tb.x, y - tb.y), size_t(j - i) * 4);
                    putThroughCoverage(d, cov + i, j - i, key);
                    std::memcpy(last + i, cov + i, size_t(j - i));
                }
            }
        }
}
