/*
 * Exercises an undo history from its command table up through single entries, the lists that hold
 * them, a per-layer manager and a document-wide one. Pixel work follows one path: push the state
 * before a change, paint, undo, then compare whole snapshots. Structure and value steps go through
 * fake handlers instead, which swap an entry's values and flip its direction. Ownership is proved
 * by counted objects whose shared static totals must be reset at the start of a test. A push of
 * pixels or alpha has to come before the change it protects, while flips and inversions are
 * applied first and recorded afterwards.
 */
#include "document/undoUty.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "document/Layer.h"
#include "document/LayerMngr.h"
#include "support/RecordingUiServices.h"

namespace {

// ---- helpers ----

// An object that counts its lives, to see that the history frees each one
// exactly once. Its memory is whatever the test says.
struct STracked {
    // Both totals are needed: live shows what still exists, and freed shows how many destructors
    // ran. They are shared by every test in the program, and objects on the stack count as well as
    // those on the heap.
    static inline int live = 0;
    static inline int freed = 0;
    uint64_t bytes = 0;
    explicit STracked(uint64_t b = 0) : bytes(b) { ++live; }
    // A copy counts as a life of its own, because its destructor will lower live too. Without this
    // an accidental copy would drive the total below the real number.
    STracked(const STracked& o) : bytes(o.bytes) { ++live; }
    ~STracked() {
        --live;
        ++freed;
    }
    // The entries' memory totals are built from this figure, so a test can claim billions of bytes
    // without allocating them.
    uint64_t calcMemSize() const { return bytes; }
};
using TTrackedList = std::vector<STracked*>;

// Starts the counts afresh for one test.
struct STrackedCounts {
    // Has to be created before the test's first STracked. An object already alive at the reset
    // would take live from 0 to -1 when it is destroyed.
    STrackedCounts() {
        STracked::live = 0;
        STracked::freed = 0;
    }
};

// Three products are combined by exclusive or, in unsigned arithmetic that wraps by definition, so
// negative coordinates are allowed. The final shift mixes high bits into low ones. For instance
// pattern(0, 0, 1) is 97 and pattern(0, 0, 2) is 194, so painting again with another seed changes
// the picture. All 32 bits may vary, alpha included.
uint32_t pattern(int32_t x, int32_t y, uint32_t seed) {
    uint32_t v = uint32_t(x) * 2654435761u ^ uint32_t(y) * 40503u ^ seed * 97u;
    return v ^ (v >> 13);
}

// Every pixel of b (clipped to the image) := a pattern of the seed.
void paint(CBlockVMTC& img, const sBox& b, uint32_t seed) {
    // A box that hangs over the edge paints only its inner part: {-5, -5, 20, 20} writes columns
    // and rows 0 to 14. The sums are 32-bit, so a box has to end within that range; the test with
    // huge boxes clips in 64 bits before it paints.
    for (int32_t y = std::max(b.y, 0); y < std::min(b.y + b.h, img.imageSize.y); ++y)
        for (int32_t x = std::max(b.x, 0); x < std::min(b.x + b.w, img.imageSize.x); ++x)
            img.setPixel(x, y, pattern(x, y, seed));
}

// Reads row by row, so pixel (x, y) sits at y * width + x, the index the tests use. Going through
// getColor compares what the image shows and not which tiles it has committed.
std::vector<uint32_t> snapshot(const CBlockVMTC& img) {
    std::vector<uint32_t> v;
    for (int32_t y = 0; y < img.imageSize.y; ++y)
        for (int32_t x = 0; x < img.imageSize.x; ++x) v.push_back(img.getColor(x, y));
    return v;
}

std::unique_ptr<CLayerData> makeLayer(int32_t w, int32_t h) {
    auto l = std::make_unique<CLayerData>(0, false);
    // EXPECT and not ASSERT, because an ASSERT leaves with a plain return and cannot be used in a
    // function that returns a value.
    EXPECT_TRUE(l->createLayer(w, h, LM_STD, ltRaster));
    return l;
}

// Stands in for the document's handlers: value entries exchange d0 and d1
// as the real ones do; the others take over what the push hands them.
class FakeHandlers : public IUndoHandlers {
public:
    bool refuseMake = false;
    bool failApply = false;
    int applied = 0;
    // What the step does to the document, before the entry changes lists.
    std::function<void(CUndoData&)> onApply;

    // Records the change without making it: value 0 is the mode the layer has now, value 1 the
    // mode asked for. With the layer at LM_SCR and a push of LM_ADD the entry holds LM_SCR,
    // LM_ADD. An object that is not a layer refuses the push.
    bool makeValueEntry(CUndoMngrEx&, CUndoData& e, SUndoArg& obj, SUndoArg& value, SUndoArg&) override {
        CLayerData* l = obj.ref.get<CLayerData>();
        if (!l) return false;
        e.setValue(l->uniqueID, e.cmdName, l->FLayerMode, value.num.all, 0, 0);
        return true;
    }
    bool makeEntry(CUndoMngrEx&, CUndoData& e, SUndoArg& obj, SUndoArgs& args) override {
        e.enable = true;
        // takeRef moves the reference together with any ownership, so from here on the entry is
        // responsible for what the caller gave.
        e.dataObj = obj.takeRef();
        e.dataPtr = args.data.takeRef();
        LDATA* vals[4] = {&e.dataVal0, &e.dataVal1, &e.dataVal2, &e.dataVal3};
        for (size_t i = 0; i < 4; ++i) {
            *vals[i] = args.val[i].num;
            e.dataValRef[i] = args.val[i].takeRef();
        }
        // The refusal comes last, after the entry has taken every argument. A refused push
        // therefore has to free the objects through the entry, exactly once, which the long
        // history test counts.
        return !refuseMake;
    }
    bool applyEntry(CUndoMngrEx&, std::unique_ptr<CUndoData>& e, int32_t&, CLayerData*, sBox& box) override {
        ++applied;
        // Fails before anything is swapped or flipped, so the entry is unchanged when the manager
        // gets the failure and drops it.
        if (failApply) return false;
        // Runs before the flip below, so the hook can still read the direction: bNowRedo false
        // means that this is an undo, true a redo.
        if (onApply) onApply(*e);
        // Exchanging the two values makes the same entry its own inverse. After an undo value 0
        // holds the new setting, and after the redo it holds the old one again.
        e->swapValue01();
        e->bNowRedo = !e->bNowRedo;
        box = e->getBox();
        return true;
    }
};

// A document-wide history with fake handlers.
struct History {
    // One limit serves both undo and redo. With limit 3, for example, the undo list can reach 3 +
    // 32 = 35 entries. Neither a document nor a layer manager is attached, so the tests pass the
    // layer to each pop.
    explicit History(int32_t limit) : mngr(nullptr, nullptr, limit, limit, 32) {
        mngr.setHandlers(&handlers);
    }
    // Declared before the manager so that it is built first and destroyed last. The manager is
    // handed its address, which is also why a History must stay where it was constructed.
    FakeHandlers handlers;
    CUndoMngrEx mngr;

