"""kvarelon-results report as the teacher runs it: a folder of a class's
results files written by the engine's own runs, the page, workbook and CSV
it writes, and what it says when the folder or an output will not do."""
import csv
import os
import pathlib
import subprocess
import tempfile
import unittest

import openpyxl

from test_report_page import BOX_FILL, CHROMIUM, POINT, histogram, run_chromium

TOOL = os.environ["KVARELON_RESULTS_TOOL"]
MAKER = os.environ["KVARELON_MAKE_CLASS"]
ENGLISH = dict(os.environ, LANG="C", LC_ALL="C", LANGUAGE="")


def report(*args, env=ENGLISH):
    return subprocess.run([TOOL, "report", *map(str, args)], capture_output=True, text=True, env=env, timeout=120)


class ReportCommand(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls._dir = tempfile.TemporaryDirectory(prefix="report-cli-")
        cls.root = pathlib.Path(cls._dir.name)
        cls.folder = cls.root / "10a"
        # 30 students, one of whom broke off without recovery, one who took
        # the test twice, and a note that is no results file.
        subprocess.run([MAKER, str(cls.folder), "30", "7", "--faults"], check=True, timeout=120)

    @classmethod
    def tearDownClass(cls):
        cls._dir.cleanup()

    def test_a_class_with_its_faults(self):
        out = self.root / "out"
        out.mkdir()
        done = report(self.folder, "-o", out / "report.html", "--xlsx", out / "report.xlsx", "--csv", out / "csv")
        self.assertEqual(done.returncode, 0, done.stderr)
        self.assertIn("Files read: 32; in the report: 30 students of 1 tests; files left out: 2.", done.stdout)
        left = [line.strip() for line in done.stdout.splitlines() if line.startswith("  ")]
        self.assertEqual(len(left), 2, done.stdout)
        self.assertTrue(left[0].startswith("BULEVI02.CSV: непълен файл"), left[0])
        self.assertTrue(left[1].startswith("бележки.txt: не е файл с резултати"), left[1])
        for name in ("report.html", "report.xlsx"):
            self.assertGreater((out / name).stat().st_size, 1000, name)
        self.assertTrue(list((out / "csv").glob("*.csv")))
        self.check_page(out / "report.html")
        self.check_workbook(out / "report.xlsx", out / "csv")
        # Bulgarian for a Bulgarian teacher.
        bg = report(self.folder, "-o", "", env=dict(ENGLISH, LANG="bg_BG.UTF-8", LC_ALL="bg_BG.UTF-8"))
        self.assertIn("Прочетени файлове: 32", bg.stdout)

    def check_page(self, page):
        """The page in a real browser: nothing in the console, the charts drawn."""
        if not CHROMIUM:
            self.skipTest("chromium is not installed")
        with tempfile.TemporaryDirectory(prefix="report-cli-browser-") as work:
            shot, console = run_chromium("file://" + str(page), work)
            self.assertEqual(console, [])
            colours = histogram(shot)
        self.assertGreater(colours.get(BOX_FILL, 0), 5000, "the boxes of the seconds")
        self.assertGreater(colours.get(POINT, 0), 200, "the questions' points")
        self.assertGreater(colours.get((200, 67, 67), 0), 2000, "the band of the lowest grade")

    def check_workbook(self, workbook, csv_folder):
        """The workbook read back: one row per student, numbers as numbers,
        the same as the CSV table."""
        book = openpyxl.load_workbook(workbook)
        self.assertEqual(book.sheetnames, ["Ученици BULEVI", "Въпроси BULEVI", "Отговори BULEVI", "Извън отчета"])
        students = [[cell.value for cell in row] for row in book["Ученици BULEVI"].iter_rows()]
        with open(csv_folder / "BULEVI-ученици.csv", "rb") as f:
            table = list(csv.reader(f.read().decode("cp1251").split("\r\n")[:-1]))
        self.assertEqual(len(students), 31)
        self.assertEqual(len(table), 31)
        points = students[0].index("Точки")
        for row, line in zip(students[1:], table[1:]):
            self.assertIsInstance(row[points], (int, float))
            self.assertEqual(row[points], float(line[points]))
        left = [[cell.value for cell in row] for row in book["Извън отчета"].iter_rows()]
        self.assertEqual([row[0] for row in left[1:]], ["BULEVI02.CSV", "бележки.txt"])

    def test_what_will_not_do_is_refused_and_nothing_is_left_half_written(self):
        empty = self.root / "empty"
        empty.mkdir()
        cases = [
            ("no such folder", [self.root / "missing", "-o", self.root / "x.html"], "No such folder"),
            ("no results files", [empty, "-o", self.root / "x.html"], "no results files"),
        ]
        for what, args, message in cases:
            with self.subTest(what):
                done = report(*args)
                self.assertEqual(done.returncode, 1)
                self.assertIn(message, done.stderr)
                self.assertFalse((self.root / "x.html").exists())
        # An output that cannot be written: the others are still written, the
        # failure names the file, and no part of it is left.
        target = self.root / "gone" / "report.html"
        workbook = self.root / "report.xlsx"
        done = report(self.folder, "-o", target, "--xlsx", workbook)
        self.assertEqual(done.returncode, 1)
        self.assertIn("report.html", done.stderr)
        self.assertFalse(target.parent.exists())
        self.assertTrue(workbook.exists())
        self.assertEqual([p.name for p in self.root.iterdir() if p.name.startswith("report.xlsx")], ["report.xlsx"])


if __name__ == "__main__":
    unittest.main()
