#pragma once
// The class report written out: one self-contained HTML page with charts for
// the browser and the printer, an .xlsx workbook, and CSV files of the same
// tables. Each file is written whole or not at all.

#include "report/class_report.h"

#include <QString>

namespace kv::report {

struct WriteStatus {
    bool ok = true;
    QString error;         // in Bulgarian: which file and why
    QString errorEnglish;  // the same in English, for a terminal that speaks it
};

// Needs a QApplication (the charts are drawn by Qt Charts and kept as SVG).
[[nodiscard]] WriteStatus WriteHtml(const ClassReport& report, const QString& path);

[[nodiscard]] WriteStatus WriteXlsx(const ClassReport& report, const QString& path);

namespace detail {
// The same with at most `sheetRows` rows below the titles on a sheet (a
// workbook's sheet holds 1,048,575): a longer table goes on in sheets named
// like the first with " (2)", " (3)", … For the tests, which cannot write a
// million rows each time.
[[nodiscard]] WriteStatus WriteXlsx(const ClassReport& report, const QString& path, std::size_t sheetRows);
}  // namespace detail

// The spreadsheet the CSV files are for: one of a Bulgarian locale reads a
// decimal comma, fields separated by semicolons; one of an English locale a
// decimal point, fields separated by commas.
enum class CsvLocale { Bulgarian, English };

// Writes <folder>/<TEST>-показатели.csv, -ученици.csv, -въпроси.csv and
// -отговори.csv for each test, and leftout.csv: Windows-1251, CR LF, RFC 4180
// quoting, numbers unrounded.
[[nodiscard]] WriteStatus WriteCsv(const ClassReport& report, const QString& folder,
                                   CsvLocale locale = CsvLocale::English);

}  // namespace kv::report
