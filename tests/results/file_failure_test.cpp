// The results file cannot be written: at the start of the run (no run starts)
// and while the body is written (the lines written so far stay, the program
// ends with a message that names the file and the cause).

#include "results/results_run.h"
#include "support/small_disk.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QFileInfo>

#include <linux/capability.h>
#include <sys/mount.h>
#include <sys/syscall.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace kv {
namespace {

using testing::SmallDisk;

using testing::Cp1251Lines;
using testing::ResultsRun;

// For the life of the object the calling thread obeys file permissions even
// when it runs as root (the capabilities stay permitted and come back).
class ObeyFilePermissions {
public:
    ObeyFilePermissions() {
        header_.version = _LINUX_CAPABILITY_VERSION_3;
        header_.pid = 0;
        if (::syscall(SYS_capget, &header_, saved_) != 0) return;
        __user_cap_data_struct lowered[2];
        std::memcpy(lowered, saved_, sizeof saved_);
        lowered[0].effective &= ~((1U << CAP_DAC_OVERRIDE) | (1U << CAP_DAC_READ_SEARCH));
        lowered_ = ::syscall(SYS_capset, &header_, lowered) == 0;
    }
    ~ObeyFilePermissions() {
        if (lowered_) ::syscall(SYS_capset, &header_, saved_);
    }
    ObeyFilePermissions(const ObeyFilePermissions&) = delete;
    ObeyFilePermissions& operator=(const ObeyFilePermissions&) = delete;

private:
    __user_cap_header_struct header_{};
    __user_cap_data_struct saved_[2]{};
    bool lowered_ = false;
};

class ResultsFileFailure : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(dir_.isValid()); }
    QString root() const { return dir_.path(); }

    // The run did not start: one critical box naming the file and the cause,
    // no question shown, the program ended.
    static void ExpectRunRefused(ResultsRun& r, const char* cause) {
        EXPECT_TRUE(r.e().ended());
        EXPECT_EQ(r.fake.process.ends, 1);
        ASSERT_EQ(r.fake.boxes.shown.size(), 1U);
        const testing::ShownBox& box = r.fake.boxes.shown.front();
        EXPECT_EQ(box.style, MessageStyle::CriticalOk);
        EXPECT_TRUE(box.text.contains(r.localPath(QStringLiteral("\\TEST\\BIO203.CSV")))) << box.text.toStdString();
        EXPECT_TRUE(box.text.contains(QString::fromUtf8(cause))) << box.text.toStdString();
        EXPECT_EQ(r.e().runState.Position, 0);
        EXPECT_EQ(r.e().runState.Question, 0);
        EXPECT_TRUE(r.m().Text_otg[0].text.isEmpty());
        EXPECT_FALSE(r.m().Timer1.enabled);
    }

private:
    QTemporaryDir dir_{QStringLiteral(KV_RESULTS_TEST_DIR "/drive-XXXXXX")};
};

TEST_F(ResultsFileFailure, MissingTestFolderRefusesTheRunBeforeTheFirstQuestion) {
    ResultsRun r(root(), testing::Bio2Bundle(testing::kBio2Keys), {{32, 3}, {36, 1}});
    r.e().Load();
    ASSERT_FALSE(r.e().ended());
    ASSERT_TRUE(QDir(root() + QStringLiteral("/TEST")).removeRecursively());
    r.enter();
    ExpectRunRefused(r, "Файлът или папката не съществува");
    EXPECT_FALSE(QFileInfo::exists(root() + QStringLiteral("/TEST")));
}

