// kvarelon-lab: a teacher runs an exam across her lab from her own computer,
// through OpenSSH as the school's IT person set it up.
//
//   kvarelon-lab check   LAB.toml               reachable, test installed, \TEST\ writable, room, idle?
//   kvarelon-lab send    LAB.toml CONFIG        the configuration to every idle workstation
//   kvarelon-lab watch   LAB.toml [--json] [--once]
//   kvarelon-lab collect LAB.toml -o DIR        every \TEST\ file into DIR/<workstation>/TEST/, verified
//   kvarelon-lab clear   LAB.toml -o DIR        the configuration off where collect verified every file
//
//   kvarelon-lab serve   [STEP WORDS...]        the workstation's side (lab/serve.h)
//
// Exit status: 0 every workstation done, 1 one or more failed or refused
// (each listed with its reason), 2 usage error or an unreadable lab file,
// 130 ended by Ctrl+C (every connection closed first).

#include "common/command_line.h"
#include "common/language.h"
#include "lab/lab.h"
#include "lab/serve.h"

#include <CLI/CLI.hpp>

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QSaveFile>
#include <QSet>
#include <QTemporaryDir>

#include <unistd.h>

#include <csignal>
#include <chrono>
#include <iostream>
#include <mutex>
#include <thread>

using kv::lab::Lab;
using kv::lab::Outcome;
using kv::lab::Quote;
using kv::lab::Ssh;
using kv::lab::Workstation;

namespace {

// Ctrl+C (or a TERM signal): every connection ends at once.
std::atomic<bool> gStop{false};
// The handler does nothing but store to an atomic flag, since little else may be called from a
// signal handler. Ssh polls the flag through setCancel, and Watch and main read it to end with
// kStopped.
extern "C" void OnStop(int) { gStop.store(true); }

// The sources are UTF-8, which is what fromStdString decodes. Callers fill %1, %2… afterwards, so
// both languages of a message must carry the same placeholders, or one of them loses an argument.
QString T(const char* bg, const char* en) { return QString::fromStdString(kv::tools::Say(bg, en)); }

// What one workstation's step came to. Report prints text as it is and counts each line whose ok
// is false, which decides the exit status; a refusal is therefore ok = false with its reason in
// text.
struct Line {
    bool ok = true;
    QString text;
};

// Every step on a workstation is one of "kvarelon-lab serve"'s: the same
// words whether the key runs any command or only that one.
QString Step(const char* verb, const QStringList& words) { return kv::lab::ServeCommand(QLatin1String(verb), words); }

// The words go by position: the drive root first, then the program.
QString StatusCommand(const Lab& lab, const Workstation& ws) { return Step("status", {ws.driveRoot, lab.program}); }

// The remote side could not do the step at all: its own program missing,
// or a forced command that does not know it.
QString RemoteFault(const Outcome& o) {
    // 127 is the shell's own "command not found". Callers ask ssh.failure first, so by this point
    // the exit status is the remote side's. Codes with a meaning for one step alone, such as
    // kServeRunThere, give an empty string here and are left to the caller to test.
    if (o.exitCode == 127)
        return T("kvarelon-lab не е инсталиран на работното място (пакетът kvarelon)",
                 "kvarelon-lab is not installed on the workstation (the kvarelon package)");
    if (o.exitCode == 2)
        return T("kvarelon-lab на работното място е по-стар от този (без стъпката serve): обновете пакета kvarelon там",
                 "kvarelon-lab on the workstation is older than this one (no serve step): update the kvarelon package there");
    // Only the last line of the error output is shown. It is trimmed first, because section(…, -1)
    // on text ending in a new line would return the empty piece after it.
    if (o.exitCode == kv::lab::kServeRefusedRequest)
        return T("работното място отказа стъпката: %1", "the workstation refused the step: %1")
            .arg(QString::fromUtf8(o.err).trimmed().section(QLatin1Char('\n'), -1));
    return {};
}

// The run a status line describes, in a few words for a table.
QString DescribeRun(const QJsonObject& s, bool* running = nullptr) {
    // A missing or mistyped field reads as an empty string or 0, so this can be called on an empty
    // object: the state then matches none of the names below and the last sentence is returned.
    const QString state = s.value(QStringLiteral("state")).toString();
    const QJsonObject run = s.value(QStringLiteral("run")).toObject();
    // Set before any return, so the caller's flag is written whatever the state turns out to be.
    if (running) *running = state == QLatin1String("in-progress");
    QString who;
    if (!run.isEmpty())
        who = QStringLiteral(": %1 (%2 %3)").arg(run.value(QStringLiteral("student")).toString(),
                                                run.value(QStringLiteral("class")).toString(),
                                                run.value(QStringLiteral("number")).toString());
    if (state == QLatin1String("in-progress")) {
        QString text = T("в ход", "running") + who;
        if (!run.isEmpty()) {
            text += T(", въпрос %1 от %2, отговорени %3", ", question %1 of %2, %3 answered")
                        .arg(run.value(QStringLiteral("position")).toInt())
                        .arg(run.value(QStringLiteral("questions")).toInt())
                        .arg(run.value(QStringLiteral("answered")).toInt());
            // Minutes are rounded up, so the last minute does not read as 0: 61 s gives (61 + 59)
            // / 60 = 2, 60 s gives 1, and only 0 s gives 0. The field is left out of the text when
            // it is not a number.
            if (const QJsonValue left = run.value(QStringLiteral("time_left_s")); left.isDouble())
                text += T(", остават %1 мин", ", %1 min left").arg((left.toInt() + 59) / 60);
        }
        return text;
    }
    if (state == QLatin1String("none")) return T("свободен", "idle");
    if (state == QLatin1String("ended")) return T("завършен", "ended") + who;
    if (state == QLatin1String("recovered")) return T("възстановен", "recovered") + who;
    if (state == QLatin1String("interrupted") || state == QLatin1String("no-journal"))
        return T("прекъснат", "interrupted") + who;
    if (state == QLatin1String("foreign"))
        return T("дневник на друг тест или друга версия на програмата", "a journal of another test or program version") + who;
    // Reached by every state not named above, an absent one included, so a state added on the
    // workstation's side shows up here until it gets a line of its own.
    return T("дневникът не се чете (kvarelon-results status на място казва защо)",
             "the journal cannot be read (kvarelon-results status there says why)");
}

QJsonObject ParseStatus(const QByteArray& line, bool& ok) {
    QJsonParseError e{};
    const QJsonDocument d = QJsonDocument::fromJson(line.trimmed(), &e);
    // A line counts only if it is valid JSON, an object, and has a format of 1 or more. An absent
    // format reads as 0 and fails. On failure the caller may get an empty object back, so ok is
    // what tells, not the object.
    ok = e.error == QJsonParseError::NoError && d.isObject() && d.object().value(QStringLiteral("format")).toInt() >= 1;
    return d.object();
}

// Lower-case hex. It is compared as text with the sums the workstation lists, so the form matters
// as well as the value.
QString Sha256(const QByteArray& bytes) {
    return QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex());
}

