// The status records of the recorder: the state an event depends on but does
// not carry itself (target layer and mask, canvas and pen colours, pen size,
// gradient, tone, nib). The recorder keeps the record it wrote last of each
// kind and writes a record again only when the state it is made from has
// changed, just before the event that needs it; the player reads the records
// back into the same places.
//
// The records are built here from plain values (the make... functions), so
// that what a record holds can be seen without a document; the recorder's
// write... operations (CEventMngr) take the values from its document and pen.
#pragma once

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "events/evnt.h"

class TPaper;
class TStroke;
class TFontList;
class CLayerData;
class TChannel;
struct sBox;
struct TEditTextData;

// What the document window refreshes after a replayed step; each replay
// handler adds to the step's set.
enum eEvPlayUpdt : uint32_t {
    updtRefresh = 1,
    updtPreview = 2,
    updtCaption = 4,
    updtAnts = 8,
    updtLayerWin = 16,
    updtSelectWin = 32,
    updtRulerWin = 64,
    updtRulerImage = 128,
    updtPenMtdWin = 256,
    updtPenShpWin = 512,
    updtSize = 1024,
};

// What a record's make step reports, and so what the writer does with it.
enum TEvMakeRule : uint8_t {
    // Unchanged when it was written before and equals the stored record.
    evMakeChanged,
    // Unchanged when it was written before or equals the stored record:
    // stated at most once until its flag is cleared.
    evMakeOnce,
    // Always stored and written (the target record).
    evMakeAlways,
};

// The last record of each kind, written or replayed.
struct SEvStatusRecords {
    SEvPaperStat paperStatus{};
    SEvPaperColor paperColor{};
    SEvBgColor bgColor{};
    SEvGradPos gradPos{};
    SEvGradType gradType{};
    SEvTrgtObj trgtObj{};
    SEvFlags evFlags{};
    SEvPenFlags penFlags{};
    SEvPenAttr penAttr{};
    SEvPenSize penSize{};
    SEvPenEffect penEffect{};
    SEvFontAttr fontAttr{};
    SEvFontAttrA fontAttrA{};      // the older font record, kept as it was played
    std::vector<uint8_t> fontText; // UTF-16LE with its terminating character
    SEvTextData textData{};
    SEvRulerAttr rulerAttr{};
    SEvInfoSysTime infoSysTime{};

    SEvPen4Map pen4Map{};
    SEvPen4Color pen4Color{};
    SEvPen4Param pen4Param{};
    SEvPen4Attr pen4Attr{};
    SEvPen4ShapeID pen4ShapeID{};
    SEvPen4RenderMode pen4RenderMode{};
    SEvPen4RenderParam pen4RenderParam{};
    SEvPen4RenderOpt pen4RenderOpt{};
    SEvPen4StrokeParam pen4StrokeParam{};
    SEvPen5Map pen5Map{};
    SEvPen5Color pen5Color{};
    SEvPen5Param pen5Param{};
    SEvPen5Attr pen5Attr{};
    SEvPen5ShapeID pen5ShapeID{};
    SEvPen5RenderMode pen5RenderMode{};
    SEvPen5RenderParam pen5RenderParam{};
    SEvPen5RenderOpt pen5RenderOpt{};
    SEvPen5StrokeParam pen5StrokeParam{};
    SEvToneID toneCache{};
};

// ---- records made from the document and the pen ----

// A colour word 0x00RRGGBB as the blue, green and red bytes of a record.
void evColorBytes(uint32_t colour, uint8_t out[3]);

SEvPaperStat makePaperStatRec(uint32_t layerBindVersion);
SEvPaperColor makePaperColorRec(uint32_t canvasColour);
SEvBgColor makeBgColorRec(uint32_t penBgColour, bool canvasVisible, bool bgPatternVisible);
SEvFlags makeEvFlagsRec(bool maskEnabled, bool useTone, bool useGradation);
SEvPenFlags makePenFlagsRec(const TStroke& pen);
// The pen's draw colour, draw mode and opacity (getOpaque).
SEvPenAttr makePenAttrRec(const TStroke& pen);
SEvPenSize makePenSizeRec(const TStroke& pen);
SEvPenEffect makePenEffectRec(const TStroke& pen);
// The target: the active layer and mask; 65535 stands for "none" (-1).
SEvTrgtObj makeTrgtObjRec(int32_t layer, int32_t mask);

