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
#include <functional>

#include "report/report_writers.h"

namespace kv::report::detail {

// Why something failed, in Bulgarian and in English.
struct Cause {
    QString bg;
    QString en;
};

// Why a file could not be created, in the teacher's words, with the
// system's own reason after it.
inline Cause OpenFailureCause(const QString& path, const QString& systemReason) {
    const QFileInfo target(path);
    const QFileInfo folder(target.absolutePath());
    const QString where = QDir::toNativeSeparators(folder.absoluteFilePath());
    Cause cause;
    if (!folder.exists())
        cause = {QStringLiteral("папката „%1“ не съществува").arg(where),
                 QStringLiteral("the folder \"%1\" does not exist").arg(where)};
    else if (!folder.isDir())
        cause = {QStringLiteral("„%1“ не е папка").arg(where), QStringLiteral("\"%1\" is not a folder").arg(where)};
    else if (target.isDir())
        cause = {QStringLiteral("на това място има папка със същото име"),
                 QStringLiteral("a folder of the same name is in its place")};
    else
        cause = {QStringLiteral("в папката не може да се пише"), QStringLiteral("the folder cannot be written to")};
    return {QStringLiteral("%1 (%2)").arg(cause.bg, systemReason), QStringLiteral("%1 (%2)").arg(cause.en, systemReason)};
}

inline WriteStatus NotWritten(const QString& path, const Cause& cause) {
    const QString file = QDir::toNativeSeparators(path);
    return {false, QStringLiteral("Файлът „%1“ не е записан: %2.").arg(file, cause.bg),
            QStringLiteral("The file \"%1\" was not written: %2.").arg(file, cause.en)};
}

inline Cause DiskFull(const QString& reason) {
    return {QStringLiteral("записът не успя, може би дискът е пълен (%1)").arg(reason),
            QStringLiteral("writing failed, the disk may be full (%1)").arg(reason)};
}

// The same for bytes made a piece at a time: `produce` hands each piece to
// the function it is given, which says whether it was written.
inline WriteStatus SaveStreamed(const QString& path,
                                const std::function<bool(const std::function<bool(const QByteArray&)>&)>& produce) {
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) return NotWritten(path, OpenFailureCause(path, file.errorString()));
    // The data is handed to the system before the commit: a full disk shows
    // here, where the commit alone could take an empty file for a whole one.
    const bool written =
        produce([&file](const QByteArray& bytes) { return file.write(bytes) == bytes.size(); }) && file.flush();
    if (!written) {
        const QString reason = file.errorString();
        file.cancelWriting();
        return NotWritten(path, DiskFull(reason));
    }
    if (!file.commit())
        return NotWritten(path, {QStringLiteral("записът не можа да завърши, може би дискът е пълен (%1)")
                                     .arg(file.errorString()),
                                 QStringLiteral("writing could not be finished, the disk may be full (%1)")
                                     .arg(file.errorString())});
    return {};
}

inline WriteStatus SaveWhole(const QString& path, const QByteArray& bytes) {
    return SaveStreamed(path, [&bytes](const std::function<bool(const QByteArray&)>& write) { return write(bytes); });
}

}  // namespace kv::report::detail
