/*
 * Keeps the characters of a text layer as a list of separately owned items, each with its font,
 * style, selection flag and glyph mask. Indexes are checked on every access, and bad ones give
 * null, false or zero instead of failing. Items passed in become the list's property, while
 * copyAll duplicates them, so two lists don't share characters. The layout reads its line heights
 * through getFontSize.
 */
#include "text/fontUty.h"

#include <algorithm>
#include <cstddef>
#include <cstring>

TFontRequest TFontData::request(bool vertical) const {
    TFontRequest r;
    // On Windows a leading @ selects the face whose glyphs are turned for vertical writing.
    r.faceName = vertical ? "@" + faceName : faceName;
    r.charSet = charSet;
    r.points = size;
    r.style = style;
    r.pixelsPerInch = pixelsPerInch;
    return r;
}

void TEditTextData::copy(const TEditTextData& src) {
    FFontData.copy(src.FFontData);
    FStyleData = src.FStyleData;
    FCharacter = src.FCharacter;
    FIsSelect = src.FIsSelect;
    const TChannel* m = src.FMask.get();
    // A missing, empty or disabled source mask leaves this item's own mask as it was.
    if (m && m->FPSZ().x >= 1 && m->FPSZ().y >= 1 && m->isEnable()) {
        if (!FMask) FMask = std::make_unique<TChannel>();
        const sSize sz = m->FPSZ();
        if (FMask->Resize(sz.x, sz.y))
            for (int32_t y = 0; y < sz.y; ++y) std::memcpy(FMask->seek(0, y), m->seek(0, y), size_t(sz.x));
    }
    outLine = src.outLine;
}

TEditTextData* TFontList::getTextData(int32_t index) {
    // The cast turns a negative index into a huge one, so a single comparison rejects both ends.
    return uint32_t(index) < FItems.size() ? FItems[size_t(index)].get() : nullptr;
}

const TEditTextData* TFontList::getTextData(int32_t index) const {
    return uint32_t(index) < FItems.size() ? FItems[size_t(index)].get() : nullptr;
}

bool TFontList::setTextData(int32_t index, std::unique_ptr<TEditTextData> item) {
    if (uint32_t(index) >= FItems.size() || !item) return false;
    FItems[size_t(index)] = std::move(item);
    return true;
}

bool TFontList::insert(int32_t index, std::unique_ptr<TEditTextData> item) {
    if (!item) return false;
    // Out-of-range positions are held to the list: -5 inserts at the front, 99 appends.
    const size_t at = size_t(std::clamp<int64_t>(index, 0, int64_t(FItems.size())));
    FItems.insert(FItems.begin() + ptrdiff_t(at), std::move(item));
    return true;
}

int32_t TFontList::erase(int32_t index, int32_t n) {
    if (index < 0 || n <= 0 || uint32_t(index) >= FItems.size()) return 0;
    // Returns what was really removed: index 3 and n = 10 in a list of 5 erase 2.
    const size_t k = std::min(size_t(n), FItems.size() - size_t(index));
    FItems.erase(FItems.begin() + ptrdiff_t(index), FItems.begin() + ptrdiff_t(index + int32_t(k)));
    return int32_t(k);
}

void TFontList::copyAll(const TFontList* src) {
    // Copying a list onto itself must stop here, since clear would destroy the source.
    if (!src || src == this) return;
    FItems.clear();
    FItems.reserve(src->FItems.size());
    for (const auto& item : src->FItems) FItems.push_back(std::make_unique<TEditTextData>(*item));
    FAlign = src->FAlign;
    FVert = src->FVert;
    FMask = src->FMask;
}

std::unique_ptr<TEditTextData> TFontList::replaceData(int32_t index, std::unique_ptr<TEditTextData> item) {
    if (uint32_t(index) >= FItems.size() || !item) return nullptr;
    // The caller gets a copy; the old object itself is destroyed by the next line, so pointers to
    // it end here.
    auto old = std::make_unique<TEditTextData>(*FItems[size_t(index)]);
    FItems[size_t(index)] = std::move(item);
    return old;
}

int32_t TFontList::holdToFontWindow() {
    int32_t changed = 0;
    for (auto& item : FItems) {
        TFontData& f = item->FFontData;
        SStyleData& st = item->FStyleData;
        // A size of 0 draws nothing and costs nothing: only the top is held.
        const int32_t size = std::min(f.size, kFontWindowSizeMax);
        const int32_t kerning = std::clamp(st.kerning, kFontWindowKerningMin, kFontWindowKerningMax);
        const int32_t leading = std::clamp(st.leading, kFontWindowLeadingMin, kFontWindowLeadingMax);
        // An item counts once, however many of its values were changed.
        if (size != f.size || kerning != st.kerning || leading != st.leading) ++changed;
        f.size = size;
        st.kerning = kerning;
        st.leading = leading;
    }
    return changed;
}

// Breaks are left out, so positions in this string don't match list indexes.
std::u16string TFontList::getText() const {
    std::u16string s;
    for (const auto& item : FItems)
        if (item->FCharacter != u'\r' && item->FCharacter != u'\n') s.push_back(item->FCharacter);
    return s;
}

std::pair<int32_t, int32_t> TFontList::getFontSize(int32_t index) const {
    const TEditTextData* c = getTextData(index);
    if (!c) return {0, 0};
    const TEXTMETRICW& tm = c->FFontData.FTextInfo;
    // Width first, height second. Vertical text counts the descent but not the internal leading.
    return {tm.tmMaxCharWidth, FVert ? tm.tmAscent + tm.tmDescent - tm.tmInternalLeading : tm.tmAscent};
}
