// TSelectMng, TAnts, and the octagon filter behind growing and shrinking a
// selection.
#include "document/SelectMng.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <new>

#include "image/drawPrims.h"
#include "image/fillMappedImage.h"
#include "image/pixelOps.h"

// ======================================================================
// The octagon filter
//
// The octagon N_r (|dx| <= r, |dy| <= r, |dx| + |dy| <= r + h, h = (r + 1)
// div 2) is exactly the Minkowski sum of the square of half-width h and the
// diamond |dx| + |dy| <= b, b = r - h, on the integer grid: a point of the
// octagon splits into (min(|dx|, h), min(|dy|, h)) in the square and the
// rest, whose sum stays within b. The diamond in turn is a sum of short
// pieces: with the two diagonal segments P_m = {(t, t)} and Q_m = {(t, -t)},
// |t| <= m, P_m + Q_m holds the points of even parity within 2m, and adding
// the cross (the diamond of 1) once or twice gives the diamond of 2m + 1 or
// 2m + 2. A maximum (minimum) over a sum of shapes is the maximum over one
// shape of the maximum over the other, so the filter is a chain of passes:
// rows and columns over 2h + 1, the cross once or twice, then both
// diagonals over 2m + 1.
//
// Each segment pass is the van Herk / Gil-Werman running extreme: blocks of
// the window's length, a prefix extreme and a suffix extreme inside each
// block, and every window is one suffix and one prefix. That is three
// operations a pixel whatever the length, and every loop walks whole rows,
// the diagonal and vertical passes included (their blocks are taken along
// the rows of the image, shared by every line), so the cost stays the same
// for any width.
//
// Outside the image everything counts as 0. The work image carries a margin
// of zeros wide enough for any single pass, and each pass only writes the
// image itself: for the minimum the true intermediate is 0 outside anyway
// (every piece holds the centre), and for the maximum the image is first
// grown by r on every side, which holds everything the passes can reach.

namespace {

struct OpMax {
    static uint8_t f(uint8_t a, uint8_t b) { return a > b ? a : b; }
};
struct OpMin {
    static uint8_t f(uint8_t a, uint8_t b) { return a < b ? a : b; }
};

struct FreeDeleter {
    void operator()(uint8_t* p) const { std::free(p); }
};
using ByteBuf = std::unique_ptr<uint8_t, FreeDeleter>;

class COctagonFilter {
public:
    // A zeroed work image for a dw x dh domain and radius r.
    bool init(int32_t dw, int32_t dh, int32_t r) {
        if (dw <= 0 || dh <= 0 || r < 1) return false;
        m_r = r;
        m_h = (r + 1) / 2;
        const int32_t b = r - m_h;
        m_cross = b <= 0 ? 0 : (b % 2 == 1 ? 1 : 2);
        m_m = b <= 0 ? 0 : (b - m_cross) / 2;
        m_margin = std::max({m_h, m_m, 1});
        // The result goes into a plain channel, so no larger domain is useful.
        if (CDibCore::checkedImageBytes(dw, dh, 1) < 0) return false;
        const int64_t pw = int64_t(dw) + 2 * m_margin, ph = int64_t(dh) + 2 * m_margin;
        if (pw > INT32_MAX || ph > INT32_MAX) return false;
        m_dw = dw;
        m_dh = dh;
        m_pw = int32_t(pw);
        m_ph = int32_t(ph);
        m_buf.reset(static_cast<uint8_t*>(std::calloc(size_t(pw * ph), 1)));
        // Two row buffers of the segment passes, two of the cross.
        m_rows.reset(static_cast<uint8_t*>(std::malloc(size_t(pw) * 4)));
        return m_buf && m_rows;
    }

    int32_t width() const { return m_dw; }
    int32_t height() const { return m_dh; }
    // Domain point (0, y); the margin lies before and after it.
    uint8_t* domainRow(int32_t y) { return bufRow(y + m_margin) + m_margin; }