// ok tells an empty file from one that could not be opened: both return no bytes. Collect also
// takes ok as the sign that a file of that name is already in the folder.
QByteArray ReadWhole(const QString& path, bool& ok) {
    QFile f(path);
    ok = f.open(QIODevice::ReadOnly);
    return ok ? f.readAll() : QByteArray();
}

// --- check ------------------------------------------------------------------

Line Check(const Lab& lab, const Ssh& ssh, const Workstation& ws) {
    // Taken on both sides of the remote call, so that the workstation's clock can be compared with
    // the middle of the two readings.
    const qint64 before = QDateTime::currentSecsSinceEpoch();
    const Outcome o = ssh.run(ws, Step("check", {ws.driveRoot, lab.program}), {}, lab.commandTimeout);
    if (const QString why = ssh.failure(o); !why.isEmpty()) return {false, why};
    if (const QString why = RemoteFault(o); !why.isEmpty()) return {false, why};
    QHash<QString, QString> v;
    // The step answers in key=value lines. The split is at the first '=', so a value may hold more
    // of them; a line without one, or with nothing before it, is passed over.
    for (const QByteArray& raw : o.out.split('\n')) {
        const QString l = QString::fromUtf8(raw);
        const qsizetype eq = l.indexOf(QLatin1Char('='));
        if (eq > 0) v.insert(l.left(eq), l.mid(eq + 1));
    }
    QStringList parts;
    bool ok = true;
    // From here on a fault clears ok but does not return: the teacher gets everything that is
    // wrong with a workstation in one line, not just the first thing.
    if (v.value(QStringLiteral("version")).isEmpty()) {
        ok = false;
        parts << T("програмата %1 не е инсталирана", "the program %1 is not installed").arg(lab.program);
    } else {
        parts << v.value(QStringLiteral("version"));
    }
    const QString writable = v.value(QStringLiteral("writable"));
    if (writable == QLatin1String("yes")) {
        // free_kb is in KiB, so dividing by 1024 twice gives GiB: 2097152 becomes 2.0.
        const double gb = v.value(QStringLiteral("free_kb")).toDouble() / (1024.0 * 1024.0);
        parts << T("\\TEST\\ може да се пише, свободни %1 GB", "\\TEST\\ writable, %1 GB free").arg(gb, 0, 'f', 1);
        // Less than 1024 KiB, that is 1 MiB, fails the workstation even though the folder can be
        // written.
        if (v.value(QStringLiteral("free_kb")).toLongLong() < 1024) {
            ok = false;
            parts << T("дискът е пълен", "the disk is full");
        }
    } else {
        ok = false;
        // "no" means the folder is there but closed to writing; any other value, an absent one
        // included, is reported as a missing folder.
        parts << (writable == QLatin1String("no") ? T("в \\TEST\\ не може да се пише", "\\TEST\\ is not writable")
                                                   : T("папката \\TEST\\ липсва (%1/TEST)", "no \\TEST\\ folder (%1/TEST)")
                                                         .arg(ws.driveRoot));
    }
    const qint64 after = QDateTime::currentSecsSinceEpoch();
    // The remote clock was read at some moment between before and after, so their middle is the
    // best guess at it. With 1000 and 1004 here and 1090 there the skew is 1090 - 1002 = 88 s,
    // above 60, and is mentioned. It is a remark only and leaves ok as it was.
    const qint64 skew = v.value(QStringLiteral("clock")).toLongLong() - (before + after) / 2;
    if (qAbs(skew) > 60) parts << T("часовникът се различава с %1 s", "its clock differs by %1 s").arg(skew);
    bool parsed = false;
    const QJsonObject status = ParseStatus(v.value(QStringLiteral("status")).toUtf8(), parsed);
    if (!parsed) {
        ok = false;
        parts << T("kvarelon-results не отговаря (не е инсталиран?)", "kvarelon-results does not answer (not installed?)");
    } else {
        parts << DescribeRun(status);
    }
    // A harmless command outside this tool's steps: where it runs, the key
    // can do more than this tool needs.
    const Outcome probe = ssh.run(ws, QStringLiteral("echo kvarelon-lab-unrestricted"), {}, lab.commandTimeout);
    // Both answers only add a remark and neither changes ok. The output has to match as well as
    // the exit status, because a forced command could answer an unknown request with 0. Any other
    // outcome of the probe adds nothing.
    if (probe.exitCode == 0 && probe.out.trimmed() == "kvarelon-lab-unrestricted")
        parts << T("внимание: този ключ може да изпълни всяка команда (docs/lab.md показва как да се ограничи)",
                   "note: this key can run any command (docs/lab.md shows how to restrict it)");
    else if (probe.exitCode == kv::lab::kServeRefusedRequest)
        parts << T("ключът изпълнява само стъпките на kvarelon-lab", "the key runs only kvarelon-lab's steps");
    return {ok, parts.join(QStringLiteral("; "))};
}

