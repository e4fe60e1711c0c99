// Plain-memory images: the common core of every raster, and the 8-bit channel.
//
// Every pixel access goes through the row table (pixel (x, y) lies at
// m_pBuffer + m_pTable[y] + x * getPixelBytes()), so that top-down and
// bottom-up images, and views onto memory an image does not own, all answer
// the same address question. Row order is a property of each class, told by
// the sign of getSkipLineSize().
//
// TChannel, one byte a pixel, carries masks, selections, alpha planes, dab
// shapes and every other single-channel image.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>

#include "image/exUtils.h"
#include "platform/vorsa/bmpHeaders.h"

// The first four fields of every image, handed to the pixel-address
// functions. Row offsets are bytes from m_pBuffer, 32-bit signed.
struct TCDataStruct {
    int32_t m_dwWidth;
    int32_t m_dwHeight;
    uint8_t* m_pBuffer;
    paInt m_pTable;
};
using pTCDataStruct = TCDataStruct*;

// The abstract image. Memory rule for subclasses: the buffer and the row
// table, when the image owns them, come from std::malloc (allocateImage and
// newRowTable below do it), because freeMembers releases both with std::free.
// A subclass whose memory belongs to someone else (a tile view, a platform
// bitmap) overrides freeMembers, and runs its own freeMembers in its own
// destructor: by the time ~CDibCore runs, only CDibCore::freeMembers is left.
// Likewise the constructor here can only run CDibCore::initMembers.
class CDibCore : public TCDataStruct {
public:
    CDibCore();
    virtual ~CDibCore();
    CDibCore(const CDibCore&) = delete;
    CDibCore& operator=(const CDibCore&) = delete;

    // Width, height, buffer and table := 0 / none.
    virtual void initMembers();
    // Frees the buffer and the table when present; everything back to 0 / none.
    virtual void freeMembers();
    virtual void freeImage();
    // Buffer and row table both present.
    virtual bool isEnable() const;
    // A subclass that overrides this adds `using CDibCore::Resize;` so that
    // the sSize form stays visible.
    virtual bool Resize(int32_t w, int32_t h) = 0;
    virtual int64_t getImageDataBytes() const = 0;
    virtual int32_t getPixelBytes() const = 0;
    // Signed distance from row y to row y + 1, in pixels; > 0 means top-down.
    virtual int32_t getSkipLineSize() const = 0;
    // Address of pixel (x, y), unchecked.
    virtual uint8_t* seek(int32_t x, int32_t y) const = 0;

    bool Resize(const sSize& size) { return Resize(size.x, size.y); }
    bool isTopDown() const { return getSkipLineSize() > 0; }
    // seek of the point clamped into the image (the image must be enabled).
    uint8_t* seekInside(int32_t x, int32_t y) const;
    // Intersect with (0, 0, width, height); false when nothing remains
    // (the argument is then undefined).
    bool clipping(sRect& r) const;
    bool clipping(sBox& b) const;
    // b := (0, 0, width, height); returns isEnable().
    bool getBox(sBox& b) const;
    // Fill a bitmap information header for this image's size (bottom-up,
    // uncompressed) and return the row stride in bytes.
    int32_t setupInfoHeader8(BITMAPINFOHEADER& header, int32_t dpi, uint32_t coloursUsed) const;
    int32_t setupInfoHeader24(BITMAPINFOHEADER& header, int32_t dpi) const;
    int32_t setupInfoHeader32(BITMAPINFOHEADER& header, int32_t dpi) const;

    // The size as one record, for the clipping helpers.
    sSize FPSZ() const { return {m_dwWidth, m_dwHeight}; }
    // The image as the plain record of the pixel-address functions.
    pTCDataStruct FTCDS() { return this; }
    const TCDataStruct* FTCDS() const { return this; }

    // Bytes of a w x h image of pixelBytes a pixel, or -1 when a side is
    // negative or the image would not be addressable through 32-bit row
    // offsets (more than INT32_MAX bytes).
    static int64_t checkedImageBytes(int32_t w, int32_t h, int32_t pixelBytes);
    // A malloc'd table of h row offsets for rows of strideBytes, top-down
    // (row y at y * stride) or bottom-up (row y at (h - 1 - y) * stride);
    // nullptr when h <= 0 or memory runs out.
    static int32_t* newRowTable(int32_t h, int32_t strideBytes, bool topDown);

