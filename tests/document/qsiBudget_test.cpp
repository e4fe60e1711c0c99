// A native document file whose blocks together claim more memory than the
// read may take is refused whole; the layer list never grows past its limit
// on any road, and the writer never stores a count that reads back as
// another; a name that opens can be saved again.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "Paper_testSupport.h"
#include "document/Layer.h"
#include "document/LayerMngr.h"
#include "document/mask2.h"
#include "document/maskFile.h"
#include "document/qsiFile.h"
#include "document/readBudget.h"
#include "events/evntMngr.h"
#include "platform/Bytes.h"
#include "platform/Stream.h"
#include "platform/TextConv.h"
#include "support/BlockTestSupport.h"
#include "support/RecordingUiServices.h"
#include "support/TempDir.h"

namespace {

constexpr int64_t MiB = 1 << 20;

// The machine the reads below run on; the real one is restored after.
int64_t g_physical = 0;
SMachineMemory fakeMachine() {
    return {g_physical, 0};
}
class ScopedMachine {
public:
    explicit ScopedMachine(int64_t physical) : m_prev(setMachineMemoryFunc(&fakeMachine)) {
        g_physical = physical;
    }
    ~ScopedMachine() { setMachineMemoryFunc(m_prev); }

private:
    TMachineMemoryFunc m_prev;
};

// ---- hand-built files, laid out from the record tables ----

std::vector<uint8_t> docHeader(int32_t w, int32_t h, int32_t version = 2) {
    ByteWriter b;
    b.bytes("QPIM", 4);
    b.u32(48);
    b.s32(w);
    b.s32(h);
    b.s32(version);
    b.u32(0);
    b.u32(0); // flags
    b.u32(0x00FFFFFF);
    b.zeros(24);
    return b.data();
}

std::vector<uint8_t> layerBlock(int32_t w, int32_t h, const std::vector<uint8_t>& name = {'L', 0, 0, 0}) {
    ByteWriter b;
    b.bytes("QLYR", 4);
    b.u32(72 + uint32_t(name.size()));
    b.s32(0);        // index
    b.u16(1 | 0x80); // visible, expanded
    b.u8(3);         // LM_STD
    b.u8(255);       // opacity
    b.s32(32);       // writer's tiles
    b.s32(32);
    b.s32((w + 31) / 32);
    b.s32((h + 31) / 32);
    b.s32(w);
    b.s32(h);
    b.zeros(16); // view position and size
    b.u32(0);    // background
    b.u16(uint16_t(name.size()));
    b.u16(0);   // version
    b.u8(255);  // dither
    b.zeros(3); // group level, clipped, type
    b.u32(1);   // dither seed
    b.u16(0);   // link
    b.u8(0);    // sheet colour
    b.u32(0);   // custom sheet colour
    b.u8(0);
    b.bytes(name.data(), name.size());
    return b.data();
}

// One run of n tiles: packed pixels (encoding 1) or one fill value a tile
// (encoding 2), with the tag of a layer's or a mask's runs.
std::vector<uint8_t> run(const char* tag, uint32_t encoding, int32_t n, const std::vector<uint8_t>& data,
                         int32_t tile, uint32_t tileBytes) {
    ByteWriter b;
    b.bytes(tag, 4);
    const uint32_t pad = (4 - (data.size() & 3)) & 3;
    b.u32(uint32_t(32 + data.size() + pad));
    b.s32(tile);
    b.s32(tile);
    b.u32(encoding);
    b.s32(n);
    b.u32(encoding == 1 ? uint32_t(data.size()) : 0);
    b.u32(encoding == 1 ? uint32_t(n) * tileBytes : 0);
    b.zeros(8);
    b.bytes(data.data(), data.size());
    b.zeros(pad);
    return b.data();
}

// Runs covering `tiles` tiles, packed ones of at most 4096 tiles sharing one
// packed payload per length.
void appendPackedRuns(std::vector<uint8_t>& out, const char* tag, int64_t tiles, int32_t tile,
                      uint32_t tileBytes) {
    std::vector<uint8_t> fullPack, lastPack;
    for (int64_t at = 0; at < tiles;) {
        const int32_t n = int32_t(std::min<int64_t>(4096, tiles - at));
        std::vector<uint8_t>& pack = n == 4096 ? fullPack : lastPack;
        if (pack.empty()) pack = packBytes(std::vector<uint8_t>(size_t(n) * tileBytes, 0x5A));
        const auto r = run(tag, 1, n, pack, tile, tileBytes);
        out.insert(out.end(), r.begin(), r.end());
        at += n;
    }
}

// A layer of fill runs, every tile an opaque colour of its own.
std::vector<uint8_t> filledLayer(int32_t w, int32_t h) {
    std::vector<uint8_t> out = layerBlock(w, h);
    const int64_t tiles = int64_t((w + 31) / 32) * ((h + 31) / 32);
    ByteWriter f;
    for (int32_t i = 0; i < 4096; ++i) f.u32(0xFF112233u);
    for (int64_t at = 0; at < tiles; at += 4096) {
        const int32_t n = int32_t(std::min<int64_t>(4096, tiles - at));
        const std::vector<uint8_t> fills(f.data().begin(), f.data().begin() + 4 * n);
        const auto r = run("QBIM", 2, n, fills, 32, 4096);
        out.insert(out.end(), r.begin(), r.end());
    }
    return out;
}

std::vector<uint8_t> packedLayer(int32_t w, int32_t h) {
    std::vector<uint8_t> out = layerBlock(w, h);
    appendPackedRuns(out, "QBIM", int64_t((w + 31) / 32) * ((h + 31) / 32), 32, 4096);
    return out;
}

std::vector<uint8_t> packedMask(int32_t w, int32_t h) {
    const int32_t across = (w + 63) / 64, down = (h + 63) / 64;
    ByteWriter b;
    b.bytes("QMSK", 4);
    b.u32(72 + 4);
    b.s32(0);
    b.u16(MASK_FLAG_TILES);
    b.zeros(2);
    b.s32(64);
    b.s32(64);
    b.s32(across);
    b.s32(down);
    b.s32(w);
    b.s32(h);
    b.zeros(8); // view position
    b.zeros(8); // view size
    b.u32(0);   // background
    b.u16(4);   // name bytes
    b.u16(0);   // version
    b.zeros(16);
    b.bytes("M\0\0\0", 4);
    std::vector<uint8_t> out = b.data();
    appendPackedRuns(out, "QBMK", int64_t(across) * down, 64, 4096);
    return out;
}

// The head of a segmented event chunk declaring dataLength bytes of events.
std::vector<uint8_t> eventHead(uint32_t dataLength) {
    ByteWriter b;
    b.bytes("QEVP", 4);
    b.u32(48);
    b.u32(100); // width
    b.u32(40);  // height
    b.u16(71);  // version
    b.u16(0x4000);
    b.zeros(4);
    b.u32(1);          // events
    b.u32(dataLength); // data length
    b.zeros(8);
    b.u32((dataLength + 0xFFFF) / 0x10000); // segments
    b.u32(0x10000);                         // segment size
    b.zeros(8);
    return b.data();
}

template <class... P> std::vector<uint8_t> cat(const P&... parts) {
    std::vector<uint8_t> out;
    (out.insert(out.end(), parts.begin(), parts.end()), ...);
    return out;
}

struct Loaded {
    int32_t code = -1;
    int32_t blockCode = -1;
    std::vector<std::string> warnings;
    std::unique_ptr<TPaper> paper;
};
Loaded loadBytes(const std::vector<uint8_t>& bytes) {
    TempDir dir;
    const std::string path = dir.file("d.qsi");
    writeFileBytes(path, bytes);
    ScopedUiServices scope;
    Loaded out;
    out.paper = std::make_unique<TPaper>(nullptr, nextTestDocumentNumber());
    out.code = loadDocumentFile(*out.paper, path, &out.blockCode);
    out.warnings = scope.ui.warnings;
    return out;
}

bool contains(const std::vector<std::string>& v, const std::string& s) {
    for (const auto& x : v)
        if (x.find(s) != std::string::npos) return true;
    return false;
}

} // namespace

