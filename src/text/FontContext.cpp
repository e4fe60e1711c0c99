/*
 * Finds installed fonts, substitutes for absent ones, and produces glyph outlines and text metrics
 * in the record layouts of the Windows text functions. Public functions lock one shared Context,
 * which lists the faces through fontconfig on first use and then opens them with FreeType and
 * HarfBuzz. A requested name is resolved to a family, the family and style to a file, and the file
 * to a cached open face. Outlines are read in font units, given any synthetic style, scaled to
 * 16.16 pixels, turned for vertical faces and passed through the caller's matrix. Cached pointers
 * lead into the face list, so everything is dropped together.
 */
#include "text/FontContext.h"

#include <fontconfig/fontconfig.h>
#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_OUTLINE_H
#include FT_TRUETYPE_TABLES_H
#include <hb.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>

#include "platform/Bytes.h"
#include "text/fontLink.h"

// ---- records ----

void putTextMetrics(uint8_t* p, const TEXTMETRICW& tm) {
    // The array order is the byte layout: eleven 32-bit values at 0 to 43, four 16-bit characters
    // at 44 to 51, then five single bytes. getTextMetrics must list the same fields in the same
    // order.
    const int32_t longs[11] = {tm.tmHeight,           tm.tmAscent,          tm.tmDescent,
                               tm.tmInternalLeading,  tm.tmExternalLeading, tm.tmAveCharWidth,
                               tm.tmMaxCharWidth,     tm.tmWeight,          tm.tmOverhang,
                               tm.tmDigitizedAspectX, tm.tmDigitizedAspectY};
    for (int i = 0; i < 11; ++i) putLE32(p + 4 * i, uint32_t(longs[i]));
    putLE16(p + 44, tm.tmFirstChar);
    putLE16(p + 46, tm.tmLastChar);
    putLE16(p + 48, tm.tmDefaultChar);
    putLE16(p + 50, tm.tmBreakChar);
    p[52] = tm.tmItalic;
    p[53] = tm.tmUnderlined;
    p[54] = tm.tmStruckOut;
    p[55] = tm.tmPitchAndFamily;
    p[56] = tm.tmCharSet;
    // Three padding bytes fill the record to 60 and are zeroed, so equal metrics give equal bytes.
    p[57] = p[58] = p[59] = 0;
}

TEXTMETRICW getTextMetrics(const uint8_t* p) {
    TEXTMETRICW tm;
    int32_t* longs[11] = {&tm.tmHeight,           &tm.tmAscent,          &tm.tmDescent,
                          &tm.tmInternalLeading,  &tm.tmExternalLeading, &tm.tmAveCharWidth,
                          &tm.tmMaxCharWidth,     &tm.tmWeight,          &tm.tmOverhang,
                          &tm.tmDigitizedAspectX, &tm.tmDigitizedAspectY};
    for (int i = 0; i < 11; ++i) *longs[i] = int32_t(getLE32(p + 4 * i));
    tm.tmFirstChar = char16_t(getLE16(p + 44));
    tm.tmLastChar = char16_t(getLE16(p + 46));
    tm.tmDefaultChar = char16_t(getLE16(p + 48));
    tm.tmBreakChar = char16_t(getLE16(p + 50));
    tm.tmItalic = p[52];
    tm.tmUnderlined = p[53];
    tm.tmStruckOut = p[54];
    tm.tmPitchAndFamily = p[55];
    tm.tmCharSet = p[56];
    return tm;
}

void putGlyphMetrics(uint8_t* p, const GLYPHMETRICS& gm) {
    putLE32(p, gm.gmBlackBoxX);
    putLE32(p + 4, gm.gmBlackBoxY);
    // Signed fields travel as unsigned bit patterns in this 20-byte record, and the casts in
    // getGlyphMetrics restore the sign: -3 is stored as 0xFFFFFFFD.
    putLE32(p + 8, uint32_t(gm.gmptGlyphOriginX));
    putLE32(p + 12, uint32_t(gm.gmptGlyphOriginY));
    putLE16(p + 16, uint16_t(gm.gmCellIncX));
    putLE16(p + 18, uint16_t(gm.gmCellIncY));
}

GLYPHMETRICS getGlyphMetrics(const uint8_t* p) {
    GLYPHMETRICS gm;
    gm.gmBlackBoxX = getLE32(p);
    gm.gmBlackBoxY = getLE32(p + 4);
    gm.gmptGlyphOriginX = int32_t(getLE32(p + 8));
    gm.gmptGlyphOriginY = int32_t(getLE32(p + 12));
    gm.gmCellIncX = int16_t(getLE16(p + 16));
    gm.gmCellIncY = int16_t(getLE16(p + 18));
    return gm;
}

int32_t mulDiv(int32_t a, int32_t b, int32_t c) {
    if (c == 0) return -1;
    // The product needs 64 bits. Rounding is done on magnitudes and the sign put back last, so
    // halves go away from zero: 5 * 1 / 2 gives 3 and -5 * 1 / 2 gives -3.
    const int64_t n = int64_t(a) * b;
    const bool neg = (n < 0) != (c < 0);
    const int64_t an = n < 0 ? -n : n, ac = c < 0 ? -int64_t(c) : c;
    const int64_t q = (an + ac / 2) / ac;
    return int32_t(neg ? -q : q);
}

int32_t fontEmPixels(int32_t points, int32_t pixelsPerInch) {
    // A point is 1/72 inch, so 9 points at 96 pixels per inch give 12 pixels.
    return mulDiv(points, pixelsPerInch, 72);
}

