// kvarelon-config: the readable form, its line-numbered problems, and the
// round trip readable -> binary -> readable, through the library and through
// the program itself on real files.

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include "config/configuration_text.h"
#include "reader_support.h"

namespace kv::configtool {
namespace {

// Uses EXPECT because the ASSERT macros return without a value and cannot stand in a function that
// returns one. After a failed open the result is an empty text, and the caller goes on with that.
std::string readSource(const char* path) {
    QFile f(QString::fromUtf8(path));
    EXPECT_TRUE(f.open(QIODevice::ReadOnly)) << path;
    return f.readAll().toStdString();
}

TEST(ConfigTool, ProblemsNameTheirLine) {
    struct Case {
        const char* toml;
        long line;
        const char* fragment;
    } const cases[] = {
        {"identifier = \"A\"\n[settings]\nshufle_questions = 1\n", 3, "unknown setting 'shufle_questions'"},
        {"identifier = \"A\"\n[settings]\n70 = 1\n", 3, "setting 70 does not exist"},
        {"identifier = \"A\"\n[settings]\ngo_back = 1\n\n2 = 0\n", 5, "already given on line 3"},
        {"identifier = \"A\"\n[settings]\nclock = 40000\n", 3, "outside -32768..32767"},
        {"identifier = \"A\"\n[settings]\nclock = 1.5\n", 3, "whole number"},
        {"identifier = \"A\"\n[settings]\nminutes_per_test = 547\n", 3, "longest time limit"},
        {"identifier = \"A\"\n[settings]\n\n33 = 16384\n", 4, "longest time limit"},
        {"identifier = \"A\"\ngrades = [\n  { from = 0, label = \"Слаб\" },\n  { from = 100, label = "
         "\"Отличен\" },\n]\n",
         4, "0..99"},
        {"identifier = \"A\"\ngrades = [\n { from = 0, label = \"Отличен (6.00) с похвала и чест\" } ]\n", 3,
         "at most 29 fit"},
        {"identifier = \"A\"\ngrades = [ { from = 0, label = \"✓ok\" } ]\n", 2, "Windows-1251"},
        {"identifier = \"A\"\ngrades = [ { from = 0, label = \"ab\" } ]\n", 2, "at least 3"},
        {"identifier = \"A\"\ngrades = [ { from = 0, label = \"Слаб \" } ]\n", 2, "ends with a blank"},
        {"identifier = \"A\"\ngrades = [ { from = 0 } ]\n", 2, "without 'label'"},
        {"identifier = \"0123456789012345678901234567890123X\"\n", 1, "1 to 34 fit"},
        {"identifier = \"A\"\nversoin = \"1.36\"\n", 2, "unknown key 'versoin'"},
        {"identifier = \"A\"\n\n[settings\n", 3, ""},  // TOML syntax
        {"version = \"1.36\"\n", 0, "identifier is missing"},
    };
    for (const Case& c : cases) {
        const ParseResult r = ParseConfiguration(c.toml, "x.toml");
        SCOPED_TRACE(c.toml);
        ASSERT_EQ(r.errors.size(), 1U);
        EXPECT_EQ(r.errors[0].line, c.line);
        // For the TOML syntax case the fragment is empty and matches whatever the message says;
        // there only the line counts.
        EXPECT_NE(r.errors[0].text.find(c.fragment), std::string::npos) << r.errors[0].text;
    }
    const ParseResult falling = ParseConfiguration(
        "identifier = \"A\"\ngrades = [\n{ from = 50, label = \"abc\" },\n"
        "{ from = 40, label = \"def\" } ]\n",
        "x.toml");
    EXPECT_TRUE(falling.ok());
    ASSERT_EQ(falling.warnings.size(), 1U);
    EXPECT_EQ(falling.warnings[0].line, 4);
}

// The two texts share no key in their settings, yet give equal configurations: results_file is 36,
// single_choice is 21, and true counts as 1. The version is left out of both, so its default is
// tested as well.
TEST(ConfigTool, NamesAndNumbersMeanTheSameSetting) {
    const ParseResult byName =
        ParseConfiguration("identifier = \"A\"\n[settings]\nresults_file = 3\nsingle_choice = true\n", "a");
    const ParseResult byNumber = ParseConfiguration("identifier = \"A\"\n[settings]\n36 = 3\n21 = 1\n", "b");
    ASSERT_TRUE(byName.ok());
    ASSERT_TRUE(byNumber.ok());
    EXPECT_EQ(byName.configuration, byNumber.configuration);
    EXPECT_EQ(byName.configuration.settings[36], 3);
    EXPECT_EQ(byName.configuration.version, QStringLiteral("1.36"));
}

// The round trip is checked at three levels: equal configurations, equal bytes, and an equal
// second dump. The last one shows that dumping is stable, so a teacher who dumps and builds
// repeatedly sees no drift.
TEST(ConfigTool, ReadableToBinaryToReadableChangesNothing) {
    const std::string example = readSource(KV_EXAMPLE_TOML);
    const ParseResult first = ParseConfiguration(example, "bulevi.toml");
    ASSERT_TRUE(first.ok());
    // A warning here would mean that the example shipped to teachers holds something doubtful.
    ASSERT_TRUE(first.warnings.empty());
    const auto bytes = BuildFile(first.configuration, nullptr);
    ASSERT_TRUE(bytes.has_value());
    EXPECT_EQ(bytes->size(), 83 * 48);

    const std::string dumped = DumpFile(*bytes);
    const ParseResult second = ParseConfiguration(dumped, "dump");
    ASSERT_TRUE(second.ok()) << dumped;
    EXPECT_EQ(second.configuration, first.configuration);
    EXPECT_EQ(BuildFile(second.configuration, nullptr), bytes);
    EXPECT_EQ(DumpFile(*BuildFile(second.configuration, nullptr)), dumped);

    // Every setting by number, negative values and odd labels as well.
    Configuration odd;
    odd.identifier = QStringLiteral("x-Y_9z");
    odd.version = QStringLiteral("9");
    // Spreads the settings over the 16-bit range. From setting 63 on the sum passes 32767 and the
    // cast wraps it: 63 * 997 - 30000 = 32811 becomes -32725, so large negative values are covered
    // too.
    for (int i = 0; i < kSettingCount; ++i)
        odd.settings[static_cast<std::size_t>(i)] = static_cast<std::int16_t>(i * 997 - 30000);
    // The formula would give 2901 and 3898 for these two, which the parser refuses as too long a
    // time limit when it reads the dump back.
    odd.settings[33] = 546;  // time limits end at the longest the program keeps
    odd.settings[34] = -546;
    // The quotes and the backslash must be escaped in the dump, and № and ё must survive
    // Windows-1251. The thresholds rise by 7 from 0, which keeps them in order and within 0..99.
    for (int g = 0; g < kMaxGrades; ++g) odd.grades.push_back({g * 7, QStringLiteral("№ \"%1\" ё\\").arg(g)});
    const auto oddBytes = BuildFile(odd, nullptr);
    ASSERT_TRUE(oddBytes.has_value());
    const ParseResult oddBack = ParseConfiguration(DumpFile(*oddBytes), "dump");
    ASSERT_TRUE(oddBack.ok()) << DumpFile(*oddBytes);
    EXPECT_EQ(oddBack.configuration, odd);
}

// A dump shows the values as the program will use them, with a remark wherever the stored form
// differs. It must also work on files that the program itself would refuse.
TEST(ConfigTool, DumpSaysWhatTheProgramWillRead) {
    QByteArray file = testing::ToolFile("identifier = \"DEMO\"\n");
    testing::PutRecord(file, 3, {2.5, 0, {}});
    testing::PutRecord(file, 72, testing::GradeRecord(QStringLiteral("20    no")));
    // Five stray bytes spoil the length. The dump still shows the records, but says that the
    // program would stop with message 1.
    const std::string dump = DumpFile(file + QByteArray(5, 'x'));
    EXPECT_NE(dump.find("go_back = 2"), std::string::npos);  // record 3, rounded
    EXPECT_NE(dump.find("stored as 2.5"), std::string::npos);
    EXPECT_NE(dump.find("record 72 is not a grade line"), std::string::npos);
    EXPECT_NE(dump.find("message 1"), std::string::npos);

    // The dump writes 546, not the stored 16384, since the parser would refuse the larger number
    // and the dump could not be built again.
    testing::PutRecord(file, 35, {16384, 0, {}});  // setting 34
    const std::string longDump = DumpFile(file);
    EXPECT_NE(longDump.find("minutes_per_test = 546"), std::string::npos) << longDump;
    EXPECT_NE(longDump.find("stored as 16384, read as the longest time limit"), std::string::npos);

    // 50 records end before the identifier's record 54. The dump remarks on that and writes no
    // identifier line, rather than an empty or invented one.
    const std::string shortDump = DumpFile(file.left(50 * 48));
    EXPECT_NE(shortDump.find("No record 54"), std::string::npos);
    EXPECT_EQ(shortDump.find("identifier ="), std::string::npos);
}

// The program on real files, as a teacher runs it.
TEST(ConfigTool, CommandLineBuildsAndDumpsFiles) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString cfg = dir.filePath(QStringLiteral("BULEVI.CFG"));
    const QString toml = dir.filePath(QStringLiteral("back.toml"));
    const auto run = [](const QStringList& args, QString* err = nullptr) {
        QProcess p;
        p.start(QStringLiteral(KV_CONFIG_TOOL), args);
        p.waitForFinished(30000);
        if (err) *err = QString::fromUtf8(p.readAllStandardError());
        // A crash gives -1, so it cannot pass for the ordinary failure status 1 that is expected
        // further down.
        return p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    };
    ASSERT_EQ(run({QStringLiteral("build"), QStringLiteral(KV_EXAMPLE_TOML), QStringLiteral("-o"), cfg}), 0);
    ASSERT_EQ(run({QStringLiteral("dump"), cfg, QStringLiteral("-o"), toml}), 0);
    QFile back(toml);
    ASSERT_TRUE(back.open(QIODevice::ReadOnly));
    // The dump is compared as a configuration, not as text, because comments and layout of the
    // example do not survive the binary form.
    const ParseResult parsed = ParseConfiguration(back.readAll().toStdString(), "back.toml");
    const ParseResult original = ParseConfiguration(readSource(KV_EXAMPLE_TOML), "bulevi.toml");
    ASSERT_TRUE(parsed.ok());
    EXPECT_EQ(parsed.configuration, original.configuration);