TEST(ReadBudget, HalfTheMachineLessWhatThePaperItselfNeeds) {
    struct Case {
        int64_t physical, addressLimit;
        int32_t w, h;
        int64_t budget;
    } cases[] = {
        {8192 * MiB, 0, 1, 1, 4096 * MiB - 16},
        // The address-space limit, when lower, decides.
        {8192 * MiB, 1024 * MiB, 1, 1, 512 * MiB - 16},
        {1024 * MiB, 8192 * MiB, 1, 1, 512 * MiB - 16},
        // Four 32-bit images of a 10000 x 10000 paper come first.
        {8192 * MiB, 0, 10000, 10000, 4096 * MiB - 1600000000},
        // A paper larger than the share leaves nothing, never a negative sum.
        {1024 * MiB, 0, 10000, 10000, 0},
        {0, 0, 100, 100, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.physical << " " << c.addressLimit << " " << c.w);
        EXPECT_EQ(documentReadBudget(c.w, c.h, {c.physical, c.addressLimit}), c.budget);
    }
    // The real machine gives some memory.
    EXPECT_GT(machineMemory().physical, 0);
}

TEST(ReadBudget, ChargesAddUpAndStopAtTheLimit) {
    CReadBudget b(100);
    EXPECT_TRUE(b.charge(60));
    EXPECT_FALSE(b.charge(41)); // refused whole, nothing added
    EXPECT_EQ(b.used(), 60);
    EXPECT_TRUE(b.charge(40));
    EXPECT_FALSE(b.charge(1));
    EXPECT_FALSE(b.charge(-1));
    // Without an installed budget nothing is charged; a scope puts the
    // previous one back.
    EXPECT_EQ(currentReadBudget(), nullptr);
    EXPECT_TRUE(chargeReadBudget(int64_t(1) << 60));
    {
        TReadBudgetScope scope(b);
        EXPECT_EQ(currentReadBudget(), &b);
        EXPECT_FALSE(chargeReadBudget(1));
    }
    EXPECT_EQ(currentReadBudget(), nullptr);
}

