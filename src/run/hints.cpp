// The hint button and the explanation button.

#include "engine/numbers.h"
#include "engine/test_nach.h"

namespace kv {

// The answer is chosen by the question's number, not by chance: question 7 with four answers
// starts at position 3 and moves on, wrapping round, to the first answer whose key is not 1.
void TestNach::RemoveWrongAnswer() {
    // ended_ is read after the box has closed, because the run can end while it is open.
    if (Greska_Otgowor1(22) != QLatin1String("Yes") || ended_) return;
    model_.cmdTest[5].enabled = false;
    const auto q = static_cast<std::size_t>(runState.Question);
    int p = runState.Question % AnswerCount;
    if (p == 0) p = AnswerCount;
    int visited = 0;
    // Counting the steps limits the search to one round; with every answer right it would
    // otherwise never end.
    while (DisplayKeys[q].at(p) == QLatin1Char('1') && visited < AnswerCount) {
        p = p == AnswerCount ? 1 : p + 1;
        ++visited;
    }
    if (visited == AnswerCount) {
        // Every answer is right: there is nothing to remove, so the hint
        // costs nothing and says so.
        ShowNotice(QStringLiteral("Всички отговори на този въпрос са верни - няма неверен отговор, който да бъде "
                                  "изключен.\r\nПодсказката не намалява точките за въпроса."));
        return;
    }
    Control& removed = model_.Text_otg[static_cast<std::size_t>(p)];
    removed.underline = true;
    removed.spokenMark = QStringLiteral("изключен от подсказката");
    model_.announce(QStringLiteral("Изключен отговор: ") + removed.text.simplified());
    if (SingleChoice == 1)
        model_.Otgowor_E[static_cast<std::size_t>(p)].enabled = false;
    else
        model_.Otgowor_M[static_cast<std::size_t>(p)].enabled = false;
    // Reached only when an answer was really taken out, so the notice above leaves no trace of a
    // used hint.
    HintUsed[q] = 1;
    HelpFlags[q].setAt(1, QLatin1Char('2'));
}

void TestNach::ShowExplanation() {
    const int q = runState.Question;
    const auto k = static_cast<std::size_t>(q);
    if (GivenAnswers[k] == "000000") {
        Greska_Otgowor1(24);
        return;
    }
    // Locked before the text appears, so the answer cannot be changed after reading it.
    LockAnswers();
    if (settings[5] > 0) HelpFlags[k].setAt(5, QLatin1Char('2'));
    Control& field = model_.Text_otg[7];
    // Starts from what the field shows now, so the student's argument stays visible above the
    // explanation.
    QString text = field.text;
    if (ArgumentMode != 0) text += QStringLiteral("\r\n==========\r\n");
    const int rows = bundle_.rowCount(content::Family::Text_Opis, q);
    for (int r = 1; r < rows; ++r)
        text += QStringLiteral("\r\n") + bundle_.row(content::Family::Text_Opis, q, r);
    // The argument is kept as the student wrote it; the explanation below it
    // is not part of it.
    ShowInArgumentField(text);
    field.accessibleName = QStringLiteral("Обяснение");
    model_.moveFocus(field.name);
    QStringList explanation;
    for (int r = 1; r < rows; ++r) explanation << bundle_.row(content::Family::Text_Opis, q, r);
    model_.announce(QStringLiteral("Обяснение: ") + explanation.join(QLatin1Char(' ')));

    // The second test wins when both numbers are above zero. With 1 the picture is left as it is.
    PictureMode = 0;
    if (ReadNumber(bundle_.row(content::Family::Grafika_Spi_W, 0, q)) > 0) PictureMode = 1;
    if (ReadNumber(bundle_.row(content::Family::Grafika_Spi_O, 0, q)) > 0) PictureMode = 2;
    if (PictureMode == 0)
        model_.Picture_T.visible = false;
    else if (PictureMode == 2)
        ShowExplanationPicture();

    if (settings[4] > 0) MarkAnswers(1);
}

}  // namespace kv