namespace {

// n / d rounded half away from zero, d > 0.
int64_t divRound(int64_t n, int64_t d) {
    return n < 0 ? -((-n + d / 2) / d) : (n + d / 2) / d;
}

// An installed face file.
struct FaceEntry {
    std::vector<std::string> names; // as fontconfig lists them; names[0] primary
    // Parallel to names, in the form that family lookups compare.
    std::vector<std::string> folded;
    std::string file;
    // Which face inside the file, since a collection holds several.
    int index = 0;
    int weight = FC_WEIGHT_REGULAR;
    int slant = FC_SLANT_ROMAN;
    bool scalable = true;
    // Sorted and never empty once load has filled it; textMetrics takes the first element without
    // a check.
    std::vector<uint8_t> charSets;
};

// Lower-cases ASCII letters only. Bytes of multi-byte UTF-8 characters are outside that range and
// pass through unchanged.
std::string fold(const std::string& s) {
    std::string r = s;
    for (char& c : r)
        if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
    return r;
}

bool isCjk(uint8_t cs) {
    return cs == CHARSET_SHIFTJIS || cs == CHARSET_HANGEUL || cs == CHARSET_GB2312 || cs == CHARSET_BIG5;
}

// The charsets a face's language coverage answers for.
std::vector<uint8_t> charSetsOf(FcPattern* p) {
    // exact marks the languages where the territory decides the charset: without it a face
    // covering only zh-tw would also answer for zh-cn. For the others a territory variant is good
    // enough.
    static const struct {
        const char* lang;
        uint8_t cs;
        bool exact;
    } langs[] = {
        {"en", 0, false},     {"ja", 128, false}, {"ko", 129, false}, {"zh-cn", 134, true},
        {"zh-tw", 136, true}, {"el", 161, false}, {"tr", 162, false}, {"vi", 163, false},
        {"he", 177, false},   {"ar", 178, false}, {"lt", 186, false}, {"ru", 204, false},
        {"th", 222, false},   {"pl", 238, false},
    };
    std::vector<uint8_t> out;
    FcLangSet* ls = nullptr;
    if (FcPatternGetLangSet(p, FC_LANG, 0, &ls) == FcResultMatch && ls) {
        for (const auto& l : langs) {
            const FcLangResult r = FcLangSetHasLang(ls, reinterpret_cast<const FcChar8*>(l.lang));
            if (r == FcLangEqual || (!l.exact && r == FcLangDifferentTerritory)) out.push_back(l.cs);
        }
    }
    // A face covering none of the listed languages counts as a symbol face, which also keeps the
    // list from being empty.
    if (out.empty()) out.push_back(CHARSET_SYMBOL);
    std::sort(out.begin(), out.end());
    return out;
}

// Names the program's texts and stored documents use, and the installed
// faces that stand in for them here. The fallback face of missing glyphs and
// the default face are among them.
const struct {
    // Must be written already folded, because resolve compares it directly with a folded name. The
    // face beside it is folded on use.
    const char* name;
    const char* face;
} kFaceMap[] = {
    {"tahoma", "DejaVu Sans"},
    {"ms sans serif", "DejaVu Sans"},
    {"microsoft sans serif", "DejaVu Sans"},
    {"arial", "DejaVu Sans"},
    {"times new roman", "DejaVu Serif"},
    {"courier new", "DejaVu Sans Mono"},
    {"ms ui gothic", "IPAPGothic"},
    {"ms pgothic", "IPAPGothic"},
    {"\xef\xbc\xad\xef\xbc\xb3 \xef\xbc\xb0\xe3\x82\xb4\xe3\x82\xb7\xe3\x83\x83\xe3\x82\xaf", "IPAPGothic"},
    {"ms gothic", "IPAGothic"},
    {"\xef\xbc\xad\xef\xbc\xb3 \xe3\x82\xb4\xe3\x82\xb7\xe3\x83\x83\xe3\x82\xaf", "IPAGothic"},
    {"ms mincho", "IPAMincho"},
    {"\xef\xbc\xad\xef\xbc\xb3 \xe6\x98\x8e\xe6\x9c\x9d", "IPAMincho"},
    {"ms pmincho", "IPAPMincho"},
    {"\xef\xbc\xad\xef\xbc\xb3 \xef\xbc\xb0\xe6\x98\x8e\xe6\x9c\x9d", "IPAPMincho"},
};

// Faces that lend their glyphs to a face whose stand-in lacks a character,
// tried in order; after them, the installed face fontconfig matches for the
// character. The fallback face of missing glyphs links to the Japanese
// gothic faces, so that Japanese typed in it is drawn, not boxed.
const struct {
    // Compared with a folded name too, so it has to be lower case.
    const char* name;
    const char* linked[2];
} kFontLink[] = {
    {"tahoma", {"IPAPGothic", "IPAGothic"}},
};

// A bold or italic style the face has no face of its own for, made from
// the regular outline.
struct Synthesis {
    bool embolden = false;
    bool transform = false;
    // Entries are 16.16 fixed point, where 0x10000 is one, so the default is the identity.
    FT_Matrix matrix{0x10000, 0, 0, 0x10000};
};

// How far a synthetic bold widens a glyph, in font units: FreeType's own
// emboldening strength (a 24th of the em). The outline grows by it to the
// right and upwards, and so does the advance.
int64_t emboldenStrength(const FT_Face ft) {
    // Integer division: an em of 2048 units gives 85, one of 1000 gives 41.
    return ft->units_per_EM / 24;
}

// A plain holder that frees nothing itself: Context::drop releases both handles, and entry points
// into Context::entries.
struct OpenFace {
    FT_Face ft = nullptr;
    hb_font_t* hb = nullptr;
    const FaceEntry* entry = nullptr;
};

// Owns the library handles, the face list and the caches. Its methods take no lock, so the caller
// must hold mutex for as long as it uses a returned pointer or reference. The face list is not
// changed between load and drop, which keeps the FaceEntry pointers in the caches valid.
class Context {
public:
    ~Context() { drop(); }

    // Not recursive, so the public functions must not call another locking one while they hold it.
    std::mutex mutex;

    // Faces go before the library, because FT_Done_FreeType would release them itself and leave
    // the later FT_Done_Face calls with dead handles. The caches are emptied along with the
    // entries they point to.
    void drop() {
        for (auto& [k, f] : faces) {
            if (f.hb) hb_font_destroy(f.hb);
            if (f.ft) FT_Done_Face(f.ft);
        }
        faces.clear();
        matched.clear();
        synth.clear();
        entries.clear();
        // Lets the next load scan again.
        loaded = false;
        if (config) FcConfigDestroy(config);
        config = nullptr;
        if (lib) FT_Done_FreeType(lib);
        lib = nullptr;
    }

