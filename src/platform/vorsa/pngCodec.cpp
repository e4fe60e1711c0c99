// PNG reader of the library, over libpng. Every colour type and depth is
// brought to 8-bit BGRA: palettes and grey are expanded, 16-bit samples are
// scaled, a tRNS chunk becomes alpha, pictures without transparency get alpha
// 255. Gamma and colour profiles are not applied.
//
// libpng reports errors by longjmp. The function that calls setjmp (decode)
// holds no object with a destructor, and everything it allocates lives in the
// job record of its caller, which frees it whatever happened.
#include <png.h>

#include <algorithm>
#include <csetjmp>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "platform/vorsa/decodedImage.h"

namespace {

struct PngJob {
    const uint8_t* data;
    size_t size;
    size_t pos;
    TDecodedImage* out;
    png_bytep* rows;             // std::malloc'd, freed by the caller
    VDllErr err;                 // set before a longjmp that has a more precise reason
    const SVdllReadHooks* hooks; // null: none
    int32_t rowsDone;            // rows of every pass so far
    int32_t rowsTotal;
};

// libpng calls this behind every row of every pass. It only reports, and
// reports a few hundred times at most however tall the picture.
void onRow(png_structp png, png_uint_32, int) {
    auto* job = static_cast<PngJob*>(png_get_io_ptr(png));
    ++job->rowsDone;
    const int32_t every = std::max(1, job->rowsTotal / 256);
    if (job->rowsDone % every == 0 || job->rowsDone == job->rowsTotal)
        job->hooks->progress(job->hooks->context, job->rowsDone, job->rowsTotal);
}

void readData(png_structp png, png_bytep dst, size_t n) {
    auto* job = static_cast<PngJob*>(png_get_io_ptr(png));
    if (n > job->size - job->pos) {
        job->err = VDLLERR_NO_DATA;
        png_error(png, "file ends early");
    }
    std::memcpy(dst, job->data + job->pos, n);
    job->pos += n;
}

[[noreturn]] void onError(png_structp png, png_const_charp) {
    png_longjmp(png, 1);
}

void onWarning(png_structp, png_const_charp) {}

// Deflate cannot expand its input by more than about 1032 times, so a
// picture that needs more raw bytes than that from what is left of the file
// is cut short: refuse it before allocating for it.
constexpr uint64_t kMaxInflateRatio = 1032;

VDllErr decode(PngJob* job) {
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, job, onError, onWarning);
    if (!png) return VDLLERR_NO_MEMORY;
    png_infop info = png_create_info_struct(png);
    if (!info) {
        png_destroy_read_struct(&png, nullptr, nullptr);
        return VDLLERR_NO_MEMORY;
    }
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_read_struct(&png, &info, nullptr);
        return job->err != VDLLERR_NOTHING ? job->err : VDLLERR_EXTRACT;
    }
    png_set_read_fn(png, job, readData);
    png_read_info(png, info);

    png_uint_32 w = 0, h = 0;
    int depth = 0, colorType = 0, interlace = 0;
    png_get_IHDR(png, info, &w, &h, &depth, &colorType, &interlace, nullptr, nullptr);
    job->err = checkImageSize(w, h);
    if (job->err != VDLLERR_NOTHING) png_longjmp(png, 1);
    const uint64_t rawBytes = uint64_t(w) * h * png_get_channels(png, info) * uint64_t(depth) / 8;
    if (rawBytes > (job->size - job->pos) * kMaxInflateRatio) {
        job->err = VDLLERR_NO_DATA;
        png_longjmp(png, 1);
    }

    int32_t ppmX = 0, ppmY = 0;
    png_uint_32 resX = 0, resY = 0;
    int unit = 0;
    if (png_get_pHYs(png, info, &resX, &resY, &unit) && unit == PNG_RESOLUTION_METER) {
        ppmX = resX > INT32_MAX ? 0 : static_cast<int32_t>(resX);
        ppmY = resY > INT32_MAX ? 0 : static_cast<int32_t>(resY);
    }

    png_set_expand(png);
    png_set_scale_16(png);
    png_set_gray_to_rgb(png);
    if (!(colorType & PNG_COLOR_MASK_ALPHA) && !png_get_valid(png, info, PNG_INFO_tRNS))
        png_set_filler(png, 0xFF, PNG_FILLER_AFTER);
    png_set_bgr(png);
    const int passes = png_set_interlace_handling(png);
    png_read_update_info(png, info);
    if (job->hooks && job->hooks->progress) {
        // A row of every pass is a step. The passes of an interlaced file
        // leave rows out, so there the count stops short of the total.
        job->rowsTotal = int32_t(std::min<uint64_t>(uint64_t(h) * uint64_t(passes), INT32_MAX));
        png_set_read_status_fn(png, onRow);
    }
    if (png_get_rowbytes(png, info) != size_t(w) * 4) {
        job->err = VDLLERR_COLORMODE;
        png_longjmp(png, 1);
    }

    if (job->hooks && job->hooks->header)
        job->hooks->header(job->hooks->context, int32_t(w), int32_t(h), ppmX, ppmY);
    job->err = job->out->allocate(static_cast<int32_t>(w), static_cast<int32_t>(h), ppmX, ppmY);
    if (job->err != VDLLERR_NOTHING) png_longjmp(png, 1);
    // No clearing first: every pixel is written once the image has been read
    // whole, and a stream that breaks off gives no picture at all, so the
    // rows it left unwritten are never seen.
    job->rows = static_cast<png_bytep*>(std::malloc(sizeof(png_bytep) * h));
    if (!job->rows) {
        job->err = VDLLERR_NO_MEMORY;
        png_longjmp(png, 1);
    }
    for (png_uint_32 y = 0; y < h; ++y) job->rows[y] = job->out->row(static_cast<int32_t>(y));
    png_read_image(png, job->rows);
    // The chunks after the pixels are not needed, so png_read_end is skipped:
    // a damaged trailer does not cost a complete picture.
    png_destroy_read_struct(&png, &info, nullptr);
    return VDLLERR_NOTHING;
}

} // namespace

VDllErr pngGetImageMemEx(const uint8_t* data, size_t size, BITMAPINFOHEADER** header, uint8_t** bits,
                         const SVdllReadHooks* hooks) {
    if (VDllErr e = beginDecode(header, bits)) return e;
    if (!data && size) return VDLLERR_PARAM;
    if (size < 8 || png_sig_cmp(data, 0, 8) != 0) return VDLLERR_NO_SUPPORT;
    TDecodedImage out;
    PngJob job{data, size, 0, &out, nullptr, VDLLERR_NOTHING, hooks, 0, 0};
    const VDllErr e = decode(&job);
    std::free(job.rows);
    if (e != VDLLERR_NOTHING) return e;
    out.release(header, bits);
    return VDLLERR_NOTHING;
}

VDllErr pngGetImageMem(const uint8_t* data, size_t size, BITMAPINFOHEADER** header, uint8_t** bits) {
    return pngGetImageMemEx(data, size, header, bits, nullptr);
}

VDllErr pngGetImageEx(const std::string& path, BITMAPINFOHEADER** header, uint8_t** bits,
                      const SVdllReadHooks* hooks) {
    if (VDllErr e = beginDecode(header, bits)) return e;
    std::vector<uint8_t> file;
    if (VDllErr e = readWholeFile(path, file)) return e;
    return pngGetImageMemEx(file.data(), file.size(), header, bits, hooks);
}

VDllErr pngGetImage(const std::string& path, BITMAPINFOHEADER** header, uint8_t** bits) {
    return pngGetImageEx(path, header, bits, nullptr);
}
