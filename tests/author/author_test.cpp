// kvarelon-author build as a teacher uses it: a test folder and the
// installed runner make one program file, which names its test, hides its
// texts and keys, opens only with the key the exam's configuration brings,
// and refuses to start on a damaged, cut or foreign test.

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QThread>

#include <csignal>
#include <sys/types.h>
#include <unistd.h>

#include "content/compiled_bundle.h"
#include "content/payload.h"

namespace kv::content {
const BundleData& smallBundle();
}

namespace {

struct Outcome {
    int exitCode = -1;
    QString out;
    QString err;
};

Outcome run(const QString& program, const QStringList& arguments, const QString& pathFirst = {}) {
    QProcess process;
    auto env = QProcessEnvironment::systemEnvironment();
    if (!pathFirst.isEmpty()) env.insert(QStringLiteral("PATH"), pathFirst + QLatin1Char(':') + env.value(QStringLiteral("PATH")));
    for (const char* name : {"LANGUAGE", "LC_ALL", "LC_MESSAGES"}) env.remove(QString::fromLatin1(name));
    env.insert(QStringLiteral("LANG"), QStringLiteral("C.UTF-8"));
    process.setProcessEnvironment(env);
    process.start(program, arguments);
    Outcome r;
    if (process.waitForFinished(60000) && process.exitStatus() == QProcess::NormalExit)
        r.exitCode = process.exitCode();
    r.out = QString::fromUtf8(process.readAllStandardOutput());
    r.err = QString::fromUtf8(process.readAllStandardError());
    return r;
}

Outcome author(const QStringList& arguments) { return run(QStringLiteral(KV_AUTHOR), arguments); }

QByteArray readAll(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

bool writeAll(const QString& path, const QByteArray& bytes, bool executable = true) {
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(bytes) != bytes.size())
        return false;
    file.close();
    if (executable) file.setPermissions(file.permissions() | QFileDevice::ExeOwner);
    return true;
}

class AuthorBuild : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(dir.isValid()); }

    // A teacher's copy of a test folder: the build keeps its key there, and
    // the source tree stays as it is.
    QString folder(const QString& source) {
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
        const QString drive = dir.filePath(name);
        QDir().mkpath(drive + QStringLiteral("/TEST"));
        const QString source = dir.filePath(identifier + QStringLiteral(".toml"));
        EXPECT_TRUE(writeAll(source, QStringLiteral("identifier = \"%1\"\n").arg(identifier).toUtf8(), false));
        const Outcome r = run(QStringLiteral(KV_CONFIG_TOOL),
                              {QStringLiteral("build"), source, QStringLiteral("--test"), test, QStringLiteral("-o"),
                               drive + QStringLiteral("/TEST/") + identifier + QStringLiteral(".CFG")});
        EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
        return drive;
    }

    QString build(const QString& folder, const QString& name) {
        const QString out = dir.filePath(name);
        const Outcome r = author({QStringLiteral("build"), folder, QStringLiteral("-o"), out,
                                  QStringLiteral("--runner"), QStringLiteral(KV_RUNNER)});
        EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
        return out;
    }

    QTemporaryDir dir;
};

