// The oldest drawing-event stream: 16-bit opcodes with fixed operands, kept
// in ".kme" event files and inside ".kmb" layered documents. It has nothing
// to do with the packets of the current recorder (EventPacket.h).
//
// The stream is little-endian: an opcode, then its operands without padding.
// A valid stream starts with a canvas create (512 or 520) and ends with
// 65535. A stream is scanned whole when it is loaded: every opcode must be
// known and its operands must be there. The decoders then read an opcode's
// operands as the document window replays it; they never read outside the
// stream, but they trust the scan for what lies inside.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "events/MyMemory.h"
#include "image/exUtils.h"

class TStroke;
class TPaper;
struct SKmbLoad;

// Opcodes of the stream.
enum : uint16_t {
    OEV_STROKE_LAST = 4, // 0 to 4: a stroke in draw mode = opcode
    OEV_LAYER_ADD = 256,
    OEV_LAYER_DELETE = 257,
    OEV_LAYER_MERGE_VISIBLE = 258,
    OEV_LAYER_COPY = 259,
    OEV_LAYER_INSERT = 260,
    OEV_LAYER_COMB_LOWER = 261,
    OEV_LAYER_UNDO = 272,
    OEV_LAYER_ACTIVE = 273,
    OEV_LAYER_VISIBLE = 274,
    OEV_LAYER_TRANS = 275,
    OEV_LAYER_MODE = 276,
    OEV_LAYER_VISIBLE_FLIP = 277,
    OEV_LAYER_UPSIDE_DOWN = 288,
    OEV_LAYER_MIRROR = 289,
    OEV_LAYER_180 = 290,
    OEV_LAYER_NEGAPOSI = 291,
    OEV_LAYER_CLEAR = 292,
    OEV_LAYER_FILL = 293,
    OEV_LAYER_MOVE = 294,
    OEV_LAYER_RECT_CUT = 295,
    OEV_LAYER_RECT_FILL = 296,
    OEV_LAYER_POLY_CUT = 297,
    OEV_LAYER_POLY_FILL = 304,
    OEV_LAYER_LINE = 305,
    OEV_EDIT_CREATE = 512,
    OEV_EDIT_PC = 513,
    OEV_EDIT_RESIZE = 514,
    OEV_EDIT_RESO = 515,
    OEV_EDIT_ROTATE_CW = 516,
    OEV_EDIT_ROTATE_CCW = 517,
    OEV_EDIT_NOP = 518,
    OEV_EDIT_UNDO_DISPOSE = 519,
    OEV_EDIT_CREATE2 = 520,
    OEV_VISIBLE_UPSIDE_DOWN = 528,
    OEV_VISIBLE_MIRROR = 529,
    OEV_VISIBLE_180 = 530,
    OEV_VISIBLE_NEGAPOSI = 531,
    OEV_SKIP_FIRST = 768, // 768 to 783 carry nothing and are passed over
    OEV_SKIP_LAST = 783,
    OEV_FIN = 65535,
};

// Bytes of the pen settings that strokes and lines carry.
inline constexpr int32_t OEV_PEN_SETTINGS = 17;

// How many operand bytes follow opcode op, given the bytes that follow it
// (avail of them at ops): -1 for an opcode outside the table, -2 when the
// operands are not all there or state a negative point count. The one place
// that decides how far a reader of the stream skips.
int32_t oldEventOperandSize(uint16_t op, const uint8_t* ops, int32_t avail);

// What a scan finds out about a stream for its callers.
struct TEventChecker {
    int32_t m_maxX = 0, m_maxY = 0; // largest width and height of a create, resize or resolution
    int32_t m_criticalEvent = 0;    // opcodes other than strokes, 273 to 277, 518 and 519
};

class TEventPacket {
public:
    TEventPacket();
    ~TEventPacket();
    TEventPacket(const TEventPacket&) = delete;
    TEventPacket& operator=(const TEventPacket&) = delete;

    // Empties the stream; no stroke is open, no opcodes counted.
    void EventClear();
    // Reads from the start again.
    void EventReset();

    // Scans the bytes of memory (from its start to its written end): on
    // success the stream becomes the scanned bytes, up to and including the
    // end opcode, and is rewound; check and m_eventNum describe them. A
    // failed scan leaves the stream as it was.
    bool LoadFromMemory(const TMyMemory& memory, TEventChecker& check);
    bool LoadFromMemory(const uint8_t* data, int32_t size, TEventChecker& check);
    // Reads the file and scans it.
    bool LoadFromFile(const std::string& path, TEventChecker& check);
    // Writes the stream, opcode by opcode, as a new file that replaces path
    // only when the end opcode was written; false at an opcode outside the
    // table or a stream without its end.
    bool SaveToFile(const std::string& path) const;

    // ---- appending ----

    // Appends an opcode and its operands; false (nothing appended) unless
    // the operands are exactly what the opcode takes.
    bool PushEvent(uint16_t op, const void* operands = nullptr, int32_t n = 0);
    // Appends the end opcode and counts it.
    bool PushEventFin();
    // Takes the end opcode off the stream's end, so that new opcodes follow
    // the loaded ones; false when the stream does not end with it.
    bool AddModeProcedure();

    // ---- replay ----

