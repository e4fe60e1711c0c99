/*
 * Reads and writes tagged blocks that hold a compressed picture, and makes and finds the thumbnail
 * stored in a document. Pictures pass through a shared pair of helpers that arrange rows and check
 * sizes, and these rest on writeQtnlBlock and readQtnlBlock, which handle the 48-byte header, the
 * packing and the stream position. A failed write cuts the stream back to where the block began,
 * and a failed read leaves the caller's descriptor and data as they were. The thumbnail readers
 * look at a header first, then seek back to its start, because the block reader takes the header
 * again itself.
 */
#include "paint/presetBlock.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <new>

#include "document/Paper.h"
#include "document/docHeader.h"
#include "image/TrueCnvs.h"
#include "image/channel.h"
#include "image/dibSection.h"
#include "image/vorsaWrap.h"
#include "platform/Bytes.h"
#include "platform/FileStream.h"
#include "platform/Stream.h"

namespace {

// Tag and block size fill the first 8 bytes and the descriptor the other 40. The field order must
// stay the mirror of decodeDescriptor, since nothing else ties the two together.
void encodeHeader(uint8_t* out, uint32_t blockSize, const SQtnlDescriptor& d) {
    ByteWriter w;
    w.u32(QTNL_TAG);
    w.u32(blockSize);
    w.u16(d.kind);
    w.u16(d.contentType);
    w.u32(d.reserved0);
    w.s32(d.extentX);
    w.s32(d.extentY);
    w.s32(d.width);
    w.s32(d.height);
    w.u32(d.payloadSize);
    w.u32(d.dataSize);
    w.u32(d.reserved1[0]);
    w.u32(d.reserved1[1]);
    std::memcpy(out, w.data().data(), QTNL_HEADER_SIZE);
}

// The descriptor of a 48-byte header.
SQtnlDescriptor decodeDescriptor(const uint8_t* header) {
    // Skips the tag and the block size, which the callers read from the raw header themselves.
    ByteReader r(header + 8, QTNL_DESCRIPTOR_SIZE);
    SQtnlDescriptor d;
    d.kind = r.u16();
    d.contentType = r.u16();
    d.reserved0 = r.u32();
    d.extentX = r.s32();
    d.extentY = r.s32();
    d.width = r.s32();
    d.height = r.s32();
    d.payloadSize = r.u32();
    d.dataSize = r.u32();
    d.reserved1[0] = r.u32();
    d.reserved1[1] = r.u32();
    return d;
}

// Cuts the stream back to start, so that a failed write leaves no partial
// block behind, and passes the code on.
int32_t rollBack(TStream& s, int64_t start, int32_t code) {
    // Everything from start on is dropped, including bytes that stood there before the write
    // began.
    s.SetSize(start);
    s.Seek(start, soBeginning);
    return code;
}

// The packed size is known only after packing, so the header is written twice: first to hold its
// place, then again at start with the final sizes. The stream ends up just behind the padding,
// ready for the next block.
int32_t writeBlockBody(TStream& s, int64_t start, SQtnlDescriptor& desc, const void* data) {
    uint8_t header[QTNL_HEADER_SIZE];
    encodeHeader(header, QTNL_DESCRIPTOR_SIZE, desc);
    if (!s.WriteBuffer(header, QTNL_HEADER_SIZE)) return BLK_SHORT_WRITE;

    uint8_t* work = static_cast<uint8_t*>(std::malloc(16384));
    if (!work) return BLK_NO_MEMORY;
    uint32_t capacity = 16384;
    const uint32_t n = vdllCompressEx(data, desc.dataSize, work, capacity, s);
    std::free(work);
    // The packer never makes an empty payload, so 0 is its failure.
    if (n == 0) return BLK_SHORT_WRITE;

    const int64_t end = s.Position();
    // Pads to a multiple of 4 in stream position, not in payload length. A block at 0 with 53
    // packed bytes ends at 101, so 3 zeros follow and it closes at 104; an end already on a
    // multiple of 4 gets none.
    const int64_t padding = (4 - (end & 3)) & 3;
    if (!writeZeros(s, padding)) return BLK_SHORT_WRITE;

    desc.payloadSize = n;
    // The block size leaves out the 8 bytes of tag and size but counts the padding: 53 packed
    // bytes and 3 zeros give 40 + 53 + 3 = 96. The payload size stays 53, so a reader can tell
    // data from padding.
    const int64_t blockSize = int64_t(QTNL_DESCRIPTOR_SIZE) + n + padding;
    if (blockSize > int64_t(UINT32_MAX)) return BLK_SHORT_WRITE;
    encodeHeader(header, uint32_t(blockSize), desc);
    if (s.Seek(start, soBeginning) != start || !s.WriteBuffer(header, QTNL_HEADER_SIZE))
        return BLK_SHORT_WRITE;
    const int64_t blockEnd = start + 8 + blockSize;
    if (s.Seek(blockEnd, soBeginning) != blockEnd) return BLK_SEEK_FAILED;
    return BLK_OK;
}

// Checks the size of a picture block before anything of its size is made.
bool pictureSizeOk(const SQtnlDescriptor& d, int32_t pixelBytes) {
    // Both sides must be positive before they are multiplied, or two negative ones would give a
    // plausible product. The product is taken in 64 bits.
    if (d.width <= 0 || d.height <= 0 || d.width > QTNL_MAX_SIDE || d.height > QTNL_MAX_SIDE) return false;
    return int64_t(d.width) * d.height * pixelBytes <= int64_t(QTNL_MAX_DATA_BYTES);
}

} // namespace

