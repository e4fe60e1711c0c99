/*
 * Holds a recorded paint session as one byte stream, each record a 16-bit opcode followed by its
 * operands, and checks, loads, saves, extends and reads it back. Loading, saving, pushing and
 * skipping size a record through oldEventOperandSize, while the Pop methods spell out the same
 * layouts by hand, so a changed operand must be changed in both. A reader calls PopInstruction,
 * then the Pop method for that opcode or SkipOperands; a stroke needs PopEventStrokeBegin, then
 * PopEventStroke until it returns true. All of them move the one read position in m_event. New
 * events go in after AddModeProcedure has taken the end opcode off, and PushEventFin puts it back.
 */
#include "events/oldEventPacket.h"

#include <algorithm>
#include <limits>

#include "document/kmbFile.h"
#include "document/paperFileAccess.h"
#include "paint/Stroke.h"
#include "platform/Bytes.h"
#include "platform/UiServices.h"

namespace {

constexpr int32_t kStreamGrowth = 256000;
constexpr int32_t kFileGrowth = 65536;
// Operands of a stroke: pen settings, the first point (x, y, pressure), the
// count of further points; then 6 bytes per point.
constexpr int32_t kStrokeHead = OEV_PEN_SETTINGS + 6 + 2;
constexpr int32_t kStrokePoint = 6;
constexpr int32_t kPolyPoint = 4;
// Pressure is stored as a 16-bit integer in steps of 1/1024: a stored 512 is read as 0.5.
constexpr float kPressureScale = 1024.0f;
// Pen values are stored with eight fraction bits: a stored 640 is read as 2.5.
constexpr float kPenValueScale = 256.0f;

// Opcodes in this range carry no operands and are stepped over two bytes at a time; they are kept
// in the stream but not counted as events.
bool isSkipped(uint16_t op) {
    return op >= OEV_SKIP_FIRST && op <= OEV_SKIP_LAST;
}

// A stroke's opcode is itself one of the draw mode numbers from 0 up to OEV_STROKE_LAST, the same
// range PopEventLayerLine accepts for its mode operand.
bool isStroke(uint16_t op) {
    return op <= OEV_STROKE_LAST;
}

// Operand bytes of the opcodes whose operands have one size; -1 for the
// others.
int32_t fixedOperandSize(uint16_t op) {
    switch (op) {
    case OEV_LAYER_MERGE_VISIBLE:
    case OEV_EDIT_ROTATE_CW:
    case OEV_EDIT_ROTATE_CCW:
    case OEV_EDIT_NOP:
    case OEV_VISIBLE_UPSIDE_DOWN:
    case OEV_VISIBLE_MIRROR:
    case OEV_VISIBLE_180:
    case OEV_VISIBLE_NEGAPOSI:
    case OEV_FIN:
        return 0;
    case OEV_LAYER_ADD:
    case OEV_LAYER_DELETE:
    case OEV_LAYER_COPY:
    case OEV_LAYER_COMB_LOWER:
    case OEV_LAYER_UNDO:
    case OEV_LAYER_ACTIVE:
    case OEV_LAYER_VISIBLE_FLIP:
    case OEV_LAYER_UPSIDE_DOWN:
    case OEV_LAYER_MIRROR:
    case OEV_LAYER_180:
    case OEV_LAYER_NEGAPOSI:
    case OEV_LAYER_CLEAR:
    case OEV_EDIT_UNDO_DISPOSE:
        return 1;
    case OEV_LAYER_INSERT:
    case OEV_LAYER_VISIBLE:
    case OEV_LAYER_TRANS:
    case OEV_LAYER_MODE:
        return 2;
    case OEV_EDIT_PC:
        return 3;
    case OEV_LAYER_FILL:
    case OEV_EDIT_CREATE:
    case OEV_EDIT_RESO:
    case OEV_EDIT_CREATE2:
        return 4;
    case OEV_LAYER_MOVE:
    case OEV_EDIT_RESIZE:
        return 5;
    case OEV_LAYER_RECT_CUT:
        return 9;
    case OEV_LAYER_RECT_FILL:
        return 12;
    case OEV_LAYER_LINE:
        return OEV_PEN_SETTINGS + 10;
    default:
        // Strokes and polygons also end up at -1 here, so oldEventOperandSize has to deal with
        // them before it asks this table.
        return isSkipped(op) ? 0 : -1;
    }
}

// A head of `head` bytes whose 16-bit count at countAt tells how many items
// of `item` bytes follow.
int32_t countedSize(const uint8_t* ops, int32_t avail, int32_t head, int32_t countAt, int32_t item,
                    bool signedCount) {
    // The count lies inside the head, so the head must be there before the count is read. This
    // also keeps a null ops with avail 0 from being touched.
    if (avail < head) return -2;
    const int32_t n =
        signedCount ? int32_t(int16_t(getLE16(ops + countAt))) : int32_t(getLE16(ops + countAt));
    // A negative point count would send a reader backwards through the
    // stream, over and over.
    if (n < 0) return -2;
    // Cannot overflow: the largest count, 65535 stroke points of 6 bytes, adds 393210 to the head.
    // A polygon cut with 3 points takes 3 + 3 * 4 = 15 bytes.
    const int32_t size = head + n * item;
    return size <= avail ? size : -2;
}

// Calls fn(op, pos, total bytes of the opcode and its operands) for each
// opcode of data, up to and including the end opcode; the bytes walked, or
// -1 when an opcode is unknown, its operands are not all there, the stream
// has no end or fn refuses.
template <class Fn> int32_t walkOldStream(const uint8_t* data, int32_t size, Fn&& fn) {
    int32_t pos = 0;
    for (;;) {
        if (size - pos < 2) return -1;
        const uint16_t op = getLE16(data + pos);
        const int32_t n = oldEventOperandSize(op, data + pos + 2, size - pos - 2);
        if (n < 0) return -1;
        // fn runs only once the whole record is known to lie inside data, so it may read the
        // operands without a check of its own.
        if (!fn(op, pos, 2 + n)) return -1;
        // Each pass moves on by at least the two opcode bytes, so the walk ends even on a stream
        // of operandless records.
        pos += 2 + n;
        if (op == OEV_FIN) return pos;
    }
}

// The width and height of the opcodes that set the canvas size.
bool sizeOperands(uint16_t op) {
    return op == OEV_EDIT_CREATE || op == OEV_EDIT_CREATE2 || op == OEV_EDIT_RESIZE || op == OEV_EDIT_RESO;
}

// Events that LoadFromMemory leaves out of m_criticalEvent. The middle test is a numeric range, so
// an opcode given a value between OEV_LAYER_ACTIVE and OEV_LAYER_VISIBLE_FLIP falls under it too.
bool notCritical(uint16_t op) {
    return isStroke(op) || (op >= OEV_LAYER_ACTIVE && op <= OEV_LAYER_VISIBLE_FLIP) || op == OEV_EDIT_NOP ||
           op == OEV_EDIT_UNDO_DISPOSE;
}

} // namespace

