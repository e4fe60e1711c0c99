#include "image/layerAddRowsAvx512.h"

#include <immintrin.h>

#include "image/exactQuotient.h"

// GCC 12's AVX-512 intrinsics pass a self-initialised "undefined" vector as
// the unused merge source of unmasked operations, which some builds report
// as maybe uninitialised where the intrinsics are inlined; it is not read.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif

// The rows once for each level, from one body: a function of one level
// cannot inline helpers built for the other.
namespace {

namespace bw {
#define ZUL_ISA "avx512f,avx512bw"
#define ZUL_VBMI 0
#include "image/layerAddRowsAvx512.inc"
#undef ZUL_VBMI
#undef ZUL_ISA
} // namespace bw

namespace vbmi {
#define ZUL_ISA "avx512f,avx512bw,avx512vbmi"
#define ZUL_VBMI 1
#include "image/layerAddRowsAvx512.inc"
#undef ZUL_VBMI
#undef ZUL_ISA
} // namespace vbmi

} // namespace

int32_t addMixRowAvx512(sBGRA* dst, const sBGRA* src, int32_t count, uint32_t opacity) {
    return bw::addMixRow(dst, src, count, opacity);
}

int32_t addMixRowAvx512Vbmi(sBGRA* dst, const sBGRA* src, int32_t count, uint32_t opacity) {
    return vbmi::addMixRow(dst, src, count, opacity);
}

[[gnu::target("avx512f")]] void floorDivideAvx512(const int32_t* x, const int32_t* den, int32_t* q,
                                                  int32_t count) {
    int32_t i = 0;
    for (; i + 16 <= count; i += 16) {
        const __m512 r = exactq::reciprocal16(_mm512_loadu_si512(den + i));
        _mm512_storeu_si512(q + i, exactq::quotient16(_mm512_loadu_si512(x + i), r));
    }
    for (; i < count; ++i) q[i] = x[i] / den[i];
}

#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic pop
#endif
