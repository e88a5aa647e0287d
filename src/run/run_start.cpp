// The six command buttons, identification and the start of the test run.

#include "engine/test_nach.h"

namespace kv {

// Each click is handled to its end and then journalled; nothing runs once the run has ended or
// while a modal window is open. Button 0 has two roles, told apart by whether a question is
// current: StartTestRun before the first, a help popup request after. StartTestRun then prepares
// the controls, draws the order, opens the results and moves on to the first question.
void TestNach::cmdTest_Click(int index) {
    if (ended_ || modalWindowOpen()) return;
    switch (index) {
        case 0:
            if (runState.Question == 0)
                StartTestRun();
            else
                ++model_.helpPopupRequests;
            break;
        case 1:
            // "000000" is the mark for no answer given. An answered first question does nothing
            // here, since MaxPosition must pass 1.
            if (GivenAnswers[static_cast<std::size_t>(runState.Question)] == "000000")
                Greska_Otgowor1(24);
            else if (runState.MaxPosition > 1)
                EvaluateRun(0);
            break;
        case 2:
            ShowExplanation();
            break;
        case 3:
            GoBack();
            break;
        case 4:
            GoNext();
            break;
        case 5:
            RemoveWrongAnswer();
            break;
        default:
            break;
    }
    JournalCheckpoint();
}

// Returns 0 when nothing is missing, 2 for an empty open box and 1 for an empty combo box. The
// combo boxes are checked last, so 1 replaces 2 when both occur.
std::uint8_t TestNach::CheckIdentityFields() const {
    // The read-only boxes (question, answers, position, percent, grade) hold
    // no text before the start and nothing the student could fill in: only
    // the boxes open for typing and the combo boxes are looked at.
    std::uint8_t kind = 0;
    for (const Control& c : model_.Text_otg)
        if (!c.locked && c.text.isEmpty()) kind = 2;
    for (const Control& c : model_.Text_Dru)
        if (!c.locked && c.text.isEmpty()) kind = 2;
    for (const Control& c : model_.klas)
        if (c.text.isEmpty()) kind = 1;
    return kind;
}

void TestNach::StartTestRun() {
    MainWindowModel& m = model_;
    if (settings[18] < 1) {
        if (m.Text_Dru[0].text.isEmpty()) m.Text_Dru[0].text = QStringLiteral("Анонимен");
    } else if (CheckIdentityFields() != 0) {
        // Nothing has been changed yet, so the student can fill in the fields and start again.
        Greska_Otgowor1(4);
        return;
    }

    // The name box shows the progress message meanwhile; the name goes back in before
    // WriteResultsHeader runs.
    const QString name = m.Text_Dru[0].text;
    m.Text_Dru[0].text = QStringLiteral("Генерирам последователността на въпросите");

    OpenAnswerControls();

    // The identity is frozen: row 0 of each list holds the chosen value.
    for (Control& combo : m.klas) {
        // An empty list has no row 0 to overwrite.
        if (combo.items.isEmpty())
            combo.items.append(combo.text);
        else
            combo.items[0] = combo.text;
        combo.enabled = false;
    }
    m.Text_Dru[0].enabled = false;

    // Must come before the first question is shown: ShowQuestion needs the drawn order, and the
    // key it stores would be wiped by this reset.
    Poema_Nastrojki();
    EnableRunButtons();

    m.Timer1.enabled = true;
    StartClock();

    // Must follow EnableRunButtons, which shows this label whatever settings[9] says.
    m.Label1[0].visible = settings[9] >= 1;
    m.cmdTest[5].visible = settings[19] >= 1;

    m.Text_Dru[0].text = name;

    RunStarted = ports_.calendar.now();
    WriteResultsHeader();
    // Writing the header can itself end the run; no journal or question may follow then.
    if (ended_) return;
    ReserveResultsRoom();
    OpenJournal();

    GoNext();
}

void TestNach::OpenAnswerControls() {
    MainWindowModel& m = model_;
    for (int i = 1; i <= AnswerCount; ++i) {
        m.Otgowor_E[static_cast<std::size_t>(i)].enabled = true;
        m.Otgowor_M[static_cast<std::size_t>(i)].enabled = true;
    }
    if (settings[11] < 1) {
        m.cmdTest[0].enabled = false;
        m.cmdTest[0].visible = false;
    } else {
        m.cmdTest[0].text = QStringLiteral("Помощ");
        m.cmdTest[0].toolTip = QStringLiteral(" Ще покаже допълнително обяснение (ако е въведено такова)");
    }
    if (settings[20] > 0)
        m.Text_otg[7].toolTip = QStringLiteral(" Изложете аргументите за избрания от Вас отговор! ");
    m.Text_Dru[4].visible = false;
    m.Text_Dru[4].enabled = false;
}

void TestNach::EnableRunButtons() {
    MainWindowModel& m = model_;
    m.Label1[0].visible = true;
    m.Label1[3].visible = true;
    m.Label1[1].visible = false;
    m.cmdTest[1].enabled = settings[3] >= 1;
    m.cmdTest[2].enabled = settings[5] >= 1 || settings[4] >= 1;
    m.cmdTest[3].enabled = settings[2] >= 1;
    m.cmdTest[4].enabled = true;
}

void TestNach::Poema_Nastrojki() {
    ResetGradeScale();
    model_.window.text = bundle_.row(content::Family::List_awtori, 0, 1);
    GenerateQuestionOrder();
    for (int q = 0; q <= QuestionCount; ++q) {
        const auto k = static_cast<std::size_t>(q);
        // Both start equal, so scoring must rule out "000000" before comparing them, or an
        // unanswered question would count as right.
        GivenAnswers[k] = QStringLiteral("000000");
        DisplayKeys[k] = QStringLiteral("000000");
        HintUsed[k] = 0;
        HelpFlags[k] = QStringLiteral("00000");
    }
    model_.Text_Dru[2].text.clear();
    model_.Text_Dru[3].text.clear();
    // Set after the loop, which also resets slot 0.
    GivenAnswers[0] = QStringLiteral("7");
}

}  // namespace kv
