// The drawing-event recorder and player that each document owns.
//
// Every change to a document goes through one of its event operations, which
// has the recorder write the status records the change depends on and then
// the change's packet; undo and redo of the document move the recorder by
// whole events. This object holds the segmented stream (CEventStore), the
// objects whose state the status records take, and the recording state. The
// packet writers of the document's operations, the status records, event
// files and the player build on it.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "events/evnt.h"
#include "events/evntPlayer.h"
#include "events/evntStore.h"
#include "events/statusRec.h"
#include "paint/penTypes.h"

class TPaper;
class TStroke;
class CToneMngr;
class CPenRender;
class CPenRender5;
class CStrokeMngr;
class CStrokeMngr5;
class CColorSlotGroup;
class CPenShapeObj;
class TChannel;
class TPaintParam;
class CLayerData;
class TMTC;
class TRulerData;
class TFontList;
struct SStrokeParam;
struct SColorMask;
struct SPicCol;
struct SPutContext;
class TStream;

// Version of the event format this program writes (and assumes when nothing
// was loaded).
constexpr uint8_t EV_FILE_VERSION = 71;

// The application status record written at the start of every recording.
constexpr uint16_t EV_APP_VER_MAJOR = 5;
constexpr uint16_t EV_APP_VER_MINOR = 517;

class CEventMngr : public CEventStore {
public:
    // owner: the document; unitLen: segment size (64 KiB for a document);
    // limit: bytes the segment list is first sized for (1 MiB).
    CEventMngr(TPaper* owner, uint32_t unitLen, uint32_t limit);
    ~CEventMngr() override;

    TPaper* ownerPaper = nullptr;
    TStroke* ownerStroke = nullptr; // the pen whose values the status records take
    CPenRender* ownerPenRender = nullptr;
    CPenRender5* ownerPenRender5 = nullptr;
    CStrokeMngr* ownerStrokeMngr = nullptr;   // paint level 4
    CStrokeMngr5* ownerStrokeMngr5 = nullptr; // newest engine
    CToneMngr* ownerToneMngr = nullptr;
    std::unique_ptr<CColorSlotGroup> curGradGroup; // last recorded or replayed stops (owned)

    bool fileLoaded = false;               // the stream came from a file or continues a playback
    uint8_t fileVersion = EV_FILE_VERSION; // of the loaded stream
    uint16_t fileExtFlags = 0;             // flags word of the loaded event chunk
    SEvAppStat appStat = {};               // last written application status
    SEvStatusRecords stat;                 // last written (or replayed) record of each other kind
    // The nib the brush paints with, taken like the renderers (not owned).
    CPenShapeObj* ownerPenShapeObj = nullptr;

    // Empties the store and prepares the event table with room for backMax
    // events behind and foreMax ahead; takes the pen and tone manager. False
    // when the recorder has no segment size or memory is short.
    bool start(TStroke* stroke, CToneMngr* toneMngr, int32_t backMax, int32_t foreMax);
    // start, then records from now on, beginning with the application status.
    bool startRecording(TStroke* stroke, CToneMngr* toneMngr, int32_t backMax, int32_t foreMax);
    // Empties the store; the document goes on without recording.
    void stopRecording();
    bool isPlaying() const { return curStatus == esPlaying; }

    // The document's active renderers, taken when recording starts; set by the
    // document before startRecording and whenever it replaces them.
    void setOwnerRenderers(CPenRender* render4, CPenRender5* render5);
    // The document's current stroke managers (it calls this whenever it
    // changes them).
    void updateStrokeMngr(CStrokeMngr* mngr4, CStrokeMngr5* mngr5);

    // Copies the written flags out and clears the target record's, so that the
    // next event states its target again (the document calls it after an
    // event undo).
    void disableEnbStat(bEvEnbF& out);

    // Writes a status record unless it equals the one written last (and is
    // still flagged): 0 unchanged, 1 written (or stored while not
    // recording), 2 the write failed.
    int writeStatusIfChanged(uint8_t code, eEvEnbF flag, void* stored, const void* rec, uint32_t len);
    // The application status record; true while not recording.
    bool writeControlStatus();

