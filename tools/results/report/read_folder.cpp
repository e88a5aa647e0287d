// Reading a folder of results files for the class report: one file at a
// time, each read whole and let go once its record is kept, so that a
// school's year of files needs no more memory than their records.
//
// A lab's files come as one subfolder per workstation (every workstation
// writes the same name, so they cannot share a folder): the whole tree is
// read, and each file is named by its path below the folder. Every entry
// whose name says results file is accounted for: read, or left out with
// the reason, so that no student goes missing unseen.

#include <dirent.h>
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

    // `shownAs` is the folder's path below the one read, with a slash at the
    // end ("" for the folder read itself).
    void readFolder(const QString& path, const QString& shownAs, int depth) {
        // Everything the folder holds, links and special files too: a file
        // a filter would hide is a student the teacher would not see. The
        // kind of each entry comes with its name; only an entry of unknown
        // kind is looked at on its own.
        DIR* dir = ::opendir(QFile::encodeName(path).constData());
        if (!dir) {
            const int error = errno;
            builder_.leaveOut(
                shownAs.isEmpty() ? QStringLiteral("./") : shownAs,
                QStringLiteral("папката не може да бъде прочетена: %1; файловете в нея не са в отчета")
                    .arg(error == EACCES || error == EPERM
                             ? QStringLiteral("няма право за четене (%1)").arg(SystemReason(error))
                             : SystemReason(error)));
            return;
        }
        std::vector<QString> folders;  // names
        while (const dirent* entry = ::readdir(dir)) {
            const QString name = QFile::decodeName(entry->d_name);
            if (name == QLatin1String(".") || name == QLatin1String("..")) continue;
            const QString full = path + QLatin1Char('/') + name;
            bool isFolder = entry->d_type == DT_DIR;
            if (entry->d_type == DT_UNKNOWN) {
                struct stat st {};
                isFolder = ::lstat(QFile::encodeName(full).constData(), &st) == 0 && S_ISDIR(st.st_mode);
            }
            // A folder is gone into, never a link to one: a link back up the
            // tree would have no end.
            if (isFolder)
                folders.push_back(name);
            else if (NamedLikeResults(name))
                readFile(full, shownAs + name);
        }
        ::closedir(dir);
        for (const QString& folder : folders) {
            if (NamedLikeResults(folder))
                builder_.leaveOut(
                    shownAs + folder,
                    QStringLiteral("не е файл, а папка; файловете в нея са прочетени поотделно"));
            if (depth < kDeepestFolder)
                readFolder(path + QLatin1Char('/') + folder, shownAs + folder + QLatin1Char('/'), depth + 1);
            else
                builder_.leaveOut(shownAs + folder + QLatin1Char('/'),
                                  QStringLiteral("папката е твърде дълбоко в дървото; файловете в нея не са "
                                                 "прочетени"));
        }
    }

    ClassReport finish() && { return std::move(builder_).build(QDir::cleanPath(root_.absolutePath())); }

private:
    // `name` is the file's path below the folder read, as the report shows it.
    void readFile(const QString& path, const QString& name) {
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
        // As much as the file holds (and a byte more, had it grown since):
        // asking for the largest size would make every read take that much.
        QByteArray bytes(static_cast<qsizetype>(st.st_size) + 1, Qt::Uninitialized);
        qsizetype got = 0;
        while (got < bytes.size()) {
            const ssize_t n = ::read(fd, bytes.data() + got, static_cast<std::size_t>(bytes.size() - got));
            if (n < 0 && errno == EINTR) continue;
            if (n < 0) {
                const int error = errno;
                ::close(fd);
                builder_.leaveOut(name, OpenFailure(error));
                return;
            }
            if (n == 0) break;
            got += n;
        }
        ::close(fd);
        bytes.truncate(got);
        builder_.add(name, results::ReadResults(bytes, false));
    }

    QDir root_;
    ReportBuilder builder_;
};

}  // namespace

ClassReport ReadFolder(const QString& folder) {
    FolderReader reader{QDir(folder)};
    reader.readFolder(folder, QString(), 0);
    return std::move(reader).finish();
}

}  // namespace kv::report
