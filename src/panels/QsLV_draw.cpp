// The list view's drawing: every item is composed in memory images, and the
// screen only ever copies finished images.
#include <QPaintEvent>
#include <QPainter>

#include <algorithm>
#include <cmath>

#include "panels/QsLV.h"

namespace {

// Depends on the order of TListViewType: the drop types must stay declared from lvDrop onwards.
// DrawItemNormal and DrawDragPos compare against lvIconL and lvListS in the same way, so
// reordering the enum changes which drawing path is taken.
bool isDrop(TListViewType t) {
    return t >= lvDrop;
}

// Clears the redraw flag however the redraw ends.
struct DrawGuard {
    bool& flag;
    explicit DrawGuard(bool& f) : flag(f) { flag = true; }
    ~DrawGuard() { flag = false; }
};

// The alpha of c is dropped, so the frame fills are opaque.
QColor qcolor(TColor32 c) {
    return QColor(c.R, c.G, c.B);
}

} // namespace

// Works only from finished images and the current size, so the screen and renderListView get the
// same pixels. The four outer strips are offset so that each corner pixel belongs to exactly one
// of them: the top strip stops at W - 2, for instance, and leaves the top right corner to the
// highlight.
void TQsListView::PaintFace(QPainter& p) {
    const int32_t W = width(), H = height();
    if (W < 2 || H < 2) return;
    // A sunken frame: shadow on the top and left, highlight on the bottom
    // and right, and a window-frame ring inside.
    p.fillRect(0, 1, 1, H - 1, qcolor(clBtnShadow32));
    p.fillRect(0, 0, W - 1, 1, qcolor(clBtnShadow32));
    p.fillRect(W - 1, 0, 1, H - 1, qcolor(clBtnHighlight32));
    p.fillRect(1, H - 1, W - 1, 1, qcolor(clBtnHighlight32));
    if (W > 2 && H > 2) {
        const QColor f = qcolor(clWindowFrame32);
        p.fillRect(1, 1, 1, H - 2, f);
        p.fillRect(1, 1, W - 2, 1, f);
        p.fillRect(W - 2, 1, 1, H - 2, f);
        p.fillRect(1, H - 2, W - 2, 1, f);
    }
    // FImage starts at the inner rectangle's origin, so everything composed into it uses
    // coordinates relative to that corner. The button lies directly to the right of the item area.
    FImage.Draw(p, FInnerRect.x0, FInnerRect.y0, FImage.Width(), FImage.Height(), 0, 0);
    if (isDrop(FType)) FButton.Draw(p, FInnerRect.x1, FInnerRect.y0, FButton.Width(), FButton.Height(), 0, 0);
}

void TQsListView::paintEvent(QPaintEvent*) {
    QPainter p(this);
    PaintFace(p);
}

QImage renderListView(TQsListView& view) {
    QImage img(view.width(), view.height(), QImage::Format_ARGB32);
    // A new QImage has undefined pixels, and PaintFace paints nothing at all when the view is
    // under 2 pixels in either direction.
    img.fill(Qt::transparent);
    QPainter p(&img);
    view.PaintFace(p);
    p.end();
    return img;
}

