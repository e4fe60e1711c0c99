"""Window tests of the render: what the window drew with bucket fills, a
move, a free transform, strokes and a pasted vertical text is what the
batch render of its saved recording gives, pixel for pixel."""

import math
import os
import time

from window_test import (PAGE, Failure, Home, Desktop, choose_tool, open_page, page_box, park, press_until,
                         render_events, save_through_dialog, wait_until)

# Where the fill tool's "sample the shown picture" box lies in the tool
# option pane, from the pane's top left corner.
SAMPLE_PICTURE_BOX = (12, 73)
# The vertical button and OK of the text window, from its top left corner.
VERTICAL_BUTTON = (81, 100)
TEXT_OK = (156, 128)


def changed_at(desktop, before, x, y):
    return lambda: desktop.shot().pixel(x, y) != before.pixel(x, y)


def differing(a, b, region):
    return sum(1 for y in range(region[1], region[3], 2) for x in range(region[0], region[2], 2)
               if a.pixel(x, y) != b.pixel(x, y))


def fill_at(desktop, x, y):
    before = desktop.shot()
    desktop.click(x, y)
    park(desktop)
    wait_until("the fill at %d,%d" % (x, y), changed_at(desktop, before, x, y))
    time.sleep(0.5)


def test_fills_moves_transforms_and_pasted_text_render_as_the_window_drew(exe):
    """Bucket fills sampling the layer and the shown picture, before and
    after a move, a free transform and strokes, and a vertical text copied
    and pasted as a layer: the render of the recording saved from the window
    equals the canvas at 100 %, every pixel."""
    with Home() as home, Desktop() as desktop, open_page(desktop, exe, home) as program:
        box = page_box(desktop)
        x0, y0, x1, y1 = box
        tools = program.pane_named("ツール")
        options = program.pane_named("鉛筆")
        layers = program.pane_named("レイヤー")

        # A closed ring drawn with the pencil, and a line across the page.
        cx, cy = x0 + 150, y0 + 110
        ring = [(cx + int(70 * math.cos(math.pi * i / 16)), cy + int(50 * math.sin(math.pi * i / 16)))
                for i in range(44)]
        desktop.drag(ring)
        desktop.drag([(x0 + 20 + 16 * i, y0 + 200 - 5 * i) for i in range(18)])
        park(desktop)
        wait_until("the ring", lambda: desktop.shot().count_not(PAGE, (cx + 60, cy - 5, cx + 80, cy + 5)) > 0)

        # A fill inside the ring, sampling the layer.
        desktop.activate(program.main)
        choose_tool(desktop, tools, "k", "the fill tool")
        fill_at(desktop, cx, cy)

        # The fill samples the shown picture from now on.
        ox, oy, _, _ = desktop.geometry(options)
        bx, by = ox + SAMPLE_PICTURE_BOX[0], oy + SAMPLE_PICTURE_BOX[1]
        before = desktop.shot()
        desktop.click(bx, by)
        wait_until("the sample box checked", lambda: desktop.shot().count_not(
            before.pixel(bx, by), (bx - 5, by - 5, bx + 6, by + 6)) != before.count_not(
            before.pixel(bx, by), (bx - 5, by - 5, bx + 6, by + 6)))
        # In the other colour (the pen's two colours swapped).
        desktop.key("x")
        time.sleep(0.3)
        fill_at(desktop, x0 + 10, y0 + 10)

        # The layer moved with the move tool.
        desktop.activate(program.main)
        choose_tool(desktop, tools, "v", "the move tool")
        before = desktop.shot()
        desktop.drag([(cx, cy), (cx + 10, cy + 6), (cx + 20, cy + 12)])
        park(desktop)
        wait_until("the moved layer", lambda: differing(desktop.shot(), before, box) > 0)
        time.sleep(0.5)

        # A free transform dragged on the canvas and applied.
        desktop.activate(layers)
        before = desktop.shot()
        press_until(desktop, "ctrl+t", "the transform's frame", lambda: differing(desktop.shot(), before, box) > 0)
        sx, sy = x0 + 90, y0 + 60
        desktop.drag([(sx, sy), (sx + 8, sy + 5), (sx + 16, sy + 10)])
        park(desktop)
        time.sleep(1.0)
        framed = desktop.shot()
        press_until(desktop, "Return", "Enter to apply the transform",
                    lambda: differing(desktop.shot(), framed, box) > 0)
        time.sleep(1.0)

        # A fill after the transform (the ring's inside, in the second
        # colour), a stroke across the ring in the first, and a fill of the
        # part of the ring above the stroke.
        desktop.activate(program.main)
        choose_tool(desktop, tools, "k", "the fill tool")
        fill_at(desktop, cx + 30, cy + 20)
        desktop.key("x")
        time.sleep(0.3)
        choose_tool(desktop, tools, "a", "the pencil")
        desktop.drag([(cx - 100 + 12 * i, cy + 20 + (i % 3)) for i in range(21)])
        park(desktop)
        time.sleep(0.5)
        choose_tool(desktop, tools, "k", "the fill tool")
        fill_at(desktop, cx + 30, cy - 5)

        # A vertical text typed on a text layer, copied and pasted, in the
        # second colour.
        desktop.key("x")
        time.sleep(0.3)
        choose_tool(desktop, tools, "t", "the text tool")
        desktop.click(x0 + 260, y0 + 40)
        text_window = wait_until("the text window", lambda: next(
            (w for w in program.panes() if "文字入力" in desktop.name(w)), None))
        time.sleep(0.5)
        desktop.xdo("type", "--delay", 60, "AgB")
        time.sleep(0.5)
        tx, ty, _, _ = desktop.geometry(text_window)
        before = desktop.shot()
        desktop.click(tx + VERTICAL_BUTTON[0], ty + VERTICAL_BUTTON[1])
        wait_until("the text set vertical", lambda: differing(desktop.shot(), before, box) > 0)
        desktop.click(tx + TEXT_OK[0], ty + TEXT_OK[1])
        wait_until("the text window closed", lambda: all("文字入力" not in desktop.name(w)
                                                          for w in program.panes()))
        park(desktop)
        time.sleep(1.0)
        desktop.activate(program.main)
        desktop.key("ctrl+c")
        time.sleep(0.5)
        desktop.key("ctrl+v")
        time.sleep(1.5)

        shown = desktop.shot()
        events = os.path.join(home, "fills.fze")
        save_through_dialog(desktop, program, "ctrl+alt+s", events)
        width, height, rows = render_events(exe, home, events)
        if (width, height) != (x1 - x0, y1 - y0):
            raise Failure("the render is %dx%d, the canvas %dx%d" % (width, height, x1 - x0, y1 - y0))
        differ = sum(1 for y in range(height) for x in range(width) if rows[y][x] != shown.pixel(x0 + x, y0 + y))
        if differ:
            raise Failure("%d pixels of the render differ from the canvas" % differ)
        colours = set(p for row in rows for p in row)
        if len(colours) < 5:
            raise Failure("the render holds %d colours: the fills or the text are missing" % len(colours))
