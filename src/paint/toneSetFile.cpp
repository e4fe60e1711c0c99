// Reading and writing tone-set files.
#include "paint/toneSetFile.h"

#include <algorithm>
#include <memory>
#include <new>
#include <vector>

#include <filesystem>
#include <system_error>

#include "image/channel.h"
#include "paint/patBlockHeader.h"
#include "paint/patMngr.h"
#include "paint/presetBlock.h"
#include "platform/Bytes.h"
#include "platform/FileStream.h"
#include "platform/Stream.h"
#include "platform/TextConv.h"
#include "platform/blockFile.h"

namespace {

constexpr uint32_t kFileTag = blockTag("PTST");
constexpr uint32_t kEntryTag = blockTag("QPAT");
// Pattern images are written as the first of the two channel content types.
constexpr uint16_t kImageContent = QTNL_CONTENT_CHANNEL;
constexpr int32_t kFileHeaderSize = 32;
constexpr uint32_t kFileHeaderBodySize = 24;
constexpr uint16_t kFileVersion = 1;
constexpr uint16_t kMaxEntryVersion = 2;

// Where an image block's header holds the picture's width and height.
constexpr uint32_t kQtnlWidthAt = 24;
constexpr uint32_t kQtnlHeightAt = 28;

// The pattern memory the blocks from the stream's position to its end
// declare: the pixels of every image block, each counted at most at the
// largest image a block may hold. Only headers are read; the position is
// put back.
int64_t declaredPatternBytes(TStream& s) {
    const int64_t start = s.Position(), end = s.Size();
    int64_t total = 0, at = start;
    while (at >= 0 && end - at >= 8) {
        uint8_t h[QTNL_HEADER_SIZE];
        if (!s.SetPosition(at)) break;
        const bool full = end - at >= int64_t(QTNL_HEADER_SIZE);
        if (!s.ReadBuffer(h, full ? QTNL_HEADER_SIZE : 8)) break;
        if (full && getLE32(h) == QTNL_TAG) {
            const int64_t w = std::max<int32_t>(int32_t(getLE32(h + kQtnlWidthAt)), 0);
            const int64_t hh = std::max<int32_t>(int32_t(getLE32(h + kQtnlHeightAt)), 0);
            total += std::min<int64_t>(w * hh, QTNL_MAX_DATA_BYTES);
        }
        at += 8 + int64_t(getLE32(h + 4));
    }
    s.SetPosition(start);
    return total;
}

// Reads one pattern entry of block size size at the stream's position and
// the image block after it, and adds the pattern to mngr. imageLength gets
// the length of the image block once it was read through.
int32_t readEntry(TStream& s, uint32_t size, CToneMngr& mngr, int64_t& imageLength) {
    imageLength = 0;
    if (size < uint32_t(PAT_BLOCK_HEADER_SIZE)) return TONESET_ENTRY_TOO_SMALL;
    TPatBlockHeader h{};
    if (!s.ReadBuffer(h.data(), PAT_BLOCK_HEADER_SIZE)) return TONESET_SHORT_READ;
    const SPatBlockFields f = readBlockHeaderFields(h.data());
    if (f.nameLength > size - uint32_t(PAT_BLOCK_HEADER_SIZE)) return TONESET_ENTRY_TOO_SMALL;
    std::string name;
    const int32_t nc =
        f.version >= 2 ? readWideString(s, f.nameLength, name) : readAnsiString(s, f.nameLength, name);
    if (nc != 0) return nc;
    if (s.Seek(int64_t(size) - PAT_BLOCK_HEADER_SIZE - f.nameLength, soCurrent) < 0)
        return TONESET_SHORT_READ;

    if (f.bits != 8) return TONESET_BAD_FORMAT;
    if (f.version > kMaxEntryVersion) return TONESET_BAD_VERSION;
    const uint8_t kind = uint8_t(f.kind & 0xFF);
    if (kind != potStd && kind != potTone) return TONESET_BAD_FORMAT;

    std::unique_ptr<TChannel> image;
    SQtnlDescriptor desc;
    const int32_t ic = readChannelBlock(s, desc, image, &imageLength);
    if (ic != 0) return ic;
    if (!image || !image->isEnable()) return TONESET_NO_MEMORY;

    int32_t index;
    if (kind == potStd) {
        index = mngr.appendPattern(*image, f.zoom, &f.ofs);
    } else {
        SToneAttr attr;
        toneAttrFromBlockHeader(h.data(), attr);
        // A description that cannot be built is refused rather than kept
        // to divide by zero when it is painted.
        if (!sanitizeToneAttr(attr)) return TONESET_ADD_FAILED;
        index = mngr.appendTone(attr, false, image.get());
        if (CPatObj* p = mngr.getPattern(index)) {
            p->ofs = f.ofs;
            p->setZoom(f.zoom);
        }
    }
    auto* pattern = static_cast<CPat8*>(mngr.getPattern(index));
    if (pattern == nullptr) return TONESET_ADD_FAILED;
    pattern->setName(name);
    pattern->Fnega = (f.flags & PAT_HDR_FLAG_NEGATIVE) != 0;
    return 0;
}

} // namespace

const char* toneSetMemoryText() {
    return kMemoryBudgetText;
}

