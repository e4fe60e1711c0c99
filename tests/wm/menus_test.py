#!/usr/bin/env python3
"""Window tests of the palette's menus and hints: the colour pane's menu from
its menu button and from a right click, a colour-space item that changes the
picker, a layout button's drop-down, a tool button's tooltip and the option
pane's window title following the tool.

Run through window_test.py:  window_test.py ZUL_EXECUTABLE test_..."""

import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from window_test import open_page, page_box, park  # noqa: E402
from wm import Desktop, Home, wait_until  # noqa: E402

# Where the colour pane's controls sit in its window: below the tab strip,
# the picker at the left, the four layout buttons in a column at the right
# (square, triangle, circle, sliders from the top), each 26 x 16.
STRIP = 19
PICKER = (46, STRIP, 46 + 136, STRIP + 96)
LAYOUT_X = 184
LAYOUT_TOPS = {"square": 2, "triangle": 18, "circle": 34, "sliders": 50}


def colour_window(desktop, program):
    return program.pane_named("カラー")


def picker_pixels(desktop, box):
    shot = desktop.shot()
    return [shot.pixel(x, y) for y in range(box[1], box[3], 3) for x in range(box[0], box[2], 3)]


def new_windows(program, before):
    return [w for w in program.windows() if w not in before]


def open_menu(desktop, program, what, act):
    """Does act and waits for a popup window of the program to show."""
    before = set(program.windows())
    act()
    return wait_until(what, lambda: new_windows(program, before) or None, timeout=15)


def close_menu(desktop, program, menu):
    """A click on the empty document area closes a menu, as Escape would."""
    desktop.click(700, 800)
    park(desktop)
    wait_until("the menu closed", lambda: not any(w in program.windows() for w in menu))


def test_the_colour_pane_menus_open_and_change_the_picker(exe):
    """The colour pane's menu opens from its menu button and from a right
    click on the pane; its HSL item turns the triangle picker to HSL; the drop
    part of the circle button chooses that layout and opens the menu of its
    spaces."""
    with Home() as home, Desktop() as desktop, open_page(desktop, exe, home) as program:
        page_box(desktop)
        wid = colour_window(desktop, program)
        x, y, w, h = desktop.geometry(wid)
        picker = (x + PICKER[0], y + PICKER[1], x + PICKER[2], y + PICKER[3])

        # The menu button at the right end of the tab strip.
        menu = open_menu(desktop, program, "the colour pane's menu from its button",
                         lambda: desktop.click(x + w - 12, y + STRIP // 2))
        close_menu(desktop, program, menu)

        # A right click on an empty spot of the pane, then its last item: the
        # triangle layout's HSL.
        before = picker_pixels(desktop, picker)
        menu = open_menu(desktop, program, "the colour pane's menu from a right click",
                         lambda: desktop.click(x + 4, y + STRIP + 98, button=3))
        mx, my, mw, mh = desktop.geometry(menu[0])
        desktop.click(mx + 40, my + mh - 12)
        park(desktop)
        wait_until("the menu closed", lambda: not any(w in program.windows() for w in menu))
        wait_until("the picker in HSL after the menu's item",
                   lambda: picker_pixels(desktop, picker) != before)
        if os.environ.get("ZUL_WM_SHOT"):
            desktop.shot().save_png(os.environ["ZUL_WM_SHOT"])

        # The circle button's drop part: the circle layout and its menu.
        before = picker_pixels(desktop, picker)
        top = y + STRIP + LAYOUT_TOPS["circle"]
        menu = open_menu(desktop, program, "the layout button's drop-down menu",
                         lambda: desktop.click(x + LAYOUT_X + 22, top + 8))
        close_menu(desktop, program, menu)
        wait_until("the circle picker", lambda: picker_pixels(desktop, picker) != before)


def test_a_tool_buttons_tooltip_and_the_option_panes_title(exe):
    """Hovering a tool button shows its tooltip; choosing the layer-move and
    the text tools titles the option pane's window after them."""
    with Home() as home, Desktop() as desktop, open_page(desktop, exe, home) as program:
        page_box(desktop)
        program.pane_named("鉛筆")
        tools = program.pane_named("ツール")
        x, y, _, _ = desktop.geometry(tools)
        # The layer-move button: left column, sixth row; the text button
        # beside it. Their icon parts, clear of the drop parts.
        layer_move, text = (x + 9, y + 2 + 21 * 5 + 10), (x + 36, y + 2 + 21 * 5 + 10)

        before = set(program.windows())
        desktop.move(layer_move[0] - 2, layer_move[1])
        desktop.move(*layer_move)
        wait_until("the tool button's tooltip", lambda: new_windows(program, before) or None, timeout=15)
        if os.environ.get("ZUL_WM_SHOT"):
            desktop.shot().save_png(os.environ["ZUL_WM_SHOT"])

        desktop.click(*layer_move)
        park(desktop)
        program.pane_named("レイヤー移動")
        desktop.click(*text)
        park(desktop)
        program.pane_named("文字描画")
