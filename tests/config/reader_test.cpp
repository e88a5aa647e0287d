// The configuration reader of the start-up on files made by the teacher's
// tool: settings, the identifier and version checks, the grade scale, the
// compulsory count, the fix-ups, and the answers to broken files.

#include <cmath>
#include <limits>
#include <vector>

#include "config/scramble_key.h"
#include "reader_support.h"

namespace kv {
namespace {

using testing::BlankRecords;
using testing::DemoFile;
using testing::GradeRecord;
using testing::kConfigPath;
using testing::PutRecord;
using testing::Reader;
using testing::TextRecord;
using testing::ToolFile;

// Settings may be given by name or by number, as 45 is here. The lower-case identifier must still
// match the engine's "DEMO", and the grades go to records 71 to 73.
constexpr std::string_view kDemoToml = R"toml(
identifier = "demo"
version = "1.36"
grades = [
  { from = 0, label = "Слаб (2.00)" },
  { from = 50, label = "Среден (3.00)" },
  { from = 88, label = "Отличен (6.00)" },
]
[settings]
shuffle_questions = 1
colour_menu = 1
compulsory_questions = 12
results_file = 3
45 = -7
)toml";

// The whole path on a good file: the tool parses and encodes the text, then the engine checks and
// reads the bytes. Setting i comes from record i + 1, while grades are counted from 1 in the
// engine's arrays.
TEST(ConfigReader, ToolFileFillsSettingsGradesAndCompulsoryCount) {
    Reader r;
    r.read(ToolFile(kDemoToml));
    ASSERT_FALSE(r.engine->ended());
    EXPECT_TRUE(r.fake.boxes.shown.empty());
    const auto& s = r.engine->settings;
    EXPECT_EQ(s[0], 1);
    EXPECT_EQ(s[16], 1);
    EXPECT_EQ(s[31], 12);
    // This stays 3 only because Reader puts the test on a fixed disk; on a removable one it would
    // be cleared.
    EXPECT_EQ(s[36], 3);
    EXPECT_EQ(s[45], -7);
    EXPECT_EQ(s[30], 1);  // 0 in the file, raised
    // The menu is enabled before any fix-up runs and loses that when setting 16 is 0, so
    // colour_menu = 1 is what keeps it.
    EXPECT_TRUE(r.engine->model().mnu_cwiat_fint.enabled);
    EXPECT_EQ(r.engine->CompulsoryCount, 12);
    ASSERT_EQ(r.engine->GradeCount, 3);
    EXPECT_EQ(r.engine->GradeThresholds[1], 0);
    EXPECT_EQ(r.engine->GradeLabels[1], QStringLiteral("Слаб (2.00)"));
    EXPECT_EQ(r.engine->GradeThresholds[2], 50);
    EXPECT_EQ(r.engine->GradeLabels[2], QStringLiteral("Среден (3.00)"));
    EXPECT_EQ(r.engine->GradeThresholds[3], 88);
    EXPECT_EQ(r.engine->GradeLabels[3], QStringLiteral("Отличен (6.00)"));
    EXPECT_EQ(r.engine->MismatchCode, 0);
}

// Zero bytes are a whole number of records, namely none, so an empty file is accepted where a
// missing one is message 1. The compulsory count still rises from 0 to its minimum of 5, and
// setting 30 from 0 to 1.
TEST(ConfigReader, EmptyFileLeavesDefaultsAndAppliesTheFixUps) {
    Reader r;
    r.read(QByteArray());
    ASSERT_FALSE(r.engine->ended());
    EXPECT_TRUE(r.fake.boxes.shown.empty());
    for (int i = 0; i < kSettingCount; ++i)
        EXPECT_EQ(r.engine->settings[static_cast<std::size_t>(i)], i == 30 ? 1 : 0) << "setting " << i;
    EXPECT_FALSE(r.engine->model().mnu_cwiat_fint.enabled);
    EXPECT_EQ(r.engine->CompulsoryCount, 5);
    EXPECT_EQ(r.engine->GradeCount, 0);
}

// Record 54 carries the identifier and record 58 the version. A file that ends before one of them
// passes that check, so the cut at 53 records hides the foreign identifier and the cut at 54 shows
// it. The mismatch code is the number of the record that failed.
TEST(ConfigReader, IdentifierAndVersionAreCheckedOnlyWhenTheirRecordsExist) {
    // The tool's file with a foreign identifier or version, cut to a length.
    const QByteArray foreignId = ToolFile("identifier = \"OTHER\"\n");
    const QByteArray oldVersion = ToolFile("identifier = \"DEMO\"\nversion = \"1.35\"\n");
    struct Case {
        const QByteArray* file;
        int records;
        int message;  // 0: none
    } const cases[] = {
        {&foreignId, 53, 0},  {&foreignId, 54, 54},  {&foreignId, 83, 54},
        {&oldVersion, 57, 0}, {&oldVersion, 58, 58}, {&oldVersion, 83, 58},
    };
    for (const Case& c : cases) {
        Reader r;
        // The cut falls on a record boundary, since any other length would be refused with message
        // 1 before these checks. 53 records are 2544 bytes.
        r.read(c.file->left(c.records * config::kRecordSize));
        SCOPED_TRACE(::testing::Message() << c.records << " records, message " << c.message);
        EXPECT_EQ(r.engine->ended(), c.message != 0);
        EXPECT_EQ(r.engine->MismatchCode, c.message);
        if (c.message == 0) {
            EXPECT_TRUE(r.fake.boxes.shown.empty());
            continue;
        }
        ASSERT_EQ(r.fake.boxes.shown.size(), 1U);
        // The code stands alone on the first line of the box, so the line break is part of the
        // comparison; without it 54 would also match a longer number.
        EXPECT_TRUE(
            r.fake.boxes.shown[0].text.startsWith(QString::number(c.message) + QStringLiteral("\r\n")));
        EXPECT_TRUE(r.fake.boxes.shown[0].text.contains(QStringLiteral("DEMO.CFG")));
        EXPECT_EQ(r.fake.process.ends, 1);
    }
}

// Both the identifier and the version are wrong here. Reading goes on after the first mismatch, so
// code 58 replaces 54 and one box appears. The end of the program comes only after the last
// record, but before settings are corrected.
TEST(ConfigReader, MismatchComesAfterTheWholeFileAndBeforeTheFixUps) {
    QByteArray file = ToolFile(
        "identifier = \"OTHER\"\nversion = \"2.0\"\n"
        "grades = [ { from = 40, label = \"Добър\" } ]\n"
        "[settings]\ncompulsory_questions = 9\nresults_file = 1\nrepeat_cooldown = 1\n");
    Reader r;
    r.read(file);
    ASSERT_TRUE(r.engine->ended());
    ASSERT_EQ(r.fake.boxes.shown.size(), 1U);  // the later mismatch wins
    EXPECT_TRUE(r.fake.boxes.shown[0].text.startsWith(QStringLiteral("58\r\n")));
    EXPECT_EQ(r.engine->GradeCount, 1);       // every record was read
    EXPECT_EQ(r.engine->CompulsoryCount, 9);  // and the count set
    EXPECT_EQ(r.engine->settings[30], 0);     // but no fix-up ran
    // The file gives no colour_menu, so the fix-ups would have disabled this menu. Still enabled,
    // it shows that they were not reached.
    EXPECT_TRUE(r.engine->model().mnu_cwiat_fint.enabled);
}

TEST(ConfigReader, IdentifierIsComparedWithoutRegardToCase) {
    for (const char* id : {"demo", "Demo", "DEMO"}) {
        Reader r;
        r.read(ToolFile("identifier = \"" + std::string(id) + "\"\n"));
        EXPECT_FALSE(r.engine->ended()) << id;
    }
    // The version, by contrast, is compared exactly.
    QByteArray file = ToolFile("identifier = \"demo\"\n");
    // As numbers 1.360 and 1.36 are equal; as texts they differ, and the text decides.
    PutRecord(file, 58, TextRecord(QStringLiteral("1.360")));
    Reader longer;
    longer.read(file);
    EXPECT_EQ(longer.engine->MismatchCode, 58);
}

// The four counts give the stored characters D - 1, 0, D + 37 and 255, so both edges of the valid
// range and both ends of the byte are tried. The reader must answer with the ordinary mismatch of
// that record, not with a fault of its own.
TEST(ConfigReader, LengthCharacterOutsideTheFieldIsAMismatch) {
    // Position 35 of the field holds D + count; a count below 0 or above 36
    // names no text at all.
    const int badCounts[] = {-1, -config::kKeyLengthOffset, 37, 255 - config::kKeyLengthOffset};
    for (const int record : {54, 58}) {
        for (const int count : badCounts) {
            QByteArray file = ToolFile("identifier = \"DEMO\"\n");
            QByteArray text(config::kTextWidth, ' ');
            text[34] = static_cast<char>(config::kKeyLengthOffset + count);
            // The rest of the field is blank, so the length character alone decides the outcome.
            PutRecord(file, record, {0, 0, text});
            Reader r;
            r.read(file);
            EXPECT_EQ(r.engine->MismatchCode, record) << "record " << record << ", count " << count;
            EXPECT_TRUE(r.engine->ended());
        }
    }
}

// Ties go to the even neighbour: 2.5 gives 2, 3.5 gives 4 and -1.5 gives -2. Values beyond the
// 16-bit range stop at its ends, so 1e9 gives 32767 instead of wrapping, and NaN, which has no
// order to clamp by, gives 0.
TEST(ConfigReader, RecordValuesRoundHalfToEvenAndClampToSixteenBits) {
    const double inf = std::numeric_limits<double>::infinity();
    struct Case {
        double value;
        int setting;
    } const cases[] = {
        {2.5, 2},     {3.5, 4},       {-0.5, 0},    {-1.5, -2},     {7.49, 7},        {std::nan(""), 0},
        {inf, 32767}, {-inf, -32768}, {1e9, 32767}, {-1e9, -32768}, {32767.4, 32767}, {-32768.0, -32768},
    };
    for (const Case& c : cases) {
        // One record is enough for setting 0 and keeps the file too short for the identifier and
        // version checks.
        QByteArray file = BlankRecords(1);
        PutRecord(file, 1, {c.value, 0, {}});
        Reader r;
        r.read(file);
        EXPECT_EQ(r.engine->settings[0], c.setting) << "value " << c.value;
    }
}

// A line holds the threshold in its first two characters and the label from the seventh on.
// Trailing blanks are cut before the length is taken, so "50    ab    " counts 8 characters, not
// 12, and is ignored. A threshold that cannot be read does not spoil the line: "x5" gives 0 and
// the grade still counts.
TEST(ConfigReader, GradeLinesNeedNineCharactersAndNoThreeLeadingBlanks) {
    struct Case {
        const char* line;  // decoded line of record 71
        int count;
        int threshold;
        const char* label;
    } const cases[] = {
        {"50    Среден (3.00)", 1, 50, "Среден (3.00)"},
        {"50    abc", 1, 50, "abc"},  // 9 characters: a 3-character label
        {"50    ab", 0, 0, ""},       // 8 characters: ignored
        {"50    ab    ", 0, 0, ""},   // trailing blanks do not count
        {" 7    Слаб", 1, 7, "Слаб"},
        {"   7  Слаб", 0, 0, ""},      // three leading blanks
        {"-5    Слаб", 1, 0, "Слаб"},  // a negative threshold reads as 0
        {"x5    Слаб", 1, 0, "Слаб"},  // no number: 0
        {"", 0, 0, ""},
    };
    for (const Case& c : cases) {
        QByteArray file = DemoFile();
        PutRecord(file, 71, GradeRecord(QString::fromUtf8(c.line)));
        Reader r;
        r.read(file);
        SCOPED_TRACE(c.line);
        ASSERT_FALSE(r.engine->ended());
        ASSERT_EQ(r.engine->GradeCount, c.count);
        // An ignored line fills no slot, so there is no threshold or label to compare.
        if (c.count == 0) continue;
        EXPECT_EQ(r.engine->GradeThresholds[1], c.threshold);
        EXPECT_EQ(r.engine->GradeLabels[1], QString::fromUtf8(c.label));
    }
}

// Grades are packed as they are read: record 72 has only 8 characters, so the line of record 73
// takes slot 2, not 3. Code that uses the grades can therefore run from 1 to GradeCount without
// testing for holes.
TEST(ConfigReader, InvalidGradeLinesLeaveNoGap) {
    QByteArray file = DemoFile();
    PutRecord(file, 71, GradeRecord(QStringLiteral("10    first")));
    PutRecord(file, 72, GradeRecord(QStringLiteral("20    no")));
    PutRecord(file, 73, GradeRecord(QStringLiteral("30    third")));
    Reader r;
    r.read(file);
    ASSERT_EQ(r.engine->GradeCount, 2);
    EXPECT_EQ(r.engine->GradeThresholds[1], 10);
    EXPECT_EQ(r.engine->GradeLabels[1], QStringLiteral("first"));
    EXPECT_EQ(r.engine->GradeThresholds[2], 30);
    EXPECT_EQ(r.engine->GradeLabels[2], QStringLiteral("third"));

    // Grade lines end at record 83, which is 71 + 13 - 1. Seventeen more well-formed lines follow,
    // and none may reach the arrays, which would otherwise be overrun or change the count.
    QByteArray full = DemoFile();
    for (int rec = 71; rec <= 100; ++rec)  // 84..100 are never grade lines
        PutRecord(full, rec, GradeRecord(QStringLiteral("%1    grade %2").arg(rec - 70).arg(rec)));
    Reader thirteen;
    thirteen.read(full);
    ASSERT_EQ(thirteen.engine->GradeCount, 13);
    // Record 83 makes the line "13    grade 83", whose two-digit number puts the label exactly at
    // the seventh character.
    EXPECT_EQ(thirteen.engine->GradeLabels[13], QStringLiteral("grade 83"));
}

// Settings 0..69 come from records 1..70. The value 12345 in each later record would show up at
// once if the loop ran one record too far. The file grows from 83 to 100 records, and the blank
// texts leave no grade either.
TEST(ConfigReader, RecordsBeyondTheSeventiethSetNoSetting) {
    QByteArray file = DemoFile();
    for (int rec = 71; rec <= 100; ++rec) PutRecord(file, rec, {12345, 0, {}});
    ASSERT_EQ(file.size(), 100 * 48);
    Reader r;
    r.read(file);
    ASSERT_FALSE(r.engine->ended());
    for (int i = 0; i < kSettingCount; ++i)
        EXPECT_EQ(r.engine->settings[static_cast<std::size_t>(i)], i == 30 ? 1 : 0) << "setting " << i;
    EXPECT_EQ(r.engine->GradeCount, 0);
}

// The count is setting 31, lowered to N and then raised to 5: 40 with N = 20 gives 20, and -4
// gives 5. With N = 5 both limits meet.
TEST(ConfigReader, CompulsoryCountLiesBetweenFiveAndN) {
    struct Case {
        int setting31;
        int n;
        int expected;
    } const cases[] = {{3, 20, 5}, {12, 20, 12},  {40, 20, 20}, {-4, 20, 5},
                       {5, 5, 5},  {300, 70, 70}, {0, 10, 5}};
    for (const Case& c : cases) {
        // 32 records are just enough to hold setting 31 and too few for the identifier check, so
        // blank texts do no harm.
        QByteArray file = BlankRecords(32);
        PutRecord(file, 32, {static_cast<double>(c.setting31), 0, {}});
        Reader r(c.n);
        r.read(file);
        EXPECT_EQ(r.engine->CompulsoryCount, c.expected) << "setting 31 = " << c.setting31 << ", N = " << c.n;
    }
}

// The same file is read on both kinds of disk. On a removable one setting 36 is cleared first, so
// the cooldown has no results file to look at and the start goes on. On a fixed one the setting
// stays, the recent file is found and the program ends.
TEST(ConfigReader, ResultsFileOnlyOnAFixedDiskAndThenTheCooldownRuns) {
    // A results file written a minute ago, and a 40-minute cooldown.
    const QByteArray file = ToolFile(
        "identifier = \"DEMO\"\n[settings]\nresults_file = 2\n"
        "results_file_number = 4\nrepeat_cooldown = 1\n");
    // The name is the identifier followed by the number from the file in two digits, 4 giving
    // "04".
    const QString results = QStringLiteral("\\TEST\\DEMO04.CSV");
    for (const DriveType drive : {DriveType::Removable, DriveType::Fixed}) {
        Reader r;
        r.engine->MediumType = static_cast<std::uint8_t>(drive);
        r.fake.files.files[results] = "x";
        // The time is taken from the fake calendar, so the file's age is 60 seconds however slowly
        // the test runs.
        r.fake.files.times[results] = r.fake.calendar.current.addSecs(-60);
        r.read(file);
        if (drive == DriveType::Removable) {
            EXPECT_EQ(r.engine->settings[36], 0);
            EXPECT_FALSE(r.engine->ended());
            EXPECT_TRUE(r.fake.boxes.shown.empty());
        } else {
            EXPECT_EQ(r.engine->settings[36], 2);
            EXPECT_TRUE(r.engine->ended());
            ASSERT_EQ(r.fake.boxes.shown.size(), 1U);
            EXPECT_TRUE(r.fake.boxes.shown[0].text.startsWith(QStringLiteral("Прекалено честото")));
        }
    }
}

// Length -1 stands for no file at all; 47, 49 and 3985 bytes are not whole records; 21846 records
// are 1048608 bytes, 32 over the limit. All of them lead to the same box, because a file of the
// wrong length is treated like a missing one.
TEST(ConfigReader, MissingFileOrBrokenLengthIsMessageOne) {
    // 21846 records: the first multiple of 48 above 1 MiB, a file of the
    // tool's good records followed by blank ones.
    for (const int length : {-1, 47, 49, 83 * 48 + 1, 21846 * 48}) {
        Reader r;
        r.engine->ConfigPath = kConfigPath;
        if (length >= 0) r.fake.files.files[kConfigPath] = QByteArray(length, '\0');
        // The good records come first, so that only the size can be the reason for the refusal.
        if (length == 21846 * 48) r.fake.files.files[kConfigPath] = DemoFile() + BlankRecords(21846 - 83);
        // read() would store a file first, and with length -1 there must be none.
        r.readPresent();
        SCOPED_TRACE(length);
        ASSERT_TRUE(r.engine->ended());
        EXPECT_EQ(r.fake.process.ends, 1);
        ASSERT_EQ(r.fake.boxes.shown.size(), 1U);
        const testing::ShownBox& box = r.fake.boxes.shown[0];
        EXPECT_EQ(box.style, MessageStyle::CriticalOkDefault2);
        EXPECT_EQ(box.text.split(QStringLiteral("\r\n")).value(1),
                  QStringLiteral("Липсва конфигурационният файл  \\TEST\\DEMO.CFG"));
        // Below the catalogue's text: the folder on this machine.
        EXPECT_EQ(box.text.split(QStringLiteral("\r\n")).constLast(), QStringLiteral("(на този компютър: \\TEST)"));
        EXPECT_EQ(r.engine->settings[30], 0);  // nothing was read
    }
}

// A disk that counts what the reader asks of it.
class CountingFiles : public testing::MemoryFiles {
public:
    // Counts the calls that fetch a single record and passes them on, so the reader would still
    // work if it used them, and the test would notice.
    IoStatus readRecord(const QString& p, int record, QByteArray& out) const override {
        ++recordReads;
        return MemoryFiles::readRecord(p, record, out);
    }
    IoStatus readHead(const QString& p, std::int64_t maxBytes, QByteArray& out) const override {
        asked.push_back(maxBytes);
        return MemoryFiles::readHead(p, maxBytes, out);
    }
    // The overridden methods are const, so what they note down has to be mutable.
    mutable int recordReads = 0;
    mutable std::vector<std::int64_t> asked;
};

// Nothing after record 83 is used, so the reader asks for the smaller of the file's length and 83
// * 48 = 3984 bytes. Even a file of 21845 records, 1048560 bytes, costs one request of that size.
TEST(ConfigReader, ReadsTheRecordsItUsesInOneGo) {
    // 1 MiB exactly (21845 records and 16 bytes is not a multiple; take the
    // largest multiple of 48 below it): still a configuration.
    const struct {
        int records;
        std::int64_t expectedAsk;
    } cases[] = {{0, 0}, {3, 3 * 48}, {83, 83 * 48}, {100, 83 * 48}, {21845, 83 * 48}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.records);
        testing::FakePorts fake;
        CountingFiles files;
        QByteArray file =
            c.records >= 83 ? DemoFile() + BlankRecords(c.records - 83) : BlankRecords(c.records);
        // For the case of 0 records this grows the file to 3, and the truncation below takes it
        // back to nothing.
        PutRecord(file, 3, {1.0, 0, {}});  // go_back, when the file has a record 3
        file.truncate(qsizetype{c.records} * 48);
        files.files[kConfigPath] = file;
        const content::BundleData bundle = testing::MakeBundle(20, 4);
        // The engine is built by hand, because Reader ties its engine to its own plain memory
        // disk.
        TestNach engine(bundle, Ports{files, fake.boxes, fake.calendar, fake.random, fake.clipboard,
                                      fake.fonts, fake.process});
        engine.TestIdentifier = QStringLiteral("DEMO");
        engine.QuestionCount = 20;
        engine.MediumType = 2;
        engine.CheckConfigurationFile(kConfigPath);
        engine.ReadConfiguration(kConfigPath);
        EXPECT_FALSE(engine.ended());
        EXPECT_EQ(files.recordReads, 0);
        // The empty file also causes exactly one request, for 0 bytes.
        ASSERT_EQ(files.asked.size(), 1U);
        EXPECT_EQ(files.asked[0], c.expectedAsk);
        // Setting 2 comes from record 3, which shows that the block was decoded and not merely
        // fetched.
        EXPECT_EQ(engine.settings[2], c.records >= 3 ? 1 : 0);
    }
}

