/*
 * Turns palette files into lists of 32-bit colours and builds the binary form for saving.
 * loadPaletteFile picks a kind from the file extension, reads the whole file into memory and hands
 * the bytes to one parser per format; each parser fills an SPaletteRead with the colours, the
 * count the file announced and, where the format has them, the grid sizes. The parsers show no
 * messages themselves: the loader turns the record into warnings and questions, and overwrites the
 * caller's colours and sizes only once the read has given at least one colour.
 */
#include "paint/paletteFile.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <new>

#include "image/colorSpace.h"
#include "platform/Bytes.h"
#include "platform/FileStream.h"
#include "platform/UiServices.h"

namespace {

// Read as little-endian, so the file's first four bytes are Q, P, A, L in that order.
constexpr uint32_t kQplTag = 0x4C415051u; // "QPAL"
constexpr size_t kQplHeader = 20;

// The fourth byte is not opacity here: the swatch reader passes a PAL_SPACE_ value in it, which
// loadPaletteFile later uses to find the CMYK colours.
TColor32 bgrx(uint8_t r, uint8_t g, uint8_t b, uint8_t x) {
    TColor32 c;
    c.B = b;
    c.G = g;
    c.R = r;
    c.A = x;
    return c;
}

// The format must take the integer first and the string second; text beyond 511 characters is cut
// off.
std::string format(const char* fmt, int32_t a, const char* s) {
    char buf[512];
    std::snprintf(buf, sizeof buf, fmt, a, s);
    return buf;
}

std::string format2(const char* fmt, int32_t a, int32_t b) {
    char buf[512];
    std::snprintf(buf, sizeof buf, fmt, a, b);
    return buf;
}

// ---- keyword text ----

bool isBlank(uint8_t c) {
    return c == ' ' || c == '\t';
}
bool isLineEnd(uint8_t c) {
    return c == '\r' || c == '\n' || c == 0;
}

enum TKeyword { kwRows, kwCols, kwWidth, kwHeight, kwTextHeight, kwSpacing, kwR, kwG, kwB, kwNone };

struct SKeyword {
    const char* text;
    TKeyword id;
};
// The trailing space or colon is part of each keyword, so ROWS followed by a tab does not match.
constexpr SKeyword kKeywords[] = {
    {"ROWS ", kwRows},
    {"COLS ", kwCols},
    {"WIDTH ", kwWidth},
    {"HEIGHT ", kwHeight},
    {"TEXTHEIGHT ", kwTextHeight},
    {"SPACING ", kwSpacing},
    {"R:", kwR},
    {"G:", kwG},
    {"B:", kwB},
};

// The keyword at p, in upper or lower case; p advanced past it.
TKeyword matchKeyword(const uint8_t* buf, size_t& p) {
    for (const SKeyword& k : kKeywords) {
        const size_t n = std::strlen(k.text);
        size_t i = 0;
        while (i < n && buf[p + i] != 0 && std::toupper(buf[p + i]) == uint8_t(k.text[i])) ++i;
        if (i == n) {
            p += n;
            return k.id;
        }
    }
    return kwNone;
}

// A decimal number at p (blanks before it skipped); false when none.
// Values saturate far beyond anything a palette uses.
bool readNumber(const uint8_t* buf, size_t& p, int64_t& v) {
    // Works on a copy of the position, so p stays where it was when no digit follows, even after a
    // lone sign.
    size_t q = p;
    while (isBlank(buf[q])) ++q;
    bool neg = false;
    if (buf[q] == '-' || buf[q] == '+') neg = buf[q++] == '-';
    if (!std::isdigit(buf[q])) return false;
    v = 0;
    while (std::isdigit(buf[q])) {
        // The cap at 2^40 keeps the next v * 10 well inside 64 bits; further digits are still
        // consumed, so p ends after the whole number.
        v = std::min<int64_t>(v * 10 + (buf[q] - '0'), int64_t(1) << 40);
        ++q;
    }
    if (neg) v = -v;
    p = q;
    return true;
}

} // namespace