TEST_F(AuthorBuild, BuiltProgramsNameTheirTestsAndCarryExactlyTheFolder) {
    const QString reference = folder(QStringLiteral(KV_REFERENCE_FOLDER));
    const QString smallFolder = folder(QStringLiteral(KV_SMALL_FOLDER));
    const QString bulevi = build(reference, QStringLiteral("kvarelon-bulevi"));
    const QString small = build(smallFolder, QStringLiteral("kvarelon-malak-test_1"));
    configure(reference, QStringLiteral("BULEVI"));
    const QString drive = configure(smallFolder, QStringLiteral("MALAK-TEST_1"));

    const Outcome first = run(bulevi, {QStringLiteral("--version"), QStringLiteral("--drive-root"), drive});
    EXPECT_EQ(first.exitCode, 0) << first.err.toStdString();
    EXPECT_EQ(first.out, QStringLiteral("kvarelon-bulevi " KV_VERSION "\ntest: BULEVI, version " KV_VERSION
                                        "\nsubject: Дискретна математика.\ntopic: Булеви функции\n"));
    const Outcome second = run(small, {QStringLiteral("--version"), QStringLiteral("--drive-root"), drive});
    EXPECT_EQ(second.exitCode, 0) << second.err.toStdString();
    EXPECT_EQ(second.out,
              QStringLiteral("kvarelon-malak-test_1 " KV_VERSION "\ntest: MALAK-TEST_1, version " KV_VERSION
                             "\nsubject: Проба.\ntopic: Множества и числа\n"));

    // The built program is the runner, byte for byte, with the test after it.
    const QByteArray runner = readAll(QStringLiteral(KV_RUNNER));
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
    ASSERT_EQ(appended.status, kv::content::PayloadStatus::Ok) << appended.detail.toStdString();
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
    const QByteArray firstKey = readAll(reference + QStringLiteral("/test.key"));
    // As secret as the questions: only its owner reads it.
    const auto keyPermissions = QFileInfo(reference + QStringLiteral("/test.key")).permissions();
    EXPECT_TRUE(keyPermissions.testFlag(QFileDevice::ReadOwner));
    EXPECT_FALSE(keyPermissions & (QFileDevice::ReadGroup | QFileDevice::WriteGroup | QFileDevice::ReadOther |
                                   QFileDevice::WriteOther));
    const QString again = build(reference, QStringLiteral("kvarelon-bulevi-again"));
    const QByteArray secondKey = readAll(reference + QStringLiteral("/test.key"));
    const auto keyBytes = [](const QByteArray& file) { return QByteArray::fromHex(file.trimmed().split('\n').last()); };
    ASSERT_EQ(keyBytes(firstKey).size(), 32);
    ASSERT_EQ(keyBytes(secondKey).size(), 32);
    EXPECT_NE(keyBytes(firstKey), keyBytes(secondKey));
    EXPECT_NE(readAll(bulevi), readAll(again));
    EXPECT_FALSE(readAll(bulevi).contains(keyBytes(firstKey)));
    EXPECT_FALSE(readAll(again).contains(keyBytes(secondKey)));
    // Nor the key's hexadecimal form, or any tool's.
    EXPECT_FALSE(readAll(bulevi).contains(keyBytes(firstKey).toHex()));

    for (const QString& program : {bulevi, QStringLiteral(KV_PROGRAM)}) {
        SCOPED_TRACE(program.toStdString());
        for (const QString& encoding : {QStringLiteral("s"), QStringLiteral("S")}) {
            const Outcome strings = run(QStringLiteral("strings"),
                                        {QStringLiteral("-a"), QStringLiteral("-n"), QStringLiteral("4"),
                                         QStringLiteral("-e"), encoding, program});
            ASSERT_EQ(strings.exitCode, 0) << strings.err.toStdString();
            ASSERT_GT(strings.out.size(), 1000);  // it did read the program
            for (const char* secret : {"0101000", "0010000", "конюнкция", "Булеви функции", "Верен отговор",
                                       "Списък на използвана литература", "A v B"}) {
                EXPECT_FALSE(strings.out.contains(QString::fromUtf8(secret))) << secret;
            }
        }
    }
}

// A program whose test does not open says why and starts nothing: checked
// through --version, which opens the test as the start does.
TEST_F(AuthorBuild, DamagedCutForeignAndEmptyProgramsAreRefusedWithTheirMessage) {
    const QString smallFolder = folder(QStringLiteral(KV_SMALL_FOLDER));
    const QString good = build(smallFolder, QStringLiteral("kvarelon-malak"));
    const QString drive = configure(smallFolder, QStringLiteral("MALAK-TEST_1"));
    kv::content::TestKey key;
    ASSERT_EQ(kv::content::KeyFromConfigurationFile(drive + QStringLiteral("/TEST/MALAK-TEST_1.CFG"), key),
              kv::content::KeyRecordState::Ok);
    const QByteArray bytes = readAll(good);
    const QByteArray runner = readAll(QStringLiteral(KV_RUNNER));
    const qsizetype testStart = runner.size();

    QByteArray damaged = bytes;
    damaged[testStart + (bytes.size() - testStart) / 2] ^= 0x20;
    QByteArray otherRunner =
        runner + kv::content::SealBundle(kv::content::smallBundle(), QStringLiteral("1.35"), key);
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
         "В програмата „cut“ няма тест: или е копирана непълно, или е изпълнителят без тест. Копирайте я "
         "отново "
         "или добавете тест с „kvarelon-author build“."},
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
        EXPECT_EQ(r.exitCode, 3);
        EXPECT_EQ(r.err, QString::fromUtf8(c.message) + QLatin1Char('\n'));
        EXPECT_FALSE(r.out.contains(QStringLiteral("subject:")));
    }
}

