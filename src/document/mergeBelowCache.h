// What the merges of a running stroke keep of the layers under the painted
// one. A stroke step changes only the flow image, yet every merge of its box
// walks the whole list; the composite of the entries below the stroke's
// layer is the same for every step, so it is made once per tile of the level
// and copied in, and the walk starts at the painted layer.
//
// The store holds, per pyramid level, square tiles of the level's pixels as
// the walk left them just before its cut entry. A key made of the entries
// below the cut (and the canvas) guards it: when any of them differs the
// level starts over. The document drops the whole store when a stroke
// begins or ends, so nothing kept outlives the stroke it was made for.
//
// The window's live stroke may also be shown from two more looks of the
// whole stack, kept the same way at the shown level: as it is without the
// stroke (Bare) and with the stroke's colour covering the painted layer
// (Painted). A plain colour stroke moves each pixel of its layer, and so the
// composite under the layers above, in a straight line between the two, so
// a step shows the mix of the looks by its coverage instead of composing
// every layer above over its box. Blend modes above that bend that line
// show a little off while the stroke runs; the area shown so is noted, and
// merged exactly once the stroke has ended.
#pragma once

#include <algorithm>
#include <array>
#include <cstdint>
#include <memory>
#include <mutex>
#include <utility>
#include <vector>

#include "document/flowColouring.h"
#include "image/exUtils.h"

class CMergeBelowCache {
public:
    static constexpr int32_t TILE = 32;
    static constexpr int32_t LEVELS = 5;
    // Which kept pixels: below the cut, or the whole stack without and with
    // the stroke's colour.
    enum eStore { Below = 0, Bare = 1, Painted = 2, STORES = 3 };
    // A kept tile: TILE x TILE pixels, rows TILE apart, edge tiles only
    // partly used. Shared, so that a reader keeps its tile alive when the
    // store is emptied or started over on another thread meanwhile.
    using Tile = std::shared_ptr<const uint32_t[]>;

    // The entries below cut and what they look like.
    struct SKey {
        int32_t cut = 0;
        uint64_t below = 0;
        sSize size{0, 0};
        bool operator==(const SKey&) const = default;
    };

    // Readies the store of level for key: kept when the key matches, emptied
    // when it does not.
    void prepare(int32_t level, const SKey& key, eStore store = Below) {
        const std::lock_guard<std::mutex> hold(m_lock);
        SLevel& s = at(store, level);
        if (s.key == key && !s.tiles.empty()) return;
        s.key = key;
        s.cols = (key.size.x + TILE - 1) / TILE;
        s.rows = (key.size.y + TILE - 1) / TILE;
        s.tiles.clear();
        s.tiles.resize(size_t(s.cols) * size_t(s.rows));
        if (store == Bare && level == 0) {
            m_weights.clear();
            m_weights.resize(s.tiles.size());
        }
    }
    // Tile (col, row) of level, or none while it is not made (or the store
    // was emptied under the caller).
    Tile tile(int32_t level, int32_t col, int32_t row, eStore store = Below) const {
        const std::lock_guard<std::mutex> hold(m_lock);
        const SLevel& s = at(store, level);
        const size_t i = slot(s, col, row);
        return i < s.tiles.size() ? s.tiles[i] : nullptr;
    }
    // Keeps the complete pixels of tile (col, row) of level.
    void put(int32_t level, int32_t col, int32_t row, std::unique_ptr<uint32_t[]> px, eStore store = Below) {
        put(level, col, row, Tile(std::move(px)), store);
    }
    void put(int32_t level, int32_t col, int32_t row, Tile px, eStore store = Below) {
        const std::lock_guard<std::mutex> hold(m_lock);
        SLevel& s = at(store, level);
        const size_t i = slot(s, col, row);
        if (i < s.tiles.size()) s.tiles[i] = Tile(std::move(px));
    }
    // How many tiles of level are made.
    int32_t madeTiles(int32_t level, eStore store = Below) const {
        const std::lock_guard<std::mutex> hold(m_lock);
        int32_t n = 0;
        for (const auto& t : at(store, level).tiles) n += t ? 1 : 0;
        return n;
    }
    // The weights the pixels of tile (col, row) of level 0 were last shown
    // with, TILE a row: where the shown level is the mix of the looks by
    // them, a step that leaves a pixel's weight as it was need not mix it
    // again. None when not known.
    using Weights = std::shared_ptr<uint8_t[]>;
    Weights shownWeights(int32_t col, int32_t row) const {
        const std::lock_guard<std::mutex> hold(m_lock);
        const size_t i = slot(at(Bare, 0), col, row);
        return i < m_weights.size() ? m_weights[i] : nullptr;
    }
    void putShownWeights(int32_t col, int32_t row, Weights w) {
        const std::lock_guard<std::mutex> hold(m_lock);
        const size_t i = slot(at(Bare, 0), col, row);
        if (i < m_weights.size()) m_weights[i] = std::move(w);
    }
    // Every level emptied, its memory released.
    void dropAll() {
        const std::lock_guard<std::mutex> hold(m_lock);
        for (SLevel& s : m_levels) {
            std::vector<Tile>().swap(s.tiles);
            s.key = SKey{};
            s.cols = s.rows = 0;
        }
        m_colour = eColour::Unknown;
        m_stepCount = 0;
        std::vector<uint8_t>().swap(m_exact);
        m_exactCols = 0;
        std::vector<Weights>().swap(m_weights);
        m_flowColouring.reset();
    }
    // What the running stroke's steps coloured the flow image with. Only the
    // thread that paints uses it.
    CFlowColouring& flowColouring() { return m_flowColouring; }

