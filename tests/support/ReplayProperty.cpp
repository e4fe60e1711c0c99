/*
 * Tests that a random drawing session, recorded and played back, gives the same document.
 * CReplayChoices turns a seed or a byte string into decisions, operations() lists the weighted
 * commands, and SGen draws their arguments. CRun records the session and keeps a text description
 * of the document for each recorded event, taking entries off on undo and putting them back on
 * redo. It then plays the stream into fresh documents, from memory, from a file and in batch mode,
 * and compares descriptions after each event. Comparison is by text, so a failure names the first
 * field that differs.
 */
#include "ReplayProperty.h"

#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <memory>
#include <sstream>

#include "../events/playSession.h"
#include "PlayDriver.h"
#include "TextLayerSupport.h"
#include "document/FlowImage.h"
#include "document/Layer.h"
#include "document/LayerMngr.h"
#include "document/Paper.h"
#include "document/clipFormats.h"
#include "document/layerEvents.h"
#include "document/mask2.h"
#include "document/paperEventUtil.h"
#include "document/paperTransform.h"
#include "document/undoUty.h"
#include "events/evntFile.h"
#include "events/evntMngr.h"
#include "events/statusRec.h"
#include "filterdlg/fltAdjustParams.h"
#include "filterdlg/fltDlgParams.h"
#include "filters/FilterReplay4.h"
#include "filters/FilterUtil4.h"
#include "filters/fltColorFilters.h"
#include "filters/fltGeometry.h"
#include "filters/fltLighting.h"
#include "filters/fltObj.h"
#include "filters/fltTextures.h"
#include "image/TrueCnvs.h"
#include "image/channel.h"
#include "image/dibSection.h"
#include "image/pixelThreads.h"
#include "paint/gradMngr.h"
#include "paint/gradSetFile.h"
#include "paint/patMngr.h"
#include "paint/tone.h"
#include "platform/BatchRender.h"
#include "platform/Stream.h"
#include "platform/UiServices.h"
#include "rulers/rulerMngr.h"
#include "rulers/rulerRecord.h"
#include "text/fontDraw.h"
#include "text/fontUty2.h"
#include "transform/selectTransform.h"

// ---------------------------------------------------------------------------
// Choices

CReplayChoices::CReplayChoices(uint64_t seed) : m_state(seed) {}

// Choices are read from the caller's bytes, which are not copied and must stay valid while this
// object is in use.
CReplayChoices::CReplayChoices(const uint8_t* data, size_t size)
    : m_data(data), m_size(size), m_bytes(true) {}

// In seeded mode this is a SplitMix64 step: the state advances by a constant, is mixed, and 32
// bits from its middle are returned, whatever the byte count asked for. In byte mode the bytes are
// read high first, so 0x01 0x02 gives 258.
uint32_t CReplayChoices::next(uint32_t bytes) {
    if (!m_bytes) {
        uint64_t z = (m_state += 0x9E3779B97F4A7C15ull);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        return uint32_t((z ^ (z >> 31)) >> 16);
    }
    uint32_t v = 0;
    for (uint32_t i = 0; i < bytes; ++i) {
        if (m_pos >= m_size) {
            // Running out gives 0 even when some of the bytes asked for were there. The flag stays
            // set, and CRun::record ends the session when it sees it; an operation already under
            // way finishes on zeros.
            m_exhausted = true;
            return 0;
        }
        v = v << 8 | m_data[m_pos++];
    }
    return v;
}

// A choice among one or none takes nothing from the source, so giving a command a second option
// shifts the choices that follow it. Up to 256 options cost one byte, more cost two: n = 300 with
// the bytes 0x01 0x90 is 400 % 300 = 100.
uint32_t CReplayChoices::below(uint32_t n) {
    if (n <= 1) return 0;
    return next(n <= 256 ? 1 : 2) % n;
}

// Both ends are included: range(-6, 6) is below(13) less 6. When hi does not exceed lo the answer
// is lo and no choice is used up, which callers rely on when a span has shrunk to nothing.
int32_t CReplayChoices::range(int32_t lo, int32_t hi) {
    if (hi <= lo) return lo;
    return lo + int32_t(below(uint32_t(hi - lo + 1)));
}

std::string SReplayPropertyResult::describe() const {
    std::ostringstream s;
    s << failure << "\noperations:";
    for (size_t i = 0; i < log.size(); ++i) s << "\n  " << i << ": " << log[i];
    return s.str();
}

namespace {

// ---------------------------------------------------------------------------
// The document as lines of text, one per layer and mask, so that two
// documents compare line by line and a difference reads as what it is.

uint64_t fnv(uint64_t h, uint64_t v) {
    // FNV-1a over the eight bytes of v, lowest first. A 32-bit pixel or a single byte is widened
    // and so adds zero bytes as well; that is harmless, since hashes made this way are compared
    // only with each other.
    for (int i = 0; i < 8; ++i) {
        h ^= (v >> (8 * i)) & 0xFF;
        h *= 1099511628211ull;
    }
    return h;
}

// The size is not mixed in: 2x6 and 3x4 pixels in the same sequence hash alike. describeDocument
// therefore prints the size beside the hash.
template <class Img> uint64_t pixelHash(const Img& img) {
    uint64_t h = 1469598103934665603ull;
    for (int32_t y = 0; y < img.imageSize.y; ++y)
        for (int32_t x = 0; x < img.imageSize.x; ++x) h = fnv(h, img.getColor(x, y));
    return h;
}

// The same hash for an image that is read through pixelAt and m_dwWidth instead of getColor and
// imageSize.
uint64_t textHash(const TMTC& img) {
    uint64_t h = 1469598103934665603ull;
    for (int32_t y = 0; y < img.m_dwHeight; ++y)
        for (int32_t x = 0; x < img.m_dwWidth; ++x) h = fnv(h, img.pixelAt(x, y)->all);
    return h;
}

// The checks after each event and after undo and redo rest on this text. A property missing here
// is not compared by them, and one added here must from then on survive both a replay and an undo.
// The lines run paper, layers, masks, rulers, because firstDifference matches them by position.
std::vector<std::string> describeDocument(TPaper& P) {
    std::vector<std::string> out;
    std::ostringstream s;
    const sSize ps = P.paperSize();
    // Whether the selection's outline shows is the window's business (an
    // undo leaves it as it was); whether fills keep to the selection is not.
    s << "paper " << ps.x << "x" << ps.y << " colour " << std::hex << P.canvasColor() << std::dec
      << " selection enabled " << P.isMaskEnabled();
    out.push_back(s.str());
    CLayerMngr& lm = P.layers();
    for (int32_t i = 0; i < lm.Count(); ++i) {
        const CLayerData& l = *lm.getLayer(i);
        // str("") empties the text but leaves the number format as it was, so whatever switches to
        // hex below has to switch back to dec, or later numbers would print in hex.
        s.str("");
        s << "layer " << i << " '" << l.title << "' type " << int(l.FLayerType) << " mode " << int(l.Mode())
          << " opacity " << int(l.Opacity()) << " visible " << l.Visible() << " lock " << l.MaskProtected()
          << " clip " << l.FClipped << " dither " << l.ditherEnable << "/" << int(l.dither) << " group "
          << int(l.groupLevel) << " link " << l.linkIndex << " at " << l.viewPos.x << "," << l.viewPos.y
          << " view " << l.viewSize.x << "x" << l.viewSize.y << " sheet " << int(l.FSheetColor.SheetColor)
          << "/" << l.FSheetColor.CustomSheetColor << " index " << l.index;
        // Every layer's seed: a merge folds them all into the seed of the
        // layer it makes, and a layer dithered later dissolves with its own.
        s << " seed " << l.dizRand.seed;
        // A set's markers keep the merge's composite of the set in their
        // tiles: what they hold depends on when the view was last merged,
        // not on the drawing, so only their size is compared.
        const bool marker = l.FLayerType == ltSetBegin || l.FLayerType == ltSetEnd;
        // The markers of a set have their size printed too; it is the hash alone that they go
        // without.
        if (l.imageTC) s << " image " << l.imageTC->imageSize.x << "x" << l.imageTC->imageSize.y;
        if (l.imageTC && !marker) s << " pixels " << std::hex << pixelHash(*l.imageTC) << std::dec;
        // What a text layer shows: its text's place and the text drawn.
        if (l.isTextLayer()) {
            s << " text at " << l.FTextDstPos.x << "," << l.FTextDstPos.y << " box " << l.FTextBox.x << ","
              << l.FTextBox.y << " " << l.FTextBox.w << "x" << l.FTextBox.h;
            if (const TMTC* t = l.getTextImage(0); t && t->isEnable())
                s << " drawn " << t->m_dwWidth << "x" << t->m_dwHeight << " " << std::hex << textHash(*t)
                  << std::dec;
        }
        out.push_back(s.str());
    }
    if (CMaskMngr* mm = P.masks()) {
        s.str("");
        // The current mask's index is part of the state, so an undo that restores the masks but
        // not which one is current shows up here.
        s << "masks " << mm->getMaskCount() << " current " << mm->curIndex;
        out.push_back(s.str());
        for (int32_t i = 0; i < mm->getMaskCount(); ++i) {
            const CMaskData& m = *mm->getMask(i);
            s.str("");
            s << "mask " << i << " '" << m.title << "' at " << m.viewPos.x << "," << m.viewPos.y << " index "
              << m.index;
            if (m.maskTC)
                s << " image " << m.maskTC->imageSize.x << "x" << m.maskTC->imageSize.y << " pixels "
                  << std::hex << pixelHash(*m.maskTC) << std::dec;
            out.push_back(s.str());
        }
    }
    if (TRulerMngr* rm = P.rulers()) {
        out.push_back("rulers " + std::to_string(rm->Count()) + " active " +
                      std::to_string(P.getActiveRulerIndex()));
        for (int32_t i = 0; i < rm->Count(); ++i) {
            const TRulerData& r = *rm->getRulerData(i);
            s.str("");
            s << "ruler " << i << " '" << r.title() << "' type " << int(r.rulerType()) << " visible "
              << r.visible() << " density " << int(r.dens());
            // Its geometry as the document stores it: Singles, compared
            // byte for byte.
            std::vector<uint8_t> record;
            uint16_t version = 0;
            // A ruler that gives no record still gets a line saying so. If it can be stored in one
            // document and not in the other, the two lines differ.
            if (rulerToRecord(r, record, version) == RULER_OK) {
                uint64_t h = 1469598103934665603ull;
                for (uint8_t b : record) h = fnv(h, b);
                s << " record " << version << " " << std::hex << h << std::dec;
            } else {
                s << " no record";
            }
            out.push_back(s.str());
        }
    }
    return out;
}

// The first line where two descriptions differ, empty when they agree.
// The flow image stands in for its layer while a fill or stroke is made and
// is written back over the layer afterwards: between operations, when it
// says it holds a layer, it must hold that layer's pixels, or the next write
// back puts old pixels into the layer that the recording never had.
std::string staleFlow(TPaper& P) {
    const TFlowImage* f = P.getActiveFlow();
    // Empty means nothing to report: no flow image, one that holds something other than a layer,
    // or one naming a layer that is missing or has no pixels.
    if (!f || f->m_imageType != fitActiveLayer || !f->m_image) return {};
    const CLayerData* l = P.getLayerData(f->m_layerIdx);
    if (!l || !l->imageTC) return {};
    // Only the shared area is compared with the layer. A flow image 100 wide over a layer 60 wide
    // is checked against it for x 0 to 59; from x 60, and in the rows below the layer, it must
    // hold FLOW_BEYOND_LAYER.
    const int32_t w = std::min(l->imageTC->imageSize.x, f->m_image->m_dwWidth);
    const int32_t h = std::min(l->imageTC->imageSize.y, f->m_image->m_dwHeight);
    const auto at = [&](int32_t x, int32_t y) {
        return " layer " + std::to_string(f->m_layerIdx) + " at " + std::to_string(x) + "," +
               std::to_string(y);
    };
    for (int32_t y = 0; y < h; ++y)
        for (int32_t x = 0; x < w; ++x)
            if (f->m_image->pixelAt(x, y)->all != l->imageTC->getColor(x, y))
                return "the flow image differs from its" + at(x, y);
    // Beyond the layer it holds nothing that a brush near the edge could
    // pick up in one run and not in the other.
    for (int32_t y = 0; y < f->m_image->m_dwHeight; ++y)
        for (int32_t x = y < h ? w : 0; x < f->m_image->m_dwWidth; ++x)
            if (f->m_image->pixelAt(x, y)->all != FLOW_BEYOND_LAYER)
                return "the flow image holds pixels beyond its" + at(x, y);
    return {};
}

// Where two merged pictures first differ, empty when they hold the same
// bytes.
std::string firstPixelApart(const TTC& want, const TTC& got) {
    // Pictures of different size are reported by the size of the second, before any pixel is read.
    // The text is written to end the caller's sentence, "the picture differs from the window's
    // ...".
    if (want.m_dwWidth != got.m_dwWidth || want.m_dwHeight != got.m_dwHeight)
        return "in size: " + std::to_string(got.m_dwWidth) + "x" + std::to_string(got.m_dwHeight);
    for (int32_t y = 0; y < want.m_dwHeight; ++y)
        for (int32_t x = 0; x < want.m_dwWidth; ++x)
            if (want.getColor(x, y) != got.getColor(x, y)) {
                std::ostringstream s;
                // Both pixels print in hex, the one found first and the one wanted after it.
                s << "at " << x << "," << y << ": " << std::hex << got.getColor(x, y) << " for "
                  << want.getColor(x, y);
                return s.str();
            }
    return {};
}

std::string firstDifference(const std::vector<std::string>& want, const std::vector<std::string>& got) {
    // Runs to the longer of the two lists, a missing line reading "(nothing)", so an extra layer
    // or mask counts as a difference. Lines pair up by position: a layer inserted in the middle is
    // reported at the first line it pushes down.
    for (size_t i = 0; i < std::max(want.size(), got.size()); ++i) {
        const std::string w = i < want.size() ? want[i] : "(nothing)";
        const std::string g = i < got.size() ? got[i] : "(nothing)";
        if (w != g) return "recorded: " + w + "\n  replayed: " + g;
    }
    return {};
}

// ---------------------------------------------------------------------------
// The host: PlaySession's, with the palette's screentones.

class PropertyHost : public PlayHost {
public:
    // Borrowed from CRun, which sets both pointers before it installs the host; they are null
    // until then.
    CToneMngr* tones = nullptr;
    CGradMngr* grads = nullptr;
    CToneMngr* mainToneMngr() override { return tones; }
    CGradMngr* gradMngr() override { return grads; }
};

// Keeps a session silent. Many operations are drawn with arguments that the document turns down,
// and the warnings that may come with that are dropped, as is the pumping of messages.
class QuietServices : public HeadlessUiServices {
public:
    void showWarningBox(const std::string&, uintptr_t) override {}
    void processMessages() override {}
};

// Makes an image that is opaque except on every third diagonal, where alpha is 0x80, so a paste
// has both solid and half-transparent pixels. At x 4, y 1 and salt 1 the sum 6 divides by 3, and
// the pixel is 0x80250504: red 4 * 9 + 1 = 37, green 5, blue 4.
std::unique_ptr<TMTC> patternImage(int32_t w, int32_t h, uint32_t salt) {
    auto tc = std::make_unique<TMTC>(w, h);
    for (int32_t y = 0; y < h; ++y)
        for (int32_t x = 0; x < w; ++x) {
            const uint32_t a = (x + y + salt) % 3 == 0 ? 0x80u : 0xFFu;
            const uint32_t px = a << 24 | uint32_t(x * 9 + salt) % 256 << 16 | uint32_t(y * 5) % 256 << 8 |
                                uint32_t(x ^ y ^ salt) % 256;
            std::memcpy(tc->seek(x, y), &px, 4);
        }
    return tc;
}

// The values run from 1 to 250 and are never 0, so no pixel of a pasted mask or tone is wholly
// empty. At x 3, y 2 the value is 1 + 47 = 48.
std::unique_ptr<TChannel> rampChannel(int32_t w, int32_t h) {
    auto ch = std::make_unique<TChannel>(w, h);
    for (int32_t y = 0; y < h; ++y)
        for (int32_t x = 0; x < w; ++x) *ch->seek(x, y) = uint8_t(1 + (x * 7 + y * 13) % 250);
    return ch;
}

// ---------------------------------------------------------------------------
// The generator

// Every draw of a session is a statement of its own, or one of the
// declarators of a declaration, or an element of a braced list: C++ leaves
// the order of a call's arguments and of an operator's operands open, and two
// compilers would draw different sessions from one seed. Where a call once
// drew several arguments, they are drawn last first, the order the everyday
// seeds were chosen with.
struct SGen {
    // CRun::operate builds a new SGen for each operation. The references lead to the run's own
    // choices, session, palettes and document, so a current tone or gradient set by one operation
    // stays set for the next.
    CReplayChoices& c;
    PlaySession& s;
    CToneMngr& tones;
    CGradMngr& grads;
    TPaper& A;
    std::string note; // the arguments of the operation being tried

