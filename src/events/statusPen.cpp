// The brush state of the two newer engines, the nib image, the gradient stops
// and the player's own renderers and nibs.
//
// Both engines write the same nine records under their own codes, so one
// table per engine (SPenEngineCodes) drives one writer and one reader.
#include <algorithm>
#include <cstring>
#include <limits>

#include "document/Paper.h"
#include "events/eventCode.h"
#include "events/evntMngr.h"
#include "events/statusRec.h"
#include "image/vorsaWrap.h"
#include "paint/Stroke.h"
#include "paint/gradate.h"
#include "paint/paintParam.h"
#include "paint/patBlockHeader.h"
#include "paint/patMngr.h"
#include "paint/pen.h"
#include "paint/pen5.h"
#include "paint/penShp.h"
#include "paint/strkmngr.h"
#include "paint/strkmngr4.h"
#include "paint/tone.h"
#include "platform/TextConv.h"

namespace {

// The most bytes a replayed nib image may unpack to: far beyond any nib a
// user makes, and small enough that a forged size cannot exhaust memory.
constexpr uint64_t kNibImageBytesMax = uint64_t(1) << 26;

// Everything one engine's records need, read from either renderer.
struct SPenEngineState {
    // Filled by the stateOf overloads, which give both renderer classes one common form, so the
    // templates below need not know which engine they serve.
    SGradeMapParam map{};
    uint32_t fgCol = 0, bgCol = 0;
    SPenParam param{};
    SPenAttr attr{};
    SPenRenderAttr render{};
};

// This renderer hands its state out through output arguments, the other one returns it from
// getters.
SPenEngineState stateOf(const CPenRender& r) {
    SPenEngineState s;
    r.getGradeParam(s.map);
    CPenRender::SPenColor c{};
    r.getPenColor(c);
    s.fgCol = c.fgCol.all;
    s.bgCol = c.bgCol.all;
    r.getPenParam(s.param);
    r.getPenAttr(s.attr);
    r.getRenderAttr(s.render);
    return s;
}

SPenEngineState stateOf(const CPenRender5& r) {
    SPenEngineState s;
    s.map = r.mapObj().param();
    s.fgCol = r.penFgColor();
    s.bgCol = r.penBgColor();
    s.param = r.penParam();
    s.attr = r.penAttr();
    s.render = r.renderAttr();
    return s;
}

// The map values are narrowed to the record's 16-bit fields; playPenEngine and takePlayPenShapeObj
// rebuild an SGradeMapParam from them.
SEvPenMap mapRec(const SGradeMapParam& m) {
    return SEvPenMap{m.mapType, uint16_t(m.flatRate), uint16_t(m.addRate), 0};
}
// The shape type is not part of SPenParam, so the caller supplies it from the current nib. On
// playback a value other than 0 makes getPlayPenShapeObj prefer the image nib.
SEvPenParam paramRec(const SPenParam& p, uint8_t shapeType) {
    SEvPenParam r{};
    r.radius = uint16_t(p.radius);
    r.radiusMin = uint16_t(p.radiusMin);
    r.flatRate = uint16_t(p.flatRate);
    r.degree = uint16_t(p.degree);
    r.shapeType = shapeType;
    return r;
}
SEvPenRenderMode renderModeRec(const SPenRenderAttr& a) {
    SEvPenRenderMode r{};
    // The record's flags field holds renderType; playPenEngine copies it back the same way.
    r.flags = a.renderType;
    r.renderMode = a.renderMode;
    r.subRenderMode = a.subRenderMode;
    r.shapeMode = a.shapeMode;
    return r;
}
SEvPenRenderParam renderParamRec(const SPenRenderAttr& a) {
    SEvPenRenderParam r{};
    // Each parameter is moved as its whole 32-bit value through the member all, whatever it stands
    // for in the current mode. The player casts it back to a signed value, so negative ones
    // survive.
    r.param1 = uint32_t(a.param1.all);
    r.param2 = uint32_t(a.param2.all);
    r.param3 = uint32_t(a.param3.all);
    return r;
}
// The fields both engines' stroke records share.
template <class R> R strokeRec(const SStrokeParam& p) {
    R r{};
    // Bit 0 is pressure on the radius and bit 1 pressure on the opacity, so both together give 3.
    // applyStrokeRec reads the same bits and must change along with this.
    r.flags = uint16_t((p.enbPrsRadius ? 1 : 0) | (p.enbPrsOpaque ? 2 : 0));
    r.opaque = uint16_t(p.opaque);
    r.prsGamma = uint16_t(p.prsGamma);
    r.spacing = uint16_t(p.spacing);
    r.everyFreqR = uint16_t(p.everyFreqR);
    r.highDensityR = uint16_t(p.highDensityR);
    return r;
}
SEvPen4StrokeParam stroke4Rec(const SStrokeParam& p) {
    return strokeRec<SEvPen4StrokeParam>(p);
}
// Adds the three fields that only this engine's record has; playPenStatus restores them by hand
// after applyStrokeRec.
SEvPen5StrokeParam stroke5Rec(const SStrokeParam& p) {
    SEvPen5StrokeParam r = strokeRec<SEvPen5StrokeParam>(p);
    r.version = uint16_t(p.strokeVersion);
    r.smooth = uint8_t(p.smooth);
    r.interpolateType = uint8_t(p.interpolateType);
    return r;
}
// The fields a record carries go into the manager's current parameters;
// the others keep their values.
template <class R> void applyStrokeRec(SStrokeParam& p, const R& r) {
    // Bits other than these two are ignored. The caller must have filled p from the stroke manager
    // first, or the fields no record carries would be lost when p is set back.
    p.enbPrsRadius = (r.flags & 1) != 0;
    p.enbPrsOpaque = (r.flags & 2) != 0;
    p.opaque = r.opaque;
    p.prsGamma = r.prsGamma;
    p.spacing = r.spacing;
    p.everyFreqR = r.everyFreqR;
    p.highDensityR = r.highDensityR;
}

// Codes, flags and stored records of one engine.
struct SPenEngineCodes {
    // There are ten codes but nine flags: a nib image has no flag of its own and counts under
    // fShapeId, as either record settles which nib image is in force.
    uint8_t map, color, param, attr, shapeImg, shapeId, renderMode, renderParam, renderOpt, strokeParam;
    eEvEnbF fMap, fColor, fParam, fAttr, fShapeId, fRenderMode, fRenderParam, fRenderOpt, fStrokeParam;
};
// The values are matched to the fields by position alone, codes first and flags after. Two swapped
// codes would still compile, so a change of order in the struct must be repeated in both tables.
constexpr SPenEngineCodes kEngine4 = {
    EVS_PEN4_MAP,        EVS_PEN4_COLOR,        EVS_PEN4_PARAM,       EVS_PEN4_ATTR,
    EVS_PEN4_SHAPE_IMG,  EVS_PEN4_SHAPE_ID,     EVS_PEN4_RENDER_MODE, EVS_PEN4_RENDER_PARAM,
    EVS_PEN4_RENDER_OPT, EVS_PEN4_STROKE_PARAM, enbPen4Map,           enbPen4Color,
    enbPen4Param,        enbPen4Attr,           enbPen4ShapeID,       enbPen4RenderMode,
    enbPen4RenderParam,  enbPen4RenderOpt,      enbPen4StrokeParam,
};
constexpr SPenEngineCodes kEngine5 = {
    EVS_PEN5_MAP,        EVS_PEN5_COLOR,        EVS_PEN5_PARAM,       EVS_PEN5_ATTR,
    EVS_PEN5_SHAPE_IMG,  EVS_PEN5_SHAPE_ID,     EVS_PEN5_RENDER_MODE, EVS_PEN5_RENDER_PARAM,
    EVS_PEN5_RENDER_OPT, EVS_PEN5_STROKE_PARAM, enbPen5Map,           enbPen5Color,
    enbPen5Param,        enbPen5Attr,           enbPen5ShapeID,       enbPen5RenderMode,
    enbPen5RenderParam,  enbPen5RenderOpt,      enbPen5StrokeParam,
};

// Pointers into an SEvStatusRecords that the caller keeps alive; nothing is owned here. The stroke
// parameters are left out because the two engines' records differ in type, so the writer and the
// player handle them separately.
struct SPenEngineStore {
    SEvPenMap* map;
    SEvPenColor* color;
    SEvPenParam* param;
    SEvPenAttr45* attr;
    SEvPenShapeID* shapeId;
    SEvPenRenderMode* renderMode;
    SEvPenRenderParam* renderParam;
    SEvPenRenderOpt* renderOpt;
};

// Positional like the code tables, but here the pointer types differ, so a wrong order does not
// compile.
SPenEngineStore store4(SEvStatusRecords& s) {
    return {&s.pen4Map,     &s.pen4Color,      &s.pen4Param,       &s.pen4Attr,
            &s.pen4ShapeID, &s.pen4RenderMode, &s.pen4RenderParam, &s.pen4RenderOpt};
}
SPenEngineStore store5(SEvStatusRecords& s) {
    return {&s.pen5Map,     &s.pen5Color,      &s.pen5Param,       &s.pen5Attr,
            &s.pen5ShapeID, &s.pen5RenderMode, &s.pen5RenderParam, &s.pen5RenderOpt};
}

SEvPenShapeID shapeIdOf(const CPenShapeObj& nib) {
    SEvPenShapeID r{};
    r.serial = uint32_t(nib.Fid);
    r.zoom = uint16_t(nib.zoomRate);
    // A nib without an image channel keeps the zero size.
    if (nib.shapeCH) r.imgSize = SEvPoint{nib.shapeCH->m_dwWidth, nib.shapeCH->m_dwHeight};
    return r;
}

} // namespace