    // ---- status records (statusRec.cpp) ----
    //
    // Each writer makes its record from the document (ownerPaper) or the pen
    // (ownerStroke), compares it with the stored one as its rule says and
    // writes it as a status packet when it changed. Integer results: 0
    // unchanged, 1 written, 2 failed; Boolean results: false at the first
    // failure (a missing document or pen is a failure), true while not
    // recording. A failed record stops the event that needed it.

    // The general writer behind every record: stores rec in stored (len
    // bytes) and writes it when the rule finds it changed.
    int writeStatusRecord(uint8_t code, eEvEnbF flag, void* stored, const void* rec, uint32_t len,
                          TEvMakeRule rule);
    // Records 0, 1, 2, 3, 4, 5, 8, 12, then the tone and the gradient stops.
    bool writeBasicStatus();
    // The pen records of the first engines (13, 16, 17, 18).
    bool writePen2Status();
    // The pen attribute record (16) alone, which the newer engines use too.
    bool writePenAttrStatus();
    // Basic status, the first engines' pen, then both newer engines' records.
    bool writeAllStatus();
    // The target record (8), written every time.
    bool writeTargetStatus();
    // Text records. logfont: the 92 bytes of the font description.
    bool writeFontAttr(const uint8_t* logfont, uint16_t spacing, uint16_t leading);
    bool writeFontText(const std::u16string& text);
    bool writeCreateTextLayer(int32_t position, int32_t width, int32_t height);
    // Written every time.
    bool writeFontAttr2(int32_t idx, int32_t count, bool mask, bool vert, uint8_t align);
    bool writeFontAttr2(int32_t idx, const TFontList& list, bool restore);
    // code: EVS_FONT_TEXT2 (a character of a text layer) or
    // EVS_FONT_TEXT2_PASTE (one of a layer to be pasted); written every time.
    bool writeFontText2(const SEvStyledChar& ch, uint8_t code);
    // The ruler the next ruler packet acts on (80).
    bool writeRulerAttr(int32_t index, int32_t rulerType, int32_t dens, bool visible);
    // The information record of the recording's start time (UTC).
    bool writeInfoSysTime();
    bool writeInfoAll();
    // The player's side: stores a status record of codes 0 to 35, 46, 47, 80
    // and 96 in the same place the recorder keeps it. False for a short or
    // unknown record.
    bool readStatusRecord(uint8_t code, const uint8_t* payload, uint32_t len);
    // The pen records (13, 16, 17, 18) as the player's pen takes them; they
    // mark it changed. Nothing without a playback stroke.
    void applyPenRecord(uint8_t code);

    // Layers staged for a multi-layer paste, in list order: the characters
    // of a text layer (96), then the layer's record (97).
    bool writePasteLayers(const std::vector<const CLayerData*>& layers);

    // ---- brush, nib, tone and gradient records (statusPen.cpp) ----

    // Map, colour, nib parameters, anti-aliasing, nib image or id, render
    // mode, parameters, options and stroke parameters of one engine, each
    // when changed: 1, or 0 when any failed.
    int writePen4Status();
    int writePen5Status();
    // 2 without the tool flags record, 0 with the tone off, else the tone id
    // (a known tone) or the tone object (a new one).
    int writeToneStatus();
    // The gradient stops, when they differ from the last ones written;
    // unforced it needs the tool flags record and gradient use.
    int writeGradGroup(bool forced);
    // The player's side of the records 36, 37, 40, 44, 45 and 48 to 75; adds
    // its refresh flags (eEvPlayUpdt bits) to updt. False for a short or
    // refused record.
    bool playPenStatus(uint8_t code, const uint8_t* payload, uint32_t len, uint32_t& updt);

