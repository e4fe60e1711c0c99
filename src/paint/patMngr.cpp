// Patterns, screentone patterns and the tone preset list.
#include "paint/patMngr.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstddef>
#include <cstdio>
#include <filesystem>
#include <system_error>

#include "image/drawPrims.h"
#include "image/scaleImage.h"
#include "paint/presetFolders.h"
#include "paint/toneSetFile.h"
#include "platform/UiServices.h"

namespace {

// Incremented before use, so the first id is 1. It is shared by list items, copies and working
// copies alike.
std::atomic<int32_t> g_patternIdCounter{0};

int32_t nextPatternId() {
    return ++g_patternIdCounter;
}

// Position a - b without overflow: offsets are small, but a pattern read
// from elsewhere must not turn a canvas position into undefined arithmetic.
int32_t wrapSub(int32_t a, int32_t b) {
    // Unsigned subtraction wraps modulo 2^32 where the signed one would be undefined: INT32_MIN -
    // 1 gives INT32_MAX.
    return int32_t(uint32_t(a) - uint32_t(b));
}

// The remainder takes the sign of v, so negative positions need the correction: -3 in a tile of 64
// gives -3, then 61. n must be positive.
int32_t wrapInto(int64_t v, int32_t n) {
    int64_t r = v % n;
    if (r < 0) r += n;
    return int32_t(r);
}

// The dots of the built-in patterns go through the 8-bit pixel function of
// the installed context, and only inside the work channel.
void patternDotPut(TChannel& image, int32_t x, int32_t y, uint32_t value, uint32_t alpha) {
    if (x < 0 || y < 0 || x >= image.m_dwWidth || y >= image.m_dwHeight) return;
    currentPutContext().slots.innerPut8(image.seek(x, y), value, alpha);
}

// box is cut in place, so callers must loop over it afterwards and not over the box they were
// given. Empty boxes are refused before clipping is tried.
bool clipToImage(const CDibCore& img, sBox& box) {
    return img.isEnable() && box.w > 0 && box.h > 0 && img.clipping(box);
}

} // namespace

// ---- CPatObj ----

CPatObj::CPatObj(int32_t w, int32_t h, uint32_t patFlags)
    : Fid(nextPatternId()), size{std::max(w, 0), std::max(h, 0)}, flags(patFlags) {}

// The unnamed int only tells this constructor from the deleted copy constructor. The id is new,
// since two live patterns must not share one.
CPatObj::CPatObj(const CPatObj& src, int32_t)
    : enable(src.enable), Fid(nextPatternId()), objType(src.objType), ofs(src.ofs), size(src.size),
      zoom(src.zoom), flags(src.flags), Fname(src.Fname) {}

int32_t CPatObj::setNewID() {
    const int32_t old = Fid;
    Fid = nextPatternId();
    return old;
}

// The return value tells whether there are pixels, not the new state: switching off a pattern that
// has an image returns true. Without pixels, enable keeps its value.
bool CPatObj::setEnable(bool flag) {
    const TChannel* img = image();
    const bool valid = img != nullptr && img->isEnable();
    if (valid) enable = flag;
    return valid;
}

// Whole division, so the range can be upside down or start at 0: a side of 64 gives 15 .. 200, a
// side of 3 gives 333 .. 200, a side of 1500 gives 0 .. 200. getAllowedZoomRange puts this right.
sRange CPatObj::getZoomRange() const {
    const int32_t side = std::min(size.x, size.y);
    if (side <= 0) return {0, 0};
    return {1000 / side, 200};
}

// The result always contains 100 and has lo <= hi, which std::clamp in setZoom requires. 333 ..
// 200 becomes 100 .. 200, and the empty range 0 .. 0 becomes 1 .. 100.
sRange CPatObj::getAllowedZoomRange() const {
    const sRange r = getZoomRange();
    const int32_t lo = std::max(1, std::min(r.min, 100));
    const int32_t hi = std::max(lo, std::min(std::max(r.max, 100), 200));
    return {lo, hi};
}

int32_t CPatObj::setZoom(int32_t z) {
    const sRange r = getAllowedZoomRange();
    zoom = std::clamp(z, r.min, r.max);
    return zoom;
}

