// The sealed carrier of a test: what goes in comes out, and every way a
// program file can be damaged, cut or foreign is refused with its reason,
// never read as half a test.

#include "content/payload.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>
#include <algorithm>

namespace kv::content {
const BundleData& smallBundle();
const BundleData& referenceBundle();
}  // namespace kv::content

namespace {

using kv::content::BundleData;
using kv::content::OpenPayload;
using kv::content::PayloadStatus;
using kv::content::SealBundle;
using kv::content::SerializeBundle;

const QString kRunner = QStringLiteral("1.36");

TEST(Payload, SealedTestOpensToTheSameListsAndPictures) {
    for (const BundleData* data : {&kv::content::smallBundle(), &kv::content::referenceBundle()}) {
        const QByteArray sealed = SealBundle(*data, kRunner);
        const auto opened = OpenPayload(sealed, kRunner);
        ASSERT_EQ(opened.status, PayloadStatus::Ok) << opened.detail.toStdString();
        EXPECT_EQ(opened.runnerVersion, kRunner);
        // The stream is canonical, so equal streams are equal bundles,
        // pictures' bytes included.
        EXPECT_EQ(SerializeBundle(*opened.data), SerializeBundle(*data));
        // The same test seals to the same bytes: builds are reproducible.
        EXPECT_EQ(SealBundle(*data, kRunner), sealed);
    }
    const auto& pictures = kv::content::smallBundle().grafikaW;
    EXPECT_TRUE(std::any_of(pictures.begin(), pictures.end(),
                            [](const auto& p) { return p && p->bytes.startsWith("\x89PNG"); }));
}

TEST(Payload, SealedTestShowsNoTextKeyOrPictureName) {
    const QByteArray sealed = SealBundle(kv::content::referenceBundle(), kRunner);
    for (const char* plain :
         {"С какво свързвате понятието конюнкция?", "Булеви функции", "0101000", "BULEVI", "Верен отговор"}) {
        EXPECT_FALSE(sealed.contains(QByteArray(plain))) << plain;
    }
    EXPECT_FALSE(SealBundle(kv::content::smallBundle(), kRunner).contains("venn.png"));
}

// Each change to a sealed test and what the program makes of it.
TEST(Payload, RefusesDamagedCutForeignAndOtherVersions) {
    const QByteArray good = SealBundle(kv::content::smallBundle(), kRunner);
    const qsizetype footer = good.size() - kv::content::kPayloadFooterSize;
    const auto flip = [&](qsizetype at) {
        QByteArray b = good;
        b[at] = static_cast<char>(b[at] ^ 0x01);
        return b;
    };
    // The length's low byte lowered by one, borrowing as a subtraction does.
    QByteArray shorter = good;
    for (qsizetype at = footer + 20; at < footer + 28; ++at) {
        const bool borrow = shorter[at] == '\0';
        shorter[at] = static_cast<char>(static_cast<unsigned char>(shorter[at]) - 1);
        if (!borrow) break;
    }
    // A length no test may have (600 MB), with the footer's check made
    // for it: damaged, not cut.
    QByteArray huge = good;
    for (int i = 0; i < 8; ++i) huge[footer + 20 + i] = static_cast<char>((629199298ull >> (8 * i)) & 0xFF);
    struct Case {
        const char* what;
        QByteArray bytes;
        QString runner;
        PayloadStatus expected;
    };
    const Case cases[] = {
        {"first byte of the sealed test changed", flip(0), kRunner, PayloadStatus::Damaged},
        {"a byte in the middle changed", flip(footer / 2), kRunner, PayloadStatus::Damaged},
        {"the last byte of the check changed", flip(footer - 1), kRunner, PayloadStatus::Damaged},
        {"the footer's version changed", flip(footer + 4), kRunner, PayloadStatus::Damaged},
        {"the footer's nonce changed", flip(footer + 30), kRunner, PayloadStatus::Damaged},
        {"the footer's length made smaller", shorter, kRunner, PayloadStatus::Damaged},
        {"the start cut off", good.sliced(100), kRunner, PayloadStatus::Cut},
        {"a length over what a test may have", huge, kRunner, PayloadStatus::Damaged},
        {"the end cut off", good.chopped(1), kRunner, PayloadStatus::Missing},
        {"bytes added after the test", good + QByteArray("tail"), kRunner, PayloadStatus::Missing},
        {"another format", flip(footer), kRunner, PayloadStatus::OtherFormat},
        {"made for another runner", good, QStringLiteral("1.37"), PayloadStatus::OtherRunner},
        {"nothing at all", QByteArray(), kRunner, PayloadStatus::Missing},
        {"a footer alone", good.last(kv::content::kPayloadFooterSize), kRunner, PayloadStatus::Cut},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const auto opened = OpenPayload(c.bytes, c.runner);
        EXPECT_EQ(opened.status, c.expected) << opened.detail.toStdString();
        EXPECT_FALSE(opened.data.has_value());
        EXPECT_FALSE(
            kv::content::PayloadMessage(opened, QStringLiteral("/usr/bin/kvarelon-x"), kRunner).isEmpty());
    }
    // An empty runner version takes any: the teacher's tools read tests of
    // every runner.
    EXPECT_EQ(OpenPayload(good, QString()).status, PayloadStatus::Ok);
}

TEST(Payload, MessagesNameTheProgramAndWhatToDo) {
    const QByteArray good = SealBundle(kv::content::smallBundle(), QStringLiteral("1.35"));
    const auto other = OpenPayload(good, kRunner);
    EXPECT_EQ(
        kv::content::PayloadMessage(other, QStringLiteral("/usr/bin/kvarelon-mini"), kRunner),
        QStringLiteral("Тестът в програмата „kvarelon-mini“ е направен за Кварелон 1.35, а тази програма е "
                       "версия 1.36. Направете програмата наново с „kvarelon-author build“ от тази версия."));
}

// A program file: the runner's bytes, then the test. Only the footer and the
// test are read; a runner without a test says so.
TEST(Payload, ReadsTheTestAtTheEndOfAProgramFile) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QByteArray runner(300000, '\x7f');
    const QByteArray sealed = SealBundle(kv::content::smallBundle(), kRunner);
    const auto write = [&](const QString& name, const QByteArray& bytes) {
        QFile file(dir.filePath(name));
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
        return file.fileName();
    };
    const auto program =
        kv::content::ReadProgramPayload(write(QStringLiteral("program"), runner + sealed), kRunner);
    ASSERT_EQ(program.status, PayloadStatus::Ok) << program.detail.toStdString();
    EXPECT_EQ(SerializeBundle(*program.data), SerializeBundle(kv::content::smallBundle()));

