// How a layer row looks: the eye and link columns on the row's sheet colour,
// the content indented by group level and set nesting, the clipping mark,
// the thumbnail or the set and text pictures, the name with the lock and
// beyond-the-paper glyphs and, in the taller rows, the opacity and blend
// mode; and where a dragged layer will land.
#include <QFontMetrics>

#include <algorithm>
#include <cstdio>

#include "controls/GlyphMngr.h"
#include "document/Layer.h"
#include "document/LayerMngr.h"
#include "document/Paper.h"
#include "image/layerModes.h"
#include "panels/LayerListView.h"
#include "panels/LayerRowImages.h"

namespace {

// The eye and link columns are the 13-pixel images plus their frames.
constexpr int32_t kColumnWidth = 16;
// Where row content starts at the earliest: 32 pixels from the cell's left edge.
constexpr int32_t kColumnsRight = 2 * kColumnWidth;

// The channels are passed as blue, green, red, alpha, so the red sheet is (128, 128, 255). Layers
// without any sheet colour fall to the default and get the button face.
TColor32 sheetColour(const TLayerSheetColorInfo& s) {
    switch (s.SheetColor) {
    case lscRed:
        return color32(128, 128, 255, 255);
    case lscOrange:
        return color32(0, 128, 255, 255);
    case lscYellow:
        return color32(128, 255, 255, 255);
    case lscGreen:
        return color32(128, 255, 128, 255);
    case lscBlue:
        return color32(255, 128, 128, 255);
    case lscViolet:
        return color32(255, 128, 255, 255);
    case lscGray:
        return color32(128, 128, 128, 255);
    case lscCustomRGB: {
        // Kept as a Windows colour value: red in the low byte.
        const uint32_t c = s.CustomSheetColor;
        // Swaps the outer bytes into the blue-first order: a stored 0x0000FF, pure red, becomes
        // color32(0, 0, 255, 255).
        return color32(uint8_t(c >> 16), uint8_t(c >> 8), uint8_t(c), 255);
    }
    default:
        return clBtnFace32;
    }
}

void fillRect(TMemoryGraphic& g, const TRect& r, TColor32 c) {
    g.FillRectangle(r, c, blendReplace, blendReplace);
}

void blendAt(TMemoryGraphic& g, int32_t x, int32_t y, const TMemoryGraphic& src) {
    // An image that was not prepared is left out, so a missing picture costs its glyph but not the
    // row.
    if (!src.Prepared()) return;
    g.BlendImage(x, y, src.Width(), src.Height(), src, 0, 0, lerpChannel, blendKeep);
}

// One column cell: a window-frame line at its right edge, a raised frame
// around the rest filled with the sheet colour, the image vertically
// centred one pixel in.
void drawColumn(TMemoryGraphic& g, const TRect& R, int32_t x, TColor32 sheet, const TMemoryGraphic* image) {
    // For a column at x = 0 the frame covers pixels 0 to 14, the 13-pixel image 1 to 13, and the
    // dividing line is at 15. A null image leaves an empty framed cell.
    const int32_t w = kColumnWidth;
    fillRect(g, {x + w - 1, R.y0, x + w, R.y1}, clWindowFrame32);
    const TRect in{x, R.y0, x + w - 1, R.y1};
    fillRect(g, in, sheet);
    g.DrawRectangle(in, 1, clBtnHighlight32, clBtnShadow32, blendReplace, blendReplace);
    if (image) blendAt(g, x + 1, R.y0 + (R.y1 - R.y0 - image->Height()) / 2, *image);
}

} // namespace

int32_t TLayerListView::rowContentLeft(int32_t Index) {
    const int32_t i = LayerIndexOf(Index);
    const CLayerData* l = i < 0 ? nullptr : FPaper->getLayerData(i);
    if (!l) return kColumnsRight;
    // Group and set indents add up. In the medium list, a layer at group level 1 inside two sets
    // starts at 32 + 9 + 2 * 17 = 75. Text rows keep 3 pixels of space even at group level 0.
    const int32_t group = FType == lvText ? 8 * l->groupLevel + 3 : 9 * l->groupLevel;
    return kColumnsRight + group + NestIndent() * FPaper->getLayersetNestLevel(i);
}

