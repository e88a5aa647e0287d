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

struct Refusal {
    const char* marker;  // text on the question's first line (GIFT) or in its <name> (XML)
    const char* reason;
};

void ExpectListed(const std::string& errors, const QString& bank, int line, const std::string& reason) {
    const std::string expected = bank.toStdString() + ":" + std::to_string(line) + ": warning: ";
    bool found = false;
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
    const AuthorRun run = RunAuthor({QStringLiteral("import"), bank, QStringLiteral("-o"), folder});
    ASSERT_EQ(run.exitCode, 0) << run.errors;

    const auto read = ReadFolder(folder);
    ASSERT_TRUE(read.problems.empty()) << Problems(read);
    const auto& m = read.model;
    EXPECT_EQ(m.listAwtori[0], (Rows{"Булеви функции", "Булеви функции", "", "BULEVI", "5", "4"}));

    // Question 1: HTML with CDATA and entities, feedback, hints, a grade, a
    // partly right answer.
    EXPECT_EQ(m.textWyp[1],
              (Rows{"<Помислете> за думата \"и\".",
                    "С какво свързвате понятието конюнкция?\nИзберете един отговор – само един."}));
    EXPECT_EQ(m.distrak[1], (Rows{"Сравнете с умножението на 0 и 1.", "Логическо ИЛИ", "Логическо И",
                                  "Умножение", "Отрицание", "5", "6", ""}));
    EXPECT_EQ(m.otgowori[0][1], "0100000");
    EXPECT_EQ(m.otgowori[1][1], "2");
    EXPECT_EQ(m.textOpis[1],
              (Rows{"", "Верен отговор: Логическо И", "Конюнкцията е логическо И.", "- 1 ^ 1 = 1",
                    "- иначе 0", "Логическо ИЛИ – Това е дизюнкция.", "Логическо И – Точно така."}));
    // Question 2: several right answers by positive credit, HTML escaped
    // instead of CDATA, a fractional grade.
    EXPECT_EQ(m.textWyp[2][1], "Кои равенства са верни?\nОтбележете всички.");
    EXPECT_EQ(m.otgowori[0][2], "1100000");
    EXPECT_EQ(m.otgowori[1][2], "1.5");
    EXPECT_EQ(m.textOpis[2], (Rows{"", "Верни отговори: ¬(A v B) = ¬A ^ ¬B; ¬(A ^ B) = ¬A v ¬B"}));
    // Question 3: base64 pictures of the question and of the feedback.
    ASSERT_TRUE(m.grafikaW[3].has_value());
    EXPECT_EQ(m.grafikaW[3]->width, 4);
    EXPECT_EQ(m.grafikaW[3]->height, 3);
    ASSERT_TRUE(m.grafikaO[3].has_value());
    EXPECT_EQ(m.grafikaO[3]->width, 20);
    EXPECT_EQ(m.grafikaSpiW[3], "1");
    EXPECT_EQ(m.textWyp[3][1], "Коя функция реализира схемата?");
    // Questions 4 and 5: plain text keeps "<", the auto format its line break.
    EXPECT_EQ(m.textWyp[4][1], "Колко е 2 < 3 ?");
    EXPECT_EQ(m.textWyp[5][1], "Кога A → B е 0?\nЕдин ред по-долу.");
    // No key asks for an argument by being short.
    for (int q = 1; q <= 5; ++q) EXPECT_EQ(m.otgowori[0][static_cast<std::size_t>(q)].size(), 7U);

    const std::string source = ReadFile(bank).toStdString();
    const std::vector<Refusal> listed = {
        {"<text>Конюнкция</text>",
         "answer 3 \"Умножение\" gives 50% in the bank; the test counts it as wrong"},
        {"<text>Конюнкция</text>", "feedback for right, partly right and wrong answers is not carried"},
        {"<text>Списък</text>", "is not carried: it has 3 answers, the test's questions have 4"},
        {"<text>Пет отговора</text>", "is not carried: it has 5 answers, the test's questions have 4"},
        {"<text>Седем отговора</text>", "is not carried: it has 7 answers; a test question has at most 6"},
        {"<text>Таблица</text>", "is not carried: the question text holds a table"},
        {"<text>Формула</text>", "is not carried: the question text holds a formula"},
        {"<text>Вярно или не</text>", "is not carried: a true/false question"},
        {"<text>Кратък отговор</text>", "is not carried: a short-answer question"},
        {"<text>Без верен отговор</text>", "is not carried: no answer gives full marks"},
        {"<text>Външна картина</text>", "is not carried: the picture \"a.png\" is not embedded in the bank"},
    };
    for (const Refusal& r : listed) {
        ExpectListed(run.errors, bank, lineOf(source, r.marker) - 1, r.reason);
    }

    const AuthorRun check = RunAuthor({QStringLiteral("check"), folder});
    EXPECT_EQ(check.exitCode, 0) << check.errors;
    EXPECT_EQ(check.errors, "") << "an imported test needs no corrections";
}

