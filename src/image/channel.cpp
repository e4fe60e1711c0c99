/*
 * Allocates, clips, edits and saves raster images in plain memory: first the core that owns a
 * pixel buffer and a row-offset table, then the one-byte channel built on it. Sizes are checked
 * before memory is requested, so later offset arithmetic stays within 32 bits. Operations on a box
 * or position work on clipped copies and then address rows through the table, which hides the
 * bottom-up storage from them. The inflate operations run row bands and then column bands in
 * parallel, and the column step depends on the finished row step. Saving builds the headers and
 * grey palette first, then streams padded rows and commits the file last.
 */
#include "image/channel.h"

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "image/pixelOps.h"
#include "image/pixelThreads.h"
#include "platform/Bytes.h"
#include "platform/FileStream.h"
#include "platform/UiServices.h"

// Built by the compiler, so there is no start-up order to get wrong and
// nothing for two threads to race on.
constexpr std::array<uint8_t, SIGNED_MUL_TABLE_SIZE> buildSignedMulTable() {
    // The braces zero the array because a local in a constexpr function may need an initial value.
    // The fill then reaches all 65536 entries, since d & 255 takes each value from 0 to 255 once
    // per alpha.
    std::array<uint8_t, SIGNED_MUL_TABLE_SIZE> t{};
    initSignedMulTable(t.data());
    return t;
}
// A constexpr object at namespace scope would otherwise default to internal linkage; extern makes
// this the one table the header's inline puts link to. For alpha 128 and a byte 200 moving towards
// 100, d is -50 and the entry is -50 stored as 206, so 200 + 206 wraps to 150.
extern constexpr std::array<uint8_t, SIGNED_MUL_TABLE_SIZE> SignedMulTable = buildSignedMulTable();

// ======================================================================
// CDibCore

CDibCore::CDibCore() : TCDataStruct{0, 0, nullptr, nullptr} {
    CDibCore::initMembers();
}

CDibCore::~CDibCore() {
    CDibCore::freeMembers();
}

void CDibCore::initMembers() {
    m_dwWidth = 0;
    m_dwHeight = 0;
    m_pBuffer = nullptr;
    m_pTable = nullptr;
}

// Safe to run repeatedly: free accepts null and both pointers are cleared. ~TChannel relies on
// this, because ~CDibCore calls it again straight afterwards.
void CDibCore::freeMembers() {
    std::free(m_pBuffer);
    std::free(m_pTable);
    m_pBuffer = nullptr;
    m_pTable = nullptr;
    m_dwWidth = 0;
    m_dwHeight = 0;
}

void CDibCore::freeImage() {
    freeMembers();
}

bool CDibCore::isEnable() const {
    return m_pBuffer != nullptr && m_pTable != nullptr;
}

// seek does no checking, so the point is clamped before it can index the row table.
uint8_t* CDibCore::seekInside(int32_t x, int32_t y) const {
    sPos p{x, y};
    clampPosToSize(p, FPSZ());
    return seek(p.x, p.y);
}

bool CDibCore::clipping(sRect& r) const {
    return intersectRect(r, {0, 0, m_dwWidth, m_dwHeight});
}

bool CDibCore::clipping(sBox& b) const {
    return intersectBoxRect(b, {0, 0, m_dwWidth, m_dwHeight});
}

bool CDibCore::getBox(sBox& b) const {
    b = {0, 0, m_dwWidth, m_dwHeight};
    return isEnable();
}

namespace {

// Pixels a metre for a resolution in dots an inch, truncated like the rest of
// the image code; computed in extended precision as the stored files were.
int32_t pelsPerMeter(int32_t dpi) {
    // 96 dots an inch gives 9600 / 2.54 = 3779.5, stored as 3779. Widening before the
    // multiplication keeps a large dpi from overflowing 32 bits.
    return static_cast<int32_t>(Trunc(static_cast<long double>(dpi) * 100 / 2.54L));
}

int32_t fillInfoHeader(BITMAPINFOHEADER& h, int32_t w, int32_t hgt, uint16_t bits, int32_t stride,
                       int32_t dpi, uint32_t coloursUsed) {
    h.biSize = 40;
    h.biWidth = w;
    // A positive height is how a BMP header declares bottom-up rows; a negative one would mean
    // top-down.
    h.biHeight = hgt;
    h.biPlanes = 1;
    h.biBitCount = bits;
    h.biCompression = BI_RGB;
    // This product is taken modulo 2^32. save repeats the calculation in 64 bits and gives up on
    // an oversized image before this header is written out.
    h.biSizeImage = static_cast<uint32_t>(stride) * static_cast<uint32_t>(hgt);
    h.biXPelsPerMeter = pelsPerMeter(dpi);
    h.biYPelsPerMeter = h.biXPelsPerMeter;
    h.biClrUsed = coloursUsed;
    h.biClrImportant = 0;
    return stride;
}

} // namespace

