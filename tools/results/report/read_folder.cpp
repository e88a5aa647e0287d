// Reading a folder of results files for the class report: one file at a
// time, each read whole and let go once its record is kept, so that a
// school's year of files needs no more memory than their records.
//
// A lab's files come as one subfolder per workstation (every workstation
// writes the same name, so they cannot share a folder): the whole tree is
// read, and each file is named by its path below the folder. Every entry
// whose name says results file is accounted for: read, or left out with
// the reason, so that no student goes missing unseen.
//
// A path is the bytes the system gave: a lab's files unpacked from a Windows
// ZIP can have names in Windows-1251, which are no UTF-8, and a round trip
// through text would change them into a name that does not exist. The bytes
// go from the listing to the open unchanged; a name is made text only to be
// shown.

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <utility>

#include "report/class_report.h"

namespace kv::report {
namespace {

// A results file of 70 questions, each with a long written argument, stays
// far below this; anything larger is not one.
constexpr qint64 kLargestResultsFile = 16 * 1024 * 1024;

// A USB stick copied whole holds <stick>/TEST/<file>; a lab of such copies
// one more level. Deeper than this is no teacher's folder of results.
constexpr int kDeepestFolder = 8;

bool EndsWithNoCase(const QByteArray& name, const char* suffix) {
    const auto n = static_cast<qsizetype>(std::strlen(suffix));
    if (name.size() < n) return false;
    for (qsizetype i = 0; i < n; ++i) {
        char c = name.at(name.size() - n + i);
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
        if (c != suffix[i]) return false;
    }
    return true;
}

bool NamedLikeResults(const QByteArray& name) { return EndsWithNoCase(name, ".csv") || EndsWithNoCase(name, ".txt"); }

QString SystemReason(int error) { return QString::fromLocal8Bit(std::strerror(error)); }

// Why an entry is left out, in Bulgarian and in English.
struct Why {
    QString bg;
    QString en;
};

// Why a file could not be opened, in the teacher's words first.
Why OpenFailure(int error) {
    const QString system = SystemReason(error);
    switch (error) {
        case EACCES:
        case EPERM:
            return {QStringLiteral("файлът не може да бъде прочетен: няма право за четене (%1); копирайте го "
                                   "отново или поискайте право за четене")
                        .arg(system),
                    QStringLiteral("the file cannot be read: no right to read it (%1); copy it again or ask for "
                                   "the right to read it")
                        .arg(system)};
        case ELOOP:
            return {QStringLiteral("не е файл: символна връзка, която води в кръг (%1)").arg(system),
                    QStringLiteral("not a file: a symbolic link that goes round in a circle (%1)").arg(system)};
        case ENOENT:
            return {QStringLiteral("не е файл: символна връзка към файл, който липсва (%1)").arg(system),
                    QStringLiteral("not a file: a symbolic link to a file that is missing (%1)").arg(system)};
        default:
            return {QStringLiteral("файлът не може да бъде прочетен: %1").arg(system),
                    QStringLiteral("the file cannot be read: %1").arg(system)};
    }
}

Why NotRegular(mode_t mode) {
    if (S_ISDIR(mode)) return {QStringLiteral("не е файл, а папка"), QStringLiteral("not a file but a folder")};
    if (S_ISFIFO(mode))
        return {QStringLiteral("не е обикновен файл, а канал (FIFO)"), QStringLiteral("not a plain file but a pipe (FIFO)")};
    if (S_ISSOCK(mode))
        return {QStringLiteral("не е обикновен файл, а гнездо (socket)"), QStringLiteral("not a plain file but a socket")};
    if (S_ISCHR(mode) || S_ISBLK(mode))
        return {QStringLiteral("не е обикновен файл, а устройство"), QStringLiteral("not a plain file but a device")};
    return {QStringLiteral("не е обикновен файл"), QStringLiteral("not a plain file")};
}

class FolderReader {
public:
    explicit FolderReader(QString shownRoot) : shownRoot_(std::move(shownRoot)) {}