    // The whole chain; false when the suffix image cannot be had.
    template <class Op> bool run() {
        passRows<Op>(m_h);
        if (m_h > 0 && !passLines<Op>(0, m_h)) return false;
        for (int32_t c = 0; c < m_cross; ++c) passCross<Op>();
        if (m_m > 0) {
            if (!passLines<Op>(1, m_m)) return false;
            if (!passLines<Op>(-1, m_m)) return false;
        }
        return true;
    }

private:
    uint8_t* bufRow(int32_t by) { return m_buf.get() + int64_t(by) * m_pw; }

    // Each domain row := the extreme over columns x - k .. x + k.
    template <class Op> void passRows(int32_t k) {
        if (k <= 0) return;
        const int32_t L = 2 * k + 1;
        const int32_t n = m_dw + 2 * k; // the segment the windows cover
        uint8_t* g = m_rows.get();
        uint8_t* hs = g + m_pw;
        for (int32_t y = 0; y < m_dh; ++y) {
            const uint8_t* in = domainRow(y) - k;
            for (int32_t b = 0; b < n; b += L) {
                const int32_t e = std::min(b + L, n);
                g[b] = in[b];
                for (int32_t i = b + 1; i < e; ++i) g[i] = Op::f(g[i - 1], in[i]);
                hs[e - 1] = in[e - 1];
                for (int32_t i = e - 2; i >= b; --i) hs[i] = Op::f(hs[i + 1], in[i]);
            }
            uint8_t* out = domainRow(y);
            for (int32_t x = 0; x < m_dw; ++x) out[x] = Op::f(hs[x], g[x + 2 * k]);
        }
    }

    // Each domain pixel := the extreme over (x + s t, y + t), |t| <= k.
    // Blocks run along the rows of the work image, so the prefix of a line
    // at row y continues the prefix at row y - 1, shifted by s. The suffix
    // image is kept whole; the prefix only as the current row, and each
    // output row is written once the prefix has reached k rows below it (the
    // rows still to be read all lie below).
    template <class Op> bool passLines(int32_t s, int32_t k) {
        const int32_t L = 2 * k + 1;
        if (!m_suffix) {
            m_suffix.reset(static_cast<uint8_t*>(std::malloc(size_t(int64_t(m_pw) * m_ph))));
            if (!m_suffix) return false;
        }
        const int32_t pw = m_pw;
        // The interior columns, whose neighbour along the line lies in the
        // work image; the one edge column (s = +-1) meets the zeros beyond.
        const int32_t lo = s < 0 ? 1 : 0, hi = s > 0 ? pw - 1 : pw;
        for (int32_t by = m_ph - 1; by >= 0; --by) {
            const uint8_t* in = bufRow(by);
            uint8_t* hs = m_suffix.get() + int64_t(by) * pw;
            if (by % L == L - 1) {
                std::memcpy(hs, in, size_t(pw));
                continue;
            }
            if (by == m_ph - 1) {
                for (int32_t x = 0; x < pw; ++x) hs[x] = Op::f(in[x], 0);
                continue;
            }
            const uint8_t* next = hs + pw + s;
            for (int32_t x = lo; x < hi; ++x) hs[x] = Op::f(in[x], next[x]);
            if (s > 0) hs[pw - 1] = Op::f(in[pw - 1], 0);
            if (s < 0) hs[0] = Op::f(in[0], 0);
        }
        uint8_t* gPrev = m_rows.get();
        uint8_t* gCur = gPrev + pw;
        const int32_t loG = s > 0 ? 1 : 0, hiG = s < 0 ? pw - 1 : pw;
        for (int32_t by = 0; by < m_ph; ++by) {
            const uint8_t* in = bufRow(by);
            if (by % L == 0) {
                std::memcpy(gCur, in, size_t(pw));
            } else {
                const uint8_t* prev = gPrev - s;
                for (int32_t x = loG; x < hiG; ++x) gCur[x] = Op::f(in[x], prev[x]);
                if (s > 0) gCur[0] = Op::f(in[0], 0);
                if (s < 0) gCur[pw - 1] = Op::f(in[pw - 1], 0);
            }
            const int32_t oy = by - k - m_margin; // the domain row complete now
            if (oy >= 0 && oy < m_dh) {
                const uint8_t* hsRow = m_suffix.get() + int64_t(by - 2 * k) * pw + m_margin - s * k;
                const uint8_t* gRow = gCur + m_margin + s * k;
                uint8_t* out = domainRow(oy);
                for (int32_t x = 0; x < m_dw; ++x) out[x] = Op::f(hsRow[x], gRow[x]);
            }
            std::swap(gPrev, gCur);
        }
        return true;
    }