// --- send -------------------------------------------------------------------

Line Send(const Lab& lab, const Ssh& ssh, const Workstation& ws, const QString& name, const QByteArray& bytes) {
    // One step on the workstation: it looks at the run there and, holding
    // the run's lock so that none starts meanwhile, writes the bytes under
    // a temporary name, checks them and gives them the configuration's name.
    const Outcome o = ssh.run(ws, Step("send", {ws.driveRoot, lab.program, name, QString::number(bytes.size()), Sha256(bytes)}),
                              bytes, lab.commandTimeout + static_cast<int>(bytes.size() / (256 * 1024)));
    // The order of these tests matters: first whether ssh got there, then whether the remote side
    // could do steps at all, then the codes of this step. Each later test relies on the exit
    // status not belonging to an earlier one.
    if (const QString why = ssh.failure(o); !why.isEmpty()) return {false, why};
    if (const QString why = RemoteFault(o); !why.isEmpty()) return {false, why};
    if (o.exitCode == kv::lab::kServeNoFolder) return {false, T("папката \\TEST\\ липсва", "no \\TEST\\ folder")};
    // With this code the workstation puts the run's status line on its standard output, in the
    // form ParseStatus reads, so the refusal can name the student and the progress without a
    // second connection.
    if (o.exitCode == kv::lab::kServeRunThere) {
        bool parsed = false;
        const QJsonObject status = ParseStatus(o.out, parsed);
        const QString state = status.value(QStringLiteral("state")).toString();
        const QString run = DescribeRun(status);
        // An interrupted run needs someone to resume or end it, while a running one only needs
        // waiting for, hence the two different messages.
        if (state == QLatin1String("interrupted") || state == QLatin1String("no-journal"))
            return {false, T("отказано, тест е прекъснат и не е завършен (%1): продължете го или го приключете с "
                             "kvarelon-results там; нищо не е изпратено",
                             "refused, a run was interrupted and not finished (%1): resume it, or end it with "
                             "kvarelon-results there; nothing was sent")
                               .arg(run)};
        return {false, T("отказано, тест е в ход (%1); нищо не е изпратено", "refused, a run is in progress (%1); nothing was sent")
                           .arg(run)};
    }
    // Whatever is left is a failed write. The step gives the configuration's name only after
    // checking the temporary file, which is why the message can say the earlier one is untouched.
    if (o.exitCode != 0)
        return {false, T("файлът не е записан цял (%1); старата конфигурация, ако има, е непокътната",
                         "the file was not written whole (%1); an earlier configuration, if any, is untouched")
                           .arg(QString::fromUtf8(o.out.trimmed()))};
    return {true, T("изпратен %1", "sent %1").arg(name)};
}

// --- collect ----------------------------------------------------------------

struct RemoteFile {
    QString name;
    qint64 size = 0;
    // The SHA-256 in hex, compared as text with what Sha256 returns.
    QString sha;
};

std::optional<std::vector<RemoteFile>> List(const Lab& lab, const Ssh& ssh, const Workstation& ws, QString& why) {
    const Outcome o = ssh.run(ws, Step("list", {ws.driveRoot}), {}, lab.commandTimeout);
    why = ssh.failure(o);
    if (why.isEmpty()) why = RemoteFault(o);
    if (!why.isEmpty()) return std::nullopt;
    if (o.exitCode == kv::lab::kServeNoFolder) {
        why = T("папката \\TEST\\ липсва", "no \\TEST\\ folder");
        return std::nullopt;
    }
    std::vector<RemoteFile> files;
    for (const QByteArray& raw : o.out.split('\n')) {
        const QList<QByteArray> f = raw.split(' ');
        // A line with fewer than three fields, such as the empty piece after the last new line, is
        // not a file.
        if (f.size() < 3) continue;
        // The name is everything after the second space, not the third field, so spaces in it
        // survive. For "120 ab12 MY FILE.CSV" the split gives four pieces, and mid(3 + 4 + 2)
        // returns "MY FILE.CSV".
        RemoteFile r{QString::fromUtf8(raw.mid(f[0].size() + f[1].size() + 2)), f[0].toLongLong(), QString::fromLatin1(f[1])};
        files.push_back(r);
    }
    return files;
}

// Collect writes this mark and Clear reads it, so both must be given the same -o folder. It lies
// beside the TEST folder, not in it, and so does not mix with the collected files.
QString VerifiedPath(const QString& out, const Workstation& ws) {
    return out + QLatin1Char('/') + ws.name + QStringLiteral("/.kvarelon-lab-verified");
}

