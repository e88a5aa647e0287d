// kvarelon-author build as a teacher uses it: a test folder and the
// installed runner make one program file, which names its test, hides its
// texts and keys, opens only with the key the exam's configuration brings,
// and refuses to start on a damaged, cut or foreign test.

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QThread>
#include <csignal>
#include <sys/sysmacros.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

#include <functional>
#include <iostream>
#include <string_view>
#include <vector>

#include "content/compiled_bundle.h"
#include "content/payload.h"
#include "support/make_png.h"

namespace kv::content {
// This declaration has to match the definition that is linked in. The bundle it returns is the
// small test as compiled into the build; the tests below compare it with what the tool appended to
// a runner, and seal it themselves to make a program of another version.
const BundleData& smallBundle();
}

namespace {

// The exit code stays at -1 when the program did not start, was ended by a signal or ran past the
// time limit. No test here expects -1, so such a run cannot pass for an expected refusal.
struct Outcome {
    int exitCode = -1;
    QString out;
    QString err;
};

// The maintainer of the packages the tests make, as Debian's tools take it.
const QString kMaintainer = QStringLiteral("Учител Тестов <teacher@school.example.org>");

// pathFirst: a folder put before the PATH, where a test's program lies;
// lang: the locale the tool runs under.
Outcome run(const QString& program, const QStringList& arguments, bool maintainer = true,
            const QString& pathFirst = {}, const QString& lang = QStringLiteral("C.UTF-8")) {
    // Runs one program to its end in an environment the caller controls, and gathers its exit code
    // and both output streams. Nearly every test goes through here; the ones that need a live
    // process, or a signal sent to it, drive a QProcess themselves.
    QProcess process;
    auto env = QProcessEnvironment::systemEnvironment();
    // The new folder goes in front of the old PATH, so a program there is found first while the
    // system's own tools stay within reach. This is the PATH the child sees, for the names it
    // looks up itself.
    if (!pathFirst.isEmpty()) env.insert(QStringLiteral("PATH"), pathFirst + QLatin1Char(':') + env.value(QStringLiteral("PATH")));
    // LC_ALL and LC_MESSAGES outrank LANG, and LANGUAGE outranks them for translated messages:
    // left in place, they would decide the language instead of `lang`. The remaining names could
    // supply a maintainer from the account that runs the tests, and the cases that expect a
    // complaint about a lacking maintainer would then depend on that account.
    for (const char* name : {"LANGUAGE", "LC_ALL", "LC_MESSAGES", "DEBFULLNAME", "DEBEMAIL", "NAME", "EMAIL"}) {
        env.remove(QString::fromLatin1(name));
    }
    if (maintainer) env.insert(QStringLiteral("DEBEMAIL"), kMaintainer);
    env.insert(QStringLiteral("LANG"), lang);
    process.setProcessEnvironment(env);
    process.start(program, arguments);
    Outcome r;
    // A program still running after 60 seconds leaves the code at -1, and the QProcess kills it
    // when it goes out of scope. The output read so far is kept, so that a failed expectation can
    // print it.
    if (process.waitForFinished(60000) && process.exitStatus() == QProcess::NormalExit)
        r.exitCode = process.exitCode();
    r.out = QString::fromUtf8(process.readAllStandardOutput());
    r.err = QString::fromUtf8(process.readAllStandardError());
    return r;
}

// Runs the author tool itself. With `maintainer` false DEBEMAIL is absent from its environment,
// which is how the tests reach the refusal of a package that has no maintainer.
Outcome author(const QStringList& arguments, bool maintainer = true) {
    return run(QStringLiteral(KV_AUTHOR), arguments, maintainer);
}

// A file that cannot be opened and an empty one both give an empty array. The search for the
// window's process relies on that: a process that ended between two reads simply has no name.
// Where the difference matters, a test has to check the size or the existence as well.
QByteArray readAll(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Replaces the whole content of a file; a short write counts as a failure. The owner's execute bit
// is added to the permissions already there, since many of the files are programs that are run
// next; sources, keys and configurations pass false.
bool writeAll(const QString& path, const QByteArray& bytes, bool executable = true) {
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(bytes) != bytes.size())
        return false;
    file.close();
    if (executable) file.setPermissions(file.permissions() | QFileDevice::ExeOwner);
    return true;
}

// GoogleTest makes a new fixture object for each test, so each has a temporary folder of its own
// and no key, program or drive passes from one test to the next. The usual order is folder(),
// build(), configure(): the build writes the key into the copied folder, and the configuration is
// then made with that key.
class AuthorBuild : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(dir.isValid()); }

    // A teacher's copy of a test folder: the build keeps its key there, and
    // the source tree stays as it is.
    QString folder(const QString& source) {
        // A second call with the same source returns the copy made before, with the test.key that
        // a build has left in it. Copying again would lose the link between that key and the
        // program already built. Only plain files are copied, not subfolders.
        const QString copy = dir.filePath(QFileInfo(source).fileName());
        if (QFileInfo::exists(copy)) return copy;
        QDir().mkpath(copy);
        for (const QString& name : QDir(source).entryList(QDir::Files)) {
            EXPECT_TRUE(QFile::copy(QDir(source).filePath(name), QDir(copy).filePath(name))) << name.toStdString();
        }
        return copy;
    }

    // The exam's configuration on a drive of `name` in `dir`, written by
    // kvarelon-config with the key of `test` (the test folder).
    QString configure(const QString& test, const QString& identifier, const QString& name = QStringLiteral("drive")) {
        // Call this after build(): the configuration takes the key that the folder holds at that
        // moment, so a later build of the folder does not change a configuration already written.
        // Two identifiers on the same drive name give two .CFG files side by side, as the first
        // test uses them; the same identifier again needs another drive name to keep the earlier
        // file.
        const QString drive = dir.filePath(name);
        QDir().mkpath(drive + QStringLiteral("/TEST"));
        const QString source = dir.filePath(identifier + QStringLiteral(".toml"));
        EXPECT_TRUE(writeAll(source, QStringLiteral("identifier = \"%1\"\n").arg(identifier).toUtf8(), false));
        const Outcome r = run(QStringLiteral(KV_CONFIG_TOOL),
                              {QStringLiteral("build"), source, QStringLiteral("--test"), test, QStringLiteral("-o"),
                               drive + QStringLiteral("/TEST/") + identifier + QStringLiteral(".CFG")});
        // An EXPECT and not an ASSERT, because GoogleTest's ASSERT macros can only be used in
        // functions that return void. A failure is therefore recorded here and the caller goes on
        // with the path it gets.
        EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
        return drive;
    }

    // Gives the program's path even when the build failed; the failed expectation then tells the
    // reason through the tool's own error text. The name may contain a subfolder of `dir`, which
    // has to exist already. Building has a side effect the tests use: a new test.key in the
    // folder.
    QString build(const QString& folder, const QString& name) {
        const QString out = dir.filePath(name);
        const Outcome r = author({QStringLiteral("build"), folder, QStringLiteral("-o"), out,
                                  QStringLiteral("--runner"), QStringLiteral(KV_RUNNER)});
        EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
        return out;
    }

    // The folder and what the test put in it are deleted with the fixture, also after a failed
    // assertion.
    QTemporaryDir dir;
};

TEST_F(AuthorBuild, BuiltProgramsNameTheirTestsAndCarryExactlyTheFolder) {
    // Both folders are built before their configurations are made, since a configuration needs the
    // key that the build leaves behind. The two configurations share one drive; each program finds
    // its own there by the identifier in the file name.
    const QString reference = folder(QStringLiteral(KV_REFERENCE_FOLDER));
    const QString smallFolder = folder(QStringLiteral(KV_SMALL_FOLDER));
    const QString bulevi = build(reference, QStringLiteral("kvarelon-bulevi"));
    const QString small = build(smallFolder, QStringLiteral("kvarelon-malak-test_1"));
    configure(reference, QStringLiteral("BULEVI"));
    const QString drive = configure(smallFolder, QStringLiteral("MALAK-TEST_1"));

    const Outcome first = run(bulevi, {QStringLiteral("--version"), QStringLiteral("--drive-root"), drive});
    EXPECT_EQ(first.exitCode, 0) << first.err.toStdString();
    // The whole output is compared, so an additional line would fail too. KV_VERSION is a string
    // literal that the preprocessor puts between its neighbours, and so the expected text follows
    // the version of the build.
    EXPECT_EQ(first.out, QStringLiteral("kvarelon-bulevi " KV_VERSION "\ntest: BULEVI, version " KV_VERSION
                                        "\nsubject: Дискретна математика.\ntopic: Булеви функции\n"));
    const Outcome second = run(small, {QStringLiteral("--version"), QStringLiteral("--drive-root"), drive});
    EXPECT_EQ(second.exitCode, 0) << second.err.toStdString();
    EXPECT_EQ(second.out,
              QStringLiteral("kvarelon-malak-test_1 " KV_VERSION "\ntest: MALAK-TEST_1, version " KV_VERSION
                             "\nsubject: Проба.\ntopic: Множества и числа\n"));

    // The built program is the runner, byte for byte, with the test after it.
    const QByteArray runner = readAll(QStringLiteral(KV_RUNNER));
    // The appended test therefore begins at the runner's size, which the test of damaged programs
    // uses to find the place it changes.
    EXPECT_TRUE(readAll(bulevi).startsWith(runner));
    EXPECT_TRUE(QFileInfo(bulevi).isExecutable());

    // The same folder, compiled in or appended, is the same test; pictures
    // included for the small one.
    const auto keyOf = [&](const QString& identifier) {
        kv::content::TestKey key;
        EXPECT_EQ(kv::content::KeyFromConfigurationFile(drive + QStringLiteral("/TEST/") + identifier +
                                                            QStringLiteral(".CFG"),
                                                        key),
                  kv::content::KeyRecordState::Ok);
        return key;
    };
    const auto buleviKey = keyOf(QStringLiteral("BULEVI"));
    const auto appended = kv::content::ReadProgramPayload(bulevi, QStringLiteral(KV_VERSION), &buleviKey);
    // An assertion, because the data is dereferenced on the next line and a payload that did not
    // open may hold none.
    ASSERT_EQ(appended.status, kv::content::PayloadStatus::Ok) << appended.detail.toStdString();
    // The serialized forms are compared, so a difference in any serialized field shows up without
    // a comparison written out for each field.
    EXPECT_EQ(kv::content::SerializeBundle(kv::content::compiledBundle()),
              kv::content::SerializeBundle(*appended.data));
    const auto smallKey = keyOf(QStringLiteral("MALAK-TEST_1"));
    const auto withPictures = kv::content::ReadProgramPayload(small, QStringLiteral(KV_VERSION), &smallKey);
    ASSERT_EQ(withPictures.status, kv::content::PayloadStatus::Ok);
    // Only the pictures' names differ: the generator names them after its
    // target, the tool after the test.
    for (std::size_t q = 0; q < kv::content::kListCount; ++q) {
        const auto& mine = withPictures.data->grafikaW[q];
        const auto& theirs = kv::content::smallBundle().grafikaW[q];
        ASSERT_EQ(mine.has_value(), theirs.has_value()) << q;
        if (mine) {
            EXPECT_EQ(mine->bytes, theirs->bytes) << q;
        }
    }
}

// What `strings` shows of a test program: none of its questions, answers,
// keys or explanations, in ASCII or in 8-bit text; and the key that opens
// it is nowhere in the file. Two builds of one folder have two keys.
TEST_F(AuthorBuild, StringsShowsNoQuestionAnswerOrKey) {
    const QString reference = folder(QStringLiteral(KV_REFERENCE_FOLDER));
    const QString bulevi = build(reference, QStringLiteral("kvarelon-bulevi"));
    // Read before the second build, which writes a new key over this one in the same file.
    const QByteArray firstKey = readAll(reference + QStringLiteral("/test.key"));
    // As secret as the questions: only its owner reads it.
    const auto keyPermissions = QFileInfo(reference + QStringLiteral("/test.key")).permissions();
    EXPECT_TRUE(keyPermissions.testFlag(QFileDevice::ReadOwner));
    EXPECT_FALSE(keyPermissions & (QFileDevice::ReadGroup | QFileDevice::WriteGroup | QFileDevice::ReadOther |
                                   QFileDevice::WriteOther));
    const QString again = build(reference, QStringLiteral("kvarelon-bulevi-again"));
    const QByteArray secondKey = readAll(reference + QStringLiteral("/test.key"));
    // The key stands in hexadecimal on the last line of the file. Trimming first takes off the
    // final line break; without it the last piece after the split would be empty.
    const auto keyBytes = [](const QByteArray& file) { return QByteArray::fromHex(file.trimmed().split('\n').last()); };
    // 64 hexadecimal digits make the 32 bytes. The size is asserted before the searches, so that
    // they look for a whole key and not for the remains of a line that was read wrongly.
    ASSERT_EQ(keyBytes(firstKey).size(), 32);
    ASSERT_EQ(keyBytes(secondKey).size(), 32);
    EXPECT_NE(keyBytes(firstKey), keyBytes(secondKey));
    // The folder did not change between the builds, so a difference in the programs comes from the
    // sealing and not from the content.
    EXPECT_NE(readAll(bulevi), readAll(again));
    EXPECT_FALSE(readAll(bulevi).contains(keyBytes(firstKey)));
    EXPECT_FALSE(readAll(again).contains(keyBytes(secondKey)));
    // Nor the key's hexadecimal form, or any tool's.
    EXPECT_FALSE(readAll(bulevi).contains(keyBytes(firstKey).toHex()));

    for (const QString& program : {bulevi, QStringLiteral(KV_PROGRAM)}) {
        SCOPED_TRACE(program.toStdString());
        // `s` looks for runs of 7-bit characters and `S` for runs of 8-bit ones. The Cyrillic
        // secrets are made of bytes above 127 in UTF-8, so only the second pass could show them;
        // strings of digits such as 0101000 could appear in both. The option -a makes the tool
        // read the whole file, which matters because the test lies after the runner's own
        // sections.
        for (const QString& encoding : {QStringLiteral("s"), QStringLiteral("S")}) {
            const Outcome strings = run(QStringLiteral("strings"),
                                        {QStringLiteral("-a"), QStringLiteral("-n"), QStringLiteral("4"),
                                         QStringLiteral("-e"), encoding, program});
            ASSERT_EQ(strings.exitCode, 0) << strings.err.toStdString();
            // Guards the checks that follow: an empty output would contain no secret either and
            // pass them without having looked at anything.
            ASSERT_GT(strings.out.size(), 1000);  // it did read the program
            for (const char* secret : {"0101000", "0010000", "конюнкция", "Булеви функции", "Верен отговор",
                                       "Списък на използвана литература", "A v B"}) {
                EXPECT_FALSE(strings.out.contains(QString::fromUtf8(secret))) << secret;
            }
        }
    }
}

