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
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <mutex>
#include <utility>
#include <vector>

#include "image/exUtils.h"

class CMergeBelowCache {
public:
    static constexpr int32_t TILE = 32;
    static constexpr int32_t LEVELS = 5;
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
    void prepare(int32_t level, const SKey& key) {
        const std::lock_guard<std::mutex> hold(m_lock);
        SLevel& s = m_levels[size_t(level)];
        if (s.key == key && !s.tiles.empty()) return;
        s.key = key;
        s.cols = (key.size.x + TILE - 1) / TILE;
        s.rows = (key.size.y + TILE - 1) / TILE;
        s.tiles.clear();
        s.tiles.resize(size_t(s.cols) * size_t(s.rows));
    }
    // Tile (col, row) of level, or none while it is not made (or the store
    // was emptied under the caller).
    Tile tile(int32_t level, int32_t col, int32_t row) const {
        const std::lock_guard<std::mutex> hold(m_lock);
        const SLevel& s = m_levels[size_t(level)];
        const size_t i = slot(s, col, row);
        return i < s.tiles.size() ? s.tiles[i] : nullptr;
    }
    // Keeps the complete pixels of tile (col, row) of level.
    void put(int32_t level, int32_t col, int32_t row, std::unique_ptr<uint32_t[]> px) {
        const std::lock_guard<std::mutex> hold(m_lock);
        SLevel& s = m_levels[size_t(level)];
        const size_t i = slot(s, col, row);
        if (i < s.tiles.size()) s.tiles[i] = Tile(std::move(px));
    }
    // How many tiles of level are made.
    int32_t madeTiles(int32_t level) const {
        const std::lock_guard<std::mutex> hold(m_lock);
        int32_t n = 0;
        for (const auto& t : m_levels[size_t(level)].tiles) n += t ? 1 : 0;
        return n;
    }
    // Every level emptied, its memory released.
    void dropAll() {
        const std::lock_guard<std::mutex> hold(m_lock);
        for (SLevel& s : m_levels) {
            std::vector<Tile>().swap(s.tiles);
            s.key = SKey{};
            s.cols = s.rows = 0;
        }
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
    mutable std::mutex m_lock;
    std::array<SLevel, LEVELS> m_levels;
};
