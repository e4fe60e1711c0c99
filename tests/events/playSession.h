// A recorded drawing session and its replay, for the player's tests and its
// benchmark: the application's host stand-in hands each document the pen
// and renderers it paints with (the player's while its recorder plays, as a
// document window does), strokes are drawn through the document's own
// operations with recording on, and the stream is loaded into another
// document for playback.
#pragma once

#include <cmath>
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include "../support/LayerHash.h"
#include "document/Layer.h"
#include "document/Paper.h"
#include "document/PaperServices.h"
#include "events/evntMngr.h"
#include "image/strokePut.h"
#include "paint/Stroke.h"
#include "paint/pen.h"
#include "paint/pen5.h"
#include "paint/penShp.h"
#include "paint/strkmngr.h"
#include "paint/strkmngr4.h"
#include "platform/Stream.h"

class PlayHost : public DefaultPaperHost {
public:
    TStroke* stroke = nullptr;
    CPenRender* render4 = nullptr;
    CPenRender5* render5 = nullptr;

    static CEventMngr* playing(const TPaper& p) {
        CEventMngr* m = p.recorder();
        return m && m->isPlaying() ? m : nullptr;
    }
    TStroke* mainStroke() override { return stroke; }
    TStroke* activeStroke(const TPaper& p) override {
        CEventMngr* m = playing(p);
        return m ? m->playStroke : stroke;
    }
    CPenRender* activePenRender(const TPaper& p) override {
        CEventMngr* m = playing(p);
        return m ? m->playPenRender.get() : render4;
    }
    CPenRender5* activePenRender5(const TPaper& p) override {
        CEventMngr* m = playing(p);
        return m ? m->playPenRender5.get() : render5;
    }
    bool renderDrawsCoverage(const TPaper& p, ePaintLevel level) override {
        if (level == PAINT_LEVEL_Qs4) {
            CPenRender* r = activePenRender(p);
            return r && r->isEnbRender1();
        }
        CPenRender5* r = activePenRender5(p);
        return r && r->isEnbRender1();
    }
};

// The paint levels a stroke of the session is drawn at, and whether it is a
// shape (drawn through its points as they are, without smoothing).
struct SPlayStroke {
    ePaintLevel level;
    int32_t points;
    bool shape = false;
    // At level 2: begin with the first engine, as builds before 2.23 did.
    bool firstEngineBegin = false;
};

// The pen of the recorded sessions: a 6-pixel standard nib on both
// renderers, the newest engine's standard render mode, a red pen.
inline void setupSessionPen(TStroke& stroke, CPenRender& render4, CPenRender5& render5) {
    SPenParam pp{};
    initPenParam(pp, 6.0f);
    render4.changePenParam(pp);
    render5.changePenParam(pp);
    render5.changeMode(PRMODE_Std, PSMODE_Std, 1, 0);
    stroke.m_drawMode = DM_PEN;
    stroke.m_penWidth = 6.0f;
    stroke.m_drawColor = 0x00E01030u;
    render5.updatePenColor();
}

class PlaySession {
public:
    PlayHost host;
    TStroke stroke{1};
    CPenRender render4{&stroke, false};
    CPenRender5 render5{&stroke, false};

    PlaySession() {
        baseUse = std::make_unique<CPutContextScope>(baseCtx);
        initPixelPutUnit();
        host.stroke = &stroke;
        host.render4 = &render4;
        host.render5 = &render5;
        prevHost = setPaperHost(&host);
        setupSessionPen(stroke, render4, render5);
    }
    ~PlaySession() {
        setPaperHost(prevHost);
        baseUse.reset();
    }
    PlaySession(const PlaySession&) = delete;
    PlaySession& operator=(const PlaySession&) = delete;

    // An empty document, as a window makes one for a file to be played.
    std::unique_ptr<TPaper> newDocument() {
        static int32_t number = 96000;
        auto p = std::make_unique<TPaper>(nullptr, ++number);
        if (CEventMngr* rec = p->recorder()) rec->setOwnerRenderers(&render4, &render5);
        return p;
    }
    // A recorded picture of w x h that can paint at every level, with the
    // default rulers the main window gives a new picture.
    std::unique_ptr<TPaper> newPicture(int32_t w, int32_t h) {
        auto p = newDocument();
        if (!p->LayerCreate("session", p->getActiveFlow(), w, h) || !p->startPaintModeQS5()) return nullptr;
        p->setInitialtRuler(TPaper::kCreateRulerVersion);
        return p;
    }

