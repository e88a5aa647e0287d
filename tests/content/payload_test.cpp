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
// One fixed key for the tests that seal; the tool makes a random one.
const kv::content::TestKey kKey = kv::content::TestKey::Derive("payload tests", "kvarelon tests");

TEST(Payload, SealedTestOpensToTheSameListsAndPictures) {
    for (const BundleData* data : {&kv::content::smallBundle(), &kv::content::referenceBundle()}) {
        const QByteArray sealed = SealBundle(*data, kRunner, kKey);
        const auto opened = OpenPayload(sealed, kRunner, &kKey);
        ASSERT_EQ(opened.status, PayloadStatus::Ok) << opened.detail.toStdString();
        EXPECT_EQ(opened.runnerVersion, kRunner);
        // The stream is canonical, so equal streams are equal bundles,
        // pictures' bytes included.
        EXPECT_EQ(SerializeBundle(*opened.data), SerializeBundle(*data));
        // The same test and key seal to the same bytes (the demo's build is
        // reproducible); another key to other bytes throughout.
        EXPECT_EQ(SealBundle(*data, kRunner, kKey), sealed);
        const auto other = kv::content::TestKey::Generate();
        ASSERT_TRUE(other.has_value());
        const QByteArray resealed = SealBundle(*data, kRunner, *other);
        EXPECT_NE(resealed.first(64), sealed.first(64));
        EXPECT_NE(resealed.last(64), sealed.last(64));
    }
    const auto& pictures = kv::content::smallBundle().grafikaW;
    EXPECT_TRUE(std::any_of(pictures.begin(), pictures.end(),
                            [](const auto& p) { return p && p->bytes.startsWith("\x89PNG"); }));
}

// A picture's words travel with it; a test sealed before pictures had words
// still opens, its pictures without them.
TEST(Payload, PictureAlternativesTravelAndOlderTestsStillOpen) {
    const BundleData& data = kv::content::smallBundle();
    ASSERT_TRUE(data.grafikaW[1].has_value());
    ASSERT_FALSE(data.grafikaW[1]->alt.isEmpty());
    const auto opened = OpenPayload(SealBundle(data, kRunner, kKey), kRunner, &kKey);
    ASSERT_EQ(opened.status, PayloadStatus::Ok) << opened.detail.toStdString();
    EXPECT_EQ(opened.data->grafikaW[1]->alt, data.grafikaW[1]->alt);

    const auto older = OpenPayload(SealBundle(data, kRunner, kKey, kv::content::kOldestPayloadFormat), kRunner, &kKey);
    ASSERT_EQ(older.status, PayloadStatus::Ok) << older.detail.toStdString();
    BundleData withoutWords = data;
    for (auto* slots : {&withoutWords.grafikaW, &withoutWords.grafikaO})
        for (auto& picture : *slots)
            if (picture) picture->alt.clear();
    EXPECT_EQ(SerializeBundle(*older.data), SerializeBundle(withoutWords));
    EXPECT_EQ(older.data->grafikaW[1]->bytes, data.grafikaW[1]->bytes);
}

// Only the identifier, which names the program and its files anyway, and the
// number of questions stand in the open; the key stands nowhere.
TEST(Payload, SealedTestShowsNoTextKeyOrPictureName) {
    const QByteArray sealed = SealBundle(kv::content::referenceBundle(), kRunner, kKey);
    for (const char* plain : {"С какво свързвате понятието конюнкция?", "Булеви функции", "Дискретна математика",
                              "0101000", "Верен отговор"}) {
        EXPECT_FALSE(sealed.contains(QByteArray(plain))) << plain;
    }
    EXPECT_FALSE(sealed.contains(QByteArrayView(reinterpret_cast<const char*>(kKey.data()), 32)));
    EXPECT_FALSE(SealBundle(kv::content::smallBundle(), kRunner, kKey).contains("venn.png"));

    const auto closed = OpenPayload(sealed, kRunner, nullptr);
    EXPECT_EQ(closed.status, PayloadStatus::KeyMissing);
    EXPECT_FALSE(closed.data.has_value());
    EXPECT_EQ(closed.identifier, QStringLiteral("BULEVI"));
    EXPECT_EQ(closed.questionCount, 20);
    EXPECT_EQ(closed.keyId, kKey.id());
}

// The key as the exam's configuration carries it: record 84, after the 83
// records the program reads; a changed byte in it is told from another key.
TEST(Payload, KeyRecordReadsBackAndTellsDamageFromAnotherKey) {
    const QByteArray head(83 * 48, 'c');
    const QByteArray record = kv::content::KeyRecord(kKey);
    ASSERT_EQ(record.size(), 48);
    kv::content::TestKey read;
    ASSERT_EQ(kv::content::KeyFromConfiguration(head + record, read), kv::content::KeyRecordState::Ok);
    EXPECT_EQ(QByteArrayView(reinterpret_cast<const char*>(read.data()), 32),
              QByteArrayView(reinterpret_cast<const char*>(kKey.data()), 32));
    EXPECT_EQ(kv::content::KeyFromConfiguration(head, read), kv::content::KeyRecordState::Missing);
    EXPECT_EQ(kv::content::KeyFromConfiguration(head + record.chopped(1), read),
              kv::content::KeyRecordState::Missing);
    for (const qsizetype at : {qsizetype{0}, qsizetype{10}, qsizetype{41}, qsizetype{45}}) {
        QByteArray damaged = record;
        damaged[at] = static_cast<char>(damaged[at] ^ 0x04);
        EXPECT_EQ(kv::content::KeyFromConfiguration(head + damaged, read), kv::content::KeyRecordState::Damaged)
            << at;
    }
    const auto other = kv::content::TestKey::Generate();
    ASSERT_TRUE(other.has_value());
    const QByteArray sealed = SealBundle(kv::content::smallBundle(), kRunner, kKey);
    EXPECT_EQ(OpenPayload(sealed, kRunner, &*other).status, PayloadStatus::KeyWrong);
}

