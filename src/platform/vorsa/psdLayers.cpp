// The layered PSD reader. The layer section is parsed once when a document
// is opened: every layer record with the place and length of each of its
// channels. Pixels are unpacked only when a channel is asked for.
#include "platform/vorsa/psdLayers.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <new>

#include "platform/Bytes.h"
#include "platform/vorsa/decodedImage.h"
#include "platform/vorsa/psdFormat.h"

namespace {

constexpr uint32_t kOpenMagic = 0x5053444Cu; // "PSDL": the handle is an open document

constexpr uint16_t kMaxChannels = 56;

// Layers of a document never lie further than this from its origin; beyond
// it a rectangle is no picture and would overflow the sums of its users.
constexpr int64_t kMaxLayerCoordinate = int64_t(1) << 24;

// The place is an offset into the whole file. It is held to the end of the layer info when the
// lengths run past it, so it may be read from only when inside is true.
struct SChannelPlace {
    int32_t id = 0;
    size_t at = 0;      // the compression word
    uint64_t len = 0;   // with the compression word
    bool inside = true; // the data lies inside the layer section
};

// The error belongs to one layer, so that a bad rectangle does not keep the other layers from
// being read.
struct SLayerPlace {
    SPsdLayer rec;
    std::vector<SChannelPlace> channels;
    VDllErr err = VDLLERR_NOTHING; // a record that cannot be used
};

} // namespace

// Owns the file's bytes. The head and the layers hold offsets into them, so the vector must stay
// as it is after opening. layerErr is kept instead of failing the open: the resources and the
// merged image can still be read when the layer section is damaged.
struct VDllPsdFile {
    uint32_t magic = kOpenMagic;
    std::vector<uint8_t> file;
    SPsdFileHead head;
    SPsdDocument doc;
    VDllErr layerErr = VDLLERR_NOTHING;
    std::vector<SLayerPlace> layers;
};

