"""Window tests of text: bold and italic chosen in the font window for a
Japanese face that has neither, typed on the canvas, saved and played back."""

import os
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from window_test import PAGE, open_page, page_box, park, render_events, save_through_dialog  # noqa: E402
from wm import Desktop, Failure, Home, Program, wait_until  # noqa: E402

SIZE = (460, 330)
# Three lines of text, plain, bold and italic, each a band of the page.
BANDS = ((0, 105), (110, 215), (220, 325))
TEXT = "漫画"
# Far more ink than the blinking caret has, far less than a glyph of 48
# points.
GLYPH_INK = 100000


def band_ink(shot, box, band):
    """The ink of a band of the page (how far each pixel is from the page's
    colour) and the lean of its ink: the mean column of its upper half less
    that of its lower half."""
    x0, y0 = box[0], box[1]
    rows = []
    for y in range(y0 + band[0], y0 + band[1]):
        row = []
        for x in range(x0, box[2]):
            p = shot.pixel(x, y)
            row.append(sum(abs(p[i] - PAGE[i]) for i in range(3)))
        rows.append(row)
    inked = [i for i, r in enumerate(rows) if any(r)]
    if not inked:
        return 0, 0.0
    mid = (inked[0] + inked[-1]) // 2
    total = sum(sum(r) for r in rows)

    def mean_x(rs):
        s = sum(sum(r) for r in rs)
        return sum(v * x for r in rs for x, v in enumerate(r)) / s if s else 0.0
    return total, mean_x(rows[inked[0]:mid]) - mean_x(rows[mid:inked[-1] + 1])


def type_line(desktop, program, box, band, bold, italic, first):
    """The text tool's click, the style set with the font window's buttons
    (the face and size too, the first time), the text typed on the canvas
    and confirmed with OK."""
    desktop.activate(program.main)
    if first:
        desktop.key("t")
        time.sleep(0.5)
    desktop.click(box[0] + 20, box[1] + band[0] + 75)
    park(desktop)

    def font_window():
        for w in program.windows():
            if desktop.name(w) == "文字入力":
                return w
        return None
    fw = wait_until("the font window", font_window)
    x, y, _, _ = desktop.geometry(fw)
    if first:
        # The face list, searched by typing; then the size.
        desktop.click(x + 182, y + 18)
        time.sleep(0.5)
        desktop.xdo("type", "--delay", 50, "IPAGothic")
        desktop.key("Return")
        time.sleep(0.3)
        desktop.click(x + 101, y + 47, repeat=2)
        desktop.key("ctrl+a")
        desktop.xdo("type", "--delay", 50, "48")
        desktop.key("Tab")
        time.sleep(0.3)
    # The window keeps the style of the last text: each button is clicked
    # when it must change.
    for want, was, at in ((bold, type_line.bold, (x + 28, y + 100)), (italic, type_line.italic, (x + 54, y + 100))):
        if want != was:
            desktop.click(*at)
            time.sleep(0.3)
    type_line.bold, type_line.italic = bold, italic
    # The document window's title bar gives the canvas the keys again.
    desktop.activate(program.main)
    desktop.click(box[0] + 100, box[1] - 20)
    time.sleep(0.3)
    for ch in TEXT:
        # A character typed through a borrowed key code is now and then
        # lost on a busy display: typed again until it shows.
        before = band_ink(desktop.shot(), box, band)[0]
        for attempt in range(4):
            desktop.xdo("type", "--delay", 150, ch)
            try:
                wait_until("the typed " + ch, lambda: band_ink(desktop.shot(), box, band)[0] > before + GLYPH_INK,
                           timeout=4.0)
                break
            except Failure:
                if attempt == 3:
                    raise
    time.sleep(0.5)
    desktop.click(x + 155, y + 129)
    wait_until("the font window closed", lambda: font_window() is None)
    park(desktop)
    time.sleep(0.8)


type_line.bold = type_line.italic = False


def test_synthetic_bold_and_italic_in_the_window(exe):
    """Bold and italic Japanese text chosen with the font window's buttons:
    the bold line has visibly more ink than the plain one, the italic line
    leans to the right; the saved document opened again and the render of
    the session's recording show the same pixels."""
    type_line.bold = type_line.italic = False
    with Home() as home, Desktop() as desktop:
        with open_page(desktop, exe, home, *SIZE) as program:
            box = page_box(desktop, SIZE)
            for i, (bold, italic) in enumerate(((False, False), (True, False), (False, True))):
                type_line(desktop, program, box, BANDS[i], bold, italic, i == 0)
            shown = desktop.shot()
            (plain, plain_lean), (heavy, _), (slanted, lean) = (band_ink(shown, box, b) for b in BANDS)
            if plain == 0 or heavy < plain * 1.2:
                raise Failure("the bold line has %d ink against %d plain" % (heavy, plain))
            if abs(slanted - plain) > plain * 0.05:
                raise Failure("the italic line has %d ink against %d plain" % (slanted, plain))
            if lean - plain_lean < 3.0:
                raise Failure("the italic line leans %.1f pixels, the plain one %.1f" % (lean, plain_lean))
            saved = os.path.join(home, "text.qsi")
            save_through_dialog(desktop, program, "shift+ctrl+s", saved)
            events = os.path.join(home, "text.fze")
            save_through_dialog(desktop, program, "ctrl+alt+s", events)
            program.close()

        x0, y0, x1, y1 = box
        width, height, rows = render_events(exe, home, events)
        if (width, height) != SIZE:
            raise Failure("the render is %dx%d" % (width, height))
        n = sum(1 for y in range(height) for x in range(width) if rows[y][x] != shown.pixel(x0 + x, y0 + y))
        if n:
            raise Failure("%d pixels of the render differ from the canvas" % n)

        with Program(desktop, exe, home, [saved]):
            again = page_box(desktop, SIZE)
            if again != box:
                raise Failure("the saved document shows at %r, the window showed it at %r" % (again, box))
            time.sleep(1.0)
            now = desktop.shot()
            n = sum(1 for y in range(y0, y1) for x in range(x0, x1) if now.pixel(x, y) != shown.pixel(x, y))
            if n:
                raise Failure("%d pixels of the saved document differ from what the window showed" % n)