// Copies the box out of the channel as tightly packed rows, one byte a pixel, with w bytes from
// one row to the next. The box is not clipped here, so it must lie inside the channel.
std::vector<uint8_t> evChannelBytes(const TChannel& ch, const sBox& box) {
    const int32_t w = box.w, h = box.h;
    std::vector<uint8_t> out(size_t(std::max(w, 0)) * size_t(std::max(h, 0)));
    for (int32_t y = 0; y < h; ++y)
        std::memcpy(out.data() + size_t(y) * size_t(w), ch.seek(box.x, box.y + y), size_t(w));
    return out;
}

// Packs raw into a vector of the exact packed length. The working buffer is freed on success and
// failure alike, and packed is left as it was when the packer reports 0 bytes.
bool evPackBytes(const std::vector<uint8_t>& raw, std::vector<uint8_t>& packed) {
    uint32_t capacity = 65536;
    uint8_t* buffer = static_cast<uint8_t*>(std::malloc(capacity));
    if (!buffer) return false;
    const uint32_t n = vdllCompress(raw.data(), uint32_t(raw.size()), buffer, capacity);
    if (n > 0) packed.assign(buffer, buffer + n);
    std::free(buffer);
    return n > 0;
}

namespace {

std::vector<uint8_t> channelBytes(const TChannel& ch) {
    return evChannelBytes(ch, sBox{0, 0, ch.m_dwWidth, ch.m_dwHeight});
}

// A channel of width x height from a packed image whose head states rawSize
// bytes. The raw size must be exactly the channel's size: a stream that
// claims more would otherwise unpack past the channel.
std::unique_ptr<TChannel> unpackChannel(uint32_t width, uint32_t height, uint32_t rawSize,
                                        const uint8_t* packed, uint32_t packedSize) {
    // The product needs 64 bits: 65536 x 65536 would wrap to 0 in 32 bits and match a stated raw
    // size of 0. The largest image let through is 2^26 pixels, such as 8192 x 8192.
    const uint64_t pixels = uint64_t(width) * height;
    if (width == 0 || height == 0 || pixels != rawSize || pixels > kNibImageBytesMax) return nullptr;
    if (width > uint32_t(std::numeric_limits<int32_t>::max()) ||
        height > uint32_t(std::numeric_limits<int32_t>::max()))
        return nullptr;
    // Unpacked into a plain buffer first, because the packed form has tight rows while the channel
    // is addressed row by row through seek.
    std::vector<uint8_t> raw(static_cast<size_t>(pixels));
    if (!vdllDecompress(packed, packedSize, raw.data(), uint32_t(pixels))) return nullptr;
    auto ch = std::make_unique<TChannel>(int32_t(width), int32_t(height));
    if (!ch->isEnable()) return nullptr;
    for (uint32_t y = 0; y < height; ++y)
        std::memcpy(ch->seek(0, int32_t(y)), raw.data() + size_t(y) * width, width);
    return ch;
}

} // namespace

