// Help texts of the "Помощ" menu and the mode description, shown in the
// argument field Text_otg(7).

#include "engine/numbers.h"
#include "engine/test_nach.h"

namespace kv {

// Builds texts from bundle rows or from the current settings and hands them to
// ShowInArgumentField. Each text starts with a single space, and its lines are separated by CR LF.
// The help rows and the mode description then go through ShowHelpFocus, which names the field,
// moves the focus there and announces the content; the start instructions only give the field
// their own name.
void TestNach::ShowStartInstructions() {
    QString text = QStringLiteral(" ");
    const int rows = bundle_.rowCount(content::Family::List_awtori, 1);
    for (int row = 0; row < rows; ++row)
        text += QStringLiteral("\r\n") + bundle_.row(content::Family::List_awtori, 1, row);
    ShowInArgumentField(text);
    model_.Text_otg[7].accessibleName = QStringLiteral("Указания");
}

// A help text is read under its own name, the keyboard goes to it, and it is said.
void TestNach::ShowHelpFocus() {
    model_.Text_otg[7].accessibleName = QStringLiteral("Помощ");
    model_.moveFocus(model_.Text_otg[7].name);
    // The text is read back from the field, so it has to be in place before this call.
    // simplified() drops the leading space and turns each line break into one space, leaving a
    // single line to speak.
    model_.announce(QStringLiteral("Помощ: ") + model_.Text_otg[7].text.simplified());
}

void TestNach::ShowHelpRows(HelpSource source, int selector) {
    content::Family family = content::Family::Text_wyp;
    if (source == HelpSource::Distrak) family = content::Family::Distrak;
    if (source == HelpSource::Text_Opis) family = content::Family::Text_Opis;
    // Selector 0 shows all rows of list 0; any other value shows only row 0 of the current
    // question's list, so selector 1 at question 12 reads list 12, row 0. If list 0 is empty, last
    // is -1, the loop is skipped and the text stays a single space.
    const int list = selector == 0 ? 0 : runState.Question;
    const int last = selector == 0 ? bundle_.rowCount(family, 0) - 1 : 0;
    QString text = QStringLiteral(" ");
    for (int row = 0; row <= last; ++row) text += bundle_.row(family, list, row) + QStringLiteral("\r\n");
    ShowInArgumentField(text);
    ShowHelpFocus();
}

void TestNach::ShowModeDescription() {
    const QString br = QStringLiteral("\r\n");
    QString t = QStringLiteral(" ");
    t += br + QStringLiteral("Режимът на теста в момента е:");
    // Either setting being 1 is enough for the test to be described as dynamic.
    t += br + (settings[1] == 1 || settings[0] == 1 ? QStringLiteral("   - динамичен  - с") : QStringLiteral("   - статичен - без")) +
         QStringLiteral(" промяна поредността на въпроси/отговори");
    t += br + (settings[21] == 1 ? QStringLiteral("   - едновариантен") : QStringLiteral("   - многовариантен")) +
         QStringLiteral(" отговор");
    t += br + (settings[2] == 1 ? QStringLiteral("   - с") : QStringLiteral("   - без")) +
         QStringLiteral(" възможност за връщане към предходен въпрос");
    t += br + (settings[20] == 1
                   ? QStringLiteral("   - полуотворен тест - задължително се въвежда текст за аргументиране на отговора")
                   : QStringLiteral("   - затворен тест"));
    t += br + (settings[5] == 1 ? QStringLiteral("   - обучаващ и оценяващ") : QStringLiteral("   - оценяващ"));
    t += br + QStringLiteral("     Броят въпроси в теста е ") + bundle_.row(content::Family::List_awtori, 0, 4);
    t += br + QStringLiteral("     Минималният брой въпроси, на който задължително трябва да отговорите е ") +
         NumberText(CompulsoryCount);
    ShowInArgumentField(t);
    ShowHelpFocus();
}

}  // namespace kv
