// The generator run as the build runs it, on small test folders: a good one
// is accepted, and every kind of broken one is refused with file, line and
// reason.

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include "content/payload.h"
#include <algorithm>
#include <string>
#include <vector>

namespace {

// A valid test: five questions with two answers each. Question 3 carries a
// picture and its own weight; the question headers are marked "# qN" so a
// case can name a line.
std::string validSource() {
    std::string s =
        "[test]\n"
        "subject = \"Предмет\"\n"
        "topic = \"Тема\"\n"
        "author = \"Автор\"\n"
        "identifier = \"MINI\"\n"
        "questions = 5\n"
        "answers = 2\n"
        "\n"
        "[defaults]\n"
        "weight = \"1\"\n";
    // With two answers, the first two characters of a key are the ones that must be 0 or 1. The
    // lengths 2, 5 and 7 differ on purpose, since a key may be longer than the answer list, up to
    // seven characters.
    const char* const keys[] = {"10", "01", "0100001", "1000000", "01000"};
    for (int q = 1; q <= 5; ++q) {
        s += "\n[[question]] # q" + std::to_string(q) + "\n";
        s += "text = \"Въпрос " + std::to_string(q) + "\"\n";
        // Question 3 gets answers of its own so that an edit can find them by text. The line of
        // the others occurs four times, and a search would stop at question 1.
        s += q == 3 ? "answers = [\"истина\", \"лъжа\"]\n" : "answers = [\"да\", \"не\"]\n";
        s += "key = \"" + std::string(keys[q - 1]) + "\"\n";
        // The other questions take their weight from [defaults]. The value "2" also keeps this
        // line distinct from the default "1" when an edit searches for it.
        if (q == 3) {
            s += "weight = \"2\"\n";
            s += "picture = \"ok.png\"\n";
        }
    }
    return s;
}

// Gives the blocks for questions first to last, both included, to be appended after question 5.
// The source holds no question numbers, so a block counts by its position; the "# extraN" mark
// only lets a case find the header line.
std::string questionBlocks(int first, int last) {
    std::string s;
    for (int q = first; q <= last; ++q) {
        s += "\n[[question]] # extra" + std::to_string(q) +
             "\nkey = \"10\"\ntext = \"В\"\nanswers = [\"да\", \"не\"]\n";
    }
    return s;
}

// 1x1 PNG, truecolour.
const QByteArray kPng = QByteArray::fromHex(
    "89504e470d0a1a0a0000000d4948445200000001000000010802000000907753de"
    "0000000c4944415478da63f8cfc0000003010100f70341430000000049454e44ae426082");

// The exit code stays -1 unless the generator ended by itself, so a crash, a timeout or a failed
// start can't pass for the refusal code 1 or for success.
struct RunResult {
    int exitCode = -1;
    QString errors;
    bool wroteOutput = false;
};

// Starts the real program with the four options that every run needs and puts `extra` after them.
// The arguments go as a list without a shell, so blanks in a temporary path need no quoting.
RunResult runGenerator(const QString& folder, const QString& out, const QStringList& extra = {}) {
    QProcess process;
    process.start(
        QString::fromUtf8(KV_BUNDLEGEN),
        QStringList{QStringLiteral("--folder"), folder, QStringLiteral("--symbol"), QStringLiteral("probeBundle"),
                    QStringLiteral("--out"), out, QStringLiteral("--prefix"), QStringLiteral(":/kvarelon/probe")} +
            extra);
    // Waits up to 30 seconds. False also covers a program that could not be started, and then the
    // exit code is left at -1.
    const bool finished = process.waitForFinished(30000);
    RunResult result;
    if (finished && process.exitStatus() == QProcess::NormalExit) {
        result.exitCode = process.exitCode();
    }
    result.errors = QString::fromUtf8(process.readAllStandardError());
    // Looks only at whether the file exists. This says something about the run because each
    // GeneratorFolder starts in a new temporary directory with no output in it.
    result.wroteOutput = QFile::exists(out);
    return result;
}

// One temporary directory per object, with the test folder in "test" and the output in
// "out/bundle.cpp" beside it. The constructor writes the two pictures but no test.toml, so a test
// has to call writeSource() before run() unless the missing source is what it checks. The
// directory is removed with the object, so generated() has to be read while it lives.
class GeneratorFolder {
public:
    GeneratorFolder() {
        folder_ = dir_.filePath(QStringLiteral("test"));
        QDir().mkpath(folder_);
        write(QStringLiteral("ok.png"), kPng);
        // Has the right file ending but the wrong content, so that a check of the bytes and not of
        // the name has to refuse it.
        write(QStringLiteral("fake.png"), QByteArray("this is text, not a picture\n"));
    }