// ---------------------------------------------------------------------------
// Recording

namespace {

// One engine's writer. Returns 1, or 0 at the first failing record.
template <class Render>
int writePenEngine(CEventMngr& m, const SPenEngineCodes& c, const SPenEngineStore& st, const Render* render,
                   const SStrokeParam* strokeParam, bool fifth) {
    // Outside recording this is a success, so callers need no test of their own.
    if (!m.isRecording()) return 1;
    // A null strokeParam is how writePen4Status and writePen5Status report a missing stroke
    // manager.
    if (!render || !m.ownerStroke || !strokeParam) return 0;
    const SPenEngineState s = stateOf(*render);
    const CPenShapeObj* nib = m.ownerPenShapeObj;
    // Only 2 means failure. Other results, such as 0 when nothing had to be written, let the
    // remaining records follow.
    auto ok = [](int r) { return r != 2; };
    const SEvPenMap map = mapRec(s.map);
    if (!ok(m.writeStatusRecord(c.map, c.fMap, st.map, &map, sizeof map, evMakeChanged))) return 0;
    const SEvPenColor col{s.fgCol, s.bgCol};
    if (!ok(m.writeStatusRecord(c.color, c.fColor, st.color, &col, sizeof col, evMakeChanged))) return 0;
    // Without a nib the shape type is 0, which makes the player use its standard nib.
    const SEvPenParam par = paramRec(s.param, nib ? uint8_t(nib->shapeType) : 0);
    if (!ok(m.writeStatusRecord(c.param, c.fParam, st.param, &par, sizeof par, evMakeChanged))) return 0;
    SEvPenAttr45 attr{};
    attr.antiOff = s.attr.antiOff;
    if (!ok(m.writeStatusRecord(c.attr, c.fAttr, st.attr, &attr, sizeof attr, evMakeChanged))) return 0;

    // The nib image goes into the stream once; later strokes name it by its serial.
    if (!m.evEnbStat.has(c.fParam)) return 0;
    if (nib && nib->enable && nib->hasImage()) {
        const SEvPenShapeID id = shapeIdOf(*nib);
        const uint32_t serial = uint32_t(nib->Fid);
        // While recording, this map gives the stream position of each nib image written so far;
        // during playback the same map holds indexes into playPenShapeList. The two uses share it,
        // so it must be cleared between them.
        if (!m.mapPenShapeObj.count(serial)) {
            // Only an image nib may bring a new image into the stream; one
            // already there is named by its serial whatever the nib's type.
            if (nib->shapeType != pstImage) return 0;
            std::vector<uint8_t> packed;
            if (!evPackBytes(channelBytes(*nib->shapeCH), packed)) return 0;
            SEvPenShapeImgHead head{};
            head.serial = serial;
            head.zoomRate = uint16_t(nib->zoomRate);
            head.zoomMin = uint16_t(nib->zoomRng.min);
            head.zoomMax = uint16_t(nib->zoomRng.max);
            head.width = uint32_t(nib->shapeCH->m_dwWidth);
            head.height = uint32_t(nib->shapeCH->m_dwHeight);
            head.rawSize = head.width * head.height;
            head.packedSize = uint32_t(packed.size());
            // The packed bytes are padded with zeros up to the rounded length n, while packedSize
            // keeps the true length for the unpacker.
            head.n = evRoundEven(head.packedSize);
            packed.resize(head.n, 0);
            // Taken before the write, since writing moves curLength on and the map should point at
            // the packet's start.
            const uint32_t pos = m.curLength;
            if (!m.writeStatusPacket(EVG_STATUS, c.shapeImg, &head, sizeof head, packed.data(), head.n))
                return 0;
            // Registered only after the packet went in. After a failure the serial stays unknown,
            // so the next stroke tries the image again instead of naming one the stream lacks. The
            // stored id is updated too, because the image packet also selects the nib.
            m.mapPenShapeObj[serial] = pos;
            *st.shapeId = id;
            m.evEnbStat.include(c.fShapeId);
        } else if (!ok(m.writeStatusRecord(c.shapeId, c.fShapeId, st.shapeId, &id, sizeof id,
                                           evMakeChanged))) {
            return 0;
        }
    }

    const SEvPenRenderMode mode = renderModeRec(s.render);
    if (!ok(m.writeStatusRecord(c.renderMode, c.fRenderMode, st.renderMode, &mode, sizeof mode,
                                evMakeChanged)))
        return 0;
    const SEvPenRenderParam rp = renderParamRec(s.render);
    if (!ok(m.writeStatusRecord(c.renderParam, c.fRenderParam, st.renderParam, &rp, sizeof rp,
                                evMakeChanged)))
        return 0;
    SEvPenRenderOpt opt{};
    // Bit 0 is the gradient and bit 1 the tone, so a stroke using both stores 3. They come from
    // the stroke object, not from the renderer's attributes.
    opt.flags = uint16_t((m.ownerStroke->m_bUseGradation ? 1 : 0) | (m.ownerStroke->m_bUseTone ? 2 : 0));
    if (!ok(m.writeStatusRecord(c.renderOpt, c.fRenderOpt, st.renderOpt, &opt, sizeof opt, evMakeChanged)))
        return 0;
    // Kept apart because the record types and their stores in stat differ; the codes and flags
    // still come from the engine's table.
    if (fifth) {
        const SEvPen5StrokeParam sp = stroke5Rec(*strokeParam);
        if (!ok(m.writeStatusRecord(c.strokeParam, c.fStrokeParam, &m.stat.pen5StrokeParam, &sp, sizeof sp,
                                    evMakeChanged)))
            return 0;
    } else {
        const SEvPen4StrokeParam sp = stroke4Rec(*strokeParam);
        if (!ok(m.writeStatusRecord(c.strokeParam, c.fStrokeParam, &m.stat.pen4StrokeParam, &sp, sizeof sp,
                                    evMakeChanged)))
            return 0;
    }
    return 1;
}

} // namespace