int32_t CDibCore::setupInfoHeader8(BITMAPINFOHEADER& header, int32_t dpi, uint32_t coloursUsed) const {
    // BMP rows are padded to a multiple of 4 bytes: a width of 5 gives a stride of 8, and a width
    // of 8 stays 8.
    return fillInfoHeader(header, m_dwWidth, m_dwHeight, 8, (m_dwWidth + 3) & ~3, dpi, coloursUsed);
}

int32_t CDibCore::setupInfoHeader24(BITMAPINFOHEADER& header, int32_t dpi) const {
    // Padding applies to the row's bytes, not its pixels: 5 pixels take 15 bytes and give a stride
    // of 16.
    return fillInfoHeader(header, m_dwWidth, m_dwHeight, 24, (m_dwWidth * 3 + 3) & ~3, dpi, 0);
}

int32_t CDibCore::setupInfoHeader32(BITMAPINFOHEADER& header, int32_t dpi) const {
    return fillInfoHeader(header, m_dwWidth, m_dwHeight, 32, m_dwWidth * 4, dpi, 0);
}

int64_t CDibCore::checkedImageBytes(int32_t w, int32_t h, int32_t pixelBytes) {
    if (w < 0 || h < 0 || pixelBytes < 0) return -1;
    const int64_t pixels = int64_t(w) * int64_t(h); // below 2^62, cannot wrap
    // Dividing the limit avoids a product that could exceed 64 bits. With 4 bytes a pixel the
    // limit is 536870911 pixels, so 23170 x 23170 passes and 23171 x 23171 is refused. The zero
    // test guards the division.
    if (pixelBytes != 0 && pixels > INT32_MAX / pixelBytes) return -1;
    return pixels * pixelBytes;
}

int32_t* CDibCore::newRowTable(int32_t h, int32_t strideBytes, bool topDown) {
    if (h <= 0) return nullptr;
    auto* t = static_cast<int32_t*>(std::malloc(sizeof(int32_t) * static_cast<size_t>(h)));
    if (!t) return nullptr;
    for (int32_t y = 0; y < h; ++y) {
        const int64_t row = topDown ? y : h - 1 - y;
        // Three bottom-up rows of 10 bytes get offsets 20, 10 and 0. The narrowing loses nothing
        // for allocateImage and adoptTopDown, which have both passed the size through
        // checkedImageBytes first.
        t[y] = static_cast<int32_t>(row * strideBytes);
    }
    return t;
}

bool CDibCore::allocateImage(int32_t w, int32_t h, int32_t pixelBytes, bool topDown) {
    const int64_t bytes = checkedImageBytes(w, h, pixelBytes);
    if (bytes < 0) return false;
    // Success without memory: the pointers stay null, so isEnable is still false for an empty
    // image.
    if (bytes == 0) return true;
    auto* buffer = static_cast<uint8_t*>(std::malloc(static_cast<size_t>(bytes)));
    // A null table stands for either failure, so one branch cleans up both; freeing a null buffer
    // does nothing.
    int32_t* table = buffer ? newRowTable(h, w * pixelBytes, topDown) : nullptr;
    if (!table) {
        std::free(buffer);
        return false;
    }
    // The members are set only once both blocks exist, so a failure cannot leave a buffer without
    // its table.
    m_pBuffer = buffer;
    m_pTable = table;
    return true;
}