    // The player's brush, created for each playback.
    TStroke* playStroke = nullptr; // the window's playback stroke (not owned)
    std::unique_ptr<CPenShapeObj> playPenShapeObj;
    std::unique_ptr<CPenShapeObj> playPenShapeImg;
    std::unique_ptr<CPenRender> playPenRender;
    std::unique_ptr<CPenRender5> playPenRender5;
    std::unique_ptr<CToneMngr> playToneMngr;
    std::vector<std::unique_ptr<TChannel>> playPenShapeList;
    // Frees the old ones first; false when a renderer is missing afterwards.
    bool createPlayRenderers();
    void freePlayRenderers();
    bool createPlayToneMngr();
    void freePlayToneMngr();
    void clearMapToneObj();
    // Empties the nib map together with the stored nib images.
    void clearMapPenShapeObj();
    // The nib replay paints with at the document's paint level.
    CPenShapeObj* getPlayPenShapeObj(ePaintLevel level) const;
    // That nib, holding the fall-off map, nib parameters and anti-aliasing
    // last recorded for the level's engine: the engines share the player's
    // nibs, and a nib handed to a stroke manager sets its renderer up.
    CPenShapeObj* takePlayPenShapeObj(ePaintLevel level);
    // The replayed stops; for recordings of versions that had no stops of
    // their own, rebuilt from the playback stroke's two colours.
    CColorSlotGroup* getPlayGradGroup();

    // The played brush of the engine of a paint level (4 or newest) as tool
    // parameters, with the stroke and render records it was read from.
    // False at any other paint level (out unchanged) or when the player has
    // no renderers or stroke manager for the level.
    bool GetPaintParam(ePaintLevel level, TPaintParam& out, SStrokeParam& strokeParam,
                       SPenRenderAttr& renderAttr);

    // ---- playback ----
    //
    // The player reads the stream at playTopPos; each group handler reads its
    // packet's fixed and variable parts there, advances playTopPos past them,
    // replays the document operation with recording off and adds the
    // eEvPlayUpdt flags the window must act on to playUpdt. A handler answers
    // false (the step's error) for a short, unknown or refused packet.
    uint32_t playTopPos = 0;    // read position in the store
    uint32_t playEventTop = 0;  // start of the event being played
    uint32_t playEventCnt = 0;  // events played so far
    uint32_t playStrokeCnt = 0; // points of the current batch already played
    uint32_t playLastTime = 0;  // clock at the last dispatched packet
    SEventHdr playEventHdr = {};
    uint32_t playUpdt = 0; // eEvPlayUpdt bits
    // Staged by status records for a later packet: layers for a multi-layer
    // paste (97), the characters of a text layer (96), the images of a floor
    // filter (128, 129) and the bytes of a colour range (136).
    std::vector<std::unique_ptr<CLayerData>> layerListStat;
    std::unique_ptr<TFontList> textListStat;
    std::unique_ptr<TMTC> playTC0, playTC1;
    std::vector<uint8_t> playColorRange;

    // The staged layer of status record 97 at playTopPos (its header read),
    // appended to layerListStat; false for a short or inconsistent record,
    // which appends nothing.
    bool playPasteLayerStatus();
    // Reads n bytes at playTopPos into out and advances; false, with the
    // position unchanged, when fewer remain before the stream's end.
    bool playRead(void* out, uint32_t n);
    // Advances over n bytes; false, position unchanged, past the end.
    bool playSkip(uint32_t n);
    // Bytes left between playTopPos and the end of the stream.
    uint32_t playRemaining() const { return curLength > playTopPos ? curLength - playTopPos : 0; }
    // The recording application's version as major * 100 + minor; 200 when
    // no application status was read.
    int32_t getPlayAppVersion() const;

