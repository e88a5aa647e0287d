#pragma once
// The class report written out: one self-contained HTML page with charts for
// the browser and the printer, an .xlsx workbook, and CSV files of the same
// tables. Each file is written whole or not at all.

#include "report/class_report.h"

#include <QString>

namespace kv::report {

struct WriteStatus {
    bool ok = true;
    QString error;  // in Bulgarian: which file and why
};

// Needs a QApplication (the charts are drawn by Qt Charts and kept as SVG).
[[nodiscard]] WriteStatus WriteHtml(const ClassReport& report, const QString& path);

[[nodiscard]] WriteStatus WriteXlsx(const ClassReport& report, const QString& path);

// Writes <folder>/<TEST>-ученици.csv, -въпроси.csv and -отговори.csv for each
// test, and leftout.csv, in the form of the program's results files
// (Windows-1251, CR LF, comma-separated, RFC 4180 quoting).
[[nodiscard]] WriteStatus WriteCsv(const ClassReport& report, const QString& folder);

}  // namespace kv::report
