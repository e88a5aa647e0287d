"""The main window on a real X server: it covers the screen by itself, with or
without a window manager, and stays there whatever the student does to its frame.
The session sets the screen size (KVARELON_E2E_SCREEN) and the window manager
(KVARELON_E2E_WM, none for a kiosk session)."""
import os
import pathlib
import subprocess
import unittest

from desktop import Program, build_config, root_property, scratch_dir, wait_for, x_geometry, xdo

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


if __name__ == "__main__":
    unittest.main()
