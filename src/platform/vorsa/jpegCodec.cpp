// JPEG reader and writer of the library, over libjpeg-turbo.
//
// The reader gives BGRA with alpha 255. Grey, YCbCr and RGB files are
// converted by the library; CMYK and YCCK files are converted here (files
// with an Adobe marker store inverted ink values, as Photoshop writes them).
// A file whose data ends early (cut off, or a scan broken off by a marker) is
// refused (VDLLERR_NO_DATA) at once rather than shown with grey rows; other
// recoverable damage the library reports as a warning is accepted, as other
// programs do, except a broken progression (see onMessage).
//
// Memory and time are bounded before the work is done: the picture and, for
// a file of several scans, the library's whole-image coefficient buffers
// must fit the bytes of the largest picture the library hands out, and the
// scans together may visit each coefficient only as often as a lawful
// progression can.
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

// Scans beyond what any encoder writes (a dozen is usual); a file of more is
// hostile.
constexpr int kMaxScans = 100;
// How often the scans together may visit each coefficient. A lawful
// progression visits one at most 14 times (a first scan at the lowest bit
// precision, then one refinement a bit); repeating a scan is the way a small
// file buys unbounded work.
constexpr uint64_t kMaxVisitsPerCoefficient = 16;
// The library's own tables and row buffers beside the whole-image buffers.
constexpr uint64_t kLibraryWorkBytes = uint64_t(16) << 20;

struct JpegError {
    jpeg_error_mgr pub;
    jmp_buf jump;
    VDllErr err;
};

[[noreturn]] void fail(JpegError& err, VDllErr e) {
    err.err = e;
    std::longjmp(err.jump, 1);
}

[[noreturn]] void fail(j_common_ptr c, VDllErr e) {
    fail(*reinterpret_cast<JpegError*>(c->err), e);
}

[[noreturn]] void onErrorExit(j_common_ptr c) {
    auto* e = reinterpret_cast<JpegError*>(c->err);
    std::longjmp(e->jump, 1);
}

// Warnings (level < 0) stop the decode when the data ended early: the
// library would go on with zero coefficients and hand out grey rows. A broken
// progression stops it too: the scans of such a file are not bounded by the
// data (a scan of coefficients whose first scan never came costs a pass over
// the picture for a few bytes).
void onMessage(j_common_ptr c, int level) {
    if (level >= 0) return;
    ++c->err->num_warnings;
    switch (c->err->msg_code) {
    case JWRN_JPEG_EOF:
    case JWRN_HIT_MARKER:
        fail(c, VDLLERR_NO_DATA);
    case JWRN_BOGUS_PROGRESSION:
        fail(c, VDLLERR_EXTRACT);
    default:
        break;
    }
}

void onOutput(j_common_ptr) {}

void initError(JpegError& e) {
    jpeg_std_error(&e.pub);
    e.pub.error_exit = onErrorExit;
    e.pub.emit_message = onMessage;
    e.pub.output_message = onOutput;
    e.err = VDLLERR_NOTHING;
}

// Counts the scans as the library starts each one, and the coefficients
// each visits, against the limits above.
struct ScanLimit {
    jpeg_progress_mgr pub;
    int lastScan;
    uint64_t visits;
    uint64_t maxVisits;
};

void onProgress(j_common_ptr c) {
    auto* d = reinterpret_cast<j_decompress_ptr>(c);
    auto* p = reinterpret_cast<ScanLimit*>(c->progress);
    if (d->input_scan_number == p->lastScan) return;
    p->lastScan = d->input_scan_number;
    if (p->lastScan > kMaxScans) fail(c, VDLLERR_RANGE);
    uint64_t blocks = 0;
    for (int i = 0; i < d->comps_in_scan; ++i)
        blocks += uint64_t(d->cur_comp_info[i]->width_in_blocks) * d->cur_comp_info[i]->height_in_blocks;
    const int band = d->Se >= d->Ss ? d->Se - d->Ss + 1 : 1;
    p->visits += blocks * uint64_t(band);
    if (p->visits > p->maxVisits) fail(c, VDLLERR_RANGE);
}