    // The next opcode; OEV_FIN once fewer than 2 bytes remain.
    uint16_t PopInstruction();
    // Passes over the operands of op, the opcode just popped, for a reader
    // that has no use for them; false (nothing moved) when they are not all
    // there or op is outside the table.
    bool SkipOperands(uint16_t op);
    float Progress() const { return m_event.Progress(); }

    // Strokes (opcodes 0 to 4): the pen settings go to the stroke, then the
    // first point. n further points follow; with n 0 no stroke stays open.
    void PopEventStrokeBegin(TStroke& stroke, float& x, float& y, float& p);
    // One point of the open stroke; true for its last point (the stroke is
    // then closed, and also when none was open).
    bool PopEventStroke(float& x, float& y, float& p);

    // False for a kind outside 0 to 3.
    bool PopEventLayerAdd(uint8_t& kind);
    void PopEventLayerDelete(uint8_t& layer) { layer = m_event.ReadBYTE(); }
    void PopEventLayerCopy(uint8_t& layer) { layer = m_event.ReadBYTE(); }
    void PopEventLayerInsert(uint8_t& src, uint8_t& dest);
    void PopEventLayerCombLower(uint8_t& layer) { layer = m_event.ReadBYTE(); }
    void PopEventLayerUndo(uint8_t& layer) { layer = m_event.ReadBYTE(); }
    void PopEventLayerActive(uint8_t& layer) { layer = m_event.ReadBYTE(); }
    void PopEventLayerVisible(uint8_t& layer, bool& visible);
    void PopEventLayerTrans(uint8_t& layer, uint8_t& trans);
    void PopEventLayerMode(uint8_t& layer, uint8_t& mode);
    void PopEventLayerVisibleFlip(uint8_t& layer) { layer = m_event.ReadBYTE(); }
    void PopEventLayerUpsideDown(uint8_t& layer) { layer = m_event.ReadBYTE(); }
    void PopEventLayerMirror(uint8_t& layer) { layer = m_event.ReadBYTE(); }
    void PopEventLayer180(uint8_t& layer) { layer = m_event.ReadBYTE(); }
    void PopEventLayerNegaposi(uint8_t& layer) { layer = m_event.ReadBYTE(); }
    void PopEventLayerClear(uint8_t& layer) { layer = m_event.ReadBYTE(); }
    void PopEventLayerFill(uint8_t& layer, uint8_t& r, uint8_t& g, uint8_t& b);
    void PopEventLayerMove(uint8_t& layer, int32_t& x, int32_t& y);
    void PopEventLayerRectCut(uint8_t& layer, int32_t& x, int32_t& y, int32_t& w, int32_t& h);
    void PopEventLayerClearPart(uint8_t& layer, int32_t& x, int32_t& y, int32_t& w, int32_t& h) {
        PopEventLayerRectCut(layer, x, y, w, h);
    }
    void PopEventLayerRectFill(uint8_t& layer, int32_t& x, int32_t& y, int32_t& w, int32_t& h, uint8_t& r,
                               uint8_t& g, uint8_t& b);
    // The points replace the vector's content; false (no points) for a
    // negative count.
    bool PopEventLayerPolyCut(uint8_t& layer, int32_t& num, std::vector<sPos>& points);
    bool PopEventLayerPolyFill(uint8_t& layer, int32_t& num, uint8_t& r, uint8_t& g, uint8_t& b,
                               std::vector<sPos>& points);
    // The pen settings and the draw mode (when it is 0 to 4) go to the stroke.
    void PopEventLayerLine(TStroke& stroke, int32_t& x1, int32_t& y1, int32_t& x2, int32_t& y2);

    void PopEventEditCreate(uint16_t& w, uint16_t& h);
    void PopEventEditPC(uint8_t& r, uint8_t& g, uint8_t& b);
    void PopEventEditResize(uint16_t& w, uint16_t& h, uint8_t& pos);
    void PopEventEditReso(uint16_t& x, uint16_t& y);
    void PopEventEditUndoDisposeIndex(uint8_t& layer) { layer = m_event.ReadBYTE(); }
    void PopEventEditCreate2(uint16_t& w, uint16_t& h) { PopEventEditCreate(w, h); }

    bool isStroking() const { return m_ifStroking; }
    int32_t strokeCount() const { return m_strokeCount; }
    int32_t eventNum() const { return m_eventNum; }
    const TMyMemory& stream() const { return m_event; }

private:
    void popPenSettings(TStroke& stroke);
    bool popPoints(int32_t& num, std::vector<sPos>& points);

    TMyMemory m_event;
    bool m_ifStroking = false;
    int32_t m_strokeCount = 0;
    int32_t m_eventNum = 0;
    // The last opcode of the stream is the end opcode (not operand bytes
    // that happen to read 65535).
    bool m_endsWithFin = false;
};

// The older event block of a ".kmb" document, scanned into packet: on
// success the stream is ready for new opcodes (AddModeProcedure). A block
// that does not scan is warned about, the packet emptied and appending
// turned off for the document (load.noEventAddMode, load.eventsBroken).
// A file without a block leaves the packet empty. False when no usable
// stream came of it.
bool takeKmbEvents(TPaper& paper, SKmbLoad& load, TEventPacket& packet, TEventChecker& check);
