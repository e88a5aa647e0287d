// kvarelon-author import run on hand-made banks (tests/import/data): every
// construct of Moodle XML and GIFT lands in the test field a teacher
// expects, the folder it writes is one the build takes, and every question
// it cannot carry is named with its line and reason.

#include <gtest/gtest.h>

#include <QDir>
#include <QDirIterator>
#include <QTemporaryDir>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "author_run.h"
#include "support/small_disk.h"

namespace {

using kv::bundlegen::Rows;
using namespace kv::testing;

int lineOf(const std::string& text, const std::string& marker) {
    const auto at = text.find(marker);
    if (at == std::string::npos) return -1;
    return 1 +
           static_cast<int>(std::count(text.begin(), text.begin() + static_cast<std::ptrdiff_t>(at), '\n'));
}

// A question the run should name, and a part of what it should say about it. The marker is looked
// up in the bank itself, so lines may be added to a bank without changing a number here. The same
// marker may come in several rows, since a question can have several warnings.
struct Refusal {
    const char* marker;  // text on the question's first line (GIFT) or in its <name> (XML)
    std::string reason;
};

void ExpectListed(const std::string& errors, const QString& bank, int line, const std::string& reason) {
    const std::string expected = bank.toStdString() + ":" + std::to_string(line) + ": warning: ";
    bool found = false;
    // One line of the bank can have several warnings, so the search goes on after each hit. Each
    // hit is cut at its own line end first; without that, a reason could be found in the warning
    // of another question further down.
    for (std::size_t at = errors.find(expected); at != std::string::npos;
         at = errors.find(expected, at + 1)) {
        const auto end = errors.find('\n', at);
        found = found || errors.substr(at, end - at).find(reason) != std::string::npos;
    }
    EXPECT_TRUE(found) << "expected at line " << line << ": " << reason << "\nin:\n" << errors;
}

TEST(ImportMoodleXml, CarriesEveryConstructAndListsWhatItCannot) {
    QTemporaryDir dir;
    const QString folder = dir.filePath(QStringLiteral("bulevi"));
    const QString bank = DataFile("bank.xml");
    // The bank's answer order is asked for because keys and answers are compared by place below;
    // by default the import gives the answers an order of their own. The identifier expected
    // below, BULEVI, is the folder's name in capitals.
    const AuthorRun run = RunAuthor({QStringLiteral("import"), bank, QStringLiteral("-o"), folder,
                                     QStringLiteral("--answer-order"), QStringLiteral("bank")});
    ASSERT_EQ(run.exitCode, 0) << run.errors;

    const auto read = ReadFolder(folder);
    // The folder is read back with the generator's own reader, so the model is what a build would
    // get. The problems are asserted first, since the rows indexed below can be relied on only
    // when the folder was read without any.
    ASSERT_TRUE(read.problems.empty()) << Problems(read);
    // Questions are counted from 1 in the model's lists. listAwtori[0] holds subject, topic,
    // author, identifier, number of questions and number of answers, the two counts as text; the
    // author is empty because none was given.
    const auto& m = read.model;
    // The subject is the category the bank's category lies in.
    EXPECT_EQ(m.listAwtori[0], (Rows{"Информатика", "Булеви функции", "", "BULEVI", "5", "4"}));

    // Question 1: HTML with CDATA and entities, feedback, hints, a grade, a
    // partly right answer.
    EXPECT_EQ(m.textWyp[1],
              (Rows{"<Помислете> за думата \"и\".",
                    "С какво свързвате понятието конюнкция?\nИзберете един отговор – само един."}));
    // Place 0 holds the help text and places 1 to 4 the answers. With four answers, places 5 and 6
    // keep their own numbers as text, which is why "5" and "6" are expected there.
    EXPECT_EQ(m.distrak[1], (Rows{"Сравнете с умножението на 0 и 1.", "Логическо ИЛИ", "Логическо И",
                                  "Умножение", "Отрицание", "5", "6", ""}));
    // otgowori[0] holds the keys and otgowori[1] the weights. The 1 at the second character marks
    // answer 2, "Логическо И". The partly right "Умножение" has a 0, so the half of the marks it
    // gives in Moodle is lost and has to be named in the list below.
    EXPECT_EQ(m.otgowori[0][1], "0100000");
    EXPECT_EQ(m.otgowori[1][1], "2");
    // The explanation has a fixed order: the right answer, the general feedback with its list
    // turned into lines, then the feedback of single answers, each after the words of its answer.
    EXPECT_EQ(m.textOpis[1],
              (Rows{"", "Верен отговор: Логическо И", "Конюнкцията е логическо И.", "- 1 ^ 1 = 1",
                    "- иначе 0", "Логическо ИЛИ – Това е дизюнкция.", "Логическо И – Точно така."}));
    // Question 2: several right answers by positive credit, HTML escaped
    // instead of CDATA, a fractional grade.
    EXPECT_EQ(m.textWyp[2][1], "Кои равенства са верни?\nОтбележете всички.");
    // Answers 1 and 2 both have positive credit, so both get a 1 in the key.
    EXPECT_EQ(m.otgowori[0][2], "1100000");
    EXPECT_EQ(m.otgowori[1][2], "1.5");
    EXPECT_EQ(m.textOpis[2], (Rows{"", "Верни отговори: ¬(A v B) = ¬A ^ ¬B; ¬(A ^ B) = ¬A v ¬B"}));
    // Question 3: base64 pictures of the question and of the feedback.
    ASSERT_TRUE(m.grafikaW[3].has_value());
    // The sizes tell the two pictures apart: the one of 4 x 3 belongs to the question, the one 20
    // pixels wide to the explanation.
    EXPECT_EQ(m.grafikaW[3]->width, 4);
    EXPECT_EQ(m.grafikaW[3]->height, 3);
    ASSERT_TRUE(m.grafikaO[3].has_value());
    EXPECT_EQ(m.grafikaO[3]->width, 20);
    // Each with its words, from its <img>'s alt.
    EXPECT_EQ(m.grafikaW[3]->alt, "схема");
    EXPECT_EQ(m.grafikaO[3]->alt, "таблица на истинност");
    EXPECT_EQ(m.grafikaSpiW[3], "1");
    EXPECT_EQ(m.textWyp[3][1], "Коя функция реализира схемата?");
    // Questions 4 and 5: plain text keeps "<", the auto format its line break.
    EXPECT_EQ(m.textWyp[4][1], "Колко е 2 < 3 ?");
    EXPECT_EQ(m.textWyp[5][1], "Кога A → B е 0?\nЕдин ред по-долу.");
    // No key asks for an argument by being short.
    for (int q = 1; q <= 5; ++q) EXPECT_EQ(m.otgowori[0][static_cast<std::size_t>(q)].size(), 7U);

    const std::string source = ReadFile(bank).toStdString();
    // The first two rows concern a question that is carried but loses something on the way, so it
    // stands in the test and among the warnings. The others are left out of the test, each for a
    // reason of its own.
    const std::vector<Refusal> listed = {
        {"<text>Конюнкция</text>",
         "its score differs from Moodle's: in Moodle \"Умножение\" gives 50% of the question's marks, here it "
         "gives nothing; only \"Логическо И\" scores"},
        {"<text>Конюнкция</text>", "feedback for right, partly right and wrong answers is not carried"},
        {"<text>Списък</text>", "is not carried: it has 3 answers, the test's questions have 4"},
        {"<text>Пет отговора</text>", "is not carried: it has 5 answers, the test's questions have 4"},
        {"<text>Седем отговора</text>", "is not carried: it has 7 answers; a test question has at most 6"},
        {"<text>Таблица</text>", "is not carried: the question text holds a table"},
        {"<text>Формула</text>", "is not carried: the question text holds a formula"},
        {"<text>Вярно или не</text>", "is not carried: it has 2 answers, the test's questions have 4"},
        {"<text>Кратък отговор</text>", "is not carried: a short-answer question"},
        {"<text>Без верен отговор</text>", "is not carried: no answer gives full marks"},
        {"<text>Външна картина</text>", "is not carried: the picture \"a.png\" is not embedded in the bank"},
    };
    for (const Refusal& r : listed) {
        // The marker is the line with the question's name, while the warning points to the
        // <question> element one line above it; hence the - 1.
        ExpectListed(run.errors, bank, lineOf(source, r.marker) - 1, r.reason);
    }

    // check must stay silent, without even a warning: what it would complain of, such as a short
    // key or a picture without words, the import has to avoid by itself.
    const AuthorRun check = RunAuthor({QStringLiteral("check"), folder});
    EXPECT_EQ(check.exitCode, 0) << check.errors;
    EXPECT_EQ(check.errors, "") << "an imported test needs no corrections";
}

TEST(ImportMoodleXml, OptionsChooseTheQuestionsTheAnswerCountAndTheFilling) {
    QTemporaryDir dir;
    const QString folder = dir.filePath(QStringLiteral("out"));
    // None of the five chosen questions has more than five answers, so with --fill each of them
    // can be brought to the five that --answers asks for. The other options replace what the
    // import would otherwise take from the bank or the folder's name.
    const AuthorRun run = RunAuthor(
        {QStringLiteral("import"), DataFile("bank.xml"), QStringLiteral("-o"), folder,
         QStringLiteral("--answer-order"), QStringLiteral("bank"),
         QStringLiteral("--questions"), QStringLiteral("1-4,6"), QStringLiteral("--answers"),
         QStringLiteral("5"), QStringLiteral("--fill"), QStringLiteral("Никое от изброените"),
         QStringLiteral("--identifier"), QStringLiteral("BUL_5"), QStringLiteral("--subject"),
         QStringLiteral("Информатика"), QStringLiteral("--author"), QStringLiteral("Автор: И. Петрова")});
    ASSERT_EQ(run.exitCode, 0) << run.errors;
    // The bank holds 14 questions and five are chosen, so nine are left out. They are counted
    // apart from questions that could not be carried.
    EXPECT_NE(run.out.find("9 left out by --questions"), std::string::npos) << run.out;
    const auto read = ReadFolder(folder);
    ASSERT_TRUE(read.problems.empty()) << Problems(read);
    const auto& m = read.model;
    EXPECT_EQ(m.listAwtori[0],
              (Rows{"Информатика", "Булеви функции", "Автор: И. Петрова", "BUL_5", "5", "5"}));
    // A question of four answers gets one filling answer, one of three two;
    // filled places are wrong answers.
    EXPECT_EQ(m.distrak[1][5], "Никое от изброените");
    // The filling goes after the bank's answers, so it moves no key: answer 2 is still the right
    // one.
    EXPECT_EQ(m.otgowori[0][1], "0100000");
    // The second filling is marked (2), because two answers with the same words in one question
    // would be reported by check as repeated.
    EXPECT_EQ(m.distrak[4], (Rows{"", "Вярно", "Невярно", "Не знам", "Никое от изброените",
                                  "Никое от изброените (2)", "6", ""}));
    // Lists, superscripts and subscripts as plain text.
    EXPECT_EQ(m.textWyp[4][1], "Подредете:\n1. първо\n2. второ\nx² + H₂O");
    // Question 5 of the test is number 6 of the bank: the carried questions are numbered anew,
    // without gaps.
    EXPECT_EQ(m.distrak[5][5], "1") << "the bank's five answers, unfilled";
    // A question of 3 answers in a test of 5 has 5 - 3 = 2 places to fill. The author is told,
    // since these answers are not the bank's own.
    EXPECT_NE(run.errors.find("2 missing answer places are filled with \"Никое от изброените\""),
              std::string::npos)
        << run.errors;
}

TEST(ImportGift, CarriesEveryConstructAndListsWhatItCannot) {
    QTemporaryDir dir;
    const QString folder = dir.filePath(QStringLiteral("gift"));
    const QString bank = DataFile("bank.gift");
    const AuthorRun run = RunAuthor({QStringLiteral("import"), bank, QStringLiteral("-o"), folder,
                                     QStringLiteral("--answer-order"), QStringLiteral("bank")});
    ASSERT_EQ(run.exitCode, 0) << run.errors;
    const auto read = ReadFolder(folder);
    ASSERT_TRUE(read.problems.empty()) << Problems(read);
    const auto& m = read.model;
    // The topic is the category; the subject, with no category above it, the bank's name.
    EXPECT_EQ(m.listAwtori[0], (Rows{"bank", "Булеви функции", "", "GIFT", "6", "4"}));
    // Titles are not shown; per-answer and general feedback go to the explanation.
    EXPECT_EQ(m.textWyp[1][1], "С какво свързвате понятието конюнкция?");
    EXPECT_EQ(m.otgowori[0][1], "0100000");
    // The same order as from Moodle XML: the right answer, the general feedback, then the feedback
    // of single answers.
    EXPECT_EQ(m.textOpis[1], (Rows{"", "Верен отговор: Логическо И", "Конюнкцията е логическо И.",
                                   "Логическо ИЛИ – Това е дизюнкция.", "Логическо И – Точно така."}));
    // Escapes.
    EXPECT_EQ(m.textWyp[2][1], "Кое е вярно за символите ~ = # { } : и \\?");
    // In GIFT the signs = ~ # { } steer the reading, so a text has them behind a backslash. They
    // must arrive bare: a backslash left over would be shown to students, and a sign taken as
    // syntax would split the answer in two.
    EXPECT_EQ(m.distrak[2][1], "Те се пишат с обратна наклонена черта: = ~ # { }");
    EXPECT_EQ(m.distrak[2][3], "Пишат се два пъти: ==");
    EXPECT_EQ(m.distrak[2][4], "Пишат се в кавички: \"=\"");
    // Weights: the positive ones are the right answers.
    EXPECT_EQ(m.otgowori[0][3], "1100000");
    EXPECT_EQ(m.distrak[3][1], "¬(A v B) = ¬A ^ ¬B");
    // A missing-word question: the answers stand for the gap.
    EXPECT_EQ(m.textWyp[4][1], "Дизюнкцията на A и 1 е _____ при всяко A.");
    // The answers of a missing-word question stand in the middle of the sentence. Underscores mark
    // their place and the words after them are kept, so the key works as in any other question.
    EXPECT_EQ(m.otgowori[0][4], "1000000");
    // [html] with a picture that lies next to the bank.
    EXPECT_EQ(m.textWyp[5][1], "Кога A → B е 0?");
    ASSERT_TRUE(m.grafikaW[5].has_value());
    // A GIFT bank holds only the picture's name, so the file is looked for in the bank's own
    // folder. The width shows that it was found and read.
    EXPECT_EQ(m.grafikaW[5]->width, 4);
    // A question without a title, on one line.
    EXPECT_EQ(m.textWyp[6][1], "Въпрос без заглавие: колко е 1 ^ 0?");
    EXPECT_EQ(m.distrak[6][1], "0");
    // The bank's comment stays with its question.
    const std::string toml = ReadFile(QDir(folder).filePath(QStringLiteral("test.toml"))).toStdString();
    // This fails too when the comment is missing: find() then gives npos, the largest value, which
    // is not less than the place of the question.
    EXPECT_LT(toml.find("# Въпрос за конюнкцията"), toml.find("С какво свързвате"));

    const std::string source = ReadFile(bank).toStdString();
    const std::vector<Refusal> listed = {
        {"::Конюнкция::", "in Moodle \"Умножение\" gives 50% of the question's marks, here it gives nothing"},
        {"::Вярно/невярно::", "is not carried: it has 2 answers, the test's questions have 4"},
        {"::Кратък::", "is not carried: a short-answer question"},
        {"::Съответствие::", "is not carried: a matching question"},
        {"::Число::", "is not carried: a numerical question"},
        {"::Есе::", "is not carried: an essay question"},
        {"::Незатворен::", "is not carried: its answers, opened by {, are not closed by }"},
        {"::Липсваща картина::",
         "is not carried: its picture \"missing.png\" next to the bank cannot be read"},
    };
    for (const Refusal& r : listed) {
        // In this bank a question's title stands on its first line, so the marker's line is the
        // warning's line, without the - 1 of the XML banks.
        ExpectListed(run.errors, bank, lineOf(source, r.marker), r.reason);
    }
    const AuthorRun check = RunAuthor({QStringLiteral("check"), folder});
    EXPECT_EQ(check.exitCode, 0) << check.errors;
}

// An entity the bank uses but does not define stays in the text as written;
// one it declares as a file is never read, and listed with its line.
TEST(ImportMoodleXml, AnEntityNeverVanishesUnseen) {
    QTemporaryDir dir;
    QByteArray xml =
        "<?xml version=\"1.0\"?>\n<!DOCTYPE quiz SYSTEM \"quiz.dtd\" [<!ENTITY ext SYSTEM \"file:///etc/hostname\">]>\n"
        "<quiz>\n";
    // Five questions are the fewest a test may have, so the import succeeds and the text can be
    // looked at.
    for (int q = 1; q <= 5; ++q) {
        xml += "<question type=\"multichoice\"><name><text>В" + QByteArray::number(q) +
               "</text></name><questiontext format=\"plain_text\"><text>" +
               (q == 1 ? QByteArray("Текст с &undefined; и &ext; край") : "Въпрос " + QByteArray::number(q)) +
               "</text></questiontext><answer fraction=\"100\"><text>да</text></answer>"
               "<answer fraction=\"0\"><text>не</text></answer></question>\n";
    }
    xml += "</quiz>\n";
    const QString bank = dir.filePath(QStringLiteral("bank.xml"));
    WriteFile(bank, xml);
    const QString folder = dir.filePath(QStringLiteral("out"));
    const AuthorRun run = RunAuthor({QStringLiteral("import"), bank, QStringLiteral("-o"), folder});
    ASSERT_EQ(run.exitCode, 0) << run.errors;
    EXPECT_NE(run.errors.find(bank.toStdString() +
                              ":2: warning: the bank declares the entity &ext; as the file \"file:///etc/hostname\", "
                              "which is never read: where the bank uses it, nothing stands"),
              std::string::npos)
        << run.errors;
    const auto read = ReadFolder(folder);
    ASSERT_TRUE(read.problems.empty()) << Problems(read);
    // Two blanks stand before край: those around &ext;, with nothing between them. The undefined
    // entity is still there letter for letter, so the author can see it and correct the bank.
    EXPECT_EQ(read.model.textWyp[1][1], "Текст с &undefined; и  край");
}

// Five plain GIFT questions of four answers, then `extra`.
QByteArray giftBank(int questions, const std::string& extra = {}) {
    std::string s;
    for (int q = 1; q <= questions; ++q) {
        s += "::В" + std::to_string(q) + "::Въпрос " + std::to_string(q) + " {=да ~не ~може би ~никога}\n\n";
    }
    return QByteArray::fromStdString(s + extra);
}

// Whole-bank refusals: nothing is written, and the author is told why.
TEST(Import, RefusesABankItCannotMakeATestOfAndWritesNothing) {
    // The message begins with the bank's file name; the loop puts the bank's folder before it.
    struct Case {
        const char* name;
        const char* file;
        QByteArray bank;
        const char* message;
    };
    const std::vector<Case> cases = {
        {"damaged XML", "bank.xml",
         "<?xml version=\"1.0\"?>\n<quiz>\n<question type=\"multichoice\">\n<name><text>A</text></name>\n"
         "<questiontext><text>x</text>\n</quiz>\n",
         "bank.xml:3: warning: question 1 \"A\" is not carried: its XML is damaged at line 6"},
        {"not a quiz", "bank.xml", "<?xml version=\"1.0\"?>\n<html><body/></html>\n",
         "bank.xml:2: error: this is not a Moodle XML question bank: its first element is <html>, not "
         "<quiz>"},
        {"four questions", "bank.gift", giftBank(4),
         "bank.gift: error: 4 questions can be carried; a test needs at least 5, so nothing is written"},
        {"no questions", "bank.gift", "// only a comment\n", "bank.gift: error: the bank holds no questions"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir dir;
        const QString bank = dir.filePath(QString::fromUtf8(c.file));
        WriteFile(bank, c.bank);
        const QString folder = dir.filePath(QStringLiteral("out"));
        const AuthorRun run = RunAuthor({QStringLiteral("import"), bank, QStringLiteral("-o"), folder});
        EXPECT_EQ(run.exitCode, 1);
        // The path is cut just before the file name, because the message starts with it. Path,
        // line, severity and sentence are then searched for in one piece.
        EXPECT_NE(
            run.errors.find(bank.toStdString().substr(0, bank.size() - std::strlen(c.file)) + c.message),
            std::string::npos)
            << run.errors;
        // Even an empty folder would be a trace of the refused import, so the folder itself must
        // be missing and not just its test.toml.
        EXPECT_FALSE(QDir(folder).exists());
    }
}

TEST(Import, CarriesFortyQuestionsAndListsTheRest) {
    QTemporaryDir dir;
    const QString bank = dir.filePath(QStringLiteral("big.gift"));
    // Three questions more than a test holds.
    WriteFile(bank, giftBank(43));
    const QString folder = dir.filePath(QStringLiteral("out"));
    const AuthorRun run = RunAuthor({QStringLiteral("import"), bank, QStringLiteral("-o"), folder});
    ASSERT_EQ(run.exitCode, 0) << run.errors;
    const auto read = ReadFolder(folder);
    ASSERT_TRUE(read.problems.empty()) << Problems(read);
    // The count is text, like the other fields of this row. The first 40 questions are taken in
    // the bank's order, so numbers 41 to 43 are the ones left over.
    EXPECT_EQ(read.model.listAwtori[0][4], "40");
    // A question that does not fit is a warning and no error: the exit status stays 0, and each of
    // the three has to be named.
    for (int q = 41; q <= 43; ++q) {
        EXPECT_NE(run.errors.find("question " + std::to_string(q) + " \"В" + std::to_string(q) +
                                  "\" is not carried: it does not fit: a test holds at most 40 questions"),
                  std::string::npos)
            << run.errors;
    }
}

TEST(Import, KeepsAnExistingTestUnlessToldToReplaceIt) {
    QTemporaryDir dir;
    const QString bank = dir.filePath(QStringLiteral("bank.gift"));
    WriteFile(bank, giftBank(5));
    const QString folder = dir.filePath(QStringLiteral("out"));
    const QString toml = QDir(folder).filePath(QStringLiteral("test.toml"));
    // The file holds nothing but a comment. It is the presence of test.toml that stops the import,
    // not its being a valid test.
    WriteFile(toml, "# the teacher's own work\n");
    const AuthorRun kept = RunAuthor({QStringLiteral("import"), bank, QStringLiteral("-o"), folder});
    EXPECT_EQ(kept.exitCode, 1);
    EXPECT_NE(kept.errors.find("the folder already holds a test"), std::string::npos) << kept.errors;
    // The exit status alone would not show a file that was emptied before the refusal, so the
    // contents are compared too.
    EXPECT_EQ(ReadFile(toml), "# the teacher's own work\n");

    const AuthorRun replaced =
        RunAuthor({QStringLiteral("import"), bank, QStringLiteral("-o"), folder, QStringLiteral("--force")});
    EXPECT_EQ(replaced.exitCode, 0) << replaced.errors;
    EXPECT_TRUE(ReadFolder(folder).problems.empty());
    // Nothing is left beside it: no temporary file, no hidden folder.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden),
              (QStringList{QStringLiteral("bank.gift"), QStringLiteral("out")}));
    // The test and the starting configuration it did not have.
    EXPECT_EQ(QDir(folder).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden),
              (QStringList{QStringLiteral("config.toml"), QStringLiteral("test.toml")}));
}

