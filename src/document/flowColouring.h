// What the flow image's pixels were last coloured with while a stroke runs.
//
// A step of a coverage-painting brush colours its box of the flow image
// afresh: the layer's pixels copied in, the stroke's colour put over them
// through the coverage. A large brush's box is mostly pixels whose coverage
// the step left as it was, and colouring those again gives the bytes they
// already hold. So, per square tile of the flow image, the coverage each
// pixel was last coloured with is kept, and a step colours only the pixels
// whose coverage differs from it: the same bytes as colouring the whole box,
// for what the step changed.
//
// That holds while nothing but this colouring writes the flow image's pixels
// and the colour, the opacity, the put and the layer stay the same: a tile
// is taken on only when its pixels are the layer's own as the step first
// meets it (coverage 0 colours nothing), and any other step forgets the
// whole store for the rest of the stroke, whose steps then colour their
// boxes whole.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "image/TrueCnvs.h"
#include "image/channel.h"
#include "image/exUtils.h"
#include "image/pixelOps.h"

class CBlockVMTC;

class CFlowColouring {
public:
    static constexpr int32_t TILE = 32;

    // What a step colours with: everything that decides a pixel's bytes
    // besides the layer's pixel and the coverage.
    struct SKey {
        const void* layer = nullptr;
        uint32_t colour = 0;
        uint32_t opacity = 0;
        fptrPixelPut4core put = nullptr;
        bool operator==(const SKey&) const = default;
    };

    // Box of flow (the layer's coordinates) := the layer's pixels with the
    // colour put over them at coverage x opacity / 255, as copying the box
    // in and putting the colour over it whole does. put is a plain put that
    // leaves a pixel alone at opacity 0. False, with nothing written, when
    // the store is off: the caller colours the box whole.
    bool colourBox(TMTC& flow, const TChannel& coverage, const CBlockVMTC& layer, const sBox& box,
                   const SKey& key);
    // colourBox put off until something reads the flow image (a merge, the
    // stroke's end): a render shows nothing of a stroke while it runs, and
    // its steps overlap many times over, so each pixel is coloured once, at
    // its last coverage, instead of at every step that moved it. The boxes
    // are coloured in the order they came, which gives the bytes colouring
    // each at its step gives: a pixel's colour depends on nothing but the
    // layer's pixel and its coverage, and nothing else writes the flow
    // image while they wait. A box the layer does not cover is coloured at
    // once, after what waits. False, with nothing kept, when the store is
    // off: the caller colours the box whole at once.
    bool deferBox(TMTC& flow, const TChannel& coverage, const CBlockVMTC& layer, const sBox& box,
                  const SKey& key);
    // Colours every box put off; nothing when none waits.
    void flushDeferred();
    bool hasDeferred() const { return !m_deferred.empty(); }
    // A step coloured some other way, or wrote the flow image otherwise: off
    // until the next reset. What waits is coloured first.
    void off();
    // Everything forgotten (what waits coloured first), and on again: a
    // stroke begins or ends.
    void reset();
    bool isOff() const { return m_off; }
    // How many tiles are kept (those whose steps colour only what changed).
    int32_t keptTiles() const;

private:
    enum eTile : uint8_t { Unmet = 0, Kept = 1, Whole = 2 };
    struct STile {
        eTile state = Unmet;
        // The coverage each pixel was last coloured with, TILE a row.
        std::shared_ptr<uint8_t[]> last;
    };
    bool prepare(const TMTC& flow, const TChannel& coverage, const CBlockVMTC& layer, const SKey& key);
    // Colours box b (clipped to the flow image), tile by tile.
    void colourRows(TMTC& flow, const TChannel& coverage, const CBlockVMTC& layer, const sBox& b,
                    const SKey& key);

    bool m_off = false;
    bool m_keyed = false;
    SKey m_key;
    sSize m_size{0, 0}; // of the flow image the tiles follow
    int32_t m_cols = 0, m_rows = 0;
    std::vector<STile> m_tiles;
    // The layer's pixels of one tile, reused step to step.
    std::unique_ptr<TMTC> m_layerTile;
    // The boxes put off (clipped to the flow image) and what they colour.
    std::vector<sBox> m_deferred;
    TMTC* m_deferFlow = nullptr;
    const TChannel* m_deferCoverage = nullptr;
    const CBlockVMTC* m_deferLayer = nullptr;
};
