#include "platform/files.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <algorithm>
#include <cerrno>
#include <condition_variable>
#include <cstring>
#include <atomic>
#include <mutex>
#include <thread>
#include <utility>

#include "platform/cp1251.h"
#include "platform/drives.h"

namespace kv::platform {

namespace {

// The program speaks Bulgarian to the student; the teacher's tools speak the
// teacher's language, and so do the file messages they pass on.
std::atomic<bool> gEnglish{false};

QString Say(const char* bg, const char* en) { return QString::fromUtf8(gEnglish ? en : bg); }

constexpr int kRecordLength = 48;

// strerror_r comes in a GNU form (returns the text) and an XSI form (fills
// the buffer); take whichever the C library has.
[[maybe_unused]] const char* errorText(int /*rc*/, const char* buf) { return buf; }
[[maybe_unused]] const char* errorText(const char* text, const char* /*buf*/) { return text; }

QByteArray encoded(const QString& localPath) { return QFile::encodeName(localPath); }

// Writes all of data, going on after partial writes. 0 or the errno.
int writeAll(int fd, const QByteArray& data) {
    const char* p = data.constData();
    auto left = static_cast<std::size_t>(data.size());
    while (left > 0) {
        const ssize_t n = ::write(fd, p, left);
        if (n < 0) {
            if (errno == EINTR) {
                continue;
            }
            return errno;
        }
        if (n == 0) {
            return EIO;  // no progress and no error: do not spin
        }
        p += n;
        left -= static_cast<std::size_t>(n);
    }
    return 0;
}

// Fills out from the file at offset, going on after short reads; out keeps
// what was read (less at the end of the file). 0 or the errno.
int readAt(int fd, QByteArray& out, off_t offset) {
    qsizetype got = 0;
    while (got < out.size()) {
        const ssize_t n = ::pread(fd, out.data() + got, static_cast<std::size_t>(out.size() - got), offset + got);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n < 0) {
            out.resize(got);
            return errno;
        }
        if (n == 0) {
            break;  // end of file
        }
        got += n;
    }
    out.resize(got);
    return 0;
}

// A message in both languages.
struct Words {
    const char* bg;
    const char* en;
};

const Words kOpenFailed{"Файлът %1 не може да бъде отворен: %2", "The file %1 cannot be opened: %2"};
const Words kWriteFailed{"Във файла %1 не може да се запише: %2", "The file %1 cannot be written: %2"};
const Words kSyncFailed{"Файлът %1 не може да бъде записан на диска: %2", "The file %1 cannot be written to the disk: %2"};
const Words kCloseFailed{"Файлът %1 не може да бъде затворен: %2", "The file %1 cannot be closed: %2"};
const Words kReadFailed{"Файлът %1 не може да бъде прочетен: %2", "The file %1 cannot be read: %2"};

IoStatus failure(const Words& what, const QString& file, int err) {
    return IoStatus::failure(Say(what.bg, what.en).arg(file, describeErrno(err)));
}

// Nothing is ever written through a symbolic link: one planted at a name the
// program writes could send its bytes to any file outside \TEST\. Every
// open for writing carries O_NOFOLLOW, and removing or renaming refuses a link
// too, so that the teacher learns of it.
bool linkAt(const QByteArray& name) {
    struct stat st {};
    return ::lstat(name.constData(), &st) == 0 && S_ISLNK(st.st_mode);
}

IoStatus linkRefused(const QString& file) {
    return IoStatus::failure(
        Say("Файлът %1 е символна връзка: програмата не пише през връзки. Изтрийте връзката и опитайте отново.",
            "The file %1 is a symbolic link: the program writes through no link. Remove the link and try again.")
            .arg(file));
}

// Opens a file for writing without following a link at its name, and only
// when it is a plain file (not a device, a pipe or a folder). -1 with errno set.
int openForWriting(const QByteArray& name, int flags) {
    const int fd = ::open(name.constData(), flags | O_WRONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK, 0666);
    if (fd < 0) {
        return -1;
    }
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        const int err = S_ISDIR(st.st_mode) ? EISDIR : EINVAL;
        ::close(fd);
        errno = err;
        return -1;
    }
    // Blocking writes from here on.
    (void)::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    return fd;
}