    void writeSource(const std::string& source) {
        write(QStringLiteral("test.toml"), QByteArray::fromStdString(source));
    }

    // Overwrites a file of the same name. The ASSERT needs a function that returns void, and on
    // failure it leaves only this function: the test is marked as failed, but its next lines still
    // run.
    void write(const QString& name, const QByteArray& bytes) {
        QFile file(QDir(folder_).filePath(name));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
    }

    RunResult run(const QStringList& extra = {}) {
        return runGenerator(folder_, dir_.filePath(QStringLiteral("out/bundle.cpp")), extra);
    }

    const QString& path() const { return folder_; }
    QString path(const QString& name) const { return QDir(folder_).filePath(name); }

    // Gives empty text when there is no output file. A check that something is absent would pass
    // on that, so it needs a check beside it that something is present.
    QString generated() const {
        QFile file(dir_.filePath(QStringLiteral("out/bundle.cpp")));
        return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
    }

private:
    QTemporaryDir dir_;
    QString folder_;
};

// 1-based number of the first line of `text` that contains `marker`.
int lineOf(const std::string& text, const std::string& marker) {
    const auto at = text.find(marker);
    if (at == std::string::npos) {
        return -1;
    }
    return 1 +
           static_cast<int>(std::count(text.begin(), text.begin() + static_cast<std::ptrdiff_t>(at), '\n'));
}

// Success means exit code 0, nothing on the error stream and both functions named after the
// --symbol argument. These checks also prove that the output was read, without which the search
// for plain texts below would mean nothing.
TEST(Bundlegen, AcceptsAValidFolderAndWritesTheSealedBundle) {
    GeneratorFolder folder;
    folder.writeSource(validSource());
    const RunResult result = folder.run();
    ASSERT_EQ(result.exitCode, 0) << result.errors.toStdString();
    EXPECT_TRUE(result.errors.isEmpty());
    const QString code = folder.generated();
    EXPECT_TRUE(code.contains(QStringLiteral("const BundleData& probeBundle()")));
    EXPECT_TRUE(code.contains(QStringLiteral("const Payload& probeBundlePayload()")));
    // The test is sealed: neither its texts nor its keys nor the picture's
    // name appear, in any spelling.
    for (const char* plain : {"Въпрос", "\\320\\222\\321\\212", "0100001", "ok.png"}) {
        // The second entry is the word's first two letters as octal escapes of their UTF-8 bytes:
        // the first letter is D0 92, written \320\222. Searching for the readable form alone would
        // miss a text that was written out in escapes.
        EXPECT_FALSE(code.contains(QString::fromUtf8(plain))) << plain;
    }
}

// The folder itself exists and holds the pictures; only test.toml is absent. The message therefore
// names the file without a line number.
TEST(Bundlegen, ReportsAFolderWithoutSource) {
    GeneratorFolder folder;
    const RunResult result = folder.run();
    EXPECT_EQ(result.exitCode, 1);
    EXPECT_TRUE(result.errors.contains(QStringLiteral("test.toml: the test folder has no test.toml")))
        << result.errors.toStdString();
    EXPECT_FALSE(result.wroteOutput);
}

// Sources no author writes but a broken copy or a hostile file can be: each
// is refused with one sentence before the TOML library sees it.
TEST(Bundlegen, RefusesHostileSourcesBeforeParsing) {
    // The key has 32001 parts against a limit of 32, yet the file is only about 64 KB. It stays
    // well under the size limit, so the nesting check is what has to refuse it.
    const std::string deepKey = validSource() + "[defaults2]\n" + [] {
        std::string key = "a";
        for (int i = 0; i < 32000; ++i) key += ".a";
        return key;
    }() + " = 1\n";
    // `size` and `folderSource` choose how test.toml is made, and `source` counts only when
    // neither is set. The large file is one byte over the limit, 1024 * 1024 + 1 = 1048577, which
    // is the number the message must show.
    const struct {
        const char* name;
        std::string source;  // as test.toml; "" with `folderSource` for a folder
        qint64 size;         // > 0: a sparse file of that size instead
        bool folderSource;
        const char* reason;
    } cases[] = {
        {"deep dotted key", deepKey, 0, false, "nests deeper than 32 levels"},
        {"empty", "", 0, false, "test.toml: is empty"},
        {"over 1 MiB", "", 1024 * 1024 + 1, false,
         "test.toml: has 1048577 bytes; at most 1 MiB are accepted"},
        {"a folder", "", 0, true, "test.toml: is a folder, not a file"},
    };
    // Each case gets its own folder, so no test.toml or output is left over from the case before.
    // SCOPED_TRACE adds the case name to a failure, which the checks below don't print themselves.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        GeneratorFolder folder;
        if (c.folderSource) {
            // A directory takes the place of the file, so the name exists but can't be read as a
            // source.
            ASSERT_TRUE(QDir(folder.path()).mkdir(QStringLiteral("test.toml")));
        } else if (c.size > 0) {
            QFile file(QDir(folder.path()).filePath(QStringLiteral("test.toml")));
            ASSERT_TRUE(file.open(QIODevice::WriteOnly));
            // Sets the length without writing any content, which is enough because the size alone
            // must lead to the refusal.
            ASSERT_TRUE(file.resize(c.size));
        } else {
            folder.writeSource(c.source);
        }
        const RunResult result = folder.run();
        EXPECT_EQ(result.exitCode, 1);
        EXPECT_TRUE(result.errors.contains(QString::fromUtf8(c.reason))) << result.errors.toStdString();
        // One line break means exactly one message: the run stops at the first check that fails
        // and the parser adds nothing of its own.
        EXPECT_EQ(result.errors.count(u'\n'), 1) << result.errors.toStdString();
        EXPECT_FALSE(result.wroteOutput);
    }
}

