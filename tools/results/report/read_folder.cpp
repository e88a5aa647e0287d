// Reading a folder of results files for the class report: one file at a
// time, each read whole and let go once its record is kept, so that a
// school's year of files needs no more memory than their records.

#include "report/class_report.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace kv::report {
namespace {

// A results file of 70 questions, each with a long written argument, stays
// far below this; anything larger is not one.
constexpr qint64 kLargestResultsFile = 16 * 1024 * 1024;

}  // namespace

ClassReport ReadFolder(const QString& folder) {
    ReportBuilder builder;
    QDir dir(folder);
    const QFileInfoList files =
        dir.entryInfoList({QStringLiteral("*.csv"), QStringLiteral("*.txt")}, QDir::Files | QDir::Readable | QDir::Hidden,
                          QDir::Name | QDir::IgnoreCase);
    for (const QFileInfo& info : files) {
        const QString name = info.fileName();
        if (info.size() > kLargestResultsFile) {
            builder.leaveOut(name, QStringLiteral("файлът е твърде голям за файл с резултати (%1 MiB)")
                                       .arg(info.size() / (1024 * 1024)));
            continue;
        }
        QFile file(info.filePath());
        if (!file.open(QIODevice::ReadOnly)) {
            builder.leaveOut(name, QStringLiteral("файлът не може да бъде прочетен: ") + file.errorString());
            continue;
        }
        const QByteArray bytes = file.read(kLargestResultsFile + 1);
        if (file.error() != QFileDevice::NoError) {
            builder.leaveOut(name, QStringLiteral("файлът не може да бъде прочетен: ") + file.errorString());
            continue;
        }
        builder.add(name, results::ReadResults(bytes, false));
    }
    return std::move(builder).build(QDir::cleanPath(dir.absolutePath()));
}

}  // namespace kv::report
