// The packer and unpacker of image and event payloads.
#include <gtest/gtest.h>

#include <zstd.h>

#include <cstdlib>
#include <cstring>
#include <random>
#include <vector>

#include "platform/Bytes.h"
#include "platform/vorsa/vorsa.h"

namespace {

using Bytes = std::vector<uint8_t>;

// A run of 32 x 32 BGRA tiles as the painting code stores them: a gradient
// with a little noise, opaque.
Bytes tileRun(size_t bytes, uint32_t seed) {
    // A full tile is 32 * 32 * 4 = 4096 bytes, and x and y start again with each tile. Byte 4230
    // belongs to pixel 1057, which is x = 1, y = 1 of the second tile. Its channel is 4230 % 4 =
    // 2, so it becomes (1 + 1) * 3 = 6. A length that is no multiple of 4 simply stops inside a
    // pixel.
    Bytes b(bytes);
    std::mt19937 rng(seed);
    for (size_t i = 0; i < bytes; ++i) {
        const size_t px = i / 4, x = px % 32, y = (px / 32) % 32;
        switch (i % 4) {
        case 0:
            b[i] = uint8_t(x * 7 + (rng() & 3));
            break;
        case 1:
            b[i] = uint8_t(y * 5 + (rng() & 3));
            break;
        case 2:
            b[i] = uint8_t((x + y) * 3);
            break;
        default:
            b[i] = 255;
            break;
        }
    }
    return b;
}

void* grow(void* block, size_t n) {
    // realloc of a null block allocates a new one, so callers may start with a null buffer and a
    // capacity of 0. What comes out of it has to be released with std::free.
    return std::realloc(block, n);
}

Bytes pack(const Bytes& src) {
    uint8_t* buffer = nullptr;
    uint32_t capacity = 0;
    VDllCompressParam param{nullptr, nullptr, grow, 0};
    const VDllErr e = vdllPack(src.data(), uint32_t(src.size()), &buffer, &capacity, &param);
    Bytes out;
    // param.result is the packed length, which may be less than the capacity. The bytes are copied
    // out before the buffer is freed, and after a failure the returned vector stays empty.
    if (e == VDLLERR_NOTHING) out.assign(buffer, buffer + param.result);
    std::free(buffer);
    EXPECT_EQ(e, VDLLERR_NOTHING);
    return out;
}

// Unpacks into a block with guard bytes on both sides and checks the guards.
VDllErr unpackGuarded(const Bytes& packed, uint32_t size, Bytes* out = nullptr) {
    constexpr size_t kGuard = 64;
    // For a size of 4096 the block has 4224 bytes: guard at 0 to 63, destination at 64 to 4159,
    // guard from 4160 on. The guards are checked whatever the unpacker returns, so failing input
    // must not write outside either.
    Bytes block(size + 2 * kGuard, 0xA5);
    const VDllErr e = vdllUnpack(packed.data(), uint32_t(packed.size()), block.data() + kGuard, size);
    for (size_t i = 0; i < kGuard; ++i) {
        EXPECT_EQ(block[i], 0xA5) << "written before the destination";
        EXPECT_EQ(block[kGuard + size + i], 0xA5) << "written past the destination";
    }
    if (out) out->assign(block.begin() + kGuard, block.begin() + kGuard + size);
    return e;
}

TEST(VdllPack, RoundTripsTileRunsOfEverySize) {
    std::vector<size_t> sizes;
    for (size_t n = 0; n <= 16; ++n) sizes.push_back(n * 4096); // whole runs of 0 to 16 tiles
    for (size_t n = 0; n <= 1024; ++n) sizes.push_back(n);      // every small size
    // The modulus is 65537 so that 65536 itself can come up. With the two lists above this makes
    // 17 + 1025 + 200 = 1242 sizes, and each size also seeds its own picture.
    std::mt19937 rng(7);
    for (int i = 0; i < 200; ++i) sizes.push_back(rng() % 65537); // anything up to 64 KiB
    for (size_t size : sizes) {
        const Bytes src = tileRun(size, uint32_t(size));
        const Bytes packed = pack(src);
        ASSERT_FALSE(packed.empty()) << size;
        Bytes back;
        ASSERT_EQ(unpackGuarded(packed, uint32_t(size), &back), VDLLERR_NOTHING) << size;
        ASSERT_EQ(back, src) << size;
    }
}

TEST(VdllPack, RandomBytesRoundTripAndTilesPackSmall) {
    std::mt19937 rng(11);
    Bytes noise(65536);
    for (auto& b : noise) b = uint8_t(rng());
    Bytes back;
    // Evenly random bytes leave nothing to compress, so this exercises output that is no smaller
    // than its input. The tile run below must shrink to less than 49152 bytes.
    ASSERT_EQ(unpackGuarded(pack(noise), 65536, &back), VDLLERR_NOTHING);
    EXPECT_EQ(back, noise);
    EXPECT_LT(pack(tileRun(65536, 3)).size(), 65536u * 3 / 4);
}

TEST(VdllPack, TheWriterFormGivesTheSameBytesInPieces) {
    const Bytes src = tileRun(16 * 4096, 5);
    const Bytes whole = pack(src);
    struct Sink {
        Bytes bytes;
        int pieces = 0;
    } sink;
    // The lambda captures nothing, so that it can be passed as a plain function; its state arrives
    // through the user pointer set in param. It follows fwrite: size * count bytes come in, and
    // returning count means that they were all taken.
    auto write = [](const void* data, size_t size, size_t count, void* user) -> size_t {
        auto* s = static_cast<Sink*>(user);
        const auto* p = static_cast<const uint8_t*>(data);
        s->bytes.insert(s->bytes.end(), p, p + size * count);
        ++s->pieces;
        return count;
    };
    // A work buffer far smaller than the output: it passes in many pieces.
    auto* work = static_cast<uint8_t*>(std::malloc(4096));
    uint32_t capacity = 4096;
    VDllCompressParam param{&sink, write, grow, 0};
    ASSERT_EQ(vdllPack(src.data(), uint32_t(src.size()), &work, &capacity, &param), VDLLERR_NOTHING);
    std::free(work);
    EXPECT_EQ(param.result, sink.bytes.size());
    // The result must not depend on how the output was cut up: the pieces joined together equal
    // the single buffer that pack() returned.
    EXPECT_EQ(sink.bytes, whole);
    EXPECT_GT(sink.pieces, 1);
}

TEST(VdllPack, FailuresAreReported) {
    const Bytes src = tileRun(8192, 1);
    // A fixed buffer too small for the output, with no way to grow.
    uint8_t small[16];
    uint8_t* buffer = small;
    uint32_t capacity = sizeof small;
    // The result starts at 123, so the 0 expected after the failure shows that the packer reset
    // it. The caller's buffer pointer must also stay as it was.
    VDllCompressParam fixed{nullptr, nullptr, nullptr, 123};
    EXPECT_EQ(vdllPack(src.data(), uint32_t(src.size()), &buffer, &capacity, &fixed), VDLLERR_NO_MEMORY);
    EXPECT_EQ(fixed.result, 0u);
    EXPECT_EQ(buffer, small);

    // A writer that takes less than it is given.
    auto refuse = [](const void*, size_t, size_t count, void*) -> size_t { return count - 1; };
    uint8_t* work = nullptr;
    capacity = 0;
    VDllCompressParam w{nullptr, refuse, grow, 0};
    EXPECT_EQ(vdllPack(src.data(), uint32_t(src.size()), &work, &capacity, &w), VDLLERR_FILE_WRITE);
    EXPECT_EQ(capacity, 16384u); // the work buffer it made for itself
    std::free(work);

    EXPECT_EQ(vdllPack(nullptr, 4, &buffer, &capacity, &fixed), VDLLERR_PARAM);
    EXPECT_EQ(vdllPack(src.data(), 4, &buffer, &capacity, nullptr), VDLLERR_PARAM);
}

TEST(VdllUnpack, RefusesAnotherSize) {
    const Bytes src = tileRun(4096, 2);
    const Bytes packed = pack(src);
    // The destination size has to equal the unpacked size exactly. One byte less, one byte more
    // and none at all are refused alike with VDLLERR_RANGE.
    EXPECT_EQ(unpackGuarded(packed, 4095), VDLLERR_RANGE);
    EXPECT_EQ(unpackGuarded(packed, 4097), VDLLERR_RANGE);
    EXPECT_EQ(unpackGuarded(packed, 0), VDLLERR_RANGE);
}

TEST(VdllUnpack, EveryTruncationFails) {
    const Bytes packed = pack(tileRun(3 * 4096, 4));
    // Runs from an empty input up to one byte short of the whole. Which error comes back may
    // differ with the place of the cut, so the check is just that none of them succeeds.
    for (size_t n = 0; n < packed.size(); ++n) {
        const Bytes cut(packed.begin(), packed.begin() + n);
        EXPECT_NE(unpackGuarded(cut, 3 * 4096), VDLLERR_NOTHING) << "cut at " << n;
    }
}

TEST(VdllUnpack, DamageFailsOrChangesNothing) {
    const Bytes src = tileRun(2 * 4096, 6);
    const Bytes packed = pack(src);
    int harmless = 0;
    for (size_t i = 0; i < packed.size(); ++i) {
        // Each byte is damaged three ways: its lowest bit, its highest bit and all eight bits at
        // once.
        for (uint8_t flip : {uint8_t(0x01), uint8_t(0x80), uint8_t(0xFF)}) {
            Bytes bad = packed;
            bad[i] ^= flip;
            Bytes back;
            const VDllErr e = unpackGuarded(bad, uint32_t(src.size()), &back);
            // The checksum catches every change of the unpacked bytes; a
            // flip of a bit the decoder never looks at changes nothing.
            if (e == VDLLERR_NOTHING) {
                EXPECT_EQ(back, src) << "byte " << i << " flip " << int(flip);
                ++harmless;
            }
        }
    }
    EXPECT_LT(harmless, 10);
}

TEST(VdllUnpack, ExactlyOnePayloadOfThePackersForm) {
    const Bytes src = tileRun(4096, 8);
    const Bytes packed = pack(src);
    Bytes twice = packed;
    twice.insert(twice.end(), packed.begin(), packed.end());
    // 8192 is the sum of both payloads, so the size fits and the refusal must come from there
    // being a second frame. That is why the error is VDLLERR_EXTRACT and not VDLLERR_RANGE.
    EXPECT_EQ(unpackGuarded(twice, 8192), VDLLERR_EXTRACT);
    Bytes trailing = packed;
    trailing.push_back(0);
    EXPECT_EQ(unpackGuarded(trailing, 4096), VDLLERR_EXTRACT);

    // Frames another writer could make: without a checksum, or skippable.
    Bytes plain(ZSTD_compressBound(src.size()));
    // ZSTD_compress adds no checksum by default. The data and the unpacked size are right, which
    // leaves the missing checksum as the reason to refuse. The call runs while plain still has its
    // full bound, and resize then cuts it to the real length.
    plain.resize(ZSTD_compress(plain.data(), plain.size(), src.data(), src.size(), 1));
    EXPECT_EQ(unpackGuarded(plain, 4096), VDLLERR_EXTRACT);
    // A skippable frame is a magic number, a length and that many bytes to ignore, here 4 + 4 + 4.
    // It unpacks to nothing, so it would match a destination size of 0 if it were let through.
    Bytes skippable(8 + 4);
    putLE32(skippable.data(), 0x184D2A50u);
    putLE32(skippable.data() + 4, 4);
    EXPECT_EQ(unpackGuarded(skippable, 0), VDLLERR_EXTRACT);

    EXPECT_EQ(vdllUnpack(nullptr, 10, plain.data(), 1), VDLLERR_PARAM);
    EXPECT_EQ(vdllUnpack(packed.data(), uint32_t(packed.size()), nullptr, 4096), VDLLERR_PARAM);
}

TEST(VdllUnpack, AnEmptyPayloadRoundTrips) {
    const Bytes packed = pack({});
    EXPECT_FALSE(packed.empty()); // a packed size of 0 means failure to callers
    // A null destination is accepted here because the size is 0. With 4096 bytes to write, the
    // test above expects VDLLERR_PARAM for it.
    EXPECT_EQ(vdllUnpack(packed.data(), uint32_t(packed.size()), nullptr, 0), VDLLERR_NOTHING);
}

} // namespace