// The failure of an open for writing: a link at the name is said as such.
IoStatus openFailure(const QByteArray& name, const QString& file, int err) {
    if (err == ELOOP || linkAt(name)) {
        return linkRefused(file);
    }
    struct stat st {};
    if (::lstat(name.constData(), &st) == 0 && !S_ISREG(st.st_mode) && !S_ISDIR(st.st_mode)) {
        return IoStatus::failure(
            Say("Файлът %1 не е обикновен файл (устройство или канал): програмата не пише в него.",
                "The file %1 is not a plain file (a device or a pipe): the program does not write to it.")
                .arg(file));
    }
    return failure(kOpenFailed, file, err);
}


// Writes data, syncs and closes fd. The first failure wins; fd is closed in
// every case.
IoStatus writeSyncClose(int fd, const QByteArray& data, const QString& file) {
    IoStatus status;
    if (const int err = writeAll(fd, data); err != 0) {
        status = failure(kWriteFailed, file, err);
    }
    // EINVAL and EROFS from fsync mean that the file cannot be synced at all
    // (a device, a pipe), not that written data was lost.
    if (status && ::fsync(fd) != 0 && errno != EINVAL && errno != EROFS) {
        status = failure(kSyncFailed, file, errno);
    }
    if (::close(fd) != 0 && status) {
        status = failure(kCloseFailed, file, errno);
    }
    return status;
}

class DurableFile final : public DurableAppend {
public:
    DurableFile(int fd, QString file) : fd_(fd), file_(std::move(file)) { remember(); }
    DurableFile(const DurableFile&) = delete;
    DurableFile& operator=(const DurableFile&) = delete;
    ~DurableFile() override { ::close(fd_); }

    IoStatus append(const QByteArray& bytes) override {
        if (const int err = writeAll(fd_, bytes); err != 0) {
            return failure(kWriteFailed, file_, err);
        }
        remember();
        if (::fdatasync(fd_) != 0 && errno != EINVAL && errno != EROFS) {
            return failure(kSyncFailed, file_, errno);
        }
        return IoStatus::success();
    }

    // Also a file changed in place under the program (emptied, or an older
    // copy written over it): its length or its time of change is no longer
    // what the program's own last write left.
    bool detached() const override {
        struct stat mine {};
        struct stat named {};
        if (::fstat(fd_, &mine) != 0 || mine.st_nlink == 0 || mine.st_size != size_ ||
            mine.st_mtim.tv_sec != changed_.tv_sec || mine.st_mtim.tv_nsec != changed_.tv_nsec) {
            return true;
        }
        return ::lstat(encoded(file_).constData(), &named) != 0 || named.st_ino != mine.st_ino ||
               named.st_dev != mine.st_dev;
    }

private:
    void remember() {
        struct stat st {};
        if (::fstat(fd_, &st) == 0) {
            size_ = st.st_size;
            changed_ = st.st_mtim;
        }
    }

    int fd_;
    QString file_;
    off_t size_ = 0;
    struct timespec changed_ {};
};

// The disk's wait off the user's thread, as databases commit in groups:
// append() hands the entry to a writer thread and returns at once, so a slow
// disk (a worn USB stick, a network home: a sync can take a second) never
// holds up a keystroke, a click or a tick. What comes while a sync is in
// flight is gathered and written, in order, with the next one. A stop loses
// at most what came during the last sync: the events of one sync's time. A
// failure comes back from an append after it.
class BackgroundDurable final : public DurableAppend {
public:
    explicit BackgroundDurable(std::unique_ptr<DurableAppend> target)
        : target_(std::move(target)), writer_([this] { run(); }) {}
    BackgroundDurable(const BackgroundDurable&) = delete;
    BackgroundDurable& operator=(const BackgroundDurable&) = delete;
    ~BackgroundDurable() override {
        {
            // Everything handed over reaches the disk before the file closes.
            std::unique_lock lock(mutex_);
            idle_.wait(lock, [this] { return !busy_ && pending_.isEmpty(); });
            stop_ = true;
        }
        work_.notify_one();
        writer_.join();
    }