// Every entry of a folder, below it, with its bytes (a link as its target,
// a folder as "/").
std::map<std::string, QByteArray> Snapshot(const QString& folder) {
    // A map is ordered by path, so two snapshots are equal whatever order the file system lists
    // the entries in.
    std::map<std::string, QByteArray> files;
    // Hidden and System are needed to see dot files and links that lead nowhere; without them
    // something left behind would go unnoticed. Subdirectories alone does not enter linked
    // folders, so the walk cannot leave the folder or run in a circle.
    QDirIterator it(folder, QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        const QFileInfo info(path);
        const std::string name = QDir(folder).relativeFilePath(path).toStdString();
        // The link is tested for first, because isDir() follows a link and would show a link to a
        // folder as the folder itself. symLinkTarget() gives an absolute path even for a link
        // written as a relative one.
        files[name] = info.isSymLink() ? QByteArray("-> ") + info.symLinkTarget().toUtf8()
                      : info.isDir()   ? QByteArray("/")
                                       : ReadFile(path);
    }
    return files;
}

// --force replaces a test in one step: the new test is whole before it takes
// the folder's place, and the teacher's other files stay.
TEST(Import, ReplacesATestInOneStepAndKeepsTheTeachersOtherFiles) {
    QTemporaryDir dir;
    const QString bank = dir.filePath(QStringLiteral("bank.gift"));
    // Six questions now and five in the second import, so the number of questions tells which of
    // the two tests is in the folder.
    WriteFile(bank, giftBank(6));
    const QString folder = dir.filePath(QStringLiteral("test"));
    ASSERT_EQ(RunAuthor({QStringLiteral("import"), bank, QStringLiteral("-o"), folder}).exitCode, 0);
    // Three things the import does not write itself: a file, a file in a subfolder and a link.
    // When a new folder takes the place of the old one, they have to be brought over and would
    // otherwise be lost.
    WriteFile(folder + QStringLiteral("/notes.txt"), "what to change next year\n");
    WriteFile(folder + QStringLiteral("/drafts/q7.txt"), "a question to come\n");
    ASSERT_TRUE(QFile::link(QStringLiteral("notes.txt"), folder + QStringLiteral("/notes-link")));

    WriteFile(bank, giftBank(5));
    // The folder is named with a slash at the end this time. It must still mean the same folder,
    // and what is built beside it must not end up inside it.
    const AuthorRun run =
        RunAuthor({QStringLiteral("import"), bank, QStringLiteral("-o"), folder + QLatin1Char('/'),
                   QStringLiteral("--force")});
    ASSERT_EQ(run.exitCode, 0) << run.errors;
    const auto read = ReadFolder(folder);
    ASSERT_TRUE(read.problems.empty()) << Problems(read);
    EXPECT_EQ(read.model.listAwtori[0][4], "5");
    // at() throws for a name that is missing, so a lost file fails the test and cannot pass for an
    // empty one.
    const auto now = Snapshot(folder);
    EXPECT_EQ(now.at("notes.txt"), "what to change next year\n");
    EXPECT_EQ(now.at("drafts/q7.txt"), "a question to come\n");
    // The link must still be a link: a copy of notes.txt in its place would show that file's bytes
    // here. The absolute path is expected because Snapshot writes targets that way.
    EXPECT_EQ(now.at("notes-link"),
              QByteArray("-> ") + QFileInfo(folder + QStringLiteral("/notes.txt")).absoluteFilePath().toUtf8());
    // Whatever was used to build the new test or to hold the old one must be gone from the place
    // beside the folder.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden),
              (QStringList{QStringLiteral("bank.gift"), QStringLiteral("test")}));
}