namespace {

// Tagged blocks whose length takes 8 bytes in a large document.
bool wideLengthKey(uint32_t key) {
    static constexpr uint32_t keys[] = {psdKey("LMsk"), psdKey("Lr16"), psdKey("Lr32"), psdKey("Layr"),
                                        psdKey("Mt16"), psdKey("Mt32"), psdKey("Mtrn"), psdKey("Alph"),
                                        psdKey("FMsk"), psdKey("lnk2"), psdKey("FEid"), psdKey("FXid"),
                                        psdKey("PxSD")};
    return std::find(std::begin(keys), std::end(keys), key) != std::end(keys);
}

bool isSignature(const uint8_t* p) {
    return std::memcmp(p, "8BIM", 4) == 0 || std::memcmp(p, "8B64", 4) == 0;
}

// The tagged blocks behind a layer's name: its group marker, UTF-16 name and
// identifier.
void readTaggedBlocks(ByteReader r, bool wide, SPsdLayer& rec) {
    // A block is at least a 4-byte signature, a 4-byte key and a 4-byte length. The reader is a
    // copy, so the caller's position does not move.
    while (r.ok() && r.remaining() >= 12) {
        // Writers pad blocks to 2 or 4 bytes and do not all count the
        // padding: look for the next signature within three bytes.
        int32_t pad = 0;
        while (pad < 4 && r.remaining() >= 12 && !isSignature(r.cursor())) {
            r.skip(1);
            ++pad;
        }
        // Four steps without a signature mean that the blocks have lost their order. What was read
        // from earlier blocks stays in the record.
        if (pad == 4 || r.remaining() < 12) return;
        r.skip(4);
        const uint32_t key = r.u32be();
        // Reading only 4 bytes of an 8-byte length would take its high half as the length and lose
        // the next block.
        const uint64_t len = wide && wideLengthKey(key) ? psdU64be(r) : r.u32be();
        if (!r.ok() || len > r.remaining()) return;
        // The fields are read through a reader of this block alone, while r skips the whole block
        // below however much of it was used.
        ByteReader b(r.cursor(), size_t(len));
        if ((key == psdKey("lsct") || key == psdKey("lsdk")) && len >= 4) {
            const uint32_t type = b.u32be();
            rec.sectionType = type <= PSDL_SECTION_BOUNDARY ? int32_t(type) : PSDL_SECTION_NONE;
        } else if (key == psdKey("luni") && len >= 4) {
            const uint32_t chars = b.u32be();
            // Dividing the bytes left keeps a huge count from overflowing, as doubling it could. A
            // count that does not fit leaves the name unset.
            if (chars <= b.remaining() / 2) {
                rec.nameW.clear();
                for (uint32_t i = 0; i < chars; ++i) {
                    const char16_t c = char16_t(b.u16be());
                    if (c == 0) break;
                    rec.nameW.push_back(c);
                }
                rec.hasWideName = true;
            }
        } else if (key == psdKey("lyid") && len >= 4) {
            const uint32_t id = b.u32be();
            // Identifiers that do not fit a signed value become -1, which readLayerSection leaves
            // out of its counter.
            rec.layerNumber = id <= uint32_t(INT32_MAX) ? int32_t(id) : -1;
        }
        r.skip(size_t(len));
    }
}

// One layer record; false when the section cannot be read on from here.
bool readLayerRecord(ByteReader& r, bool wide, SLayerPlace& L) {
    SPsdLayer& rec = L.rec;
    // The initializers of one declaration run from left to right, so the order of the names is the
    // order in the file.
    const auto top = int32_t(r.u32be()), left = int32_t(r.u32be()), bottom = int32_t(r.u32be()),
               right = int32_t(r.u32be());
    const uint16_t channels = r.u16be();
    // A channel entry takes 2 bytes of id and 4 of length, or 8 in a large document.
    if (!r.ok() || size_t(channels) * (wide ? 10 : 6) > r.remaining()) return false;
    L.channels.resize(channels);
    for (SChannelPlace& c : L.channels) {
        // The id is signed: 0xFFFF becomes -1, the transparency, and 0xFFFE becomes -2, a mask.
        c.id = int16_t(r.u16be());
        c.len = wide ? psdU64be(r) : r.u32be();
    }
    uint8_t sig[4];
    r.bytes(sig, 4);
    rec.blendKey = r.u32be();
    rec.opacity = r.u8();
    rec.clipping = r.u8();
    rec.flags = r.u8();
    r.skip(1);
    const uint32_t extra = r.u32be();
    // The next record starts behind the extra data, so a bad signature or length here leaves no
    // way to find it.
    if (!r.ok() || std::memcmp(sig, "8BIM", 4) != 0 || extra > r.remaining()) return false;
    // r moves past the extra data at once. Damage inside it costs this layer its name or blocks
    // but not the records that follow.
    ByteReader x(r.cursor(), extra);
    r.skip(extra);
    // The argument is read before the skip is made, so the skip starts behind the length field.
    x.skip(x.u32be()); // layer mask data
    x.skip(x.u32be()); // blending ranges
    if (x.ok() && x.remaining() >= 1) {
        const uint8_t n = x.u8();
        // A name cut by the end of the extra data keeps what is there. For the padding below, a
        // name of 5 gives ((5 + 4) & ~3) - 1 = 7 bytes to skip, which makes 8 with the length
        // byte.
        const size_t take = std::min<size_t>(n, x.remaining());
        rec.name8.assign(reinterpret_cast<const char*>(x.cursor()), take);
        // The name is padded to a multiple of four bytes with its length byte.
        x.skip(std::min<size_t>(((size_t(n) + 4) & ~size_t(3)) - 1, x.remaining()));
        readTaggedBlocks(ByteReader(x.cursor(), x.remaining()), wide, rec);
    }
    rec.channelCount = channels;
    rec.left = left;
    rec.top = top;
    rec.right = right;
    rec.bottom = bottom;
    // The differences are taken in 64 bits because the corners are still unchecked and could
    // overflow 32. Once err is clear, users may subtract them as int32_t.
    const int64_t w = int64_t(right) - left, h = int64_t(bottom) - top;
    const auto far = [](int32_t v) { return v < -kMaxLayerCoordinate || v > kMaxLayerCoordinate; };
    if (w < 0 || h < 0 || far(left) || far(top) || far(right) || far(bottom))
        L.err = VDLLERR_EXTRACT;
    else if (w > VDLL_MAX_IMAGE_SIDE || h > VDLL_MAX_IMAGE_SIDE)
        L.err = VDLLERR_RANGE;
    // A bad rectangle still counts as read: the record's length was sound, and its channel lengths
    // are needed to place the data of later layers.
    return true;
}

VDllErr readLayerSection(VDllPsdFile& f) {
    const SPsdFileHead& h = f.head;
    if (h.layerLen == 0) return VDLLERR_NOTHING;
    ByteReader s(f.file.data() + h.layerAt, size_t(h.layerLen));
    const uint64_t infoLen = h.wide ? psdU64be(s) : s.u32be();
    if (!s.ok() || infoLen > s.remaining()) return VDLLERR_NO_DATA;
    // Documents of 16 and 32 bits keep their layers in a tagged block behind
    // an empty layer info; they are described without layers.
    if (infoLen == 0) return VDLLERR_NOTHING;
    // The info's own start is kept as a file offset, since r counts from 0 and the channel places
    // are stored for the whole file.
    const size_t infoAt = h.layerAt + s.pos();
    ByteReader r(f.file.data() + infoAt, size_t(infoLen));
    const int16_t count = int16_t(r.u16be());
    if (!r.ok()) return VDLLERR_NO_DATA;
    // A negative count is a flag as well as a number: -3 means three layers, and that the first
    // extra channel of the merged image is its transparency. psdLayeredReadMergedChannel uses the
    // flag for the channel's ID.
    f.doc.mergedAlpha = count < 0;
    const int32_t n = count < 0 ? -int32_t(count) : count;
    // Each record takes at least 34 bytes.
    if (size_t(n) * 34 > r.remaining()) return VDLLERR_NO_DATA;
    f.layers.resize(size_t(n));
    for (int32_t i = 0; i < n; ++i) {
        f.layers[size_t(i)].rec.insertIndex = i;
        // One unreadable record drops all layers, because the channel data begins only behind the
        // last record and could not be located.
        if (!readLayerRecord(r, h.wide, f.layers[size_t(i)])) {
            f.layers.clear();
            return VDLLERR_EXTRACT;
        }
    }
    // The channels' data follows the records, layer by layer, in record order.
    uint64_t at = r.pos();
    for (SLayerPlace& L : f.layers)
        for (SChannelPlace& c : L.channels) {
            c.at = infoAt + size_t(std::min<uint64_t>(at, infoLen));
            // The length is compared first so that the subtraction cannot wrap. With infoLen 1000,
            // a channel of 200 bytes at 900 fails, as 900 > 800.
            c.inside = c.len <= infoLen && at <= infoLen - c.len;
            // The sum stops at infoLen + 1, so it cannot overflow. After the channel above it is
            // 1001, and each later channel is outside too, even one of length 0; a channel ending
            // exactly at 1000 does not cause this.
            at = std::min<uint64_t>(at + std::min<uint64_t>(c.len, infoLen), infoLen + 1);
        }
    // The counter is one above the highest identifier: 3 and 7 give 8, no identifiers give 0.
    // INT32_MAX is left out because adding one would overflow.
    int32_t counter = 0;
    for (const SLayerPlace& L : f.layers)
        if (L.rec.layerNumber >= 0 && L.rec.layerNumber < INT32_MAX)
            counter = std::max(counter, L.rec.layerNumber + 1);
    f.doc.layerCount = n;
    f.doc.layerCounter = counter;
    return VDLLERR_NOTHING;
}

void describe(VDllPsdFile& f) {
    const SPsdFileHead& h = f.head;
    SPsdDocument& d = f.doc;
    d.width = int32_t(std::min<uint32_t>(h.width, INT32_MAX));
    d.height = int32_t(std::min<uint32_t>(h.height, INT32_MAX));
    d.channels = h.channels;
    // The fraction is dropped, so 72.5 is told as 72; a missing resolution gives 0.
    d.dpi = int32_t(std::clamp(psdResolution(f.file.data(), h), 0.0, 1e6));
    switch (h.mode) {
    // Duotone pixels are stored as one gray plane, so they are treated as gray.
    case modeGray:
    case modeDuotone:
        d.colorMode = PSDL_MODE_GRAY;
        d.colorChannels = 1;
        break;
    case modeRGB:
        d.colorMode = PSDL_MODE_RGB;
        d.colorChannels = 3;
        break;
    case modeIndexed:
        d.colorMode = PSDL_MODE_INDEXED;
        d.colorChannels = 1;
        break;
    case modeBitmap:
        d.colorMode = PSDL_MODE_BITMAP;
        d.colorChannels = 1;
        break;
    case modeCMYK:
        d.colorMode = PSDL_MODE_CMYK;
        d.colorChannels = 4;
        break;
    default:
        d.colorMode = PSDL_MODE_OTHER;
        d.colorChannels = std::min<int32_t>(3, h.channels);
        break;
    }
    // Extra channels do not count: 8-bit RGB with an alpha channel is 24.
    d.bitsPerPixel = int32_t(h.depth) * d.colorChannels;
    size_t at;
    uint32_t size;
    if (findPsdResource(f.file.data(), h, kPsdLayerState, at, size) && size >= 2)
        d.targetLayer = getBE16(f.file.data() + at);
    // The result is stored and not returned, so opening goes on; psdLayeredGetDocument reports it.
    f.layerErr = readLayerSection(f);
}

// Takes over the bytes and sets the handle only when all went well. Until then the unique_ptr
// frees the document on each early return, and the handle keeps the null its callers put there.
VDllErr openBytes(std::vector<uint8_t>&& bytes, HPSDL* handle) {
    auto f = std::unique_ptr<VDllPsdFile>(new (std::nothrow) VDllPsdFile);
    if (!f) return VDLLERR_NO_MEMORY;
    f->file = std::move(bytes);
    if (VDllErr e = readPsdHead(f->file.data(), f->file.size(), f->head)) return e;
    // A document has at most 56 channels; the merged image's are located
    // afresh for each one read.
    if (f->head.channels < 1 || f->head.channels > kMaxChannels) return VDLLERR_EXTRACT;
    if (VDllErr e = readPsdSections(f->file.data(), f->file.size(), f->head)) return e;
    try {
        describe(*f);
    } catch (const std::bad_alloc&) {
        return VDLLERR_NO_MEMORY;
    }
    *handle = f.release();
    return VDLLERR_NOTHING;
}

bool valid(HPSDL h) {
    return h && h->magic == kOpenMagic;
}

// A channel's rows, from the plane at [at, end) of the file, into the request.
VDllErr takeRows(const VDllPsdFile& f, size_t at, size_t end, int32_t planes, int32_t plane, int32_t w,
                 int32_t h, size_t rowBytes, SPsdChannelRequest& q) {
    if (end - at < 2) return VDLLERR_NO_DATA;
    // 0 is raw and 1 PackBits. 2 and 3 are the ZIP forms, valid but not read here; higher values
    // are taken as damage.
    const uint16_t compression = getBE16(f.file.data() + at);
    if (compression == 2 || compression == 3) return VDLLERR_NO_SUPPORT;
    if (compression > 3) return VDLLERR_EXTRACT;
    // The size is set before anything is read, so a caller has it even when the rows fail. An
    // empty rectangle succeeds with bytes left at the 0 that both callers set.
    q.w = w;
    q.h = h;
    if (w == 0 || h == 0) return VDLLERR_NOTHING;
    if (VDllErr e = checkImageSize(w, h)) return e;
    CPsdPlanes p;
    if (VDllErr e = p.init(f.file.data(), at + 2, end, compression == 1, f.head.wide, planes, h, rowBytes,
                           plane + 1, true))
        return e;
    // Data that ends early is no error; the rows it reaches are delivered. For 100 by 50 bytes
    // with 20 rows present, h stays 50 and bytes is 2000, which is how the caller can tell.
    const int32_t rows = p.rows(plane);
    try {
        q.pixels.resize(size_t(rows) * rowBytes);
        std::vector<uint8_t> scratch;
        for (int32_t y = 0; y < rows; ++y)
            std::memcpy(q.pixels.data() + size_t(y) * rowBytes, p.row(plane, y, scratch), rowBytes);
    } catch (const std::bad_alloc&) {
        return VDLLERR_NO_MEMORY;
    }
    // Set last, so a failed allocation leaves it 0.
    q.bytes = size_t(rows) * rowBytes;
    return VDLLERR_NOTHING;
}

} // namespace