    // `path` is the folder's path as the system knows it; `shownAs` its path
    // below the one read, as the report shows it, with a slash at the end
    // ("" for the folder read itself).
    void readFolder(const QByteArray& path, const QString& shownAs, int depth) {
        // Everything the folder holds, links and special files too: a file
        // a filter would hide is a student the teacher would not see. The
        // kind of each entry comes with its name; only an entry of unknown
        // kind is looked at on its own.
        DIR* dir = ::opendir(path.constData());
        if (!dir) {
            const int error = errno;
            const bool denied = error == EACCES || error == EPERM;
            builder_.leaveOutFolder(
                shownAs.isEmpty() ? QStringLiteral("./") : shownAs,
                QStringLiteral("папката не може да бъде прочетена: %1; файловете в нея не са в отчета")
                    .arg(denied ? QStringLiteral("няма право за четене (%1)").arg(SystemReason(error))
                                : SystemReason(error)),
                QStringLiteral("the folder cannot be read: %1; its files are not in the report")
                    .arg(denied ? QStringLiteral("no right to read it (%1)").arg(SystemReason(error))
                                : SystemReason(error)));
            return;
        }
        std::vector<QByteArray> folders;  // names
        while (const dirent* entry = ::readdir(dir)) {
            const QByteArray name(entry->d_name);
            if (name == "." || name == "..") continue;
            const QByteArray full = path + '/' + name;
            bool isFolder = entry->d_type == DT_DIR;
            if (entry->d_type == DT_UNKNOWN) {
                struct stat st {};
                isFolder = ::lstat(full.constData(), &st) == 0 && S_ISDIR(st.st_mode);
            }
            // A folder is gone into, never a link to one: a link back up the
            // tree would have no end.
            if (isFolder)
                folders.push_back(name);
            else if (NamedLikeResults(name))
                readFile(full, shownAs + ShownName(name));
        }
        ::closedir(dir);
        for (const QByteArray& folder : folders) {
            const QString shown = shownAs + ShownName(folder);
            if (NamedLikeResults(folder))
                builder_.leaveOutFolder(
                    shown, QStringLiteral("не е файл, а папка; файловете в нея са прочетени поотделно"),
                    QStringLiteral("not a file but a folder; its files were read one by one"));
            if (depth < kDeepestFolder)
                readFolder(path + '/' + folder, shown + QLatin1Char('/'), depth + 1);
            else
                builder_.leaveOutFolder(
                    shown + QLatin1Char('/'),
                    QStringLiteral("папката е твърде дълбоко в дървото; файловете в нея не са прочетени"),
                    QStringLiteral("the folder lies too deep in the tree; its files were not read"));
        }
    }

    ClassReport finish() && { return std::move(builder_).build(shownRoot_); }

private:
    void leaveOut(const QString& name, const Why& why) { builder_.leaveOut(name, why.bg, why.en); }

    // `name` is the file's path below the folder read, as the report shows it.
    void readFile(const QByteArray& native, const QString& name) {
        // Opened without waiting: a FIFO would otherwise hold the report until
        // something wrote into it. What was opened is then checked, not what
        // the name pointed at a moment before.
        const int fd = ::open(native.constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
        if (fd < 0) {
            leaveOut(name, OpenFailure(errno));
            return;
        }
        struct stat st {};
        if (::fstat(fd, &st) != 0) {
            const int error = errno;
            ::close(fd);
            leaveOut(name, OpenFailure(error));
            return;
        }
        if (!S_ISREG(st.st_mode)) {
            ::close(fd);
            leaveOut(name, NotRegular(st.st_mode));
            return;
        }
        if (st.st_size > kLargestResultsFile) {
            ::close(fd);
            const qint64 mib = static_cast<qint64>(st.st_size) / (1024 * 1024);
            leaveOut(name, {QStringLiteral("файлът е твърде голям за файл с резултати (%1 MiB)").arg(mib),
                            QStringLiteral("the file is too large for a results file (%1 MiB)").arg(mib)});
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
                leaveOut(name, OpenFailure(error));
                return;
            }
            if (n == 0) break;
            got += n;
        }
        ::close(fd);
        bytes.truncate(got);
        builder_.add(name, results::ReadResults(bytes, false));
    }