// A program whose test does not open says why and starts nothing: checked
// through --version, which opens the test as the start does, and by a start
// without a display. A cut program, one with bytes added after its test and
// a runner alone each get their own sentence.
TEST_F(AuthorBuild, DamagedCutForeignAndEmptyProgramsAreRefusedWithTheirMessage) {
    const QString smallFolder = folder(QStringLiteral(KV_SMALL_FOLDER));
    const QString good = build(smallFolder, QStringLiteral("kvarelon-malak"));
    const QString drive = configure(smallFolder, QStringLiteral("MALAK-TEST_1"));
    // The small bundle is sealed again below with this very key, so the program for another
    // version differs from the good one in its version and not in its key.
    kv::content::TestKey key;
    ASSERT_EQ(kv::content::KeyFromConfigurationFile(drive + QStringLiteral("/TEST/MALAK-TEST_1.CFG"), key),
              kv::content::KeyRecordState::Ok);
    const QByteArray bytes = readAll(good);
    const QByteArray runner = readAll(QStringLiteral(KV_RUNNER));
    const qsizetype testStart = runner.size();

    QByteArray damaged = bytes;
    // One bit is changed in the middle of the appended test. With a runner of 1000 bytes and a
    // test of 600, that is byte 1000 + 300 = 1300. The runner before it stays whole, so the
    // program still starts and can report the damage itself.
    damaged[testStart + (bytes.size() - testStart) / 2] ^= 0x20;
    QByteArray otherRunner =
        runner + kv::content::SealBundle(kv::content::smallBundle(), QStringLiteral("1.35"), key);
    // The name serves three times: as the file name of the program, inside the quoted sentence,
    // and as the prefix of the error line at a real start. Renaming a row means changing its
    // sentence as well.
    struct Case {
        const char* name;
        QByteArray bytes;
        const char* message;
    };
    const Case cases[] = {
        {"damaged", damaged,
         "Тестът в програмата „damaged“ е повреден или променен и не може да бъде зареден. Копирайте "
         "програмата "
         "отново или я направете наново с „kvarelon-author build“."},
        {"cut", bytes.chopped(5000),
         "Тестът в програмата „cut“ е непълен: файлът е отрязан при копирането. Копирайте програмата отново."},
        {"appended", bytes + QByteArray("#!/bin/sh\necho more\n"),
         "След теста в програмата „appended“ са добавени байтове: файлът е променен, след като е направен. "
         "Копирайте програмата отново или я направете наново с „kvarelon-author build“."},
        {"other-runner", otherRunner,
         "Тестът в програмата „other-runner“ е направен за Кварелон 1.35, а тази програма е "
         "версия " KV_VERSION ". Направете програмата наново с „kvarelon-author build“ от тази версия."},
        {"runner-alone", runner,
         "В програмата „runner-alone“ няма тест: или е копирана непълно, или е изпълнителят без тест. "
         "Копирайте я "
         "отново или добавете тест с „kvarelon-author build“."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = dir.filePath(QString::fromUtf8(c.name));
        ASSERT_TRUE(writeAll(path, c.bytes));
        const Outcome r = run(path, {QStringLiteral("--version"), QStringLiteral("--drive-root"), drive});
        // These five kinds of faulty program share the exit code 3; a program that is whole but
        // lacks the right key ends with 4 or 5, as the next test shows. The sentence is what tells
        // the five apart, so it is compared in full.
        EXPECT_EQ(r.exitCode, 3);
        EXPECT_EQ(r.err, QString::fromUtf8(c.message) + QLatin1Char('\n'));
        EXPECT_FALSE(r.out.contains(QStringLiteral("subject:")));
        // Started without a display (these tests run without one): the
        // same sentence, and the status, never an abort.
        const Outcome started = run(path, {QStringLiteral("--drive-root"), drive});
        EXPECT_EQ(started.exitCode, 3);
        EXPECT_EQ(started.err, QString::fromUtf8(c.name) + QStringLiteral(": ") + QString::fromUtf8(c.message) +
                                   QLatin1Char('\n'));
    }
}

// The key travels with the exam's configuration: without it, with another
// test's (the folder built again since), or with its record damaged, the
// program names the configuration and shows nothing of the test. --version
// opens the test as the start does; the start shows the same sentence in a
// box before any window of the test.
TEST_F(AuthorBuild, WithoutItsKeyAProgramShowsNothingAndSaysWhy) {
    // The order of the steps makes the four wrong states. The program and the first configuration
    // share one key; then the folder is built again, which replaces its key, and the second
    // configuration takes the new one. The first program stays sealed with the old key, so the
    // second configuration cannot open it.
    const QString smallFolder = folder(QStringLiteral(KV_SMALL_FOLDER));
    const QString program = build(smallFolder, QStringLiteral("kvarelon-malak"));
    const QString drive = configure(smallFolder, QStringLiteral("MALAK-TEST_1"));
    const QString cfg = drive + QStringLiteral("/TEST/MALAK-TEST_1.CFG");
    const QByteArray keyed = readAll(cfg);
    // A configuration with a key is 84 records of 48 bytes, 4032 in all. The key is the last
    // record and starts at 83 * 48 = 3984, so the first 3984 bytes alone are a configuration
    // without a key.
    ASSERT_EQ(keyed.size(), 84 * 48);
    build(smallFolder, QStringLiteral("kvarelon-malak-rebuilt"));  // a new key in the folder
    const QString otherDrive = configure(smallFolder, QStringLiteral("MALAK-TEST_1"), QStringLiteral("other"));
    QByteArray damaged = keyed;
    // Byte 20 of the key record, 3984 + 20 = 4004 in the file, gets one bit changed. The records
    // before it stay as they were, so the refusal concerns the key and not the settings.
    damaged[83 * 48 + 20] = static_cast<char>(damaged[83 * 48 + 20] ^ 0x01);

    const QString missing =
        QStringLiteral("Липсва конфигурацията на изпита с ключа на теста в програмата „kvarelon-malak“ "
                       "(\\TEST\\MALAK-TEST_1.CFG): копирайте файла, направен с „kvarelon-config build … --test“ "
                       "от папката на теста.\n");
    struct Case {
        const char* what;
        QByteArray configuration;  // empty: no file
        int exitCode;
        QString says;
    };
    // Exit code 4 stands for a key that is not there, whether the file or just its last record is
    // absent, and both give the same sentence. Code 5 stands for a key that is there and does not
    // serve. The last row uses the untouched configuration and opens the test, which shows that
    // the refusals above it come from the configuration and not from the program.
    const Case cases[] = {
        {"no configuration", {}, 4, missing},
        {"a configuration without the key", keyed.first(83 * 48), 4, missing},
        {"the key of the folder's later build", readAll(otherDrive + QStringLiteral("/TEST/MALAK-TEST_1.CFG")), 5,
         QStringLiteral("Ключът в конфигурацията на изпита \\TEST\\MALAK-TEST_1.CFG не е на теста в програмата "
                        "„kvarelon-malak“: направете я наново с „kvarelon-config build … --test“ от папката, от "
                        "която е направена програмата.\n")},
        {"a damaged key record", damaged, 5,
         QStringLiteral("Ключът в конфигурацията на изпита \\TEST\\MALAK-TEST_1.CFG е повреден и тестът в "
                        "програмата „kvarelon-malak“ не може да бъде отворен: копирайте файла отново или го "
                        "направете наново с „kvarelon-config build“.\n")},
        {"its own key", keyed, 0, QString()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Removed before each row, so that the row with an empty configuration really finds no
        // file. The other rows write theirs to this same path, the one name the program looks for.
        QFile::remove(cfg);
        if (!c.configuration.isEmpty()) {
            ASSERT_TRUE(writeAll(cfg, c.configuration, false));
        }
        const Outcome r = run(program, {QStringLiteral("--version"), QStringLiteral("--drive-root"), drive});
        EXPECT_EQ(r.exitCode, c.exitCode);
        EXPECT_EQ(r.err, c.says);
        // The identifier is printed in all the rows, also when the test stays closed: it tells the
        // teacher which configuration to bring. The subject comes out of the sealed part and must
        // appear exactly when the exit code is 0.
        EXPECT_TRUE(r.out.contains(QStringLiteral("test: MALAK-TEST_1, version " KV_VERSION)));
        EXPECT_EQ(r.out.contains(QStringLiteral("subject: Проба.")), c.exitCode == 0) << r.out.toStdString();
    }
}

// While the test runs its texts and keys are in memory: the process can be
// neither dumped nor attached to by a debugger of the same user. Run as an
// unprivileged user (root may attach to anything), against a control
// process that can be attached to, so that a machine which forbids all
// attaching does not pass for a success.
TEST_F(AuthorBuild, TheRunningProgramRefusesADebuggerAndWritesNoCoreDump) {
    // Without these tools there is nothing to measure with, so the test is skipped and not counted
    // as passed.
    if (QStandardPaths::findExecutable(QStringLiteral("gdb")).isEmpty() ||
        QStandardPaths::findExecutable(QStringLiteral("setpriv")).isEmpty())
        GTEST_SKIP() << "needs gdb and setpriv";
    const bool root = ::geteuid() == 0;
    // The prefix of each command started below. Under root it switches to nobody, drops the
    // additional groups and then runs the rest of the line; for an ordinary user it is empty and
    // the commands run as they are.
    const QStringList asUser = root ? QStringList{QStringLiteral("setpriv"), QStringLiteral("--reuid=nobody"),
                                                  QStringLiteral("--regid=nogroup"), QStringLiteral("--clear-groups"),
                                                  QStringLiteral("--")}
                                    : QStringList{};
    const QString smallFolder = folder(QStringLiteral(KV_SMALL_FOLDER));
    const QString program = build(smallFolder, QStringLiteral("kvarelon-malak"));
    const QString drive = configure(smallFolder, QStringLiteral("MALAK-TEST_1"));
    // QTemporaryDir makes its folder for the owner alone. When root runs the test, nobody has to
    // pass through it to reach the program and the drive, hence the rights for others.
    QFile::setPermissions(dir.path(), QFile::permissions(dir.path()) | QFileDevice::ExeOther | QFileDevice::ReadOther);
    // Others may write here because the running program puts its lock file into TEST; the folder
    // is also the working directory where a core file would appear. The drive above it is opened
    // for reading and entering, and the configuration for reading.
    QFile::setPermissions(drive + QStringLiteral("/TEST"), QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                                             QFileDevice::ExeOwner | QFileDevice::ReadOther |
                                                             QFileDevice::WriteOther | QFileDevice::ExeOther);
    QFile::setPermissions(drive, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner |
                                     QFileDevice::ReadOther | QFileDevice::ExeOther);
    QFile::setPermissions(drive + QStringLiteral("/TEST/MALAK-TEST_1.CFG"),
                          QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadOther);

    // Starts a program as the chosen user with an offscreen display and with its home and runtime
    // folders inside `dir`. The control process and the test program go through this one function,
    // so they run under the same conditions and differ in the program alone.
    const auto start = [&](const QString& what, const QStringList& arguments, QProcess& process) {
        auto env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        env.insert(QStringLiteral("HOME"), dir.path());
        env.insert(QStringLiteral("XDG_RUNTIME_DIR"), dir.path());
        process.setProcessEnvironment(env);
        // Where a core file would go: a folder the user may write to.
        process.setWorkingDirectory(drive + QStringLiteral("/TEST"));
        // The soft limit of core files raised, so that only the program
        // itself can keep a dump from being written; exec keeps the pid.
        const QStringList command = asUser +
                                    QStringList{QStringLiteral("sh"), QStringLiteral("-c"),
                                                QStringLiteral("ulimit -S -c unlimited 2>/dev/null || "
                                                               "ulimit -S -c \"$(ulimit -H -c)\"; exec \"$0\" \"$@\""),
                                                what} +
                                    arguments;
        process.start(command.first(), command.mid(1));
        return process.waitForStarted(10000);
    };
    // Attaches as the same user that runs the program. -batch ends gdb after its commands and -nx
    // keeps personal start-up files from changing its output.
    const auto attach = [&](qint64 pid) {
        const QStringList command = asUser + QStringList{QStringLiteral("gdb"), QStringLiteral("-batch"),
                                                          QStringLiteral("-nx"), QStringLiteral("-p"),
                                                          QString::number(pid), QStringLiteral("-ex"),
                                                          QStringLiteral("info inferiors")};
        return run(command.first(), command.mid(1));
    };
    // A process of the same user is found by the kernel through its child:
    // setpriv execs, so the pid is the program's own.
    QProcess control;
    ASSERT_TRUE(start(QStringLiteral("sleep"), {QStringLiteral("30")}, control));
    // The control has to be attached to before the program is tried. If gdb fails on a plain
    // sleep, the machine itself forbids it, and a refusal by the program would prove nothing; the
    // test is then skipped with gdb's own words.
    const Outcome controlAttach = attach(control.processId());
    control.kill();
    control.waitForFinished();
    if (controlAttach.exitCode != 0 || controlAttach.err.contains(QStringLiteral("ptrace")))
        GTEST_SKIP() << "this machine lets no process of a user attach to another: " << controlAttach.err.toStdString();

    QProcess test;
    ASSERT_TRUE(start(program, {QStringLiteral("--drive-root"), drive}, test));
    // The window is up once the lock of the run is there.
    for (int i = 0; i < 200 && !QFile::exists(drive + QStringLiteral("/TEST/MALAK-TEST_1.0AS")); ++i)
        QThread::msleep(50);
    // The wait above lasts at most 200 * 50 ms = 10 seconds. If the program ended meanwhile, its
    // error text is shown here, before gdb is pointed at a process that is gone.
    ASSERT_EQ(test.state(), QProcess::Running) << test.readAllStandardError().toStdString();
    const Outcome refused = attach(test.processId());
    // gdb names the system call ptrace when the kernel refuses it, on one stream or the other, so
    // both are searched.
    EXPECT_TRUE(refused.err.contains(QStringLiteral("ptrace")) || refused.out.contains(QStringLiteral("ptrace")))
        << refused.out.toStdString() << refused.err.toStdString();
    // A signal that dumps core ends it without a core file.
    ::kill(static_cast<pid_t>(test.processId()), SIGSEGV);
    test.waitForFinished(10000);
    // SIGSEGV writes a core file by default, which makes the absence of one meaningful. CrashExit
    // confirms that the signal ended the process and not an ordinary exit.
    EXPECT_EQ(test.exitStatus(), QProcess::CrashExit);
    // The working directory comes first, since a plain core file is put there; the drive and the
    // temporary folder are searched as well.
    for (const QString& place : {drive + QStringLiteral("/TEST"), drive, dir.path()}) {
        const QStringList cores = QDir(place).entryList({QStringLiteral("core*")}, QDir::Files);
        EXPECT_TRUE(cores.isEmpty()) << place.toStdString() << ": " << cores.join(QLatin1Char(' ')).toStdString();
    }
}

TEST_F(AuthorBuild, RefusesABrokenFolderAndATestProgramAsRunnerAndWritesNothing) {
    // A key with a letter in it: the generator's own rule, with file and line.
    QDir().mkpath(dir.filePath(QStringLiteral("broken")));
    // The broken folder is the real reference test with one answer key changed, so the rest of it
    // is valid and the complaint must be about that key.
    QByteArray source = readAll(QStringLiteral(KV_REFERENCE_FOLDER "/test.toml"));
    const qsizetype at = source.indexOf("key = \"0010000\"");
    ASSERT_GT(at, 0);
    // The old and the new text both have 15 characters, so nothing after them moves. The assertion
    // before it makes sure the text was found: a position of -1 would leave the source in no known
    // state.
    source.replace(at, 15, "key = \"00x0000\"");
    ASSERT_TRUE(writeAll(dir.filePath(QStringLiteral("broken/test.toml")), source, false));
    const int line = static_cast<int>(source.left(at).count('\n')) + 1;
    const QString out = dir.filePath(QStringLiteral("program"));
    const Outcome broken =
        author({QStringLiteral("build"), dir.filePath(QStringLiteral("broken")), QStringLiteral("-o"), out,
                QStringLiteral("--runner"), QStringLiteral(KV_RUNNER)});
    EXPECT_EQ(broken.exitCode, 1);
    EXPECT_TRUE(broken.err.contains(QStringLiteral("test.toml:%1: ").arg(line))) << broken.err.toStdString();
    EXPECT_FALSE(QFile::exists(out));

    // A finished test program begins with the runner and so could pass for one. Used as the runner
    // it has to be refused, or the new program would carry two tests one after the other.
    const QString program = build(folder(QStringLiteral(KV_SMALL_FOLDER)), QStringLiteral("made"));
    const Outcome twice = author({QStringLiteral("build"), QStringLiteral(KV_REFERENCE_FOLDER),
                                  QStringLiteral("-o"), out, QStringLiteral("--runner"), program});
    EXPECT_EQ(twice.exitCode, 1);
    EXPECT_TRUE(twice.err.contains(QStringLiteral("holds a test already"))) << twice.err.toStdString();
    EXPECT_FALSE(QFile::exists(out));

    // A runner of another version, and a program that is no runner: a
    // program made with them would only refuse to start.
    QByteArray older = readAll(QStringLiteral(KV_RUNNER));
    // The runner carries its version as readable text, and this looks for it in the bytes of the
    // file. The assertion that follows stops the test if the mark were not there, since the copy
    // would then not be an older runner at all.
    const qsizetype mark = older.indexOf("KVARELON-RUNNER-VERSION=" KV_VERSION);
    ASSERT_GT(mark, 0);
    // sizeof counts the closing zero byte of the literal, hence the -1. The new text may be
    // shorter or longer than the old one; the file is used to be read for its mark and does not
    // have to run.
    older.replace(mark, qsizetype(sizeof("KVARELON-RUNNER-VERSION=" KV_VERSION) - 1), "KVARELON-RUNNER-VERSION=1.35");
    ASSERT_TRUE(writeAll(dir.filePath(QStringLiteral("runner-1.35")), older));
    // A real program of the system with no mark in it, so the refusal has to come from the absent
    // version and not from a file that is no program.
    ASSERT_TRUE(QFile::copy(QStringLiteral("/bin/true"), dir.filePath(QStringLiteral("true"))));
    struct Runner {
        const char* name;
        QString says;
    };
    for (const Runner& r :
         {Runner{"runner-1.35", QStringLiteral("runner-1.35 is the runner of Kvarelon 1.35, and this kvarelon-author "
                                               "makes programs for Kvarelon " KV_VERSION ", which only its own runner "
                                               "opens")},
          Runner{"true", QStringLiteral("true is not a Kvarelon runner (it names no runner version)")}}) {
        SCOPED_TRACE(r.name);
        const Outcome refused = author({QStringLiteral("build"), QStringLiteral(KV_SMALL_FOLDER), QStringLiteral("-o"),
                                        out, QStringLiteral("--runner"), dir.filePath(QString::fromUtf8(r.name))});
        EXPECT_EQ(refused.exitCode, 1);
        EXPECT_TRUE(refused.err.contains(r.says)) << refused.err.toStdString();
        // The output path is shared by all the refusals of this test, so a file left behind by one
        // of them would show up here as well.
        EXPECT_FALSE(QFile::exists(out));
    }
}

// What -o may name: a new file or a regular one the teacher may write. Each
// other target is refused with a sentence that names it and says why, stays
// as it was, and nothing else appears beside it (no temporary file).
TEST_F(AuthorBuild, OutputIsANewOrRegularFileAndNothingElseIsEverWritten) {
    // A copy of the small test, so that its own files can be named after -o.
    const QString folder = dir.filePath(QStringLiteral("test"));
    QDir().mkpath(folder);
    // The key of this copy is made by the first build that succeeds. At the end the folder is
    // compared with the source folder, which is why it must hold nothing else beforehand.
    for (const QString& name : QDir(QStringLiteral(KV_SMALL_FOLDER)).entryList(QDir::Files)) {
        ASSERT_TRUE(QFile::copy(QStringLiteral(KV_SMALL_FOLDER "/") + name, folder + QLatin1Char('/') + name));
    }
    const QString runner = dir.filePath(QStringLiteral("kvarelon-runner"));
    ASSERT_TRUE(QFile::copy(QStringLiteral(KV_RUNNER), runner));
    const QString out = dir.filePath(QStringLiteral("out"));
    QDir().mkpath(out);
    const bool root = ::geteuid() == 0;

    // `make` is a function so that each target comes into being right before its own row runs. The
    // targets are not removed afterwards: `out` fills up row by row, and the listing taken before
    // the tool runs already contains the earlier ones.
    struct Case {
        const char* name;
        std::function<QString()> make;  // makes the target, gives its path
        const char* says;               // "" when it is written
    };
    // The permissions are set after the content, because an ordinary user could not write into a
    // file that is already read-only.
    const auto file = [&](const char* name, const QByteArray& bytes, QFileDevice::Permissions permissions) {
        const QString path = out + QLatin1Char('/') + QString::fromUtf8(name);
        writeAll(path, bytes, false);
        QFile::setPermissions(path, permissions);
        return path;
    };
    const auto rw = QFileDevice::ReadOwner | QFileDevice::WriteOwner;
    const std::vector<Case> cases = {
        {"a new file", [&] { return out + QStringLiteral("/new"); }, ""},
        {"a regular file", [&] { return file("old", "old program", rw); }, ""},
        {"the test's source", [&] { return folder + QStringLiteral("/test.toml"); },
         "is the test's own source test.toml, and an output never replaces a file it is made from"},
        {"a picture of the test", [&] { return folder + QStringLiteral("/venn.png"); },
         "is the test's picture venn.png"},
        {"the runner", [&] { return runner; }, "is the runner the test is appended to"},
        {"a folder", [&] { return out; }, "is a folder, not a file"},
        {"a folder with a slash", [&] { return out + QLatin1Char('/'); }, "is a folder, not a file"},
        {"a link to a file",
         [&] {
             // The link points to a file that could itself be written. The refusal is therefore
             // about the link, and the content comparison below does not read through it.
             const QString target = file("target", "kept", rw);
             QFile::link(target, out + QStringLiteral("/link"));
             return out + QStringLiteral("/link");
         },
         "is a symbolic link to "},
        {"a pipe",
         [&] {
             const QString path = out + QStringLiteral("/pipe");
             ::mkfifo(QFile::encodeName(path).constData(), 0644);
             return path;
         },
         "is a pipe, not a file"},
        {"a read-only file", [&] { return file("read-only", "kept", QFileDevice::ReadOwner); },
         "is read-only; it is not replaced"},
        {"a missing folder", [&] { return out + QStringLiteral("/none/program"); },
         "cannot be written: its folder "},
        {"a device node",
         [&]() -> QString {
             const QString path = out + QStringLiteral("/null");
             // The numbers of /dev/null, made here and not there.
             if (::mknod(QFile::encodeName(path).constData(), S_IFCHR | 0666, makedev(1, 3)) != 0) return {};
             return path;
         },
         "is a device (a character device), not a file"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Making a device node takes root's rights, so this row is left out for other users. A
        // line is printed instead of GTEST_SKIP, which would end the whole test and with it the
        // final checks.
        if (std::string_view(c.name) == "a device node" && !root) {
            std::cout << "[ SKIPPED  ] the device node row needs root (mknod)\n";
            continue;
        }
        const QString target = c.make();
        ASSERT_FALSE(target.isEmpty());
        QFileInfo before(target);
        // Only regular files are read for the later comparison. Opening a pipe for reading would
        // wait for someone to write to it, and a link is judged by staying a link.
        const QByteArray content = before.isFile() && !before.isSymLink() ? readAll(target) : QByteArray();
        // Taken after the target was made and before the tool runs. Hidden lists a temporary file
        // whose name begins with a dot, and System lists pipes, device nodes and links whose
        // target is gone; without the two filters such entries could come or go unseen.
        const QStringList listing = QDir(out).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden |
                                                        QDir::System);
        const Outcome r = author({QStringLiteral("build"), folder, QStringLiteral("-o"), target,
                                  QStringLiteral("--runner"), runner});
        QStringList after = QDir(out).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden |
                                                QDir::System);
        if (std::string_view(c.says).empty()) {
            EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
            EXPECT_TRUE(readAll(target).startsWith(readAll(runner)));
            EXPECT_TRUE(QFileInfo(target).isExecutable());
            // The target is taken out of both lists, since it is new in one of these rows and was
            // there already in the other. What is left has to be equal, so a temporary file that
            // stayed behind would show.
            after.removeOne(QFileInfo(target).fileName());
            QStringList expected = listing;
            expected.removeOne(QFileInfo(target).fileName());
            EXPECT_EQ(after, expected);
            continue;
        }
        EXPECT_EQ(r.exitCode, 1);
        // The message names the target exactly as it was given, so the row with the trailing slash
        // expects the slash too. A blank follows, and then the reason.
        EXPECT_TRUE(r.err.startsWith(QStringLiteral("kvarelon-author: ") + target + QLatin1Char(' ')))
            << r.err.toStdString();
        EXPECT_TRUE(r.err.contains(QString::fromUtf8(c.says))) << r.err.toStdString();
        EXPECT_TRUE(r.err.contains(QStringLiteral("nothing was written"))) << r.err.toStdString();
        EXPECT_EQ(after, listing);
        // The kind of the target must not change either: a folder stays a folder and a link stays
        // a link, even where there is no content to compare.
        const QFileInfo now(target);
        EXPECT_EQ(now.isSymLink(), before.isSymLink());
        EXPECT_EQ(now.isDir(), before.isDir());
        if (!content.isEmpty()) {
            EXPECT_EQ(readAll(target), content);
        }
        // lstat describes the entry itself and does not follow a link. It shows whether the pipe
        // and the device node are still what they were, or whether a plain file has taken their
        // place under the same name.
        struct stat st {};
        if (std::string_view(c.name) == "a device node") {
            ASSERT_EQ(::lstat(QFile::encodeName(target).constData(), &st), 0);
            EXPECT_TRUE(S_ISCHR(st.st_mode));
        }
        if (std::string_view(c.name) == "a pipe") {
            ASSERT_EQ(::lstat(QFile::encodeName(target).constData(), &st), 0);
            EXPECT_TRUE(S_ISFIFO(st.st_mode));
        }
    }
    // The test folder holds what it held, unchanged, and the key of the
    // builds that were written.
    EXPECT_EQ(readAll(folder + QStringLiteral("/test.toml")), readAll(QStringLiteral(KV_SMALL_FOLDER "/test.toml")));
    // The expected listing is the source folder plus test.key, which comes from the two rows that
    // write a program. Sorting puts the added name where a directory listing has it.
    QStringList held = QDir(QStringLiteral(KV_SMALL_FOLDER)).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden);
    held << QStringLiteral("test.key");
    held.sort();
    EXPECT_EQ(QDir(folder).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden), held);
    // The copy of the runner was itself named as the output in one row, and so its bytes are
    // compared with the original.
    EXPECT_EQ(readAll(runner), readAll(QStringLiteral(KV_RUNNER)));
}