VDllErr psdLayeredOpen(const std::string& path, HPSDL* handle) {
    if (!handle) return VDLLERR_PARAM;
    *handle = nullptr;
    std::vector<uint8_t> file;
    if (VDllErr e = readWholeFile(path, file)) return e;
    return openBytes(std::move(file), handle);
}

VDllErr psdLayeredOpenMem(const uint8_t* data, size_t size, HPSDL* handle) {
    if (!handle) return VDLLERR_PARAM;
    *handle = nullptr;
    // Null with size 0 passes and is then turned down by readPsdHead as too short for a signature.
    if (!data && size) return VDLLERR_PARAM;
    // The document works on its own copy, so the caller may free the buffer after the call.
    std::vector<uint8_t> bytes;
    try {
        bytes.assign(data, data + size);
    } catch (const std::bad_alloc&) {
        return VDLLERR_NO_MEMORY;
    }
    return openBytes(std::move(bytes), handle);
}

void psdLayeredClose(HPSDL handle) {
    if (!valid(handle)) return;
    handle->magic = 0;
    delete handle;
}

VDllErr psdLayeredIsValid(HPSDL handle) {
    return valid(handle) ? VDLLERR_NOTHING : VDLLERR_HANDLE;
}

VDllErr psdLayeredGetDocument(HPSDL handle, SPsdDocument* doc) {
    if (!valid(handle)) return VDLLERR_HANDLE;
    if (!doc) return VDLLERR_PARAM;
    // The document can be open and still have no usable description, when its layer section could
    // not be parsed.
    if (handle->layerErr) return handle->layerErr;
    *doc = handle->doc;
    return VDLLERR_NOTHING;
}