    void load() {
        if (loaded) return;
        // Set before the work, so a failed start is not repeated on every call; it stays failed
        // until drop. open then returns null because lib is null.
        loaded = true;
        config = FcInitLoadConfigAndFonts();
        if (!config) return;
        FcPattern* pat = FcPatternCreate();
        FcObjectSet* os = FcObjectSetBuild(FC_FAMILY, FC_FILE, FC_INDEX, FC_WEIGHT, FC_SLANT, FC_LANG,
                                           FC_SCALABLE, nullptr);
        FcFontSet* set = FcFontList(config, pat, os);
        if (set) {
            for (int i = 0; i < set->nfont; ++i) {
                FcPattern* p = set->fonts[i];
                FaceEntry e;
                FcChar8* s = nullptr;
                for (int n = 0; FcPatternGetString(p, FC_FAMILY, n, &s) == FcResultMatch; ++n) {
                    e.names.emplace_back(reinterpret_cast<const char*>(s));
                    e.folded.push_back(fold(e.names.back()));
                }
                // An entry needs a name and a file: later code takes names.front() and
                // folded.front() unchecked.
                if (e.names.empty() || FcPatternGetString(p, FC_FILE, 0, &s) != FcResultMatch) continue;
                e.file = reinterpret_cast<const char*>(s);
                FcPatternGetInteger(p, FC_INDEX, 0, &e.index);
                FcPatternGetInteger(p, FC_WEIGHT, 0, &e.weight);
                FcPatternGetInteger(p, FC_SLANT, 0, &e.slant);
                // A pattern that does not say is taken as scalable.
                FcBool sc = FcTrue;
                FcPatternGetBool(p, FC_SCALABLE, 0, &sc);
                e.scalable = sc;
                e.charSets = charSetsOf(p);
                entries.push_back(std::move(e));
            }
            FcFontSetDestroy(set);
        }
        FcObjectSetDestroy(os);
        FcPatternDestroy(pat);
        // The order fontconfig lists files in is not fixed; choices between
        // equal candidates must be.
        std::sort(entries.begin(), entries.end(), [](const FaceEntry& a, const FaceEntry& b) {
            return a.file != b.file ? a.file < b.file : a.index < b.index;
        });
        if (FT_Init_FreeType(&lib) != 0) lib = nullptr;
    }

    bool hasFamily(const std::string& folded) const {
        for (const FaceEntry& e : entries)
            if (std::find(e.folded.begin(), e.folded.end(), folded) != e.folded.end()) return true;
        return false;
    }

    std::string resolve(const std::string& name) const {
        const std::string f = fold(name);
        if (hasFamily(f)) return f;
        for (const auto& m : kFaceMap)
            if (f == m.name && hasFamily(fold(m.face))) return fold(m.face);
        const std::string d = fold(fontContext::defaultFace());
        if (hasFamily(d)) return d;
        return entries.empty() ? std::string() : entries.front().folded.front();
    }

    // The file of the family closest to the style.
    const FaceEntry* pick(const std::string& folded, uint8_t style) const {
        const int wantW = (style & FONT_BOLD) ? FC_WEIGHT_BOLD : FC_WEIGHT_REGULAR;
        const bool wantI = (style & FONT_ITALIC) != 0;
        const FaceEntry* best = nullptr;
        int bestScore = 0;
        for (const FaceEntry& e : entries) {
            if (std::find(e.folded.begin(), e.folded.end(), folded) == e.folded.end()) continue;
            // The 1000 outweighs a difference in weight. For bold italic, an upright bold scores
            // 1000 and a regular italic 120, so the italic is chosen and the boldness left to
            // synthesis. On a tie the earlier entry stays, which the sorted list makes repeatable.
            const int score = std::abs(e.weight - wantW) + ((e.slant != FC_SLANT_ROMAN) != wantI ? 1000 : 0);
            if (!best || score < bestScore) best = &e, bestScore = score;
        }
        return best;
    }

    // Loads on demand, picks a file for the request and opens it once. Null means no library, no
    // face, or a file that cannot be used; such failures are not cached.
    OpenFace* open(const std::string& plainName, uint8_t style) {
        load();
        if (!lib) return nullptr;
        const std::string fam = resolve(plainName);
        if (fam.empty()) return nullptr;
        const FaceEntry* e = pick(fam, style);
        if (!e) return nullptr;
        // Keyed by file rather than by requested name, so different names and styles that end at
        // one file share an open face. The style asked for must therefore be kept by the caller.
        const std::string key = e->file + '#' + std::to_string(e->index);
        auto it = faces.find(key);
        if (it != faces.end()) return &it->second;
        OpenFace f;
        f.entry = e;
        if (FT_New_Face(lib, e->file.c_str(), e->index, &f.ft) != 0) return nullptr;
        // Later scaling divides by units_per_EM, and outlines cannot be read from a bitmap-only
        // face.
        if (f.ft->units_per_EM == 0 || !FT_IS_SCALABLE(f.ft)) {
            FT_Done_Face(f.ft);
            return nullptr;
        }
        // HarfBuzz opens the file separately from FreeType. No scale is set on its font, so its
        // positions come in font units, as buildOutline expects.
        hb_blob_t* blob = hb_blob_create_from_file(e->file.c_str());
        hb_face_t* hf = hb_face_create(blob, unsigned(e->index));
        f.hb = hb_font_create(hf);
        // The font holds its own reference to the face, and the face to the blob, so the local
        // ones are released here.
        hb_face_destroy(hf);
        hb_blob_destroy(blob);
        // Map nodes do not move, so this pointer stays good while other faces are added, until
        // drop.
        return &faces.emplace(key, f).first->second;
    }

