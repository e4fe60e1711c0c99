// Brush presets: a named, saved brush. A preset holds how it renders
// (render attributes), whether it paints with the gradient or the
// screentone (render options), its stroke parameters, its own nib and its
// icon. TPaintParam converts between a preset and the tool parameters.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "image/TrueCnvs.h"
#include "paint/modedef2.h"
#include "paint/penShapeMngr.h"
#include "paint/penShp.h"
#include "paint/penTypes.h"
#include "paint/presetCollection.h"
#include "paint/presetList.h"
#include "paint/strkmngr.h"
#include "platform/blockFile.h"

struct SPenRenderOpt {
    bool enbGrad;
    bool enbTone;
    bool operator==(const SPenRenderOpt&) const = default;
};

// The preset's engine data.
struct SPenMethodData {
    SPenRenderAttr renderAttr;
    SPenRenderOpt renderOpt;
    SStrokeParam strokeParam;
};

// Render version prVersion5 and zeros, options off, stroke defaults.
void initPenMethodData(SPenMethodData& d);

// The large icon fits this square, the small one is exactly this square.
inline constexpr int32_t PEN_METHOD_ICON_MAX = 128;
inline constexpr int32_t PEN_METHOD_SMALL_ICON = 32;

class CPenMethodObj {
public:
    bool enable = false; // data has been set
    int32_t Fid = 0;     // unique in the process
    std::string methodName;
    SPenMethodData methodData{};
    std::unique_ptr<CPenShapeObj> shapeObj; // the preset's own nib
    std::unique_ptr<TMTC> orgIconTC;        // the icon, at most 128 x 128
    std::unique_ptr<TMTC> curIconTC;        // the icon in 32 x 32

    // Not enabled, a new id, initPenMethodData, no nib, no icon.
    CPenMethodObj();
    explicit CPenMethodObj(const SPenMethodData& data);
    virtual ~CPenMethodObj() = default;
    CPenMethodObj(const CPenMethodObj&) = delete;
    CPenMethodObj& operator=(const CPenMethodObj&) = delete;

    // Ids come from one process-wide counter starting at 1. The old id.
    int32_t setNewID();
    int32_t getID() const { return Fid; }

    // False (and not enabled) without render attributes; else enabled and
    // the given parts stored.
    bool setData(const SPenRenderAttr* attr, const SPenRenderOpt* opt, const SStrokeParam* strokeParam);
    bool setData(const SPenMethodData& data);
    bool getData(SPenMethodData& data) const;
    // False when source is not enabled (or is this preset); else the name,
    // the icon, the data and a copy of the source's nib.
    bool copy(const CPenMethodObj& source);

    // A nib is attached and enabled.
    bool hasShape() const;
    bool getShape(SPenShapeData& d) const;
    // Frees the old nib and owns the given one. Always true.
    bool attachShape(std::unique_ptr<CPenShapeObj> nib);
    // Copies a nib into the preset's nib (created when missing).
    bool setShape(const CPenShapeObj& nib);
    bool setShape(const SPenShapeData& d);

    // Frees both icons; no image (or an empty one) leaves none and is
    // true. Else the large icon is the image, scaled down with its aspect
    // when it does not fit 128 x 128, and the small one a 32 x 32 image of
    // transparent black with the large one centred in it, scaled down
    // with its aspect when it does not fit (never enlarged). False when
    // memory runs out (no icon then).
    bool setIcon(const TMTC* image);
    bool hasIcon() const;
};

// ---- the brush collection file (".pmt") ----
//
// A 32-byte file header (tag "PMST", header size 24, version 0 or 1, 16-bit
// count and current index at 12 and 14), then per preset a "PMTD" block:
// the tag, the 32-bit size of the entry (the 72-byte entry header, the name
// and any extra bytes) and the entry; then, outside the block's size, the
// icon's image block when the entry's flag bit 1 is set and the nib's
// "PSHP" block (with an image nib's image block) when flag bit 0 is set.
// Entries are written at version 4 (UTF-16 names, the render version
// stored); names of versions below 3 are code page 932. Results are the
// collection codes of presetCollection.h.

