// The packed image block ("QTNL") that carries pictures inside the
// program's own files: nib images and icons of brush and nib collections,
// pattern images of tone sets, the thumbnail of a document and the thumbnail
// chunk of event files.
//
// Layout (little-endian): tag "QTNL"; 32-bit block size, the bytes after
// this field (40 + payload + padding); a 40-byte descriptor; the payload,
// the data packed by the image library's packer; zero bytes up to the next
// multiple of 4 of the stream position. A newer writer may append bytes
// inside the block size; readers skip them.
//
// The data of an image block is a 32-bit image's pixels, B, G, R, A, rows
// from the top; that of a channel block (nib and pattern images) an 8-bit
// channel's bytes in the channel's own row order, rows from the bottom.
//
// Every operation works at the stream's position and answers a block-file
// code (document/blockFile.h), 0 for success; none throws. Readers treat the
// stream as hostile: sizes are checked against the block, the stream and a
// cap before anything is allocated, and packed data that does not unpack to
// exactly the stored size is refused.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "image/exUtils.h"
#include "platform/blockFile.h"

class TStream;
class TMTC;
class TChannel;
class TPaper;

inline constexpr uint32_t QTNL_TAG = blockTag("QTNL");
inline constexpr uint32_t QTNL_HEADER_SIZE = 48;     // tag, size, descriptor
inline constexpr uint32_t QTNL_DESCRIPTOR_SIZE = 40; // what the block size counts before the payload

// Content types: a 32-bit picture (thumbnails, icons); the two kinds of
// 8-bit nib and pattern image.
inline constexpr uint16_t QTNL_CONTENT_IMAGE = 0;
inline constexpr uint16_t QTNL_CONTENT_CHANNEL = 2;
inline constexpr uint16_t QTNL_CONTENT_CHANNEL_ALT = 4;

// Unpacked data a reader accepts (a 4096 x 4096 picture): the largest
// picture a preset or a thumbnail holds is far below it, and a hostile size
// cannot ask for more.
inline constexpr uint32_t QTNL_MAX_DATA_BYTES = 64u << 20;
// A side of an image or channel block.
inline constexpr int32_t QTNL_MAX_SIDE = 32767;

// The thumbnail of a document fits inside this square.
inline constexpr int32_t THUMBNAIL_MAX_SIDE = 256;

struct SQtnlDescriptor {
    uint16_t kind = 1;
    uint16_t contentType = QTNL_CONTENT_IMAGE;
    uint32_t reserved0 = 0;
    // For a thumbnail the size of the document it shows; otherwise the
    // caller's value.
    int32_t extentX = 0;
    int32_t extentY = 0;
    int32_t width = 0;
    int32_t height = 0;
    uint32_t payloadSize = 0; // packed bytes, filled in by the writer
    uint32_t dataSize = 0;    // unpacked bytes
    uint32_t reserved1[2] = {0, 0};
};

// ---- the block ----

// Writes one block holding desc.dataSize bytes of data packed; desc's
// payload size is filled in. BLK_BAD_KIND for a kind other than 1,
// BLK_NO_MEMORY, BLK_SHORT_WRITE (also when the packer fails). On failure
// the stream is cut back to where the block began.
int32_t writeQtnlBlock(TStream& s, SQtnlDescriptor& desc, const void* data);
// Reads one block: desc, the unpacked data (exactly desc.dataSize bytes)
// and the block's whole length (block size + 8; 0 on failure). Codes:
// BLK_SHORT_WRITE when the 48-byte header is short, BLK_BAD_TAG,
// BLK_BAD_KIND, BLK_BAD_SIZE (a payload that does not fit the block, or
// data beyond the cap), BLK_PAST_END, BLK_NO_MEMORY, BLK_SHORT_READ,
// BLK_SEEK_FAILED, BLK_INCONSISTENT (the payload does not unpack to the
// stored size). After a success the stream stands at the block's end.
int32_t readQtnlBlock(TStream& s, SQtnlDescriptor& desc, std::vector<uint8_t>& data, int64_t* blockLength);