// The caller sets dataSize; payloadSize is filled in here. Null data is accepted only with a
// dataSize of 0.
int32_t writeQtnlBlock(TStream& s, SQtnlDescriptor& desc, const void* data) {
    if (desc.kind != 1) return BLK_BAD_KIND;
    if (!data && desc.dataSize > 0) return BLK_SHORT_WRITE;
    const int64_t start = s.Position();
    if (start < 0) return BLK_SEEK_FAILED;
    int32_t r;
    // Catching everything here lets an exception take the same way out as an error code, through
    // rollBack.
    try {
        r = writeBlockBody(s, start, desc, data);
    } catch (...) {
        r = BLK_EXCEPTION;
    }
    return r == BLK_OK ? r : rollBack(s, start, r);
}

// On success the stream stands at the block's end, behind the padding. The outputs are assigned
// only once unpacking has succeeded; blockLength alone is set to 0 at the start.
int32_t readQtnlBlock(TStream& s, SQtnlDescriptor& desc, std::vector<uint8_t>& data, int64_t* blockLength) {
    if (blockLength) *blockLength = 0;
    const int64_t start = s.Position();
    uint8_t header[QTNL_HEADER_SIZE];
    if (start < 0 || !s.ReadBuffer(header, QTNL_HEADER_SIZE)) return BLK_SHORT_WRITE;
    if (const int32_t r = blockTagIs(header, QTNL_TAG)) return r;
    const SQtnlDescriptor d = decodeDescriptor(header);
    if (d.kind != 1) return BLK_BAD_KIND;

    // Every size comes from the file: the payload must lie inside the block,
    // the block inside the stream, and the data below the cap, before any
    // buffer is made.
    const uint32_t blockSize = getLE32(header + 4);
    // The sum is taken in 64 bits so that a huge payloadSize cannot wrap round and pass. With a
    // block size of 96, a payload of up to 56 bytes fits.
    if (d.payloadSize == 0 || uint64_t(d.payloadSize) + QTNL_DESCRIPTOR_SIZE > blockSize ||
        d.dataSize > QTNL_MAX_DATA_BYTES)
        return BLK_BAD_SIZE;
    const int64_t end = start + 8 + int64_t(blockSize);
    if (end > s.Size()) return BLK_PAST_END;

    std::vector<uint8_t> packed, out;
    try {
        packed.resize(d.payloadSize);
        if (!s.ReadBuffer(packed.data(), d.payloadSize)) return BLK_SHORT_READ;
        // Seeks to the end given by the block size, as the payload may be followed by padding.
        if (s.Seek(end, soBeginning) != end) return BLK_SEEK_FAILED;
        out.resize(d.dataSize);
    } catch (const std::bad_alloc&) {
        return BLK_NO_MEMORY;
    }
    if (!vdllDecompress(packed.data(), d.payloadSize, out.data(), d.dataSize)) return BLK_INCONSISTENT;
    desc = d;
    data = std::move(out);
    if (blockLength) *blockLength = 8 + int64_t(blockSize);
    return BLK_OK;
}

