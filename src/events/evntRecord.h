// The document's packet writers: the recorder behind IPaperRecorder.
//
// Every recordable operation of the document calls one writer of the
// installed IPaperRecorder; this one turns the call into the status records
// and the packet of the document's own CEventMngr. It is the writer the
// document uses unless a test installs another.
#pragma once

#include <algorithm>
#include <cstdint>
#include <initializer_list>
#include <span>
#include <string>
#include <vector>

#include "document/PaperServices.h"
#include "events/evnt.h"

class CEventMngr;
struct SBlkTextData;
struct SColorMask;
struct SPicCol;
class TFontList;
class TRulerData;

// Which status records an event states before its packet.
enum class TEvStatusSet : uint8_t {
    none,
    control, // the application record only
    basic,   // document, target, tone and gradient
    all,     // basic and the pen records of every engine
};

// Writes one set of status records; true while not recording.
bool evWriteStatusSet(CEventMngr& m, TEvStatusSet set);
// The status set, then the event packet; false at the first failure (the
// event packet is then not written). True while not recording.
bool evRecordEvent(CEventMngr& m, TEvStatusSet set, uint8_t group, uint8_t code, const void* fixed,
                   uint32_t fixedLen, const void* var = nullptr, uint32_t varLen = 0);
// The next event states its target again.
void evClearTarget(CEventMngr& m);
// A name as packets carry it: UTF-16LE with its terminating character.
std::vector<uint8_t> evNameBytes(const std::string& utf8);
// Whether an operation's code is one of those it may write.
inline bool evCodeIn(int32_t code, std::initializer_list<int32_t> list) {
    return std::find(list.begin(), list.end(), code) != list.end();
}
// A point of the document as packets carry it (rounded half to even).
SEvPoint evPointOf(float x, float y);
// A figure point as the player hands it back from its packet. A figure that
// is recorded is drawn from these points, so that its replay draws it alike.
sFPos evRecordedPoint(const sFPos& p);

class CPaperEventRecorder : public IPaperRecorder {
public:
    bool pushEventCreatePaperEx(CEventMngr& rec, int32_t pw, int32_t ph, int32_t lw, int32_t lh, int32_t dpi,
                                bool ctp, bool ltp, int32_t rulerVersion) override;
    bool pushEventBegin(CEventMngr& rec) override;
    bool pushEventPaperColor(CEventMngr& rec, uint32_t color) override;
    bool pushEventLayerTrans(CEventMngr& rec, int32_t index, int32_t opacity) override;
    bool pushEventLayerGroup(CEventMngr& rec, bool in, int32_t index, int32_t layerCount,
                             std::span<const uint8_t> before, std::span<const uint8_t> after) override;
    bool pushEventStrokeBegin(CEventMngr& rec, float x, float y, float p) override;
    bool pushEventStrokeAdd(CEventMngr& rec, float x, float y, float p) override;
    bool pushEventStrokeEnd(CEventMngr& rec) override;
    bool cancelEventStroke(CEventMngr& rec) override;
    bool pushEventLayerCmd(CEventMngr& rec, int32_t index, int32_t index2, int32_t cmd) override;
    bool pushEventLayersCmd(CEventMngr& rec, int32_t code, int32_t active, int32_t value,
                            std::span<const int32_t> indices) override;
    bool pushEventLayerValue(CEventMngr& rec, int32_t code, int32_t layer, int32_t value) override;
    bool pushEventMask(CEventMngr& rec, int32_t code, int32_t layer, int32_t mask, int32_t a,
                       int32_t b) override;
    bool pushEventMaskName(CEventMngr& rec, int32_t layer, int32_t mask, const std::string& title) override;
    bool pushEventSelectFigure(CEventMngr& rec, int32_t code, int32_t layer, int32_t mask, uint8_t addType,
                               std::span<const sFPos> points, bool antiAlias) override;
    bool pushEventFill(CEventMngr& rec, int32_t code, int32_t layer, uint32_t color,
                       std::span<const sFPos> points, bool antiAlias) override;
    bool pushEventFloodFill(CEventMngr& rec, int32_t code, int32_t layer, const sPos& start, int32_t target,
                            int32_t limit, bool antiAlias, int32_t addType) override;
    bool pushEventLayerOp(CEventMngr& rec, int32_t code, std::span<const int32_t> values,
                          const std::string& name) override;
    bool pushEventLayerImage(CEventMngr& rec, int32_t code, int32_t index, const TMTC& image,
                             const SQlyHeader* hdr, const std::string& name) override;
    bool pushEventPasteMask(CEventMngr& rec, int32_t active, int32_t index, const TChannel& ch,
                            const TPoint& pos, const std::string& title) override;
    bool pushEventSelectAlpha(CEventMngr& rec, int32_t code, int32_t layer, uint8_t addType,
                              const TChannel& alpha) override;
    bool pushEventAlphaColorRange(CEventMngr& rec, int32_t layer, int32_t mask, const SColorMask& param,
                                  const SPicCol* cols, const TChannel& ch) override;
    bool pushEventPasteTextLayer(CEventMngr& rec, const SQlyHeader& hdr, const SBlkTextData& text,
                                 const TFontList& list, const std::string& name) override;
    bool pushEventLayerDrawText(CEventMngr& rec, int32_t idx, int32_t w, int32_t h, const sPos& pos,
                                const sBox& box, const TFontList& list, bool newLayer,
                                bool targetMask) override;
    bool pushEventLayerMoveText(CEventMngr& rec, int32_t idx, int32_t dx, int32_t dy) override;
    bool pushEventLayerRasterizeText(CEventMngr& rec, int32_t idx) override;
    bool pushEventPasteRuler(CEventMngr& rec, int32_t index, const TRulerData& ruler) override;
    // In evntRecord_paperRuler.cpp.
    bool pushEventRulerCreate(CEventMngr& rec, int32_t index, const TRulerData& ruler,
                              const sRect& r) override;
    bool pushEventRulerCmd(CEventMngr& rec, int32_t index, const TRulerData& ruler, int32_t a, int32_t b,
                           int32_t code) override;
    bool pushEventRulerEdit(CEventMngr& rec, const TRulerData& ruler, int32_t code,
                            const SRulerEditArgs& args) override;
    bool pushEventResize(CEventMngr& rec, int32_t w, int32_t h, int32_t anchor, int32_t mode) override;
    bool pushEventCrop(CEventMngr& rec, int32_t layer, int32_t mode, const sBox& box) override;
    bool pushEventResolution(CEventMngr& rec, int32_t code, int32_t w, int32_t h, int32_t mode) override;
    bool pushEventLayersMove(CEventMngr& rec, int32_t code, int32_t active, int32_t mask, int32_t dx,
                             int32_t dy, int32_t option, std::span<const int32_t> indices) override;
    bool pushEventPasteLayers(CEventMngr& rec, int32_t position, std::span<const CLayerData* const> layers,
                              int32_t value) override;
    // In evntRecord_transform.cpp.
    bool pushEventLayerCmdEx(CEventMngr& rec, int32_t code, int32_t layer, int32_t second, int32_t a,
                             int32_t b) override;
    bool pushEventPaperCmd(CEventMngr& rec, int32_t code) override;
};

// The 72-byte layer header of a pasted layer, laid out as the document
// file's layer block stores it.
void evLayerHeaderBytes(const SQlyHeader& hdr, int32_t index, uint8_t out[72]);