// Coefficients of the whole picture, and the bytes of the library's
// whole-image coefficient buffers for a file of several scans (each
// component's blocks padded to its sampling factors, 64 two-byte values a
// block). Valid once the header is read.
uint64_t coefficientCount(j_decompress_ptr c) {
    uint64_t n = 0;
    for (int i = 0; i < c->num_components; ++i)
        n += uint64_t(c->comp_info[i].width_in_blocks) * c->comp_info[i].height_in_blocks * DCTSIZE2;
    return n;
}

uint64_t coefficientBufferBytes(j_decompress_ptr c) {
    if (!jpeg_has_multiple_scans(c)) return 0;
    uint64_t bytes = 0;
    for (int i = 0; i < c->num_components; ++i) {
        const jpeg_component_info& ci = c->comp_info[i];
        const uint64_t h = uint64_t(ci.h_samp_factor), v = uint64_t(ci.v_samp_factor);
        const uint64_t w = (uint64_t(ci.width_in_blocks) + h - 1) / h * h;
        const uint64_t rows = (uint64_t(ci.height_in_blocks) + v - 1) / v * v;
        bytes += w * rows * sizeof(JBLOCK);
    }
    return bytes;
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
        return job->error.err != VDLLERR_NOTHING ? job->error.err : VDLLERR_EXTRACT;
    }
    jpeg_create_decompress(c);
    job->progress = {};
    job->progress.pub.progress_monitor = onProgress;
    c->progress = &job->progress.pub;
    jpeg_mem_src(c, job->data, static_cast<unsigned long>(job->size));
    jpeg_read_header(c, TRUE);

    if (VDllErr e = checkImageSize(c->image_width, c->image_height)) fail(job->error, e);
    // The picture and the library's whole-image buffers within the bytes of
    // the largest picture the library hands out.
    const uint64_t budget = uint64_t(vdllMaxImagePixels()) * 4;
    const uint64_t pictureBytes = uint64_t(c->image_width) * c->image_height * 4;
    const uint64_t coefBytes = coefficientBufferBytes(c);
    if (pictureBytes + coefBytes > budget) fail(job->error, VDLLERR_RANGE);
    // The library checks its own allocations against what is left.
    c->mem->max_memory_to_use = static_cast<long>(budget - pictureBytes + kLibraryWorkBytes);
    job->progress.maxVisits = coefficientCount(c) * kMaxVisitsPerCoefficient;

    const bool cmyk = c->jpeg_color_space == JCS_CMYK || c->jpeg_color_space == JCS_YCCK;
    c->out_color_space = cmyk ? JCS_CMYK : JCS_EXT_BGRA;
    c->dct_method = JDCT_ISLOW;
    jpeg_start_decompress(c);
    if (c->output_width != c->image_width || c->output_height != c->image_height ||
        c->output_components != 4) {
        fail(job->error, VDLLERR_COLORMODE);
    }
    const unsigned w = c->output_width, h = c->output_height;
    const int32_t ppmX = c->saw_JFIF_marker ? ppmFromDensity(c->density_unit, c->X_density) : 0;
    const int32_t ppmY = c->saw_JFIF_marker ? ppmFromDensity(c->density_unit, c->Y_density) : 0;
    if (VDllErr e = job->out->allocate(static_cast<int32_t>(w), static_cast<int32_t>(h), ppmX, ppmY))
        fail(job->error, e);

    const bool inverted = c->saw_Adobe_marker;
    while (c->output_scanline < h) {
        JSAMPROW row = job->out->row(static_cast<int32_t>(c->output_scanline));
        if (jpeg_read_scanlines(c, &row, 1) != 1) fail(job->error, VDLLERR_NO_DATA);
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
    return writeWholeFileAndFree(path, data, size);
}