// The generator must not stop at the first problem in a source that parses. One edit breaks four
// questions at once, and each needs a message with its own line.
TEST(Bundlegen, ReportsEveryProblemOnALineOfItsOwn) {
    GeneratorFolder folder;
    std::string source = validSource();
    // The first match is the line in [defaults], 13 characters with its line break. Question 3 has
    // a weight of its own and stays valid, so four messages are expected and not five.
    source.replace(source.find("weight = \"1\"\n"), 13, "");  // four questions lose their weight
    folder.writeSource(source);
    const RunResult result = folder.run();
    EXPECT_EQ(result.exitCode, 1);
    const QStringList lines = result.errors.split(u'\n', Qt::SkipEmptyParts);
    ASSERT_EQ(lines.size(), 4) << result.errors.toStdString();
    for (const int q : {1, 2, 4, 5}) {
        const std::string expected =
            "test.toml:" + std::to_string(lineOf(source, "# q" + std::to_string(q))) + ": question " +
            std::to_string(q) + " has no 'weight'";
        EXPECT_TRUE(result.errors.contains(QString::fromStdString(expected))) << expected;
    }
}

// Only the first match of `from` is replaced, so it must be long enough to hit the intended place:
// "answers = 2" meets the count in [test], and key = "01" with its closing quote meets question 2
// but not the longer keys.
struct Edit {
    std::string from;  // text of the valid source to replace
    std::string to;    // its replacement
};