TEST(ImportMoodleXml, OptionsChooseTheQuestionsTheAnswerCountAndTheFilling) {
    QTemporaryDir dir;
    const QString folder = dir.filePath(QStringLiteral("out"));
    const AuthorRun run = RunAuthor(
        {QStringLiteral("import"), DataFile("bank.xml"), QStringLiteral("-o"), folder,
         QStringLiteral("--questions"), QStringLiteral("1-4,6"), QStringLiteral("--answers"),
         QStringLiteral("5"), QStringLiteral("--fill"), QStringLiteral("Никое от изброените"),
         QStringLiteral("--identifier"), QStringLiteral("BUL_5"), QStringLiteral("--subject"),
         QStringLiteral("Информатика"), QStringLiteral("--author"), QStringLiteral("Автор: И. Петрова")});
    ASSERT_EQ(run.exitCode, 0) << run.errors;
    EXPECT_NE(run.out.find("9 left out by --questions"), std::string::npos) << run.out;
    const auto read = ReadFolder(folder);
    ASSERT_TRUE(read.problems.empty()) << Problems(read);
    const auto& m = read.model;
    EXPECT_EQ(m.listAwtori[0],
              (Rows{"Информатика", "Булеви функции", "Автор: И. Петрова", "BUL_5", "5", "5"}));
    // A question of four answers gets one filling answer, one of three two;
    // filled places are wrong answers.
    EXPECT_EQ(m.distrak[1][5], "Никое от изброените");
    EXPECT_EQ(m.otgowori[0][1], "0100000");
    EXPECT_EQ(m.distrak[4], (Rows{"", "Вярно", "Невярно", "Не знам", "Никое от изброените",
                                  "Никое от изброените (2)", "6", ""}));
    // Lists, superscripts and subscripts as plain text.
    EXPECT_EQ(m.textWyp[4][1], "Подредете:\n1. първо\n2. второ\nx² + H₂O");
    EXPECT_EQ(m.distrak[5][5], "1") << "the bank's five answers, unfilled";
    EXPECT_NE(run.errors.find("2 missing answer places are filled with \"Никое от изброените\""),
              std::string::npos)
        << run.errors;
}