    // The binary the reader gets is the one the library builds.
    QFile binary(cfg);
    ASSERT_TRUE(binary.open(QIODevice::ReadOnly));
    EXPECT_EQ(binary.readAll(), BuildFile(original.configuration, nullptr).value());

    const QString bad = dir.filePath(QStringLiteral("bad.toml"));
    QFile badFile(bad);
    ASSERT_TRUE(badFile.open(QIODevice::WriteOnly));
    badFile.write("identifier = \"A\"\n[settings]\nclok = 1\n");
    // Closing writes the buffered text out before another process reads the file.
    badFile.close();
    const QString out = dir.filePath(QStringLiteral("A.CFG"));
    QString err;
    EXPECT_EQ(run({QStringLiteral("build"), bad, QStringLiteral("-o"), out}, &err), 1);
    // The message begins with path, line and text in the form compilers use, so editors can jump
    // to it.
    EXPECT_TRUE(err.contains(bad + QStringLiteral(":3: unknown setting 'clok'"))) << err.toStdString();
    // A faulty input must leave no output behind, not even an empty or half-written one.
    EXPECT_FALSE(QFile::exists(out));
}

// Files a teacher might hand the tool by mistake or on purpose: each is
// refused with a sentence naming it, status 1, nothing written, no crash.
TEST(ConfigTool, CommandLineRefusesHostileInputs) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString hostile = QStringLiteral(KV_HOSTILE_INPUTS "/");
    // Over the 1 MiB limit; sparse, so it costs no disk.
    ASSERT_TRUE(QDir(dir.path()).mkdir(QStringLiteral("in")));
    // The inputs made here go into a folder of their own, so that the top folder and the work
    // folders hold no files and any file found there later was written by the tool.
    const QString huge = dir.filePath(QStringLiteral("in/huge.cfg"));
    {
        QFile f(huge);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        // 2^30 = 1073741824 bytes, the number that the message must repeat.
        ASSERT_TRUE(f.resize(qint64{1} << 30));  // a multiple of 48? no matter: the size is refused first
    }
    const QString hugeToml = dir.filePath(QStringLiteral("in/huge.toml"));
    {
        QFile f(hugeToml);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        // One byte over the limit of 1048576, which tests its exact edge.
        ASSERT_TRUE(f.resize(1024 * 1024 + 1));
    }
    const QString folder = dir.filePath(QStringLiteral("in/folder.cfg"));
    // A directory with the name of a configuration file: its name gives nothing away, so the tool
    // has to look at what it is.
    ASSERT_TRUE(QDir().mkpath(folder));
    struct Case {
        const char* command;
        QString input;
        const char* said;
    } const cases[] = {
        {"build", hostile + QStringLiteral("deep-dotted-key.toml"), ":3: nests deeper than 32 levels"},
        {"build", hostile + QStringLiteral("deep-header.toml"), ":2: nests deeper than 32 levels"},
        {"build", hostile + QStringLiteral("deep-inline.toml"), ":2: nests deeper than 32 levels"},
        {"build", hostile + QStringLiteral("escape-identifier.toml"), "must be one word of Latin letters"},
        {"build", hostile + QStringLiteral("slash-identifier.toml"), "must be one word of Latin letters"},
        {"build", hostile + QStringLiteral("empty.toml"), ": is empty"},
        {"build", hugeToml, ": has 1048577 bytes; at most 1 MiB are accepted"},
        {"build", folder, ": is a directory, not a file"},
        {"dump", folder, ": is a directory, not a file"},
        {"dump", hostile + QStringLiteral("empty.cfg"), ": is empty, not a file kvarelon-config made; the program would start with every setting 0"},
        {"dump", hostile + QStringLiteral("truncated.cfg"),
         "has 100 bytes, not a whole number of 48-byte records"},
        {"dump", huge, ": has 1073741824 bytes; at most 1 MiB are accepted"},
        {"dump", dir.filePath(QStringLiteral("in/none.cfg")), ": cannot be read"},
    };
    // The working folder lies two levels down, so an identifier that climbs out with ".." would
    // still land inside the temporary folder, where the checks below find it.
    QDir work(dir.filePath(QStringLiteral("work/inner")));
    ASSERT_TRUE(work.mkpath(QStringLiteral(".")));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.input.toStdString());
        QProcess p;
        p.setWorkingDirectory(work.path());  // where a file named from the identifier would go
        // The build command gets no output name on purpose: the tool would then derive one from
        // the identifier, which is the way a hostile identifier could choose the place.
        QStringList args{QString::fromUtf8(c.command), c.input};
        if (QByteArrayView(c.command) == "dump")
            args << QStringLiteral("-o") << work.filePath(QStringLiteral("out.toml"));
        p.start(QStringLiteral(KV_CONFIG_TOOL), args);
        ASSERT_TRUE(p.waitForFinished(30000));
        // Checked apart from the exit code, which means nothing after a crash.
        EXPECT_EQ(p.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(p.exitCode(), 1);
        const QString err = QString::fromUtf8(p.readAllStandardError());
        EXPECT_TRUE(err.contains(c.input)) << err.toStdString();
        EXPECT_TRUE(err.contains(QString::fromUtf8(c.said))) << err.toStdString();
        // Nothing anywhere: neither in the working folder nor above it.
        EXPECT_TRUE(QDir(dir.path()).entryList(QDir::Files).isEmpty());
        // One level above the working folder, where a name beginning with "../" would end up.
        EXPECT_TRUE(QDir(dir.filePath(QStringLiteral("work"))).entryList(QDir::Files).isEmpty());
        EXPECT_TRUE(work.entryList(QDir::Files).isEmpty());
    }
}