    // Group handlers of the dispatcher; code is the packet's code.
    bool playPaper(uint8_t code); // 2
    // The paper-create packets (2/0, 2/8) that open every recording, and the
    // recording's begin (2/254) and end (2/255).
    bool playPaperCreate(uint8_t code);
    bool playPaperBeginEnd(uint8_t code);
    bool playLayer(uint8_t code);         // 4
    bool playLayerGroup(uint8_t code);    // 5
    bool playFill(uint8_t code);          // 6
    bool playLayerSet(uint8_t code);      // 7
    bool playSelect(uint8_t code);        // 10
    bool playImage(uint8_t code);         // 12
    bool playAlpha(uint8_t code);         // 13
    bool playRuler(uint8_t code);         // 14
    bool playFilter0(uint8_t code);       // 32
    bool playFilter2(uint8_t code);       // 33
    bool playFilter4(uint8_t code);       // 34
    bool playFilter6(uint8_t code);       // 35
    bool playFilterComplex(uint8_t code); // 38

    // ---- play control (evntPlay_control.cpp) ----
    //
    // A step plays one event: the status packets before it and its packet,
    // or a whole stroke from its begin to its last batch; with the play-wait
    // flag a stroke goes one point a step. Each played event is entered in
    // the event table, so that a recording continued after the playback can
    // undo it.

    // Where replayed points are shown (not owned; none in batch work).
    IEvPlayView* playView = nullptr;
    // Merges every pyramid level over what the open stroke has drawn so far
    // (the points of a played stroke merge only the level the view shows,
    // the rest once the stroke ends); for whoever reads the merged images
    // mid-stroke.
    void flushPlayMerges();
    // A render sees only the picture at the end: with this set, the merges
    // of played strokes wait, their boxes joined, until an event that is
    // not a stroke is played (it may read the merged picture), the playback
    // ends, or flushPlayMerges is called. Overlapping strokes are then
    // merged once instead of once each; the pixels come out the same.
    bool holdPlayMerges = false;
    // Makes the player's pen, renderers and tone manager and plays the first
    // event, which must create the paper.
    eEvStartStat startPlaying();
    eEvPlayStat playEventSingle();
    // Plays the rest of the open stroke; epsContinue when none is open.
    eEvPlayStat playStrokeToEnd();
    bool isPlayPaused() const { return isPlaying() && evEnbStat.has(enbPlayPause); }
    void setPlayPause(bool on);
    void setPlayWait(bool on);
    // Percent of the stream's events played; 0 for a stream without events.
    float getPlayProgress() const;
    // The loaded stream's version byte and the extension of its generation.
    uint8_t getPlayFileVersion(std::string& ext) const;
    // Turns a finished or stopped playback into a recording that goes on
    // from the play position. keepEnd: a stream ended by its end packet
    // keeps it (else it must come out again).
    bool startRecordingContinue(bool keepEnd);
    // The player's pen changed since the window last showed it.
    bool isStrokeChanged() const;
    bool setStrokeChanged(bool flag);

    // Dispatch: the next event (status and information packets included) and
    // one packet; hdr receives the last header read.
    eEvPlayStat playNextEvent(SEventHdr& hdr);
    bool playEventPacket(SEventHdr& hdr);
    bool registerPlayedEvent();

    // ---- status replay (evntPlay_status.cpp) ----

    bool playStatus(uint8_t code); // group 0
    bool readAppStat(const uint8_t* payload, uint32_t len);
    // Empties the store for a stream to be loaded; false when the store or
    // its event table was never set up.
    bool restart();
    // Loads length bytes of a stream of eventCount events from s for
    // playback; the bytes copied (the play position is set only when all
    // arrived).
    uint32_t loadData(TStream& s, uint32_t length, uint32_t eventCount);
    // Puts the player at the start of a stream of length bytes.
    void setupPlayPos(uint32_t length, uint32_t eventCount);

    // ---- stroke replay (evntPlay_stroke.cpp) ----