namespace {

// Data row k of a picture block is image row k counted from the top for
// 32-bit pictures, from the bottom for channels (their memory order).
int32_t imageRowOf(int32_t k, int32_t height, bool fromBottom) {
    // With a height of 5, counting from the bottom, row 0 maps to 4 and row 4 to 0. The mapping is
    // its own inverse, so writer and reader share it.
    return fromBottom ? height - 1 - k : k;
}

// The descriptor is local, so the packed size is not handed back. Its kind keeps the default,
// which writeQtnlBlock requires to be 1.
int32_t writePictureBlock(TStream& s, const CDibCore& img, uint16_t contentType, const sSize& extent,
                          bool fromBottom) {
    if (!img.isEnable()) return BLK_NO_MEMORY;
    const int64_t bytes = img.getImageDataBytes();
    if (bytes < 0 || bytes > int64_t(UINT32_MAX)) return BLK_BAD_SIZE;
    SQtnlDescriptor d;
    d.contentType = contentType;
    d.extentX = extent.x;
    d.extentY = extent.y;
    d.width = img.m_dwWidth;
    d.height = img.m_dwHeight;
    d.dataSize = uint32_t(bytes);
    // Memory that already lies in the block's row order goes as it is;
    // otherwise the rows are gathered first.
    const size_t rowBytes = size_t(img.m_dwWidth) * size_t(img.getPixelBytes());
    // Compares the address of every row until one differs, so padded rows or the opposite row
    // order both lead to the copy below.
    bool inOrder = true;
    for (int32_t k = 0; k < img.m_dwHeight && inOrder; ++k)
        inOrder =
            img.seek(0, imageRowOf(k, img.m_dwHeight, fromBottom)) == img.m_pBuffer + size_t(k) * rowBytes;
    if (inOrder) return writeQtnlBlock(s, d, img.m_pBuffer);
    std::vector<uint8_t> rows;
    try {
        rows.resize(size_t(bytes));
    } catch (const std::bad_alloc&) {
        return BLK_NO_MEMORY;
    }
    for (int32_t k = 0; k < img.m_dwHeight; ++k)
        std::memcpy(rows.data() + size_t(k) * rowBytes,
                    img.seek(0, imageRowOf(k, img.m_dwHeight, fromBottom)), rowBytes);
    return writeQtnlBlock(s, d, rows.data());
}

// A new Img of the descriptor's size holding the block's data; data shorter
// than the picture leaves the rest 0.
template <class Img>
int32_t readPictureBlock(TStream& s, bool channel, SQtnlDescriptor& desc, std::unique_ptr<Img>& out,
                         int64_t* blockLength) {
    if (blockLength) *blockLength = 0;
    SQtnlDescriptor d;
    std::vector<uint8_t> data;
    int64_t length = 0;
    // The block is unpacked in full before the content type and picture size are checked, so an
    // error from those checks leaves the stream behind the block.
    if (const int32_t r = readQtnlBlock(s, d, data, &length)) return r;
    if (channel && d.contentType != QTNL_CONTENT_CHANNEL && d.contentType != QTNL_CONTENT_CHANNEL_ALT)
        return BLK_BAD_CONTENT;
    const int32_t pixelBytes = channel ? 1 : 4;
    if (!pictureSizeOk(d, pixelBytes)) return BLK_BAD_SIZE;
    std::unique_ptr<Img> img;
    try {
        img = std::make_unique<Img>(d.width, d.height);
    } catch (const std::bad_alloc&) {
        return BLK_NO_MEMORY;
    }
    if (!img->isEnable()) return BLK_NO_MEMORY;
    const size_t rowBytes = size_t(d.width) * size_t(pixelBytes);
    for (int32_t k = 0; k < d.height; ++k) {
        const size_t at = size_t(k) * rowBytes;
        // With rows of 12 bytes and 20 bytes of data, row 0 is full, row 1 gets 8 bytes and 4
        // zeros, and row 2 is all zeros. Testing at first keeps the unsigned subtraction from
        // wrapping. Data beyond the last row is ignored.
        const size_t n = at < data.size() ? std::min(rowBytes, data.size() - at) : 0;
        uint8_t* row = img->seek(0, imageRowOf(k, d.height, channel));
        if (n) std::memcpy(row, data.data() + at, n);
        std::memset(row + n, 0, rowBytes - n);
    }
    out = std::move(img);
    desc = d;
    if (blockLength) *blockLength = length;
    return BLK_OK;
}

} // namespace

