// Building layer lists for the layer-list tests from a short description.
//
// Tokens, separated by spaces, from the bottom of the list up:
//   R  raster layer      T  text layer
//   [  set begin marker  ]  set end marker (paired with the latest open [)
// Letters after a token set attributes (on a set: on both markers, so put
// them on the ]): c clipped, h hidden, p pass-through, x collapsed.
// A digit string after '#' gives the group level, e.g. "R#2".
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "document/LayerMngr.h"

inline constexpr int32_t kTestPaper = 40;

// Keeps the previews of test layers small; restores the bound afterwards.
class ScopedPreviewMax {
public:
    explicit ScopedPreviewMax(int32_t v) : m_prev(getLayerPreviewMax()) { setLayerPreviewMax(v); }
    ~ScopedPreviewMax() { setLayerPreviewMax(m_prev); }
    ScopedPreviewMax(const ScopedPreviewMax&) = delete;
    ScopedPreviewMax& operator=(const ScopedPreviewMax&) = delete;

private:
    int32_t m_prev;
};

inline std::unique_ptr<CLayerData> makeTestLayer(eLayerType t, TLayerMode mode = LM_STD,
                                                 int32_t w = kTestPaper, int32_t h = kTestPaper) {
    auto l = std::make_unique<CLayerData>(0, false);
    EXPECT_TRUE(l->createLayer(w, h, mode, t));
    l->viewSize = {kTestPaper, kTestPaper};
    return l;
}

inline void applyAttrs(CLayerData& l, const std::string& attrs) {
    for (size_t k = 0; k < attrs.size(); ++k) {
        const char a = attrs[k];
        if (a == 'c')
            l.ChangeUnderLyrClip(true);
        else if (a == 'h')
            l.setVisible(false);
        else if (a == 'p')
            l.setMode(LM_PASSTHROUGH);
        else if (a == 'x') {
            l.FIsExpand = false;
            if (l.FLayerSetPair) l.FLayerSetPair->FIsExpand = false;
        } else if (a == '#') {
            l.setGroupLevel(std::stoi(attrs.substr(k + 1)));
            return;
        }
    }
}

// Appends the described layers to m; titles are "L<position>".
inline void buildLayers(CLayerMngr& m, const std::string& desc) {
    std::istringstream in(desc);
    std::string tok;
    std::vector<CLayerData*> open;
    while (in >> tok) {
        const char k = tok[0];
        std::unique_ptr<CLayerData> l;
        if (k == 'R')
            l = makeTestLayer(ltRaster);
        else if (k == 'T')
            l = makeTestLayer(ltText);
        else if (k == '[')
            l = makeTestLayer(ltSetBegin);
        else if (k == ']')
            l = makeTestLayer(ltSetEnd);
        ASSERT_TRUE(l) << "bad token " << tok;
        CLayerData* p = l.get();
        if (k == '[') {
            open.push_back(p);
        } else if (k == ']') {
            ASSERT_FALSE(open.empty());
            p->FLayerSetPair = open.back();
            open.back()->FLayerSetPair = p;
            open.pop_back();
        }
        if (k == '[') {
            p->title = kLayerSetBeginCaption;
        } else {
            p->title = std::to_string(m.Count());
            p->title.insert(p->title.begin(), 'L');
        }
        ASSERT_GE(m.insertLayer(m.Count(), std::move(l)), 0);
        applyAttrs(*p, tok.substr(1));
    }
    ASSERT_TRUE(open.empty()) << "unclosed set in " << desc;
    m.setCurIndex(0);
}

inline std::vector<std::string> titlesOf(const CLayerMngr& m) {
    std::vector<std::string> t;
    for (int32_t i = 0; i < m.Count(); ++i) t.push_back(m.getLayer(i)->title);
    return t;
}

inline std::vector<bool> visibilityOf(const CLayerMngr& m) {
    std::vector<bool> v;
    for (int32_t i = 0; i < m.Count(); ++i) v.push_back(m.getLayer(i)->FVisible);
    return v;
}

// Every record's index is its position and every marker's partner is in
// the list on the right side.
inline void expectConsistent(const CLayerMngr& m) {
    for (int32_t i = 0; i < m.Count(); ++i) {
        const CLayerData* l = m.getLayer(i);
        EXPECT_EQ(l->index, i);
        if (l->FLayerType == ltSetBegin) {
            EXPECT_GT(m.getPairIndex(i), i);
        }
        if (l->FLayerType == ltSetEnd) {
            EXPECT_LT(m.getPairIndex(i), i);
        }
    }
}