TEST(ImportGift, CarriesEveryConstructAndListsWhatItCannot) {
    QTemporaryDir dir;
    const QString folder = dir.filePath(QStringLiteral("gift"));
    const QString bank = DataFile("bank.gift");
    const AuthorRun run = RunAuthor({QStringLiteral("import"), bank, QStringLiteral("-o"), folder});
    ASSERT_EQ(run.exitCode, 0) << run.errors;
    const auto read = ReadFolder(folder);
    ASSERT_TRUE(read.problems.empty()) << Problems(read);
    const auto& m = read.model;
    EXPECT_EQ(m.listAwtori[0], (Rows{"Булеви функции", "Булеви функции", "", "GIFT", "6", "4"}));
    // Titles are not shown; per-answer and general feedback go to the explanation.
    EXPECT_EQ(m.textWyp[1][1], "С какво свързвате понятието конюнкция?");
    EXPECT_EQ(m.otgowori[0][1], "0100000");
    EXPECT_EQ(m.textOpis[1], (Rows{"", "Верен отговор: Логическо И", "Конюнкцията е логическо И.",
                                   "Логическо ИЛИ – Това е дизюнкция.", "Логическо И – Точно така."}));
    // Escapes.
    EXPECT_EQ(m.textWyp[2][1], "Кое е вярно за символите ~ = # { } : и \\?");
    EXPECT_EQ(m.distrak[2][1], "Те се пишат с обратна наклонена черта: = ~ # { }");
    EXPECT_EQ(m.distrak[2][3], "Пишат се два пъти: ==");
    EXPECT_EQ(m.distrak[2][4], "Пишат се в кавички: \"=\"");
    // Weights: the positive ones are the right answers.
    EXPECT_EQ(m.otgowori[0][3], "1100000");
    EXPECT_EQ(m.distrak[3][1], "¬(A v B) = ¬A ^ ¬B");
    // A missing-word question: the answers stand for the gap.
    EXPECT_EQ(m.textWyp[4][1], "Дизюнкцията на A и 1 е _____ при всяко A.");
    EXPECT_EQ(m.otgowori[0][4], "1000000");
    // [html] with a picture that lies next to the bank.
    EXPECT_EQ(m.textWyp[5][1], "Кога A → B е 0?");
    ASSERT_TRUE(m.grafikaW[5].has_value());
    EXPECT_EQ(m.grafikaW[5]->width, 4);
    // A question without a title, on one line.
    EXPECT_EQ(m.textWyp[6][1], "Въпрос без заглавие: колко е 1 ^ 0?");
    EXPECT_EQ(m.distrak[6][1], "0");
    // The bank's comment stays with its question.
    const std::string toml = ReadFile(QDir(folder).filePath(QStringLiteral("test.toml"))).toStdString();
    EXPECT_LT(toml.find("# Въпрос за конюнкцията"), toml.find("С какво свързвате"));

    const std::string source = ReadFile(bank).toStdString();
    const std::vector<Refusal> listed = {
        {"::Конюнкция::", "answer 3 \"Умножение\" gives 50% in the bank; the test counts it as wrong"},
        {"::Вярно/невярно::", "is not carried: a true/false question"},
        {"::Кратък::", "is not carried: a short-answer question"},
        {"::Съответствие::", "is not carried: a matching question"},
        {"::Число::", "is not carried: a numerical question"},
        {"::Есе::", "is not carried: an essay question"},
        {"::Незатворен::", "is not carried: its answers, opened by {, are not closed by }"},
        {"::Липсваща картина::",
         "is not carried: its picture \"missing.png\" next to the bank cannot be read"},
    };
    for (const Refusal& r : listed) {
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
         "bank.xml:6: error: the XML is damaged here"},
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
        EXPECT_NE(
            run.errors.find(bank.toStdString().substr(0, bank.size() - std::strlen(c.file)) + c.message),
            std::string::npos)
            << run.errors;
        EXPECT_FALSE(QDir(folder).exists());
    }
}

TEST(Import, CarriesFortyQuestionsAndListsTheRest) {
    QTemporaryDir dir;
    const QString bank = dir.filePath(QStringLiteral("big.gift"));
    WriteFile(bank, giftBank(43));
    const QString folder = dir.filePath(QStringLiteral("out"));
    const AuthorRun run = RunAuthor({QStringLiteral("import"), bank, QStringLiteral("-o"), folder});
    ASSERT_EQ(run.exitCode, 0) << run.errors;
    const auto read = ReadFolder(folder);
    ASSERT_TRUE(read.problems.empty()) << Problems(read);
    EXPECT_EQ(read.model.listAwtori[0][4], "40");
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
    WriteFile(toml, "# the teacher's own work\n");
    const AuthorRun kept = RunAuthor({QStringLiteral("import"), bank, QStringLiteral("-o"), folder});
    EXPECT_EQ(kept.exitCode, 1);
    EXPECT_NE(kept.errors.find("the folder already holds a test"), std::string::npos) << kept.errors;
    EXPECT_EQ(ReadFile(toml), "# the teacher's own work\n");

    const AuthorRun replaced =
        RunAuthor({QStringLiteral("import"), bank, QStringLiteral("-o"), folder, QStringLiteral("--force")});
    EXPECT_EQ(replaced.exitCode, 0) << replaced.errors;
    EXPECT_TRUE(ReadFolder(folder).problems.empty());
    // Nothing is left beside it: no temporary file, no hidden folder.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden),
              (QStringList{QStringLiteral("bank.gift"), QStringLiteral("out")}));
    EXPECT_EQ(QDir(folder).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden),
              QStringList{QStringLiteral("test.toml")});
}