// Gives the operand bytes that follow op, -1 for an unknown opcode, or -2 when avail is too small
// or a polygon's count is negative. Strokes and polygons carry their own count; the offsets 1 and
// 4 step over the layer byte, and for a fill over the three colour bytes as well.
int32_t oldEventOperandSize(uint16_t op, const uint8_t* ops, int32_t avail) {
    if (avail < 0) return -2;
    if (isStroke(op)) return countedSize(ops, avail, kStrokeHead, kStrokeHead - 2, kStrokePoint, false);
    if (op == OEV_LAYER_POLY_CUT) return countedSize(ops, avail, 3, 1, kPolyPoint, true);
    if (op == OEV_LAYER_POLY_FILL) return countedSize(ops, avail, 6, 4, kPolyPoint, true);
    const int32_t n = fixedOperandSize(op);
    if (n < 0) return -1;
    return n <= avail ? n : -2;
}

TEventPacket::TEventPacket() : m_event(kStreamGrowth) {}

TEventPacket::~TEventPacket() = default;

void TEventPacket::EventClear() {
    m_event.Clear();
    m_ifStroking = false;
    m_strokeCount = 0;
    m_eventNum = 0;
    m_endsWithFin = false;
}

// Rewinds reading to the start and drops a half-read stroke; the events, their count and the end
// mark stay.
void TEventPacket::EventReset() {
    m_event.First();
    m_ifStroking = false;
    m_strokeCount = 0;
}

bool TEventPacket::LoadFromMemory(const TMyMemory& memory, TEventChecker& check) {
    return LoadFromMemory(memory.BeginBuffer(), memory.writed(), check);
}

