/*
 * Reads the list of a classroom's workstations from a TOML file and runs commands on them through
 * the system's ssh program. ReadLab checks the file and yields the Lab from which Ssh builds its
 * command lines; run() starts one ssh process and gathers its output, and failure() turns the
 * outcome into a sentence for the teacher. Connections are shared through sockets in one control
 * folder, which closeAll() shuts down when the work is over. ForEach spreads work over several
 * threads, and ServeCommand and SplitCommand write and read the command line sent to the other
 * side.
 */
#include "lab/lab.h"

#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QSet>
#include <QThread>

#include <toml++/toml.h>

#include <atomic>
#include <thread>

namespace kv::lab {
namespace {

// Both texts carry the same numbered places (%1, %2), so the .arg() calls that follow work for
// either language even where the word order differs.
QString Say(bool bulgarian, const char* bg, const char* en) { return QString::fromUtf8(bulgarian ? bg : en); }

}  // namespace

// Stops at the first problem, puts a sentence for the user in error and returns nothing; a partly
// filled Lab is never handed out. error is left alone on success.
std::optional<Lab> ReadLab(const QString& path, bool bulgarian, QString& error) {
    toml::table doc;
    try {
        doc = toml::parse_file(QFile::encodeName(path).toStdString());
    } catch (const toml::parse_error& e) {
        const auto& where = e.source().begin;
        error = Say(bulgarian, "Файлът на кабинета %1 не може да бъде прочетен (ред %2, колона %3): %4",
                    "The lab file %1 cannot be read (line %2, column %3): %4")
                    .arg(path)
                    .arg(where.line)
                    .arg(where.column)
                    .arg(QString::fromUtf8(e.description().data(), static_cast<qsizetype>(e.description().size())));
        return std::nullopt;
    }
    // Relative paths in the file count from the folder of the lab file, not from where the command
    // was started: in /srv/lab/lab.toml, ssh_config = "conf" means /srv/lab/conf. An absolute path
    // stays as it is.
    const QDir base = QFileInfo(path).absoluteDir();
    // A missing key and a value that isn't a string both come out as an empty string, so program =
    // 5 is reported in the same way as no program at all.
    const auto text = [](const toml::node_view<toml::node>& node) {
        const auto v = node.value<std::string>();
        return v ? QString::fromStdString(*v) : QString();
    };
    Lab lab;
    lab.program = text(doc["program"]);
    if (lab.program.isEmpty()) {
        error = Say(bulgarian, "Във файла на кабинета %1 липсва program = \"…\" (програмата на теста на работните места).",
                    "The lab file %1 lacks program = \"…\" (the test's program on the workstations).")
                    .arg(path);
        return std::nullopt;
    }
    if (const QString c = text(doc["ssh_config"]); !c.isEmpty()) lab.sshConfig = base.absoluteFilePath(c);
    if (const QString k = text(doc["known_hosts"]); !k.isEmpty()) lab.knownHosts = base.absoluteFilePath(k);
    lab.connectTimeout = static_cast<int>(doc["connect_timeout"].value_or(std::int64_t{10}));
    lab.commandTimeout = static_cast<int>(doc["command_timeout"].value_or(std::int64_t{120}));
    lab.jobs = static_cast<int>(doc["jobs"].value_or(std::int64_t{8}));
    if (lab.connectTimeout < 1 || lab.commandTimeout < 1 || lab.jobs < 1) {
        error = Say(bulgarian, "Във файла на кабинета %1 connect_timeout, command_timeout и jobs трябва да са поне 1.",
                    "In the lab file %1 connect_timeout, command_timeout and jobs must be at least 1.")
                    .arg(path);
        return std::nullopt;
    }
    // [[workstation]] makes an array of tables. A single [workstation] makes a plain table, for
    // which as_array() gives null, and it is refused with the same message as an empty list.
    const toml::array* list = doc["workstation"].as_array();
    if (list == nullptr || list->empty()) {
        error = Say(bulgarian, "Във файла на кабинета %1 няма работни места ([[workstation]]).",
                    "The lab file %1 names no workstation ([[workstation]]).")
                    .arg(path);
        return std::nullopt;
    }
    // The name becomes a folder of the collection: no separators, no dots first.
    static const QRegularExpression kName(QStringLiteral("^[A-Za-z0-9_][A-Za-z0-9_.-]{0,63}$"));
    QSet<QString> seen;
    int index = 0;
    for (const toml::node& node : *list) {
        ++index;
        // An array element that isn't a table leaves ws with its defaults; its empty name then
        // fails the check below, so it is reported with its place in the list like other bad
        // entries.
        const toml::table* t = node.as_table();
        Workstation ws;
        if (t != nullptr) {
            const auto get = [&](const char* key) {
                const auto v = (*t)[key].value<std::string>();
                return v ? QString::fromStdString(*v) : QString();
            };
            ws.name = get("name");
            ws.host = get("host");
            ws.user = get("user");
            ws.port = static_cast<int>((*t)["port"].value_or(std::int64_t{0}));
            if (const QString root = get("drive_root"); !root.isEmpty()) ws.driveRoot = root;
        }
        // A leading "-" is refused in host and user because ssh could take such a word for an
        // option. Port 0 passes: it stands for "not given", and arguments() then leaves -p out.
        if (!kName.match(ws.name).hasMatch() || ws.host.isEmpty() || ws.host.startsWith(QLatin1Char('-')) ||
            ws.user.startsWith(QLatin1Char('-')) || ws.port < 0 || ws.port > 65535) {
            error = Say(bulgarian,
                        "Работно място № %1 във файла на кабинета %2 се нуждае от name (букви, цифри, „.“, „_“, „-“) "
                        "и host; port е между 1 и 65535.",
                        "Workstation %1 of the lab file %2 needs a name (letters, digits, \".\", \"_\", \"-\") and a "
                        "host; a port lies between 1 and 65535.")
                        .arg(index)
                        .arg(path);
            return std::nullopt;
        }
        // Names are compared in lower case, since PC1 and pc1 would be the same folder on a file
        // system that ignores case.
        if (seen.contains(ws.name.toLower())) {
            error = Say(bulgarian, "Името %1 се среща два пъти във файла на кабинета %2.",
                        "The name %1 appears twice in the lab file %2.")
                        .arg(ws.name, path);
            return std::nullopt;
        }
        seen.insert(ws.name.toLower());
        lab.workstations.push_back(ws);
    }
    return lab;
}

// Makes one shell word of the text. Inside single quotes a shell treats everything literally
// except the quote itself, so each quote closes the string, adds an escaped quote and opens it
// again: a'b becomes 'a'\''b'. An empty word becomes '' and isn't lost.
QString Quote(const QString& word) {
    QString q = word;
    q.replace(QLatin1Char('\''), QStringLiteral("'\\''"));
    return QLatin1Char('\'') + q + QLatin1Char('\'');
}

// Takes apart a line made by ServeCommand without a shell. It accepts quoted parts, \' and a small
// set of plain characters, with one space between words; anything else, such as $ or ; outside
// quotes, refuses the whole line. 'a'\''b' is read as a, then a quote, then b, and gives back a'b.
std::optional<QStringList> SplitCommand(const QString& line) {
    static const QString kPlain = QStringLiteral("_./=:+-");
    const auto plain = [](QChar c) {
        return (c >= QLatin1Char('a') && c <= QLatin1Char('z')) || (c >= QLatin1Char('A') && c <= QLatin1Char('Z')) ||
               (c >= QLatin1Char('0') && c <= QLatin1Char('9')) || kPlain.contains(c);
    };
    QStringList words;
    qsizetype i = 0;
    const qsizetype n = line.size();
    while (i < n) {
        if (!words.isEmpty()) {
            if (line[i] != QLatin1Char(' ')) return std::nullopt;
            ++i;
        }
        QString word;
        // Tells an empty quoted word from no word at all: '' sets it and gives an empty argument,
        // while a leading, doubled or trailing space leaves it false and the line is refused.
        bool any = false;
        while (i < n && line[i] != QLatin1Char(' ')) {
            const QChar c = line[i];
            if (c == QLatin1Char('\'')) {
                const qsizetype end = line.indexOf(QLatin1Char('\''), i + 1);
                if (end < 0) return std::nullopt;
                word += line.mid(i + 1, end - i - 1);
                i = end + 1;
            } else if (c == QLatin1Char('\\') && i + 1 < n && line[i + 1] == QLatin1Char('\'')) {
                word += QLatin1Char('\'');
                i += 2;
            } else if (plain(c)) {
                word += c;
                ++i;
            } else {
                return std::nullopt;
            }
            any = true;
        }
        if (!any) return std::nullopt;
        words << word;
    }
    if (words.isEmpty()) return std::nullopt;
    return words;
}

// The verb goes in unquoted, so it must consist of characters SplitCommand takes as plain. The
// other words may hold anything, spaces and quotes included.
QString ServeCommand(const QString& verb, const QStringList& words) {
    QString command = QStringLiteral("kvarelon-lab serve ") + verb;
    for (const QString& w : words) command += QLatin1Char(' ') + Quote(w);
    return command;
}

Ssh::Ssh(const Lab& lab, QString controlDir, bool bulgarian)
    : lab_(lab), controlDir_(std::move(controlDir)), bulgarian_(bulgarian) {}

QStringList Ssh::arguments(const Workstation& ws) const {
    QStringList a;
    if (!lab_.sshConfig.isEmpty()) a << QStringLiteral("-F") << lab_.sshConfig;
    // Never a prompt in the middle of a table: a key that is not accepted or
    // a host that is not known ends the command with its reason.
    a << QStringLiteral("-o") << QStringLiteral("BatchMode=yes");
    a << QStringLiteral("-o") << QStringLiteral("ConnectTimeout=%1").arg(lab_.connectTimeout);
    // With "yes" ssh neither asks about an unknown host nor adds its key by itself; the connection
    // fails, and failure() explains what the IT person has to do.
    a << QStringLiteral("-o") << QStringLiteral("StrictHostKeyChecking=yes");
    if (!lab_.knownHosts.isEmpty()) a << QStringLiteral("-o") << QStringLiteral("UserKnownHostsFile=") + lab_.knownHosts;
    // A silent connection is given up after about 15 seconds: three unanswered probes, 5 seconds
    // apart.
    a << QStringLiteral("-o") << QStringLiteral("ServerAliveInterval=5");
    a << QStringLiteral("-o") << QStringLiteral("ServerAliveCountMax=3");
    // One connection per workstation for all of a command's steps.
    a << QStringLiteral("-o") << QStringLiteral("ControlMaster=auto");
    // ssh replaces %C with a hash of the connection's details, so different workstations get
    // different sockets and the path stays short, which matters because socket paths have a tight
    // length limit.
    a << QStringLiteral("-o") << QStringLiteral("ControlPath=") + controlDir_ + QStringLiteral("/%C");
    a << QStringLiteral("-o") << QStringLiteral("ControlPersist=60");
    a << QStringLiteral("-o") << QStringLiteral("LogLevel=ERROR");
    if (!ws.user.isEmpty()) a << QStringLiteral("-l") << ws.user;
    if (ws.port > 0) a << QStringLiteral("-p") << QString::number(ws.port);
    // "--" ends the options, so the host is read as a host. It must come last here, because run()
    // appends the remote command right after it.
    a << QStringLiteral("--") << ws.host;
    return a;
}

// Blocks until the remote command ends, the time is up or cancel_ is set. Exit code 255 is what
// ssh itself uses for a failed connection; a failed start, a kill and a crash are given the same
// code, so failure() handles them together. Other codes belong to the remote command.
Outcome Ssh::run(const Workstation& ws, const QString& command, const QByteArray& input, int timeoutSeconds) const {
    Outcome o;
    QProcess p;
    p.start(QStringLiteral("ssh"), arguments(ws) << command);
    if (!p.waitForStarted(10000)) {
        o.exitCode = 255;
        o.err = Say(bulgarian_, "програмата ssh не може да бъде стартирана (пакет openssh-client)",
                    "the ssh program cannot be started (package openssh-client)")
                    .toUtf8();
        return o;
    }
    if (!input.isEmpty()) p.write(input);
    // Tells the remote command that its input is complete. Without this, a command that reads to
    // the end of its input would wait until the timeout.
    p.closeWriteChannel();
    // In short steps, so that Ctrl+C ends every connection's wait at once.
    for (int waited = 0;; waited += 100) {
        // The state is asked first because waitForFinished() also returns false for a process that
        // has already ended, and the loop would then run on to the timeout. waited counts steps
        // and not clock time: with a limit of 2 seconds the process is killed after 21 waits of
        // 100 ms.
        if (p.state() == QProcess::NotRunning || p.waitForFinished(100)) break;
        const bool cancelled = cancel_ != nullptr && cancel_->load();
        if (cancelled || waited >= timeoutSeconds * 1000) {
            p.kill();
            p.waitForFinished(5000);
            o.timedOut = true;
            o.timeoutSeconds = timeoutSeconds;
            o.cancelled = cancelled;
            break;
        }
    }
    // What arrived before a kill is kept too, so after a timeout the output may be incomplete.
    o.out = p.readAllStandardOutput();
    o.err = p.readAllStandardError();
    o.exitCode = o.timedOut || p.exitStatus() != QProcess::NormalExit ? 255 : p.exitCode();
    return o;
}

// Returns an empty string when the connection itself worked, even if the remote command failed
// with a code of its own. The texts searched for are the wording of OpenSSH; one that isn't
// recognised is shown by its last line.
QString Ssh::failure(const Outcome& o) const {
    // This must come before the timeout, because run() sets timedOut for a cancelled command as
    // well.
    if (o.cancelled) return Say(bulgarian_, "прекъснато с Ctrl+C", "ended by Ctrl+C");
    if (o.timedOut)
        return Say(bulgarian_, "не отговори за %1 s (работното място е бавно или връзката е прекъсната); останалите не чакат",
                   "did not answer within %1 s (the workstation is slow, or the connection broke); the others did not wait")
            .arg(o.timeoutSeconds);
    if (o.exitCode != 255) return {};
    const QString err = QString::fromUtf8(o.err);
    // A changed key also ends in "Host key verification failed", so it has to be recognised before
    // the case of an unknown host; otherwise the teacher would be told to add a key where an old
    // one disagrees.
    if (err.contains(QLatin1String("REMOTE HOST IDENTIFICATION HAS CHANGED")) ||
        (err.contains(QLatin1String("Host key verification failed")) && err.contains(QLatin1String("Offending"))))
        return Say(bulgarian_,
                   "ключът на компютъра е друг, а не записаният в known_hosts: възможно е да е преинсталиран или "
                   "някой да се представя за него; нищо не е изпратено. Попитайте ИТ специалиста и след проверка "
                   "махнете стария ключ с ssh-keygen -R",
                   "the computer's host key differs from the one in known_hosts: it may have been reinstalled, or "
                   "something poses as it; nothing was sent. Ask the IT person, and after checking remove the old "
                   "key with ssh-keygen -R");
    if (err.contains(QLatin1String("Host key verification failed")) ||
        err.contains(QLatin1String("No ED25519 host key is known")) || err.contains(QLatin1String("host key is known")))
        return Say(bulgarian_,
                   "компютърът още не е познат (няма го в known_hosts): при първата връзка ИТ специалистът добавя "
                   "ключа му, сверен с отпечатъка от самия компютър (ssh-keyscan и ssh-keygen -lf)",
                   "the computer is not known yet (not in known_hosts): at the first contact the IT person adds its "
                   "key, checked against the fingerprint on the computer itself (ssh-keyscan and ssh-keygen -lf)");
    if (err.contains(QLatin1String("Connection refused")))
        return Say(bulgarian_, "връзката е отказана (ssh сървърът не работи или компютърът е изключен)",
                   "connection refused (the ssh server is not running, or the computer is off)");
    if (err.contains(QLatin1String("timed out")) || err.contains(QLatin1String("No route to host")))
        return Say(bulgarian_, "не отговаря (изключен или извън мрежата)", "does not answer (off, or off the network)");
    if (err.contains(QLatin1String("Permission denied")))
        return Say(bulgarian_, "ключът на учителя не е приет (акаунтът или authorized_keys на компютъра)",
                   "the teacher's key is not accepted (the account or authorized_keys on the computer)");
    if (err.contains(QLatin1String("closed by remote host")) || err.contains(QLatin1String("Connection reset")) ||
        err.contains(QLatin1String("Broken pipe")) || err.contains(QLatin1String("connection closed")) ||
        err.contains(QLatin1String("Connection closed")))
        return Say(bulgarian_, "връзката прекъсна по средата", "the connection broke in the middle");
    if (err.contains(QLatin1String("Could not resolve hostname")))
        return Say(bulgarian_, "името на компютъра не е известно", "the computer's name is not known");
    // A shared connection that ends under a step says nothing more.
    const QString last = err.trimmed().section(QLatin1Char('\n'), -1).trimmed();
    if (last.isEmpty()) return Say(bulgarian_, "връзката прекъсна по средата", "the connection broke in the middle");
    return QStringLiteral("ssh: ") + last;
}

void Ssh::closeAll() const {
    // Sockets are listed by QDir::System. Each entry is taken for a control socket, so the folder
    // should hold nothing else. The name is already complete, without %C, so the host doesn't
    // matter, but ssh insists on one: hence "unused". The final wait lasts at most about 3
    // seconds.
    for (const QString& socket : QDir(controlDir_).entryList(QDir::System | QDir::Files)) {
        QProcess p;
        p.start(QStringLiteral("ssh"), {QStringLiteral("-o"), QStringLiteral("ControlPath=") + controlDir_ + QLatin1Char('/') + socket,
                                        QStringLiteral("-O"), QStringLiteral("exit"), QStringLiteral("unused")});
        p.waitForFinished(5000);
    }
    // Each connection's master takes its socket away as it ends.
    for (int i = 0; i < 30 && !QDir(controlDir_).entryList(QDir::System | QDir::Files).isEmpty(); ++i)
        QThread::msleep(100);
}

// Calls work once for each index below count and returns when all calls are done. Calls overlap
// and their order isn't fixed, so work must guard what it shares, for instance by writing only to
// its own index. It must not throw: an exception leaving a thread ends the program.
void ForEach(std::size_t count, int jobs, const std::function<void(std::size_t)>& work) {
    std::atomic<std::size_t> next{0};
    std::vector<std::thread> threads;
    // No more threads than items: 3 items with 8 jobs start 3 threads, 20 items start 8. A jobs
    // value below 1 counts as 1, and with no items no thread starts.
    const std::size_t n = std::min<std::size_t>(count, static_cast<std::size_t>(std::max(jobs, 1)));
    for (std::size_t i = 0; i < n; ++i)
        threads.emplace_back([&] {
            // Each thread takes the next free index in one atomic step, so no index is handled
            // twice and a slow workstation holds up only its own thread.
            for (std::size_t k = next++; k < count; k = next++) work(k);
        });
    for (std::thread& t : threads) t.join();
}

}  // namespace kv::lab