// Each change to a sealed test and what the program makes of it.
TEST(Payload, RefusesDamagedCutForeignAndOtherVersions) {
    const QByteArray good = SealBundle(kv::content::smallBundle(), kRunner, kKey);
    const qsizetype footer = good.size() - kv::content::kPayloadFooterSize;
    const auto flip = [&](qsizetype at, char bit = 0x01) {
        QByteArray b = good;
        b[at] = static_cast<char>(b[at] ^ bit);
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
        {"the last byte of the open block changed", flip(footer - 1), kRunner, PayloadStatus::Damaged},
        {"the identifier in the open block changed", flip(footer - 12), kRunner, PayloadStatus::Damaged},
        {"the footer's key id changed", flip(footer + 52), kRunner, PayloadStatus::KeyWrong},
        {"the footer's version changed", flip(footer + 4), kRunner, PayloadStatus::Damaged},
        {"the footer's nonce changed", flip(footer + 30), kRunner, PayloadStatus::Damaged},
        {"the footer's length made smaller", shorter, kRunner, PayloadStatus::Damaged},
        {"the start cut off", good.sliced(100), kRunner, PayloadStatus::Cut},
        {"a length over what a test may have", huge, kRunner, PayloadStatus::Damaged},
        {"the end cut off", good.chopped(1), kRunner, PayloadStatus::Missing},
        {"bytes added after the test", good + QByteArray("tail"), kRunner, PayloadStatus::Missing},
        {"another format", flip(footer, 0x40), kRunner, PayloadStatus::OtherFormat},
        {"the format changed to an older one it reads", flip(footer), kRunner, PayloadStatus::Damaged},
        {"made for another runner", good, QStringLiteral("1.37"), PayloadStatus::OtherRunner},
        {"nothing at all", QByteArray(), kRunner, PayloadStatus::Missing},
        {"a footer alone", good.last(kv::content::kPayloadFooterSize), kRunner, PayloadStatus::Cut},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const auto opened = OpenPayload(c.bytes, c.runner, &kKey);
        EXPECT_EQ(opened.status, c.expected) << opened.detail.toStdString();
        EXPECT_FALSE(opened.data.has_value());
        EXPECT_FALSE(
            kv::content::PayloadMessage(opened, QStringLiteral("/usr/bin/kvarelon-x"), kRunner).isEmpty());
    }
    // An empty runner version takes any: the teacher's tools read tests of
    // every runner.
    EXPECT_EQ(OpenPayload(good, QString(), &kKey).status, PayloadStatus::Ok);
}

TEST(Payload, MessagesNameTheProgramAndWhatToDo) {
    const QByteArray good = SealBundle(kv::content::smallBundle(), QStringLiteral("1.35"), kKey);
    const auto other = OpenPayload(good, kRunner, &kKey);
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
    const QByteArray sealed = SealBundle(kv::content::smallBundle(), kRunner, kKey);
    const auto write = [&](const QString& name, const QByteArray& bytes) {
        QFile file(dir.filePath(name));
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
        return file.fileName();
    };
    const auto program =
        kv::content::ReadProgramPayload(write(QStringLiteral("program"), runner + sealed), kRunner, &kKey);
    ASSERT_EQ(program.status, PayloadStatus::Ok) << program.detail.toStdString();
    EXPECT_EQ(SerializeBundle(*program.data), SerializeBundle(kv::content::smallBundle()));

    EXPECT_EQ(kv::content::ReadProgramPayload(write(QStringLiteral("runner"), runner), kRunner, &kKey).status,
              PayloadStatus::Missing);
    // Copied only in part: the start of the file and most of the test are gone.
    EXPECT_EQ(kv::content::ReadProgramPayload(write(QStringLiteral("cut"), sealed.sliced(sealed.size() / 2)),
                                              kRunner, &kKey)
                  .status,
              PayloadStatus::Cut);
    EXPECT_EQ(kv::content::ReadProgramPayload(dir.filePath(QStringLiteral("none")), kRunner, &kKey).status,
              PayloadStatus::Unreadable);

    // Compiled in as data, with program bytes on both sides: found by the
    // teacher's tools all the same.
    const auto inside = kv::content::FindProgramPayload(
        write(QStringLiteral("compiled"), runner + sealed + runner), QString(), &kKey);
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