// Every entry of a folder, below it, with its bytes (a link as its target,
// a folder as "/").
std::map<std::string, QByteArray> Snapshot(const QString& folder) {
    std::map<std::string, QByteArray> files;
    QDirIterator it(folder, QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        const QFileInfo info(path);
        const std::string name = QDir(folder).relativeFilePath(path).toStdString();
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
    WriteFile(bank, giftBank(6));
    const QString folder = dir.filePath(QStringLiteral("test"));
    ASSERT_EQ(RunAuthor({QStringLiteral("import"), bank, QStringLiteral("-o"), folder}).exitCode, 0);
    WriteFile(folder + QStringLiteral("/notes.txt"), "what to change next year\n");
    WriteFile(folder + QStringLiteral("/drafts/q7.txt"), "a question to come\n");
    ASSERT_TRUE(QFile::link(QStringLiteral("notes.txt"), folder + QStringLiteral("/notes-link")));

    WriteFile(bank, giftBank(5));
    const AuthorRun run =
        RunAuthor({QStringLiteral("import"), bank, QStringLiteral("-o"), folder + QLatin1Char('/'),
                   QStringLiteral("--force")});
    ASSERT_EQ(run.exitCode, 0) << run.errors;
    const auto read = ReadFolder(folder);
    ASSERT_TRUE(read.problems.empty()) << Problems(read);
    EXPECT_EQ(read.model.listAwtori[0][4], "5");
    const auto now = Snapshot(folder);
    EXPECT_EQ(now.at("notes.txt"), "what to change next year\n");
    EXPECT_EQ(now.at("drafts/q7.txt"), "a question to come\n");
    EXPECT_EQ(now.at("notes-link"),
              QByteArray("-> ") + QFileInfo(folder + QStringLiteral("/notes.txt")).absoluteFilePath().toUtf8());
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
    ASSERT_TRUE(QFile::link(real, link));
    const QString file = dir.filePath(QStringLiteral("file"));
    WriteFile(file, "kept\n");
    struct Case {
        QString out;
        std::string says;
    };
    for (const Case& c : {Case{link, link.toStdString() + ": error: is a symbolic link to " + real.toStdString() +
                                         "; name the folder itself\n"},
                          Case{file, file.toStdString() + ": error: is a file, not a folder\n"}}) {
        SCOPED_TRACE(c.out.toStdString());
        const AuthorRun run = RunAuthor({QStringLiteral("import"), bank, QStringLiteral("-o"), c.out});
        EXPECT_EQ(run.exitCode, 1);
        EXPECT_EQ(run.errors, c.says);
    }
    EXPECT_TRUE(QDir(real).isEmpty());
    EXPECT_EQ(ReadFile(file), "kept\n");
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden).size(), 4);
}