    TFlowImage* flow() { return A.getActiveFlow(); }
    int32_t count() { return A.getLayerCount(); }
    sSize paper() { return A.paperSize(); }
    // Operations test the result for null before using it, since anyLayer and the searches below
    // can hand out an index outside the list.
    CLayerData* layer(int32_t i) { return A.getLayerData(i); }
    bool isRaster(int32_t i) {
        const CLayerData* l = layer(i);
        return l && l->FLayerType == ltRaster && l->imageTC;
    }
    // Any index, now and then one just outside the list.
    int32_t anyLayer() {
        const int32_t n = count();
        // Four times in a hundred the index is -1 or one past the last layer, half of the time
        // each, so that commands are also asked to refuse one. An empty list gives index 0.
        const int32_t i = c.chance(4) ? (c.chance(50) ? -1 : n) : int32_t(c.below(uint32_t(std::max(n, 1))));
        arg(i);
        return i;
    }
    // A raster layer; any index when there is none.
    int32_t rasterLayer() {
        std::vector<int32_t> r;
        for (int32_t i = 0; i < count(); ++i)
            if (isRaster(i)) r.push_back(i);
        // anyLayer notes the index itself, so it goes into the log once whichever way it was
        // found.
        if (r.empty()) return anyLayer();
        const int32_t i = r[c.below(uint32_t(r.size()))];
        arg(i);
        return i;
    }
    // A raster layer made the active one, as the window fills and selects
    // on the active layer: the active layer's index.
    int32_t activeRaster() {
        // Returns the layer that is active now, not the one drawn. They differ when the index
        // drawn was outside the list, because activate then does nothing and the old active layer
        // stays.
        activate(rasterLayer());
        return A.ActiveLayer();
    }
    // The end marker of a set, -1 without one.
    int32_t setEnd() {
        std::vector<int32_t> r;
        for (int32_t i = 0; i < count(); ++i)
            if (layer(i)->FLayerType == ltSetEnd) r.push_back(i);
        // The -1 is passed on to the set commands as it is; they are expected to refuse it and
        // record nothing.
        const int32_t i = r.empty() ? -1 : r[c.below(uint32_t(r.size()))];
        arg(i);
        return i;
    }
    std::vector<int32_t> rasterList() {
        std::vector<int32_t> r;
        for (int32_t i = 0; i < count(); ++i)
            if (isRaster(i) && c.chance(50)) r.push_back(i);
        // The list is never empty and callers use its front() unchecked. When no raster layer was
        // picked, one more is drawn; without any in the document that may be an index outside the
        // list. The fallback index is noted twice in the log.
        if (r.empty()) r.push_back(rasterLayer());
        for (int32_t i : r) arg(i);
        return r;
    }
    int32_t mask() {
        const CMaskMngr* mm = A.masks();
        const int32_t n = mm ? mm->getMaskCount() : 0;
        // Without masks the test on n ends the expression early and no choice is used up.
        // Otherwise -1 comes up about one time in three.
        const int32_t i = n == 0 || c.chance(30) ? -1 : int32_t(c.below(uint32_t(n)));
        arg(i);
        return i;
    }
    sFPos point() {
        const sSize p = paper();
        // Adds 0, 0.25, 0.5 or 0.75 to a whole coordinate that may lie up to 6 pixels outside the
        // paper. With the constant set, the fractions are not even drawn, so the same seed gives a
        // different session.
        const float fx = kFoundFault_fractionalFigurePoints ? 0.0f : float(c.below(4)) * 0.25f;
        const float fy = kFoundFault_fractionalFigurePoints ? 0.0f : float(c.below(4)) * 0.25f;
        const sFPos q{float(c.range(-6, p.x + 6)) + fx, float(c.range(-6, p.y + 6)) + fy};
        note += " (" + std::to_string(q.x) + "," + std::to_string(q.y) + ")";
        return q;
    }
    sPos pixel() {
        const sSize p = paper();
        // Unlike point, this stays on the paper: 0 to width - 1 and 0 to height - 1.
        const sPos q{c.range(0, p.x - 1), c.range(0, p.y - 1)};
        arg(q.x);
        arg(q.y);
        return q;
    }
    int32_t num(int32_t lo, int32_t hi) {
        // Draws and notes in one step. Values drawn straight from c leave no trace in a failure's
        // log unless the operation passes them to arg.
        const int32_t v = c.range(lo, hi);
        arg(v);
        return v;
    }
    // Where a bucket fill or the wand looks: the layer (0) or the merged picture (1).
    int32_t sampleSource() { return num(0, 1); }
    eMaskAddType addMode() { return eMaskAddType(num(0, 2)); }
    TLayerMode mode() { return TLayerMode(num(0, LM_MAX_NUM - 1)); }
    void arg(int64_t v) { note += " " + std::to_string(v); }
    void activate(int32_t i) {
        // Activation happens inside an operation, and operate allows that operation one event in
        // total, so it must not record one of its own.
        if (layer(i)) A.EventLayerActive(flow(), i);
    }
    // The pen's colour, the tone switch and the tone, chosen anew.
    void pen() {
        // The three draws are declarators of one declaration, which fixes their order. They are
        // packed red highest: 1, 2, 3 make 0x010203, and the mask keeps the top byte at 0.
        const uint32_t r = c.below(256), gr = c.below(256), b = c.below(256);
        s.stroke.SetDrawColor(0x00FFFFFFu & (r << 16 | gr << 8 | b));
        const bool tone = c.chance(20);
        // The switch is set on each call, off as well as on, so a tone chosen for an earlier
        // operation does not leak into this one.
        s.stroke.m_bUseTone = tone;
        if (tone) {
            const int32_t t = c.range(0, tones.count() - 1);
            tones.setCurPat(t);
            note += " tone " + std::to_string(t);
        }
    }
};

using OpFn = std::function<bool(SGen&)>;
// The name goes into the log and into replayPropertyOperations. The weight is the operation's
// share of the draws, 0 taking it out of the session. run returns whether the command was carried
// out, which operate checks against the number of recorded events.
struct SOp {
    const char* name;
    uint32_t weight;
    OpFn run;
};

bool stroke(SGen& g) {
    static const ePaintLevel levels[3] = {PAINT_LEVEL_Qs2, PAINT_LEVEL_Qs4, PAINT_LEVEL_Qs5};
    SPlayStroke st{levels[g.c.below(3)], g.c.range(1, 14), g.c.chance(15), false};
    // This choice is drawn at one level only, so the draws that follow depend on the level picked.
    // That is still repeatable, since the level comes from the same source.
    if (st.level == PAINT_LEVEL_Qs2) st.firstEngineBegin = g.c.chance(30);
    g.arg(int(st.level));
    g.activate(g.rasterLayer());
    g.pen();
    TStroke& k = g.s.stroke;
    const TDrawMode dm = TDrawMode(g.num(0, DM_MAX_NUM - 1));
    k.SetDrawMode(dm);
    SPenParam pp{};
    const float width = float(g.num(1, 24)) * 0.5f;
    initPenParam(pp, width);
    k.m_penWidth = width;
    // Both engines get the same width and modes, so the settings do not depend on the level the
    // stroke is drawn at. They have to be in place before drawStroke.
    g.s.render4.changePenParam(pp);
    g.s.render5.changePenParam(pp);
    const uint8_t rm = uint8_t(g.num(0, PRMODE_MAX_NUM - 1));
    const uint8_t sm = uint8_t(g.num(0, 1));
    g.s.render4.changeMode(rm, sm, 1, 0);
    g.s.render5.changeMode(rm, sm, 1, 0);
    g.s.render5.updatePenColor();
    std::vector<SEvStrokePoint> pts;
    sFPos at = g.point();
    for (int32_t i = 0; i < st.points; ++i) {
        // Pressure is 0.1 to 1.0 in steps of 0.1. At the Qs5 level the last point has pressure 0
        // instead, and then no choice is drawn for it.
        const float p =
            st.level == PAINT_LEVEL_Qs5 && i + 1 == st.points ? 0.0f : 0.1f + 0.1f * float(g.c.below(10));
        pts.push_back({at.x, at.y, p});
        // The pen walks on by -6 to 6 pixels plus an optional half, separately in x and y. Whole
        // part and half are drawn in that order, x before y, each in a declarator of its own.
        const float dx = float(g.c.range(-6, 6)), hx = float(g.c.below(2));
        at.x += dx + 0.5f * hx;
        const float dy = float(g.c.range(-6, 6)), hy = float(g.c.below(2));
        at.y += dy + 0.5f * hy;
    }
    return g.s.drawStroke(g.A, st, pts);
}

// Fills and gradients paint with the pen, which the stroke set up.
bool withPen(SGen& g, const std::function<bool()>& fn) {
    // The pen is drawn after the fill's own arguments and just before the fill. Callers therefore
    // have to draw what the lambda uses before they call this; a draw inside the lambda would come
    // after the pen's.
    g.pen();
    return fn();
}

// ---- the Image menu's whole-picture commands, as the window makes them ----

void wholePictureOps(std::vector<SOp>& ops) {
    ops.push_back({"picture command", 2, [](SGen& g) {
                       const bool all = g.c.chance(50);
                       g.arg(all);
                       // The results of these four calls are not looked at: the operation reports
                       // success, and operate then accepts either one recorded event or a document
                       // that did not change.
                       switch (g.num(0, 3)) {
                       case 0:
                           g.A.EventEditMirror(g.flow(), all);
                           break;
                       case 1:
                           g.A.EventEditUpsideDown(g.flow(), all);
                           break;
                       case 2:
                           g.A.EventEditNegaPosi(g.flow(), all);
                           break;
                       default:
                           g.A.EventEdit180(g.flow(), all);
                           break;
                       }
                       return true;
                   }});
    ops.push_back({"layers command", 1, [](SGen& g) {
                       // The Image menu's commands on every layer or the shown ones.
                       static const udCmdName cmds[4] = {udcnCmdVisFlipLR, udcnCmdVisFlipTB, udcnCmdVisRot180,
                                                         udcnCmdVisNot};
                       const udCmdName cmd = cmds[g.num(0, 3)];
                       // One draw picks between the visible layers and all layers, after the
                       // command has been chosen, so both forms meet the same four commands.
                       return g.c.chance(50) ? g.A.eventVisLayerCmd(g.flow(), cmd, true)
                                             : g.A.eventAllLayerCmd(g.flow(), cmd, true);
                   }});
}

// ---- the paper's size and resolution, as the Image menu changes them ----

void resolutionOps(std::vector<SOp>& ops) {
    ops.push_back({"resolution", kFoundFault_resolutionLayerAttributes ? 0u : 1u, [](SGen& g) {
                       // The window copies the layers' attributes (mode 3); older
                       // recordings carry the other modes.
                       const int32_t w = g.num(24, 150), h = g.num(20, 120);
                       // Mode 3 comes up at least six times in ten. Otherwise num draws 0 to 2 and
                       // notes it, and the arg below notes it a second time.
                       const int32_t mode = g.c.chance(60) ? 3 : g.num(0, 2);
                       g.arg(mode);
                       if (g.c.chance(70))
                           return g.A.eventEditResolutionHQ3(g.flow(), w, h, mode, g.c.chance(70), true);
                       return g.A.eventEditResolutionHQ2(g.flow(), w, h, mode, true);
                   }});
}

// ---- the older merges and the split by the selection ----

void olderMergeOps(std::vector<SOp>& ops) {
    ops.push_back({"flatten", 1, [](SGen& g) {
                       // There is a single draw in this call, so the open order of arguments does
                       // no harm. The merge uses the version the document currently holds.
                       return g.A.eventBindLayerAll(g.flow(), g.num(0, 1), g.A.LayerBindVersion(), true);
                   }});
    // The window splits the active layer by the active selection.
    ops.push_back({"split", 1, [](SGen& g) {
                       g.activate(g.rasterLayer());
                       const int32_t mode = g.num(0, 1);
                       const bool keep = g.c.chance(50);
                       g.arg(keep);
                       return g.A.eventSelectSplitLayer(g.flow(), g.A.ActiveLayer(), -1, mode, keep, true);
                   }});
}

// ---- text typed on the canvas, moved and rasterised ----

// A text layer, -1 without one.
int32_t textLayer(SGen& g) {
    std::vector<int32_t> r;
    for (int32_t i = 0; i < g.count(); ++i)
        if (g.layer(i)->isTextLayer()) r.push_back(i);
    // Works like setEnd: -1 when there is no text layer, which layer(i) then turns into null for
    // the callers that look.
    const int32_t i = r.empty() ? -1 : r[g.c.below(uint32_t(r.size()))];
    g.arg(i);
    return i;
}

void textOps(std::vector<SOp>& ops) {
    // A new text layer above the active one, as typing on the canvas makes
    // it: the layer added unrecorded, shown through the flow while it is
    // typed (its box cleared to transparent white, the text drawn there),
    // then the text committed, which records the layer with it.
    ops.push_back({"text type", 2, [](SGen& g) {
                       static const std::u16string texts[] = {u"A", u"文い", u"Ag9", u"テキスト"};
                       const std::u16string& t = texts[g.num(0, 3)];
                       const uint32_t rgb = uint32_t(g.num(0, 0xFFFFFF));
                       // The text is opaque four times out of five and otherwise has alpha 0x80,
                       // so blending of glyphs is tried as well.
                       const uint32_t colour = rgb | (g.c.chance(80) ? 0xFF000000u : 0x80000000u);
                       const int32_t points = g.num(8, 30);
                       // Written down or across, aligned either way.
                       const bool vertical = g.c.chance(40);
                       g.arg(vertical);
                       auto list = typedText(t, points, colour, vertical);
                       if (!list) return false;
                       list->FAlign = TTextAlignType(g.num(taLeft, taRight));
                       const sSize p = g.paper();
                       const TPoint at{g.num(-10, p.x), g.num(-10, p.y)};
                       // One above the active layer, held to the layer count so that the index is
                       // at most the top of the list.
                       const int32_t idx = std::min(g.A.ActiveLayer() + 1, g.count());
                       const SEvLayerCreate r = makeTextLayerCreateRec(idx, p.x, p.y);
                       // Asked before the layer is made. The add below is unrecorded, so a refusal
                       // has to come while the document is still untouched.
                       if (!g.A.CanLayerAdd(idx)) return false;
                       if (!g.A.eventLayerAdd(g.flow(), idx, int32_t(r.width), int32_t(r.height),
                                              TLayerMode(r.mode), r.opacity, true, false))
                           return false;
                       g.A.getLayerData(idx)->setLayerType(ltText);
                       sBox shown{0, 0, 0, 0};
                       // The preview runs only if there is a flow image, the text could be laid
                       // out, which fills shown, and the flow could be bound to the new layer. If
                       // one of these fails, the commit below is tried all the same.
                       if (TFlowImage* f = g.flow();
                           f && g.A.eventDrawText(idx, list.get(), at, shown, false, true, false) &&
                           paper_util::bindFlow(g.A, *f, idx, false)) {
                           for (int32_t y = shown.y; y < shown.y + shown.h; ++y)
                               for (int32_t x = shown.x; x < shown.x + shown.w; ++x) {
                                   // Layer positions become flow positions by adding the flow's
                                   // viewPos: column 10 with a viewPos.x of 5 is column 15. The
                                   // bounds test is needed because the text may start up to 10
                                   // pixels outside the paper or run off its far side.
                                   const int32_t fx = x + f->viewPos.x, fy = y + f->viewPos.y;
                                   if (fx >= 0 && fy >= 0 && fx < f->m_image->m_dwWidth &&
                                       fy < f->m_image->m_dwHeight)
                                       f->m_image->pixelAt(fx, fy)->all = 0x00FFFFFFu;
                               }
                           sRect drawn{};
                           layerTextEngine().drawText(*list, sPos{at.x + f->viewPos.x, at.y + f->viewPos.y},
                                                      drawn, *f->m_image);
                       }
                       sBox box{0, 0, 0, 0};
                       // This call makes the one event that operate expects, standing for the
                       // layer and its text together. Its record flag is the only one set in the
                       // operation.
                       return g.A.eventDrawText(idx, list.get(), at, box, true, true, false);
                   }});
    // Edit > Copy of a text layer, Edit > Paste: through the clipboard's
    // blocks, as the window reads them.
    ops.push_back({"text paste", 1, [](SGen& g) {
                       const int32_t i = textLayer(g);
                       const CLayerData* l = g.layer(i);
                       // No text layer was found, so index -1 gave null here and the paste counts
                       // as refused.
                       if (!l) return false;
                       const std::vector<uint8_t> attr = clipLayerAttrBlock(*l),
                                                  text = clipTextLayerBlockOf(*l);
                       SQlyHeader hdr{};
                       std::string name;
                       SBlkTextData header;
                       auto list = std::make_unique<TFontList>();
                       // The blocks written above are parsed back, and a failure or a header that
                       // does not say text layer refuses the operation before the document is
                       // touched.
                       if (!clipParseLayerAttr(attr.data(), attr.size(), hdr, name) || hdr.layerType != 1 ||
                           !clipParseTextLayer(text.data(), text.size(), header, *list))
                           return false;
                       g.A.deselectAllLayers();
                       return g.A.eventPasteNewTextLayer(hdr, name, header, std::move(list), true);
                   }});
    ops.push_back({"text move", 1, [](SGen& g) {
                       const int32_t i = textLayer(g);
                       // dy is drawn before dx although it is passed after it. Swapping the two
                       // declarators would give the everyday seeds other sessions.
                       const int32_t dy = g.num(-20, 20), dx = g.num(-20, 20);
                       return g.A.eventTextMove(i, dx, dy, true);
                   }});
    // The Layer menu rasterises the active layer.
    ops.push_back({"text rasterise", 1, [](SGen& g) {
                       // Without a text layer activate does nothing, and the command is tried on
                       // whatever layer is active.
                       g.activate(textLayer(g));
                       return g.A.eventRasterizeText(g.A.ActiveLayer(), true);
                   }});
}

// ---- rulers, as the ruler tool and the ruler pane make and edit them ----

int32_t anyRuler(SGen& g) {
    const int32_t n = g.A.getRulerCount();
    // One time in twenty this is one past the last ruler. With no rulers the index is 0, which is
    // outside the list too.
    const int32_t i = g.c.chance(5) ? n : int32_t(g.c.below(uint32_t(std::max(n, 1))));
    g.arg(i);
    return i;
}

void rulerOps(std::vector<SOp>& ops) {
    ops.push_back({"ruler create", 1, [](SGen& g) {
                       const sFPos a = g.point(), b = g.point();
                       // The corners are sorted and 1 is added on the right and at the bottom, so
                       // the rectangle is at least one pixel in size even when both points
                       // coincide. From x 10.75 and 4.25 come left 4 and right 11.
                       const sRect r{int32_t(std::min(a.x, b.x)), int32_t(std::min(a.y, b.y)),
                                     int32_t(std::max(a.x, b.x)) + 1, int32_t(std::max(a.y, b.y)) + 1};
                       switch (g.num(0, 5)) {
                       case 0:
                           return g.A.eventCreateOnePointPers(r, true);
                       case 1:
                           return g.A.eventCreateTwoPointPers(r, true);
                       case 2:
                           return g.A.eventCreateThreePointPers(r, true);
                       case 3:
                           return g.A.eventCreateRadiantRuler(r, true);
                       case 4:
                           return g.A.eventCreateCircleRuler(r, true);
                       default:
                           // The parallel ruler takes no rectangle, yet its two points have been
                           // drawn by then, so each kind uses up the same number of choices.
                           return g.A.eventCreateParallelRuler(true);
                       }
                   }});
    ops.push_back({"ruler activate", 1, [](SGen& g) {
                       const int32_t i = anyRuler(g);
                       return g.A.eventRulerActivate(i, g.c.chance(70), true);
                   }});
    ops.push_back({"ruler visible", 1, [](SGen& g) {
                       const int32_t i = anyRuler(g);
                       return g.A.eventRulerVisible(i, g.c.chance(50), true);
                   }});
    // The pane duplicates and deletes the active ruler.
    ops.push_back({"ruler duplicate", 1,
                   [](SGen& g) { return g.A.eventRulerDuplicate(g.A.getActiveRulerIndex(), true); }});
    ops.push_back(
        {"ruler remove", 1, [](SGen& g) { return g.A.eventRulerRemove(g.A.getActiveRulerIndex(), true); }});
    ops.push_back({"ruler order", 1, [](SGen& g) {
                       // Both indexes come from anyRuler, so they can be equal or outside the
                       // list; such a move may succeed without a change or be refused.
                       const int32_t a = anyRuler(g), b = anyRuler(g);
                       return g.A.eventRulerMove(a, b, true);
                   }});
    ops.push_back(
        {"ruler name", 1, [](SGen& g) { return g.A.eventRulerChangeName(anyRuler(g), "定規", true); }});
    ops.push_back({"ruler density", 1, [](SGen& g) {
                       const int32_t i = anyRuler(g);
                       return g.A.eventRulerChangeDens(i, Byte(g.num(0, 255)), true);
                   }});
    ops.push_back({"ruler edit", 1, [](SGen& g) {
                       const int32_t i = g.A.getActiveRulerIndex();
                       // The kind of edit is drawn without regard to the active ruler's type. An
                       // edit that does not fit has to be refused and leave no event.
                       switch (g.num(0, 2)) {
                       case 0:
                           return g.A.eventParallelRulerEdit(i, float(g.num(-180, 180)) * 0.5f, true);
                       case 1:
                           return g.A.eventRadiantRulerMove(i, g.point(), true);
                       default: {
                           const sFSize size{float(g.num(2, 60)), float(g.num(2, 60))};
                           const float deg = float(g.num(-90, 90));
                           return g.A.eventCircleRulerEditOpt(i, deg, size, true);
                       }
                       }
                   }});
}

// ---- the Filter menu on the active layer, as the window runs it ----

struct SPlainFilterRow {
    fptrFilter4 routine;
    int32_t code;
    uint8_t clouds; // 0: no record; else the clouds' blend byte
};
// The two clouds rows differ in their blend byte alone. The table's length is part of the draw in
// filterOps, so a new row changes which filter a seed picks.
constexpr SPlainFilterRow kPlainFilterRows[] = {
    {fltGrayscale4, 87, 0}, {fltInvert4, 81, 0},  {fltSolarize4, 56, 0},    {fltBlur4, 64, 0},
    {fltBlurMore4, 65, 0},  {fltSharpen4, 12, 0}, {fltSharpenMore4, 13, 0}, {fltFindEdges4, 53, 0},
    {fltClouds4, 70, 1},    {fltClouds4, 70, 17},
};

// A value of a dialog's number row: on its steps between its ends.
float dialogValue(SGen& g, const SFltDlgNum& n) {
    // A row without a positive step moves in ones, and the number of steps is capped at 4000. With
    // min 0.5, max 10 and step 0.5 there are 19 steps, and step 19 lands on 10.
    const float step = n.step > 0.0f ? n.step : 1.0f;
    const int32_t steps = int32_t(std::min((n.max - n.min) / step, 4000.0f));
    const float v = n.min + step * float(g.c.range(0, std::max(steps, 0)));
    g.note += " " + std::to_string(v);
    // Rounding in the multiplication could carry the value slightly past the end, which the
    // control would not allow.
    return std::min(v, n.max);
}

void filterOps(std::vector<SOp>& ops) {
    ops.push_back({"filter", 3, [](SGen& g) {
                       // Usually the active layer is left as it is, whatever its type, so filters
                       // also meet set markers and text layers and must refuse or cope.
                       if (g.c.chance(30)) g.activate(g.rasterLayer());
                       CFltPaperWindow w(&g.A);
                       const int32_t active = g.A.ActiveLayer();
                       if (kFoundFault_filterReadsUnboundFlow && g.flow() && g.layer(active))
                           g.A.SetFlow(*g.flow(), active, false);
                       // One number covers both tables. The first 10 values are the plain rows and
                       // the rest the dialogs: 12 is dialog kind 2.
                       const int32_t pick = g.num(0, int32_t(std::size(kPlainFilterRows)) + fdCount - 1);
                       if (pick < int32_t(std::size(kPlainFilterRows))) {
                           const SPlainFilterRow& f = kPlainFilterRows[pick];
                           CFlt4Core core(&w, g.flow(), active, f.routine, true);
                           // Asked before anything is recorded: a layer that the filter cannot
                           // work on ends as a refusal with no event.
                           if (!core.CheckParams()) return false;
                           if (!f.clouds) return core.EventFilter(f.code);
                           sFltObj4 r{};
                           r.data0.all = int32_t(0xFF000000u | uint32_t(g.num(0, 0xFFFFFF)));
                           r.data1.all = int32_t(0xFF000000u | uint32_t(g.num(0, 0xFFFFFF)));
                           // Spreads a 16-bit draw over 32 bits. The largest product, 65535 *
                           // 40503, is below 2^32, so different draws stay different seeds.
                           r.data2.all = int32_t(uint32_t(g.num(0, 0xFFFF)) * 40503u);
                           r.data3.w0 = 256;
                           r.data3.b2 = f.clouds;
                           r.data3.b3 = 255;
                           return core.EventFilter(f.code, r);
                       }
                       const eFltDlg kind = eFltDlg(pick - int32_t(std::size(kPlainFilterRows)));
                       const SFltDlgDesc& d = fltDlgDesc(kind);
                       CFlt4Core core(&w, g.flow(), active, d.routine, true);
                       if (!core.CheckParams()) return false;
                       const bool lock = fltDlgLayerLock(core);
                       UFltDlgRecord rec{};
                       // Radial blur has an encoder of its own and a centre given on the paper.
                       // The other dialogs share the table-driven way below.
                       if (kind == fdRadialBlur) {
                           const sSize p = g.paper();
                           const float y = float(g.num(0, p.y)), x = float(g.num(0, p.x));
                           radialBlurEncode(float(g.num(1, 100)), x, y, lock, rec.r2);
                       } else {
                           float nums[kFltDlgMaxNums] = {};
                           int32_t options[kFltDlgMaxOptions] = {};
                           for (int32_t i = 0; i < d.numCount; ++i) nums[i] = dialogValue(g, d.nums[i]);
                           for (int32_t i = 0; i < d.optionCount; ++i) {
                               const SFltDlgOption& o = d.options[i];
                               // An option that is neither a radio group nor a check box gets 0
                               // without a draw. A radio group with one item or none gets 0 too.
                               options[i] = o.kind == fdoRadio   ? g.num(0, std::max(o.itemCount - 1, 0))
                                            : o.kind == fdoCheck ? g.num(0, 1)
                                                                 : 0;
                           }
                           fltDlgEncode(kind, nums, options,
                                        SFltDlgFresh{uint32_t(g.num(0, 0xFFFF)) * 40503u, lock}, rec);
                       }
                       // The union's member is chosen by the record size of the dialog: what does
                       // not fit in an sFltObj2 goes out as the larger record.
                       return d.recordSize > int32_t(sizeof(sFltObj2)) ? core.EventFilter(d.code, rec.r4)
                                                                       : core.EventFilter(d.code, rec.r2);
                   }});
}

// ---- the Filter menu's adjustments and pattern dialogs, as the window
// applies what they return ----

// The records the adjustment dialogs build from their controls, each
// applied through the filter driver on the active layer under its code.
bool adjustment(SGen& g, CFltPaperWindow& w, int32_t kind) {
    const int32_t active = g.A.ActiveLayer();
    // Makes the driver for the active layer. In each case below CheckParams has to pass before the
    // filter runs, and where it stands first in an && a draw to its right is skipped when it
    // refuses.
    const auto core = [&](fptrFilter4 routine) {
        return std::make_unique<CFlt4Core>(&w, g.flow(), active, routine, true);
    };
    switch (kind) {
    case 0: { // brightness and contrast
        auto c = core(fltBrightnessContrast4);
        const bool legacy = g.c.chance(50);
        // Contrast is drawn first but passed second; the declarators keep the draw order and the
        // call keeps the record's order.
        const int32_t contrast = g.num(-100, 100), brightness = g.num(-100, 100);
        const sFltObj4 r = brightnessContrastRecord(brightness, contrast, legacy);
        return c->CheckParams() && c->EventFilter(62, r);
    }
    case 1: { // colour balance: three factors on 0.01 steps
        auto c = core(fltColorBalance4);
        // Each factor lies between 0.50 and 2.00. The three calls are separate declarators so that
        // red, green and blue are drawn in that order.
        const auto f = [&] { return float(g.num(50, 200)) * 0.01f; };
        const float r = f(), gr = f(), b = f();
        return c->CheckParams() && c->EventFilter(24, gammaRecord(r, gr, b));
    }
    case 2: { // hue and saturation
        auto c = core(fltHueSaturation4);
        const bool e = g.c.chance(50), d = g.c.chance(30);
        const int32_t c3 = g.num(-100, 100), c2 = g.num(-100, 100), c1 = g.num(-180, 180);
        const sFltObj4 r = hueSaturationRecord(c1, c2, c3, d, e);
        return c->CheckParams() && c->EventFilter(113, r);
    }
    case 3: { // threshold
        auto c = core(fltBinarize4);
        return c->CheckParams() && c->EventFilter(49, thresholdRecord(g.num(1, 255)));
    }
    case 4: { // levels: the input low stays below the high
        auto c = core(fltLevels4);
        SLevelsChannel ch[4];
        for (SLevelsChannel& k : ch) {
            // About half of the channels keep the defaults of SLevelsChannel.
            if (g.c.chance(50)) continue;
            k.inHigh = g.num(1, 255);
            // inHigh is at least 1, so there is room below it: with inHigh 1, inLow is 0 and no
            // choice is drawn. The output ends are free, and outLow may lie above outHigh.
            k.inLow = g.num(0, k.inHigh - 1);
            k.grey = g.num(1, 199);
            k.outLow = g.num(0, 255);
            k.outHigh = g.num(0, 255);
        }
        return c->CheckParams() && c->EventFilter(60, levelsRecord(ch, g.c.chance(50)));
    }
    case 5: { // tiles
        auto c = core(fltTiles4);
        uint32_t colour[3];
        uint8_t opacity[3];
        for (int32_t i = 0; i < 3; ++i) {
            colour[i] = 0xFF000000u | uint32_t(g.num(0, 0xFFFFFF));
            // Opacity is drawn as a percentage and turned into a byte by opacityByte, as the
            // record wants it.
            opacity[i] = opacityByte(float(g.num(0, 100)));
        }
        const int32_t size = g.num(8, 64);
        const bool b = g.c.chance(50), a = g.c.chance(50);
        const sFltObj4 r = tilesRecord(a, b, size, colour, opacity);
        return c->CheckParams() && c->EventFilter(73, r);
    }
    case 6: { // clouds and rocks, the pattern's seed fresh
        auto c = core(fltCloudsRocks4);
        // CheckParams comes first here because the layer's size is read from the driver's backup
        // image afterwards. Without a backup the size is 0 by 0.
        if (!c->CheckParams()) return false;
        const sSize size = c->FBkupTC ? c->FBkupTC->imageSize : sSize{0, 0};
        const uint32_t c2 = 0xFF000000u | uint32_t(g.num(0, 0xFFFFFF));
        const uint32_t c1 = 0xFF000000u | uint32_t(g.num(0, 0xFFFFFF));
        const uint32_t seed = uint32_t(g.num(0, 0xFFFF)) * 40503u;
        const bool wrap = g.c.chance(50);
        const int32_t pw = g.num(20, 300), ph = g.num(20, 300);
        const int32_t k = g.num(1, 100);
        const bool b = g.c.chance(50);
        const int32_t a = g.num(1, 1000);
        const sFltObj6 r = cloudsRecord(c2, c1, seed, wrap, pw, ph, size.x, size.y, a, b, k);
        return c->EventFilter(72, r);
    }
    case 7: { // plasma
        auto c = core(fltPlasma4);
        const uint32_t seed = uint32_t(g.num(0, 0xFFFF)) * 40503u;
        const float d = float(g.num(1, 100));
        const int32_t c2 = g.num(1, 22);
        const float b = float(g.num(1, 1000));
        const bool a = g.c.chance(50);
        const sFltObj4 r = plasmaRecord(seed, a, b, c2, d);
        return c->CheckParams() && c->EventFilter(71, r);
    }
    case 8: { // custom kernel
        auto c = core(fltCustom4);
        SFltCustom k{};
        defaultCustomKernel(k);
        // Starts from the default kernel and replaces about three cells in ten, so most kernels
        // keep part of the default.
        for (int32_t& m : k.matrix)
            if (g.c.chance(30)) m = g.num(-20, 20);
        k.scale = g.num(1, 40);
        k.offset = g.num(-60, 60);
        sFltObjComplex r;
        initFltObjComplex(r, 1, sizeof k);
        // The record borrows the address of k, which has to live until EventFilter returns; both
        // are locals of this case.
        r.data = &k;
        return c->CheckParams() && c->EventFilter(51, r);
    }
    case 9: { // gradient map: the current gradient's stops travel as a block
        auto c = core(fltGradientMap4);
        // A gradient is needed as well as a usable layer, and an empty palette would make the draw
        // below meaningless.
        if (!c->CheckParams() || g.grads.count() == 0) return false;
        g.grads.setCurGrad(g.num(0, g.grads.count() - 1));
        if (!g.grads.hasCurGrad() || !g.grads.getActiveGrad()) return false;
        sFltObjGradientMap m;
        initFltObjGradientMap(m);
        m.crsg = &g.grads.getActiveGrad()->crsg;
        m.reverse = g.c.chance(50);
        m.protect = c->FLayerData && c->FLayerData->FLockTransparent;
        TMemoryStream block;
        // The stops are written out before the layer is touched, so a failure here leaves the
        // document as it was. The limit is 0xFFFF because the size is handed to the record as 16
        // bits.
        if (writeGradientBlock(block, *m.crsg, m.attr) != BLK_OK || block.Size() <= 0 ||
            block.Size() > 0xFFFF)
            return false;
        // Applying and recording use different forms of the gradient: the filter gets the live
        // stops through m, the event gets the written block. The steps that EventFilter does for
        // the other cases are therefore spelled out.
        if (!c->Filter(&m, kFltGradientMapSize)) return false;
        refreshLayerAfterFilter(c->FFlowImage, c->FDrawWindow, c->FLayerIndex);
        sFltObjComplex r;
        initFltObjComplex(r, 1, uint16_t(block.Size()));
        r.data = block.Memory();
        // The number of stops, one more than the highest slot index.
        r.data0.all = m.crsg->slotMaxIdx + 1;
        r.data1.b0 = m.reverse ? 1 : 0;
        r.data1.b1 = m.protect ? 1 : 0;
        c->PushEvent(54, r);
        // Has to go with the PushEvent above. An event without its undo step would shift the gap
        // between the two histories, which operate checks.
        c->PushUndo();
        return true;
    }
    case 10: { // lighting: one light
        auto c = core(fltLighting4);
        SFltLight light{};
        initFltLight(light);
        light.kind = g.num(0, 2);
        light.power = g.num(1, 500);
        light.color.all = 0xFF000000u | uint32_t(g.num(0, 0xFFFFFF));
        light.range = g.num(1, 500);
        // Maps 0 to 100 onto -0.5 to 1.5, so a light can stand outside the layer; 50 gives 0.5.
        light.posx = float(double(g.num(0, 100)) / 100 * 2 - 0.5);
        light.posy = float(double(g.num(0, 100)) / 100 * 2 - 0.5);
        light.posz = g.num(0, 300);
        // A point light keeps the direction and width that initFltLight gave it. For the others
        // phi is 0 to 90 degrees and theta -180 to 180, both stored in radians.
        if (light.kind != flkPoint) {
            light.phi = float(double(g.num(0, 90)) * 3.14159265358979323846 / 180);
            light.theta = float(double(-g.num(-180, 180)) * 3.14159265358979323846 / 180);
            light.wide = g.num(3, 180);
        }
        sFltObjComplex r;
        initFltObjComplex(r, 1, sizeof light);
        r.data = &light;
        r.data0.all = int32_t(0xFF000000u | uint32_t(g.num(0, 0xFFFFFF)));
        r.data1.all = g.num(-100, 100);
        return c->CheckParams() && c->EventFilter(74, r);
    }
    default: { // floor: the planes drawn with images of their own
        auto c = core(fltFloor4v3);
        if (!c->CheckParams()) return false;
        SFltFloor f;
        initFltFloor(f);
        SFltFloorParam& p = f.sfloor;
        const int32_t e = g.num(0, 400);
        // The height is scaled by e / 200, from 0 to 2. With e 100 and a draw of 0, y is 100 * 0.5
        // = 50; with e 0, y is 0 whatever is drawn.
        const float k = float(double(e) / 200);
        p.x = g.num(-50, 50) + 50;
        p.y = float(float(g.num(-100, 100) + 100) * k);
        p.z = g.num(-50, 50) + 50;
        p.head = float(double(g.num(-180, 180)) * 0.017453292519943295);
        p.pitch = float(double(g.num(-90, 90)) * 0.017453292519943295);
        p.bank = 0;
        p.eye2scr = g.num(0, 400);
        p.skyheight = e;
        p.useOrgPic = g.c.chance(50);
        p.clear = g.c.chance(50);
        p.farcol.all = 0xFF000000u | uint32_t(g.num(0, 0xFFFFFF));
        p.maxfar = uint8_t(g.num(0, 100));
        p.alpha = g.num(0, 100);
        p.drawfar = g.c.chance(50);
        p.version = 3;
        // Owns the two textures. The record holds bare pointers to them, so they must stay alive
        // until EventFilter has returned.
        std::unique_ptr<TMTC> tex[2];
        for (int32_t i = 0; i < 2; ++i) {
            const int32_t tw = g.num(4, 40), th = g.num(4, 40);
            tex[i] = patternImage(tw, th, uint32_t(g.num(0, 255)));
            // Bit i of texEnbFlag is set for about seven textures in ten, while the type bit below
            // is set for both. A texture that is not enabled still travels with its size and
            // image.
            if (g.c.chance(70)) p.texEnbFlag |= uint8_t(1 << i);
            p.texTypeFlag |= uint8_t(1 << i);
            (i == 0 ? p.tex0w : p.tex1w) = uint16_t(tw);
            (i == 0 ? p.tex0h : p.tex1h) = uint16_t(th);
            f.stex[i].dpi = g.A.paperDPI();
            f.stex[i].tc = tex[i].get();
        }
        return c->EventFilter(99, f);
    }
    }
}

void adjustmentOps(std::vector<SOp>& ops) {
    ops.push_back({"adjustment", 3, [](SGen& g) {
                       if (g.c.chance(30)) g.activate(g.rasterLayer());
                       CFltPaperWindow w(&g.A);
                       // The numbers 0 to 10 are the cases of adjustment and 11 falls to its
                       // default, the floor. A new case needs a higher bound here and must not
                       // take the number 11.
                       return adjustment(g, w, g.num(0, 11));
                   }});
}

// ---- free transforms, as the window drives and applies them ----

// The frame turned by deg about its centre, scaled and moved, as a drag of
// the handles leaves it; now and then flipped or nudged by the keys.
void reshapeFrame(SGen& g, TSelectTransform& t) {
    // The angle covers a full turn in whole degrees, and the scale runs from 0.3 to 2.0.
    const float deg = float(g.num(-180, 180)), scale = float(g.num(3, 20)) * 0.1f;
    const sFPos shift{float(g.num(-12, 12)) * 0.5f, float(g.num(-12, 12)) * 0.5f};
    const sFPos c = t.FFirstPoints[mtCenter];
    const double a = double(deg) * 3.14159265358979323846 / 180.0;
    // Each corner is scaled about the centre, turned, and moved by the shift. A corner 10 to the
    // right of the centre, at scale 2 and 90 degrees with no skew or shift, ends 20 below the
    // centre, as y grows downwards.
    for (size_t i = 0; i < 4; ++i) {
        // A skewed corner now and then: a free transform, not only a turn.
        const double skew = g.c.chance(20) ? double(g.num(-4, 4)) : 0.0;
        const double x = (t.FFirstPoints[i].x - c.x) * scale + skew, y = (t.FFirstPoints[i].y - c.y) * scale;
        t.FViewPoints[i] = {float(c.x + x * std::cos(a) - y * std::sin(a) + shift.x),
                            float(c.y + x * std::sin(a) + y * std::cos(a) + shift.y)};
    }
    // The edge midpoints and the centre are worked out from the new corners. This has to come
    // before the flips and the key move, so that those start from a consistent frame.
    updateMidpoints(t.FViewPoints);
    t.FViewPoints[mtCenter] = quadCentre(t.FViewPoints);
    // The points were written directly, not through a handle, so the transform is marked as
    // changed by hand.
    t.FModify = true;
    if (g.c.chance(20)) doTransformFlipLR(g.A, t);
    if (g.c.chance(20)) doTransformFlipTB(g.A, t);
    if (g.c.chance(20)) doTransformKeyMove(g.A, t, TPoint{g.num(-3, 3), g.num(-3, 3)});
}

void transformOps(std::vector<SOp>& ops) {
    ops.push_back({"free transform", 3, [](SGen& g) {
                       std::unique_ptr<TSelectTransform> t;
                       switch (g.num(0, 2)) {
                       case 0: // the selection alone
                           t = doSelectTransform(g.A, mmAnisotropic);
                           break;
                       case 1: { // the active layer with the layers moving with it
                           // With a text layer among them the window warns and
                           // goes on with the rest.
                           g.activate(g.rasterLayer());
                           static const eTransformMode modes[] = {tmScale,       tmRotate,  tmSkew,
                                                                  tmPerspective, tmDistort, tmFreeTransform};
                           t = doSelectedLayersTransform(g.A, modes[g.num(0, 5)]);
                           break;
                       }
                       default: { // the layers picked in the layer pane
                           g.A.deselectAllLayers();
                           // rasterList is never empty, so front() is valid, but it may hold an
                           // index outside the document. Hence the test before each layer is
                           // selected.
                           const std::vector<int32_t> list = g.rasterList();
                           g.activate(list.front());
                           for (int32_t i : list)
                               if (g.layer(i)) g.A.selectLayer(i);
                           static const eTransformMode modes[] = {tmScale,       tmRotate,  tmSkew,
                                                                  tmPerspective, tmDistort, tmFreeTransform};
                           t = doSelectedLayersTransform(g.A, modes[g.num(0, 5)]);
                           break;
                       }
                       }
                       if (!t) return false;
                       if (!beginTransformPreview(g.A, *t)) {
                           // A transform that has been started must also be ended when its preview
                           // fails; ending it with false gives it up.
                           doTransformEnd(g.A, std::move(t), false);
                           return false;
                       }
                       reshapeFrame(g, *t);
                       // The window applies a convex frame only; it may also be
                       // given up.
                       const bool apply = t->transformPointsIsConvex() && g.c.chance(90);
                       g.arg(apply);
                       // Takes over the transform whether or not it is applied, so t must not be
                       // used afterwards.
                       const bool ok = doTransformEnd(g.A, std::move(t), apply);
                       // Giving up counts as a refusal, so operate then insists that no event was
                       // recorded.
                       return ok && apply;
                   }});
}

std::vector<SOp> operations() {
    // Order and weights decide which operation a number stands for, so adding, moving or
    // reweighting an entry changes the session that a seed produces. The lambdas capture nothing
    // outside their own body and take their state from SGen.
    std::vector<SOp> ops = {
        {"stroke", 12, stroke},
        // ---- fills, gradients ----
        {"fill rect", 3,
         [](SGen& g) {
             const int32_t l = g.activeRaster();
             const sFPos a = g.point(), b = g.point();
             // The window keeps the undo step of every recorded fill.
             return withPen(g, [&] { return g.A.eventFillRect(g.flow(), l, a, b, true, true); });
         }},
        {"fill ellipse", 2,
         [](SGen& g) {
             const int32_t l = g.activeRaster();
             const sFPos a = g.point(), b = g.point();
             const bool aa = g.c.chance(50);
             return withPen(g, [&] { return g.A.eventFillEllipse(g.flow(), l, 1, a, b, aa, true); });
         }},
        {"fill polygon", 2,
         [](SGen& g) {
             const int32_t l = g.activeRaster();
             sFPos pts[5];
             // The upper bound is the size of the array above; raising one means raising the
             // other.
             const int32_t n = g.num(3, 5);
             for (int32_t i = 0; i < n; ++i) pts[i] = g.point();
             const bool aa = g.c.chance(50);
             return withPen(g, [&] { return g.A.eventFillPolygon(g.flow(), l, pts, n, aa, true); });
         }},
        {"fill all", 1,
         [](SGen& g) {
             const int32_t l = g.activeRaster();
             const uint32_t col = uint32_t(g.num(0, 0xFFFFFF));
             return withPen(g, [&] { return g.A.eventFillAll(g.flow(), l, col, true, true); });
         }},
        {"flood fill", 2,
         [](SGen& g) {
             const int32_t l = g.activeRaster();
             const sPos p = g.pixel();
             const bool aa = g.c.chance(50), erase = g.c.chance(30);
             const int32_t source = g.sampleSource(), tolerance = g.num(0, 40);
             return withPen(
                 g, [&] { return g.A.eventFloodFill(g.flow(), l, p, aa, erase, true, source, tolerance); });
         }},
        {"gradient", 2,
         [](SGen& g) {
             const int32_t l = g.activeRaster();
             const sFPos a = g.point(), b = g.point();
             const int32_t kind = g.num(0, g.grads.count() - 1);
             // The gradient is picked from the palette by making it current before the fill runs.
             g.grads.setCurGrad(kind);
             return withPen(g, [&] { return g.A.eventLayerGradation(g.flow(), l, a, b, false, true); });
         }},
        // ---- selections ----
        {"select rect", 3,
         [](SGen& g) {
             const int32_t l = g.activeRaster();
             const sFPos a = g.point(), b = g.point();
             return g.A.eventSelectRect(g.flow(), l, a, b, g.addMode(), true);
         }},
        {"select ellipse", 2,
         [](SGen& g) {
             const int32_t l = g.activeRaster();
             const sFPos a = g.point(), b = g.point();
             const bool aa = g.c.chance(50);
             return g.A.eventSelectEllipse(g.flow(), l, 1, a, b, g.addMode(), aa, true);
         }},
        {"select polygon", 1,
         [](SGen& g) {
             const int32_t l = g.activeRaster();
             sFPos pts[4];
             for (sFPos& p : pts) p = g.point();
             const bool aa = g.c.chance(50);
             return g.A.eventSelectPolygon(g.flow(), l, pts, 4, g.addMode(), aa, true);
         }},
        {"magic wand", 1,
         [](SGen& g) {
             const int32_t l = g.activeRaster();
             const sPos p = g.pixel();
             const int32_t tolerance = g.num(0, 40), source = g.sampleSource();
             const bool aa = g.c.chance(50);
             return g.A.eventMagicWand2(g.flow(), l, p, g.addMode(), aa, true, source, tolerance);
         }},
        {"select all", 1, [](SGen& g) { return g.A.eventSelectAll(g.flow(), g.activeRaster(), true); }},
        {"select delete", 1, [](SGen& g) { return g.A.eventSelectDelete(g.flow(), g.activeRaster(), true); }},
        {"select invert", 1, [](SGen& g) { return g.A.eventSelectInvert(g.flow(), g.activeRaster(), true); }},
        {"mask move", 1,
         [](SGen& g) {
             const int32_t dx = g.num(-8, 8), dy = g.num(-8, 8);
             return g.A.eventMoveActiveMask(dx, dy, true);
         }},
        {"mask grow", 1,
         [](SGen& g) {
             const int32_t m = g.mask(), w = g.num(1, 4), shape = g.num(0, 1);
             return g.c.chance(50) ? g.A.eventSelectExpand(m, w, shape, true)
                                   : g.A.eventSelectContract(m, w, shape, true);
         }},
        {"mask duplicate", 1,
         [](SGen& g) {
             const int32_t l = g.activeRaster();
             return g.A.eventSelectDuplicate(g.flow(), l, g.mask(), true);
         }},
        {"mask remove", 1,
         [](SGen& g) {
             const int32_t l = g.activeRaster();
             return g.A.eventSelectRemove(g.flow(), l, g.mask(), true);
         }},
        {"mask from layer", 1,
         [](SGen& g) {
             const int32_t l = g.activeRaster();
             const int32_t m = g.mask(), kind = g.num(0, 1);
             return g.A.eventSelectFromLayer(g.flow(), l, m, kind, g.addMode(), true);
         }},
        {"mask paste", 1,
         [](SGen& g) {
             const int32_t w = g.num(1, 20), h = g.num(1, 20);
             auto ch = rampChannel(w, h);
             const int32_t at = g.num(0, 2);
             // The channel stays owned here, and the call gets a bare pointer that is valid until
             // this lambda ends.
             return g.A.eventPasteMask(at, ch.get(), TPoint{g.num(-8, 8), g.num(-8, 8)}, "paste", true);
         }},
        // ---- layers ----
        {"layer add", 3,
         [](SGen& g) {
             const sSize p = g.paper();
             // Index count() puts the layer on top. The size may exceed the paper by up to 8
             // pixels or shrink to a single one.
             const int32_t i = g.num(0, g.count()), w = g.num(1, p.x + 8), h = g.num(1, p.y + 8);
             const TLayerMode m = g.mode();
             const int32_t o = g.num(0, 255);
             // Two ways of adding a layer are tried: the plain one, and the one with a colour and
             // a name, where the colour's alpha is 0x80 or 0.
             if (g.c.chance(50)) return g.A.eventLayerAdd(g.flow(), i, w, h, m, o, g.c.chance(90), true);
             const uint32_t rgb = uint32_t(g.num(0, 0xFFFFFF));
             const uint32_t col = rgb | (g.c.chance(50) ? 0x80000000u : 0u);
             return g.A.eventLayerAddEx(g.flow(), i, w, h, m, o, col, "層", g.c.chance(90), true);
         }},
        {"layer delete", 1,
         [](SGen& g) {
             const int32_t i = kKnownFault_groupHeadDelete ? g.rasterLayer() : g.anyLayer();
             return g.A.EventLayerDelete(g.flow(), i, true);
         }},
        {"layer copy", 1, [](SGen& g) { return g.A.eventLayerCopy(g.flow(), g.rasterLayer(), true); }},
        {"layer insert", 1,
         [](SGen& g) {
             const int32_t a = g.rasterLayer(), b = g.anyLayer();
             return g.A.EventLayerInsert(g.flow(), a, b, true);
         }},
        {"layer clear", 1, [](SGen& g) { return g.A.EventLayerClear(g.flow(), g.rasterLayer(), true); }},
        {"layer mode", 1,
         [](SGen& g) {
             const int32_t i = g.anyLayer();
             return g.A.EventLayerMode(i, g.mode(), true);
         }},
        {"layer opacity", 1,
         [](SGen& g) {
             const int32_t i = g.anyLayer();
             return g.A.EventLayerTrans(i, g.num(0, 255), true);
         }},
        {"layer visible", 1,
         [](SGen& g) {
             const int32_t i = g.anyLayer();
             return g.A.EventLayerVisible(i, g.c.chance(50), true);
         }},
        {"layer clip", 1, [](SGen& g) { return g.A.eventLayerClipping(g.anyLayer(), true); }},
        {"layer name", 1, [](SGen& g) { return g.A.eventLayerName(g.flow(), g.anyLayer(), "名前", true); }},
        {"layer lock", 1,
         [](SGen& g) {
             const int32_t i = g.anyLayer();
             return g.A.eventLayerMaskProtected(i, g.num(0, 1), true);
         }},
        {"layer mask fill", 1,
         [](SGen& g) {
             const int32_t i = g.rasterLayer();
             return g.A.eventLayerMaskFill(g.flow(), i, uint8_t(g.num(0, 255)), true);
         }},
        {"layer mask nega", 1,
         [](SGen& g) { return g.A.eventLayerMaskNega(g.flow(), g.rasterLayer(), true); }},
        {"layer cut outside", 1,
         [](SGen& g) { return g.A.eventLayerCutOutside(g.flow(), g.rasterLayer(), true); }},
        {"layer link", 1,
         [](SGen& g) {
             const int32_t a = g.rasterLayer(), b = g.rasterLayer();
             return g.A.eventLayerLink(a, b, true);
         }},
        {"layer property", 1,
         [](SGen& g) {
             const int32_t i = g.rasterLayer();
             const CLayerData* l = g.layer(i);
             if (!l) return false;
             // The packet carries every field and the player applies them
             // all: like the properties dialog, start from what the layer holds.
             TLayerOptionValue v;
             v.X = int16_t(l->viewPos.x);
             v.Y = int16_t(l->viewPos.y);
             v.Name = l->title;
             v.LayerMode = l->Mode();
             v.Opaque = uint8_t(l->Opacity());
             v.SheetColor = l->FSheetColor;
             v.Dither = l->ditherEnable;
             v.DitherDensity = l->dither;
             // Each bit names a field that was changed. The comma in the lines below ties a
             // field's new value to its bit, so that neither is set without the other.
             uint32_t bits = 0;
             if (g.c.chance(50)) v.Name = "props", bits |= LOV_NAME;
             if (g.c.chance(50)) v.LayerMode = g.mode(), bits |= LOV_MODE;
             if (g.c.chance(50)) v.Opaque = uint8_t(g.num(0, 255)), bits |= LOV_OPACITY;
             if (g.c.chance(50))
                 v.SheetColor.SheetColor = TLayerSheetColor(g.num(0, 4)), bits |= LOV_SHEET_COLOR;
             if (!kKnownFault_dissolveSeed && g.c.chance(50)) {
                 v.Dither = g.c.chance(50);
                 v.DitherDensity = uint8_t(g.num(0, 100));
                 bits |= LOV_DITHER;
             }
             if (g.c.chance(50)) {
                 // Moves the layer from where it stands now, so the drawn offset is -8 to 8 and
                 // not a position.
                 v.X = int16_t(v.X + g.num(-8, 8));
                 v.Y = int16_t(v.Y + g.num(-8, 8));
                 bits |= LOV_POSITION;
             }
             return g.A.eventLayerProperty(i, v, bits, true);
         }},
        {"layers opacity", 1,
         [](SGen& g) {
             const int32_t opacity = g.num(0, 255);
             return g.A.EventMultipleLayersOpacity(g.rasterList(), opacity, true);
         }},
        {"layers clipping", 1,
         [](SGen& g) {
             const bool on = g.c.chance(50);
             return g.A.EventMultipleLayersClipping(g.rasterList(), on, true);
         }},
        {"layers duplicate", 1,
         [](SGen& g) { return g.A.EventMultipleLayersDuplicate(g.flow(), g.rasterList(), true); }},
        {"layers delete", 1,
         [](SGen& g) { return g.A.EventMultipleLayersDelete(g.flow(), g.rasterList(), true); }},
        {"paper colour", 1,
         [](SGen& g) {
             g.A.EventEditPC(uint32_t(g.num(0, 0xFFFFFF)), true);
             return true;
         }},
        // ---- sets ----
        {"set create", 1,
         [](SGen& g) {
             const int32_t i = g.num(0, g.count());
             return g.A.eventLayersetCreate(i, g.mode(), "組", true);
         }},
        {"set from layers", 1,
         [](SGen& g) {
             const std::vector<int32_t> l = g.rasterList();
             // front() is valid because rasterList falls back to one index when nothing was
             // picked.
             return g.A.eventLayersetCreateFromSelectedLayers(l.front(), LM_STD, "まとめ", l, true);
         }},
        {"set duplicate", 1, [](SGen& g) { return g.A.eventLayersetDuplicate(g.setEnd(), true, true); }},
        {"set insert", 1,
         [](SGen& g) {
             const int32_t e = g.setEnd();
             return g.A.eventLayersetInsert(e, g.num(0, g.count()), true);
         }},
        {"set merge", 1,
         [](SGen& g) { return g.A.eventLayersetMerge(g.setEnd(), g.A.LayerBindVersion(), true); }},
        {"set delete", 1, [](SGen& g) { return g.A.eventLayersetDelete(g.setEnd(), true); }},
        // ---- merges ----
        {"merge down", 1, [](SGen& g) { return g.A.EventLayerCombLower(g.flow(), g.rasterLayer(), true); }},
        {"bind below", 1,
         [](SGen& g) {
             return g.A.eventLayerBindBelowEx(g.flow(), g.rasterLayer(), g.A.LayerBindVersion(), true);
         }},
        {"merge visible", 1,
         [](SGen& g) {
             return g.A.eventAllVisibleLayerMerge(g.flow(), g.c.chance(50), g.A.LayerBindVersion(), true);
         }},
        // ---- flips, turns, scales ----
        {"layer command", 2,
         [](SGen& g) {
             static const udCmdName cmds[4] = {udcnCmdFlipLR, udcnCmdFlipTB, udcnCmdRot180, udcnCmdNot};
             const int32_t i = g.rasterLayer();
             const udCmdName cmd = cmds[g.num(0, 3)];
             if (g.c.chance(50)) return g.A.eventLayerCmd(g.flow(), i, cmd, true);
             const bool all = g.c.chance(50);
             return g.A.eventLayerCmdEx(g.flow(), i, g.mask(), cmd, all, true);
         }},
        {"layer turn", 1,
         [](SGen& g) {
             const int32_t i = g.rasterLayer();
             switch (g.num(0, 2)) {
             case 0:
                 return g.A.eventLayerRotate90(g.flow(), i, g.c.chance(50), true);
             case 1:
                 // Half-degree steps between -90 and 90. Both rotation commands are tried with the
                 // same range.
                 return g.A.eventLayerRotate(g.flow(), i, float(g.num(-180, 180)) * 0.5f, true);
             default:
                 return g.A.eventLayerRotate2(g.flow(), i, float(g.num(-180, 180)) * 0.5f, true);
             }
         }},
        {"layer zoom", 1,
         [](SGen& g) {
             const int32_t i = g.rasterLayer(), w = g.num(1, 90), h = g.num(1, 90);
             return g.c.chance(50) ? g.A.eventLayerZoom(g.flow(), i, w, h, true)
                                   : g.A.eventLayerZoom2(g.flow(), i, w, h, true);
         }},
        {"layers flip", 1,
         [](SGen& g) {
             const std::vector<int32_t> l = g.rasterList();
             const bool h = g.c.chance(50);
             if (g.c.chance(50))
                 return h ? g.A.EventMultipleLayersFlipHorizontally(l, true)
                          : g.A.EventMultipleLayersFlipVertically(l, true);
             // The second form also takes the active mask's index; it is read after the list has
             // been drawn.
             const int32_t m = g.A.getActiveMaskIndex();
             return h ? g.A.EventMultipleLayersFlipHorizontally(l, m, true)
                      : g.A.EventMultipleLayersFlipVertically(l, m, true);
         }},
        {"layers turn", 1,
         [](SGen& g) {
             const std::vector<int32_t> l = g.rasterList();
             switch (g.num(0, 2)) {
             case 0:
                 return g.A.EventMultipleLayersRotate90(l, true);
             case 1:
                 return g.A.EventMultipleLayersRotate180(l, true);
             default:
                 return g.A.EventMultipleLayersRotate270(l, true);
             }
         }},
        {"canvas turn", 1, [](SGen& g) { return g.A.EventEditRotate(g.flow(), g.c.chance(50), true); }},
        // ---- canvas size ----
        {"canvas resize", kFoundFault_resizeWithUndo ? 0u : 1u,
         [](SGen& g) {
             // The window copies the layers' attributes (mode 3); older
             // recordings carry modes 0 and 1.
             const int32_t w = g.num(40, 140), h = g.num(30, 110), anchor = g.num(0, 8);
             const int32_t mode = g.c.chance(50) ? 3 : g.num(0, 1);
             g.arg(mode);
             return g.A.eventEditResize2(g.flow(), w, h, anchor, mode, true);
         }},
        {"canvas crop", 1,
         [](SGen& g) {
             const sSize p = g.paper();
             const int32_t x = g.num(0, p.x / 3), y = g.num(0, p.y / 3);
             // The corner lies in the first third of the paper and the size is drawn from 8 up to
             // what is left. On a paper 90 wide with x 30 the width is 8 to 60. If less than 8 is
             // left, num answers 8.
             const sBox b{x, y, g.num(8, p.x - x), g.num(8, p.y - y)};
             const int32_t mode = g.c.chance(50) ? 3 : g.num(0, 1);
             g.arg(mode);
             return g.A.eventEditCrop2(g.flow(), g.rasterLayer(), b, true, mode);
         }},
        // ---- pastes ----
        {"layer paste", 1,
         [](SGen& g) {
             const int32_t i = g.rasterLayer();
             const uint32_t shade = uint32_t(g.num(0, 255));
             const int32_t h = g.num(1, 40), w = g.num(1, 40);
             auto img = patternImage(w, h, shade);
             return g.A.eventLayerPaste(g.flow(), i, *img, nullptr, "", true);
         }},
        {"paste new layer", 1,
         [](SGen& g) {
             const uint32_t shade = uint32_t(g.num(0, 255));
             const int32_t h = g.num(1, 40), w = g.num(1, 40);
             auto img = patternImage(w, h, shade);
             SQlyHeader hdr;
             hdr.layerMode = g.mode();
             hdr.opacity = uint8_t(g.num(0, 255));
             hdr.viewPos = TPoint{g.num(-10, 10), g.num(-10, 10)};
             // Three times in ten no header is passed, and mode, opacity and place are left to the
             // document. They are drawn in either case.
             return g.A.eventPasteNewLayer(g.flow(), *img, g.c.chance(70) ? &hdr : nullptr, "貼り込み", true);
         }},
        {"paste layers", kFoundFault_pasteLayersDropHiddenColour ? 0u : 1u,
         [](SGen& g) {
             std::vector<std::unique_ptr<CLayerData>> paste;
             for (int32_t i : g.rasterList()) {
                 const CLayerData* src = g.layer(i);
                 // rasterList may have fallen back to an index without a layer; that entry is left
                 // out.
                 if (!src) continue;
                 auto l = std::make_unique<CLayerData>(0, false);
                 // The new layer is first made to match the source and then filled from it. The
                 // paste works on these copies, not on the document's own layers.
                 if (!l->createLayer(*src) || !l->copy(*src)) return false;
                 paste.push_back(std::move(l));
             }
             return g.A.EventPasteLayers(paste, g.num(0, g.count()), true);
         }},
    };
    ops.push_back({"layer move", 2, [](SGen& g) {
                       const int32_t i = g.rasterLayer(), dx = g.num(-10, 10), dy = g.num(-10, 10);
                       switch (g.num(0, 2)) {
                       case 0:
                           return g.A.eventLayerMove(g.flow(), i, dx, dy, true);
                       case 1:
                           return g.A.eventLayerMoveEx2(g.flow(), i, dx, dy, g.c.chance(50), true);
                       default: {
                           // Drawn in a statement of its own ahead of the list, because the call
                           // would leave open which of the two is drawn first.
                           const bool all = g.c.chance(50);
                           return g.A.EventMultipleLayersMove(g.flow(), g.rasterList(), dx, dy, all, true);
                       }
                       }
                   }});
    if (!kKnownFault_dissolveSeed) {
        ops.push_back({"layer dither", 1, [](SGen& g) {
                           const int32_t i = g.rasterLayer();
                           const int32_t level = g.num(0, 255);
                           return g.A.eventLayerDither(i, g.c.chance(70), level, true);
                       }});
    }
    if (!kKnownFault_combineStopsEarly)
        ops.push_back({"combine visible", 1, [](SGen& g) { return g.A.EventLayerCombine(g.flow()); }});
    // The text tool's selection text on the active layer: its glyphs shown
    // in the flow's alpha while it is typed, then committed as the window
    // commits it, or (as older builds recorded it) taken from that alpha.
    ops.push_back({"select text", 1, [](SGen& g) {
                       const int32_t i = g.activeRaster();
                       static const std::u16string texts[] = {u"A", u"文い", u"Ag9"};
                       const std::u16string& text = texts[g.num(0, 2)];
                       const int32_t points = g.num(8, 30);
                       auto list = typedText(text, points, 0xFF000000u, g.c.chance(30));
                       if (!list) return false;
                       // Marks the list as selection text. It has to be set before the first
                       // eventDrawText, as both calls below use the same list.
                       list->FMask = true;
                       const sSize p = g.paper();
                       const TPoint at{g.num(-4, p.x / 2), g.num(-4, p.y / 2)};
                       sBox box{0, 0, 0, 0};
                       // Shows the glyphs and records nothing; the event comes from one of the two
                       // branches below.
                       bool ok = g.A.eventDrawText(i, list.get(), at, box, false, false, false);
                       if (ok && g.c.chance(50)) {
                           g.arg(0);
                           sBox old{0, 0, 0, 0};
                           ok = g.A.eventDrawText(i, list.get(), at, old, true, false, false);
                       } else if (ok) {
                           g.arg(1);
                           ok = g.A.eventSelectText(g.flow(), i, eMaskAddType(g.num(0, 2)), true);
                       }
                       // Given up, the glyphs shown leave the flow's alpha.
                       if (TFlowImage* f = g.flow(); !ok && f) f->clearAlpha();
                       return ok;
                   }});
    // The groups are appended after the table above, and their order counts for the seeds like
    // that of the entries in it.
    wholePictureOps(ops);
    resolutionOps(ops);
    olderMergeOps(ops);
    textOps(ops);
    rulerOps(ops);
    filterOps(ops);
    adjustmentOps(ops);
    transformOps(ops);
    return ops;
}

// ---------------------------------------------------------------------------
// The run

class CRun {
public:
    CRun(CReplayChoices& c, const SReplayPropertyConfig& cfg) : m_c(c), m_cfg(cfg) {
        // Two screentones: a generated dot tone and an image pattern.
        SToneAttr a;
        // Fills in the attributes not set below.
        initToneAttr(a);
        a.pattern = tptRound;
        a.dpi = 600.0f;
        a.line = 60.0f;
        a.percent = 30.0f;
        a.degree = 45.0f;
        a.genName = false;
        a.name = "網点";
        tones.appendTone(a, true, nullptr);
        auto dots = rampChannel(6, 5);
        tones.appendPattern(*dots, 150, nullptr);
        // The host holds pointers into this object's own members, which is why CRun cannot be
        // copied or assigned.
        host.stroke = &s.stroke;
        host.render4 = &s.render4;
        host.render5 = &s.render5;
        host.tones = &tones;
        grads.makeDefault();
        host.grads = &grads;
        // Installed last, when the host is complete; the previous one is kept for the destructor.
        prevHost = setPaperHost(&host);
    }
    ~CRun() {
        // The document goes first, while the host it was made under is still installed and the
        // session it came from still exists.
        A.reset();
        setPaperHost(prevHost);
    }
    CRun(const CRun&) = delete;
    CRun& operator=(const CRun&) = delete;

