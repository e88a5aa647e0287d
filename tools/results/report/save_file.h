#pragma once
// Writing one of the report's files whole or not at all: the bytes go to a
// temporary file beside the target, which takes the target's name only when
// everything is on the disk. The teacher never finds half a page or half a
// table, and a page from an earlier run stays as it was when a new one fails.

#include <QByteArray>
#include <QDir>
#include <QFileInfo>
#include <QSaveFile>
#include <QString>

#include "report/report_writers.h"

namespace kv::report::detail {

// Why a file could not be created, in the teacher's words, with the
// system's own reason after it.
inline QString OpenFailureCause(const QString& path, const QString& systemReason) {
    const QFileInfo target(path);
    const QFileInfo folder(target.absolutePath());
    QString cause;
    if (!folder.exists())
        cause = QStringLiteral("папката „%1“ не съществува")
                    .arg(QDir::toNativeSeparators(folder.absoluteFilePath()));
    else if (!folder.isDir())
        cause = QStringLiteral("„%1“ не е папка").arg(QDir::toNativeSeparators(folder.absoluteFilePath()));
    else if (target.isDir())
        cause = QStringLiteral("на това място има папка със същото име");
    else
        cause = QStringLiteral("в папката не може да се пише");
    return QStringLiteral("%1 (%2)").arg(cause, systemReason);
}

inline QString NotWritten(const QString& path, const QString& cause) {
    return QStringLiteral("Файлът „%1“ не е записан: %2.").arg(QDir::toNativeSeparators(path), cause);
}

inline WriteStatus SaveWhole(const QString& path, const QByteArray& bytes) {
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return {false, NotWritten(path, OpenFailureCause(path, file.errorString()))};
    // The data is handed to the system before the commit: a full disk shows
    // here, where the commit alone could take an empty file for a whole one.
    if (file.write(bytes) != bytes.size() || !file.flush()) {
        const QString reason = file.errorString();
        file.cancelWriting();
        return {false,
                NotWritten(path, QStringLiteral("записът не успя, може би дискът е пълен (%1)").arg(reason))};
    }
    if (!file.commit())
        return {false,
                NotWritten(path, QStringLiteral("записът не можа да завърши, може би дискът е пълен (%1)")
                                     .arg(file.errorString()))};
    return {};
}

}  // namespace kv::report::detail
