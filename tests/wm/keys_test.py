"""Window tests: the keys that end a free transform or a pending move typed
in a pane window, what a resting free transform shows against what Enter
applies, and the first start's document area beside the pane windows.

Run through window_test.py by name, like every other window test."""

import math
import time

from window_test import PAGE, choose_tool, open_page, page_box, park, settled
from wm import Desktop, Failure, Home, Program, press_until, wait_until

# What the transform's frame, handles and centre mark are drawn in.
FRAME = (170, 170, 170)


def strokes(desktop, box, count=3):
    """Pencil strokes across the upper half of the page, away from its
    centre, where a transform's centre mark sits."""
    x0, y0, x1, y1 = box
    h = y1 - y0
    for k in range(count):
        y = y0 + 20 + k * (h // 2 - 40) // max(1, count - 1)
        desktop.drag([(x0 + 30 + (x1 - x0 - 60) * i // 8, y + (i % 2) * 5 + k * 3) for i in range(9)])
    park(desktop)


def stroke_pixels(shot, region):
    """The positions in the region that are not the page's colour."""
    x0, y0, x1, y1 = region
    return {(x, y) for y in range(y0, y1) for x in range(x0, x1) if shot.pixel(x, y) != PAGE}


def upper(box):
    return (box[0] + 8, box[1] + 8, box[2] - 8, (box[1] + box[3]) // 2 - 12)


def centre_marked(desktop, box):
    cx, cy = (box[0] + box[2]) // 2, (box[1] + box[3]) // 2
    return desktop.shot().count_not(PAGE, (cx - 8, cy - 7, cx + 9, cy + 8)) > 0


def option_pane(program, desktop):
    """The option pane's window: it carries the current tool's name (the
    pencil at the first start) and keeps its window when the tool changes."""
    return program.pane_named("鉛筆")


def test_enter_and_escape_end_a_transform_typed_in_each_pane(exe):
    """With the layer, colour or option pane the active window, Enter applies
    an open free transform and Escape throws one away, as they do typed over
    the canvas."""
    with Home() as home, Desktop() as desktop, open_page(desktop, exe, home) as program:
        box = page_box(desktop)
        strokes(desktop, box)
        region = upper(box)
        wait_until("the strokes", lambda: len(stroke_pixels(desktop.shot(), region)) > 100)
        panes = [("レイヤー", program.pane_named("レイヤー")), ("カラー", program.pane_named("カラー")),
                 ("option", option_pane(program, desktop))]
        for name, pane in panes:
            for key in ("Return", "Escape"):
                before = stroke_pixels(desktop.shot(), region)
                desktop.activate(pane)
                press_until(desktop, "ctrl+t", "the transform's frame", lambda: centre_marked(desktop, box))
                desktop.key("Right", "Right", "Right", "Right")
                moved = {(x + 4, y) for x, y in before}
                wait_until("the frame nudged from the %s pane" % name,
                           lambda: stroke_pixels(desktop.shot(), region) != before)
                desktop.key(key)
                try:
                    wait_until("%s typed in the %s pane to end the transform" % (key, name),
                               lambda: not centre_marked(desktop, box), timeout=8.0)
                except Failure:
                    raise Failure("%s typed in the %s pane left the transform open" % (key, name))
                want = moved if key == "Return" else before
                inner = (region[0] + 6, region[1], region[2] - 6, region[3])
                clip = {(x, y) for x, y in want if inner[0] <= x < inner[2]}
                wait_until("the strokes %s after %s" % ("moved" if key == "Return" else "in place", key),
                           lambda: stroke_pixels(desktop.shot(), inner) == clip, timeout=10.0)


def test_enter_typed_in_each_pane_commits_a_pending_move(exe):
    """Selected pixels dragged with the move tool wait for Enter; Enter typed
    with the layer, colour or option pane active commits the move, and the
    option pane's button that commits it goes grey."""
    with Home() as home, Desktop() as desktop, open_page(desktop, exe, home, 320, 400) as program:
        box = page_box(desktop, (320, 400))
        strokes(desktop, box)
        option = option_pane(program, desktop)
        panes = [("レイヤー", program.pane_named("レイヤー")), ("カラー", program.pane_named("カラー")),
                 ("option", option)]
        tools = program.pane_named("ツール")
        x0, y0 = box[0], box[1]
        for n, (name, pane) in enumerate(panes):
            choose_tool(desktop, tools, "m", "the selection tool")
            # A band of its own for each round: the last round's pixels
            # left a hole in theirs. The drags stay clear of the window's
            # edges, where the view would scroll.
            sel = (x0 + 40, y0 + 10 + 100 * n, x0 + 200, y0 + 80 + 100 * n)
            desktop.drag([(sel[0], sel[1]), ((sel[0] + sel[2]) // 2, (sel[1] + sel[3]) // 2), (sel[2], sel[3])])
            park(desktop)
            time.sleep(0.5)
            choose_tool(desktop, tools, "v", "the move tool")
            cx, cy = (sel[0] + sel[2]) // 2, (sel[1] + sel[3]) // 2
            strip = (sel[0] + 2, sel[1] + 2, sel[2] - 2, sel[1] + 20)
            ready = desktop.shot().count_not(PAGE, strip)
            d = 20 + 5 * n
            desktop.drag([(cx, cy), (cx + d // 2, cy + d // 2), (cx + d, cy + d)])
            park(desktop)
            wait_until("the moved pixels", lambda: desktop.shot().count_not(PAGE, strip) != ready)
            desktop.activate(pane)
            ox, oy, ow, oh = desktop.geometry(option)
            area = (ox + 2, oy + 2, ox + ow - 2, oy + min(oh, 120))
            time.sleep(1.0)
            pending = desktop.shot()

            def button_changed():
                now = desktop.shot()
                return any(now.pixel(x, y) != pending.pixel(x, y)
                           for y in range(area[1], area[3]) for x in range(area[0], area[2]))
            desktop.key("Return")
            try:
                wait_until("Enter typed in the %s pane to commit the move" % name, button_changed, timeout=8.0)
            except Failure:
                raise Failure("Enter typed in the %s pane left the move pending" % name)
            # Nothing is selected any more for the next round's rectangle.
            desktop.activate(program.main)
            desktop.key("ctrl+d")
            time.sleep(0.5)


def frame_colour(shot, region):
    x0, y0, x1, y1 = region
    return {(x, y) for y in range(y0, y1) for x in range(x0, x1) if shot.pixel(x, y) == FRAME}


def frame_mask(shot, region, base):
    """The frame's lines, handles and centre mark in the region (what shows
    in their colour but did not before, base), grown by a pixel: left out
    when a resting transform is compared with its result."""
    out = set()
    for x, y in frame_colour(shot, region) - base:
        for j in (-1, 0, 1):
            for i in (-1, 0, 1):
                out.add((x + i, y + j))
    return out


def differing(a, b, region, skip):
    x0, y0, x1, y1 = region
    return [(x, y) for y in range(y0, y1) for x in range(x0, x1)
            if (x, y) not in skip and a.pixel(x, y) != b.pixel(x, y)]


def resting_equals_applied(desktop, region, base, what):
    """The screen at rest with the transform open, then after Enter: the
    same pixels but for the frame."""
    frame_up = lambda a, b: len(differing(a, b, region, set()))  # noqa: E731
    rest = settled(desktop, frame_up)
    skip = frame_mask(rest, region, base)
    if not skip:
        raise Failure("%s: no frame on the screen" % what)
    desktop.key("Return")
    wait_until("Enter to apply the %s" % what, lambda: not frame_mask(desktop.shot(), region, base))
    applied = settled(desktop, frame_up)
    diff = differing(rest, applied, region, skip)
    if diff:
        worst = max(max(abs(p - q) for p, q in zip(rest.pixel(x, y), applied.pixel(x, y))) for x, y in diff)
        raise Failure("%s: %d pixels at rest differ from the applied transform (by up to %d)"
                      % (what, len(diff), worst))


def rest_and_apply(exe, zoom_out_steps, s):
    """zoom_out_steps wheel steps from 100 % show the page at 1/s."""
    size = (360, 440)
    with Home() as home, Desktop() as desktop, open_page(desktop, exe, home, *size) as program:
        box = page_box(desktop, size)
        strokes(desktop, box)
        x0, y0, x1, y1 = box
        desktop.drag([(x0 + 60 + 12 * i, y0 + 240 + 14 * i) for i in range(12)])
        park(desktop)
        cx, cy = (x0 + x1) // 2, (y0 + y1) // 2
        for _ in range(zoom_out_steps):
            desktop.click(cx, cy, button=5)
            time.sleep(0.3)
        park(desktop)
        shown = (size[0] // s, size[1] // s)
        box = page_box(desktop, shown)
        x0, y0, x1, y1 = box
        region = (max(0, x0 - 8), max(0, y0 - 8), x1 + 8, y1 + 8)
        pane = program.pane_named("レイヤー")
        # What shows in the frame's colour without one.
        base = frame_colour(desktop.shot(), region)
        # Scaled: the lower-right handle dragged in, then nudged.
        desktop.activate(pane)
        press_until(desktop, "ctrl+t", "the transform's frame",
                    lambda: frame_mask(desktop.shot(), region, base))
        hx, hy = x1 - 1, y1 - 1
        desktop.drag([(hx, hy), (hx - 30 // s, hy - 40 // s), (hx - 60 // s, hy - 80 // s)])
        park(desktop)
        desktop.key("Right", "Right", "Right", "Right", "Down", "Down")
        resting_equals_applied(desktop, region, base, "scaled transform")
        # Turned: a drag outside the smaller frame, about its centre.
        desktop.activate(pane)
        press_until(desktop, "ctrl+t", "the transform's frame",
                    lambda: frame_mask(desktop.shot(), region, base))
        fx, fy = x1 - 30 // s, y1 - 20 // s
        mx, my = (x0 + x1 - 60 // s) // 2, (y0 + y1 - 80 // s) // 2
        r = math.hypot(fx - mx, fy - my)
        a0 = math.atan2(fy - my, fx - mx)
        desktop.drag([(int(mx + r * math.cos(a0 - 0.04 * i)), int(my + r * math.sin(a0 - 0.04 * i)))
                      for i in range(8)])
        park(desktop)
        resting_equals_applied(desktop, region, base, "turned transform")


def test_a_resting_transform_shows_what_enter_applies(exe):
    """A scaled and then a turned free transform at 100 %: at rest the canvas
    shows, but for the frame, exactly what Enter applies."""
    rest_and_apply(exe, 0, 1)


def test_a_resting_transform_shows_what_enter_applies_at_half_size(exe):
    """The same at 50 %, where the view shows the document's halved level."""
    # 75 %, 66.7 %, 50 %.
    rest_and_apply(exe, 3, 2)


WHITE = (255, 255, 255)


def new_page(desktop, program, width, height):
    """File > New with a white background of the given size."""
    desktop.activate(program.main)
    press_until(desktop, "ctrl+n", "the new-document dialog",
                lambda: any("新規作成" in desktop.name(w) for w in program.windows()))
    time.sleep(0.5)
    desktop.key("alt+w")
    desktop.xdo("type", "--delay", 40, str(width))
    desktop.key("alt+h")
    desktop.xdo("type", "--delay", 40, str(height))
    desktop.key("alt+i")
    time.sleep(0.3)
    press_until(desktop, "Return", "the dialog's OK",
                lambda: not any("新規作成" in desktop.name(w) for w in program.windows()))


def overlaps(a, b):
    return a[0] < b[2] and b[0] < a[2] and a[1] < b[3] and b[1] < a[3]


def check_fits(desktop, program, screen, size, panes):
    new_page(desktop, program, *size)
    park(desktop)
    seen = [None]

    def resting():
        time.sleep(0.3)
        now = desktop.shot().find_box(WHITE, 300)
        if now and now[3] - now[1] < 60:
            now = None
        rest, seen[0] = now is not None and now == seen[0], now
        return now if rest else None
    box = wait_until("the new page", resting, timeout=30.0)
    w, h = box[2] - box[0], box[3] - box[1]
    # Fitted whole: the page's own proportions, to a pixel or two.
    if abs(w * size[1] - h * size[0]) > 2 * max(size):
        raise Failure("a new %dx%d page at %dx%d shows as %r, not whole" % (size + screen + (box,)))
    for x, y, pw, ph in panes:
        if overlaps(box, (x, y, x + pw, y + ph)):
            raise Failure("a new %dx%d page at %dx%d lies at %r, partly under a pane at %r"
                          % (size + screen + (box, (x, y, pw, ph))))
    desktop.activate(program.main)
    desktop.key("ctrl+w")
    wait_until("the page closed", lambda: desktop.shot().find_box(WHITE, 300) is None, timeout=20.0)


def pages_fit(exe, screen):
    with Home() as home, Desktop(screen) as desktop, Program(desktop, exe, home) as program:
        panes = [desktop.geometry(w) for w in program.panes() if desktop.name(w) != "新規作成"]
        for size in ((3000, 2000), (4000, 1000)):
            check_fits(desktop, program, screen, size, panes)


def test_new_wide_pages_show_whole_beside_the_panes(exe):
    """On the first start, with the panes where they come up, a new large
    page of either shape is fitted into the part of the document area that
    no pane covers."""
    pages_fit(exe, (1920, 1080))


def test_new_wide_pages_show_whole_beside_the_panes_on_a_small_screen(exe):
    """The same on a 1280x800 screen."""
    pages_fit(exe, (1280, 800))
