// What a screen reader is told as the run goes on: the question that comes
// takes the keyboard and is named in words, the explanation, the evaluation
// and the hint are said, marks are given in words, the time left is said on
// demand and before a limit ends, and the end says why the window closes.

#include "support/engine_fixture.h"

#include <gtest/gtest.h>

namespace kv {
namespace {

using testing::Engine;
using testing::MakeBundle;

TEST(Announcements, TheQuestionThatComesTakesTheKeyboardAndIsNamedInWords) {
    Engine e(MakeBundle(20, 4), {{2, 1}, {6, 1}, {21, 1}});
    e.start();
    MainWindowModel& m = e.model();
    EXPECT_EQ(m.focusRequest, m.Text_otg[0].name);
    // The count in the name, the number in the text (" 1. …"): each said once.
    EXPECT_EQ(m.Text_otg[0].accessibleName, QStringLiteral("Въпрос от общо 20"));
    EXPECT_TRUE(m.Text_otg[0].text.startsWith(QStringLiteral(" 1. ")));
    const int requests = m.focusRequests;
    e.choose(1);
    e->GoNext();
    e->GoNext();
    EXPECT_TRUE(m.Text_otg[0].text.startsWith(QStringLiteral(" 3. ")));
    // The position box's text says the place; its name adds no number to it.
    EXPECT_EQ(m.Text_Dru[1].text, QStringLiteral("№3/3/20"));
    EXPECT_TRUE(m.Text_Dru[1].accessibleName.isEmpty());
    e->GoBack();
    EXPECT_EQ(m.Text_Dru[1].text, QStringLiteral("№2/3/20"));
    EXPECT_TRUE(m.Text_Dru[1].accessibleName.isEmpty());
    EXPECT_EQ(m.focusRequests, requests + 3);
    EXPECT_EQ(m.focusRequest, m.Text_otg[0].name);
    // Read where the keyboard lands; said whole only if it cannot land there.
    EXPECT_TRUE(m.focusSaidIfMissed.startsWith(QStringLiteral("Въпрос 2 от 20. "))) << m.focusSaidIfMissed.toStdString();
    EXPECT_TRUE(m.announcements.filter(QStringLiteral("Въпрос ")).isEmpty());
}

TEST(Announcements, ExplanationEvaluationAndHintAreSaidAndMarksGivenInWords) {
    auto b = MakeBundle(20, 4);
    b.otgowori[0][1] = QStringLiteral("0100000");
    b.textOpis[1] = {QString(), QStringLiteral("Верен е вторият.")};
    Engine e(b, {{3, 1}, {4, 1}, {6, 1}, {19, 1}, {21, 1}, {31, 5}});
    e.start();
    MainWindowModel& m = e.model();
    e.fake.boxes.answers = {BoxAnswer::Yes};
    e->cmdTest_Click(5);  // the hint: q 1 mod 4 is display position 1, a wrong answer
    EXPECT_EQ(m.Text_otg[1].spokenMark, QStringLiteral("изключен от подсказката"));
    ASSERT_FALSE(m.announcements.isEmpty());
    EXPECT_EQ(m.announcements.last(), QStringLiteral("Изключен отговор: ") + m.Text_otg[1].text.simplified());

    e.choose(3);  // wrong
    e->cmdTest_Click(2);
    EXPECT_EQ(m.Text_otg[7].accessibleName, QStringLiteral("Обяснение"));
    EXPECT_EQ(m.focusRequest, m.Text_otg[7].name);
    EXPECT_EQ(m.announcements.last(), QStringLiteral("Обяснение: Верен е вторият."));
    EXPECT_EQ(m.Text_otg[2].spokenMark, QStringLiteral("верен отговор"));
    EXPECT_EQ(m.Text_otg[3].spokenMark, QStringLiteral("грешно избран"));
    EXPECT_TRUE(m.Text_otg[4].spokenMark.isEmpty());

    for (int p = 2; p <= 5; ++p) {
        e->GoNext();
        e.choose(1);
    }
    EXPECT_TRUE(m.Text_otg[2].spokenMark.isEmpty()) << "marks go with the question";
    EXPECT_EQ(m.Text_otg[7].accessibleName, QString()) << "the argument field again";
    e->cmdTest_Click(1);  // at the compulsory count: percent and grade
    EXPECT_EQ(m.announcements.last(),
              QStringLiteral("Успеваемост ") + m.Text_Dru[2].text.trimmed() + QStringLiteral(", оценка ") +
                  m.Text_Dru[3].text);
}

TEST(Announcements, TimeLeftInWordsOnDemand) {
    struct Case {
        std::map<int, int> settings;
        int seconds;
        const char* said;
    } const cases[] = {
        {{{34, 20}}, 5, "До края на времето за теста остават 19 минути и 55 секунди."},
        {{{34, 2}}, 60, "До края на времето за теста остава 1 минута."},
        {{{33, 1}}, 59, "До края на времето за въпроса остава 1 секунда."},
        {{{33, 1}}, 61, "Времето за въпроса изтече."},
        {{}, 125, "Тестът е без ограничение на времето. Изминали са 2 минути и 5 секунди."},
    };
    for (const Case& c : cases) {
        Engine e(MakeBundle(20, 4), c.settings);
        e.start();
        e.second(c.seconds);
        e->SayTimeLeft();
        ASSERT_FALSE(e.model().announcements.isEmpty());
        EXPECT_EQ(e.model().announcements.last(), QString::fromUtf8(c.said)) << c.said;
    }
    Engine before(MakeBundle(20, 4), {{34, 20}});
    EXPECT_EQ(before->TimeLeftText(), QStringLiteral("Тестът още не е започнал."));
}

TEST(Announcements, WarningsFiveMinutesAndOneMinuteBeforeTheEndAndTheEndsReason) {
    Engine e(MakeBundle(20, 4), {{34, 10}});
    e.start();
    auto warnings = [&] {
        QStringList found;
        for (const QString& a : e.model().announcements)
            if (a.startsWith(QStringLiteral("Внимание"))) found << a;
        return found;
    };
    e.second(299);
    EXPECT_TRUE(warnings().isEmpty());
    e.second(1);  // 300 seconds left
    EXPECT_EQ(warnings(), QStringList{QStringLiteral("Внимание: до края на времето за теста остават 5 минути.")});
    e.second(239);
    EXPECT_EQ(warnings().size(), 1);
    e.second(1);  // 60 left
    EXPECT_EQ(warnings().last(), QStringLiteral("Внимание: до края на времето за теста остава 1 минута."));
    e.second(61);
    EXPECT_TRUE(e->ended());
    EXPECT_EQ(e.model().announcements.last(),
              QStringLiteral("Времето за теста изтече. Отговорите са записани и програмата се затваря."));

    // A stall that jumps over a warning still gives it, once; a limit shorter
    // than five minutes gives only the one-minute warning.
    Engine shortLimit(MakeBundle(20, 4), {{34, 2}});
    shortLimit.start();
    shortLimit.fake.clock.advanceSeconds(90);
    shortLimit->Timer1_Timer();
    EXPECT_EQ(shortLimit.model().announcements.filter(QStringLiteral("Внимание")),
              QStringList{QStringLiteral("Внимание: до края на времето за теста остава 1 минута.")});
}

}  // namespace
}  // namespace kv
