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
#include "platform/vorsa/pngRows.h"
#include "platform/vorsa/vorsa.h"

namespace {

// Where the rows come from: a DIB in memory, or a caller's row function.
struct PngWriteJob {
    int32_t width, height;
    int32_t xPelsPerMeter, yPelsPerMeter;
    int32_t pixelBytes; // 3: B,G,R; 4: B,G,R and a byte the file drops
    // Row y, top first; a DIB's own row or one written into scratch.
    const uint8_t* (*rowAt)(const PngWriteJob& job, int32_t y);
    const BITMAPINFOHEADER* header;
    const uint8_t* bits;
    const TPngRowFunc* rows;
    VDllPngParam param;
    uint8_t* scratch; // std::malloc'd, one row of the caller's pixels
    uint8_t* out;     // std::malloc'd
    size_t outSize, outCap;
    VDllErr err;
};

const uint8_t* dibRow(const PngWriteJob& job, int32_t y) {
    const BITMAPINFOHEADER& h = *job.header;
    const bool topDown = h.biHeight < 0;
    const size_t stride =
        job.pixelBytes == 3 ? (size_t(job.width) * 3 + 3) & ~size_t(3) : size_t(job.width) * 4;
    return job.bits + stride * size_t(topDown ? y : job.height - 1 - y);
}

const uint8_t* callerRow(const PngWriteJob& job, int32_t y) {
    return (*job.rows)(y, job.scratch);
}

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
    png_set_write_fn(png, job, writeData, flushData);
    if (job->param.level >= 0) png_set_compression_level(png, job->param.level);
    if (job->param.filters != 0) png_set_filter(png, PNG_FILTER_TYPE_BASE, job->param.filters);
    png_set_IHDR(png, info, png_uint_32(job->width), png_uint_32(job->height), 8, PNG_COLOR_TYPE_RGB,
                 PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    if (job->xPelsPerMeter > 0)
        png_set_pHYs(png, info, png_uint_32(job->xPelsPerMeter),
                     png_uint_32(job->yPelsPerMeter > 0 ? job->yPelsPerMeter : job->xPelsPerMeter),
                     PNG_RESOLUTION_METER);
    png_write_info(png, info);
    // The rows go in as they lie in memory, B,G,R with or without a fourth
    // byte; the library turns them into the file's R,G,B.
    png_set_bgr(png);
    if (job->pixelBytes == 4) png_set_filler(png, 0, PNG_FILLER_AFTER);
    for (int32_t y = 0; y < job->height; ++y) {
        const uint8_t* row = job->rowAt(*job, y);
        if (!row) {
            job->err = VDLLERR_PARAM;
            png_longjmp(png, 1);
        }
        png_write_row(png, const_cast<png_bytep>(row));
    }
    png_write_end(png, info);
    png_destroy_write_struct(&png, &info);
    return VDLLERR_NOTHING;
}

// Encodes the job into new memory; the job's buffers are freed either way.
VDllErr encodeJob(PngWriteJob& job, uint8_t** out, size_t* outSize) {
    const VDllErr e = encode(&job);
    std::free(job.scratch);
    if (e != VDLLERR_NOTHING) {
        std::free(job.out);
        return e;
    }
    *out = job.out;
    *outSize = job.outSize;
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
    PngWriteJob job{};
    job.width = header->biWidth;
    job.height = header->biHeight < 0 ? -header->biHeight : header->biHeight;
    job.xPelsPerMeter = header->biXPelsPerMeter;
    job.yPelsPerMeter = header->biYPelsPerMeter;
    job.pixelBytes = header->biBitCount / 8;
    job.rowAt = &dibRow;
    job.header = header;
    job.bits = static_cast<const uint8_t*>(bits);
    return encodeJob(job, out, outSize);
}

VDllErr pngSaveImage(const std::string& path, const BITMAPINFOHEADER* header, const void* bits) {
    uint8_t* data = nullptr;
    size_t size = 0;
    if (VDllErr e = pngSaveImageMem(header, bits, &data, &size)) return e;
    return writeWholeFileAndFree(path, data, size);
}

VDllErr pngSaveRowsMem(int32_t width, int32_t height, int32_t xPelsPerMeter, int32_t yPelsPerMeter,
                       const TPngRowFunc& rows, const VDllPngParam& param, uint8_t** out, size_t* outSize) {
    if (!out || !outSize) return VDLLERR_PARAM;
    *out = nullptr;
    *outSize = 0;
    if (!rows) return VDLLERR_PARAM;
    if (width <= 0 || height <= 0 || width > VDLL_MAX_IMAGE_SIDE || height > VDLL_MAX_IMAGE_SIDE)
        return VDLLERR_RANGE;
    if (param.level < -1 || param.level > 9 || (param.filters & ~PNG_ALL_FILTERS) != 0) return VDLLERR_PARAM;
    PngWriteJob job{};
    job.width = width;
    job.height = height;
    job.xPelsPerMeter = xPelsPerMeter;
    job.yPelsPerMeter = yPelsPerMeter;
    job.pixelBytes = 4;
    job.rowAt = &callerRow;
    job.rows = &rows;
    job.param = param;
    job.scratch = static_cast<uint8_t*>(std::malloc(size_t(width) * 4));
    if (!job.scratch) return VDLLERR_NO_MEMORY;
    return encodeJob(job, out, outSize);
}

VDllErr pngSaveRows(const std::string& path, int32_t width, int32_t height, int32_t xPelsPerMeter,
                    int32_t yPelsPerMeter, const TPngRowFunc& rows, const VDllPngParam& param) {
    uint8_t* data = nullptr;
    size_t size = 0;
    if (VDllErr e = pngSaveRowsMem(width, height, xPelsPerMeter, yPelsPerMeter, rows, param, &data, &size))
        return e;
    return writeWholeFileAndFree(path, data, size);
}
