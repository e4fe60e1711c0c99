/*
 * Allocates the 32-bit screen image and converts 32-bit images to and from BMP files and in-memory
 * DIBs. The loading overloads for a file name and for a memory block both wrap their source in a
 * stream and end in the stream reader, which checks the headers and sizes before it resizes the
 * image and fills its rows. Saving and DIB building share the row narrowing for 24-bit output and
 * walk the image from its last row to its first. Pixels are reached through the image's seek, so
 * the same loops serve images whatever their row order in memory.
 */
#include "image/dibSection.h"

#include <cstdlib>
#include <cstring>
#include <vector>

#include "platform/Bytes.h"
#include "platform/FileStream.h"
#include "platform/UiServices.h"

// ======================================================================
// TTC

TTC::TTC() = default;

TTC::TTC(bool makeDC) : m_makeDC(makeDC) {}

// A constructor cannot return the result of Resize, so the caller has to ask isEnable whether the
// pixels exist.
TTC::TTC(const sSize& size, bool makeDC) : m_makeDC(makeDC) {
    Resize(size.x, size.y);
}

TTC::TTC(int32_t w, int32_t h, bool makeDC) : m_makeDC(makeDC) {
    Resize(w, h);
}

TTC::~TTC() = default;

void TTC::initMembers() {
    TMTC::initMembers();
    m_makeDC = true;
}

bool TTC::Resize(int32_t w, int32_t h) {
    // The requested sides are compared before they are raised to 1, so asking for 0 x 5 on a 1 x 5
    // image still reallocates.
    if (w == m_dwWidth && h == m_dwHeight) return true;
    freeMembers();
    // A bitmap for the screen is never empty.
    if (w < 2) w = 1;
    if (h < 2) h = 1;
    if (!allocateImage(w, h, 4, false)) {
        OutputDebugStringW("TTC::Resize: caught an exception!\n");
        return false;
    }
    // The size is recorded only once the allocation has succeeded, so a failed call does not claim
    // the new dimensions.
    m_dwWidth = w;
    m_dwHeight = h;
    return true;
}

bool TTC::makeDC(int32_t w, int32_t h) {
    if (isEnable() && m_makeDC && m_dwWidth == w && m_dwHeight == h) return true;
    // The old image is released before Resize, whose same-size exit would otherwise keep pixels
    // that failed the test above.
    freeMembers();
    m_makeDC = true;
    return Resize(w, h);
}

// ======================================================================
// BMP files

namespace {

// The file header and the information header together, 54 bytes; it is also the offset of the
// first pixel in written files.
constexpr uint32_t kBmpHeadersSize = 14 + 40;
constexpr uint32_t BI_BITFIELDS = 3;

bool hasPixels(const TMTC& image) {
    return image.isEnable() && image.m_dwWidth > 0 && image.m_dwHeight > 0;
}

// Narrows image row y to 3 bytes a pixel, zero padding after it.
void narrowRow(const TMTC& image, int32_t y, uint8_t* dst, int32_t stride) {
    const uint8_t* s = image.seek(0, y);
    const int32_t w = image.m_dwWidth;
    for (int32_t x = 0; x < w; ++x, s += 4, dst += 3) {
        dst[0] = s[0];
        dst[1] = s[1];
        dst[2] = s[2];
    }
    // A width of 5 gives 15 pixel bytes in a stride of 16, so one byte is cleared. The stride must
    // be at least w * 3, since a negative difference would turn into a huge size_t.
    std::memset(dst, 0, static_cast<size_t>(stride - w * 3));
}

bool writeBmp(const TMTC& image, const std::string& fileName, int32_t dpi, int32_t bits) {
    if (!hasPixels(image)) return false;
    const int32_t h = image.m_dwHeight;
    BITMAPINFOHEADER info;
    const int32_t stride =
        bits == 24 ? image.setupInfoHeader24(info, dpi) : image.setupInfoHeader32(info, dpi);
    // Multiplied in 64 bits so that the test against the 32-bit size field sees the true total.
    const uint64_t fileSize = uint64_t(stride) * uint64_t(h) + kBmpHeadersSize;
    if (fileSize > UINT32_MAX) return false; // not expressible in a BMP

    ByteWriter head;
    putBitmapFileHeader(head, {BMP_SIGNATURE, static_cast<uint32_t>(fileSize), 0, 0, kBmpHeadersSize});
    putBitmapInfoHeader(head, info);
    std::vector<uint8_t> row;
    if (bits == 24) row.resize(static_cast<size_t>(stride));

    TSafeFileStream f(fileName);
    if (!f.isOpen() || !f.WriteBuffer(head.data().data(), static_cast<int64_t>(head.size()))) return false;
    // With a positive height a BMP stores the bottom row first, hence the descending loop.
    for (int32_t y = h - 1; y >= 0; --y) {
        const uint8_t* src;
        if (bits == 24) {
            narrowRow(image, y, row.data(), stride);
            src = row.data();
        } else {
            src = image.seek(0, y);
        }
        if (!f.WriteBuffer(src, stride)) return false;
    }
    // Reached only after each row was written; the earlier returns leave without committing.
    return f.Commit();
}

} // namespace

