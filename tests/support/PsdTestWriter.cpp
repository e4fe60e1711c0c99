/*
 * Builds layered PSD or PSB files in memory from a PsdDocSpec. psdLayeredFile writes the header,
 * the resources, the layer section from layerInfo and last the merged image. Layer channels, and a
 * merged image with compression 1, go through channelData, which packs rows with psdPackBits.
 * Sections are built as whole buffers first, because their lengths stand before them.
 */
#include "support/PsdTestWriter.h"

#include <algorithm>

#include "platform/Bytes.h"

namespace {

void length(ByteWriter& w, bool wide, uint64_t n) {
    if (wide) w.u32be(uint32_t(n >> 32));
    w.u32be(uint32_t(n));
}

// No padding is added here, so a caller whose block needs it pads the data first. The key must
// point at four bytes or more.
void tagged(ByteWriter& w, const char* key, const PsdBytes& data) {
    w.bytes("8BIM", 4);
    w.bytes(key, 4);
    w.u32be(uint32_t(data.size()));
    w.bytes(data.data(), data.size());
}

// One channel's data: the compression word, then the rows.
PsdBytes channelData(const PsdChannelSpec& c, int32_t width, int32_t height, bool wide) {
    ByteWriter w;
    w.u16be(c.compression);
    // Besides rows written by hand, an empty rectangle takes this way too: it has no rows to
    // count.
    if (c.compression != 1 || c.asIs || width <= 0 || height <= 0) {
        w.bytes(c.rows.data(), c.rows.size());
        return w.data();
    }
    std::vector<PsdBytes> packed;
    for (int32_t y = 0; y < height; ++y) {
        // Both ends are clamped to the data given, so short data makes short or empty rows that
        // are still counted: 10 bytes at width 4 pack as 4, 4 and 2.
        const size_t from = std::min(c.rows.size(), size_t(y) * size_t(width));
        const size_t to = std::min(c.rows.size(), from + size_t(width));
        packed.push_back(psdPackBits(PsdBytes(c.rows.begin() + from, c.rows.begin() + to)));
    }
    // The counts of all rows stand before the first row, so packing has to be finished by now.
    for (const PsdBytes& p : packed) wide ? w.u32be(uint32_t(p.size())) : w.u16be(uint16_t(p.size()));
    for (const PsdBytes& p : packed) w.bytes(p.data(), p.size());
    return w.data();
}

PsdBytes layerInfo(const PsdDocSpec& s) {
    const bool wide = s.version == 2;
    ByteWriter w;
    const int n = int(s.layers.size());
    // With mergedAlpha, 3 layers are written as -3, the word 0xFFFD.
    w.u16be(uint16_t(int16_t(s.mergedAlpha ? -n : n)));
    std::vector<std::vector<PsdBytes>> data;
    for (const PsdLayerSpec& L : s.layers) {
        const int32_t lw = L.right - L.left, lh = L.bottom - L.top;
        w.u32be(uint32_t(L.top));
        w.u32be(uint32_t(L.left));
        w.u32be(uint32_t(L.bottom));
        w.u32be(uint32_t(L.right));
        w.u16be(uint16_t(L.channels.size()));
        data.emplace_back();
        for (const PsdChannelSpec& c : L.channels) {
            // The pixels follow the last layer record, yet each record states its channels' sizes,
            // so the data is made now and kept. The size includes the compression word.
            data.back().push_back(channelData(c, lw, lh, wide));
            w.u16be(uint16_t(c.id));
            length(w, wide, data.back().back().size());
        }
        w.bytes("8BIM", 4);
        w.bytes(L.key.data(), 4);
        w.u8(L.opacity);
        w.u8(L.clipping);
        w.u8(L.flags);
        w.u8(0);
        ByteWriter x;
        x.u32be(0); // no layer mask
        x.u32be(0); // no blending ranges
        x.u8(uint8_t(L.name.size()));
        x.bytes(L.name.data(), L.name.size());
        // The length byte counts towards the multiple of four: a name of 5 makes 6 bytes and takes
        // 2 zeros.
        x.zeros((4 - (1 + L.name.size()) % 4) % 4);
        if (L.section >= 0) {
            ByteWriter b;
            b.u32be(uint32_t(L.section));
            tagged(x, "lsct", b.data());
        }
        if (L.withUnicodeName) {
            ByteWriter b;
            b.u32be(uint32_t(L.unicodeName.size()));
            for (char16_t c : L.unicodeName) b.u16be(uint16_t(c));
            if (b.size() % 4) b.zeros(4 - b.size() % 4);
            tagged(x, "luni", b.data());
        }
        if (L.layerId >= 0) {
            ByteWriter b;
            b.u32be(uint32_t(L.layerId));
            tagged(x, "lyid", b.data());
        }
        w.u32be(uint32_t(x.size()));
        w.bytes(x.data().data(), x.size());
    }
    for (const auto& layer : data)
        for (const PsdBytes& c : layer) w.bytes(c.data(), c.size());
    if (w.size() % 2) w.u8(0);
    return w.data();
}

} // namespace