bool CDibCore::adoptTopDown(uint8_t* buffer, int32_t w, int32_t h, int32_t pixelBytes) {
    // Requiring both pointers to be null prevents a leak of pixels already held. The <= 0 test
    // also turns away a pixel size of 0, which checkedImageBytes accepts as 0 bytes.
    if (!buffer || m_pBuffer || m_pTable || w <= 0 || h <= 0 || checkedImageBytes(w, h, pixelBytes) <= 0)
        return false;
    int32_t* table = newRowTable(h, w * pixelBytes, true);
    if (!table) return false;
    m_pBuffer = buffer;
    m_pTable = table;
    m_dwWidth = w;
    m_dwHeight = h;
    return true;
}

// ======================================================================
// Clipping of copies

bool clipBltRect(const sSize& dst, const sSize& src, sPos& pos, sBox& box) {
    // 64-bit so that boxes far outside either image cannot wrap around into it.
    int64_t px = pos.x, py = pos.y, bx = box.x, by = box.y, bw = box.w, bh = box.h;

    // The source.
    if (bx >= src.x || bx + bw < 1) return false;
    // Cutting the left side of the source moves the destination by the same amount, so pixels keep
    // their pairing. With pos.x -5, box x -10 and width 60, a source 50 wide gives px 5, bx 0, bw
    // 50; a destination 30 wide then cuts bw to 25.
    if (bx < 0) {
        bw += bx;
        px -= bx;
        bx = 0;
    }
    if (bx + bw > src.x) bw = src.x - bx;
    if (by >= src.y || by + bh < 1) return false;
    if (by < 0) {
        bh += by;
        py -= by;
        by = 0;
    }
    if (by + bh > src.y) bh = src.y - by;

    // The destination.
    if (px >= dst.x || px + bw < 1) return false;
    // bx rises by exactly what bw loses, so the right edge in the source does not move and the
    // source limits need no second check. For px -5, bx 0 and bw 20 the result is px 0, bx 5, bw
    // 15.
    if (px < 0) {
        bw += px;
        bx -= px;
        px = 0;
    }
    if (px + bw > dst.x) bw = dst.x - px;
    if (py >= dst.y || py + bh < 1) return false;
    if (py < 0) {
        bh += py;
        by -= py;
        py = 0;
    }
    if (py + bh > dst.y) bh = dst.y - py;

    // Catches boxes that were empty or negative from the start: bx 5 with bw 0 passes the earlier
    // tests, because 5 + 0 is not below 1.
    if (bw < 1 || bh < 1) return false;
    // Everything now lies inside both images, so it fits 32 bits.
    pos = {static_cast<int32_t>(px), static_cast<int32_t>(py)};
    box = {static_cast<int32_t>(bx), static_cast<int32_t>(by), static_cast<int32_t>(bw),
           static_cast<int32_t>(bh)};
    return true;
}

// ======================================================================
// TChannel