// The next free name beside a kept file: ALGEBRA00.CSV, ALGEBRA00-2.CSV, ...
QString Beside(const QDir& dir, const QString& name) {
    // completeBaseName cuts at the last dot only: A.B.CSV becomes A.B-2.CSV. A name without a
    // suffix gets the number at its end.
    const QFileInfo info(name);
    const QString stem = info.completeBaseName();
    const QString suffix = info.suffix().isEmpty() ? QString() : QLatin1Char('.') + info.suffix();
    for (int n = 2;; ++n) {
        const QString candidate = QStringLiteral("%1-%2%3").arg(stem).arg(n).arg(suffix);
        if (!dir.exists(candidate)) return candidate;
    }
}

// Goes file by file and carries on after a fault, so one bad file does not keep the others from
// being fetched. The workstation counts as done, and gets its mark, only when there was no fault
// at all.
Line Collect(const Lab& lab, const Ssh& ssh, const Workstation& ws, const QString& out) {
    QString why;
    const auto files = List(lab, ssh, ws, why);
    if (!files) return {false, why};
    const QDir dir(out + QLatin1Char('/') + ws.name + QStringLiteral("/TEST"));
    if (!QDir().mkpath(dir.path()))
        return {false, T("папката %1 не може да бъде създадена", "the folder %1 cannot be made").arg(dir.path())};
    const QDir partialDir(out + QLatin1Char('/') + ws.name + QStringLiteral("/.kvarelon-lab-partial"));
    // copied counts every file written in this run; kept and resumed are subsets of it, not
    // further files. already counts those that needed no transfer.
    int copied = 0, already = 0, kept = 0, resumed = 0;
    QStringList faults;
    QStringList verified;
    for (const RemoteFile& f : *files) {
        bool readable = false;
        const QByteArray existing = ReadWhole(dir.filePath(f.name), readable);
        // The size is compared first because it is cheap; the sum is taken only when the sizes
        // agree. A file that matches is not fetched again, so a repeated collect transfers just
        // what is new or changed.
        if (readable && existing.size() == f.size && Sha256(existing) == f.sha) {
            ++already;
            // One line of the mark: size, sum, name. Clear builds the same text and looks it up,
            // so the two formats must stay identical. The sum and the name go in with one arg
            // call, which keeps a '%' in the name from being taken for a placeholder.
            verified << QStringLiteral("%1 %2 %3").arg(f.size).arg(f.sha, f.name);
            continue;
        }
        // A copy that broke off left its first bytes aside: the next collect
        // goes on from there, and the whole is checked at the end all the
        // same. Not under a results file's name, which the report would read.
        const QString partialPath = partialDir.filePath(f.name + QStringLiteral(".part"));
        QByteArray got;
        QString fault;
        // The second attempt is for a resumed copy alone. The first may start from kept bytes; if
        // the whole then fails its check, the second starts from nothing. A first attempt that
        // already began at zero is not repeated.
        for (int attempt = 0; attempt < 2; ++attempt) {
            bool hasPartial = false;
            got = attempt == 0 ? ReadWhole(partialPath, hasPartial) : QByteArray();
            // A kept part as long as the file or longer leaves nothing to ask for and cannot be a
            // proper beginning of it, so the copy starts over.
            if (got.size() >= f.size) got.clear();
            const bool resuming = !got.isEmpty();
            // The last word is the offset to read from. With 400000 of 1000000 bytes kept, the
            // step is asked to begin at 400000 and its output is appended to them. The time limit
            // grows by one second for each 256 KiB still to come: here 600000 / 262144 gives 2 s
            // more.
            const Outcome o = ssh.run(ws, Step("read", {ws.driveRoot, f.name, QString::number(got.size())}), {},
                                      lab.commandTimeout + static_cast<int>((f.size - got.size()) / (256 * 1024)));
            got += o.out;
            QString w = ssh.failure(o);
            if (w.isEmpty()) w = RemoteFault(o);
            if (w.isEmpty() && o.exitCode != 0) w = T("не се чете", "cannot be read");
            if (!w.isEmpty()) {
                fault = QStringLiteral("%1: %2").arg(f.name, w);
                // Whatever did arrive is kept, the bytes from earlier breaks included, so each
                // collect can get further. A failure to store the part is not reported by itself:
                // the fault then just lacks the sentence about going on. QSaveFile replaces an
                // older part only on commit.
                if (got.size() > 0 && got.size() < f.size && QDir().mkpath(partialDir.path())) {
                    QSaveFile part(partialPath);
                    if (part.open(QIODevice::WriteOnly) && part.write(got) == got.size() && part.commit())
                        fault += T("; %1 от %2 байта са тук, collect отново продължава оттам",
                                   "; %1 of %2 bytes are here, collect again goes on from there")
                                     .arg(got.size())
                                     .arg(f.size);
                }
                break;
            }
            // The transfer ended normally, so the part has served its purpose either way: if the
            // sum agrees it is not needed, and if not it must not be used as a beginning again.
            QFile::remove(partialPath);
            // The sum covers the joined whole, kept bytes and new ones together. This is what
            // catches a file that changed between two collects, where both halves arrived intact
            // but do not belong together.
            if (got.size() == f.size && Sha256(got) == f.sha) {
                fault.clear();
                if (resuming) ++resumed;
                break;
            }
            // The part kept from before may be of an earlier version of the
            // file: once more from its start.
            fault = T("%1: промени се по време на копирането или пристигна повреден; опитайте отново",
                      "%1: changed while it was copied, or arrived damaged; try again")
                        .arg(f.name);
            // The fault set just above stands unless the second attempt replaces or clears it.
            if (!resuming) break;
        }
        if (!fault.isEmpty()) {
            faults << fault;
            continue;
        }
        // A file of this name that could be read and got this far differs from the remote one. It
        // may be the only copy of an earlier state, so the new bytes go under the next free name.
        const QString target = readable ? Beside(dir, f.name) : f.name;
        // QSaveFile writes to a temporary file and renames it on commit, so a full disk or a
        // broken write leaves no half file under a name the report would read.
        QSaveFile save(dir.filePath(target));
        if (!save.open(QIODevice::WriteOnly) || save.write(got) != got.size() || !save.commit()) {
            faults << T("%1: не може да бъде записан тук (%2)", "%1: cannot be written here (%2)")
                          .arg(f.name, save.errorString());
            continue;
        }
        if (readable) ++kept;
        ++copied;
        // The remote name is recorded even when the file was saved here as -2 or -3, since Clear
        // compares the mark with the workstation's own listing.
        verified << QStringLiteral("%1 %2 %3").arg(f.size).arg(f.sha, f.name);
    }
    QStringList parts;
    parts << T("%1 файла копирани, %2 вече бяха тук", "%1 files copied, %2 already here").arg(copied).arg(already);
    if (resumed > 0)
        parts << T("%1 продължени от прекъснато копиране", "%1 resumed from a broken copy").arg(resumed);
    if (kept > 0)
        parts << T("%1 различни от събраните преди: запазени са и двата, новият с -2, -3… в името",
                   "%1 differed from an earlier collection: both kept, the new one named with -2, -3…")
                     .arg(kept);
    // Returns before the mark is written. The files that did arrive stay, and the next collect
    // finds them as already here.
    if (!faults.isEmpty()) {
        parts << faults;
        return {false, parts.join(QStringLiteral("; "))};
    }
    QDir().rmdir(partialDir.path());  // only when nothing waits there
    // Only a whole, verified collection lets clear take the configuration away.
    QSaveFile mark(VerifiedPath(out, ws));
    const QByteArray text = (verified.join(QLatin1Char('\n')) + QLatin1Char('\n')).toUtf8();
    // Without the mark Clear would refuse, so failing to write it fails the workstation even
    // though its files were copied.
    if (!mark.open(QIODevice::WriteOnly) || mark.write(text) != text.size() || !mark.commit())
        return {false, T("отметката за проверка не е записана: %1", "the verification mark was not written: %1")
                           .arg(mark.errorString())};
    return {true, parts.join(QStringLiteral("; "))};
}