// Wraps by the channel's own width and height, not by size, so the address stays inside the memory
// held. The sum is made in 64 bits: x 3 with offset -10 gives -7, which is column 57 of 64.
const uint8_t* CPatObj::seekPattern(int32_t x, int32_t y) const {
    const TChannel* img = image();
    if (img == nullptr || !img->isEnable() || img->m_dwWidth <= 0 || img->m_dwHeight <= 0) return nullptr;
    return seek(wrapInto(int64_t(x) + ofs.x, img->m_dwWidth), wrapInto(int64_t(y) + ofs.y, img->m_dwHeight));
}

bool CPatObj::nextScreenTone(const uint8_t*& address, int32_t& column) const {
    const TChannel* img = image();
    if (img == nullptr || !img->isEnable() || address == nullptr || column < 0 || column >= img->m_dwWidth)
        return false;
    // The pattern image holds one byte a pixel.
    constexpr int32_t kBytesPerPixel = 1;
    ++column;
    address += kBytesPerPixel;
    // The address is now one past the row, so going back a full width lands on column 0 of the
    // same row; from column 63 of 64 the net step is -63.
    if (column >= img->m_dwWidth) {
        column = 0;
        address -= ptrdiff_t(img->m_dwWidth) * kBytesPerPixel;
    }
    return true;
}

bool CPatObj::copyImage(const TChannel&) {
    return false;
}

void CPatObj::drawImage(TMTC&, const sBox&) const {}

void CPatObj::drawImageRepeat(TMTC& img, const sBox& boxIn) const {
    sBox box = boxIn;
    // A zero size has to be refused here, as the loops below advance by it and would never end.
    // Tiles at the right and bottom are cut to the box: 100 pixels with a tile of 64 are drawn as
    // 64 and 36.
    if (size.x <= 0 || size.y <= 0 || !clipToImage(img, box)) return;
    for (int32_t y = box.y; y < box.y + box.h; y += size.y)
        for (int32_t x = box.x; x < box.x + box.w; x += size.x)
            drawImage(img, {x, y, std::min(size.x, box.x + box.w - x), std::min(size.y, box.y + box.h - y)});
}

// ---- CPat8 ----

CPat8::CPat8(int32_t w, int32_t h, uint32_t patFlags) : CPatObj(w, h, patFlags), memCH(size.x, size.y) {
    // The base is built first and has already raised negative sizes to 0, so memCH is made from
    // the clamped size. Value 0 means no ink.
    if (memCH.isEnable()) memCH.PixelFill(0);
}

// The channel is cleared before the copy because copyImage clips; whatever the source does not
// cover then reads as no ink.
CPat8::CPat8(const CPat8& src, int32_t) : CPatObj(src, 0), memCH(src.size.x, src.size.y), Fnega(src.Fnega) {
    if (memCH.isEnable()) memCH.PixelFill(0);
    copyImage(src.memCH);
}

std::unique_ptr<CPat8> CPat8::copyOf(const CPat8& src) {
    // The copying constructor is protected, so std::make_unique cannot call it.
    return std::unique_ptr<CPat8>(new CPat8(src, 0));
}

uint8_t CPat8::getValue(int32_t x, int32_t y) const {
    const uint8_t* p = seekPattern(x, y);
    // Tested before the negation, so a negative pattern without an image gives no ink and not 255.
    if (p == nullptr) return 0;
    return Fnega ? uint8_t(255 - *p) : *p;
}

bool CPat8::copyImage(const TChannel& ch) {
    return memCH.isEnable() && ch.isEnable() && ch.Blt(memCH, 0, 0);
}

// size is set only once the channel has the new dimensions, so a failed Resize leaves it
// unchanged. The channel is reallocated only when its dimensions differ or it holds nothing.
bool CPat8::update(const TChannel& ch) {
    if (!ch.isEnable()) return false;
    if (memCH.m_dwWidth != ch.m_dwWidth || memCH.m_dwHeight != ch.m_dwHeight || !memCH.isEnable()) {
        if (!memCH.Resize(ch.m_dwWidth, ch.m_dwHeight)) return false;
    }
    size = {ch.m_dwWidth, ch.m_dwHeight};
    return copyImage(ch);
}

