#include "lab/serve.h"

#include "lab/lab.h"

#include <QByteArray>
#include <QCryptographicHash>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QProcessEnvironment>
#include <QRegularExpression>
#include <QStandardPaths>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <memory>
#include <vector>

namespace kv::lab {
namespace {

void Print(const QString& line) { std::cout << line.toStdString() << '\n' << std::flush; }

QByteArray Local(const QString& path) { return QFile::encodeName(path); }

// A file's name in \TEST\: no folder, not hidden (the tool's own temporary
// files start with a dot), no control character.
bool FileName(const QString& name) {
    if (name.isEmpty() || name.startsWith(QLatin1Char('.')) || name.contains(QLatin1Char('/'))) return false;
    for (const QChar c : name)
        if (c.unicode() < 0x20 || c.unicode() == 0x7f) return false;
    return true;
}

bool ProgramName(const QString& name) {
    static const QRegularExpression kProgram(QStringLiteral("^[A-Za-z0-9_][A-Za-z0-9_.+-]*$"));
    return kProgram.match(name).hasMatch();
}

bool Number(const QString& text) {
    static const QRegularExpression kNumber(QStringLiteral("^[0-9]{1,15}$"));
    return kNumber.match(text).hasMatch();
}

bool Sha(const QString& text) {
    static const QRegularExpression kSha(QStringLiteral("^[0-9a-f]{64}$"));
    return kSha.match(text).hasMatch();
}

class Fd {
public:
    explicit Fd(int fd = -1) : fd_(fd) {}
    ~Fd() {
        if (fd_ >= 0) ::close(fd_);
    }
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    [[nodiscard]] int get() const { return fd_; }

private:
    int fd_;
};

// A regular file of \TEST\, never through a link.
int OpenFile(const QString& path, struct stat& st) {
    const int fd = ::open(Local(path).constData(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) return -1;
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        errno = EINVAL;
        return -1;
    }
    return fd;
}

bool HashFd(int fd, QCryptographicHash& hash, qint64& size) {
    std::vector<char> buffer(1 << 16);
    size = 0;
    for (;;) {
        const ssize_t n = ::read(fd, buffer.data(), buffer.size());
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return false;
        if (n == 0) return true;
        hash.addData(QByteArrayView(buffer.data(), n));
        size += n;
    }
}

QString Reason(int error) { return QString::fromLocal8Bit(std::strerror(error)); }

// kvarelon-results' own answer: of the program's test; a sealed test opens
// only with the exam's key, which is not there before send, and then the
// test whose files lie on the drive (or none) is what it answers about.
QByteArray StatusLine(const QString& root, const QString& program) {
    const auto ask = [&](const QStringList& arguments) {
        QProcess p;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        p.setProcessEnvironment(env);
        p.setStandardInputFile(QProcess::nullDevice());
        p.setStandardErrorFile(QProcess::nullDevice());
        p.start(QStringLiteral("kvarelon-results"), arguments);
        if (!p.waitForFinished(60000)) {
            p.kill();
            p.waitForFinished(5000);
            return QByteArray();
        }
        return p.readAllStandardOutput().split('\n').value(0).trimmed();
    };
    const QStringList base{QStringLiteral("status"), QStringLiteral("--json"), QStringLiteral("--drive-root"), root};
    QByteArray line = ask(QStringList(base) << QStringLiteral("--test") << program);
    if (line.isEmpty()) line = ask(base);
    return line;
}

int Status(const QString& root, const QString& program) {
    std::cout << StatusLine(root, program).toStdString() << '\n';
    return kServeDone;
}

int Check(const QString& root, const QString& program) {
    QString version;
    if (!QStandardPaths::findExecutable(program).isEmpty()) {
        QProcess p;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        p.setProcessEnvironment(env);
        p.setStandardInputFile(QProcess::nullDevice());
        p.setProcessChannelMode(QProcess::MergedChannels);
        p.start(program, {QStringLiteral("--version")});
        if (p.waitForFinished(30000)) version = QString::fromUtf8(p.readAllStandardOutput().split('\n').value(0)).trimmed();
        else p.kill();
    }
    Print(QStringLiteral("version=") + version);
    const QString test = root + QStringLiteral("/TEST");
    struct stat st {};
    if (::stat(Local(test).constData(), &st) == 0 && S_ISDIR(st.st_mode)) {
        Print(QStringLiteral("writable=") +
              QLatin1String(::access(Local(test).constData(), W_OK | X_OK) == 0 ? "yes" : "no"));
        struct statvfs fs {};
        if (::statvfs(Local(test).constData(), &fs) == 0)
            Print(QStringLiteral("free_kb=%1").arg(static_cast<qulonglong>(fs.f_bavail) * fs.f_frsize / 1024));
    } else {
        Print(QStringLiteral("writable=missing"));
    }
    Print(QStringLiteral("clock=%1").arg(QDateTime::currentSecsSinceEpoch()));
    Print(QStringLiteral("status=") + QString::fromUtf8(StatusLine(root, program)));
    return kServeDone;
}

int List(const QString& root) {
    const QDir dir(root + QStringLiteral("/TEST"));
    if (!dir.exists()) return kServeNoFolder;
    for (const QString& name : dir.entryList(QDir::Files | QDir::System, QDir::Name)) {
        if (!FileName(name)) continue;
        struct stat st {};
        const Fd fd(OpenFile(dir.filePath(name), st));
        if (fd.get() < 0) continue;  // a link, or gone meanwhile
        QCryptographicHash hash(QCryptographicHash::Sha256);
        qint64 size = 0;
        if (!HashFd(fd.get(), hash, size)) continue;
        Print(QStringLiteral("%1 %2 %3").arg(size).arg(QString::fromLatin1(hash.result().toHex()), name));
    }
    return kServeDone;
}

int Read(const QString& root, const QString& name, qint64 offset) {
    struct stat st {};
    const Fd fd(OpenFile(root + QStringLiteral("/TEST/") + name, st));
    if (fd.get() < 0 || ::lseek(fd.get(), offset, SEEK_SET) < 0) {
        std::cerr << Reason(errno).toStdString() << '\n';
        return kServeFailed;
    }
    std::vector<char> buffer(1 << 16);
    for (;;) {
        const ssize_t n = ::read(fd.get(), buffer.data(), buffer.size());
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            std::cerr << Reason(errno).toStdString() << '\n';
            return kServeFailed;
        }
        if (n == 0) break;
        for (ssize_t done = 0; done < n;) {
            const ssize_t w = ::write(STDOUT_FILENO, buffer.data() + done, static_cast<size_t>(n - done));
            if (w < 0 && errno == EINTR) continue;
            if (w <= 0) return kServeFailed;  // the teacher's side has gone
            done += w;
        }
    }
    return kServeDone;
}

// Held for as long as the configuration is being put in place: a run of
// the test takes this lock when it starts, so none can start between the
// look at the status and the rename.
class RunLocks {
public:
    // False when a run holds one of them.
    bool take(const QString& path) {
        const int fd = ::open(Local(path).constData(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK);
        if (fd < 0) return true;  // no run of that test has started here
        fds_.push_back(std::make_unique<Fd>(fd));
        return ::flock(fd, LOCK_EX | LOCK_NB) == 0 || errno != EWOULDBLOCK;
    }

private:
    std::vector<std::unique_ptr<Fd>> fds_;
};

// Looks at the run there and, holding the locks of the test it names and of
// the test the configuration `name` is for, makes sure none is in progress or
// broken off and none starts while `locks` are held. kServeDone when free;
// otherwise the run's status is on standard output.
int HoldNoRun(const QString& root, const QString& program, const QString& name, RunLocks& locks) {
    const QString folder = root + QStringLiteral("/TEST");
    const QByteArray line = StatusLine(root, program);
    const QJsonObject status = QJsonDocument::fromJson(line).object();
    if (status.value(QStringLiteral("format")).toInt() < 1) {
        Print(QStringLiteral("kvarelon-results does not answer"));
        return kServeFailed;
    }
    const QString state = status.value(QStringLiteral("state")).toString();
    const bool runThere = status.value(QStringLiteral("lock_held")).toBool() || state == QLatin1String("in-progress") ||
                          state == QLatin1String("interrupted") || state == QLatin1String("no-journal");
    const QString test = status.value(QStringLiteral("test")).toString();
    const QString stem = name.section(QLatin1Char('.'), 0, 0);
    const bool free = (test.isEmpty() || !FileName(test) || locks.take(folder + QLatin1Char('/') + test + QStringLiteral(".0AS"))) &&
                      locks.take(folder + QLatin1Char('/') + stem + QStringLiteral(".0AS"));
    if (runThere || !free) {
        // A run that took its lock since the look above is named as it is now.
        std::cout << (runThere ? line : StatusLine(root, program)).toStdString() << '\n';
        return kServeRunThere;
    }
    return kServeDone;
}

int Send(const QString& root, const QString& program, const QString& name, qint64 size, const QString& sha) {
    const QString folder = root + QStringLiteral("/TEST");
    if (!QDir(folder).exists()) return kServeNoFolder;
    // The whole file first: a connection that breaks leaves nothing behind.
    QByteArray bytes;
    {
        std::vector<char> buffer(1 << 16);
        for (;;) {
            const ssize_t n = ::read(STDIN_FILENO, buffer.data(), buffer.size());
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) break;
            bytes.append(buffer.data(), n);
            if (bytes.size() > size) break;
        }
    }
    if (bytes.size() != size ||
        QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex()) != sha) {
        Print(QStringLiteral("the file did not arrive whole"));
        return kServeFailed;
    }
    RunLocks locks;
    if (const int refused = HoldNoRun(root, program, name, locks); refused != kServeDone) return refused;
    const QString temporary = folder + QStringLiteral("/.kvarelon-lab.%1").arg(::getpid());
    const QByteArray tmp = Local(temporary);
    const int fd = ::open(tmp.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
    if (fd < 0) {
        Print(Reason(errno));
        return kServeFailed;
    }
    int error = 0;
    for (qsizetype done = 0; done < bytes.size() && error == 0;) {
        const ssize_t w = ::write(fd, bytes.constData() + done, static_cast<size_t>(bytes.size() - done));
        if (w < 0 && errno == EINTR) continue;
        if (w < 0) error = errno;
        else done += w;
    }
    if (error == 0 && ::fsync(fd) != 0) error = errno;
    if (::close(fd) != 0 && error == 0) error = errno;
    if (error == 0 && ::rename(tmp.constData(), Local(folder + QLatin1Char('/') + name).constData()) != 0) error = errno;
    if (error != 0) {
        ::unlink(tmp.constData());
        Print(Reason(error));
        return kServeFailed;
    }
    const Fd dir(::open(Local(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (dir.get() >= 0) (void)::fsync(dir.get());
    Print(QStringLiteral("sent"));
    return kServeDone;
}

int Remove(const QString& root, const QString& program, const QString& name, qint64 size, const QString& sha) {
    const QString path = root + QStringLiteral("/TEST/") + name;
    // A run in progress or broken off keeps its configuration: resuming it
    // needs the key the configuration carries.
    RunLocks locks;
    if (QFileInfo::exists(path))
        if (const int refused = HoldNoRun(root, program, name, locks); refused != kServeDone) return refused;
    struct stat st {};
    const Fd fd(OpenFile(path, st));
    if (fd.get() < 0) {
        if (errno == ENOENT) {
            Print(QStringLiteral("absent"));
            return kServeDone;
        }
        Print(Reason(errno));
        return kServeFailed;
    }
    QCryptographicHash hash(QCryptographicHash::Sha256);
    qint64 read = 0;
    if (!HashFd(fd.get(), hash, read) || read != size || QString::fromLatin1(hash.result().toHex()) != sha) {
        Print(QStringLiteral("changed"));
        return kServeChanged;
    }
    if (::unlink(Local(path).constData()) != 0) {
        Print(Reason(errno));
        return kServeFailed;
    }
    const Fd dir(::open(Local(root + QStringLiteral("/TEST")).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (dir.get() >= 0) (void)::fsync(dir.get());
    Print(QStringLiteral("removed"));
    return kServeDone;
}

// A configuration is at most 1 MiB (kvarelon-config's own limit); what a
// request may make this side hold in memory stays near that.
constexpr qint64 kLargestConfiguration = 16 * 1024 * 1024;

int Refuse(const QString& why) {
    std::cerr << "kvarelon-lab serve: " << why.toStdString() << '\n';
    return kServeRefusedRequest;
}

// One step, its words checked one by one.
int Step(const QStringList& w, const QString& pinnedRoot) {
    const QString verb = w.value(0);
    const auto arity = [&](qsizetype n) { return w.size() == n; };
    if (w.size() < 2) return Refuse(QStringLiteral("not a request of kvarelon-lab"));
    const QString root = QDir::cleanPath(w[1]);
    if (!QDir::isAbsolutePath(root)) return Refuse(QStringLiteral("the drive root is not an absolute path"));
    if (!pinnedRoot.isEmpty() && root != QDir::cleanPath(pinnedRoot))
        return Refuse(QStringLiteral("this key serves the drive root %1 only").arg(pinnedRoot));
    if ((verb == QLatin1String("status") || verb == QLatin1String("check")) && arity(3) && ProgramName(w[2]))
        return verb == QLatin1String("status") ? Status(root, w[2]) : Check(root, w[2]);
    if (verb == QLatin1String("list") && arity(2)) return List(root);
    if (verb == QLatin1String("read") && arity(4) && FileName(w[2]) && Number(w[3])) return Read(root, w[2], w[3].toLongLong());
    if (verb == QLatin1String("send") && arity(6) && ProgramName(w[2]) && FileName(w[3]) &&
        w[3].endsWith(QLatin1String(".CFG"), Qt::CaseInsensitive) && Number(w[4]) && w[4].toLongLong() <= kLargestConfiguration &&
        Sha(w[5]))
        return Send(root, w[2], w[3], w[4].toLongLong(), w[5]);
    if (verb == QLatin1String("remove") && arity(6) && ProgramName(w[2]) && FileName(w[3]) &&
        w[3].endsWith(QLatin1String(".CFG"), Qt::CaseInsensitive) && Number(w[4]) && Sha(w[5]))
        return Remove(root, w[2], w[3], w[4].toLongLong(), w[5]);
    return Refuse(QStringLiteral("not a request of kvarelon-lab"));
}

}  // namespace

int ServeMain(const QStringList& args) {
    // A file-size limit or a full disk is a failed write to report, not a
    // signal that ends the step with its temporary file left behind.
    std::signal(SIGXFSZ, SIG_IGN);
    std::signal(SIGPIPE, SIG_IGN);
    QStringList words = args;
    QString pinnedRoot;
    if (words.value(0) == QLatin1String("--drive-root")) {
        if (words.size() < 2) return Refuse(QStringLiteral("--drive-root needs a folder"));
        pinnedRoot = words[1];
        words = words.mid(2);
    }
    if (!words.isEmpty()) return Step(words, pinnedRoot);
    // The forced command of a restricted key: the request is what the
    // client asked for, and only this tool's own steps are done.
    const QByteArray original = qgetenv("SSH_ORIGINAL_COMMAND");
    if (original.isEmpty())
        return Refuse(QStringLiteral("this key runs only kvarelon-lab's own steps; no login, no other command"));
    const auto request = SplitCommand(QString::fromUtf8(original));
    if (!request || request->size() < 3 || (request->at(0) != QLatin1String("kvarelon-lab") &&
                                            !request->at(0).endsWith(QLatin1String("/kvarelon-lab"))) ||
        request->at(1) != QLatin1String("serve") || request->at(2).startsWith(QLatin1Char('-')))
        return Refuse(QStringLiteral("this key runs only kvarelon-lab's own steps, not: %1")
                          .arg(QString::fromUtf8(original).left(200)));
    return Step(request->mid(2), pinnedRoot);
}

}  // namespace kv::lab
