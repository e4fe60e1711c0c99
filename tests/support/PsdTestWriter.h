// Layered PSD (and PSB) files written field by field from the format's
// record tables (big-endian), for the tests of the layered reader and of the
// document loader, and for the seed corpus. Only what the tests need: layer
// records with their channels, the group marker, UTF-16 name and identifier
// blocks, image resources and the merged image.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

using PsdBytes = std::vector<uint8_t>;

struct PsdChannelSpec {
    int16_t id = 0;
    PsdBytes rows;            // the rectangle's rows, width bytes each, before packing
    uint16_t compression = 1; // 0 raw, 1 PackBits; anything else is written as raw bytes under that word
    bool asIs = false;        // rows written as they are whatever the compression (a count table by hand)
};

struct PsdLayerSpec {
    int32_t left = 0, top = 0, right = 0, bottom = 0;
    std::vector<PsdChannelSpec> channels;
    std::string key = "norm";
    uint8_t opacity = 255;
    uint8_t clipping = 0;
    uint8_t flags = 0;
    std::string name;     // 8-bit
    int32_t section = -1; // "lsct" type; -1: no block
    bool withUnicodeName = false;
    std::u16string unicodeName;
    int32_t layerId = -1; // "lyid"; -1: no block
};

struct PsdDocSpec {
    uint16_t version = 1;
    uint16_t channels = 3;
    int32_t w = 0, h = 0;
    uint16_t depth = 8;
    uint16_t mode = 3;
    PsdBytes resources;
    std::vector<PsdLayerSpec> layers;
    bool mergedAlpha = false; // a negative layer count
    uint16_t compression = 0;
    // The merged image: each channel's rows in turn (w bytes a row at 8 bits,
    // (w + 7) / 8 at 1 bit); short data stays short.
    PsdBytes merged;
};

PsdBytes psdLayeredFile(const PsdDocSpec& s);
// One PackBits row (literal runs of up to 128 bytes, and repeat runs).
PsdBytes psdPackBits(const PsdBytes& row);
// An image resource block.
PsdBytes psdResource(uint16_t id, const PsdBytes& data);
// The alpha channel names resource's data: Pascal strings.
PsdBytes psdAlphaNames(const std::vector<std::string>& names);
// w x h bytes, every one v.
PsdBytes psdPlane(int32_t w, int32_t h, uint8_t v);