TEST_F(ResultsFileFailure, ReadOnlyTestFolderRefusesTheRunAndLeavesNoLiveLock) {
    ResultsRun r(root(), testing::Bio2Bundle(testing::kBio2Keys), {{32, 3}, {36, 1}});
    r.e().Load();
    ASSERT_FALSE(r.e().ended());
    const QString folder = root() + QStringLiteral("/TEST");
    ASSERT_TRUE(QFile::setPermissions(folder, QFileDevice::ReadOwner | QFileDevice::ExeOwner));
    {
        ObeyFilePermissions obey;
        QFile probe(folder + QStringLiteral("/probe"));
        if (probe.open(QIODevice::WriteOnly)) {
            probe.remove();
            QFile::setPermissions(folder, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
            GTEST_SKIP() << "file permissions cannot be made to apply to this process";
        }
        r.enter();
    }
    ASSERT_TRUE(QFile::setPermissions(folder, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner));
    ExpectRunRefused(r, "Няма права за достъп");
    EXPECT_FALSE(QFileInfo::exists(folder + QStringLiteral("/BIO203.CSV")));
    // The lock could not be deleted in the read-only folder; it is left as an
    // ended run leaves it, so the next start is not refused as "in progress".
    EXPECT_EQ(r.read(QStringLiteral("\\TEST\\BIO2.0AS")), QByteArray(" \r\n"));
}

TEST_F(ResultsFileFailure, LockIsRemovedWhenTheResultsFileCannotBeCreated) {
    ResultsRun r(root(), testing::Bio2Bundle(testing::kBio2Keys), {{32, 3}, {36, 1}});
    r.e().Load();
    ASSERT_TRUE(QFileInfo::exists(root() + QStringLiteral("/TEST/BIO2.0AS")));
    // A folder in the way of the results file: it cannot be opened as a file.
    ASSERT_TRUE(QDir(root()).mkpath(QStringLiteral("TEST/BIO203.CSV")));
    r.enter();
    ExpectRunRefused(r, "BIO203.CSV");
    EXPECT_FALSE(QFileInfo::exists(root() + QStringLiteral("/TEST/BIO2.0AS")));
}

// Questions 2 and 5 ask for an argument.
const std::vector<const char*> kArgumentKeys = {"0100000", "0010001", "0001000", "1000000", "1000001"};

// All right, with long arguments on questions 2 and 5.
void PlayLongArguments(ResultsRun& r, const QString& argument) {
    const int picks[] = {2, 3, 4, 1, 1};
    for (int k = 0; k < 5; ++k) {
        r.pick(picks[k]);
        if (k == 1 || k == 4) r.m().Text_otg[7].text = argument;
        if (k < 4) r.next();
    }
    r.exitConfirmed();
}

QByteArray LongArgumentsFile(const QString& argument) {
    const QByteArray arg = platform::encodeCp1251(QStringLiteral("\"") + argument + QStringLiteral("\"")) + "\r\n";
    return Cp1251Lines({"Име на теста,клас,№ в клас,Име презиме фамилия,, Дата ,03-18-2025, Час ,09:05:41, Вид "
                        "пермутация ,1234, Допълнителни ",
                        "% успеваемост: , 100%,Словесна оценка ,Добър (4.00), Въпрос , Отговор , Валидност ,Тежест "
                        ", Секунди ,Опити, указания",
                        "BIO2,10б, 7,Име Презиме Фамилия, 1,0100  , 1_0100  , 1, 0, 1,_00000",
                        "BIO2,10б, 7,Име Презиме Фамилия, 2,0010  , 1_0010  , 1, 0, 1,_00000"}) +
           arg +
           Cp1251Lines({"BIO2,10б, 7,Име Презиме Фамилия, 3,0001  , 1_0001  , 1, 0, 1,_00000",
                        "BIO2,10б, 7,Име Презиме Фамилия, 4,1000  , 1_1000  , 1, 0, 1,_00000",
                        "BIO2,10б, 7,Име Презиме Фамилия, 5,1000  , 1_1000  , 1, 0, 1,_00000"}) +
           arg;
}

// After the failure the program ends with a critical box that names the file
// and the cause.
void ExpectBodyFailureReported(ResultsRun& r, const QString& file) {
    EXPECT_TRUE(r.e().ended());
    EXPECT_EQ(r.fake.process.ends, 1);
    ASSERT_FALSE(r.fake.boxes.shown.empty());
    const testing::ShownBox& box = r.fake.boxes.shown.back();
    EXPECT_EQ(box.style, MessageStyle::CriticalOk);
    EXPECT_TRUE(box.text.contains(file)) << box.text.toStdString();
    EXPECT_TRUE(box.text.contains(QStringLiteral("Няма достатъчно място на диска"))) << box.text.toStdString();
    // The answers are kept for the teacher: the journal stays, the lock says
    // the run broke off, and the box says how to get the results.
    EXPECT_TRUE(box.text.contains(QStringLiteral("kvarelon-results recover"))) << box.text.toStdString();
    EXPECT_EQ(r.read(QStringLiteral("\\TEST\\BIO2.0AS")), QByteArray());
    const journal::Replay kept = journal::Read(r.read(QStringLiteral("\\TEST\\BIO2.JNL")));
    ASSERT_TRUE(kept.framed);
    EXPECT_EQ(kept.lastMark, journal::Mark::None);
    EXPECT_EQ(kept.record.runState.MaxPosition, 5);
}

// A link planted as the results file in the middle of the run: the end
// writes nothing through it, says which file it is, and keeps the answers.
TEST_F(ResultsFileFailure, ALinkPlantedAsTheResultsFileIsRefused) {
    ResultsRun r(root(), testing::Bio2Bundle(kArgumentKeys), {{32, 3}, {36, 1}});
    r.start();
    const QString outside = root() + QStringLiteral("/outside.txt");
    const QString results = r.localPath(QStringLiteral("\\TEST\\BIO203.CSV"));
    {
        QFile f(outside);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly) && f.write("untouched") == 9);
    }
    ASSERT_TRUE(QFile::remove(results));
    ASSERT_EQ(::symlink(QFile::encodeName(outside).constData(), QFile::encodeName(results).constData()), 0);
    PlayLongArguments(r, QStringLiteral("Защото"));
    EXPECT_TRUE(r.e().ended());
    ASSERT_FALSE(r.fake.boxes.shown.empty());
    const testing::ShownBox& box = r.fake.boxes.shown.back();
    EXPECT_EQ(box.style, MessageStyle::CriticalOk);
    EXPECT_TRUE(box.text.contains(results + QStringLiteral(" е символна връзка"))) << box.text.toStdString();
    QFile written(outside);
    ASSERT_TRUE(written.open(QIODevice::ReadOnly));
    EXPECT_EQ(written.readAll(), QByteArray("untouched")) << "nothing is written through the link";
    EXPECT_TRUE(QFileInfo(results).isSymLink());
    EXPECT_EQ(r.read(QStringLiteral("\\TEST\\BIO2.0AS")), QByteArray());
    EXPECT_EQ(journal::Read(r.read(QStringLiteral("\\TEST\\BIO2.JNL"))).record.runState.MaxPosition, 5);
}