    SReplayPropertyResult run() {
        // The recording runs at 1 or 8 threads and the first replay at the other number, so a
        // result that depends on how pixel work is divided shows up as a difference.
        const int32_t recordThreads = m_c.chance(50) ? 1 : 8;
        {
            CPixelThreadsScope threads(recordThreads);
            const sSize size = m_cfg.smallPicture ? sSize{m_c.range(24, 64), m_c.range(20, 48)}
                                                  : sSize{m_c.range(64, 160), m_c.range(48, 120)};
            m_res.log.push_back("picture " + std::to_string(size.x) + "x" + std::to_string(size.y) + " at " +
                                std::to_string(recordThreads) + " threads");
            A = s.newPicture(size.x, size.y);
            if (!A) return fail("the picture could not be made");
            // One entry for each event that making the picture recorded, all with the same text. A
            // replay therefore expects the finished empty picture after the first of them already.
            live.assign(A->recorder()->eventCnt, describeDocument(*A));
            liveNames.assign(live.size(), "picture");
            // Taken before the first operation; each later check compares with this gap and not
            // with zero.
            m_undoGap = undoGap();
            record();
        }
        if (!m_res.ok) return m_res;
        m_res.eventsRecorded = int32_t(A->recorder()->eventCnt);
        // The end state is described before any playback, together with the stream that the first
        // replay loads.
        const std::vector<std::string> want = describeDocument(*A);
        uint32_t events = 0;
        const std::vector<uint8_t> stream = PlaySession::streamOf(*A, events);
        // The palette has moved on to another tone by the time it plays.
        tones.setCurPat(int32_t(m_c.below(uint32_t(tones.count()))));
        {
            CPixelThreadsScope threads(recordThreads == 1 ? 8 : 1);
            auto B = s.newDocument();
            if (!PlaySession::load(*B, stream, events)) return fail("the stream could not be loaded");
            if (!replay(*B, want, "replayed")) return m_res;
        }
        if (m_cfg.viaFile) {
            CPixelThreadsScope threads(recordThreads);
            const std::string path = tempFile();
            if (!SaveEventFile(path, *A, false, -1, -1, m_c.chance(50)))
                return fail("the event file was not saved");
            auto C = s.newDocument();
            const int32_t code = LoadEventFileForPlay(path, *C);
            std::error_code ec;
            // The file is removed before the result is looked at, so a failed load leaves nothing
            // behind.
            std::filesystem::remove(path, ec);
            if (code != 0) return fail("the saved event file did not load: code " + std::to_string(code));
            if (!replay(*C, want, "replayed from the file")) return m_res;
        }
        {
            // As a render plays it: the saved event file played in the batch
            // mode, where a running stroke's colour waits until something
            // reads it and merges wait until the end; the picture it writes
            // is the window's, byte for byte.
            CPixelThreadsScope threads(recordThreads == 1 ? 8 : 1);
            const std::string path = tempFile();
            if (!SaveEventFile(path, *A, false, -1, -1, m_c.chance(50)))
                return fail("the event file to render was not saved");
            // Holds until the end of the block, so loading, playing and the merge of R all run in
            // batch mode.
            const CBatchRenderingScope render(true);
            auto R = s.newDocument();
            const int32_t code = LoadEventFileForPlay(path, *R);
            std::error_code ec;
            std::filesystem::remove(path, ec);
            if (code != 0) return fail("the event file to render did not load: code " + std::to_string(code));
            // Set after loading and before the first event is played, so that it covers the whole
            // playback.
            R->recorder()->holdPlayMerges = true;
            if (!replay(*R, want, "rendered from the file")) return m_res;
            // The playback held its merges back, so the picture has to be made here before it can
            // be compared.
            R->makeMergedImage();
            {
                // Switches batch mode off for the recorded document only, whose merged picture is
                // to be made the way the window makes it. The outer mode returns when the scope
                // closes.
                const CBatchRenderingScope window(false);
                A->makeMergedImage();
            }
            if (const std::string d = firstPixelApart(*A->getMergedImageLevel(0), *R->getMergedImageLevel(0));
                !d.empty())
                return fail("rendered from the file: the picture differs from the window's " + d);
        }
        return m_res;
    }

private:
    SReplayPropertyResult& fail(const std::string& why) {
        // The first failure is kept and later ones are ignored, since they tend to follow from it.
        // The reference returned lets run return it directly.
        if (m_res.ok) {
            m_res.ok = false;
            m_res.failure = why;
        }
        return m_res;
    }