TPaletteKind paletteKindOf(const std::string& path) {
    const size_t dot = path.find_last_of('.');
    const size_t slash = path.find_last_of('/');
    // A dot before the last slash belongs to a directory: "sets.txt/basic" has no extension.
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return pkNone;
    std::string ext = path.substr(dot);
    // The cast keeps bytes above 127 from reaching tolower as negative values, which is undefined.
    for (char& c : ext) c = char(std::tolower(uint8_t(c)));
    if (ext == ".qpl") return pkQpl;
    if (ext == ".pcs") return pkPcs;
    if (ext == ".txt") return pkText;
    if (ext == ".aco") return pkAco;
    return pkNone;
}

void clampPaletteSizes(sSize& itemSize, sSize& repeatSize) {
    itemSize.x = clampInt(itemSize.x, 8, 64);
    itemSize.y = clampInt(itemSize.y, 8, 64);
    repeatSize.x = clampInt(repeatSize.x, 1, 64);
    repeatSize.y = clampInt(repeatSize.y, 1, 64);
}

SPaletteRead readQplData(const uint8_t* data, size_t size) {
    SPaletteRead r;
    if (size < kQplHeader || getLE32(data) != kQplTag) return r;
    r.announced = getLE32(data + 12);
    // The count is the file's word: the colours are what the file holds.
    const size_t held = (size - kQplHeader) / 4;
    // Whichever is smaller wins: a header announcing 256 colours in a 420-byte file gives (420 -
    // 20) / 4 = 100. The announced count stays 256, so the loader can report 156 items not read.
    const size_t n = size_t(std::min<int64_t>(r.announced, int64_t(held)));
    try {
        r.colours.resize(n);
    } catch (const std::bad_alloc&) {
        return r;
    }
    for (size_t i = 0; i < n; ++i) r.colours[i].all = getLE32(data + kQplHeader + 4 * i);
    r.itemSize = {data[8], data[9]};
    r.repeatSize = {data[10], data[11]};
    r.sizesGiven = true;
    clampPaletteSizes(r.itemSize, r.repeatSize);
    r.result = int32_t(n);
    return r;
}

SPaletteRead readAcoData(const uint8_t* data, size_t size) {
    SPaletteRead r;
    ByteReader in(data, size);
    const uint16_t version = in.u16be();
    const uint16_t count = in.u16be();
    if (!in.ok()) {
        // Zero, not a negative result, makes the loader say the palette is unusable instead of
        // that loading failed.
        r.result = 0;
        return r;
    }
    if (version != 1) {
        r.warning = kAcoVersionText;
        r.result = 0;
        return r;
    }
    r.announced = count;
    r.colours.reserve(count);
    for (uint32_t i = 0; i < count; ++i) {
        const uint16_t space = in.u16be();
        // All four words are read even for spaces that use fewer, so that the next entry starts at
        // the right place.
        const uint32_t w = in.u16be(), x = in.u16be(), y = in.u16be(), z = in.u16be();
        // An entry cut off by the end of the data is dropped; the complete ones before it are
        // kept.
        if (!in.ok()) break;
        uint8_t rgb[3];
        switch (space) {
        case 0:
            // Scales 0..65535 to 0..255, rounding down: 65535 gives 255 and 32768 gives 127.
            r.colours.push_back(bgrx(uint8_t(w * 255 / 65535), uint8_t(x * 255 / 65535),
                                     uint8_t(y * 255 / 65535), PAL_SPACE_RGB));
            break;
        case 1: {
            // Dividing the hue by 65536 rather than 65535 keeps the largest value just below 360
            // degrees.
            const sHSVFixed hsv{fixDiv(fixp(w), 65536) * 360, fixDiv(fixp(x), 65535) * 255,
                                fixDiv(fixp(y), 65535) * 255};
            hsvToRGBFixed(hsv, rgb);
            r.colours.push_back(bgrx(rgb[0], rgb[1], rgb[2], PAL_SPACE_HSB));
            break;
        }
        case 2: {
            // The file stores 65535 for no ink.
            const auto ink = [](uint32_t v) { return 0xFF0000 - fixDiv(fixp(v), 65535) * 255; };
            const sCMYKFixed cmyk{ink(w), ink(x), ink(y), ink(z)};
            cmykToRGB(cmyk, rgb);
            r.colours.push_back(bgrx(rgb[0], rgb[1], rgb[2], PAL_SPACE_CMYK));
            break;
        }
        case 8: {
            // Grey runs 0..10000; a larger value is as white as 10000.
            const auto g = uint8_t(std::min<uint32_t>(w, 10000) * 255 / 10000);
            r.colours.push_back(bgrx(g, g, g, PAL_SPACE_GREY));
            break;
        }
        default:
            // A skipped entry still counts in the announced number, so the loader reports it as
            // not read.
            break; // spaces without a conversion are left out
        }
    }
    r.result = int32_t(r.colours.size());
    return r;
}