    // Each domain pixel := the extreme over itself and its four neighbours.
    template <class Op> void passCross() {
        const int32_t n = m_dw + 2;
        uint8_t* above = m_rows.get() + 2 * int64_t(m_pw);
        uint8_t* cur = above + m_pw;
        std::memcpy(above, domainRow(-1) - 1, size_t(n));
        for (int32_t y = 0; y < m_dh; ++y) {
            uint8_t* row = domainRow(y);
            std::memcpy(cur, row - 1, size_t(n));
            const uint8_t* below = domainRow(y + 1);
            for (int32_t x = 0; x < m_dw; ++x) {
                const uint8_t v = Op::f(Op::f(cur[x], cur[x + 2]), Op::f(cur[x + 1], above[x + 1]));
                row[x] = Op::f(v, below[x]);
            }
            std::swap(above, cur);
        }
    }

    int32_t m_r = 0, m_h = 0, m_m = 0, m_cross = 0, m_margin = 0;
    int32_t m_dw = 0, m_dh = 0, m_pw = 0, m_ph = 0;
    ByteBuf m_buf, m_rows, m_suffix;
};

bool runFilter(COctagonFilter& f, bool grow) {
    return grow ? f.run<OpMax>() : f.run<OpMin>();
}

// n bytes of row y of a mask image from x (all inside the image), without
// committing anything.
void readMaskRow(const CBlockVCH& img, int32_t x, int32_t y, int32_t n, uint8_t* out) {
    for (int32_t i = 0; i < n;) {
        const int32_t px = x + i;
        const int32_t run = std::min(n - i, img.BLOCK_UNIT - (px & img.BLOCK_UNIT_MASK));
        const SBlockPack* p = img.blockOfPixel(px, y);
        if (p && p->commit)
            std::memcpy(out + i, img.tilePixel(*p, px, y), size_t(run));
        else
            std::memset(out + i, p ? int(p->bgCol.all & 255u) : 0, size_t(run));
        i += run;
    }
}

// The bounding box of the non-zero bytes of the mask's level 0 and a work
// image for the filter loaded with them (at (off, off) of the domain).
bool loadMask(const CMaskData* mask, int32_t r, bool grow, COctagonFilter& f, sRect& E) {
    if (!maskHasImage(mask) || r < 1 || !mask->maskTC->findRect(E)) return false;
    const int64_t ew = int64_t(E.x1) - E.x0, eh = int64_t(E.y1) - E.y0;
    const int64_t off = grow ? r : 0;
    const int64_t dw = ew + 2 * off, dh = eh + 2 * off;
    if (dw > INT32_MAX || dh > INT32_MAX || !f.init(int32_t(dw), int32_t(dh), r)) return false;
    for (int32_t j = 0; j < int32_t(eh); ++j)
        readMaskRow(*mask->maskTC, E.x0, E.y0 + j, int32_t(ew), f.domainRow(int32_t(off) + j) + off);
    return true;
}

} // namespace

