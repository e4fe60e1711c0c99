// Patterns and the tone presets.
//
// A pattern is an 8-bit tile of ink values (0 no ink .. 255 full ink) that
// the screentone painting modes multiply into what they paint. An image
// pattern (CPat8) stores its tile as a channel; a screentone (CPat8Tone) reads
// its values from a tone generator (tone.h) and keeps a 64 x 64 rendering
// only for previews and files.
//
// CToneMngr is the list of tone presets with a current pattern and a working
// copy of it made at the current pattern's zoom. The put slots of the
// screentone modes ask the tone manager installed in the put context for
// every painted pixel (effectScreenTone, through IToneSource), which reads
// only the working copy: painting never scales or rebuilds anything.
//
// Everything here belongs to the user-interface thread.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "image/TrueCnvs.h"
#include "image/channel.h"
#include "image/exUtils.h"
#include "image/strokePut.h"
#include "paint/tone.h"

enum ePatObjType : int32_t { potStd = 0, potTone = 1 };

// Pattern flag bits.
inline constexpr uint32_t PAT_FLAG_COLOR = 1;
inline constexpr uint32_t PAT_FLAG_ALPHA = 2;
inline constexpr uint32_t PAT_FLAGS_IMAGE = 2;
inline constexpr uint32_t PAT_FLAGS_TONE = 18;

// The size of the rendering a screentone keeps of itself.
inline constexpr int32_t TONE_IMAGE_SIZE = 64;

class CPatObj {
public:
    virtual ~CPatObj() = default;
    CPatObj(const CPatObj&) = delete;
    CPatObj& operator=(const CPatObj&) = delete;

    // ---- what a pattern is ----
    bool enable = false; // the pattern has content; set through setEnable
    int32_t Fid = 0;     // from the process-wide pattern counter
    ePatObjType objType = potStd;
    TPoint ofs{0, 0}; // offset against the canvas
    sSize size{0, 0}; // width and height of the pattern image
    int32_t zoom = 100;
    uint32_t flags = 0;
    std::string Fname;

    // Takes the next id; returns the old one.
    int32_t setNewID();
    // enable := flag, only when the image holds pixels; returns whether it does.
    bool setEnable(bool flag);
    bool isColorEnable() const { return (flags & PAT_FLAG_COLOR) != 0; }
    bool isAlphaEnable() const { return (flags & PAT_FLAG_ALPHA) != 0; }
    virtual void setName(const std::string& name) { Fname = name; }

    // The image of the pattern (its channel); nullptr when it has none.
    virtual const TChannel* image() const { return nullptr; }
    // Address of the pattern byte at (x, y) of the image, which must hold it.
    virtual const uint8_t* seek(int32_t x, int32_t y) const = 0;
    // The ink value at canvas position (x, y).
    virtual uint8_t getValue(int32_t x, int32_t y) const = 0;
    // The range of the offset: the pattern's size.
    virtual sSize getOfsSize() const { return size; }
    // The zooms that make sense: 1000 div the smaller side .. 200.
    virtual sRange getZoomRange() const;
    // The zooms the tone editor allows, which every zoom from outside is
    // held to: min(range.min, 100) .. min(max(range.max, 100), 200) of
    // getZoomRange, and never below 1.
    sRange getAllowedZoomRange() const;
    // zoom := z clamped to getAllowedZoomRange; returns the zoom taken.
    int32_t setZoom(int32_t z);
    // The image byte the canvas position (x, y) shows: (x + ofs) wrapped
    // into the pattern. nullptr when the pattern has no image.
    const uint8_t* seekPattern(int32_t x, int32_t y) const;
    // One pixel right along a row of the pattern image from an address that
    // seekPattern gave and its column: column + 1 and the address one pixel
    // on; at the image's right edge back to column 0 of the same row. False,
    // nothing moved, without an image or with a column outside it.
    bool nextScreenTone(const uint8_t*& address, int32_t& column) const;
    // Copies the pixels of ch into the pattern image from (0, 0), clipped.
    virtual bool copyImage(const TChannel& ch);
    // The pattern drawn into img at box, as ink (255 - value) in the colour
    // bytes, the alpha kept.
    virtual void drawImage(TMTC& img, const sBox& box) const;
    // box (clipped to img) tiled with drawImage from its top-left corner.
    virtual void drawImageRepeat(TMTC& img, const sBox& box) const;
    // The preview of a pattern list.
    virtual void drawPreview(TMTC& img, const sBox& box) const { drawImageRepeat(img, box); }

protected:
    // Not enabled, a new id, potStd, offset (0, 0), the size, zoom 100, the flags.
    CPatObj(int32_t w, int32_t h, uint32_t patFlags);
    // The source's enable, kind, offset, size, zoom, flags and name, a new id.
    explicit CPatObj(const CPatObj& src, int32_t);
};