// What -o may name: a new folder or a folder; a link or a file is refused
// by name and left as it is.
TEST(Import, RefusesALinkOrAFileAsTheFolder) {
    QTemporaryDir dir;
    const QString bank = dir.filePath(QStringLiteral("bank.gift"));
    WriteFile(bank, giftBank(5));
    const QString real = dir.filePath(QStringLiteral("real"));
    QDir().mkpath(real);
    const QString link = dir.filePath(QStringLiteral("link"));
    // The link leads to an empty folder, which would be accepted if it were named directly. So it
    // is the link that is refused, not the place it leads to.
    ASSERT_TRUE(QFile::link(real, link));
    const QString file = dir.filePath(QStringLiteral("file"));
    WriteFile(file, "kept\n");
    struct Case {
        QString out;
        std::string says;
    };
    // Both messages begin with the path given to -o and have no line number, as they concern no
    // place in the bank.
    for (const Case& c : {Case{link, link.toStdString() + ": error: is a symbolic link to " + real.toStdString() +
                                         "; name the folder itself\n"},
                          Case{file, file.toStdString() + ": error: is a file, not a folder\n"}}) {
        SCOPED_TRACE(c.out.toStdString());
        const AuthorRun run = RunAuthor({QStringLiteral("import"), bank, QStringLiteral("-o"), c.out});
        EXPECT_EQ(run.exitCode, 1);
        // The listing's warnings come first; the refusal is the last line.
        EXPECT_TRUE(run.errors.ends_with(c.says)) << run.errors;
    }
    // An empty folder here shows that the link was not followed: no test was written where it
    // leads.
    EXPECT_TRUE(QDir(real).isEmpty());
    EXPECT_EQ(ReadFile(file), "kept\n");
    // The four entries are bank.gift, real, link and file; a fifth would be something the refused
    // runs left behind.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden).size(), 4);
}

// A replacement that fails (a full disk, a disk turned read-only) leaves the
// old test exactly as it was, says the system's reason, and leaves nothing
// beside it. On a small RAM disk of its own: as root only.
TEST(Import, AFailedReplaceLeavesTheOldTestWhole) {
    // For any other user the test is reported as skipped and not as passed, so it stays visible
    // that nothing was tried.
    if (::geteuid() != 0) GTEST_SKIP() << "needs root to mount a small disk";
    struct Case {
        const char* name;
        const char* reason;
    };
    // The reasons are the system's own sentences in English, which is the language RunAuthor asks
    // for unless told otherwise.
    for (const Case& c : {Case{"full", "No space left on device"}, Case{"read-only", "Read-only file system"}}) {
        SCOPED_TRACE(c.name);
        QTemporaryDir dir;
        const QString disk = dir.filePath(QStringLiteral("disk"));
        QDir().mkpath(disk);
        // `small` is declared after `dir`, so it is destroyed first, before the temporary
        // directory it is mounted in is removed. The order of the two declarations must stay.
        kv::testing::SmallDisk small(disk, "512k");
        ASSERT_TRUE(small.mounted());
        // The bank and its picture lie outside the small disk, so they take none of its 512k and
        // can be read whatever state that disk is in.
        const QString bank = dir.filePath(QStringLiteral("bank.gift"));
        WriteFile(bank, giftBank(5));
        const QString folder = disk + QStringLiteral("/test");
        ASSERT_EQ(RunAuthor({QStringLiteral("import"), bank, QStringLiteral("-o"), folder}).exitCode, 0);
        WriteFile(folder + QStringLiteral("/notes.txt"), "mine\n");
        // Taken after notes.txt is added and before the disk is spoilt: this is the state the
        // failed run has to leave.
        const auto before = Snapshot(disk + QStringLiteral("/test"));

        // The new test has a large picture, so that it cannot fit.
        WriteFile(dir.filePath(QStringLiteral("p.png")), MakePng(300, 300));
        // The bank now has a sixth question that the imported test lacks, so a replacement that
        // stopped halfway would show in the snapshot.
        WriteFile(bank, giftBank(5, "::Картина::[html]<p>Схема</p><img src=\"p.png\"> {=да ~не ~може би ~никога}\n"));
        // c.name is a plain pointer; the string_view makes this a comparison of letters and not of
        // addresses. The disk is filled or locked only now, because the first import had to
        // succeed on it.
        if (std::string_view(c.name) == "full") {
            ASSERT_TRUE(small.fill());
        } else {
            ASSERT_TRUE(small.makeReadOnly());
        }
        // Listed after the disk is filled, so that a file the filling may have put there belongs
        // to the state before the run.
        const QStringList listing = QDir(disk).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden);
        const AuthorRun run =
            RunAuthor({QStringLiteral("import"), bank, QStringLiteral("-o"), folder, QStringLiteral("--force")});
        EXPECT_EQ(run.exitCode, 1);
        EXPECT_NE(run.errors.find(c.reason), std::string::npos) << run.errors;
        // The author is told both why the import failed and that the old test is untouched; the
        // comparisons after this hold the second sentence to its word.
        EXPECT_NE(run.errors.find("; " + folder.toStdString() + " is left as it was"), std::string::npos)
            << run.errors;
        EXPECT_EQ(Snapshot(folder), before);
        // The snapshot covers the test folder alone. This listing covers the place beside it,
        // where a half-made folder would stay.
        EXPECT_EQ(QDir(disk).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden), listing);
        EXPECT_TRUE(ReadFolder(folder).problems.empty());
    }
}

