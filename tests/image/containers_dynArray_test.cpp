/*
 * Exercises the raw growable arrays: untyped one-dimensional and two-dimensional ones, and the
 * point arrays. Each record starts zeroed, owns one block, and is given back by its free function
 * or by detaching the block. The tests write a known byte ramp, change the size or owner, and
 * check which leading bytes survive. They also pin down what a failure leaves behind, which
 * differs between the calls: a failed alloc empties the record, while a failed resize leaves it as
 * it was.
 */
#include <gtest/gtest.h>

#include <climits>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "image/dynArray.h"

namespace {

// Bytes 0, 1, 2, ... so that any lost or shifted byte shows.
void fillRamp(void* p, int64_t n) {
    auto* b = static_cast<uint8_t*>(p);
    // The value steps by 7 modulo 256, and since 7 is odd it repeats only after 256 bytes, so a
    // small shift can't go unnoticed.
    for (int64_t i = 0; i < n; ++i) b[i] = uint8_t(i * 7 + 3);
}

bool isRamp(const void* p, int64_t n) {
    auto* b = static_cast<const uint8_t*>(p);
    for (int64_t i = 0; i < n; ++i)
        if (b[i] != uint8_t(i * 7 + 3)) return false;
    return true;
}

// Empty means that all three fields are cleared, not just the pointer; a leftover element size
// would count as a failure.
bool isEmpty(const SDynArray& a) {
    return a.num == 0 && a.ptr == nullptr && a.size == 0;
}

} // namespace

TEST(SDynArray, AllocSetsFieldsAndSameCountKeepsBlock) {
    SDynArray a{};
    ASSERT_TRUE(dynAlloc(a, 4, 10));
    EXPECT_EQ(a.num, 10);
    EXPECT_EQ(a.size, 4);
    EXPECT_EQ(dynByteSize(a), 40);
    void* p = a.ptr;
    // Asking again for the same element size and count must succeed without moving the block.
    EXPECT_TRUE(dynAlloc(a, 4, 10));
    EXPECT_EQ(a.ptr, p);
    dynFree(a);
    EXPECT_TRUE(isEmpty(a));
}

TEST(SDynArray, AllocWithSameSizeKeepsLeadingBytesWhenGrowingAndShrinking) {
    SDynArray a{};
    ASSERT_TRUE(dynAlloc(a, 4, 10));
    fillRamp(a.ptr, 40);
    // Growth may move the block, so a.ptr is read afresh afterwards; the 10 * 4 = 40 bytes written
    // before must come along.
    ASSERT_TRUE(dynAlloc(a, 4, 1000));
    EXPECT_EQ(a.num, 1000);
    EXPECT_TRUE(isRamp(a.ptr, 40));
    ASSERT_TRUE(dynAlloc(a, 4, 3));
    EXPECT_EQ(a.num, 3);
    // Three elements of four bytes are left, so just the first 12 bytes of the ramp can be
    // checked.
    EXPECT_TRUE(isRamp(a.ptr, 12));
    dynFree(a);
}

TEST(SDynArray, AllocWithNewElementSizeStartsAFreshBlock) {
    SDynArray a{};
    ASSERT_TRUE(dynAlloc(a, 4, 10));
    // Same count, other element size: the old block is let go (ASan would
    // report it leaked or double freed otherwise) and the record describes
    // the new layout.
    ASSERT_TRUE(dynAlloc(a, 8, 10));
    EXPECT_EQ(a.num, 10);
    EXPECT_EQ(a.size, 8);
    EXPECT_EQ(dynByteSize(a), 80);
    // Writing all 80 bytes shows that the block really has the new size; a reused 40-byte block
    // would be overrun.
    fillRamp(a.ptr, 80);
    dynFree(a);
}

TEST(SDynArray, AllocFailuresLeaveTheRecordEmpty) {
    struct Case {
        int32_t size, num;
    };
    // Both numbers are negative in the third case, and their product is a plausible 40, so
    // checking the product alone would not catch it.
    for (Case c : {Case{4, -1}, Case{-4, 10}, Case{-4, -10}, Case{4, 0}, Case{0, 10}}) {
        SCOPED_TRACE(testing::Message() << "size " << c.size << " num " << c.num);
        SDynArray a{};
        // Each case starts from a filled record, because the point is that the failed call drops
        // an existing block too.
        ASSERT_TRUE(dynAlloc(a, 4, 10));
        EXPECT_FALSE(dynAlloc(a, c.size, c.num));
        EXPECT_TRUE(isEmpty(a));
        // Filling an empty record reports failure instead of writing through the null pointer.
        EXPECT_FALSE(dynFillByte(a, 1));
    }
}