// Each file below is small; what its blocks declare is not. On a machine of
// 128 MiB (a budget of 64 MiB) each is refused before the sum is reached,
// and on one of 1 GiB the smaller ones load.
TEST(QsiBudget, FilesWhoseBlocksTogetherClaimTooMuchAreRefusedWhole) {
    const auto hdr = docHeader(100, 40);
    struct Case {
        const char* what;
        std::vector<uint8_t> bytes;
        int64_t physical;
        int32_t code;
    } cases[] = {
        // 80 MiB of tile records once every row of tiles has a colour.
        {"one 32767 x 32767 layer of coloured fills", cat(hdr, filledLayer(32767, 32767)), 128 * MiB,
         BLK_MEMORY_BUDGET},
        // 65536 packed tiles, 341 MiB with their reduced levels.
        {"one 8192 x 8192 layer of packed runs", cat(hdr, packedLayer(8192, 8192)), 128 * MiB,
         BLK_MEMORY_BUDGET},
        // 21 MiB each: the sum, not any one layer, is too much.
        {"four 2048 x 2048 layers of packed runs",
         cat(hdr, packedLayer(2048, 2048), packedLayer(2048, 2048), packedLayer(2048, 2048),
             packedLayer(2048, 2048)),
         128 * MiB, BLK_MEMORY_BUDGET},
        {"four 4096 x 4096 masks of packed runs",
         cat(hdr, packedMask(4096, 4096), packedMask(4096, 4096), packedMask(4096, 4096),
             packedMask(4096, 4096)),
         128 * MiB, BLK_MEMORY_BUDGET},
        // Refused at the head, before any segment is looked for.
        {"4 GiB of events", cat(hdr, eventHead(0xFFFFFFFFu)), 128 * MiB, BLK_MEMORY_BUDGET},
        {"events after a layer", cat(hdr, packedLayer(2048, 2048), eventHead(60 * MiB)), 128 * MiB,
         BLK_MEMORY_BUDGET},
        // The same pieces within a larger budget.
        {"two 2048 x 2048 layers on 1 GiB", cat(hdr, packedLayer(2048, 2048), packedLayer(2048, 2048)),
         1024 * MiB, BLK_OK},
        {"a 4096 x 4096 mask on 1 GiB", cat(hdr, packedMask(4096, 4096)), 1024 * MiB, BLK_OK},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ScopedMachine machine(c.physical);
        const Loaded l = loadBytes(c.bytes);
        EXPECT_EQ(l.code, c.code);
        if (c.code == BLK_OK) {
            EXPECT_EQ(l.blockCode, BLK_OK);
            EXPECT_FALSE(l.paper->fileName().empty());
            continue;
        }
        EXPECT_EQ(l.blockCode, c.code);
        EXPECT_TRUE(contains(l.warnings, kMemoryBudgetText));
        // Nothing of the file stays: one blank paper-sized layer, one empty
        // mask, no events, no name to save over.
        TPaper& p = *l.paper;
        ASSERT_EQ(p.getLayerCount(), 1);
        const CLayerData& layer = *p.getLayerData(0);
        EXPECT_EQ(layer.imageTC->imageSize.x, 100);
        EXPECT_EQ(layer.imageTC->imageSize.y, 40);
        EXPECT_EQ(layer.imageTC->getCommitBlockCount(), 0);
        ASSERT_EQ(p.masks()->getMaskCount(), 1);
        EXPECT_FALSE(p.masks()->getMask(0)->hasMask());
        EXPECT_EQ(p.recorder()->topEventPos, 0u);
        EXPECT_TRUE(p.fileName().empty());
    }
}

