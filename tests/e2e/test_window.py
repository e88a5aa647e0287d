"""The main window on a real X server: it covers the screen by itself, with or
without a window manager, and stays there whatever the student does to its frame.
The session sets the screen size (KVARELON_E2E_SCREEN) and the window manager
(KVARELON_E2E_WM, none for a kiosk session)."""
import ast
import os
import pathlib
import subprocess
import unittest

import pyatspi

from desktop import Program, build_config, root_property, scratch_dir, wait_for, walk, x_geometry, xdo

WINDOW_MANAGER = os.environ.get("KVARELON_E2E_WM", "")


def screen_size():
    width, height = subprocess.run(["xdotool", "getdisplaygeometry"], check=True, text=True,
                                   stdout=subprocess.PIPE).stdout.split()
    return int(width), int(height)


def screenshot(name):
    """A picture of the whole screen beside the test drives, for a person to look at."""
    shots = pathlib.Path(os.environ.get("KVARELON_E2E_DRIVES", os.getcwd())).parent / "shots"
    shots.mkdir(parents=True, exist_ok=True)
    target = shots / f"{name}.png"
    subprocess.run(f"xwd -root -silent | xwdtopnm 2>/dev/null | pnmtopng > '{target}'", shell=True,
                   check=True, timeout=60)
    return target


class WholeScreen(unittest.TestCase):
    def setUp(self):
        self._dir = scratch_dir("window-")
        root = pathlib.Path(self._dir.name)
        build_config(root / "TEST" / "BULEVI.CFG", {"identification_required": 0})
        self.program = Program(root)
        self.program.main_window()
        self.window = self.program.x_main_window()
        self.width, self.height = screen_size()

    def tearDown(self):
        self.program.__exit__(None, None, None)
        self._dir.cleanup()

    def expected_client(self):
        """Where the client area belongs: the work area less the frame the window manager
        draws around it, the whole screen without a window manager."""
        area = root_property("_NET_WORKAREA") or [0, 0, self.width, self.height]
        left, top, width, height = area[:4]
        frame = root_property("_NET_FRAME_EXTENTS", self.window) or [0, 0, 0, 0]
        fl, fr, ft, fb = frame
        return (left + fl, top + ft, width - fl - fr, height - ft - fb, True)

    def assert_in_place(self, after):
        wait_for(lambda: x_geometry(self.window) == self.expected_client(),
                 f"the window back over the screen after {after}")
        self.assertTrue(self.program.running())

    def test_covers_the_screen_and_stays(self):
        size = f"{self.width}x{self.height}"
        if not WINDOW_MANAGER:
            # A kiosk session: nobody maximizes the window but itself, and there is no frame.
            self.assertEqual(x_geometry(self.window), (0, 0, self.width, self.height, True))
            screenshot(f"window-bare-{size}")
            return
        # Under a window manager the frame keeps its title bar and the whole frame fills the work area.
        wait_for(lambda: root_property("_NET_FRAME_EXTENTS", self.window), "the frame's extents")
        self.assert_in_place("mapping")
        frame = root_property("_NET_FRAME_EXTENTS", self.window)
        self.assertGreater(frame[2], 0, "a title bar above the window")
        screenshot(f"window-{WINDOW_MANAGER.split()[0]}-{size}")

        left, top, width, _, _ = x_geometry(self.window)
        title_x, title_y = left + width // 2, top - frame[2] // 2
        # A double click on the title bar asks to restore a maximized window to its small size.
        xdo("mousemove", title_x, title_y, "click", "--repeat", "2", "--delay", "80", "1")
        self.assert_in_place("a double click on the title")
        # Dragging the title bar asks to move it.
        xdo("mousemove", title_x, title_y, "mousedown", "1", "mousemove", title_x + 200, title_y + 150,
            "mouseup", "1")
        self.assert_in_place("a drag of the title")
        # The window manager's own requests: move, resize, minimise.
        xdo("windowmove", self.window, 100, 100)
        self.assert_in_place("a move")
        xdo("windowsize", self.window, 200, 100)
        self.assert_in_place("a resize")
        xdo("windowminimize", self.window)
        self.assert_in_place("minimising")