uint32_t psdLayeredGetResource(HPSDL handle, uint16_t id, void* buffer, uint32_t bufferSize) {
    if (!valid(handle)) return 0;
    size_t at;
    uint32_t size;
    if (!findPsdResource(handle->file.data(), handle->head, id, at, size)) return 0;
    // The size is returned even when nothing is copied, so a caller can ask with a null buffer
    // first and allocate after. A buffer that is too small gets nothing, not a part. 0 stands for
    // an absent resource and an empty one alike.
    if (buffer && bufferSize >= size) std::memcpy(buffer, handle->file.data() + at, size);
    return size;
}

VDllErr psdLayeredGetLayer(HPSDL handle, int32_t n, SPsdLayer* layer) {
    if (!valid(handle)) return VDLLERR_HANDLE;
    // After a failed parse the list is empty, so each index is refused here.
    if (!layer || n < 0 || size_t(n) >= handle->layers.size()) return VDLLERR_PARAM;
    const SLayerPlace& L = handle->layers[size_t(n)];
    if (L.err) return L.err;
    try {
        *layer = L.rec;
    } catch (const std::bad_alloc&) {
        return VDLLERR_NO_MEMORY;
    }
    return VDLLERR_NOTHING;
}

VDllErr psdLayeredReadLayerChannel(HPSDL handle, SPsdChannelRequest* request) {
    if (!valid(handle)) return VDLLERR_HANDLE;
    if (!request) return VDLLERR_PARAM;
    SPsdChannelRequest& q = *request;
    // The results are cleared before the checks, so a refused request does not keep those of an
    // earlier one. The layer and channel numbers are input and stay.
    q.bytes = 0;
    q.x = q.y = q.w = q.h = 0;
    if (q.layer < 0 || size_t(q.layer) >= handle->layers.size()) return VDLLERR_PARAM;
    const SLayerPlace& L = handle->layers[size_t(q.layer)];
    if (L.err) return L.err;
    if (q.channel < 0 || size_t(q.channel) >= L.channels.size()) return VDLLERR_PARAM;
    const SChannelPlace& c = L.channels[size_t(q.channel)];
    // The ID and origin are filled before the checks on depth and data, and are told even when the
    // pixels cannot be read.
    q.id = c.id;
    q.x = L.rec.left;
    q.y = L.rec.top;
    // Layer masks lie in rectangles of their own and are not pixels of the
    // layer: only their ID is told.
    if (c.id < -1) return VDLLERR_NOTHING;
    // The row size passed below is the width, which holds only for one byte a pixel.
    if (handle->head.depth != 8) return VDLLERR_COLORMODE;
    if (!c.inside) return VDLLERR_NO_DATA;
    const int32_t w = L.rec.right - L.rec.left, h = L.rec.bottom - L.rec.top;
    // Each layer channel has a compression word and count table of its own, so it is read as the
    // only plane.
    return takeRows(*handle, c.at, c.at + size_t(c.len), 1, 0, w, h, size_t(w), q);
}

