#pragma once
// A brush stroke painted straight into a document, with no window: one
// stroke with the renderers of levels 4 and 5, a round pen of the given
// radius in the standard mode, served to every document by a host installed
// for the object's lifetime (the previous host comes back after).
#include <cstdint>

#include "document/PaperServices.h"
#include "paint/Stroke.h"
#include "paint/pen.h"
#include "paint/pen5.h"
#include "paint/penShp.h"

class StrokePenHost : public DefaultPaperHost {
public:
    explicit StrokePenHost(float radius, uint32_t colour = 0x00C04020u) : m_prev(setPaperHost(this)) {
        SPenParam pp{};
        initPenParam(pp, radius);
        render5.changePenParam(pp);
        render5.changeMode(PRMODE_Std, PSMODE_Std, 1, 0);
        stroke.m_drawMode = DM_PEN;
        stroke.m_penWidth = radius;
        stroke.m_drawColor = colour;
        render5.updatePenColor();
    }
    ~StrokePenHost() override { setPaperHost(m_prev); }
    StrokePenHost(const StrokePenHost&) = delete;
    StrokePenHost& operator=(const StrokePenHost&) = delete;

    TStroke* mainStroke() override { return &stroke; }
    TStroke* activeStroke(const TPaper&) override { return &stroke; }
    bool renderDrawsCoverage(const TPaper&, ePaintLevel) override { return render5.isEnbRender1(); }
    CPenRender* activePenRender(const TPaper&) override { return &render4; }
    CPenRender5* activePenRender5(const TPaper&) override { return &render5; }

    TStroke stroke{1};
    CPenRender render4{&stroke, false};
    CPenRender5 render5{&stroke, false};

private:
    IPaperHost* m_prev;
};