def scale_desktop(case, dpi):
    """The desktop's text scaling for the programs started after it, as a desktop's
    settings give it (the X resource Xft.dpi: 192 is the 200 % of a dense screen)."""
    out = subprocess.run(["xprop", "-root", "RESOURCE_MANAGER"], stdout=subprocess.PIPE,
                         stderr=subprocess.DEVNULL, text=True).stdout
    before = ast.literal_eval(out.split(" = ", 1)[1].strip()) if " = " in out else None
    kept = "".join(line + "\n" for line in (before or "").splitlines() if not line.startswith("Xft.dpi:"))
    subprocess.run(["xprop", "-root", "-f", "RESOURCE_MANAGER", "8s", "-set", "RESOURCE_MANAGER",
                    f"{kept}Xft.dpi:\t{dpi}\n"], check=True)

    def restore():
        if before is None:
            subprocess.run(["xprop", "-root", "-remove", "RESOURCE_MANAGER"], check=False)
        else:
            subprocess.run(["xprop", "-root", "-f", "RESOURCE_MANAGER", "8s", "-set", "RESOURCE_MANAGER", before],
                           check=False)
    case.addCleanup(restore)


def x_window_of(program, title):
    """The program's visible X window with this title (_NET_WM_NAME, as a window
    manager shows it)."""
    def title_of(window):
        out = subprocess.run(["xprop", "-id", str(window), "_NET_WM_NAME"], stdout=subprocess.PIPE,
                             stderr=subprocess.DEVNULL, text=True).stdout
        return ast.literal_eval(out.split(" = ", 1)[1].strip()) if " = " in out else None
    return wait_for(lambda: next((w for w in program.x_windows() if title_of(w) == title), None),
                    f"the window {title!r} on the X server")


def choose_text_size(program, points):
    """The student's size, chosen by the keyboard in the colour and font dialog and saved."""
    title = "Формиране на цвят/избор на шрифт"
    program.menu("Цвят/шрифт")
    xdo("windowfocus", "--sync", x_window_of(program, title))
    dialog = wait_for(lambda: next((program.app().getChildAtIndex(i) for i in range(program.app().childCount)
                                    if program.app().getChildAtIndex(i).name == title), None), "the colour dialog")

    def focused():
        return next((a for a in walk(dialog) if a.getState().contains(pyatspi.STATE_FOCUSED)), None)

    sizes = next(a for a in walk(dialog) if a.getRoleName() == "list" and a.name == "Размер на шрифта")
    for _ in range(30):
        if sizes.getState().contains(pyatspi.STATE_FOCUSED):
            break
        program.key("Tab")
        wait_for(lambda: focused() is not None, "the focus in the dialog", 3)
    wait_for(lambda: sizes.getState().contains(pyatspi.STATE_FOCUSED), "the size list to have the keyboard")

    def chosen():
        return next((sizes.getChildAtIndex(i).name for i in range(sizes.childCount)
                     if sizes.getChildAtIndex(i).getState().contains(pyatspi.STATE_SELECTED)), None)
    for _ in range(30):
        if chosen() == str(points):
            break
        before = chosen()
        program.key("Down")
        wait_for(lambda: chosen() != before, "the next size", 3)
    reached = chosen()
    if reached != str(points):
        raise AssertionError(f"the size list stops at {reached}, not {points}")
    program.menu("Запис")
    wait_for(lambda: not dialog.getState().contains(pyatspi.STATE_VISIBLE), "the colour dialog to close")