// A replacement that fails (a full disk, a disk turned read-only) leaves the
// old test exactly as it was, says the system's reason, and leaves nothing
// beside it. On a small RAM disk of its own: as root only.
TEST(Import, AFailedReplaceLeavesTheOldTestWhole) {
    if (::geteuid() != 0) GTEST_SKIP() << "needs root to mount a small disk";
    struct Case {
        const char* name;
        const char* reason;
    };
    for (const Case& c : {Case{"full", "No space left on device"}, Case{"read-only", "Read-only file system"}}) {
        SCOPED_TRACE(c.name);
        QTemporaryDir dir;
        const QString disk = dir.filePath(QStringLiteral("disk"));
        QDir().mkpath(disk);
        kv::testing::SmallDisk small(disk, "512k");
        ASSERT_TRUE(small.mounted());
        const QString bank = dir.filePath(QStringLiteral("bank.gift"));
        WriteFile(bank, giftBank(5));
        const QString folder = disk + QStringLiteral("/test");
        ASSERT_EQ(RunAuthor({QStringLiteral("import"), bank, QStringLiteral("-o"), folder}).exitCode, 0);
        WriteFile(folder + QStringLiteral("/notes.txt"), "mine\n");
        const auto before = Snapshot(disk + QStringLiteral("/test"));

        // The new test has a large picture, so that it cannot fit.
        WriteFile(dir.filePath(QStringLiteral("p.png")), MakePng(300, 300));
        WriteFile(bank, giftBank(5, "::Картина::[html]<p>Схема</p><img src=\"p.png\"> {=да ~не ~може би ~никога}\n"));
        if (std::string_view(c.name) == "full") {
            ASSERT_TRUE(small.fill());
        } else {
            ASSERT_TRUE(small.makeReadOnly());
        }
        const QStringList listing = QDir(disk).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden);
        const AuthorRun run =
            RunAuthor({QStringLiteral("import"), bank, QStringLiteral("-o"), folder, QStringLiteral("--force")});
        EXPECT_EQ(run.exitCode, 1);
        EXPECT_NE(run.errors.find(c.reason), std::string::npos) << run.errors;
        EXPECT_NE(run.errors.find("; " + folder.toStdString() + " is left as it was"), std::string::npos)
            << run.errors;
        EXPECT_EQ(Snapshot(folder), before);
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
    const QString banks = dir.filePath(QStringLiteral("banks"));
    const QString bank = banks + QStringLiteral("/bank.gift");
    WriteFile(bank, giftBank(5, "::Картина::[html]<p>Схема</p><img src=\"p.png\"> {=да ~не ~може би ~никога}\n"));
    WriteFile(dir.filePath(QStringLiteral("secret.png")), MakePng(4, 3));
    ASSERT_TRUE(QFile::link(QStringLiteral("../secret.png"), banks + QStringLiteral("/p.png")));
    const QString folder = dir.filePath(QStringLiteral("out"));
    QDir().mkpath(folder);
    for (const char* name : {"test.toml.part", "question-01.png.part", "question-06.png.part"}) {
        ASSERT_TRUE(QFile::link(victim, folder + QLatin1Char('/') + QString::fromUtf8(name)));
    }
    const AuthorRun run = RunAuthor({QStringLiteral("import"), bank, QStringLiteral("-o"), folder});
    EXPECT_EQ(run.exitCode, 0) << run.errors;
    EXPECT_EQ(ReadFile(victim), "the teacher's other file\n");
    EXPECT_NE(run.errors.find("question 6 \"Картина\" is not carried: its picture \"p.png\" next to the bank is "
                              "a link to ../secret.png, outside the folder; put the file itself there"),
              std::string::npos)
        << run.errors;
    const auto read = ReadFolder(folder);
    EXPECT_TRUE(read.problems.empty()) << Problems(read);
    EXPECT_FALSE(QFile::exists(folder + QStringLiteral("/question-06.png")));
}

// A picture larger than the window can show is scaled down to fit, and the
// import says so; a damaged one is not carried, with the reason.
TEST(Import, ScalesDownAPictureTheWindowCannotShow) {
    QTemporaryDir dir;
    WriteFile(dir.filePath(QStringLiteral("scan.png")), MakePng(6000, 6000));
    WriteFile(dir.filePath(QStringLiteral("spoilt.png")), MakePng(20, 10, 2, 8, -1, true));
    const QString bank = dir.filePath(QStringLiteral("bank.gift"));
    WriteFile(bank, giftBank(5, "::Скан::[html]<p>Скан</p><img src=\"scan.png\"> {=да ~не ~може би ~никога}\n\n"
                                "::Развален::[html]<p>Развален</p><img src=\"spoilt.png\"> {=да ~не ~може би ~никога}\n"));
    const QString folder = dir.filePath(QStringLiteral("out"));
    const AuthorRun run = RunAuthor({QStringLiteral("import"), bank, QStringLiteral("-o"), folder});
    ASSERT_EQ(run.exitCode, 0) << run.errors;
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
    EXPECT_NE(run.errors.find("question 7 \"Развален\" is not carried: the picture \"spoilt.png\" cannot be shown: "
                              "Qt cannot decode it ("),
              std::string::npos)
        << run.errors;
    const auto read = ReadFolder(folder);
    ASSERT_TRUE(read.problems.empty()) << Problems(read);
    ASSERT_TRUE(read.model.grafikaW[6].has_value());
    EXPECT_EQ(read.model.grafikaW[6]->width, 5495);
    const AuthorRun check = RunAuthor({QStringLiteral("check"), folder});
    EXPECT_EQ(check.exitCode, 0) << check.errors;
}