TEST(SDynArray, ResizeKeepsTheSmallerByteCount) {
    struct Case {
        int32_t fromSize, fromNum, toSize, toNum;
        // The smaller of the old and new byte sizes, regardless of how the elements are cut: 10 *
        // 4 = 40 down to 3 * 8 = 24 keeps 24.
        int64_t kept;
    };
    const Case cases[] = {
        {4, 10, 8, 5, 40},  // same bytes, other layout
        {4, 10, 8, 3, 24},  // fewer bytes
        {8, 3, 4, 10, 24},  // more bytes
        {4, 10, 4, 20, 40}, // same size, more elements
        {4, 10, 2, 20, 40},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message()
                     << c.fromNum << "x" << c.fromSize << " -> " << c.toNum << "x" << c.toSize);
        SDynArray a{};
        ASSERT_TRUE(dynAlloc(a, c.fromSize, c.fromNum));
        fillRamp(a.ptr, dynByteSize(a));
        ASSERT_TRUE(dynResize(a, c.toSize, c.toNum));
        EXPECT_EQ(a.size, c.toSize);
        EXPECT_EQ(a.num, c.toNum);
        EXPECT_TRUE(isRamp(a.ptr, c.kept));
        dynFree(a);
    }
}

TEST(SDynArray, ResizeOfEmptyAllocatesAndUnchangedIsANoOp) {
    SDynArray a{};
    // With nothing to keep, a resize acts as a first allocation of 2 * 5 = 10 bytes.
    ASSERT_TRUE(dynResize(a, 2, 5));
    EXPECT_EQ(dynByteSize(a), 10);
    void* p = a.ptr;
    EXPECT_TRUE(dynResize(a, 2, 5));
    EXPECT_EQ(a.ptr, p);
    dynFree(a);
}

TEST(SDynArray, ResizeToAnImpossibleSizeKeepsTheOldContents) {
    SDynArray a{};
    ASSERT_TRUE(dynAlloc(a, 4, 10));
    fillRamp(a.ptr, 40);
    // Unlike dynAlloc, a refused resize must not touch the record, so a caller can carry on with
    // the old data.
    EXPECT_FALSE(dynResize(a, 4, -5));
    EXPECT_FALSE(dynResize(a, -1, 5));
    EXPECT_EQ(a.num, 10);
    EXPECT_EQ(a.size, 4);
    EXPECT_TRUE(isRamp(a.ptr, 40));
    dynFree(a);
}

TEST(SDynArray, MoveOnlyIntoAnEmptyRecord) {
    SDynArray src{}, dst{};
    ASSERT_TRUE(dynAlloc(src, 1, 16));
    void* p = src.ptr;
    // The block changes hands without a copy: the destination gets the same address and the source
    // is emptied, so it isn't freed twice.
    EXPECT_TRUE(dynMove(dst, src));
    EXPECT_TRUE(isEmpty(src));
    EXPECT_EQ(dst.ptr, p);
    EXPECT_EQ(dst.num, 16);

    ASSERT_TRUE(dynAlloc(src, 1, 4));
    // A destination that already owns a block is refused, as overwriting its pointer would leak
    // it. Both records stay valid and both need freeing.
    EXPECT_FALSE(dynMove(dst, src));
    EXPECT_EQ(dst.ptr, p);
    EXPECT_TRUE(dynIsValid(src));
    dynFree(src);
    dynFree(dst);
}

TEST(SDynArray, CopyDuplicatesTheBytes) {
    SDynArray src{}, dst{};
    ASSERT_TRUE(dynAlloc(src, 3, 7));
    fillRamp(src.ptr, 21);
    // The destination already holds 5 * 2 = 10 bytes, so the copy has to replace a block of
    // another layout with one of 3 * 7 = 21.
    ASSERT_TRUE(dynAlloc(dst, 5, 2));
    ASSERT_TRUE(dynCopy(dst, src));
    // Separate blocks are what make it right to free both records at the end.
    EXPECT_NE(dst.ptr, src.ptr);
    EXPECT_EQ(dst.size, 3);
    EXPECT_EQ(dst.num, 7);
    EXPECT_TRUE(isRamp(dst.ptr, 21));
    dynFree(src);
    dynFree(dst);
}

TEST(SDynArray, CopyOfAnEmptySourceOnlyIntoAnEmptyDestination) {
    SDynArray src{}, dst{};
    // Copying nothing into nothing counts as success, but an empty source must not wipe a
    // destination that holds data.
    EXPECT_TRUE(dynCopy(dst, src));
    EXPECT_TRUE(isEmpty(dst));
    ASSERT_TRUE(dynAlloc(dst, 1, 4));
    EXPECT_FALSE(dynCopy(dst, src));
    EXPECT_TRUE(dynIsValid(dst));
    dynFree(dst);
}

TEST(SDynArray, FillAndDetach) {
    SDynArray a{};
    ASSERT_TRUE(dynAlloc(a, 6, 5));
    ASSERT_TRUE(dynFillByte(a, 0xA5));
    auto* b = static_cast<uint8_t*>(a.ptr);
    // All 6 * 5 = 30 bytes are checked, so a fill that counted elements and not bytes would stop
    // short and fail.
    for (int i = 0; i < 30; ++i) ASSERT_EQ(b[i], 0xA5) << i;
    // Detaching passes ownership to the caller, who releases the block with std::free; the record
    // then no longer refers to it.
    void* p = dynDetach(a);
    EXPECT_EQ(p, b);
    EXPECT_TRUE(isEmpty(a));
    std::free(p);
}

