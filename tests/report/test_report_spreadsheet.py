"""The report's CSV tables opened by LibreOffice Calc, headless, the way a
spreadsheet of each language opens them: the Bulgarian form under the
Bulgarian language (decimal comma), the English form under English. Numbers
come in as numbers, keys and names as text, the start of a run as a date;
and the English form opened under Bulgarian does lose its decimals, so the
test sees the fault it guards against. The workbook written on a Bulgarian
computer is opened in the same run under Bulgarian: its numbers and dates
are whole.

Exits with 77 (skipped) only when LibreOffice is not installed.
"""

import datetime
import glob
import os
import shutil
import subprocess
import sys
import tempfile
import unittest

import openpyxl

from report_files import BULGARIAN_LOCALE, ReportFiles, locale_environment

SOFFICE = os.environ.get("KVARELON_SOFFICE") or shutil.which("soffice") or shutil.which("libreoffice")
BULGARIAN, ENGLISH = 1026, 1033  # the languages' identifiers in the CSV filter's options
MS_1251 = 34  # LibreOffice's number for the Windows-1251 code page


def open_in_calc(csv_files, separator, language, out, workbooks=(), locale_name="C"):
    """Converts the CSV files (and workbooks) to workbooks as Calc reads them,
    Calc running under `locale_name`; returns {name: rows of values} for a CSV
    file, {name: {sheet: rows of values}} for a workbook."""
    options = f"CSV:{ord(separator)},34,{MS_1251},1,,{language}"
    done = subprocess.run(
        [SOFFICE, f"-env:UserInstallation=file://{out}/profile", "--headless", "--norestore",
         "--convert-to", "xlsx", "--infilter=" + options, "--outdir", out, *csv_files, *workbooks],
        capture_output=True, text=True, timeout=240, env=dict(locale_environment(locale_name), HOME=out))
    tables = {}
    for path in [*csv_files, *workbooks]:
        name = os.path.splitext(os.path.basename(path))[0]
        book = os.path.join(out, name + ".xlsx")
        if not os.path.exists(book):
            raise AssertionError(f"LibreOffice did not convert {path} ({done.returncode}): {done.stderr[-2000:]}")
        opened = openpyxl.load_workbook(book)
        sheets = {sheet.title: [[cell.value for cell in row] for row in sheet.iter_rows()] for sheet in opened}
        tables[name] = sheets if path in workbooks else sheets[opened.active.title]
    return tables


class TablesInCalc(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.files = ReportFiles()
        cls.bulgarian = ReportFiles(BULGARIAN_LOCALE)
        cls.work = tempfile.TemporaryDirectory(prefix="kvarelon-calc-")
        names = ["BUL-показатели.csv", "BUL-ученици.csv", "BUL-въпроси.csv"]
        cls.opened = {}
        for form, folder, separator, language in (("bg", cls.files.csv_bg, ";", BULGARIAN),
                                                  ("en", cls.files.csv, ",", ENGLISH),
                                                  ("en under bg", cls.files.csv, ",", BULGARIAN)):
            out = os.path.join(cls.work.name, form.replace(" ", "-"))
            os.mkdir(out)
            workbooks = [cls.bulgarian.workbook] if form == "bg" else []
            cls.opened[form] = open_in_calc([os.path.join(folder, n) for n in names], separator, language, out,
                                            workbooks, BULGARIAN_LOCALE if form == "bg" else "C")

    @classmethod
    def tearDownClass(cls):
        cls.work.cleanup()
        cls.files.close()
        cls.bulgarian.close()

    def column(self, form, table, title):
        rows = self.opened[form][table]
        c = rows[0].index(title)
        return [row[c] if c < len(row) else None for row in rows[1:]]

    def test_numbers_stay_numbers_and_keys_stay_text(self):
        for form in ("bg", "en"):
            with self.subTest(form=form):
                self.assertEqual(self.column(form, "BUL-въпроси", "Лекота"), [0.75, 0.25, 0.5])
                self.assertEqual(self.column(form, "BUL-въпроси", "Дискриминация"), [0.5222, None, -0.3015])
                self.assertEqual(self.column(form, "BUL-въпроси", "Секунди Q3"), [41.25, 22.5, 50])
                # A single right answer is its number; two are text, never a sum or a decimal.
                self.assertEqual(self.column(form, "BUL-въпроси", "Ключ"), [2, 3, "1+4"])
                self.assertEqual(self.column(form, "BUL-ученици", "№")[:2], [1, 2])
                self.assertEqual(self.column(form, "BUL-ученици", "Име")[3], "Иван, Петров \"Ванката\"")
                self.assertEqual(self.column(form, "BUL-ученици", "Клас")[2], "'@10б")
                self.assertEqual(self.column(form, "BUL-ученици", "Начало")[0],
                                 datetime.datetime(2026, 3, 18, 9, 5, 41))
                figures = dict(row[:2] for row in self.opened[form]["BUL-показатели"][1:])
                self.assertEqual(figures["Стандартна грешка на измерването"], 0.8465)
                self.assertEqual(figures["Среден процент"], 51.25)

    def test_the_workbook_written_under_bulgarian_keeps_its_decimals_and_dates(self):
        book = self.opened["bg"]["report"]
        figures = {row[0]: row[1] for row in book["Показатели BUL"][1:]}
        self.assertEqual(figures["Алфа на Кронбах"], 0.4286)
        self.assertEqual(figures["Стандартна грешка на измерването"], 0.8465)
        self.assertEqual(figures["Среден процент"], 51.25)
        questions = book["Въпроси BUL"]
        c = questions[0].index("Лекота")
        self.assertEqual([row[c] for row in questions[1:]], [0.75, 0.25, 0.5])
        c = questions[0].index("Секунди Q3")
        self.assertEqual([row[c] for row in questions[1:]], [41.25, 22.5, 50])
        students = book["Ученици BUL"]
        c = students[0].index("Начало")
        self.assertEqual({row[c] for row in students[1:]}, {datetime.datetime(2026, 3, 18, 9, 5, 41)})

    def test_the_english_form_under_bulgarian_loses_its_decimals(self):
        facility = self.column("en under bg", "BUL-въпроси", "Лекота")
        self.assertNotEqual(facility, [0.75, 0.25, 0.5])


if __name__ == "__main__":
    if not SOFFICE:
        print("LibreOffice is not installed: skipped")
        sys.exit(77)
    unittest.main(verbosity=2)
