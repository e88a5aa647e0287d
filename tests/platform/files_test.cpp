/*
 * Checks LocalFileService, which maps drive paths such as \TEST\X.CSV to files below a root
 * directory and reads, appends, replaces and removes them. Most tests use a fixture that gives
 * each of them a fresh temporary drive. They prepare and inspect files directly through Qt, so a
 * mistake in the service cannot hide itself. Failures are expected as an IoStatus whose error
 * names the file. The tests of drive types, default root and devices work on /dev/shm, /dev and
 * KV_TEST_DISK_DIR instead.
 */
#include "platform/files.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <cerrno>
#include <functional>
#include <unistd.h>
#include <cstring>

namespace {

using kv::IoStatus;
using kv::platform::describeErrno;
using kv::platform::LocalFileService;

QString u16(const char16_t* s) { return QString::fromUtf16(s); }

// A drive root in a temporary directory, with its \TEST\ data directory.
class DriveFixture : public ::testing::Test {
protected:
    // A fatal failure here keeps the test body from running on a drive that was never set up.
    void SetUp() override {
        ASSERT_TRUE(dir_.isValid());
        ASSERT_TRUE(QDir(dir_.path()).mkdir(QStringLiteral("TEST")));
    }

    // Takes a path relative to the temporary directory with forward slashes, unlike the drive
    // paths given to files_.
    QString local(const char* rel) const { return dir_.filePath(QString::fromUtf8(rel)); }

    // The file is closed when f goes out of scope, so the bytes are in place before the next step.
    // A failed ASSERT leaves only this helper; the calling test goes on.
    void put(const char* rel, const QByteArray& bytes) const {
        QFile f(local(rel));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        ASSERT_EQ(f.write(bytes), bytes.size());
    }

    QByteArray content(const char* rel) const {
        QFile f(local(rel));
        EXPECT_TRUE(f.open(QIODevice::ReadOnly)) << rel;
        return f.readAll();
    }

