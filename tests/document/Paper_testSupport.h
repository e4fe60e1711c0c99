// Scripted documents for the document tests: a tree of layers and sets is
// built into a TPaper, and the same tree gives a second, naive merged colour
// at any pyramid level (a recursion over the tree, where the document walks
// its flat list).
#pragma once

#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "document/Paper.h"
#include "support/PaperTestAccess.h"
#include "support/RecordingUiServices.h"

// Every test document gets its own number, so their merge events never meet.
inline int32_t nextTestDocumentNumber() {
    static std::atomic<int32_t> n{90000};
    return ++n;
}

inline std::unique_ptr<TPaper> makeTestPaper(int32_t w, int32_t h) {
    auto p = std::make_unique<TPaper>(nullptr, nextTestDocumentNumber());
    p->changePaperSize(p->getActiveFlow(), w, h);
    return p;
}

// A new picture of w x h made as the application makes one: the canvas
// shown, one transparent layer, the document ready.
inline std::unique_ptr<TPaper> makeNewPicture(int32_t w, int32_t h) {
    auto p = std::make_unique<TPaper>(nullptr, nextTestDocumentNumber());
    EXPECT_TRUE(p->LayerCreate("picture", p->getActiveFlow(), w, h));
    return p;
}

// ---- the description ----

struct SNode {
    enum Kind { Raster, Text, Set } kind = Raster;
    TLayerMode mode = LM_STD;
    uint8_t opacity = 255;
    bool visible = true;
    bool clipped = false;
    int32_t groupLevel = 0;
    uint32_t seed = 1;
    // Painted area in image pixels (w 0: the whole image); alpha pattern:
    // 0 mixes transparent, half and opaque pixels, 1 makes all opaque.
    sBox paint{0, 0, 0, 0};
    int alphaKind = 0;
    TPoint viewPos{0, 0};
    sSize size{0, 0}; // image size, 0: the paper
    sBox textBox{0, 0, 0, 0};
    std::vector<SNode> children;

    CLayerData* layer = nullptr; // raster, text, or the set's begin marker once built
};

inline SNode raster(TLayerMode mode, uint8_t opacity, uint32_t seed) {
    SNode n;
    n.mode = mode;
    n.opacity = opacity;
    n.seed = seed;
    return n;
}
inline SNode layerSet(TLayerMode mode, uint8_t opacity, std::vector<SNode> children) {
    SNode n;
    n.kind = SNode::Set;
    n.mode = mode;
    n.opacity = opacity;
    n.children = std::move(children);
    return n;
}
inline SNode& clipped(SNode& n) {
    n.clipped = true;
    return n;
}
inline SNode clippedCopy(SNode n) {
    n.clipped = true;
    return n;
}
inline SNode hiddenCopy(SNode n) {
    n.visible = false;
    return n;
}

// A small generator for test pixels.
inline uint32_t testRand(uint32_t& s) {
    s = s * 1103515245u + 12345u;
    return s >> 8;
}

inline uint8_t testAlpha(uint32_t r, int alphaKind) {
    if (alphaKind == 1) return 255;
    static const uint8_t kAlphas[] = {0, 0, 37, 128, 200, 255, 255, 255};
    return kAlphas[r & 7];
}

// Paints box of img (clipped to it) with seeded colours, then the pyramid.
inline void paintTestPixels(CLayerData& l, const sBox& area, uint32_t seed, int alphaKind) {
    CBlockVMTC& img = *l.imageTC;
    sBox b = area.w > 0 ? area : boxFromSize(img.imageSize);
    if (!clipBoxToSize(b, img.imageSize)) return;
    uint32_t s = seed * 7919u + 17u;
    for (int32_t y = b.y; y < b.y + b.h; ++y)
        for (int32_t x = b.x; x < b.x + b.w; ++x) {
            const uint32_t r = testRand(s);
            sBGRA c;
            c.all = r & 0x00FFFFFFu;
            c.A = testAlpha(testRand(s), alphaKind);
            img.setPixel(x, y, c.all);
        }
    l.updateMipmapCaches();
}