void CPat8::drawImage(TMTC& img, const sBox& box) const {
    if (!img.isEnable() || !memCH.isEnable()) return;
    // Draws the tile once at most; a larger box is left untouched beyond it, and repeating is the
    // work of drawImageRepeat. The box need not be clipped, since pixels outside img are skipped
    // one by one.
    const int32_t w = std::min(box.w, memCH.m_dwWidth), h = std::min(box.h, memCH.m_dwHeight);
    for (int32_t j = 0; j < h; ++j) {
        const int32_t y = box.y + j;
        if (y < 0 || y >= img.m_dwHeight) continue;
        for (int32_t i = 0; i < w; ++i) {
            const int32_t x = box.x + i;
            if (x < 0 || x >= img.m_dwWidth) continue;
            sBGRA* p = img.pixelAt(x, y);
            // Read straight from the channel, so neither Fnega nor the offset shows here. Full
            // ink, 255, comes out as black.
            const uint8_t ink = uint8_t(255 - memCH.getColor(i, j));
            p->B = p->G = p->R = ink;
        }
    }
}

// ---- CPat8Tone ----

CPat8Tone::CPat8Tone() : CPat8(TONE_IMAGE_SIZE, TONE_IMAGE_SIZE, PAT_FLAGS_TONE) {
    // The base constructor has set potStd. The manager and the block header choose their casts by
    // this value, so it must be changed before the tone is handed on.
    objType = potTone;
    initToneAttr(toneAttr);
}

// The generator is shared, not copied: rebuilding it for one tone changes what getValue returns
// for the other. The stored image is the copy's own.
CPat8Tone::CPat8Tone(const CPat8Tone& src, int32_t)
    : CPat8(src, 0), toneAttr(src.toneAttr), toneMaker(src.toneMaker) {}

std::unique_ptr<CPat8Tone> CPat8Tone::copyOf(const CPat8Tone& src) {
    return std::unique_ptr<CPat8Tone>(new CPat8Tone(src, 0));
}

bool CPat8Tone::build(const SToneAttr& attr, std::shared_ptr<CToneMaker> generator, const TChannel* ch,
                      bool rebuild) {
    if (!generator) generator = std::make_shared<CToneMaker>();
    // With a channel and no rebuild the generator is left as it was, so getValue does not yet
    // follow attr; only the stored image does.
    if (ch == nullptr || rebuild) {
        // A resolution or ruling that is no positive number has no cell.
        if (!(attr.dpi > 0.0f) || !(attr.line > 0.0f)) return false;
        // The third argument is the cell size in pixels: 600 dpi with 60 lines gives 10.
        if (!generator->buildTone(attr.pattern, attr.band, attr.dpi / attr.line, attr.degree, attr.percent))
            return false;
    }
    // Taken only after the generator accepted attr, which is what keeps the former description
    // when buildTone fails.
    toneMaker = std::move(generator);
    toneAttr = attr;
    if (ch != nullptr) {
        if (!update(*ch)) return false;
        setEnable(true);
        return true;
    }
    // An earlier build from a channel may have given the image another size; a rendering always
    // goes back to 64 x 64.
    if (!memCH.isEnable() || memCH.m_dwWidth != TONE_IMAGE_SIZE || memCH.m_dwHeight != TONE_IMAGE_SIZE) {
        if (!memCH.Resize(TONE_IMAGE_SIZE, TONE_IMAGE_SIZE)) return false;
        size = {TONE_IMAGE_SIZE, TONE_IMAGE_SIZE};
    }
    setEnable(true);
    return toneMaker->fill(memCH, 0, 0);
}

// The name lives in two places, and build overwrites the one in toneAttr, so code that builds a
// tone calls setName afterwards to bring them together.
void CPat8Tone::setName(const std::string& name) {
    CPat8::setName(name);
    toneAttr.name = name;
}

sSize CPat8Tone::getOfsSize() const {
    return enable ? sSize{100, 100} : size;
}