// Links planted where the import writes its temporary files, and a picture
// next to the bank that is a link out of the bank's folder: neither is
// followed, and nothing outside -o changes.
TEST(Import, PlantedLinksAreNeverFollowed) {
    QTemporaryDir dir;
    const QString victim = dir.filePath(QStringLiteral("victim"));
    WriteFile(victim, "the teacher's other file\n");
    // The bank gets a folder of its own, so that ../secret.png lies outside it and yet inside the
    // temporary directory.
    const QString banks = dir.filePath(QStringLiteral("banks"));
    const QString bank = banks + QStringLiteral("/bank.gift");
    WriteFile(bank, giftBank(5, "::Картина::[html]<p>Схема</p><img src=\"p.png\"> {=да ~не ~може би ~никога}\n"));
    WriteFile(dir.filePath(QStringLiteral("secret.png")), MakePng(4, 3));
    // The link leads to a whole picture of a size the window can show, so where it lies is the one
    // reason for refusing it.
    ASSERT_TRUE(QFile::link(QStringLiteral("../secret.png"), banks + QStringLiteral("/p.png")));
    const QString folder = dir.filePath(QStringLiteral("out"));
    QDir().mkpath(folder);
    // The final names with .part added, for the source, for question 1 and for question 6, the one
    // with the picture. Writing through any of these links would overwrite the victim file.
    for (const char* name : {"test.toml.part", "question-01.png.part", "question-06.png.part"}) {
        ASSERT_TRUE(QFile::link(victim, folder + QLatin1Char('/') + QString::fromUtf8(name)));
    }
    // No --force is needed: the folder exists but holds no test.toml, so there is no test to
    // protect.
    const AuthorRun run = RunAuthor({QStringLiteral("import"), bank, QStringLiteral("-o"), folder});
    EXPECT_EQ(run.exitCode, 0) << run.errors;
    // This is the file the three links lead to; its old contents show that none of them was
    // written through.
    EXPECT_EQ(ReadFile(victim), "the teacher's other file\n");
    EXPECT_NE(run.errors.find("question 6 \"Картина\" is not carried: its picture \"p.png\" next to the bank is "
                              "a link to ../secret.png, outside the folder; put the file itself there"),
              std::string::npos)
        << run.errors;
    // The five plain questions still make a test, so losing question 6 costs a warning and not the
    // whole import.
    const auto read = ReadFolder(folder);
    EXPECT_TRUE(read.problems.empty()) << Problems(read);
    // Not even an unused picture file may be left in the folder for the refused question.
    EXPECT_FALSE(QFile::exists(folder + QStringLiteral("/question-06.png")));
}

// A picture larger than the window can show is scaled down to fit, and the
// import says so; a damaged one is not carried, with the reason.
TEST(Import, ScalesDownAPictureTheWindowCannotShow) {
    QTemporaryDir dir;
    // At four bytes a pixel 6000 x 6000 takes 137.3 MiB, over the 128 MiB allowed, while the 5495
    // x 5495 expected below takes 115.2 MiB. The picture is square and must stay so when it is
    // scaled.
    WriteFile(dir.filePath(QStringLiteral("scan.png")), MakePng(6000, 6000));
    WriteFile(dir.filePath(QStringLiteral("spoilt.png")), MakePng(20, 10, 2, 8, -1, true));
    const QString bank = dir.filePath(QStringLiteral("bank.gift"));
    WriteFile(bank, giftBank(5, "::Скан::[html]<p>Скан</p><img src=\"scan.png\"> {=да ~не ~може би ~никога}\n\n"
                                "::Развален::[html]<p>Развален</p><img src=\"spoilt.png\"> {=да ~не ~може би ~никога}\n"));
    const QString folder = dir.filePath(QStringLiteral("out"));
    const AuthorRun run = RunAuthor({QStringLiteral("import"), bank, QStringLiteral("-o"), folder});
    ASSERT_EQ(run.exitCode, 0) << run.errors;
    // A build that converts no pictures cannot scale one either. Question 6 is then refused with
    // its size, and the rest of the test, which expects the scaled picture, does not apply.
    if (!KV_AUTHOR_CONVERTS_PICTURES) {
        EXPECT_NE(run.errors.find("question 6 \"Скан\" is not carried: the picture \"scan.png\" is 6000 x 6000 pixels"),
                  std::string::npos)
            << run.errors;
        return;
    }
    EXPECT_NE(run.errors.find(":11: warning: question 6 \"Скан\": the picture \"scan.png\" is 6000 x 6000 pixels, "
                              "more than the window can show (137.3 MiB when shown, at most 128 MiB); it is scaled "
                              "down to 5495 x 5495 pixels"),
              std::string::npos)
        << run.errors;
    // The sentence is compared up to the bracket, after which the decoder's own words follow;
    // those may differ from one Qt version to another.
    EXPECT_NE(run.errors.find("question 7 \"Развален\" is not carried: the picture \"spoilt.png\" cannot be shown: "
                              "Qt cannot decode it ("),
              std::string::npos)
        << run.errors;
    const auto read = ReadFolder(folder);
    ASSERT_TRUE(read.problems.empty()) << Problems(read);
    ASSERT_TRUE(read.model.grafikaW[6].has_value());
    // The picture was really written in the announced size. Question 6 keeps its number because
    // the five before it are all carried.
    EXPECT_EQ(read.model.grafikaW[6]->width, 5495);
    // check applies the same limit to pictures, so one that was still too large after scaling
    // would be an error here.
    const AuthorRun check = RunAuthor({QStringLiteral("check"), folder});
    EXPECT_EQ(check.exitCode, 0) << check.errors;
}

// What the build would refuse, the import refuses, by the same limits: a
// GIFT bank with one line of a megabyte makes a test.toml over 1 MiB.
TEST(Import, RefusesATestTheBuildWouldRefuse) {
    QTemporaryDir dir;
    const QString bank = dir.filePath(QStringLiteral("bank.gift"));
    // The text has 1100 x 1024 = 1126400 letters, while 1 MiB is 1048576 bytes. This one question
    // is too large for a test source by itself, which is why the error can name it.
    WriteFile(bank, giftBank(5, "::Дълъг::" + std::string(1100 * 1024, 'x') + " {=да ~не ~може би ~никога}\n"));
    const QString folder = dir.filePath(QStringLiteral("out"));
    const AuthorRun run = RunAuthor({QStringLiteral("import"), bank, QStringLiteral("-o"), folder});
    EXPECT_EQ(run.exitCode, 1);
    // The sizes in bytes are left out of the comparison, as they depend on how test.toml is laid
    // out. On a failure the printed text is cut to 2000 characters, since a question of this bank
    // is over a megabyte long.
    EXPECT_NE(run.errors.find(bank.toStdString() + ": error: the test.toml made from this bank would have "),
              std::string::npos)
        << run.errors.substr(0, 2000);
    EXPECT_NE(run.errors.find("bytes, and a test source is at most 1 MiB, so the build would refuse it; question 6 of "
                              "the test alone takes "),
              std::string::npos)
        << run.errors.substr(0, 2000);
    EXPECT_FALSE(QDir(folder).exists());
    // Without it, the rest is a test the build takes.
    const AuthorRun rest = RunAuthor({QStringLiteral("import"), bank, QStringLiteral("-o"), folder,
                                      QStringLiteral("--questions"), QStringLiteral("1-5")});
    // Questions 1 to 5 of the same bank are enough for a test. The import needs no --force, so the
    // refused run left nothing in its way.
    EXPECT_EQ(rest.exitCode, 0) << rest.errors.substr(0, 2000);
    EXPECT_TRUE(ReadFolder(folder).problems.empty());
}

// A bank's picture with bytes after its end: only the picture is written.
TEST(Import, APictureIsWrittenUpToItsEnd) {
    QTemporaryDir dir;
    const QByteArray png = MakePng(4, 3);
    WriteFile(dir.filePath(QStringLiteral("p.png")), png + "and a tail of other bytes");
    const QString bank = dir.filePath(QStringLiteral("bank.gift"));
    // Four plain questions and the one with the picture make the five a test needs. The picture
    // belongs to the last of them, hence the name question-05.png below.
    WriteFile(bank, giftBank(4, "::Картина::[html]<p>Схема</p><img src=\"p.png\"> {=да ~не ~може би ~никога}\n"));
    const QString folder = dir.filePath(QStringLiteral("out"));
    const AuthorRun run = RunAuthor({QStringLiteral("import"), bank, QStringLiteral("-o"), folder});
    ASSERT_EQ(run.exitCode, 0) << run.errors;
    // The file equals the picture as it was before the tail was added, so a PNG the window can
    // show is copied byte for byte and not encoded anew.
    EXPECT_EQ(ReadFile(folder + QStringLiteral("/question-05.png")), png);
}