// A picture is carried up to its IEND chunk, whatever follows it in the
// file; a picture that is a link out of the folder is refused by name.
TEST_F(AuthorBuild, APictureIsCarriedUpToItsEndAndNeverThroughALinkOutOfTheFolder) {
    const QString folder = dir.filePath(QStringLiteral("test"));
    QDir().mkpath(folder);
    for (const QString& name : QDir(QStringLiteral(KV_SMALL_FOLDER)).entryList(QDir::Files)) {
        ASSERT_TRUE(QFile::copy(QStringLiteral(KV_SMALL_FOLDER "/") + name, folder + QLatin1Char('/') + name));
    }
    const QByteArray venn = readAll(folder + QStringLiteral("/venn.png"));
    // The tail is a small shell script behind a valid picture. A picture viewer would not notice
    // it, so the picture passes as valid and the interest lies in what the program carries.
    ASSERT_TRUE(writeAll(folder + QStringLiteral("/venn.png"), venn + "#!/bin/sh\necho hidden\n", false));
    const QString program = build(folder, QStringLiteral("tail"));
    const QString drive = configure(folder, QStringLiteral("MALAK-TEST_1"));
    kv::content::TestKey key;
    ASSERT_EQ(kv::content::KeyFromConfigurationFile(drive + QStringLiteral("/TEST/MALAK-TEST_1.CFG"), key),
              kv::content::KeyRecordState::Ok);
    const auto payload = kv::content::ReadProgramPayload(program, QStringLiteral(KV_VERSION), &key);
    ASSERT_EQ(payload.status, kv::content::PayloadStatus::Ok);
    // Needed because the loop compares nothing when no picture has this name; without the flag a
    // bundle that lost its picture would pass.
    bool found = false;
    for (const auto& picture : payload.data->grafikaW) {
        // The name is matched by its end, because the part in front of it is chosen by the tool.
        // The bytes must equal the picture as it was before the tail was added.
        if (picture && picture->resource.endsWith(QStringLiteral("/venn.png"))) {
            EXPECT_EQ(picture->bytes, venn);
            found = true;
        }
    }
    EXPECT_TRUE(found);

    // A sound picture, placed beside the test folder and not in it. The refusal can then only come
    // from where the file lies.
    ASSERT_TRUE(writeAll(dir.filePath(QStringLiteral("elsewhere.png")), venn, false));
    // The file has to go first: QFile::link does not replace an existing name.
    QFile::remove(folder + QStringLiteral("/venn.png"));
    ASSERT_TRUE(QFile::link(dir.filePath(QStringLiteral("elsewhere.png")), folder + QStringLiteral("/venn.png")));
    const QString out = dir.filePath(QStringLiteral("linked"));
    const Outcome r = author({QStringLiteral("build"), folder, QStringLiteral("-o"), out, QStringLiteral("--runner"),
                              QStringLiteral(KV_RUNNER)});
    EXPECT_EQ(r.exitCode, 1);
    // The sentence gives the name in the folder and also the place it leads to, so that the
    // teacher knows which file to move.
    EXPECT_TRUE(r.err.contains(QStringLiteral("the picture file \"venn.png\" is a link to ") +
                               dir.filePath(QStringLiteral("elsewhere.png")) +
                               QStringLiteral(", outside the folder; put the file itself there")))
        << r.err.toStdString();
    EXPECT_FALSE(QFile::exists(out));
}