class CPat8 : public CPatObj {
public:
    // An image pattern of w x h (channel filled with 0).
    CPat8(int32_t w, int32_t h, uint32_t patFlags);
    // A copy of src (its pixels and negative flag, a new id).
    static std::unique_ptr<CPat8> copyOf(const CPat8& src);

    TChannel memCH;
    bool Fnega = false; // negative: values read as 255 - v

    const TChannel* image() const override { return &memCH; }
    const uint8_t* seek(int32_t x, int32_t y) const override { return memCH.seek(x, y); }
    uint8_t getValue(int32_t x, int32_t y) const override;
    bool copyImage(const TChannel& ch) override;
    // The other pattern's pixels copied in the same way.
    bool copy(const CPat8& other) { return copyImage(other.memCH); }
    // The channel takes ch's size (false when that fails), then its pixels.
    bool update(const TChannel& ch);
    void drawImage(TMTC& img, const sBox& box) const override;

protected:
    CPat8(const CPat8& src, int32_t);
};

class CPat8Tone : public CPat8 {
public:
    CPat8Tone();
    // A copy of src sharing src's generator.
    static std::unique_ptr<CPat8Tone> copyOf(const CPat8Tone& src);

    SToneAttr toneAttr;
    // The generator the values come from; the manager shares its own with
    // every screentone of its list.
    std::shared_ptr<CToneMaker> toneMaker;

    // Builds the tone from attr on generator (a new generator of its own
    // when none is given). With no channel, or with rebuild, the generator
    // is built for attr first (false when that fails, the tone keeping its
    // former description and image). Then the description is taken and the
    // tone enabled; without a channel the 64 x 64 image is rendered from the
    // generator, with one the image becomes a copy of it (a tone read from a
    // file keeps its stored image).
    bool build(const SToneAttr& attr, std::shared_ptr<CToneMaker> generator, const TChannel* ch,
               bool rebuild);
    void setName(const std::string& name) override;
    sSize getOfsSize() const override;
    // The zooms at which the cell is 3.5 .. 127.5 pixels; empty (0 .. 0)
    // when the description has no positive resolution or ruling.
    sRange getZoomRange() const override;
    uint8_t getValue(int32_t x, int32_t y) const override;
    // Every pixel (x, y) of box clipped to img := ink of getTone(x + dx, y + dy).
    void drawImageWithOffset(TMTC& img, const sBox& box, int32_t dx, int32_t dy) const;
    void drawImage(TMTC& img, const sBox& box) const override { drawImageWithOffset(img, box, 0, 0); }
    void drawImageRepeat(TMTC& img, const sBox& box) const override { drawImageWithOffset(img, box, 0, 0); }
    // The stored image tiled over box, inverted.
    void drawPreview(TMTC& img, const sBox& box) const override;

private:
    CPat8Tone(const CPat8Tone& src, int32_t);
};

// The list of patterns with a current one and its working copy.
class CPatMngrBase {
public:
    CPatMngrBase() = default;
    virtual ~CPatMngrBase();
    CPatMngrBase(const CPatMngrBase&) = delete;
    CPatMngrBase& operator=(const CPatMngrBase&) = delete;

    TPoint ofsPos{0, 0}; // added to positions by effectScreenTone
    std::function<void(CPatMngrBase&)> FOnChange;

    int32_t count() const { return int32_t(items.size()); }
    bool isValidIndex(int32_t index) const { return index >= 0 && index < count(); }
    virtual bool hasCurPat() const { return count() >= 1 && isValidIndex(patIdx); }
    CPatObj* getPattern(int32_t index) const {
        return isValidIndex(index) ? items[size_t(index)].get() : nullptr;
    }
    int32_t curIndex() const { return patIdx; }
    CPatObj* curPattern() const { return curPat; }
    CPatObj* modifiedPattern() const { return modPat.get(); }

    // Empties the list; the working copy stays, so painting goes on with it
    // until the next setCurPat or makeModifiedPattern. The former count.
    virtual int32_t reset();
    virtual void freeModifiedPattern();
    virtual CPatObj* makeModifiedPattern() = 0;
    // The working copy takes the current pattern's name and offset, zoom 100.
    virtual void updateModifiedPatParam();
    bool changeName(int32_t index, const std::string& name);
    // Makes index (clamped into the list) current and remakes the working
    // copy; -1 and no working copy for an empty list.
    int32_t setCurPat(int32_t index);
    int32_t appendPattern(std::unique_ptr<CPatObj> pattern);
    // Puts the pattern before index (0 .. count); the current pattern stays
    // current. The index, -1 for a position outside the list.
    int32_t insertPattern(int32_t index, std::unique_ptr<CPatObj> pattern);
    bool deletePattern(int32_t index);

    bool Modified() const { return FModified; }
    void setModified(bool m);
    const std::string& LastPath() const { return FLastPath; }
    void setLastPath(const std::string& path);

protected:
    void changed() {
        if (FOnChange) FOnChange(*this);
    }

