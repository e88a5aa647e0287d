/*
 * Picks the test to work on by trying sources in a fixed order: the explicit argument, then the
 * run files in the test folder, then a program file looked up in the given folders. The result has
 * a loaded test, a refusal text, or neither, which stands for the tool's own test. Only a single
 * foreign identifier from the folder scan leads on to the program lookup.
 */
#include "results/test_choice.h"

#include <QDir>
#include <QFileInfo>

#include "common/test_names.h"
#include "test_source.h"

namespace kv::resultstool {

namespace {

QString say(bool bulgarian, const char* bg, const char* en) { return QString::fromUtf8(bulgarian ? bg : en); }

}  // namespace

QStringList TestsWithRunFiles(const QString& testFolder) {
    QStringList found;
    const QDir dir(testFolder);
    const auto entries =
        dir.entryInfoList({QStringLiteral("*.JNL"), QStringLiteral("*.0AS"), QStringLiteral("*.RSM")},
                          QDir::Files | QDir::Hidden);
    for (const QFileInfo& entry : entries) {
        // Upper-casing merges the files of one run: abc.jnl and ABC.RSM both give ABC, listed
        // once. A file named just .JNL has an empty base name and is skipped.
        const QString id = entry.completeBaseName().toUpper();
        if (!id.isEmpty() && !found.contains(id)) found << id;
    }
    found.sort();
    return found;
}

TestChoice ChooseTest(const QString& testArgument, const QString& testFolder, const QString& ownIdentifier,
                      const QStringList& programFolders, bool bulgarian) {
    TestChoice choice;
    const auto load = [&](const QString& path) {
        QString why;
        choice.test = bundlegen::loadTest(path, why, testFolder);
        if (!choice.test) {
            choice.refusal << say(bulgarian,
                                  "Тестът не може да бъде прочетен: ", "The test cannot be read: ") +
                                  why;
        }
    };
    if (!testArgument.isEmpty()) {
        // A failed load ends in a refusal; the drive is not consulted as a fallback.
        load(testArgument);
        return choice;
    }
    const QStringList onDrive = TestsWithRunFiles(testFolder);
    // The own identifier wins even beside other tests' files. The comparison is case-sensitive
    // against upper-cased names, so ownIdentifier must be upper case.
    if (onDrive.isEmpty() || onDrive.contains(ownIdentifier)) return choice;
    if (onDrive.size() > 1) {
        choice.refusal
            << say(bulgarian,
                   "На устройството има файлове на тестовете %1. Посочете теста с --test ПРОГРАМА-или-ПАПКА.",
                   "Files of the tests %1 lie on this drive. Name the test with --test PROGRAM-or-FOLDER.")
                   .arg(onDrive.join(QStringLiteral(", ")));
        return choice;
    }
    // One other test's run: its program, installed beside this tool or on
    // the usual path, tells what the test is.
    const QString program = QString::fromStdString(testnames::ProgramName(onDrive.front().toStdString()));
    for (const QString& folder : programFolders) {
        const QString path = QDir(folder).filePath(program);
        if (QFileInfo(path).isFile()) {
            // The first folder holding the file decides: if loading fails, later folders are not
            // tried.
            load(path);
            return choice;
        }
    }
    choice.refusal << say(bulgarian,
                          "На устройството има файлове на теста %1, но програмата му %2 не е намерена. "
                          "Посочете я (или папката на теста) с --test.",
                          "Files of the test %1 lie on this drive, but its program %2 is not found. "
                          "Name it (or the test's folder) with --test.")
                          .arg(onDrive.front(), program);
    return choice;
}

}  // namespace kv::resultstool