void TQsListView::DrawItems() {
    // The virtual calls below run subclass code that may ask for a redraw again. That request is
    // dropped, not queued.
    if (FDrawItems) return;
    DrawGuard guard(FDrawItems);
    if (FImage.Prepared()) {
        // Grey remains visible wherever no cell is painted, such as after the last item or in an
        // empty list.
        FImage.FillRectangle({0, 0, FImage.Width(), FImage.Height()}, clGrayText32, blendReplace,
                             blendReplace);
        // DrawItemsNormal relies on this test: with a count of 0 its clamping would give first =
        // last = 0 and draw an item that does not exist.
        if (GetItemCount() > 0) {
            if (FType == lvDrop || FType == lvCheckDrop) {
                // The index may be -1 when nothing is selected; DrawItemDrop then paints just the
                // plain cell. Passing lviSelect keeps the cell from being darkened.
                DrawItemDrop(GetSelectIndex(), {0, 0, FImage.Width(), FImage.Height()}, {lviSelect});
                if (FType == lvCheckDrop && appearanceManager()) {
                    const TMemoryGraphic& box =
                        appearanceManager()->GetCheckBoxImage(FChecked ? 1 : 0, FCheckState);
                    // FCheckRect is in view coordinates, so the inner origin is subtracted: a box
                    // at x = 6 with an inner left edge of 2 lands at 4 in the image.
                    FImage.BlendImage(FCheckRect.x0 - FInnerRect.x0, FCheckRect.y0 - FInnerRect.y0,
                                      box.Width(), box.Height(), box, 0, 0, lerpChannel, blendKeep);
                }
            } else if (FType == lvDropMulti) {
                DrawItemsDrop();
            } else {
                DrawItemsNormal();
            }
        }
    }
    // Merely schedules a repaint; paintEvent copies the image to the screen later.
    update(FInnerRect.x0, FInnerRect.y0, GetInnerWidth(), GetInnerHeight());
}

void TQsListView::DrawItemsNormal() {
    const int32_t count = GetItemCount();
    // The visible range comes from hit-testing two opposite corners of the item area. The two
    // indices may come in either order, hence the swap, and may lie beyond the items, hence the
    // clamp.
    int32_t first = GetGridIndexAt(FInnerRect.x0, FInnerRect.y0);
    int32_t last = GetGridIndexAt(FInnerRect.x1 - 1, FInnerRect.y1 - 1);
    if (first > last) std::swap(first, last);
    first = std::max(0, std::min(first, count - 1));
    last = std::max(0, std::min(last, count - 1));
    for (int32_t i = first; i <= last; ++i) DrawItemNormal(i, GetItemState(i));
    // The marker straddles cell edges, so it has to follow the cells or they would paint over
    // parts of it.
    if (FDragging && FLastAccept) DrawDragPos(FDropIndex);
    if (!isEnabled())
        FImage.FillRectangle({0, 0, FImage.Width(), FImage.Height()},
                             color32(clMenu32.B, clMenu32.G, clMenu32.R, 127), lerpChannel, blendKeep);
}

TListViewItemStatus TQsListView::GetItemState(int32_t Index) {
    const bool selected = Index == GetSelectIndex();
    // FLastIndex counts as a drag target only while a press or drag is under way; otherwise just
    // the selection shows.
    if (Index == FLastIndex && (FDown || FDragging))
        return selected ? TListViewItemStatus{lviSelect, lviDragTarget} : TListViewItemStatus{lviDragTarget};
    return selected ? TListViewItemStatus{lviSelect} : TListViewItemStatus{};
}

// The order of the tests is the priority. With preview off, a selected item falls through and
// looks like an unselected one, unless it is also a drag or drop target.
static TColor32 cellColor(TListViewItemStatus s, bool preview) {
    if (s.contains(lviSelect) && preview) return clHighlight32;
    if (s.contains(lviDragTarget)) return clWindow32;
    if (s.contains(lviDropTarget)) return color32(242, 228, 215, 255);
    return clBtnFace32;
}

static TColor32 frameColor(TListViewItemStatus s, bool preview) {
    if (s.contains(lviSelect) && preview) return clHighlightText32;
    if (s.contains(lviDragTarget)) return clWindowText32;
    return clGrayText32;
}

static TColor32 nameColor(TListViewItemStatus s, bool preview) {
    if (s.contains(lviSelect) && preview) return clHighlightText32;
    return clWindowText32;
}