    // Takes over buffer (std::malloc'd, exactly w x h unpadded top-down rows of
    // pixelBytes) as this image's pixels, so a decoded picture is held once.
    // Only an empty image adopts; false (buffer left with the caller) when
    // the image holds pixels, a side is not positive or the table cannot be
    // had.
    bool adoptTopDown(uint8_t* buffer, int32_t w, int32_t h, int32_t pixelBytes);

protected:
    // Allocates buffer and table for w x h unpadded rows into m_pBuffer and
    // m_pTable, which must be none on entry. An empty size allocates nothing
    // and succeeds. False (both left none) when the size is negative, too
    // large or memory runs out. Width and height are not touched.
    bool allocateImage(int32_t w, int32_t h, int32_t pixelBytes, bool topDown);
};

inline uint8_t* channelPixelAddr(const TCDataStruct& d, int32_t x, int32_t y) {
    return d.m_pBuffer + d.m_pTable[y] + x;
}
inline uint8_t* tcPixelAddr(const TCDataStruct& d, int32_t x, int32_t y) {
    return d.m_pBuffer + d.m_pTable[y] + 4 * x;
}
inline bool isImageEnable(const CDibCore* image) {
    return image != nullptr && image->isEnable();
}

// Clips a copy of box (in a source of size src) to pos (in a destination of
// size dst) so that both lie inside their images: the source first, then the
// destination, shifting pos and box together. True when at least one pixel
// remains; on false pos and box are left as they were.
bool clipBltRect(const sSize& dst, const sSize& src, sPos& pos, sBox& box);

// The byte of a BGRA pixel a channel stands for.
enum TChannelType : int32_t { ctBlue = 0, ctGreen = 1, ctRed = 2, ctAlpha = 3 };

// Byte callbacks of the channel operations: one destination byte, one value.
using fptrModifyPixel1 = void (*)(uint8_t* dst, uint8_t value);

// ---- the signed-difference table of the level-1 puts ----
//
// T[a][d] = (2 * d * a) / 255, truncated towards zero, stored as a byte, for
// every alpha a and signed byte d (d at index d & 255). The level-1 put moves
// a byte towards a value by T[alpha][(value >> 1) - (byte >> 1)]: one table
// read instead of a multiply and a divide.
inline constexpr int32_t SIGNED_MUL_TABLE_SIZE = 256 * 256;

// Fills t (SIGNED_MUL_TABLE_SIZE bytes, indexed [a * 256 + (d & 255)]).
constexpr void initSignedMulTable(uint8_t* t) {
    for (int32_t a = 0; a < 256; ++a)
        for (int32_t d = -128; d < 128; ++d) t[a * 256 + (d & 255)] = static_cast<uint8_t>((2 * d * a) / 255);
}

// The process-wide table, built at compile time: read-only, safe from any thread.
extern const std::array<uint8_t, SIGNED_MUL_TABLE_SIZE> SignedMulTable;

// The level-1 put on one byte: alpha 0 leaves it, 255 stores value,
// otherwise the byte moves by the table step (modulo 256).
inline void pixelPutSignedTable1(uint8_t* dst, uint8_t value, uint8_t alpha) {
    if (alpha == 0) return;
    if (alpha == 255) {
        *dst = value;
        return;
    }
    const int32_t d = (value >> 1) - (*dst >> 1);
    *dst = static_cast<uint8_t>(*dst + SignedMulTable[alpha * 256 + (d & 255)]);
}

// The same over the blue, green and red bytes of a BGRA pixel (pixel points
// at 4 bytes); col is 0xAARRGGBB, its alpha byte is ignored and the pixel's
// alpha is kept.
inline void pixelPutSignedTable(void* pixel, uint32_t col, uint32_t alpha) {
    auto* p = static_cast<uint8_t*>(pixel);
    const uint8_t a = static_cast<uint8_t>(alpha);
    pixelPutSignedTable1(p + 0, static_cast<uint8_t>(col), a);
    pixelPutSignedTable1(p + 1, static_cast<uint8_t>(col >> 8), a);
    pixelPutSignedTable1(p + 2, static_cast<uint8_t>(col >> 16), a);
}

