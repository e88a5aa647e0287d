"""kvarelon-results report as the teacher runs it: a folder of a class's
results files written by the engine's own runs, the page, workbook and CSV
it writes, and what it says when the folder or an output will not do."""
import csv
import os
import pathlib
import re
import shutil
import subprocess
import tempfile
import unittest
import zipfile

import openpyxl

from report_files import BULGARIAN_LOCALE, locale_environment

from test_report_page import BOX_FILL, CHROMIUM, POINT, histogram, hsv, run_chromium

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
        self.assertIn("Files found: 32; in the report: 30 students of 1 test; left out: 2.", done.stdout)
        left = [line.strip() for line in done.stdout.splitlines() if line.startswith("  ")]
        self.assertEqual(len(left), 2, done.stdout)
        self.assertTrue(left[0].startswith("BULEVI02.CSV: incomplete file"), left[0])
        self.assertTrue(left[1].startswith("бележки.txt: not a results file"), left[1])
        for name in ("report.html", "report.xlsx"):
            self.assertGreater((out / name).stat().st_size, 1000, name)
        self.assertTrue(list((out / "csv").glob("*.csv")))
        self.check_page(out / "report.html")
        self.check_workbook(out / "report.xlsx", out / "csv")
        # Bulgarian for a Bulgarian teacher.
        bg = report(self.folder, "-o", "", env=dict(ENGLISH, LANG="bg_BG.UTF-8", LC_ALL="bg_BG.UTF-8"))
        self.assertIn("Намерени файлове: 32; в отчета: 30 ученици от 1 тест; извън отчета: 2.", bg.stdout)
        # One of each, in either language.
        one = self.root / "one"
        one.mkdir()
        shutil.copy(self.folder / "BULEVI01.CSV", one)
        self.assertIn("in the report: 1 student of 1 test; left out: 0.", report(one, "-o", "").stdout)
        bg = report(one, "-o", "", env=dict(ENGLISH, LANG="bg_BG.UTF-8", LC_ALL="bg_BG.UTF-8"))
        self.assertIn("в отчета: 1 ученик от 1 тест; извън отчета: 0.", bg.stdout)

    def test_a_bulgarian_computer_writes_what_any_other_writes(self):
        """Under the Bulgarian locale (a decimal comma) the workbook, the CSV
        tables and the page's charts are what they are under C: openpyxl
        reads the workbook, and its parts are the same byte for byte."""
        written = {}
        for name in ("C", BULGARIAN_LOCALE):
            out = self.root / f"locale-{name}"
            out.mkdir()
            done = report(self.folder, "-o", out / "report.html", "--xlsx", out / "report.xlsx", "--csv",
                          out / "csv", "--csv-locale", "bg", env=locale_environment(name))
            self.assertEqual(done.returncode, 0, done.stderr)
            written[name] = out
        bg, c = written[BULGARIAN_LOCALE], written["C"]
        book = openpyxl.load_workbook(bg / "report.xlsx")
        figures = {row[0].value: row[1].value for row in book["Показатели BULEVI"].iter_rows(min_row=2)}
        self.assertIsInstance(figures["Средно точки"], float)
        self.assertNotEqual(figures["Средно точки"], round(figures["Средно точки"]))
        with zipfile.ZipFile(bg / "report.xlsx") as a, zipfile.ZipFile(c / "report.xlsx") as b:
            self.assertEqual(a.namelist(), b.namelist())
            for part in a.namelist():
                if part != "docProps/core.xml":  # the time it was written
                    self.assertEqual(a.read(part), b.read(part), part)
        for table in sorted((c / "csv").iterdir()):
            self.assertEqual((bg / "csv" / table.name).read_bytes(), table.read_bytes(), table.name)
        # The page is Bulgarian under either locale; only the minute it was
        # made may differ.
        made = re.compile(r"Съставен на [^<]*")
        pages = [made.sub("", (out / "report.html").read_text(encoding="utf-8")) for out in (bg, c)]
        self.assertEqual(pages[0], pages[1])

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
        self.assertGreater(colours.get(hsv(0), 0), 2000, "the band of Слаб (2.00)")

    def check_workbook(self, workbook, csv_folder):
        """The workbook read back: one row per student, numbers as numbers,
        the same as the CSV table."""
        book = openpyxl.load_workbook(workbook)
        self.assertEqual(book.sheetnames,
                         ["Показатели BULEVI", "Ученици BULEVI", "Въпроси BULEVI", "Отговори BULEVI", "Извън отчета"])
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

    def test_a_lab_collected_by_workstation_with_entries_that_cannot_be_read(self):
        """Every workstation wrote the same name; each one's files were copied
        into a folder of its own. Among them: a file the teacher may not
        read, a FIFO, a link that goes round in a circle, a link to nothing,
        a folder named like a results file and a folder she may not open.
        Each is named with its reason and counted; nothing is lost unseen."""
        lab = self.root / "lab"
        files = sorted(p for p in self.folder.iterdir() if p.suffix.upper() in (".CSV", ".TXT"))
        station_of = {}
        for i, source in enumerate(files, 1):
            station = lab / f"PC{i:02}" / "TEST"
            station.mkdir(parents=True)
            shutil.copy(source, station / ("GEO701" + source.suffix.upper()))
            station_of[source.name] = f"PC{i:02}/TEST/GEO701{source.suffix.upper()}"
        odd = lab / "PC99"
        odd.mkdir()
        (odd / "locked.CSV").write_bytes((lab / "PC01" / "TEST" / "GEO701.CSV").read_bytes())
        (odd / "locked.CSV").chmod(0)
        os.mkfifo(odd / "pipe.CSV")
        (odd / "loop.CSV").symlink_to("loop.CSV")
        (odd / "gone.TXT").symlink_to("nowhere.TXT")
        (odd / "X.CSV").mkdir()
        closed = lab / "PC98"
        closed.mkdir()
        shutil.copy(files[0], closed / "GEO701.CSV")
        for folder in [self.root, lab, *lab.rglob("*")]:
            if folder.is_dir() and not folder.is_symlink():
                folder.chmod(0o755)
        closed.chmod(0)
        out = self.root / "lab-out"
        out.mkdir(mode=0o777)
        out.chmod(0o777)
        # Root reads everything: the teacher's own account is played by nobody.
        command = [TOOL, "report", str(lab), "-o", "", "--csv", str(out)]
        if os.geteuid() == 0:
            command = ["setpriv", "--reuid=nobody", "--regid=nogroup", "--clear-groups"] + command
        done = subprocess.run(command, capture_output=True, text=True, timeout=120,
                              env=dict(ENGLISH, HOME=str(out)))
        bulgarian = subprocess.run(command[:-2], capture_output=True, text=True, timeout=120,
                                   env=dict(locale_environment(BULGARIAN_LOCALE), HOME=str(out)))
        closed.chmod(0o755)
        self.assertEqual(done.returncode, 0, done.stderr)
        self.assertEqual(bulgarian.returncode, 0, bulgarian.stderr)
        # 32 files of the class and four odd ones in PC99; two folders: one
        # named like a results file, one that cannot be read. Files and
        # folders are counted apart: 30 + 6 = 36.
        self.assertIn("Files found: 36; in the report: 30 students of 1 test; left out: 6 files and 2 folders.",
                      done.stdout)
        self.assertIn("Намерени файлове: 36; в отчета: 30 ученици от 1 тест; извън отчета: 6 файла и 2 папки.",
                      bulgarian.stdout)
        left = dict(line.strip().split(": ", 1) for line in done.stdout.splitlines() if line.startswith("  "))
        left_bg = dict(line.strip().split(": ", 1) for line in bulgarian.stdout.splitlines() if line.startswith("  "))
        # Each reason in the language of the summary.
        expected = {
            station_of["BULEVI02.CSV"]: ("непълен файл", "incomplete file"),
            station_of["бележки.txt"]: ("не е файл с резултати", "not a results file"),
            "PC98/": ("папката не може да бъде прочетена", "the folder cannot be read"),
            "PC99/X.CSV": ("не е файл, а папка", "not a file but a folder"),
            "PC99/gone.TXT": ("символна връзка към файл, който липсва", "a symbolic link to a file that is missing"),
            "PC99/locked.CSV": ("няма право за четене", "no right to read it"),
            "PC99/loop.CSV": ("символна връзка, която води в кръг", "a symbolic link that goes round in a circle"),
            "PC99/pipe.CSV": ("не е обикновен файл, а канал", "not a plain file but a pipe"),
        }
        for name, (bg, en) in expected.items():
            with self.subTest(name):
                self.assertIn(name, left, done.stdout)
                self.assertIn(en, left[name])
                self.assertIsNone(re.search("[а-яА-Я]", left[name]), left[name])
                self.assertIn(bg, left_bg[name])
        # The student who took the test twice, on two workstations: two rows,
        # both marked, each with the workstation's folder.
        with open(out / "BULEVI-ученици.csv", "rb") as f:
            table = list(csv.reader(f.read().decode("cp1251").split("\r\n")[:-1]))
        repeated = [row for row in table[1:] if row[table[0].index("Повторен")] == "да"]
        self.assertEqual(len(repeated), 2)
        self.assertEqual(sorted(row[table[0].index("Файл")] for row in repeated),
                         sorted([station_of["BULEVI03.TXT"], station_of["BULEVI031.CSV"]]))

    def test_a_lab_unpacked_from_a_windows_zip(self):
        """Folders and files named in Windows-1251, which is no UTF-8, as a
        ZIP made on a Bulgarian Windows unpacks: every student is in the
        report, and each file is named with the bytes that are no UTF-8
        escaped, in the summary and in the tables."""
        lab = bytes(self.root / "zip-lab")
        files = sorted(p for p in self.folder.iterdir() if p.suffix.upper() == ".CSV" and p.name != "BULEVI02.CSV")
        shown = []
        for i, source in enumerate(files[:6], 1):
            station = os.path.join(lab, "Компютър".encode("cp1251") + b"%02d" % i)
            os.makedirs(station)
            name = "ГЕО701.CSV".encode("cp1251")
            shutil.copyfile(source, os.path.join(station, name))
            shown.append("\\xCA\\xEE\\xEC\\xEF\\xFE\\xF2\\xFA\\xF0%02d/\\xC3\\xC5\\xCE701.CSV" % i)
        os.makedirs(os.path.join(lab, "PC".encode("cp1251")))
        with open(os.path.join(lab, b"PC", "бележки.txt".encode("cp1251")), "wb") as f:
            f.write(b"Print 30 copies.\r\n")
        out = self.root / "zip-lab-out"
        done = report(os.fsdecode(lab), "-o", "", "--csv", out)
        self.assertEqual(done.returncode, 0, done.stderr)
        self.assertIn("Files found: 7; in the report: 6 students of 1 test; left out: 1.", done.stdout)
        self.assertIn("  PC/\\xE1\\xE5\\xEB\\xE5\\xE6\\xEA\\xE8.txt: not a results file", done.stdout)
        with open(out / "BULEVI-ученици.csv", "rb") as f:
            table = list(csv.reader(f.read().decode("cp1251").split("\r\n")[:-1]))
        self.assertEqual(sorted(row[table[0].index("Файл")] for row in table[1:]), shown)

    def test_control_characters_never_reach_the_terminal(self):
        """A file name with an escape sequence (which would retitle the
        teacher's terminal) and a test whose name has one are shown with
        the sequence escaped, in either language."""
        folder = self.root / "escapes"
        folder.mkdir()
        source = (self.folder / "BULEVI01.CSV").read_bytes()
        hostile = source.replace(b"BULEVI,", b"BUL\x1b]0;owned\x07VI,")
        (folder / "A.CSV").write_bytes(hostile)
        (folder / "B.CSV").write_bytes(hostile)
        # Cut after the fifth question: left out with the test's name in the reason.
        lines = hostile.split(b"\r\n")
        (folder / "C.CSV").write_bytes(b"\r\n".join(lines[:7]) + b"\r\n")
        os.close(os.open(folder / "\x1b]0;owned\x07.CSV", os.O_CREAT | os.O_WRONLY, 0o644))
        for env in (ENGLISH, locale_environment(BULGARIAN_LOCALE)):
            done = report(folder, "-o", "", env=env)
            self.assertEqual(done.returncode, 0, done.stderr)
            for stream in (done.stdout, done.stderr):
                self.assertNotIn("\x1b", stream)
                self.assertNotIn("\x07", stream)
            self.assertIn("  \\x1B]0;owned\\x07.CSV: ", done.stdout)
            self.assertRegex(done.stdout, r"  C\.CSV: .*BUL\\x1B\]0;owned\\x07VI")

    def test_the_page_prints_on_a4_without_near_empty_pages(self):
        """The page printed by Chromium to PDF: every page carries text
        enough to be worth its paper (a page with a caption, a sentence of
        files left out or the method's note alone would not), and the file
        names do not break inside their extension."""
        if not CHROMIUM:
            self.skipTest("chromium is not installed")
        if not shutil.which("pdftotext"):
            self.skipTest("pdftotext (poppler-utils) is not installed")
        out = self.root / "print"
        out.mkdir()
        done = report(self.folder, "-o", out / "report.html")
        self.assertEqual(done.returncode, 0, done.stderr)
        pdf = out / "report.pdf"
        args = [CHROMIUM, "--headless", "--disable-gpu", "--no-first-run", "--disable-extensions",
                "--no-pdf-header-footer", f"--user-data-dir={out / 'profile'}", f"--print-to-pdf={pdf}",
                "file://" + str(out / "report.html")]
        if os.geteuid() == 0:
            args.insert(1, "--no-sandbox")
        subprocess.run(args, capture_output=True, timeout=120, env=dict(os.environ, DBUS_SESSION_BUS_ADDRESS="disabled:"))
        self.assertTrue(pdf.exists())
        text = subprocess.run(["pdftotext", "-layout", str(pdf), "-"], capture_output=True, text=True,
                              check=True).stdout
        pages = text.split("\f")
        if not pages[-1].strip():
            pages.pop()  # pdftotext ends every page with a form feed
        counts = [len("".join(page.split())) for page in pages]
        # Thirty students, twenty questions: the page, its tables and charts.
        self.assertLessEqual(len(pages), 6, counts)
        for number, count in enumerate(counts, 1):
            # Some 500 characters are eight lines of text, or a chart with its numbers.
            self.assertGreater(count, 500, f"page {number} of {len(pages)} is almost empty: {counts}")
        for name in ("BULEVI02.CSV", "бележки.txt"):
            self.assertIn(name, text)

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
        self.assertIn("was not written: the folder", done.stderr)  # in the language of the rest
        self.assertFalse(target.parent.exists())
        self.assertTrue(workbook.exists())
        self.assertEqual([p.name for p in self.root.iterdir() if p.name.startswith("report.xlsx")], ["report.xlsx"])


if __name__ == "__main__":
    unittest.main()