// Alternates repeat runs of 3 to 128 equal bytes with literal runs of 1 to 128. An empty row gives
// no bytes.
PsdBytes psdPackBits(const PsdBytes& row) {
    ByteWriter w;
    size_t i = 0;
    while (i < row.size()) {
        size_t run = 1;
        while (i + run < row.size() && run < 128 && row[i + run] == row[i]) ++run;
        if (run >= 3) {
            // A run of 5 gives the count byte -4 (0xFC), one of 128 gives -127.
            w.u8(uint8_t(int8_t(1 - int(run))));
            w.u8(row[i]);
            i += run;
            continue;
        }
        // A literal stops where three equal bytes begin; a mere pair stays inside it. A B C C C
        // becomes a literal of 2, then a run of 3.
        size_t lit = 1;
        while (i + lit < row.size() && lit < 128 &&
               !(i + lit + 2 < row.size() && row[i + lit] == row[i + lit + 1] &&
                 row[i + lit] == row[i + lit + 2]))
            ++lit;
        w.u8(uint8_t(lit - 1));
        w.bytes(row.data() + i, lit);
        i += lit;
    }
    return w.data();
}

PsdBytes psdResource(uint16_t id, const PsdBytes& data) {
    ByteWriter w;
    w.bytes("8BIM", 4);
    w.u16be(id);
    w.u16be(0); // empty name, padded
    w.u32be(uint32_t(data.size()));
    w.bytes(data.data(), data.size());
    if (data.size() % 2) w.u8(0);
    return w.data();
}

PsdBytes psdAlphaNames(const std::vector<std::string>& names) {
    ByteWriter w;
    for (const std::string& n : names) {
        w.u8(uint8_t(n.size()));
        w.bytes(n.data(), n.size());
    }
    return w.data();
}

PsdBytes psdPlane(int32_t w, int32_t h, uint8_t v) {
    return PsdBytes(size_t(w) * size_t(h), v);
}

PsdBytes psdLayeredFile(const PsdDocSpec& s) {
    const bool wide = s.version == 2;
    ByteWriter w;
    w.bytes("8BPS", 4);
    w.u16be(s.version);
    w.zeros(6);
    w.u16be(s.channels);
    w.u32be(uint32_t(s.h));
    w.u32be(uint32_t(s.w));
    w.u16be(s.depth);
    w.u16be(s.mode);
    w.u32be(0); // no colour-mode data
    w.u32be(uint32_t(s.resources.size()));
    w.bytes(s.resources.data(), s.resources.size());
    if (s.layers.empty() && !s.mergedAlpha) {
        length(w, wide, 0);
    } else {
        const PsdBytes info = layerInfo(s);
        // The section holds the layer length field itself (4 or 8 bytes), the layer data and the 4
        // zero bytes of the global mask length.
        length(w, wide, (wide ? 8 : 4) + info.size() + 4);
        length(w, wide, info.size());
        w.bytes(info.data(), info.size());
        w.u32be(0); // no global layer mask
    }
    w.u16be(s.compression);
    if (s.compression == 1) {
        const int32_t rowBytes = s.depth == 1 ? (s.w + 7) / 8 : s.w;
        // The channels are packed as one tall channel, so that the counts of all of them come
        // before any row.
        PsdChannelSpec all{0, s.merged, 1};
        const PsdBytes d = channelData(all, rowBytes, int32_t(s.channels) * s.h, wide);
        // channelData begins with its own compression word, which is already written above.
        w.bytes(d.data() + 2, d.size() - 2);
    } else {
        w.bytes(s.merged.data(), s.merged.size());
    }
    return w.data();
}
