/*
 * Runs a command-line tool as a child process with its messages in a chosen language, and holds
 * the helpers the tests need for the files around it. RunAuthor hands its arguments to RunTool,
 * which waits for the end and returns the exit status, standard output and standard error. A test
 * can then load the folder the tool wrote with ReadFolder and print what is wrong with it through
 * Problems.
 */
#pragma once
// kvarelon-author run as a teacher runs it, in a temporary folder of its own.

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>
#include <string>

#include "reader.h"
#include "support/make_png.h"

namespace kv::testing {

struct AuthorRun {
    int exitCode = -1;
    std::string out;
    std::string errors;
};

// A teacher's tool run in English unless `language` names another locale
// ("bg_BG.UTF-8").
inline AuthorRun RunTool(const char* program, const QStringList& arguments,
                         const QString& language = QStringLiteral("C.UTF-8")) {
    QProcess process;
    auto env = QProcessEnvironment::systemEnvironment();
    // These three outrank LANG, so one inherited from the caller's shell would override
    // `language`.
    for (const char* name : {"LANGUAGE", "LC_ALL", "LC_MESSAGES"}) env.remove(QString::fromLatin1(name));
    env.insert(QStringLiteral("LANG"), language);
    process.setProcessEnvironment(env);
    process.start(QString::fromUtf8(program), arguments);
    AuthorRun run;
    // A tool that cannot start, crashes or needs more than 60 seconds leaves exitCode at -1, so it
    // never passes for a status of 0 or 1.
    if (process.waitForFinished(60000) && process.exitStatus() == QProcess::NormalExit) {
        run.exitCode = process.exitCode();
    }
    run.out = process.readAllStandardOutput().toStdString();
    run.errors = process.readAllStandardError().toStdString();
    return run;
}

inline AuthorRun RunAuthor(const QStringList& arguments, const QString& language = QStringLiteral("C.UTF-8")) {
    return RunTool(KV_AUTHOR, arguments, language);
}

inline QString DataFile(const char* name) {
    return QDir(QStringLiteral(KV_IMPORT_DATA)).filePath(QString::fromUtf8(name));
}

inline void WriteFile(const QString& path, const QByteArray& bytes) {
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    if (file.open(QIODevice::WriteOnly)) file.write(bytes);
}

inline QByteArray ReadFile(const QString& path) {
    QFile file(path);
    // A file that cannot be opened reads as empty.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The test folder as the generator reads it for the build.
inline kv::bundlegen::ReadResult ReadFolder(const QString& folder) {
    return kv::bundlegen::readTestFolder(folder.toStdString(), ":/t");
}

inline std::string Problems(const kv::bundlegen::ReadResult& result) {
    std::string s;
    for (const auto& p : result.problems) s += p.file + ":" + std::to_string(p.line) + ": " + p.reason + "\n";
    return s;
}

}  // namespace kv::testing