// --- clear ------------------------------------------------------------------

Line Clear(const Lab& lab, const Ssh& ssh, const Workstation& ws, const QString& out) {
    // Two conditions come before anything is removed: a mark from Collect, and a fresh listing in
    // which each file matches a line of it. The remove step then checks each configuration once
    // more on the workstation, because time passes between the listing and the removal.
    bool readable = false;
    const QByteArray mark = ReadWhole(VerifiedPath(out, ws), readable);
    if (!readable)
        return {false, T("отказано: файловете му не са събрани и проверени в %1 (collect първо)",
                         "refused: its files are not collected and verified in %1 (collect first)")
                           .arg(out)};
    // Whole lines are compared, not just names: a file whose size or sum has changed since the
    // collection is simply not found in the set.
    QSet<QString> verified;
    for (const QByteArray& l : mark.split('\n'))
        if (!l.isEmpty()) verified.insert(QString::fromUtf8(l));
    QString why;
    const auto files = List(lab, ssh, ws, why);
    if (!files) return {false, why};
    std::vector<RemoteFile> configurations;
    QStringList unsafe;
    for (const RemoteFile& f : *files) {
        // Every file is tested, not just configurations: one results file that is new or changed
        // blocks the removal of all. Lines of the mark whose files are gone from the workstation
        // do not matter.
        if (!verified.contains(QStringLiteral("%1 %2 %3").arg(f.size).arg(f.sha, f.name))) unsafe << f.name;
        else if (f.name.endsWith(QLatin1String(".CFG"), Qt::CaseInsensitive)) configurations.push_back(f);
    }
    if (!unsafe.isEmpty())
        return {false, T("отказано: %1 не е събран или се е променил след събирането (collect отново)",
                         "refused: %1 is not collected or changed since (collect again)")
                           .arg(unsafe.join(QStringLiteral(", ")))};
    // Having nothing to remove counts as done, so clear can be repeated after it has succeeded.
    if (configurations.empty()) return {true, T("няма конфигурация за махане", "no configuration to take away")};
    // Each only if it is still the file collected: the workstation checks.
    QStringList removed;
    for (const RemoteFile& f : configurations) {
        const Outcome o = ssh.run(ws, Step("remove", {ws.driveRoot, lab.program, f.name, QString::number(f.size), f.sha}),
                                  {}, lab.commandTimeout);
        // w stays empty as long as no test has found a reason. Each later test asks for that
        // first, so the earliest and most basic reason is the one shown.
        QString w = ssh.failure(o);
        if (w.isEmpty()) w = RemoteFault(o);
        if (w.isEmpty() && o.exitCode == kv::lab::kServeRunThere) {
            // Resuming a run needs the key its configuration carries.
            bool parsed = false;
            const QJsonObject status = ParseStatus(o.out, parsed);
            const QString state = status.value(QStringLiteral("state")).toString();
            const QString run = DescribeRun(status);
            w = state == QLatin1String("interrupted") || state == QLatin1String("no-journal")
                    ? T("отказано, тест е прекъснат и не е завършен (%1): продължете го или го приключете с "
                        "kvarelon-results там, после collect и clear; конфигурацията остава",
                        "refused, a run was interrupted and not finished (%1): resume it, or end it with "
                        "kvarelon-results there, then collect and clear; the configuration stays")
                          .arg(run)
                    : T("отказано, тест е в ход (%1); конфигурацията остава",
                        "refused, a run is in progress (%1); the configuration stays")
                          .arg(run);
        }
        if (w.isEmpty() && o.exitCode == kv::lab::kServeChanged)
            w = T("отказано: %1 се промени след събирането (collect отново)", "refused: %1 changed since it was collected (collect again)")
                    .arg(f.name);
        if (w.isEmpty() && o.exitCode != 0)
            w = T("%1 не може да бъде махнат (%2)", "%1 cannot be removed (%2)").arg(f.name, QString::fromUtf8(o.out.trimmed()));
        // Stops at the first configuration that cannot be removed. Those already gone are named in
        // the message, since they are not put back.
        if (!w.isEmpty()) {
            if (!removed.isEmpty()) w += T("; махнат: %1", "; taken away: %1").arg(removed.join(QStringLiteral(", ")));
            return {false, w};
        }
        removed << f.name;
    }
    return {true, T("махната: %1", "taken away: %1").arg(removed.join(QStringLiteral(", ")))};
}

