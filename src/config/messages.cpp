/*
 * Looks up a message by number and returns its finished text with the style of box it belongs in.
 * One switch does the whole job: the chosen case fills a list of lines and sets the style, and the
 * lines are joined once at the end. The values that vary at run time come in through the context,
 * and nothing is stored between calls. Showing the box and acting on the answer are left to the
 * caller.
 */
#include "config/messages.h"

#include <QStringList>

namespace kv {

// Only codes 1, 25, 54 and 58 read the context, so for the other codes its fields may be left
// empty. The codes have gaps, and a caller must be ready for an empty result.
std::optional<CatalogueMessage> MessageForCode(std::uint8_t code, const MessageContext& ctx) {
    // The byte is promoted to int here, so code 54 gives the text "54" and not the character with
    // that value. Only codes 1, 54 and 58 put it in their text, as the first line.
    const QString codeLine = QString::number(code);
    QStringList lines;
    MessageStyle style = MessageStyle::PlainOk;
    switch (code) {
        case 1:
            lines = {codeLine, QStringLiteral("Липсва конфигурационният файл  ") + ctx.configPath,
                     QStringLiteral("Моля, копирайте изпълнимия и конфигурационния файл"),
                     QStringLiteral("в основната директория C:\\TEST ")};
            style = MessageStyle::CriticalOkDefault2;
            break;
        case 2:
            lines = {QStringLiteral("Желаете ли изход от теста?")};
            style = MessageStyle::YesNoDefaultNo;
            break;
        case 4:
            lines = {QStringLiteral("Липсват пълни данни за име, клас и номер!")};
            style = MessageStyle::PlainOk;
            break;
        case 8:
            lines = {QStringLiteral("Да премина ли към следващия въпрос?")};
            style = MessageStyle::YesNoDefaultNo;
            break;
        case 10:
            // The same warning stands twice, first in Latin letters and then in Cyrillic; a change
            // of wording has to be made in both halves.
            lines = {QStringLiteral("Opitwate se neregllamentirano da"),
                     QStringLiteral("startirate powtorno syshiq test!"),
                     QStringLiteral("Опитвате се нерегламентирано да "),
                     QStringLiteral("стартирате повторно същия тест!!")};
            style = MessageStyle::CriticalOk;
            break;
        case 18:
            lines = {QStringLiteral(
                         "В този режим на теста нямате възможност да се върнете към текущия въпрос!"),
                     QStringLiteral("Действително ли ще оставите този въпрос без отговор?")};
            style = MessageStyle::YesNoDefaultNo;
            break;
        case 20:
            lines = {QStringLiteral("Прекалено честото повтаряне на един и същ материал"),
                     QStringLiteral("не довежда до разбиране на материята, а до наизустяване му!")};
            style = MessageStyle::CriticalOk;
            break;
        case 22:
            lines = {QStringLiteral("Чрез този бутон ще изключите един от неверните отговори,"),
                     QStringLiteral("но ще получите по-малък брой точки за този въпрос!"),
                     QStringLiteral("    Желаете ли подобна помощ?")};
            style = MessageStyle::YesNoDefaultNo;
            break;
        case 23:
            lines = {QStringLiteral("Това беше последният въпрос от"),
                     QStringLiteral("теста. Използвайте бутон оцени.")};
            style = MessageStyle::PlainOk;
            break;
        case 24:
            lines = {QStringLiteral("Трябва първо да отговорите на"), QStringLiteral("поставения въпрос от теста.")};
            style = MessageStyle::PlainOk;
            break;
        case 25:
            // The count ends the second line with no full stop after it: with compulsoryCount 12
            // the text closes in "те са 12".
            lines = {QStringLiteral("Трябва да сте отговорили на задължителния"),
                     QStringLiteral("брой въпроси от теста. В случая те са ") +
                         QString::number(ctx.compulsoryCount)};
            style = MessageStyle::PlainOk;
            break;
        case 26:
            lines = {QStringLiteral("В момента работи обучителен режим на теста и е препоръчително"),
                     QStringLiteral("да се запознаете с приложените разяснения чрез бутон ''Обясни''"),
                     QStringLiteral("Действително ли не желаете да се запознаете с обясненията? ")};
            style = MessageStyle::YesNoDefaultNo;
            break;
        case 27:
            lines = {QStringLiteral("Нужно е да аргументирате отговора си като напишете"),
                     QStringLiteral("в текстовото поле кратък текст за обяснение."),
                     QStringLiteral("Липсата на доводи ще намали оценката Ви!")};
            style = MessageStyle::PlainOk;
            break;
        case 54:
            // The file name is built from the identifier, so an identifier of ALGEBRA gives
            // "ALGEBRA.CFG" at the start of the third line.
            lines = {codeLine, QStringLiteral("Моля, възстановете оригиналния конфигурационен файл"),
                     ctx.testIdentifier + QStringLiteral(".CFG и едва след това стартирайте теста")};
            style = MessageStyle::CriticalOk;
            break;
        case 58:
            lines = {codeLine, QStringLiteral("Моля, актуализирайте инсталацията на конфигурационен файл"),
                     ctx.testIdentifier +
                         QStringLiteral(".CFG и съответстващият му изпълним файл. Различни версии.")};
            style = MessageStyle::CriticalOk;
            break;
        default:
            // An unknown code leaves before the join, so a caller can tell it from a message with
            // empty text.
            return std::nullopt;
    }
    // The separator goes between lines only: three lines get two breaks and the text does not end
    // in one.
    return CatalogueMessage{lines.join(QStringLiteral("\r\n")), style};
}

}  // namespace kv
