"""The class report's files for the browser and workbook tests.

KVARELON_REPORT_COMMAND is the command that writes them, split on blanks;
the folder to write into is appended as its last argument, and the command
leaves OUT/report.html, OUT/report.xlsx, OUT/csv/*.csv (for an English
spreadsheet) and OUT/csv-bg/*.csv (for a Bulgarian one) there.
"""

import os
import shlex
import subprocess
import tempfile


class ReportFiles:
    """Writes the report once into a temporary folder of its own."""

    def __init__(self):
        command = os.environ.get("KVARELON_REPORT_COMMAND")
        if not command:
            raise RuntimeError("KVARELON_REPORT_COMMAND is not set")
        self._dir = tempfile.TemporaryDirectory(prefix="kvarelon-report-")
        self.folder = self._dir.name
        done = subprocess.run(shlex.split(command) + [self.folder], capture_output=True, text=True, timeout=120,
                              env=dict(os.environ, QT_QPA_PLATFORM="offscreen"))
        if done.returncode != 0:
            raise RuntimeError(f"the report was not written ({done.returncode}): {done.stderr}")
        self.page = os.path.join(self.folder, "report.html")
        self.workbook = os.path.join(self.folder, "report.xlsx")
        self.csv = os.path.join(self.folder, "csv")
        self.csv_bg = os.path.join(self.folder, "csv-bg")

    def close(self):
        self._dir.cleanup()