bool filterOctagon(const TChannel& src, TChannel& dst, int32_t r, bool grow) {
    if (r < 1 || !src.isEnable() || src.m_dwWidth <= 0 || src.m_dwHeight <= 0) return false;
    const int64_t off = grow ? r : 0;
    const int64_t dw = int64_t(src.m_dwWidth) + 2 * off, dh = int64_t(src.m_dwHeight) + 2 * off;
    COctagonFilter f;
    if (dw > INT32_MAX || dh > INT32_MAX || !f.init(int32_t(dw), int32_t(dh), r)) return false;
    for (int32_t y = 0; y < src.m_dwHeight; ++y)
        std::memcpy(f.domainRow(int32_t(off) + y) + off, src.seek(0, y), size_t(src.m_dwWidth));
    if (!runFilter(f, grow) || !dst.Resize(f.width(), f.height())) return false;
    for (int32_t y = 0; y < f.height(); ++y) std::memcpy(dst.seek(0, y), f.domainRow(y), size_t(f.width()));
    return true;
}

bool expandMaskImage(TChannel& dst, const CMaskData* mask, int32_t width, int32_t /*kind*/, TPoint& pos) {
    COctagonFilter f;
    sRect E;
    if (!loadMask(mask, width, true, f, E)) return false;
    // The grown box G = E grown by width, which the filter's domain is.
    const sSize W = mask->maskTC->imageSize;
    const int32_t gx = E.x0 - width, gy = E.y0 - width, gw = f.width(), gh = f.height();
    const int32_t dw = std::max(W.x, gw), dh = std::max(W.y, gh);
    if (CDibCore::checkedImageBytes(dw, dh, 1) < 0 || !runFilter(f, true) || !dst.Resize(dw, dh))
        return false;
    dst.PixelFill(0);
    // Where G sticks out of dst it is moved inside, the view position moving
    // along so that the selection keeps its place on the paper.
    sPos P{gx, gy};
    pos = mask->viewPos;
    if (gx < 0) {
        P.x = 0;
        pos.x -= gx;
    } else if (int64_t(gx) + gw > dw) {
        const int32_t o = int32_t(int64_t(gx) + gw - dw);
        P.x = gx - o;
        pos.x -= o;
    }
    if (gy < 0) {
        P.y = 0;
        pos.y -= gy;
    } else if (int64_t(gy) + gh > dh) {
        const int32_t o = int32_t(int64_t(gy) + gh - dh);
        P.y = gy - o;
        pos.y -= o;
    }
    for (int32_t j = 0; j < gh; ++j) std::memcpy(dst.seek(P.x, P.y + j), f.domainRow(j), size_t(gw));
    return true;
}

bool contractMaskImage(TChannel& dst, const CMaskData* mask, int32_t width, int32_t /*kind*/, TPoint& pos) {
    COctagonFilter f;
    sRect E;
    if (!loadMask(mask, width, false, f, E) || !runFilter(f, false)) return false;
    const sSize W = mask->maskTC->imageSize;
    if (!dst.Resize(W.x, W.y)) return false;
    dst.PixelFill(0);
    for (int32_t j = 0; j < f.height(); ++j)
        std::memcpy(dst.seek(E.x0, E.y0 + j), f.domainRow(j), size_t(f.width()));
    pos = mask->viewPos;
    return true;
}

// ======================================================================
// TAnts

namespace {

constexpr uint32_t kAntsBlack = 0xFF000000u;
constexpr uint32_t kAntsWhite = 0xFFFFFFFFu;

void setDcPixel(TMTC& dc, int32_t x, int32_t y, uint32_t colour) {
    if (isInsideSize(x, y, dc.m_dwWidth, dc.m_dwHeight)) dc.pixelAt(x, y)->all = colour;
}

uint32_t dashColour(int32_t p, int32_t phase) {
    return Mod(p + phase, 5) > 2 ? kAntsBlack : kAntsWhite;
}

int32_t truncMul(int32_t v, float mul) {
    return int32_t(Trunc(double(v) * double(mul)));
}

} // namespace

void TAnts::SetPosition(int32_t ofsx, int32_t ofsy, float rot, float mul) {
    m_ofsx = ofsx;
    m_ofsy = ofsy;
    m_rot = rot;
    m_mul = mul;
}

