// Taking the answers and moving between the questions.

#include "engine/test_nach.h"

#include <algorithm>

namespace kv {

// The whole mask is cleared first, so it holds a single 1 whichever option was chosen before.
void TestNach::OptionSelected(int index) {
    FixedString<6>& given = GivenAnswers[static_cast<std::size_t>(runState.Question)];
    given = QStringLiteral("000000");
    given.setAt(index, QLatin1Char('1'));
    CountAnswerChange();
    // Last, so that the checkpoint finds both the new answer and its count.
    JournalCheckpoint();
}

// Only this answer's character changes. Unticking the last one brings back 000000, which the rest
// of the run takes as unanswered.
void TestNach::CheckChanged(int index) {
    const bool ticked = model_.Otgowor_M[static_cast<std::size_t>(index)].checked;
    GivenAnswers[static_cast<std::size_t>(runState.Question)].setAt(index, ticked ? QLatin1Char('1') : QLatin1Char('0'));
    CountAnswerChange();
    JournalCheckpoint();
}

void TestNach::CountAnswerChange() {
    std::uint8_t& count = ChangeCounts[static_cast<std::size_t>(runState.Question)];
    // Stops at 255; one more would wrap the byte round to 0.
    if (count < 255) ++count;
}

// Only the kind of control in use, options or tick boxes, is switched. The hint button and the
// argument field close together with the answers.
void TestNach::LockAnswers() {
    for (int i = 1; i <= AnswerCount; ++i) {
        const auto k = static_cast<std::size_t>(i);
        if (SingleChoice == 1)
            model_.Otgowor_E[k].enabled = false;
        else
            model_.Otgowor_M[k].enabled = false;
    }
    model_.cmdTest[5].enabled = false;
    model_.Text_otg[7].locked = true;
    model_.mnu_help.enabled = true;
}

// Opens the answers only. The hint button and the argument field, which LockAnswers also closed,
// are left to the callers.
void TestNach::UnlockAnswers() {
    for (int i = 1; i <= AnswerCount; ++i) {
        const auto k = static_cast<std::size_t>(i);
        if (SingleChoice == 1)
            model_.Otgowor_E[k].enabled = true;
        else
            model_.Otgowor_M[k].enabled = true;
    }
}

void TestNach::ClearScoreBoxes() {
    model_.Text_Dru[2].text.clear();
    model_.Text_Dru[3].text.clear();
}

// A question answered earlier is locked on return when its answer can have
// been judged (evaluation, marks or explanations); a new one is open.
void TestNach::DecideAnswerLock() {
    const bool answered = !(GivenAnswers[static_cast<std::size_t>(runState.Question)] == "000000");
    const bool judged = settings[3] > 0 || settings[4] > 0 || settings[5] > 0;
    // The furthest question reached stays open even when answered. This reads the position, so it
    // must run after the move.
    if (!answered || !judged || runState.Position >= runState.MaxPosition)
        UnlockAnswers();
    else
        LockAnswers();
}

// The checks that can stop the move come first, and each returns with the position unchanged. Only
// then is the position raised and the screen filled again.
void TestNach::GoNext() {
    const int q = runState.Question;
    const int p = runState.Position;
    model_.mnu_help.enabled = true;

    if (ArgumentMode != 0) {
        KeepArgument();
        model_.Text_otg[7].locked = true;
    }

    // ShowExplanation turns this mark into 2, so the box does not come up again for a question
    // whose explanation has been opened. Here No is the answer that opens it, and the student
    // stays on the question.
    if (HelpFlags[static_cast<std::size_t>(q)].at(5) == QLatin1Char('1') && settings[5] > 0) {
        const QString answer = Greska_Otgowor1(26);
        if (ended_) return;  // the time for the test ran out under the box
        if (answer == QLatin1String("No")) {
            ShowExplanation();
            return;
        }
    }

    // Only where going back is off; with it on, the student can still return, so the run goes on.
    if (p == CompulsoryCount && settings[8] > 0 && settings[2] <= 0) {
        model_.announce(QStringLiteral(
            "Задължителните въпроси са отговорени. Тестът завърши, отговорите са записани и програмата се затваря."));
        EndTestRun();
        return;
    }
    if (p == QuestionCount) {
        Greska_Otgowor1(23);
        return;
    }

    // Asked only when there is no way back to the question. ended_ is tested along with the reply,
    // as the time may run out under the box.
    const bool unanswered = GivenAnswers[static_cast<std::size_t>(q)] == "000000";
    if (unanswered && settings[2] <= 0) {
        const QString answer = Greska_Otgowor1(18);
        if (ended_ || answer == QLatin1String("No")) return;
    }
    // An unanswered question is left only if settings[6] allows it. Otherwise the position stays
    // and the same question is shown again.
    if ((!unanswered || settings[6] > 0) && runState.Position < QuestionCount) ++runState.Position;
    if (runState.Position > runState.MaxPosition) runState.MaxPosition = runState.Position;

    ShowQuestion();
    RestoreSelection();
    ShowQuestionPicture();
    ClearScoreBoxes();
    PrepareQuestionHelp();

    DecideAnswerLock();

    if (settings[33] > 0) LimitClock = 0;

    if (barGeometry.BarsUpdated < 1 && settings[15] > 0 && runState.MaxPosition > 1)
        UpdateAnswerBars();
    else
        barGeometry.BarsUpdated = 0;

    if (runState.MaxPosition > 1) ResetTimeBar();
    model_.cmdTest[5].enabled = true;
}

void TestNach::LeaveArgumentForEarlierQuestion() {
    // The argument is filed under the current question, so this has to happen before the position
    // changes.
    if (ArgumentMode != 0) {
        KeepArgument();
        model_.Text_otg[7].locked = false;
    }
}

// The common end of GoBack and GoToPosition. DecideAnswerLock may close the argument field again
// that LeaveArgumentForEarlierQuestion opened.
void TestNach::ArriveAtEarlierQuestion() {
    ShowQuestionPicture();
    DecideAnswerLock();
    PrepareQuestionHelp();
    if (settings[33] > 0) LimitClock = 0;
}

void TestNach::GoBack() {
    if (runState.MaxPosition < 2) return;
    LeaveArgumentForEarlierQuestion();
    // Without leave to go back the question stays, but the steps before and after this block still
    // run.
    if (settings[2] > 0) {
        ClearScoreBoxes();
        if (runState.Position > 1) --runState.Position;
        ShowQuestion();
        RestoreSelection();
    }
    ArriveAtEarlierQuestion();
}

// Separates the student's words from text the program put into the field. If A is kept and the
// student writes B on a new line below the program's text, the result is A, a line break and B.
QString TestNach::StudentArgument() const {
    const QString& field = model_.Text_otg[7].text;
    if (!fieldShowsOther_) return field;
    const QString kept = bundle_.row(content::Family::Distrak, runState.Question, 7);
    if (field == fieldOtherText_) return kept;
    // Written below the program's text: that is added to the argument.
    if (field.startsWith(fieldOtherText_)) {
        // Line breaks at its start are dropped, since one is put back when it is joined to the
        // kept argument.
        QString added = field.mid(fieldOtherText_.size());
        while (added.startsWith(QStringLiteral("\r\n"))) added.remove(0, 2);
        if (kept.isEmpty()) return added;
        return added.isEmpty() ? kept : kept + QStringLiteral("\r\n") + added;
    }
    return field;  // the program's text replaced by the student
}

// Returns true only when the text was cut to the limit.
bool TestNach::ArgumentTyped() {
    Control& field = model_.Text_otg[7];
    if (ended_ || field.locked || ArgumentMode == 0 || runState.Question < 1) return false;
    bool cut = false;
    if (field.text.size() > kArgumentLimit) {
        // An argument has a length it cannot pass; the student is told so
        // once the field is full.
        field.text.truncate(kArgumentLimit);
        cut = true;
        ShowNotice(QStringLiteral("Аргументът може да съдържа най-много %1 знака. Текстът след тях не е "
                                  "запазен.")
                       .arg(kArgumentLimit));
    }
    // Every keystroke is on the disk before the next one.
    JournalCheckpoint();
    return cut;
}

void TestNach::KeepArgument() {
    if (ArgumentMode == 0 || runState.Question < 1) return;
    const QString argument = StudentArgument().left(kArgumentLimit);
    bundle_.setArgument(runState.Question, argument);
    if (!fieldShowsOther_) return;
    const QString& field = model_.Text_otg[7].text;
    // What the field shows now becomes the text to compare with. Without this a second call would
    // find the same added words and append them again.
    if (field.startsWith(fieldOtherText_))
        fieldOtherText_ = field;  // what was added below is kept now
    else
        fieldShowsOther_ = false;  // the field holds the student's own text again
}

void TestNach::ShowInArgumentField(const QString& text) {
    // First, while fieldShowsOther_ and fieldOtherText_ still describe the old text; afterwards
    // the student's words could not be told apart.
    KeepArgument();
    model_.Text_otg[7].text = text;
    fieldShowsOther_ = true;
    fieldOtherText_ = text;
}

// The questions still without an answer, by their positions in the run, runs
// of three or more said as a range: "Без отговор са въпроси 2, 5 и 7 до 20."
QList<int> TestNach::UnansweredPositions() const {
    QList<int> open;
    if (!clockStarted_) return open;
    for (int position = 1; position <= QuestionCount; ++position) {
        // Position and question number are the same unless one of these settings changes the
        // order.
        const int q = settings[30] >= 2 || settings[0] != 0 ? QuestionAt(position) : position;
        if (q >= 0 && static_cast<std::size_t>(q) < GivenAnswers.size() &&
            GivenAnswers[static_cast<std::size_t>(q)] == "000000")
            open.append(position);
    }
    return open;
}

QString TestNach::UnansweredText() const {
    if (!clockStarted_) return QStringLiteral("Тестът още не е започнал.");
    const QList<int> open = UnansweredPositions();
    if (open.isEmpty()) return QStringLiteral("Всички въпроси имат отговор.");
    QStringList parts;
    for (qsizetype i = 0; i < open.size();) {
        qsizetype j = i;
        while (j + 1 < open.size() && open.at(j + 1) == open.at(j) + 1) ++j;
        // A difference of 2 means three in a row: 7, 8, 9 become a range, while 4 and 5 are listed
        // one by one.
        if (j - i >= 2) {
            parts << QStringLiteral("%1 до %2").arg(open.at(i)).arg(open.at(j));
        } else {
            for (qsizetype k = i; k <= j; ++k) parts << QString::number(open.at(k));
        }
        i = j + 1;
    }
    // There is at least one part, as an empty list returned above. The last is taken off to stand
    // after the "и".
    const QString last = parts.takeLast();
    const QString list = parts.isEmpty() ? last : parts.join(QStringLiteral(", ")) + QStringLiteral(" и ") + last;
    return (open.size() == 1 ? QStringLiteral("Без отговор е въпрос ") : QStringLiteral("Без отговор са въпроси ")) +
           list + QLatin1Char('.');
}

void TestNach::SayUnanswered() {
    if (ended_ || ending_) return;
    model_.announce(UnansweredText());
}

bool TestNach::CanGoToPosition(int position) const {
    // Only positions already reached, other than the present one, and only where going back is
    // allowed.
    if (!(clockStarted_ && !ended_ && !ending_ && !modalWindowOpen() && settings[2] > 0 && runState.Question > 0 &&
          position >= 1 && position <= runState.MaxPosition && position != runState.Position))
        return false;
    // Forward only from a question the next button would leave: answered, or
    // one that may stay without an answer.
    if (position > runState.Position) {
        const auto q = static_cast<std::size_t>(runState.Question);
        return settings[6] > 0 || (q < GivenAnswers.size() && GivenAnswers[q] != "000000");
    }
    return true;
}

bool TestNach::GoToPosition(int position) {
    if (!CanGoToPosition(position)) return false;
    // The back button's steps, landing at the position at once.
    LeaveArgumentForEarlierQuestion();
    ClearScoreBoxes();
    // CanGoToPosition has bounded the value, so the narrowing loses nothing. MaxPosition is left
    // alone, which lets the lock be decided as for any earlier question.
    runState.Position = static_cast<std::int16_t>(position);
    ShowQuestion();
    RestoreSelection();
    ArriveAtEarlierQuestion();
    JournalCheckpoint();
    return true;
}

// With 20 questions, 8 steps and 5 right this gives 3 wrong and 12 remaining. The lower bound of 0
// keeps a bar from going negative when the counters do not agree.
TestNach::AnswerBarValues TestNach::AnswerBars() const {
    AnswerBarValues values;
    values.total = QuestionCount;
    values.right = static_cast<int>(barGeometry.AnswerSteps);
    values.wrong = std::max(0, answerBarSteps_ - values.right);
    values.remaining = std::max(0, static_cast<int>(QuestionCount) - answerBarSteps_);
    return values;
}

}  // namespace kv