    SEvStrokePoint strokeList[EV_STROKE_BATCH_MAX] = {};
    uint32_t strokeCnt = 0; // points in strokeList
    // level: the level code of the begin group (0, 1, 2, 4, 5).
    bool playStrokeBegin(uint8_t code, int32_t level);
    // Marks the stroke as a shape and switches the smoothing off for it.
    void playShapeBegin(int32_t level);
    bool readStrokeTarget();
    bool playStrokeBatch(uint8_t count, bool last);
    uint32_t playStrokePoints(uint32_t first, uint32_t n);
    // Ends the stroke being played; false when the document could not end
    // it, which stops the replay: what follows would draw on a document
    // other than the recorded one.
    bool playStrokeEnd();

private:
    // The player's pen, made for each playback (playStroke points at it).
    std::unique_ptr<TStroke> playStrokeOwn;
    // The painting context of the stroke being replayed, built at its first
    // point and installed around each of its document operations.
    std::unique_ptr<SPutContext> playPutContext;
    // The paper box the open played stroke (with holdPlayMerges, the strokes
    // played since the last other event) drew over and no merge of every
    // level has covered yet.
    sBox playMergeBox{0, 0, 0, 0};
    eEvPlayStat playStrokeStep();
    bool dispatchPacket(const SEventHdr& hdr);
    void applyTarget(bool first);
    void applyToolFlags();
    bool playTextLayerCreate(const uint8_t* payload, uint32_t len);

public:
    // ---- recording of the document's operations (evntRecord*.cpp) ----
    //
    // Each writes the status records its event depends on, then the event's
    // packet, and answers whether everything was written; true while not
    // recording. Operations whose event names the target clear the target
    // record's flag afterwards, so the next event states its target again.
    // A code outside an operation's list is refused before anything is
    // written.

    // Paper (group 2).
    bool pushEventBegin();
    bool pushEventCreatePaperEx(int32_t width, int32_t height, int32_t rulerSwitch, bool transparent,
                                bool canvasSwitch, int32_t dpi, int32_t layerWidth, int32_t layerHeight);
    bool pushEventPaperColor(uint32_t colour);
    bool pushEventGlobalCmd(int32_t code);
    bool pushEventGlobalData2(int32_t code, int32_t v16a, int32_t v16b, int32_t a, int32_t b);
    bool pushEventGlobalVis(int32_t layer, int32_t value, int32_t code);
    // Layers (group 4).
    bool pushEventLayerCreate(int32_t pos, int32_t width, int32_t height, int32_t mode, int32_t opacity,
                              bool visible);
    bool pushEventLayerCreateEx(int32_t pos, int32_t width, int32_t height, int32_t mode, int32_t opacity,
                                bool visible, uint32_t colour, const std::string& name);
    bool pushEventLayerMode(int32_t layer, int32_t mode);
    bool pushEventLayerTrans(int32_t layer, int32_t opacity);
    bool pushEventLayerVisible(int32_t layer, bool visible);
    bool pushEventLayerMaskProtected(int32_t layer, bool lock);
    bool pushEventLayerClipping(int32_t layer, bool on);
    bool pushEventLayerProperties(const SEvLayerProperties& head, const std::string& name);
    bool pushEventLayerCmd(int32_t layer, int32_t second, int32_t code);
    bool pushEventLayerCmdEx(int32_t layer, int32_t second, int32_t code, int32_t a, int32_t b);
    bool pushEventLayersCmd(int32_t code, int32_t value, int32_t second, std::span<const int32_t> layers);
    bool pushEventLayerName(int32_t layer, const std::string& name);
    // A free transform {layer, method, simple, target, mapping, ratio,
    // version, count} and its frame points as two floats each: code 33 in
    // group 10 (the selection, or the layer with it), 80 in group 4 (the
    // layer alone). Other codes, and more than ten points, are refused.
    bool pushEventFreeTransformEx(int32_t code, const SEvFreeTransform& head, std::span<const sFPos> points);
    // The same of chosen layers (4/131): the head, the u16 layer list, the
    // points.
    bool pushEventSelectedLayersTransform(const SEvLayersTransform& head, std::span<const int32_t> layers,
                                          std::span<const sFPos> points);
    // A rename packet {index, byte length, UTF-16 name} of group 4 or 10.
    bool pushEventObjName(uint8_t group, uint8_t code, int32_t index, const std::string& name);
    // Layer moves (4/6, 7, 73, 12, 13, 66, 67) and links (64, 65, no
    // status).
    bool pushEventLayerMove(int32_t code, int32_t layer, int32_t mask, int32_t dx, int32_t dy,
                            int32_t option = 0, int32_t option2 = 0);
    bool pushEventLayerLink(int32_t code, int32_t layer, int32_t other);
    // Dither (4/21): the layer's extended attributes with the new switch,
    // density and random state.
    bool pushEventLayerDither(int32_t layer, bool on, uint32_t value, int32_t density);
    // Clipping groups released or bound (4/54, 55, 86).
    bool pushEventLayerClippingGroupData(int32_t code, int32_t layer, int32_t v16, int32_t a, int32_t b);
    // Visibility of several layers (4/81): one flag byte per layer.
    bool pushEventLayersVisible(int32_t visible, std::span<const uint8_t> flags);
    // A pasted text layer (4/72): its characters (status 96) first.
    bool pushEventLayerPasteTextLayer(const uint8_t header[72], const uint8_t textHeader[40],
                                      const std::vector<SEvStyledChar>& chars, const std::string& name);
    // Layer group commands (5/8, 11, 12, 13, 16) and moves (5/9, 10).
    bool pushEventGroupData2(int32_t code, int32_t layer, int32_t v16, int32_t a, int32_t b);
    bool pushEventGroupMovePos(int32_t code, int32_t layer, int32_t mask, int32_t dx, int32_t dy, int32_t a,
                               int32_t b);
    // Layer groups (group 5): levels of every layer before, then after.
    bool pushEventGroupIn(int32_t layer, bool into, std::span<const uint8_t> before,
                          std::span<const uint8_t> after);
    // Layer sets (group 7).
    bool pushEventLayersetCreate(int32_t pos, int32_t mode, const std::string& name);
    // A set made of the listed layers (7/16).
    bool pushEventLayersetCreateFromLayers(int32_t pos, int32_t mode, std::span<const int32_t> layers,
                                           const std::string& name);
    bool pushEventLayersetInsert(int32_t set, int32_t pos);
    bool pushEventLayersetDelete(int32_t set);
    bool pushEventLayersetMerge(int32_t set, int32_t option);
    bool pushEventLayersetDuplicate(int32_t set, int32_t option);
    // An image pasted (group 12); header: the 72-byte layer header or null.
    bool pushEventImage(int32_t layer, const TMTC& image, int32_t code, const std::string& name,
                        const uint8_t* header);
    // One image record: in group 12 as an event after the basic status, in
    // the status group (code 128 or 129, the staged images a later event
    // uses) as a status record. Codes are the caller's to check.
    bool pushEventImagePacket(int32_t layer, const TMTC& image, int32_t code, uint8_t group,
                              const std::string& name, const uint8_t* header);