SPaletteRead readPaletteText(const uint8_t* data, size_t size) {
    SPaletteRead r;
    std::vector<uint8_t> buf;
    try {
        buf.assign(data, data + size);
        buf.push_back(0);
        // Room to look a whole keyword ahead of any position.
        buf.insert(buf.end(), 16, 0);
    } catch (const std::bad_alloc&) {
        return r;
    }
    int64_t sizes[4] = {0, 0, 0, 0}; // rows, cols, width, height
    TColor32 cur{};
    bool component = false;
    for (size_t p = 0; p <= size;) {
        const uint8_t c = buf[p];
        if (c == 0) {
            // The text ends at its first zero byte (the one after the file's
            // bytes at the latest); a last line without a line end counts.
            if (component) r.colours.push_back(cur);
            break;
        }
        if (isLineEnd(c)) {
            // A line that gave a component is one colour.
            if (component) r.colours.push_back(cur);
            // Components start at zero on each line, so a line with only "G:10" gives red 0, green
            // 10, blue 0.
            cur.all = 0;
            component = false;
            ++p;
            continue;
        }
        if (isBlank(c) || c == ',') {
            ++p;
            continue;
        }
        const TKeyword k = matchKeyword(buf.data(), p);
        // An unknown word is skipped whole, so that no keyword is found inside it: the "R:" in
        // "COLOR:5" must not set red.
        if (k == kwNone) {
            while (!isBlank(buf[p]) && !isLineEnd(buf[p])) ++p;
            continue;
        }
        int64_t v = 0;
        // p already stands behind the keyword, so the loop moves on even without a number, and the
        // line gains no component.
        if (!readNumber(buf.data(), p, v)) continue;
        switch (k) {
        case kwRows:
            sizes[0] = v;
            break;
        case kwCols:
            sizes[1] = v;
            break;
        case kwWidth:
            sizes[2] = v;
            break;
        case kwHeight:
            sizes[3] = v;
            break;
        case kwR:
            cur.R = uint8_t(v), component = true;
            break;
        case kwG:
            cur.G = uint8_t(v), component = true;
            break;
        case kwB:
            cur.B = uint8_t(v), component = true;
            break;
        // TEXTHEIGHT and SPACING are recognised and their numbers consumed, but the values are not
        // kept.
        default:
            break;
        }
    }
    const auto clampSize = [](int64_t v) { return int32_t(std::min<int64_t>(v, 1 << 20)); };
    // Columns are the horizontal count and rows the vertical one, hence the swapped order. A size
    // the text does not name stays 0, which the loader takes as not given.
    r.repeatSize = {clampSize(sizes[1]), clampSize(sizes[0])};
    r.itemSize = {clampSize(sizes[2]), clampSize(sizes[3])};
    r.sizesGiven = true;
    // Equal to the result, so a text palette never leads to the warning about items not read.
    r.announced = int64_t(r.colours.size());
    r.result = int32_t(r.colours.size());
    return r;
}

SPaletteRead readPaletteData(TPaletteKind kind, const uint8_t* data, size_t size) {
    switch (kind) {
    case pkQpl:
        return readQplData(data, size);
    case pkAco:
        return readAcoData(data, size);
    case pkPcs:
    case pkText:
        return readPaletteText(data, size);
    default:
        return SPaletteRead{};
    }
}