// The disk is full at the end: the results file keeps its header alone,
// never half a body; once there is room, the run taken up again and ended
// leaves the one whole file of a run without the stop.
TEST_F(ResultsFileFailure, FullDiskAtTheEndThenResumeEndsWithOneWholeFile) {
    const QString drive = root() + QStringLiteral("/small");
    ASSERT_TRUE(QDir().mkpath(drive));
    SmallDisk disk(drive);
    if (!disk.mounted()) GTEST_SKIP() << "a RAM disk cannot be mounted here: " << std::strerror(errno);

    const QString argument(3000, QChar(u'а'));
    const QByteArray whole = LongArgumentsFile(argument);
    std::uint64_t runId = 0;
    {
        ResultsRun r(drive, testing::Bio2Bundle(kArgumentKeys), {{32, 3}, {36, 1}});
        ASSERT_TRUE(r.configWritten);
        r.start();
        const QByteArray header = r.read(QStringLiteral("\\TEST\\BIO203.CSV"));
        ASSERT_EQ(header, whole.left(header.size()));
        ASSERT_TRUE(disk.fill());
        PlayLongArguments(r, argument);
        ExpectBodyFailureReported(r, r.localPath(QStringLiteral("\\TEST\\BIO203.CSV.new")));
        EXPECT_EQ(r.read(QStringLiteral("\\TEST\\BIO203.CSV")), header);
        runId = journal::Read(r.read(QStringLiteral("\\TEST\\BIO2.JNL"))).frame.runId;
    }
    ASSERT_TRUE(QFile::remove(drive + QStringLiteral("/filler")));
    {
        QFile permission(drive + QStringLiteral("/TEST/BIO2.RSM"));
        ASSERT_TRUE(permission.open(QIODevice::WriteOnly));
        permission.write(QByteArray::number(runId, 16) + "\n");
    }
    ResultsRun again(drive, testing::Bio2Bundle(kArgumentKeys), {{32, 3}, {36, 1}});
    again.e().Load();
    ASSERT_TRUE(again.e().resumePending());
    again.e().ResumeTestRun();
    again.exitConfirmed();
    ASSERT_TRUE(again.e().ended());
    EXPECT_EQ(again.read(QStringLiteral("\\TEST\\BIO203.CSV")), whole);
    EXPECT_FALSE(QFileInfo::exists(drive + QStringLiteral("/TEST/BIO2.JNL")));
    EXPECT_FALSE(QFileInfo::exists(drive + QStringLiteral("/TEST/BIO203.CSV.new")));
}

TEST_F(ResultsFileFailure, DiskFilledDuringTheRunStillTakesTheBody) {
    const QString drive = root() + QStringLiteral("/small");
    ASSERT_TRUE(QDir().mkpath(drive));
    SmallDisk disk(drive);
    if (!disk.mounted()) GTEST_SKIP() << "a RAM disk cannot be mounted here: " << std::strerror(errno);

    // Short arguments: the room set aside at the start holds the whole body.
    const QByteArray whole = LongArgumentsFile(QStringLiteral("Защото"));
    ResultsRun r(drive, testing::Bio2Bundle(kArgumentKeys), {{32, 3}, {36, 1}});
    ASSERT_TRUE(r.configWritten);
    r.start();
    ASSERT_TRUE(disk.fill());
    PlayLongArguments(r, QStringLiteral("Защото"));
    for (const testing::ShownBox& box : r.fake.boxes.shown)
        EXPECT_NE(box.style, MessageStyle::CriticalOk) << "no file problem: " << box.text.toStdString();
    EXPECT_EQ(r.read(QStringLiteral("\\TEST\\BIO203.CSV")), whole);
    EXPECT_FALSE(QFileInfo::exists(r.localPath(QStringLiteral("\\TEST\\BIO2.JNL"))));
    EXPECT_FALSE(QFileInfo::exists(r.localPath(QStringLiteral("\\TEST\\BIO2.0AS"))));
}

}  // namespace
}  // namespace kv
