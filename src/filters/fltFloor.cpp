// The floor filter: a perspective view of two infinite textured planes, a
// ceiling above the eye and a floor below it, with distance fog. Each row
// of the screen meets one plane at one distance, so a row is a straight
// walk across its texture with one fog amount.
#include <algorithm>
#include <cmath>

#include "filters/Filters4.h"
#include "filters/fltGeometry.h"
#include "filters/fltRoutine.h"

namespace {

// Projects up to two textures onto horizontal planes, row by row. floorRoutine checks the record
// and works out once the view centre, scale, fog distance, samplers and put kind. It then walks
// the rows from the bottom up, carrying U, V and Wr by fixed steps; the sign of Wr picks the
// plane, and the plane's height divided by Wr scales the row. Each selected pixel passes through
// SFloorSampler for texture and fog, then putFloor writes it with its opacity.
constexpr uint32_t kTransparentWhite = 0x00FFFFFFu;

bool isPowerOfTwo(int32_t v) {
    return v > 0 && (v & (v - 1)) == 0;
}

// A texture the wrap mask can address: a power of two on each side, small
// enough for 16.16 positions, with a size to scale it by. Anything else
// counts as no texture.
bool usableTexture(const SFltTexture& t, uint16_t w, uint16_t h) {
    return t.tc && t.tc->isEnable() && isPowerOfTwo(t.tc->m_dwWidth) && isPowerOfTwo(t.tc->m_dwHeight) &&
           t.tc->m_dwWidth <= 16384 && t.tc->m_dwHeight <= 16384 && w > 0 && h > 0;
}

// Lock kinds write through putPixelColorAlpha, Org kinds draw over the existing pixel, and New
// kinds first reset it to transparent white. Colour kinds go with fog blended into the sample,
// Clear kinds with fog that only lowers the opacity.
enum class PutKind { LockColour, LockClear, OrgColour, OrgClear, NewColour, NewClear };

void putFloor(PutKind k, sBGRA* d, uint32_t c, uint32_t o) {
    sBGRA t{.all = kTransparentWhite};
    switch (k) {
    case PutKind::LockColour:
        putPixelColorAlpha(d, c, o);
        return;
    case PutKind::LockClear:
        putPixelAlphaOver(&t, c, c >> 24);
        putPixelColorAlpha(d, t.all, o);
        return;
    case PutKind::OrgColour:
        putPixelAlphaOver(d, c, o);
        return;
    case PutKind::OrgClear:
        putPixelMixAlpha(&t, c, o);
        putPixelAlphaOver(d, t.all, t.A);
        return;
    case PutKind::NewColour:
        d->all = kTransparentWhite;
        putPixelAlphaOver(d, c, o);
        return;
    case PutKind::NewClear:
        d->all = kTransparentWhite;
        putPixelAlphaOver(&t, c, c >> 24);
        putPixelMixAlpha(d, t.all, o);
        return;
    }
}

struct SFloorSampler {
    fptrSampler fn = nullptr; // nullptr: the constant transparent white
    bool fog = false;
    uint32_t operator()(const TMTC* tex, int32_t u, int32_t v, uint32_t f, uint32_t fc) const {
        sBGRA c{.all = fn && tex ? fn(*tex, u, v) : kTransparentWhite};
        if (fog) putPixelAlphaOver(&c, fc, f);
        return c.all;
    }
};

template <bool V3> bool floorRoutine(sFlt4Params* p, const void* record, int32_t size) {
    if (!fltr::ready(p, record, size, kFltFloorSize, false)) return false;
    const SFltFloor& rec = *static_cast<const SFltFloor*>(record);
    const SFltFloorParam& fp = rec.sfloor;
    if (!std::isfinite(fp.y) || !std::isfinite(fp.head) || !std::isfinite(fp.pitch)) return false;
    const bool has0 = usableTexture(rec.stex[0], fp.tex0w, fp.tex0h);
    const bool has1 = usableTexture(rec.stex[1], fp.tex1w, fp.tex1h);
    if (!has0 && !has1) return false;
    // A plane whose texture is missing is not drawn.
    const bool bit0 = has0 && (fp.texEnbFlag & 1), bit1 = has1 && (fp.texEnbFlag & 2);
    const TMTC* tex0 = has0 ? rec.stex[0].tc : nullptr;
    const TMTC* tex1 = has1 ? rec.stex[1].tc : nullptr;

    const sRect& R = p->maskRect;
    const sRect& D = p->dstRect;
    // Centre and scale come from maskRect, not dstRect, so drawing a smaller dstRect keeps the
    // same vanishing point.
    const double cxd = (R.x0 + R.x1) / 2.0, cyd = (R.y0 + R.y1) / 2.0;
    const double S = std::max(R.x1 - R.x0, R.y1 - R.y0) / 100.0;
    const int32_t q = ((R.x1 - R.x0) + (R.y1 - R.y0)) / 4;
    const fixp Y0 = fltr::fixClamped((long double)fp.y * S);
    const fixp Y1 = fltr::fixClamped(((long double)fp.y - fp.skyheight) * S);
    // A rectangle too small to have a fog distance takes the shortest one.
    const int64_t F =
        std::max<int64_t>(int64_t(std::trunc(std::pow(fp.maxfar / 100.0L, 1.5L) * (199.0L * q) + q)), 1);
    // Turns a distance into a 16.16 fraction of F. A 400 x 300 rectangle has q = 175, so maxfar
    // 100 gives F = 200 * 175 = 35000 and maxfar 0 gives 175.
    const double kFar = 65536.0 / double(F);
    const uint32_t fc = fp.farcol.all & 0x00FFFFFFu;
    // In extended precision 100 x 2.55 is exactly 255: full opacity stays
    // full at the fog distance.
    const int64_t A = int64_t(std::trunc(std::clamp<long double>(fp.alpha * 2.55L, -1e9L, 1e9L))) + 255;
    const double sH = std::sin(-double(fp.head)), cH = std::cos(-double(fp.head));
    const double sP = std::sin(-double(fp.pitch)), cP = std::cos(-double(fp.pitch));
    const double E = fp.eye2scr * S, Ps = sP * E, Pc = cP * E;

    const bool clearFog = fp.clear != 0, drawfar = fp.drawfar != 0;
    SFloorSampler nearS, farS;
    if (!clearFog) {
        // The float sampler is chosen only here, for coloured fog in the V3 routine; clear fog
        // uses the Sat one for every version but 0.
        nearS = {fp.version == 0 ? sampleBilinearWrapPow2
                 : V3            ? sampleBilinearWrapPow2Float
                                 : sampleBilinearWrapPow2Sat,
                 true};
        farS = drawfar ? nearS : SFloorSampler{nullptr, true};
    } else {
        nearS = {fp.version == 0 ? sampleBilinearWrapPow2 : sampleBilinearWrapPow2Sat, false};
        farS = drawfar ? nearS : SFloorSampler{nullptr, false};
    }
    const PutKind put = p->layerPrt    ? (clearFog ? PutKind::LockClear : PutKind::LockColour)
                        : fp.useOrgPic ? (clearFog ? PutKind::OrgClear : PutKind::OrgColour)
                                       : (clearFog ? PutKind::NewClear : PutKind::NewColour);

    const double su0 = bit0 ? double(tex0->m_dwWidth) / fp.tex0w : 0,
                 sv0 = bit0 ? double(tex0->m_dwHeight) / fp.tex0h : 0;
    // The negative sv1 makes the floor's texture run the opposite way along V from the ceiling's.
    const double su1 = bit1 ? double(tex1->m_dwWidth) / fp.tex1w : 0,
                 sv1 = bit1 ? -(double(tex1->m_dwHeight) / fp.tex1h) : 0;
    const fixp ex = fltr::fixClamped(fp.x * 2.56L - 0.5L), ez = fltr::fixClamped(fp.z * 2.56L - 0.5L);

    // Pixel centres relative to the view centre, y upwards, for the left column and bottom row:
    // with cyd = 150 and D.y1 = 300, dyB is -149.5.
    const double dx0 = D.x0 - cxd + 0.5, dyB = cyd - D.y1 + 0.5;
    const double d0 = dyB * sP + Pc;
    fixp U = fltr::fixClamped(cH * dx0 - d0 * sH);
    fixp V = fltr::fixClamped(sH * dx0 + d0 * cH);
    fixp Wr = fltr::fixClamped(cP * dyB - Ps);
    // One row up adds 1 to dyB and so sP to the depth d0: U loses sH * sP, V gains cH * sP and Wr
    // gains cP.
    const fixp dU = floatToFix(float(sH * sP)), dV = floatToFix(float(cH * sP)), dW = floatToFix(float(cP));

    // The row walk keeps the 32-bit wrap of its fixed-point sums.
    const auto step = [](fixp& a, fixp b, bool add) {
        a = fixp(add ? uint32_t(a) + uint32_t(b) : uint32_t(a) - uint32_t(b));
    };
    // The steps sit in the loop header so that rows left by continue still advance U, V and Wr.
    for (int32_t y = D.y1 - 1; y >= D.y0; --y, step(U, dU, false), step(V, dV, true), step(Wr, dW, true)) {
        // Handled apart because Wr is the divisor below. A plane that is not drawn contributes 0,
        // which halves the other's colour and alpha.
        if (Wr == 0) {
            // The horizon: the far colour of both planes, half each.
            for (int32_t x = D.x0; x < D.x1; ++x) {
                const uint32_t m = fltr::weightAt(p, x, y);
                if (m == 0) continue;
                const sBGRA a{.all =
                                  bit0 ? farS(tex0, tex0->m_dwWidth << 8, tex0->m_dwHeight << 8, m, fc) : 0u};
                const sBGRA b{.all =
                                  bit1 ? farS(tex1, tex1->m_dwWidth << 8, tex1->m_dwHeight << 8, m, fc) : 0u};
                sBGRA c;
                c.B = uint8_t((a.B + b.B) >> 1), c.G = uint8_t((a.G + b.G) >> 1);
                c.R = uint8_t((a.R + b.R) >> 1), c.A = uint8_t((a.A + b.A) >> 1);
                const uint32_t o = drawfar ? uint32_t(std::clamp<int64_t>(A - m, 0, 255)) : 0u;
                sBGRA* px = p->layerTC->seekPixelNC(x, y);
                if (px) putFloor(put, px, c.all, o);
            }
            continue;
        }
        const bool ceiling = Wr > 0;
        const double r = double(ceiling ? Y0 : Y1) / double(Wr);
        // r is 0 when the eye lies in the plane itself, which then has no visible surface.
        const bool drawn = r != 0 && (ceiling ? bit0 : bit1);
        if (!drawn) {
            // Clear fog still puts these pixels at opacity 0, so that NewClear's reset reaches
            // them; with coloured fog they keep their bytes.
            if (!clearFog) continue;
            for (int32_t x = D.x0; x < D.x1; ++x) {
                const uint32_t m = fltr::weightAt(p, x, y);
                if (m == 0) continue;
                sBGRA* px = p->layerTC->seekPixelNC(x, y);
                if (px) putFloor(put, px, fc, 0);
            }
            continue;
        }
        const TMTC* tex = ceiling ? tex0 : tex1;
        const double scaleU = ceiling ? su0 : su1, scaleV = ceiling ? sv0 : sv1;
        const double du = U * r / 65536, dv = V * r / 65536;
        const double dist = std::sqrt(du * du + dv * dv);
        // The cap keeps the integer conversion defined for rows near the horizon, where r grows
        // huge.
        const int64_t k = int64_t(std::min(std::trunc(dist * kFar), 1e12));
        const bool nearRow = double(F) > dist;
        const SFloorSampler& sample = nearRow ? nearS : farS;
        const int32_t tw = tex->m_dwWidth, th = tex->m_dwHeight;
        // The mask works as a modulo because the sides are powers of two: a width of 256 gives
        // 0xFFFFFF. The size limit of 16384 keeps tw << 16 at 2^30, inside 32 bits.
        const int32_t maskU = (tw << 16) - 1, maskV = (th << 16) - 1;
        // Whole texture widths are taken out first, as they change no texel but could exceed
        // 16.16: on 256 texels, a step of 300 equals one of 44.
        const fixp stepU = floatToFix(float(posMod(tw, r * cH * scaleU)));
        const fixp stepV = floatToFix(float(posMod(th, r * sH * scaleV)));
        int32_t u = (floatToFix(float(posMod(tw, du * scaleU))) + ex) & maskU;
        int32_t v = (floatToFix(float(posMod(th, dv * scaleV))) + ez) & maskV;
        for (int32_t x = D.x0; x < D.x1; ++x, u = (u + stepU) & maskU, v = (v + stepV) & maskV) {
            const uint32_t m = fltr::weightAt(p, x, y);
            if (m == 0) continue;
            uint32_t f, o;
            if (nearRow) {
                // Halfway to the fog distance k is 32768, so a weight of 255 gives (32768 * 255)
                // >> 16 = 127.
                f = uint32_t(std::min<int64_t>(255, (k * m) >> 16));
                // A is 255 plus 2.55 times the record's alpha. Alpha 0 makes it 255, so opacity
                // falls to 0 as fog rises to 255; alpha 100 makes it 510, and even full fog leaves
                // 255.
                o = uint32_t(std::clamp<int64_t>(A - f, 0, 255));
            } else {
                f = m;
                o = drawfar ? uint32_t(std::clamp<int64_t>(A - m, 0, 255)) : 0u;
            }
            sBGRA* px = p->layerTC->seekPixelNC(x, y);
            if (px) putFloor(put, px, sample(tex, u, v, f, fc), o);
        }
    }
    return true;
}

} // namespace

bool fltFloor4(sFlt4Params* p, const void* record, int32_t size) {
    return floorRoutine<false>(p, record, size);
}

bool fltFloor4v3(sFlt4Params* p, const void* record, int32_t size) {
    return floorRoutine<true>(p, record, size);
}