// The key travels with the exam's configuration: without it, with another
// test's (the folder built again since), or with its record damaged, the
// program names the configuration and shows nothing of the test. --version
// opens the test as the start does; the start shows the same sentence in a
// box before any window of the test.
TEST_F(AuthorBuild, WithoutItsKeyAProgramShowsNothingAndSaysWhy) {
    const QString smallFolder = folder(QStringLiteral(KV_SMALL_FOLDER));
    const QString program = build(smallFolder, QStringLiteral("kvarelon-malak"));
    const QString drive = configure(smallFolder, QStringLiteral("MALAK-TEST_1"));
    const QString cfg = drive + QStringLiteral("/TEST/MALAK-TEST_1.CFG");
    const QByteArray keyed = readAll(cfg);
    ASSERT_EQ(keyed.size(), 84 * 48);
    build(smallFolder, QStringLiteral("kvarelon-malak-rebuilt"));  // a new key in the folder
    const QString otherDrive = configure(smallFolder, QStringLiteral("MALAK-TEST_1"), QStringLiteral("other"));
    QByteArray damaged = keyed;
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
        QFile::remove(cfg);
        if (!c.configuration.isEmpty()) {
            ASSERT_TRUE(writeAll(cfg, c.configuration, false));
        }
        const Outcome r = run(program, {QStringLiteral("--version"), QStringLiteral("--drive-root"), drive});
        EXPECT_EQ(r.exitCode, c.exitCode);
        EXPECT_EQ(r.err, c.says);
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
    if (QStandardPaths::findExecutable(QStringLiteral("gdb")).isEmpty() ||
        QStandardPaths::findExecutable(QStringLiteral("setpriv")).isEmpty())
        GTEST_SKIP() << "needs gdb and setpriv";
    const bool root = ::geteuid() == 0;
    const QStringList asUser = root ? QStringList{QStringLiteral("setpriv"), QStringLiteral("--reuid=nobody"),
                                                  QStringLiteral("--regid=nogroup"), QStringLiteral("--clear-groups"),
                                                  QStringLiteral("--")}
                                    : QStringList{};
    const QString smallFolder = folder(QStringLiteral(KV_SMALL_FOLDER));
    const QString program = build(smallFolder, QStringLiteral("kvarelon-malak"));
    const QString drive = configure(smallFolder, QStringLiteral("MALAK-TEST_1"));
    QFile::setPermissions(dir.path(), QFile::permissions(dir.path()) | QFileDevice::ExeOther | QFileDevice::ReadOther);
    QFile::setPermissions(drive + QStringLiteral("/TEST"), QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                                             QFileDevice::ExeOwner | QFileDevice::ReadOther |
                                                             QFileDevice::WriteOther | QFileDevice::ExeOther);
    QFile::setPermissions(drive, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner |
                                     QFileDevice::ReadOther | QFileDevice::ExeOther);
    QFile::setPermissions(drive + QStringLiteral("/TEST/MALAK-TEST_1.CFG"),
                          QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadOther);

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
    ASSERT_EQ(test.state(), QProcess::Running) << test.readAllStandardError().toStdString();
    const Outcome refused = attach(test.processId());
    EXPECT_TRUE(refused.err.contains(QStringLiteral("ptrace")) || refused.out.contains(QStringLiteral("ptrace")))
        << refused.out.toStdString() << refused.err.toStdString();
    // A signal that dumps core ends it without a core file.
    ::kill(static_cast<pid_t>(test.processId()), SIGSEGV);
    test.waitForFinished(10000);
    EXPECT_EQ(test.exitStatus(), QProcess::CrashExit);
    for (const QString& place : {drive + QStringLiteral("/TEST"), drive, dir.path()}) {
        const QStringList cores = QDir(place).entryList({QStringLiteral("core*")}, QDir::Files);
        EXPECT_TRUE(cores.isEmpty()) << place.toStdString() << ": " << cores.join(QLatin1Char(' ')).toStdString();
    }
}