// DumpFile can be given just the head of a file together with its full length. The result must be
// the same as for the whole contents, so a caller need not load records that nobody reads.
TEST(ConfigTool, DumpReadsOnlyTheRecordsTheProgramReads) {
    QByteArray file = testing::ToolFile("identifier = \"DEMO\"\n[settings]\ngo_back = 1\n");
    const std::string whole = DumpFile(file + testing::BlankRecords(20000));
    const std::string head = DumpFile(file, file.size() + 20000 * 48);
    EXPECT_EQ(whole, head);
    // 83 records of the tool plus 20000 blank ones make 20083, and the unread ones begin after 83.
    EXPECT_NE(head.find("Records 84..20083 are not read"), std::string::npos);
    EXPECT_NE(head.find("go_back = 1"), std::string::npos);
}

// The depth limit is applied to the TOML structure, not to the raw characters. A scan that merely
// counted dots and brackets would refuse harmless files.
TEST(ConfigTool, NestingIsCountedOutsideStringsAndComments) {
    // The key has 26 + 7 = 33 parts, one more than the 32 allowed, on the third line.
    const std::string deepKey = std::string("identifier = \"A\"\n[settings]\n") +
                                "a.b.c.d.e.f.g.h.i.j.k.l.m.n.o.p.q.r.s.t.u.v.w.x.y.z.a.b.c.d.e.f.g = 1\n";
    // Dots and brackets inside comments, strings and quoted keys are no nesting.
    const std::string quoted =
        "identifier = \"A\" # a.b.c.d.e.f.g.h.i.j.k.l.m.n.o.p.q.r.s.t.u.v.w.x.y.z.a.b.c.d.e.f.g\n"
        "version = \"[[[[[[[[[[[[[[[[[[[[[[[[[[.{{{{{{\"\n"
        "grades = [ { from = 0, label = '.......' } ]\n";
    // at(0) throws when there is no error, so a key that was wrongly accepted fails the test
    // instead of reading past the end.
    EXPECT_EQ(ParseConfiguration(deepKey, "x").errors.at(0).line, 3);
    const ParseResult fine = ParseConfiguration(quoted, "x");
    // The message after << is evaluated only when the check fails, so at(0) is not called on the
    // empty list of a good result.
    EXPECT_TRUE(fine.ok()) << fine.errors.at(0).text;
    const std::string example = readSource(KV_EXAMPLE_TOML);
    EXPECT_TRUE(ParseConfiguration(example, "bulevi.toml").ok());
}