// Walks the whole stream before touching the packet, so a malformed one leaves the events held so
// far as they were, with check back at its defaults. Bytes after the end opcode are not taken
// over.
bool TEventPacket::LoadFromMemory(const uint8_t* data, int32_t size, TEventChecker& check) {
    check = TEventChecker{};
    if (!data || size < 2) return false;
    TEventChecker found;
    int32_t count = 0;
    const int32_t length = walkOldStream(data, size, [&](uint16_t op, int32_t pos, int32_t) {
        // The first record has to create the canvas, since what follows draws on it.
        if (pos == 0 && op != OEV_EDIT_CREATE && op != OEV_EDIT_CREATE2) return false;
        if (isSkipped(op)) return true;
        // The end opcode counts too: a stream of one canvas creation and the end gives 2 events.
        // AddModeProcedure relies on this when it subtracts one.
        ++count;
        if (sizeOperands(op)) {
            // The largest width and height are kept separately, so 800 x 200 followed by 300 x 600
            // gives 800 x 600, a size the canvas need not have had at any one time.
            found.m_maxX = std::max<int32_t>(found.m_maxX, getLE16(data + pos + 2));
            found.m_maxY = std::max<int32_t>(found.m_maxY, getLE16(data + pos + 4));
        }
        if (!notCritical(op)) ++found.m_criticalEvent;
        return true;
    });
    if (length < 0) return false;
    // The bytes may be the stream's own: take them over through a copy.
    const std::vector<uint8_t> bytes(data, data + length);
    const int32_t oldWrited = m_event.writed(), oldPosition = m_event.position();
    m_event.Clear();
    if (!m_event.WriteFromBuffer(bytes.data(), length)) {
        m_event.SetWrited(oldWrited);
        m_event.SetPosition(oldPosition);
        return false;
    }
    check = found;
    m_eventNum = count;
    m_endsWithFin = true;
    EventReset();
    return true;
}

bool TEventPacket::LoadFromFile(const std::string& path, TEventChecker& check) {
    check = TEventChecker{};
    TMyMemory memory(kFileGrowth);
    if (!memory.LoadFromFile(path)) return false;
    memory.First();
    return LoadFromMemory(memory, check);
}

// Writes record by record and commits only if the walk reaches the end opcode. While the end is
// taken off for adding events, this returns false; call PushEventFin first.
bool TEventPacket::SaveToFile(const std::string& path) const {
    const uint8_t* data = m_event.BeginBuffer();
    const int32_t size = m_event.writed();
    if (!data) return false;
    TMyFile f;
    if (!f.OpenWrite(path)) return false;
    const int32_t length =
        walkOldStream(data, size, [&](uint16_t, int32_t pos, int32_t n) { return f.Write(data + pos, n); });
    return length >= 0 && f.Commit();
}

bool TEventPacket::PushEvent(uint16_t op, const void* operands, int32_t n) {
    if (n < 0 || (n > 0 && !operands)) return false;
    // The operands must be exactly as long as the opcode asks for: one byte too many would be read
    // later as the start of the next opcode.
    if (oldEventOperandSize(op, static_cast<const uint8_t*>(operands), n) != n) return false;
    // Room for the whole opcode first, so that it is appended whole or not at all.
    if (!m_event.AllocateBuffer(2 + n)) return false;
    m_event.WriteWORD(op);
    m_event.WriteFromBuffer(operands, n);
    if (!isSkipped(op)) ++m_eventNum;
    m_endsWithFin = op == OEV_FIN;
    return true;
}

bool TEventPacket::PushEventFin() {
    return PushEvent(OEV_FIN);
}

// Reopens a finished stream for more events by stepping the write end back over the two bytes of
// the end opcode. m_endsWithFin guards this, as otherwise the last two bytes would belong to some
// other record.
bool TEventPacket::AddModeProcedure() {
    if (!m_endsWithFin || m_event.writed() < 2) return false;
    m_event.WritedSeek(-2);
    --m_eventNum;
    m_endsWithFin = false;
    return true;
}

uint16_t TEventPacket::PopInstruction() {
    // A stream left without its end opcode, as while events are being added, still reads as ended
    // here.
    if (m_event.ReadRemain() < 2) return OEV_FIN;
    return m_event.ReadWORD();
}

// Must be called right after PopInstruction, with the position on the operands. On false the
// position has not moved.
bool TEventPacket::SkipOperands(uint16_t op) {
    const uint8_t* at = m_event.PositionBuffer();
    const int32_t n = at ? oldEventOperandSize(op, at, m_event.ReadRemain()) : -1;
    if (n < 0) return false;
    m_event.Seek(n);
    return true;
}