VDllErr psdLayeredReadMergedChannel(HPSDL handle, SPsdChannelRequest* request) {
    if (!valid(handle)) return VDLLERR_HANDLE;
    if (!request) return VDLLERR_PARAM;
    SPsdChannelRequest& q = *request;
    const VDllPsdFile& f = *handle;
    const SPsdDocument& d = f.doc;
    q.bytes = 0;
    q.x = q.y = q.w = q.h = 0;
    if (q.channel < 0 || q.channel >= d.channels) return VDLLERR_PARAM;
    // In RGB with five channels and merged transparency the IDs are 0, 1, 2, -1 and 4.
    q.id = q.channel < d.colorChannels                     ? q.channel
           : q.channel == d.colorChannels && d.mergedAlpha ? -1
                                                           : q.channel;
    const bool bits = d.colorMode == PSDL_MODE_BITMAP && f.head.depth == 1;
    if (f.head.depth != 8 && !bits) return VDLLERR_COLORMODE;
    // Bitmap rows hold eight pixels a byte, rounded up: a width of 10 takes 2 bytes.
    const size_t rowBytes = bits ? (size_t(d.width) + 7) / 8 : size_t(d.width);
    // The merged image has no length of its own and runs to the end of the file. One compression
    // word and one count table serve all its channels, so their full number is passed along with
    // the one wanted.
    return takeRows(f, f.head.imageAt, f.file.size(), d.channels, q.channel, d.width, d.height, rowBytes, q);
}
