// Showing the question at the current position.

#include "engine/numbers.h"
#include "engine/test_nach.h"
#include "run/answers.h"

namespace kv {
namespace {

const QString kHelpNote = QStringLiteral("Можете да получите чрез менюто Помощ допълнителна информация по въпроса");

}  // namespace

void TestNach::ShowQuestion() {
    MapPositionToQuestion();
    const int q = runState.Question;
    const QString key = FixedString<7>(bundle_.row(content::Family::Otgowori, 0, q)).str();
    int c = 0;
    for (int i = 0; i < AnswerCount; ++i) {
        const int digit = key.at(i).digitValue();
        if (digit > 0) c += digit;
    }
    SingleChoice = c > 1 ? 0 : static_cast<std::uint8_t>(settings[21]);
    model_.Frame[1].visible = SingleChoice == 1;
    model_.Frame[2].visible = SingleChoice != 1;

    SetArgumentMode(q);
    FillQuestionTexts();

    Control& field = model_.Text_otg[7];
    fieldShowsOther_ = false;
    if (ArgumentMode == 1) {
        Greska_Otgowor1(27);
        field.locked = false;
        field.text = bundle_.row(content::Family::Distrak, q, 7);
    } else {
        field.locked = true;
        // The note only when help material is known for this question.
        const FixedString<5>& flags = HelpFlags[static_cast<std::size_t>(q)];
        const bool material = flags.at(2) != QLatin1Char('0') || flags.at(3) != QLatin1Char('0') ||
                              flags.at(4) != QLatin1Char('0');
        field.text = settings[10] > 0 && material ? kHelpNote : QStringLiteral(" ");
    }
    field.accessibleName.clear();  // the argument field again, whatever it showed before
    // The keyboard goes to the new question, so that a screen reader reads it
    // with its number in words and its answers are the next stops.
    model_.moveFocus(model_.Text_otg[0].name, QStringLiteral("Въпрос %1 от %2. ").arg(runState.Position).arg(QuestionCount) +
                                                  bundle_.row(content::Family::Text_wyp, q, 1));
}

void TestNach::MapPositionToQuestion() {
    MarkAnswers(2);
    if (settings[30] >= 2 || settings[0] != 0)
        runState.Question = static_cast<std::int16_t>(QuestionAt(runState.Position));
    else
        runState.Question = runState.Position;
}

void TestNach::SetArgumentMode(int q) {
    const QString key = FixedString<7>(bundle_.row(content::Family::Otgowori, 0, q)).str();
    ArgumentMode = key.at(6) == QLatin1Char('0') ? static_cast<std::uint8_t>(settings[20]) : 1;
}

void TestNach::FillQuestionTexts() {
    const int q = runState.Question;
    MainWindowModel& m = model_;
    m.Text_otg[0].text = QStringLiteral(" ") + QString::number(runState.Position) + QStringLiteral(". ") +
                         bundle_.row(content::Family::Text_wyp, q, 1);
    // A screen reader reads a box by its name and then its text: each number once.
    // The question box's text begins with the question's number (" 3. "), its name
    // adds the count; the position box's text ("№3/5/20") says the rest by itself.
    m.Text_otg[0].accessibleName = QStringLiteral("Въпрос от общо %1").arg(QuestionCount);
    m.Text_Dru[1].accessibleName.clear();
    for (int i = 1; i <= AnswerCount; ++i) {
        QString& tip = m.Text_otg[static_cast<std::size_t>(i)].toolTip;
        tip.clear();
        if (settings[10] > 0) tip = QStringLiteral("Ползвайте допълнителната информация чрез менюто Помощ");
    }
    m.Text_otg[0].toolTip.clear();
    if (settings[11] > 0)
        m.Text_otg[0].toolTip = QStringLiteral("Относителната тежест на въпроса при оценяване е ") +
                                bundle_.row(content::Family::Otgowori, 1, q);
    DisplayKeys[static_cast<std::size_t>(q)] =
        PermuteMask(AnswerPermutation, bundle_.row(content::Family::Otgowori, 0, q), QStringLiteral("1"));
    for (int i = 1; i <= AnswerCount; ++i) {
        const int e = AnswerPermutation.at(i - 1).digitValue();
        m.Text_otg[static_cast<std::size_t>(i)].text =
            AnswerLabel(settings[40], i) + bundle_.row(content::Family::Distrak, q, e);
    }
    m.Text_Dru[1].text = QStringLiteral("№") + QString::number(runState.Position) + QLatin1Char('/') +
                         QString::number(runState.MaxPosition) + QLatin1Char('/') + QString::number(QuestionCount);
}

void TestNach::MarkAnswers(int mode) {
    if (mode == 1) {
        const auto q = static_cast<std::size_t>(runState.Question);
        for (int j = 1; j <= AnswerCount; ++j) {
            Control& box = model_.Text_otg[static_cast<std::size_t>(j)];
            const bool right = DisplayKeys[q].at(j) == QLatin1Char('1');
            const bool wronglyChosen = GivenAnswers[q].at(j) == QLatin1Char('1') && !right;
            if (right) box.bold = true;
            if (wronglyChosen) box.underline = true;
            // The marks in words, for those who do not see bold and underline.
            if (right) box.spokenMark = QStringLiteral("верен отговор");
            if (wronglyChosen) box.spokenMark = QStringLiteral("грешно избран");
        }
    } else if (mode == 2) {
        for (int j = 1; j <= AnswerCount; ++j) {
            model_.Text_otg[static_cast<std::size_t>(j)].bold = false;
            model_.Text_otg[static_cast<std::size_t>(j)].underline = false;
            model_.Text_otg[static_cast<std::size_t>(j)].spokenMark.clear();
        }
    }
}

void TestNach::RestoreSelection() {
    const FixedString<6> given = GivenAnswers[static_cast<std::size_t>(runState.Question)];
    for (int i = 1; i <= AnswerCount; ++i) {
        const QChar g = given.at(i);
        if (SingleChoice == 1)
            model_.setOption(i, g != QLatin1Char('0'));
        else
            model_.setCheck(i, g.digitValue() == 1);
    }
}

void TestNach::PrepareQuestionHelp() {
    const int q = runState.Question;
    FixedString<5>& flags = HelpFlags[static_cast<std::size_t>(q)];
    MainWindowModel& m = model_;
    m.cmdTest[0].enabled = false;
    m.cmdTest[0].visible = false;
    if (settings[5] > 0 && bundle_.rowCount(content::Family::Text_Opis, q) >= 1 && flags.at(5) == QLatin1Char('0'))
        flags.setAt(5, QLatin1Char('1'));
    // The hint is offered; a hint already used stays marked used, as its
    // charge stays in the percent.
    if (settings[19] > 0 && flags.at(1) != QLatin1Char('2') && HintUsed[static_cast<std::size_t>(q)] == 0)
        flags.setAt(1, QLatin1Char('1'));
    if (settings[10] <= 0 || ArgumentMode != 0) return;

    bool found = false;
    const auto offer = [&](MenuItem& item, const QString& row0, int position) {
        if (!row0.isEmpty()) {
            item.visible = true;
            if (flags.at(position) == QLatin1Char('0')) flags.setAt(position, QLatin1Char('1'));
            found = true;
        } else {
            item.visible = false;
        }
    };
    offer(m.mnu_help_dopuln_wypros, bundle_.row(content::Family::Text_wyp, q, 0), 2);
    offer(m.mnu_Test_Dis_OtgoworiN, bundle_.row(content::Family::Distrak, q, 0), 3);
    offer(m.mnu_help_dopuln_pomoshN, bundle_.row(content::Family::Text_Opis, q, 0), 4);
    // The button is the start button under its after-start caption; where
    // the teacher switched that off it stays hidden (its caption would still
    // say "Въведи"), and the help is reached through the Help menu.
    if (found && settings[11] >= 1) {
        m.cmdTest[0].enabled = true;
        m.cmdTest[0].visible = true;
    }
}

}  // namespace kv