    // The document's undo and redo depth less the recorder's: it must not
    // change, or undo would step one of the two further than the other.
    std::pair<int32_t, int32_t> undoGap() {
        const CUndoMngrEx* u = A->undoMngr();
        const CEventMngr& r = *A->recorder();
        // With 5 undo steps in the document and 7 in the recorder the gap is -2, and it has to
        // stay -2 after each operation, undo and redo. A document without an undo manager counts
        // as 0 and 0.
        return {(u ? u->getUndoCnt() : 0) - r.getUndoCnt(), (u ? u->getRedoCnt() : 0) - r.getRedoCnt()};
    }

    std::string gapText() {
        const CUndoMngrEx* u = A->undoMngr();
        const CEventMngr& r = *A->recorder();
        return "document undo " + std::to_string(u ? u->getUndoCnt() : 0) + " redo " +
               std::to_string(u ? u->getRedoCnt() : 0) + ", recorder undo " + std::to_string(r.getUndoCnt()) +
               " redo " + std::to_string(r.getRedoCnt()) + ", gap at the start " +
               std::to_string(m_undoGap.first) + "/" + std::to_string(m_undoGap.second);
    }

    void record() {
        // Built once and shared by later runs in the process, which works because the entries hold
        // no state of a run.
        static const std::vector<SOp> ops = operations();
        uint32_t total = 0;
        for (const SOp& op : ops) total += op.weight;
        for (int32_t n = 0; n < m_cfg.maxOps && m_res.ok; ++n) {
            // Undo and redo take one step in five.
            const uint32_t pick = m_c.below(total + total / 4);
            // Checked right after the draw, so that the 0 returned by an empty source is not taken
            // for a choice of the first operation.
            if (m_c.exhausted()) break;
            if (pick >= total) {
                step(m_c.chance(60) ? "undo" : "redo");
                continue;
            }
            // Adds up the weights until the number is passed. With the first weights 12 and 3, the
            // numbers 0 to 11 are a stroke and 12 to 14 a filled rectangle. An entry of weight 0
            // adds nothing and cannot be chosen.
            uint32_t acc = 0;
            const SOp* chosen = &ops.front();
            for (const SOp& op : ops)
                if (pick < (acc += op.weight)) {
                    chosen = &op;
                    break;
                }
            operate(*chosen);
        }
    }

