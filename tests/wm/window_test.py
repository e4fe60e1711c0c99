#!/usr/bin/env python3
"""Window tests: an artist's short sequences on a real desktop (Xvfb with
openbox), each checked through what the screen shows afterwards or what the
program saved.

    window_test.py ZUL_EXECUTABLE TEST_NAME
    window_test.py ZUL_EXECUTABLE screenshot      (a picture of the screen)

Tests of further topics live in their own *_test.py files beside this one,
which import the shared steps from here; this file runs them all by name.

Every test starts its own display, window manager and program with an empty
home folder, so the tests run side by side and in any order."""

import os
import subprocess
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from wm import Desktop, Failure, Home, Program, press_until, read_png, wait_until, write_png  # noqa: E402

# A page colour no part of the program's own frame uses, so that the canvas
# is found on the screen by its colour alone.
PAGE = (213, 232, 64)


def write_page(home, width=360, height=240):
    path = os.path.join(home, "page.png")
    write_png(path, width, height, PAGE)
    return path


def open_page(desktop, exe, home, width=360, height=240):
    return Program(desktop, exe, home, [write_page(home, width, height)])


def page_box(desktop, size=(360, 240)):
    """The canvas of the opened page on the screen, found by its colour once
    it shows at its full size and has come to rest (an opened picture shows
    at 100 % before the window fits it to its view)."""
    seen = [None]

    def shown():
        box = desktop.shot().find_box(PAGE, size[0] // 2)
        if not (box and box[2] - box[0] >= size[0] // 2 and box[3] - box[1] >= size[1] // 2):
            box = None
        rest, seen[0] = box is not None and box == seen[0], box
        return box if rest else None

    def settled():
        time.sleep(0.3)
        return shown()
    return wait_until("the page on the screen", settled)


def inner(box, margin=12):
    return (box[0] + margin, box[1] + margin, box[2] - margin, box[3] - margin)


def stroke_across(desktop, box):
    y = (box[1] + box[3]) // 2
    x0, x1 = box[0] + 30, box[2] - 30
    desktop.drag([(x0 + (x1 - x0) * i // 8, y + (i % 2) * 6) for i in range(9)])
    park(desktop)


def park(desktop):
    # The pointer away from the canvas, so that no cursor or brush outline is
    # counted as paint.
    desktop.move(5, 995)


def choose_tool(desktop, tools, key, what):
    """Types a tool's key until the tool strip shows the change (a key typed
    while a loaded machine's window is still busy can be lost)."""
    x, y, w, h = desktop.geometry(tools)
    before = desktop.shot()

    def changed():
        now = desktop.shot()
        return any(now.pixel(i, j) != before.pixel(i, j) for j in range(y, y + h, 2) for i in range(x, x + w, 2))

    press_until(desktop, key, what, changed, timeout=20.0)


def settled(desktop, count_changes, timeout=40.0):
    """The screen once two shots half a second apart agree (count_changes
    gives the differences that matter between two shots)."""
    last = desktop.shot()
    end = time.monotonic() + timeout
    while time.monotonic() < end:
        time.sleep(0.5)
        now = desktop.shot()
        if count_changes(now, last) == 0:
            return now
        last = now
    raise Failure("the screen did not settle")


def inked(desktop, box):
    return desktop.shot().count_not(PAGE, inner(box))


def screenshot(exe):
    """Not a test: opens a page and leaves a picture of the whole screen in
    $ZUL_WM_SHOT (or screen.png here), to look at the program as a user."""
    with Home() as home, Desktop() as desktop, open_page(desktop, exe, home) as program:
        page_box(desktop)
        time.sleep(1.0)
        desktop.shot().save_png(os.environ.get("ZUL_WM_SHOT", "screen.png"))
        print("windows:", [(desktop.name(w), desktop.geometry(w)) for w in program.windows()])


def test_keys_reach_the_document_from_a_pane(exe):
    """A click in a pane window makes it the active window; the artist's keys
    still reach the document: undo and redo from two different panes, and a
    tool key typed there picks the tool instead of being lost."""
    with Home() as home, Desktop() as desktop, open_page(desktop, exe, home) as program:
        box = page_box(desktop)
        stroke_across(desktop, box)
        wait_until("the stroke", lambda: inked(desktop, box) > 50)
        panes = program.panes()
        if len(panes) < 2:
            raise Failure("expected the palette and its pane windows, found %d windows" % len(panes))
        # The stroke shows before the window has finished with it, and a busy
        # window's undo is not yet available: the key is pressed again as a
        # user would (a lost first press was seen on a loaded machine).
        desktop.activate(panes[0])
        press_until(desktop, "ctrl+z", "the undo typed in a pane window", lambda: inked(desktop, box) == 0)
        desktop.activate(panes[-1])
        press_until(desktop, "ctrl+y", "the redo typed in another pane window", lambda: inked(desktop, box) > 50)


def test_space_follows_its_own_press_and_release(exe):
    """Space held for the hand tool, another key tapped meanwhile, Space
    released: the pencil paints again, and the view did not move."""
    with Home() as home, Desktop() as desktop, open_page(desktop, exe, home) as program:
        box = page_box(desktop)
        desktop.activate(program.main)
        desktop.keydown("space")
        time.sleep(0.2)
        desktop.key("q")
        time.sleep(0.2)
        desktop.keyup("space")
        time.sleep(0.3)
        stroke_across(desktop, box)
        wait_until("the pencil's stroke after the hand tool", lambda: inked(desktop, box) > 50)
        now = desktop.shot().find_box(PAGE, 180)
        if not now or now[:2] != box[:2]:
            raise Failure("the drag moved the view (page at %s, was %s)" % (now, box))
        # Control pressed before Space, then a click: the zoom-in tool.
        desktop.keydown("ctrl")
        time.sleep(0.2)
        desktop.keydown("space")
        time.sleep(0.3)
        desktop.click((box[0] + box[2]) // 2, (box[1] + box[3]) // 2)
        desktop.keyup("space")
        desktop.keyup("ctrl")
        park(desktop)

        def grown():
            # Larger than the window, the zoomed page fills its view.
            b = desktop.shot().find_box(PAGE, 180)
            return b and b[2] - b[0] >= box[2] - box[0] and b[3] - b[1] > box[3] - box[1]
        wait_until("Ctrl+Space and a click to zoom in", grown)


def test_enter_and_escape_end_a_transform_the_pointer_moved(exe):
    """A free transform opened with a key typed in a pane window and dragged
    on the canvas: the press gives the canvas the keys, so Enter applies it
    and Escape throws the next one away."""
    with Home() as home, Desktop() as desktop, open_page(desktop, exe, home) as program:
        box = page_box(desktop)
        w, h = box[2] - box[0], box[3] - box[1]
        dx, dy = 40, 30

        def centre_marked(b):
            cx, cy = (b[0] + b[2]) // 2, (b[1] + b[3]) // 2
            return desktop.shot().count_not(PAGE, (cx - 7, cy - 7, cx + 8, cy + 8)) > 0

        def transform_and_drag(b):
            desktop.activate(program.panes()[0])
            press_until(desktop, "ctrl+t", "the transform's frame", lambda: centre_marked(b))
            x, y = b[0] + w // 4, b[1] + h // 4
            desktop.drag([(x, y), (x + dx // 2, y + dy // 2), (x + dx, y + dy)])
            park(desktop)

        moved = (box[0] + dx, box[1] + dy, box[2] + dx, box[3] + dy)
        transform_and_drag(box)
        press_until(desktop, "Return", "Enter to apply the transform",
                    lambda: not centre_marked(moved) and desktop.shot().pixel(box[0] + 4, box[1] + 4) != PAGE)
        transform_and_drag(moved)
        desktop.key("Escape")
        shown = (moved[0], moved[1], box[2], box[3])
        wait_until("Escape to throw the transform away",
                   lambda: not centre_marked(moved) and inked(desktop, shown) == 0)


def test_the_layer_pane_works_on_an_opened_document(exe):
    """Right after a picture opens, a click on its layer's eye in the layer
    pane hides the layer, and a second shows it again."""
    with Home() as home, Desktop() as desktop, open_page(desktop, exe, home) as program:
        box = page_box(desktop)
        x, y, _, _ = desktop.geometry(program.pane_named("レイヤー"))
        # The eye of the first row, below the pane's tabs and its blend row.
        eye = (x + 9, y + 51)
        desktop.click(*eye)
        park(desktop)
        wait_until("the layer hidden by its eye", lambda: desktop.shot().find_box(PAGE, 180) is None)
        desktop.click(*eye)
        park(desktop)
        wait_until("the layer shown again", lambda: desktop.shot().find_box(PAGE, 180) == box)


def test_double_clicks_on_the_zoom_and_hand_buttons(exe):
    """A picture larger than its window opens fitted; a double click on the
    zoom button shows it at 100 % (it then fills the window), one on the hand
    button fits the whole of it again."""
    with Home() as home, Desktop() as desktop:
        with Program(desktop, exe, home, [write_page(home, 1400, 1000)]) as program:
            fitted = page_box(desktop, (200, 150))
            x, y, _, _ = desktop.geometry(program.pane_named("ツール"))
            # The hand and zoom buttons: the tool strip's last row.
            hand, zoom = (x + 14, y + 159), (x + 41, y + 159)

            def page_now():
                return desktop.shot().find_box(PAGE, 100)

            def area(b):
                return (b[2] - b[0]) * (b[3] - b[1]) if b else 0

            desktop.click(*zoom, repeat=2)
            park(desktop)
            wait_until("100 % after a double click on the zoom button", lambda: area(page_now()) > area(fitted) * 1.2,
                       )
            desktop.click(*hand, repeat=2)
            park(desktop)
            wait_until("the whole picture after a double click on the hand button",
                       lambda: page_now() == fitted)


def test_the_brush_outline_follows_the_pointer(exe):
    """A pencil made wide with its size key shows its outline around the
    pointer over the canvas, and the outline leaves with the pointer."""
    with Home() as home, Desktop() as desktop, open_page(desktop, exe, home, 600, 400) as program:
        box = page_box(desktop, (600, 400))
        desktop.activate(program.main)
        desktop.key(*["bracketright"] * 14)
        cx, cy = (box[0] + box[2]) // 2, (box[1] + box[3]) // 2

        def outline_pixels():
            return desktop.shot().count_not(PAGE, (cx - 60, cy - 60, cx + 60, cy + 60))

        desktop.move(cx - 5, cy - 5)
        desktop.move(cx, cy)
        wait_until("the brush outline around the pointer", lambda: outline_pixels() > 20)
        park(desktop)
        wait_until("the outline gone with the pointer", lambda: outline_pixels() == 0)


def render_events(exe, home, events):
    """The batch render of an event file: its picture's rows (RGB)."""
    out = os.path.join(home, "render")
    env = dict(os.environ, QT_QPA_PLATFORM="offscreen", HOME=home, ASAN_OPTIONS="detect_leaks=0",
               XDG_CONFIG_HOME=os.path.join(home, ".config"), XDG_DATA_HOME=os.path.join(home, ".local", "share"))
    env.pop("DISPLAY", None)
    r = subprocess.run([exe, "-render", "-png", "-o:" + out, events], env=env, capture_output=True, timeout=300)
    if r.returncode != 8:
        raise Failure("the render of the saved recording exited %d: %s" % (r.returncode, r.stdout[-400:]))
    name = os.path.splitext(os.path.basename(events))[0] + ".png"
    return read_png(os.path.join(out, name))


def save_through_dialog(desktop, program, key, path):
    """Types a save shortcut in the main window, the path into its dialog,
    and waits for the file."""
    desktop.activate(program.main)

    def dialog_open():
        return desktop.name(desktop.active_window()) != desktop.name(program.main)

    press_until(desktop, key, "the save dialog of " + key, dialog_open, timeout=30)
    time.sleep(0.5)
    desktop.key("ctrl+a")
    desktop.xdo("type", "--delay", 20, path)
    desktop.key("Return")
    wait_until("the saved " + os.path.basename(path), lambda: os.path.exists(path) and os.path.getsize(path) > 0)
    time.sleep(1.0)


def test_what_the_window_drew_replays_to_the_same_pixels(exe):
    """Strokes, undo and redo typed in pane windows, the recording saved from
    the window: the batch render of that recording gives the very pixels the
    canvas shows at 100 %."""
    with Home() as home, Desktop() as desktop, open_page(desktop, exe, home) as program:
        box = page_box(desktop)
        x0, y0, x1, y1 = box
        desktop.drag([(x0 + 30 + 20 * i, y0 + 40 + (i * i) % 37) for i in range(12)])
        desktop.drag([(x0 + 60 + 9 * i, y0 + 200 - 13 * i) for i in range(14)])
        park(desktop)
        wait_until("two strokes", lambda: inked(desktop, box) > 100)
        desktop.activate(program.pane_named("レイヤー"))
        desktop.key("ctrl+z")
        desktop.drag([(x1 - 40 - 15 * i, y0 + 30 + 12 * i) for i in range(15)])
        park(desktop)
        desktop.activate(program.pane_named("カラー"))
        desktop.key("ctrl+z")
        time.sleep(0.5)
        desktop.key("ctrl+y")
        time.sleep(1.0)
        shown = desktop.shot()
        events = os.path.join(home, "session.fze")
        save_through_dialog(desktop, program, "ctrl+alt+s", events)
        width, height, rows = render_events(exe, home, events)
        if (width, height) != (x1 - x0, y1 - y0):
            raise Failure("the render is %dx%d, the canvas %dx%d" % (width, height, x1 - x0, y1 - y0))
        differ = sum(1 for y in range(height) for x in range(width) if rows[y][x] != shown.pixel(x0 + x, y0 + y))
        if differ:
            raise Failure("%d pixels of the render differ from the canvas" % differ)
        if sum(1 for row in rows for p in row if p != PAGE) < 100:
            raise Failure("the render holds no strokes")


def test_what_an_open_transform_or_move_shows_is_what_is_saved(exe):
    """A free transform and a move of selected pixels show, while they are
    open, what applying them gives, also below the merge's first band of
    rows; Save As commits a move still pending, so the saved document opened
    again and the render of the session's recording give the canvas."""
    size = (320, 400)
    with Home() as home, Desktop() as desktop:
        with open_page(desktop, exe, home, *size) as program:
            box = page_box(desktop, size)
            x0, y0, x1, y1 = box
            desktop.drag([(x0 + 40 + 17 * i, y0 + 20 + 27 * i) for i in range(14)])
            desktop.drag([(x1 - 30 - 15 * i, y0 + 30 + 26 * i) for i in range(14)])
            park(desktop)
            wait_until("two strokes", lambda: inked(desktop, box) > 200)

            # The transform nudged by whole pixels: what it shows while open
            # is what it gives applied, but for its frame and handles.
            pane = program.pane_named("レイヤー")
            desktop.activate(pane)
            before = desktop.shot()
            press_until(desktop, "ctrl+t", "the transform's frame",
                        lambda: desktop.shot().pixel(x0, y0) != before.pixel(x0, y0)
                        or desktop.shot().pixel(x0 + 1, y0 + 1) != before.pixel(x0 + 1, y0 + 1))
            desktop.key("Right", "Right", "Right", "Right")
            time.sleep(1.5)
            inside = (x0 + 4 + 12, y0 + 12, x1 + 4 - 12, y1 - 12)

            def differing(a, b, region, skip=()):
                n = 0
                for y in range(region[1], region[3]):
                    for x in range(region[0], region[2]):
                        if any(k[0] <= x < k[2] and k[1] <= y < k[3] for k in skip):
                            continue
                        if a.pixel(x, y) != b.pixel(x, y):
                            n += 1
                return n

            opened = desktop.shot()
            if differing(opened, before, inside) == 0:
                raise Failure("the nudged transform shows nothing moved")
            # A click inside the frame, away from its handles, gives the
            # canvas the keys and changes nothing.
            desktop.click(x0 + 70, y0 + 110)
            park(desktop)
            time.sleep(0.5)
            if differing(desktop.shot(), opened, inside):
                raise Failure("a click inside the frame changed it")
            press_until(desktop, "Return", "Enter to apply the transform",
                        lambda: desktop.shot().pixel(x0 + 4, y0) != opened.pixel(x0 + 4, y0))
            time.sleep(1.0)
            # The frame's centre mark lies inside it.
            mx, my = (x0 + x1) // 2 + 4, (y0 + y1) // 2
            n = differing(desktop.shot(), opened, inside, [(mx - 10, my - 10, mx + 11, my + 11)])
            if n:
                raise Failure("%d pixels of the open transform differ from it applied" % n)

            # A selection across the band edge, its pixels moved: shown, then
            # saved with the move still pending.
            tools = program.pane_named("ツール")
            choose_tool(desktop, tools, "m", "the selection tool")
            sel = (x0 + 60, y0 + 200, x0 + 220, y0 + 330)
            desktop.drag([(sel[0], sel[1]), ((sel[0] + sel[2]) // 2, (sel[1] + sel[3]) // 2), (sel[2], sel[3])])
            park(desktop)
            time.sleep(1.0)
            desktop.activate(pane)
            choose_tool(desktop, tools, "v", "the move tool")
            dx, dy = 60, 40
            cx, cy = (sel[0] + sel[2]) // 2, (sel[1] + sel[3]) // 2
            ready = desktop.shot()
            desktop.drag([(cx, cy), (cx + dx // 2, cy + dy // 2), (cx + dx, cy + dy)])
            park(desktop)
            # The selected pixels leave their place: the corner of the
            # selection the move did not cover shows what lies below.
            wait_until("the moved pixels", lambda: desktop.shot().pixel(sel[0] + 8, sel[1] + 8)
                       != ready.pixel(sel[0] + 8, sel[1] + 8))
            # The marching ants crawl: their lines are left out of each
            # comparison.
            moved_sel = (sel[0] + dx, sel[1] + dy, sel[2] + dx, sel[3] + dy)
            ants = []
            for r in (sel, moved_sel):
                ants += [(r[0] - 3, r[1] - 3, r[2] + 3, r[1] + 3), (r[0] - 3, r[3] - 3, r[2] + 3, r[3] + 3),
                         (r[0] - 3, r[1] - 3, r[0] + 3, r[3] + 3), (r[2] - 3, r[1] - 3, r[2] + 3, r[3] + 3)]
            # A loaded machine may still be drawing the move: the canvas is
            # taken once it holds still.
            moved = settled(desktop, lambda a, b: differing(a, b, box, ants))
            saved = os.path.join(home, "moved.qsi")
            save_through_dialog(desktop, program, "shift+ctrl+s", saved)
            # The closed dialog's place is painted again a moment later; a
            # change that stays is a fault.
            try:
                wait_until("the canvas as it was before the save",
                           lambda: differing(desktop.shot(), moved, box, ants) == 0, timeout=20.0)
            except Failure:
                n = differing(desktop.shot(), moved, box, ants)
                raise Failure("%d pixels changed when the pending move was saved" % n)
            events = os.path.join(home, "moved.fze")
            save_through_dialog(desktop, program, "ctrl+alt+s", events)
            shown = desktop.shot()
            program.close()

        width, height, rows = render_events(exe, home, events)
        if (width, height) != size:
            raise Failure("the render is %dx%d" % (width, height))
        n = sum(1 for y in range(height) for x in range(width)
                if not any(k[0] <= x0 + x < k[2] and k[1] <= y0 + y < k[3] for k in ants)
                and rows[y][x] != shown.pixel(x0 + x, y0 + y))
        if n:
            raise Failure("%d pixels of the render differ from the canvas" % n)

        with Program(desktop, exe, home, [saved]):
            again = page_box(desktop, size)
            was = shown.find_box(PAGE, size[0] // 2)
            if again != was:
                raise Failure("the saved document shows at %r, the window showed it at %r" % (again, was))
            time.sleep(1.0)
            n = differing(desktop.shot(), shown, box, ants)
            if n:
                raise Failure("%d pixels of the saved document differ from what the window showed" % n)


def test_a_layer_dragged_onto_another_document_joins_it(exe):
    """A layer dragged from the layer pane onto another document's canvas,
    in one quick flick that leaves the list with its first move, joins that
    document; the recording saved from it renders to what its canvas
    shows."""
    red, blue = (230, 20, 20), (20, 20, 230)
    # The red document larger, so that the render tells which document the
    # recording is of and shows the dropped layer's edge.
    size, dropped = (220, 160), (200, 150)
    with Home() as home, Desktop() as desktop:
        paths = []
        for name, colour, (w, h) in (("red.png", red, size), ("blue.png", blue, dropped)):
            paths.append(os.path.join(home, name))
            write_png(paths[-1], w, h, colour)
        with Program(desktop, exe, home, paths) as program:
            # The blue document opens last, over the red one, whose left
            # edge still shows.
            strip = wait_until("the red document's edge", lambda: desktop.shot().find_box(red, 3))
            x0, y0 = strip[0], strip[1]
            time.sleep(1.0)
            lx, ly, _, _ = desktop.geometry(program.pane_named("レイヤー"))
            # The thumbnail of the blue document's one layer.
            src = (lx + 47, ly + 54)
            dst = ((strip[0] + strip[2]) // 2, (strip[1] + strip[3]) // 2)
            desktop.drag([src] + [(src[0] + (dst[0] - src[0]) * i // 20, src[1] + (dst[1] - src[1]) * i // 20)
                                  for i in range(1, 21)])
            park(desktop)
            wait_until("the blue layer over the red document",
                       lambda: desktop.shot().pixel(x0 + 2, y0 + 2) == blue)
            # The red document's title, above the blue window: it comes to
            # the front, all of it blue now.
            desktop.click(x0 + 30, y0 - 24)
            park(desktop)
            covered = (x0, y0, x0 + dropped[0], y0 + dropped[1])
            wait_until("the red document in front, covered by the dropped layer",
                       lambda: desktop.shot().count_not(blue, covered) == 0
                       and desktop.shot().pixel(x0 + size[0] - 3, y0 + size[1] - 3) == red)
            events = os.path.join(home, "dropped.fze")
            save_through_dialog(desktop, program, "ctrl+alt+s", events)
            shown = desktop.shot()
        width, height, rows = render_events(exe, home, events)
        if (width, height) != size:
            raise Failure("the render is %dx%d" % (width, height))
        n = sum(1 for y in range(height) for x in range(width) if rows[y][x] != shown.pixel(x0 + x, y0 + y))
        if n:
            raise Failure("%d pixels of the render differ from the canvas" % n)


def test_pane_windows_come_back_where_they_were(exe):
    """The layout a user leaves is the layout the next start shows, to the
    pixel, every time; each pane window says what it holds and carries the
    program's icon."""
    with Home() as home, Desktop() as desktop:
        first = None
        for start in range(4):
            with Program(desktop, exe, home, [write_page(home)]) as program:
                time.sleep(1.0)
                places = sorted((desktop.name(w), desktop.geometry(w)) for w in program.panes())
                if first is None:
                    first = places
                    for w in program.windows():
                        if not desktop.has_icon(w):
                            raise Failure("window %r has no icon" % desktop.name(w))
                    for name, _ in places:
                        if name in ("", "MARUSKA Fennomar ZUL", "PopupBaseForm"):
                            raise Failure("a pane window titled %r: %r" % (name, places))
                elif places != first:
                    raise Failure("start %d put the pane windows at %r, the first at %r" % (start + 1, places,
                                                                                             first))
                program.close()


def main():
    if len(sys.argv) != 3:
        print(__doc__)
        return 2
    exe, name = sys.argv[1], sys.argv[2]
    test = globals().get(name)
    if test is None:
        # Further topics live in their own *_test.py beside this file.
        import glob
        import importlib
        here = os.path.dirname(os.path.abspath(__file__))
        for path in sorted(glob.glob(os.path.join(here, "*_test.py"))):
            module = os.path.basename(path)[:-3]
            if module == "window_test":
                continue
            test = getattr(importlib.import_module(module), name, None)
            if test is not None:
                break
    if not (name.startswith("test_") or name == "screenshot") or test is None:
        print("no window test named " + name)
        return 2
    try:
        test(exe)
    except Failure as e:
        print("FAILED: %s" % e)
        return 1
    print("passed")
    return 0


if __name__ == "__main__":
    sys.exit(main())