// One byte a pixel, rows stored bottom-up without padding: m_pTable[y] =
// width * (height - 1 - y), so the last row lies at the start of the buffer.
// Operations that take a position or a box check or clip it and do nothing
// (false) when nothing remains or the channel holds no pixels; getColor and
// seek are unchecked.
class TChannel : public CDibCore {
public:
    TChannel();
    // Contents undefined; check isEnable().
    TChannel(int32_t w, int32_t h);
    explicit TChannel(const sSize& size);
    // A copy of src's pixels. Explicit, so that a channel is never copied by accident.
    explicit TChannel(const TChannel& src);
    TChannel& operator=(const TChannel&) = delete;
    ~TChannel() override;

    using CDibCore::Resize;
    // Releases the old pixels, stores the new size and allocates (contents
    // undefined). On failure the channel keeps the new size but is not
    // enabled, and the debugger output says so.
    bool Resize(int32_t w, int32_t h) override;
    int64_t getImageDataBytes() const override;
    int32_t getPixelBytes() const override { return 1; }
    int32_t getSkipLineSize() const override { return -m_dwWidth; }
    uint8_t* seek(int32_t x, int32_t y) const override { return m_pBuffer + m_pTable[y] + x; }

    uint8_t getColor(int32_t x, int32_t y) const { return m_pBuffer[m_pTable[y] + x]; }
    // The byte at the point clamped into the channel (0 for a channel without pixels).
    uint8_t PixelGet(int32_t x, int32_t y) const;
    // Mixes value into the byte at (x, y) with alpha; false outside.
    bool setColor(int32_t x, int32_t y, uint8_t value, uint8_t alpha);
    // The level-1 put at (x, y); nothing outside.
    void qs11_PixelPut(int32_t x, int32_t y, uint8_t value, uint8_t alpha);
    void PixelFill(uint8_t value);
    bool fillBox(const sBox& box, uint8_t value);
    bool fillBox(int32_t x, int32_t y, int32_t w, int32_t h, uint8_t value);
    // Copies the whole channel, or box of it, to (x, y) / pos in dst. dst
    // must be one byte a pixel too; rows are block moves.
    bool Blt(CDibCore& dst, int32_t x, int32_t y) const;
    bool BltPart(CDibCore& dst, const sPos& pos, const sBox& box) const;
    // fn(address here, source byte) for every pixel of box in src, placed at pos here.
    bool bltEx(const TChannel& src, const sPos& pos, const sBox& box, fptrModifyPixel1 fn);
    // fn(address, value) for every pixel of the clipped box.
    bool fillEx(const sBox& box, uint8_t value, fptrModifyPixel1 fn);
    bool effectXor(const sBox& box, uint8_t value);
    void effectXorAll(uint8_t value);
    // Bounding rectangle of the non-zero bytes; false when there are none.
    bool findRect(sRect& r) const;
    // Visits every non-zero pixel of box row by row (top row first):
    // fn(address, 1) for an edge pixel (on the channel's border, or with a
    // zero left, right, upper or lower neighbour), fn(address, 0) otherwise.
    // fn may change the visited byte; later pixels only ask whether a
    // neighbour is zero.
    void modifyEdge(const sBox& box, fptrModifyPixel1 fn);
    // Every non-zero byte := value.
    void makeInflateNA(uint8_t value);
    // makeInflateNA, then grows the set area by one pixel in the four axis
    // directions with the byte edge (rows first, then columns, so the
    // diagonal corners fill too).
    void makeInflate(uint8_t value, uint8_t edge);
    // makeInflate(value, 42), then softens the border: along each row and
    // then each column, a byte that is not value but has value beside it is
    // raised by 42 for each such side (saturating).
    void makeInflateAA(uint8_t value);
    bool flipLR();
    bool flipLR(const sRect& r);
    bool flipTB();
    bool flipTB(const sRect& r);
    // Writes an 8-bit grey BMP. The file is written beside the target and
    // renamed over it, so a failed save leaves any previous file intact.
    bool save(const std::string& fileName, int32_t dpi) const;

private:
    bool hasPixels() const { return m_pBuffer != nullptr && m_pTable != nullptr; }
};