// What the build would refuse, the import refuses, by the same limits: a
// GIFT bank with one line of a megabyte makes a test.toml over 1 MiB.
TEST(Import, RefusesATestTheBuildWouldRefuse) {
    QTemporaryDir dir;
    const QString bank = dir.filePath(QStringLiteral("bank.gift"));
    WriteFile(bank, giftBank(5, "::Дълъг::" + std::string(1100 * 1024, 'x') + " {=да ~не ~може би ~никога}\n"));
    const QString folder = dir.filePath(QStringLiteral("out"));
    const AuthorRun run = RunAuthor({QStringLiteral("import"), bank, QStringLiteral("-o"), folder});
    EXPECT_EQ(run.exitCode, 1);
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
    EXPECT_EQ(rest.exitCode, 0) << rest.errors.substr(0, 2000);
    EXPECT_TRUE(ReadFolder(folder).problems.empty());
}

// A bank's picture with bytes after its end: only the picture is written.
TEST(Import, APictureIsWrittenUpToItsEnd) {
    QTemporaryDir dir;
    const QByteArray png = MakePng(4, 3);
    WriteFile(dir.filePath(QStringLiteral("p.png")), png + "and a tail of other bytes");
    const QString bank = dir.filePath(QStringLiteral("bank.gift"));
    WriteFile(bank, giftBank(4, "::Картина::[html]<p>Схема</p><img src=\"p.png\"> {=да ~не ~може би ~никога}\n"));
    const QString folder = dir.filePath(QStringLiteral("out"));
    const AuthorRun run = RunAuthor({QStringLiteral("import"), bank, QStringLiteral("-o"), folder});
    ASSERT_EQ(run.exitCode, 0) << run.errors;
    EXPECT_EQ(ReadFile(folder + QStringLiteral("/question-05.png")), png);
}

// A GIFT file saved as UTF-16 (with its byte order mark or without) is read
// as UTF-16, never as Windows-1251.
TEST(Import, ReadsAUtf16GiftFile) {
    const std::string text = giftBank(5).toStdString();
    const QString unicode = QString::fromStdString(text);
    QByteArray little("\xFF\xFE");
    QByteArray big;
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
        const AuthorRun run = RunAuthor({QStringLiteral("import"), bank, QStringLiteral("-o"), folder});
        ASSERT_EQ(run.exitCode, 0) << run.errors;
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
    EXPECT_EQ(read.model.distrak[1][1], "да");
    EXPECT_EQ(read.model.listAwtori[0][5], "2");
}

}  // namespace

namespace {

// A 2 x 2 BMP picture, 24 bits a pixel: what an old bank often embeds.
QByteArray bmp2x2() {
    QByteArray b("BM");
    const auto le32 = [&b](int v) {
        for (int i = 0; i < 4; ++i) b += static_cast<char>((v >> (8 * i)) & 0xFF);
    };
    const auto le16 = [&b](int v) {
        b += static_cast<char>(v & 0xFF);
        b += static_cast<char>((v >> 8) & 0xFF);
    };
    le32(70);
    le32(0);
    le32(54);
    le32(40);
    le32(2);
    le32(2);
    le16(1);
    le16(24);
    le32(0);
    le32(16);
    le32(2835);
    le32(2835);
    le32(0);
    le32(0);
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
    EXPECT_EQ(read.model.grafikaW[1]->width, 2);
    EXPECT_EQ(read.model.grafikaW[1]->height, 2);
    EXPECT_EQ(ReadFile(QDir(folder).filePath(QStringLiteral("question-01.png"))).left(4),
              QByteArray("\x89PNG"));
}

}  // namespace

namespace {

TEST(Import, ListsEveryQuestionWithItsFateAndWritesNothing) {
    QTemporaryDir dir;
    const AuthorRun run =
        RunAuthor({QStringLiteral("import"), DataFile("bank.gift"), QStringLiteral("--list"),
                   QStringLiteral("--questions"), QStringLiteral("2-12")});
    ASSERT_EQ(run.exitCode, 0) << run.errors;
    EXPECT_EQ(std::count(run.out.begin(), run.out.end(), '\n'), 13) << run.out;
    for (const char* line : {
             "question 1 \"Конюнкция\", line 6, 4 answers: left out by --questions\n",
             "question 2 \"Escapes\", line 14, 4 answers: question 1 of the test\n",
             "question 7 \"Вярно/невярно\", line 39, 0 answers: not carried: a true/false question",
             "question 13 \"Липсваща картина\", line 51, 4 answers: left out by --questions\n",
         }) {
        EXPECT_NE(run.out.find(line), std::string::npos) << line << "\nin:\n" << run.out;
    }
    EXPECT_TRUE(QDir(dir.path()).isEmpty());
}

}  // namespace