// Gives writePenEngine this engine's table, stores and renderer. A missing stroke manager becomes
// a null parameter pointer, which fails while recording and is ignored otherwise. The result is 1
// for success and 0 for failure, unlike the tone and gradient writers.
int CEventMngr::writePen4Status() {
    SStrokeParam p{};
    if (ownerStrokeMngr) ownerStrokeMngr->getParam(p);
    return writePenEngine(*this, kEngine4, store4(stat), ownerPenRender, ownerStrokeMngr ? &p : nullptr,
                          false);
}

// The same path as writePen4Status with the newer renderer and manager; the last argument selects
// the longer stroke record.
int CEventMngr::writePen5Status() {
    SStrokeParam p{};
    if (ownerStrokeMngr5) ownerStrokeMngr5->getParam(p);
    return writePenEngine(*this, kEngine5, store5(stat), ownerPenRender5, ownerStrokeMngr5 ? &p : nullptr,
                          true);
}

namespace {

// The tone id of a pattern: an image pattern, or a screentone (flags bit 1)
// with its cell size.
SEvToneID toneIdOf(const CPat8& pat) {
    SEvToneID r{};
    r.serial = uint32_t(pat.Fid);
    r.objType = uint8_t(pat.objType);
    // Bit 0 marks a negative pattern, so a negative screentone has flags 3.
    r.flags = uint8_t((pat.Fnega ? 1 : 0) | (pat.objType == potTone ? 2 : 0));
    if (pat.objType == potTone) {
        const SToneAttr& a = static_cast<const CPat8Tone&>(pat).toneAttr;
        // The cell size in dots is resolution over line count: 600 dpi at 60 lines gives 10. A
        // line count of 0 gives 0 instead of a division by zero.
        r.d = a.line > 0.0f ? a.dpi / a.line : 0.0f;
    }
    r.zoom = uint16_t(pat.zoom);
    r.ofs = SEvPoint{pat.ofs.x, pat.ofs.y};
    return r;
}

// The name as at most 64 bytes, cut between characters.
std::string toneRecordName(const std::string& name) {
    // Steps back while the first byte left out is a continuation byte. For a 65-byte name whose
    // last character takes bytes 62 to 64, n goes 64, 63, 62, and the whole character is dropped.
    size_t n = std::min<size_t>(name.size(), 64);
    while (n > 0 && n < name.size() && (uint8_t(name[n]) & 0xC0) == 0x80) --n;
    return name.substr(0, n);
}

bool isUtf8(const uint8_t* p, size_t n) {
    for (size_t i = 0; i < n;) {
        const uint8_t c = p[i];
        // The top bits of the lead byte give the character's length: 0xE3 shifted right by 4 is
        // 14, so three bytes. A stray continuation byte matches no case, gets 0 and ends the
        // check.
        const size_t k = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : (c >> 3) == 30 ? 4 : 0;
        // A character that runs past the end fails, so the loop below stays within the n bytes.
        if (k == 0 || i + k > n) return false;
        for (size_t j = 1; j < k; ++j)
            if ((p[i + j] & 0xC0) != 0x80) return false;
        i += k;
    }
    return true;
}

// Names this program writes are UTF-8; those of recordings made on the
// original platform are in its code page.
std::string toneNameFromRecord(const uint8_t* p, size_t n) {
    // The bytes alone decide: text that passes as UTF-8 is taken unchanged, and plain ASCII reads
    // the same either way.
    return isUtf8(p, n) ? std::string(reinterpret_cast<const char*>(p), n) : cp932ToUtf8(p, n);
}

} // namespace

// Writes the active tone: a short id record when its pattern is already in the stream, otherwise
// the whole pattern. Returns 1 when written, 0 when there was nothing to do and 2 on failure, the
// same scale writeStatusRecord uses.
int CEventMngr::writeToneStatus() {
    if (!evEnbStat.has(enbEvFlags)) return 2;
    // Bit 1 of the event flags turns tone records on; without it, or outside recording, the tone
    // is skipped without an error.
    if ((stat.evFlags.flags & 2) == 0 || curStatus != esRecording) return 0;
    const CPat8* pat = ownerToneMngr ? ownerToneMngr->getActiveTone() : nullptr;
    if (!pat) return 2;
    const SEvToneID id = toneIdOf(*pat);
    const uint32_t serial = id.serial;
    // A known pattern needs only its id, which also carries the offset, zoom and negative flag
    // that may have changed since.
    if (mapToneObj.count(serial))
        return writeStatusRecord(EVS_TONE_ID, enbToneObj, &stat.toneCache, &id, sizeof id, evMakeChanged);

    SEvToneObjHead head{};
    head.serial = serial;
    const std::string name = toneRecordName(pat->Fname);
    TPatBlockHeader block = makeBlockHeader(*pat);
    // The block header must state the length of the cut name, not of the full one: the player
    // reads that many bytes from head.name and rejects a length beyond the field. The name has no
    // terminator when it fills all 64 bytes.
    setBlockHeaderNameLength(block, uint16_t(name.size()));
    std::memcpy(head.blockHeader, block.data(), sizeof head.blockHeader);
    std::memcpy(head.name, name.data(), name.size());
    std::vector<uint8_t> packed;
    // An image pattern brings its pixels. A screentone is rebuilt from the attributes in the block
    // header, so it leaves packed empty and its sizes at 0. Other kinds cannot be recorded.
    if (pat->objType == potStd) {
        const std::vector<uint8_t> raw = channelBytes(pat->memCH);
        if (raw.empty() || !evPackBytes(raw, packed)) return 2;
        head.rawSize = uint32_t(raw.size());
    } else if (pat->objType != potTone) {
        return 2;
    }
    head.packedSize = uint32_t(packed.size());
    head.n = evRoundEven(head.packedSize);
    packed.resize(head.n, 0);
    const uint32_t pos = curLength;
    if (!writeStatusPacket(EVG_STATUS, EVS_TONE_OBJ, &head, sizeof head, packed.data(), head.n)) return 2;
    // As with nib images, the serial is registered only after the packet was written, and
    // toneCache then matches what the stream last selected.
    mapToneObj[serial] = pos;
    stat.toneCache = id;
    evEnbStat.include(enbToneObj);
    return 1;
}

