/*
 * Writes gradients to a stream as tagged, sized blocks and reads them back. A set is a header
 * followed by gradient blocks: saving walks the manager's list, loading gathers the blocks in a
 * staging manager and hands its list over at the end. The block size drives the reading: it gives
 * the number of stops and lets the set reader step over a block it cannot use.
 */
#include "paint/gradSetFile.h"

#include <algorithm>
#include <exception>
#include <filesystem>
#include <memory>
#include <new>
#include <vector>

#include "paint/gradMngr.h"
#include "paint/gradate.h"
#include "platform/Bytes.h"
#include "platform/FileStream.h"
#include "platform/Stream.h"
#include "platform/TextConv.h"

namespace {

constexpr uint32_t kStopSize = 24;

// Four single bytes and five 32-bit values make the 24 bytes of kStopSize. getStop takes the
// fields in this same order; the two must change together or stored stops read back scrambled.
void putStop(ByteWriter& w, const sCRSlot& c) {
    w.u8(c.enable);
    w.u8(c.used);
    w.u8(c.union_);
    w.u8(c.opaque);
    w.s32(c.id);
    w.u32(c.col);
    w.s32(c.width);
    w.s32(c.left);
    w.s32(c.rate);
}

sCRSlot getStop(const uint8_t* b) {
    ByteReader r(b, kStopSize);
    sCRSlot c;
    c.enable = r.u8();
    c.used = r.u8();
    c.union_ = r.u8();
    c.opaque = r.u8();
    c.id = r.s32();
    c.col = r.u32();
    c.width = r.s32();
    c.left = r.s32();
    c.rate = r.s32();
    return c;
}

// The stops of a packed group: used records from 0 without a gap.
int32_t stopCount(const CColorSlotGroup& g) {
    int32_t n = 0;
    for (const sCRSlot* c; (c = g.getSlot(n)) && c->enable && c->used;) ++n;
    return n;
}

// The size leaves out the tag and itself, so a block takes 8 + size bytes. group and attr are
// filled as the fields arrive: after a failure they may hold part of the block.
int32_t readBlock(TStream& s, CColorSlotGroup& group, SGradAttr& attr) {
    uint8_t h[GRAD_BLOCK_HEADER];
    if (!s.ReadBuffer(h, sizeof h)) return BLK_SHORT_READ;
    if (const int32_t r = blockTagIs(h, QGRD_TAG)) return r;
    ByteReader r(h + 4, sizeof h - 4);
    const uint32_t size = r.u32();
    const uint16_t flags = r.u16(), version = r.u16();
    const uint16_t type = r.u16(), map = r.u16(), rep = r.u16(), repCnt = r.u16();
    r.skip(10 + 4); // reserved; the stop count and size (the block's size decides)
    const uint16_t n = r.u16();
    if (version >= 3) return BLK_BAD_VERSION;
    attr.enbAttr = flags & 1;
    // Values out of range are held at the top of it here, because CGradation::setGradType refuses
    // them and the gradient could not be drawn.
    attr.gradType = eGradType(type > uint16_t(gtGrade) ? uint16_t(gtGrade) : type);
    attr.gradMap = eGradMap(map > 1 ? 1 : map);
    attr.gradRep = eGradRep(rep > 1 ? 1 : rep);
    attr.gradRepCnt = repCnt;
    const uint32_t pad = (4 - (n & 3)) & 3;
    // The name and its padding lie inside the block: a shorter block would
    // make the stop bytes below wrap.
    if (size < 28 + uint32_t(n) + pad) return BLK_BAD_SIZE;
    std::string name;
    // n counts bytes, not characters. Up to version 1 the name is ANSI text, in version 2 it is
    // UTF-16.
    if (n != 0)
        if (const int32_t e = version <= 1 ? readAnsiString(s, n, name) : readWideString(s, n, name))
            return e;
    group.setName(name);
    if (int64_t(pad) > s.Remaining()) return BLK_SHORT_READ;
    s.Seek(pad, soCurrent);
    // With size 82, n 4 and pad 0 this is 50: two stops of 24 bytes and 2 bytes left over, which
    // are skipped at the end.
    const uint32_t stopBytes = size - (n + 28 + pad);
    if (stopBytes / kStopSize > uint32_t(GRAD_MAX_STOPS)) return GRD_ERR_TOO_MANY_STOPS;
    // Tested before reset, so records are not allocated for stops whose bytes are not in the
    // stream.
    if (int64_t(stopBytes) > s.Remaining()) return BLK_SHORT_READ;
    group.reset(int32_t(stopBytes / kStopSize));
    // reset has put the name back to "untitled", so it is set again.
    group.setName(name);
    int32_t i = 0;
    for (uint32_t left = stopBytes; left >= kStopSize; left -= kStopSize, ++i) {
        uint8_t b[kStopSize];
        if (!s.ReadBuffer(b, sizeof b)) return BLK_SHORT_READ;
        if (!group.setColor(i, getStop(b))) return GRD_ERR_STOP;
    }
    // The few bytes that make no whole stop.
    s.Seek(stopBytes % kStopSize, soCurrent);
    return i < 2 ? int32_t(GRD_ERR_GRADIENT) : int32_t(BLK_OK);
}

} // namespace