// Reads 17 bytes: layer, three colour bytes, flags and six 16-bit values. Strokes and lines both
// start with them, and the size table counts them as OEV_PEN_SETTINGS.
void TEventPacket::popPenSettings(TStroke& stroke) {
    stroke.SetDrawLayer(m_event.ReadBYTE());
    const uint32_t c0 = m_event.ReadBYTE(), c1 = m_event.ReadBYTE(), c2 = m_event.ReadBYTE();
    // The colour is packed with the first byte highest: 1, 2, 3 becomes 0x010203.
    stroke.SetDrawColor(c0 * 65536 + c1 * 256 + c2);
    const uint8_t flags = m_event.ReadBYTE();
    stroke.SetPenIfSize((flags & 1) != 0);
    stroke.SetPenIfTrans((flags & 2) != 0);
    stroke.SetPenIfEdge((flags & 4) != 0);
    stroke.SetPenMin(float(m_event.ReadWORD()) / kPenValueScale);
    stroke.SetPenWidth(float(m_event.ReadWORD()) / kPenValueScale);
    stroke.SetPenGamma(float(m_event.ReadWORD()) / kPenValueScale);
    stroke.SetPenEffect(float(m_event.ReadWORD()) / kPenValueScale);
    stroke.SetPenEnv(float(m_event.ReadWORD()) / kPenValueScale);
    stroke.SetPenSpeed(float(m_event.ReadWORD()) / kPenValueScale);
}

void TEventPacket::PopEventStrokeBegin(TStroke& stroke, float& x, float& y, float& p) {
    popPenSettings(stroke);
    x = float(m_event.ReadSmall());
    y = float(m_event.ReadSmall());
    p = float(m_event.ReadSmall()) / kPressureScale;
    // The first point is not in this count. With 0 the stroke is a single point, and the next
    // PopEventStroke returns true without reading anything.
    m_strokeCount = m_event.ReadWORD();
    m_ifStroking = m_strokeCount > 0;
}

// Returns true when the stroke is over. With a count of 2 the first call gives a point and false,
// the second a point and true, so the point that comes with true still has to be drawn; outside a
// stroke the result is zeros and true.
bool TEventPacket::PopEventStroke(float& x, float& y, float& p) {
    if (!m_ifStroking) {
        x = y = p = 0.0f;
        return true;
    }
    x = float(m_event.ReadSmall());
    y = float(m_event.ReadSmall());
    p = float(m_event.ReadSmall()) / kPressureScale;
    if (--m_strokeCount > 0) return false;
    m_ifStroking = false;
    return true;
}

// The byte is consumed even when the kind is refused, so the position stands at the next opcode
// either way.
bool TEventPacket::PopEventLayerAdd(uint8_t& kind) {
    kind = m_event.ReadBYTE();
    return kind <= 3;
}

void TEventPacket::PopEventLayerInsert(uint8_t& src, uint8_t& dest) {
    src = m_event.ReadBYTE();
    dest = m_event.ReadBYTE();
}

void TEventPacket::PopEventLayerVisible(uint8_t& layer, bool& visible) {
    layer = m_event.ReadBYTE();
    // Only a stored 1 means visible; any other value hides the layer.
    visible = m_event.ReadBYTE() == 1;
}

void TEventPacket::PopEventLayerTrans(uint8_t& layer, uint8_t& trans) {
    layer = m_event.ReadBYTE();
    trans = m_event.ReadBYTE();
}

void TEventPacket::PopEventLayerMode(uint8_t& layer, uint8_t& mode) {
    layer = m_event.ReadBYTE();
    mode = m_event.ReadBYTE();
}

void TEventPacket::PopEventLayerFill(uint8_t& layer, uint8_t& r, uint8_t& g, uint8_t& b) {
    layer = m_event.ReadBYTE();
    r = m_event.ReadBYTE();
    g = m_event.ReadBYTE();
    b = m_event.ReadBYTE();
}

void TEventPacket::PopEventLayerMove(uint8_t& layer, int32_t& x, int32_t& y) {
    layer = m_event.ReadBYTE();
    // Offsets are signed, so a layer can move left or up: the bytes FF FF give -1.
    x = m_event.ReadSmall();
    y = m_event.ReadSmall();
}

// Width and height are signed and handed on as stored, so the caller can get zero or negative
// sizes.
void TEventPacket::PopEventLayerRectCut(uint8_t& layer, int32_t& x, int32_t& y, int32_t& w, int32_t& h) {
    layer = m_event.ReadBYTE();
    x = m_event.ReadSmall();
    y = m_event.ReadSmall();
    w = m_event.ReadSmall();
    h = m_event.ReadSmall();
}