// The edits are applied in order to a fresh valid source, and the marker is searched in the
// result. It therefore has to be text that is still there after the edits, often the replacement
// itself. The name becomes part of the test's name.
struct BrokenCase {
    const char* name;
    std::vector<Edit> edits;
    std::string marker;  // the problem is reported on the first line holding this
    std::string reason;  // part of the reason
};

// The last line of the valid source. Putting it back with more blocks behind it is how a case
// appends questions. It has to be defined before the table below, which reads it while it is being
// initialised.
const std::string kLastKey = "key = \"01000\"\n";

// Each case breaks one rule of the valid source. A wrong value is reported on its own line, a
// missing field on the header of its table or question, and a missing question on the line with
// the count. Limits are tried one step outside: 4 and 41 questions, 1 and 7 answers, an
// eight-character key, a 35-character identifier. For MoreQuestionsThanFit the count is raised to
// 40 as well, and blocks 6 to 41 make 41 questions, so the limit of the test is hit and not the
// declared count. NotToml has an empty reason, which leaves only file and line to be checked.
const BrokenCase kBrokenCases[] = {
    {"QuestionMissing",
     {{"questions = 5", "questions = 6"}},
     "questions = 6",
     "question 6 is missing: [test] declares 6 questions, 5 are written"},
    {"MoreQuestionsThanDeclared",
     {{kLastKey, kLastKey + questionBlocks(6, 6)}},
     "# extra6",
     "question 6 is more than the 5 questions [test] declares"},
    {"MoreQuestionsThanFit",
     {{"questions = 5", "questions = 40"}, {kLastKey, kLastKey + questionBlocks(6, 41)}},
     "# extra41",
     "question 41 does not fit: a test holds at most 40 questions"},
    {"QuestionCountTooSmall",
     {{"questions = 5", "questions = 4"}},
     "questions = 4",
     "the question count 4 is out of range 5..40"},
    {"QuestionCountTooLarge",
     {{"questions = 5", "questions = 41"}},
     "questions = 41",
     "the question count 41 is out of range 5..40"},
    {"QuestionCountNotANumber",
     {{"questions = 5", "questions = \"пет\""}},
     "questions =",
     "the question count must be a whole number"},
    {"AnswerCountTooSmall",
     {{"answers = 2", "answers = 1"}},
     "answers = 1",
     "the answer count 1 is out of range 2..6"},
    {"AnswerCountTooLarge",
     {{"answers = 2", "answers = 7"}},
     "answers = 7",
     "the answer count 7 is out of range 2..6"},
    {"AnswerMissing",
     {{"answers = [\"истина\", \"лъжа\"]", "answers = [\"истина\"]"}},
     "answers = [\"истина\"]",
     "question 3 has 1 answers, [test] declares 2"},
    {"AnswersMissing", {{"answers = [\"истина\", \"лъжа\"]\n", ""}}, "# q3", "question 3 has no 'answers'"},
    {"TextMissing", {{"text = \"Въпрос 2\"\n", ""}}, "# q2", "question 2 has no 'text'"},
    {"KeyMissing", {{"key = \"1000000\"\n", ""}}, "# q4", "question 4 has no 'key'"},
    {"KeyWithABadCharacter",
     {{"key = \"01\"", "key = \"0x\""}},
     "key = \"0x\"",
     "question 2: the key \"0x\" must have 0 or 1 in each of characters 1 to 2"},
    {"KeyWithABlankAmongTheAnswers",
     {{"key = \"01\"", "key = \" 1\""}},
     "key = \" 1\"",
     "question 2: the key \" 1\" must have 0 or 1"},
    {"KeyShorterThanTheAnswers",
     {{"key = \"01\"", "key = \"0\""}},
     "key = \"0\"",
     "question 2: the key \"0\" must have 0 or 1 in each of characters 1 to 2"},
    {"KeyLongerThanSeven",
     {{"key = \"0100001\"", "key = \"01000010\""}},
     "key = \"01000010\"",
     "question 3: the key \"01000010\" is longer than 7 characters"},
    {"KeyNotText", {{"key = \"01\"", "key = 1"}}, "key = 1", "question 2: 'key' must be a text in quotes"},
    {"WeightWithAComma",
     {{"weight = \"2\"", "weight = \"2,5\""}},
     "weight = \"2,5\"",
     "question 3: the weight \"2,5\" is not a decimal number"},
    {"WeightEmpty",
     {{"weight = \"2\"", "weight = \"\""}},
     "weight = \"\"",
     "question 3: the weight is not a decimal number"},
    {"DefaultWeightNotANumber",
     {{"weight = \"1\"", "weight = \"едно\""}},
     "weight = \"едно\"",
     "[defaults]: the weight \"едно\" is not a decimal number"},
    {"PictureKindNotANumber",
     {{"picture = \"ok.png\"", "picture = { file = \"ok.png\", kind = \"голяма\" }"}},
     "picture = {",
     "question 3: picture: the kind \"голяма\" is not a number"},
    {"PictureKindNegative",
     {{"picture = \"ok.png\"", "picture = { file = \"ok.png\", kind = -1 }"}},
     "picture = {",
     "question 3: picture: the kind is not a number"},
    {"PictureKindWithoutFile",
     {{"picture = \"ok.png\"", "large_picture = { kind = 2 }"}},
     "large_picture",
     "question 3: large_picture: kind 2 needs a picture 'file'"},
    {"PictureFileMissing",
     {{"picture = \"ok.png\"", "picture = \"nothere.png\""}},
     "nothere.png",
     "question 3: picture: the picture file \"nothere.png\" is missing from the test folder"},
    {"PictureFileNotAPng",
     {{"picture = \"ok.png\"", "large_picture = { file = \"fake.png\", kind = 1 }"}},
     "fake.png",
     "question 3: large_picture: the picture file \"fake.png\" is not a PNG picture"},
    {"PictureOutsideTheFolder",
     {{"picture = \"ok.png\"", "picture = \"../ok.png\""}},
     "../ok.png",
     "question 3: picture: \"../ok.png\" must be a .png file directly in the test folder"},
    {"IdentifierWithABlank",
     {{"identifier = \"MINI\"", "identifier = \"MINI TEST\""}},
     "identifier",
     "the identifier \"MINI TEST\" must be one word"},
    {"IdentifierWithAPath",
     {{"identifier = \"MINI\"", "identifier = \"../MINI\""}},
     "identifier",
     "the identifier \"../MINI\" must be one word"},
    {"IdentifierLongerThanTheConfigurationHolds",
     {{"identifier = \"MINI\"", "identifier = \"ABCDEFGHIJABCDEFGHIJABCDEFGHIJABCDE\""}},
     "identifier",
     "the identifier \"ABCDEFGHIJABCDEFGHIJABCDEFGHIJABCDE\" has 35 characters; the configuration file "
     "holds at most 34"},
    {"IdentifierEmpty",
     {{"identifier = \"MINI\"", "identifier = \"\""}},
     "identifier",
     "the identifier \"\" must be one word"},
    {"SubjectMissing", {{"subject = \"Предмет\"\n", ""}}, "[test]", "[test] has no 'subject'"},
    {"PlaceholdersOfTheWrongCount",
     {{"[defaults]\n", "[defaults]\nplaceholders = [\"3\"]\n"}},
     "placeholders",
     "[defaults]: 'placeholders' must hold 4 texts"},
    {"UnknownField",
     {{"text = \"Въпрос 2\"", "txet = \"Въпрос 2\""}},
     "txet",
     "unknown field 'txet' in question 2"},
    {"NotToml", {{"answers = 2", "answers = = 2"}}, "answers = = 2", ""},
};

