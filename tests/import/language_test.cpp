// The teacher's tools speak the teacher's language in their reasons too: the
// generator's file:line reasons that check and build pass on (and the
// generator itself, at build time), the configuration tool's parser and
// checks, import's reasons for a folder it cannot write, the help and a wrong
// command line. Each bad input
// runs the real program under a Bulgarian locale and under C: the whole
// sentence in each language, and under Bulgarian no English sentence beside
// it.

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <unistd.h>

#include <functional>
#include <string>
#include <vector>

#include "author_run.h"
#include "support/small_disk.h"

namespace {

using namespace kv::testing;

// The help goes to standard output, reasons to standard error: both are read.
QString ToolSays(const AuthorRun& run) { return QString::fromStdString(run.errors + run.out); }

// A test of five questions of four answers, with `change` made to its text.
QString TestFolder(const QString& folder, const std::function<void(std::string&)>& change = {}) {
    std::string s =
        "[test]\nsubject = \"Предмет\"\ntopic = \"Тема\"\nauthor = \"Автор\"\nidentifier = \"EZIK\"\n"
        "questions = 5\nanswers = 4\n\n[defaults]\nweight = \"1\"\n";
    for (int q = 1; q <= 5; ++q) {
        s += "\n[[question]]\ntext = \"Въпрос " + std::to_string(q) + "\"\n";
        s += "answers = [\"едно\", \"две\", \"три\", \"четири\"]\n";
        s += std::string("key = \"") + (q % 2 == 0 ? "0100000" : "0010000") + "\"\n";
    }
    // Runs on the finished text, so a change can alter any line or append to the last question. An
    // empty function, the default, leaves the text as built.
    if (change) change(s);
    WriteFile(folder + QStringLiteral("/test.toml"), QByteArray::fromStdString(s));
    return folder;
}

// Changes the first occurrence only, so a pattern that every question repeats is altered in
// question 1 alone.
void Replace(std::string& s, const std::string& what, const std::string& with) {
    const auto at = s.find(what);
    // A pattern that is no longer in the text fails by name here; otherwise the folder would stay
    // valid and its row would fail for an unclear reason. ASSERT returns from this function only,
    // so the calling test goes on.
    ASSERT_NE(at, std::string::npos) << what;
    s.replace(at, what.size(), with);
}

TEST(Language, ReasonsAndHelpSpeakTheTeachersLanguage) {
    QTemporaryDir dir;
    const auto path = [&dir](const char* name) { return dir.filePath(QString::fromUtf8(name)); };
    const QString unclosed = TestFolder(path("unclosed"), [](std::string& s) { Replace(s, "\"Въпрос 2\"", "\"Въпрос 2"); });
    const QString unknown = TestFolder(path("field"), [](std::string& s) { Replace(s, "subject =", "subjekt ="); });
    const QString threeAnswers = TestFolder(
        path("three"), [](std::string& s) { Replace(s, "[\"едно\", \"две\", \"три\", \"четири\"]", "[\"едно\", \"две\", \"три\"]"); });
    WriteFile(path("pictured/p.png"), MakePng(20, 10));
    const QString pictured = TestFolder(path("pictured"), [](std::string& s) { s += "picture = \"p.png\"\n"; });
    WriteFile(path("versoin.toml"), "identifier = \"EZIK\"\nversoin = \"1.36\"\n");
    WriteFile(path("broken.toml"), "identifier = \"EZIK\n");
    // A whole configuration, read back by dump with its comments.
    WriteFile(path("ezik.toml"), "identifier = \"EZIK\"\nversion = \"1.36\"\n[settings]\nclock = 1\n");
    // The dump row reads this EZIK.CFG, so the test stops here if it cannot be built.
    ASSERT_EQ(RunTool(KV_CONFIG_TOOL, {QStringLiteral("build"), path("ezik.toml"), QStringLiteral("-o"), path("EZIK.CFG")})
                  .exitCode,
              0);
    const QString bank = path("bank.gift");
    WriteFile(bank, "::В1:: Едно? {=да ~не}\n\n::В2:: Две? {=да ~не}\n\n::В3:: Три? {=да ~не}\n\n"
                    "::В4:: Четири? {=да ~не}\n\n::В5:: Пет? {=да ~не}\n");

    // A folder nothing can be written in: a small disk turned read-only as
    // root, a folder without the right to write otherwise.
    const QString locked = path("locked");
    // The folder must exist before the disk is set up on it. The disk is declared after the
    // temporary folder and is therefore destroyed first, while that folder is still there.
    QDir().mkpath(locked);
    SmallDisk disk(locked, "64k");
    if (disk.mounted()) {
        // The expected reason is chosen by mounted() alone, so a mounted disk that stayed writable
        // would make the import row meaningless.
        ASSERT_TRUE(disk.makeReadOnly());
    } else {
        QFile::setPermissions(locked, QFileDevice::ReadOwner | QFileDevice::ExeOwner);
    }
    // The two ways of locking fail with different system errors, read-only file system or
    // permission denied, so the expected words follow the way that was used.
    const std::string denied = disk.mounted() ? "файловата система е само за четене" : "няма разрешение за това";
    const std::string deniedEn = disk.mounted() ? "Read-only file system" : "Permission denied";

    struct Row {
        const char* name;
        const char* program;
        QStringList arguments;
        // The same in both languages: in the rows below 0 stands for success, a warning or help, 1
        // for refused input and 2 for a wrong command line.
        int exitCode;
        // Fragments that must all occur somewhere in what the tool says; their order is not
        // checked.
        std::vector<std::string> bulgarian;
        std::vector<std::string> english;
    };
    // The temporary folder's name changes from run to run, so only the tail of the path is
    // matched, together with the line number that follows it.
    const std::string toml = "/test.toml:";
    // Spaces and line breaks inside the help fragments are part of the expectation: in both
    // languages an option's description starts after 30 columns, whether the option reads
    // "--folder ..." or "--folder TEXT REQUIRED".
    const std::vector<Row> rows = {
        {"check: a text not closed", KV_AUTHOR, {QStringLiteral("check"), unclosed}, 1,
         {toml + "18: грешка: текст в кавички не е затворен до края на реда: завършете го с \" на същия ред"},
         {toml + "18: error: a text in quotes is not closed before the end of the line: end it with \" on the "
                 "same line"}},
        {"check: an unknown field", KV_AUTHOR, {QStringLiteral("check"), unknown}, 1,
         {toml + "2: грешка: непознато поле 'subjekt' в [test]", toml + "1: грешка: [test] няма 'subject'"},
         {toml + "2: error: unknown field 'subjekt' in [test]", toml + "1: error: [test] has no 'subject'"}},
        {"build: an answer too few", KV_AUTHOR,
         {QStringLiteral("build"), threeAnswers, QStringLiteral("-o"), path("program")}, 1,
         {toml + "14: въпрос 1 има 3 отговора, [test] обявява 4"},
         {toml + "14: question 1 has 3 answers, [test] declares 4"}},
        {"the generator at build time: an answer too few", KV_BUNDLEGEN,
         {QStringLiteral("--folder"), threeAnswers, QStringLiteral("--symbol"), QStringLiteral("t"),
          QStringLiteral("--out"), path("t.cpp"), QStringLiteral("--prefix"), QStringLiteral(":/t")},
         1, {toml + "14: въпрос 1 има 3 отговора, [test] обявява 4"},
         {toml + "14: question 1 has 3 answers, [test] declares 4"}},
        {"check: a picture without words", KV_AUTHOR, {QStringLiteral("check"), pictured}, 0,
         {toml + "36: предупреждение: въпрос 5: картината \"p.png\" няма текстово описание: ученик с екранен "
                 "четец чува само, че има картина. Напишете какво показва: picture = { file = \"p.png\", alt = "
                 "\"...\" }"},
         {toml + "36: warning: question 5: the picture \"p.png\" has no text alternative: a student with a "
                 "screen reader hears only that there is a picture. Write what it shows: picture = { file = "
                 "\"p.png\", alt = \"...\" }"}},
        {"config: an unknown key", KV_CONFIG_TOOL, {QStringLiteral("build"), path("versoin.toml"), QStringLiteral("-o"), path("E.CFG")}, 1,
         {"versoin.toml:2: непознат ключ 'versoin' (познати са identifier, version, grades и [settings])"},
         {"versoin.toml:2: unknown key 'versoin' (expected identifier, version, grades or [settings])"}},
        {"config: broken TOML", KV_CONFIG_TOOL, {QStringLiteral("build"), path("broken.toml"), QStringLiteral("-o"), path("E.CFG")}, 1,
         {"broken.toml:1: текст в кавички не е затворен до края на реда"},
         {"broken.toml:1: a text in quotes is not closed before the end of the line"}},
        {"import: a folder nothing can be written in", KV_AUTHOR,
         {QStringLiteral("import"), bank, QStringLiteral("-o"), locked + QStringLiteral("/test")}, 1,
         {"/locked/test: грешка: не може да се запише: " + denied + "; нищо не е записано"},
         {"/locked/test: error: cannot be written: " + deniedEn + "; nothing was written"}},
        {"config: the comments of a dump", KV_CONFIG_TOOL, {QStringLiteral("dump"), path("EZIK.CFG")}, 0,
         {"# Файл с настройки от 3984 байта, 83 записа по 48 байта.",
          "clock = 1                        # настройка 9. 1: часовникът се вижда"},
         {"# Configuration file of 3984 bytes, 83 records of 48 bytes.",
          "clock = 1                        # setting 9. 1: the clock is shown"}},
        {"the generator's help", KV_BUNDLEGEN, {QStringLiteral("--help")}, 0,
         {"Прави пакета със съдържанието на една папка на тест", "Употреба: ",
          "  --folder ...                папка на тест с test.toml и картините му PNG"},
         {"Generates the content bundle of one test folder", "Usage: ",
          "  --folder TEXT REQUIRED      test folder holding test.toml and its PNG pictures"}},
        {"the configuration tool's help", KV_CONFIG_TOOL, {QStringLiteral("build"), QStringLiteral("--help")}, 0,
         {"Настройки:\n  -h,--help                   Показва тази помощ и излиза",
          "  --key ...                   папката на теста (или нейният test.key)"},
         {"Options:\n  -h,--help                   Print this help message and exit",
          "  --key TEXT                  the test folder (or its test.key)"}},
        {"a command line without its folder", KV_AUTHOR, {QStringLiteral("check")}, 2,
         {"липсва задължителният аргумент folder\nВижте --help за повече."},
         {"folder is required\nRun with --help for more information."}},
        {"a command line with an argument too many", KV_CONFIG_TOOL,
         {QStringLiteral("build"), path("versoin.toml"), QStringLiteral("--bogus")}, 2,
         {"не се очаква: --bogus"}, {"The following argument was not expected: --bogus"}},
        {"the author's tool's help", KV_AUTHOR, {QStringLiteral("--help")}, 0,
         {"Инструментът на учителя за собствен тест", "Команди:\n  import"},
         {"The teacher's tool for making a test of her own", "Subcommands:\n  import"}},
    };
    // Words of an English sentence that none of the Bulgarian ones holds.
    const QRegularExpression english(QStringLiteral("\\b(expected|must|cannot|has no|is not|does not|unknown)\\b"),
                                     QRegularExpression::CaseInsensitiveOption);
    // Cyrillic must be present as well, since output without any of the listed English words could
    // still be untranslated.
    const QRegularExpression cyrillic(QStringLiteral("[А-Яа-я]"));
    for (const Row& row : rows) {
        // Both runs share the same input files and output paths, so a row's program must leave its
        // inputs as they were.
        for (const bool bulgarian : {true, false}) {
            // All rows fail on the same few source lines; the trace tells which row and language
            // it was.
            SCOPED_TRACE(std::string(row.name) + (bulgarian ? " in Bulgarian" : " in English"));
            const AuthorRun run = RunTool(row.program, row.arguments,
                                          bulgarian ? QStringLiteral("bg_BG.UTF-8") : QStringLiteral("C"));
            const QString said = ToolSays(run);
            // EXPECT lets the remaining sentences, languages and rows run after a failure.
            EXPECT_EQ(run.exitCode, row.exitCode) << said.toStdString();
            for (const std::string& sentence : bulgarian ? row.bulgarian : row.english)
                EXPECT_TRUE(said.contains(QString::fromStdString(sentence)))
                    << "expected " << sentence << "\ngot " << said.toStdString();
            if (bulgarian) {
                EXPECT_TRUE(said.contains(cyrillic)) << said.toStdString();
                // Searches the whole output, not just the expected sentences, so an English reason
                // printed next to a correct Bulgarian one fails too.
                const auto leak = english.match(said);
                EXPECT_FALSE(leak.hasMatch()) << "\"" << leak.captured().toStdString() << "\" in "
                                              << said.toStdString();
            }
        }
    }
    // Checked once after the loop, which covers both languages: a refused build, generator run,
    // configuration or import must leave no output behind, not even a partial one.
    EXPECT_FALSE(QFile::exists(path("program")));
    EXPECT_FALSE(QFile::exists(path("t.cpp")));
    EXPECT_FALSE(QFile::exists(path("E.CFG")));
    EXPECT_FALSE(QFile::exists(locked + QStringLiteral("/test")));
}

}  // namespace