// For example, 3780 pixels a metre gives 96.012 + 0.41 = 96.422, which truncates to 96.
int32_t dpiFromInfoHeader(const BITMAPINFOHEADER& header) {
    if (header.biSize != 40 && header.biSize != 108 && header.biSize != 124) return 0;
    return static_cast<int32_t>(
        Trunc(static_cast<long double>(header.biXPelsPerMeter) * 2.54L / 100 + 0.41L));
}

bool loadBitmap(TMTC& image, TStream& stream, int32_t* dpi) {
    uint8_t raw[40];
    if (!stream.ReadBuffer(raw, 14)) return false;
    ByteReader fr(raw, 14);
    const BITMAPFILEHEADER fh = getBitmapFileHeader(fr);
    if (fh.bfType != BMP_SIGNATURE) return false;
    // bfOffBits counts from the file header, so its position is kept in case the BMP does not
    // begin at the start of the stream.
    const int64_t fileStart = stream.Position() - 14;
    if (!stream.ReadBuffer(raw, 40)) return false;
    ByteReader ir(raw, 40);
    const BITMAPINFOHEADER bi = getBitmapInfoHeader(ir);
    // Stored before the remaining checks, so *dpi can change even when the load then fails.
    if (dpi) *dpi = dpiFromInfoHeader(bi);
    if (bi.biSize != 40) return false;

    int64_t stride;
    if (bi.biBitCount == 24)
        stride = (int64_t(bi.biWidth) * 3 + 3) & ~int64_t(3);
    else if (bi.biBitCount == 32)
        stride = int64_t(bi.biWidth) * 4;
    else
        return false;
    if (bi.biCompression == BI_BITFIELDS) {
        // The three 4-byte masks are read only to move the stream past them.
        if (bi.biClrUsed != 3 || !stream.ReadBuffer(raw, 12)) return false;
    } else if (bi.biCompression != BI_RGB) {
        return false;
    }

    const int32_t w = bi.biWidth, h = bi.biHeight;
    // A negative height, which marks a top-down BMP, is refused here too.
    if (w <= 0 || h <= 0) return false;
    // The pixels start at bfOffBits when that lies beyond the headers (a
    // writer may leave a gap or an optional palette there); a smaller offset
    // is a broken field, and the rows are read right after the headers.
    const int64_t here = stream.Position();
    // Without masks the stream now stands 54 bytes into the file: an offset of 1078 seeks forward,
    // while 54 or less reads on from here. A stream that reports a negative position is also read
    // on without seeking.
    if (fileStart >= 0 && here >= 0 && fh.bfOffBits > here - fileStart) {
        if (!stream.SetPosition(fileStart + fh.bfOffBits)) return false;
    }
    // Every row must be in the stream before the image is touched (divided,
    // as the product of two hostile sizes can overflow).
    if (stride > stream.Remaining() / h) return false;

    std::vector<uint8_t> row;
    try {
        row.resize(static_cast<size_t>(stride));
    } catch (const std::bad_alloc&) {
        return false;
    }
    // Taken before Resize, after which the dimensions would match in either case.
    const bool sameSize = image.isEnable() && image.m_dwWidth == w && image.m_dwHeight == h;
    // The result alone is not enough: TTC::Resize returns true for an unchanged size even if no
    // pixels were ever allocated.
    if (!image.Resize(w, h) || !image.isEnable() || image.m_dwWidth != w || image.m_dwHeight != h)
        return false;

    for (int32_t y = 0; y < h; ++y) {
        // A read that fails here leaves the image resized and only partly filled.
        if (!stream.ReadBuffer(row.data(), stride)) return false;
        uint8_t* d = image.seek(0, y);
        if (bi.biBitCount == 32) {
            std::memcpy(d, row.data(), static_cast<size_t>(w) * 4);
        } else {
            const uint8_t* s = row.data();
            for (int32_t x = 0; x < w; ++x, s += 3, d += 4) {
                d[0] = s[0];
                d[1] = s[1];
                d[2] = s[2];
                // A picture without alpha is opaque; only an image that was
                // already this size keeps the alpha it had.
                if (!sameSize) d[3] = 255;
            }
        }
    }
    return true;
}