// GoogleTest finds this function through the argument's namespace, so it has to stay beside
// BrokenCase. Without it a failure would show the parameter as raw bytes.
void PrintTo(const BrokenCase& c, std::ostream* out) { *out << c.name; }

// Holds nothing of its own; TEST_P needs a class that carries the parameter type.
class BrokenFolder : public ::testing::TestWithParam<BrokenCase> {};

TEST_P(BrokenFolder, IsRefusedWithFileLineAndReason) {
    const BrokenCase& c = GetParam();
    std::string source = validSource();
    for (const Edit& edit : c.edits) {
        const auto at = source.find(edit.from);
        // An edit that no longer matches the valid source must end the case here. Otherwise
        // replace() would be called with npos and throw.
        ASSERT_NE(at, std::string::npos) << edit.from;
        source.replace(at, edit.from.size(), edit.to);
    }
    // Must come after the edits, because an edit can add or remove lines before the marker.
    const int line = lineOf(source, c.marker);
    ASSERT_GT(line, 0) << c.marker;

    GeneratorFolder folder;
    folder.writeSource(source);
    const RunResult result = folder.run();
    EXPECT_EQ(result.exitCode, 1);
    EXPECT_FALSE(result.wroteOutput);
    const std::string expected = "test.toml:" + std::to_string(line) + ": " + c.reason;
    // Only the presence of the message is checked, as `reason` may be just its beginning. The
    // whole error output is printed on failure to show what came instead.
    EXPECT_TRUE(result.errors.contains(QString::fromStdString(expected)))
        << "expected: " << expected << "\nstderr: " << result.errors.toStdString();
}