    IoStatus append(const QByteArray& bytes) override {
        std::unique_lock lock(mutex_);
        if (!failure_.ok) {
            return failure_;
        }
        pending_ += bytes;
        lock.unlock();
        work_.notify_one();
        return IoStatus::success();
    }

    // Asked of the file itself only while nothing is being written to it;
    // during a write, as the writer found it after its last one.
    bool detached() const override {
        std::unique_lock lock(mutex_);
        if (busy_ || !pending_.isEmpty()) {
            return detached_;
        }
        return target_->detached();
    }

private:
    void run() {
        std::unique_lock lock(mutex_);
        for (;;) {
            work_.wait(lock, [this] { return !pending_.isEmpty() || stop_; });
            if (pending_.isEmpty()) {
                return;
            }
            const QByteArray bytes = std::exchange(pending_, QByteArray());
            busy_ = true;
            lock.unlock();
            const IoStatus status = target_->append(bytes);
            const bool detached = target_->detached();
            lock.lock();
            if (!status.ok && failure_.ok) {
                failure_ = status;
            }
            detached_ = detached;
            busy_ = false;
            idle_.notify_all();
        }
    }

    std::unique_ptr<DurableAppend> target_;
    mutable std::mutex mutex_;
    std::condition_variable work_;
    std::condition_variable idle_;
    QByteArray pending_;
    IoStatus failure_;
    bool busy_ = false;
    bool detached_ = false;
    bool stop_ = false;
    std::thread writer_;
};

// Syncs the folder that holds a file, so that a new name in it survives a
// power cut too.
void syncFolderOf(const QString& localFile) {
    const int dir = ::open(encoded(QFileInfo(localFile).absolutePath()).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir >= 0) {
        (void)::fsync(dir);
        ::close(dir);
    }
}

class HeldFile final : public HeldOutput {
public:
    HeldFile(int fd, QString file) : fd_(fd), file_(std::move(file)) {}
    HeldFile(const HeldFile&) = delete;
    HeldFile& operator=(const HeldFile&) = delete;

    ~HeldFile() override {
        if (fd_ >= 0) {
            ::close(fd_);  // the buffer is dropped on purpose
        }
    }

    void writeLine(const QString& line) override {
        buffer_ += encodeCp1251(line);
        buffer_ += "\r\n";
    }

    IoStatus close() override {
        if (!result_) {
            result_ = writeSyncClose(fd_, buffer_, file_);
            fd_ = -1;
            buffer_.clear();
        }
        return *result_;
    }

private:
    int fd_;
    QString file_;
    QByteArray buffer_;
    std::optional<IoStatus> result_;
};

}  // namespace

QString describeErrno(int err) {
    char buf[256] = {};
    const QString text = QString::fromLocal8Bit(errorText(::strerror_r(err, buf, sizeof buf), buf));
    const char* hint = nullptr;
    switch (err) {
        case ENOSPC:
            hint = gEnglish ? "There is not enough room on the disk" : "Няма достатъчно място на диска";
            break;
        case EDQUOT:
            hint = gEnglish ? "The disk quota is exceeded" : "Надвишена е квотата за диска";
            break;
        case EACCES:
        case EPERM:
            hint = gEnglish ? "Access is denied" : "Няма права за достъп";
            break;
        case EROFS:
            hint = gEnglish ? "The disk is read-only" : "Дискът е само за четене";
            break;
        case ENOENT:
            hint = gEnglish ? "The file or folder does not exist" : "Файлът или папката не съществува";
            break;
        case EIO:
            hint = gEnglish ? "The disk failed to read or write" : "Грешка при четене или запис на диска";
            break;
        case ELOOP:
            hint = gEnglish ? "The file is a symbolic link, and the program writes through no link" : "Файлът е символна връзка, а програмата не пише през връзки";
            break;
        default:
            break;
    }
    if (hint == nullptr) {
        return text;
    }
    return QString::fromUtf8(hint) + QStringLiteral(" (") + text + QLatin1Char(')');
}