// Composes one cell in FWork, the scratch image shared by all items, then copies it to the item's
// place in FImage. FWork must already have the item's size; at 33 by 33 the cell is 32 by 32 and
// the line takes column 32 and row 32.
void TQsListView::DrawItemNormal(int32_t Index, TListViewItemStatus State) {
    const int32_t w = FWork.Width(), h = FWork.Height();
    // The window-frame line on the right and bottom, the state colour inside.
    FWork.FillRectangle({w - 1, 0, w, h}, clWindowFrame32, blendReplace, blendReplace);
    FWork.FillRectangle({0, h - 1, w - 1, h}, clWindowFrame32, blendReplace, blendReplace);
    const TRect cell{0, 0, w - 1, h - 1};
    FWork.FillRectangle(cell, cellColor(State, FUseSelectPreview), blendReplace, blendReplace);
    if (FType <= lvIconL)
        DrawIconItem(cell, Index, State);
    else if (FType == lvText)
        DrawTextItem(cell, Index, State);
    else
        DrawListItem(cell, Index, State);
    // Drawn after the content so that an icon filling the cell cannot hide the outline.
    if (State.contains(lviDragTarget))
        FWork.DrawRectangle(cell, 1, clHighlight32, blendReplace, blendReplace);
    TRect r;
    GetGridItemRect(Index, r);
    // The board goes down first and the cell is blended over it, so it can show through where
    // FWork is not opaque. Without a board the cell simply replaces what was there.
    if (FUseCheckBoard) {
        FImage.FillCheckBoard({r.x0, r.y0, r.x0 + w, r.y0 + h}, FCheckSize, FCheckColor1, FCheckColor2,
                              blendReplace, blendReplace);
        FImage.BlendImage(r.x0, r.y0, w, h, FWork, 0, 0, lerpChannel, blendKeep);
    } else {
        FImage.BlendImage(r.x0, r.y0, w, h, FWork, 0, 0, blendReplace, blendReplace);
    }
}

// The icon square of an item centred in a rectangle; empty when the icon
// has no size.
static bool centredIcon(const TSize& s, const TRect& in, TRect& out) {
    // On false, out is left untouched, so callers must not use it.
    if (s.x <= 0 || s.y <= 0) return false;
    // A 32 pixel icon in a span from 0 to 47 starts at (47 - 32) / 2 = 7 and ends at 39.
    out.x0 = in.x0 + (in.x1 - in.x0 - s.x) / 2;
    out.y0 = in.y0 + (in.y1 - in.y0 - s.y) / 2;
    out.x1 = out.x0 + s.x;
    out.y1 = out.y0 + s.y;
    return true;
}

void TQsListView::DrawIconItem(const TRect& Rect, int32_t Index, TListViewItemStatus State) {
    TSize s;
    GetIconSize(Index, s);
    TRect icon;
    if (!centredIcon(s, Rect, icon)) return;
    // The frame lies one pixel outside the icon, so the icon size has to leave that margin within
    // the cell.
    if (FBorder)
        FWork.DrawRectangle({icon.x0 - 1, icon.y0 - 1, icon.x1 + 1, icon.y1 + 1}, 1,
                            frameColor(State, FUseSelectPreview), blendReplace, blendReplace);
    DrawPreviewIcon(FWork, icon, Index, State);
}

// Splits the row into a square as wide as the row is high and the name beside it. In a 120 by 24
// cell the icon is centred in 0 to 24 and the text gets 24 to 120. The split holds even for an
// item without an icon, so names stay aligned.
void TQsListView::DrawListItem(const TRect& Rect, int32_t Index, TListViewItemStatus State) {
    const int32_t h = Rect.y1 - Rect.y0;
    TSize s;
    GetIconSize(Index, s);
    TRect icon;
    if (centredIcon(s, {Rect.x0, Rect.y0, Rect.x0 + h, Rect.y0 + h}, icon)) {
        if (FBorder)
            FWork.DrawRectangle({icon.x0 - 1, icon.y0 - 1, icon.x1 + 1, icon.y1 + 1}, 1,
                                frameColor(State, FUseSelectPreview), blendReplace, blendReplace);
        DrawPreviewIcon(FWork, icon, Index, State);
    }
    DrawTextItem({Rect.x0 + h, Rect.y0, Rect.x1, Rect.y1}, Index, State);
}