namespace {

// Marks the run ends of one line for makeInflate: the first zero after a
// non-zero byte and the last zero before one become edge.
void inflateLine(uint8_t* line, int32_t n, uint8_t edge) {
    int32_t x = 0;
    while (x < n) {
        if (line[x] != 0) {
            ++x;
            continue;
        }
        const int32_t s = x;
        while (x < n && line[x] == 0) ++x;
        // Both writes wait until the whole zero run has been measured; an edge byte written
        // earlier would stop the scan. With e as edge, 0 0 9 0 0 0 9 becomes 0 e 9 e 0 e 9. A run
        // touching the start or end of the line gets no edge on that side, so an all-zero line
        // stays zero.
        if (s > 0) line[s] = edge;
        if (x < n) line[x - 1] = edge;
    }
}

// The whole-channel line passes below work on each row, then each column,
// on its own: every line is written by one piece alone, so bands of lines
// run on several threads with the bytes of one.
constexpr int32_t kLinesPerPiece = 64;

template <class F> void eachRowInBands(int32_t h, F&& fn) {
    parallelPieces(h, kLinesPerPiece, [&](int32_t first, int32_t end) {
        for (int32_t y = first; y < end; ++y) fn(y);
    });
}

// fn(column, height) on each column, gathered into a line of its own (the
// rows are a whole row apart) and written back after. Columns are gathered
// a group at a time, so that each row is read and written in one stretch.
template <class F> void eachColumnInBands(TChannel& ch, F&& fn) {
    constexpr int32_t group = 32;
    const int32_t h = ch.m_dwHeight;
    parallelPieces(ch.m_dwWidth, kLinesPerPiece, [&](int32_t first, int32_t end) {
        // Holds the group transposed: column k occupies h consecutive bytes from k * h. It is
        // local to the band, so threads never share it.
        std::vector<uint8_t> cols(size_t(group) * size_t(h));
        for (int32_t x0 = first; x0 < end; x0 += group) {
            // The last group may be narrower: a band of columns 64 to 99 is handled as 32 and then
            // 4.
            const int32_t n = std::min(group, end - x0);
            for (int32_t y = 0; y < h; ++y) {
                const uint8_t* row = ch.seek(x0, y);
                for (int32_t k = 0; k < n; ++k) cols[size_t(k) * size_t(h) + size_t(y)] = row[k];
            }
            for (int32_t k = 0; k < n; ++k) fn(cols.data() + size_t(k) * size_t(h), h);
            for (int32_t y = 0; y < h; ++y) {
                uint8_t* row = ch.seek(x0, y);
                for (int32_t k = 0; k < n; ++k) row[k] = cols[size_t(k) * size_t(h) + size_t(y)];
            }
        }
    });
}

// The softening pass of makeInflateAA on one line. Neighbours are judged on
// the line as it was before the pass, so a byte raised to value here does not
// start a run of its own.
void softenLine(uint8_t* line, std::vector<uint8_t>& before, int32_t n, uint8_t value) {
    before.assign(line, line + n);
    for (int32_t x = 0; x < n; ++x) {
        if (before[x] == value) continue;
        int32_t v = line[x];
        if (x > 0 && before[x - 1] == value) v += 42;
        if (x + 1 < n && before[x + 1] == value) v += 42;
        line[x] = static_cast<uint8_t>(std::min(v, 255));
    }
}

} // namespace

TChannel::TChannel() = default;

TChannel::TChannel(int32_t w, int32_t h) {
    Resize(w, h);
}

TChannel::TChannel(const sSize& size) {
    Resize(size.x, size.y);
}

// CDibCore cannot be copied, so the base starts empty and this channel gets its own buffer and row
// table before the pixels are moved across.
TChannel::TChannel(const TChannel& src) : CDibCore() {
    if (Resize(src.m_dwWidth, src.m_dwHeight)) src.Blt(*this, 0, 0);
}

TChannel::~TChannel() {
    freeMembers();
}

bool TChannel::Resize(int32_t w, int32_t h) {
    // Must come first: it releases the old memory, meets allocateImage's demand for null pointers,
    // and zeroes the size that the next two lines set.
    freeMembers();
    m_dwWidth = w;
    m_dwHeight = h;
    // An empty size returns true here although no pixels exist, so a true result alone does not
    // mean isEnable.
    if (!allocateImage(w, h, 1, false)) {
        OutputDebugStringW("TChannel::Resize: caught an exception!\n");
        return false;
    }
    return true;
}

int64_t TChannel::getImageDataBytes() const {
    return int64_t(m_dwWidth) * int64_t(m_dwHeight);
}

uint8_t TChannel::PixelGet(int32_t x, int32_t y) const {
    // Clamping needs at least one pixel to land on, hence the size test beside the pointer test.
    if (!hasPixels() || m_dwWidth <= 0 || m_dwHeight <= 0) return 0;
    sPos p{x, y};
    clampPosToSize(p, FPSZ());
    return getColor(p.x, p.y);
}

bool TChannel::setColor(int32_t x, int32_t y, uint8_t value, uint8_t alpha) {
    if (!hasPixels() || !isInsideSize(x, y, m_dwWidth, m_dwHeight)) return false;
    mixByteInPlace(seek(x, y), value, alpha);
    return true;
}

void TChannel::qs11_PixelPut(int32_t x, int32_t y, uint8_t value, uint8_t alpha) {
    if (!hasPixels() || !isInsideSize(x, y, m_dwWidth, m_dwHeight)) return;
    pixelPutSignedTable1(seek(x, y), value, alpha);
}