    // The points of the k-th stroke: a wavy line with rising pressure; at
    // the newest level the last point has pressure 0, which closes it.
    static std::vector<SEvStrokePoint> strokePoints(int32_t k, int32_t n, ePaintLevel level) {
        std::vector<SEvStrokePoint> pts;
        for (int32_t i = 0; i < n; ++i) {
            const float x = 8.0f + 1.75f * float(i) + 3.0f * float(k % 4);
            const float y = 10.0f + 9.0f * float(k % 7) + 4.0f * std::sin(0.3f * float(i));
            const float p = 0.3f + 0.6f * float(i) / float(n);
            pts.push_back({x, y, level == PAINT_LEVEL_Qs5 && i + 1 == n ? 0.0f : p});
        }
        return pts;
    }

    // Draws a stroke with recording on, as the document window does.
    bool drawStroke(TPaper& P, const SPlayStroke& s, const std::vector<SEvStrokePoint>& pts) {
        if (!P.switchPaintLevel(s.level) || pts.empty()) return false;
        CStrokeMngr* m4 = P.strokeManager4();
        CStrokeMngr5* m5 = P.strokeManager5();
        const int32_t smooth = m5 ? m5->getSmoothLevel() : 0;
        const eInterpolateType ipt = m5 ? m5->getInterpolateType() : iptLinear;
        if (s.shape) {
            stroke.m_bDrawShape = stroke.m_bRawPoint = true;
            if (s.level == PAINT_LEVEL_Qs5 && m5) {
                m5->setInterpolateType(iptLinear);
                m5->setSmoothLevel(0);
            } else if (m4) {
                m4->setCorrection(corRaw);
            }
        }
        stroke.m_drawLayer = P.ActiveLayer();
        SPutContext ctx;
        P.buildPutContext(ctx, &stroke);
        bool ok = true;
        {
            CPutContextScope use(ctx);
            TFlowImage& f = *P.getActiveFlow();
            for (size_t i = 0; i < pts.size() && ok; ++i) {
                const SEvStrokePoint& q = pts[i];
                switch (s.level) {
                case PAINT_LEVEL_Qs2:
                    ok = i != 0               ? P.EventStrokeAdd2(f, stroke, q.x, q.y, q.p, true, nullptr)
                         : s.firstEngineBegin ? P.EventStrokeBegin(f, stroke, q.x, q.y, q.p, true)
                                              : P.eventStrokeBegin2(f, stroke, q.x, q.y, q.p, true);
                    break;
                case PAINT_LEVEL_Qs4:
                    if (i == 0) P.SetInfluenceOpaqueStroke4(true);
                    ok = i == 0 ? P.eventStrokeBegin4(f, stroke, q.x, q.y, q.p, true)
                                : P.eventStrokeAdd4(f, stroke, q.x, q.y, q.p, true);
                    break;
                default:
                    ok = i == 0 ? P.eventStrokeBegin5(f, stroke, q.x, q.y, q.p, true)
                                : P.eventStrokeAdd5(f, stroke, q.x, q.y, q.p, true);
                    break;
                }
            }
            sBox box{};
            if (ok) {
                ok = s.level == PAINT_LEVEL_Qs2   ? P.EventStrokeEnd(f, stroke, box, true)
                     : s.level == PAINT_LEVEL_Qs4 ? P.eventStrokeEnd4(f, stroke, box, true)
                                                  : P.eventStrokeEnd5(f, stroke, box, true);
            }
        }
        if (s.shape) {
            // The window puts the user's smoothing back after a shape.
            stroke.m_bDrawShape = stroke.m_bRawPoint = false;
            if (m5) {
                m5->setInterpolateType(ipt);
                m5->setSmoothLevel(smooth);
            }
            if (m4) m4->setCorrection(corAvr);
        }
        return ok;
    }

    // The recorded stream of P closed by the end packet, as an event file
    // carries it, and its event count.
    static std::vector<uint8_t> streamOf(TPaper& P, uint32_t& events) {
        CEvVectorSink sink;
        CEventMngr& rec = *P.recorder();
        rec.saveDataAll(sink);
        sink.bytes.push_back(EVG_PAPER);
        sink.bytes.push_back(EVP_END);
        events = rec.eventCnt + 1;
        return sink.bytes;
    }

    // Loads a stream into the recorder of a fresh document for playback.
    static bool load(TPaper& P, const std::vector<uint8_t>& bytes, uint32_t events) {
        TMemoryStream s;
        if (!bytes.empty() && s.Write(bytes.data(), int64_t(bytes.size())) != int64_t(bytes.size()))
            return false;
        s.Seek(0, soBeginning);
        return P.recorder()->loadData(s, uint32_t(bytes.size()), events) == bytes.size();
    }

    static uint64_t hashOf(const TPaper& P, int32_t layer = 0) {
        const CLayerData* l = P.getLayerData(layer);
        return l && l->imageTC ? layerHash(*l) : 0;
    }

private:
    SPutContext baseCtx;
    std::unique_ptr<CPutContextScope> baseUse;
    IPaperHost* prevHost = nullptr;
};