    // The listed face fontconfig ranks first for ch among the scalable faces
    // that have it; null when none has.
    const FaceEntry* matchFor(char16_t ch) {
        if (!config) return nullptr;
        // Sorting every installed face is slow; a character asks once.
        if (auto it = matched.find(ch); it != matched.end()) return it->second;
        FcPattern* pat = FcPatternCreate();
        FcCharSet* cs = FcCharSetCreate();
        FcCharSetAddChar(cs, ch);
        FcPatternAddCharSet(pat, FC_CHARSET, cs);
        FcPatternAddBool(pat, FC_SCALABLE, FcTrue);
        // The configuration's rules must be applied before the defaults fill what is left unset;
        // FcFontSort expects both to be done.
        FcConfigSubstitute(config, pat, FcMatchPattern);
        FcDefaultSubstitute(pat);
        FcResult res = FcResultNoMatch;
        FcFontSet* set = FcFontSort(config, pat, FcFalse, nullptr, &res);
        const FaceEntry* found = nullptr;
        for (int i = 0; set && !found && i < set->nfont; ++i) {
            FcPattern* p = set->fonts[i];
            FcCharSet* has = nullptr;
            FcChar8* file = nullptr;
            int index = 0;
            // The sorted list also holds faces without the character, so coverage is checked on
            // each one.
            if (FcPatternGetCharSet(p, FC_CHARSET, 0, &has) != FcResultMatch || !FcCharSetHasChar(has, ch))
                continue;
            if (FcPatternGetString(p, FC_FILE, 0, &file) != FcResultMatch) continue;
            FcPatternGetInteger(p, FC_INDEX, 0, &index);
            // Translates fontconfig's result into an entry of this list by file and index. One
            // that is not listed is passed over for the next in rank.
            for (const FaceEntry& e : entries)
                if (e.scalable && e.index == index && e.file == reinterpret_cast<const char*>(file)) {
                    found = &e;
                    break;
                }
        }
        if (set) FcFontSetDestroy(set);
        FcCharSetDestroy(cs);
        FcPatternDestroy(pat);
        // A null result is stored as well, so an undrawable character is not searched for again.
        matched.emplace(ch, found);
        return found;
    }

    // True when the face opened for the name and style has a glyph for ch.
    bool drawsChar(const std::string& plainName, uint8_t style, char16_t ch) {
        OpenFace* f = open(plainName, style);
        // Index 0 is the missing glyph. A face that cannot be opened counts as lacking the
        // character.
        return f && FT_Get_Char_Index(f->ft, ch) != 0;
    }

    // The family that draws ch for a face whose stand-in lacks it; empty
    // when the face has it, links nowhere, or no linked face has it either.
    std::string linkFor(const std::string& plainName, uint8_t style, char16_t ch) {
        load();
        const std::string f = fold(plainName);
        // Asked of the resolved face, so an absent font is judged by what really stands in for it.
        if (drawsChar(plainName, style, ch)) return {};
        for (const auto& l : kFontLink) {
            if (f != l.name) continue;
            // Installation is checked before the glyph, because open would resolve an absent name
            // to the default face and report that face's coverage as the linked one's.
            for (const char* name : l.linked)
                if (hasFamily(fold(name)) && drawsChar(name, style, ch))
                    return pick(fold(name), style)->names.front();
            const FaceEntry* m = matchFor(ch);
            // Asked again by name and style, since the style may pick another file of the family
            // than the one matched, and that file may lack the character.
            if (m && drawsChar(m->names.front(), style, ch)) return m->names.front();
        }
        return {};
    }

    // What the platform's text stack makes of a style the picked face
    // lacks: fontconfig's answer for the request matched against the face
    // (its synthetic rules set `embolden` for a bold request on a regular
    // face and a shearing `matrix` for an italic request on an upright one).
    const Synthesis& synthesisFor(const FaceEntry* e, uint8_t style) {
        // Underline and strikeout do not alter the outline here, so they are removed to share one
        // cached result.
        style &= FONT_BOLD | FONT_ITALIC;
        const auto key = std::make_pair(e, style);
        if (auto it = synth.find(key); it != synth.end()) return it->second;
        Synthesis s;
        // A plain request, or one made without a configuration, keeps the identity with no
        // emboldening.
        if (config && style) {
            FcPattern* pat = FcPatternCreate();
            FcPatternAddString(pat, FC_FAMILY, reinterpret_cast<const FcChar8*>(e->names.front().c_str()));
            FcPatternAddInteger(pat, FC_WEIGHT, (style & FONT_BOLD) ? FC_WEIGHT_BOLD : FC_WEIGHT_REGULAR);
            FcPatternAddInteger(pat, FC_SLANT, (style & FONT_ITALIC) ? FC_SLANT_ITALIC : FC_SLANT_ROMAN);
            FcConfigSubstitute(config, pat, FcMatchPattern);
            FcDefaultSubstitute(pat);
            FcResult res = FcResultNoMatch;
            FcPattern* m = FcFontMatch(config, pat, &res);
            FcChar8* file = nullptr;
            int index = 0;
            if (m && FcPatternGetString(m, FC_FILE, 0, &file) == FcResultMatch) {
                FcPatternGetInteger(m, FC_INDEX, 0, &index);
                // The match may name another file of the family; the rules
                // are then asked about the face actually drawn.
                if (e->file != reinterpret_cast<const char*>(file) || e->index != index) {
                    // The file string belongs to this match, so it may be freed only now that the
                    // comparison is done.
                    FcPatternDestroy(m);
                    FcPattern* face = FcPatternCreate();
                    FcPatternAddString(face, FC_FAMILY,
                                       reinterpret_cast<const FcChar8*>(e->names.front().c_str()));
                    FcPatternAddString(face, FC_FILE, reinterpret_cast<const FcChar8*>(e->file.c_str()));
                    FcPatternAddInteger(face, FC_INDEX, e->index);
                    FcPatternAddInteger(face, FC_WEIGHT, e->weight);
                    FcPatternAddInteger(face, FC_SLANT, e->slant);
                    // Applies the configuration's font rules to the given face without choosing
                    // another, so the answer fits the file that will be drawn. pat still carries
                    // the requested weight and slant, which the rules compare with the face's own.
                    m = FcFontRenderPrepare(config, pat, face);
                    FcPatternDestroy(face);
                }
            }
            if (m) {
                FcBool emb = FcFalse;
                if (FcPatternGetBool(m, FC_EMBOLDEN, 0, &emb) == FcResultMatch) s.embolden = emb;
                FcMatrix* mx = nullptr;
                if (FcPatternGetMatrix(m, FC_MATRIX, 0, &mx) == FcResultMatch && mx) {
                    // Converts to 16.16 fixed point: a shear of 0.2 becomes 13107.
                    auto fx = [](double v) { return FT_Fixed(std::nearbyint(v * 65536.0)); };
                    s.matrix = {fx(mx->xx), fx(mx->xy), fx(mx->yx), fx(mx->yy)};
                    // An identity matrix is noted as no transform, which spares buildOutline a
                    // pointless pass.
                    s.transform = !(s.matrix.xx == 0x10000 && s.matrix.xy == 0 && s.matrix.yx == 0 &&
                                    s.matrix.yy == 0x10000);
                }
                FcPatternDestroy(m);
            }
            FcPatternDestroy(pat);
        }
        return synth.emplace(key, s).first->second;
    }