    QString shownRoot_;
    ReportBuilder builder_;
};

// A character that would act rather than show: a control character (an
// escape sequence retitles a terminal), a line or paragraph separator, or a
// mark that turns the direction of the text ("CSV.exe" shown as "exe.VSC").
bool Acts(char32_t c) {
    return c < 0x20 || (c >= 0x7F && c <= 0x9F) || c == 0x061C || c == 0x200E || c == 0x200F ||
           (c >= 0x2028 && c <= 0x202E) || (c >= 0x2066 && c <= 0x2069);
}

QString Hex(unsigned value, int digits) {
    return QString::number(value, 16).toUpper().rightJustified(digits, QLatin1Char('0'));
}

}  // namespace

QString ShownName(const QByteArray& bytes) {
    QString out;
    out.reserve(bytes.size());
    const qsizetype n = bytes.size();
    qsizetype i = 0;
    while (i < n) {
        const auto lead = static_cast<unsigned char>(bytes.at(i));
        char32_t c = 0;
        qsizetype length = 0;
        if (lead < 0x80) {
            c = lead;
            length = 1;
        } else if (lead >= 0xC2 && lead <= 0xDF) {
            c = lead & 0x1FU;
            length = 2;
        } else if (lead >= 0xE0 && lead <= 0xEF) {
            c = lead & 0x0FU;
            length = 3;
        } else if (lead >= 0xF0 && lead <= 0xF4) {
            c = lead & 0x07U;
            length = 4;
        }
        bool whole = length > 0 && i + length <= n;
        for (qsizetype k = 1; whole && k < length; ++k) {
            const auto next = static_cast<unsigned char>(bytes.at(i + k));
            if ((next & 0xC0U) != 0x80U) whole = false;
            c = (c << 6) | (next & 0x3FU);
        }
        // The shortest form only, and no code point UTF-8 may not carry.
        if (whole && ((length == 3 && c < 0x800) || (length == 4 && c < 0x10000) || (c >= 0xD800 && c <= 0xDFFF) ||
                      c > 0x10FFFF))
            whole = false;
        if (!whole) {
            out += QStringLiteral("\\x") + Hex(lead, 2);
            ++i;
            continue;
        }
        if (Acts(c))
            out += c < 0x80 ? QStringLiteral("\\x") + Hex(c, 2) : QStringLiteral("\\u") + Hex(c, 4);
        else
            out += QString::fromUcs4(&c, 1);
        i += length;
    }
    return out;
}

QString ShownText(const QString& text) {
    QString out;
    out.reserve(text.size());
    for (const char32_t c : text.toUcs4()) {
        if (Acts(c))
            out += c < 0x80 ? QStringLiteral("\\x") + Hex(c, 2) : QStringLiteral("\\u") + Hex(c, 4);
        else
            out += QString::fromUcs4(&c, 1);
    }
    return out;
}

ClassReport ReadFolder(const QByteArray& folder) {
    // The folder as the page names it: its whole path, cleaned.
    QByteArray absolute = folder;
    if (!absolute.startsWith('/')) {
        if (char* here = ::getcwd(nullptr, 0)) {
            absolute = QByteArray(here) + '/' + folder;
            std::free(here);
        }
    }
    FolderReader reader{QDir::cleanPath(ShownName(absolute))};
    reader.readFolder(folder, QString(), 0);
    return std::move(reader).finish();
}

ClassReport ReadFolder(const QString& folder) { return ReadFolder(QFile::encodeName(folder)); }

}  // namespace kv::report
