// kvarelon-author build as a teacher uses it: a test folder and the
// installed runner make one program file, which names its test, hides its
// texts and keys, and refuses to start on a damaged, cut or foreign test.

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <functional>
#include <iostream>
#include <string_view>
#include <vector>

#include "content/compiled_bundle.h"
#include "content/payload.h"
#include "support/make_png.h"

namespace kv::content {
const BundleData& smallBundle();
}

namespace {

struct Outcome {
    int exitCode = -1;
    QString out;
    QString err;
};

Outcome run(const QString& program, const QStringList& arguments) {
    QProcess process;
    auto env = QProcessEnvironment::systemEnvironment();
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
    const QString bulevi = build(QStringLiteral(KV_REFERENCE_FOLDER), QStringLiteral("kvarelon-bulevi"));
    const QString small = build(QStringLiteral(KV_SMALL_FOLDER), QStringLiteral("kvarelon-malak-test_1"));

    const Outcome first = run(bulevi, {QStringLiteral("--version")});
    EXPECT_EQ(first.exitCode, 0) << first.err.toStdString();
    EXPECT_EQ(first.out, QStringLiteral("kvarelon-bulevi " KV_VERSION "\ntest: BULEVI, version " KV_VERSION
                                        "\nsubject: Дискретна математика.\ntopic: Булеви функции\n"));
    const Outcome second = run(small, {QStringLiteral("--version")});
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
    const auto compiled = kv::content::FindProgramPayload(QStringLiteral(KV_PROGRAM), QString());
    const auto appended = kv::content::ReadProgramPayload(bulevi, QStringLiteral(KV_VERSION));
    ASSERT_EQ(compiled.status, kv::content::PayloadStatus::Ok) << compiled.detail.toStdString();
    ASSERT_EQ(appended.status, kv::content::PayloadStatus::Ok) << appended.detail.toStdString();
    EXPECT_EQ(kv::content::SerializeBundle(*compiled.data), kv::content::SerializeBundle(*appended.data));
    const auto withPictures = kv::content::ReadProgramPayload(small, QStringLiteral(KV_VERSION));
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
// keys or explanations, in ASCII or in 8-bit text.
TEST_F(AuthorBuild, StringsShowsNoQuestionAnswerOrKey) {
    const QString bulevi = build(QStringLiteral(KV_REFERENCE_FOLDER), QStringLiteral("kvarelon-bulevi"));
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
    const QString good = build(QStringLiteral(KV_SMALL_FOLDER), QStringLiteral("kvarelon-malak"));
    const QByteArray bytes = readAll(good);
    const QByteArray runner = readAll(QStringLiteral(KV_RUNNER));
    const qsizetype testStart = runner.size();

    QByteArray damaged = bytes;
    damaged[testStart + (bytes.size() - testStart) / 2] ^= 0x20;
    QByteArray otherRunner =
        runner + kv::content::SealBundle(kv::content::smallBundle(), QStringLiteral("1.35"));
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
        const Outcome r = run(path, {QStringLiteral("--version")});
        EXPECT_EQ(r.exitCode, 3);
        EXPECT_EQ(r.err, QString::fromUtf8(c.message) + QLatin1Char('\n'));
        EXPECT_FALSE(r.out.contains(QStringLiteral("test:")));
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

    const QString program = build(QStringLiteral(KV_SMALL_FOLDER), QStringLiteral("made"));
    const Outcome twice = author({QStringLiteral("build"), QStringLiteral(KV_REFERENCE_FOLDER),
                                  QStringLiteral("-o"), out, QStringLiteral("--runner"), program});
    EXPECT_EQ(twice.exitCode, 1);
    EXPECT_TRUE(twice.err.contains(QStringLiteral("holds a test already"))) << twice.err.toStdString();
    EXPECT_FALSE(QFile::exists(out));
}

// What -o may name: a new file or a regular one the teacher may write. Each
// other target is refused with a sentence that names it and says why, stays
// as it was, and nothing else appears beside it (no temporary file).
TEST_F(AuthorBuild, OutputIsANewOrRegularFileAndNothingElseIsEverWritten) {
    // A copy of the small test, so that its own files can be named after -o.
    const QString folder = dir.filePath(QStringLiteral("test"));
    QDir().mkpath(folder);
    for (const QString& name : QDir(QStringLiteral(KV_SMALL_FOLDER)).entryList(QDir::Files)) {
        ASSERT_TRUE(QFile::copy(QStringLiteral(KV_SMALL_FOLDER "/") + name, folder + QLatin1Char('/') + name));
    }
    const QString runner = dir.filePath(QStringLiteral("kvarelon-runner"));
    ASSERT_TRUE(QFile::copy(QStringLiteral(KV_RUNNER), runner));
    const QString out = dir.filePath(QStringLiteral("out"));
    QDir().mkpath(out);
    const bool root = ::geteuid() == 0;

    struct Case {
        const char* name;
        std::function<QString()> make;  // makes the target, gives its path
        const char* says;               // "" when it is written
    };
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
        if (std::string_view(c.name) == "a device node" && !root) {
            std::cout << "[ SKIPPED  ] the device node row needs root (mknod)\n";
            continue;
        }
        const QString target = c.make();
        ASSERT_FALSE(target.isEmpty());
        QFileInfo before(target);
        const QByteArray content = before.isFile() && !before.isSymLink() ? readAll(target) : QByteArray();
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
            after.removeOne(QFileInfo(target).fileName());
            QStringList expected = listing;
            expected.removeOne(QFileInfo(target).fileName());
            EXPECT_EQ(after, expected);
            continue;
        }
        EXPECT_EQ(r.exitCode, 1);
        EXPECT_TRUE(r.err.startsWith(QStringLiteral("kvarelon-author: ") + target + QLatin1Char(' ')))
            << r.err.toStdString();
        EXPECT_TRUE(r.err.contains(QString::fromUtf8(c.says))) << r.err.toStdString();
        EXPECT_TRUE(r.err.contains(QStringLiteral("nothing was written"))) << r.err.toStdString();
        EXPECT_EQ(after, listing);
        const QFileInfo now(target);
        EXPECT_EQ(now.isSymLink(), before.isSymLink());
        EXPECT_EQ(now.isDir(), before.isDir());
        if (!content.isEmpty()) {
            EXPECT_EQ(readAll(target), content);
        }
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
    // The test folder holds what it held, unchanged.
    EXPECT_EQ(readAll(folder + QStringLiteral("/test.toml")), readAll(QStringLiteral(KV_SMALL_FOLDER "/test.toml")));
    EXPECT_EQ(QDir(folder).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden),
              QDir(QStringLiteral(KV_SMALL_FOLDER)).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden));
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
    ASSERT_TRUE(writeAll(folder + QStringLiteral("/venn.png"), venn + "#!/bin/sh\necho hidden\n", false));
    const QString program = build(folder, QStringLiteral("tail"));
    const auto payload = kv::content::ReadProgramPayload(program, QStringLiteral(KV_VERSION));
    ASSERT_EQ(payload.status, kv::content::PayloadStatus::Ok);
    bool found = false;
    for (const auto& picture : payload.data->grafikaW) {
        if (picture && picture->resource.endsWith(QStringLiteral("/venn.png"))) {
            EXPECT_EQ(picture->bytes, venn);
            found = true;
        }
    }
    EXPECT_TRUE(found);

    ASSERT_TRUE(writeAll(dir.filePath(QStringLiteral("elsewhere.png")), venn, false));
    QFile::remove(folder + QStringLiteral("/venn.png"));
    ASSERT_TRUE(QFile::link(dir.filePath(QStringLiteral("elsewhere.png")), folder + QStringLiteral("/venn.png")));
    const QString out = dir.filePath(QStringLiteral("linked"));
    const Outcome r = author({QStringLiteral("build"), folder, QStringLiteral("-o"), out, QStringLiteral("--runner"),
                              QStringLiteral(KV_RUNNER)});
    EXPECT_EQ(r.exitCode, 1);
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
    const Outcome version =
        run(drive.filePath(QStringLiteral("kvarelon-preview")), {QStringLiteral("--version")});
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
    EXPECT_EQ(readAll(ownDrive.filePath(QStringLiteral("TEST/MALAK-TEST_1.CFG"))), readAll(built));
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
        author({QStringLiteral("package"), QStringLiteral(KV_SMALL_FOLDER), QStringLiteral("-o"), out,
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
    const QString program = build(QStringLiteral(KV_SMALL_FOLDER), QStringLiteral("kvarelon-malak-test_1"));
    const QString drive = dir.filePath(QStringLiteral("drive"));
    QDir().mkpath(drive + QStringLiteral("/TEST"));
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

    for (const QString& test : {program, QStringLiteral(KV_SMALL_FOLDER)}) {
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
    const QString program = build(QStringLiteral(KV_SMALL_FOLDER), QStringLiteral("kvarelon-malak-test_1"));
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
        int exitCode;
        const char* says;
    };
    const Case cases[] = {
        {"malak-test_1", 5, program, 0, "fits the test MALAK-TEST_1 (5 questions)"},
        {"malak-test_1", 5, QStringLiteral(KV_SMALL_FOLDER), 0, "fits the test MALAK-TEST_1 (5 questions)"},
        {"BULEVI", 5, program, 1, "the identifier BULEVI is not the test's MALAK-TEST_1"},
        {"malak-test_1", 6, program, 1,
         "compulsory_questions = 6 is more than the 5 questions of MALAK-TEST_1"},
        {"BULEVI", 21, QStringLiteral(KV_PROGRAM), 1,
         "compulsory_questions = 21 is more than the 20 questions of BULEVI"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.identifier) + " " + std::to_string(c.compulsory));
        QFile::remove(out);
        const QString input = source(c.identifier, c.compulsory);
        const Outcome built = run(config, {QStringLiteral("build"), input, QStringLiteral("-o"), out,
                                           QStringLiteral("--test"), c.test});
        EXPECT_EQ(built.exitCode, c.exitCode) << built.err.toStdString();
        EXPECT_TRUE((built.out + built.err).contains(QString::fromUtf8(c.says)))
            << (built.out + built.err).toStdString();
        EXPECT_EQ(QFile::exists(out), c.exitCode == 0);
        if (c.exitCode != 0) continue;
        // The binary file, checked again as the program will read it.
        const Outcome dumped = run(config, {QStringLiteral("dump"), out, QStringLiteral("--test"), c.test});
        EXPECT_EQ(dumped.exitCode, 0) << dumped.err.toStdString();
    }
}

// Two tests' packages in a dpkg database of their own (the kvarelon package
// they depend on is not there, which dpkg is told to accept): they install
// side by side, each program names its test, and removing one leaves the
// other whole. tools/package-check.sh does the same on the real system.
TEST_F(AuthorBuild, PackagesOfTwoTestsInstallSideBySideAndGoAlone) {
    const QString out = dir.filePath(QStringLiteral("out"));
    for (const char* folder : {KV_REFERENCE_FOLDER, KV_SMALL_FOLDER}) {
        const Outcome made =
            author({QStringLiteral("package"), QString::fromUtf8(folder), QStringLiteral("-o"), out,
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

}  // namespace