// GoogleTest accepts only letters, digits and underscores in a parameter name, and each name only
// once. The names in the table have to keep to that.
INSTANTIATE_TEST_SUITE_P(Bundlegen, BrokenFolder, ::testing::ValuesIn(kBrokenCases),
                         [](const ::testing::TestParamInfo<BrokenCase>& param) {
                             return std::string(param.param.name);
                         });

// The reveal effects: the program's own file is accepted; a broken copy of it
// is refused with its line.
std::string effectsSource() {
    // EXPECT is used because ASSERT can't stand in a function that returns a value. If the file
    // can't be opened, the text is empty and the search for the first edit then ends the test.
    QFile file(QString::fromUtf8(KV_EFFECTS));
    EXPECT_TRUE(file.open(QIODevice::ReadOnly));
    return file.readAll().toStdString();
}

// Exit code 0 shows only that the effects file was accepted. To see that the lists reached the
// bundle, the test reads the two byte arrays back out of the generated source, opens the payload
// with them and looks at the result.
TEST(BundlegenEffects, TheProgramsEffectsAreAcceptedAsThirtyLists) {
    GeneratorFolder folder;
    folder.writeSource(validSource());
    const RunResult result = folder.run({QStringLiteral("--effects"), QString::fromUtf8(KV_EFFECTS)});
    ASSERT_EQ(result.exitCode, 0) << result.errors.toStdString();
    // The sealed test in the generated source, opened as the program opens it.
    const QString code = folder.generated();
    // Relies on how the generator spells the array. If the name or spacing changes there, this
    // text and the length 14 below, which skips exactly these characters, have to change together.
    const qsizetype from = code.indexOf(QStringLiteral("kCarrier[] = {"));
    ASSERT_GE(from, 0);
    const qsizetype to = code.indexOf(QStringLiteral("};"), from);
    QByteArray carrier;
    // Takes the text between the braces apart at the commas. A piece with only white space, as
    // left by a trailing comma, is skipped, because toInt() would turn it into an extra 0 byte.
    // The numbers must be written in decimal; one such as 200 becomes the single byte C8.
    for (const QString& number : code.mid(from + 14, to - from - 14).split(QLatin1Char(','), Qt::SkipEmptyParts)) {
        if (!number.trimmed().isEmpty()) carrier.append(static_cast<char>(number.trimmed().toInt()));
    }
    // The demo's key stands beside it in the generated source.
    const qsizetype keyFrom = code.indexOf(QStringLiteral("kKey[] = {"));
    ASSERT_GE(keyFrom, 0);
    QByteArray keyBytes;
    // The same reading as above, with 10 as the length of the opening text. The search for the end
    // starts at keyFrom, so that it finds the end of this array and not of an earlier one.
    const qsizetype keyTo = code.indexOf(QStringLiteral("};"), keyFrom);
    for (const QString& number : code.mid(keyFrom + 10, keyTo - keyFrom - 10).split(QLatin1Char(','), Qt::SkipEmptyParts)) {
        if (!number.trimmed().isEmpty()) keyBytes.append(static_cast<char>(number.trimmed().toInt()));
    }
    // Gives no value if the bytes don't form a key, so this has to be checked before the key is
    // dereferenced for OpenPayload.
    const auto key = kv::content::TestKey::FromBytes(keyBytes);
    ASSERT_TRUE(key.has_value());
    const auto opened = kv::content::OpenPayload(carrier, QString(), &*key);
    // The data may be used only after this check, and the status detail is printed when it fails.
    ASSERT_EQ(opened.status, kv::content::PayloadStatus::Ok) << opened.detail.toStdString();
    const auto& effects = opened.data->revGraf;
    // Checked with ASSERT because the next line reads the first element.
    ASSERT_FALSE(effects[0].empty());
    // Slot 0 holds the number of effects as text, so the effects themselves are counted from 1, as
    // they are in the messages of the generator.
    EXPECT_EQ(effects[0][0], QStringLiteral("30"));
    for (std::size_t effect = 1; effect < effects.size(); ++effect) EXPECT_FALSE(effects[effect].empty()) << effect;
}

