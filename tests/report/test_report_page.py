"""The class report's page in a real browser: headless Chromium opens it from
disk, the console stays silent (the page's policy forbids every load, so a
stray reference to anything outside it would be reported there), and the
screenshot shows the charts drawn in their colours.

Exits with 77 (skipped) only when Chromium is not installed.
"""

import colorsys
import os
import shutil
import subprocess
import sys
import tempfile
import unittest

from report_files import ReportFiles

CHROMIUM = os.environ.get("KVARELON_CHROMIUM") or shutil.which("chromium") or shutil.which("chromium-browser")
WIDTH, HEIGHT = 900, 8000



def hsv(hue, saturation=170, value=200):
    """The colour of a hue at the charts' saturation and value, as 8-bit RGB."""
    r, g, b = colorsys.hsv_to_rgb(hue / 360, saturation / 255, value / 255)
    return tuple(round(c * 255) for c in (r, g, b))


# Solid fills of the charts, as the charts draw them: the grade bands by the
# number of the grade, 2 red (hue 0) to 6 green (hue 120), 30 degrees a
# grade; the boxes of the seconds, and the points of the questions, plain
# and with a note.
GRADE_BANDS = {
    "Слаб (2.00)": hsv(0),
    "Добър (4.00)": hsv(60),
    "Много добър (5.00)": hsv(90),
    "Отличен (6.00)": hsv(120),
}
BOX_FILL = (158, 197, 232)
POINT = (31, 95, 168)
FLAGGED_POINT = (192, 57, 43)


def run_chromium(url, out_dir):
    """Opens url in a fresh profile, returns (screenshot path, console lines)."""
    shot = os.path.join(out_dir, "shot.png")
    args = [CHROMIUM, "--headless", "--disable-gpu", "--hide-scrollbars", "--no-first-run",
            "--disable-extensions", "--disable-background-networking", "--disable-sync",
            "--force-color-profile=srgb", "--force-device-scale-factor=1", "--lang=bg",
            f"--window-size={WIDTH},{HEIGHT}", f"--user-data-dir={os.path.join(out_dir, 'profile')}",
            "--enable-logging=stderr", "--v=0", f"--screenshot={shot}", url]
    if os.geteuid() == 0:
        args.insert(1, "--no-sandbox")
    done = subprocess.run(args, capture_output=True, text=True, timeout=120,
                          env=dict(os.environ, DBUS_SESSION_BUS_ADDRESS="disabled:"))
    if done.returncode != 0 or not os.path.exists(shot):
        raise AssertionError(f"chromium failed ({done.returncode}): {done.stderr[-2000:]}")
    console = [line for line in done.stderr.splitlines() if ":CONSOLE" in line]
    return shot, console


def histogram(png, top=None, height=None):
    """Pixels per colour of the screenshot (or of a band of its rows), by netpbm."""
    pnm = subprocess.run(["pngtopnm", png], capture_output=True, check=True).stdout
    if top is not None:
        pnm = subprocess.run(["pnmcut", "-top", str(top), "-height", str(height)], input=pnm,
                             capture_output=True, check=True).stdout
    lines = subprocess.run(["ppmhist", "-noheader"], input=pnm, capture_output=True, check=True).stdout
    counts = {}
    for line in lines.decode().splitlines():
        r, g, b, _lum, count = line.split()[:5]
        counts[(int(r), int(g), int(b))] = int(count)
    return counts


class ReportPageInBrowser(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.files = ReportFiles()
        cls.work = tempfile.TemporaryDirectory(prefix="kvarelon-browser-")
        cls.shot, cls.console = run_chromium("file://" + cls.files.page, cls.work.name)
        cls.colours = histogram(cls.shot)

    @classmethod
    def tearDownClass(cls):
        cls.work.cleanup()
        cls.files.close()

    def test_console_stays_silent(self):
        self.assertEqual(self.console, [])

    def test_a_stray_reference_would_be_reported(self):
        # The same page with one picture from outside: the policy blocks it
        # and the console says so. The silence above is therefore real.
        with open(self.files.page, encoding="utf-8") as f:
            page = f.read()
        stray = page.replace("</body>", '<img src="https://example.invalid/x.png" alt=""></body>')
        path = os.path.join(self.work.name, "stray.html")
        with open(path, "w", encoding="utf-8") as f:
            f.write(stray)
        with tempfile.TemporaryDirectory(prefix="kvarelon-browser-") as out:
            _, console = run_chromium("file://" + path, out)
        self.assertTrue(any("example.invalid" in line for line in console), console)

    def test_the_whole_page_is_in_the_screenshot(self):
        # The last rows are below the page's end: nothing was cut off.
        bottom = histogram(self.shot, top=HEIGHT - 300, height=300)
        self.assertEqual(set(bottom), {(255, 255, 255)})

    def test_charts_are_drawn(self):
        for grade, colour in GRADE_BANDS.items():
            with self.subTest(grade=grade):
                # A bar of one student is a block of some thousands of pixels.
                self.assertGreater(self.colours.get(colour, 0), 2000)
        self.assertGreater(self.colours.get(BOX_FILL, 0), 5000, "the boxes of the seconds")
        self.assertGreater(self.colours.get(POINT, 0), 200, "the questions' points and the boxes' lines")
        self.assertGreater(self.colours.get(FLAGGED_POINT, 0), 30, "the point of the question with a note")


if __name__ == "__main__":
    if not CHROMIUM:
        print("chromium is not installed: skipped")
        sys.exit(77)
    unittest.main(verbosity=2)