TEST(SDynArray2D, AllocKeepsSameShapeAndFillsElements) {
    SDynArray2D a{};
    ASSERT_TRUE(dyn2DAlloc(a, 6, 4, 3));
    EXPECT_EQ(a.size, (sSize{4, 3}));
    EXPECT_EQ(a.num, 12);
    EXPECT_EQ(dyn2DByteSize(a), 72);
    void* p = a.ptr;
    EXPECT_TRUE(dyn2DAlloc(a, 6, 4, 3));
    EXPECT_EQ(a.ptr, p);

    const uint8_t elem[6] = {1, 2, 3, 4, 5, 6};
    ASSERT_TRUE(dyn2DFillElement(a, elem));
    // Element i starts at byte i * 6, so each of the 12 copies is compared whole and must not run
    // into its neighbour.
    for (int i = 0; i < 12; ++i)
        EXPECT_EQ(std::memcmp(static_cast<uint8_t*>(a.ptr) + i * 6, elem, 6), 0) << i;
    ASSERT_TRUE(dyn2DFillByte(a, 9));
    // Byte 71 is the last of 12 * 6 = 72, so the fill reached the end.
    EXPECT_EQ(static_cast<uint8_t*>(a.ptr)[71], 9);

    // Another shape with the same element size keeps the leading bytes.
    ASSERT_TRUE(dyn2DAlloc(a, 6, 8, 8));
    // The new shape has 384 bytes. The leading bytes stay in storage order, not by row and column,
    // so byte 71 still reads 9.
    EXPECT_EQ(a.num, 64);
    EXPECT_EQ(static_cast<uint8_t*>(a.ptr)[71], 9);
    dyn2DFree(a);
    EXPECT_FALSE(dyn2DIsValid(a));
    EXPECT_EQ(a.num, 0);
}

TEST(SDynArray2D, AllocRefusesNegativeAndOverflowingShapes) {
    struct Case {
        int32_t elmsz, w, h;
    };
    // 65536 * 65536 is 2^32, which would wrap to 0 in 32 bits, and INT32_MAX * 2 doesn't fit in a
    // signed 32-bit count. Such shapes must be refused before a block of the wrong size is made.
    for (Case c : {Case{4, -1, 3}, Case{4, 3, -1}, Case{-4, 3, 3}, Case{1, 65536, 65536},
                   Case{1, INT32_MAX, 2}, Case{4, 0, 5}}) {
        SCOPED_TRACE(testing::Message() << c.elmsz << " " << c.w << "x" << c.h);
        SDynArray2D a{};
        ASSERT_TRUE(dyn2DAlloc(a, 4, 2, 2));
        EXPECT_FALSE(dyn2DAlloc(a, c.elmsz, c.w, c.h));
        EXPECT_EQ(a.ptr, nullptr);
        EXPECT_EQ(a.num, 0);
        EXPECT_FALSE(dyn2DFillByte(a, 0));
    }
}

TEST(SDynPos, AllocKeepsPointsAcrossGrowth) {
    SDynPos a{};
    ASSERT_TRUE(dynPosAlloc(a, 3));
    EXPECT_EQ(a.num, 3);
    for (int i = 0; i < 3; ++i) a.ptr[i] = {i, -i};
    // The pointer is taken to show that an unchanged count leaves the points in place.
    pasPos p = a.ptr;
    EXPECT_TRUE(dynPosAlloc(a, 3));
    EXPECT_EQ(a.ptr, p);
    ASSERT_TRUE(dynPosAlloc(a, 100));
    for (int i = 0; i < 3; ++i) EXPECT_EQ(a.ptr[i], (sPos{i, -i}));
    // As with the untyped array, a failed alloc gives up the old points; the free at the end then
    // meets an empty record.
    EXPECT_FALSE(dynPosAlloc(a, -1));
    EXPECT_FALSE(dynPosIsValid(a));
    EXPECT_EQ(a.num, 0);
    dynPosFree(a);
}

TEST(SDynFPos, AllocKeepsPointsAcrossGrowth) {
    SDynFPos a{};
    ASSERT_TRUE(dynFPosAlloc(a, 2));
    a.ptr[0] = {1.5f, 2.5f};
    a.ptr[1] = {-3.0f, 4.0f};
    ASSERT_TRUE(dynFPosAlloc(a, 50));
    EXPECT_EQ(a.num, 50);
    // The last point written before the growth from 2 to 50 must survive unchanged, sign included.
    EXPECT_EQ(a.ptr[1], (sFPos{-3.0f, 4.0f}));
    dynFPosFree(a);
    EXPECT_FALSE(dynFPosIsValid(a));
    EXPECT_EQ(a.num, 0);
}