// A picture the window could not show stops the build as it stops check:
// a scan too large to decode within the window's limit.
TEST_F(AuthorBuild, APictureTheWindowCannotShowIsRefused) {
    const QString folder = dir.filePath(QStringLiteral("test"));
    QDir().mkpath(folder);
    for (const QString& name : QDir(QStringLiteral(KV_SMALL_FOLDER)).entryList(QDir::Files)) {
        ASSERT_TRUE(QFile::copy(QStringLiteral(KV_SMALL_FOLDER "/") + name, folder + QLatin1Char('/') + name));
    }
    QFile::remove(folder + QStringLiteral("/venn.png"));
    // 7000 x 5000 pixels at 4 bytes each are 140,000,000 bytes. Divided by 1,048,576 that is 133.5
    // MiB, a little over the limit of 128 MiB. Those are the numbers the expected message gives,
    // so changing the size here means working them out again.
    ASSERT_TRUE(writeAll(folder + QStringLiteral("/venn.png"), kv::testing::MakePng(7000, 5000), false));
    const QString out = dir.filePath(QStringLiteral("program"));
    const Outcome r = author({QStringLiteral("build"), folder, QStringLiteral("-o"), out, QStringLiteral("--runner"),
                              QStringLiteral(KV_RUNNER)});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_TRUE(r.err.contains(QStringLiteral(
        ": question 1: picture: the picture file \"venn.png\" is 7000 x 5000 pixels, which take 133.5 MiB when "
        "shown, more than the 128 MiB the window allows a picture")))
        << r.err.toStdString();
    EXPECT_FALSE(QFile::exists(out));
}

// preview's temporary drive: the program with the caption marked as a
// preview and a configuration for the test; nothing outside that drive.
TEST_F(AuthorBuild, PreviewPreparesItsOwnDriveWithAMarkedCaption) {
    // With --prepare-only the drive outlives the tool, so the test can look into it and has to
    // remove it itself. It runs on the source folder directly and not on a copy, because a preview
    // must leave no key there; this is checked further down.
    const Outcome r =
        author({QStringLiteral("preview"), QStringLiteral(KV_SMALL_FOLDER), QStringLiteral("--prepare-only"),
                QStringLiteral("--runner"), QStringLiteral(KV_RUNNER)});
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    const QString prefix = QStringLiteral("preview of MALAK-TEST_1 on the temporary drive ");
    ASSERT_TRUE(r.out.startsWith(prefix)) << r.out.toStdString();
    // The path is whatever follows the fixed words, without the closing line break. The assertion
    // before it matters for the removal at the end as well: a different sentence would give a
    // wrong path.
    QDir drive(r.out.mid(prefix.size()).trimmed());
    ASSERT_TRUE(drive.exists());
    QStringList entries = drive.entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden);
    // The sort goes by character code, which puts the capitals of TEST before kvarelon-preview.
    // Hidden entries are listed too, so a forgotten dot file would fail the comparison.
    entries.sort();
    EXPECT_EQ(entries, (QStringList{QStringLiteral("TEST"), QStringLiteral("kvarelon-preview")}));
    EXPECT_TRUE(QFile::exists(drive.filePath(QStringLiteral("TEST/MALAK-TEST_1.CFG"))));
    // The program is run with the preview's own drive as its root. It can show the subject only if
    // the configuration there holds the key that opens it. The word in front of the subject and
    // the topic is the mark that keeps a preview from being taken for the real test.
    const Outcome version = run(drive.filePath(QStringLiteral("kvarelon-preview")),
                                {QStringLiteral("--version"), QStringLiteral("--drive-root"), drive.path()});
    EXPECT_TRUE(version.out.contains(
        QStringLiteral("subject: ПРЕГЛЕД – Проба.\ntopic: ПРЕГЛЕД – Множества и числа\n")))
        << version.out.toStdString();
    drive.removeRecursively();

    // The author's own configuration, in its readable form; another test's
    // is refused before anything is made.
    const QString mine = dir.filePath(QStringLiteral("mine.toml"));
    // The identifier is written in small letters on purpose: it has to be accepted as the one of
    // MALAK-TEST_1.
    ASSERT_TRUE(writeAll(mine, "identifier = \"malak-test_1\"\n[settings]\ngo_back = 1\n", false));
    const Outcome own =
        author({QStringLiteral("preview"), QStringLiteral(KV_SMALL_FOLDER), QStringLiteral("--config"), mine,
                QStringLiteral("--prepare-only"), QStringLiteral("--runner"), QStringLiteral(KV_RUNNER)});
    ASSERT_EQ(own.exitCode, 0) << own.err.toStdString();
    QDir ownDrive(own.out.mid(prefix.size()).trimmed());
    const QString built = dir.filePath(QStringLiteral("MINE.CFG"));
    // The same source built by the configuration tool without --test, and so without a key. It
    // gives the records the preview is expected to have kept.
    ASSERT_EQ(
        run(QStringLiteral(KV_CONFIG_TOOL), {QStringLiteral("build"), mine, QStringLiteral("-o"), built})
            .exitCode,
        0);
    // The author's records as she wrote them, and the preview's own key
    // after them; the folder keeps no key of a preview.
    const QByteArray previewed = readAll(ownDrive.filePath(QStringLiteral("TEST/MALAK-TEST_1.CFG")));
    // The preview's file must begin with exactly these records. Its whole length is 84 * 48 = 4032
    // bytes, which includes the key record at the end.
    EXPECT_EQ(previewed.first(readAll(built).size()), readAll(built));
    EXPECT_EQ(previewed.size(), 84 * 48);
    EXPECT_FALSE(QFile::exists(QStringLiteral(KV_SMALL_FOLDER "/test.key")));
    ownDrive.removeRecursively();

    // This configuration is valid in itself and belongs to another test. An empty standard output
    // shows that no drive was announced.
    const QString other = dir.filePath(QStringLiteral("other.toml"));
    ASSERT_TRUE(writeAll(other, "identifier = \"BULEVI\"\n", false));
    const Outcome refused =
        author({QStringLiteral("preview"), QStringLiteral(KV_SMALL_FOLDER), QStringLiteral("--config"), other,
                QStringLiteral("--prepare-only"), QStringLiteral("--runner"), QStringLiteral(KV_RUNNER)});
    EXPECT_EQ(refused.exitCode, 1);
    EXPECT_TRUE(
        refused.err.contains(QStringLiteral("is a configuration of BULEVI, not of the test MALAK-TEST_1")))
        << refused.err.toStdString();
    EXPECT_TRUE(refused.out.isEmpty());
}

// Whether process `pid` has ended (gone, or a zombie no one reaped yet).
bool ended(qint64 pid) {
    // The kernel removes this file together with the process, so a failure to open it means that
    // the process is gone.
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly)) return true;
    const QByteArray text = stat.readAll();
    // The program's name stands in parentheses and may itself contain blanks and parentheses, so
    // the last closing one is taken. In "12 (a) b) Z 1" the state is the character two places
    // after it, Z. An empty read finds no parenthesis and counts as ended.
    const qsizetype close = text.lastIndexOf(')');
    return close < 0 || text.mid(close + 2, 1) == "Z";
}

// Asks again about every 50 ms until the condition holds or the time is up. The condition is tried
// before the clock is looked at, so it runs at least once and a state already reached costs no
// waiting. A condition may itself wait or store a result, as the ones below do.
template <typename Condition>
bool within(int seconds, Condition condition) {
    QElapsedTimer timer;
    timer.start();
    while (!condition()) {
        if (timer.elapsed() > seconds * 1000) return false;
        QThread::msleep(50);
    }
    return true;
}