TEST_F(AuthorBuild, RefusesABrokenFolderAndATestProgramAsRunnerAndWritesNothing) {
    // A key with a letter in it: the generator's own rule, with file and line.
    QDir().mkpath(dir.filePath(QStringLiteral("broken")));
    QByteArray source = readAll(QStringLiteral(KV_REFERENCE_FOLDER "/test.toml"));
    const qsizetype at = source.indexOf("key = \"0010000\"");
    ASSERT_GT(at, 0);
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

    const QString program = build(folder(QStringLiteral(KV_SMALL_FOLDER)), QStringLiteral("made"));
    const Outcome twice = author({QStringLiteral("build"), QStringLiteral(KV_REFERENCE_FOLDER),
                                  QStringLiteral("-o"), out, QStringLiteral("--runner"), program});
    EXPECT_EQ(twice.exitCode, 1);
    EXPECT_TRUE(twice.err.contains(QStringLiteral("holds a test already"))) << twice.err.toStdString();
    EXPECT_FALSE(QFile::exists(out));
}

// preview's temporary drive: the program with the caption marked as a
// preview and a configuration for the test; nothing outside that drive.
TEST_F(AuthorBuild, PreviewPreparesItsOwnDriveWithAMarkedCaption) {
    const Outcome r =
        author({QStringLiteral("preview"), QStringLiteral(KV_SMALL_FOLDER), QStringLiteral("--prepare-only"),
                QStringLiteral("--runner"), QStringLiteral(KV_RUNNER)});
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    const QString prefix = QStringLiteral("preview of MALAK-TEST_1 on the temporary drive ");
    ASSERT_TRUE(r.out.startsWith(prefix)) << r.out.toStdString();
    QDir drive(r.out.mid(prefix.size()).trimmed());
    ASSERT_TRUE(drive.exists());
    QStringList entries = drive.entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden);
    entries.sort();
    EXPECT_EQ(entries, (QStringList{QStringLiteral("TEST"), QStringLiteral("kvarelon-preview")}));
    EXPECT_TRUE(QFile::exists(drive.filePath(QStringLiteral("TEST/MALAK-TEST_1.CFG"))));
    const Outcome version = run(drive.filePath(QStringLiteral("kvarelon-preview")),
                                {QStringLiteral("--version"), QStringLiteral("--drive-root"), drive.path()});
    EXPECT_TRUE(version.out.contains(
        QStringLiteral("subject: ПРЕГЛЕД – Проба.\ntopic: ПРЕГЛЕД – Множества и числа\n")))
        << version.out.toStdString();
    drive.removeRecursively();

    // The author's own configuration, in its readable form; another test's
    // is refused before anything is made.
    const QString mine = dir.filePath(QStringLiteral("mine.toml"));
    ASSERT_TRUE(writeAll(mine, "identifier = \"malak-test_1\"\n[settings]\ngo_back = 1\n", false));
    const Outcome own =
        author({QStringLiteral("preview"), QStringLiteral(KV_SMALL_FOLDER), QStringLiteral("--config"), mine,
                QStringLiteral("--prepare-only"), QStringLiteral("--runner"), QStringLiteral(KV_RUNNER)});
    ASSERT_EQ(own.exitCode, 0) << own.err.toStdString();
    QDir ownDrive(own.out.mid(prefix.size()).trimmed());
    const QString built = dir.filePath(QStringLiteral("MINE.CFG"));
    ASSERT_EQ(
        run(QStringLiteral(KV_CONFIG_TOOL), {QStringLiteral("build"), mine, QStringLiteral("-o"), built})
            .exitCode,
        0);
    // The author's records as she wrote them, and the preview's own key
    // after them; the folder keeps no key of a preview.
    const QByteArray previewed = readAll(ownDrive.filePath(QStringLiteral("TEST/MALAK-TEST_1.CFG")));
    EXPECT_EQ(previewed.first(readAll(built).size()), readAll(built));
    EXPECT_EQ(previewed.size(), 84 * 48);
    EXPECT_FALSE(QFile::exists(QStringLiteral(KV_SMALL_FOLDER "/test.key")));
    ownDrive.removeRecursively();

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

