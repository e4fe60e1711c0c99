// The packets of the whole-document size changes: canvas size, crop and
// resolution.
#include "document/Layer.h"
#include "document/LayerMngr.h"
#include "document/Paper.h"
#include "events/evntMngr.h"
#include "events/evntRecord.h"

bool CPaperEventRecorder::pushEventResize(CEventMngr& rec, int32_t w, int32_t h, int32_t anchor,
                                          int32_t mode) {
    const SEvResize r{uint16_t((uint32_t(mode) & 0xFFu) << 8 | (uint32_t(anchor) & 0xFFu)), uint32_t(w),
                      uint32_t(h)};
    return evRecordEvent(rec, TEvStatusSet::basic, EVG_PAPER, 37, &r, sizeof r);
}

bool CPaperEventRecorder::pushEventCrop(CEventMngr& rec, int32_t layer, int32_t mode, const sBox& box) {
    // The rectangle field holds the box as the operation takes it.
    const SEvCropEx r{uint16_t(layer), uint16_t(mode), SEvRect{box.x, box.y, box.w, box.h}};
    return evRecordEvent(rec, TEvStatusSet::basic, EVG_PAPER, 36, &r, sizeof r);
}

bool CPaperEventRecorder::pushEventResolution(CEventMngr& rec, int32_t code, int32_t w, int32_t h,
                                              int32_t mode) {
    if (!evCodeIn(code, {3, 9, 12, 38, 39})) return false;
    if (rec.curStatus != esRecording) return true;
    if (!rec.writeBasicStatus()) return false;
    // The change lays every text out anew: the player needs each text as
    // it stands, whatever it replayed before.
    if (const TPaper* paper = rec.ownerPaper) {
        const TFontList none;
        for (int32_t i = 0; i < paper->getLayerCount(); ++i) {
            const CLayerData* l = paper->getLayerData(i);
            if (!l || !l->isTextLayer()) continue;
            const TFontList& list = l->FTextList ? *l->FTextList : none;
            if (!rec.writeFontAttr2(i, list, true)) return false;
            for (int32_t k = 0; k < list.Count(); ++k)
                if (!rec.writeFontText2(styledCharOf(*list.getTextData(k)), EVS_FONT_TEXT2)) return false;
        }
    }
    const SEvResolution r{uint16_t(mode), uint32_t(w), uint32_t(h)};
    return evRecordEvent(rec, TEvStatusSet::none, EVG_PAPER, uint8_t(code), &r, sizeof r);
}