    bool loaded = false;
    std::map<std::pair<const FaceEntry*, uint8_t>, Synthesis> synth;
    FcConfig* config = nullptr;
    // Null here records that no listed face has the character.
    std::map<char16_t, const FaceEntry*> matched;
    FT_Library lib = nullptr;
    // Ordered by file and then index. Must not be changed while faces, matched or synth hold
    // pointers into it.
    std::vector<FaceEntry> entries;
    std::map<std::string, OpenFace> faces;
};

Context& ctx() {
    static Context c;
    return c;
}

// A leading "@" asks for the vertical form: "@IPAGothic" gives true and "IPAGothic". Callers strip
// it before lookup, because installed names are compared without it.
bool splitVertical(const std::string& face, std::string& plain) {
    if (!face.empty() && face[0] == '@') {
        plain = face.substr(1);
        return true;
    }
    plain = face;
    return false;
}

bool hasCjk(const FaceEntry& e) {
    return std::any_of(e.charSets.begin(), e.charSets.end(), isCjk);
}

// The glyph of ch; in a vertical face its `vert` form. 0 without one.
uint32_t glyphOf(OpenFace& f, char16_t ch, bool vertical) {
    const uint32_t gid = FT_Get_Char_Index(f.ft, ch);
    // A missing character stays 0 instead of being shaped.
    if (gid == 0 || !vertical || !f.hb) return gid;
    hb_buffer_t* buf = hb_buffer_create();
    const uint16_t u = ch;
    hb_buffer_add_utf16(buf, &u, 1, 0, 1);
    // Set before the guess, which then fills in only the script and language and leaves the
    // direction vertical.
    hb_buffer_set_direction(buf, HB_DIRECTION_TTB);
    hb_buffer_guess_segment_properties(buf);
    hb_feature_t feat[2];
    hb_feature_from_string("vert", -1, &feat[0]);
    hb_feature_from_string("vrt2", -1, &feat[1]);
    hb_shape(f.hb, buf, feat, 2);
    unsigned n = 0;
    hb_glyph_info_t* info = hb_buffer_get_glyph_infos(buf, &n);
    // Substitution is accepted only when it yields exactly one real glyph; otherwise the upright
    // form is used.
    const uint32_t out = n == 1 && info[0].codepoint != 0 ? info[0].codepoint : gid;
    hb_buffer_destroy(buf);
    return out;
}

struct Pt {
    int64_t x, y;
};

// The outline in 16.16 pixels collected from FreeType, quadratic segments
// already cubic.
struct Collector {
    // em is the size in pixels and upem the font units that span it. upem divides every
    // coordinate, so it must not be zero.
    int64_t em = 0, upem = 1;
    struct Seg {
        uint16_t type;
        std::vector<Pt> pts;
    };
    struct Contour {
        Pt start;
        std::vector<Seg> segs;
    };
    std::vector<Contour> contours;
    // The current point, which conicTo needs as the start of its curve.
    Pt last{0, 0};