// The block is built in memory and written in one call, so a group that is refused leaves nothing
// in the stream.
int32_t writeGradientBlock(TStream& s, const CColorSlotGroup& group, const SGradAttr& attr) {
    if (!group.isPacked()) return GRD_ERR_GRADIENT;
    const int32_t stops = stopCount(group);
    if (stops < 1) return GRD_ERR_GRADIENT;
    const std::u16string name = utf8ToUtf16(group.getName());
    const uint32_t n = uint32_t(name.size()) * 2;
    // The length field has 16 bits: a name may take at most 32767 UTF-16 units, 65534 bytes.
    if (n > 0xFFFF) return GRD_ERR_GRADIENT;
    const uint32_t pad = (4 - (n & 3)) & 3;
    ByteWriter w;
    w.u32(QGRD_TAG);
    // Two stops and a three-letter name give 48 + 6 + 2 + 28 = 84.
    w.u32(kStopSize * uint32_t(stops) + n + pad + 28);
    w.u16(attr.enbAttr & 1);
    w.u16(GRAD_FILE_VERSION);
    w.u16(attr.gradType);
    w.u16(attr.gradMap);
    w.u16(attr.gradRep);
    w.u16(uint16_t(attr.gradRepCnt));
    w.zeros(10);
    w.u16(uint16_t(stops));
    w.u16(kStopSize);
    w.u16(uint16_t(n));
    for (char16_t c : name) w.u16(uint16_t(c));
    w.zeros(pad);
    for (int32_t i = 0; i < stops; ++i) {
        const sCRSlot* c = group.getSlot(i);
        if (!c) return GRD_ERR_GRADIENT;
        putStop(w, *c);
    }
    return s.WriteBuffer(w.data().data(), int64_t(w.size())) ? BLK_OK : BLK_SHORT_WRITE;
}

int32_t readGradientBlock(TStream& s, CColorSlotGroup& group, SGradAttr& attr) {
    const int64_t start = s.Position();
    int32_t r;
    try {
        r = readBlock(s, group, attr);
    } catch (const std::bad_alloc&) {
        r = BLK_NO_MEMORY;
    }
    if (r != BLK_OK) s.Seek(start, soBeginning);
    return r;
}

// Goes on until count gradients are read or the stream ends. A foreign or unreadable block does
// not lower count, so good blocks after it are still found. A size that reaches past the end stops
// the run, as the next block could not be located.
int32_t readGradientBlocks(TStream& s, CGradMngr& manager, int32_t count, int32_t& read) {
    read = 0;
    int64_t remaining = s.Size() - s.Position();
    std::unique_ptr<CGradObj> held;
    while (count >= 1 && remaining >= 1) {
        const int64_t start = s.Position();
        uint8_t head[8];
        if (!s.ReadBuffer(head, sizeof head)) return BLK_SHORT_READ;
        const uint32_t size = getLE32(head + 4);
        if (int64_t(size) > remaining - 8) return BLK_SEEK_FAILED;
        bool ok = false;
        if (getLE32(head) == QGRD_TAG) {
            if (!held) held = std::make_unique<CGradObj>();
            s.Seek(start, soBeginning);
            if (readGradientBlock(s, held->crsg, held->attr) == BLK_OK) {
                ok = true;
                // The file carries left and rate, but refresh derives them again from the widths,
                // together with the end indices and the stop count that getColor needs.
                held->refresh();
                if (held->attr.gradRepCnt < 1) held->attr.gradRepCnt = 1;
                // Moving the object out leaves held empty, so the next gradient gets its own.
                // After a failed block held stays and is filled again.
                std::unique_ptr<CGradObj> g = std::move(held);
                manager.appendGrad(std::move(g));
                ++read;
                --count;
            }
        }
        if (ok) {
            remaining -= s.Position() - start;
        } else {
            remaining -= 8 + int64_t(size);
            // Measured from start, because the stream stands behind the head after a foreign tag
            // but back at start after a failed read.
            s.Seek(start + 8 + int64_t(size), soBeginning);
        }
    }
    return BLK_OK;
}