    // Whether the stroke may be shown from the kept looks: the window's live
    // stroke only. Playback and renders merge every step exactly.
    void setShowKept(bool on) {
        const std::lock_guard<std::mutex> hold(m_lock);
        m_showKept = on;
    }
    bool showKept() const {
        const std::lock_guard<std::mutex> hold(m_lock);
        return m_showKept;
    }
    // What a step of the stroke put through its coverage: plain, the colour
    // by source-over at opacity; anything else (a gradient, a mask, another
    // put) for the rest of the stroke.
    void noteStrokePut(bool plain, uint32_t colour, uint32_t opacity) {
        const std::lock_guard<std::mutex> hold(m_lock);
        if (!plain || m_colour == eColour::Other || (m_colour == eColour::Plain && colour != m_colourValue)) {
            m_colour = eColour::Other;
            return;
        }
        m_colour = eColour::Plain;
        m_colourValue = colour;
        m_opacity = opacity;
    }
    // The plain colour and the opacity of the last step; false when the
    // stroke put anything else so far, or nothing yet.
    bool strokeColour(uint32_t& colour, uint32_t& opacity) const {
        const std::lock_guard<std::mutex> hold(m_lock);
        if (m_colour != eColour::Plain) return false;
        colour = m_colourValue;
        opacity = m_opacity;
        return true;
    }
    // The area of the paper shown from the kept looks since it was last
    // taken; it outlives the stroke, whose end merges it again.
    void noteShown(const sBox& box) {
        const std::lock_guard<std::mutex> hold(m_lock);
        if (box.w < 1 || box.h < 1) return;
        if (m_shown.w < 1 || m_shown.h < 1) {
            m_shown = box;
            return;
        }
        const int32_t x0 = std::min(m_shown.x, box.x), y0 = std::min(m_shown.y, box.y);
        const int32_t x1 = std::max(m_shown.x + m_shown.w, box.x + box.w);
        const int32_t y1 = std::max(m_shown.y + m_shown.h, box.y + box.h);
        m_shown = sBox{x0, y0, x1 - x0, y1 - y0};
    }
    sBox takeShown() {
        const std::lock_guard<std::mutex> hold(m_lock);
        return std::exchange(m_shown, sBox{0, 0, 0, 0});
    }
    // The box of a step shown from the looks, and where the next step will
    // likely show: the last box moved on as far as it moved from the one
    // before. False until two steps were shown.
    void noteStep(const sBox& box) {
        const std::lock_guard<std::mutex> hold(m_lock);
        m_steps[0] = std::exchange(m_steps[1], box);
        m_stepCount = std::min(m_stepCount + 1, 2);
    }
    // Box of level 0 (of a level size pixels large) merged exactly while the
    // stroke ran: the shown level holds the stroke's paint there, so the
    // look without it is no longer a copy of what is shown.
    void noteExactMerge(const sBox& box, const sSize& size) {
        if (box.w < 1 || box.h < 1 || size.x < 1 || size.y < 1) return;
        const std::lock_guard<std::mutex> hold(m_lock);
        const int32_t cols = (size.x + TILE - 1) / TILE, rows = (size.y + TILE - 1) / TILE;
        if (m_exactCols != cols || m_exact.size() != size_t(cols) * size_t(rows)) {
            m_exact.assign(size_t(cols) * size_t(rows), 0);
            m_exactCols = cols;
        }
        const int32_t c0 = std::max(box.x / TILE, 0), c1 = std::min((box.x + box.w - 1) / TILE, cols - 1);
        const int32_t r0 = std::max(box.y / TILE, 0), r1 = std::min((box.y + box.h - 1) / TILE, rows - 1);
        const SLevel& bare = at(Bare, 0);
        for (int32_t r = r0; r <= r1; ++r)
            for (int32_t c = c0; c <= c1; ++c) {
                m_exact[size_t(r) * size_t(cols) + size_t(c)] = 1;
                // What is shown there is no mix of the looks any more.
                if (const size_t i = slot(bare, c, r); i < m_weights.size()) m_weights[i] = nullptr;
            }
    }
    // Whether tile (col, row) of level 0 was merged exactly while the stroke
    // ran.
    bool mergedExactly(int32_t col, int32_t row) const {
        const std::lock_guard<std::mutex> hold(m_lock);
        if (col < 0 || row < 0 || col >= m_exactCols) return false;
        const size_t i = size_t(row) * size_t(m_exactCols) + size_t(col);
        return i < m_exact.size() && m_exact[i] != 0;
    }
    // Whether a step of the running stroke was shown from the looks.
    bool showingSteps() const {
        const std::lock_guard<std::mutex> hold(m_lock);
        return m_stepCount > 0;
    }
    // The box steps ahead of the last (1: the next one), moved on as the
    // last moved from the one before.
    bool nextStep(sBox& box, int32_t steps = 1) const {
        const std::lock_guard<std::mutex> hold(m_lock);
        if (m_stepCount < 2 || steps < 1) return false;
        const sBox& a = m_steps[0];
        const sBox& b = m_steps[1];
        box = sBox{b.x + steps * (b.x - a.x), b.y + steps * (b.y - a.y), b.w, b.h};
        return true;
    }

private:
    struct SLevel {
        SKey key;
        int32_t cols = 0, rows = 0;
        std::vector<Tile> tiles;
    };
    // The index of (col, row), past the end when outside the level's grid.
    static size_t slot(const SLevel& s, int32_t col, int32_t row) {
        if (col < 0 || row < 0 || col >= s.cols || row >= s.rows) return SIZE_MAX;
        return size_t(row) * size_t(s.cols) + size_t(col);
    }
    SLevel& at(eStore store, int32_t level) { return m_levels[size_t(store) * LEVELS + size_t(level)]; }
    const SLevel& at(eStore store, int32_t level) const {
        return m_levels[size_t(store) * LEVELS + size_t(level)];
    }
    enum class eColour { Unknown, Plain, Other };

    mutable std::mutex m_lock;
    std::array<SLevel, size_t(STORES) * LEVELS> m_levels;
    bool m_showKept = false;
    eColour m_colour = eColour::Unknown;
    uint32_t m_colourValue = 0, m_opacity = 0;
    sBox m_shown{0, 0, 0, 0};
    std::array<sBox, 2> m_steps{};
    int32_t m_stepCount = 0;
    // Tiles of level 0 merged exactly while the stroke ran, m_exactCols a row.
    std::vector<uint8_t> m_exact;
    int32_t m_exactCols = 0;
    // Per tile of the Bare store of level 0: see shownWeights.
    std::vector<Weights> m_weights;
    CFlowColouring m_flowColouring;
};