    Pt scale(const FT_Vector* v) const {
        // Multiplies before dividing so that nothing is lost early: 1024 units at em 16 and upem
        // 2048 give 8 pixels, stored as 524288.
        return {divRound(int64_t(v->x) * em * 65536, upem), divRound(int64_t(v->y) * em * 65536, upem)};
    }
    void add(uint16_t type, std::initializer_list<Pt> pts) {
        auto& segs = contours.back().segs;
        // Neighbouring segments of one type share a run, as the record format allows. A curve run
        // therefore holds three points for each cubic.
        if (segs.empty() || segs.back().type != type) segs.push_back({type, {}});
        segs.back().pts.insert(segs.back().pts.end(), pts);
        last = *(pts.end() - 1);
    }
    static int moveTo(const FT_Vector* to, void* u) {
        auto* c = static_cast<Collector*>(u);
        c->contours.push_back({c->scale(to), {}});
        c->last = c->contours.back().start;
        // Zero tells FT_Outline_Decompose to continue; another value would stop it.
        return 0;
    }
    static int lineTo(const FT_Vector* to, void* u) {
        auto* c = static_cast<Collector*>(u);
        c->add(TT_PRIM_LINE, {c->scale(to)});
        return 0;
    }
    static int conicTo(const FT_Vector* ctl, const FT_Vector* to, void* u) {
        auto* c = static_cast<Collector*>(u);
        const Pt p0 = c->last, q = c->scale(ctl), p2 = c->scale(to);
        // Each cubic control point lies two thirds of the way from an end to the quadratic control
        // point. Along one axis, 0, 30, 60 gives controls 20 and 40, the same curve exactly.
        const Pt c1{p0.x + divRound(2 * (q.x - p0.x), 3), p0.y + divRound(2 * (q.y - p0.y), 3)};
        const Pt c2{p2.x + divRound(2 * (q.x - p2.x), 3), p2.y + divRound(2 * (q.y - p2.y), 3)};
        c->add(TT_PRIM_CSPLINE, {c1, c2, p2});
        return 0;
    }
    static int cubicTo(const FT_Vector* a, const FT_Vector* b, const FT_Vector* to, void* u) {
        auto* c = static_cast<Collector*>(u);
        c->add(TT_PRIM_CSPLINE, {c->scale(a), c->scale(b), c->scale(to)});
        return 0;
    }
};

Pt applyMat(const MAT2& m, Pt p) {
    // Matrix entries and points are both 16.16, so the product is divided once by 65536 to stay in
    // that format.
    return {divRound(int64_t(m.eM11) * p.x + int64_t(m.eM21) * p.y, 65536),
            divRound(int64_t(m.eM12) * p.x + int64_t(m.eM22) * p.y, 65536)};
}

void putFixed(std::vector<uint8_t>& out, const Pt& p) {
    uint8_t b[8];
    putLE32(b, uint32_t(int32_t(p.x)));
    putLE32(b + 4, uint32_t(int32_t(p.y)));
    out.insert(out.end(), b, b + 8);
}

int64_t floorDiv(int64_t a, int64_t b) {
    // C++ division truncates towards zero, so negative values are pushed down by hand:
    // floorDiv(-1, 65536) is -1. b must be positive.
    return a >= 0 ? a / b : -((-a + b - 1) / b);
}

int64_t ceilDiv(int64_t a, int64_t b) {
    return -floorDiv(-a, b);
}

// Builds the outline buffer and metrics of ch; false when the face or glyph
// cannot be loaded.
constexpr int64_t kMaxOutlineEm = 8191;

// Opens the face, loads the glyph in font units, applies synthetic styles, collects scaled
// contours, turns them for a vertical face, and then writes polygon records while measuring them.
// The caller must hold the context's mutex. On failure out and gm are not yet written.
bool buildOutline(const TFontRequest& font, char16_t ch, const MAT2& mat, std::vector<uint8_t>& out,
                  GLYPHMETRICS& gm) {
    std::string plain;
    bool vertical = splitVertical(font.faceName, plain);
    OpenFace* f = ctx().open(plain, font.style);
    if (!f) return false;
    // Only a face with Japanese, Korean or Chinese coverage has an "@"
    // form; any other is used plain.
    vertical = vertical && hasCjk(*f->entry);
    const uint32_t gid = glyphOf(*f, ch, vertical);
    // A gid of 0 still loads the face's own missing-glyph shape, so an unknown character yields an
    // outline rather than an error.
    if (FT_Load_Glyph(f->ft, gid, FT_LOAD_NO_SCALE | FT_LOAD_NO_BITMAP | FT_LOAD_NO_HINTING) != 0)
        return false;
    FT_GlyphSlot g = f->ft->glyph;
    // Shear first, then embolden: the order the platform stack loads a
    // transformed glyph and emboldens the slot in. Font units keep the
    // result independent of the size.
    const Synthesis& syn = ctx().synthesisFor(f->entry, font.style);
    const int64_t bolder = syn.embolden ? emboldenStrength(f->ft) : 0;
    if (g->format == FT_GLYPH_FORMAT_OUTLINE && g->outline.n_contours > 0) {
        if (syn.transform) FT_Outline_Transform(&g->outline, &syn.matrix);
        if (bolder && FT_Outline_EmboldenXY(&g->outline, FT_Pos(bolder), FT_Pos(bolder)) != 0) return false;
    }
    Collector c;
    c.em = fontEmPixels(font.points, font.pixelsPerInch);
    c.upem = f->ft->units_per_EM;
    // Points are 16.16 pixels and advances 16-bit: a larger em (or a size
    // read from a damaged record) cannot be answered truthfully.
    if (c.em < 0 || c.em > kMaxOutlineEm) return false;
    if (g->format == FT_GLYPH_FORMAT_OUTLINE && g->outline.n_contours > 0) {
        FT_Outline_Funcs funcs{};
        funcs.move_to = Collector::moveTo;
        funcs.line_to = Collector::lineTo;
        funcs.conic_to = Collector::conicTo;
        funcs.cubic_to = Collector::cubicTo;
        if (FT_Outline_Decompose(&g->outline, &funcs, &c) != 0) return false;
    }
    // The widening is added even when there is no outline, so a space in a synthetic bold grows
    // like the letters around it.
    const int64_t hAdv = divRound((int64_t(g->metrics.horiAdvance) + bolder) * c.em * 65536, c.upem);
    int64_t adv = hAdv;
    // The vertical face lays each glyph on its side, turned a quarter
    // counter-clockwise, its vertical origin on the sideways baseline's left
    // and its middle on the baseline, advancing by the vertical advance; the
    // clockwise matrix of vertical text stands it upright again.
    if (vertical) {
        const TT_HoriHeader* hhea = static_cast<TT_HoriHeader*>(FT_Get_Sfnt_Table(f->ft, FT_SFNT_HHEA));
        const TT_OS2* os2 = static_cast<TT_OS2*>(FT_Get_Sfnt_Table(f->ft, FT_SFNT_OS2));
        // Either table may be absent, and version 0xFFFF marks an OS/2 table that was not loaded.
        // The last resort is one full em.
        int64_t originU = os2 && os2->version != 0xFFFF ? os2->usWinAscent : hhea ? hhea->Ascender : c.upem;
        int64_t vAdvU = c.upem;
        // A face with vertical metrics places each glyph in a cell of its
        // own: a proportional face sets brackets, the long vowel mark and
        // small kana in cells shorter than the em, each glyph drawn from
        // the top of its own cell. Measured from the em box's top, they
        // would lie over the next character.
        if (FT_HAS_VERTICAL(f->ft) && f->hb) {
            hb_position_t ox = 0, oy = 0;
            hb_font_get_glyph_v_origin(f->hb, gid, &ox, &oy);
            originU = oy;
            // HarfBuzz gives vertical advances as negative, downward distances; the sign is turned
            // because the sideways glyph advances along positive x.
            vAdvU = -int64_t(hb_font_get_glyph_v_advance(f->hb, gid));
        }
        vAdvU += bolder;
        const int64_t asc = divRound(originU * c.em * 65536, c.upem);
        adv = divRound(vAdvU * c.em * 65536, c.upem);
        // Height below the vertical origin becomes x, and distance from the glyph's middle becomes
        // y. A point at y = asc lands at x = 0, the start of the cell, and one at half the advance
        // lands on the baseline.
        auto turn = [&](Pt& p) { p = Pt{asc - p.y, p.x - hAdv / 2}; };
        for (auto& ct : c.contours) {
            turn(ct.start);
            for (auto& s : ct.segs)
                for (Pt& p : s.pts) turn(p);
        }
    }
    out.clear();
    bool any = false;
    int64_t x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    // Measures every written point after the matrix, control points included. A curve stays within
    // its control points, so the box can be larger than the ink but never cuts it.
    auto grow = [&](const Pt& p) {
        if (!any) x0 = x1 = p.x, y0 = y1 = p.y, any = true;
        x0 = std::min(x0, p.x), x1 = std::max(x1, p.x), y0 = std::min(y0, p.y), y1 = std::max(y1, p.y);
    };
    for (auto& ct : c.contours) {
        // The line back to the start is implied: the reader closes contours.
        if (!ct.segs.empty() && ct.segs.back().type == TT_PRIM_LINE) {
            auto& pts = ct.segs.back().pts;
            const Pt& e = pts.back();
            // A final line that returns to the start is dropped, and its run with it when that was
            // the only point. A contour left without segments is skipped.
            if (e.x == ct.start.x && e.y == ct.start.y) {
                pts.pop_back();
                if (pts.empty()) ct.segs.pop_back();
            }
        }
        if (ct.segs.empty()) continue;
        // Kept as an offset, not a pointer, because out may reallocate as it grows. The length
        // field is filled in once the contour is complete.
        const size_t at = out.size();
        out.resize(at + 8);
        putLE32(out.data() + at + 4, TT_POLYGON_TYPE);
        const Pt st = applyMat(mat, ct.start);
        grow(st);
        putFixed(out, st);
        for (const auto& s : ct.segs) {
            uint8_t h[4];
            putLE16(h, s.type);
            putLE16(h + 2, uint16_t(s.pts.size()));
            out.insert(out.end(), h, h + 4);
            for (const Pt& p : s.pts) {
                const Pt q = applyMat(mat, p);
                grow(q);
                putFixed(out, q);
            }
        }
        // The length counts the 8-byte header too, so a reader can step from one contour to the
        // next.
        putLE32(out.data() + at, uint32_t(out.size() - at));
    }
    gm = GLYPHMETRICS{};
    if (any) {
        // Edges are rounded outwards to whole pixels: x from -0.25 to 7.5 gives left -1, right 8
        // and a width of 9.
        const int64_t l = floorDiv(x0, 65536), r = ceilDiv(x1, 65536);
        const int64_t b = floorDiv(y0, 65536), t = ceilDiv(y1, 65536);
        gm.gmBlackBoxX = uint32_t(std::max<int64_t>(1, r - l));
        gm.gmBlackBoxY = uint32_t(std::max<int64_t>(1, t - b));
        gm.gmptGlyphOriginX = int32_t(l);
        // y runs upwards in the outline, so the origin is the top edge.
        gm.gmptGlyphOriginY = int32_t(t);
    } else {
        // A blank glyph reports a 1 x 1 box beside an empty buffer.
        gm.gmBlackBoxX = gm.gmBlackBoxY = 1;
    }
    // The advance passes through the same matrix as the points, so rotated text also steps in its
    // rotated direction. y is negated because cell increments count downwards.
    const Pt a = applyMat(mat, Pt{adv, 0});
    gm.gmCellIncX = int16_t(divRound(a.x, 65536));
    gm.gmCellIncY = int16_t(divRound(-a.y, 65536));
    return true;
}

} // namespace