// The cell at a zoom is dpi * zoom / 100 / line, solved here for zoom. With 600 dpi and 60 lines,
// 3.5 pixels needs 35 and 127.5 pixels needs 1275; the cap of 1000000 keeps extreme ratios within
// int32_t.
sRange CPat8Tone::getZoomRange() const {
    const double dpi = toneAttr.dpi, line = toneAttr.line;
    if (!std::isfinite(dpi) || !std::isfinite(line) || !(dpi > 0.0) || !(line > 0.0)) return {0, 0};
    auto zoomFor = [&](double cell) {
        return int32_t(std::min(Trunc(cell * line * 100.0 / dpi), int64_t(1000000)));
    };
    return {zoomFor(3.5), zoomFor(127.5)};
}

// Read live from the generator, not from the stored image, so the value belongs to whichever tone
// was built on that generator last. The offset is subtracted here, while seekPattern adds it for
// image patterns.
uint8_t CPat8Tone::getValue(int32_t x, int32_t y) const {
    const uint8_t t = toneMaker ? toneMaker->getTone(wrapSub(x, ofs.x), wrapSub(y, ofs.y)) : 0;
    return Fnega ? uint8_t(255 - t) : t;
}

void CPat8Tone::drawImageWithOffset(TMTC& img, const sBox& boxIn, int32_t dx, int32_t dy) const {
    sBox box = boxIn;
    if (!enable || !toneMaker || !clipToImage(img, box)) return;
    for (int32_t y = box.y; y < box.y + box.h; ++y)
        for (int32_t x = box.x; x < box.x + box.w; ++x) {
            sBGRA* p = img.pixelAt(x, y);
            // x and y are image coordinates, so the screen stays fixed to the image and does not
            // shift with the box. Fnega and the pattern's own offset are not applied.
            const uint8_t ink = uint8_t(255 - toneMaker->getTone(x + dx, y + dy));
            p->B = p->G = p->R = ink;
        }
}

void CPat8Tone::drawPreview(TMTC& img, const sBox& boxIn) const {
    sBox box = boxIn;
    if (!memCH.isEnable() || !clipToImage(img, box)) return;
    const int32_t pw = memCH.m_dwWidth, ph = memCH.m_dwHeight;
    for (int32_t y = box.y; y < box.y + box.h; y += ph)
        for (int32_t x = box.x; x < box.x + box.w; x += pw)
            img.copyArea(memCH, {x, y},
                         {0, 0, std::min(pw, box.x + box.w - x), std::min(ph, box.y + box.h - y)});
    // Stored values count ink, so the copied tiles must be inverted to look like print: 0 becomes
    // white and 255 black.
    img.effectXor(box, 0xFFFFFFu);
}

// ---- CPatMngrBase ----

CPatMngrBase::~CPatMngrBase() {
    FOnChange = nullptr;
}

int32_t CPatMngrBase::reset() {
    const int32_t former = count();
    // curPat points into items without owning anything, so it is cleared before the list destroys
    // the patterns. The listener is called last, when the list is already empty.
    patIdx = -1;
    curPat = nullptr;
    items.clear();
    changed();
    return former;
}

void CPatMngrBase::freeModifiedPattern() {
    modPat.reset();
    changed();
}

void CPatMngrBase::updateModifiedPatParam() {
    if (!modPat) return;
    if (curPat != nullptr) {
        modPat->setName(curPat->Fname);
        modPat->ofs = curPat->ofs;
    }
    // The current pattern's zoom is already worked into the working copy, by scaled pixels or a
    // changed resolution; carrying it over would count it twice.
    modPat->zoom = 100;
    changed();
}

bool CPatMngrBase::changeName(int32_t index, const std::string& name) {
    CPatObj* p = getPattern(index);
    if (p == nullptr) return false;
    p->setName(name);
    // The working copy holds its own name, so it is renamed along with the current pattern without
    // being rebuilt.
    if (index == patIdx && modPat) modPat->setName(name);
    setModified(true);
    return true;
}

int32_t CPatMngrBase::setCurPat(int32_t index) {
    if (count() >= 1) {
        patIdx = std::clamp(index, 0, count() - 1);
        // Must be set before makeModifiedPattern, which builds from curPat. The index is clamped,
        // not refused: 5 in a list of 3 selects 2, and -1 selects 0.
        curPat = items[size_t(patIdx)].get();
        makeModifiedPattern();
        return patIdx;
    }
    curPat = nullptr;
    freeModifiedPattern();
    patIdx = -1;
    return -1;
}