// A picture's words (its <img>'s alt) come with it from either format, into
// the picture's alt; a picture without them is carried, and check says so.
TEST(Import, CarriesAPicturesWordsFromEitherFormat) {
    QTemporaryDir dir;
    const QByteArray png = MakePng(4, 3);
    QByteArray xml = "<?xml version=\"1.0\"?>\n<quiz>\n";
    // Question 1 has a picture with words, question 2 one without, and the other three have no
    // picture.
    for (int q = 1; q <= 5; ++q) {
        xml += "<question type=\"multichoice\">\n<name><text>В" + QByteArray::number(q) +
               "</text></name>\n<questiontext format=\"html\"><text><![CDATA[Какво показва схемата?";
        // The words hold quotes written as &quot; and a line break followed by a blank. They are
        // expected as one line: the entities become quotes, and the break with its blank becomes a
        // single blank.
        if (q == 1) xml += "<img src=\"@@PLUGINFILE@@/p.png\" alt=\"схема на &quot;веригата&quot;\n с ключ\">";
        if (q == 2) xml += "<img src=\"@@PLUGINFILE@@/p.png\">";
        xml += "]]></text>";
        if (q <= 2) xml += "<file name=\"p.png\" encoding=\"base64\">" + png.toBase64() + "</file>";
        xml += "</questiontext>\n<answer fraction=\"100\"><text>да</text></answer>"
               "<answer fraction=\"0\"><text>не</text></answer>\n</question>\n";
    }
    xml += "</quiz>\n";
    WriteFile(dir.filePath(QStringLiteral("bank.xml")), xml);
    // The GIFT bank takes its picture from this file, while the XML bank carries the same bytes
    // inside itself.
    WriteFile(dir.filePath(QStringLiteral("p.png")), png);
    WriteFile(dir.filePath(QStringLiteral("bank.gift")),
              giftBank(4, "::Схема::[html]Какво показва схемата?<img src=\"p.png\" alt=\"схема\"> {=да ~не ~може би "
                          "~никога}\n"));
    struct Case {
        const char* bank;
        std::size_t question;
        const char* alt;
    };
    // The GIFT picture comes after four plain questions, so it belongs to question 5.
    for (const Case& c : {Case{"bank.xml", 1, "схема на \"веригата\" с ключ"}, Case{"bank.gift", 5, "схема"}}) {
        SCOPED_TRACE(c.bank);
        // Each bank gets a folder of its own, since the second import would be refused in a folder
        // that already holds a test. The one named out-bank.xml is checked once more after the
        // loop.
        const QString folder = dir.filePath(QStringLiteral("out-") + QString::fromLatin1(c.bank));
        const AuthorRun run = RunAuthor({QStringLiteral("import"), dir.filePath(QString::fromLatin1(c.bank)),
                                         QStringLiteral("-o"), folder});
        ASSERT_EQ(run.exitCode, 0) << run.errors;
        const auto read = ReadFolder(folder);
        ASSERT_TRUE(read.problems.empty()) << Problems(read);
        ASSERT_TRUE(read.model.grafikaW[c.question].has_value());
        EXPECT_EQ(read.model.grafikaW[c.question]->alt, c.alt);
        const AuthorRun check = RunAuthor({QStringLiteral("check"), folder});
        EXPECT_EQ(check.exitCode, 0) << check.errors;
        // Only findings about this question's picture are ruled out. In the XML bank question 2
        // does bring a warning, and the exit status above is still 0.
        EXPECT_EQ(check.errors.find("question " + std::to_string(c.question) + ": the picture"), std::string::npos)
            << check.errors;
    }
    // Question 2 of the Moodle bank has a picture and no words for it.
    const AuthorRun check = RunAuthor({QStringLiteral("check"), dir.filePath(QStringLiteral("out-bank.xml"))});
    // The finding names the picture as the import wrote it, after its question, and not p.png as
    // in the bank.
    EXPECT_NE(check.errors.find(": warning: question 2: the picture \"question-02.png\" has no text alternative"),
              std::string::npos)
        << check.errors;
}

// A GIFT file saved as UTF-16 (with its byte order mark or without) is read
// as UTF-16, never as Windows-1251.
TEST(Import, ReadsAUtf16GiftFile) {
    const std::string text = giftBank(5).toStdString();
    const QString unicode = QString::fromStdString(text);
    // The little-endian copy starts with the byte order mark FF FE. The big-endian one has no
    // mark, so it has to be recognised from its text alone.
    QByteArray little("\xFF\xFE");
    QByteArray big;
    // Each character is split into two bytes, the low one first for `little` and last for `big`.
    // The letter В is U+0412, so it gives 12 04 in the one and 04 12 in the other.
    for (const QChar c : unicode) {
        little += static_cast<char>(c.unicode() & 0xFF);
        little += static_cast<char>(c.unicode() >> 8);
        big += static_cast<char>(c.unicode() >> 8);
        big += static_cast<char>(c.unicode() & 0xFF);
    }
    for (const QByteArray& bytes : {little, big}) {
        QTemporaryDir dir;
        const QString bank = dir.filePath(QStringLiteral("bank.gift"));
        WriteFile(bank, bytes);
        const QString folder = dir.filePath(QStringLiteral("out"));
        const AuthorRun run = RunAuthor({QStringLiteral("import"), bank, QStringLiteral("-o"), folder,
                                         QStringLiteral("--answer-order"), QStringLiteral("bank")});
        ASSERT_EQ(run.exitCode, 0) << run.errors;
        // A file read as Windows-1251 is announced among the warnings, so the absence of that name
        // shows that the other way was taken. The texts compared below would come out garbled too.
        EXPECT_EQ(run.errors.find("Windows-1251"), std::string::npos) << run.errors;
        const auto read = ReadFolder(folder);
        ASSERT_TRUE(read.problems.empty()) << Problems(read);
        EXPECT_EQ(read.model.textWyp[1][1], "Въпрос 1");
        EXPECT_EQ(read.model.distrak[1][1], "да");
    }
}

TEST(Import, ReadsAWindows1251GiftFileAndSaysSo) {
    QTemporaryDir dir;
    const QString bank = dir.filePath(QStringLiteral("bank.gift"));
    // "Въпрос" and "да"/"не" in Windows-1251.
    QByteArray bytes;
    for (int q = 1; q <= 5; ++q) {
        // The first two bytes, C2 FA, already rule out UTF-8, since FA cannot follow C2 there.
        // Each hex escape is followed by another escape or by a character that is no hex digit, so
        // none of them takes in a letter too many.
        bytes += "\xC2\xFA\xEF\xF0\xEE\xF1 " + QByteArray::number(q) + " {=\xE4\xE0 ~\xED\xE5}\r\n\r\n";
    }
    WriteFile(bank, bytes);
    const QString folder = dir.filePath(QStringLiteral("out"));
    const AuthorRun run = RunAuthor({QStringLiteral("import"), bank, QStringLiteral("-o"), folder});
    ASSERT_EQ(run.exitCode, 0) << run.errors;
    EXPECT_NE(run.errors.find("warning: the file is not UTF-8 text; it is read as Windows-1251"),
              std::string::npos);
    const auto read = ReadFolder(folder);
    ASSERT_TRUE(read.problems.empty()) << Problems(read);
    EXPECT_EQ(read.model.textWyp[1][1], "Въпрос 1");
    // The bank's order was not asked for, so the two answers may have changed places and да is
    // accepted in either.
    EXPECT_TRUE(read.model.distrak[1][1] == "да" || read.model.distrak[1][2] == "да");
    // Without --answers the test takes the number its bank's questions have, here two.
    EXPECT_EQ(read.model.listAwtori[0][5], "2");
}

}  // namespace

namespace {

// A 2 x 2 BMP picture, 24 bits a pixel: what an old bank often embeds.
QByteArray bmp2x2() {
    // The letters BM belong to a file header of 14 bytes; the picture header of 40 makes 54, and
    // the pixels take 16, so the file has 70 bytes in all. BMP stores numbers with the low byte
    // first, which the two helpers see to.
    QByteArray b("BM");
    const auto le32 = [&b](int v) {
        // Takes the lowest eight bits, then shifts on by eight for the next byte: 70 is written as
        // 46 00 00 00.
        for (int i = 0; i < 4; ++i) b += static_cast<char>((v >> (8 * i)) & 0xFF);
    };
    const auto le16 = [&b](int v) {
        b += static_cast<char>(v & 0xFF);
        b += static_cast<char>((v >> 8) & 0xFF);
    };
    // The length of the whole file: 54 + 16.
    le32(70);
    le32(0);
    // Where the pixels begin: 14 + 40.
    le32(54);
    le32(40);
    // The width, then the height. A positive height means that the bottom row is stored first.
    le32(2);
    le32(2);
    le16(1);
    le16(24);
    le32(0);
    // The size of the pixels: two rows of 8 bytes.
    le32(16);
    le32(2835);
    le32(2835);
    le32(0);
    le32(0);
    // Each row has two pixels of three bytes, in the order blue, green, red, and two zeros,
    // because a BMP row is filled up to a multiple of four bytes. The bottom row is red and blue,
    // the top one green and white.
    b += QByteArray::fromHex(
        "0000ffff00000000"
        "00ff00ffffff0000");
    return b;
}

TEST(ImportMoodleXml, ConvertsAPictureToPngOrSaysWhyItCannot) {
    if (!KV_AUTHOR_CONVERTS_PICTURES) {
        GTEST_SKIP() << "the engine-only build converts no pictures (it has no Qt Gui)";
    }
    QTemporaryDir dir;
    QByteArray xml = "<?xml version=\"1.0\"?>\n<quiz>\n";
    // Six questions, because question 2 is refused and a test needs five.
    for (int q = 1; q <= 6; ++q) {
        const QByteArray picture = q == 1   ? bmp2x2()
                                   : q == 2 ? QByteArray("this is no picture")
                                            : QByteArray();
        xml += "<question type=\"multichoice\">\n<name><text>В" + QByteArray::number(q) +
               "</text></name>\n<questiontext format=\"html\"><text><![CDATA[Въпрос";
        if (!picture.isEmpty()) {
            xml += "<img src=\"@@PLUGINFILE@@/p.bmp\">]]></text><file name=\"p.bmp\" encoding=\"base64\">" +
                   picture.toBase64() + "</file>";
        } else {
            xml += "]]></text>";
        }
        xml +=
            "</questiontext>\n<answer fraction=\"100\"><text>да</text></answer>"
            "<answer fraction=\"0\"><text>не</text></answer>\n</question>\n";
    }
    xml += "</quiz>\n";
    const QString bank = dir.filePath(QStringLiteral("bank.xml"));
    WriteFile(bank, xml);
    const QString folder = dir.filePath(QStringLiteral("out"));
    const AuthorRun run = RunAuthor({QStringLiteral("import"), bank, QStringLiteral("-o"), folder});
    ASSERT_EQ(run.exitCode, 0) << run.errors;
    EXPECT_NE(run.errors.find(bank.toStdString() +
                              ":8: warning: question 2 \"В2\" is not carried: the picture "
                              "\"p.bmp\" is in a format this tool cannot read (save it as PNG)"),
              std::string::npos)
        << run.errors;
    const auto read = ReadFolder(folder);
    ASSERT_TRUE(read.problems.empty()) << Problems(read);
    ASSERT_TRUE(read.model.grafikaW[1].has_value());
    // The size must survive the conversion. The BMP belongs to question 1 of the bank, which is
    // also question 1 of the test.
    EXPECT_EQ(read.model.grafikaW[1]->width, 2);
    EXPECT_EQ(read.model.grafikaW[1]->height, 2);
    // The name alone would prove little: the first four bytes show that the contents are PNG too,
    // and not a BMP under a new name.
    EXPECT_EQ(ReadFile(QDir(folder).filePath(QStringLiteral("question-01.png"))).left(4),
              QByteArray("\x89PNG"));
}

}  // namespace