    // Strokes. The point is recorded before it is drawn; a stroke whose
    // begin was not written records nothing at all.
    bool pushEventStrokeBegin(float x, float y, float p);
    bool pushEventStrokeAdd(float x, float y, float p);
    bool pushEventStrokeEnd();
    // Drops the open stroke: its begin and point packets go, the status
    // records written before them stay. For a stroke that did not land in
    // the document, so that replay does not draw it. False when no stroke
    // is open.
    bool cancelEventStroke();
    bool isStroking() const { return evEnbStat.has(enbStroking); }
    CEvStrokeBatch strokeBatch;
    SEvStrokeTarget strokeTarget = {};
    uint32_t strokeStartPos = 0; // where the open stroke's begin packet lies

    // Selections and masks (group 10).
    bool pushEventSelectCmd(int32_t index, int32_t second, int32_t code);
    bool pushEventSelectCmdData2(int32_t index, int32_t second, int32_t code, int32_t a, int32_t b);
    // Rectangle (16) or ellipse (27, with its option) by two points.
    bool pushEventSelectDrawCmd(int32_t layer, int32_t mask, int32_t code, uint8_t mode, const SEvPoint& p0,
                                const SEvPoint& p1, uint8_t option);
    bool pushEventSelectPoly(int32_t layer, int32_t mask, uint8_t mode, uint8_t option,
                             std::span<const SEvPoint> points);
    bool pushEventSelectName(int32_t mask, const std::string& name);
    // Fills (group 6).
    bool pushEventFillCmd(int32_t layer, uint32_t colour, int32_t code, const SEvPoint& p0,
                          const SEvPoint& p1);
    bool pushEventFillCmd(int32_t layer, uint32_t colour, int32_t code, uint8_t option, const SEvPoint& p0,
                          const SEvPoint& p1);
    bool pushEventFillCmd(int32_t layer, const SEvPoint& at, int32_t code, uint8_t v0, uint8_t v1, uint8_t v2,
                          uint8_t v3);
    bool pushEventFillPoly(int32_t layer, uint8_t option, std::span<const SEvPoint> points);
    // An operation's 8-bit image with its options (13/0, 1, 4, 16, 17, 32):
    // the layer and its image size, the second index, three byte values and
    // a word, a position, and the non-zero part of ch, packed. False for an
    // image with nothing in it.
    bool pushEventAlpha(int32_t layer, int32_t idx2, int32_t code, uint8_t v0, uint16_t v16, uint8_t v1,
                        uint8_t v2, const SEvPoint& pos, const TChannel& ch);
    // A selection by colour range: the status record 136 (the parameters
    // and the cnt picked colours), then the alpha packet 13/32 with ch.
    bool pushEventAlphaColorRange(int32_t layer, int32_t mask, const SColorMask& param, const SPicCol* cols,
                                  const TChannel& ch);
    // A mask pasted (13/33): the non-zero part of ch, packed.
    bool pushEventAlphaPaste(int32_t maskValue, int32_t code, const std::string& name, const SEvPoint& pos,
                             bool sw, const TChannel& ch);
    // Rulers (group 14). The ruler record (80) of the ruler acted on is
    // written before every packet but the list commands.
    bool writeRulerAttr(const TRulerData& ruler);
    // Created by a rectangle (code 0 only).
    bool pushEventRuler(int32_t index, const TRulerData& ruler, const SEvRect& rect, int32_t code);
    // The list commands 1 to 4, 6 and 7 and the rename (5) and paste (8).
    bool pushEventRuler(int32_t index, const TRulerData& ruler, int32_t a, int32_t b, int32_t code);
    // An edit of one kind of ruler (16 to 18, 33 to 40): its fixed record.
    bool pushEventRulerEdit(const TRulerData& ruler, int32_t code, const void* rec, uint32_t len);
    // Filters (groups 32 to 35 and 38); values in the filter's order.
    bool pushEventFilter0(int32_t layer, int32_t mask, int32_t code);
    bool pushEventFilter2(int32_t layer, int32_t mask, std::span<const uint32_t, 2> v, int32_t code);
    bool pushEventFilter4(int32_t layer, int32_t mask, std::span<const uint32_t, 4> v, int32_t code);
    bool pushEventFilter6(int32_t layer, int32_t mask, std::span<const uint32_t, 6> v, int32_t code);
    bool pushEventFilterComplex(int32_t code, const SEvFilterComplex& head, const void* data);
    static SEvFilterComplex makeFilterComplex(int32_t layer, int32_t mask, int32_t eachLen, int32_t count);
    // The floor filter (38/99): its 63-byte parameter block with data0 :=
    // dpiWord. Each texture the block marks as an enabled image is staged
    // first (status 128 for texture 0, 129 for texture 1) from tex0 / tex1
    // and its path; a marked texture without image, or a staging that
    // fails, ends the recording before the floor packet.
    bool pushEventFilterFloor(int32_t layer, int32_t mask, std::span<const uint8_t, 63> param,
                              uint32_t dpiWord, const TMTC* tex0, const std::string& path0, const TMTC* tex1,
                              const std::string& path1);

    // Ends the recording for a save: writes the end packet as an event and
    // stops accepting packets. True while not recording.
    bool pushEventFin();
    // Takes the end packet out again after the save and goes on recording.
    // False, with nothing changed, unless the last event is the end packet.
    bool removeEventFin();
};
