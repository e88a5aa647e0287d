#pragma once
// A test run of the small test BIO2 (N = 5, M = 4) on real files, driven
// headless, and the expected bytes of its results file.

#include "engine/test_nach.h"
#include "platform/cp1251.h"
#include "platform/files.h"
#include "support/config_files.h"
#include "support/fakes.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <initializer_list>
#include <ostream>
#include <map>
#include <memory>
#include <optional>
#include <vector>

// Results bytes in failure messages: Windows-1251 shown as text, one line of
// the file per printed line, with CR, LF and tab made visible.
inline void PrintTo(const QByteArray& bytes, std::ostream* os) {
    QString text = kv::platform::decodeCp1251(bytes);
    text.replace(QLatin1Char('\t'), QStringLiteral("\\t"))
        .replace(QLatin1Char('\r'), QStringLiteral("\\r"))
        .replace(QLatin1Char('\n'), QStringLiteral("\\n\n"));
    *os << "\n" << text.toStdString();
}

namespace kv::testing {

// Real files below a temporary drive root, on a drive that counts as a fixed
// disk (the drive type of the build directory is no concern of these tests).
// appendLines to one chosen drive path can be sent to another file service.
class FixedDiskFiles : public FileService {
public:
    explicit FixedDiskFiles(const QString& root) : disk(root) {}

    QString resolve(const QString& p) const override { return disk.resolve(p); }
    DriveType driveType() const override { return DriveType::Fixed; }
    bool exists(const QString& p) const override { return disk.exists(p); }
    std::optional<std::int64_t> length(const QString& p) const override { return disk.length(p); }
    std::optional<QDateTime> modified(const QString& p) const override { return disk.modified(p); }
    bool hasAttributes(const QString& p) const override { return disk.hasAttributes(p); }
    IoStatus clearAttributes(const QString& p) override { return disk.clearAttributes(p); }
    IoStatus remove(const QString& p) override { return disk.remove(p); }
    IoStatus readRecord(const QString& p, int record, QByteArray& out) const override {
        return disk.readRecord(p, record, out);
    }
    IoStatus readHead(const QString& p, std::int64_t maxBytes, QByteArray& out) const override {
        return disk.readHead(p, maxBytes, out);
    }
    std::unique_ptr<HeldOutput> openHeld(const QString& p, IoStatus& status) override {
        return disk.openHeld(p, status);
    }
    IoStatus appendLines(const QString& p, const QStringList& lines) override {
        ++appends;
        if (redirect && p == redirect->from) return redirect->to->appendLines(redirect->toPath, lines);
        return disk.appendLines(p, lines);
    }
    std::unique_ptr<DurableAppend> openDurable(const QString& p, bool truncate, std::int64_t reserve,
                                               IoStatus& status) override {
        return disk.openDurable(p, truncate, reserve, status);
    }
    bool reserve(const QString& p, std::int64_t bytes) override { return disk.reserve(p, bytes); }
    IoStatus rename(const QString& from, const QString& to) override { return disk.rename(from, to); }
    IoStatus replaceWhole(const QString& p, const QByteArray& bytes) override { return disk.replaceWhole(p, bytes); }
    // The end's whole-file write of the chosen file meets the other service's
    // file as a plain write of its lines (a device that is always full).
    IoStatus replaceLines(const QString& p, const QStringList& lines) override {
        ++appends;
        if (redirect && p == redirect->from) return redirect->to->appendLines(redirect->toPath, lines);
        return disk.replaceLines(p, lines);
    }
    bool heldByAnother(const QString& p) const override { return disk.heldByAnother(p); }

    struct Redirect {
        QString from;
        FileService* to;
        QString toPath;
    };
    platform::LocalFileService disk;
    std::optional<Redirect> redirect;
    int appends = 0;
};

// The worked example's test: identifier BIO2, weights 1; keys given per
// question as the 7-character key rows.
inline content::BundleData Bio2Bundle(const std::vector<const char*>& keys) {
    const int n = static_cast<int>(keys.size());
    content::BundleData b = MakeBundle(n, 4);
    b.listAwtori[0][3] = QStringLiteral("bio2");
    for (int q = 1; q <= n; ++q) {
        b.otgowori[0][static_cast<std::size_t>(q)] = QString::fromLatin1(keys[static_cast<std::size_t>(q - 1)]);
        b.distrak[static_cast<std::size_t>(q)][7].clear();  // no argument typed yet
    }
    return b;
}

inline const std::vector<const char*> kBio2Keys = {"0100000", "0010000", "0001000", "1000000", "1000000"};

// Windows-1251 bytes of hand-written UTF-8 lines, each ended by CR LF.
inline QByteArray Cp1251Lines(std::initializer_list<const char*> lines) {
    QByteArray bytes;
    for (const char* line : lines) bytes += platform::encodeCp1251(QString::fromUtf8(line)) + "\r\n";
    return bytes;
}

// Answer permutation 3142 (display position i shows answer digit i): the
// draws after the seed are one skip count (1), one skipped value, then
// permutation draws v = 3, 1, 4, 2 taken modulo 5.
inline std::deque<float> DrawsForPermutation3142() { return {0.0F, 0.0F, 0.025F, 0.005F, 0.035F, 0.015F}; }

class ResultsRun {
public:
    // settings: the configuration file's settings; single choice (21 = 1),
    // 32 = 3 and 36 = 1 unless given.
    ResultsRun(const QString& driveRoot, content::BundleData bundle, std::map<int, int> settings)
        : bundle_(std::move(bundle)), files(driveRoot), root(driveRoot) {
        settings.try_emplace(21, 1);
        settings.try_emplace(32, 3);
        settings.try_emplace(36, 1);
        ConfigSpec wanted;
        wanted.identifier = QStringLiteral("BIO2");
        wanted.settings = std::move(settings);
        wanted.grades = {{50, QStringLiteral("Среден (3.00)")}, {70, QStringLiteral("Добър (4.00)")}};
        configWritten = WriteConfigFile(driveRoot, wanted);
        fake.calendar.current = QDateTime(QDate(2025, 3, 18), QTime(9, 5, 41));
        engine = std::make_unique<TestNach>(bundle_, Ports{files, fake.boxes, fake.calendar, fake.random,
                                                           fake.clipboard, fake.fonts, fake.process});
    }

