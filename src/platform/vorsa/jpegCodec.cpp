// JPEG reader and writer of the library, over libjpeg-turbo.
//
// The reader gives BGRA with alpha 255. Grey, YCbCr and RGB files are
// converted by the library; CMYK and YCCK files are converted here (files
// with an Adobe marker store inverted ink values, as Photoshop writes them).
// A file that ends before its last scan is refused (VDLLERR_NO_DATA) rather
// than shown half grey; other recoverable damage the library reports as a
// warning is accepted, as other programs do.
//
// libjpeg reports errors by longjmp. The functions that call setjmp hold no
// object with a destructor; the library structs and every allocation live in
// the job record of their caller.
#include <cstdio> // jpeglib.h needs FILE
// jpeglib.h before jerror.h
#include <jpeglib.h>
// jerror.h after jpeglib.h
#include <jerror.h>

#include <csetjmp>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include "platform/FileStream.h"
#include "platform/vorsa/decodedImage.h"

namespace {

// A progressive file can hold any number of scans, each a pass over the
// whole picture; real files have a dozen. Beyond this the file is hostile.
constexpr int kMaxScans = 500;

struct JpegError {
    jpeg_error_mgr pub;
    jmp_buf jump;
    VDllErr err;
    bool endedEarly;
};

[[noreturn]] void onErrorExit(j_common_ptr c) {
    auto* e = reinterpret_cast<JpegError*>(c->err);
    std::longjmp(e->jump, 1);
}

void onMessage(j_common_ptr c, int level) {
    auto* e = reinterpret_cast<JpegError*>(c->err);
    if (level < 0 && e->pub.msg_code == JWRN_JPEG_EOF) e->endedEarly = true;
}

void onOutput(j_common_ptr) {}

void initError(JpegError& e) {
    jpeg_std_error(&e.pub);
    e.pub.error_exit = onErrorExit;
    e.pub.emit_message = onMessage;
    e.pub.output_message = onOutput;
    e.err = VDLLERR_NOTHING;
    e.endedEarly = false;
}

struct ScanLimit {
    jpeg_progress_mgr pub;
};

void onProgress(j_common_ptr c) {
    auto* d = reinterpret_cast<j_decompress_ptr>(c);
    if (d->input_scan_number > kMaxScans) {
        reinterpret_cast<JpegError*>(c->err)->err = VDLLERR_RANGE;
        std::longjmp(reinterpret_cast<JpegError*>(c->err)->jump, 1);
    }
}

struct ReadJob {
    jpeg_decompress_struct cinfo;
    JpegError error;
    ScanLimit progress;
    const uint8_t* data;
    size_t size;
    TDecodedImage* out;
};

int32_t ppmFromDensity(int unit, unsigned density) {
    if (unit == 1) return pelsPerMeterFromDpi(density);
    if (unit == 2) return static_cast<int32_t>(density) * 100;
    return 0;
}

VDllErr decode(ReadJob* job) {
    j_decompress_ptr c = &job->cinfo;
    initError(job->error);
    c->err = &job->error.pub;
    if (setjmp(job->error.jump)) {
        jpeg_destroy_decompress(c);
        if (job->error.err != VDLLERR_NOTHING) return job->error.err;
        // Most errors after the data ran out are only its consequence.
        return job->error.endedEarly ? VDLLERR_NO_DATA : VDLLERR_EXTRACT;
    }
    jpeg_create_decompress(c);
    job->progress.pub.progress_monitor = onProgress;
    c->progress = &job->progress.pub;
    jpeg_mem_src(c, job->data, static_cast<unsigned long>(job->size));
    jpeg_read_header(c, TRUE);

    job->error.err = checkImageSize(c->image_width, c->image_height);
    if (job->error.err != VDLLERR_NOTHING) std::longjmp(job->error.jump, 1);
    // The library's own working memory in proportion to the picture: whole
    // coefficient arrays of a progressive file need about 2 bytes a sample.
    c->mem->max_memory_to_use =
        static_cast<long>(uint64_t(c->image_width) * c->image_height * 16 + (uint64_t(64) << 20));

    const bool cmyk = c->jpeg_color_space == JCS_CMYK || c->jpeg_color_space == JCS_YCCK;
    c->out_color_space = cmyk ? JCS_CMYK : JCS_EXT_BGRA;
    c->dct_method = JDCT_ISLOW;
    jpeg_start_decompress(c);
    if (c->output_width != c->image_width || c->output_height != c->image_height ||
        c->output_components != 4) {
        job->error.err = VDLLERR_COLORMODE;
        std::longjmp(job->error.jump, 1);
    }
    const unsigned w = c->output_width, h = c->output_height;
    const int32_t ppmX = c->saw_JFIF_marker ? ppmFromDensity(c->density_unit, c->X_density) : 0;
    const int32_t ppmY = c->saw_JFIF_marker ? ppmFromDensity(c->density_unit, c->Y_density) : 0;
    job->error.err = job->out->allocate(static_cast<int32_t>(w), static_cast<int32_t>(h), ppmX, ppmY);
    if (job->error.err != VDLLERR_NOTHING) std::longjmp(job->error.jump, 1);

    const bool inverted = c->saw_Adobe_marker;
    while (c->output_scanline < h) {
        JSAMPROW row = job->out->row(static_cast<int32_t>(c->output_scanline));
        if (jpeg_read_scanlines(c, &row, 1) != 1) {
            job->error.err = VDLLERR_NO_DATA;
            std::longjmp(job->error.jump, 1);
        }
        if (cmyk) {
            // In place: each pixel is read before it is overwritten.
            for (unsigned x = 0; x < w; ++x) {
                uint8_t* p = row + 4 * x;
                unsigned cc = p[0], m = p[1], yy = p[2], k = p[3];
                if (!inverted) {
                    cc = 255 - cc;
                    m = 255 - m;
                    yy = 255 - yy;
                    k = 255 - k;
                }
                p[0] = static_cast<uint8_t>(yy * k / 255);
                p[1] = static_cast<uint8_t>(m * k / 255);
                p[2] = static_cast<uint8_t>(cc * k / 255);
                p[3] = 255;
            }
        }
    }
    if (job->error.endedEarly) {
        job->error.err = VDLLERR_NO_DATA;
        std::longjmp(job->error.jump, 1);
    }
    jpeg_abort_decompress(c);
    jpeg_destroy_decompress(c);
    return VDLLERR_NOTHING;
}

struct WriteJob {
    jpeg_compress_struct cinfo;
    JpegError error;
    const BITMAPINFOHEADER* header;
    const uint8_t* bits;
    int quality;
    bool progressive;
    unsigned char* out; // allocated by the library's memory destination
    unsigned long outSize;
};

VDllErr encode(WriteJob* job) {
    j_compress_ptr c = &job->cinfo;
    initError(job->error);
    c->err = &job->error.pub;
    if (setjmp(job->error.jump)) {
        jpeg_destroy_compress(c);
        return job->error.err != VDLLERR_NOTHING ? job->error.err : VDLLERR_COMPRESS;
    }
    jpeg_create_compress(c);
    jpeg_mem_dest(c, &job->out, &job->outSize);

    const BITMAPINFOHEADER& h = *job->header;
    const int32_t height = h.biHeight < 0 ? -h.biHeight : h.biHeight;
    const bool topDown = h.biHeight < 0;
    const size_t stride =
        h.biBitCount == 24 ? (size_t(h.biWidth) * 3 + 3) & ~size_t(3) : size_t(h.biWidth) * 4;
    c->image_width = static_cast<JDIMENSION>(h.biWidth);
    c->image_height = static_cast<JDIMENSION>(height);
    c->input_components = h.biBitCount == 24 ? 3 : 4;
    c->in_color_space = h.biBitCount == 24 ? JCS_EXT_BGR : JCS_EXT_BGRX;
    jpeg_set_defaults(c);
    jpeg_set_quality(c, job->quality, TRUE);
    if (job->progressive) jpeg_simple_progression(c);
    c->dct_method = JDCT_ISLOW;
    if (h.biXPelsPerMeter > 0) {
        // Back to dots an inch by the program's own rule (2834 is 72).
        const long double dpiX = static_cast<long double>(h.biXPelsPerMeter) * 2.54L / 100 + 0.41L;
        const long double dpiY =
            static_cast<long double>(h.biYPelsPerMeter > 0 ? h.biYPelsPerMeter : h.biXPelsPerMeter) * 2.54L /
                100 +
            0.41L;
        c->density_unit = 1;
        c->X_density = static_cast<UINT16>(dpiX > 65535 ? 65535 : static_cast<unsigned>(dpiX));
        c->Y_density = static_cast<UINT16>(dpiY > 65535 ? 65535 : static_cast<unsigned>(dpiY));
    }
    jpeg_start_compress(c, TRUE);
    while (c->next_scanline < c->image_height) {
        const int32_t fileRow = static_cast<int32_t>(c->next_scanline);
        const int32_t memRow = topDown ? fileRow : height - 1 - fileRow;
        JSAMPROW row = const_cast<JSAMPROW>(job->bits + stride * size_t(memRow));
        jpeg_write_scanlines(c, &row, 1);
    }
    jpeg_finish_compress(c);
    jpeg_destroy_compress(c);
    return VDLLERR_NOTHING;
}

} // namespace