namespace fontContext {

const char* defaultFace() {
    return "DejaVu Sans";
}

bool isVerticalCharset(uint8_t cs) {
    return isCjk(cs);
}

std::vector<TFontFamilyInfo> families() {
    Context& c = ctx();
    std::lock_guard lock(c.mutex);
    c.load();
    // Files are grouped by primary name, which turns the regular, bold and italic files of a
    // family into one item.
    std::map<std::string, TFontFamilyInfo> byName;
    for (const FaceEntry& e : c.entries) {
        TFontFamilyInfo& fi = byName[e.names.front()];
        fi.name = e.names.front();
        for (const auto& n : e.names)
            if (std::find(fi.names.begin(), fi.names.end(), n) == fi.names.end()) fi.names.push_back(n);
        for (uint8_t cs : e.charSets)
            if (std::find(fi.charSets.begin(), fi.charSets.end(), cs) == fi.charSets.end())
                fi.charSets.push_back(cs);
        // One file that is not scalable makes the whole family count as not scalable.
        fi.scalable = fi.scalable && e.scalable;
    }
    std::vector<TFontFamilyInfo> out;
    for (auto& [k, fi] : byName) {
        std::sort(fi.charSets.begin(), fi.charSets.end());
        out.push_back(fi);
        // A family with Japanese, Korean or Chinese coverage is listed a second time under "@",
        // with its alternative names prefixed as well.
        if (std::any_of(fi.charSets.begin(), fi.charSets.end(), isCjk)) {
            TFontFamilyInfo v = fi;
            v.vertical = true;
            v.name = "@" + fi.name;
            for (auto& n : v.names) n = "@" + n;
            out.push_back(std::move(v));
        }
    }
    std::sort(out.begin(), out.end(),
              [](const TFontFamilyInfo& a, const TFontFamilyInfo& b) { return a.name < b.name; });
    return out;
}

bool faceExists(const std::string& name, uint8_t charSet) {
    std::string plain;
    const bool vertical = splitVertical(name, plain);
    const std::string f = fold(plain);
    Context& c = ctx();
    std::lock_guard lock(c.mutex);
    c.load();
    for (const FaceEntry& e : c.entries) {
        if (std::find(e.folded.begin(), e.folded.end(), f) == e.folded.end()) continue;
        if (vertical && !hasCjk(e)) continue;
        if (charSet == CHARSET_DEFAULT) return true;
        if (std::find(e.charSets.begin(), e.charSets.end(), charSet) != e.charSets.end()) return true;
    }
    return false;
}

std::string resolvedFamily(const std::string& name) {
    std::string plain;
    splitVertical(name, plain);
    Context& c = ctx();
    std::lock_guard lock(c.mutex);
    c.load();
    const std::string fam = c.resolve(plain);
    // The plain style is used, so the name returned is that of the family's regular file where it
    // has one.
    const FaceEntry* e = fam.empty() ? nullptr : c.pick(fam, 0);
    return e ? e->names.front() : std::string();
}

uint16_t glyphIndex(const TFontRequest& font, char16_t ch) {
    std::string plain;
    const bool vertical = splitVertical(font.faceName, plain);
    Context& c = ctx();
    std::lock_guard lock(c.mutex);
    OpenFace* f = c.open(plain, font.style);
    if (!f) return NO_GLYPH_INDEX;
    const uint32_t g = glyphOf(*f, ch, vertical && hasCjk(*f->entry));
    // Indexes must fit in 16 bits with the marker value left free, so larger ones are reported as
    // missing.
    return g == 0 || g >= NO_GLYPH_INDEX ? NO_GLYPH_INDEX : uint16_t(g);
}

uint32_t glyphOutline(const TFontRequest& font, char16_t ch, uint32_t format, GLYPHMETRICS& gm,
                      uint32_t bufferSize, void* buffer, const MAT2& mat) {
    // The native outline is handed out in the same cubic form; callers
    // only ask it for its size.
    if (format != GGO_NATIVE && format != GGO_BEZIER) return GDI_ERROR;
    Context& c = ctx();
    std::lock_guard lock(c.mutex);
    std::vector<uint8_t> out;
    if (!buildOutline(font, ch, mat, out, gm)) return GDI_ERROR;
    // Without a buffer the caller learns the size needed. Zero is a valid answer for a blank glyph
    // and differs from GDI_ERROR; gm is filled either way.
    if (!buffer) return uint32_t(out.size());
    // A buffer that is too small is refused whole, with nothing written to it.
    if (bufferSize < out.size()) return GDI_ERROR;
    if (!out.empty()) std::memcpy(buffer, out.data(), out.size());
    return uint32_t(out.size());
}

bool outlineTextMetrics(const TFontRequest& font) {
    std::string plain;
    splitVertical(font.faceName, plain);
    Context& c = ctx();
    std::lock_guard lock(c.mutex);
    OpenFace* f = c.open(plain, font.style);
    return f && f->entry->scalable;
}

bool textMetrics(const TFontRequest& font, TEXTMETRICW& tm) {
    std::string plain;
    splitVertical(font.faceName, plain);
    Context& c = ctx();
    std::lock_guard lock(c.mutex);
    OpenFace* f = c.open(plain, font.style);
    if (!f) return false;
    FT_Face ft = f->ft;
    const int32_t upem = ft->units_per_EM;
    const int32_t em = fontEmPixels(font.points, font.pixelsPerInch);
    const TT_OS2* os2 = static_cast<TT_OS2*>(FT_Get_Sfnt_Table(ft, FT_SFNT_OS2));
    const TT_HoriHeader* hhea = static_cast<TT_HoriHeader*>(FT_Get_Sfnt_Table(ft, FT_SFNT_HHEA));
    const bool haveOs2 = os2 && os2->version != 0xFFFF;
    const int32_t hAsc = hhea ? hhea->Ascender : ft->ascender;
    // These tables hold descent as a negative number, while usWinDescent is positive, so the sign
    // is turned to make the two comparable.
    const int32_t hDesc = hhea ? -hhea->Descender : -ft->descender;
    const int32_t winAsc = haveOs2 ? os2->usWinAscent : hAsc;
    const int32_t winDesc = haveOs2 ? os2->usWinDescent : hDesc;
    tm = TEXTMETRICW{};
    tm.tmAscent = mulDiv(winAsc, em, upem);
    tm.tmDescent = mulDiv(winDesc, em, upem);
    // Summed from the rounded parts, so height equals ascent plus descent exactly.
    tm.tmHeight = tm.tmAscent + tm.tmDescent;
    tm.tmInternalLeading = tm.tmHeight - em;
    const int32_t gap = hhea ? hhea->Line_Gap : 0;
    // The line gap is reduced by what the Windows heights already exceed the hhea ones. With 1000
    // units per em, 1200 against 1000 and a gap of 250 leave 50 units; a negative rest becomes 0.
    tm.tmExternalLeading = std::max(0, mulDiv(gap - ((winAsc + winDesc) - (hAsc + hDesc)), em, upem));
    tm.tmAveCharWidth = haveOs2 ? mulDiv(os2->xAvgCharWidth, em, upem) : mulDiv(upem / 2, em, upem);
    tm.tmMaxCharWidth = mulDiv(hhea ? hhea->advance_Width_Max : upem, em, upem);
    tm.tmWeight = haveOs2 ? os2->usWeightClass : ((font.style & FONT_BOLD) ? 700 : 400);
    // A synthetic bold weighs as a bold face and is wider by what each
    // glyph's advance grew.
    if (c.synthesisFor(f->entry, font.style).embolden) {
        const int32_t wider = mulDiv(int32_t(emboldenStrength(ft)), em, upem);
        tm.tmWeight = std::max(tm.tmWeight, 700);
        tm.tmAveCharWidth += wider;
        tm.tmMaxCharWidth += wider;
    }
    tm.tmDigitizedAspectX = tm.tmDigitizedAspectY = font.pixelsPerInch;
    tm.tmFirstChar = haveOs2 ? char16_t(os2->usFirstCharIndex) : u' ';
    tm.tmLastChar = haveOs2 ? char16_t(os2->usLastCharIndex) : u'\xff';
    // The default and break characters exist in the OS/2 table only from version 2 on.
    tm.tmDefaultChar = haveOs2 && os2->version >= 2 ? char16_t(os2->usDefaultChar) : char16_t(0);
    tm.tmBreakChar = haveOs2 && os2->version >= 2 && os2->usBreakChar ? char16_t(os2->usBreakChar) : u' ';
    tm.tmItalic = (font.style & FONT_ITALIC) ? 255 : 0;
    tm.tmUnderlined = (font.style & FONT_UNDERLINE) ? 255 : 0;
    tm.tmStruckOut = (font.style & FONT_STRIKEOUT) ? 255 : 0;
    // The pitch bit is set for a variable-pitch face; vector and TrueType
    // bits for every outline face.
    tm.tmPitchAndFamily = uint8_t((FT_IS_FIXED_WIDTH(ft) ? 0 : 1) | 2 | 4);
    const auto& cs = f->entry->charSets;
    // The requested charset is echoed when the face covers it, otherwise the lowest one it has.
    tm.tmCharSet = std::find(cs.begin(), cs.end(), font.charSet) != cs.end() ? font.charSet : cs.front();
    return true;
}

// Returns the request with only the face name exchanged, or unchanged when no link is needed or
// found. The "@" is put back so that vertical text stays vertical.
TFontRequest linkedFace(const TFontRequest& font, char16_t ch) {
    std::string plain;
    const bool vertical = splitVertical(font.faceName, plain);
    Context& c = ctx();
    std::lock_guard lock(c.mutex);
    const std::string linked = c.linkFor(plain, font.style, ch);
    if (linked.empty()) return font;
    TFontRequest r = font;
    r.faceName = vertical ? "@" + linked : linked;
    return r;
}

void reload() {
    Context& c = ctx();
    std::lock_guard lock(c.mutex);
    // Nothing is loaded here; the next call that needs a face scans the installed fonts again.
    c.drop();
}

} // namespace fontContext