// package: the Debian package of one test, named after it, with its own
// program, menu entry and manual page, and nothing another test's package
// or kvarelon's own holds.
TEST_F(AuthorBuild, PackageHoldsOneTestUnderItsOwnNames) {
    const QString out = dir.filePath(QStringLiteral("out"));
    const Outcome made =
        author({QStringLiteral("package"), folder(QStringLiteral(KV_SMALL_FOLDER)), QStringLiteral("-o"), out,
                QStringLiteral("--runner"), QStringLiteral(KV_RUNNER), QStringLiteral("--revision"),
                QStringLiteral("3")});
    ASSERT_EQ(made.exitCode, 0) << made.err.toStdString();
    const QString arch = run(QStringLiteral("dpkg"), {QStringLiteral("--print-architecture")}).out.trimmed();
    const QString deb =
        out + QStringLiteral("/kvarelon-test-malak-test-1_" KV_VERSION "-3_") + arch + QStringLiteral(".deb");
    EXPECT_EQ(made.out.trimmed(), deb);
    ASSERT_TRUE(QFile::exists(deb));

    const Outcome fields =
        run(QStringLiteral("dpkg-deb"), {QStringLiteral("-f"), deb, QStringLiteral("Package"),
                                         QStringLiteral("Version"), QStringLiteral("Depends")});
    EXPECT_EQ(fields.out, QStringLiteral("Package: kvarelon-test-malak-test-1\nVersion: " KV_VERSION
                                         "-3\nDepends: kvarelon (>= " KV_VERSION ")\n"));
    const Outcome listing = run(QStringLiteral("dpkg-deb"), {QStringLiteral("-c"), deb});
    QStringList files;
    for (const QString& line : listing.out.split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
        if (!line.startsWith(QLatin1Char('d'))) files << line.section(QLatin1Char(' '), -1);
    }
    files.sort();
    EXPECT_EQ(files,
              (QStringList{QStringLiteral("./usr/bin/kvarelon-malak-test_1"),
                           QStringLiteral("./usr/share/applications/kvarelon-test-malak-test-1.desktop"),
                           QStringLiteral("./usr/share/doc/kvarelon-test-malak-test-1/copyright"),
                           QStringLiteral("./usr/share/man/man1/kvarelon-malak-test_1.1.gz")}));
    EXPECT_TRUE(listing.out.contains(QStringLiteral("-rwxr-xr-x root/root"))) << listing.out.toStdString();

    const QString unpacked = dir.filePath(QStringLiteral("unpacked"));
    ASSERT_EQ(run(QStringLiteral("dpkg-deb"), {QStringLiteral("-x"), deb, unpacked}).exitCode, 0);
    const QString entry = QString::fromUtf8(
        readAll(unpacked + QStringLiteral("/usr/share/applications/kvarelon-test-malak-test-1.desktop")));
    EXPECT_TRUE(entry.contains(QStringLiteral("\nName=Проба. Множества и числа\n"))) << entry.toStdString();
    EXPECT_TRUE(entry.contains(QStringLiteral("\nExec=kvarelon-malak-test_1\n")));
    const Outcome version =
        run(unpacked + QStringLiteral("/usr/bin/kvarelon-malak-test_1"), {QStringLiteral("--version")});
    EXPECT_TRUE(version.out.contains(QStringLiteral("test: MALAK-TEST_1, version " KV_VERSION)))
        << version.out.toStdString();
}