int32_t CPatMngrBase::appendPattern(std::unique_ptr<CPatObj> pattern) {
    // Lets the result of createPattern or createTone be passed on unchecked; a failed creation
    // simply gives -1. Growing the vector moves only the pointers, so curPat stays valid.
    if (!pattern) return -1;
    items.push_back(std::move(pattern));
    setModified(true);
    return count() - 1;
}

int32_t CPatMngrBase::insertPattern(int32_t index, std::unique_ptr<CPatObj> pattern) {
    if (!pattern || index < 0 || index > count()) return -1;
    items.insert(items.begin() + index, std::move(pattern));
    // Keeps patIdx on the same pattern: with 2 current, inserting at 1 makes it 3. With nothing
    // current, patIdx is -1 and no valid index reaches this step. curPat needs no change.
    if (patIdx >= index) ++patIdx;
    setModified(true);
    return index;
}

// Deleting the current pattern selects its successor, or the new last one: index 2 of three gives
// 1. Deleting an earlier one moves the index down by one, so the same pattern stays current,
// though its working copy is remade. Emptying the list ends in setCurPat(-1), which drops the
// working copy.
bool CPatMngrBase::deletePattern(int32_t index) {
    if (!isValidIndex(index)) return false;
    const bool wasCurrent = index == patIdx;
    if (wasCurrent) curPat = nullptr;
    items.erase(items.begin() + index);
    if (wasCurrent)
        setCurPat(std::min(index, count() - 1));
    else if (patIdx > index)
        setCurPat(patIdx - 1);
    setModified(true);
    return true;
}

// Notifies even when the flag does not change, because list edits rely on this call to reach the
// listener; setLastPath, in contrast, stays silent for an equal path.
void CPatMngrBase::setModified(bool m) {
    FModified = m;
    changed();
}

void CPatMngrBase::setLastPath(const std::string& path) {
    if (path == FLastPath) return;
    FLastPath = path;
    changed();
}

// ---- CToneMngr ----

std::string toneLoadFailedText(int32_t code) {
    char buf[256];
    std::snprintf(buf, sizeof buf, kCollectionLoadFailedFmt, kToneCollectionName, int(code));
    // Memory is named, so that the reader knows the file is too large for
    // this program rather than broken.
    if (code == TONESET_MEMORY_BUDGET) return std::string(buf) + "\n" + toneSetMemoryText();
    return buf;
}

std::string toneItemsMissingText(int32_t missing) {
    char buf[256];
    // The number comes first here and the name second, the reverse of the load failure text; the
    // order must follow the format string.
    std::snprintf(buf, sizeof buf, kCollectionItemsMissingFmt, int(missing), kToneCollectionName);
    return buf;
}

CToneMngr::CToneMngr() : toneMaker(std::make_shared<CToneMaker>()), patWork(256, 256) {}

CToneMngr::~CToneMngr() {
    FOnChange = nullptr;
    modPat.reset();
    items.clear();
}

CPat8* CToneMngr::getActiveTone() const {
    // The cast relies on every item being a CPat8 or derived from it. appendPattern accepts any
    // CPatObj without checking, so whoever adds to this list must keep to that.
    return hasCurPat() ? static_cast<CPat8*>(curPat) : nullptr;
}

CPat8Tone* CToneMngr::getToneObj(int32_t index) const {
    CPatObj* p = getPattern(index);
    return p != nullptr && p->objType == potTone ? static_cast<CPat8Tone*>(p) : nullptr;
}

std::unique_ptr<CPat8> CToneMngr::createPattern(int32_t w, int32_t h, float spacing, float r) {
    if (w <= 0 || h <= 0 || !patWork.isEnable()) return nullptr;
    auto pat = std::make_unique<CPat8>(w, h, PAT_FLAGS_IMAGE);
    if (!pat->memCH.isEnable()) return nullptr;
    // The work channel is reused between calls and would still hold the previous dots.
    patWork.PixelFill(0);
    {
        // Drawn through a context of its own so that a stroke's mask or
        // tone puts never reach the pattern; the 8-bit pixel function stays
        // the current one.
        SPutContext ctx;
        ctx.slots.innerPut8 = currentPutContext().slots.innerPut8;
        ctx.channelDabPut = patternDotPut;
        CPutContextScope scope(ctx);
        // For a spacing of 8 the first centre lies at about 5.66 in both axes.
        const float start = spacing * float(std::sqrt(2.0)) / 2.0f;
        drawPattern(patWork, start, start, float(w), float(h), spacing, spacing, r);
    }
    // Clipped to the tile, so a 64 x 64 pattern takes the top left corner of the 256 x 256 work
    // channel.
    pat->copyImage(patWork);
    if (!pat->setEnable(true)) return nullptr;
    return pat;
}