int32_t writeImageBlock(TStream& s, const sSize& extent, const TMTC& image) {
    return writePictureBlock(s, image, QTNL_CONTENT_IMAGE, extent, false);
}

// Does not check the content type; both thumbnail readers test it before they call this.
int32_t readImageBlock(TStream& s, std::unique_ptr<TMTC>& image, SQtnlDescriptor* descOut) {
    SQtnlDescriptor d;
    const int32_t r = readPictureBlock(s, false, d, image, nullptr);
    if (r == BLK_OK && descOut) *descOut = d;
    return r;
}

// A wrong content type is refused before anything is written, matching what readPictureBlock
// accepts for channels.
int32_t writeChannelBlock(TStream& s, const TChannel& channel, uint16_t contentType, const sSize& extent) {
    if (contentType != QTNL_CONTENT_CHANNEL && contentType != QTNL_CONTENT_CHANNEL_ALT)
        return BLK_BAD_CONTENT;
    return writePictureBlock(s, channel, contentType, extent, true);
}

int32_t readChannelBlock(TStream& s, SQtnlDescriptor& desc, std::unique_ptr<TChannel>& channel,
                         int64_t* blockLength) {
    return readPictureBlock(s, true, desc, channel, blockLength);
}

// ======================================================================
// Thumbnails

sSize thumbnailSize(const sSize& docSize) {
    // An empty document gives 0 x 0, which documentThumbnailLevel turns into -1.
    if (docSize.x <= 0 || docSize.y <= 0) return {0, 0};
    sBox b;
    fitRectCentered(b, sSize{THUMBNAIL_MAX_SIDE, THUMBNAIL_MAX_SIDE}, docSize);
    return {b.w, b.h};
}

// Compares along the document's longer side and walks from level 4 towards 0 until a level is
// strictly larger than the thumbnail. For sides 1600, 800, 400, 200, 100 and a thumbnail of 256 it
// passes 100 and 200 and returns 2. Level 0 is returned without comparison.
int32_t thumbnailSourceLevel(const sSize& docSize, const sSize& thumb, const sSize (&levels)[5]) {
    const bool tall = docSize.y > docSize.x;
    const auto along = [tall](const sSize& s) { return tall ? s.y : s.x; };
    int32_t level = 4;
    while (level > 0 && along(levels[level]) <= along(thumb)) --level;
    return level;
}

int32_t documentThumbnailLevel(const TPaper& doc) {
    const sSize docSize = doc.paperSize();
    const sSize thumb = thumbnailSize(docSize);
    if (thumb.x <= 0 || thumb.y <= 0) return -1;
    sSize levels[5];
    for (int32_t i = 0; i < 5; ++i) {
        const TMTC* m = doc.getMergedImageLevel(i);
        // A level without an image counts as 0 x 0, so the walk passes over it.
        levels[i] = isImageEnable(m) ? m->FPSZ() : sSize{0, 0};
    }
    const int32_t level = thumbnailSourceLevel(docSize, thumb, levels);
    // Level 0 may have been reached just by running out of levels, so its image has to be checked
    // again.
    return isImageEnable(doc.getMergedImageLevel(level)) ? level : -1;
}