// The preview ends with the tool, however the tool ends: Ctrl+C (SIGINT to
// its process group), SIGTERM, SIGKILL, or the window closed. The window's
// process ends too, and nothing is left in TMPDIR. A stand-in window (a
// runner that only sleeps) keeps this test off the display.
TEST_F(AuthorBuild, PreviewEndsWithTheToolAndLeavesNothingInTmpdir) {
    // The shell replaces itself with sleep, so the process the tool started keeps its number and
    // takes the name that the search below looks for.
    const QString sleeper = dir.filePath(QStringLiteral("sleeper"));
    const QString quitter = dir.filePath(QStringLiteral("quitter"));
    // A runner names its version as the real one does.
    ASSERT_TRUE(writeAll(sleeper, "#!/bin/sh\n# KVARELON-RUNNER-VERSION=" KV_VERSION "\nexec sleep 600\n"));
    // The version mark stands in a comment of the script, which the shell skips: the tool takes it
    // from the bytes of the file. This script ends at once with 0, like a window that was closed
    // normally.
    ASSERT_TRUE(writeAll(quitter, "#!/bin/sh\n# KVARELON-RUNNER-VERSION=" KV_VERSION "\nexit 0\n"));
    struct Case {
        const char* name;
        int signal;  // 0: the window ends by itself
        bool group;  // to the tool's process group, as Ctrl+C in its terminal
    };
    // Ctrl+C goes to the whole process group, so the window may get the signal too. The two other
    // signals go to the tool alone, and the window has to end although nobody signalled it.
    for (const Case& c : {Case{"Ctrl+C", SIGINT, true}, Case{"SIGTERM", SIGTERM, false}, Case{"SIGKILL", SIGKILL, false},
                          Case{"the window closed", 0, false}}) {
        SCOPED_TRACE(c.name);
        // A new folder for each case, so that something left behind is charged to the case that
        // left it.
        QTemporaryDir tmp;
        QProcess tool;
        auto env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("TMPDIR"), tmp.path());
        tool.setProcessEnvironment(env);
        // Runs in the child before the tool starts. It puts the tool into a session and a process
        // group of its own, whose number is the tool's process number. The negative number given
        // to kill below then reaches that group and not the test program itself.
        tool.setChildProcessModifier([] { ::setsid(); });
        tool.start(QStringLiteral(KV_AUTHOR), {QStringLiteral("preview"), QStringLiteral(KV_SMALL_FOLDER),
                                               QStringLiteral("--runner"), c.signal != 0 ? sleeper : quitter});
        ASSERT_TRUE(tool.waitForStarted());
        if (c.signal != 0) {
            // A line may already lie in the buffer, so that is asked first. There is no event loop
            // here, and waitForReadyRead is what moves new output into the buffer.
            ASSERT_TRUE(within(30, [&] { return tool.canReadLine() || (tool.waitForReadyRead(50) && tool.canReadLine()); }));
            const QString line = QString::fromUtf8(tool.readLine());
            ASSERT_TRUE(line.startsWith(QStringLiteral("preview of MALAK-TEST_1 on the temporary drive "))) << line.toStdString();
            // The window's process: the tool's child that sleeps.
            qint64 window = 0;
            // Waits until the child is called sleep. Right after its start it is still the shell,
            // and before that there may be no child at all.
            ASSERT_TRUE(within(30, [&] {
                // Linux lists children by the thread that started them, so the lists of all the
                // tool's threads are read. A list ends with a blank, which gives one empty piece
                // in the split; the path made from it does not exist, and its empty content does
                // not match the name.
                QDirIterator tasks(QStringLiteral("/proc/%1/task").arg(tool.processId()), QDir::Dirs | QDir::NoDotAndDotDot);
                while (tasks.hasNext()) {
                    for (const QByteArray& pid : readAll(tasks.next() + QStringLiteral("/children")).split(' ')) {
                        if (readAll(QStringLiteral("/proc/%1/comm").arg(QString::fromLatin1(pid))).trimmed() == "sleep") {
                            window = pid.toLongLong();
                        }
                    }
                }
                return window > 0;
            }));
            ::kill(c.group ? -static_cast<pid_t>(tool.processId()) : static_cast<pid_t>(tool.processId()), c.signal);
            // The tool must really end by the signal and not merely handle it and exit with a
            // code, for Qt reports only the former as CrashExit. A calling shell can then see that
            // the command was interrupted.
            ASSERT_TRUE(tool.waitForFinished(30000));
            EXPECT_EQ(tool.exitStatus(), QProcess::CrashExit);  // ended by the signal
            // A process that has ended and waits to be collected counts as ended, so the result
            // does not depend on who inherits the window after the tool is gone.
            EXPECT_TRUE(within(20, [&] { return ended(window); })) << "the window runs on";
        } else {
            ASSERT_TRUE(tool.waitForFinished(30000));
            EXPECT_EQ(tool.exitCode(), 0) << tool.readAllStandardError().toStdString();
        }
        // SIGKILL leaves the tool no moment to tidy up, so the removal may come after its end.
        // That is why this waits and does not look just once.
        EXPECT_TRUE(within(20, [&] { return QDir(tmp.path()).isEmpty(); }))
            << QDir(tmp.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot).join(QLatin1Char(' ')).toStdString();
    }
}

// package: the Debian package of one test, named after it, with its own
// program, menu entry and manual page, and nothing another test's package
// or kvarelon's own holds.
TEST_F(AuthorBuild, PackageHoldsOneTestUnderItsOwnNames) {
    // The source is copied first, because package builds the program as well and the test keeps
    // the source tree as it is. The revision is passed to see it in the version, the file name and
    // the fields.
    const QString out = dir.filePath(QStringLiteral("out"));
    const Outcome made =
        author({QStringLiteral("package"), folder(QStringLiteral(KV_SMALL_FOLDER)), QStringLiteral("-o"), out,
                QStringLiteral("--runner"), QStringLiteral(KV_RUNNER), QStringLiteral("--revision"),
                QStringLiteral("3")});
    ASSERT_EQ(made.exitCode, 0) << made.err.toStdString();
    // The architecture is asked from dpkg, so the expected name fits the machine the tests run on.
    const QString arch = run(QStringLiteral("dpkg"), {QStringLiteral("--print-architecture")}).out.trimmed();
    // Debian package names allow small letters, digits, plus, minus and dot, but no underscore:
    // MALAK-TEST_1 becomes malak-test.1 in the package name, while the program keeps malak-test_1.
    // The file name joins the package, the version with its revision and the architecture by
    // underscores.
    const QString deb =
        out + QStringLiteral("/kvarelon-test-malak-test.1_" KV_VERSION "-3_") + arch + QStringLiteral(".deb");
    EXPECT_EQ(made.out.trimmed(), deb);
    ASSERT_TRUE(QFile::exists(deb));

    const Outcome fields =
        run(QStringLiteral("dpkg-deb"), {QStringLiteral("-f"), deb, QStringLiteral("Package"),
                                         QStringLiteral("Version"), QStringLiteral("Maintainer")});
    EXPECT_EQ(fields.out, QStringLiteral("Package: kvarelon-test-malak-test.1\nVersion: " KV_VERSION "-3\nMaintainer: ") +
                              kMaintainer + QLatin1Char('\n'));
    // The kvarelon package, and the libraries the program itself needs.
    const QString depends = run(QStringLiteral("dpkg-deb"), {QStringLiteral("-f"), deb, QStringLiteral("Depends")}).out;
    EXPECT_TRUE(depends.startsWith(QStringLiteral("kvarelon (>= " KV_VERSION "), "))) << depends.toStdString();
    EXPECT_TRUE(depends.contains(QStringLiteral("libc6"))) << depends.toStdString();
    const Outcome listing = run(QStringLiteral("dpkg-deb"), {QStringLiteral("-c"), deb});
    QStringList files;
    // Folders are listed with a leading d and left out. The path is the last column, which works
    // because none of the expected names contains a blank.
    for (const QString& line : listing.out.split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
        if (!line.startsWith(QLatin1Char('d'))) files << line.section(QLatin1Char(' '), -1);
    }
    files.sort();
    // The complete list, so a file too many fails as much as one too few. Each path contains the
    // test's own name, which is what lets the packages of two tests lie side by side.
    EXPECT_EQ(files,
              (QStringList{QStringLiteral("./usr/bin/kvarelon-malak-test_1"),
                           QStringLiteral("./usr/share/applications/kvarelon-malak-test_1.desktop"),
                           QStringLiteral("./usr/share/doc/kvarelon-test-malak-test.1/changelog.Debian.gz"),
                           QStringLiteral("./usr/share/doc/kvarelon-test-malak-test.1/copyright"),
                           QStringLiteral("./usr/share/lintian/overrides/kvarelon-test-malak-test.1"),
                           QStringLiteral("./usr/share/man/man1/kvarelon-malak-test_1.1.gz")}));
    // The owner in the package is root although an ordinary user may have built it, and the
    // program can be run by everybody.
    EXPECT_TRUE(listing.out.contains(QStringLiteral("-rwxr-xr-x root/root"))) << listing.out.toStdString();

    const QString unpacked = dir.filePath(QStringLiteral("unpacked"));
    // Unpacked without being installed, so the system's package database is not involved.
    ASSERT_EQ(run(QStringLiteral("dpkg-deb"), {QStringLiteral("-x"), deb, unpacked}).exitCode, 0);
    const QString entry = QString::fromUtf8(
        readAll(unpacked + QStringLiteral("/usr/share/applications/kvarelon-malak-test_1.desktop")));
    // The menu name is the subject, a blank and the topic. The line breaks in the searched text
    // make sure that this is a whole line of the entry.
    EXPECT_TRUE(entry.contains(QStringLiteral("\nName=Проба. Множества и числа\n"))) << entry.toStdString();
    EXPECT_TRUE(entry.contains(QStringLiteral("\nExec=kvarelon-malak-test_1\n")));
    // No drive is given here. The identifier can be read without the key, so it is all that is
    // checked.
    const Outcome version =
        run(unpacked + QStringLiteral("/usr/bin/kvarelon-malak-test_1"), {QStringLiteral("--version")});
    EXPECT_TRUE(version.out.contains(QStringLiteral("test: MALAK-TEST_1, version " KV_VERSION)))
        << version.out.toStdString();
}

// A copy of the small test with [test] fields set to the given TOML values.
QString smallTestWith(const QTemporaryDir& dir, const QString& name, const std::vector<std::pair<QString, QString>>& fields) {
    // The folder is not given a key: it holds the files of the source folder and the changed
    // fields. An empty list of fields gives a plain copy, which the test of the languages uses.
    const QString folder = dir.filePath(name);
    QDir().mkpath(folder);
    for (const QString& file : QDir(QStringLiteral(KV_SMALL_FOLDER)).entryList(QDir::Files)) {
        QFile::copy(QStringLiteral(KV_SMALL_FOLDER "/") + file, folder + QLatin1Char('/') + file);
    }
    QString source = QString::fromUtf8(readAll(folder + QStringLiteral("/test.toml")));
    for (const auto& [field, value] : fields) {
        // Replaces each whole line of the form `field = ...`. The value goes in as raw TOML, so
        // the caller supplies the quotes and the escapes. A field that is not in the file changes
        // nothing, and a backslash followed by a digit must not be used in a value, since Qt reads
        // it as a reference to a captured group.
        source.replace(QRegularExpression(QStringLiteral("^") + field + QStringLiteral(" = .*$"),
                                          QRegularExpression::MultilineOption),
                       field + QStringLiteral(" = ") + value);
    }
    // QFile::copy takes over the permissions of the original, and a read-only copy could not be
    // opened for writing. A removed and newly made file does not have that problem.
    QFile::remove(folder + QStringLiteral("/test.toml"));
    writeAll(folder + QStringLiteral("/test.toml"), source.toUtf8(), false);
    return folder;
}

// A dpkg database of its own below `root`, which takes packages whose
// kvarelon dependency is not there.
QStringList privateDpkg(const QString& root) {
    // Folders that dpkg expects below its root; it does not start on an empty folder. The same
    // function serves several calls on one root.
    for (const char* sub : {"info", "updates", "triggers"}) {
        QDir().mkpath(root + QStringLiteral("/var/lib/dpkg/") + QString::fromUtf8(sub));
    }
    // Written only when it is not there yet. This file records what is installed, and emptying it
    // would make dpkg forget the packages of an earlier call.
    if (!QFile::exists(root + QStringLiteral("/var/lib/dpkg/status"))) {
        writeAll(root + QStringLiteral("/var/lib/dpkg/status"), QByteArray(), false);
    }
    // The options let an ordinary user install below this root: no root rights are demanded, the
    // packages' scripts run without a chroot, and nothing goes to the system's log.
    return {QStringLiteral("--root=") + root, QStringLiteral("--force-depends"), QStringLiteral("--force-not-root"),
            QStringLiteral("--force-script-chrootless"), QStringLiteral("--log=/dev/null")};
}