TListViewItemStatus TLayerListView::GetItemState(int32_t Index) {
    if (!FPaper) return {};
    TListViewItemStatus s;
    const int32_t layer = LayerIndexOf(Index);
    // Several layers can be selected at once. The active row is included separately, so it is
    // highlighted even if the document does not list it as selected.
    if ((layer >= 0 && FPaper->SelectedLayer(layer)) || Index == GetSelectIndex()) s.include(lviSelect);
    if (Index == FLastIndex && (FDown || FDragging)) s.include(lviDragTarget);
    // The dragged row itself is left out, so it does not show as its own target.
    if (FDragging && Index == FDropIndex && Index != FLastIndex &&
        CanDropItem(FDropIndex, FLastIndex, FIsDropUpper))
        s.include(lviDropTarget);
    if ((FDown || FDragging) && IsValidIndex(FLastIndex) && FPaper->hasLayerGroup()) {
        // The dragged layer's group members move with it.
        const int32_t members = FPaper->getLayerGroupCount(LayerIndexOf(FLastIndex));
        // With the head at row 2 and 3 members, rows 3 and 4 are marked here; the head was already
        // marked above.
        if (Index > FLastIndex && Index < FLastIndex + members) s.include(lviDragTarget);
    }
    return s;
}

void TLayerListView::DrawListItem(const TRect& Rect, int32_t Index, TListViewItemStatus State) {
    const int32_t layer = LayerIndexOf(Index);
    const CLayerData* l = layer < 0 ? nullptr : FPaper->getLayerData(layer);
    if (!l) return;
    TAppearanceManager* am = appearanceManager();
    const int32_t h = Rect.y1 - Rect.y0;
    TLayerSheetColorInfo sheetInfo = l->FSheetColor;
    // A layer without its own colour takes that of its enclosing set, on a local copy, so the
    // layer's data stays unchanged.
    if (sheetInfo.SheetColor == lscNone) sheetInfo = FPaper->GetParentLayersetSheetColorInfo(layer);
    const TColor32 sheet = sheetColour(sheetInfo);
    // The picture shows the layer's own visibility, and the greyed state shows that an enclosing
    // set hides it. A layer can therefore have an open but greyed eye.
    const TGlyphState eyeState = FPaper->isParentLayersetVisible(layer) ? gsNone : gsDisabled;
    drawColumn(FWork, Rect, Rect.x0, sheet, am ? &am->GetEyeImage(l->Visible() ? 1 : 0, eyeState) : nullptr);
    const TMemoryGraphic* link = nullptr;
    if (am) {
        // The active layer's mark takes the place of its link picture. Other rows show the link
        // when they are linked with the selection, or when they are selected and linked
        // themselves.
        if (layer == FPaper->ActiveLayer())
            link = &am->ActiveImage();
        else
            link = &am->GetLinkImage(FPaper->LinkedWithSelectedLayers(layer) ||
                                             (FPaper->SelectedLayer(layer) && FPaper->isLinked(layer))
                                         ? 1
                                         : 0);
    }
    drawColumn(FWork, Rect, Rect.x0 + kColumnWidth, sheet, link);

    int32_t x = Rect.x0 + rowContentLeft(Index);
    if (l->FClipped && am) {
        const TMemoryGraphic& clip = am->ClippingImage();
        blendAt(FWork, x + 2, Rect.y0 + (h - clip.Height()) / 2, clip);
        // The mark pushes the rest of the row to the right. rowContentLeft does not count this
        // shift, so it gives the position before the mark.
        x += clip.Width() + (FType == lvText ? 2 : 3);
    }
    if (FType == lvText) {
        // The left edge passed here is at least 35 pixels into the cell, so DrawTextItem does not
        // see x0 == 0 and does not call back into this method.
        DrawTextItem({x, Rect.y0, Rect.x1, Rect.y1}, Index, State);
        return;
    }
    TSize s;
    GetIconSize(Index, s);
    if (s.x > 0 && s.y > 0) {
        // Centres the scaled thumbnail in an h x h square. For h = 40 and a 36 x 18 icon, the
        // offsets are 2 across and 11 down.
        const TRect icon{x + (h - s.x) / 2, Rect.y0 + (h - s.y) / 2, x + (h - s.x) / 2 + s.x,
                         Rect.y0 + (h - s.y) / 2 + s.y};
        const bool picture = l->FLayerType == ltSetEnd || l->FLayerType == ltText;
        // Set and text pictures get no frame, as they are drawn at their own size and need not
        // fill the icon box.
        if (FBorder && !picture) {
            TColor32 c = clGrayText32;
            if (State.contains(lviSelect))
                c = clHighlightText32;
            else if (State.contains(lviDragTarget))
                c = clWindowText32;
            FWork.DrawRectangle({icon.x0 - 1, icon.y0 - 1, icon.x1 + 1, icon.y1 + 1}, 1, c, blendReplace,
                                blendReplace);
        }
        DrawPreviewIcon(FWork, icon, Index, State);
    }
    // The text starts after the full square whatever the thumbnail's shape, so names at the same
    // indent line up.
    DrawTextItem({x + h, Rect.y0, Rect.x1, Rect.y1}, Index, State);
}