void TAnts::GetRegion(const TChannel& image) {
    m_antbuf.clear();
    m_bufnum = 0;
    const int32_t w = image.isEnable() ? image.m_dwWidth : 0, h = image.isEnable() ? image.m_dwHeight : 0;
    m_limitx = w;
    m_limity = h;
    try {
        for (int32_t y = 0; y < h; ++y) {
            const uint8_t* row = image.seek(0, y);
            bool left = false;
            for (int32_t x = 0; x <= w; ++x) {
                const bool here = x < w && row[x] != 0;
                if (here != left) m_antbuf.push_back({x, y, true});
                left = here;
            }
        }
        for (int32_t y = 0; y <= h; ++y) {
            const uint8_t* up = y > 0 ? image.seek(0, y - 1) : nullptr;
            const uint8_t* down = y < h ? image.seek(0, y) : nullptr;
            for (int32_t x = 0; x < w; ++x) {
                const bool a = up && up[x] != 0, b = down && down[x] != 0;
                if (a != b) m_antbuf.push_back({x, y, false});
            }
        }
    } catch (const std::bad_alloc&) {
        m_antbuf.clear();
        m_antbuf.shrink_to_fit();
    }
    m_bufnum = int32_t(m_antbuf.size());
}

void TAnts::PutRegion(TMTC& dc, int32_t phase) const {
    if (m_bufnum <= 0 || !dc.isEnable()) return;
    const int32_t run = int32_t(Trunc(double(m_mul)));
    if (m_rot == 0.0f) {
        for (const TAntsBuf& e : m_antbuf) {
            if (!e.ifRow) continue;
            const int32_t y0 = truncMul(e.y, m_mul);
            const int32_t x = truncMul(e.x, m_mul) + m_ofsx - (e.x == m_limitx ? 1 : 0);
            for (int32_t k = 0; k <= run; ++k) setDcPixel(dc, x, y0 + m_ofsy + k, dashColour(y0 + k, phase));
        }
        for (const TAntsBuf& e : m_antbuf) {
            if (e.ifRow) continue;
            const int32_t x0 = truncMul(e.x, m_mul);
            const int32_t y = truncMul(e.y, m_mul) + m_ofsy - (e.y == m_limity ? 1 : 0);
            for (int32_t k = 0; k <= run; ++k) setDcPixel(dc, x0 + m_ofsx + k, y, dashColour(x0 + k, phase));
        }
        return;
    }
    const float cx = float(m_limitx) / 2.0f, cy = float(m_limity) / 2.0f;
    const float c = std::cos(m_rot), s = std::sin(m_rot);
    auto place = [&](float x, float y) {
        const float sx = x * m_mul, sy = y * m_mul;
        return sFPos{sx * c - sy * s + cx, sx * s + sy * c + cy};
    };
    for (const TAntsBuf& e : m_antbuf) {
        if (!e.ifRow) continue;
        const sFPos p0 = place(float(e.x) - cx, float(e.y) - cy);
        const sFPos p1 = place(float(e.x) - cx, float(e.y) + 1.0f - cy);
        drawLine(dc, p0, p1, 255, 255, kAntsBlack, &storePixel32, true);
        const bool steep = std::fabs(p1.x - p0.x) <= std::fabs(p1.y - p0.y);
        const sFPos d{steep ? 1.0f : 0.0f, steep ? 0.0f : 1.0f};
        drawLine(dc, sFPos{p0.x + d.x, p0.y + d.y}, sFPos{p1.x + d.x, p1.y + d.y}, 255, 255, kAntsWhite,
                 &storePixel32, true);
    }
}

// ======================================================================
// TSelectMng

TSelectMng::TSelectMng(int32_t width, int32_t height) : m_width(width), m_height(height) {
    for (TSelect& s : m_select) s.ants = std::make_unique<TAnts>();
    prepareSlot(0);
    ClearSelect();
}