namespace {

TEST(Import, ListsEveryQuestionWithItsFateAndWritesNothing) {
    QTemporaryDir dir;
    // No -o is given with --list: the questions are judged as for an import, but the result is
    // only printed.
    const AuthorRun run =
        RunAuthor({QStringLiteral("import"), DataFile("bank.gift"), QStringLiteral("--list"),
                   QStringLiteral("--questions"), QStringLiteral("2-12")});
    ASSERT_EQ(run.exitCode, 0) << run.errors;
    // One line for each of the 13 questions and one for the counts.
    EXPECT_EQ(std::count(run.out.begin(), run.out.end(), '\n'), 14) << run.out;
    // The three numbers add up to the bank's: 5 + 6 + 2 = 13. The range 2-12 leaves out the first
    // and the last question. The line break at the front makes sure the sentence begins a line of
    // its own.
    EXPECT_NE(run.out.find("\nThe bank holds 13 questions: 5 carried, 6 not carried (each listed with the "
                           "reason), 2 left out by --questions.\n"),
              std::string::npos)
        << run.out;
    // Numbers in the bank and in the test differ: with question 1 left out, question 2 of the bank
    // becomes question 1 of the test. The row for question 8 has no line break at its end, so more
    // may follow the reason there.
    for (const char* line : {
             "question 1 \"Конюнкция\", line 6, 4 answers: left out by --questions\n",
             "question 2 \"Escapes\", line 14, 4 answers: question 1 of the test, its answers in an order of "
             "their own\n",
             "question 8 \"Кратък\", line 41, 2 answers: not carried: a short-answer question",
             "question 13 \"Липсваща картина\", line 51, 4 answers: left out by --questions\n",
         }) {
        EXPECT_NE(run.out.find(line), std::string::npos) << line << "\nin:\n" << run.out;
    }
    EXPECT_TRUE(QDir(dir.path()).isEmpty());
}

}  // namespace

namespace {

// The counts of a run's last lines: "The bank holds N questions: C carried,
// L not carried ...": N, C and L, which must add up.
struct Counts {
    // -1 stands for a count that was not found, so that a missing last line cannot look like a
    // bank of 0 questions.
    int total = -1;
    int carried = -1;
    int listed = -1;
};

Counts countsOf(const std::string& out) {
    Counts c;
    const auto at = out.find("The bank holds ");
    if (at != std::string::npos) {
        // %*[^:] passes over the rest of the word up to the colon without storing it. sscanf stops
        // at the first part that does not fit and leaves the later counts at -1. The words are
        // English, so this reads runs in the default language only.
        std::sscanf(out.c_str() + at, "The bank holds %d question%*[^:]: %d carried, %d not carried", &c.total,
                    &c.carried, &c.listed);
    }
    return c;
}

// A bank as Moodle writes it with its defaults: the combined feedback on
// every question, a question damaged in the middle, Moodle 1.9's picture,
// tags, an ID number, links to the bank's files, a description.
TEST(ImportMoodleXml, ReadsAnExportWithMoodlesDefaultsWhole) {
    QTemporaryDir dir;
    const QString folder = dir.filePath(QStringLiteral("algebra"));
    const QString bank = DataFile("moodle-defaults.xml");
    const AuthorRun run = RunAuthor({QStringLiteral("import"), bank, QStringLiteral("-o"), folder,
                                     QStringLiteral("--answer-order"), QStringLiteral("bank")});
    ASSERT_EQ(run.exitCode, 0) << run.errors;
    const Counts counts = countsOf(run.out);
    // Seven carried and four listed: the damaged question 5, the true/false question 6, the
    // description 7 and the matching question 11. The description counts as not carried although
    // its text is used.
    EXPECT_EQ(counts.total, 11) << run.out;
    EXPECT_EQ(counts.carried, 7) << run.out;
    EXPECT_EQ(counts.listed, 4) << run.out;
    EXPECT_EQ(counts.total, counts.carried + counts.listed);

    const auto read = ReadFolder(folder);
    ASSERT_TRUE(read.problems.empty()) << Problems(read);
    const auto& m = read.model;
    // Bank questions 8 to 10 become questions 5 to 7 of the test, since bank numbers 5, 6 and 7
    // give no question of their own.
    EXPECT_EQ(m.listAwtori[0][4], "7");
    EXPECT_EQ(m.listAwtori[0][1], "Алгебра 7");
    // The blank inside an index, and code indented with &nbsp;.
    EXPECT_EQ(m.textWyp[2][1], "Разложете 25y² - 50yx:\nif a:\n    b = 1");
    // Moodle 1.9's <image_base64> is the question's picture.
    ASSERT_TRUE(m.grafikaW[3].has_value());
    EXPECT_EQ(m.grafikaW[3]->width, 4);
    // The link's words stay.
    EXPECT_EQ(m.textWyp[4][1], "Вижте работния лист. Колко е 7 . 8?");
    // The description goes before the questions after it.
    EXPECT_EQ(m.textWyp[5][1], "Влак тръгва от София в 8 ч. и пътува със 60 km/h.\n\nКъде е влакът в 10 ч.?");
    EXPECT_EQ(m.otgowori[0][6], "1010000");
    // The description's text is repeated before each question it belongs to, with a blank line
    // between them, so a student sees it with question 7 as well as with question 5.
    EXPECT_EQ(m.textWyp[7][1], "Влак тръгва от София в 8 ч. и пътува със 60 km/h.\n\nКолко е 6 . 7?");

    const std::string source = ReadFile(bank).toStdString();
    // Some rows share a marker: a carried question can lose several things, and each loss has a
    // warning of its own. For the damaged question two lines matter, the one where it starts and,
    // inside the sentence, the one where the XML breaks.
    const std::vector<Refusal> listed = {
        {"<text>Сбор</text>", "feedback for right, partly right and wrong answers is not carried"},
        {"<text>Сбор</text>", "its tags \"събиране\", \"7 клас\" are not carried"},
        {"<text>Сбор</text>", "its ID number \"ALG-001\" is not carried"},
        {"<text>Изнасяне</text>", "feedback for right, partly right and wrong answers is not carried"},
        {"<text>Работен лист</text>",
         "the question text links to the file \"worksheet.pdf\" of the bank, which the test cannot open"},
        {"<text>Работен лист</text>", "the picture in the feedback of answer 2 is not carried"},
        {"<text>Повреден</text>",
         "question 5 \"Повреден\" is not carried: its XML is damaged at line " +
             std::to_string(lineOf(source, "2 < 3")) + " ("},
        {"<text>Вярно или не</text>",
         "question 6 \"Вярно или не\" is not carried: it has 2 answers, the test's questions have 4"},
        {"<text>Задача за влака</text>",
         "question 7 \"Задача за влака\" is a description, not a question: its text is put before the text "
         "of questions 5 to 7 of the test"},
        {"<text>Произведение</text>", "feedback for right, partly right and wrong answers is not carried"},
        {"<text>Съответствие</text>", "question 11 \"Съответствие\" is not carried: a matching question"},
    };
    for (const Refusal& r : listed) {
        ExpectListed(run.errors, bank, lineOf(source, r.marker) - 1, r.reason);
    }
    // No question may be put down as having 0 answers: the damaged one and the description have to
    // be named for what they are.
    EXPECT_EQ(run.errors.find("has 0 answers"), std::string::npos) << run.errors;

    // The true/false question comes in as two answers with --answers 2.
    const AuthorRun tf = RunAuthor({QStringLiteral("import"), bank, QStringLiteral("--list"),
                                    QStringLiteral("--answers"), QStringLiteral("2")});
    // In a test of two answers the true/false question is the first one that fits, so number 6 of
    // the bank becomes question 1.
    EXPECT_NE(tf.out.find("question 6 \"Вярно или не\", line " +
                          std::to_string(lineOf(source, "<text>Вярно или не</text>") - 1) +
                          ", 2 answers: question 1 of the test"),
              std::string::npos)
        << tf.out;
    const Counts tfCounts = countsOf(tf.out);
    // Other questions are carried this time and others refused, but none may drop out of the
    // counts.
    EXPECT_EQ(tfCounts.total, tfCounts.carried + tfCounts.listed) << tf.out;
}

// Whatever damage or unknown element a bank holds, every question of it is
// counted: carried, or listed with the reason.
TEST(ImportMoodleXml, TheCountsAddUpWhateverTheDamage) {
    QTemporaryDir dir;
    // A whole question on a single line, with feedback and with an element the import does not
    // know, whose inner <text> must not be taken for the question's own. It has to be carried both
    // before and after the damaged one.
    const QByteArray good =
        "<question type=\"multichoice\"><name><text>Q</text></name><questiontext><text>Въпрос</text>"
        "</questiontext><correctfeedback><text>Your answer is correct.</text></correctfeedback>"
        "<partiallycorrectfeedback><text>Partly.</text></partiallycorrectfeedback>"
        "<incorrectfeedback><text>No.</text></incorrectfeedback><unknown><deep><text>x</text></deep></unknown>"
        "<answer fraction=\"100\"><text>да</text></answer><answer fraction=\"0\"><text>не</text></answer>"
        "</question>\n";
    // A bare <, an end tag that does not match, an attribute whose quote is never closed, and an
    // entity nobody declared. The open quote of the third row reaches on into the next question,
    // which must still be found.
    const std::vector<QByteArray> damages = {
        "<question type=\"multichoice\"><name><text>D</text></name><questiontext><text>a < b</text>"
        "</questiontext></question>\n",
        "<question type=\"multichoice\"><name><text>D</text></name><answer fraction=\"100\"><text>x</answer>"
        "</question>\n",
        "<question type=\"multichoice><name><text>D</text></name></question>\n",
        "<question type=\"multichoice\"><name><text>D</text></name><questiontext><text>&bad;</text>"
        "</questiontext></question>\n",
    };
    for (const QByteArray& damage : damages) {
        SCOPED_TRACE(damage.toStdString());
        QByteArray xml = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<quiz>\n";
        for (int q = 0; q < 3; ++q) xml += good;
        xml += damage;
        for (int q = 0; q < 3; ++q) xml += good;
        xml += "</quiz>\n";
        const QString bank = dir.filePath(QStringLiteral("bank.xml"));
        WriteFile(bank, xml);
        // All rows write into the same folder, so from the second row on there is a test to
        // replace; hence --force.
        const AuthorRun run = RunAuthor({QStringLiteral("import"), bank, QStringLiteral("-o"),
                                         dir.filePath(QStringLiteral("out")), QStringLiteral("--force")});
        ASSERT_EQ(run.exitCode, 0) << run.errors;
        const Counts counts = countsOf(run.out);
        EXPECT_EQ(counts.total, 7) << run.out;
        EXPECT_EQ(counts.carried, 6) << run.out;
        EXPECT_EQ(counts.listed, 1) << run.out;
        // Both the number and the line must be right: the damage may not shift the count of the
        // questions, nor be blamed on the one after it.
        EXPECT_NE(run.errors.find(bank.toStdString() + ":6: warning: question 4"), std::string::npos)
            << run.errors;
        EXPECT_NE(run.errors.find("damaged"), std::string::npos) << run.errors;
    }
}

}  // namespace