TEST(QsiBudget, FillRunsCostNoTileMemory) {
    // 4096 x 4096 of fill runs: only the tile records are charged, so a
    // budget far below the layer's pixels still reads it.
    const int32_t side = 4096, tiles = (side / 32) * (side / 32);
    std::vector<uint8_t> bytes = cat(docHeader(100, 40), layerBlock(side, side));
    ByteWriter f;
    for (int32_t i = 0; i < 4096; ++i) f.u32(0xFF112233u);
    for (int32_t at = 0; at < tiles; at += 4096) {
        const auto r = run("QBIM", 2, 4096, f.data(), 32, 4096);
        bytes.insert(bytes.end(), r.begin(), r.end());
    }
    ScopedMachine machine(32 * MiB);
    const Loaded l = loadBytes(bytes);
    ASSERT_EQ(l.code, BLK_OK);
    EXPECT_EQ(l.blockCode, BLK_OK);
    const CLayerData& layer = *l.paper->getLayerData(0);
    EXPECT_EQ(layer.imageTC->getCommitBlockCount(), 0);
    EXPECT_EQ(layer.imageTC->getColor(4000, 4000), 0xFF112233u);
}

// ---- the layer limit ----

TEST(LayerLimit, TheListRefusesEveryNewLayerAtItsLimit) {
    auto p = makeNewPicture(8, 8);
    CLayerMngr& lm = p->layers();
    lm.limitNum = 3;
    ASSERT_GE(lm.insertLayer(1, 8, 8, LM_STD, false, 255, true), 0);
    ASSERT_GE(lm.insertLayer(2, 8, 8, LM_STD, false, 255, true), 0);
    EXPECT_EQ(lm.Count(), 3);
    EXPECT_LT(lm.insertLayer(3, 8, 8, LM_STD, false, 255, true), 0);
    EXPECT_LT(lm.insertLayer(0, 8, 8, LM_STD, ltSetEnd, false, 255, true), 0);
    EXPECT_LT(p->CreateLayer(0, LM_STD, 255, true), 0);
    // A made record stays with its caller when the list refuses it.
    CLayerMngr::LayerPtr own = std::make_unique<CLayerData>(0, false);
    ASSERT_TRUE(own->createLayer(8, 8, LM_STD, ltRaster));
    EXPECT_LT(lm.insertLayer(0, std::move(own)), 0);
    EXPECT_NE(own, nullptr);
    EXPECT_EQ(lm.Count(), 3);
    // A set needs both its markers.
    lm.limitNum = 4;
    EXPECT_LT(lm.InsertLayerSet(0, LM_STD, "set", true), 0);
    EXPECT_EQ(lm.Count(), 3);
    lm.limitNum = 5;
    EXPECT_GE(lm.InsertLayerSet(0, LM_STD, "set", true), 0);
    EXPECT_EQ(lm.Count(), 5);
}

