// The name of the results file and the fields taken from the student's input.

#include "engine/test_nach.h"
#include "results/results_format.h"
#include "support/fakes.h"

#include <gtest/gtest.h>

namespace kv {
namespace {

// The name is \TEST\, then TestIdentifier, the number from setting 32 and the extension from
// setting 36. A 0 stands where a minus sign would: 7 gives 07 and 123 gives 0123, while -2 stays
// -2. Settings 1 and 2 give .CSV, 3 and above .TXT.
TEST(ResultsFileName, NumberTextAndExtensionFollowSettings32And36) {
    struct Case {
        int s32;
        int s36;
        const char* path;
    } const cases[] = {
        {7, 1, "\\TEST\\BIO207.CSV"},       {0, 1, "\\TEST\\BIO200.CSV"},
        {123, 2, "\\TEST\\BIO20123.CSV"},   {-2, 1, "\\TEST\\BIO2-2.CSV"},
        {3, 3, "\\TEST\\BIO203.TXT"},       {3, 4, "\\TEST\\BIO203.TXT"},
        {3, 5, "\\TEST\\BIO203.TXT"},       {3, 9, "\\TEST\\BIO203.TXT"},
        {-32768, 1, "\\TEST\\BIO2-32768.CSV"}, {32767, 3, "\\TEST\\BIO2032767.TXT"},
    };
    const content::BundleData data = testing::MakeBundle(5, 4);
    testing::FakePorts fake;
    // One engine serves the whole table, so a part of an earlier name left in ResultsFilePath
    // would show in the next case.
    TestNach engine(data, Ports{fake.files, fake.boxes, fake.calendar, fake.random, fake.clipboard, fake.fonts,
                                fake.process});
    engine.TestIdentifier = QStringLiteral("BIO2");
    for (const Case& c : cases) {
        // The table holds ints, the settings 16-bit values; -32768 and 32767 are the ends of that
        // range, so the cast changes no case.
        engine.settings[32] = static_cast<std::int16_t>(c.s32);
        engine.settings[36] = static_cast<std::int16_t>(c.s36);
        engine.BuildResultsFileName();
        EXPECT_EQ(engine.ResultsFilePath, QString::fromUtf8(c.path)) << "settings 32 = " << c.s32 << ", 36 = " << c.s36;
    }
    // Building the name never touches a file.
    EXPECT_TRUE(fake.files.files.empty());
}

// The border lies between 2 and 3, and values above 4 still mean the tab form. Zero is not asked
// here: with setting 36 at 0 a run writes no results.
TEST(ResultsForm, CommaForOneAndTwoTabForThreeAndAbove) {
    for (int s : {1, 2}) {
        EXPECT_EQ(FormForSetting(s), ResultsForm::Csv) << s;
    }
    for (int s : {3, 4, 5, 9, 32767}) {
        EXPECT_EQ(FormForSetting(s), ResultsForm::Txt) << s;
    }
    EXPECT_EQ(Separator(ResultsForm::Csv), QLatin1Char(','));
    EXPECT_EQ(Separator(ResultsForm::Txt), QLatin1Char('\t'));
}

// One comma gives one blank, so the comma and the blank in "Име, Фамилия" become two blanks.
// Semicolons and quotes pass through.
TEST(ReplaceCommas, EveryCommaBecomesABlankAndTheLengthStays) {
    struct Case {
        const char* in;
        const char* out;
    } const cases[] = {
        {"", ""},
        {"Име, Фамилия", "Име  Фамилия"},
        {",,", "  "},
        {",начало и край,", " начало и край "},
        {"без запетая", "без запетая"},
        {"a;b\"c", "a;b\"c"},
    };
    for (const Case& c : cases) {
        const QString in = QString::fromUtf8(c.in);
        const QString out = ReplaceCommas(in);
        EXPECT_EQ(out, QString::fromUtf8(c.out)) << c.in;
        EXPECT_EQ(out.size(), in.size()) << c.in;
    }
}

struct FieldCase {
    const char* in;
    const char* csv;
    const char* txt;
};

// The mark ' is decided on the first character as it came in, before blanks replace anything: a
// leading tab becomes ' and a blank in the tab form, while a leading escape character becomes a
// blank with no mark. A \r\n pair gives one blank, not two. A tab inside stays in the comma form
// but becomes a blank in the tab form, where it would split the cell.
TEST(SafeIdentityField, OneCellWithoutSeparatorsLineBreaksOrFormula) {
    const FieldCase cases[] = {
        {"Иван Петров", "Иван Петров", "Иван Петров"},
        {"", "", ""},
        {"Име, Фамилия", "Име  Фамилия", "Име  Фамилия"},
        {"Име\tФамилия", "Име\tФамилия", "Име Фамилия"},
        {"Ред1\r\nРед2", "Ред1 Ред2", "Ред1 Ред2"},
        {"Ред1\nРед2\rРед3", "Ред1 Ред2 Ред3", "Ред1 Ред2 Ред3"},
        {"=1+1", "'=1+1", "'=1+1"},
        {"+359", "'+359", "'+359"},
        {"-7", "'-7", "'-7"},
        {"@SUM(A1)", "'@SUM(A1)", "'@SUM(A1)"},
        {"\t=1", "'\t=1", "' =1"},
        {"\r\n=1", "' =1", "' =1"},
        {"\r=1", "' =1", "' =1"},
        {"=A1,B1", "'=A1 B1", "'=A1 B1"},
        // Only the first character counts.
        {" =1", " =1", " =1"},
        {"а-б", "а-б", "а-б"},
        {"'=1", "'=1", "'=1"},
        // A leading double quote would open a quoted field in a spreadsheet.
        {"\"Иван\" Петров", "'\"Иван\" Петров", "'\"Иван\" Петров"},
        // Control characters: escape sequences, bell, form feed, backspace,
        // delete and the C1 range become blanks, the length stays.
        {"Иван\x1b[31mПетров\x07", "Иван [31mПетров ", "Иван [31mПетров "},
        {"10\x0c" "а\x08\x7f", "10 а  ", "10 а  "},
        {"\xc2\x9b" "2J\x0b" "x", " 2J x", " 2J x"},
        {"\x1b=1", " =1", " =1"},
    };
    for (const FieldCase& c : cases) {
        // Decoding comes first because the bytes C2 9B are one character, U+009B, and must give
        // one blank.
        const QString in = QString::fromUtf8(c.in);
        EXPECT_EQ(SafeIdentityField(in, ResultsForm::Csv), QString::fromUtf8(c.csv)) << "csv: " << c.in;
        EXPECT_EQ(SafeIdentityField(in, ResultsForm::Txt), QString::fromUtf8(c.txt)) << "txt: " << c.in;
    }
}

// The comma form wraps the text in quotes and doubles the ones inside, so commas and line breaks
// can stay. The tab form has no quotes: a break, \r\n counted once, becomes ¶ and a tab ¦. A lone
// quote therefore gets the mark ' only in the tab form. A leading \r or tab draws the mark in both
// forms, a leading \n in neither.
TEST(SafeArgumentField, QuotedInCsvMarkedInTxt) {
    const FieldCase cases[] = {
        {"", "\"\"", ""},
        {"Защото A и B", "\"Защото A и B\"", "Защото A и B"},
        // Commas stay: the argument is one field.
        {"A, B, C", "\"A, B, C\"", "A, B, C"},
        {"казва \"не\"", "\"казва \"\"не\"\"\"", "казва \"не\""},
        {"\"", "\"\"\"\"", "'\""},
        {"ред 1\r\nред 2", "\"ред 1\r\nред 2\"", "ред 1¶ред 2"},
        {"ред 1\nред 2\rред 3", "\"ред 1\nред 2\rред 3\"", "ред 1¶ред 2¶ред 3"},
        {"\r\n\r\n", "\"'\r\n\r\n\"", "'¶¶"},
        {"a\tb\t", "\"a\tb\t\"", "a¦b¦"},
        {"=HYPERLINK(\"x\")", "\"'=HYPERLINK(\"\"x\"\")\"", "'=HYPERLINK(\"x\")"},
        {"+1", "\"'+1\"", "'+1"},
        {"-1", "\"'-1\"", "'-1"},
        {"@x", "\"'@x\"", "'@x"},
        {"\tx", "\"'\tx\"", "'¦x"},
        {"\rx", "\"'\rx\"", "'¶x"},
        {"\nx", "\"\nx\"", "¶x"},
        // Other control characters become blanks; the breaks and tabs stay as above.
        {"a\x0b" "b\x0c" "c\x1b[2J\x07", "\"a b c [2J \"", "a b c [2J "},
        {"\x1b" "=1\r\n\x7f", "\" =1\r\n \"", " =1¶ "},
    };
    for (const FieldCase& c : cases) {
        const QString in = QString::fromUtf8(c.in);
        EXPECT_EQ(SafeArgumentField(in, ResultsForm::Csv), QString::fromUtf8(c.csv)) << "csv: " << c.in;
        EXPECT_EQ(SafeArgumentField(in, ResultsForm::Txt), QString::fromUtf8(c.txt)) << "txt: " << c.in;
    }
}

}  // namespace
}  // namespace kv