bool loadBitmap(TMTC& image, const std::string& fileName, int32_t* dpi) {
    auto f = createFileStream(fileName, fmOpenRead | fmShareDenyWrite);
    if (!f) return false;
    return loadBitmap(image, *f, dpi);
}

bool loadBitmap(TMTC& image, const void* buffer, size_t size, int32_t* dpi) {
    CFixedMemStream s(buffer, static_cast<int64_t>(size));
    return loadBitmap(image, s, dpi);
}

// bits is null after every false return, so the caller may pass it to std::free regardless of the
// result.
bool makeBMP24(const TMTC& image, int32_t dpi, BITMAPINFOHEADER& header, uint8_t*& bits) {
    bits = nullptr;
    if (!hasPixels(image)) return false;
    const int32_t stride = image.setupInfoHeader24(header, dpi);
    const uint64_t bytes = uint64_t(stride) * uint64_t(image.m_dwHeight);
    if (bytes > UINT32_MAX) return false;
    bits = static_cast<uint8_t*>(std::malloc(static_cast<size_t>(bytes)));
    if (!bits) return false;
    uint8_t* d = bits;
    for (int32_t y = image.m_dwHeight - 1; y >= 0; --y, d += stride) narrowRow(image, y, d, stride);
    return true;
}

bool makeBMP32(const TMTC& image, int32_t dpi, const sBox& box, BITMAPINFOHEADER& header, uint8_t*& bits) {
    bits = nullptr;
    if (!hasPixels(image)) return false;
    sBox b = box;
    if (!image.clipping(b) || b.w <= 0 || b.h <= 0) return false;
    // The image's header at the image's resolution, cut to the box.
    image.setupInfoHeader32(header, dpi);
    const int32_t stride = b.w * 4;
    // setupInfoHeader32 described the whole image, so the fields that depend on size are replaced
    // with those of the clipped box.
    header.biWidth = b.w;
    header.biHeight = b.h;
    header.biSizeImage = static_cast<uint32_t>(stride) * static_cast<uint32_t>(b.h);
    bits = static_cast<uint8_t*>(std::malloc(size_t(stride) * size_t(b.h)));
    if (!bits) return false;
    uint8_t* d = bits;
    // A box with y = 10 and h = 3 copies rows 12, 11 and 10. Rows of 4-byte pixels are already
    // aligned and need no padding.
    for (int32_t y = b.y + b.h - 1; y >= b.y; --y, d += stride)
        std::memcpy(d, image.seek(b.x, y), size_t(stride));
    return true;
}

bool saveBitmap(const TMTC& image, const std::string& fileName, int32_t dpi) {
    return writeBmp(image, fileName, dpi, 24);
}

bool saveBitmap32(const TMTC& image, const std::string& fileName, int32_t dpi) {
    return writeBmp(image, fileName, dpi, 32);
}