void TChannel::PixelFill(uint8_t value) {
    if (!hasPixels()) return;
    const int64_t n = getImageDataBytes();
    // One block fill is enough because rows have no padding and row order does not matter for a
    // uniform value.
    if (n > 0) std::memset(m_pBuffer, value, static_cast<size_t>(n));
}

bool TChannel::fillBox(const sBox& box, uint8_t value) {
    sBox b = box;
    if (!hasPixels() || !clipping(b)) return false;
    for (int32_t y = b.y; y < b.y + b.h; ++y) std::memset(seek(b.x, y), value, static_cast<size_t>(b.w));
    return true;
}

bool TChannel::fillBox(int32_t x, int32_t y, int32_t w, int32_t h, uint8_t value) {
    return fillBox(sBox{x, y, w, h}, value);
}

bool TChannel::Blt(CDibCore& dst, int32_t x, int32_t y) const {
    return BltPart(dst, {x, y}, {0, 0, m_dwWidth, m_dwHeight});
}

bool TChannel::BltPart(CDibCore& dst, const sPos& pos, const sBox& box) const {
    // A row is one block move of box.w pixels of the destination's size; from
    // a one-byte source that only makes sense into a one-byte image (anything
    // wider would read past the end of each source row).
    if (!hasPixels() || !dst.isEnable() || dst.getPixelBytes() != 1) return false;
    sPos p = pos;
    sBox b = box;
    // Clips the local copies, since the helper shifts position and box together and the arguments
    // are const.
    if (!clipBltRect(dst.FPSZ(), FPSZ(), p, b)) return false;
    const size_t n = static_cast<size_t>(b.w);
    for (int32_t i = 0; i < b.h; ++i) std::memmove(dst.seek(p.x, p.y + i), seek(b.x, b.y + i), n);
    return true;
}

bool TChannel::bltEx(const TChannel& src, const sPos& pos, const sBox& box, fptrModifyPixel1 fn) {
    if (!hasPixels() || !src.hasPixels()) return false;
    sPos p = pos;
    sBox b = box;
    if (!clipBltRect(FPSZ(), src.FPSZ(), p, b)) return false;
    for (int32_t i = 0; i < b.h; ++i) {
        uint8_t* d = seek(p.x, p.y + i);
        const uint8_t* s = src.seek(b.x, b.y + i);
        // fn alone decides how the two bytes combine. Both pointers start at the clipped corner,
        // so the same x names matching pixels on each side.
        for (int32_t x = 0; x < b.w; ++x) fn(d + x, s[x]);
    }
    return true;
}

bool TChannel::fillEx(const sBox& box, uint8_t value, fptrModifyPixel1 fn) {
    sBox b = box;
    if (!hasPixels() || !clipping(b)) return false;
    for (int32_t y = b.y; y < b.y + b.h; ++y) {
        uint8_t* d = seek(b.x, y);
        for (int32_t x = 0; x < b.w; ++x) fn(d + x, value);
    }
    return true;
}

bool TChannel::effectXor(const sBox& box, uint8_t value) {
    sBox b = box;
    if (!hasPixels() || !clipping(b)) return false;
    for (int32_t y = b.y; y < b.y + b.h; ++y) {
        uint8_t* d = seek(b.x, y);
        // Running the same box and value a second time restores the original bytes.
        for (int32_t x = 0; x < b.w; ++x) d[x] ^= value;
    }
    return true;
}

void TChannel::effectXorAll(uint8_t value) {
    effectXor({0, 0, m_dwWidth, m_dwHeight}, value);
}