// Joins the two halves: what the tool's parser understood from the example must be what the
// program's reader ends up with, through the binary form between them.
TEST(ConfigTool, ReaderSeesTheExampleAsWritten) {
    const ParseResult parsed = ParseConfiguration(readSource(KV_EXAMPLE_TOML), "bulevi.toml");
    ASSERT_TRUE(parsed.ok());
    testing::Reader r;
    // Reader sets "DEMO", which would give mismatch 54 with the example. The path may stay
    // DEMO.CFG, since the identifier is compared with the record and not with the file name.
    r.engine->TestIdentifier = QStringLiteral("BULEVI");
    r.read(BuildFile(parsed.configuration, nullptr).value());
    ASSERT_FALSE(r.engine->ended());
    // Equality holds only while the example has values that the fix-ups leave alone. A 0 in
    // setting 30, for instance, would be raised to 1 by the reader and fail here.
    for (int i = 0; i < kSettingCount; ++i)
        EXPECT_EQ(r.engine->settings[static_cast<std::size_t>(i)],
                  parsed.configuration.settings[static_cast<std::size_t>(i)])
            << "setting " << i;
    ASSERT_EQ(r.engine->GradeCount, parsed.configuration.grades.size());
    // The engine counts grades from 1 and the configuration from 0, hence the k - 1.
    for (std::size_t k = 1; k <= parsed.configuration.grades.size(); ++k) {
        EXPECT_EQ(r.engine->GradeThresholds[k], parsed.configuration.grades[k - 1].from);
        EXPECT_EQ(r.engine->GradeLabels[k], parsed.configuration.grades[k - 1].label);
    }
}

}  // namespace
}  // namespace kv::configtool