int32_t loadToneCollection(const std::string& path, CToneMngr& mngr, bool append, int32_t* missing) {
    if (missing != nullptr) *missing = 0;
    std::error_code ec;
    if (path.empty() || !std::filesystem::is_regular_file(std::filesystem::path(path), ec))
        return TONESET_NO_FILE;
    auto s = createFileStream(path, fmOpenRead | fmShareDenyWrite);
    if (!s) return TONESET_CANNOT_OPEN;
    return readToneCollection(*s, mngr, append, path, missing);
}

int32_t readToneCollection(TStream& s, CToneMngr& mngr, bool append, const std::string& path,
                           int32_t* missing) {
    if (missing != nullptr) *missing = 0;
    uint8_t h[kFileHeaderSize];
    if (!s.ReadBuffer(h, kFileHeaderSize)) return TONESET_SHORT_READ;
    if (const int32_t hc = blockTagAndSizeAre(h, kFileTag, kFileHeaderBodySize); hc != 0) return hc;
    if (getLE16(h + 8) != 0) return TONESET_BAD_FORMAT;
    if (getLE16(h + 10) > kFileVersion) return TONESET_BAD_VERSION;
    const int32_t count = getLE16(h + 12);
    const int32_t current = int16_t(getLE16(h + 14));
    if (count == 0) return TONESET_EMPTY;
    // The set as a whole, as its blocks declare it, before anything of it
    // is made: a small file of packed images can unfold to gigabytes.
    if (declaredPatternBytes(s) > kToneSetBudget) return TONESET_MEMORY_BUDGET;
    if (!append) mngr.reset();
    const int32_t before = mngr.count();
    // A refused set leaves nothing of itself behind.
    const auto refuse = [&](int32_t refusal) {
        if (!append)
            mngr.reset();
        else
            while (mngr.count() > before) mngr.deletePattern(mngr.count() - 1);
        return refusal;
    };

    int64_t remaining = s.Size() - s.Position();
    int32_t read = 0, code = 0;
    try {
        while (read < count && remaining >= 1) {
            uint8_t bh[8];
            if (!s.ReadBuffer(bh, 8)) {
                code = TONESET_SHORT_READ;
                break;
            }
            const uint32_t size = getLE32(bh + 4);
            if (int64_t(size) > remaining - 8) {
                code = TONESET_PAST_END;
                break;
            }
            const int64_t entryStart = s.Position();
            int64_t imageLength = 0;
            bool skip = true;
            if (getLE32(bh) == kEntryTag) {
                if (readEntry(s, size, mngr, imageLength) == 0) {
                    ++read;
                    skip = false;
                }
            }
            if (skip && !s.SetPosition(entryStart + int64_t(size) + imageLength)) {
                code = TONESET_PAST_END;
                break;
            }
            remaining -= 8 + int64_t(size) + imageLength;
        }
    } catch (const std::bad_alloc&) {
        return refuse(TONESET_NO_MEMORY);
    }

    if (read == 0) return TONESET_EMPTY;
    if (!append) {
        mngr.setCurPat(std::clamp(current, 0, mngr.count() - 1));
        mngr.setLastPath(path);
    }
    mngr.setModified(append);
    if (missing != nullptr) *missing = count - read;
    return code;
}

int32_t writeToneCollection(TStream& s, const CToneMngr& mngr) {
    const int32_t count = mngr.count();
    if (count > 0xFFFF) return TONESET_BAD_SIZE;
    uint8_t h[kFileHeaderSize] = {};
    putLE32(h, kFileTag);
    putLE32(h + 4, kFileHeaderBodySize);
    putLE16(h + 8, 0);
    putLE16(h + 10, kFileVersion);
    putLE16(h + 12, uint16_t(count));
    putLE16(h + 14, uint16_t(int16_t(std::clamp(mngr.curIndex(), -1, 0x7FFF))));
    if (!s.WriteBuffer(h, kFileHeaderSize)) return TONESET_SHORT_WRITE;

    for (int32_t i = 0; i < count; ++i) {
        const auto* p = static_cast<const CPat8*>(mngr.getPattern(i));
        // UTF-16 without terminator, cut to what the 16-bit length holds.
        std::u16string wide = utf8ToUtf16(p->Fname);
        if (wide.size() > 0x7FFF) wide.resize(0x7FFF);
        std::vector<uint8_t> name(wide.size() * 2);
        for (size_t k = 0; k < wide.size(); ++k) putLE16(&name[2 * k], uint16_t(wide[k]));
        TPatBlockHeader ph = makeBlockHeader(*p);
        setBlockHeaderNameLength(ph, uint16_t(name.size()));
        uint8_t bh[8];
        putLE32(bh, kEntryTag);
        putLE32(bh + 4, uint32_t(PAT_BLOCK_HEADER_SIZE + name.size()));
        if (!s.WriteBuffer(bh, 8) || !s.WriteBuffer(ph.data(), PAT_BLOCK_HEADER_SIZE) ||
            !s.WriteBuffer(name.data(), int64_t(name.size())))
            return TONESET_SHORT_WRITE;
        const int32_t ic = writeChannelBlock(s, p->memCH, kImageContent, {0, 0});
        if (ic != 0) return ic;
    }
    return 0;
}

int32_t saveToneCollection(const std::string& path, const CToneMngr& mngr) {
    TSafeFileStream s(path);
    if (!s.isOpen()) return TONESET_CANNOT_OPEN;
    const int32_t code = writeToneCollection(s, mngr);
    if (code != 0) return code;
    return s.Commit() ? 0 : TONESET_SHORT_WRITE;
}
