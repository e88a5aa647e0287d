/*
 * Checks the message catalogue and the way a window shows its boxes. A hand-written table is first
 * compared with MessageForCode directly, without a window. The fixture tests then drive a TestNach
 * built on fake ports: fake.boxes.answers scripts the button pressed, onShow runs code while a box
 * is open, and shown records what was displayed. The outcome is read from the returned "Yes" or
 * "No" and from the window's own state, so answers and hooks must be set before the call under
 * test.
 */
#include "config/messages.h"
#include "engine/test_nach.h"
#include "support/fakes.h"

#include <gtest/gtest.h>

namespace kv {
namespace {

// Every code with its exact lines, written out from the catalogue.
struct CatalogueCase {
    // An int prints as a number in the failure texts, where a std::uint8_t would be streamed as a
    // character. The lookup casts it back.
    int code;
    std::vector<const char*> lines;
    MessageStyle style;
};

const std::vector<CatalogueCase>& Catalogue() {
    static const std::vector<CatalogueCase> cases = {
        {1,
         {"1", "Липсва конфигурационният файл  \\TEST\\BIO2.CFG",
          "Моля, копирайте изпълнимия и конфигурационния файл", "в основната директория C:\\TEST "},
         MessageStyle::CriticalOkDefault2},
        {2, {"Желаете ли изход от теста?"}, MessageStyle::YesNoDefaultNo},
        {4, {"Липсват пълни данни за име, клас и номер!"}, MessageStyle::PlainOk},
        {8, {"Да премина ли към следващия въпрос?"}, MessageStyle::YesNoDefaultNo},
        {10,
         {"Opitwate se neregllamentirano da", "startirate powtorno syshiq test!", "Опитвате се нерегламентирано да ",
          "стартирате повторно същия тест!!"},
         MessageStyle::CriticalOk},
        {18,
         {"В този режим на теста нямате възможност да се върнете към текущия въпрос!",
          "Действително ли ще оставите този въпрос без отговор?"},
         MessageStyle::YesNoDefaultNo},
        {20,
         {"Прекалено честото повтаряне на един и същ материал",
          "не довежда до разбиране на материята, а до наизустяване му!"},
         MessageStyle::CriticalOk},
        {22,
         {"Чрез този бутон ще изключите един от неверните отговори,",
          "но ще получите по-малък брой точки за този въпрос!", "    Желаете ли подобна помощ?"},
         MessageStyle::YesNoDefaultNo},
        {23, {"Това беше последният въпрос от", "теста. Използвайте бутон оцени."}, MessageStyle::PlainOk},
        {24, {"Трябва първо да отговорите на", "поставения въпрос от теста."}, MessageStyle::PlainOk},
        {25, {"Трябва да сте отговорили на задължителния", "брой въпроси от теста. В случая те са 12"},
         MessageStyle::PlainOk},
        {26,
         {"В момента работи обучителен режим на теста и е препоръчително",
          "да се запознаете с приложените разяснения чрез бутон ''Обясни''",
          "Действително ли не желаете да се запознаете с обясненията? "},
         MessageStyle::YesNoDefaultNo},
        {27,
         {"Нужно е да аргументирате отговора си като напишете", "в текстовото поле кратък текст за обяснение.",
          "Липсата на доводи ще намали оценката Ви!"},
         MessageStyle::PlainOk},
        {54,
         {"54", "Моля, възстановете оригиналния конфигурационен файл", "BIO2.CFG и едва след това стартирайте теста"},
         MessageStyle::CriticalOk},
        {58,
         {"58", "Моля, актуализирайте инсталацията на конфигурационен файл",
          "BIO2.CFG и съответстващият му изпълним файл. Различни версии."},
         MessageStyle::CriticalOk},
    };
    return cases;
}

TEST(MessageCatalogue, EveryCodeHasItsExactLinesJoinedByCrLf) {
    // The table repeats these values: the path ends the second line of code 1, and the 12 ends
    // code 25. Changing one here means changing the expected lines too.
    const MessageContext context{QStringLiteral("\\TEST\\BIO2.CFG"), QStringLiteral("BIO2"), 12};
    for (const CatalogueCase& c : Catalogue()) {
        QByteArray expected;
        for (std::size_t i = 0; i < c.lines.size(); ++i) {
            if (i > 0) expected += "\r\n";
            expected += c.lines[i];
        }
        const auto message = MessageForCode(static_cast<std::uint8_t>(c.code), context);
        // Must stay an ASSERT: the lines below dereference the optional.
        ASSERT_TRUE(message.has_value()) << "code " << c.code;
        // Compared byte for byte in UTF-8, so blanks count, such as the one ending code 1 and the
        // four before the last line of code 22. CR LF stands between lines, with none after the
        // last.
        EXPECT_EQ(message->text.toUtf8(), expected) << "code " << c.code;
        EXPECT_EQ(message->style, c.style) << "code " << c.code;
    }
}

TEST(MessageCatalogue, CodesOutsideTheCatalogueHaveNoMessage) {
    for (int code : {0, 3, 5, 21, 55, 255})
        EXPECT_FALSE(MessageForCode(static_cast<std::uint8_t>(code), {}).has_value()) << "code " << code;
}

class MessageBoxTest : public ::testing::Test {
protected:
    // Must stay declared before window: members are constructed in declaration order, and window's
    // initialiser reads the fake ports.
    testing::FakePorts fake;
    TestNach window{testing::MakeBundle(20, 4),
                    Ports{fake.files, fake.boxes, fake.calendar, fake.random, fake.clipboard, fake.fonts,
                          fake.process}};
};

TEST_F(MessageBoxTest, AnswersYesOnlyForTheYesButton) {
    // Code 2 is a yes/no box. The third answer is still unused when the list is replaced below, so
    // it does not reach the OK box.
    fake.boxes.answers = {BoxAnswer::Yes, BoxAnswer::No, BoxAnswer::Yes};
    EXPECT_EQ(window.Greska_Otgowor1(2), QStringLiteral("Yes"));
    EXPECT_EQ(window.Greska_Otgowor1(2), QStringLiteral("No"));
    // An OK box never says Yes, whatever the platform reports.
    fake.boxes.answers = {BoxAnswer::No};
    EXPECT_EQ(window.Greska_Otgowor1(23), QStringLiteral("No"));
    ASSERT_EQ(fake.boxes.shown.size(), 3U);
    EXPECT_EQ(fake.boxes.shown[0].title, QStringLiteral("Кварелон"));
}

TEST_F(MessageBoxTest, ArgumentRequestDisablesTheHelpMenu) {
    // Without this precondition the check after the call would also pass if the menu had been
    // disabled from the start.
    ASSERT_TRUE(window.model().mnu_help.enabled);
    window.Greska_Otgowor1(27);
    EXPECT_FALSE(window.model().mnu_help.enabled);
}

TEST_F(MessageBoxTest, FatalMessageEndsTheProgramOnceTheBoxCloses) {
    // Starts as true so that the test fails if the hook does not run.
    bool endedWhileOpen = true;
    fake.boxes.onShow = [&] { endedWhileOpen = window.ended(); };
    window.FatalMessage(10);
    EXPECT_FALSE(endedWhileOpen);
    EXPECT_TRUE(window.ended());
    EXPECT_EQ(fake.process.ends, 1);
    ASSERT_EQ(fake.boxes.shown.size(), 1U);
    EXPECT_TRUE(fake.boxes.shown[0].text.startsWith(QStringLiteral("Opitwate")));
}

TEST_F(MessageBoxTest, NoSecondBoxOpensOverAnOpenOne) {
    QString nested;
    fake.boxes.onShow = [&] {
        fake.boxes.onShow = nullptr;
        nested = window.Greska_Otgowor1(8);  // a clock tick while the box is open
    };
    fake.boxes.answers = {BoxAnswer::Yes};
    EXPECT_EQ(window.Greska_Otgowor1(2), QStringLiteral("Yes"));
    // The nested call asks a yes/no question yet gets "No" without a box. It also leaves the
    // single scripted answer alone, since the outer call still receives its Yes.
    EXPECT_EQ(nested, QStringLiteral("No"));
    EXPECT_EQ(fake.boxes.shown.size(), 1U);
    EXPECT_FALSE(window.messageBoxOpen());
}

}  // namespace
}  // namespace kv
