// Writes the hand-made class report as the page, the workbook and the CSV
// files into one folder, for the browser and workbook tests:
//   kvarelon_report_render_fixture OUT_FOLDER
// OUT_FOLDER/report.html, OUT_FOLDER/report.xlsx, OUT_FOLDER/csv/ (for an
// English spreadsheet) and OUT_FOLDER/csv-bg/ (for a Bulgarian one).
#include <QApplication>
#include <QDir>
#include <cstdio>

#include "report/report_writers.h"
#include "report_fixture.h"

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const QStringList args = QApplication::arguments();
    if (args.size() != 2) {
        std::fprintf(stderr, "usage: %s OUT_FOLDER\n", argv[0]);
        return 2;
    }
    const QDir out(args.at(1));
    if (!out.mkpath(QStringLiteral("csv")) || !out.mkpath(QStringLiteral("csv-bg"))) {
        std::fprintf(stderr, "cannot create %s\n", qPrintable(out.filePath(QStringLiteral("csv"))));
        return 1;
    }
    const kv::report::ClassReport report = kv::report::testing::HostileClassReport();
    const kv::report::WriteStatus statuses[] = {
        kv::report::WriteHtml(report, out.filePath(QStringLiteral("report.html"))),
        kv::report::WriteXlsx(report, out.filePath(QStringLiteral("report.xlsx"))),
        kv::report::WriteCsv(report, out.filePath(QStringLiteral("csv")), kv::report::CsvLocale::English),
        kv::report::WriteCsv(report, out.filePath(QStringLiteral("csv-bg")), kv::report::CsvLocale::Bulgarian),
    };
    int failures = 0;
    for (const kv::report::WriteStatus& status : statuses) {
        if (status.ok) continue;
        std::fprintf(stderr, "%s\n", status.error.toUtf8().constData());
        ++failures;
    }
    return failures == 0 ? 0 : 1;
}