    std::vector<std::unique_ptr<CPatObj>> items;
    int32_t patIdx = -1;
    CPatObj* curPat = nullptr;
    std::unique_ptr<CPatObj> modPat;
    bool FModified = false;
    std::string FLastPath;
};

// Texts the application shows when a tone set fails to load (the manager
// shows nothing; see lastLoadCode and lastLoadMissing).
inline constexpr const char* kToneCollectionName = "トーン集";
inline constexpr const char* kCollectionLoadFailedFmt = "%sの読み込みに失敗しました (err=%d)";
inline constexpr const char* kCollectionItemsMissingFmt = "%d個の%sが読み込めませんでした";
// The warnings formatted for a tone set.
std::string toneLoadFailedText(int32_t code);
std::string toneItemsMissingText(int32_t missing);

// Where loadDefault looks for the default tone set.
struct SToneDefaultPaths {
    std::string toneFile;   // the settings' tone set; updated as the default is chosen
    std::string presetPath; // the user's preset folder
    std::string appPath;    // the program folder
    bool useInstaller = false;
};

class CToneMngr : public CPatMngrBase, public IToneSource {
public:
    CToneMngr();
    ~CToneMngr() override;

    // The current pattern as an image pattern or screentone; nullptr when none.
    CPat8* getActiveTone() const;
    CPat8Tone* getToneObj(int32_t index) const;
    const std::shared_ptr<CToneMaker>& generator() const { return toneMaker; }

    // A w x h image pattern of round dots of radius r on a square lattice of
    // spacing, the first centre at spacing * sqrt(2) / 2 in both axes.
    std::unique_ptr<CPat8> createPattern(int32_t w, int32_t h, float spacing, float r);
    // An image pattern copying ch, at zoom and, when given, offset.
    std::unique_ptr<CPat8> createPattern(const TChannel& ch, int32_t zoom, const TPoint* offset);
    int32_t appendPattern(int32_t w, int32_t h, float spacing, float r);
    int32_t appendPattern(const TChannel& ch, int32_t zoom, const TPoint* offset);
    using CPatMngrBase::appendPattern;
    // A screentone built from attr on the manager's generator; nullptr when
    // the cell falls outside the generator's limits.
    std::unique_ptr<CPat8Tone> createTone(const SToneAttr& attr, bool rebuild, const TChannel* ch);
    int32_t appendTone(const SToneAttr& attr, bool rebuild, const TChannel* ch);
    int32_t duplicateTone(int32_t index);
    bool changeToneAttr(int32_t index, const SToneAttr& attr, bool newId);

    // value weighted by the working copy at (x, y) + ofsPos:
    // (value * t * 32897) >> 23; value itself without a working copy.
    uint8_t effectScreenTone(int32_t x, int32_t y, uint32_t value) const {
        if (!modPat) return uint8_t(value);
        const uint32_t t = modPat->getValue(x + ofsPos.x, y + ofsPos.y);
        return uint8_t((value * t * 32897u) >> 23);
    }
    uint32_t effect(int32_t x, int32_t y, uint32_t a) const override {
        return effectScreenTone(x, y, a & 255u);
    }

    // The working copy of the current pattern at its zoom; a screentone is
    // built on the shared generator last, so that painting reads it. None
    // (nullptr) without a current pattern or when the tone cannot be built.
    CPatObj* makeModifiedPattern() override;
    CPat8* makeModifiedTone() { return static_cast<CPat8*>(makeModifiedPattern()); }
    void updateModifiedPatParam() override;
    // The two dot patterns of 64 x 64 (spacing 8, radius 2 and spacing 16,
    // radius 3); the first becomes current when none is. Modified cleared.
    bool makeDefault();

    // Reads a tone set (toneSetFile.h), replacing the list or adding to it.
    // True for a clean read. The code and the number of patterns that could
    // not be read stay for the caller's warning.
    bool load(const std::string& path, bool append);
    // The settings' tone set, else "default.qts" in the preset folder,
    // else (installed) that file copied from the program's preset folder;
    // when nothing loads, with makeDefault the built-in patterns, and the
    // settings' file name is cleared.
    bool loadDefault(SToneDefaultPaths& paths, bool makeDefaultSet);
    // Writes the list as a tone set; on success the manager is no longer
    // modified and path becomes its last path. The tone-set code, 0 for success.
    int32_t save(const std::string& path);
    int32_t lastLoadCode() const { return FLastLoadCode; }
    int32_t lastLoadMissing() const { return FLastLoadMissing; }
    void setLoadResult(int32_t code, int32_t missing) {
        FLastLoadCode = code;
        FLastLoadMissing = missing;
    }

private:
    std::shared_ptr<CToneMaker> toneMaker;
    TChannel patWork;
    int32_t FLastLoadCode = 0;
    int32_t FLastLoadMissing = 0;
};