// Writes the paper's gradient stops when they differ from the last ones written, with the result
// scale of writeToneStatus. forced skips the test of the event flags but not the comparison, so an
// unchanged group still gives 0.
int CEventMngr::writeGradGroup(bool forced) {
    if (!forced) {
        if (!evEnbStat.has(enbEvFlags)) return 2;
        if ((stat.evFlags.flags & 8) == 0) return 0;
    }
    if (!ownerPaper) return 2;
    const CColorSlotGroup* cur = ownerPaper->getCurGradColorGroup();
    if (!cur || !curGradGroup) return 2;
    // The flag is tested along with the stops, because curGradGroup may hold a group that never
    // reached the stream.
    if (evEnbStat.has(enbGradGroup) && curGradGroup->compare(*cur)) return 0;
    if (!cur->CopyAll(curGradGroup.get())) return 2;
    evEnbStat.include(enbGradGroup);
    // Outside recording the copy is still taken and reported as a change.
    if (curStatus != esRecording) return 1;
    const sCRSlot* slots = nullptr;
    uint32_t size = 0;
    // The size goes into a 16-bit field of the head, so it is limited before the cast.
    if (!curGradGroup->getSlotImage(slots, size) || size == 0 || size > 0xFFFF - 23) {
        // curGradGroup already equals the paper's group here. With the flag left on, the next call
        // would find no difference and return 0, and the group would never be written. The same
        // holds after a failed packet below.
        evEnbStat.exclude(enbGradGroup);
        return 2;
    }
    SGradAttr attr;
    initGradAttr(attr);
    ownerPaper->getGradType(attr);
    SEvGradType head;
    makeGradType(head, attr, uint16_t(size));
    if (writeStatusPacket(EVG_STATUS, EVS_GRAD_GROUP, &head, sizeof head, slots, size)) return 1;
    evEnbStat.exclude(enbGradGroup);
    return 2;
}

// ---------------------------------------------------------------------------
// The player

bool CEventMngr::createPlayRenderers() {
    // Drops an earlier set first, so the method can be called again for a new playback.
    freePlayRenderers();
    playPenShapeObj = std::make_unique<CPenShapeObj>();
    // Both renderers are built on the one playStroke, which therefore has to outlive them.
    playPenRender = std::make_unique<CPenRender>(playStroke, false);
    playPenRender5 = std::make_unique<CPenRender5>(playStroke, false);
    if (playPenRender && playPenRender->shapeMap) playPenRender->shapeMap->buildRound(10 << 16);
    return playPenRender && playPenRender5 && playPenShapeObj;
}

// The image channels in playPenShapeList are not touched; clearMapPenShapeObj drops those.
void CEventMngr::freePlayRenderers() {
    playPenRender5.reset();
    playPenRender.reset();
    playPenShapeImg.reset();
    playPenShapeObj.reset();
}

// The new manager starts without the patterns of the old one, and during playback mapToneObj holds
// indexes into it, so the map has to be cleared when the manager is replaced.
bool CEventMngr::createPlayToneMngr() {
    playToneMngr = std::make_unique<CToneMngr>();
    return playToneMngr != nullptr;
}

void CEventMngr::freePlayToneMngr() {
    playToneMngr.reset();
}

void CEventMngr::clearMapToneObj() {
    mapToneObj.clear();
}

void CEventMngr::clearMapPenShapeObj() {
    // Map and list go together: during playback the map's values are indexes into the list, and
    // clearing just one would leave serials leading to missing or wrong images.
    mapPenShapeObj.clear();
    playPenShapeList.clear();
}

// Picks the nib without changing it. The image nib is used only when this engine's last parameter
// record asks for one and an image is loaded; otherwise, and for other levels, the result is the
// standard nib. The manager keeps ownership.
CPenShapeObj* CEventMngr::getPlayPenShapeObj(ePaintLevel level) const {
    bool image = false;
    if (level == PAINT_LEVEL_Qs4) image = evEnbStat.has(enbPen4Param) && stat.pen4Param.shapeType != 0;
    if (level == PAINT_LEVEL_Qs5) image = evEnbStat.has(enbPen5Param) && stat.pen5Param.shapeType != 0;
    if (image && playPenShapeImg && playPenShapeImg->enable && playPenShapeImg->hasImage())
        return playPenShapeImg.get();
    return playPenShapeObj.get();
}

CPenShapeObj* CEventMngr::takePlayPenShapeObj(ePaintLevel level) {
    // Only the two engines handled here have stored records to put back; other levels get the nib
    // as it is.
    if (level != PAINT_LEVEL_Qs4 && level != PAINT_LEVEL_Qs5) return getPlayPenShapeObj(level);
    const bool fifth = level == PAINT_LEVEL_Qs5;
    const SPenEngineCodes& c = fifth ? kEngine5 : kEngine4;
    const SPenEngineStore st = fifth ? store5(stat) : store4(stat);
    const SGradeMapParam map{uint8_t(st.map->mapType), st.map->flatRate, st.map->addRate};
    const SPenParam par{st.param->radius, st.param->flatRate, st.param->degree, st.param->radiusMin};
    const SPenAttr attr{st.attr->antiOff};
    // A record not in force is passed as null, so the store's unset values are not mistaken for
    // recorded ones.
    const SGradeMapParam* hasMap = evEnbStat.has(c.fMap) ? &map : nullptr;
    const SPenParam* hasPar = evEnbStat.has(c.fParam) ? &par : nullptr;
    const SPenAttr* hasAttr = evEnbStat.has(c.fAttr) ? &attr : nullptr;
    // Another engine's records since this one's last stroke left their
    // values in the shared nibs; this engine's own are put back.
    if (playPenShapeObj) playPenShapeObj->setData(hasMap, hasPar, hasAttr);
    if (playPenShapeImg) playPenShapeImg->setDataOnly(hasMap, hasPar, hasAttr);
    return getPlayPenShapeObj(level);
}