void TSelectMng::prepareSlot(int32_t slot) {
    TSelect& s = m_select[size_t(slot)];
    s.image = std::make_unique<TChannel>(m_width, m_height);
    // A new slot reads as empty, never as whatever the memory held. Its
    // pages are given back rather than written: most drawings never select,
    // and a channel the size of the paper would cost a page fault a page.
    if (s.image->isEnable()) zeroPixelMemory(s.image->m_pBuffer, size_t(s.image->getImageDataBytes()));
    s.ants = std::make_unique<TAnts>();
    s.disabled = true;
    if (!s.preview) s.preview = std::make_unique<TTC>();
    ResizeSelectPreview(slot, m_width, m_height);
}

void TSelectMng::Resize(int32_t width, int32_t height) {
    m_width = width;
    m_height = height;
    // Every slot holding an image, stocked ones above the active slot
    // included: a slot left at the old size would later be read as one of
    // the paper's size. The active slot is made afresh below, so nothing of
    // it is copied (a copy of a paper-sized channel touches every page).
    for (size_t i = 0; i < m_select.size(); ++i) {
        TSelect& s = m_select[i];
        if (!s.image || i == size_t(m_activeSelect)) continue;
        auto resized = std::make_unique<TChannel>(width, height);
        if (resized->isEnable()) {
            zeroPixelMemory(resized->m_pBuffer, size_t(resized->getImageDataBytes()));
            if (s.image->isEnable()) s.image->Blt(*resized, 0, 0);
        }
        s.image = std::move(resized);
        if (s.ants) s.ants->GetRegion(*s.image);
    }
    prepareSlot(int32_t(m_activeSelect));
}

void TSelectMng::ResizeSelectPreview(int32_t slot, int32_t w, int32_t h) {
    if (slot < 0 || slot >= SELECT_SLOT_COUNT) return;
    TSelect& s = m_select[size_t(slot)];
    if (!s.preview) s.preview = std::make_unique<TTC>();
    int32_t pw = 1, ph = 1;
    // The factor is kept in single precision, the product is not: 48 / 100
    // in single precision lies just below 0.48, so 50 pixels give 24 rows.
    if (w > 0 && h > 0) {
        if (w <= h) {
            const float f = float(double(SELECT_PREVIEW_SIZE) / double(h));
            pw = int32_t(Trunc(double(w) * double(f))) + 1;
            ph = SELECT_PREVIEW_SIZE;
        } else {
            const float f = float(double(SELECT_PREVIEW_SIZE) / double(w));
            pw = SELECT_PREVIEW_SIZE;
            ph = int32_t(Trunc(double(h) * double(f))) + 1;
        }
    }
    if (s.preview->Resize(pw, ph)) s.preview->PixelFill(0xFFFFFFFFu);
}

TSelect* TSelectMng::slotWithImage(int32_t slot) {
    if (slot < 0 || slot >= SELECT_SLOT_COUNT) return nullptr;
    TSelect& s = m_select[size_t(slot)];
    return s.image ? &s : nullptr;
}

std::unique_ptr<TChannel> TSelectMng::shapeCanvas(const TSelect& s) const {
    auto c = std::make_unique<TChannel>(s.image->m_dwWidth, s.image->m_dwHeight);
    if (c->isEnable()) c->PixelFill(0);
    return c;
}

void TSelectMng::takeShape(TSelect& s, std::unique_ptr<TChannel> image) {
    s.image = std::move(image);
    s.ants->GetRegion(*s.image);
    if (s.preview) s.preview->PixelFill(0xFF000000u);
    s.disabled = false;
}

bool TSelectMng::EventSelectCircle(int32_t slot, float x, float y, float r, TBoolMode /*mode*/) {
    TSelect* s = slotWithImage(slot);
    if (!s) return false;
    auto c = shapeCanvas(*s);
    qs11_DrawCircle(*c, x, y, r, 255, 1.0f, true, false);
    takeShape(*s, std::move(c));
    return true;
}

bool TSelectMng::EventSelectLine(int32_t slot, float x0, float y0, float x1, float y1, float width,
                                 TBoolMode /*mode*/) {
    TSelect* s = slotWithImage(slot);
    if (!s) return false;
    auto c = shapeCanvas(*s);
    DrawNLine(*c, width, x0, y0, x1, y1);
    takeShape(*s, std::move(c));
    return true;
}

