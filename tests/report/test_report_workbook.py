"""The class report's workbook, opened with openpyxl: a sheet per table with
the names a workbook allows, numbers in number cells, text in string cells
(never a formula), undefined values as empty cells, and cell for cell the
same as the CSV files the report writes beside it.
"""

import csv
import datetime
import os
import re
import unittest
import zipfile

import openpyxl

from report_files import BULGARIAN_LOCALE, ReportFiles

# The two chemistry tests agree in more than the 31 characters a sheet's name
# may have; the second gets a number.
CHEM_A = "ХИМИЯ_КОНТРОЛНА-РАБОТА-ВТОРИ-СРОК-А"
CHEM_B = "ХИМИЯ_КОНТРОЛНА-РАБОТА-ВТОРИ-СРОК-Б"
CSV_OF_SHEET = {
    "Показатели BUL": "BUL-показатели.csv",
    "Ученици BUL": "BUL-ученици.csv",
    "Въпроси BUL": "BUL-въпроси.csv",
    "Отговори BUL": "BUL-отговори.csv",
    "Показатели ХИМИЯ_КОНТРОЛНА-РАБО": CHEM_A + "-показатели.csv",
    "Ученици ХИМИЯ_КОНТРОЛНА-РАБОТА-": CHEM_A + "-ученици.csv",
    "Въпроси ХИМИЯ_КОНТРОЛНА-РАБОТА-": CHEM_A + "-въпроси.csv",
    "Отговори ХИМИЯ_КОНТРОЛНА-РАБОТА": CHEM_A + "-отговори.csv",
    "Показатели ХИМИЯ_КОНТРОЛНА- (2)": CHEM_B + "-показатели.csv",
    "Ученици ХИМИЯ_КОНТРОЛНА-РАБ (2)": CHEM_B + "-ученици.csv",
    "Въпроси ХИМИЯ_КОНТРОЛНА-РАБ (2)": CHEM_B + "-въпроси.csv",
    "Отговори ХИМИЯ_КОНТРОЛНА-РА (2)": CHEM_B + "-отговори.csv",
    "Извън отчета": "leftout.csv",
}
SHEETS = list(CSV_OF_SHEET)


def looks_like_a_value(text):
    """What a spreadsheet could take for a number, a date, a share or a truth
    value: the CSV puts an apostrophe before it; the workbook's string cell
    needs none."""
    text = text.strip()
    if text.upper() in ("TRUE", "FALSE", "ИСТИНА", "НЕИСТИНА"):
        return True
    return any(c.isdigit() for c in text) and all(c.isdigit() or c in " .,:;/-+%()eE$€\u00a0\u202f" for c in text)


def read_csv(path):
    with open(path, "rb") as f:
        data = f.read()
    rows = list(csv.reader(data.decode("cp1251").split("\r\n")[:-1]))
    return rows