void TLayerListView::DrawPreviewIcon(TMemoryGraphic& Image, const TRect& Rect, int32_t Index,
                                     TListViewItemStatus) {
    const CLayerData* l = GetItemRef(Index);
    if (!l) return;
    const TMemoryGraphic* picture = nullptr;
    if (l->FLayerType == ltSetEnd)
        picture = &layerSetImage(FType, l->FIsExpand);
    else if (l->FLayerType == ltText)
        picture = &textLayerImage(FType);
    if (picture) {
        // The set and text pictures keep their own size, centred.
        blendAt(Image, (Rect.x0 + Rect.x1 - picture->Width()) / 2,
                (Rect.y0 + Rect.y1 - picture->Height()) / 2, *picture);
        return;
    }
    const TMTC* p = l->previewTC.get();
    if (!p || !p->isEnable() || p->m_dwWidth <= 0 || p->m_dwHeight <= 0) return;
    // Nothing is scaled here: a thumbnail larger than the box is cut at the right and bottom. The
    // cast needs the preview buffer to hold 32-bit pixels in TColor32's layout.
    Image.BlendImage(Rect.x0, Rect.y0, std::min(Rect.x1 - Rect.x0, p->m_dwWidth),
                     std::min(Rect.y1 - Rect.y0, p->m_dwHeight),
                     reinterpret_cast<const TColor32*>(p->seek(0, 0)), 0, 0, p->m_dwWidth, p->m_dwHeight,
                     lerpChannel, blendKeep);
}

void TLayerListView::DrawTextItem(const TRect& Rect, int32_t Index, TListViewItemStatus State) {
    const int32_t layer = LayerIndexOf(Index);
    const CLayerData* l = layer < 0 ? nullptr : FPaper->getLayerData(layer);
    if (!l) return;
    // A left edge of 0 marks a call for the whole cell. DrawListItem draws the columns and then
    // calls back with the indented rectangle, which takes the path below.
    if (FType == lvText && Rect.x0 == 0) {
        // The name rows draw their columns here: the base cell goes straight
        // to the text part.
        DrawListItem(Rect, Index, State);
        return;
    }
    TRect r = Rect;
    const int32_t h = r.y1 - r.y0;
    if (FType == lvText) {
        const CLayerData& L = *l;
        if (L.FLayerType == ltSetEnd || L.FLayerType == ltText) {
            const TMemoryGraphic& p =
                L.FLayerType == ltSetEnd ? layerSetImage(lvText, L.FIsExpand) : textLayerImage(lvText);
            blendAt(FWork, r.x0, r.y0 + (h - p.Height()) / 2, p);
        }
        // Added for raster layers too, although they have no picture, so that all names at one
        // indent start at the same x.
        r.x0 += 11 + 2;
    }
    r.x0 += 3;
    r.x1 -= 3;
    const bool selected = State.contains(lviSelect);
    const TGlyphState glyphState = selected ? gsNone : gsDisabled;
    // Each call takes 16 pixels from the right end of the text area, so the first glyph is the
    // outermost and the name is shortened to fit. The space is taken even when there is no glyph
    // manager.
    auto rightGlyph = [&](int32_t kind) {
        if (TQsGlyphManager* gm = GlobalGlyphManager()) {
            const TMemoryGraphic& g = gm->GetGlyphs(kind, glyphState);
            // The 16 x 16 middle of the 24 x 24 glyph.
            if (g.Prepared())
                FWork.BlendImage(r.x1 - 16, r.y0 + (h - 16) / 2, 16, 16, g, 4, 4, lerpChannel, blendKeep);
        }
        r.x1 -= 16;
    };
    if (l->MaskProtected()) rightGlyph(ogProtectAlpha);
    if (FPaper->LayerHasExtendsize(layer)) rightGlyph(ogExtend);
    // In a narrow pane the indent and glyphs can use up the whole width, and then no text is
    // drawn.
    if (r.x1 <= r.x0) return;
    const TColor32 ink = selected && FUseSelectPreview ? clHighlightText32 : clWindowText32;
    const QString name = QString::fromStdString(l->title);
    constexpr uint32_t kLine = DT_SINGLELINE | DT_VCENTER | DT_END_ELLIPSIS | DT_NOPREFIX;
    // These types have one line of text. The others leave the lowest 14 pixels for the opacity and
    // blend mode.
    if (FType == lvListS || FType == lvText) {
        FWork.DrawText(name, r, FFont, ink, kLine);
        return;
    }
    TRect top{r.x0, r.y0, r.x1, r.y1 - 14};
    FWork.DrawText(name, top, FFont, ink, kLine);
    char buf[16];
    // Opacity is stored as 0 to 255 and shown as a whole percentage: 255 gives 100% and 128 gives
    // 50%.
    std::snprintf(buf, sizeof buf, "%1.0f%%", double(l->Opacity()) * 100.0 / 255.0);
    // A fixed sample text sets the width, so the right-aligned percentages and the mode names
    // after them line up across rows whatever the opacity.
    const int32_t box = QFontMetrics(FFont).horizontalAdvance(QStringLiteral("199%"));
    TRect op{r.x0, r.y1 - 14, std::min(r.x0 + box, r.x1), r.y1};
    FWork.DrawText(QString::fromLatin1(buf), op, FFont, ink, DT_RIGHT | kLine);
    std::string mode;
    getLayerModeName(uint32_t(l->Mode()), mode);
    TRect mr{r.x0 + box + 4, r.y1 - 14, r.x1, r.y1};
    if (mr.x1 > mr.x0) FWork.DrawText(QString::fromStdString(mode), mr, FFont, ink, DT_LEFT | kLine);
}