void TQsListView::DrawTextItem(const TRect& Rect, int32_t Index, TListViewItemStatus State) {
    std::string name;
    GetItemName(Index, name);
    if (name.empty()) return;
    TRect r{Rect.x0 + 3, Rect.y0, Rect.x1 - 3, Rect.y1};
    // The padding uses up 6 pixels, so a cell no wider than that has no room for text.
    if (r.x1 <= r.x0) return;
    // DT_NOPREFIX shows an ampersand in a name as it is instead of underlining the next letter.
    FWork.DrawText(QString::fromStdString(name), r, FFont, nameColor(State, FUseSelectPreview),
                   DT_SINGLELINE | DT_VCENTER | DT_END_ELLIPSIS | DT_NOPREFIX);
}

// Draws nothing here; a subclass overrides it to paint its item into the given image, within the
// rectangle, in that image's own coordinates.
void TQsListView::DrawPreviewIcon(TMemoryGraphic&, const TRect&, int32_t, TListViewItemStatus) {}

void TQsListView::DrawItemDrop(int32_t Index, const TRect& Rect, TListViewItemStatus State) {
    // The cell is the item size, which the drop types derive from the
    // inner size; a larger rectangle is cut to it.
    const int32_t w = std::min(Rect.x1 - Rect.x0, FWork.Width()),
                  h = std::min(Rect.y1 - Rect.y0, FWork.Height());
    if (w <= 0 || h <= 0) return;
    const TRect cell{0, 0, w, h};
    FWork.FillRectangle(cell, clBtnFace32, blendReplace, blendReplace);
    TRect preview = cell;
    // The preview is inset only at the sides, so it may cover the frame's top and bottom lines but
    // leaves the vertical lines that separate the cells.
    if (FType == lvDropMulti) {
        FWork.DrawRectangle(cell, 1, clWindowFrame32, blendReplace, blendReplace);
        preview.x0 += 1;
        preview.x1 -= 1;
    }
    if (IsValidIndex(Index)) DrawPreviewIcon(FWork, preview, Index, State);
    if (FUseCheckBoard) {
        FImage.FillCheckBoard({Rect.x0, Rect.y0, Rect.x0 + w, Rect.y0 + h}, FCheckSize, FCheckColor1,
                              FCheckColor2, blendReplace, blendReplace);
        FImage.BlendImage(Rect.x0, Rect.y0, w, h, FWork, 0, 0, lerpChannel, blendKeep);
    } else {
        FImage.BlendImage(Rect.x0, Rect.y0, w, h, FWork, 0, 0, blendReplace, blendReplace);
    }
    // Items other than the selected one are dimmed by a grey of two thirds opacity. The outermost
    // columns are left out, which keeps the separating lines at full strength.
    if (!State.contains(lviSelect))
        FImage.FillRectangle({Rect.x0 + 1, Rect.y0, Rect.x0 + w - 1, Rect.y0 + h}, color32(85, 85, 85, 170),
                             lerpChannel, blendKeep);
}

void TQsListView::DrawItemsDrop() {
    const int32_t h = GetItemHeight(), W = GetInnerWidth(), H = FImage.Height();
    const int32_t first = FDisplayFirst, last = GetDisplayLast();
    if (last < first) return;
    // The current item may be scrolled out of the strip or be -1, so it is clamped to the
    // displayed range.
    const int32_t current = std::max(first, std::min(CurrentIndex(), last));
    const float scale = GetDropScale();
    auto cellAt = [&](int32_t idx) -> TRect {
        int32_t x;
        // Cells are h + 2 wide but step by h + 1, so neighbours share one frame column. With h =
        // 24 they start at -1, 24 and 49, and the first one's left line falls outside the image.
        if (scale == 0.0f)
            x = -1 + (idx - first) * (h + 1);
        else if (idx <= current)
            x = -1 + int32_t(std::ceil(float(idx - first) * scale));
        else
            x = W - h - 1 - int32_t(std::ceil(float(last - idx) * scale));
        return {x, 0, x + h + 2, H};
    };
    // Both sides are painted from the ends inwards and the current cell last, so each cell
    // overlaps the one farther out and the current one is fully visible.
    for (int32_t i = first; i < current; ++i) DrawItemDrop(i, cellAt(i), GetItemState(i));
    for (int32_t i = last; i > current; --i) DrawItemDrop(i, cellAt(i), GetItemState(i));
    DrawItemDrop(current, cellAt(current), GetItemState(current));
    if (appearanceManager()) {
        // An arrow appears only where items are hidden on that side. It is painted after the
        // cells, which would otherwise cover it.
        if (first > 0) {
            const TMemoryGraphic& a = appearanceManager()->GetArrowImage(2, FLeftArrowState);
            FImage.BlendImage(1, (H - a.Height()) / 2, a.Width(), a.Height(), a, 0, 0, lerpChannel,
                              blendKeep);
        }
        if (last < GetItemCount() - 1) {
            const TMemoryGraphic& a = appearanceManager()->GetArrowImage(3, FRightArrowState);
            FImage.BlendImage(FImage.Width() - a.Width() - 1, (H - a.Height()) / 2, a.Width(), a.Height(), a,
                              0, 0, lerpChannel, blendKeep);
        }
    }
}