void SpeakEnglish(bool english) { gEnglish = english; }

QString LocalFileService::say(const char* bg, const char* en) const { return Say(bg, en); }

LocalFileService::LocalFileService(std::optional<QString> driveRoot) {
    if (driveRoot) {
        root_ = QDir::cleanPath(QFileInfo(*driveRoot).absoluteFilePath());
    } else {
        root_ = driveRootOf(QDir::currentPath());
    }
    if (root_.isEmpty()) {
        root_ = QStringLiteral("/");
    }
}

std::optional<QString> LocalFileService::localPath(const QString& drivePath) const {
    QString path = drivePath;
    path.replace(QLatin1Char('\\'), QLatin1Char('/'));
    QStringList kept;
    for (const QString& name : path.split(QLatin1Char('/'), Qt::SkipEmptyParts)) {
        if (name == QLatin1String(".")) {
            continue;
        }
        if (name == QLatin1String("..") || name.contains(QChar(u'\0'))) {
            return std::nullopt;
        }
        kept.append(name);
    }
    QString local = root_;
    for (const QString& name : std::as_const(kept)) {
        if (!local.endsWith(QLatin1Char('/'))) {
            local += QLatin1Char('/');
        }
        local += name;
    }
    return local;
}

QString LocalFileService::resolve(const QString& drivePath) const {
    if (const auto local = localPath(drivePath)) {
        return *local;
    }
    QString shown = drivePath;
    shown.replace(QLatin1Char('\\'), QLatin1Char('/'));
    if (!shown.startsWith(QLatin1Char('/'))) {
        shown.prepend(QLatin1Char('/'));
    }
    return root_ == QLatin1String("/") ? shown : root_ + shown;
}

IoStatus LocalFileService::refused(const QString& drivePath) const {
    return IoStatus::failure(Say("Пътят %1 излиза извън корена на устройството %2",
                                 "The path %1 goes outside the drive's root %2")
                                 .arg(drivePath, root_));
}

DriveType LocalFileService::driveType() const { return driveTypeOf(root_); }

bool LocalFileService::exists(const QString& path) const {
    const auto local = localPath(path);
    struct stat st {};
    return local && ::stat(encoded(*local).constData(), &st) == 0 && !S_ISDIR(st.st_mode);
}

std::optional<std::int64_t> LocalFileService::length(const QString& path) const {
    const auto local = localPath(path);
    struct stat st {};
    if (!local || ::stat(encoded(*local).constData(), &st) != 0 || S_ISDIR(st.st_mode)) {
        return std::nullopt;
    }
    return static_cast<std::int64_t>(st.st_size);
}

std::optional<QDateTime> LocalFileService::modified(const QString& path) const {
    const auto local = localPath(path);
    struct stat st {};
    if (!local || ::stat(encoded(*local).constData(), &st) != 0) {
        return std::nullopt;
    }
    return QDateTime::fromSecsSinceEpoch(static_cast<qint64>(st.st_mtim.tv_sec), Qt::LocalTime);
}

bool LocalFileService::hasAttributes(const QString& path) const {
    const auto local = localPath(path);
    struct stat st {};
    return local && ::lstat(encoded(*local).constData(), &st) == 0 && !S_ISLNK(st.st_mode) &&
           (st.st_mode & S_IWUSR) == 0;
}

