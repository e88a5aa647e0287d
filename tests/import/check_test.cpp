// kvarelon-author check on small test folders: each case changes one line
// of a valid test and expects one finding, as file:line: error|warning:
// sentence, and the exit status (1 only with errors). The TOML parser's own
// messages come out as sentences a teacher can act on, from check and from
// the build's generator alike.

#include <gtest/gtest.h>

#include <QDir>
#include <QProcess>
#include <QTemporaryDir>
#include <algorithm>
#include <string>
#include <vector>

#include "author_run.h"

namespace {

using namespace kv::testing;

// Five questions of four answers; lines carry markers (# kN, # aN, # tN) the
// cases replace.
std::string validSource() {
    std::string s =
        "[test]\nsubject = \"Предмет\"\ntopic = \"Тема\"\nauthor = \"Автор\"\nidentifier = \"CHK\"\n"
        "questions = 5\nanswers = 4\n\n[defaults]\nweight = \"1\"\n";
    for (int q = 1; q <= 5; ++q) {
        const std::string n = std::to_string(q);
        s += "\n[[question]]\n";
        s += "text = \"Въпрос " + n + "\" # t" + n + "\n";
        s += "answers = [\"едно\", \"две\", \"три\", \"четири\"] # a" + n + "\n";
        // The right answers in more than one place, as check asks.
        s += std::string("key = \"") + (q == 4 ? "0100000" : q == 5 ? "0010000" : "1000000") + "\" # k" + n + "\n";
    }
    return s;
}

// Counts the line breaks before the marker's first place and adds one. In the unchanged source #
// k2 has 19 breaks before it, so the result is 20. A marker that is not there gives -1, which
// matches no line in a finding.
int lineOf(const std::string& text, const std::string& marker) {
    const auto at = text.find(marker);
    if (at == std::string::npos) return -1;
    return 1 +
           static_cast<int>(std::count(text.begin(), text.begin() + static_cast<std::ptrdiff_t>(at), '\n'));
}

// One row of the table below. A replacement may hold line breaks; the marker then ends up on the
// last of its lines, and that is where the finding is expected, except for the unclosed quote.
struct Case {
    const char* name;
    const char* line;         // the marked line to replace ...
    const char* replacement;  // ... with this (its marker is kept)
    const char* severity;     // "error", "warning", or "" for no finding at all
    // The start of the sentence after the severity. What follows it in the output is not compared,
    // so a row may leave out an ending such as the decoder's own words.
    const char* text;
};

// A test folder filled with the pictures the cases name, but without test.toml, which write() or a
// link puts there. The folder lies one level below the temporary directory, so files beside it
// count as outside and still vanish with dir_ when the object goes.
class CheckFolder {
public:
    CheckFolder() {
        folder_ = dir_.filePath(QStringLiteral("test"));
        QDir().mkpath(folder_);
        // big.png lies over the window's 792 x 554 both ways and fits.png exactly on it: a picture
        // as large as the window must bring no warning.
        WriteFile(QDir(folder_).filePath(QStringLiteral("big.png")), MakePng(800, 600));
        WriteFile(QDir(folder_).filePath(QStringLiteral("fits.png")), MakePng(792, 554));
        // Links: one out of the folder, one to a picture in it.
        WriteFile(dir_.filePath(QStringLiteral("outside.png")), MakePng(10, 10));
        // Both link texts are relative and resolved from the link's own folder: ../outside.png
        // leads to the file beside the test folder, fits.png to one within it. The error quotes
        // the link's text as written here, so a change here changes the expected sentence.
        QFile::link(QStringLiteral("../outside.png"), QDir(folder_).filePath(QStringLiteral("out.png")));
        QFile::link(QStringLiteral("fits.png"), QDir(folder_).filePath(QStringLiteral("in.png")));
        // Bytes after IEND, a flipped byte, a cut.
        const QByteArray png = MakePng(20, 10);
        // The eight letters are the 8 bytes the warning counts.
        WriteFile(QDir(folder_).filePath(QStringLiteral("tail.png")), png + "TRAILING");
        QByteArray damaged = png;
        // A PNG starts with 8 bytes of signature and 25 of IHDR, so the IDAT chunk begins at byte
        // 33 and its data, after length and type, at byte 41. Byte 45 is thus picture data:
        // flipping one bit leaves the lengths right and makes the checksum wrong.
        damaged[45] = static_cast<char>(damaged[45] ^ 0x01);
        WriteFile(QDir(folder_).filePath(QStringLiteral("damaged.png")), damaged);
        // The IEND chunk takes the last 12 bytes; the other 8 come off the IDAT chunk before it. A
        // cut of 12 bytes or fewer would leave IDAT whole and not give the sentence the case
        // expects.
        WriteFile(QDir(folder_).filePath(QStringLiteral("cut.png")), png.left(png.size() - 20));
        // Pictures the window cannot show: a scan too large to decode within
        // the window's limit, a "bomb" whose header claims 20000 x 20000,
        // and pixel data no decoder reads.
        static const QByteArray scan = MakePng(7000, 5000);
        // Both large pictures are static because a CheckFolder is made for each case: they are
        // built once and then only written out again.
        static const QByteArray bomb = MakePng(20000, 20000, 2, 8, 200);
        WriteFile(QDir(folder_).filePath(QStringLiteral("scan.png")), scan);
        WriteFile(QDir(folder_).filePath(QStringLiteral("bomb.png")), bomb);
        WriteFile(QDir(folder_).filePath(QStringLiteral("spoilt.png")), MakePng(20, 10, 2, 8, -1, true));
        // A picture file over 16 MiB (a sparse file: it is never read).
        QFile huge(QDir(folder_).filePath(QStringLiteral("huge.png")));
        // The new length alone makes the case: 17 x 1024 x 1024 = 17825792 bytes, the number the
        // error names.
        if (huge.open(QIODevice::WriteOnly)) huge.resize(17 * 1024 * 1024);
    }
    void write(const QByteArray& source) {
        WriteFile(QDir(folder_).filePath(QStringLiteral("test.toml")), source);
    }
    const QString& path() const { return folder_; }
    std::string toml() const { return QDir(folder_).filePath(QStringLiteral("test.toml")).toStdString(); }

private:
    QTemporaryDir dir_;
    QString folder_;
};

// Replaces the text from the start of the marker's line up to the marker, which stays: with # k1
// and key = "0100" the line becomes key = "0100" # k1. On the first line rfind finds no break, and
// npos + 1 wraps to 0, the start of the text. The marker must be present in the source.
std::string replaceLine(std::string source, const std::string& marker, const std::string& replacement) {
    const auto at = source.find(marker);
    const auto start = source.rfind('\n', at) + 1;
    return source.replace(start, at - start, replacement + " ");
}

TEST(Check, ReportsEachProblemWithFileLineAndSeverity) {
    // The sizes in the picture rows follow from four bytes a pixel: 7000 x 5000 x 4 bytes are
    // 133.5 MiB and 20000 x 20000 x 4 are 1525.9 MiB, both over 128 MiB, while the advised 6853 x
    // 4895 stays just below. Key characters are counted from 1, so in "1000100" it is character 5
    // that lies past the four answers. Rows without a severity guard against findings that come
    // too easily.
    const std::vector<Case> cases = {
        // Warnings: the test builds, but the author should look.
        {"short key", "# k1", "key = \"0100\"", "warning",
         "question 1: the key \"0100\" has 4 characters; the missing seventh counts as \"not 0\", so this "
         "question asks for a written argument in every mode. Write \"0100000\""},
        {"no right answer", "# k2", "key = \"0000000\"", "warning",
         "question 2: the key \"0000000\" marks no answer as right, so no student can answer this question "
         "correctly"},
        {"a 1 past the answers", "# k3", "key = \"1000100\"", "warning",
         "question 3: character 5 of the key \"1000100\" is 1, but the question has 4 answers; it is not "
         "evaluated"},
        {"repeated answer", "# a4", "answers = [\"едно\", \"две\", \"Едно \", \"четири\"]", "warning",
         "question 4: answers 1 and 3 are the same, \"Едно \""},
        {"empty answer", "# a5", "answers = [\"едно\", \" \", \"три\", \"четири\"]", "warning",
         "question 5: answer 2 is empty"},
        {"help quotes the right answer", "# t1", "text = \"Въпрос\"\nhelp = \"Верният е едно, разбира се.\"",
         "warning",
         "question 1: 'help' quotes the right answer \"едно\", and the student can open it before answering"},
        {"info quotes the right answer", "# t2", "text = \"Въпрос\"\ninfo = \"ЕДНО\"", "warning",
         "question 2: 'info' quotes the right answer \"едно\""},
        {"help names only a wrong answer", "# t3", "text = \"Въпрос\"\nhelp = \"Не е две, нито единствено.\"",
         "", ""},
        {"the question itself holds the answer", "# t4", "text = \"Едно или две?\"\nhelp = \"едно\"", "", ""},
        {"picture larger than the window", "# t5", "text = \"Въпрос\"\npicture = { file = \"big.png\", alt = \"Схема\" }", "warning",
         "question 5: the picture \"big.png\" is 800 x 600 pixels, larger than the window (792 x 554 at the "
         "design size)"},
        {"explanation picture larger than the window", "# t5",
         "text = \"Въпрос\"\nlarge_picture = { file = \"big.png\", kind = 2, alt = \"Схема\" }", "warning",
         "question 5: the picture \"big.png\" is 800 x 600 pixels"},
        {"picture without words", "# t5", "text = \"Въпрос\"\npicture = \"fits.png\"", "warning",
         "question 5: the picture \"fits.png\" has no text alternative: a student with a screen reader hears "
         "only that there is a picture. Write what it shows: picture = { file = \"fits.png\", alt = \"...\" }"},
        {"picture with empty words", "# t5", "text = \"Въпрос\"\nlarge_picture = { file = \"fits.png\", alt = \" \" }",
         "warning", "question 5: the picture \"fits.png\" has no text alternative"},
        {"picture as large as the window", "# t5", "text = \"Въпрос\"\npicture = { file = \"fits.png\", alt = \"Схема\" }", "", ""},
        {"picture linked inside the folder", "# t5", "text = \"Въпрос\"\npicture = { file = \"in.png\", alt = \"Схема\" }", "", ""},
        {"picture with bytes after its end", "# t5", "text = \"Въпрос\"\npicture = { file = \"tail.png\", alt = \"Схема\" }", "warning",
         "question 5: the picture \"tail.png\" has 8 bytes after the end of the PNG picture; they are not "
         "carried"},
        // Pictures the program could not show, refused by the generator.
        {"picture linked out of the folder", "# t5", "text = \"Въпрос\"\npicture = \"out.png\"", "error",
         "question 5: picture: the picture file \"out.png\" is a link to ../outside.png, outside the folder; "
         "put the file itself there"},
        {"damaged picture", "# t5", "text = \"Въпрос\"\npicture = \"damaged.png\"", "error",
         "question 5: picture: the picture file \"damaged.png\" is damaged: the checksum of its IDAT chunk at "
         "byte 33 does not match"},
        {"picture the window cannot show", "# t5", "text = \"Въпрос\"\npicture = \"scan.png\"", "error",
         "question 5: picture: the picture file \"scan.png\" is 7000 x 5000 pixels, which take 133.5 MiB when "
         "shown, more than the 128 MiB the window allows a picture (it would show an empty picture); make it "
         "smaller, at most 6853 x 4895 pixels"},
        {"a PNG bomb", "# t5", "text = \"Въпрос\"\nlarge_picture = \"bomb.png\"", "error",
         "question 5: large_picture: the picture file \"bomb.png\" is 20000 x 20000 pixels, which take 1525.9 "
         "MiB when shown, more than the 128 MiB the window allows a picture"},
        {"pixel data no decoder reads", "# t5",
         "text = \"Въпрос\"\npicture = { file = \"spoilt.png\", alt = \"Развалена картина\" }",
         KV_AUTHOR_CONVERTS_PICTURES ? "error" : "",
         KV_AUTHOR_CONVERTS_PICTURES ? "question 5: picture: the picture file \"spoilt.png\" cannot be shown: Qt "
                                       "cannot decode it ("
                                     : ""},
        {"picture file over 16 MiB", "# t5", "text = \"Въпрос\"\npicture = \"huge.png\"", "error",
         "question 5: picture: the picture file \"huge.png\" has 17825792 bytes; a picture is at most 16 MiB"},
        {"picture cut short", "# t5", "text = \"Въпрос\"\nlarge_picture = \"cut.png\"", "error",
         "question 5: large_picture: the picture file \"cut.png\" is cut short: its IDAT chunk at byte 33 is not "
         "whole"},
        // Errors: the generator's rules and the TOML parser's messages, translated.
        {"letter in the key", "# k1", "key = \"1O00000\"", "error",
         "question 1: the key \"1O00000\" must have 0 or 1 in each of characters 1 to 4 (one per answer)"},
        {"key without quotes", "# k1", "key = 0100000", "error",
         "the key 0100000 is written without quotes, so it reads as a number, and a number may not start "
         "with "
         "0: write key = \"0100000\""},
        {"typographic quotes", "# t1", "text = „Въпрос“", "error",
         "the value of 'text' starts with a typographic quote („ or “); texts must be in straight double "
         "quotes: text = \"...\""},
        {"quote not closed", "# t2", "text = \"Въпрос\ncontinued\"", "error",
         "a text in quotes is not closed before the end of the line: end it with \" on the same line, or "
         "write "
         "a text of several lines between triple quotes"},
        {"control character", "# t3", "text = \"Въпрос\vнов ред\"", "error",
         "the line holds an invisible control character (often a line break copied from a word processor)"},
        {"field twice", "# t4", "text = \"Въпрос\"\ntext = \"Пак\"", "error",
         "'text' is written twice in the same table"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new folder for each row, so that nothing the row before wrote can show in this one.
        CheckFolder folder;
        const std::string marker = std::string(c.line);
        const std::string source = replaceLine(validSource(), marker, c.replacement);
        folder.write(QByteArray::fromStdString(source));
        const AuthorRun run = RunAuthor({QStringLiteral("check"), folder.path()});
        // A warning leaves the exit status at 0, the same as no finding, so the status cannot tell
        // these two apart; the comparison of the text does.
        const bool error = std::string(c.severity) == "error";
        EXPECT_EQ(run.exitCode, error ? 1 : 0) << run.errors;
        if (std::string(c.severity).empty()) {
            EXPECT_EQ(run.errors, "");
            continue;
        }
        // The finding's line is the marked one; an unclosed quote is found on
        // the line before, where the text starts.
        const bool unclosed = std::string(c.replacement).find("\ncontinued") != std::string::npos;
        const int fieldLine = lineOf(source, marker) - (unclosed ? 1 : 0);
        const std::string prefix = folder.toml() + ":" + std::to_string(fieldLine) + ": " + c.severity + ": ";
        // rfind from position 0 looks at the very start only, so the finding must be the first
        // thing printed, not merely somewhere in the output.
        EXPECT_EQ(run.errors.rfind(prefix + c.text, 0), 0U)
            << "expected " << prefix << c.text << "\ngot " << run.errors;
        // One line break means one finding: the changed line must not set off a second one
        // elsewhere.
        EXPECT_EQ(std::count(run.errors.begin(), run.errors.end(), '\n'), 1) << run.errors;
    }
}

TEST(Check, AWindows1251FileIsToldToBeSavedAsUtf8) {
    CheckFolder folder;
    // "Въпрос" in Windows-1251 on the first question's text line.
    std::string source = validSource();
    const auto at = source.find("Въпрос 1");
    // The word takes 12 bytes in UTF-8 and 6 in Windows-1251. 0xC2 announces a second byte between
    // 0x80 and 0xBF, and 0xFA is none, so the file stops being valid UTF-8 right here. The rest
    // stays UTF-8 and no line break is touched, so the line is still that of # t1.
    source.replace(at, std::string("Въпрос").size(), "\xC2\xFA\xEF\xF0\xEE\xF1");
    folder.write(QByteArray::fromStdString(source));
    const AuthorRun run = RunAuthor({QStringLiteral("check"), folder.path()});
    EXPECT_EQ(run.exitCode, 1);
    // The whole output is compared: the wrong encoding gives this one finding, with no others that
    // follow from the unreadable text.
    EXPECT_EQ(run.errors,
              folder.toml() + ":" + std::to_string(lineOf(source, "# t1")) +
                  ": error: the file is not saved as UTF-8 (it is probably Windows-1251, which some "
                  "editors call ANSI or Cyrillic): open it in a text editor and save it again with the "
                  "encoding UTF-8\n");
}

TEST(Check, TheBuildsGeneratorGivesTheSameSentence) {
    CheckFolder folder;
    const std::string source = replaceLine(validSource(), "# k2", "key = 0010000");
    folder.write(QByteArray::fromStdString(source));
    QTemporaryDir out;
    QProcess generator;
    generator.start(QString::fromUtf8(KV_BUNDLEGEN),
                    {QStringLiteral("--folder"), folder.path(), QStringLiteral("--symbol"),
                     QStringLiteral("b"), QStringLiteral("--out"), out.filePath(QStringLiteral("b.cpp")),
                     QStringLiteral("--prefix"), QStringLiteral(":/b")});
    // The exit code and the output mean something only once the process has ended, so a generator
    // that hangs stops the test here.
    ASSERT_TRUE(generator.waitForFinished(30000));
    EXPECT_EQ(generator.exitCode(), 1);
    const std::string line = std::to_string(lineOf(source, "# k2"));
    // The generator prints no severity between the line and the sentence. That is the one
    // difference from what check says about the same file below.
    EXPECT_EQ(
        generator.readAllStandardError().toStdString(),
        folder.toml() + ":" + line +
            ": the key 0010000 is written without quotes, so it reads as a number, and a number may not "
            "start with 0: write key = \"0010000\"\n");
    const AuthorRun check = RunAuthor({QStringLiteral("check"), folder.path()});
    EXPECT_EQ(check.errors,
              folder.toml() + ":" + line +
                  ": error: the key 0010000 is written without quotes, so it reads as a number, and a "
                  "number may not start with 0: write key = \"0010000\"\n");
}

// test.toml is read only inside its folder: a link to a source elsewhere is
// refused, naming where it leads; a link inside the folder is followed.
TEST(Check, TheSourceIsNeverReadThroughALinkOutOfTheFolder) {
    CheckFolder folder;
    const QString elsewhere = QDir(folder.path()).filePath(QStringLiteral("../elsewhere.toml"));
    WriteFile(elsewhere, QByteArray::fromStdString(validSource()));
    // write() is not used here, because test.toml has to be the link itself.
    ASSERT_TRUE(QFile::link(QStringLiteral("../elsewhere.toml"), QString::fromStdString(folder.toml())));
    const AuthorRun out = RunAuthor({QStringLiteral("check"), folder.path()});
    EXPECT_EQ(out.exitCode, 1);
    // The finding has no line number: it concerns the file as a whole, not a place in it.
    EXPECT_EQ(out.errors, folder.toml() + ": error: is a link to ../elsewhere.toml, outside the folder; put the "
                                          "file itself there\n");

    // Removing a link leaves its target alone, and link() fails while the name is taken, so the
    // old link goes first.
    QFile::remove(QString::fromStdString(folder.toml()));
    WriteFile(QDir(folder.path()).filePath(QStringLiteral("mine.toml")), QByteArray::fromStdString(validSource()));
    ASSERT_TRUE(QFile::link(QStringLiteral("mine.toml"), QString::fromStdString(folder.toml())));
    const AuthorRun in = RunAuthor({QStringLiteral("check"), folder.path()});
    EXPECT_EQ(in.exitCode, 0) << in.errors;
}

// A test larger than a program carries (64 MiB: test.toml and each picture
// as often as questions name it) is refused when the sizes add up to more,
// before the rest is read.
TEST(Check, ATestLargerThanAProgramCarriesIsRefused) {
    CheckFolder folder;
    // A picture of 15 MiB: the PNG, then zeros after its end.
    const QString big = QDir(folder.path()).filePath(QStringLiteral("big15.png"));
    WriteFile(big, MakePng(10, 10));
    QFile file(big);
    // ReadWrite keeps the PNG just written, where WriteOnly would empty the file; resize() then
    // adds the zeros. At 15 MiB the file stays below the 16 MiB allowed for one picture, so that
    // limit is not the one that refuses the test.
    ASSERT_TRUE(file.open(QIODevice::ReadWrite) && file.resize(15 * 1024 * 1024));
    file.close();
    std::string source = validSource();
    for (int q = 1; q <= 5; ++q) {
        source = replaceLine(source, "# t" + std::to_string(q),
                             "text = \"Въпрос\"\npicture = \"big15.png\"");
    }
    folder.write(QByteArray::fromStdString(source));
    const AuthorRun run = RunAuthor({QStringLiteral("check"), folder.path()});
    EXPECT_EQ(run.exitCode, 1);
    // Four uses make 60 MiB and still fit into 64; the fifth makes 75, so the error stands at
    // question 5. The sentence is searched for and not compared with the whole output, so other
    // findings may stand beside it.
    EXPECT_NE(run.errors.find(folder.toml() + ":" + std::to_string(lineOf(source, "# t5")) +
                              ": error: question 5: picture: with the picture file \"big15.png\" the test takes more "
                              "than 64 MiB (test.toml and every picture, as often as questions name it), the most a "
                              "test program carries"),
              std::string::npos)
        << run.errors;
}

TEST(Check, AMissingFolderIsAnError) {
    QTemporaryDir dir;
    // The name is never created in the new temporary directory, so the folder is certain to be
    // missing.
    const AuthorRun run = RunAuthor({QStringLiteral("check"), dir.filePath(QStringLiteral("none"))});
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_NE(run.errors.find("error: the test folder has no test.toml"), std::string::npos) << run.errors;
}

}  // namespace