// Text images of a text layer: level 0 painted, the others reduced from it.
inline void paintTestText(CLayerData& l, const sBox& textBox, uint32_t seed) {
    l.FTextBox = textBox;
    l.makeTextImages();
    int32_t w = textBox.w, h = textBox.h;
    for (int32_t k = 0; k < LAYER_MIPMAP_COUNT; ++k) {
        ASSERT_TRUE(l.getTextImage(k)->Resize(w, h));
        l.getTextImage(k)->PixelFill(0);
        w = (w + 1) / 2;
        h = (h + 1) / 2;
    }
    TMTC& t = *l.getTextImage(0);
    uint32_t s = seed;
    for (int32_t y = 0; y < t.m_dwHeight; ++y)
        for (int32_t x = 0; x < t.m_dwWidth; ++x) {
            sBGRA c;
            c.all = testRand(s) & 0x00FFFFFFu;
            c.A = testAlpha(testRand(s), 0);
            t.pixelAt(x, y)->all = c.all;
        }
    l.updateTextImageMipmap();
}

// Builds n at list position at; returns the position after it.
inline int32_t buildNode(TPaper& P, SNode& n, int32_t at) {
    CLayerMngr& lm = P.layers();
    if (n.kind == SNode::Set) {
        const int32_t end = lm.InsertLayerSet(at, n.mode, "set", n.visible);
        EXPECT_EQ(end, at + 1);
        int32_t pos = at + 1;
        for (SNode& c : n.children) pos = buildNode(P, c, pos);
        CLayerData* e = lm.getLayer(pos);
        EXPECT_EQ(e->FLayerType, ltSetEnd);
        e->setOpacity(n.opacity);
        e->setVisible(n.visible);
        e->ChangeUnderLyrClip(n.clipped);
        e->setGroupLevel(n.groupLevel);
        lm.getLayer(at)->setGroupLevel(n.groupLevel);
        n.layer = lm.getLayer(at);
        return pos + 1;
    }
    const sSize size = n.size.x > 0 ? n.size : P.paperSize();
    const int32_t idx = n.kind == SNode::Text
                            ? P.CreateLayer(at, size.x, size.y, n.mode, ltText, n.opacity, n.visible)
                            : P.CreateLayer(at, size.x, size.y, n.mode, n.opacity, n.visible);
    EXPECT_EQ(idx, at);
    CLayerData& l = *lm.getLayer(idx);
    l.viewPos = n.viewPos;
    l.ChangeUnderLyrClip(n.clipped);
    l.setGroupLevel(n.groupLevel);
    if (n.kind == SNode::Text)
        paintTestText(l, n.textBox, n.seed);
    else
        paintTestPixels(l, n.paint, n.seed, n.alphaKind);
    n.layer = &l;
    return at + 1;
}

inline void buildDocument(TPaper& P, std::vector<SNode>& nodes) {
    int32_t pos = P.getLayerCount();
    for (SNode& n : nodes) pos = buildNode(P, n, pos);
}

// ---- the naive merged colour ----

class CNaiveMerge {
public:
    CNaiveMerge(const TPaper& paper, int32_t level) : P(paper), L(level) {}

    uint32_t colourAt(const std::vector<SNode>& top, int32_t x, int32_t y) const {
        sBGRA res;
        res.all = P.isCanvasColorVisible() ? (P.canvasColor() | 0xFF000000u) : MERGED_IMAGE_CLEAR;
        compose(top, res, P.isCanvasColorVisible(), x, y);
        return res.all;
    }

private:
    static bool passThrough(const SNode& n) { return n.kind == SNode::Set && n.mode == LM_PASSTHROUGH; }