// The teacher's tools on a test that is not the one compiled into them.
TEST_F(AuthorBuild, ResultsToolFindsTheTestWhoseFilesLieOnTheDrive) {
    const QString smallFolder = folder(QStringLiteral(KV_SMALL_FOLDER));
    const QString program = build(smallFolder, QStringLiteral("kvarelon-malak-test_1"));
    // The exam's configuration with the key lies on the drive after the exam.
    const QString drive = configure(smallFolder, QStringLiteral("MALAK-TEST_1"));
    // A run that broke off before the student started: an empty lock.
    ASSERT_TRUE(writeAll(drive + QStringLiteral("/TEST/MALAK-TEST_1.0AS"), QByteArray(), false));
    const QString results = QStringLiteral(KV_RESULTS_TOOL);

    const Outcome blind = run(results, {QStringLiteral("status"), QStringLiteral("--drive-root"), drive});
    EXPECT_EQ(blind.exitCode, 1);
    EXPECT_EQ(
        blind.err,
        QStringLiteral("Files of the test MALAK-TEST_1 lie on this drive, but its program "
                       "kvarelon-malak-test_1 is not found. Name it (or the test's folder) with --test.\n"));
    EXPECT_FALSE(blind.out.contains(QStringLiteral("No run of BULEVI")));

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
    const Outcome two = run(results, {QStringLiteral("status"), QStringLiteral("--drive-root"), drive});
    EXPECT_EQ(two.exitCode, 1);
    EXPECT_TRUE(two.err.contains(QStringLiteral("MALAK-TEST_1, OTHER"))) << two.err.toStdString();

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
    QDir().mkpath(rebuilt);
    for (const QString& name : QDir(smallFolder).entryList(QDir::Files))
        QFile::copy(QDir(smallFolder).filePath(name), QDir(rebuilt).filePath(name));
    build(rebuilt, QStringLiteral("kvarelon-rebuilt"));
    const QString config = QStringLiteral(KV_CONFIG_TOOL);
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
    const QStringList withKey = {QStringLiteral("--key"), smallFolder};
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
        QFile::remove(out);
        const QString input = source(c.identifier, c.compulsory);
        const Outcome built = run(config, QStringList{QStringLiteral("build"), input, QStringLiteral("-o"), out,
                                                      QStringLiteral("--test"), c.test} +
                                              c.key);
        EXPECT_EQ(built.exitCode, c.exitCode) << built.err.toStdString();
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
    ASSERT_EQ(run(config, {QStringLiteral("build"), source("malak-test_1", 5), QStringLiteral("-o"), plain}).exitCode, 0);
    const QString other = dir.filePath(QStringLiteral("OTHER.CFG"));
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
    const QString out = dir.filePath(QStringLiteral("out"));
    for (const char* source : {KV_REFERENCE_FOLDER, KV_SMALL_FOLDER}) {
        const Outcome made =
            author({QStringLiteral("package"), folder(QString::fromUtf8(source)), QStringLiteral("-o"), out,
                    QStringLiteral("--runner"), QStringLiteral(KV_RUNNER)});
        ASSERT_EQ(made.exitCode, 0) << made.err.toStdString();
    }
    const QString root = dir.filePath(QStringLiteral("root"));
    for (const char* sub : {"info", "updates", "triggers"}) {
        QDir().mkpath(root + QStringLiteral("/var/lib/dpkg/") + QString::fromUtf8(sub));
    }
    ASSERT_TRUE(writeAll(root + QStringLiteral("/var/lib/dpkg/status"), QByteArray(), false));
    const QStringList dpkg = {QStringLiteral("--root=") + root, QStringLiteral("--force-depends"),
                              QStringLiteral("--force-not-root"), QStringLiteral("--force-script-chrootless"),
                              QStringLiteral("--log=/dev/null")};
    QStringList debs = QDir(out).entryList({QStringLiteral("*.deb")});
    ASSERT_EQ(debs.size(), 2);
    for (QString& deb : debs) deb = QDir(out).filePath(deb);
    const Outcome installed = run(QStringLiteral("dpkg"), dpkg + QStringList{QStringLiteral("-i")} + debs);
    ASSERT_EQ(installed.exitCode, 0) << installed.err.toStdString();

    const QString bulevi = root + QStringLiteral("/usr/bin/kvarelon-bulevi");
    const QString small = root + QStringLiteral("/usr/bin/kvarelon-malak-test_1");
    EXPECT_TRUE(
        run(bulevi, {QStringLiteral("--version")}).out.contains(QStringLiteral("test: BULEVI, version")));
    EXPECT_TRUE(run(small, {QStringLiteral("--version")})
                    .out.contains(QStringLiteral("test: MALAK-TEST_1, version")));

    const Outcome removed =
        run(QStringLiteral("dpkg"),
            dpkg + QStringList{QStringLiteral("-r"), QStringLiteral("kvarelon-test-bulevi")});
    ASSERT_EQ(removed.exitCode, 0) << removed.err.toStdString();
    EXPECT_FALSE(QFile::exists(bulevi));
    EXPECT_FALSE(
        QFile::exists(root + QStringLiteral("/usr/share/applications/kvarelon-test-bulevi.desktop")));
    EXPECT_TRUE(run(small, {QStringLiteral("--version")})
                    .out.contains(QStringLiteral("test: MALAK-TEST_1, version")));
    EXPECT_TRUE(
        QFile::exists(root + QStringLiteral("/usr/share/applications/kvarelon-test-malak-test-1.desktop")));
    EXPECT_TRUE(QFile::exists(root + QStringLiteral("/usr/share/man/man1/kvarelon-malak-test_1.1.gz")));
}