    QTemporaryDir dir_;
    // Built from dir_.path(), so it must stay declared after dir_: members are initialised in the
    // order of declaration.
    LocalFileService files_{dir_.path()};
};

TEST_F(DriveFixture, DrivePathsResolveBelowTheRoot) {
    const QString root = QDir::cleanPath(dir_.path());
    const struct {
        const char* drivePath;
        const char* rel;
    } cases[] = {
        {"\\TEST\\BULEVI.CFG", "/TEST/BULEVI.CFG"},
        {"/TEST/BULEVI.CFG", "/TEST/BULEVI.CFG"},
        {"\\\\TEST\\.\\x.txt", "/TEST/x.txt"},
        {"TEST\\x", "/TEST/x"},
        {"\\", ""},
        {"\\TEST\\..x", "/TEST/..x"},  // a name that merely starts with dots
    };
    for (const auto& c : cases) {
        EXPECT_EQ(files_.resolve(QString::fromUtf8(c.drivePath)), root + QString::fromUtf8(c.rel))
            << c.drivePath;
    }
}

TEST_F(DriveFixture, PathsThatClimbAboveTheRootAreRefusedByEveryOperation) {
    put("outside", "secret");  // a file the refused path would reach: <root>/TEST/../outside
    // The second path would end inside the root again, at <root>/outside, and is refused all the
    // same: a step up is not weighed against the names before it.
    for (const char* p : {"\\..\\etc\\passwd", "\\TEST\\..\\outside", "..", "\\TEST\\..\\..\\x"}) {
        const QString path = QString::fromUtf8(p);
        EXPECT_FALSE(files_.localPath(path).has_value()) << p;
        EXPECT_FALSE(files_.exists(path)) << p;
        EXPECT_FALSE(files_.length(path).has_value()) << p;
        QByteArray record;
        const IoStatus read = files_.readRecord(path, 1, record);
        EXPECT_FALSE(read.ok) << p;
        // There is no local path to name, so the message has to quote the drive path as it was
        // given.
        EXPECT_TRUE(read.error.contains(path)) << read.error.toStdString();
        EXPECT_FALSE(files_.appendLines(path, {QStringLiteral("x")}).ok) << p;
        EXPECT_FALSE(files_.remove(path).ok) << p;
        IoStatus held;
        EXPECT_EQ(files_.openHeld(path, held), nullptr);
        EXPECT_FALSE(held.ok);
    }
    // Append and remove were both tried on this file through \TEST\..\outside, so unchanged
    // content shows that neither took effect.
    EXPECT_EQ(content("outside"), QByteArray("secret"));
}

TEST(DriveRootDefault, IsTheMountPointOfTheCurrentDirectory) {
    QTemporaryDir shm(QStringLiteral("/dev/shm/kvarelon-XXXXXX"));
    ASSERT_TRUE(shm.isValid());
    const QString saved = QDir::currentPath();
    ASSERT_TRUE(QDir::setCurrent(shm.path()));
    const LocalFileService files;
    // The old directory is restored before anything is asked, so the answers below show that the
    // root was fixed when the service was constructed. The root is the mount point, not the
    // temporary directory that was current.
    ASSERT_TRUE(QDir::setCurrent(saved));

    EXPECT_EQ(files.driveRoot(), QStringLiteral("/dev/shm"));
    EXPECT_EQ(files.resolve(QStringLiteral("\\TEST\\A.0AS")), QStringLiteral("/dev/shm/TEST/A.0AS"));
    EXPECT_EQ(files.driveType(), kv::DriveType::RamDisk);
}

TEST_F(DriveFixture, DriveTypeIsThatOfTheGivenRoot) {
    EXPECT_EQ(LocalFileService(QStringLiteral(KV_TEST_DISK_DIR)).driveType(), kv::DriveType::Fixed);
    EXPECT_EQ(LocalFileService(QStringLiteral("/dev/shm")).driveType(), kv::DriveType::RamDisk);
}

// Records count from 1 and record n starts at byte (n - 1) * 48. Record 3 of the 100-byte file
// starts at 96 and gives the 4 bytes left. Record 4 of the 144-byte file starts right at its end,
// which is an empty result and no failure.
TEST_F(DriveFixture, RecordReadTakesFortyEightBytesAtTheRecordOffset) {
    QByteArray three;
    // All 144 bytes differ, so a read from a wrong offset cannot match by chance.
    for (int i = 0; i < 144; ++i) {
        three.append(static_cast<char>(i));
    }
    put("TEST/B.CFG", three);
    put("TEST/SHORT.CFG", three.left(100));
    const struct {
        const char* file;
        int record;
        QByteArray expected;
    } cases[] = {
        {"\\TEST\\B.CFG", 1, three.mid(0, 48)},     {"\\TEST\\B.CFG", 2, three.mid(48, 48)},
        {"\\TEST\\B.CFG", 3, three.mid(96, 48)},    {"\\TEST\\B.CFG", 4, QByteArray()},
        {"\\TEST\\SHORT.CFG", 3, three.mid(96, 4)},
    };
    for (const auto& c : cases) {
        // Content from before the call shows that a read that finds nothing clears the buffer
        // instead of leaving it.
        QByteArray out("stale");
        const IoStatus s = files_.readRecord(QString::fromUtf8(c.file), c.record, out);
        EXPECT_TRUE(s.ok) << s.error.toStdString();
        EXPECT_EQ(out, c.expected) << c.file << " record " << c.record;
    }
}

TEST_F(DriveFixture, RecordReadFailuresNameTheFileAndCause) {
    put("TEST/B.CFG", QByteArray(48, 'x'));
    QByteArray out;
    const IoStatus missing = files_.readRecord(QStringLiteral("\\TEST\\NONE.CFG"), 1, out);
    EXPECT_FALSE(missing.ok);
    EXPECT_TRUE(missing.error.contains(local("TEST/NONE.CFG"))) << missing.error.toStdString();
    EXPECT_TRUE(missing.error.contains(describeErrno(ENOENT))) << missing.error.toStdString();
    // The file exists, so this failure comes from the number: there is no record 0.
    EXPECT_FALSE(files_.readRecord(QStringLiteral("\\TEST\\B.CFG"), 0, out).ok);
}

TEST_F(DriveFixture, HeadReadTakesTheFirstBytesInOneGo) {
    QByteArray bytes;
    for (int i = 0; i < 5000; ++i) {
        // The pattern repeats every 251 bytes, a prime, so a block shifted by a power of two shows
        // up: 4096 bytes on, the value is off by 80.
        bytes.append(static_cast<char>(i % 251));
    }
    put("TEST/B.CFG", bytes);
    put("TEST/EMPTY.CFG", QByteArray());
    const struct {
        const char* file;
        // An upper limit, not a demand: a shorter or empty file is read to its end and that is
        // success.
        std::int64_t maxBytes;
        QByteArray expected;
    } cases[] = {
        {"\\TEST\\B.CFG", 3984, bytes.left(3984)},
        {"\\TEST\\B.CFG", 1 << 30, bytes},  // never more than the file holds
        {"\\TEST\\B.CFG", 0, QByteArray()},
        {"\\TEST\\EMPTY.CFG", 3984, QByteArray()},
    };
    for (const auto& c : cases) {
        QByteArray out("stale");
        const IoStatus s = files_.readHead(QString::fromUtf8(c.file), c.maxBytes, out);
        EXPECT_TRUE(s.ok) << s.error.toStdString();
        EXPECT_EQ(out, c.expected) << c.file << " " << c.maxBytes;
    }
    ASSERT_TRUE(QDir(local("TEST")).mkdir(QStringLiteral("DIR.CFG")));
    // A missing file, a directory and a path that climbs out fail alike: the old content of the
    // buffer is gone and the error is filled in.
    for (const char* bad : {"\\TEST\\NONE.CFG", "\\TEST\\DIR.CFG", "\\..\\B.CFG"}) {
        QByteArray out("stale");
        const IoStatus s = files_.readHead(QString::fromUtf8(bad), 3984, out);
        EXPECT_FALSE(s.ok) << bad;
        EXPECT_TRUE(out.isEmpty()) << bad;
        EXPECT_FALSE(s.error.isEmpty()) << bad;
    }
}

// Opening empties the file at once, writeLine only collects lines in memory, and close writes them
// out. Until then others see a file that exists with length 0.
TEST_F(DriveFixture, HeldOutputReachesTheDiskOnlyOnClose) {
    const QString lock = local("TEST/T.0AS");
    // The old content is needed here: without it a length of 0 after opening would not prove that
    // the file was truncated.
    put("TEST/T.0AS", "old lock content");
    IoStatus opened;
    auto held = files_.openHeld(QStringLiteral("\\TEST\\T.0AS"), opened);
    ASSERT_TRUE(opened.ok) << opened.error.toStdString();
    ASSERT_NE(held, nullptr);
    EXPECT_EQ(QFileInfo(lock).size(), 0);  // truncated at once

    held->writeLine(QStringLiteral(" "));
    EXPECT_EQ(QFileInfo(lock).size(), 0);  // what another process sees during the run
    EXPECT_EQ(files_.length(QStringLiteral("\\TEST\\T.0AS")), 0);

    EXPECT_TRUE(held->close().ok);
    EXPECT_EQ(content("TEST/T.0AS"), QByteArray(" \r\n"));
    EXPECT_TRUE(held->close().ok);  // a second close changes nothing
    EXPECT_EQ(content("TEST/T.0AS"), QByteArray(" \r\n"));
}

TEST_F(DriveFixture, HeldOutputDroppedWithoutCloseLeavesAnEmptyFile) {
    IoStatus opened;
    auto held = files_.openHeld(QStringLiteral("\\TEST\\T.0AS"), opened);
    ASSERT_NE(held, nullptr);
    held->writeLine(QStringLiteral(" "));
    // Destroying the object is not a close: the collected line is thrown away, and the empty file
    // made by opening stays behind.
    held.reset();
    EXPECT_TRUE(QFileInfo::exists(local("TEST/T.0AS")));
    EXPECT_EQ(QFileInfo(local("TEST/T.0AS")).size(), 0);
}

// A missing directory is not created; the caller gets a null pointer and the reason in the status.
TEST_F(DriveFixture, HeldOutputOpenFailsInAMissingDirectory) {
    IoStatus opened;
    EXPECT_EQ(files_.openHeld(QStringLiteral("\\NODIR\\T.0AS"), opened), nullptr);
    EXPECT_FALSE(opened.ok);
    EXPECT_TRUE(opened.error.contains(local("NODIR/T.0AS"))) << opened.error.toStdString();
}

// The second call goes on where the first ended. An empty string still writes its line end, so it
// becomes a bare CR LF. The code page has № as 0xB9 but no ω, which turns into a question mark.
TEST_F(DriveFixture, AppendWritesWindows1251LinesWithCrLf) {
    const QString path = QStringLiteral("\\TEST\\BIO203.CSV");
    ASSERT_TRUE(files_.appendLines(path, {u16(u"Кварелон, 40%"), QString()}).ok);
    ASSERT_TRUE(files_.appendLines(path, {u16(u"ω№"), u16(u"Слаб (2.00)")}).ok);
    EXPECT_EQ(content("TEST/BIO203.CSV"), QByteArray("\xCA\xE2\xE0\xF0\xE5\xEB\xEE\xED, 40%\r\n"
                                                     "\r\n"
                                                     "?\xB9\r\n"
                                                     "\xD1\xEB\xE0\xE1 (2.00)\r\n"));
}

// The message must hold both the local path and the system's text for ENOENT, so that the user
// learns which file failed and why.
TEST_F(DriveFixture, AppendFailuresNameTheFileAndTheCause) {
    const IoStatus noDir = files_.appendLines(QStringLiteral("\\NODIR\\R.TXT"), {QStringLiteral("x")});
    EXPECT_FALSE(noDir.ok);
    EXPECT_TRUE(noDir.error.contains(local("NODIR/R.TXT"))) << noDir.error.toStdString();
    EXPECT_TRUE(noDir.error.contains(describeErrno(ENOENT))) << noDir.error.toStdString();
}

// A device is no file of the program's: nothing is written into one (a
// planted pipe would hold the program for ever). A full disk is met on real
// small disks by the results and end-to-end tests.
TEST(Devices, AreRefusedNamingThem) {
    // With /dev as the root, \full and \null lead to real character devices without anything
    // having to be created.
    LocalFileService dev(QStringLiteral("/dev"));
    const IoStatus appended = dev.appendLines(QStringLiteral("\\full"), {QStringLiteral("line")});
    EXPECT_FALSE(appended.ok);
    EXPECT_TRUE(appended.error.contains(QStringLiteral("/dev/full не е обикновен файл"))) << appended.error.toStdString();
    IoStatus opened;
    EXPECT_EQ(dev.openHeld(QStringLiteral("\\null"), opened), nullptr);
    EXPECT_TRUE(opened.error.contains(QStringLiteral("/dev/null"))) << opened.error.toStdString();
}

// A link planted at a name the program writes, to a file outside \TEST\ or
// to none: every operation that writes, removes or renames refuses it with a
// message that names it, and nothing outside changes or comes to be.
TEST_F(DriveFixture, NothingIsWrittenThroughALink) {
    const QString x = QStringLiteral("\\TEST\\X.CSV");
    const QString y = QStringLiteral("\\TEST\\Y.CSV");
    // Joins the pointer and the status into one result. A returned object counts as success
    // whatever the status says, so an operation that hands out a file through a link fails the
    // test.
    const auto opened = [](std::unique_ptr<kv::DurableAppend> p, const IoStatus& s) {
        return p ? IoStatus::success() : s;
    };
    struct Op {
        const char* what;
        const char* link;  // where the link is planted
        // Held back as a function because the link must be planted before the operation runs.
        std::function<IoStatus()> run;
    };
    // Replacing writes through a second name, X.CSV.new, so a link there has to be refused as well
    // as one at X.CSV. Renaming is tried with the link as the target and as the source.
    const std::vector<Op> ops = {
        {"append", "TEST/X.CSV", [&] { return files_.appendLines(x, {QStringLiteral("a")}); }},
        {"held", "TEST/X.CSV",
         [&] {
             IoStatus s;
             auto held = files_.openHeld(x, s);
             return held ? IoStatus::success() : s;
         }},
        {"durable, new", "TEST/X.CSV", [&] { IoStatus s; auto d = files_.openDurable(x, true, 0, s); return opened(std::move(d), s); }},
        {"durable, go on", "TEST/X.CSV", [&] { IoStatus s; auto d = files_.openDurable(x, false, 4096, s); return opened(std::move(d), s); }},
        {"replace", "TEST/X.CSV", [&] { return files_.replaceWhole(x, "new"); }},
        {"replace, its new file", "TEST/X.CSV.new", [&] { return files_.replaceLines(x, {QStringLiteral("a")}); }},
        {"remove", "TEST/X.CSV", [&] { return files_.remove(x); }},
        {"rename onto", "TEST/X.CSV", [&] { return files_.rename(y, x); }},
        {"rename from", "TEST/X.CSV", [&] { return files_.rename(x, y); }},
        {"attributes", "TEST/X.CSV", [&] { return files_.clearAttributes(x); }},
    };
    // A dangling link needs its own round: opening it for writing would create the file it points
    // to, where a link to an existing file would change that file.
    for (const bool dangling : {false, true}) {
        for (const Op& op : ops) {
            SCOPED_TRACE(std::string(op.what) + (dangling ? ", dangling" : ", to a file"));
            // Clears what the previous operation left, so that each starts alike. Removing a link
            // deletes the link and not its target, which is why outside.txt is listed by itself.
            for (const char* name : {"TEST/X.CSV", "TEST/X.CSV.new", "TEST/Y.CSV", "outside.txt"}) QFile::remove(local(name));
            put("TEST/Y.CSV", "y");
            if (!dangling) put("outside.txt", "untouched");
            ASSERT_EQ(::symlink(QFile::encodeName(local("outside.txt")).constData(),
                                QFile::encodeName(local(op.link)).constData()),
                      0);
            const IoStatus status = op.run();
            EXPECT_FALSE(status.ok);
            // The error must name the place of the link, which for the replacing write is
            // X.CSV.new and not the file that was asked for.
            EXPECT_TRUE(status.error.contains(local(op.link))) << status.error.toStdString();
            EXPECT_TRUE(QFileInfo(local(op.link)).isSymLink()) << "the link stays for the teacher to see";
            if (dangling)
                EXPECT_FALSE(QFileInfo::exists(local("outside.txt")));
            else
                EXPECT_EQ(content("outside.txt"), QByteArray("untouched"));
        }
    }
    // Nor is room set aside through one.
    ASSERT_EQ(::symlink(QFile::encodeName(local("outside.txt")).constData(),
                        QFile::encodeName(local("TEST/X.CSV.new")).constData()),
              0);
    // The link stands at X.CSV.new, not at the name passed in, because that is where the room
    // would be set aside.
    EXPECT_FALSE(files_.reserve(x, 4096));
    EXPECT_TRUE(QFileInfo(local("TEST/X.CSV.new")).isSymLink());
}

TEST_F(DriveFixture, ExistsLengthAndModificationTime) {
    put("TEST/R.CSV", QByteArray(96, 'x'));
    // The 700 milliseconds are there to be lost: the time read back below is in whole seconds,
    // 9:05:41.
    const QDateTime stamp(QDate(2025, 3, 18), QTime(9, 5, 41, 700));
    {
        // The inner block closes the file before its time is read through the service.
        QFile f(local("TEST/R.CSV"));
        ASSERT_TRUE(f.open(QIODevice::ReadWrite));
        ASSERT_TRUE(f.setFileTime(stamp, QFileDevice::FileModificationTime));
    }
    EXPECT_TRUE(files_.exists(QStringLiteral("\\TEST\\R.CSV")));
    EXPECT_EQ(files_.length(QStringLiteral("\\TEST\\R.CSV")), 96);
    EXPECT_EQ(files_.modified(QStringLiteral("\\TEST\\R.CSV")),
              QDateTime(QDate(2025, 3, 18), QTime(9, 5, 41)));

    EXPECT_FALSE(files_.exists(QStringLiteral("\\TEST")));  // a directory is not a file
    EXPECT_FALSE(files_.exists(QStringLiteral("\\TEST\\NONE")));
    EXPECT_FALSE(files_.length(QStringLiteral("\\TEST\\NONE")).has_value());
    EXPECT_FALSE(files_.modified(QStringLiteral("\\TEST\\NONE")).has_value());
}

// The read-only attribute is modelled by the owner's write permission. Asking about a missing file
// simply answers no, while clearing it there is a failure that names the file.
TEST_F(DriveFixture, ReadOnlyAttributeSetAndCleared) {
    const QString path = QStringLiteral("\\TEST\\R.CSV");
    put("TEST/R.CSV", "x");
    EXPECT_FALSE(files_.hasAttributes(path));
    // Group read is set so that the check below can show that clearing adds the write bit and does
    // not reset the rest.
    ASSERT_TRUE(QFile::setPermissions(local("TEST/R.CSV"), QFile::ReadOwner | QFile::ReadGroup));
    EXPECT_TRUE(files_.hasAttributes(path));

    EXPECT_TRUE(files_.clearAttributes(path).ok);
    EXPECT_FALSE(files_.hasAttributes(path));
    EXPECT_TRUE(QFile::permissions(local("TEST/R.CSV")) & QFile::WriteOwner);
    EXPECT_TRUE(QFile::permissions(local("TEST/R.CSV")) & QFile::ReadGroup);  // other bits kept

    EXPECT_FALSE(files_.hasAttributes(QStringLiteral("\\TEST\\NONE")));
    const IoStatus missing = files_.clearAttributes(QStringLiteral("\\TEST\\NONE"));
    EXPECT_FALSE(missing.ok);
    EXPECT_TRUE(missing.error.contains(local("TEST/NONE"))) << missing.error.toStdString();
}

// Success means that no file is left under the name. A read-only file is therefore removed too,
// and one that never existed counts as done.
TEST_F(DriveFixture, RemoveLeavesNoFile) {
    put("TEST/R.CSV", "x");
    put("TEST/RO.CSV", "x");
    ASSERT_TRUE(QFile::setPermissions(local("TEST/RO.CSV"), QFile::ReadOwner));
    for (const char* p : {"\\TEST\\R.CSV", "\\TEST\\RO.CSV", "\\TEST\\NEVER.CSV"}) {
        const IoStatus s = files_.remove(QString::fromUtf8(p));
        EXPECT_TRUE(s.ok) << p << ": " << s.error.toStdString();
        EXPECT_FALSE(files_.exists(QString::fromUtf8(p))) << p;
    }
    const IoStatus dir = files_.remove(QStringLiteral("\\TEST"));
    EXPECT_FALSE(dir.ok);  // a directory is not removed, and that is said
    EXPECT_TRUE(dir.error.contains(local("TEST"))) << dir.error.toStdString();
    // The refusal must also leave the directory in place.
    EXPECT_TRUE(QFileInfo(local("TEST")).isDir());
}

}  // namespace
