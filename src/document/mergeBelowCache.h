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
#include <utility>
#include <vector>

#include "image/exUtils.h"

class CMergeBelowCache {
public:
    static constexpr int32_t TILE = 32;
    static constexpr int32_t LEVELS = 5;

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
        SLevel& s = m_levels[size_t(level)];
        if (s.key == key && !s.tiles.empty()) return;
        s.key = key;
        s.cols = (key.size.x + TILE - 1) / TILE;
        s.rows = (key.size.y + TILE - 1) / TILE;
        s.tiles.clear();
        s.tiles.resize(size_t(s.cols) * size_t(s.rows));
    }
    // Tile (col, row) of level, or nullptr while it is not made; TILE x
    // TILE pixels, rows TILE apart, edge tiles only partly used.
    uint32_t* tile(int32_t level, int32_t col, int32_t row) const {
        const SLevel& s = m_levels[size_t(level)];
        return s.tiles[size_t(row) * size_t(s.cols) + size_t(col)].get();
    }
    // Keeps the complete pixels of tile (col, row) of level.
    void put(int32_t level, int32_t col, int32_t row, std::unique_ptr<uint32_t[]> px) {
        SLevel& s = m_levels[size_t(level)];
        s.tiles[size_t(row) * size_t(s.cols) + size_t(col)] = std::move(px);
    }
    // How many tiles of level are made.
    int32_t madeTiles(int32_t level) const {
        int32_t n = 0;
        for (const auto& t : m_levels[size_t(level)].tiles) n += t ? 1 : 0;
        return n;
    }
    // Every level emptied, its memory released.
    void dropAll() {
        for (SLevel& s : m_levels) {
            std::vector<std::unique_ptr<uint32_t[]>>().swap(s.tiles);
            s.key = SKey{};
            s.cols = s.rows = 0;
        }
    }

private:
    struct SLevel {
        SKey key;
        int32_t cols = 0, rows = 0;
        std::vector<std::unique_ptr<uint32_t[]>> tiles;
    };
    std::array<SLevel, LEVELS> m_levels;
};