bool TChannel::findRect(sRect& r) const {
    if (!hasPixels()) return false;
    const int32_t w = m_dwWidth, h = m_dwHeight;
    auto columnSet = [&](int32_t x) {
        for (int32_t y = 0; y < h; ++y)
            if (getColor(x, y) != 0) return true;
        return false;
    };
    int32_t x0 = 0;
    while (x0 < w && !columnSet(x0)) ++x0;
    // Stopping here for an empty channel also guarantees that the unbounded search for y0 below
    // meets a non-zero byte.
    if (x0 == w) return false;
    int32_t x1 = w - 1;
    while (x1 > x0 && !columnSet(x1)) --x1;
    // Turns the last set column into an exclusive edge. A single set byte at (3, 4) gives the
    // rectangle 3, 4, 4, 5.
    ++x1;
    // Rows are contiguous, and only x0 .. x1-1 can hold anything.
    auto rowSet = [&](int32_t y) {
        const uint8_t* p = seek(x0, y);
        for (int32_t i = 0; i < x1 - x0; ++i)
            if (p[i] != 0) return true;
        return false;
    };
    int32_t y0 = 0;
    while (!rowSet(y0)) ++y0;
    int32_t y1 = h - 1;
    while (y1 > y0 && !rowSet(y1)) --y1;
    r = {x0, y0, x1, y1 + 1};
    return true;
}

void TChannel::modifyEdge(const sBox& box, fptrModifyPixel1 fn) {
    sBox b = box;
    if (!hasPixels() || !clipping(b)) return;
    const int32_t w = m_dwWidth, h = m_dwHeight;
    for (int32_t y = b.y; y < b.y + b.h; ++y) {
        uint8_t* row = seek(0, y);
        // Neighbours come from the whole channel, not from the box, so a pixel on the box's rim is
        // not an edge for that reason alone. Null marks a row beyond the channel.
        const uint8_t* above = y > 0 ? seek(0, y - 1) : nullptr;
        const uint8_t* below = y + 1 < h ? seek(0, y + 1) : nullptr;
        for (int32_t x = b.x; x < b.x + b.w; ++x) {
            if (row[x] == 0) continue;
            // The border tests must stay in front: they stop the evaluation before row[x - 1],
            // row[x + 1] or a null neighbour row is read.
            const bool edge = x == 0 || x == w - 1 || !above || !below || row[x - 1] == 0 ||
                              row[x + 1] == 0 || above[x] == 0 || below[x] == 0;
            // If fn writes 0, the pixels visited later beside this one will count as edges.
            fn(row + x, edge ? 1 : 0);
        }
    }
}

void TChannel::makeInflateNA(uint8_t value) {
    if (!hasPixels()) return;
    const int32_t w = m_dwWidth;
    eachRowInBands(m_dwHeight, [&](int32_t y) {
        uint8_t* row = seek(0, y);
        for (int32_t x = 0; x < w; ++x)
            if (row[x] != 0) row[x] = value;
    });
}

void TChannel::makeInflate(uint8_t value, uint8_t edge) {
    if (!hasPixels()) return;
    // Levels the set area before it grows; done afterwards, it would overwrite the edge bytes with
    // value. A value of 0 clears the channel and leaves nothing to grow.
    makeInflateNA(value);
    const int32_t w = m_dwWidth;
    eachRowInBands(m_dwHeight, [&](int32_t y) { inflateLine(seek(0, y), w, edge); });
    // Edge bytes from the row pass are non-zero and grow here as well, so a single pixel becomes
    // three across and then a 3 x 3 block.
    eachColumnInBands(*this, [&](uint8_t* col, int32_t n) { inflateLine(col, n, edge); });
}

void TChannel::makeInflateAA(uint8_t value) {
    if (!hasPixels()) return;
    // For one pixel and value 255 this leaves 255 ringed by eight bytes of 42. The row pass lifts
    // the left and right ones to 84, the column pass the upper and lower ones, and the corners
    // stay 42.
    makeInflate(value, 42);
    const int32_t w = m_dwWidth;
    parallelPieces(m_dwHeight, kLinesPerPiece, [&](int32_t first, int32_t end) {
        std::vector<uint8_t> before;
        for (int32_t y = first; y < end; ++y) softenLine(seek(0, y), before, w, value);
    });
    // Each band of columns keeps its own copy of the lines as they were.
    eachColumnInBands(*this, [&](uint8_t* col, int32_t n) {
        // The callback runs once per column, so thread_local lets the storage be reused.
        // softenLine overwrites the whole content each time, so nothing carries over from an
        // earlier column or call.
        thread_local std::vector<uint8_t> before;
        softenLine(col, before, n, value);
    });
}

bool TChannel::flipLR() {
    return flipLR(sRect{0, 0, m_dwWidth, m_dwHeight});
}