    void operate(const SOp& op) {
        SGen g{m_c, s, tones, grads, *A, {}};
        CEventMngr& rec = *A->recorder();
        const uint32_t before = rec.eventCnt;
        // Kept for the case where the operation succeeds without an event; the document must then
        // still read like this.
        const std::vector<std::string> was = describeDocument(*A);
        const bool ok = op.run(g);
        // Unsigned on purpose or not, the difference still exposes a recorder that lost events:
        // one fewer reads as 4294967295 and fails the checks below.
        const uint32_t made = rec.eventCnt - before;
        m_res.log.push_back(std::string(op.name) + g.note + (ok ? "" : " (refused)"));
        // Asking for what already holds (a shown layer shown) succeeds with
        // nothing to record; anything else that succeeds records one event.
        if (ok && made == 0) {
            const std::string d = firstDifference(was, describeDocument(*A));
            if (!d.empty())
                return void(
                    fail(std::string(op.name) + " changed the document and recorded nothing\n  " + d));
        } else if (ok && made != 1) {
            return void(
                fail(std::string(op.name) + " recorded " + std::to_string(made) + " events, not one"));
        }
        if (!ok && made != 0)
            return void(
                fail(std::string(op.name) + " was refused but recorded " + std::to_string(made) + " events"));
        if (undoGap() != m_undoGap)
            return void(fail(std::string(op.name) + ": undo history and recorder apart (" + gapText() + ")"));
        if (const std::string stale = staleFlow(*A); !stale.empty())
            return void(fail(std::string(op.name) + ": " + stale));
        if (ok && made == 1) {
            // live gets one entry for the one event, which keeps its length equal to the number of
            // events in the stream. A new event also ends what could be redone.
            live.push_back(describeDocument(*A));
            liveNames.push_back(m_res.log.back());
            redo.clear();
        }
    }

