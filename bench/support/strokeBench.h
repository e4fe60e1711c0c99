#pragma once
// What the stroke benchmarks share: a host that serves one pen and its
// renderers to the documents, and the newest engine's round brush.
#include "document/PaperServices.h"
#include "paint/Stroke.h"
#include "paint/pen.h"
#include "paint/pen5.h"
#include "paint/penShp.h"

namespace benchstroke {

class Host : public DefaultPaperHost {
public:
    TStroke* stroke = nullptr;
    CPenRender* render4 = nullptr;
    CPenRender5* render5 = nullptr;
    TStroke* mainStroke() override { return stroke; }
    TStroke* activeStroke(const TPaper&) override { return stroke; }
    bool renderDrawsCoverage(const TPaper&, ePaintLevel) override { return render5->isEnbRender1(); }
    CPenRender* activePenRender(const TPaper&) override { return render4; }
    CPenRender5* activePenRender5(const TPaper&) override { return render5; }
};

// A round pen of the radius on layer 0, drawn by the newest engine.
inline void roundBrush(TStroke& stroke, CPenRender5& render5, float radius, uint32_t colour) {
    SPenParam pp{};
    initPenParam(pp, radius);
    render5.changePenParam(pp);
    render5.changeMode(PRMODE_Std, PSMODE_Std, 1, 0);
    stroke.m_drawMode = DM_PEN;
    stroke.m_penWidth = radius;
    stroke.m_drawColor = colour;
    stroke.m_drawLayer = 0;
    render5.updatePenColor();
}

} // namespace benchstroke