    // The pixel a layer gives at level L: false where it gives nothing (an
    // untouched tile with an invisible background, outside its image).
    bool pixel(const SNode& n, int32_t x, int32_t y, sBGRA& c, bool exact) const {
        const CLayerData& l = *n.layer;
        const int32_t ix = x + l.GetMipmapOriginX(L), iy = y + l.GetMipmapOriginY(L);
        if (n.kind == SNode::Text) {
            const TMTC* t = l.getTextImage(L);
            if (!isInsideSize(ix, iy, t->m_dwWidth, t->m_dwHeight)) return false;
            c.all = t->getColor(ix, iy);
            return true;
        }
        const CBlockVMTC* img = l.getMipmapImage(L);
        if (!isInsideSize(ix, iy, img->imageSize.x, img->imageSize.y)) return false;
        c.all = img->getColor(ix, iy);
        const SBlockPack* pack = img->blockOfPixel(ix, iy);
        return exact || pack->commit || pack->bgCol.A > 0;
    }

    sBGRA colourOf(const SNode& n, const sBGRA& below, int32_t x, int32_t y, bool& has) const {
        sBGRA c{};
        has = true;
        if (n.kind == SNode::Set) {
            c.all = passThrough(n) ? below.all : MERGED_IMAGE_CLEAR;
            compose(n.children, c, false, x, y);
        } else {
            has = pixel(n, x, y, c, false);
        }
        return c;
    }

    static void put(sBGRA& d, sBGRA c, const SNode& n, bool opaque) {
        const SLayerParam* row = getLayerParam(n.mode);
        if (opaque)
            row->fnBlt(&d, c.all, mul255(c.A, n.opacity));
        else
            row->fnMix(&d, c.all, passThrough(n) ? n.opacity : mul255(c.A, n.opacity));
    }

    void compose(const std::vector<SNode>& nodes, sBGRA& dst, bool opaque, int32_t x, int32_t y) const {
        for (size_t k = 0; k < nodes.size();) {
            const SNode& n = nodes[k];
            // Clipped followers belong to a base that is not itself clipped
            // and not a pass-through set.
            size_t next = k + 1;
            if (!n.clipped && !passThrough(n))
                while (next < nodes.size() && nodes[next].clipped && !passThrough(nodes[next])) ++next;
            if (!n.visible || n.opacity == 0) {
                k = next;
                continue;
            }
            if (passThrough(n) && n.opacity == 255) {
                compose(n.children, dst, opaque, x, y);
                k = next;
                continue;
            }
            bool has;
            sBGRA c = colourOf(n, dst, x, y, has);
            if (next > k + 1) {
                if (n.kind != SNode::Set && !pixel(n, x, y, c, true)) c.all = MERGED_IMAGE_CLEAR;
                has = true;
                for (size_t m = k + 1; m < next; ++m) {
                    const SNode& mem = nodes[m];
                    if (!mem.visible || mem.opacity == 0) continue;
                    bool mh;
                    const sBGRA mc = colourOf(mem, c, x, y, mh);
                    if (mh) put(c, mc, mem, true);
                }
            }
            if (has) put(dst, c, n, opaque);
            k = next;
        }
    }

    const TPaper& P;
    const int32_t L;
};

// The first pixel where the merged image of a level differs from the naive
// colour, as text; empty when none does.
inline std::string firstNaiveMismatch(const TPaper& P, const std::vector<SNode>& nodes, int32_t level) {
    const TTC& img = *P.getMergedImageLevel(level);
    CNaiveMerge naive(P, level);
    for (int32_t y = 0; y < img.m_dwHeight; ++y)
        for (int32_t x = 0; x < img.m_dwWidth; ++x) {
            const uint32_t want = naive.colourAt(nodes, x, y);
            const uint32_t got = img.getColor(x, y);
            if (want != got) {
                char buf[128];
                std::snprintf(buf, sizeof buf, "level %d (%d, %d): merged %08X, naive %08X", level, x, y, got,
                              want);
                return buf;
            }
        }
    return {};
}