IoStatus LocalFileService::clearAttributes(const QString& path) {
    const auto local = localPath(path);
    if (!local) {
        return refused(path);
    }
    const QByteArray name = encoded(*local);
    // Through the file itself, never a link's target.
    const int fd = ::open(name.constData(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) {
        return errno == ELOOP ? linkRefused(*local)
                              : failure({"Атрибутите на файла %1 не могат да бъдат изчистени: %2", "The attributes of the file %1 cannot be cleared: %2"}, *local, errno);
    }
    struct stat st {};
    const bool done = ::fstat(fd, &st) == 0 && ::fchmod(fd, (st.st_mode & 07777) | S_IWUSR) == 0;
    const int err = errno;
    ::close(fd);
    if (!done) {
        return failure({"Атрибутите на файла %1 не могат да бъдат изчистени: %2", "The attributes of the file %1 cannot be cleared: %2"}, *local, err);
    }
    return IoStatus::success();
}

IoStatus LocalFileService::remove(const QString& path) {
    const auto local = localPath(path);
    if (!local) {
        return refused(path);
    }
    if (linkAt(encoded(*local))) {
        return linkRefused(*local);
    }
    if (::unlink(encoded(*local).constData()) != 0 && errno != ENOENT) {
        return failure({"Файлът %1 не може да бъде изтрит: %2", "The file %1 cannot be deleted: %2"}, *local, errno);
    }
    return IoStatus::success();
}

IoStatus LocalFileService::readRecord(const QString& path, int record, QByteArray& out) const {
    out.clear();
    const auto local = localPath(path);
    if (!local) {
        return refused(path);
    }
    if (record < 1) {
        return IoStatus::failure(
            QStringLiteral("Невалиден номер на запис %1 във файла %2").arg(QString::number(record), *local));
    }
    const int fd = ::open(encoded(*local).constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        return failure(kOpenFailed, *local, errno);
    }
    out.resize(kRecordLength);
    const off_t offset = static_cast<off_t>(record - 1) * kRecordLength;
    const int err = readAt(fd, out, offset);
    ::close(fd);  // read-only: nothing to lose on a failed close
    if (err != 0) {
        out.clear();
        return failure(kReadFailed, *local, err);
    }
    return IoStatus::success();
}

IoStatus LocalFileService::readHead(const QString& path, std::int64_t maxBytes, QByteArray& out) const {
    return readRange(path, 0, maxBytes, out);
}

IoStatus LocalFileService::readRange(const QString& path, std::int64_t offset, std::int64_t n, QByteArray& out) const {
    out.clear();
    const auto local = localPath(path);
    if (!local) {
        return refused(path);
    }
    const int fd = ::open(encoded(*local).constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        return failure(kOpenFailed, *local, errno);
    }
    struct stat st {};
    if (::fstat(fd, &st) != 0 || S_ISDIR(st.st_mode)) {
        const int err = S_ISDIR(st.st_mode) ? EISDIR : errno;
        ::close(fd);
        return failure(kReadFailed, *local, err);
    }
    // Never more than the file holds, so a wrong length cannot allocate
    // gigabytes; a file that grows meanwhile is read to the size it had.
    out.resize(static_cast<qsizetype>(std::max<std::int64_t>(0, std::min<std::int64_t>(n, st.st_size - offset))));
    const int err = readAt(fd, out, static_cast<off_t>(offset));
    ::close(fd);
    if (err != 0) {
        out.clear();
        return failure(kReadFailed, *local, err);
    }
    return IoStatus::success();
}

std::unique_ptr<HeldOutput> LocalFileService::openHeld(const QString& path, IoStatus& status) {
    const auto local = localPath(path);
    if (!local) {
        status = refused(path);
        return nullptr;
    }
    const QByteArray name = encoded(*local);
    const int fd = openForWriting(name, O_CREAT | O_TRUNC);
    if (fd < 0) {
        status = openFailure(name, *local, errno);
        return nullptr;
    }
    // Another process can tell a run in progress from one that was broken
    // off: the lock is held for as long as the run's program lives.
    (void)::flock(fd, LOCK_EX | LOCK_NB);
    status = IoStatus::success();
    return std::make_unique<HeldFile>(fd, *local);
}

bool LocalFileService::isLink(const QString& path) const {
    const auto local = localPath(path);
    return local && linkAt(encoded(*local));
}

std::unique_ptr<HeldOutput> LocalFileService::takeRunLock(const QString& path, std::optional<std::int64_t> existingLength,
                                                            IoStatus& status, bool& busy) {
    busy = false;
    const auto local = localPath(path);
    if (!local) {
        status = refused(path);
        return nullptr;
    }
    const QByteArray name = encoded(*local);
    // No lock seen: only the start that creates it runs. A lock seen: it is
    // opened as it is, never created again, so that a start that saw an
    // older state cannot take the lock another start has just made.
    const int fd = openForWriting(name, existingLength ? 0 : O_CREAT | O_EXCL);
    if (fd < 0) {
        if (errno == EEXIST || (existingLength && errno == ENOENT)) {
            busy = true;
            status = IoStatus::success();
            return nullptr;
        }
        status = openFailure(name, *local, errno);
        return nullptr;
    }
    struct stat held {};
    struct stat named {};
    const bool ours = ::flock(fd, LOCK_EX | LOCK_NB) == 0 && ::fstat(fd, &held) == 0 &&
                      (!existingLength || held.st_size == *existingLength) &&
                      ::lstat(name.constData(), &named) == 0 && named.st_ino == held.st_ino &&
                      named.st_dev == held.st_dev;
    if (!ours) {
        ::close(fd);
        busy = true;
        status = IoStatus::success();
        return nullptr;
    }
    if (held.st_size > 0 && ::ftruncate(fd, 0) != 0) {
        status = failure(kWriteFailed, *local, errno);
        ::close(fd);
        return nullptr;
    }
    syncFolderOf(*local);
    status = IoStatus::success();
    return std::make_unique<HeldFile>(fd, *local);
}

IoStatus LocalFileService::appendLines(const QString& path, const QStringList& lines) {
    const auto local = localPath(path);
    if (!local) {
        return refused(path);
    }
    QByteArray data;
    for (const QString& line : lines) {
        data += encodeCp1251(line);
        data += "\r\n";
    }
    const QByteArray name = encoded(*local);
    const int fd = openForWriting(name, O_CREAT | O_APPEND);
    if (fd < 0) {
        return openFailure(name, *local, errno);
    }
    return writeSyncClose(fd, data, *local);
}

IoStatus LocalFileService::replaceLines(const QString& path, const QStringList& lines) {
    QByteArray data;
    for (const QString& line : lines) {
        data += encodeCp1251(line);
        data += "\r\n";
    }
    return replaceWhole(path, data);
}

std::unique_ptr<DurableAppend> LocalFileService::openDurable(const QString& path, bool truncate, std::int64_t reserve,
                                                             IoStatus& status) {
    const auto local = localPath(path);
    if (!local) {
        status = refused(path);
        return nullptr;
    }
    const QByteArray name = encoded(*local);
    const int fd = openForWriting(name, O_CREAT | O_APPEND | (truncate ? O_TRUNC : 0));
    if (fd < 0) {
        status = openFailure(name, *local, errno);
        return nullptr;
    }
    // As much of the room asked for as the disk has, in halving steps.
    struct stat st {};
    if (::fstat(fd, &st) == 0) {
        for (std::int64_t room = reserve; room >= 4096; room /= 2) {
            if (::fallocate(fd, FALLOC_FL_KEEP_SIZE, st.st_size, room) == 0 || errno != ENOSPC) {
                break;
            }
        }
    }
    syncFolderOf(*local);
    status = IoStatus::success();
    return std::make_unique<BackgroundDurable>(std::make_unique<DurableFile>(fd, *local));
}

// The new file of a replacement is made ahead of time with its room set
// aside; replaceWhole then writes into it.
bool LocalFileService::reserve(const QString& path, std::int64_t bytes) {
    const auto local = localPath(path);
    if (!local) {
        return false;
    }
    const QByteArray temporaryName = encoded(*local + QStringLiteral(".new"));
    if (linkAt(temporaryName) || (::unlink(temporaryName.constData()) != 0 && errno != ENOENT) || bytes <= 0) {
        return false;  // no room asked for: the room set aside is given back
    }
    const int fd = openForWriting(temporaryName, O_CREAT | O_EXCL);
    if (fd < 0) {
        return false;
    }
    const bool ok = ::fallocate(fd, FALLOC_FL_KEEP_SIZE, 0, bytes) == 0;
    ::close(fd);
    syncFolderOf(*local);
    return ok;
}

IoStatus LocalFileService::rename(const QString& from, const QString& to) {
    const auto a = localPath(from);
    const auto b = localPath(to);
    if (!a) {
        return refused(from);
    }
    if (!b) {
        return refused(to);
    }
    for (const QString& file : {*a, *b}) {
        if (linkAt(encoded(file))) {
            return linkRefused(file);
        }
    }
    if (::rename(encoded(*a).constData(), encoded(*b).constData()) != 0) {
        return failure({"Файлът %1 не може да бъде преименуван: %2", "The file %1 cannot be renamed: %2"}, *a, errno);
    }
    syncFolderOf(*b);
    return IoStatus::success();
}

IoStatus LocalFileService::replaceWhole(const QString& path, const QByteArray& bytes) {
    const auto local = localPath(path);
    if (!local) {
        return refused(path);
    }
    const QByteArray name = encoded(*local);
    const QString temporary = *local + QStringLiteral(".new");
    const QByteArray temporaryName = encoded(temporary);
    if (linkAt(name)) {
        return linkRefused(*local);
    }
    if (linkAt(temporaryName)) {
        return linkRefused(temporary);
    }
    // The new file made ahead with room set aside (reserve) is written into;
    // one a stop left half written is emptied first. It must be a plain file
    // of its own: no link, no second name.
    int fd = openForWriting(temporaryName, 0);
    if (fd >= 0) {
        struct stat st {};
        if (::fstat(fd, &st) != 0 || st.st_nlink != 1 || (st.st_size > 0 && ::ftruncate(fd, 0) != 0)) {
            ::close(fd);
            return IoStatus::failure(
                Say("Файлът %1 не е обикновен файл на програмата; изтрийте го и опитайте отново.",
                    "The file %1 is not a plain file of the program's; delete it and try again.")
                    .arg(temporary));
        }
    } else if (errno == ENOENT) {
        fd = openForWriting(temporaryName, O_CREAT | O_EXCL);
    }
    if (fd < 0) {
        return openFailure(temporaryName, temporary, errno);
    }
    IoStatus status = writeSyncClose(fd, bytes, temporary);
    if (status && ::rename(temporaryName.constData(), name.constData()) != 0) {
        status = failure({"Файлът %1 не може да бъде заменен: %2", "The file %1 cannot be replaced: %2"}, *local, errno);
    }
    if (!status) {
        ::unlink(temporaryName.constData());
        return status;
    }
    syncFolderOf(*local);
    return status;
}

bool LocalFileService::heldByAnother(const QString& path) const {
    const auto local = localPath(path);
    if (!local) {
        return false;
    }
    const int fd = ::open(encoded(*local).constData(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) {
        return false;
    }
    const bool held = ::flock(fd, LOCK_SH | LOCK_NB) != 0 && errno == EWOULDBLOCK;
    ::close(fd);
    return held;
}

}  // namespace kv::platform