// --test NAME finds an installed program on the PATH, as the docs show it:
// kvarelon-config build my.toml --test kvarelon-<id>, kvarelon-results --test kvarelon-<id>.
TEST_F(AuthorBuild, TheTeachersToolsFindATestProgramOnThePath) {
    const QString bin = dir.filePath(QStringLiteral("bin"));
    QDir().mkpath(bin);
    const QString smallFolder = folder(QStringLiteral(KV_SMALL_FOLDER));
    build(smallFolder, QStringLiteral("bin/kvarelon-malak-test_1"));
    const QString toml = dir.filePath(QStringLiteral("my.toml"));
    ASSERT_TRUE(writeAll(toml, "identifier = \"MALAK-TEST_1\"\n[settings]\ncompulsory_questions = 5\n", false));
    const QString drive = dir.filePath(QStringLiteral("drive"));
    QDir().mkpath(drive + QStringLiteral("/TEST"));
    const QString cfg = drive + QStringLiteral("/TEST/MALAK-TEST_1.CFG");
    const Outcome built = run(QStringLiteral(KV_CONFIG_TOOL),
                              {QStringLiteral("build"), toml, QStringLiteral("--test"),
                               QStringLiteral("kvarelon-malak-test_1"), QStringLiteral("--key"), smallFolder,
                               QStringLiteral("-o"), cfg},
                              bin);
    EXPECT_EQ(built.exitCode, 0) << built.err.toStdString();
    EXPECT_TRUE(built.out.contains(QStringLiteral("fits the test MALAK-TEST_1"))) << built.out.toStdString();

    ASSERT_TRUE(writeAll(drive + QStringLiteral("/TEST/MALAK-TEST_1.0AS"), QByteArray(), false));
    const Outcome status = run(QStringLiteral(KV_RESULTS_TOOL),
                               {QStringLiteral("status"), QStringLiteral("--drive-root"), drive,
                                QStringLiteral("--test"), QStringLiteral("kvarelon-malak-test_1")},
                               bin);
    EXPECT_EQ(status.exitCode, 0) << status.err.toStdString();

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
    for (int q = 1; q <= 5; ++q) gift += "Въпрос " + QByteArray::number(q) + " {=да ~не ~може би}\n\n";
    ASSERT_TRUE(writeAll(bank, gift, false));
    const QString folder = dir.filePath(QStringLiteral("pet"));
    ASSERT_EQ(author({QStringLiteral("import"), bank, QStringLiteral("-o"), folder}).exitCode, 0);
    const QString config = folder + QStringLiteral("/config.toml");

    const auto previewShuffles = [&](const char* says) {
        const Outcome r = author({QStringLiteral("preview"), folder, QStringLiteral("--prepare-only"),
                                  QStringLiteral("--runner"), QStringLiteral(KV_RUNNER)});
        EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
        EXPECT_TRUE(r.err.contains(QString::fromUtf8(says))) << r.err.toStdString();
        QDir drive(r.out.mid(r.out.indexOf(QStringLiteral("drive ")) + 6).trimmed());
        const Outcome dumped = run(QStringLiteral(KV_CONFIG_TOOL),
                                   {QStringLiteral("dump"), drive.filePath(QStringLiteral("TEST/PET.CFG"))});
        drive.removeRecursively();
        return dumped.out.contains(QStringLiteral("shuffle_answers = 1"));
    };
    EXPECT_TRUE(previewShuffles("the answers come shuffled, as config.toml says"));
    QByteArray text = readAll(config);
    text.replace("shuffle_answers = 1", "shuffle_answers = 0");
    ASSERT_TRUE(writeAll(config, text, false));
    EXPECT_FALSE(previewShuffles("the answers come in the order of test.toml, as config.toml says"));
    QFile::remove(config);
    EXPECT_TRUE(previewShuffles("shuffled, as for a student whose configuration shuffles them"));
}

}  // namespace