// Each case damages the program's own effects file in one place, so the test depends on the exact
// spacing of its first row and on its "count = 30".
TEST(BundlegenEffects, AListThatIsNotEveryStepOnceOrACountThatDiffersIsRefused) {
    const std::string valid = effectsSource();
    // The first row of effect 1 is "[  1,   2,   3, ...": step 2 becomes a second 1.
    const std::string firstRow = "[  1,   2,   3,";
    // `from` is replaced by `to`. A marker equal to firstRow stands for the first row of effect 1
    // wherever it is after the edit. In the last case three steps are replaced by one, which
    // leaves 8 of the row's 10.
    struct Case {
        const char* name;
        std::string from, to, marker, reason;
    } const cases[] = {
        {"twice", firstRow, "[  1,   1,   3,", firstRow, "effect 1: step 1 is given twice"},
        {"out of range", firstRow, "[  1, 101,   3,", firstRow, "effect 1: every step must be a whole number 1..100"},
        {"count", "count = 30", "count = 29", "count = 29", "the count 29 does not match the 30 effects written"},
        {"short row", firstRow, "[  1,", firstRow, "effect 1: every row of 'order' must hold 10 steps"},  // 8 steps left
    };
    for (const Case& c : cases) {
        std::string source = valid;
        const auto at = source.find(c.from);
        ASSERT_NE(at, std::string::npos) << c.name;
        source.replace(at, c.from.size(), c.to);
        GeneratorFolder folder;
        // The test source stays valid, so the refusal can only come from the effects file.
        folder.writeSource(validSource());
        folder.write(QStringLiteral("effects.toml"), QByteArray::fromStdString(source));
        const RunResult result = folder.run({QStringLiteral("--effects"), folder.path(QStringLiteral("effects.toml"))});
        EXPECT_EQ(result.exitCode, 1) << c.name;
        EXPECT_FALSE(result.wroteOutput) << c.name;
        // The edit has removed firstRow from the text, so searching for it would miss the row. "[
        // 1," is the part that all three changed rows still begin with, and it finds their line;
        // the count case is looked up by its own marker.
        const std::string expected = "effects.toml:" + std::to_string(lineOf(source, c.marker == firstRow ? "[  1," : c.marker)) + ": " + c.reason;
        EXPECT_TRUE(result.errors.contains(QString::fromStdString(expected)))
            << c.name << "\nexpected: " << expected << "\nstderr: " << result.errors.toStdString();
    }
}

}  // namespace