VDllErr jpegGetImageMem(const uint8_t* data, size_t size, BITMAPINFOHEADER** header, uint8_t** bits) {
    if (VDllErr e = beginDecode(header, bits)) return e;
    if (!data && size) return VDLLERR_PARAM;
    if (size < 3 || data[0] != 0xFF || data[1] != 0xD8 || data[2] != 0xFF) return VDLLERR_NO_SUPPORT;
    TDecodedImage out;
    auto job = std::make_unique<ReadJob>();
    job->data = data;
    job->size = size;
    job->out = &out;
    if (VDllErr e = decode(job.get())) return e;
    out.release(header, bits);
    return VDLLERR_NOTHING;
}

VDllErr jpegGetImage(const std::string& path, BITMAPINFOHEADER** header, uint8_t** bits) {
    if (VDllErr e = beginDecode(header, bits)) return e;
    std::vector<uint8_t> file;
    if (VDllErr e = readWholeFile(path, file)) return e;
    return jpegGetImageMem(file.data(), file.size(), header, bits);
}

VDllErr jpegSaveImageMem(const BITMAPINFOHEADER* header, const void* bits, const VDllJpegParam* param,
                         uint8_t** out, size_t* outSize) {
    if (!out || !outSize) return VDLLERR_PARAM;
    *out = nullptr;
    *outSize = 0;
    if (!header || !bits) return VDLLERR_PARAM;
    if (header->biBitCount != 24 && header->biBitCount != 32) return VDLLERR_COLORMODE;
    if (header->biCompression != BI_RGB) return VDLLERR_NO_SUPPORT;
    if (header->biHeight == INT32_MIN) return VDLLERR_RANGE;
    if (header->biWidth <= 0 || header->biHeight == 0 || header->biWidth > 65500 ||
        (header->biHeight < 0 ? -header->biHeight : header->biHeight) > 65500)
        return VDLLERR_RANGE;
    auto job = std::make_unique<WriteJob>();
    job->header = header;
    job->bits = static_cast<const uint8_t*>(bits);
    const int q = param ? param->quality : 0;
    job->quality = q <= 0 ? 90 : (q > 100 ? 100 : q);
    job->progressive = param && param->progressive != 0;
    const VDllErr e = encode(job.get());
    if (e != VDLLERR_NOTHING) {
        std::free(job->out);
        return e;
    }
    *out = job->out;
    *outSize = job->outSize;
    return VDLLERR_NOTHING;
}

VDllErr jpegSaveImage(const std::string& path, const BITMAPINFOHEADER* header, const void* bits,
                      const VDllJpegParam* param) {
    uint8_t* data = nullptr;
    size_t size = 0;
    if (VDllErr e = jpegSaveImageMem(header, bits, param, &data, &size)) return e;
    TSafeFileStream f(path);
    VDllErr e = VDLLERR_NOTHING;
    if (!f.isOpen())
        e = VDLLERR_FILE_OPEN;
    else if (!f.WriteBuffer(data, static_cast<int64_t>(size)) || !f.Commit())
        e = VDLLERR_FILE_WRITE;
    vdllFree(data);
    return e;
}
