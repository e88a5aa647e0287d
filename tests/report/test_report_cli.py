"""kvarelon-results report as the teacher runs it: a folder of a class's
results files written by the engine's own runs, the page, workbook and CSV
it writes, and what it says when the folder or an output will not do."""
import os
import pathlib
import subprocess
import tempfile
import unittest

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
        # Bulgarian for a Bulgarian teacher.
        bg = report(self.folder, "-o", "", env=dict(ENGLISH, LANG="bg_BG.UTF-8", LC_ALL="bg_BG.UTF-8"))
        self.assertIn("Прочетени файлове: 32", bg.stdout)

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