namespace {

// GIFT as teachers write it: stacked $CATEGORY lines, format markers on
// answers, ~=, a reading passage before its questions, true/false.
TEST(ImportGift, ReadsABankAsTeachersWriteIt) {
    QTemporaryDir dir;
    const QString folder = dir.filePath(QStringLiteral("colours"));
    const QString bank = DataFile("teacher.gift");
    // The filling is needed for the true/false questions, which have two answers in a test of
    // four. The bank's order keeps answers and keys in the places compared below.
    const AuthorRun run = RunAuthor({QStringLiteral("import"), bank, QStringLiteral("-o"), folder,
                                     QStringLiteral("--fill"), QStringLiteral("none of these"),
                                     QStringLiteral("--answer-order"), QStringLiteral("bank")});
    ASSERT_EQ(run.exitCode, 0) << run.errors;
    const Counts counts = countsOf(run.out);
    // The two listed ones are the passage and the essay question. The eight others keep the bank's
    // order, so question 5 of the bank is question 4 of the test.
    EXPECT_EQ(counts.total, 10) << run.out;
    EXPECT_EQ(counts.carried, 8) << run.out;
    EXPECT_EQ(counts.listed, 2) << run.out;

    const auto read = ReadFolder(folder);
    ASSERT_TRUE(read.problems.empty()) << Problems(read);
    const auto& m = read.model;
    EXPECT_EQ(m.listAwtori[0][1], "Colours");
    // Neither the second $CATEGORY line nor the title reaches the text; the
    // format markers set the format and are gone.
    EXPECT_EQ(m.textWyp[1][1], "What colour is the sky on a clear day?");
    // Place 0 is empty, as this question has no help text; the markers before the answers have
    // left no trace.
    EXPECT_EQ(m.distrak[1], (Rows{"", "blue", "green", "red", "yellow", "5", "6", ""}));
    EXPECT_EQ(m.textOpis[1], (Rows{"", "Верен отговор: blue", "green – No, that is grass."}));
    // ~= is a right answer.
    EXPECT_EQ(m.otgowori[0][2], "1000000");
    EXPECT_EQ(m.distrak[2][1], "green");
    EXPECT_EQ(m.otgowori[0][3], "1100000");
    // The passage goes before the three questions about it, not before the
    // grammar questions of the next category.
    const std::string passage = "Tom has a red bike. He rides it to school every day.\nHis sister has a blue one.\n\n";
    EXPECT_EQ(m.textWyp[4][1], passage + "What colour is Tom's bike?");
    EXPECT_EQ(m.textWyp[6][1], passage + "Tom rides his bike every day.");
    EXPECT_EQ(m.textWyp[7][1], "Choose the past tense of \"ride\".");
    // True/false: the answers Вярно and Невярно, the feedback for each.
    EXPECT_EQ(m.distrak[8][1], "Вярно");
    // Answer 2, Невярно, is the right one. The filled places are wrong answers and have a 0 like
    // the first.
    EXPECT_EQ(m.otgowori[0][8], "0100000");
    EXPECT_EQ(m.textOpis[8], (Rows{"", "Верен отговор: Невярно", "Вярно – It is \"children\".",
                                   "Невярно – Right: \"children\"."}));

    const std::string source = ReadFile(bank).toStdString();
    // The rows for Grass, Snow and Daily concern questions that are carried: the import tells how
    // it read a form that could have been meant otherwise.
    const std::vector<Refusal> listed = {
        {"::Grass::", "answer 1 is written ~=, which Moodle reads as a right answer (=)"},
        {"::Snow::", "answer 2 is written ~=, which Moodle reads as a right answer (=)"},
        {"::Passage::",
         "question 4 \"Passage\" is a description, not a question: its text is put before the text of "
         "questions 4 to 6 of the test"},
        {"::Daily::", "a true/false question, carried as a question with the answers \"Вярно\" and \"Невярно\""},
        {"::Essay::", "question 8 \"Essay\" is not carried: an essay question"},
    };
    for (const Refusal& r : listed) {
        ExpectListed(run.errors, bank, lineOf(source, r.marker), r.reason);
    }

    // With --descriptions introduction the passage is the introduction.
    const QString intro = dir.filePath(QStringLiteral("intro"));
    // The same bank once more, into a second folder. The answers may change places this time, so
    // only texts are compared.
    const AuthorRun second =
        RunAuthor({QStringLiteral("import"), bank, QStringLiteral("-o"), intro, QStringLiteral("--fill"),
                   QStringLiteral("none of these"), QStringLiteral("--descriptions"), QStringLiteral("introduction")});
    ASSERT_EQ(second.exitCode, 0) << second.errors;
    const auto introRead = ReadFolder(intro);
    ASSERT_TRUE(introRead.problems.empty()) << Problems(introRead);
    // The question now stands without the passage that was put before it in the first test.
    EXPECT_EQ(introRead.model.textWyp[4][1], "What colour is Tom's bike?");
    EXPECT_NE(second.errors.find("its text is put into the test's introduction"), std::string::npos)
        << second.errors;
    const std::string toml = ReadFile(QDir(intro).filePath(QStringLiteral("test.toml"))).toStdString();
    // The line breaks and the indent are part of what is searched for, so the passage must be the
    // first line of the list under [introduction].
    EXPECT_NE(toml.find("[introduction]\nlines = [\n  \"Tom has a red bike."), std::string::npos) << toml;
    // Where a description's text goes changes nothing in the counts: the bank still holds ten
    // questions.
    EXPECT_EQ(countsOf(second.out).total, 10);
}

}  // namespace

namespace {

// The import writes a starting configuration beside the test, which
// kvarelon-config takes as it is, names the next commands, and never
// replaces a configuration the folder already has.
TEST(Import, WritesAStartingConfigurationAndNamesTheNextCommands) {
    QTemporaryDir dir;
    // The folder's name becomes the identifier in capitals, with its hyphen and digit kept:
    // ALGEBRA-7.
    const QString folder = dir.filePath(QStringLiteral("algebra-7"));
    const AuthorRun run =
        RunAuthor({QStringLiteral("import"), DataFile("moodle-defaults.xml"), QStringLiteral("-o"), folder});
    ASSERT_EQ(run.exitCode, 0) << run.errors;
    const QString config = QDir(folder).filePath(QStringLiteral("config.toml"));
    const std::string text = ReadFile(config).toStdString();
    EXPECT_NE(text.find("identifier = \"ALGEBRA-7\""), std::string::npos) << text;
    // Seven is the number of questions carried from this bank, so the configuration asks for the
    // whole test.
    EXPECT_NE(text.find("compulsory_questions = 7\n"), std::string::npos) << text;
    // The command is compared with the real paths and the name of its result, so what is printed
    // can be run as it stands.
    EXPECT_NE(run.out.find("kvarelon-config build " + config.toStdString() + " --test " +
                           folder.toStdString() + " -o ALGEBRA-7.CFG"),
              std::string::npos)
        << run.out;
    EXPECT_NE(run.out.find("kvarelon-author check " + folder.toStdString()), std::string::npos) << run.out;

    // Runs the command the import has just named, with the result going to the temporary
    // directory. The written configuration is thus tried by the tool it is meant for, and not only
    // compared as text.
    QProcess tool;
    const QString cfg = dir.filePath(QStringLiteral("ALGEBRA-7.CFG"));
    tool.start(QStringLiteral(KV_CONFIG_TOOL),
               {QStringLiteral("build"), config, QStringLiteral("--test"), folder, QStringLiteral("-o"), cfg});
    ASSERT_TRUE(tool.waitForFinished(60000));
    EXPECT_EQ(tool.exitCode(), 0) << tool.readAllStandardError().toStdString();
    EXPECT_EQ(QFileInfo(cfg).size(), 3984);

    // A text no import would write, so it is plain to see whether the file was replaced. --force
    // covers the test and not the configuration.
    WriteFile(config, "# my own\n");
    const AuthorRun again = RunAuthor({QStringLiteral("import"), DataFile("moodle-defaults.xml"),
                                       QStringLiteral("-o"), folder, QStringLiteral("--force")});
    ASSERT_EQ(again.exitCode, 0) << again.errors;
    EXPECT_EQ(ReadFile(config), "# my own\n");
    EXPECT_NE(again.out.find("config.toml: kept as it was"), std::string::npos) << again.out;
}

}  // namespace