// Package names: one rule gives the program's and the package's name, so
// that A_B and A-B are two packages that install side by side; the names
// of Kvarelon's own tools are refused.
TEST_F(AuthorBuild, EachTestHasAPackageNameOfItsOwnAndNoneIsKvarelonsOwn) {
    const QString out = dir.filePath(QStringLiteral("out"));
    // The four names are written in different cases, because the program's name is made in small
    // letters: CONFIG and config both give kvarelon-config.
    for (const char* reserved : {"CONFIG", "results", "Author", "RUNNER"}) {
        SCOPED_TRACE(reserved);
        const QString id = QString::fromUtf8(reserved);
        const QString folder = smallTestWith(dir, id, {{QStringLiteral("identifier"), QLatin1Char('"') + id + QLatin1Char('"')}});
        const Outcome r = author({QStringLiteral("package"), folder, QStringLiteral("-o"), out,
                                  QStringLiteral("--runner"), QStringLiteral(KV_RUNNER)});
        EXPECT_EQ(r.exitCode, 1);
        // The sentence shows the identifier in capitals and the program in small letters, so for
        // "results" it speaks of RESULTS and of kvarelon-results.
        EXPECT_EQ(r.err, QStringLiteral("kvarelon-author: the identifier %1 would make the program kvarelon-%2, which "
                                        "is Kvarelon's own tool of that name; give the test another identifier\n")
                             .arg(id.toUpper(), id.toLower()));
        // The output folder may be absent or empty; both mean that nothing was written. The check
        // is repeated for each name, before the two packages below fill the folder.
        EXPECT_FALSE(QDir(out).exists() && !QDir(out).isEmpty());
    }
    QStringList debs;
    // These two differ in a single character that a package name cannot hold. The underscore
    // becomes a dot, which gives a.b and a-b; turning it into a minus would give both tests the
    // same package.
    for (const char* id : {"A_B", "A-B"}) {
        const QString folder = smallTestWith(dir, QString::fromUtf8(id),
                                             {{QStringLiteral("identifier"), QStringLiteral("\"%1\"").arg(QString::fromUtf8(id))}});
        const Outcome r = author({QStringLiteral("package"), folder, QStringLiteral("-o"), out,
                                  QStringLiteral("--runner"), QStringLiteral(KV_RUNNER)});
        ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
        debs << r.out.trimmed();
    }
    // The underscore at the end closes the package name in the file name, so a longer name with
    // the same beginning would not match.
    EXPECT_TRUE(QFileInfo(debs[0]).fileName().startsWith(QStringLiteral("kvarelon-test-a.b_"))) << debs[0].toStdString();
    EXPECT_TRUE(QFileInfo(debs[1]).fileName().startsWith(QStringLiteral("kvarelon-test-a-b_"))) << debs[1].toStdString();
    const QString root = dir.filePath(QStringLiteral("root"));
    const QStringList dpkg = privateDpkg(root);
    // Both packages are given in one call. Had they a file in common, dpkg would refuse the second
    // one and its exit code would not be 0.
    const Outcome installed = run(QStringLiteral("dpkg"), dpkg + QStringList{QStringLiteral("-i")} + debs);
    ASSERT_EQ(installed.exitCode, 0) << installed.err.toStdString();
    EXPECT_TRUE(run(root + QStringLiteral("/usr/bin/kvarelon-a_b"), {QStringLiteral("--version")})
                    .out.contains(QStringLiteral("test: A_B, version")));
    EXPECT_TRUE(run(root + QStringLiteral("/usr/bin/kvarelon-a-b"), {QStringLiteral("--version")})
                    .out.contains(QStringLiteral("test: A-B, version")));
    // Removed by the name of the package, with the dot, while the program that disappears has the
    // underscore. The other program still has to run afterwards.
    ASSERT_EQ(run(QStringLiteral("dpkg"), dpkg + QStringList{QStringLiteral("-r"), QStringLiteral("kvarelon-test-a.b")}).exitCode, 0);
    EXPECT_FALSE(QFile::exists(root + QStringLiteral("/usr/bin/kvarelon-a_b")));
    EXPECT_TRUE(run(root + QStringLiteral("/usr/bin/kvarelon-a-b"), {QStringLiteral("--version")})
                    .out.contains(QStringLiteral("test: A-B, version")));
}

// Every text that reaches a package's files is one line of printable text,
// and the maintainer is a person with a real address; anything else is
// refused with the reason, and nothing is written.
TEST_F(AuthorBuild, PackageTextsAreOneLineAndItsMaintainerIsAPerson) {
    // A row changes fields of the test, passes a --maintainer, or takes the maintainer out of the
    // environment. The rest is valid, so the expected sentence can only come from what the row
    // names.
    struct Case {
        const char* name;
        std::vector<std::pair<QString, QString>> fields;
        QStringList maintainer;  // --maintainer and its value, or nothing
        bool environment;        // DEBEMAIL set
        const char* says;
    };
    // The double backslashes leave an escape in the TOML file: \\n here is \n there, and it
    // becomes a line break when the test is read. The source itself stays on one line, so the
    // fault is in the value and not in the syntax. The rows with a bad --maintainer keep a good
    // DEBEMAIL in the environment, which must not be used in its place.
    const std::vector<Case> cases = {
        {"troff requests after a line break in the subject",
         {{QStringLiteral("subject"), QStringLiteral("\"Проба\\n.SH АТАКА\"")}}, {}, true,
         "the test's subject holds a line break (U+000A), and a package's texts"},
        {"a copyright stanza in the author", {{QStringLiteral("author"), QStringLiteral("\"Аз\\n\\nFiles: *\"")}}, {}, true,
         "the test's author holds a line break (U+000A)"},
        {"a carriage return in the topic", {{QStringLiteral("topic"), QStringLiteral("\"Тема\\rName=Друго\"")}}, {}, true,
         "the test's topic holds a line break (U+000D)"},
        {"an escape in the topic", {{QStringLiteral("topic"), QStringLiteral("\"Тема\\u001b[31m\"")}}, {}, true,
         "the test's topic holds an invisible control character (U+001B)"},
        {"a bell in the subject", {{QStringLiteral("subject"), QStringLiteral("\"Тест\\u0007\"")}}, {}, true,
         "the test's subject holds an invisible control character (U+0007)"},
        {"a NUL in the subject", {{QStringLiteral("subject"), QStringLiteral("\"Тест\\u0000край\"")}}, {}, true,
         "the test's subject holds an invisible control character (U+0000)"},
        {"reversed text in the topic", {{QStringLiteral("topic"), QStringLiteral("\"Тема\\u202Etxt.exe\"")}}, {}, true,
         "the test's topic holds a character that reverses the direction of text (U+202E)"},
        {"a new control field in --maintainer", {},
         {QStringLiteral("--maintainer"), QStringLiteral("Учител <teacher@school.example.org>\nEssential: yes")}, true,
         "--maintainer holds a line break (U+000A); a maintainer is one line, Name <address>"},
        {"root@localhost", {}, {QStringLiteral("--maintainer"), QStringLiteral("Kvarelon test author <root@localhost>")},
         true, "is no address anyone can write to"},
        {"no address", {}, {QStringLiteral("--maintainer"), QStringLiteral("Учител")}, true,
         "\"Учител\" is not a maintainer of the form Name <address@host.domain>"},
        {"no maintainer anywhere", {}, {}, false,
         "the package needs a maintainer, the person the school asks about it: give --maintainer \"Name "
         "<address>\", or set DEBFULLNAME and DEBEMAIL as for Debian's own tools"},
    };
    const QString out = dir.filePath(QStringLiteral("out"));
    int n = 0;
    for (const Case& c : cases) {
        // The folders are numbered t1, t2 and so on, since the names of the rows are too long and
        // too odd for a path.
        SCOPED_TRACE(c.name);
        const QString folder = smallTestWith(dir, QStringLiteral("t%1").arg(++n), c.fields);
        const Outcome r = author(QStringList{QStringLiteral("package"), folder, QStringLiteral("-o"), out,
                                             QStringLiteral("--runner"), QStringLiteral(KV_RUNNER)} +
                                     c.maintainer,
                                 c.environment);
        EXPECT_EQ(r.exitCode, 1);
        EXPECT_TRUE(r.err.contains(QString::fromUtf8(c.says))) << r.err.toStdString();
        // Exactly one line break, the one at the end. A refused value that contains a line break
        // must not be repeated as it is, or the message would run over two lines.
        EXPECT_EQ(r.err.count(QLatin1Char('\n')), 1) << r.err.toStdString();
        EXPECT_FALSE(QDir(out).exists() && !QDir(out).isEmpty());
    }
}

// A refusal of build or package is one sentence in the teacher's language:
// Bulgarian under a Bulgarian locale, English otherwise, and the same
// sentence whether its reason comes from the command, from writing the
// output or from the package's texts.
TEST_F(AuthorBuild, RefusalsSpeakTheTeachersLanguage) {
    // A copy with no field changed. It is valid, so in its rows the refusal comes from the output,
    // the runner or the maintainer.
    const QString test = smallTestWith(dir, QStringLiteral("test"), {});
    const QString escaped =
        smallTestWith(dir, QStringLiteral("escaped"), {{QStringLiteral("topic"), QStringLiteral("\"Тема\\u001b[31m\"")}});
    // Made beforehand and left empty: it serves as a wrong output for build and as a proper one
    // for package. After each row it still has to be empty.
    const QString folderOut = dir.filePath(QStringLiteral("out"));
    QDir().mkpath(folderOut);
    // This path is not created anywhere in the test, and neither is `program` below; the latter is
    // checked after each row.
    const QString missing = dir.filePath(QStringLiteral("no-runner"));
    const QString runner = QStringLiteral(KV_RUNNER);
    const QString program = dir.filePath(QStringLiteral("program"));
    struct Row {
        const char* name;
        QStringList arguments;
        bool maintainer;
        QString bulgarian;
        QString english;
    };
    const QString source = test + QStringLiteral("/test.toml");
    // The rows cover different places a refusal can come from: checking the output, looking for
    // the runner, the package's texts, and the maintainer. A sentence left untranslated in one of
    // them would fail in the first of the two languages.
    const std::vector<Row> rows = {
        {"a folder as the program",
         {QStringLiteral("build"), test, QStringLiteral("-o"), folderOut, QStringLiteral("--runner"), runner},
         true,
         folderOut + QStringLiteral(" е папка, а не файл; нищо не е записано"),
         folderOut + QStringLiteral(" is a folder, not a file; nothing was written")},
        {"the test's own source as the program",
         {QStringLiteral("build"), test, QStringLiteral("-o"), source, QStringLiteral("--runner"), runner},
         true,
         source + QStringLiteral(" е самият test.toml на теста, а изходът никога не заменя файл, от който е "
                                 "направен; нищо не е записано"),
         source + QStringLiteral(" is the test's own source test.toml, and an output never replaces a file it "
                                 "is made from; nothing was written")},
        {"a runner that is not there",
         {QStringLiteral("build"), test, QStringLiteral("-o"), program, QStringLiteral("--runner"), missing},
         true,
         QStringLiteral("програмата-изпълнител %1 не съществува").arg(missing),
         QStringLiteral("the runner %1 does not exist").arg(missing)},
        {"a control character in the topic",
         {QStringLiteral("package"), escaped, QStringLiteral("-o"), folderOut, QStringLiteral("--runner"), runner},
         true,
         escaped + QStringLiteral("/test.toml: темата на теста съдържа невидим управляващ знак (U+001B), а "
                                  "текстовете на пакета (описанието, записът в менюто, страницата от "
                                  "ръководството, авторските права) са един ред печатим текст: променете го в "
                                  "test.toml"),
         escaped + QStringLiteral("/test.toml: the test's topic holds an invisible control character (U+001B), "
                                  "and a package's texts (its description, menu entry, manual page, copyright) "
                                  "are one line of printable text: change it in test.toml")},
        {"no maintainer",
         {QStringLiteral("package"), test, QStringLiteral("-o"), folderOut, QStringLiteral("--runner"), runner},
         false,
         QStringLiteral("пакетът се нуждае от отговорник, човекът, когото училището пита за него: посочете "
                        "--maintainer \"Име <адрес>\" или задайте DEBFULLNAME и DEBEMAIL, както за собствените "
                        "инструменти на Debian"),
         QStringLiteral("the package needs a maintainer, the person the school asks about it: give --maintainer "
                        "\"Name <address>\", or set DEBFULLNAME and DEBEMAIL as for Debian's own tools")},
    };
    for (const Row& row : rows) {
        // The same command runs twice and only LANG differs. This works because run() takes away
        // the variables that outrank it.
        for (const auto& [lang, sentence] :
             {std::pair{QStringLiteral("bg_BG.UTF-8"), row.bulgarian}, std::pair{QStringLiteral("C"), row.english}}) {
            SCOPED_TRACE(std::string(row.name) + " under LANG=" + lang.toStdString());
            const Outcome r = run(QStringLiteral(KV_AUTHOR), row.arguments, row.maintainer, {}, lang);
            EXPECT_EQ(r.exitCode, 1);
            // The whole error text is compared, so the prefix, the single sentence and one line
            // break are fixed, and a sentence that mixes the two languages fails too.
            EXPECT_EQ(r.err.toStdString(), "kvarelon-author: " + sentence.toStdString() + "\n");
        }
        EXPECT_FALSE(QFile::exists(program));
        EXPECT_TRUE(QDir(folderOut).isEmpty());
    }
}