void TQsListView::DrawDragPos(int32_t Index) {
    if (isDrop(FType)) return;
    // An index equal to the item count is allowed and marks the place after the last item.
    Index = std::max(0, std::min(Index, GetItemCount()));
    TRect r;
    GetGridItemRect(Index, r);
    const int32_t x = r.x0, w = r.x1 - r.x0;
    const TColor32 c = clWindowFrame32;
    auto fill = [&](int32_t x0, int32_t y0, int32_t x1, int32_t y1) {
        FImage.FillRectangle({x0, y0, x1, y1}, c, blendReplace, blendReplace);
    };
    if (FType >= lvListS) {
        // In a bottom-up list an item's leading edge is its lower one. With y = 40 the line covers
        // rows 38 to 40 and the outer caps rows 36 to 42.
        const int32_t y = FDirection == lvdBottomUp ? r.y1 : r.y0;
        fill(x + 2, y - 2, x + w - 2, y + 1);
        // End caps: 7 pixels at the outer columns, 5 next to them.
        fill(x, y - 4, x + 1, y + 3);
        fill(x + 1, y - 3, x + 2, y + 2);
        fill(x + w - 2, y - 3, x + w - 1, y + 2);
        fill(x + w - 1, y - 4, x + w, y + 3);
        return;
    }
    auto bar = [&](int32_t bx, const TRect& cell) {
        fill(bx, cell.y0 + 1, bx + 2, cell.y1 - 2);
        fill(bx - 1, cell.y0, bx + 3, cell.y0 + 1);
        fill(bx - 1, cell.y1 - 2, bx + 3, cell.y1 - 1);
    };
    bar(x, r);
    // The insertion point is also marked at the right edge of the previous cell. If that cell ends
    // at 64 and this one starts there, the bars cover 62 to 63 and 64 to 65 and read as one; where
    // the grid wraps to a new row, each row end gets its own bar.
    if (Index > 0) {
        TRect prev;
        GetGridItemRect(Index - 1, prev);
        bar(prev.x1 - 2, prev);
    }
}

void TQsListView::DrawDropButton() {
    const int32_t w = FButton.Width(), h = FButton.Height();
    if (!FButton.Prepared()) return;
    FButton.FillRectangle({1, 0, w, h}, clBtnFace32, blendReplace, blendReplace);
    FButton.FillRectangle({0, 0, 1, h}, clWindowFrame32, blendReplace, blendReplace);
    const int32_t cx = w / 2, cy = h / 2;
    // The rows narrow from 5 to 3 to 1 pixels, forming a downward arrow. For a 15 by 20 button the
    // centre is (7, 10), so row 9 spans columns 5 to 9 and the tip is at row 11.
    for (int32_t row = 0; row < 3; ++row) {
        const int32_t half = 2 - row;
        FButton.FillRectangle({cx - half, cy - 1 + row, cx + half + 1, cy + row}, clWindowFrame32,
                              blendReplace, blendReplace);
    }
    // Must match the place where PaintFace puts the button, or the new image would not reach the
    // screen.
    update(FInnerRect.x1, FInnerRect.y0, w, h);
}
