"""The class report's files for the browser and workbook tests.

KVARELON_REPORT_COMMAND is the command that writes them, split on blanks;
the folder to write into is appended as its last argument, and the command
leaves OUT/report.html, OUT/report.xlsx, OUT/csv/*.csv (for an English
spreadsheet) and OUT/csv-bg/*.csv (for a Bulgarian one) there.
"""

import locale
import os
import shlex
import subprocess
import tempfile

# The language of a Bulgarian teacher's computer: a decimal comma, which no
# file written for a machine may show.
BULGARIAN_LOCALE = "bg_BG.UTF-8"


def locale_environment(name):
    """The environment of a program run under the locale `name` (all of its
    categories), which must be installed: a test of the Bulgarian locale
    that quietly ran under C would prove nothing."""
    if name != "C":
        saved = locale.setlocale(locale.LC_ALL)
        try:
            locale.setlocale(locale.LC_ALL, name)
        except locale.Error as error:
            raise RuntimeError(f"the locale {name} is not installed ({error}): run tools/install-deps.sh, "
                               f"or localedef -i bg_BG -f UTF-8 {name}") from error
        finally:
            locale.setlocale(locale.LC_ALL, saved)
    return dict(os.environ, LANG=name, LC_ALL=name, LANGUAGE="")


class ReportFiles:
    """Writes the report once into a temporary folder of its own, under the
    locale given (C by default)."""

    def __init__(self, locale_name="C"):
        command = os.environ.get("KVARELON_REPORT_COMMAND")
        if not command:
            raise RuntimeError("KVARELON_REPORT_COMMAND is not set")
        self._dir = tempfile.TemporaryDirectory(prefix="kvarelon-report-")
        self.folder = self._dir.name
        done = subprocess.run(shlex.split(command) + [self.folder], capture_output=True, text=True, timeout=120,
                              env=dict(locale_environment(locale_name), QT_QPA_PLATFORM="offscreen"))
        if done.returncode != 0:
            raise RuntimeError(f"the report was not written ({done.returncode}): {done.stderr}")
        self.page = os.path.join(self.folder, "report.html")
        self.workbook = os.path.join(self.folder, "report.xlsx")
        self.csv = os.path.join(self.folder, "csv")
        self.csv_bg = os.path.join(self.folder, "csv-bg")

    def close(self):
        self._dir.cleanup()
