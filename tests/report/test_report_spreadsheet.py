"""The report's CSV tables and its workbook opened by LibreOffice Calc,
headless, the way a teacher's Calc opens them: with its import's own
defaults (LibreOffice 7.4: fields separated by commas, semicolons and tabs
alike, "detect special numbers" and "quoted field as text" off, the
language of the system) and the character set docs/report.md tells her to
choose, Windows-1251.

The Bulgarian form under a Bulgarian LibreOffice, the English form under an
English one: numbers come in as numbers, the start of a run as a date and
time, and names, classes, grades and keys as text, even those that look
like numbers or dates. One LibreOffice run for each language: the Bulgarian
one also opens the English form, which loses its decimals there (so the
test sees the fault it guards against), and the workbook written under the
Bulgarian locale, whose numbers and dates must be whole. A third run prints
the workbook to PDF: every title whole on its rows, broken between words
only, and no text over another (pdftotext gives each word's box).

Exits with 77 (skipped) only when LibreOffice is not installed.
"""

import datetime
import html
import os
import re
import shutil
import subprocess
import sys
import tempfile
import unittest

import openpyxl

from report_files import BULGARIAN_LOCALE, ReportFiles, locale_environment

SOFFICE = os.environ.get("KVARELON_SOFFICE") or shutil.which("soffice") or shutil.which("libreoffice")
MS_1251 = 34  # LibreOffice's number for the Windows-1251 code page
# The import dialog's defaults, the character set aside: separated by comma,
# semicolon and tab; text in double quotes; from the first line; no column
# types; the language of the system (0); quoted fields not forced to text;
# special numbers (dates, times, percents, exponents) not detected.
DIALOG_DEFAULTS = f"CSV:44/59/9,34,{MS_1251},1,,0,false,false"
CHEM_B = "ХИМИЯ_КОНТРОЛНА-РАБОТА-ВТОРИ-СРОК-Б"
TABLES = ["BUL-показатели.csv", "BUL-ученици.csv", "BUL-въпроси.csv", CHEM_B + "-ученици.csv"]


def open_in_calc(files, out, locale_name):
    """Converts the files (CSV tables and workbooks) to workbooks as Calc
    reads them, Calc running under `locale_name`, in one run; returns
    {name: rows of values} for a CSV file, {name: {sheet: rows}} for a workbook."""
    done = subprocess.run(
        [SOFFICE, f"-env:UserInstallation=file://{out}/profile", "--headless", "--norestore",
         "--convert-to", "xlsx", "--infilter=" + DIALOG_DEFAULTS, "--outdir", out, *files],
        capture_output=True, text=True, timeout=280, env=dict(locale_environment(locale_name), HOME=out))
    tables = {}
    for path in files:
        name, extension = os.path.splitext(os.path.basename(path))
        book = os.path.join(out, name + ".xlsx")
        if not os.path.exists(book):
            raise AssertionError(f"LibreOffice did not convert {path} ({done.returncode}): {done.stderr[-2000:]}")
        opened = openpyxl.load_workbook(book)
        sheets = {sheet.title: [[cell.value for cell in row] for row in sheet.iter_rows()] for sheet in opened}
        tables[name] = sheets if extension == ".xlsx" else sheets[opened.active.title]
    return tables


def print_to_pdf(workbook, out):
    """The workbook printed by Calc to PDF; returns each page's words as
    (text, xMin, yMin, xMax, yMax)."""
    done = subprocess.run(
        [SOFFICE, f"-env:UserInstallation=file://{out}/profile", "--headless", "--norestore",
         "--convert-to", "pdf", "--outdir", out, workbook],
        capture_output=True, text=True, timeout=280, env=dict(locale_environment("C"), HOME=out))
    pdf = os.path.join(out, os.path.splitext(os.path.basename(workbook))[0] + ".pdf")
    if not os.path.exists(pdf):
        raise AssertionError(f"LibreOffice did not print {workbook} ({done.returncode}): {done.stderr[-2000:]}")
    layout = subprocess.run(["pdftotext", "-bbox-layout", pdf, "-"], capture_output=True, text=True,
                            check=True).stdout
    word = re.compile(r'<word xMin="([\d.]+)" yMin="([\d.]+)" xMax="([\d.]+)" yMax="([\d.]+)">([^<]*)</word>')
    return [[(html.unescape(m[4]), *map(float, m[:4])) for m in word.findall(page)]
            for page in layout.split("<page ")[1:]]