    // Saves the pixels as they are at the time of the call, so it belongs before the paint that
    // changes them. The conversion folds the push's status, which also tells lack of memory apart,
    // into success or failure.
    bool pushPixels(CLayerData& l, const sBox& b) { return bool(mngr.pushUndo(&l, b, udcnImageBox)); }
    bool pushValue(CLayerData& l, int32_t v) {
        // The layer is only lent: the entry may refer to it, but the test's unique_ptr goes on
        // owning it.
        return bool(mngr.pushUndo(SUndoArg::lend(&l), SUndoArg(v), SUndoArg(0), udcnValueLayerMode));
    }
    // A complex entry whose object the entry is given.
    bool pushTracked(udCmdName cmd, uint64_t bytes = 0) {
        // Ownership of the object leaves the test with this call whether the push succeeds or not.
        // A refused push must free it, so a caller may not delete it afterwards.
        return bool(mngr.pushUndo(SUndoArg::give(std::make_unique<STracked>(bytes)), cmd, SUndoArgs{}));
    }
};

int32_t heavyCount(const CUndoList& l) {
    return l.getHeavyCount();
}

// ======================================================================
// The command table

struct SCmdGroup {
    std::vector<int32_t> cmds;
    udDataType type;
    udUpdateType update;
};

// Checks the table in both directions. Each listed command must match the type and update word of
// its group, and the tally afterwards requires every command to be in exactly one group, so a
// number left out or listed twice also fails.
TEST(udCmdTable, EveryCommandHasTheTypeAndUpdateWordOfItsGroup) {
    // The groups of the design, as written there.
    const std::vector<SCmdGroup> groups = {
        {{0, 1, 2, 3, 4, 5, 6}, uddtImage, udutNone},
        {{7, 8, 9, 10, 11}, uddtCmd, udutNone},
        {{12, 13, 14, 15}, uddtCmd, udutAll},
        {{16}, uddtAlpha, udutHeavy | udutPtr},
        {{17, 23}, uddtValue, udutAll},
        {{18, 20, 21}, uddtValue, udutAll | udutNoRefreshFlow | udutChgLayerView},
        {{19}, uddtValue, udutAll | udutNoRefreshFlow},
        {{22}, uddtValue, udutAll | udutNoActiveLayer | udutNoRefreshFlow | udutChgLayerView},
        {{24}, uddtValue, udutLayer | udutMask | udutAnts},
        {{25}, uddtValue, udutLayer | udutNoChgView},
        {{26, 27}, uddtValue, udutLayer},
        {{28}, uddtValue, udutPtr | udutLayer},
        {{29}, uddtValue, udutAll | udutChgLayerView},
        {{30, 32, 35, 36, 37, 38, 39, 42, 45, 48, 53, 61, 62, 63, 64, 67, 75, 76, 77, 82},
         uddtComplex,
         udutAll | udutHeavy},
        {{31, 90, 91, 92, 93}, uddtComplex, udutAll | udutPtr},
        {{33}, uddtComplex, udutAll | udutMask | udutAnts | udutChgLayerView},
        {{34}, uddtMask, udutMask | udutAnts},
        {{40, 74}, uddtComplex, udutAll},
        {{41, 65}, uddtComplex, udutAll | udutActSize | udutHeavy},
        {{43, 52, 55, 57, 69}, uddtComplex, udutAll | udutCanvas | udutHeavy},
        {{44, 56, 70}, uddtComplex, udutAll | udutCanvas | udutHeavy | udutMask | udutAnts},
        {{46, 47, 83, 84, 85, 86, 87, 88, 89}, uddtComplex, udutAll | udutHeavy | udutMask | udutAnts},
        {{49, 51}, uddtComplex, udutAll | udutHeavy | udutPtr},
        {{50, 59}, uddtComplex, udutAll | udutHeavy | udutLayer},
        {{54, 58, 60, 66}, uddtComplex, udutAll | udutLayer},
        {{68, 81}, uddtComplex, udutLayer | udutNoChgView},
        {{71, 72, 73}, uddtComplex, udutCanvas},
        {{78}, uddtComplex, udutAll | udutNoRefreshFlow | udutChgLayerView},
        {{79}, uddtComplex, udutLayer},
        {{80}, uddtComplex, udutAll | udutChgLayerView},
        {{94}, uddtComplex, udutAll | udutPtr | udutNoActiveLayer | udutNoRefreshFlow},
        {{95}, uddtComplex, udutAll | udutCanvas | udutRepos},
        {{96, 97, 98}, uddtComplex, udutAll | udutCanvas | udutRepos | udutHeavy},
        {{99, 100, 101, 102, 103, 109}, uddtMask, udutHeavy | udutMask | udutAnts},
        {{104, 105, 106, 107}, uddtMask, udutMask | udutAnts},
        {{108}, uddtMask, udutMask},
        {{110}, uddtMask, udutNoChgView},
        {{111, 112, 113, 114, 116}, uddtRuler, udutRuler},
        {{115, 117, 118, 119, 120, 121, 122, 123}, uddtRuler, udutCanvas | udutRuler},
    };
    // Indexed by command number, so a group may only list numbers below UD_CMD_COUNT. A new
    // command needs both a table row and a place in one of the groups.
    std::vector<int> seen(UD_CMD_COUNT, 0);
    for (const auto& g : groups) {
        for (int32_t c : g.cmds) {
            SCOPED_TRACE(c);
            ++seen[size_t(c)];
            EXPECT_EQ(udCmdTable[c].cmdName, c);
            EXPECT_EQ(udCmdTable[c].dataType, g.type);
            EXPECT_EQ(udCmdTable[c].updateType, g.update);
        }
    }
    for (int32_t c = 0; c < UD_CMD_COUNT; ++c) EXPECT_EQ(seen[size_t(c)], 1) << "command " << c;
}

TEST(udCmdTable, ValuesBeyondTheTableReadAsNothing) {
    // The groups above end at 123, which makes 124 the first value past the table. The look-ups
    // must test the range before they index, and an entry with such a command has to count as
    // light.
    EXPECT_EQ(udCmdDataType(udCmdName(124)), uddtNothing);
    EXPECT_EQ(udCmdUpdateType(udCmdName(255)), 0);
    CUndoData e(uddtValue, udCmdName(200));
    EXPECT_EQ(e.getUpdateType(), 0);
    EXPECT_FALSE(e.isHeavy());
}

// ======================================================================
// The entry

TEST(CUndoData, FreshEntryHasTheDefaults) {
    CUndoData e(uddtMask, udcnMaskMove);
    EXPECT_FALSE(e.enable);
    EXPECT_FALSE(e.bNowRedo);
    EXPECT_EQ(e.getBox(), (sBox{0, 0, 0, 0}));
    EXPECT_EQ(e.layerIdx, -1);
    EXPECT_EQ(e.layerID, -1);
    EXPECT_FALSE(e.hasImage());
    EXPECT_EQ(e.dataType, uddtMask);
    EXPECT_EQ(e.cmdName, udcnMaskMove);
    EXPECT_TRUE(e.dataPtr.empty());
    EXPECT_TRUE(e.dataObj.empty());
    // Combining the four values with a bitwise or gives 0 only if each of them is 0.
    EXPECT_EQ(e.dataVal0.all | e.dataVal1.all | e.dataVal2.all | e.dataVal3.all, 0);
    EXPECT_EQ(e.getUsedMemSize(), 0u);

    // The constructor that takes only a layer identifier makes an image entry without a command.
    CUndoData img(7);
    EXPECT_EQ(img.dataType, uddtImage);
    EXPECT_EQ(img.cmdName, udcnNothing);
    EXPECT_EQ(img.layerID, 7);
}

TEST(CUndoData, PixelEntryWidensItsBoxToTheTileGrid) {
    struct SCase {
        sBox in, widened;
    };
    // Starts round down and ends round up to multiples of 32. {31, 0, 2, 1} covers columns 31 and
    // 32, hence two tiles and a width of 64. For {-5, -40, 10, 10} the rows run from -40 to -31,
    // which gives -64 to 0; rounding toward zero would start too late and lose rows.
    const SCase cases[] = {
        {{5, 7, 10, 10}, {0, 0, 32, 32}},     {{31, 0, 2, 1}, {0, 0, 64, 32}},
        {{32, 64, 32, 32}, {32, 64, 32, 32}}, {{-5, -40, 10, 10}, {-32, -64, 64, 64}},
        {{100, 3, 40, 70}, {96, 0, 64, 96}},
    };
    for (const auto& c : cases) {
        // The constructor widens the box it is passed, so it gets a copy and the table of cases
        // stays as written.
        sBox b = c.in;
        CUndoData e(3, udcnImageStroke, b);
        EXPECT_EQ(b, c.widened);
        EXPECT_EQ(e.getBox(), c.widened);
        ASSERT_TRUE(e.hasImage());
        EXPECT_EQ(e.image->imageSize, c.widened.size());
        EXPECT_EQ(e.image->getCommitBlockCount(), 0); // nothing kept yet costs nothing
    }
    // A box without width has no pixels to keep, so no image is made even though its height is 10.
    sBox empty{5, 5, 0, 10};
    CUndoData e(3, udcnImageBox, empty);
    EXPECT_FALSE(e.hasImage());
}

TEST(CUndoData, KeepsAndRestoresTheWidenedBoxExactly) {
    // Boxes inside, across the right and bottom edges and above-left of the image.
    const sBox boxes[] = {{20, 10, 30, 30}, {90, 50, 30, 30}, {-5, -5, 20, 20}};
    // The second box shows the overhang: {90, 50, 30, 30} widens to {64, 32, 64, 64}, which ends
    // at column 128 and row 96 although the image stops at 100 by 70. Copying and restoring must
    // both cope with the part outside.
    for (const sBox& box : boxes) {
        SCOPED_TRACE(box.x);
        CBlockVMTC img(100, 70);
        paint(img, {0, 0, 100, 32}, 1); // the lower tiles stay background only
        const auto before = snapshot(img);
        sBox b = box;
        CUndoData e(1, udcnImageBox, b);
        // Uses the widened box left in b by the constructor, since the entry's image has that
        // size. The paint below uses the narrow box, as a real stroke would.
        ASSERT_TRUE(e.copy(img, b));
        EXPECT_TRUE(e.enable);
        paint(img, box, 2);
        // Guards the test itself: if the paint had changed nothing, the comparison after the
        // restore would prove nothing.
        ASSERT_NE(snapshot(img), before);
        ASSERT_TRUE(e.copyTo(img));
        EXPECT_EQ(snapshot(img), before);
    }
}

TEST(CUndoData, MemoryIsTheCommittedTileBytes) {
    CBlockVMTC img(64, 64);
    paint(img, {0, 0, 40, 10}, 1); // commits tiles (0, 0) and (1, 0)
    sBox b{0, 0, 64, 64};
    CUndoData e(1, udcnImageBox, b);
    EXPECT_EQ(e.getUsedMemSize(), 0u); // not enabled yet
    ASSERT_TRUE(e.copy(img, b));
    // The box spans four tiles, but only the two painted ones are committed: 2 x 32 x 32 x 4 =
    // 8192 bytes. After makeOptImage below all four count, which gives 16384.
    EXPECT_EQ(e.getUsedMemSize(), 2u * 32 * 32 * 4);
    ASSERT_TRUE(e.makeOptImage({64, 64}, img, b));
    EXPECT_EQ(e.getUsedMemSize(), 4u * 32 * 32 * 4);
}

TEST(CUndoData, AlphaEntryKeepsTheClippedBoxAndWritesItBack) {
    CBlockVMTC img(50, 40);
    paint(img, {0, 0, 50, 40}, 5);
    const auto before = snapshot(img);
    CUndoData e(uddtAlpha, udcnAlphaFill);
    ASSERT_TRUE(e.setAlpha(9, img, {40, 30, 20, 20}, udcnAlphaFill));
    // Clipping to the 50 by 40 image leaves 10 columns and 10 rows, and the entry keeps one byte
    // per pixel, hence the 100 bytes. Unlike a pixel entry it does not widen its box to tiles.
    EXPECT_EQ(e.getBox(), (sBox{40, 30, 10, 10}));
    EXPECT_EQ(e.getUsedMemSize(), 100u);
    // Clears alpha over the whole image, not just in the box. After the restore the pixels outside
    // must still have alpha 0, which shows that doAlpha writes only within the kept box.
    img.setAlphaAll(0);
    ASSERT_TRUE(e.doAlpha(img));
    for (int32_t y = 0; y < 40; ++y)
        for (int32_t x = 0; x < 50; ++x) {
            const uint32_t want =
                x >= 40 && y >= 30 ? before[size_t(y * 50 + x)] : (before[size_t(y * 50 + x)] & 0x00FFFFFFu);
            ASSERT_EQ(img.getColor(x, y), want) << x << "," << y;
        }
    // Column 60 lies beyond the image's width of 50, so nothing is stored and there is nothing to
    // write back either.
    CUndoData miss(uddtAlpha, udcnAlphaFill);
    EXPECT_FALSE(miss.setAlpha(9, img, {60, 0, 5, 5}, udcnAlphaFill));
    EXPECT_FALSE(miss.doAlpha(img));
}

TEST(CUndoData, CopyOwnsItsOwnData) {
    // An alpha entry's byte block, a value entry's texts: a copy must not
    // share what the original frees, or the two free it twice.
    CBlockVMTC img(40, 40);
    paint(img, {0, 0, 40, 40}, 3);
    auto a = std::make_unique<CUndoData>(uddtAlpha, udcnAlphaFill);
    ASSERT_TRUE(a->setAlpha(2, img, {0, 0, 40, 40}, udcnAlphaFill));
    a->bNowRedo = true;
    a->layerIdx = 4;
    sBox b{0, 0, 40, 40};
    // The alpha entry gets an image as well, so that one copy has to duplicate both kinds of
    // storage.
    a->image = std::make_unique<CBlockVMTC>(40, 40);
    ASSERT_TRUE(a->copy(img, b));
    const CUndoData copy(*a);
    EXPECT_TRUE(copy.enable);
    EXPECT_TRUE(copy.bNowRedo);
    // The copy keeps the layer's identifier but not its index, which goes back to -1.
    EXPECT_EQ(copy.layerIdx, -1);
    EXPECT_EQ(copy.layerID, 2);
    ASSERT_NE(copy.alphaBlock(), nullptr);
    EXPECT_NE(copy.alphaBlock(), a->alphaBlock());
    // One alpha byte for each of the 40 x 40 pixels makes 1600.
    EXPECT_EQ(0, std::memcmp(copy.alphaBlock()->buf.ptr, a->alphaBlock()->buf.ptr, 1600));
    ASSERT_TRUE(copy.hasImage());
    EXPECT_NE(copy.image.get(), a->image.get());
    EXPECT_EQ(snapshot(*copy.image), snapshot(*a->image));
    EXPECT_EQ(copy.getUsedMemSize(), a->getUsedMemSize());
    // With the original gone, reading the copy's block below would touch freed memory if the two
    // shared it.
    a.reset(); // the copy's block must survive
    EXPECT_EQ(copy.alphaBlock()->buf.ptr[0], uint8_t(img.getColor(0, 0) >> 24));

    CUndoData name(uddtValue, udcnValueLayerName);
    name.dataValRef[0].own(std::make_unique<std::string>("before"));
    name.dataValRef[1].own(std::make_unique<std::string>("after"));
    const CUndoData nameCopy(name);
    ASSERT_NE(nameCopy.dataValRef[0].get<std::string>(), nullptr);
    EXPECT_NE(nameCopy.dataValRef[0].raw(), name.dataValRef[0].raw());
    EXPECT_EQ(*nameCopy.dataValRef[1].get<std::string>(), "after");
}

TEST(CUndoData, CopySharesOnlyWhatItDoesNotOwn) {
    const STrackedCounts counts;
    STracked document;
    // Kept as a plain pointer because the list changes hands in this test: the entry first only
    // refers to it and later owns it, and frees it at the end of the scope.
    TTrackedList* markers = new TTrackedList{new STracked, new STracked};
    {
        CUndoData e(uddtComplex, udcnComplexAddLayersetFromSelectedLayers);
        e.dataObj.refer(&document); // never the entry's
        e.dataPtr.refer(markers);   // the document's while waiting for undo
        {
            const CUndoData copy(e);
            EXPECT_TRUE(copy.dataObj.empty());
            EXPECT_TRUE(copy.dataPtr.refersTo(markers));
        }
        // The document and two markers are still alive, so destroying the copy freed neither the
        // object nor the list it referred to.
        EXPECT_EQ(STracked::live, 3);
        // Waiting for redo the entry owns the list with its layers; a list of
        // plain pointers cannot be copied, so the copy leaves it out.
        e.bNowRedo = true;
        // udoDeep makes the entry own the elements along with the list. When e ends, both markers
        // are freed and only the document is left.
        e.dataPtr.own(std::unique_ptr<TTrackedList>(markers), udoDeep);
        const CUndoData copy(e);
        EXPECT_TRUE(copy.dataPtr.empty());
    }
    EXPECT_EQ(STracked::live, 1); // only the document
}

TEST(CUndoData, HeavyMeansAnImageOrAHeavyCommand) {
    CUndoData value(uddtValue, udcnValueLayerMode);
    EXPECT_FALSE(value.isHeavy());
    // This entry has no image; it is heavy through the update word of its command in the table.
    // The flip below works on a whole layer but keeps no pixels, so it is light.
    CUndoData complex(uddtComplex, udcnComplexAddLayer);
    EXPECT_TRUE(complex.isHeavy());
    sBox b{0, 0, 1, 1};
    CUndoData pixels(1, udcnImageBox, b);
    EXPECT_TRUE(pixels.isHeavy());
    CUndoData cmd(uddtCmd, udcnCmdFlipLR);
    EXPECT_FALSE(cmd.isHeavy());
}

TEST(CUndoData, ObjectsAreFreedByTheRuleOfTheirCommandAndDirection) {
    const STrackedCounts counts;
    struct SCase {
        udCmdName cmd;
        bool nowRedo;
        bool freed;
    };
    // The pairs show ownership turning with the direction. An added layer belongs to the document
    // while the step waits for undo and to the entry once it waits for redo; a deleted layer is
    // the other way round. The expected result is written out here and not read from the table the
    // code uses.
    const SCase cases[] = {
        {udcnComplexAddLayer, false, false}, {udcnComplexAddLayer, true, true},
        {udcnComplexDelLayer, false, true},  {udcnComplexDelLayer, true, false},
        {udcnMaskInsert2, false, false},     {udcnMaskInsert2, true, true},
        {udcnMaskRemove, false, true},       {udcnValuePaperColor, false, false},
        {udcnCmdFlipLR, false, false},       {udcnComplexReso, true, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(int(c.cmd));
        STracked::live = 0;
        auto* obj = new STracked;
        {
            // Filed as a step files it: owned when the row gives it to the
            // entry in its list.
            CUndoData e(udCmdDataType(c.cmd), c.cmd);
            e.bNowRedo = c.nowRedo;
            // Follows the same rule as the destructor, so the entry agrees with its row. The live
            // count afterwards decides whether the table matches the expectation.
            if (udDataObjOwnership(c.cmd, c.nowRedo) != udoNone)
                e.dataObj.own(std::unique_ptr<STracked>(obj));
            else
                e.dataObj.refer(obj);
            EXPECT_TRUE(e.ownershipAgreesWithTable());
        }
        EXPECT_EQ(STracked::live, c.freed ? 0 : 1);
        // An object the entry merely referred to is still the test's. Deleting it in the other
        // cases would free it twice.
        if (!c.freed) delete obj;
    }
}

TEST(CUndoData, AListFreesItsLayersOnlyWhileItOwnsThem) {
    const STrackedCounts counts;
    // Merging all layers: waiting for undo the list holds the merged
    // layers; waiting for redo they are back in the document.
    for (bool nowRedo : {false, true}) {
        STracked::live = 0;
        STracked a, b;
        // Waiting for undo the list holds two heap objects beside a and b, so four are alive and
        // the entry must free two. Waiting for redo it points at a and b on the stack, and only
        // the list itself may be freed. Either way two remain. The null in the middle has to be
        // skipped.
        auto* list = new TTrackedList{nowRedo ? &a : new STracked, nullptr, nowRedo ? &b : new STracked};
        {
            CUndoData e(uddtComplex, udcnComplexBindAllLayers);
            e.bNowRedo = nowRedo;
            e.dataObj.own(std::unique_ptr<TTrackedList>(list), udDataObjOwnership(e.cmdName, nowRedo));
            EXPECT_TRUE(e.ownershipAgreesWithTable());
        }
        EXPECT_EQ(STracked::live, 2);
    }
}

TEST(CUndoData, TextBuffersOfTheValuesAreFreedWithTheEntry) {
    // The name commands free their text copies; leak checking proves it.
    for (udCmdName c : {udcnValueLayerName, udcnMaskName, udcnRulerName}) {
        CUndoData e(udCmdDataType(c), c);
        // The values are walked by reference, and subtracting the start of the array from the
        // element's address gives the index that the ownership look-up expects.
        for (auto& r : e.dataValRef)
            if (udValueOwnership(c, int32_t(&r - e.dataValRef.data())) != udoNone)
                r.own(std::make_unique<std::string>("t"));
    }
    EXPECT_EQ(udValueOwnership(udcnComplexRot90All, 2), udoNone); // the document
    EXPECT_EQ(udValueOwnership(udcnComplexResize, 3), udoNone);
}

TEST(CUndoData, MemoryOfKeptObjectsIsExactAndSixtyFourBit) {
    const STrackedCounts counts;
    // A 32-bit total would wrap to 705032704, so both a truncated size and a truncated sum would
    // show.
    const uint64_t big = 5'000'000'000ull; // beyond 32 bits
    CUndoData resize(uddtComplex, udcnComplexResize);
    // Set by hand because no push made this entry, and an entry that is not enabled reports 0
    // bytes.
    resize.enable = true;
    resize.dataObj.own(std::make_unique<STracked>(big));
    EXPECT_EQ(resize.getUsedMemSize(), big);

    CUndoData reso(uddtComplex, udcnComplexReso);
    reso.enable = true;
    reso.dataObj.own(std::make_unique<STracked>(big));
    reso.dataValRef[0].own(std::make_unique<STracked>(7)); // the mask manager
    // The sizes of the main object and of the one kept in value 0 are added together.
    EXPECT_EQ(reso.getUsedMemSize(), big + 7);

    // A layer added by the step counts only while it is out of the document.
    STracked added(1000);
    CUndoData add(uddtComplex, udcnComplexAddLayer);
    add.enable = true;
    add.dataObj.refer(&added);
    EXPECT_EQ(add.getUsedMemSize(), 0u);
    add.bNowRedo = true;
    EXPECT_EQ(add.getUsedMemSize(), 1000u);
    add.dataObj.reset();

    // Lists sum their layers.
    CUndoData bind(uddtComplex, udcnComplexBindLayer);
    bind.enable = true;
    // The null element adds nothing to the sum and must not be called for its size.
    bind.dataObj.own(
        std::make_unique<TTrackedList>(TTrackedList{new STracked(3), nullptr, new STracked(big)}), udoDeep);
    EXPECT_EQ(bind.getUsedMemSize(), big + 3);
}

// ======================================================================
// The lists

TEST(CUndoList, CapacityIsTheLimitButAtLeastFour) {
    EXPECT_EQ(CUndoList(1, false).capacity(), 4);
    EXPECT_EQ(CUndoList(9, true).capacity(), 9);
    // Limit 2 is raised to a capacity of 4. Six entries numbered 0 to 5 go in, so 0 and 1 are
    // dropped and the list reads 5, 4, 3, 2: index 0 is the newest.
    CUndoList l(2, false);
    for (int32_t i = 0; i < 6; ++i) {
        auto e = std::make_unique<CUndoData>(uddtValue, udcnValueLayerMode);
        e->layerID = i;
        l.addTop(std::move(e));
    }
    // A list that cannot extend drops its oldest entries.
    ASSERT_EQ(l.Count(), 4);
    EXPECT_EQ(l.getAt(0)->layerID, 5);
    EXPECT_EQ(l.getAt(3)->layerID, 2);
    // An extendable list treats the capacity as a starting size: it also begins at 4 but keeps all
    // six entries. Whoever uses such a list has to trim it.
    CUndoList ext(2, true);
    for (int32_t i = 0; i < 6; ++i) ext.addTop(std::make_unique<CUndoData>(uddtValue, udcnValueLayerMode));
    EXPECT_EQ(ext.Count(), 6);
}

TEST(CUndoList, DeleteOutsideTheListFreesNothing) {
    const STrackedCounts counts;
    CUndoList l(4, true);
    for (int32_t i = 0; i < 3; ++i) {
        auto e = std::make_unique<CUndoData>(uddtComplex, udcnComplexReplaceLayer);
        e->dataObj.own(std::make_unique<STracked>());
        l.addTop(std::move(e));
    }
    // The indices just outside the range, -1 and 3 for three entries, must fail without freeing
    // anything, as the live count below confirms.
    EXPECT_FALSE(l.deleteAt(-1));
    EXPECT_FALSE(l.deleteAt(3));
    EXPECT_EQ(l.getAt(3), nullptr);
    EXPECT_EQ(l.popAt(7), nullptr);
    EXPECT_EQ(l.Count(), 3);
    EXPECT_EQ(STracked::live, 3);
    EXPECT_TRUE(l.deleteAt(1));
    EXPECT_EQ(STracked::live, 2);
    // popAt hands the entry to the caller, so its object survives the deleteAll that follows and
    // accounts for the one still alive.
    auto kept = l.popAt(0);
    EXPECT_EQ(STracked::live, 2);
    l.deleteAll();
    EXPECT_EQ(STracked::live, 1);
    EXPECT_FALSE(l.deleteBottom());
}

TEST(CUndoList, CopyTakesTheLimitsAndCopiesOfTheEntriesInOrder) {
    CBlockVMTC img(64, 64);
    paint(img, {0, 0, 64, 64}, 8);
    CUndoList src(6, true);
    for (int32_t i = 0; i < 3; ++i) {
        auto e = std::make_unique<CUndoData>(uddtAlpha, udcnAlphaFill);
        ASSERT_TRUE(e->setAlpha(i, img, {i, 0, 10, 10}, udcnAlphaFill));
        src.addTop(std::move(e));
    }
    // Starts with a smaller limit, no permission to extend and an entry of its own, so the checks
    // show that copying replaces all three and does not append.
    CUndoList dst(1, false);
    dst.addTop(std::make_unique<CUndoData>(uddtValue, udcnValueLayerMode));
    ASSERT_TRUE(dst.copy(src));
    EXPECT_TRUE(dst.bCanExtend);
    EXPECT_EQ(dst.capacity(), 6);
    ASSERT_EQ(dst.Count(), 3);
    for (int32_t i = 0; i < 3; ++i) {
        EXPECT_EQ(dst.getAt(i)->layerID, src.getAt(i)->layerID);
        EXPECT_NE(dst.getAt(i)->alphaBlock(), src.getAt(i)->alphaBlock());
    }
    EXPECT_EQ(dst.getUsedMemSize(), src.getUsedMemSize());
    // Each entry keeps 10 x 10 alpha bytes, and three of them make 300.
    EXPECT_EQ(src.getUsedMemSize(), 300u);
}

// ======================================================================
// The per-layer manager

TEST(CUndoMngr, KeepsItsLimitAndUndoesAndRedoesPixels) {
    CUndoMngr m(8, 8);
    CBlockVMTC img(64, 64);
    // states[i] is the picture after i steps, with the blank image at index 0. Each round pushes
    // before it paints, so the entry holds states[i] and the paint produces states[i + 1].
    std::vector<std::vector<uint32_t>> states{snapshot(img)};
    for (int32_t i = 0; i < 10; ++i) {
        ASSERT_TRUE(m.pushUndo(0, 1, {i * 3, i * 2, 9, 9}, img));
        paint(img, {i * 3, i * 2, 9, 9}, uint32_t(i + 1));
        states.push_back(snapshot(img));
    }
    EXPECT_EQ(m.getUndoCnt(), 8);
    sBox box{};
    // Ten pushes at a limit of 8 lose the two oldest steps. The loop undoes steps 10 down to 3 and
    // ends at states[2]; one redo then leads to states[3].
    for (int32_t i = 10; i > 2; --i) {
        ASSERT_TRUE(m.popUndo(img, box));
        EXPECT_EQ(snapshot(img), states[size_t(i - 1)]);
    }
    EXPECT_FALSE(m.popUndo(img, box));
    EXPECT_EQ(m.getRedoCnt(), 8);
    ASSERT_TRUE(m.popRedo(img, box));
    EXPECT_EQ(snapshot(img), states[3]);
    EXPECT_EQ(m.getUndoCnt(), 1);
    EXPECT_EQ(m.getRedoCnt(), 7); // neither pop clears the other list
}

TEST(CUndoMngr, RefusesPushesWithoutALimit) {
    ScopedUiServices ui;
    CUndoMngr m(0, 8);
    CBlockVMTC img(32, 32);
    // An undo limit of 0 turns the history off although the redo limit is 8. The refusal is an
    // ordinary answer and raises no warning.
    EXPECT_FALSE(m.isUndoEnable());
    EXPECT_FALSE(m.pushUndo(0, 1, {0, 0, 4, 4}, img));
    EXPECT_EQ(m.getUndoCnt(), 0);
    EXPECT_TRUE(ui.ui.warnings.empty());
}

// An allocator that fails every request, put in place of the real one to bring about lack of
// memory at a chosen moment.
void* refuseTiles(size_t) {
    return nullptr;
}

TEST(CUndoMngr, OutOfMemoryIsReportedAndStoresNothing) {
    ScopedUiServices ui;
    CUndoMngr m(8, 8);
    CBlockVMTC img(64, 64);
    paint(img, {0, 0, 64, 64}, 1);
    // Prepares one redo entry, so that the failed push below has something it could wrongly
    // discard.
    ASSERT_TRUE(m.pushUndo(0, 1, {0, 0, 8, 8}, img));
    sBox box{};
    ASSERT_TRUE(m.popUndo(img, box));
    ASSERT_EQ(m.getRedoCnt(), 1);
    {
        // The allocator is a shared setting, so the previous one must be put back before anything
        // else needs tiles. Between the two calls only EXPECT is used: an ASSERT would return
        // early and leave the failing allocator in place.
        const TBlockAllocFunc prev = setBlockAllocFunc(refuseTiles);
        EXPECT_TRUE(m.pushUndo(0, 1, {0, 0, 40, 8}, img) == udStatus::noMemory);
        setBlockAllocFunc(prev);
    }
    // The caller tells the user; the model shows nothing.
    EXPECT_EQ(std::count(ui.ui.warnings.begin(), ui.ui.warnings.end(), kUndoPushFailedText), 0);
    EXPECT_EQ(m.getUndoCnt(), 0);
    EXPECT_EQ(m.getRedoCnt(), 1); // a refused step discards nothing
    // An undo whose inverse cannot be kept changes nothing either.
    const auto before = snapshot(img);
    {
        const TBlockAllocFunc prev = setBlockAllocFunc(refuseTiles);
        EXPECT_FALSE(m.popRedo(img, box));
        setBlockAllocFunc(prev);
    }
    EXPECT_EQ(m.getRedoCnt(), 1);
    EXPECT_EQ(snapshot(img), before);
}

TEST(CUndoMngr, CopyGivesAnIndependentHistory) {
    CBlockVMTC img(64, 64);
    paint(img, {0, 0, 64, 64}, 4);
    auto src = std::make_unique<CUndoMngr>(8, 8);
    ASSERT_TRUE(src->pushUndo(0, 1, {0, 0, 40, 40}, img));
    // Both boxes widen to the full 64 by 64 image: 40 rounds up to 64, and the small box lies
    // across the border at 32. Undoing the two steps therefore restores every pixel, even after
    // the whole image is repainted below.
    ASSERT_TRUE(src->pushUndo(0, 1, {30, 30, 10, 10}, img));
    CUndoMngr dst(2, 3);
    ASSERT_TRUE(dst.copy(*src));
    // The copy takes over the source's limit in place of the 2 it was built with.
    EXPECT_EQ(dst.undoMaxCnt, 8);
    EXPECT_EQ(dst.getUndoCnt(), 2);
    EXPECT_EQ(dst.getUsedMemSize(), src->getUsedMemSize());
    const auto before = snapshot(img);
    // The source goes before the undo, so any tile the copy still shared with it would already be
    // freed.
    src.reset();
    paint(img, {0, 0, 64, 64}, 5);
    sBox box{};
    ASSERT_TRUE(dst.popUndo(img, box));
    ASSERT_TRUE(dst.popUndo(img, box));
    EXPECT_EQ(snapshot(img), before);
}

// ======================================================================
// The document-wide manager

TEST(CUndoMngrEx, LimitKeepsTheNewestHeavyStepsAndLightStepsUpToThirtyTwoMore) {
    History h(3);
    auto layer = makeLayer(64, 64);
    for (int32_t i = 0; i < 5; ++i) {
        // The changing identifier labels the steps. Of 100 to 104 the limit of 3 keeps 104, 103
        // and 102, newest first.
        layer->uniqueID = 100 + i;
        ASSERT_TRUE(h.pushPixels(*layer, {0, 0, 8, 8}));
    }
    ASSERT_EQ(h.mngr.getUndoCnt(), 3);
    for (int32_t i = 0; i < 3; ++i) EXPECT_EQ(h.mngr.undoList.getAt(i)->layerID, 104 - i);

    // 32 light steps fit beside the three pixel steps ...
    for (int32_t i = 0; i < 32; ++i) ASSERT_TRUE(h.pushValue(*layer, i));
    EXPECT_EQ(h.mngr.getUndoCnt(), 35);
    EXPECT_EQ(heavyCount(h.mngr.undoList), 3);
    // ... the next one makes 3 + 33 and the oldest entry, a pixel step, goes.
    ASSERT_TRUE(h.pushValue(*layer, 99));
    EXPECT_EQ(h.mngr.getUndoCnt(), 35);
    EXPECT_EQ(heavyCount(h.mngr.undoList), 2);
    // The bound on the count holds for heavy steps too: the oldest entry,
    // again a pixel step, makes room.
    ASSERT_TRUE(h.pushPixels(*layer, {0, 0, 8, 8}));
    EXPECT_EQ(h.mngr.getUndoCnt(), 35);
    EXPECT_EQ(heavyCount(h.mngr.undoList), 2);
    // Step 102 went with the extra light entry and step 103 with the last pixel step. Index 34 is
    // the oldest place, so step 104 is now there.
    EXPECT_TRUE(h.mngr.undoList.getAt(34)->hasImage());
    EXPECT_EQ(h.mngr.undoList.getAt(34)->layerID, 104);
}

TEST(CUndoMngrEx, APushAfterAnUndoEmptiesTheRedoList) {
    History h(5);
    auto layer = makeLayer(64, 64);
    ASSERT_TRUE(h.pushPixels(*layer, {0, 0, 8, 8}));
    ASSERT_TRUE(h.pushValue(*layer, 3));
    int32_t idx = 0;
    sBox box{};
    // Undoes the value step and then the pixel step, which moves both to the redo list. The next
    // push starts a new line of history, so they can no longer be redone.
    ASSERT_TRUE(h.mngr.popUndo(idx, layer.get(), box));
    ASSERT_TRUE(h.mngr.popUndo(idx, layer.get(), box));
    EXPECT_EQ(h.mngr.getRedoCnt(), 2);
    ASSERT_TRUE(h.pushValue(*layer, 4));
    EXPECT_EQ(h.mngr.getRedoCnt(), 0);
    EXPECT_EQ(h.mngr.getUndoCnt(), 1);
}

TEST(CUndoMngrEx, ChangeLimit) {
    struct SCase {
        int32_t undo, redo, wantUndo, wantRedo;
    };
    // Negative limits become 0, and the redo limit may not exceed the undo limit: {5, 9} gives 5
    // and 5, while {9, 5} stays as it is.
    const SCase cases[] = {{0, 5, 0, 0}, {5, 9, 5, 5}, {9, 5, 9, 5}, {-3, -3, 0, 0}, {4, -2, 4, 0}};
    for (const auto& c : cases) {
        CUndoMngrEx m(nullptr, nullptr, 8, 8, 32);
        EXPECT_TRUE(m.changeLimit(c.undo, c.redo));
        EXPECT_EQ(m.undoMaxCnt, c.wantUndo);
        EXPECT_EQ(m.redoMaxCnt, c.wantRedo);
        EXPECT_EQ(m.undoList.capacity(), 8); // capacities stay
        // The answer says whether anything changed, judged after the correction. Asking for {5, 9}
        // again gives 5 and 5 once more, hence false.
        EXPECT_FALSE(m.changeLimit(c.undo, c.redo));
    }
}

TEST(CUndoMngrEx, LoweringTheLimitDeletesTheOldestUntilTheHeavyCountFits) {
    History h(6);
    auto layer = makeLayer(64, 64);
    // From the oldest: pixel, value, pixel, value, pixel, pixel.
    ASSERT_TRUE(h.pushPixels(*layer, {0, 0, 8, 8}));
    ASSERT_TRUE(h.pushValue(*layer, 1));
    ASSERT_TRUE(h.pushPixels(*layer, {0, 0, 8, 8}));
    ASSERT_TRUE(h.pushValue(*layer, 2));
    ASSERT_TRUE(h.pushPixels(*layer, {0, 0, 8, 8}));
    ASSERT_TRUE(h.pushPixels(*layer, {0, 0, 8, 8}));
    EXPECT_TRUE(h.mngr.changeLimit(2, 2));
    // The two oldest pixel steps and the value step between them went.
    ASSERT_EQ(h.mngr.getUndoCnt(), 3);
    EXPECT_EQ(h.mngr.undoList.getAt(2)->cmdName, udcnValueLayerMode);
    EXPECT_EQ(heavyCount(h.mngr.undoList), 2);
    EXPECT_TRUE(h.mngr.changeLimit(0, 0));
    EXPECT_EQ(heavyCount(h.mngr.undoList), 0);
    EXPECT_FALSE(h.pushValue(*layer, 3)); // pushes are refused now
}

TEST(CUndoMngrEx, AtLimitZeroAWaitingEntryCanStillBeUndone) {
    CUndoMngrEx m(nullptr, nullptr, 0, 0, 32);
    auto layer = makeLayer(64, 64);
    paint(*layer->imageTC, {0, 0, 64, 64}, 1);
    const auto before = snapshot(*layer->imageTC);
    // Entries that waited before the limit fell to 0.
    auto entry = [&](const sBox& box) {
        sBox b = box;
        auto e = std::make_unique<CUndoData>(layer->uniqueID, udcnImageBox, b);
        EXPECT_TRUE(e->copy(*layer->imageTC, b));
        return e;
    };
    // Put straight into the lists, since a push is refused at limit 0. This reproduces entries
    // that were already waiting.
    m.undoList.addTop(entry({0, 0, 8, 8}));
    m.redoList.addTop(entry({32, 32, 8, 8}));
    m.redoList.addTop(entry({0, 32, 8, 8}));
    paint(*layer->imageTC, {0, 0, 8, 8}, 2);
    int32_t idx = 0;
    sBox box{};
    ASSERT_TRUE(m.popUndo(idx, layer.get(), box));
    EXPECT_EQ(snapshot(*layer->imageTC), before);
    // The redo list was emptied to make room and keeps the new inverse alone.
    ASSERT_EQ(m.getRedoCnt(), 1);
    EXPECT_EQ(m.redoList.getAt(0)->getBox(), (sBox{0, 0, 32, 32}));
    EXPECT_TRUE(m.redoList.getAt(0)->bNowRedo);
}

TEST(CUndoMngrEx, PixelUndoRestoresTheLayerAndReportsTheWidenedBox) {
    History h(5);
    auto layer = makeLayer(100, 70);
    paint(*layer->imageTC, {0, 0, 100, 70}, 1);
    const auto before = snapshot(*layer->imageTC);
    ASSERT_TRUE(h.pushPixels(*layer, {70, 40, 40, 40}));
    paint(*layer->imageTC, {70, 40, 40, 40}, 2);
    const auto after = snapshot(*layer->imageTC);
    // Starts at an arbitrary 7 to show that undoing pixels leaves the caller's layer index alone.
    int32_t idx = 7;
    sBox box{};
    ASSERT_TRUE(h.mngr.popUndo(idx, layer.get(), box));
    EXPECT_EQ(snapshot(*layer->imageTC), before);
    // The pushed box runs to column 110 and row 80, past the layer's 100 by 70. Its tiles start at
    // (64, 32) and end at (128, 96), and the report is this widened box, which the caller must
    // redraw.
    EXPECT_EQ(box, (sBox{64, 32, 64, 64}));
    EXPECT_EQ(idx, 7);
    ASSERT_TRUE(h.mngr.popRedo(idx, layer.get(), box));
    EXPECT_EQ(snapshot(*layer->imageTC), after);
    EXPECT_EQ(h.mngr.getTopUndoLayerID(), layer->uniqueID);
    EXPECT_EQ(h.mngr.getTopRedoLayerID(), -1);
    CUndoData* top = nullptr;
    EXPECT_FALSE(h.mngr.getTopRedo(top));
    ASSERT_TRUE(h.mngr.getTopUndo(top));
    EXPECT_EQ(top->cmdName, udcnImageBox);
    EXPECT_EQ(top->layerIdx, layer->index);
    // Empty redo list: false, nothing changes.
    EXPECT_FALSE(h.mngr.popRedo(idx, layer.get(), box));
    EXPECT_EQ(h.mngr.getUndoCnt(), 1);
}

TEST(CUndoMngrEx, AlphaUndoAndRedo) {
    History h(5);
    auto layer = makeLayer(64, 64);
    paint(*layer->imageTC, {0, 0, 64, 64}, 3);
    const auto before = snapshot(*layer->imageTC);
    const sBox box{10, 10, 30, 20};
    ASSERT_TRUE(h.mngr.pushUndo(layer.get(), box, udcnAlphaFill));
    // The box holds 30 x 20 pixels at one alpha byte each, which makes 600.
    EXPECT_EQ(h.mngr.getUsedMemSize(), 600u);
    layer->imageTC->setAlpha(box, 0x40);
    const auto after = snapshot(*layer->imageTC);
    int32_t idx = 0;
    sBox got{};
    ASSERT_TRUE(h.mngr.popUndo(idx, layer.get(), got));
    EXPECT_EQ(got, box);
    EXPECT_EQ(snapshot(*layer->imageTC), before);
    ASSERT_TRUE(h.mngr.popRedo(idx, layer.get(), got));
    EXPECT_EQ(snapshot(*layer->imageTC), after);
    EXPECT_EQ(h.mngr.getUndoCnt(), 1);
    EXPECT_EQ(h.mngr.getRedoCnt(), 0);
}

TEST(CUndoMngrEx, FlipUndoneTwiceRestoresImageAndPositionExactly) {
    History h(5);
    auto layer = makeLayer(64, 48);
    layer->viewSize = {40, 48};
    layer->viewPos = {10, 0};
    // Painting only the left 50 columns keeps the picture from being its own mirror image, so a
    // flip that did nothing would be noticed.
    paint(*layer->imageTC, {0, 0, 50, 30}, 6);
    const auto before = snapshot(*layer->imageTC);
    // The operation flips, then records the command (its own inverse).
    ASSERT_TRUE(undoLayerCmd(*layer, udcnCmdFlipLR, nullptr));
    // The visible part spans columns 10 to 49 of 64. Mirrored, it starts at 64 - (10 + 40) = 14.
    EXPECT_EQ(layer->viewPos, (TPoint{14, 0}));
    const auto flipped = snapshot(*layer->imageTC);
    for (int32_t y = 0; y < 48; ++y)
        for (int32_t x = 0; x < 64; ++x)
            ASSERT_EQ(flipped[size_t(y * 64 + x)], before[size_t(y * 64 + 63 - x)]);
    ASSERT_TRUE(h.mngr.pushUndo(layer.get(), boxFromSize(layer->imageTC->imageSize), udcnCmdFlipLR));
    EXPECT_EQ(h.mngr.undoList.getAt(0)->dataObj.get<CLayerData>(), layer.get());
    int32_t idx = 0;
    sBox box{};
    ASSERT_TRUE(h.mngr.popUndo(idx, layer.get(), box));
    EXPECT_EQ(snapshot(*layer->imageTC), before);
    EXPECT_EQ(layer->viewPos, (TPoint{10, 0}));
    EXPECT_EQ(box, (sBox{0, 0, 64, 48}));
    ASSERT_TRUE(h.mngr.popRedo(idx, layer.get(), box));
    EXPECT_EQ(snapshot(*layer->imageTC), flipped);
    ASSERT_TRUE(h.mngr.popUndo(idx, layer.get(), box));
    EXPECT_EQ(snapshot(*layer->imageTC), before);
    EXPECT_EQ(layer->viewPos, (TPoint{10, 0}));
}

TEST(CUndoMngrEx, LayerCommands) {
    struct SCase {
        udCmdName cmd;
        // Gives the colour expected at (x, y), computed from the picture before the command. The
        // numbers 29, 39 and 40 in the functions below come from the layer's size of 40 by 30 and
        // have to change with it.
        uint32_t (*expect)(const std::vector<uint32_t>& b, int32_t x, int32_t y);
        // Where the visible part ends up. Its size is 25 by 20 at (3, 4), so the half turn gives
        // 40 - 28 = 12 and 30 - 24 = 6; the inversions leave it where it was.
        TPoint pos;
    };
    const int32_t w = 40, hgt = 30;
    const SCase cases[] = {
        {udcnCmdFlipTB,
         [](const std::vector<uint32_t>& b, int32_t x, int32_t y) { return b[size_t((29 - y) * 40 + x)]; },
         {3, 30 - (4 + 20)}},
        {udcnCmdNot,
         [](const std::vector<uint32_t>& b, int32_t x, int32_t y) {
             // Flips the colour bits and leaves alpha alone; the next case does the opposite.
             return b[size_t(y * 40 + x)] ^ 0x00FFFFFFu;
         },
         {3, 4}},
        {udcnCmdNotAlpha,
         [](const std::vector<uint32_t>& b, int32_t x, int32_t y) {
             return b[size_t(y * 40 + x)] ^ 0xFF000000u;
         },
         {3, 4}},
        {udcnCmdRot180,
         [](const std::vector<uint32_t>& b, int32_t x, int32_t y) {
             return b[size_t((29 - y) * 40 + 39 - x)];
         },
         {40 - (3 + 25), 30 - (4 + 20)}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(int(c.cmd));
        auto layer = makeLayer(w, hgt);
        layer->viewSize = {25, 20};
        layer->viewPos = {3, 4};
        paint(*layer->imageTC, {0, 0, w, hgt}, 9);
        const auto before = snapshot(*layer->imageTC);
        ASSERT_TRUE(undoLayerCmd(*layer, c.cmd, nullptr));
        for (int32_t y = 0; y < hgt; ++y)
            for (int32_t x = 0; x < w; ++x) ASSERT_EQ(layer->imageTC->getColor(x, y), c.expect(before, x, y));
        EXPECT_EQ(layer->viewPos, c.pos);
        // Each of these commands is its own inverse, which is why an entry can do without any
        // saved pixels.
        ASSERT_TRUE(undoLayerCmd(*layer, c.cmd, nullptr));
        EXPECT_EQ(snapshot(*layer->imageTC), before);
        EXPECT_EQ(layer->viewPos, (TPoint{3, 4}));
    }
}

TEST(CUndoMngrEx, TextLayersMoveTheirTextAndMarkersAreLeftAlone) {
    auto text = std::make_unique<CLayerData>(0, false);
    ASSERT_TRUE(text->createLayer(50, 40, LM_STD, ltText));
    text->viewSize = {50, 40};
    text->FTextBox = {5, 6, 10, 8};
    text->FTextDstPos = {7, 9};
    // The text's position keeps its place in the box (2, 3).
    EXPECT_FALSE(undoLayerCmd(*text, udcnCmdFlipLR, nullptr));
    EXPECT_EQ(text->FTextBox, (sBox{35, 6, 10, 8}));
    EXPECT_EQ(text->FTextDstPos, (TPoint{37, 9}));
    // Starts from the flipped state: the column becomes 50 - (35 + 10) = 5 and the row 40 - (6 +
    // 8) = 26, with the text 2 and 3 further on.
    EXPECT_FALSE(undoLayerCmd(*text, udcnCmdRot180, nullptr));
    EXPECT_EQ(text->FTextBox, (sBox{5, 26, 10, 8}));
    EXPECT_EQ(text->FTextDstPos, (TPoint{7, 29}));
    auto marker = std::make_unique<CLayerData>(0, false);
    ASSERT_TRUE(marker->createLayer(50, 40, LM_STD, ltSetEnd));
    EXPECT_FALSE(undoLayerCmd(*marker, udcnCmdNot, nullptr));
    EXPECT_FALSE(undoLayerCmd(*text, udcnAlphaFill, nullptr));
}

TEST(CUndoMngrEx, CommandsOnEveryLayerUndoOnEveryLayer) {
    CLayerMngr layers;
    layers.setPaperSize(40, 40);
    ASSERT_EQ(layers.insertLayer(0, 40, 40, LM_STD, false, 255, true), 0);
    ASSERT_EQ(layers.insertLayer(1, 40, 40, LM_STD, false, 255, true), 1);
    paint(*layers[0]->imageTC, {0, 0, 40, 40}, 1);
    paint(*layers[1]->imageTC, {5, 5, 20, 20}, 2);
    const auto b0 = snapshot(*layers[0]->imageTC), b1 = snapshot(*layers[1]->imageTC);
    CUndoMngrEx m(nullptr, &layers, 5, 5, 32);
    CUndoData op(uddtCmd, udcnCmdVisNot);
    ASSERT_TRUE(op.doCmd(layers));
    // Only one layer is named in the push, yet the command concerns all of them. The undo reaches
    // them through the layer manager given to m, so the pops below can pass no layer.
    ASSERT_TRUE(m.pushUndo(layers[1], {0, 0, 40, 40}, udcnCmdVisNot));
    int32_t idx = 0;
    sBox box{};
    ASSERT_TRUE(m.popUndo(idx, nullptr, box));
    EXPECT_EQ(snapshot(*layers[0]->imageTC), b0);
    EXPECT_EQ(snapshot(*layers[1]->imageTC), b1);
    ASSERT_TRUE(m.popRedo(idx, nullptr, box));
    EXPECT_EQ(layers[0]->imageTC->getColor(3, 3), b0[3 * 40 + 3] ^ 0x00FFFFFFu);
    CUndoData other(uddtCmd, udcnCmdNotAlpha);
    EXPECT_FALSE(other.doCmd(layers)); // only the flips, the half turn and the colour inversion
}

TEST(CUndoMngrEx, AnEntryIsNeverAppliedToAnotherLayer) {
    History h(5);
    auto a = makeLayer(64, 64), b = makeLayer(64, 64);
    paint(*b->imageTC, {0, 0, 64, 64}, 4);
    const auto bBefore = snapshot(*b->imageTC);
    // One entry of each kind that touches a layer's image: pixels, alpha and a command. The three
    // have separate paths when applied, and each must compare the layer.
    ASSERT_TRUE(h.pushPixels(*a, {0, 0, 10, 10}));
    ASSERT_TRUE(h.mngr.pushUndo(a.get(), {0, 0, 10, 10}, udcnAlphaFill));
    ASSERT_TRUE(h.mngr.pushUndo(a.get(), {0, 0, 64, 64}, udcnCmdNot));
    int32_t idx = 0;
    sBox box{};
    // An entry that does not fit the layer is removed as it fails, so the next call meets the one
    // below it.
    for (int32_t i = 0; i < 3; ++i) EXPECT_FALSE(h.mngr.popUndo(idx, b.get(), box));
    EXPECT_EQ(h.mngr.getUndoCnt(), 0); // each was dropped
    EXPECT_EQ(snapshot(*b->imageTC), bBefore);
    EXPECT_FALSE(h.mngr.popUndo(idx, nullptr, box));
}

TEST(CUndoMngrEx, ValueEntriesGoThroughTheHandlers) {
    History h(5);
    auto layer = makeLayer(32, 32);
    layer->setMode(LM_SCR);
    ASSERT_TRUE(h.pushValue(*layer, LM_ADD));
    CUndoData* top = nullptr;
    ASSERT_TRUE(h.mngr.getTopUndo(top));
    // The handler read the old mode from the layer and the new one from the argument. The undo
    // exchanges them, so LM_ADD is in value 0 while the entry waits for redo.
    EXPECT_EQ(top->dataVal0.all, LM_SCR);
    EXPECT_EQ(top->dataVal1.all, LM_ADD);
    int32_t idx = 0;
    sBox box{};
    ASSERT_TRUE(h.mngr.popUndo(idx, layer.get(), box));
    ASSERT_TRUE(h.mngr.getTopRedo(top));
    EXPECT_TRUE(top->bNowRedo);
    EXPECT_EQ(top->dataVal0.all, LM_ADD);
    ASSERT_TRUE(h.mngr.popRedo(idx, layer.get(), box));
    ASSERT_TRUE(h.mngr.getTopUndo(top));
    EXPECT_FALSE(top->bNowRedo);
    EXPECT_EQ(top->dataVal0.all, LM_SCR); // as it started
    // A failing handler loses the entry.
    h.handlers.failApply = true;
    // The entry has already left the undo list when the handler fails, and it does not reach the
    // redo list, so both end up empty.
    EXPECT_FALSE(h.mngr.popUndo(idx, layer.get(), box));
    EXPECT_EQ(h.mngr.getUndoCnt(), 0);
    EXPECT_EQ(h.mngr.getRedoCnt(), 0);
    // Refused: not a value command, no object.
    EXPECT_FALSE(h.mngr.pushUndo(SUndoArg::lend(layer.get()), SUndoArg(1), SUndoArg(0), udcnComplexAddLayer));
    EXPECT_FALSE(h.mngr.pushUndo(SUndoArg(), SUndoArg(1), SUndoArg(0), udcnValueLayerMode));
}

TEST(CUndoMngrEx, WithoutHandlersStructureEntriesAreRefusedAndDropped) {
    const STrackedCounts counts;
    CUndoMngrEx m(nullptr, nullptr, 5, 5, 32);
    auto layer = makeLayer(32, 32);
    EXPECT_FALSE(m.pushUndo(SUndoArg::lend(layer.get()), SUndoArg(1), SUndoArg(0), udcnValueLayerMode));
    EXPECT_FALSE(m.pushUndo(SUndoArg::give(std::make_unique<STracked>()), udcnComplexDelLayer, SUndoArgs{}));
    EXPECT_EQ(STracked::live, 0); // the given object was freed with the refused push
    auto e = std::make_unique<CUndoData>(uddtMask, udcnMaskActivate);
    e->enable = true;
    // Added directly, because without handlers a push could not have created it. The pops then
    // find nobody to apply the entries and drop both.
    m.addToUndoList(std::move(e));
    m.addToUndoList(std::make_unique<CUndoData>(uddtNothing, udcnNothing));
    int32_t idx = 0;
    sBox box{};
    EXPECT_FALSE(m.popUndo(idx, layer.get(), box));
    EXPECT_FALSE(m.popUndo(idx, layer.get(), box));
    EXPECT_EQ(m.getUndoCnt(), 0);
}

TEST(CUndoMngrEx, ReadyImagesOfFiltersAndTheBoxOfFormFour) {
    History h(5);
    auto saved = std::make_unique<CBlockVMTC>(20, 10);
    paint(*saved, {0, 0, 20, 10}, 7);
    const auto savedPixels = snapshot(*saved);
    // Remembered to compare addresses later: a given image must be the very one in the entry, not
    // a copy.
    const CBlockVMTC* raw = saved.get();
    SUndoArgs args;
    args.val[0] = 3;  // layer index
    args.val[1] = 42; // layer identifier
    ASSERT_TRUE(h.mngr.pushUndo(SUndoArg::give(std::move(saved)), udcnImageFilter, std::move(args)));
    CUndoData* top = nullptr;
    ASSERT_TRUE(h.mngr.getTopUndo(top));
    EXPECT_EQ(top->image.get(), raw); // taken over
    EXPECT_EQ(top->layerIdx, 3);
    EXPECT_EQ(top->layerID, 42);
    // Without a box in the call the entry covers the image's own size, placed at the origin.
    EXPECT_EQ(top->getBox(), (sBox{0, 0, 20, 10}));
    EXPECT_TRUE(top->enable);

    // A lent image stays the caller's: the entry keeps a copy.
    CBlockVMTC mine(20, 10);
    paint(mine, {0, 0, 20, 10}, 7);
    SUndoArgs args4;
    args4.val[1] = 42;
    ASSERT_TRUE(
        h.mngr.pushUndo(SUndoArg::lend(&mine), udcnImageFilter, std::move(args4), sBox{32, 0, 20, 10}));
    ASSERT_TRUE(h.mngr.getTopUndo(top));
    EXPECT_NE(top->image.get(), &mine);
    EXPECT_EQ(snapshot(*top->image), savedPixels);
    EXPECT_EQ(top->getBox(), (sBox{32, 0, 20, 10}));

    // The kept pixels go back at the entry's box, off the tile grid too.
    auto layer = makeLayer(64, 64);
    // Gives the layer the identifier stored in the entry; without the match the pop would drop the
    // entry and leave the pixels alone.
    layer->uniqueID = 42;
    int32_t idx = 0;
    sBox box{};
    ASSERT_TRUE(h.mngr.popUndo(idx, layer.get(), box));
    EXPECT_EQ(box, (sBox{32, 0, 20, 10}));
    for (int32_t y = 0; y < 10; ++y)
        for (int32_t x = 0; x < 20; ++x)
            ASSERT_EQ(layer->imageTC->getColor(32 + x, y), savedPixels[size_t(y * 20 + x)]);
    // A filter step consists of its saved image, so a push without one is refused.
    EXPECT_FALSE(h.mngr.pushUndo(SUndoArg(), udcnImageFilter, SUndoArgs{}));
}

TEST(CUndoMngrEx, AHistoryFilledPastItsLimitFreesEveryEntryOnce) {
    const STrackedCounts counts;
    // Counts the tracked objects handed to the history. At any check each of them is either held
    // by an entry or already freed, so freed has to equal pushed minus held.
    int pushed = 0;
    {
        History h(3);
        auto layer = makeLayer(64, 64);
        paint(*layer->imageTC, {0, 0, 64, 64}, 1);
        int32_t idx = 0;
        sBox box{};
        // Each group of four rounds pushes an object, a list of two, and a pixel and a value step,
        // then undoes two and redoes one. The next push empties the redo list, and the limit of 3
        // trims the old end, so objects leave the history in several ways.
        for (int32_t i = 0; i < 60; ++i) {
            switch (i % 4) {
            case 0: // a layer replaced: the entry owns the saved copy
                ASSERT_TRUE(h.pushTracked(udcnComplexReplaceLayer));
                ++pushed;
                break;
            case 1: // layers deleted: the entry owns a list and its layers
            {
                auto list = std::make_unique<TTrackedList>(TTrackedList{new STracked, new STracked});
                ASSERT_TRUE(
                    h.mngr.pushUndo(SUndoArg::give(std::move(list)), udcnComplexDeleteLayers, SUndoArgs{}));
                pushed += 2;
                break;
            }
            case 2:
                ASSERT_TRUE(h.pushPixels(*layer, {i, 0, 8, 8}));
                ASSERT_TRUE(h.pushValue(*layer, i));
                break;
            default: // the pixel and value steps undone and one redone on the way
                ASSERT_TRUE(h.mngr.popUndo(idx, layer.get(), box));
                ASSERT_TRUE(h.mngr.popUndo(idx, layer.get(), box));
                ASSERT_TRUE(h.mngr.popRedo(idx, layer.get(), box));
                break;
            }
            // Every object is held by exactly one entry or freed, once.
            int32_t held = 0;
            for (const CUndoList* l : {&h.mngr.undoList, &h.mngr.redoList})
                for (int32_t k = 0; k < l->Count(); ++k) {
                    const CUndoData* e = l->getAt(k);
                    if (e->dataObj.holds<STracked>()) held += 1;
                    if (const TTrackedList* t = e->dataObj.get<TTrackedList>()) held += int32_t(t->size());
                }
            ASSERT_EQ(STracked::live, held);
            ASSERT_EQ(STracked::freed, pushed - held);
            ASSERT_LE(heavyCount(h.mngr.undoList), 3);
        }
        EXPECT_GT(STracked::freed, 0);
        // Refused and failed pushes free what they were given, once.
        h.handlers.refuseMake = true;
        EXPECT_FALSE(h.pushTracked(udcnComplexReplaceLayer));
        h.handlers.refuseMake = false;
        ++pushed;
        h.mngr.changeLimit(0, 0);
        EXPECT_FALSE(h.pushTracked(udcnComplexReplaceLayer));
        ++pushed;
        h.mngr.cleanAll();
    }
    // Checked after the history is gone. No object alive rules out a leak, and a freed count equal
    // to the number pushed rules out a second free.
    EXPECT_EQ(STracked::live, 0);
    EXPECT_EQ(STracked::freed, pushed);
}

// ======================================================================
// Faults mended

// The list newest first: H for a heavy entry, L for a light one.
std::string shape(const CUndoList& l) {
    std::string s;
    // Asks the entry itself for its weight, so the text shows what the limit counts.
    for (int32_t i = 0; i < l.Count(); ++i) s += l.getAt(i)->isHeavy() ? 'H' : 'L';
    return s;
}

TEST(CUndoMngrEx, LimitCountsHeavyEntriesAndLightOnesNeverPushThemOut) {
    struct SCase {
        int32_t limit;
        const char* pushed; // oldest first
        const char* kept;   // newest first
    };
    // With limit 2 and HLHLH the third heavy entry pushes out the oldest, which leaves L, H, L, H
    // from the oldest; read from the newest that is HLHL.
    const SCase cases[] = {
        // At limit 0 a list keeps exactly its newest entry, light or heavy.
        {0, "H", "H"},
        {0, "HL", "L"},
        {0, "LH", "H"},
        {0, "LLL", "L"},
        {0, "HLLH", "H"},
        // A light entry keeps the heavy ones the limit holds ...
        {1, "HL", "LH"},
        {1, "HLH", "HL"},
        {2, "HLHL", "LHLH"},
        {2, "HLHLH", "HLHL"},
        // ... and light ones older than the oldest of them go.
        {2, "LHHL", "LHH"},
        {3, "LLHHHL", "LHHH"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.pushed) + " at " + std::to_string(c.limit));
        CUndoMngrEx m(nullptr, nullptr, c.limit, c.limit, 32);
        int32_t id = 0;
        for (const char* p = c.pushed; *p; ++p) {
            auto e =
                std::make_unique<CUndoData>(uddtValue, *p == 'H' ? udcnComplexAddLayer : udcnValueLayerMode);
            e->layerID = ++id;
            e->bNowRedo = true;
            m.addToRedoList(std::move(e));
            ASSERT_EQ(m.redoList.getAt(0)->layerID, id); // the newest always stays
        }
        EXPECT_EQ(shape(m.redoList), c.kept);
    }
}

TEST(CUndoMngrEx, AtLimitZeroUndoingLightStepsKeepsOneRedoEntry) {
    History h(5);
    auto layer = makeLayer(64, 64);
    ASSERT_TRUE(h.pushPixels(*layer, {0, 0, 8, 8}));
    for (int32_t i = 0; i < 3; ++i) ASSERT_TRUE(h.pushValue(*layer, i));
    // Written to the fields directly, because changeLimit would also delete the waiting entries
    // that this test needs.
    h.mngr.undoMaxCnt = 0; // entries that waited before the limit fell
    h.mngr.redoMaxCnt = 0;
    int32_t idx = 0;
    sBox box{};
    for (int32_t i = 0; i < 4; ++i) {
        // The three value steps come first and the pixel step last. Each new inverse replaces the
        // one before it, so the count stays at 1.
        ASSERT_TRUE(h.mngr.popUndo(idx, layer.get(), box));
        EXPECT_EQ(h.mngr.getRedoCnt(), 1);
    }
    EXPECT_TRUE(h.mngr.redoList.getAt(0)->hasImage()); // the pixel step, undone last
}

TEST(CUndoMngrEx, PixelBoxesAreClippedToTheLayerInSixtyFourBits) {
    const sBox boxes[] = {
        {0, 0, INT32_MAX, INT32_MAX},
        {INT32_MAX - 10, INT32_MAX - 10, 100, 100},               // misses the layer, ends past the range
        {INT32_MIN + 100, INT32_MIN + 100, INT32_MAX, INT32_MAX}, // ends at 99
        {-2'000'000'000, -5, INT32_MAX, 40},
        {50, 30, 2'000'000'000, 2'000'000'000},
    };
    for (const sBox& box : boxes) {
        SCOPED_TRACE(std::to_string(box.x) + "," + std::to_string(box.y));
        History h(5);
        auto layer = makeLayer(100, 70);
        paint(*layer->imageTC, {0, 0, 100, 70}, 1);
        const auto before = snapshot(*layer->imageTC);
        // Works out the expected overlap on its own in 64 bits. For the box starting at
        // -2000000000 the right edge is 147483647, cut to 100, and the rows run from 0 to 34.
        const int64_t x0 = std::max<int64_t>(box.x, 0), y0 = std::max<int64_t>(box.y, 0);
        const int64_t x1 = std::min<int64_t>(int64_t(box.x) + box.w, 100);
        const int64_t y1 = std::min<int64_t>(int64_t(box.y) + box.h, 70);
        const bool hits = x1 > x0 && y1 > y0;
        const sBox onLayer =
            hits ? sBox{int32_t(x0), int32_t(y0), int32_t(x1 - x0), int32_t(y1 - y0)} : sBox{};
        // The pixel push succeeds even for a box that misses the layer, whereas the alpha push on
        // the next line has to fail then.
        ASSERT_TRUE(h.pushPixels(*layer, box));
        // Alpha bytes are kept only where the box meets the layer.
        ASSERT_EQ(bool(h.mngr.pushUndo(layer.get(), box, udcnAlphaFill)), hits);
        for (int32_t i = 0; i < h.mngr.getUndoCnt(); ++i) {
            const CUndoData& e = *h.mngr.undoList.getAt(i);
            const sBox b = e.getBox();
            // Inside the layer's tiles: at most 128 x 96.
            EXPECT_GE(b.x, 0);
            EXPECT_GE(b.y, 0);
            // The layer's 100 columns round up to 128 and its 70 rows to 96, so no kept box may
            // reach further.
            EXPECT_LE(int64_t(b.x) + b.w, 128);
            EXPECT_LE(int64_t(b.y) + b.h, 96);
            if (e.hasImage()) {
                EXPECT_LE(e.image->imageSize.x, 128);
                EXPECT_LE(e.image->imageSize.y, 96);
            }
        }
        // At most one tile image and one alpha block are held: 128 x 96 x 4 = 49152 bytes plus
        // 7000. An entry sized by the unclipped box would go far beyond that.
        EXPECT_LE(h.mngr.getUsedMemSize(), 128u * 96 * 4 + 100u * 70);
        // Uses the clipped box because paint adds in 32 bits and would overflow with the original
        // one.
        paint(*layer->imageTC, onLayer, 2);
        int32_t idx = 0;
        sBox got{};
        while (h.mngr.canUndo()) ASSERT_TRUE(h.mngr.popUndo(idx, layer.get(), got));
        EXPECT_EQ(snapshot(*layer->imageTC), before);
    }
    // A box whose tiles would end past the 32-bit range cannot be kept.
    sBox far{INT32_MAX - 5, 0, 5, 5};
    EXPECT_THROW(CUndoData(1, udcnImageBox, far), std::bad_alloc);
}

TEST(CUndoMngrEx, EntriesHoldTheirObjectsAsTheirRowSays) {
    const STrackedCounts counts;
    History h(5);
    STracked inDocument; // a layer the document holds
    // A deleted layer is the entry's: lent, nobody would free it.
    EXPECT_FALSE(h.mngr.pushUndo(SUndoArg::lend(&inDocument), udcnComplexDelLayer, SUndoArgs{}));
    // An added layer is the document's: given, the entry would free it
    // while the document still shows it.
    EXPECT_FALSE(h.pushTracked(udcnComplexAddLayer));
    EXPECT_EQ(h.mngr.getUndoCnt(), 0);
    EXPECT_EQ(STracked::live, 1); // the given one went with its refused push

    // Deleting a layer: undo puts it back into the document, redo takes it
    // out again; the entry owns it only in between.
    ASSERT_TRUE(h.pushTracked(udcnComplexDelLayer));
    std::unique_ptr<STracked> document;
    // Acts as the document would. On undo the layer moves out of the entry, and on redo it moves
    // back in, so it has one owner throughout.
    h.handlers.onApply = [&](CUndoData& e) {
        if (!e.bNowRedo)
            document = e.dataObj.take<STracked>();
        else
            e.dataObj.own(std::move(document));
    };
    int32_t idx = 0;
    sBox box{};
    ASSERT_TRUE(h.mngr.popUndo(idx, nullptr, box));
    ASSERT_NE(document, nullptr);
    EXPECT_FALSE(h.mngr.redoList.getAt(0)->dataObj.owned());
    // take gave up ownership but left the reference, so the redo can still tell which layer it
    // concerns.
    EXPECT_TRUE(h.mngr.redoList.getAt(0)->dataObj.refersTo(document.get()));
    ASSERT_TRUE(h.mngr.popRedo(idx, nullptr, box));
    EXPECT_EQ(document, nullptr);
    EXPECT_TRUE(h.mngr.undoList.getAt(0)->dataObj.owned());

    // A step that leaves the layer with the entry although the document
    // took it back would free it twice: the entry is dropped instead.
    h.handlers.onApply = nullptr;
    EXPECT_FALSE(h.mngr.popUndo(idx, nullptr, box));
    EXPECT_EQ(h.mngr.getUndoCnt() + h.mngr.getRedoCnt(), 0);
    // The one left is inDocument, which the history never owned.
    EXPECT_EQ(STracked::live, 1); // freed once, with the dropped entry
}

} // namespace