class ReportWorkbook(unittest.TestCase):
    LOCALE = "C"

    @classmethod
    def setUpClass(cls):
        cls.files = ReportFiles(cls.LOCALE)
        cls.book = openpyxl.load_workbook(cls.files.workbook)

    @classmethod
    def tearDownClass(cls):
        cls.files.close()

    def rows(self, sheet):
        return [list(row) for row in self.book[sheet].iter_rows()]

    def test_sheets_are_named_and_their_titles_bold_and_frozen(self):
        self.assertEqual(self.book.sheetnames, SHEETS)
        for name in SHEETS:
            with self.subTest(sheet=name):
                sheet = self.book[name]
                self.assertEqual(sheet.freeze_panes, "A2")
                self.assertTrue(all(cell.font.b for cell in sheet[1] if cell.value is not None))

    def test_numbers_are_numbers_and_names_are_strings(self):
        students = {row[2].value: row for row in self.rows("Ученици BUL")[1:]}
        formula = students['=HYPERLINK("http://example.invalid","x")']
        self.assertEqual(formula[2].data_type, "s")
        self.assertEqual(formula[0].value, "@10б")  # no apostrophe: a string cell needs none
        self.assertEqual(formula[1].value, "+3")
        self.assertEqual(formula[1].data_type, "s")
        # The number in class is a number, so that 10 sorts after 2.
        self.assertEqual([row[1].value for row in self.rows("Ученици BUL")[1:3]], [1, 2])
        self.assertIn("<script>alert(1)</script>", students)
        script = students["<script>alert(1)</script>"]
        self.assertEqual([c.value for c in script[4:7]], [2, 3, 67])
        self.assertTrue(all(c.data_type == "n" for c in script[4:7]))
        self.assertEqual(script[3].value, datetime.datetime(2026, 3, 18, 9, 5, 41))

        questions = self.rows("Въпроси BUL")
        self.assertEqual(questions[0][8].value, "Дискриминация")
        self.assertEqual([q[8].value for q in questions[1:]], [0.5222, None, -0.3015])
        self.assertEqual([q[6].value for q in questions[1:]], [0.75, 0.25, 0.5])
        # A key is the numbers of its right answers joined, always text: one
        # type down the column.
        self.assertEqual([q[2].value for q in questions[1:]], ["2", "3", "1+4"])
        self.assertTrue(all(q[2].data_type == "s" for q in questions[1:]))
        # Ratios and shares show as such; the value under them is whole.
        self.assertEqual(questions[1][6].number_format, "0.000")
        self.assertEqual(questions[1][10].number_format, "0%")
        self.assertEqual(questions[1][10].value, 0.25)

        left = self.rows("Извън отчета")
        self.assertEqual([c.value for c in left[2]], ["=cmd.TXT", '-не е файл с резултати, "ред 1"'])
        self.assertEqual(left[2][0].data_type, "s")

    def test_the_tests_figures_have_a_sheet(self):
        figures = {row[0].value: row[1].value for row in self.rows("Показатели BUL")[1:]}
        self.assertEqual(figures["Ученици"], 4)
        self.assertEqual(figures["Алфа на Кронбах"], 0.4286)
        self.assertEqual(figures["Стандартна грешка на измерването"], 0.8465)
        self.assertEqual(figures["Среден процент"], 51.25)
        chem = {row[0].value: row[1].value for row in self.rows("Показатели ХИМИЯ_КОНТРОЛНА-РАБО")[1:]}
        self.assertIsNone(chem["Алфа на Кронбах"])

    def test_every_sheet_prints_on_a4_as_wide_as_the_page(self):
        for name in SHEETS:
            with self.subTest(sheet=name):
                sheet = self.book[name]
                self.assertEqual(sheet.page_setup.paperSize, 9)
                self.assertIn(sheet.page_setup.fitToWidth, (None, 1))  # absent is 1
                self.assertEqual(sheet.page_setup.fitToHeight, 0)
                self.assertTrue(sheet.sheet_properties.pageSetUpPr.fitToPage)
                self.assertEqual(sheet.print_title_rows, "$1:$1")
                self.assertTrue(sheet.print_area)
        self.assertEqual(self.book["Въпроси BUL"].page_setup.orientation, "landscape")
        self.assertEqual(self.book["Ученици BUL"].page_setup.orientation, "landscape")
        self.assertNotEqual(self.book["Отговори BUL"].page_setup.orientation, "landscape")

    def test_a_number_of_17_digits_is_kept_as_the_csv_keeps_it(self):
        # The efficiency of question 1 was 0.1 + 0.2 = 0.30000000000000004,
        # which takes 17 digits; the workbook keeps 16, so both say 0.3.
        questions = self.rows("Въпроси BUL")
        self.assertEqual(questions[1][9].value, 0.3)
        table = read_csv(os.path.join(self.files.csv, "BUL-въпроси.csv"))
        self.assertEqual(table[1][9], "0.3")

    def test_widths_and_margins_are_numbers(self):
        sheet = self.book["Показатели BUL"]
        # The width asked for, and the padding libxlsxwriter adds to it.
        self.assertAlmostEqual(sheet.column_dimensions["A"].width, 34.71, places=2)
        self.assertAlmostEqual(sheet.column_dimensions["B"].width, 14.71, places=2)
        self.assertEqual(sheet.page_margins.left, 0.4)
        self.assertEqual(sheet.page_margins.top, 0.5)

    def test_titles_are_as_tall_as_their_lines_and_keys_are_one_kind(self):
        # "Най-много точки" takes two lines, and its row two lines' height;
        # LibreOffice's print of it is checked in test_report_spreadsheet.
        self.assertGreaterEqual(self.book["Ученици BUL"].row_dimensions[1].height, 30)
        self.assertGreaterEqual(self.book["Въпроси BUL"].row_dimensions[1].height, 30)
        questions = self.rows("Въпроси BUL")
        for row in questions[1:]:
            self.assertEqual(row[2].data_type, "s")
            self.assertEqual(row[2].alignment.horizontal, "center")
        notes = questions[3][18]
        self.assertTrue(notes.alignment.wrap_text)

    def test_no_number_of_the_file_has_a_decimal_comma(self):
        # openpyxl above would refuse a width of "8,71"; a value of "0,75"
        # it would take for text. The file's own bytes say it outright.
        comma = re.compile(r'(<v>[^<]*\d,\d[^<]*</v>|="-?\d+,\d+")')
        with zipfile.ZipFile(self.files.workbook) as book:
            for name in book.namelist():
                if name.endswith(".xml"):
                    with self.subTest(part=name):
                        self.assertIsNone(comma.search(book.read(name).decode("utf-8")))

    def test_every_cell_says_what_the_csv_says(self):
        for sheet, name in CSV_OF_SHEET.items():
            with self.subTest(sheet=sheet):
                table = read_csv(os.path.join(self.files.csv, name))
                rows = self.rows(sheet)
                self.assertEqual(len(rows), len(table))
                for r, (cells, fields) in enumerate(zip(rows, table)):
                    values = [c.value for c in cells]
                    values += [None] * (len(fields) - len(values))
                    self.assertEqual(len(values), len(fields), f"row {r + 1}")
                    for c, (value, field) in enumerate(zip(values, fields)):
                        where = f"row {r + 1}, column {c + 1}"
                        if value is None:
                            self.assertEqual(field, "", where)
                        elif isinstance(value, datetime.datetime):
                            self.assertEqual(value.strftime("%Y-%m-%dT%H:%M:%S"), field, where)
                        elif isinstance(value, (int, float)):
                            # The very same number, to the last bit: both
                            # keep 16 significant digits.
                            self.assertEqual(value, float(field), where)
                        elif value[:1] in ("=", "+", "-", "@") or looks_like_a_value(value):
                            self.assertEqual("'" + value, field, where)
                        else:
                            self.assertEqual(value, field, where)


class ReportWorkbookUnderBulgarian(ReportWorkbook):
    """The workbook written on a Bulgarian computer: everything above holds."""

    LOCALE = BULGARIAN_LOCALE

    def test_the_workbook_is_the_one_written_under_c(self):
        written_under_c = ReportFiles("C")
        try:
            with zipfile.ZipFile(self.files.workbook) as bg, zipfile.ZipFile(written_under_c.workbook) as c:
                self.assertEqual(bg.namelist(), c.namelist())
                for name in bg.namelist():
                    if name == "docProps/core.xml":
                        continue  # the time it was written
                    with self.subTest(part=name):
                        self.assertEqual(bg.read(name), c.read(name))
        finally:
            written_under_c.close()


if __name__ == "__main__":
    unittest.main(verbosity=2)