CColorSlotGroup* CEventMngr::getPlayGradGroup() {
    if (!curGradGroup) return nullptr;
    // Major and minor make one number, so 2.82 becomes 282. A stream that has not stated its
    // version counts as 200 and takes the old path.
    const int32_t version = evEnbStat.has(enbAppStat) ? appStat.verMajor * 100 + appStat.verMinor : 200;
    if ((version < 282 || version == 298 || version == 299) && playStroke) {
        // These versions kept no stops: the gradient ran from the background
        // colour to the pen colour.
        auto stop = [](uint32_t bgr) {
            // 0x00RRGGBB to the stop's red, green, blue order.
            return ((bgr & 0xFFu) << 16) | (bgr & 0xFF00u) | ((bgr >> 16) & 0xFFu);
        };
        // Rebuilt on each call, since the stroke's colours may have changed since the last one.
        // The lambda above swaps red and blue: 0x00FF8000 becomes 0x000080FF. Slot 0 takes the
        // background, slot 1 the pen colour.
        curGradGroup->reset(16);
        curGradGroup->setColor(0, stop(playStroke->m_bgCol), 255, 65536);
        curGradGroup->setColor(1, stop(playStroke->m_drawColor), 255, 65536);
    }
    curGradGroup->refresh();
    return curGradGroup.get();
}

namespace {

// Applies a fall-off map, nib parameters or anti-aliasing to the player's
// nibs and to one renderer.
template <class Render>
bool applyNibRecord(CEventMngr& m, Render* render, const SGradeMapParam* map, const SPenParam* param,
                    const SPenAttr* attr) {
    // The standard nib is required and the image nib optional. Callers pass one of the three
    // pointers and leave the others null, so one record changes one kind of setting. Nibs and
    // renderer are updated together to keep them in step.
    if (!render || !m.playPenShapeObj) return false;
    m.playPenShapeObj->setData(map, param, attr);
    if (m.playPenShapeImg) m.playPenShapeImg->setDataOnly(map, param, attr);
    if (map) render->changeGradeParam(*map);
    if (param) render->changePenParam(*param);
    if (attr) render->changePenAttr(*attr);
    return true;
}

// The player's image nib: a copy of its standard nib with the image.
bool makePlayImageNib(CEventMngr& m, const TChannel& ch, int32_t zoom, uint32_t serial) {
    // The old image nib goes first, so after a failure there is none and getPlayPenShapeObj falls
    // back to the standard nib.
    m.playPenShapeImg.reset();
    if (!m.playPenShapeObj) return false;
    auto nib = std::make_unique<CPenShapeObj>();
    // Copying the standard nib brings over the map, parameters and anti-aliasing replayed so far;
    // the image and its zoom are then put on top.
    if (!nib->copy(*m.playPenShapeObj) || !nib->setImage(ch, false)) return false;
    nib->changeZoom(zoom);
    nib->__setID(int32_t(serial));
    m.playPenShapeImg = std::move(nib);
    return true;
}

template <class Render>
bool playPenEngine(CEventMngr& m, const SPenEngineCodes& c, const SPenEngineStore& st, Render* render,
                   uint8_t code, const uint8_t* p, uint32_t len, uint32_t& updt) {
    // The nib records share one pattern: read into the engine's store, apply to nibs and renderer,
    // then set the flag, so a record that could not be applied is not marked as in force. The bits
    // added to updt name the windows to refresh.
    if (code == c.map) {
        if (!evReadRec(*st.map, p, len)) return false;
        const SGradeMapParam map{uint8_t(st.map->mapType), st.map->flatRate, st.map->addRate};
        if (!applyNibRecord(m, render, &map, nullptr, nullptr)) return false;
        m.evEnbStat.include(c.fMap);
        updt |= updtPenShpWin;
        return true;
    }
    if (code == c.param) {
        if (!evReadRec(*st.param, p, len)) return false;
        // SPenParam takes the minimum radius last, so the order here differs from the one in which
        // paramRec fills the record.
        const SPenParam par{st.param->radius, st.param->flatRate, st.param->degree, st.param->radiusMin};
        if (!applyNibRecord(m, render, nullptr, &par, nullptr)) return false;
        m.evEnbStat.include(c.fParam);
        updt |= updtPenShpWin;
        return true;
    }
    if (code == c.attr) {
        if (!evReadRec(*st.attr, p, len)) return false;
        const SPenAttr attr{st.attr->antiOff};
        if (!applyNibRecord(m, render, nullptr, nullptr, &attr)) return false;
        m.evEnbStat.include(c.fAttr);
        updt |= updtPenShpWin;
        return true;
    }
    if (code == c.color) {
        // Colours are only stored and flagged; nothing is passed to the renderer here.
        if (!evReadRec(*st.color, p, len)) return false;
        m.evEnbStat.include(c.fColor);
        return true;
    }
    if (code == c.renderOpt) {
        if (!evReadRec(*st.renderOpt, p, len)) return false;
        m.evEnbStat.include(c.fRenderOpt);
        updt |= updtPenMtdWin;
        return true;
    }
    if (code == c.renderMode || code == c.renderParam) {
        if (!render) return false;
        // Mode and parameters arrive as separate records but live in one attribute struct.
        // Starting from the renderer's current values lets each record replace its own half and
        // keep the other.
        SPenRenderAttr a = stateOf(*render).render;
        if (code == c.renderMode) {
            if (!evReadRec(*st.renderMode, p, len)) return false;
            a.renderType = st.renderMode->flags;
            a.renderMode = st.renderMode->renderMode;
            a.subRenderMode = st.renderMode->subRenderMode;
            a.shapeMode = st.renderMode->shapeMode;
            render->changeRenderMode(a);
            m.evEnbStat.include(c.fRenderMode);
        } else {
            if (!evReadRec(*st.renderParam, p, len)) return false;
            a.param1.all = int32_t(st.renderParam->param1);
            a.param2.all = int32_t(st.renderParam->param2);
            a.param3.all = int32_t(st.renderParam->param3);
            render->changeRenderParam(a, 7);
            m.evEnbStat.include(c.fRenderParam);
        }
        updt |= updtPenMtdWin;
        return true;
    }
    if (code == c.shapeImg) {
        SEvPenShapeImgHead h{};
        // The read must come first: the subtraction is unsigned and relies on len covering the
        // head. The packed bytes may not exceed the padded length n, which in turn must fit in
        // what remains of the packet.
        if (!evReadRec(h, p, len) || len - sizeof h < h.n || h.packedSize > h.n) return false;
        if (h.packedSize > 0) {
            const uint32_t serial = h.serial;
            // Each serial may bring its image once; a repeat is an error, as the writer names a
            // known image by its id record.
            if (m.mapPenShapeObj.count(serial)) return false;
            std::unique_ptr<TChannel> ch =
                unpackChannel(h.width, h.height, h.rawSize, p + sizeof h, h.packedSize);
            if (!ch) return false;
            // The list owns the channel, and the map stores its index, which stays valid when the
            // list grows.
            m.playPenShapeList.push_back(std::move(ch));
            const size_t index = m.playPenShapeList.size() - 1;
            m.mapPenShapeObj[serial] = uint32_t(index);
            if (!makePlayImageNib(m, *m.playPenShapeList[index], h.zoomRate, serial)) return false;
        }
        if (code == EVS_PEN4_SHAPE_IMG) {
            SEvPenShapeID id{};
            id.serial = h.serial;
            id.zoom = h.zoomRate;
            id.imgSize = SEvPoint{int32_t(h.width), int32_t(h.height)};
            *st.shapeId = id;
            m.evEnbStat.include(c.fShapeId);
        }
        updt |= updtPenShpWin;
        return true;
    }
    if (code == c.shapeId) {
        if (!evReadRec(*st.shapeId, p, len)) return false;
        m.evEnbStat.include(c.fShapeId);
        const uint32_t serial = st.shapeId->serial;
        auto it = m.mapPenShapeObj.find(serial);
        // The image must have come earlier in the stream. The index is checked against the list as
        // well, since the same map holds stream positions while recording.
        if (it == m.mapPenShapeObj.end() || it->second >= m.playPenShapeList.size()) return false;
        // The nib is built anew from the stored channel at this record's zoom, so one image can be
        // replayed at several sizes without being sent again.
        if (!makePlayImageNib(m, *m.playPenShapeList[it->second], st.shapeId->zoom, serial)) return false;
        updt |= updtPenShpWin;
        return true;
    }
    return false;
}

} // namespace