std::unique_ptr<CPat8> CToneMngr::createPattern(const TChannel& ch, int32_t zoomIn, const TPoint* offset) {
    if (!ch.isEnable() || ch.m_dwWidth <= 0 || ch.m_dwHeight <= 0) return nullptr;
    auto pat = std::make_unique<CPat8>(ch.m_dwWidth, ch.m_dwHeight, PAT_FLAGS_IMAGE);
    if (!pat->copyImage(ch) || !pat->setEnable(true)) return nullptr;
    // The zoom is clamped by the tile's size: asking for 5 on a 64 x 64 image gives 15.
    pat->setZoom(zoomIn);
    if (offset != nullptr) pat->ofs = *offset;
    return pat;
}

int32_t CToneMngr::appendPattern(int32_t w, int32_t h, float spacing, float r) {
    return CPatMngrBase::appendPattern(createPattern(w, h, spacing, r));
}

int32_t CToneMngr::appendPattern(const TChannel& ch, int32_t zoomIn, const TPoint* offset) {
    return CPatMngrBase::appendPattern(createPattern(ch, zoomIn, offset));
}

// Without a channel, or with rebuild, the manager's shared generator is left built for attr. A
// screentone working copy reads that same generator, so makeModifiedPattern has to run again
// before painting goes on with the current tone.
std::unique_ptr<CPat8Tone> CToneMngr::createTone(const SToneAttr& attr, bool rebuild, const TChannel* ch) {
    auto tone = std::make_unique<CPat8Tone>();
    if (!tone->build(attr, toneMaker, ch, rebuild)) return nullptr;
    tone->setName(attr.name);
    return tone;
}

int32_t CToneMngr::appendTone(const SToneAttr& attr, bool rebuild, const TChannel* ch) {
    return CPatMngrBase::appendPattern(createTone(attr, rebuild, ch));
}

// The kind is tested so that a screentone is copied whole and not cut down to its image part. The
// copy goes to the end of the list with the same name, zoom and offset.
int32_t CToneMngr::duplicateTone(int32_t index) {
    const CPatObj* p = getPattern(index);
    if (p == nullptr) return -1;
    if (p->objType == potTone)
        return CPatMngrBase::appendPattern(CPat8Tone::copyOf(*static_cast<const CPat8Tone*>(p)));
    return CPatMngrBase::appendPattern(CPat8::copyOf(*static_cast<const CPat8*>(p)));
}

// A failed build returns before the name, id or modified flag is touched. The working copy is not
// remade here, even when index is the current tone; that is left to the caller.
bool CToneMngr::changeToneAttr(int32_t index, const SToneAttr& attr, bool newId) {
    CPat8Tone* tone = getToneObj(index);
    if (tone == nullptr || !tone->build(attr, toneMaker, nullptr, true)) return false;
    tone->setName(attr.name);
    if (newId) tone->setNewID();
    setModified(true);
    return true;
}