    EXPECT_EQ(kv::content::ReadProgramPayload(write(QStringLiteral("runner"), runner), kRunner).status,
              PayloadStatus::Missing);
    // Copied only in part: the start of the file and most of the test are gone.
    EXPECT_EQ(kv::content::ReadProgramPayload(write(QStringLiteral("cut"), sealed.sliced(sealed.size() / 2)),
                                              kRunner)
                  .status,
              PayloadStatus::Cut);
    EXPECT_EQ(kv::content::ReadProgramPayload(dir.filePath(QStringLiteral("none")), kRunner).status,
              PayloadStatus::Unreadable);

    // Compiled in as data, with program bytes on both sides: found by the
    // teacher's tools all the same.
    const auto inside = kv::content::FindProgramPayload(
        write(QStringLiteral("compiled"), runner + sealed + runner), QString());
    ASSERT_EQ(inside.status, PayloadStatus::Ok) << inside.detail.toStdString();
    EXPECT_EQ(SerializeBundle(*inside.data), SerializeBundle(kv::content::smallBundle()));
}

TEST(Payload, StreamRefusesBytesThatAreNoBundle) {
    const QByteArray stream = SerializeBundle(kv::content::smallBundle());
    QString why;
    EXPECT_FALSE(kv::content::DeserializeBundle(stream.chopped(1), why).has_value());
    EXPECT_FALSE(why.isEmpty());
    EXPECT_FALSE(kv::content::DeserializeBundle(stream + "x", why).has_value());
    EXPECT_EQ(why, QStringLiteral("bytes follow the end of the bundle stream"));
    QByteArray huge = stream;
    huge[10] = '\xff';  // the first family's list count
    EXPECT_FALSE(kv::content::DeserializeBundle(huge, why).has_value());
    EXPECT_TRUE(kv::content::DeserializeBundle(stream, why).has_value());
}

}  // namespace