inline constexpr int32_t PMT_FILE_HEADER_SIZE = 32;
inline constexpr int32_t PMT_ENTRY_HEADER_SIZE = 72;
inline constexpr uint32_t PMT_FILE_TAG = blockTag("PMST");
inline constexpr uint32_t PMT_BLOCK_TAG = blockTag("PMTD");

inline constexpr char PMT_COLLECTION_NAME[] = "ブラシ集";
inline constexpr char PMT_DEFAULT_FILE[] = "default.pmt";

struct SPenMethodCollection {
    std::vector<std::unique_ptr<CPenMethodObj>> presets;
    int32_t expected = 0;  // the count the file header promises
    int32_t curIndex = -1; // the file's current index, as stored
};

// One preset whose "PMTD" block header has been read (the stream stands at
// the entry; blockSize is the header's size field). On success the stream
// stands after the preset's icon and nib blocks; on failure its position is
// undefined and preset stays empty.
int32_t readPenMethodBlock(TStream& s, uint32_t blockSize, std::unique_ptr<CPenMethodObj>& preset);
// The preset's block, its icon block and its nib.
int32_t writePenMethodBlock(TStream& s, const CPenMethodObj& preset);
// A whole collection from the stream's position. Presets that cannot be
// read are skipped (the stream moves past their block; their icon and nib
// blocks are then passed over as foreign blocks); out then holds fewer than
// expected. A broken file or block header ends the read with its code and
// out empty; so does a file in which no preset could be read (37).
int32_t readPenMethodCollection(TStream& s, SPenMethodCollection& out);
// File header version 1, then every preset. More than 65535 presets
// cannot be stored (3).
int32_t writePenMethodCollection(TStream& s, const std::vector<const CPenMethodObj*>& presets,
                                 int32_t curIndex);

// ---- the list of brush presets ----

class CPenMethodMngr : public CPresetList<CPenMethodObj> {
public:
    // The number of presets of the paint mode.
    int32_t getItemCount(TPaintMode mode) const;

    // -1 unless 0 <= i <= count; sets Modified; the index.
    int32_t insertMethod(int32_t i, std::unique_ptr<CPenMethodObj> preset) {
        return insertAt(i, std::move(preset));
    }
    int32_t appendMethod(std::unique_ptr<CPenMethodObj> preset) {
        return insertMethod(count(), std::move(preset));
    }
    // A new preset from data, named from the zero-terminated UTF-16 name
    // when given, with a nib from nibData when given. -1 on failure.
    int32_t appendMethod(const SPenMethodData& data, const SPenShapeData* nibData, const char16_t* name);
    // A copy of source; -1 when the copy fails.
    int32_t appendMethodDup(const CPenMethodObj& source);
    // False for an invalid index; a current index past the end moves to the
    // new last preset; sets Modified.
    bool deleteMethod(int32_t i) { return deleteAt(i); }

    // At least one preset of every paint mode from pmPencil3 to pmAirBrush5.
    bool check() const;
    // Appends a preset of its defaults for every such mode that has none.
    // True when then all are present (an invalid current index becomes 0).
    // Modified cleared without notification.
    bool makeDefault();

    // Reads a collection; on failure warns with PRESET_LOAD_FAILED_FMT.
    // When some presets could not be read PRESET_NOT_ALL_READ_FMT says how
    // many. Then, when check fails, makeDefault completes the list; false
    // only when that completion fails.
    bool load(const std::string& path, bool append);
    // The code of the read (0 on success) and how many presets of the file
    // were not read; shows nothing and completes nothing.
    int32_t loadBrushCollection(const std::string& path, bool append, int32_t& missing);
    // Writes the collection beside path and renames it over path; Modified
    // cleared. The code of the write.
    int32_t save(const std::string& path);
    // brushFile names the collection (resolveDefaultCollection with
    // "default.pmt"); success is a load after which check passes. On
    // failure makeDefault builds the list when makeIfMissing is set.
    bool loadDefault(bool makeIfMissing, std::string& brushFile, const SPresetFolders& folders);
};