// --- watch ------------------------------------------------------------------

struct Seen {
    // State, position and number answered, joined with slashes, as in "in-progress/7/6".
    QString key;      // what moves while a student works
    // When the key was first seen with its present value, in seconds since 1970 by this computer's
    // clock.
    qint64 since = 0;
};

constexpr int kStopped = 130;  // as a shell counts a program ended by Ctrl+C

// Each round asks all the workstations, waits for the last answer, then prints. What lasts from
// one round to the next is seen, which has one entry per workstation in the lab file's order.
int Watch(const Lab& lab, const Ssh& ssh, bool json, bool once, int interval, int stuckMinutes) {
    const char* term = std::getenv("TERM");
    // Clearing the screen makes sense only on a real terminal: not for JSON, not when the output
    // goes to a file or a pipe, and not where TERM is unset, empty or "dumb".
    const bool inPlace = !json && isatty(STDOUT_FILENO) && term != nullptr && *term != '\0' &&
                         std::string_view(term) != "dumb";
    std::vector<Seen> seen(lab.workstations.size());
    for (;;) {
        if (gStop.load()) return kStopped;
        std::vector<QJsonObject> status(lab.workstations.size());
        std::vector<QString> fault(lab.workstations.size());
        // The calls may run at the same time, but each writes only the elements of its own index
        // and the vectors do not change size, so no lock is needed. Everything shared is counted
        // below, after ForEach has returned.
        kv::lab::ForEach(lab.workstations.size(), lab.jobs, [&](std::size_t i) {
            const Outcome o = ssh.run(lab.workstations[i], StatusCommand(lab, lab.workstations[i]), {}, lab.commandTimeout);
            fault[i] = ssh.failure(o);
            if (fault[i].isEmpty()) fault[i] = RemoteFault(o);
            bool parsed = false;
            if (fault[i].isEmpty()) status[i] = ParseStatus(o.out, parsed);
            if (fault[i].isEmpty() && !parsed) fault[i] = T("kvarelon-results не отговаря", "kvarelon-results does not answer");
        });
        // After a stop the fault entries would mostly speak of ended connections, so the round is
        // dropped without printing.
        if (gStop.load()) return kStopped;
        // One reading for the whole round, so that every row is measured against the same moment.
        const qint64 now = QDateTime::currentSecsSinceEpoch();
        int running = 0, ended = 0, stuck = 0, unreachable = 0;
        QJsonArray rows;
        QStringList table;
        for (std::size_t i = 0; i < status.size(); ++i) {
            const Workstation& ws = lab.workstations[i];
            QJsonObject row{{QStringLiteral("name"), ws.name}};
            QString text;
            if (!fault[i].isEmpty()) {
                ++unreachable;
                row.insert(QStringLiteral("reachable"), false);
                row.insert(QStringLiteral("reason"), fault[i]);
                text = T("недостъпен: ", "unreachable: ") + fault[i];
            } else {
                bool isRunning = false;
                text = DescribeRun(status[i], &isRunning);
                const QJsonObject run = status[i].value(QStringLiteral("run")).toObject();
                const QString key = QStringLiteral("%1/%2/%3").arg(status[i].value(QStringLiteral("state")).toString())
                                        .arg(run.value(QStringLiteral("position")).toInt())
                                        .arg(run.value(QStringLiteral("answered")).toInt());
                // A built key holds slashes and so never equals the empty one of a new Seen: the
                // first answer starts the clock. A round in which the workstation is unreachable
                // does not come here, so the time without change runs on through a short break.
                if (key != seen[i].key) seen[i] = {key, now};
                // Only a run in progress can be stuck; an idle or ended workstation keeps its key
                // for hours as a matter of course. With --stuck 5 and a key first seen at
                // 10:00:00, the run counts as stuck in rounds from 10:05:00.
                const bool isStuck = isRunning && now - seen[i].since >= stuckMinutes * 60;
                if (isRunning) ++running;
                if (isStuck) {
                    ++stuck;
                    text += T(" — без промяна от %1 мин", " — no change for %1 min").arg((now - seen[i].since) / 60);
                }
                const QString state = status[i].value(QStringLiteral("state")).toString();
                // A recovered run is finished as well, so it is counted with the ended ones. Idle
                // and interrupted workstations enter none of the four sums, which therefore need
                // not add up to the whole lab.
                if (state == QLatin1String("ended") || state == QLatin1String("recovered")) ++ended;
                row.insert(QStringLiteral("reachable"), true);
                row.insert(QStringLiteral("stuck"), isStuck);
                row.insert(QStringLiteral("status"), status[i]);
            }
            rows.append(row);
            table << QStringLiteral("%1  %2").arg(ws.name, -12).arg(text);
        }
        const QString foot = T("в ход %1, завършени %2, без промяна %3, недостъпни %4",
                               "running %1, ended %2, stuck %3, unreachable %4")
                                 .arg(running)
                                 .arg(ended)
                                 .arg(stuck)
                                 .arg(unreachable);
        if (json) {
            const QJsonObject round{{QStringLiteral("format"), 1},
                                    {QStringLiteral("time"), QDateTime::currentDateTimeUtc().toString(Qt::ISODate)},
                                    {QStringLiteral("workstations"), rows},
                                    {QStringLiteral("running"), running},
                                    {QStringLiteral("ended"), ended},
                                    {QStringLiteral("stuck"), stuck},
                                    {QStringLiteral("unreachable"), unreachable}};
            // One compact line per round, flushed by endl, so a program reading the pipe gets each
            // round as it comes.
            std::cout << QJsonDocument(round).toJson(QJsonDocument::Compact).toStdString() << std::endl;
        } else {
            // In place on a terminal that knows ANSI; plain rounds one after
            // another on a dumb one or in a file.
            std::cout << (inPlace ? "\x1b[H\x1b[2J" : "\n")
                      << QDateTime::currentDateTime().toString(QStringLiteral("HH:mm:ss")).toStdString() << '\n';
            for (const QString& l : table) std::cout << l.toStdString() << '\n';
            std::cout << foot.toStdString() << std::endl;
        }
        // Only --once gives an exit status about the workstations; without it the loop ends by a
        // stop alone.
        if (once) return unreachable > 0 ? 1 : 0;
        // The wait is cut into pieces of 100 ms so that a stop is noticed within about one of
        // them: 5 s is 50 pieces.
        for (int slept = 0; slept < interval * 10 && !gStop.load(); ++slept)
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        if (gStop.load()) return kStopped;
    }
}