// Returns the number of colours stored; zero or less comes with a warning, except when dropping
// the CMYK colours leaves none. kind is set in every case, while colours and both sizes stay
// untouched on the early returns.
int32_t loadPaletteFile(const std::string& path, TPaletteKind& kind, std::vector<TColor32>& colours,
                        sSize& repeatSize, sSize& itemSize) {
    kind = paletteKindOf(path);
    SPaletteRead r;
    if (kind != pkNone) {
        const std::unique_ptr<TFileStream> f = createFileStream(path, fmOpenRead | fmShareDenyWrite);
        const int64_t size = f ? f->Size() : -1;
        std::vector<uint8_t> bytes;
        if (size >= 0 && size <= PALETTE_MAX_FILE_BYTES) {
            try {
                bytes.resize(size_t(size));
                if (f->ReadBuffer(bytes.data(), size)) r = readPaletteData(kind, bytes.data(), bytes.size());
            } catch (const std::bad_alloc&) {
                r = SPaletteRead{};
            }
        }
    }
    // Shown before the result is tested, so a swatch file of another version gives this warning
    // and then the unusable one.
    if (!r.warning.empty()) showWarning(r.warning);
    if (r.result < 0) {
        showWarning(kPaletteLoadFailedText);
        return r.result;
    }
    if (r.result == 0) {
        showWarning(kPaletteUnusableText);
        return 0;
    }
    int32_t n = r.result;
    if (n < r.announced)
        showWarning(
            format(kItemsNotReadText, int32_t(std::min<int64_t>(r.announced - n, INT32_MAX)), kPaletteWord));
    if (kind == pkAco) {
        const auto cmyk = [](const TColor32& c) { return c.A == PAL_SPACE_CMYK; };
        const int32_t c = int32_t(std::count_if(r.colours.begin(), r.colours.end(), cmyk));
        if (c > 0 &&
            uiServices().messageBox(format2(kCmykDropQuestion, n, c), mbYesNo, miQuestion) == mrYes) {
            // remove_if keeps the remaining colours in their file order; n must follow, as it is
            // the return value.
            r.colours.erase(std::remove_if(r.colours.begin(), r.colours.end(), cmyk), r.colours.end());
            n = int32_t(r.colours.size());
        }
    }
    if (r.sizesGiven) {
        if (kind == pkQpl) {
            itemSize = r.itemSize;
            repeatSize = r.repeatSize;
        } else {
            // For text palettes, only sizes above zero replace the caller's, each on its own: a
            // file giving just COLS changes repeatSize.x alone. The clamp below then applies to
            // the caller's remaining values too.
            if (r.itemSize.x > 0) itemSize.x = r.itemSize.x;
            if (r.itemSize.y > 0) itemSize.y = r.itemSize.y;
            if (r.repeatSize.x > 0) repeatSize.x = r.repeatSize.x;
            if (r.repeatSize.y > 0) repeatSize.y = r.repeatSize.y;
        }
        clampPaletteSizes(itemSize, repeatSize);
    }
    colours = std::move(r.colours);
    return n;
}

// Writes the 20-byte header readQplData expects: the tag, an unread word, four size bytes at
// offsets 8 to 11, the count at 12 and another unread word, then four bytes per colour.
std::vector<uint8_t> makeQplData(const std::vector<TColor32>& colours, const sSize& itemSize,
                                 const sSize& repeatSize) {
    ByteWriter w;
    w.u32(kQplTag);
    w.u32(0);
    // Clamping to a byte's range stops a large size from wrapping: 300 is stored as 255, not 44.
    // The narrower palette limits are applied on reading.
    w.u8(uint8_t(clampInt(itemSize.x, 0, 255)));
    w.u8(uint8_t(clampInt(itemSize.y, 0, 255)));
    w.u8(uint8_t(clampInt(repeatSize.x, 0, 255)));
    w.u8(uint8_t(clampInt(repeatSize.y, 0, 255)));
    w.u32(uint32_t(colours.size()));
    w.u32(0);
    for (const TColor32& c : colours) w.u32(c.all);
    return std::move(w.data());
}