namespace {

// Where the right answers go: a bank with every key in one place comes in
// with the keys spread over the places (the same on every import), unless
// the bank asks to keep a question's order; the configuration says whether
// the answers are shuffled; check warns when the keys stay in one place.
TEST(Import, PutsTheRightAnswersInPlacesOfTheirOwnUnlessTheBankSaysNot) {
    QTemporaryDir dir;
    const QString bank = dir.filePath(QStringLiteral("always-e.xml"));
    QByteArray xml = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<quiz>\n";
    for (int q = 1; q <= 12; ++q) {
        // Question 12 keeps its order (its last answer is "all of the above").
        xml += "<question type=\"multichoice\"><name><text>В" + QByteArray::number(q) +
               "</text></name><questiontext><text>Въпрос " + QByteArray::number(q) + "</text></questiontext>" +
               (q == 12 ? "<shuffleanswers>0</shuffleanswers>" : "") + "<single>true</single>";
        // The fifth answer is the right one in each question. The texts carry question and place,
        // as in "отговор 3.5", so an answer can be followed wherever it is moved.
        for (int a = 1; a <= 5; ++a) {
            xml += "<answer fraction=\"" + QByteArray(a == 5 ? "100" : "0") + "\"><text>отговор " +
                   QByteArray::number(q) + "." + QByteArray::number(a) + "</text></answer>";
        }
        xml += "</question>\n";
    }
    xml += "</quiz>\n";
    WriteFile(bank, xml);

    // Returns the keys with question 1 at index 0, while the model counts from 1. Problems are
    // reported with EXPECT, because ASSERT can only leave a function that returns nothing.
    const auto keysOf = [](const QString& folder) {
        std::vector<std::string> keys;
        const auto read = ReadFolder(folder);
        EXPECT_TRUE(read.problems.empty()) << Problems(read);
        for (int q = 1; q <= 12; ++q) keys.push_back(read.model.otgowori[0][static_cast<std::size_t>(q)]);
        return keys;
    };
    const QString shuffled = dir.filePath(QStringLiteral("shuffled"));
    const AuthorRun run = RunAuthor({QStringLiteral("import"), bank, QStringLiteral("-o"), shuffled});
    ASSERT_EQ(run.exitCode, 0) << run.errors;
    // Eleven of twelve, because question 12 asks for its order. The author is told, since the test
    // no longer looks like the bank.
    EXPECT_NE(run.errors.find("warning: the answers of 11 of the 12 questions are put in an order of their own"),
              std::string::npos)
        << run.errors;
    EXPECT_NE(run.errors.find("question 12 keeps the bank's order, as the bank asks"), std::string::npos)
        << run.errors;
    const std::vector<std::string> keys = keysOf(shuffled);
    std::map<std::size_t, int> places;
    // find('1') gives the place of the right answer, from 0 to 4. Question 12 is left out of the
    // tally, as its place comes from the bank.
    for (int q = 0; q < 11; ++q) ++places[keys[static_cast<std::size_t>(q)].find('1')];
    EXPECT_EQ(places.size(), 5U) << "every place holds a right answer";
    // Eleven right answers do not fit into five places at two each, which makes ten, so some place
    // has to hold three; four in one place would mean that they are bunched.
    for (const auto& [place, count] : places) EXPECT_LE(count, 3) << "place " << place;
    EXPECT_EQ(keys[11], "0000100") << "the bank keeps question 12's order";
    // Each answer stays with its key.
    const auto read = ReadFolder(shuffled);
    for (int q = 1; q <= 11; ++q) {
        // The key counts places from 0, while distrak has the help text at 0, hence right + 1: in
        // the key "0010000" the 1 is at index 2 and its answer at distrak[q][3]. A key moved
        // without its answer would fail here.
        const std::size_t right = keys[static_cast<std::size_t>(q - 1)].find('1');
        EXPECT_EQ(read.model.distrak[static_cast<std::size_t>(q)][right + 1],
                  "отговор " + std::to_string(q) + ".5");
    }
    // The configuration leaves the answers where test.toml has them, since
    // question 12 asks for its order.
    EXPECT_NE(ReadFile(QDir(shuffled).filePath(QStringLiteral("config.toml"))).indexOf("shuffle_answers = 0"), -1);
    const AuthorRun clean = RunAuthor({QStringLiteral("check"), shuffled});
    // The right answers are spread, so check has nothing to say about their places or about
    // anything else.
    EXPECT_EQ(clean.errors, "");

    // The same bank gives the same test.
    const QString again = dir.filePath(QStringLiteral("again"));
    // The folder has another name this time, so the order of the answers may depend neither on
    // that name nor on chance or the time of the run.
    ASSERT_EQ(RunAuthor({QStringLiteral("import"), bank, QStringLiteral("-o"), again}).exitCode, 0);
    EXPECT_EQ(keysOf(again), keys);

    // In the bank's order every key is E, and check says so.
    const QString kept = dir.filePath(QStringLiteral("kept"));
    // The bank's order applies to the whole import here, not just to question 12.
    const AuthorRun bankOrder = RunAuthor({QStringLiteral("import"), bank, QStringLiteral("-o"), kept,
                                           QStringLiteral("--answer-order"), QStringLiteral("bank")});
    ASSERT_EQ(bankOrder.exitCode, 0) << bankOrder.errors;
    EXPECT_NE(bankOrder.errors.find("the answers keep the bank's order (--answer-order bank)"), std::string::npos)
        << bankOrder.errors;
    // The 1 stands at the fifth character throughout, as in the bank.
    for (const std::string& key : keysOf(kept)) EXPECT_EQ(key, "0000100");
    const AuthorRun check = RunAuthor({QStringLiteral("check"), kept});
    EXPECT_EQ(check.exitCode, 0);
    // The exit status stays 0: a test with such keys can be built, and whether to change it is
    // left to the author.
    EXPECT_NE(check.errors.find("warning: the right answer is answer 5 in 12 of the 12 questions"),
              std::string::npos)
        << check.errors;
}

}  // namespace

namespace {

// Every question Moodle scores otherwise than the test is named with what
// the test counts instead; the test's own rules stay as they are (a key of
// the right answers, the question's weight for exactly those).
TEST(Import, NamesEveryQuestionWhoseScoreDiffersFromMoodles) {
    QTemporaryDir dir;
    const QString folder = dir.filePath(QStringLiteral("scores"));
    const QString bank = DataFile("scores.xml");
    const AuthorRun run = RunAuthor({QStringLiteral("import"), bank, QStringLiteral("-o"), folder});
    ASSERT_EQ(run.exitCode, 0) << run.errors;
    const Counts counts = countsOf(run.out);
    // All six questions are carried: a score that differs from Moodle's is a reason to name a
    // question, not to leave it out.
    EXPECT_EQ(counts.total, 6);
    EXPECT_EQ(counts.carried, 6);
    EXPECT_EQ(counts.listed, 0);
    // Four of the six differ, the four in the rows below; the other two score alike in both.
    EXPECT_NE(run.out.find("4 of the carried questions score differently from Moodle"), std::string::npos)
        << run.out;

    const auto read = ReadFolder(folder);
    ASSERT_TRUE(read.problems.empty()) << Problems(read);
    const auto& m = read.model;
    // A key has a 1 for each answer with positive credit, whether Moodle gives it a share, as in
    // questions 1 and 2, or the full marks alone, as in question 4.
    EXPECT_EQ(m.otgowori[0][1], "1100000");
    EXPECT_EQ(m.otgowori[0][2], "1110000");
    EXPECT_EQ(m.otgowori[0][3], "1000000");
    EXPECT_EQ(m.otgowori[0][4], "1100000");
    EXPECT_EQ(m.otgowori[0][5], "1010000");
    EXPECT_EQ(m.otgowori[1][6], "2");

    const std::string source = ReadFile(bank).toStdString();
    // Moodle divides the marks among the right answers: 50% each for two, 33.3% each for three,
    // where the test gives the whole weight or nothing. The last row is the other way round: in
    // Moodle one right answer is enough, while the test asks for both.
    const std::vector<Refusal> listed = {
        {"<text>Столици</text>",
         "question 1 \"Столици\": its score differs from Moodle's: in Moodle each right answer ticked gives its "
         "share (\"Лондон\" 50% and \"Париж\" 50%), so \"Лондон\" alone scores 50%; here only \"Лондон\" and "
         "\"Париж\" together, with no wrong answer, score the question, and anything else scores nothing"},
        {"<text>Прости</text>",
         "in Moodle each right answer ticked gives its share (\"2\" 33.3%, \"3\" 33.3% and \"5\" 33.3%) and each "
         "wrong one takes its share away (\"9\" −100%), so \"2\" alone scores 33.3%"},
        {"<text>Наказание</text>",
         "in Moodle choosing \"7\" takes away 50% of the question's marks, here it only gives nothing; only "
         "\"12\" scores"},
        {"<text>Два верни</text>",
         "in Moodle \"4\" or \"8\" alone gives full marks; here the question has 2 right answers, shown with "
         "check boxes, and only all of them together score"},
    };
    for (const Refusal& r : listed) {
        ExpectListed(run.errors, bank, lineOf(source, r.marker) - 1, r.reason);
    }
    // All or nothing and one right answer score alike: nothing is said.
    EXPECT_EQ(run.errors.find("Всичко или нищо"), std::string::npos) << run.errors;
    EXPECT_EQ(run.errors.find("Обикновен"), std::string::npos) << run.errors;
    // This warning concerns the bank as a whole, so it has no line number. It joins several
    // questions in one sentence and names them by their numbers in the test.
    EXPECT_NE(run.errors.find(bank.toStdString() +
                              ": warning: in Moodle questions 1, 2 and 3 of the test take 10% to 33.3% of the "
                              "question's marks off for each further try"),
              std::string::npos)
        << run.errors;
}

}  // namespace

namespace {

// Under a Bulgarian locale the teacher's tool speaks Bulgarian (its help,
// its listing, its summary), and numbers stay as a test and a bank write
// them ("1.5", "%33.3%"), whatever the locale's decimal comma.
TEST(Import, SpeaksBulgarianUnderABulgarianLocale) {
    const QString bulgarian = QStringLiteral("bg_BG.UTF-8");
    QTemporaryDir dir;
    const QString folder = dir.filePath(QStringLiteral("bg"));
    // The bank of the first Moodle test, so the same counts are expected in Bulgarian words: 5
    // carried and 9 not, 14 in all.
    const QString bank = DataFile("bank.xml");
    const AuthorRun run =
        RunAuthor({QStringLiteral("import"), bank, QStringLiteral("-o"), folder, QStringLiteral("--answer-order"),
                   QStringLiteral("bank")},
                  bulgarian);
    ASSERT_EQ(run.exitCode, 0) << run.errors;
    // The question's name and the quoted answer stay as the bank has them; only the words around
    // them are in the other language.
    EXPECT_NE(run.errors.find(": предупреждение: въпрос 1 \"Конюнкция\": оценява се различно от Moodle: в Moodle "
                              "\"Умножение\" дава 50% от точките на въпроса, тук не дава нищо"),
              std::string::npos)
        << run.errors;
    EXPECT_NE(run.errors.find("въпрос 7 \"Седем отговора\" не е пренесен: има 7 отговора"), std::string::npos)
        << run.errors;
    EXPECT_NE(run.out.find("Банката съдържа 14 въпроса: 5 пренесени, 9 непренесени"), std::string::npos) << run.out;
    EXPECT_NE(run.out.find("Следва: прегледайте теста"), std::string::npos) << run.out;
    const auto read = ReadFolder(folder);
    ASSERT_TRUE(read.problems.empty()) << Problems(read);
    // A Bulgarian locale writes this number as 1,5. The weight must still have its point when it
    // comes back from test.toml.
    EXPECT_EQ(read.model.otgowori[1][2], "1.5");

    const QString gift = dir.filePath(QStringLiteral("thirds.gift"));
    QByteArray text;
    // The three right shares make 100: 33.3 + 33.3 + 33.4. Read with a decimal comma, a number
    // such as 33.3 would end at its point, and the share would not be the one the bank gives.
    for (int q = 1; q <= 5; ++q) text += "Q" + QByteArray::number(q) + " {~%33.3%a ~%33.3%b ~%33.4%c ~%-100%d}\n\n";
    WriteFile(gift, text);
    const AuthorRun thirds = RunAuthor({QStringLiteral("import"), gift, QStringLiteral("--list")}, bulgarian);
    EXPECT_EQ(thirds.exitCode, 0) << thirds.errors;
    EXPECT_NE(thirds.out.find("въпрос 1 \"Q1\", ред 1, 4 отговора: въпрос 1 от теста"), std::string::npos)
        << thirds.out;

    const AuthorRun help = RunAuthor({QStringLiteral("import"), QStringLiteral("--help")}, bulgarian);
    EXPECT_NE(help.out.find("Създава папка на тест от банка с въпроси в Moodle XML или GIFT"), std::string::npos)
        << help.out;
    // check prints its totals on standard output and its findings on standard error, so the words
    // for no errors are looked for in `out`.
    const AuthorRun check = RunAuthor({QStringLiteral("check"), folder}, bulgarian);
    EXPECT_NE(check.out.find("0 грешки"), std::string::npos) << check.out;
}

}  // namespace