// Returns null when no level can serve, memory runs out or the scaling fails. A level of 0 or more
// means its image has been checked, so src needs no test of its own.
std::unique_ptr<TMTC> makeDocumentThumbnail(const TPaper& doc) {
    const int32_t level = documentThumbnailLevel(doc);
    if (level < 0) return nullptr;
    const sSize thumb = thumbnailSize(doc.paperSize());
    const TMTC* src = doc.getMergedImageLevel(level);
    try {
        auto img = std::make_unique<TMTC>(thumb.x, thumb.y);
        if (!img->isEnable() || !src->FilterSmallenHQ(*img)) return nullptr;
        img->setAlphaAll(255);
        return img;
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}

int32_t writeThumbnailBlock(TStream& s, const TPaper& doc) {
    try {
        const std::unique_ptr<TMTC> img = makeDocumentThumbnail(doc);
        if (!img) return BLK_NO_MEMORY;
        // The extent records the full paper size, while width and height are those of the reduced
        // picture.
        return writeImageBlock(s, doc.paperSize(), *img);
    } catch (...) {
        return BLK_EXCEPTION;
    }
}

// Walks block by block to the first picture block and skips the others. Finding none is no error:
// the result is BLK_OK with a null image, so callers must test the image too.
int32_t readThumbnailBlock(TStream& s, std::unique_ptr<TMTC>& image) {
    image.reset();
    const int64_t size = s.Size();
    for (int64_t start = s.Position(); start >= 0 && start < size; start = s.Position()) {
        uint8_t head[QTNL_HEADER_SIZE];
        if (!s.ReadBuffer(head, 8)) return BLK_SHORT_READ;
        if (getLE32(head) == QTNL_TAG) {
            if (!s.ReadBuffer(head + 8, QTNL_DESCRIPTOR_SIZE)) return BLK_SHORT_READ;
            if (decodeDescriptor(head).contentType == QTNL_CONTENT_IMAGE) {
                if (s.Seek(start, soBeginning) != start) return BLK_SEEK_FAILED;
                return readImageBlock(s, image);
            }
        }
        // The target is counted from start, so it holds whether 8 or 48 bytes were read, and lies
        // at least 8 bytes further on even for a block size of 0.
        if (const int32_t r = seekBlockEnd(s, start + 8 + int64_t(getLE32(head + 4)))) return r;
    }
    return BLK_OK;
}

// Looks only at the block at the current position, without searching on. No block, or one with
// another tag, gives BLK_OK and a null image.
int32_t readDocumentThumbnail(TStream& s, std::unique_ptr<TMTC>& image) {
    image.reset();
    const int64_t start = s.Position();
    if (start < 0) return BLK_SEEK_FAILED;
    if (start >= s.Size()) return BLK_OK; // a header alone
    uint8_t header[QTNL_HEADER_SIZE];
    if (!s.ReadBuffer(header, 8)) return BLK_SHORT_READ;
    if (getLE32(header) != QTNL_TAG) return BLK_OK;
    if (!s.ReadBuffer(header + 8, QTNL_DESCRIPTOR_SIZE)) return BLK_SHORT_WRITE;
    // The picture is judged by its descriptor before a byte of it is
    // unpacked: a preview never needs more than a thumbnail's memory.
    const SQtnlDescriptor d = decodeDescriptor(header);
    if (d.kind != 1) return BLK_BAD_KIND;
    if (d.contentType != QTNL_CONTENT_IMAGE) return BLK_BAD_CONTENT;
    // The data size must match exactly, where readPictureBlock would fill up short data with
    // zeros: 10 x 5 pixels must declare 200 bytes. The sides are tested first, so no negative one
    // reaches the unsigned product.
    if (d.width < 1 || d.height < 1 || d.width > THUMBNAIL_MAX_SIDE || d.height > THUMBNAIL_MAX_SIDE ||
        d.dataSize != uint32_t(d.width) * uint32_t(d.height) * 4u)
        return BLK_BAD_SIZE;
    if (s.Seek(start, soBeginning) != start) return BLK_SEEK_FAILED;
    return readImageBlock(s, image);
}

int32_t loadDocumentThumbnail(const std::string& path, std::unique_ptr<TMTC>& image, sSize& documentSize) {
    image.reset();
    std::error_code ec;
    // The error_code form reports a failed lookup as false instead of throwing, so that too ends
    // in BLK_NO_FILE.
    if (!std::filesystem::is_regular_file(path, ec)) return BLK_NO_FILE;
    const std::unique_ptr<TFileStream> s = createFileStream(path, fmOpenRead | fmShareDenyWrite);
    if (!s) return BLK_CANNOT_OPEN;
    SDocHeader header;
    if (const int32_t r = readDocumentHeader(*s, header)) return r;
    // Set before the thumbnail is read, so the caller has the document size even if that step
    // fails or finds no picture.
    documentSize = {header.width, header.height};
    return readDocumentThumbnail(*s, image);
}