// lines[i] belongs to lab.workstations[i]. Rows come in the lab file's order, whichever
// workstation answered first.
int Report(const Lab& lab, const std::vector<Line>& lines) {
    int failed = 0;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        std::cout << QStringLiteral("%1  %2  %3")
                         .arg(lab.workstations[i].name, -12)
                         .arg(lines[i].ok ? QStringLiteral("ok  ") : T("ГРЕШКА", "FAIL"))
                         .arg(lines[i].text)
                         .toStdString()
                  << '\n';
        if (!lines[i].ok) ++failed;
    }
    std::cout << T("%1 от %2 работни места са наред", "%1 of %2 workstations done")
                     .arg(lines.size() - static_cast<std::size_t>(failed))
                     .arg(lines.size())
                     .toStdString()
              << std::endl;
    return failed > 0 ? 1 : 0;
}

}  // namespace

int main(int argc, char** argv) {
    // The workstation's side, run over ssh (or as the forced command of a
    // restricted key): not a teacher's command, so not in --help.
    if (argc >= 2 && std::string_view(argv[1]) == "serve") {
        // Handled before the command line is parsed: the parser knows no serve subcommand and
        // would reject it as a usage error. The words are passed on from the third argument,
        // unparsed.
        QCoreApplication qt(argc, argv);
        QStringList args;
        for (int i = 2; i < argc; ++i) args << QString::fromLocal8Bit(argv[i]);
        return kv::lab::ServeMain(args);
    }
    const auto s = [](const char* bg, const char* en) { return kv::tools::Say(bg, en); };
    CLI::App app{s("Тест в целия кабинет от компютъра на учителя, през OpenSSH",
                   "A test across a whole lab from the teacher's computer, through OpenSSH")};
    app.set_version_flag("--version", std::string("kvarelon-lab ") + KVARELON_VERSION);
    app.require_subcommand(1);
    // The options write into these variables when the command line is parsed, so they must outlive
    // the parser's use of them. The values given to interval and stuck are the defaults, in
    // seconds and minutes; outDir is shared by collect and clear.
    std::string labPath, configPath, outDir;
    bool json = false, once = false;
    int interval = 5, stuck = 5;
    const auto withLab = [&](CLI::App* c) {
        c->add_option("LAB", labPath, s("файлът на кабинета (.toml)", "the lab file (.toml)"))->required();
        return c;
    };
    CLI::App* check = withLab(app.add_subcommand(
        "check", s("всяко работно място: достъпно ли е, тестът инсталиран ли е, \\TEST\\, свободно място, в ход ли е",
                   "every workstation: reachable, test installed, \\TEST\\ writable, room, idle or running")));
    CLI::App* send = withLab(app.add_subcommand(
        "send", s("конфигурацията на изпита до всяко свободно работно място, цяла или никак",
                  "the exam's configuration to every idle workstation, whole or not at all")));
    send->add_option("CONFIG", configPath, s("конфигурацията (\\TEST\\<ID>.CFG)", "the configuration (\\TEST\\<ID>.CFG)"))
        ->required();
    CLI::App* watch = withLab(app.add_subcommand("watch", s("таблица на живо", "a live table")));
    watch->add_flag("--json", json, s("по един ред JSON на обиколка", "one JSON line per round"));
    watch->add_flag("--once", once, s("една обиколка", "one round"));
    // The lower bound of 1 also keeps Watch from going round without a pause.
    watch->add_option("--interval", interval, s("секунди между обиколките", "seconds between rounds"))
        ->check(CLI::Range(1, 3600));
    watch->add_option("--stuck", stuck, s("минути без промяна, след които тестът е „без промяна“",
                                          "minutes without change after which a run counts as stuck"))
        ->check(CLI::Range(1, 600));
    CLI::App* collect = withLab(app.add_subcommand(
        "collect", s("всеки файл от \\TEST\\ в DIR/<работно място>/TEST/, проверен",
                     "every \\TEST\\ file into DIR/<workstation>/TEST/, verified")));
    collect->add_option("-o,--output", outDir, s("папката на събраното", "the collection's folder"))->required();
    CLI::App* clear = withLab(app.add_subcommand(
        "clear", s("маха конфигурацията, където collect е проверил всеки файл",
                   "takes the configuration away where collect verified every file")));
    clear->add_option("-o,--output", outDir, s("папката на събраното", "the collection's folder"))->required();
    // A value here means the program is to end now with that status, before the lab file is read
    // or a connection made.
    if (const auto end = kv::tools::ParseCommandLine(app, argc, argv)) return *end;

    QCoreApplication qt(argc, argv);
    QString error;
    const auto lab = kv::lab::ReadLab(QString::fromStdString(labPath), kv::tools::Bulgarian(), error);
    if (!lab) {
        std::cerr << error.toStdString() << '\n';
        return 2;
    }
    QByteArray config;
    QString configName;
    // The configuration is read and its name checked once, before any workstation is contacted.
    // All the sends then share the same bytes, so a file edited meanwhile cannot differ from one
    // workstation to the next.
    if (*send) {
        const QFileInfo info(QString::fromStdString(configPath));
        configName = info.fileName();
        bool readable = false;
        config = ReadWhole(info.filePath(), readable);
        // The name becomes a word of the remote step and a file name there. It must start with a
        // letter, digit or underscore and end in .cfg in either case: ALGEBRA.CFG passes, while
        // -x.cfg and "my exam.cfg" do not.
        static const QRegularExpression kSafe(QStringLiteral("^[A-Za-z0-9_][A-Za-z0-9_.-]*\\.[Cc][Ff][Gg]$"));
        if (!readable || !kSafe.match(configName).hasMatch()) {
            std::cerr << T("Конфигурацията %1 не може да бъде прочетена (или името ѝ не е за \\TEST\\: <ID>.CFG).",
                           "The configuration %1 cannot be read (or its name is not one for \\TEST\\: <ID>.CFG).")
                             .arg(info.filePath())
                             .toStdString()
                      << '\n';
            return 2;
        }
    }
    // The multiplexed connections' sockets live in a private folder, short
    // enough for a socket's path.
    QTemporaryDir control(QStringLiteral("/tmp/kvlab-XXXXXX"));
    if (!control.isValid()) {
        std::cerr << T("Не може да бъде създадена временна папка в /tmp.", "No temporary folder can be made in /tmp.")
                         .toStdString()
                  << '\n';
        return 2;
    }
    // Ssh keeps a reference to the lab, not a copy, so lab has to outlive it. The folder must too,
    // as the sockets are in it; both are declared earlier and so are destroyed later.
    Ssh ssh(*lab, control.path(), kv::tools::Bulgarian());
    ssh.setCancel(&gStop);
    // The handlers go in after setCancel and before the first connection, so a signal during the
    // work always has a reader. No flags are set, SA_RESTART included, so a blocking system call
    // may return early instead of being resumed.
    struct sigaction stop {};
    stop.sa_handler = OnStop;
    sigemptyset(&stop.sa_mask);
    sigaction(SIGINT, &stop, nullptr);
    sigaction(SIGTERM, &stop, nullptr);
    // Made absolute so that the report command printed at the end works from another folder too.
    const QString out = QDir(QString::fromStdString(outDir)).absolutePath();
    int rc = 0;
    if (*watch) {
        rc = Watch(*lab, ssh, json, once, interval, stuck);
    } else {
        std::vector<Line> lines(lab->workstations.size());
        std::mutex mutex;
        // The slow remote work is done outside the lock; only the storing of the result is under
        // it, so workstations do not wait for each other.
        kv::lab::ForEach(lab->workstations.size(), lab->jobs, [&](std::size_t i) {
            const Workstation& ws = lab->workstations[i];
            Line l;
            if (*check) l = Check(*lab, ssh, ws);
            else if (*send) l = Send(*lab, ssh, ws, configName, config);
            else if (*collect) l = Collect(*lab, ssh, ws, out);
            else if (*clear) l = Clear(*lab, ssh, ws, out);
            const std::lock_guard lock(mutex);
            lines[i] = l;
        });
        rc = Report(*lab, lines);
        // A stop outranks the count of failures: 130 tells a script that the run was cut short,
        // whatever the lines above say.
        if (gStop.load()) rc = kStopped;
        // Printed even when some workstations failed, since the files already collected can be
        // reported on. Quote keeps a path with spaces one word when the line is pasted into a
        // shell.
        if (*collect)
            std::cout << T("Отчетът: kvarelon-results report %1 -o report.html",
                           "The report: kvarelon-results report %1 -o report.html")
                             .arg(Quote(out))
                             .toStdString()
                      << '\n';
    }
    // Has to come before control goes out of scope: QTemporaryDir then removes its folder, and
    // with it the sockets through which the connections are closed. Every path that made a
    // connection passes here, a stopped one too.
    ssh.closeAll();
    return rc;
}
