// A tone set is budgeted as a whole: a small file whose packed pattern
// images unfold to more than a set may hold is refused before any image is
// made, with the list as it was; as the default set it leaves the start
// with the built-in tones and a warning that names memory.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "paint/patMngr.h"
#include "paint/toneSetFile.h"
#include "platform/Stream.h"
#include "platform/vorsa/vorsa.h"
#include "support/RecordingUiServices.h"
#include "support/TempDir.h"

namespace {

using Bytes = std::vector<uint8_t>;

void put16(Bytes& b, uint16_t v) {
    b.push_back(uint8_t(v));
    b.push_back(uint8_t(v >> 8));
}
void put32(Bytes& b, uint32_t v) {
    put16(b, uint16_t(v));
    put16(b, uint16_t(v >> 16));
}
void putTag(Bytes& b, const char* tag) {
    const size_t at = b.size();
    b.resize(at + 4);
    std::memcpy(b.data() + at, tag, 4);
}

// The side of the largest pattern image a block may hold (64 MB of 8-bit
// pixels), and its zero pixels packed once.
constexpr int32_t kSide = 8192;

const Bytes& packedZeros() {
    static const Bytes packed = [] {
        const Bytes zeros(size_t(kSide) * kSide, 0);
        uint8_t* out = nullptr;
        uint32_t capacity = 0;
        VDllCompressParam param{nullptr, nullptr, [](void* b, size_t n) { return std::realloc(b, n); }, 0};
        EXPECT_EQ(vdllPack(zeros.data(), uint32_t(zeros.size()), &out, &capacity, &param), VDLLERR_NOTHING);
        Bytes b(out, out + param.result);
        std::free(out);
        return b;
    }();
    return packed;
}

// A tone set of n plain patterns of kSide x kSide, all transparent: the
// record tables' header, then per pattern a "QPAT" block (72-byte header,
// no name) and a "QTNL" channel block.
Bytes hugeSet(uint16_t n) {
    Bytes b;
    putTag(b, "PTST");
    put32(b, 24);
    put16(b, 0);
    put16(b, 1);
    put16(b, n);
    put16(b, 0);
    b.resize(32, 0);
    const Bytes& packed = packedZeros();
    for (uint16_t i = 0; i < n; ++i) {
        putTag(b, "QPAT");
        put32(b, 72);
        put16(b, 8);   // bits
        put16(b, 0);   // a plain pattern
        put16(b, 0);   // name bytes
        put16(b, 2);   // entry version
        put32(b, 256); // flags
        put32(b, 100); // zoom
        put32(b, 0);
        put32(b, 0);
        put32(b, uint32_t(kSide));
        put32(b, uint32_t(kSide));
        b.resize(b.size() + 40, 0);
        putTag(b, "QTNL");
        const uint32_t pad = uint32_t((4 - (b.size() + 44 + packed.size()) % 4) % 4);
        put32(b, uint32_t(40 + packed.size() + pad));
        put16(b, 1);
        put16(b, 2);
        put32(b, 0);
        put32(b, 0);
        put32(b, 0);
        put32(b, uint32_t(kSide));
        put32(b, uint32_t(kSide));
        put32(b, uint32_t(packed.size()));
        put32(b, uint32_t(kSide) * uint32_t(kSide));
        b.resize(b.size() + 8, 0);
        b.insert(b.end(), packed.begin(), packed.end());
        b.resize(b.size() + pad, 0);
    }
    return b;
}

int32_t readBytes(const Bytes& b, CToneMngr& m, bool append) {
    TMemoryStream s;
    s.WriteBuffer(b.data(), int64_t(b.size()));
    s.SetPosition(0);
    int32_t missing = 0;
    return readToneCollection(s, m, append, "mem", &missing);
}

// Nine patterns declare 576 MB: past the set's budget, whether the list is
// replaced or added to; the list stays as it was.
TEST(ToneSetBudget, aSetDeclaringMoreThanItsBudgetIsRefusedWholeWithTheListAsItWas) {
    static_assert(int64_t(9) * kSide * kSide > kToneSetBudget);
    const Bytes file = hugeSet(9);
    ASSERT_LT(file.size(), size_t(1) << 20) << "a small file";
    for (bool append : {false, true}) {
        SCOPED_TRACE(append ? "appended" : "replacing");
        CToneMngr m;
        ASSERT_TRUE(m.makeDefault());
        ASSERT_EQ(m.count(), 2);
        EXPECT_EQ(readBytes(file, m, append), TONESET_MEMORY_BUDGET);
        EXPECT_EQ(m.count(), 2);
    }
}

// The set of the largest patterns that still fits is read.
TEST(ToneSetBudget, aSetWithinItsBudgetIsRead) {
    static_assert(int64_t(2) * kSide * kSide <= kToneSetBudget);
    CToneMngr m;
    EXPECT_EQ(readBytes(hugeSet(2), m, false), 0);
    EXPECT_EQ(m.count(), 2);
}

// As the default set: the built-in tones, the settings' file name cleared,
// and one warning naming memory.
TEST(ToneSetBudget, aDefaultSetOverBudgetLeavesTheBuiltInTonesAndAWarning) {
    ScopedUiServices services;
    TempDir dir;
    const std::string path = dir.file("hostile.qts");
    {
        const Bytes file = hugeSet(9);
        std::ofstream out(path, std::ios::binary);
        out.write(reinterpret_cast<const char*>(file.data()), std::streamsize(file.size()));
    }
    CToneMngr m;
    SToneDefaultPaths paths{path, "", "", false};
    EXPECT_TRUE(m.loadDefault(paths, true));
    EXPECT_EQ(m.count(), 2);
    EXPECT_TRUE(paths.toneFile.empty());
    EXPECT_EQ(m.lastLoadCode(), TONESET_MEMORY_BUDGET);
    ASSERT_EQ(services.ui.warnings.size(), 1u);
    EXPECT_EQ(services.ui.warnings[0], toneLoadFailedText(TONESET_MEMORY_BUDGET));
    EXPECT_NE(services.ui.warnings[0].find(toneSetMemoryText()), std::string::npos);
}

} // namespace