    TestNach& e() { return *engine; }
    MainWindowModel& m() { return engine->model(); }

    // Start-up, the identity, "Въведи".
    void start(const QString& name = QStringLiteral("Име Презиме Фамилия"),
               const QString& number = QStringLiteral(" 7"), const QString& klas = QStringLiteral("10б")) {
        engine->Load();
        enter(name, number, klas);
    }
    void enter(const QString& name = QStringLiteral("Име Презиме Фамилия"),
               const QString& number = QStringLiteral(" 7"), const QString& klas = QStringLiteral("10б")) {
        m().Text_Dru[0].text = name;
        m().klas[0].text = number;
        m().klas[1].text = klas;
        engine->cmdTest_Click(0);
    }
    // Picks the answer at display position i of the question on screen.
    void pick(int i) { m().setOption(i, true); }
    // "Next"; a box it raises (an unanswered question) is answered Yes.
    void next() {
        fake.boxes.answers = {BoxAnswer::Yes};
        engine->cmdTest_Click(4);
        fake.boxes.answers.clear();
    }
    // "Изход", confirmed.
    void exitConfirmed() {
        fake.boxes.answers = {BoxAnswer::Yes};
        engine->MenuClick(m().mnuKrajtest.name);
        fake.boxes.answers.clear();
    }

    QString localPath(const QString& drivePath) const { return *files.disk.localPath(drivePath); }
    QByteArray read(const QString& drivePath) const {
        QFile f(localPath(drivePath));
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
    }
    // Names of the files in \TEST\, sorted.
    QStringList testFolder() const {
        return QDir(root + QStringLiteral("/TEST")).entryList(QDir::Files | QDir::Hidden, QDir::Name);
    }

private:
    content::BundleData bundle_;

public:
    FakePorts fake;  // everything but the files
    FixedDiskFiles files;
    QString root;
    bool configWritten = false;
    std::unique_ptr<TestNach> engine;
};

// Runs shared by the tests of the results file and of its reader.

// Settings of the worked example: answers shuffled, questions in order,
// unanswered questions may be left.
inline std::map<int, int> ExampleSettings(int s36 = 1) { return {{1, 1}, {6, 1}, {32, 3}, {36, s36}}; }

// Question 1 right, 2 wrong after two picks with the literature help used,
// 3 left unanswered, 4 right, 5 wrong; ended through "Изход" at position 5.
// With the permutation 3142 display positions 1..4 show answers 3, 1, 4, 2.
inline void PlayWorkedExample(ResultsRun& r) {
    r.fake.random.values = testing::DrawsForPermutation3142();
    r.start();
    ASSERT_EQ(r.e().AnswerPermutation, QStringLiteral("3142"));
    r.pick(4);  // answer 2
    r.next();
    r.pick(3);  // answer 4
    r.pick(2);  // answer 1
    r.e().MenuClick(r.m().mnu_Test_Dis_OtgoworiN.name);
    r.next();
    r.next();  // question 3 left unanswered
    r.pick(2);  // answer 1
    r.next();
    r.pick(3);  // answer 4
    ASSERT_EQ(r.e().runState.Position, 5);
    const std::int16_t seconds[] = {34, 12, 5, 8, 3};
    for (int k = 0; k < 5; ++k) r.e().QuestionSeconds[static_cast<std::size_t>(k)] = seconds[k];
    r.exitConfirmed();
    ASSERT_TRUE(r.e().ended());
}

// Questions 2 and 5 ask for an argument (digit 7 of the key); the student's
// input carries commas, quotes, line breaks, tabs and formula starts.
inline const std::vector<const char*> kArgumentKeys = {"0100000", "0010001", "0001000", "1000000", "1000001"};

inline void PlayArguments(ResultsRun& r) {
    r.start(QStringLiteral("=Име, Фамилия\tВтора"), QStringLiteral("-7"), QStringLiteral("@10б"));
    r.pick(4);
    r.next();
    r.pick(3);  // answer 4 on the argument question 2: wrong
    r.m().Text_otg[7].text = QStringLiteral("=SUM(A1:A9), \"цитат\"\r\nвтори ред\tс табулация");
    r.next();
    r.next();
    r.next();
    r.pick(2);  // answer 1: right
    // Typed on the last screen, kept by the exit.
    r.m().Text_otg[7].text = QStringLiteral("Защото\nтака, и \"само\" така");
    r.exitConfirmed();
}

}  // namespace kv::testing