namespace {

bool playToneObj(CEventMngr& m, const uint8_t* p, uint32_t len) {
    SEvToneObjHead h{};
    if (!evReadRec(h, p, len) || len - sizeof h < h.n || h.packedSize > h.n || !m.playToneMngr) return false;
    const uint32_t serial = h.serial;
    // A pattern may be defined once for each serial; later uses come as EVS_TONE_ID records.
    if (m.mapToneObj.count(serial)) return false;
    const SPatBlockFields f = readBlockHeaderFields(h.blockHeader);
    // Checked before the name is read from the fixed field below.
    if (f.nameLength > sizeof h.name) return false;
    std::unique_ptr<TChannel> ch;
    if (h.packedSize > 0) {
        // Negative sizes are refused before the casts to unsigned, which would turn them into huge
        // ones.
        if (f.bits != 8 || f.width < 0 || f.height < 0) return false;
        ch = unpackChannel(uint32_t(f.width), uint32_t(f.height), h.rawSize, p + sizeof h, h.packedSize);
        if (!ch) return false;
    }
    CToneMngr& tones = *m.playToneMngr;
    int32_t index = -1;
    // Kind 0 is an image pattern and cannot do without pixels. Kind 1 is a screentone made from
    // the attributes in the block header, with offset and zoom set afterwards. Other kinds fail.
    if (f.kind == 0) {
        if (!ch) return false;
        index = tones.appendPattern(*ch, f.zoom, &f.ofs);
    } else if (f.kind == 1) {
        SToneAttr attr;
        initToneAttr(attr);
        toneAttrFromBlockHeader(h.blockHeader, attr);
        if (!sanitizeToneAttr(attr)) return false;
        index = tones.appendTone(attr, true, nullptr);
        if (CPatObj* pat = tones.getPattern(index)) {
            pat->ofs = f.ofs;
            pat->setZoom(f.zoom);
        }
    } else {
        return false;
    }
    CPatObj* pat = tones.getPattern(index);
    // Also catches a failed append, whose index leads to no pattern.
    if (!pat) return false;
    pat->setName(toneNameFromRecord(h.name, f.nameLength));
    static_cast<CPat8*>(pat)->Fnega = (f.flags & PAT_HDR_FLAG_NEGATIVE) != 0;
    if (tones.setCurPat(index) != index) return false;
    m.mapToneObj[serial] = uint32_t(index);
    // toneIdOf takes the serial from the pattern the player has just created, which is numbered on
    // its own. It is replaced by the recorded serial, the one later records and mapToneObj use.
    m.stat.toneCache = toneIdOf(*static_cast<CPat8*>(pat));
    m.stat.toneCache.serial = serial;
    m.evEnbStat.include(enbToneObj);
    return true;
}

} // namespace