    void step(const char* what) {
        // The second letter tells the two words apart: "redo" has an e there and "undo" an n.
        const bool isRedo = what[1] == 'e';
        CEventMngr& rec = *A->recorder();
        const uint32_t before = rec.eventCnt;
        // Index, rectangle and update word are handed over as variables, but nothing is read from
        // them afterwards; the step is judged by the document and the recorder.
        int32_t index = A->ActiveLayer();
        sRect rect{0, 0, 0, 0};
        uint16_t update = 0;
        const bool ok = isRedo ? A->eventLayerRedo(A->getActiveFlow(), index, rect, update)
                               : A->eventLayerUndo(A->getActiveFlow(), index, rect, update);
        m_res.log.push_back(std::string(what) + (ok ? "" : " (refused)"));
        // Counted signed, as an undo takes an event away: -1 for an undo, 1 for a redo and 0 for a
        // refused step.
        const int32_t moved = int32_t(rec.eventCnt) - int32_t(before);
        if (moved != (ok ? (isRedo ? 1 : -1) : 0))
            return void(
                fail(std::string(what) + " moved the recorder by " + std::to_string(moved) + " events"));
        if (undoGap() != m_undoGap)
            return void(fail(std::string(what) + ": undo history and recorder apart (" + gapText() + ")"));
        if (const std::string stale = staleFlow(*A); !stale.empty())
            return void(fail(std::string(what) + ": " + stale));
        if (!ok) return;
        if (isRedo) {
            // The document redid something that this run had not seen undone, so there is no state
            // to compare it with.
            if (redo.empty()) return void(fail("redo with nothing undone"));
            live.push_back(redo.back().first);
            liveNames.push_back(redo.back().second);
            redo.pop_back();
        } else {
            // The first two entries belong to making the picture. An undo that succeeds with only
            // those left has gone back beyond the first operation.
            if (live.size() <= 2) return void(fail("undo went past the picture"));
            // The undone state and its name move over to redo together and come back in reverse
            // order, the last undone first. live.back() is then the state the document must show.
            redo.emplace_back(live.back(), liveNames.back());
            live.pop_back();
            liveNames.pop_back();
        }
        // The step must give back the document as it stood: a replay never
        // sees an undone operation, and sees a redone one made afresh.
        if (const std::string d = firstDifference(live.back(), describeDocument(*A)); !d.empty())
            return void(fail(std::string(what) + " did not give back the document after " + liveNames.back() +
                             "\n  " + d));
    }