void TEventPacket::PopEventLayerRectFill(uint8_t& layer, int32_t& x, int32_t& y, int32_t& w, int32_t& h,
                                         uint8_t& r, uint8_t& g, uint8_t& b) {
    // The first nine bytes are laid out as in a rectangle cut; the three colour bytes make up the
    // 12.
    PopEventLayerRectCut(layer, x, y, w, h);
    r = m_event.ReadBYTE();
    g = m_event.ReadBYTE();
    b = m_event.ReadBYTE();
}

// Reads a signed count and then that many x, y pairs. The count is held against the bytes left
// before points is resized; on false num is 0, points is empty and only the count has been
// consumed.
bool TEventPacket::popPoints(int32_t& num, std::vector<sPos>& points) {
    points.clear();
    num = m_event.ReadSmall();
    if (num < 0 || int64_t(num) * kPolyPoint > m_event.ReadRemain()) {
        num = 0;
        return false;
    }
    points.resize(size_t(num));
    for (sPos& pt : points) {
        pt.x = m_event.ReadSmall();
        pt.y = m_event.ReadSmall();
    }
    return true;
}

bool TEventPacket::PopEventLayerPolyCut(uint8_t& layer, int32_t& num, std::vector<sPos>& points) {
    layer = m_event.ReadBYTE();
    return popPoints(num, points);
}

bool TEventPacket::PopEventLayerPolyFill(uint8_t& layer, int32_t& num, uint8_t& r, uint8_t& g, uint8_t& b,
                                         std::vector<sPos>& points) {
    layer = m_event.ReadBYTE();
    // Here the colour comes before the count and the points, unlike the rectangle fill, where it
    // comes last.
    r = m_event.ReadBYTE();
    g = m_event.ReadBYTE();
    b = m_event.ReadBYTE();
    return popPoints(num, points);
}

void TEventPacket::PopEventLayerLine(TStroke& stroke, int32_t& x1, int32_t& y1, int32_t& x2, int32_t& y2) {
    popPenSettings(stroke);
    const int16_t mode = m_event.ReadSmall();
    // A mode outside the stroke range leaves the stroke's draw mode as it was; its two bytes are
    // consumed all the same, so the end points still line up.
    if (mode >= 0 && mode <= OEV_STROKE_LAST) stroke.SetDrawMode(TDrawMode(mode));
    x1 = m_event.ReadSmall();
    y1 = m_event.ReadSmall();
    x2 = m_event.ReadSmall();
    y2 = m_event.ReadSmall();
}

void TEventPacket::PopEventEditCreate(uint16_t& w, uint16_t& h) {
    w = m_event.ReadWORD();
    h = m_event.ReadWORD();
}

void TEventPacket::PopEventEditPC(uint8_t& r, uint8_t& g, uint8_t& b) {
    r = m_event.ReadBYTE();
    g = m_event.ReadBYTE();
    b = m_event.ReadBYTE();
}

void TEventPacket::PopEventEditResize(uint16_t& w, uint16_t& h, uint8_t& pos) {
    w = m_event.ReadWORD();
    h = m_event.ReadWORD();
    pos = m_event.ReadBYTE();
}

void TEventPacket::PopEventEditReso(uint16_t& x, uint16_t& y) {
    x = m_event.ReadWORD();
    y = m_event.ReadWORD();
}

// Moves the events of a loaded document into packet and leaves it open for more. True means the
// packet holds a checked stream with its end opcode taken off; on false it is empty.
bool takeKmbEvents(TPaper& paper, SKmbLoad& load, TEventPacket& packet, TEventChecker& check) {
    check = TEventChecker{};
    packet.EventClear();
    // A block the reader could not have is already warned about.
    if (load.events.empty() || load.eventsBroken) return false;
    // The order matters: the size is tested before it is narrowed to int32_t, and AddModeProcedure
    // needs the end mark that a successful load sets.
    const bool ok = load.events.size() <= size_t(std::numeric_limits<int32_t>::max()) &&
                    packet.LoadFromMemory(load.events.data(), int32_t(load.events.size()), check) &&
                    packet.AddModeProcedure();
    if (ok) return true;
    showWarning(kKmbEventsBrokenText);
    packet.EventClear();
    // Marking the load as broken makes a second call with it return early, so the warning is shown
    // once. Adding events is turned off both in the load and on the paper.
    load.eventsBroken = true;
    load.noEventAddMode = true;
    TPaperFileAccess::setNoEventAddMode(paper, true);
    return false;
}