bool CEventMngr::playPenStatus(uint8_t code, const uint8_t* p, uint32_t len, uint32_t& updt) {
    switch (code) {
    case EVS_PEN4_STROKE_PARAM: {
        SEvPen4StrokeParam r{};
        if (!evReadRec(r, p, len) || !ownerStrokeMngr) return false;
        stat.pen4StrokeParam = r;
        // The manager's parameters are read, changed and set back, so fields the record does not
        // carry keep their values.
        SStrokeParam sp{};
        ownerStrokeMngr->getParam(sp);
        applyStrokeRec(sp, r);
        ownerStrokeMngr->setParam(sp);
        evEnbStat.include(enbPen4StrokeParam);
        updt |= updtPenMtdWin;
        return true;
    }
    case EVS_PEN5_STROKE_PARAM: {
        SEvPen5StrokeParam r{};
        if (!evReadRec(r, p, len) || !ownerStrokeMngr5) return false;
        stat.pen5StrokeParam = r;
        SStrokeParam sp{};
        ownerStrokeMngr5->getParam(sp);
        applyStrokeRec(sp, r);
        // These exist only in this engine's record, so applyStrokeRec, shared by both, leaves them
        // alone.
        sp.smooth = r.smooth;
        sp.interpolateType = eInterpolateType(r.interpolateType);
        sp.strokeVersion = r.version;
        ownerStrokeMngr5->setParam(sp);
        evEnbStat.include(enbPen5StrokeParam);
        updt |= updtPenMtdWin;
        return true;
    }
    case EVS_TONE_OBJ:
        return playToneObj(*this, p, len);
    case EVS_TONE_ID: {
        SEvToneID id{};
        if (!evReadRec(id, p, len) || !playToneMngr) return false;
        stat.toneCache = id;
        evEnbStat.include(enbToneObj);
        const uint32_t serial = id.serial;
        // Here the map leads from the recorded serial to the pattern's index in playToneMngr, as
        // playToneObj stored it.
        auto it = mapToneObj.find(serial);
        if (it == mapToneObj.end()) return false;
        const int32_t index = int32_t(it->second);
        CPatObj* pat = playToneMngr->getPattern(index);
        if (!pat) return false;
        // Offset, zoom and negative flag belong to the use of the pattern, not to its definition,
        // so they are set again each time it is selected.
        pat->ofs = TPoint{id.ofs.x, id.ofs.y};
        pat->setZoom(id.zoom);
        static_cast<CPat8*>(pat)->Fnega = (id.flags & 1) != 0;
        return playToneMngr->setCurPat(index) == index;
    }
    case EVS_GRAD_GROUP: {
        SEvGradType h{};
        // The slots must fill slotlen exactly; a length of 0 or one ending inside a slot is
        // refused before curGradGroup is touched.
        if (!evReadRec(h, p, len) || h.slotlen == 0 || h.slotlen % sizeof(sCRSlot) != 0) return false;
        if (len - sizeof h < h.slotlen || !curGradGroup) return false;
        const int32_t count = h.slotlen / int32_t(sizeof(sCRSlot));
        curGradGroup->reset(count);
        for (int32_t i = 0; i < count; ++i) {
            sCRSlot slot;
            // Copied out rather than read in place, because the slots follow the head at an
            // address that may not suit sCRSlot.
            std::memcpy(&slot, p + sizeof h + size_t(i) * sizeof slot, sizeof slot);
            if (!curGradGroup->setColor(i, slot)) return false;
        }
        curGradGroup->refresh();
        evEnbStat.include(enbGradGroup);
        return true;
    }
    default:
        break;
    }
    // Stroke parameters were handled in the switch, as they go to a stroke manager and not to a
    // renderer. What remains of each engine's code range goes to playPenEngine with that engine's
    // table.
    if (code >= EVS_PEN4_MAP && code <= EVS_PEN4_STROKE_PARAM)
        return playPenEngine(*this, kEngine4, store4(stat), playPenRender.get(), code, p, len, updt);
    // The two nib codes of this engine are tested apart from its range above, while the other
    // engine's range runs through to its shape id.
    if (code == EVS_PEN4_SHAPE_IMG || code == EVS_PEN4_SHAPE_ID)
        return playPenEngine(*this, kEngine4, store4(stat), playPenRender.get(), code, p, len, updt);
    if (code >= EVS_PEN5_MAP && code <= EVS_PEN5_SHAPE_ID)
        return playPenEngine(*this, kEngine5, store5(stat), playPenRender5.get(), code, p, len, updt);
    return false;
}

// Collects the tool parameters of the replayed brush for one of the two engines. strokeParam and
// renderAttr are filled as well, because out.Read builds on them. False for other levels or when a
// needed renderer or manager is missing.
bool CEventMngr::GetPaintParam(ePaintLevel level, TPaintParam& out, SStrokeParam& strokeParam,
                               SPenRenderAttr& renderAttr) {
    if (level != PAINT_LEVEL_Qs4 && level != PAINT_LEVEL_Qs5) return false;
    // The older renderer is needed for both levels, since its map object is lent to the newer one
    // below.
    if (!playPenRender || !playPenRender->mapObj || !playStroke) return false;
    CGradeMapObj& map = *playPenRender->mapObj;
    bool ok = false;
    if (level == PAINT_LEVEL_Qs4) {
        if (!ownerStrokeMngr) return false;
        ownerStrokeMngr->getParam(strokeParam);
        playPenRender->getRenderAttr(renderAttr);
        ok = out.Read(&map, getPlayPenShapeObj(level), strokeParam, renderAttr);
    } else {
        if (!ownerStrokeMngr5 || !playPenRender5) return false;
        ownerStrokeMngr5->getParam(strokeParam);
        renderAttr = playPenRender5->renderAttr();
        // The tool parameters read a level-4 map object: lend the player's,
        // set to the newest engine's map for the call.
        const SGradeMapParam saved = map.mapParam;
        map.setParam(playPenRender5->mapObj().param());
        ok = out.Read(&map, getPlayPenShapeObj(level), strokeParam, renderAttr);
        // Put back whether or not the read succeeded; otherwise the older engine would go on
        // drawing with the newer one's map.
        map.setParam(saved);
    }
    // Tone and gradient use come from the stroke object, as in the render option record, and are
    // added only to parameters that were read.
    if (ok) {
        out.setUseTone(playStroke->m_bUseTone);
        out.setUseGradient(playStroke->m_bUseGradation);
    }
    return ok;
}