    bool replay(TPaper& P, const std::vector<std::string>& want, const char* how) {
        // The comma with false is there because fail returns the result object while this function
        // answers with a bool.
        if (!P.startPaintModeQS5()) return fail(std::string(how) + ": the document could not paint"), false;
        size_t i = 0;
        std::string first;
        // playAll calls this after each completed event, and i counts the events seen. The end
        // packet is passed over, as live has no entry for it.
        const SPlayDriverResult r = playAll(*P.recorder(), [&](const SEventHdr& h) {
            if (!first.empty() || (h.group == EVG_PAPER && h.code == EVP_END)) return;
            if (i >= live.size()) {
                first = "more events than were recorded";
            } else if (const std::string d = firstDifference(live[i], describeDocument(P)); !d.empty()) {
                first = "differs after event " + std::to_string(i) + " (" + std::to_string(int(h.group)) +
                        "/" + std::to_string(int(h.code)) + ", " + liveNames[i] + ")\n  " + d;
            }
            // Counted for a differing event too. After the first difference the test at the top
            // returns early, so i stops there and the first message is kept.
            ++i;
        });
        // A playback that stopped is reported first, since the differences after it are only a
        // consequence.
        if (!r.ok)
            return fail(std::string(how) + ": playback stopped at " + std::to_string(int(r.failed.group)) +
                        "/" + std::to_string(int(r.failed.code)) + " after " + std::to_string(i) + " events"),
                   false;
        // Compared once more at the end, because what changes after the last callback is not seen
        // by it.
        const std::string diff = firstDifference(want, describeDocument(P));
        if (!first.empty() || !diff.empty())
            return fail(std::string(how) + ": " + (first.empty() ? "the end" : first) + "\n  " + diff), false;
        // Reached when what was played agrees but some events did not come. An extra event has
        // already been caught in the callback.
        if (i != live.size())
            return fail(std::string(how) + ": " + std::to_string(i) + " events played of " +
                        std::to_string(live.size())),
                   false;
        return true;
    }

