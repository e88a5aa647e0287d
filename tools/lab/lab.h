#pragma once
// A teacher's lab of workstations, reached through the system's OpenSSH
// client: the lab file, one command on one workstation, and every
// workstation at once with a bounded number of connections.

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <atomic>
#include <functional>
#include <optional>
#include <vector>

namespace kv::lab {

struct Workstation {
    QString name;       // in tables and as the collected folder's name
    QString host;
    QString user;       // empty: ssh's own choice
    int port = 0;       // 0: ssh's own choice
    QString driveRoot = QStringLiteral("/");
};

struct Lab {
    QString program;
    QString sshConfig;    // absolute, or empty
    QString knownHosts;   // absolute, or empty: the teacher's own
    int connectTimeout = 10;
    int commandTimeout = 120;   // seconds for one step on a workstation
    int jobs = 8;
    std::vector<Workstation> workstations;
};

// Reads the lab file; on a fault returns nothing and says why in error.
std::optional<Lab> ReadLab(const QString& path, bool bulgarian, QString& error);

struct Outcome {
    int exitCode = -1;   // the remote command's, or 255 for ssh's own failure
    QByteArray out;
    QByteArray err;
    bool timedOut = false;
    int timeoutSeconds = 0;
    bool cancelled = false;
};

class Ssh {
public:
    Ssh(const Lab& lab, QString controlDir, bool bulgarian);
    // Set when the run is to end at once (Ctrl+C): every ssh in flight is
    // ended and run returns a timed-out outcome.
    void setCancel(const std::atomic<bool>* cancel) { cancel_ = cancel; }
    // Runs a POSIX shell command on the workstation, input on its standard input.
    Outcome run(const Workstation& ws, const QString& command, const QByteArray& input = {},
                int timeoutSeconds = 120) const;
    // Why ssh could not reach the workstation, in one sentence that says what
    // to do; empty when the outcome is the remote command's own.
    QString failure(const Outcome& outcome) const;
    // Closes the multiplexed connections.
    void closeAll() const;

private:
    QStringList arguments(const Workstation& ws) const;
    const Lab& lab_;
    QString controlDir_;
    bool bulgarian_;
    const std::atomic<bool>* cancel_ = nullptr;
};

// A word for the remote shell.
QString Quote(const QString& word);

// The words of a command line as Quote and plain words make them (words
// apart by single spaces; each of letters, digits, "_./=:+-" or quoted with
// '...' and \'); nothing at all for anything else a shell would read
// otherwise: $, ;, |, `, ", globs, redirections, tabs, new lines.
std::optional<QStringList> SplitCommand(const QString& line);

// The command that runs one of the workstation's steps ("kvarelon-lab serve"
// and its words): the same text whether the account runs any command or only
// the forced one, which checks it word for word.
QString ServeCommand(const QString& verb, const QStringList& words);

// Runs work for every workstation index, at most jobs at a time.
void ForEach(std::size_t count, int jobs, const std::function<void(std::size_t)>& work);

}  // namespace kv::lab