// ---- drop feedback ----

void TLayerListView::DrawItemsNormal() {
    // The base would draw its own insert bar; the layer list draws its own.
    const bool accept = FLastAccept;
    // FLastAccept is drag state that is still needed afterwards, so it is cleared only for the
    // base call and then restored.
    FLastAccept = false;
    TQsListView::DrawItemsNormal();
    FLastAccept = accept;
    if (!FDragging || !FPaper) return;
    // Dropping into a set is tested first, so where both are possible the frame around the set is
    // shown and not the bar between rows. Both are drawn after the base has painted the rows, so
    // they lie on top.
    if (CanDropItem(FDropIndex, FLastIndex, FIsDropUpper))
        DrawDropTarget(FDropIndex);
    else if (CanMoveItem(FDropIndex, FLastIndex, FIsCursorUpper))
        DrawLayerDragPos();
}

void TLayerListView::DrawDropTarget(int32_t Index) {
    TRect r;
    GetGridItemRect(Index, r);
    // Only set nesting counts here, not the group indent, so the frame begins at the target set's
    // own level.
    const int32_t x = r.x0 + kColumnsRight + NestIndent() * FPaper->getLayersetNestLevel(LayerIndexOf(Index));
    FImage.DrawRectangle({x, r.y0, r.x1 - 1, r.y1 - 1}, 2, clHighlight32, blendReplace, blendReplace);
}

void TLayerListView::DrawLayerDragPos() {
    const int32_t count = GetItemCount();
    int32_t r = std::min(FDropIndex, count);
    // The upper half of a row means the gap above it, which in bottom-up order is the next row's
    // insert position: hovering over the top of row 2 gives 3.
    if (FIsCursorUpper) ++r;
    const int32_t dragged = LayerIndexOf(FLastIndex);
    const int32_t at = r >= count ? FPaper->getLayerCount() : FPaper->ListviewIndex2LayerIndex(r);
    // No bar is shown where the layer would stay in place. For a dragged layer 4, these are the
    // gaps just below it (4) and just above it (5).
    if (at == dragged || at == dragged + 1) return;
    TQsListView::DrawDragPos(r);
    // Bottom-up, the insert edge of row r is the bottom of its rectangle.
    TRect cell;
    GetGridItemRect(r, cell);
    const int32_t y = cell.y1;
    // FDropIndex may lie past the last row, so it is clamped to a real one. Above the top, the bar
    // takes the indent of the topmost row.
    const int32_t under = LayerIndexOf(std::max(0, std::min(FDropIndex, count - 1)));
    const int32_t x = cell.x0 + kColumnsRight + NestIndent() * FPaper->getLayersetNestLevel(under);
    // The bar is three pixels high, from y - 2 to y inclusive, so it straddles the edge between
    // the two rows.
    FImage.FillRectangle({x, y - 2, cell.x1, y + 1}, clHighlight32, blendReplace, blendReplace);
}