    std::string tempFile() {
        static int32_t n = 0;
        const std::filesystem::path dir = m_cfg.tempDir.empty() ? std::filesystem::temp_directory_path()
                                                                : std::filesystem::path(m_cfg.tempDir);
        // The process number keeps parallel test processes apart and the counter keeps apart the
        // files of one process. The caller removes the file.
        return (dir / ("replayprop-" + std::to_string(::getpid()) + "-" + std::to_string(++n) + ".fze"))
            .string();
    }

    CReplayChoices& m_c;
    // A reference, so the configuration must outlive the run.
    const SReplayPropertyConfig& m_cfg;
    SReplayPropertyResult m_res;
    PlaySession s;
    CToneMngr tones;
    CGradMngr grads{false, SGradAttr{}};
    PropertyHost host;
    IPaperHost* prevHost = nullptr;
    std::unique_ptr<TPaper> A;
    // The document's description after each recorded event, indexed by event number. liveNames
    // runs parallel to it with the log line of that event, for messages.
    std::vector<std::vector<std::string>> live;
    std::vector<std::string> liveNames;
    // Descriptions and names taken off live by undo, the most recently undone last; a new event
    // empties it.
    std::vector<std::pair<std::vector<std::string>, std::string>> redo;
    std::pair<int32_t, int32_t> m_undoGap{0, 0};
};

} // namespace

std::vector<std::string> replayPropertyOperations() {
    std::vector<std::string> names;
    for (const SOp& op : operations())
        if (op.weight > 0) names.push_back(op.name);
    return names;
}

SReplayPropertyResult runReplayProperty(CReplayChoices& choices, const SReplayPropertyConfig& config) {
    QuietServices quiet;
    // Put in place before the run exists, so that making its document is quiet as well.
    IUiServices* prevUi = setUiServices(&quiet);
    SReplayPropertyResult res;
    {
        // The inner block ends the run, and with it the document, while the quiet services are
        // still installed. They are a local object, so the previous ones have to be back before
        // this function returns.
        CRun run(choices, config);
        res = run.run();
    }
    setUiServices(prevUi);
    return res;
}