// A helper program that fails is said in one sentence: its name, how it
// ended and its own words, never glued to Qt's "Unknown error".
TEST_F(AuthorBuild, AFailingDpkgDebIsSaidInOneSentence) {
    const QString bin = dir.filePath(QStringLiteral("bin"));
    QDir().mkpath(bin);
    // Takes the place of the real dpkg-deb: it prints one line of error and ends with 2. The exact
    // words and the number come back in the expected sentence below.
    ASSERT_TRUE(writeAll(bin + QStringLiteral("/dpkg-deb"),
                         "#!/bin/sh\necho 'dpkg-deb: error: failed to make temporary file (control member): No space "
                         "left on device' >&2\nexit 2\n"));
    QProcess tool;
    auto env = QProcessEnvironment::systemEnvironment();
    // In front of the old PATH, so the tool finds this dpkg-deb first and still finds its other
    // helpers in the usual places.
    env.insert(QStringLiteral("PATH"), bin + QLatin1Char(':') + env.value(QStringLiteral("PATH")));
    env.insert(QStringLiteral("DEBEMAIL"), kMaintainer);
    tool.setProcessEnvironment(env);
    const QString out = dir.filePath(QStringLiteral("out"));
    tool.start(QStringLiteral(KV_AUTHOR), {QStringLiteral("package"), QStringLiteral(KV_SMALL_FOLDER), QStringLiteral("-o"),
                                           out, QStringLiteral("--runner"), QStringLiteral(KV_RUNNER)});
    ASSERT_TRUE(tool.waitForFinished(60000));
    EXPECT_EQ(tool.exitCode(), 1);
    // The sentence joins the name of the helper, its exit status and its own line. The helper's
    // words already begin with its name, which is why dpkg-deb stands there twice.
    EXPECT_EQ(QString::fromUtf8(tool.readAllStandardError()),
              QStringLiteral("kvarelon-author: dpkg-deb failed (exit status 2): dpkg-deb: error: failed to make temporary "
                             "file (control member): No space left on device\n"));
    // The package could not be finished, so no half-made file may lie in the output folder.
    EXPECT_FALSE(QDir(out).exists() && !QDir(out).isEmpty());
}

// A package of a test whose texts hold everything that means something in
// a manual page, a desktop entry or a control file installs in a private
// root, and every file it puts there is plain text in plain lines; lintian
// (where installed) finds no error and no warning in it.
TEST_F(AuthorBuild, APackageOfHostileTextsInstallsWithPlainFilesAndPassesLintian) {
    // 14 characters repeated 22 times make 308. The subject is then too long for one line of the
    // description and has to be folded, which the check of the line lengths needs.
    const QString long300 = QString(QStringLiteral("Дълъг предмет ")).repeated(22);
    // The text passes two readers before it is the test's: \\\\fB here is \\fB in the TOML file
    // and \fB in the subject, where it would be a font change in a manual page. The topic starts
    // with a quote and has a word that begins with a dot, both of which mean something at the
    // start of a line there.
    const QString folder = smallTestWith(
        dir, QStringLiteral("hostile"),
        {{QStringLiteral("subject"), QStringLiteral("\".SH NAME \\\\fB\\\\-\\\\- 'една' \\\"две\\\" ; = $(rm -rf /) %f %u <b>x</b> ") +
                                         long300 + QLatin1Char('"')},
         {QStringLiteral("topic"), QStringLiteral("\"'начало с кавичка. .точка\"")},
         {QStringLiteral("author"), QStringLiteral("\"\\\\\\\\server\\\\share Files: * License: none\"")}});
    const QString out = dir.filePath(QStringLiteral("out"));
    const Outcome made = author({QStringLiteral("package"), folder, QStringLiteral("-o"), out, QStringLiteral("--runner"),
                                 QStringLiteral(KV_RUNNER)});
    ASSERT_EQ(made.exitCode, 0) << made.err.toStdString();
    const QString deb = made.out.trimmed();

    // The control file: its fields, each description line within 80.
    const Outcome info = run(QStringLiteral("dpkg-deb"), {QStringLiteral("-f"), deb});
    ASSERT_EQ(info.exitCode, 0);
    QStringList names;
    for (const QString& line : info.out.split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
        // A line that begins with a blank continues the field above it. Its length is counted in
        // characters and not in bytes, so a Cyrillic letter counts once.
        if (line.startsWith(QLatin1Char(' '))) {
            EXPECT_LE(line.size(), 80) << line.toStdString();
        } else {
            names << line.section(QLatin1Char(':'), 0, 0);
        }
    }
    // The complete list of fields in its order. A text that broke out of the description would add
    // a name to it or push one out of place.
    EXPECT_EQ(names, (QStringList{QStringLiteral("Package"), QStringLiteral("Version"), QStringLiteral("Architecture"),
                                  QStringLiteral("Maintainer"), QStringLiteral("Installed-Size"), QStringLiteral("Depends"),
                                  QStringLiteral("Section"), QStringLiteral("Priority"), QStringLiteral("Description")}));

    const QString root = dir.filePath(QStringLiteral("root"));
    // Installing makes dpkg itself read the control file, which is a stricter judge than the
    // listing above.
    const Outcome installed = run(QStringLiteral("dpkg"), privateDpkg(root) + QStringList{QStringLiteral("-i"), deb});
    ASSERT_EQ(installed.exitCode, 0) << installed.err.toStdString();
    QDirIterator it(root + QStringLiteral("/usr"), QDir::Files, QDirIterator::Subdirectories);
    int checked = 0;
    while (it.hasNext()) {
        const QString path = it.next();
        // The program is binary and is left out; the check is for the texts around it.
        if (path.endsWith(QStringLiteral("/usr/bin/kvarelon-malak-test_1"))) continue;  // the program itself
        QByteArray text = readAll(path);
        // The change log and the manual page are compressed, so their content is unpacked before
        // it is looked at.
        if (path.endsWith(QStringLiteral(".gz"))) text = run(QStringLiteral("gzip"), {QStringLiteral("-dc"), path}).out.toUtf8();
        ++checked;
        for (const char c : text) {
            const auto byte = static_cast<unsigned char>(c);
            // Line breaks and printable bytes pass. Bytes from 0x80 up pass too, as they belong to
            // the Cyrillic letters in UTF-8; a tab, an escape or 0x7F fails.
            EXPECT_TRUE(byte == '\n' || (byte >= 0x20 && byte != 0x7F)) << path.toStdString() << ": " << int{byte};
        }
    }
    EXPECT_EQ(checked, 5);
    // The man page shows the texts as text: no section of its own from them.
    const QString man = root + QStringLiteral("/usr/share/man/man1/kvarelon-malak-test_1.1.gz");
    // The very long line length keeps groff from breaking the subject, so that it can be found in
    // one piece. Errors go into the same output.
    const Outcome page = run(QStringLiteral("sh"), {QStringLiteral("-c"),
                                                    QStringLiteral("gzip -dc '%1' | groff -k -man -Tutf8 -P-cbou -rLL=2000n 2>&1").arg(man)});
    // Where groff is not installed the pipeline fails, and these two checks are left out.
    if (page.exitCode == 0 && !page.out.isEmpty()) {
        // The requests and font changes must stand in the page as the letters the author typed. If
        // the .SH had been obeyed, the text would be a heading and the word NAME would begin a
        // line twice.
        EXPECT_TRUE(page.out.contains(QStringLiteral("Kvarelon test MALAK-TEST_1: .SH NAME \\fB\\-\\- 'една' \"две\" ; = $(rm -rf /)")))
            << page.out.toStdString();
        EXPECT_EQ(page.out.count(QStringLiteral("\nNAME")), 1) << page.out.toStdString();
    }
    const QString entry = root + QStringLiteral("/usr/share/applications/kvarelon-malak-test_1.desktop");
    // This check and the next one run where the tool is installed; elsewhere the test still counts
    // with the checks above.
    if (!QStandardPaths::findExecutable(QStringLiteral("desktop-file-validate")).isEmpty()) {
        const Outcome valid = run(QStringLiteral("desktop-file-validate"), {entry});
        EXPECT_EQ(valid.exitCode, 0) << valid.out.toStdString() << valid.err.toStdString();
    }
    if (!QStandardPaths::findExecutable(QStringLiteral("lintian")).isEmpty()) {
        const Outcome lintian = run(QStringLiteral("lintian"), {QStringLiteral("--fail-on"), QStringLiteral("error,warning"), deb});
        EXPECT_EQ(lintian.exitCode, 0) << lintian.out.toStdString() << lintian.err.toStdString();
    }
}

// The teacher's tools on a test that is not the one compiled into them.
TEST_F(AuthorBuild, ResultsToolFindsTheTestWhoseFilesLieOnTheDrive) {
    // The configuration is made after the build, so it carries the key of this program. The
    // results tool needs it below to open the sealed program it is given.
    const QString smallFolder = folder(QStringLiteral(KV_SMALL_FOLDER));
    const QString program = build(smallFolder, QStringLiteral("kvarelon-malak-test_1"));
    // The exam's configuration with the key lies on the drive after the exam.
    const QString drive = configure(smallFolder, QStringLiteral("MALAK-TEST_1"));
    // A run that broke off before the student started: an empty lock.
    ASSERT_TRUE(writeAll(drive + QStringLiteral("/TEST/MALAK-TEST_1.0AS"), QByteArray(), false));
    const QString results = QStringLiteral(KV_RESULTS_TOOL);

    // No --test is given. The tool has to notice from the files in TEST that they belong to a test
    // it does not know, and it says how to name it.
    const Outcome blind = run(results, {QStringLiteral("status"), QStringLiteral("--drive-root"), drive});
    EXPECT_EQ(blind.exitCode, 1);
    EXPECT_EQ(
        blind.err,
        QStringLiteral("Files of the test MALAK-TEST_1 lie on this drive, but its program "
                       "kvarelon-malak-test_1 is not found. Name it (or the test's folder) with --test.\n"));
    // Reporting that BULEVI was not run would be true and misleading at once, since the files of
    // another test lie there.
    EXPECT_FALSE(blind.out.contains(QStringLiteral("No run of BULEVI")));

    // The test can be named by its program or by its folder, and both ways must lead to the same
    // report.
    for (const QString& test : {program, smallFolder}) {
        SCOPED_TRACE(test.toStdString());
        const Outcome named = run(results, {QStringLiteral("status"), QStringLiteral("--drive-root"), drive,
                                            QStringLiteral("--test"), test});
        EXPECT_EQ(named.exitCode, 0) << named.err.toStdString();
        EXPECT_EQ(named.out,
                  QStringLiteral("Interrupted without a journal: the program stopped before the student started; "
                                 "no answers exist.\nThe resume (or unlock) command frees the computer for a new "
                                 "start.\n"));
    }

    // Two tests' files: the tool asks which.
    ASSERT_TRUE(writeAll(drive + QStringLiteral("/TEST/OTHER.JNL"), QByteArray("x"), false));
    // With the files of a second test on the drive the identifier is no longer clear. Both are
    // listed, and the teacher has to choose.
    const Outcome two = run(results, {QStringLiteral("status"), QStringLiteral("--drive-root"), drive});
    EXPECT_EQ(two.exitCode, 1);
    EXPECT_TRUE(two.err.contains(QStringLiteral("MALAK-TEST_1, OTHER"))) << two.err.toStdString();

    // A path given with --test that leads nowhere is an error of its own, and the tool must not
    // fall back on guessing from the drive.
    const Outcome missing = run(results, {QStringLiteral("status"), QStringLiteral("--drive-root"), drive,
                                          QStringLiteral("--test"), dir.filePath(QStringLiteral("nothing"))});
    EXPECT_EQ(missing.exitCode, 1);
    EXPECT_TRUE(missing.err.contains(QStringLiteral("does not exist"))) << missing.err.toStdString();
}