bool TChannel::flipLR(const sRect& r) {
    sRect c = r;
    if (!hasPixels() || !clipping(c)) return false;
    const int32_t w = c.x1 - c.x0;
    // x1 and y1 are exclusive, so the row's bytes end at c.x0 + w, the end pointer std::reverse
    // expects.
    for (int32_t y = c.y0; y < c.y1; ++y) std::reverse(seek(c.x0, y), seek(c.x0, y) + w);
    return true;
}

bool TChannel::flipTB() {
    return flipTB(sRect{0, 0, m_dwWidth, m_dwHeight});
}

bool TChannel::flipTB(const sRect& r) {
    sRect c = r;
    if (!hasPixels() || !clipping(c)) return false;
    const int32_t w = c.x1 - c.x0, h = c.y1 - c.y0;
    // Half the height is enough because each step swaps a pair: with 5 rows, 0 trades with 4 and 1
    // with 3, while row 2 stays put.
    for (int32_t i = 0; i < h / 2; ++i) {
        uint8_t* a = seek(c.x0, c.y0 + i);
        std::swap_ranges(a, a + w, seek(c.x0, c.y1 - 1 - i));
    }
    return true;
}

// ---- the grey BMP ----

bool TChannel::save(const std::string& fileName, int32_t dpi) const {
    const int32_t w = m_dwWidth, h = m_dwHeight;
    // A channel with a size but no pixels is refused, while an empty one passes and yields a file
    // of headers and palette without rows.
    if (w < 0 || h < 0 || (!hasPixels() && int64_t(w) * h > 0)) return false;
    constexpr uint32_t kDataOffset =
        sizeof(BITMAPFILEHEADER) + sizeof(BITMAPINFOHEADER) + 256 * sizeof(RGBQUAD);
    BITMAPINFOHEADER info;
    const int32_t stride = setupInfoHeader8(info, dpi, 256);
    const uint64_t fileSize = uint64_t(stride) * uint64_t(h) + kDataOffset;
    if (fileSize > UINT32_MAX) return false; // not expressible in a BMP

    ByteWriter head;
    putBitmapFileHeader(head, {BMP_SIGNATURE, static_cast<uint32_t>(fileSize), 0, 0, kDataOffset});
    putBitmapInfoHeader(head, info);
    // Palette entry i is grey level i, so the channel's bytes can be written unchanged as colour
    // indices.
    for (int32_t i = 0; i < 256; ++i) {
        const uint8_t g = static_cast<uint8_t>(i);
        head.u8(g); // blue
        head.u8(g); // green
        head.u8(g); // red
        head.u8(0);
    }

    // Opened only after the size checks, so an image that cannot be expressed never touches the
    // disk.
    TSafeFileStream f(fileName);
    if (!f.isOpen() || !f.WriteBuffer(head.data().data(), int64_t(head.size()))) return false;
    // The channel's memory order is already bottom row first. Rows go out in
    // runs of about 1 MiB, each padded to the BMP's 4-byte stride.
    const size_t rowsPerRun = std::clamp<size_t>((size_t(1) << 20) / std::max<size_t>(size_t(stride), 1), 1,
                                                 std::max<size_t>(size_t(h), 1));
    // The zeros matter: the copies below write w bytes of each stride, so the padding stays 0 even
    // when the buffer is reused. A run has at least one row, however wide, and no more than the
    // image's height when that is positive.
    std::vector<uint8_t> run(rowsPerRun * size_t(stride), 0);
    bool ok = true;
    // Row h - 1 goes first, as bottom-up order requires, and a failed write ends the loop.
    for (int32_t y = h - 1; ok && y >= 0;) {
        size_t n = 0;
        for (; n < rowsPerRun && y >= 0; ++n, --y)
            if (w > 0) std::memcpy(run.data() + n * size_t(stride), seek(0, y), static_cast<size_t>(w));
        // n counts the rows actually gathered, so a shorter last run does not write leftovers from
        // the run before.
        ok = f.WriteBuffer(run.data(), int64_t(n * size_t(stride)));
    }
    // Commit is reached only when each write succeeded, and its own result decides the return
    // value.
    return ok && f.Commit();
}
