// Reading a folder of results files for the class report: one file at a
// time, each read whole and let go once its record is kept, so that a
// school's year of files needs no more memory than their records.
//
// A lab's files come as one subfolder per workstation (every workstation
// writes the same name, so they cannot share a folder): the whole tree is
// read, and each file is named by its path below the folder. Every entry
// whose name says results file is accounted for: read, or left out with
// the reason, so that no student goes missing unseen.

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <cerrno>
#include <cstring>

#include "report/class_report.h"

namespace kv::report {
namespace {

// A results file of 70 questions, each with a long written argument, stays
// far below this; anything larger is not one.
constexpr qint64 kLargestResultsFile = 16 * 1024 * 1024;

// A USB stick copied whole holds <stick>/TEST/<file>; a lab of such copies
// one more level. Deeper than this is no teacher's folder of results.
constexpr int kDeepestFolder = 8;

bool NamedLikeResults(const QString& name) {
    return name.endsWith(QLatin1String(".csv"), Qt::CaseInsensitive) ||
           name.endsWith(QLatin1String(".txt"), Qt::CaseInsensitive);
}

QString SystemReason(int error) { return QString::fromLocal8Bit(std::strerror(error)); }

// Why a file could not be opened, in the teacher's words first.
QString OpenFailure(int error) {
    switch (error) {
        case EACCES:
        case EPERM:
            return QStringLiteral(
                       "файлът не може да бъде прочетен: няма право за четене (%1); копирайте го "
                       "отново или поискайте право за четене")
                .arg(SystemReason(error));
        case ELOOP:
            return QStringLiteral("не е файл: символна връзка, която води в кръг (%1)")
                .arg(SystemReason(error));
        case ENOENT:
            return QStringLiteral("не е файл: символна връзка към файл, който липсва (%1)")
                .arg(SystemReason(error));
        default:
            return QStringLiteral("файлът не може да бъде прочетен: %1").arg(SystemReason(error));
    }
}

QString NotRegular(mode_t mode) {
    if (S_ISDIR(mode)) return QStringLiteral("не е файл, а папка");
    if (S_ISFIFO(mode)) return QStringLiteral("не е обикновен файл, а канал (FIFO)");
    if (S_ISSOCK(mode)) return QStringLiteral("не е обикновен файл, а гнездо (socket)");
    if (S_ISCHR(mode) || S_ISBLK(mode)) return QStringLiteral("не е обикновен файл, а устройство");
    return QStringLiteral("не е обикновен файл");
}

class FolderReader {
public:
    explicit FolderReader(const QDir& root) : root_(root) {}

    void readFolder(const QString& path, int depth) {
        QDir dir(path);
        // Everything the folder holds, links and special files too: a file
        // the filter would hide is a student the teacher would not see.
        const QFileInfoList entries =
            dir.entryInfoList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                              QDir::Name | QDir::IgnoreCase);
        if (entries.isEmpty() && !dir.isReadable()) {
            builder_.leaveOut(
                shown(path) + QLatin1Char('/'),
                QStringLiteral("папката не може да бъде прочетена: няма право за четене; файловете в "
                               "нея не са в отчета"));
            return;
        }
        for (const QFileInfo& info : entries) {
            const QString name = info.fileName();
            // A folder is gone into, not followed through a link: a link
            // back up the tree would have no end.
            if (info.isDir() && !info.isSymLink()) {
                if (NamedLikeResults(name))
                    builder_.leaveOut(
                        shown(info.filePath()),
                        QStringLiteral("не е файл, а папка; файловете в нея са прочетени поотделно"));
                if (depth < kDeepestFolder)
                    readFolder(info.filePath(), depth + 1);
                else
                    builder_.leaveOut(
                        shown(info.filePath()) + QLatin1Char('/'),
                        QStringLiteral("папката е твърде дълбоко в дървото; файловете в нея не са "
                                       "прочетени"));
                continue;
            }
            if (NamedLikeResults(name)) readFile(info.filePath());
        }
    }

    ClassReport finish() && { return std::move(builder_).build(QDir::cleanPath(root_.absolutePath())); }

private:
    // A file's name as the report shows it: its path below the folder read.
    [[nodiscard]] QString shown(const QString& path) const { return root_.relativeFilePath(path); }

    void readFile(const QString& path) {
        const QString name = shown(path);
        const QByteArray native = QFile::encodeName(path);
        // Opened without waiting: a FIFO would otherwise hold the report until
        // something wrote into it. What was opened is then checked, not what
        // the name pointed at a moment before.
        const int fd = ::open(native.constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
        if (fd < 0) {
            builder_.leaveOut(name, OpenFailure(errno));
            return;
        }
        struct stat st {};
        if (::fstat(fd, &st) != 0) {
            const int error = errno;
            ::close(fd);
            builder_.leaveOut(name, OpenFailure(error));
            return;
        }
        if (!S_ISREG(st.st_mode)) {
            ::close(fd);
            builder_.leaveOut(name, NotRegular(st.st_mode));
            return;
        }
        if (st.st_size > kLargestResultsFile) {
            ::close(fd);
            builder_.leaveOut(name, QStringLiteral("файлът е твърде голям за файл с резултати (%1 MiB)")
                                        .arg(static_cast<qint64>(st.st_size) / (1024 * 1024)));
            return;
        }
        QFile file;
        if (!file.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
            ::close(fd);
            builder_.leaveOut(name, QStringLiteral("файлът не може да бъде прочетен: ") + file.errorString());
            return;
        }
        // As much as the file holds (and a byte more, had it grown): asking
        // for the largest size would make every read take that much memory.
        const QByteArray bytes = file.read(static_cast<qint64>(st.st_size) + 1);
        if (file.error() != QFileDevice::NoError) {
            builder_.leaveOut(name, QStringLiteral("файлът не може да бъде прочетен: ") + file.errorString());
            return;
        }
        builder_.add(name, results::ReadResults(bytes, false));
    }

    QDir root_;
    ReportBuilder builder_;
};

}  // namespace

ClassReport ReadFolder(const QString& folder) {
    FolderReader reader{QDir(folder)};
    reader.readFolder(folder, 0);
    return std::move(reader).finish();
}

}  // namespace kv::report