CPatObj* CToneMngr::makeModifiedPattern() {
    if (curPat == nullptr) {
        freeModifiedPattern();
        return nullptr;
    }
    if (curPat->objType == potTone) {
        const auto* cur = static_cast<const CPat8Tone*>(curPat);
        SToneAttr attr = cur->toneAttr;
        // A screentone is zoomed through its resolution, not by scaling pixels: 600 dpi at zoom 50
        // becomes 300, so with 60 lines the cell shrinks from 10 to 5 pixels. attr is a copy, so
        // the preset keeps its own resolution.
        if (cur->zoom != 100) attr.dpi = float(cur->zoom) * attr.dpi / 100.0f;
        if (!modPat || modPat->objType != potTone) {
            freeModifiedPattern();
            modPat = std::make_unique<CPat8Tone>();
        }
        // A tone that cannot be built at this zoom leaves no working copy:
        // painting goes on unscreened rather than with another tone's screen.
        if (!static_cast<CPat8Tone*>(modPat.get())->build(attr, toneMaker, nullptr, true)) {
            freeModifiedPattern();
            return nullptr;
        }
    } else {
        const auto* cur = static_cast<const CPat8*>(curPat);
        // A zoom that reached the pattern unchecked still gives a working
        // copy of at least one pixel.
        const int32_t w = std::max(1, int32_t(int64_t(cur->zoom) * cur->memCH.m_dwWidth / 100));
        // Multiplied in 64 bits before dividing, and rounded down: 33 pixels at zoom 50 give 16.
        const int32_t h = std::max(1, int32_t(int64_t(cur->zoom) * cur->memCH.m_dwHeight / 100));
        // The old working copy is reused only for the same kind and size; otherwise the cast below
        // or the scaling target would be wrong.
        if (!modPat || modPat->objType != potStd || modPat->size != sSize{w, h}) {
            freeModifiedPattern();
            modPat = std::make_unique<CPat8>(w, h, PAT_FLAGS_IMAGE);
        }
        auto* work = static_cast<CPat8*>(modPat.get());
        if (cur->zoom == 100) {
            work->copy(*cur);
        } else if (cur->memCH.isEnable() && work->memCH.isEnable()) {
            CScaleImageCH scaler(&cur->memCH, &work->memCH);
            scaler.scale({0, 0, cur->memCH.m_dwWidth, cur->memCH.m_dwHeight}, {0, 0, w, h});
        }
        work->setEnable(true);
    }
    updateModifiedPatParam();
    return modPat.get();
}

void CToneMngr::updateModifiedPatParam() {
    // Pixels are copied without negation, so the flag must travel with them for getValue to
    // negate. It is set before the base call because that one notifies the listener.
    if (modPat && curPat != nullptr)
        static_cast<CPat8*>(modPat.get())->Fnega = static_cast<const CPat8*>(curPat)->Fnega;
    CPatMngrBase::updateModifiedPatParam();
}

bool CToneMngr::makeDefault() {
    CPatMngrBase::appendPattern(createPattern(64, 64, 8.0f, 2.0f));
    CPatMngrBase::appendPattern(createPattern(64, 64, 16.0f, 3.0f));
    // A current pattern already chosen stays so; the two built-in ones are then just added behind
    // the existing list.
    if (!isValidIndex(patIdx)) setCurPat(0);
    // The appends above have set the flag, but the built-in set holds no work of the user to be
    // saved.
    FModified = false;
    return true;
}

bool CToneMngr::load(const std::string& path, bool append) {
    int32_t missing = 0;
    const int32_t code = loadToneCollection(path, *this, append, &missing);
    // Stored for failures too, since loadDefault reads the code back to decide on its warning.
    setLoadResult(code, missing);
    return code == 0;
}

int32_t CToneMngr::save(const std::string& path) {
    const int32_t code = saveToneCollection(path, *this);
    // A failed save leaves the modified flag and the last path alone, so the list still counts as
    // unsaved.
    if (code == 0) {
        setLastPath(path);
        setModified(false);
    }
    return code;
}

bool CToneMngr::loadDefault(SToneDefaultPaths& paths, bool makeDefaultSet) {
    // found guards both the load and the later look at lastLoadCode; without a file, that code
    // would still belong to an earlier load.
    const bool found = resolveDefaultCollection(
        paths.toneFile, "default.qts", SPresetFolders{paths.presetPath, paths.appPath, paths.useInstaller});
    if (found && load(paths.toneFile, false)) return true;
    // A default set refused as a whole (more pattern memory than a set may
    // hold) is said once; the start goes on with the built-in tones.
    if (found && (lastLoadCode() == TONESET_MEMORY_BUDGET || lastLoadCode() == TONESET_NO_MEMORY))
        showWarning(toneLoadFailedText(lastLoadCode()));
    // Both paths are cleared so that the built-in tones are not tied to a file they did not come
    // from.
    paths.toneFile.clear();
    setLastPath("");
    return makeDefaultSet ? makeDefault() : false;
}
