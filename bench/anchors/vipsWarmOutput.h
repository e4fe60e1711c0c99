#pragma once
// libvips writing its result into memory the benchmark keeps from one
// iteration to the next, as our side writes into an image it already
// touched: vips_image_write_to_memory would hand libvips fresh pages every
// call, and the page faults of tens of megabytes would be timed on its side
// only. The faults of either side are counted so that the report shows that
// neither pays for fresh memory.
#include <sys/resource.h>

#include <vips/vips.h>

#include <cstdint>
#include <cstring>
#include <vector>

namespace benchpx {

// The minor and major page faults of the whole process so far.
inline int64_t pageFaults() {
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return int64_t(u.ru_minflt) + int64_t(u.ru_majflt);
}

class CVipsWarmOutput {
public:
    // Evaluates out into the kept memory (grown and touched the first
    // time). False when libvips failed.
    bool write(VipsImage* out) {
        const size_t size = VIPS_IMAGE_SIZEOF_IMAGE(out);
        if (FMem.size() < size) {
            FMem.resize(size);
            std::memset(FMem.data(), 0x5A, FMem.size());
        }
        VipsImage* target =
            vips_image_new_from_memory(FMem.data(), size, out->Xsize, out->Ysize, out->Bands, out->BandFmt);
        if (!target) return false;
        const int failed = vips_image_write(out, target);
        g_object_unref(target);
        return failed == 0;
    }
    const uint8_t* data() const { return FMem.data(); }

private:
    std::vector<uint8_t> FMem;
};

// Whether writing out into kept memory gives the bytes of
// vips_image_write_to_memory: the benchmark's own check that the anchor
// still does the whole work.
inline bool sameAsWriteToMemory(VipsImage* out, CVipsWarmOutput& warm) {
    size_t size = 0;
    void* fresh = vips_image_write_to_memory(out, &size);
    const bool same = fresh && warm.write(out) && std::memcmp(fresh, warm.data(), size) == 0;
    g_free(fresh);
    return same;
}

// Page faults counted around fn into total.
template <class F> void countFaults(int64_t& total, F&& fn) {
    const int64_t f0 = pageFaults();
    fn();
    total += pageFaults() - f0;
}

} // namespace benchpx
