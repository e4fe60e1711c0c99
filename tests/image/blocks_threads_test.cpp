// Readers of a tiled image on several threads at once, as the merge thread
// reads layers and masks beside the user-interface thread. Reads must leave
// the image untouched and keep no shared "current tile"; under
// ThreadSanitizer a hidden write in a lookup shows up as a race.
#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <thread>
#include <vector>

#include "image/vch.h"
#include "image/vtc.h"

namespace {

struct Digest {
    uint64_t sum = 0;
    sRect found{};
    bool operator==(const Digest&) const = default;
};

Digest readLayer(const CBlockVMTC& img, int32_t stride) {
    Digest d;
    // Each reader walks in its own order, so that any per-image memory of
    // the last tile would be thrown back and forth.
    for (int32_t y = 0; y < img.imageSize.y; ++y)
        for (int32_t x = (y * stride) % img.imageSize.x, n = 0; n < img.imageSize.x;
             ++n, x = (x + stride) % img.imageSize.x)
            d.sum += uint64_t(img.getColor(x, y)) * uint64_t(x + 1) + img.PixelGet(x - 3, y + 5) +
                     img.PixelGetY(x, y);
    img.findRect(d.found);
    sRect r;
    if (img.findVisibleRect(r)) d.sum += uint64_t(r.x1) * 7 + uint64_t(r.y1);
    return d;
}

Digest readMask(const CBlockVCH& m, int32_t stride) {
    Digest d;
    TChannel out(m.imageSize.x, m.imageSize.y);
    m.copyTo(out, 0, 0, false);
    for (int32_t y = 0; y < m.imageSize.y; ++y)
        for (int32_t x = (y * stride) % m.imageSize.x, n = 0; n < m.imageSize.x;
             ++n, x = (x + stride) % m.imageSize.x)
            d.sum +=
                uint64_t(m.getColor(x, y) + out.getColor(x, y)) * uint64_t(y + 1) + m.pixelGet2(x + 1, y);
    m.findRect(d.found);
    return d;
}

} // namespace

TEST(CBlockImageThreads, ConcurrentReadersSeeTheSamePixelsAndChangeNothing) {
    CBlockVMTC img(300, 200);
    CBlockVCH mask(300, 200);
    std::mt19937 rng(77);
    for (int k = 0; k < 400; ++k) {
        const int32_t x = int32_t(rng() % 300), y = int32_t(rng() % 200);
        img.setPixel(x, y, rng());
        mask.setPixel(x, y, uint8_t(rng()));
    }
    img.fillImage({64, 64, 64, 64}, 0x00102030u);
    img.setAlpha({64, 64, 64, 64}, 255);
    mask.fillArea(sBox{128, 128, 64, 64}, 200);

    const Digest layerAlone = readLayer(img, 1);
    const Digest maskAlone = readMask(mask, 1);
    const uint64_t layerBytes = img.getImageDataBytes(), maskBytes = mask.getImageDataBytes();

    constexpr int kThreads = 4;
    // Steps prime to the width, so each reader visits every pixel once.
    const int32_t strides[kThreads] = {1, 7, 13, 19};
    std::vector<Digest> layerSeen(kThreads), maskSeen(kThreads);
    std::vector<std::thread> readers;
    for (int i = 0; i < kThreads; ++i)
        readers.emplace_back([&, i] {
            for (int round = 0; round < 3; ++round) {
                layerSeen[i] = readLayer(img, strides[i]);
                maskSeen[i] = readMask(mask, strides[i]);
            }
        });
    for (auto& t : readers) t.join();

    for (int i = 0; i < kThreads; ++i) {
        EXPECT_EQ(layerSeen[i], layerAlone) << i;
        EXPECT_EQ(maskSeen[i], maskAlone) << i;
    }
    EXPECT_EQ(img.getImageDataBytes(), layerBytes);
    EXPECT_EQ(mask.getImageDataBytes(), maskBytes);
}
