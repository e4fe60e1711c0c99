// PNG writer of the library, over libpng: 24- and 32-bit DIBs go out as
// 8-bit RGB (the alpha byte of a 32-bit row is dropped), with the header's
// resolution as a pHYs chunk.
//
// libpng reports errors by longjmp. The function that calls setjmp (encode)
// holds no object with a destructor; the output block lives in the job record
// of its caller, which frees it on failure.
#include <png.h>

#include <csetjmp>
#include <cstdlib>
#include <cstring>

#include "platform/vorsa/decodedImage.h"
#include "platform/vorsa/vorsa.h"

namespace {

struct PngWriteJob {
    const BITMAPINFOHEADER* header;
    const uint8_t* bits;
    uint8_t* out; // std::malloc'd
    size_t outSize, outCap;
    png_bytep row; // std::malloc'd, one RGB row
    VDllErr err;
};

void writeData(png_structp png, png_bytep src, size_t n) {
    auto* job = static_cast<PngWriteJob*>(png_get_io_ptr(png));
    if (n > job->outCap - job->outSize) {
        size_t cap = job->outCap ? job->outCap : 65536;
        while (cap - job->outSize < n) {
            if (cap > SIZE_MAX / 2) {
                job->err = VDLLERR_NO_MEMORY;
                png_error(png, "too large");
            }
            cap *= 2;
        }
        auto* grown = static_cast<uint8_t*>(std::realloc(job->out, cap));
        if (!grown) {
            job->err = VDLLERR_NO_MEMORY;
            png_error(png, "no memory");
        }
        job->out = grown;
        job->outCap = cap;
    }
    std::memcpy(job->out + job->outSize, src, n);
    job->outSize += n;
}

void flushData(png_structp) {}

[[noreturn]] void onWriteError(png_structp png, png_const_charp) {
    png_longjmp(png, 1);
}
void onWriteWarning(png_structp, png_const_charp) {}

VDllErr encode(PngWriteJob* job) {
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, job, onWriteError, onWriteWarning);
    if (!png) return VDLLERR_NO_MEMORY;
    png_infop info = png_create_info_struct(png);
    if (!info) {
        png_destroy_write_struct(&png, nullptr);
        return VDLLERR_NO_MEMORY;
    }
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        return job->err != VDLLERR_NOTHING ? job->err : VDLLERR_COMPRESS;
    }
    const BITMAPINFOHEADER& h = *job->header;
    const int32_t width = h.biWidth;
    const int32_t height = h.biHeight < 0 ? -h.biHeight : h.biHeight;
    const bool topDown = h.biHeight < 0;
    const int32_t px = h.biBitCount / 8;
    const size_t stride = px == 3 ? (size_t(width) * 3 + 3) & ~size_t(3) : size_t(width) * 4;
    png_set_write_fn(png, job, writeData, flushData);
    png_set_IHDR(png, info, png_uint_32(width), png_uint_32(height), 8, PNG_COLOR_TYPE_RGB,
                 PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    if (h.biXPelsPerMeter > 0)
        png_set_pHYs(png, info, png_uint_32(h.biXPelsPerMeter),
                     png_uint_32(h.biYPelsPerMeter > 0 ? h.biYPelsPerMeter : h.biXPelsPerMeter),
                     PNG_RESOLUTION_METER);
    png_write_info(png, info);
    job->row = static_cast<png_bytep>(std::malloc(size_t(width) * 3));
    if (!job->row) {
        job->err = VDLLERR_NO_MEMORY;
        png_longjmp(png, 1);
    }
    for (int32_t y = 0; y < height; ++y) {
        const uint8_t* src = job->bits + stride * size_t(topDown ? y : height - 1 - y);
        for (int32_t x = 0; x < width; ++x) {
            job->row[x * 3 + 0] = src[x * px + 2];
            job->row[x * 3 + 1] = src[x * px + 1];
            job->row[x * 3 + 2] = src[x * px + 0];
        }
        png_write_row(png, job->row);
    }
    png_write_end(png, info);
    png_destroy_write_struct(&png, &info);
    return VDLLERR_NOTHING;
}

} // namespace

VDllErr pngSaveImageMem(const BITMAPINFOHEADER* header, const void* bits, uint8_t** out, size_t* outSize) {
    if (!out || !outSize) return VDLLERR_PARAM;
    *out = nullptr;
    *outSize = 0;
    if (!header || !bits) return VDLLERR_PARAM;
    if (header->biBitCount != 24 && header->biBitCount != 32) return VDLLERR_COLORMODE;
    if (header->biCompression != BI_RGB) return VDLLERR_NO_SUPPORT;
    if (header->biHeight == INT32_MIN || header->biWidth <= 0 || header->biHeight == 0 ||
        header->biWidth > VDLL_MAX_IMAGE_SIDE ||
        (header->biHeight < 0 ? -header->biHeight : header->biHeight) > VDLL_MAX_IMAGE_SIDE)
        return VDLLERR_RANGE;
    PngWriteJob job{header, static_cast<const uint8_t*>(bits), nullptr, 0, 0, nullptr, VDLLERR_NOTHING};
    const VDllErr e = encode(&job);
    std::free(job.row);
    if (e != VDLLERR_NOTHING) {
        std::free(job.out);
        return e;
    }
    *out = job.out;
    *outSize = job.outSize;
    return VDLLERR_NOTHING;
}

VDllErr pngSaveImage(const std::string& path, const BITMAPINFOHEADER* header, const void* bits) {
    uint8_t* data = nullptr;
    size_t size = 0;
    if (VDllErr e = pngSaveImageMem(header, bits, &data, &size)) return e;
    return writeWholeFileAndFree(path, data, size);
}