TEST(LayerLimit, CommandsAtTheLimitFailAndRecordNothing) {
    struct Case {
        const char* what;
        int32_t room; // free slots left before the command
        bool (*run)(TPaper&);
    } cases[] = {
        {"new layer", 0, [](TPaper& p) { return p.eventLayerAdd(p.getActiveFlow(), LM_STD, true); }},
        {"copy layer", 0, [](TPaper& p) { return p.eventLayerCopy(p.getActiveFlow(), 0, true); }},
        {"new set", 1, [](TPaper& p) { return p.eventLayersetCreate(1, LM_STD, "s", true); }},
        {"duplicate a set of three", 2,
         [](TPaper& p) {
             // Layers 1..3: begin marker, one member, end marker.
             return p.eventLayersetDuplicate(3, true, true);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto p = makeNewPicture(8, 8);
        ScopedUiServices ui;
        ASSERT_TRUE(p->eventLayersetCreate(1, LM_STD, "s", false));
        ASSERT_GE(p->layers().insertLayer(2, 8, 8, LM_STD, false, 255, true), 0);
        const int32_t before = p->getLayerCount();
        ASSERT_EQ(before, 4);
        p->layers().limitNum = before + c.room;
        const uint32_t events = p->recorder()->topEventPos;
        EXPECT_FALSE(c.run(*p));
        EXPECT_EQ(p->getLayerCount(), before);
        EXPECT_EQ(p->recorder()->topEventPos, events);
        // One more slot and the same command goes through.
        p->layers().limitNum = before + c.room + 1;
        EXPECT_TRUE(c.run(*p));
        EXPECT_GT(p->getLayerCount(), before);
    }
}

TEST(LayerLimit, TheReaderStopsAddingLayersWithItsOwnCode) {
    // 10001 one-pixel layers, each with its one fill run.
    std::vector<uint8_t> bytes = docHeader(1, 1);
    const auto layer = cat(layerBlock(1, 1), run("QBIM", 2, 1, {0, 0, 0, 0}, 32, 4096));
    for (int32_t i = 0; i < LAYER_COUNT_LIMIT + 1; ++i) bytes.insert(bytes.end(), layer.begin(), layer.end());
    const Loaded l = loadBytes(bytes);
    EXPECT_EQ(l.code, BLK_OK);
    EXPECT_EQ(l.blockCode, QSI_LAYER_COUNT);
    EXPECT_EQ(l.paper->getLayerCount(), LAYER_COUNT_LIMIT);
    // One warning for all the layers refused.
    size_t countWarnings = 0;
    for (const auto& w : l.warnings) countWarnings += w == kLayerCountText;
    EXPECT_EQ(countWarnings, 1u);
    EXPECT_TRUE(l.paper->fileName().empty());
    // What opened saves, and reads back with the same count.
    TMemoryStream s;
    ASSERT_EQ(writeDocument(s, *l.paper), BLK_OK);
    EXPECT_EQ(int16_t(getLE16(s.Memory() + 40)), LAYER_COUNT_LIMIT);
}

TEST(LayerLimit, TheWriterRefusesCountsThatWouldReadBackDifferently) {
    auto p = makeNewPicture(8, 8);
    ASSERT_GE(p->CreateLayer(1, LM_STD, 255, true), 0);
    ASSERT_GE(p->CreateLayer(2, LM_STD, 255, true), 0);
    TMemoryStream ok;
    EXPECT_EQ(writeDocument(ok, *p), BLK_OK);
    p->layers().limitNum = 2; // the list is now past its limit
    TMemoryStream s;
    EXPECT_EQ(writeDocument(s, *p), QSI_LAYER_COUNT);
    EXPECT_EQ(s.Size(), 0);
}

TEST(MaskLimit, TheListRefusesMasksPastItsLimit) {
    CMaskMngr masks(nullptr, sSize{8, 8});
    for (int32_t i = masks.getMaskCount(); i < MASK_COUNT_LIMIT; ++i)
        ASSERT_EQ(masks.insertMask(i, std::make_unique<CMaskData>(i)), i);
    EXPECT_LT(masks.insertMask(0, std::make_unique<CMaskData>(0)), 0);
    EXPECT_LT(masks.insertMask(MASK_COUNT_LIMIT), 0);
    EXPECT_EQ(masks.setCurIndex(MASK_COUNT_LIMIT), masks.curIndex);
    EXPECT_EQ(masks.getMaskCount(), MASK_COUNT_LIMIT);
}

TEST(MaskLimit, TheReaderStopsAddingMasksAndSaysSoOnce) {
    // 32767 masks without image, then two more, the last with its runs.
    ByteWriter empty;
    empty.bytes("QMSK", 4);
    empty.u32(72 + 4);
    empty.zeros(52); // index, flags, tiles, grid, size, view: no image
    empty.u16(4);    // name bytes
    empty.u16(0);    // version
    empty.zeros(16);
    empty.bytes("M\0\0\0", 4);
    std::vector<uint8_t> bytes = docHeader(8, 8);
    for (int32_t i = 0; i < MASK_COUNT_LIMIT + 1; ++i)
        bytes.insert(bytes.end(), empty.data().begin(), empty.data().end());
    const auto last = packedMask(64, 64);
    bytes.insert(bytes.end(), last.begin(), last.end());
    const Loaded l = loadBytes(bytes);
    EXPECT_EQ(l.code, BLK_OK);
    EXPECT_EQ(l.blockCode, MASK_ERR_INSERT);
    EXPECT_EQ(l.paper->masks()->getMaskCount(), MASK_COUNT_LIMIT);
    size_t countWarnings = 0;
    for (const auto& w : l.warnings) countWarnings += w == kMaskCountText;
    EXPECT_EQ(countWarnings, 1u);
    EXPECT_EQ(l.warnings.size(), 2u); // and the partial load
    // What opened saves, and the header's count reads back the same.
    TMemoryStream s;
    ASSERT_EQ(writeDocument(s, *l.paper), BLK_OK);
    EXPECT_EQ(int16_t(getLE16(s.Memory() + 44)), MASK_COUNT_LIMIT);
}

// ---- names ----

TEST(LayerName, ANameAreaWithoutTerminatorIsCutToWhatTheWriterStores) {
    // 65536 bytes: 32768 UTF-16 units and no terminator (version 2), or
    // 65536 8-bit characters (version 1). A surrogate pair across the cut is
    // dropped whole.
    std::vector<uint8_t> wide(65536);
    for (size_t i = 0; i < wide.size(); i += 2) wide[i] = 'A';
    std::vector<uint8_t> pair = wide;
    pair[65532] = 0x3D, pair[65533] = 0xD8, pair[65534] = 0x00,
    pair[65535] = 0xDE; // U+1F600 at units 32766-7
    struct Case {
        const char* what;
        int32_t version;
        std::vector<uint8_t> name;
        size_t units;
    } cases[] = {
        {"UTF-16", 2, wide, LAYER_MAX_NAME_UNITS},
        {"8-bit", 1, std::vector<uint8_t>(65536, 'B'), LAYER_MAX_NAME_UNITS},
        {"pair across the cut", 2, pair, LAYER_MAX_NAME_UNITS - 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::vector<uint8_t> bytes = cat(docHeader(8, 8, c.version), layerBlock(8, 8, c.name),
                                               run("QBIM", 2, 1, {0, 0, 0, 0}, 32, 4096));
        const Loaded l = loadBytes(bytes);
        ASSERT_EQ(l.code, BLK_OK);
        EXPECT_EQ(l.blockCode, BLK_OK);
        const std::string title = l.paper->getLayerData(0)->title;
        EXPECT_EQ(utf8ToUtf16(title).size(), c.units);
        // What opened saves, and reads back with the same name.
        TMemoryStream s;
        ASSERT_EQ(writeDocument(s, *l.paper), BLK_OK);
        s.Seek(0, soBeginning);
        TPaper again(nullptr, nextTestDocumentNumber());
        ScopedUiServices ui;
        int32_t blocks = -1;
        ASSERT_EQ(loadDocument(again, s, "again.qsi", &blocks), BLK_OK);
        EXPECT_EQ(blocks, BLK_OK);
        EXPECT_EQ(again.getLayerData(0)->title, title);
    }
    // A name the writer cannot store is refused, never written cut short.
    auto p = makeNewPicture(8, 8);
    p->getLayerData(0)->title = std::string(LAYER_MAX_NAME_UNITS + 1, 'C');
    TMemoryStream s;
    EXPECT_EQ(writeDocument(s, *p), QSI_NAME_LENGTH);
    EXPECT_EQ(clampLayerName(p->getLayerData(0)->title), std::string(LAYER_MAX_NAME_UNITS, 'C'));
}