bool TSelectMng::EventSelectRect(int32_t slot, int32_t x0, int32_t y0, int32_t x1, int32_t y1,
                                 TBoolMode /*mode*/) {
    TSelect* s = slotWithImage(slot);
    if (!s) return false;
    if (x1 < x0) std::swap(x0, x1);
    if (y1 < y0) std::swap(y0, y1);
    auto c = shapeCanvas(*s);
    // Clamped first, so that recorded corners far outside cannot overflow
    // the box size.
    const int32_t w = c->m_dwWidth, h = c->m_dwHeight;
    x0 = clampInt(x0, 0, w);
    x1 = clampInt(x1, 0, w);
    y0 = clampInt(y0, 0, h);
    y1 = clampInt(y1, 0, h);
    c->fillBox(x0, y0, x1 - x0, y1 - y0, 255);
    takeShape(*s, std::move(c));
    return true;
}

bool TSelectMng::EventSelectPoly(int32_t slot, const sPos* points, int32_t count, TBoolMode /*mode*/) {
    TSelect* s = slotWithImage(slot);
    if (!s) return false;
    auto c = shapeCanvas(*s);
    if (points && count > 0) DrawPolygon(*c, points, count);
    takeShape(*s, std::move(c));
    return true;
}

bool TSelectMng::EventSelectAll(int32_t slot) {
    TSelect* s = slotWithImage(slot);
    if (!s) return false;
    if (s->image->isEnable()) s->image->PixelFill(255);
    s->ants->GetRegion(*s->image);
    if (s->preview) s->preview->PixelFill(0xFFFFFFFFu);
    s->disabled = false;
    return true;
}

bool TSelectMng::EventSelectDisabled(int32_t slot) {
    TSelect* s = slotWithImage(slot);
    if (!s) return false;
    s->disabled = true;
    if (s->image->isEnable()) s->image->PixelFill(0);
    s->ants->GetRegion(*s->image);
    if (s->preview) s->preview->PixelFill(0xFFFFFFFFu);
    return true;
}

bool TSelectMng::EventSelectStock(int32_t slot) {
    TSelect* src = slotWithImage(slot);
    if (!src || uint32_t(slot) > m_maxSelect || m_maxSelect + 1 >= uint32_t(SELECT_SLOT_COUNT)) return false;
    const int32_t n = int32_t(m_maxSelect + 1);
    prepareSlot(n);
    ++m_maxSelect;
    TSelect& dst = m_select[size_t(n)];
    if (src->image->isEnable() && dst.image->isEnable()) src->image->Blt(*dst.image, 0, 0);
    if (src->preview && src->preview->isEnable() &&
        dst.preview->Resize(src->preview->m_dwWidth, src->preview->m_dwHeight))
        dst.preview->copyArea(0, 0, *src->preview);
    dst.disabled = src->disabled;
    dst.ants->GetRegion(*dst.image);
    EventSelectDisabled(slot);
    m_activeSelect = uint32_t(slot);
    return true;
}

bool TSelectMng::EventSelectActive(int32_t slot) {
    if (slot < 0 || uint32_t(slot) > m_maxSelect) return false;
    m_activeSelect = uint32_t(slot);
    return true;
}

TTC* TSelectMng::SelectPreview(int32_t slot) const {
    return slot >= 0 && slot < SELECT_SLOT_COUNT ? m_select[size_t(slot)].preview.get() : nullptr;
}

bool TSelectMng::SelectDisabled(int32_t slot) const {
    return slot >= 0 && slot < SELECT_SLOT_COUNT ? m_select[size_t(slot)].disabled : true;
}

bool TSelectMng::SelectOn(int32_t x, int32_t y) const {
    const TChannel* img = SelectImage();
    return img && img->isEnable() && isInsideSize(x, y, img->m_dwWidth, img->m_dwHeight) &&
           img->getColor(x, y) != 0;
}