// The layer attribute records of a layer (6 and 18 bytes).
SEvLayerAttr makeLayerAttrRec(const CLayerData& layer);
SEvLayerAttrEx makeLayerAttrExRec(const CLayerData& layer);
// The staged paste record (97) of a layer: head, attributes with the link
// index, name, text part of a text layer and the used part of its image.
// False when the layer has no image or is too large for a record.
bool makePasteLayerRec(const CLayerData& layer, std::vector<uint8_t>& out);

// ---- text records ----

// The text part of a staged text layer (status 97): position, box, 4
// reserved bytes and the text data.
#pragma pack(push, 1)
struct SEvPasteText {
    SEvPoint pos;
    SEvBox box;
    uint8_t resv[4];
    SEvTextData data;
};
#pragma pack(pop)
static_assert(sizeof(SEvPasteText) == 40);

// A text's place and box as a packet states them: within the reach of a
// document, so that the text images sized for the box can be made and no
// corner computed from it overflows.
inline bool evTextBoxOk(int64_t x, int64_t y, int64_t w, int64_t h) {
    constexpr int64_t kReach = 10000;
    return x >= -kReach && x <= kReach && y >= -kReach && y <= kReach && w >= 0 && w <= kReach && h >= 0 &&
           h <= kReach;
}

// The record of a new text layer (status 35): blend mode 3, opacity 255.
SEvLayerCreate makeTextLayerCreateRec(int32_t position, int32_t width, int32_t height);
SEvTextData makeTextDataRec(int32_t idx, int32_t count, uint8_t align, bool vert, bool mask);
// The text-layer data of a character list (status 46): its count,
// alignment, direction and mask flag; resv2 := restore.
SEvTextData makeFontAttr2(int32_t idx, const TFontList& list, uint8_t restore);

// One styled character of a text layer, as status 47 and 96 carry it.
struct SEvStyledChar {
    uint16_t charCode = 0;
    std::string fontName; // 8-bit text, cut to 124 bytes
    uint16_t charSet = 0;
    uint16_t fontSize = 0;
    uint8_t fontParam[60] = {};
    uint8_t fontParam2[20] = {};
    int32_t x = 0, y = 0; // the character's kerning and leading
    // bit 0 italic, 1 bold, 2 underline, 3 strike-out; 4 border, 5 outline,
    // 7 anti-aliased
    uint32_t flags = 0;
    uint32_t value = 0; // the character's colour (sBGRA)
    std::vector<SEvTextOutLineData> runs;
};
// The styled character of a text layer's character: code, font, style,
// spacing, colour, switches, its text and glyph metrics and its flattened
// outline as runs (none when the outline is too long for the record).
SEvStyledChar styledCharOf(const TEditTextData& ch);
// The character a styled character record (its head and runs, len bytes in
// all) describes, its outline taken from the runs. False when the record is
// short, its runs do not fill the rest of it in whole runs or its font name
// overruns its field.
bool evTextCharOf(const uint8_t* rec, uint32_t len, TEditTextData& out);
// 234 + 16 x the character's run count.
uint32_t getFontText2DataLength(const SEvStyledChar* ch);
// The bytes of the record (getFontText2DataLength of them).
std::vector<uint8_t> makeFontText2(const SEvStyledChar& ch);

// UTF-16LE bytes of text with its terminating character.
std::vector<uint8_t> evTextBytes(const std::u16string& text);

// Copies a fixed record from the front of a payload; false when it is shorter.
template <class R> bool evReadRec(R& out, const uint8_t* payload, uint32_t len) {
    if (!payload || len < sizeof(R)) return false;
    std::memcpy(&out, payload, sizeof(R));
    return true;
}

// ---- packed byte images ----

// The bytes of a box of an 8-bit channel, rows top-down, box.w bytes each
// (the box must lie inside the channel).
std::vector<uint8_t> evChannelBytes(const TChannel& ch, const sBox& box);
// Packs raw with the in-house packer into packed; false when it fails.
bool evPackBytes(const std::vector<uint8_t>& raw, std::vector<uint8_t>& packed);

// ---- the recording time ----

// The current time in UTC. Tests replace the source; nullptr restores the
// system clock. Returns the previous source.
using fptrEvSystemTime = SEvInfoSysTime (*)();
fptrEvSystemTime setEvSystemTimeSource(fptrEvSystemTime source);
SEvInfoSysTime evSystemTimeNow();