class LargeTextBoxes(unittest.TestCase):
    """A low-vision student at 24 points on a desktop scaled to 192 dpi: a message box
    stays within the screen, with its buttons and every word of its text reachable."""

    def test_a_box_taller_than_the_screen_scrolls_its_text_and_keeps_its_buttons(self):
        scale_desktop(self, 192)
        scratch = scratch_dir("boxes-")
        self.addCleanup(scratch.cleanup)
        root = pathlib.Path(scratch.name)
        build_config(root / "TEST" / "BULEVI.CFG",
                     {"identification_required": 0, "colour_menu": 1, "arguments_required": 1})
        p = Program(root)
        self.addCleanup(p.__exit__, None, None, None)
        p.main_window()
        p.take_keyboard()
        choose_text_size(p, 24)
        # The first question asks for an argument: the box that says so comes.
        p.click("cmdTest(0)")
        box = p.box()
        window = x_window_of(p, "Кварелон")
        width, height = screen_size()
        frame = root_property("_NET_FRAME_EXTENTS", window) or [0, 0, 0, 0]
        left, top, w, h, _ = x_geometry(window)
        self.assertGreaterEqual(left - frame[0], 0)
        self.assertGreaterEqual(top - frame[2], 0)
        self.assertLessEqual(left + w + frame[1], width, "the box's right edge on the screen")
        self.assertLessEqual(top + h + frame[3], height, "the box's foot on the screen")
        # The box's parts, measured from its accessible components; the toolkit may
        # give them in its own (scaled) pixels: scaled back by the box's X size.
        at = box.queryComponent().getExtents(pyatspi.DESKTOP_COORDS)
        scale = w / at.width
        buttons = [a for a in walk(box) if a.getRoleName() == "push button"]
        self.assertTrue(buttons)
        for button in buttons:
            e = button.queryComponent().getExtents(pyatspi.DESKTOP_COORDS)
            self.assertGreaterEqual((e.y - at.y) * scale, 0, button.name)
            self.assertLessEqual((e.y - at.y + e.height) * scale, h, f"{button.name} inside the box")
            self.assertLessEqual((e.x - at.x + e.width) * scale, w, f"{button.name} inside the box")
        # The whole text is there; where it is taller than its room it scrolls, and
        # the keyboard reaches its pane.
        text = p.box_text(box)
        self.assertIn("Липсата на доводи ще намали оценката Ви!", text)
        label = next(a for a in walk(box) if a.getRoleName() == "label" and a.name)
        whole = label.queryComponent().getExtents(pyatspi.DESKTOP_COORDS)
        # What of the text is in sight: the label less what its containers cut.
        seen_bottom, holder, holders = whole.y + whole.height, label.parent, []
        while holder is not None and holder != box:
            e = holder.queryComponent().getExtents(pyatspi.DESKTOP_COORDS)
            seen_bottom = min(seen_bottom, e.y + e.height)
            holders.append(holder)
            holder = holder.parent
        for button in buttons:
            self.assertGreaterEqual(button.queryComponent().getExtents(pyatspi.DESKTOP_COORDS).y, seen_bottom,
                                    f"{button.name} below the text")
        cut = whole.y + whole.height > seen_bottom
        print(f"[ measured ] {width}x{height} at 192 dpi, 24 pt: box {w}x{h} at {left},{top}; its text "
              f"{whole.height * scale:.0f} px tall, {(seen_bottom - whole.y) * scale:.0f} px in sight")
        if cut:
            # The keyboard reaches the text's pane, and the arrow keys scroll it.
            pane = next((a for a in holders if a.getState().contains(pyatspi.STATE_FOCUSABLE)), None)
            self.assertIsNotNone(pane, "the text that does not fit in a pane the keyboard reaches")
            bar = next(a for a in walk(box) if a.getRoleName() == "scroll bar")
            xdo("windowfocus", "--sync", window)
            p.key("Tab")
            wait_for(lambda: pane.getState().contains(pyatspi.STATE_FOCUSED), "the text's pane focused")
            p.key("Next")
            wait_for(lambda: bar.queryValue().currentValue == bar.queryValue().maximumValue > 0,
                     "the text scrolled to its end")
        p.press(box, "OK")
        p.no_box()
        self.assertTrue(p.running())


if __name__ == "__main__":
    unittest.main()