int32_t readGradientSetFile(TStream& s, CGradMngr& manager, bool append, const std::string& path, uint32_t fg,
                            uint32_t bg, int32_t* missing) {
    if (missing) *missing = 0;
    try {
        uint8_t h[GRAD_SET_HEADER];
        if (!s.ReadBuffer(h, sizeof h)) return BLK_SHORT_READ;
        if (const int32_t r = blockTagAndSizeAre(h, GRST_TAG, GRAD_SET_HEADER - 8)) return r;
        const uint16_t version = getLE16(h + 8), count = getLE16(h + 10);
        const uint32_t flags = getLE32(h + 12);
        const int16_t stored = int16_t(getLE16(h + 16));
        if (version > GRAD_FILE_VERSION) return BLK_BAD_VERSION;
        if (count == 0) return GRD_ERR_EMPTY_SET;
        // The top byte of a stop colour is its kind, so whatever the caller left there is
        // replaced: 0 for the foreground, 1 for the background.
        const uint32_t fgc = fg & 0x00FFFFFFu, bgc = (bg & 0x00FFFFFFu) | 0x01000000u;
        // The set is gathered apart and handed over only once it is known
        // to be whole, so that a damaged file cannot cost the user the list
        // they had.
        CGradMngr staging(false, manager.CommonAttr());
        // This gradient is not counted in read, so a version 1 set without a readable block still
        // ends as empty.
        if (!append && version == 1 && staging.appendGrad(fgc, bgc) < 0) return BLK_NO_MEMORY;
        int32_t read = 0;
        if (const int32_t r = readGradientBlocks(s, staging, count, read)) return r;
        if (read < 1) return GRD_ERR_EMPTY_SET;
        std::vector<std::unique_ptr<CGradObj>> grads = staging.releaseGrads();
        if (!manager.adoptGrads(grads, append)) return BLK_NO_MEMORY;
        if (!append) {
            int32_t cur = 0;
            if (version <= 1 && !(flags & 1))
                cur = stored + 1;
            else if (version == GRAD_FILE_VERSION)
                cur = stored; // the set's own current gradient comes back
            // The special entry is not stored in files, so file indices lie one lower: a stored 2
            // becomes 3.
            if (manager.hasSpecialGrad()) ++cur;
            // Skipped blocks can leave the list shorter than the stored index expects, hence the
            // limits.
            manager.setCurGrad(std::max(0, std::min(cur, manager.count() - 1)));
            manager.setLastPath(path);
        }
        manager.setColors(fgc, bgc);
        manager.setCommonAttr(manager.CommonAttr());
        manager.setModified(append);
        if (missing) *missing = count - read;
        return BLK_OK;
    } catch (const std::bad_alloc&) {
        return BLK_NO_MEMORY;
    } catch (const std::exception&) {
        return BLK_EXCEPTION;
    }
}

int32_t loadGradientSetFile(const std::string& path, CGradMngr& manager, bool append, uint32_t fg,
                            uint32_t bg, int32_t* missing) {
    if (missing) *missing = 0;
    std::error_code ec;
    // With ec given, a failed query yields false instead of throwing, so a missing path and a
    // directory both end here.
    if (!std::filesystem::is_regular_file(path, ec)) return BLK_NO_FILE;
    const std::unique_ptr<TFileStream> s = createFileStream(path, fmOpenRead | fmShareDenyWrite);
    if (!s) return BLK_CANNOT_OPEN;
    return readGradientSetFile(*s, manager, append, path, fg, bg, missing);
}

int32_t saveGradientSetFile(const std::string& path, CGradMngr& manager) {
    TSafeFileStream s(path);
    if (!s.isOpen()) return BLK_SHORT_WRITE;
    const bool special = manager.hasSpecialGrad();
    const int32_t n = manager.count() - (special ? 1 : 0);
    int32_t cur = manager.curIndex();
    // Undoes the shift made on loading: current entry 3 is stored as 2, and the special entry
    // itself as 0.
    if (special && cur >= 0) cur = manager.isSpecialIdx(cur) ? 0 : cur - (cur > 0 ? 1 : 0);
    ByteWriter w;
    w.u32(GRST_TAG);
    w.u32(GRAD_SET_HEADER - 8);
    w.u16(GRAD_FILE_VERSION);
    w.u16(uint16_t(n));
    w.u32(0);
    w.u16(uint16_t(std::max(cur, 0)));
    w.zeros(14);
    if (!s.WriteBuffer(w.data().data(), int64_t(w.size()))) return BLK_SHORT_WRITE;
    for (int32_t i = 0; i < manager.count(); ++i) {
        if (manager.isSpecialIdx(i)) continue;
        const CGradObj& g = *manager.getGrad(i);
        if (const int32_t r = writeGradientBlock(s, g.crsg, g.attr)) return r;
    }
    // Reached only after each block was written; the early returns above leave Commit out.
    return s.Commit() ? BLK_OK : BLK_SHORT_WRITE;
}