// ---- 32-bit images ----

// The image as a block of content type 0 with the given extent; any
// failure leaves no partial block behind.
int32_t writeImageBlock(TStream& s, const sSize& extent, const TMTC& image);
// A new image of the descriptor's size (each side 1..QTNL_MAX_SIDE, else
// BLK_BAD_SIZE) holding the data; when the data is shorter than the image
// the rest is 0. The content type is not checked. desc may be null.
int32_t readImageBlock(TStream& s, std::unique_ptr<TMTC>& image, SQtnlDescriptor* desc = nullptr);

// ---- 8-bit channels ----

// The channel as a block of content type 2 or 4 (BLK_BAD_CONTENT for
// another) with the given extent.
int32_t writeChannelBlock(TStream& s, const TChannel& channel, uint16_t contentType, const sSize& extent);
// A new channel of the descriptor's size holding the data in its own row
// order: content type 2 or 4 (else BLK_BAD_CONTENT), sizes as readImageBlock.
int32_t readChannelBlock(TStream& s, SQtnlDescriptor& desc, std::unique_ptr<TChannel>& channel,
                         int64_t* blockLength);

// ---- document thumbnails ----

// The size of the thumbnail of a document of docSize: fitted inside
// 256 x 256 with its aspect kept.
sSize thumbnailSize(const sSize& docSize);
// The pyramid level a thumbnail of thumb is reduced from, given the sizes
// of levels 0..4 of the merged image: the coarsest level that is larger
// than the thumbnail along the document's longer axis (level 0 at most).
int32_t thumbnailSourceLevel(const sSize& docSize, const sSize& thumb, const sSize (&levels)[5]);
// The level of doc's merged pyramid its thumbnail is reduced from; -1 when
// the document has no merged image.
int32_t documentThumbnailLevel(const TPaper& doc);
// The document's thumbnail: the chosen level of its merged pyramid reduced
// by 4 x 4 sample averages, every alpha 255. nullptr when the document has
// no merged image or memory runs out.
std::unique_ptr<TMTC> makeDocumentThumbnail(const TPaper& doc);
// The thumbnail as an image block whose extent is the document's size.
// BLK_NO_MEMORY when it cannot be made; the stream is unchanged on failure.
int32_t writeThumbnailBlock(TStream& s, const TPaper& doc);
// From the stream's position to its end, finds the first image block of
// content type 0 (passing over blocks of other tags and image blocks of
// other content types) and reads it. Reaching the end without one answers
// 0 and leaves image empty: a file without thumbnail is not damaged.
// BLK_SHORT_READ, BLK_PAST_END, BLK_SEEK_FAILED for a broken block chain.
int32_t readThumbnailBlock(TStream& s, std::unique_ptr<TMTC>& image);
// The thumbnail of a native document, which its writer puts right behind
// the header: with the stream standing there, reads that one block. Any
// other block there (an older document, which has none) answers 0 with no
// image; nothing further into the file is read, so a large document
// previews as fast as a small one. A thumbnail block must be a picture of
// content type 0, each side 1..THUMBNAIL_MAX_SIDE, its data exactly its
// pixels (else BLK_BAD_CONTENT or BLK_BAD_SIZE, checked before anything is
// unpacked); a cut block gives BLK_SHORT_WRITE (its header) or
// BLK_PAST_END, damaged data readQtnlBlock's codes.
int32_t readDocumentThumbnail(TStream& s, std::unique_ptr<TMTC>& image);
// The open dialog's preview of a native document: BLK_NO_FILE,
// BLK_CANNOT_OPEN, the header reader's code, readDocumentThumbnail's code;
// documentSize is set once the header has been read, the image only on
// success (empty when the file has no thumbnail).
int32_t loadDocumentThumbnail(const std::string& path, std::unique_ptr<TMTC>& image, sSize& documentSize);