// A disk that fails to read the file, gives it cut short at a record (it
// shrank after its length was taken), or cannot tell the length.
class FailingFiles : public testing::MemoryFiles {
public:
    IoStatus readHead(const QString& p, std::int64_t maxBytes, QByteArray& out) const override {
        if (fail) return IoStatus::failure(QStringLiteral("Входно-изходна грешка"));
        const IoStatus status = MemoryFiles::readHead(p, maxBytes, out);
        // Leaves 20 of the 48 bytes of record shortAt: for 60 that is 59 * 48 + 20 = 2852 bytes.
        // The status still reports success, so the reader has to notice the missing bytes itself.
        if (shortAt > 0) out.truncate((shortAt - 1) * 48 + 20);
        return status;
    }
    std::optional<std::int64_t> length(const QString& p) const override {
        if (noLength) return std::nullopt;
        return MemoryFiles::length(p);
    }
    // Gives the file a place on this machine that differs from its path in the program, so the
    // test can tell which of the two the box names.
    QString resolve(const QString& p) const override { return QStringLiteral("/media/disk") + p; }
    bool fail = false;
    int shortAt = 0;
    bool noLength = false;
};

// A file that exists but cannot be read is told apart from a missing one: the box has another
// style and names the local path and the cause. The causes are the disk's own error text, the
// number of the first incomplete record, and the length that could not be found.
TEST(ConfigReader, UnreadableFileEndsTheProgramNamingFileAndCause) {
    struct Case {
        bool fail;
        int shortAt;
        bool noLength;
        const char* cause;
    } const cases[] = {
        {true, 0, false, "Входно-изходна грешка"},
        {false, 60, false, "запис 60"},
        {false, 0, true, "дължината"},
    };
    for (const Case& c : cases) {
        testing::FakePorts fake;
        FailingFiles files;
        files.fail = c.fail;
        files.shortAt = c.shortAt;
        files.noLength = c.noLength;
        // The contents are good in each case, so the end can only come from the disk.
        files.files[kConfigPath] = ToolFile("identifier = \"DEMO\"\n[settings]\ngo_back = 1\n");
        const content::BundleData bundle = testing::MakeBundle(20, 4);
        TestNach engine(bundle, Ports{files, fake.boxes, fake.calendar, fake.random, fake.clipboard,
                                      fake.fonts, fake.process});
        engine.TestIdentifier = QStringLiteral("DEMO");
        engine.QuestionCount = 20;
        engine.CheckConfigurationFile(kConfigPath);
        engine.ReadConfiguration(kConfigPath);
        SCOPED_TRACE(c.cause);
        ASSERT_TRUE(engine.ended());
        EXPECT_EQ(fake.process.ends, 1);
        ASSERT_EQ(fake.boxes.shown.size(), 1U);
        EXPECT_EQ(fake.boxes.shown[0].style, MessageStyle::CriticalOk);
        EXPECT_TRUE(fake.boxes.shown[0].text.contains(QStringLiteral("/media/disk\\TEST\\DEMO.CFG")));
        EXPECT_TRUE(fake.boxes.shown[0].text.contains(QString::fromUtf8(c.cause)));
        EXPECT_EQ(engine.settings[30], 0);  // no fix-up after the end
    }
}

// The characters are stored in reverse order, each combined with K by exclusive or. Applying K a
// second time restores them, and reading from the end restores the order.
TEST(ConfigReader, FnDecryptDropsLeadingBlanksAndMarkerThenUndoesTheKey) {
    // The field "  *" + ('c' ^ K) + ('b' ^ K) + ('a' ^ K) holds "abc".
    QByteArray bytes("  *");
    for (const char c : {'c', 'b', 'a'})
        bytes.append(static_cast<char>(static_cast<unsigned char>(c) ^ config::kKeyByte));
    // Fn_Decrypt takes text, not bytes, so the field first goes through the same decoding as the
    // texts of a file.
    const QString field = config::DecodeText(bytes);
    Reader r;
    EXPECT_EQ(r.engine->Fn_Decrypt(field), QStringLiteral("abc"));
    EXPECT_EQ(r.engine->Fn_Decrypt(QStringLiteral("    ")), QString());  // blanks only: nothing
    EXPECT_EQ(r.engine->Fn_Decrypt(QString()), QString());
}

}  // namespace
}  // namespace kv