def column(rows, title):
    c = rows[0].index(title)
    return [row[c] if c < len(row) else None for row in rows[1:]]


class TablesInCalc(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.files = ReportFiles("C")
        cls.bulgarian = ReportFiles(BULGARIAN_LOCALE)
        cls.work = tempfile.TemporaryDirectory(prefix="kvarelon-calc-")
        work = cls.work.name
        # The English form beside the Bulgarian one in the Bulgarian run,
        # under names of its own.
        english_copies = os.path.join(work, "en-copies")
        os.mkdir(english_copies)
        for name in TABLES:
            shutil.copy(os.path.join(cls.files.csv, name), os.path.join(english_copies, "en-" + name))
        for folder in ("bg", "en"):
            os.mkdir(os.path.join(work, folder))
        cls.bg = open_in_calc([os.path.join(cls.bulgarian.csv_bg, n) for n in TABLES]
                              + [os.path.join(english_copies, "en-" + n) for n in TABLES]
                              + [cls.bulgarian.workbook], os.path.join(work, "bg"), BULGARIAN_LOCALE)
        cls.en = open_in_calc([os.path.join(cls.files.csv, n) for n in TABLES], os.path.join(work, "en"), "C")
        cls.opened = {"bg": cls.bg, "en": cls.en}
        os.mkdir(os.path.join(work, "pdf"))
        cls.pages = print_to_pdf(cls.files.workbook, os.path.join(work, "pdf")) if shutil.which("pdftotext") else None
        # The titles of every sheet, as the workbook has them.
        cls.titles = {cell.value for sheet in openpyxl.load_workbook(cls.files.workbook) for cell in sheet[1]}

    @classmethod
    def tearDownClass(cls):
        cls.work.cleanup()
        cls.files.close()
        cls.bulgarian.close()

    def table(self, form, name):
        return self.opened[form][os.path.splitext(name)[0]]

    def test_numbers_stay_numbers(self):
        for form in ("bg", "en"):
            with self.subTest(form=form):
                questions = self.table(form, "BUL-въпроси.csv")
                self.assertEqual(column(questions, "Лекота"), [0.75, 0.25, 0.5])
                self.assertEqual(column(questions, "Дискриминация"), [0.5222, None, -0.3015])
                self.assertEqual(column(questions, "Секунди Q3"), [41.25, 22.5, 50])
                figures = dict(row[:2] for row in self.table(form, "BUL-показатели.csv")[1:])
                self.assertEqual(figures["Стандартна грешка на измерването"], 0.8465)
                self.assertEqual(figures["Среден процент"], 51.25)
                self.assertEqual(column(self.table(form, "BUL-ученици.csv"), "№")[:2], [1, 2])
                self.assertEqual(column(self.table(form, CHEM_B + "-ученици.csv"), "№"), [10, 7])

    def test_the_start_of_a_run_is_a_date_and_time(self):
        for form in ("bg", "en"):
            with self.subTest(form=form):
                for table in ("BUL-ученици.csv", CHEM_B + "-ученици.csv"):
                    self.assertEqual(set(column(self.table(form, table), "Начало")),
                                     {datetime.datetime(2026, 3, 18, 9, 5, 41)}, table)

    def test_text_stays_text_even_where_it_looks_like_a_number(self):
        for form in ("bg", "en"):
            with self.subTest(form=form):
                # Every key is text, a single answer's too: one type down the column.
                self.assertEqual(column(self.table(form, "BUL-въпроси.csv"), "Ключ"), ["'2", "'3", "'1+4"])
                students = self.table(form, "BUL-ученици.csv")
                self.assertEqual(column(students, "Име")[3], "Иван, Петров \"Ванката\"")
                self.assertEqual(column(students, "Клас")[2], "'@10б")
                self.assertEqual(column(students, "№")[2:], ["'+3", "'-4"])
                # Names, classes and grades a spreadsheet would read as a
                # number, a date or a share keep their text, after an apostrophe.
                twin = self.table(form, CHEM_B + "-ученици.csv")
                self.assertEqual(column(twin, "Име"), ["'1e5", "'50%"])
                self.assertEqual(column(twin, "Клас"), ["'10.1", "'10/1"])
                self.assertEqual(column(twin, "Оценка"), ["'5.50", "'2,00"])

    def test_the_printed_titles_are_whole_and_cover_nothing(self):
        if self.pages is None:
            self.skipTest("pdftotext (poppler-utils) is not installed")
        printed = [w for page in self.pages for w in page]
        words = {w[0] for w in printed}
        title_words = {word for title in self.titles for word in title.split()}
        for word in sorted(title_words):
            with self.subTest(word=word):
                # On the page whole: a title cut off by a row too low, or
                # broken inside a word ("Дискриминац" and "ия"), is not. A
                # compound may break after its hyphen ("най-" and "малко").
                parts = re.findall(r"[^-]+-?", word)
                whole = word in words or all(part in words for part in parts)
                self.assertTrue(whole, f"{word!r} is not on the pages whole")
                fragments = {w for w in words if len(w) >= 3 and w != word and not w.endswith("-")
                             and (word.startswith(w) or word.endswith(w)) and w not in title_words
                             and w not in parts}
                self.assertEqual(fragments, set())
        for number, page in enumerate(self.pages, 1):
            for i, a in enumerate(page):
                for b in page[i + 1:]:
                    # Two words may not stand on one another: a title taller
                    # than its row would run over the row below. (The lines
                    # of one cell lie closer than the font's whole box, so
                    # the boxes of two lines may touch by a little.)
                    overlap_x = min(a[3], b[3]) - max(a[1], b[1])
                    overlap_y = min(a[4], b[4]) - max(a[2], b[2])
                    height = min(a[4] - a[2], b[4] - b[2])
                    self.assertFalse(overlap_x > 0.5 and overlap_y > 0.4 * height,
                                     f"page {number}: {a[0]!r} and {b[0]!r} overlap")

    def test_the_english_form_under_bulgarian_loses_its_decimals(self):
        facility = column(self.table("bg", "en-BUL-въпроси.csv"), "Лекота")
        self.assertNotEqual(facility, [0.75, 0.25, 0.5])

    def test_the_workbook_written_under_bulgarian_keeps_its_decimals_and_dates(self):
        book = self.bg["report"]
        figures = {row[0]: row[1] for row in book["Показатели BUL"][1:]}
        self.assertEqual(figures["Алфа на Кронбах"], 0.4286)
        self.assertEqual(figures["Стандартна грешка на измерването"], 0.8465)
        self.assertEqual(figures["Среден процент"], 51.25)
        questions = book["Въпроси BUL"]
        self.assertEqual(column(questions, "Лекота"), [0.75, 0.25, 0.5])
        self.assertEqual(column(questions, "Секунди Q3"), [41.25, 22.5, 50])
        self.assertEqual(column(questions, "Ключ"), ["2", "3", "1+4"])
        students = book["Ученици BUL"]
        self.assertEqual(set(column(students, "Начало")), {datetime.datetime(2026, 3, 18, 9, 5, 41)})


if __name__ == "__main__":
    if not SOFFICE:
        print("LibreOffice is not installed: skipped")
        sys.exit(77)
    unittest.main(verbosity=2)