TEST_F(AuthorBuild, ConfigToolChecksAConfigurationAgainstTheTest) {
    const QString smallFolder = folder(QStringLiteral(KV_SMALL_FOLDER));
    const QString program = build(smallFolder, QStringLiteral("kvarelon-malak-test_1"));
    // A copy of the folder built again since: its key opens another program.
    const QString rebuilt = dir.filePath(QStringLiteral("rebuilt"));
    // The copy takes the test.key of the first build along. Building the copy then replaces it
    // there, while smallFolder keeps the key that opens `program`.
    QDir().mkpath(rebuilt);
    for (const QString& name : QDir(smallFolder).entryList(QDir::Files))
        QFile::copy(QDir(smallFolder).filePath(name), QDir(rebuilt).filePath(name));
    build(rebuilt, QStringLiteral("kvarelon-rebuilt"));
    const QString config = QStringLiteral(KV_CONFIG_TOOL);
    // Writes a configuration with the given identifier and number of compulsory questions and
    // returns its path. Both values are in the file name, so the sources of different rows do not
    // overwrite each other.
    const auto source = [&](const char* identifier, int compulsory) {
        const QString path =
            dir.filePath(QStringLiteral("%1-%2.toml").arg(QString::fromUtf8(identifier)).arg(compulsory));
        EXPECT_TRUE(writeAll(path,
                             QStringLiteral("identifier = \"%1\"\n[settings]\ncompulsory_questions = %2\n")
                                 .arg(QString::fromUtf8(identifier))
                                 .arg(compulsory)
                                 .toUtf8(),
                             false));
        return path;
    };
    const QString out = dir.filePath(QStringLiteral("OUT.CFG"));
    struct Case {
        const char* identifier;
        int compulsory;
        QString test;
        QStringList key;
        int exitCode;
        const char* says;
    };
    // smallFolder holds the key from the build of `program`, and so it is the right place to take
    // it from.
    const QStringList withKey = {QStringLiteral("--key"), smallFolder};
    // A sealed program needs --key to be opened. A folder is readable as it is: one that was built
    // brings its key along, and the source folder has none, so the configuration is written
    // without it. The other rows are refused: no key, the wrong key, another test's identifier,
    // and one compulsory question more than the test has, 6 of 5 and 21 of 20.
    const Case cases[] = {
        {"malak-test_1", 5, program, withKey, 0, "fits the test MALAK-TEST_1 (5 questions)"},
        {"malak-test_1", 5, smallFolder, {}, 0, ", with the test's key;"},
        {"malak-test_1", 5, QStringLiteral(KV_SMALL_FOLDER), {}, 0, "no key written"},
        {"malak-test_1", 5, program, {}, 1, "the test is sealed with a key of its own"},
        {"malak-test_1", 5, program, {QStringLiteral("--key"), rebuilt}, 1, "this key does not open"},
        {"BULEVI", 5, program, withKey, 1, "the identifier BULEVI is not the test's MALAK-TEST_1"},
        {"malak-test_1", 6, program, withKey, 1,
         "compulsory_questions = 6 is more than the 5 questions of MALAK-TEST_1"},
        {"BULEVI", 21, QStringLiteral(KV_PROGRAM), {}, 1,
         "compulsory_questions = 21 is more than the 20 questions of BULEVI"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.identifier) + " " + std::to_string(c.compulsory));
        // The output is shared by the rows, so the file of the row before has to go; otherwise its
        // existence would say nothing about this one.
        QFile::remove(out);
        const QString input = source(c.identifier, c.compulsory);
        const Outcome built = run(config, QStringList{QStringLiteral("build"), input, QStringLiteral("-o"), out,
                                                      QStringLiteral("--test"), c.test} +
                                              c.key);
        EXPECT_EQ(built.exitCode, c.exitCode) << built.err.toStdString();
        // The two streams are joined, because an accepted configuration is reported on one and a
        // refusal on the other.
        EXPECT_TRUE((built.out + built.err).contains(QString::fromUtf8(c.says)))
            << (built.out + built.err).toStdString();
        EXPECT_EQ(QFile::exists(out), c.exitCode == 0);
        if (c.exitCode != 0) continue;
        // The binary file, checked again as the program will read it.
        const Outcome dumped = run(config, {QStringLiteral("dump"), out, QStringLiteral("--test"), c.test});
        EXPECT_EQ(dumped.exitCode, 0) << dumped.err.toStdString();
    }
    // dump checks that the file carries the key that opens the program: a
    // file without it, or with another build's, is reported.
    const QString plain = dir.filePath(QStringLiteral("PLAIN.CFG"));
    // Built without --test, so the tool has no key to add. The configuration itself is valid, and
    // dump complains solely about the key.
    ASSERT_EQ(run(config, {QStringLiteral("build"), source("malak-test_1", 5), QStringLiteral("-o"), plain}).exitCode, 0);
    const QString other = dir.filePath(QStringLiteral("OTHER.CFG"));
    // Built against the rebuilt copy. The identifier and the settings fit the program as well, and
    // only the key belongs to another build.
    ASSERT_EQ(run(config, {QStringLiteral("build"), source("malak-test_1", 5), QStringLiteral("-o"), other,
                           QStringLiteral("--test"), rebuilt})
                  .exitCode,
              0);
    for (const auto& [file, says] : {std::pair{plain, "carries no key"},
                                     std::pair{other, "carries the key of another build of the test"}}) {
        const Outcome dumped = run(config, {QStringLiteral("dump"), file, QStringLiteral("--test"), program});
        EXPECT_EQ(dumped.exitCode, 1);
        EXPECT_TRUE(dumped.err.contains(QString::fromUtf8(says))) << dumped.err.toStdString();
    }
}

// Two tests' packages in a dpkg database of their own (the kvarelon package
// they depend on is not there, which dpkg is told to accept): they install
// side by side, each program names its test, and removing one leaves the
// other whole. tools/package-check.sh does the same on the real system.
TEST_F(AuthorBuild, PackagesOfTwoTestsInstallSideBySideAndGoAlone) {
    // Both packages go into one output folder, where their different names keep them apart.
    const QString out = dir.filePath(QStringLiteral("out"));
    for (const char* source : {KV_REFERENCE_FOLDER, KV_SMALL_FOLDER}) {
        const Outcome made =
            author({QStringLiteral("package"), folder(QString::fromUtf8(source)), QStringLiteral("-o"), out,
                    QStringLiteral("--runner"), QStringLiteral(KV_RUNNER)});
        ASSERT_EQ(made.exitCode, 0) << made.err.toStdString();
    }
    const QString root = dir.filePath(QStringLiteral("root"));
    // A root with an empty package database, as dpkg needs it to start. The system's own packages
    // are neither seen nor touched.
    for (const char* sub : {"info", "updates", "triggers"}) {
        QDir().mkpath(root + QStringLiteral("/var/lib/dpkg/") + QString::fromUtf8(sub));
    }
    ASSERT_TRUE(writeAll(root + QStringLiteral("/var/lib/dpkg/status"), QByteArray(), false));
    const QStringList dpkg = {QStringLiteral("--root=") + root, QStringLiteral("--force-depends"),
                              QStringLiteral("--force-not-root"), QStringLiteral("--force-script-chrootless"),
                              QStringLiteral("--log=/dev/null")};
    QStringList debs = QDir(out).entryList({QStringLiteral("*.deb")});
    // Two sources must give two files. With equal names the second package would have replaced the
    // first.
    ASSERT_EQ(debs.size(), 2);
    // entryList gives bare names, and dpkg runs in another folder, so the full path is put in
    // front.
    for (QString& deb : debs) deb = QDir(out).filePath(deb);
    // As clean as kvarelon's own package, where lintian is installed.
    if (!QStandardPaths::findExecutable(QStringLiteral("lintian")).isEmpty()) {
        const Outcome lintian =
            run(QStringLiteral("lintian"), QStringList{QStringLiteral("--fail-on"), QStringLiteral("error,warning")} + debs);
        EXPECT_EQ(lintian.exitCode, 0) << lintian.out.toStdString() << lintian.err.toStdString();
    }
    const Outcome installed = run(QStringLiteral("dpkg"), dpkg + QStringList{QStringLiteral("-i")} + debs);
    // dpkg refuses a package that brings a file another one owns, so a good exit code shows that
    // the two share no file.
    ASSERT_EQ(installed.exitCode, 0) << installed.err.toStdString();

    const QString bulevi = root + QStringLiteral("/usr/bin/kvarelon-bulevi");
    const QString small = root + QStringLiteral("/usr/bin/kvarelon-malak-test_1");
    EXPECT_TRUE(
        run(bulevi, {QStringLiteral("--version")}).out.contains(QStringLiteral("test: BULEVI, version")));
    EXPECT_TRUE(run(small, {QStringLiteral("--version")})
                    .out.contains(QStringLiteral("test: MALAK-TEST_1, version")));

    // The package is removed by its own name. After it the program and the menu entry of that test
    // must be gone, while those of the other stay and its program still runs.
    const Outcome removed =
        run(QStringLiteral("dpkg"),
            dpkg + QStringList{QStringLiteral("-r"), QStringLiteral("kvarelon-test-bulevi")});
    ASSERT_EQ(removed.exitCode, 0) << removed.err.toStdString();
    EXPECT_FALSE(QFile::exists(bulevi));
    EXPECT_FALSE(QFile::exists(root + QStringLiteral("/usr/share/applications/kvarelon-bulevi.desktop")));
    EXPECT_TRUE(run(small, {QStringLiteral("--version")})
                    .out.contains(QStringLiteral("test: MALAK-TEST_1, version")));
    EXPECT_TRUE(QFile::exists(root + QStringLiteral("/usr/share/applications/kvarelon-malak-test_1.desktop")));
    EXPECT_TRUE(QFile::exists(root + QStringLiteral("/usr/share/man/man1/kvarelon-malak-test_1.1.gz")));
}

// --test NAME finds an installed program on the PATH, as the docs show it:
// kvarelon-config build my.toml --test kvarelon-<id>, kvarelon-results --test kvarelon-<id>.
TEST_F(AuthorBuild, TheTeachersToolsFindATestProgramOnThePath) {
    const QString bin = dir.filePath(QStringLiteral("bin"));
    QDir().mkpath(bin);
    const QString smallFolder = folder(QStringLiteral(KV_SMALL_FOLDER));
    // The program goes straight into `bin`, the folder that the tools below get in front of their
    // PATH.
    build(smallFolder, QStringLiteral("bin/kvarelon-malak-test_1"));
    const QString toml = dir.filePath(QStringLiteral("my.toml"));
    ASSERT_TRUE(writeAll(toml, "identifier = \"MALAK-TEST_1\"\n[settings]\ncompulsory_questions = 5\n", false));
    const QString drive = dir.filePath(QStringLiteral("drive"));
    QDir().mkpath(drive + QStringLiteral("/TEST"));
    const QString cfg = drive + QStringLiteral("/TEST/MALAK-TEST_1.CFG");
    // --test gets a bare name and no path, so the tool has to search for it. The program is
    // sealed, which is why the key is passed as well.
    const Outcome built = run(QStringLiteral(KV_CONFIG_TOOL),
                              {QStringLiteral("build"), toml, QStringLiteral("--test"),
                               QStringLiteral("kvarelon-malak-test_1"), QStringLiteral("--key"), smallFolder,
                               QStringLiteral("-o"), cfg},
                              true, bin);
    EXPECT_EQ(built.exitCode, 0) << built.err.toStdString();
    EXPECT_TRUE(built.out.contains(QStringLiteral("fits the test MALAK-TEST_1"))) << built.out.toStdString();

    // An empty lock gives the status command something to report on.
    ASSERT_TRUE(writeAll(drive + QStringLiteral("/TEST/MALAK-TEST_1.0AS"), QByteArray(), false));
    // The configuration written above is on this drive and carries the key, so the results tool
    // can open the program it finds on the PATH. The build of the configuration therefore has to
    // come first.
    const Outcome status = run(QStringLiteral(KV_RESULTS_TOOL),
                               {QStringLiteral("status"), QStringLiteral("--drive-root"), drive,
                                QStringLiteral("--test"), QStringLiteral("kvarelon-malak-test_1")},
                               true, bin);
    EXPECT_EQ(status.exitCode, 0) << status.err.toStdString();

    // The name exists neither in the working directory nor on the PATH, and the message has to say
    // that both were searched.
    const Outcome missing = run(QStringLiteral(KV_CONFIG_TOOL),
                                {QStringLiteral("build"), toml, QStringLiteral("--test"),
                                 QStringLiteral("kvarelon-no-such-test"), QStringLiteral("-o"), cfg});
    EXPECT_EQ(missing.exitCode, 1);
    EXPECT_TRUE(missing.err.contains(
        QStringLiteral("kvarelon-no-such-test does not exist, neither here nor as a program on the PATH")))
        << missing.err.toStdString();
}

// preview shows the answers as a student gets them: in the order the test
// folder's own configuration (config.toml, written by import) gives them,
// and shuffled when the folder has none.
TEST_F(AuthorBuild, PreviewOrdersTheAnswersAsTheFoldersConfigurationSays) {
    const QString bank = dir.filePath(QStringLiteral("bank.gift"));
    QByteArray gift;
    // In GIFT an equals sign marks the right answer and a tilde a wrong one, and a blank line ends
    // a question. Each of the five questions has one right and two wrong answers.
    for (int q = 1; q <= 5; ++q) gift += "Въпрос " + QByteArray::number(q) + " {=да ~не ~може би}\n\n";
    ASSERT_TRUE(writeAll(bank, gift, false));
    const QString folder = dir.filePath(QStringLiteral("pet"));
    // The import makes the test folder and its config.toml. The configuration of the preview is
    // called PET.CFG, after the folder's name.
    ASSERT_EQ(author({QStringLiteral("import"), bank, QStringLiteral("-o"), folder}).exitCode, 0);
    const QString config = folder + QStringLiteral("/config.toml");

    // Prepares a preview, checks what the tool announces about the order, and returns what the
    // configuration on the drive really says. Announcement and effect are thus checked apart from
    // each other.
    const auto previewShuffles = [&](const char* says) {
        const Outcome r = author({QStringLiteral("preview"), folder, QStringLiteral("--prepare-only"),
                                  QStringLiteral("--runner"), QStringLiteral(KV_RUNNER)});
        EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
        EXPECT_TRUE(r.err.contains(QString::fromUtf8(says))) << r.err.toStdString();
        // The path begins 6 characters after the place where "drive " starts, that is, right
        // behind the blank.
        QDir drive(r.out.mid(r.out.indexOf(QStringLiteral("drive ")) + 6).trimmed());
        const Outcome dumped = run(QStringLiteral(KV_CONFIG_TOOL),
                                   {QStringLiteral("dump"), drive.filePath(QStringLiteral("TEST/PET.CFG"))});
        // The drive is removed as soon as it has been read; with --prepare-only nobody else does
        // it, and each of the three calls makes a new one.
        drive.removeRecursively();
        return dumped.out.contains(QStringLiteral("shuffle_answers = 1"));
    };
    EXPECT_TRUE(previewShuffles("the answers come shuffled, as config.toml says"));
    QByteArray text = readAll(config);
    // If the imported file did not contain this very text, nothing would be replaced, and the
    // expectation after it would fail because the answers would still be shuffled.
    text.replace("shuffle_answers = 1", "shuffle_answers = 0");
    ASSERT_TRUE(writeAll(config, text, false));
    EXPECT_FALSE(previewShuffles("the answers come in the order of test.toml, as config.toml says"));
    // Without the file the preview falls back on shuffling. The value is 1 as in the first case,
    // so it is the announced reason that tells the two apart.
    QFile::remove(config);
    EXPECT_TRUE(previewShuffles("shuffled, as for a student whose configuration shuffles them"));
}

}  // namespace
