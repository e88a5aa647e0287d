// The pieces of the import a bank's author meets most: HTML as plain text,
// and the GIFT syntax's corners.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "bank.h"
#include "bank_text.h"
#include "html_text.h"
#include "import.h"

namespace {

using namespace kv::authorimport;

// Each row converts one string and compares the whole text, so a stray space or line break fails
// it. Runs of blanks shrink to one space and the ends are trimmed, but a pre block and
// non-breaking spaces keep theirs: four non-breaking spaces before b give an indent of four. Items
// of a nested list are indented by two spaces, and an element left open still yields its text.
TEST(HtmlToText, KeepsWhatAReaderSees) {
    struct Case {
        const char* html;
        const char* text;
    };
    // A superscript or subscript becomes the matching small characters where they are used, as 10
    // becomes ₁₀. Otherwise it falls back to ^ or _, with brackets once it is longer than one
    // character: b gives a^b, while ij gives a_(ij), since a_ij could be read as a_i followed by
    // j.
    const std::vector<Case> cases = {
        {"<p>Първи</p><p>Втори</p>", "Първи\nВтори"},
        {"ред<br>нов ред<br/><br>след празен", "ред\nнов ред\n\nслед празен"},
        {"  много   <b>интервали</b>\n и\tредове ", "много интервали и редове"},
        {"&lt;a&gt; &amp; &quot;b&quot; &ndash; A&nbsp;B &#8594; &#x2227;", "<a> & \"b\" – A B → ∧"},
        {"<ul><li>едно</li><li>две<ol><li>а</li><li>б</li></ol></li></ul>след",
         "- едно\n- две\n  1. а\n  2. б\nслед"},
        {"x<sup>2</sup>, x<sub>10</sub>, e<sup>i+1</sup>, a<sup>b</sup>, a<sub>ij</sub>",
         "x², x₁₀, eⁱ⁺¹, a^b, a_(ij)"},
        {"<pre>a  b\n  c</pre>", "a  b\n  c"},
        {"if a:<br>&nbsp;&nbsp;&nbsp;&nbsp;b = 1", "if a:\n    b = 1"},
        {"25y<sup>2 </sup>- 50yx, a<sub> 1</sub>", "25y² - 50yx, a ₁"},
        {"<script>alert(1)</script><style>p{}</style>текст", "текст"},
        {"без таг & без точка и запетая", "без таг & без точка и запетая"},
        {"<p>незатворен <b>удебелен", "незатворен удебелен"},
        {"", ""},
        // Character references that are no character stay as written.
        {"A &#99999999; B &#xZZ; C &#0; D &#65;", "A &#99999999; B &#xZZ; C &#0; D A"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.html);
        const HtmlText result = HtmlToText(c.html);
        EXPECT_EQ(result.text, c.text);
        // Lists, superscripts and a lone ∧ are ordinary text here: none of the rows may raise the
        // table or the formula flag.
        EXPECT_FALSE(result.table);
        EXPECT_FALSE(result.formula);
    }
}

// Cyrillic is transliterated, letters are upper-cased, and spaces, underscores and " - " each
// become one hyphen. The result holds at most 34 characters and ends with a whole word where it
// can: ALGEBRA-ZA-7-KLAS-URAVNENIYA-I has 30, and the next word with its hyphen would make it 42,
// so that word is dropped entirely.
TEST(Names, IdentifierIsCutWhereAWordEndsAndJoinsWordsAsThePackageDoes) {
    EXPECT_EQ(IdentifierFrom("Булеви функции"), "BULEVI-FUNKTSII");
    EXPECT_EQ(IdentifierFrom("algebra_7a"), "ALGEBRA-7A");
    EXPECT_EQ(IdentifierFrom("Алгебра за 7 клас - уравнения и неравенства"), "ALGEBRA-ZA-7-KLAS-URAVNENIYA-I");
    EXPECT_LE(IdentifierFrom("Алгебра за 7 клас - уравнения и неравенства").size(), 34U);
    // The 34th character is the last letter of "break", so the cut falls exactly on a word's end
    // and the full length is kept; going back one more word would give a shorter name.
    EXPECT_EQ(IdentifierFrom("a-very-long-name-that-has-no-break-at-allxxxxxxxxxx").size(), 34U);
    // The pair is the innermost category first, then the one above it. The leading $course$, top
    // and "Default for" parts are not names the author chose and are left out.
    EXPECT_EQ(CategoryNames("$course$/top/Default for 7a/Математика/Алгебра 7"),
              (std::pair<std::string, std::string>{"Алгебра 7", "Математика"}));
    // With nothing but those leading parts both names stay empty, and a single name has an empty
    // parent.
    EXPECT_EQ(CategoryNames("$course$/top/Default for 7a"), (std::pair<std::string, std::string>{}));
    EXPECT_EQ(CategoryNames("Алгебра"), (std::pair<std::string, std::string>{"Алгебра", ""}));
}

// The flags report content that plain text cannot carry. A formula is recognised as a math element
// or by the delimiters $$, \( and \[, while single dollar signs stay prices.
TEST(HtmlToText, NamesTablesFormulasAndPictures) {
    EXPECT_TRUE(HtmlToText("<table><tr><td>1</td></tr></table>").table);
    EXPECT_TRUE(HtmlToText("<math><mi>x</mi></math>").formula);
    EXPECT_TRUE(HtmlToText("$$x^2$$").formula);
    EXPECT_TRUE(HtmlToText("равно на \\(x^2\\)").formula);
    EXPECT_TRUE(HtmlToText("\\[ \\sum x \\]").formula);
    EXPECT_FALSE(HtmlToText("цена $5 и $6").formula);
    // Deeper than the converter reads (the parser stops at 256): said, not
    // read as an empty text.
    std::string deep;
    // None of the 300 elements is closed, so the word lands at depth 300, past the limit of 256.
    for (int i = 0; i < 300; ++i) deep += "<b>";
    deep += "дълбоко";
    EXPECT_TRUE(HtmlToText(deep).tooDeep);
    EXPECT_FALSE(HtmlToText("<b><i><u>плитко</u></i></b>").tooDeep);
    // Image sources are listed in document order exactly as written, with %20 left undecoded and
    // either kind of quote accepted. The pictures leave no trace in the text itself.
    const HtmlText pictures = HtmlToText("<img src=\"@@PLUGINFILE@@/a%20b.png\">текст<img src='c.jpg'>");
    EXPECT_EQ(pictures.images, (std::vector<std::string>{"@@PLUGINFILE@@/a%20b.png", "c.jpg"}));
    EXPECT_EQ(pictures.text, "текст");
}

// One GIFT question; its answers as "text:fraction" and its refusal.
struct GiftCase {
    const char* gift;
    // An empty list means the answers are not compared at all, not that none may be read.
    std::vector<std::string> answers;
    const char* refusal;  // part of the reason; "" when it is carried
};

// Flattens each answer to one string so that a whole question compares in one step and a mismatch
// prints readably. Feedback follows a # only when there is some: right answer a with feedback
// "да#1" becomes "a:100#да#1".
std::vector<std::string> answersOf(const BankQuestion& q) {
    std::vector<std::string> out;
    for (const BankAnswer& a : q.answers) {
        // The cast drops the decimals towards zero, so weights of 33.3 and 33.4 both show as 33
        // and the rows compare whole percents only.
        out.push_back(a.text + ":" + std::to_string(static_cast<int>(a.fraction)) +
                      (a.feedback.empty() ? "" : "#" + a.feedback));
    }
    return out;
}

// Every row must give exactly one question, whether it is carried or refused. A refusal does not
// always discard the answers: two right answers are read and then refused as short-answer, and a
// second set of answers leaves the first one in place.
TEST(Gift, ReadsTheSyntaxCorners) {
    // In a true/false question the first feedback goes to the wrong answer and the second to the
    // right one: TRUE#зле#добре puts "добре" on Вярно and "зле" on Невярно. In a choice the weight
    // comes before the format mark, a mark on one answer does not carry over to the next, and text
    // after #### belongs to the question, so it appears in no answer.
    const std::vector<GiftCase> cases = {
        {"Q {=a ~b}", {"a:100", "b:0"}, ""},
        {"Q {~%33.3%a ~%33.3%b ~%33.4%c ~%-100%d}", {"a:33", "b:33", "c:33", "d:-100"}, ""},
        {"Q {=a#да\\#1 ~b#не ####общо}", {"a:100#да#1", "b:0#не"}, ""},
        {"Q {=a\\=b ~c\\~d ~e\\{f\\} ~g\\:h\\\\}", {"a=b:100", "c~d:0", "e{f}:0", "g:h\\:0"}, ""},
        {"Q {\r\n=a\r\n~b\r\n}\r\n", {"a:100", "b:0"}, ""},
        {"\xEF\xBB\xBF::T::Q {=a ~b}", {"a:100", "b:0"}, ""},
        {"[plain]<b>Q</b> {=<b> ~c}", {"<b>:100", "c:0"}, ""},
        {"Q {TRUE#зле#добре}", {"Вярно:100#добре", "Невярно:0#зле"}, ""},
        {"Q {F}", {"Вярно:0", "Невярно:100"}, ""},
        {"Q {~=a ~b ~ =c}", {"a:100", "b:0", "c:100"}, ""},
        {"Q {~%50%[plain]<b> ~[html]<i>x</i>#[html]<b>y</b> =[markdown]z ####[html]<p>общо</p>}",
         {"<b>:50", "x:0#y", "z:100"}, ""},
        {"Q {=a -> b =c -> d =e -> f}", {}, "matching"},
        {"Q {=a =b}", {"a:100", "b:100"}, "short-answer"},
        {"Q {#3:0.5}", {}, "numerical"},
        {"Q {}", {}, "essay"},
        {"Q {~%abc%a ~b}", {}, "has the weight \"%abc%\""},
        {"Q {~%150%a ~b}", {}, "not a percentage from -100 to 100"},
        {"::T Q {=a ~b}", {}, "its title, opened by ::, is not closed"},
        {"Q {=a ~b} и {=c ~d}", {"a:100", "b:0"}, "more than one set of answers"},
        {"Q {=a -> b ~c}", {}, "matching"},
        {"Q {a =b ~c}", {}, "do not start with = or ~"},
        {"[html]<div><div><div><div><div><div><div><div><div><div><div><div><div><div><div><div><div><div><div><div>"
         "<div><div><div><div><div><div><div><div><div><div><div><div><div><div><div><div><div><div><div><div>"
         "<div><div><div><div><div><div><div><div><div><div><div><div><div><div><div><div><div><div><div><div>"
         "<div><div><div><div><div><div><div><div><div><div><div><div><div><div><div><div><div><div><div><div>"
         "<div><div><div><div><div><div><div><div><div><div><div><div><div><div><div><div><div><div><div><div>"
         "<div><div><div><div><div><div><div><div><div><div><div><div><div><div><div><div><div><div><div><div>"
         "<div><div><div><div><div><div><div><div><div><div><div><div><div><div><div><div><div><div><div><div>"
         "<div><div><div><div><div><div><div><div><div><div><div><div><div><div><div><div><div><div><div><div>"
         "<div><div><div><div><div><div><div><div><div><div><div><div><div><div><div><div><div><div><div><div>"
         "<div><div><div><div><div><div><div><div><div><div><div><div><div><div><div><div><div><div><div><div>"
         "<div><div><div><div><div><div><div><div><div><div><div><div><div><div><div><div><div><div><div><div>"
         "<div><div><div><div><div><div><div><div><div><div><div><div><div><div><div><div><div><div><div><div>"
         "<div><div><div><div><div><div><div><div><div><div><div><div><div><div><div><div><div><div><div><div>"
         "<div><div><div><div><div><div><div><div><div><div><div><div><div><div><div><div><div><div><div><div>"
         "Q {=a ~b}",
         {"a:100", "b:0"},
         "the question text holds HTML nested deeper than 200 levels"},
    };
    for (const GiftCase& c : cases) {
        SCOPED_TRACE(c.gift);
        const Bank bank = ReadGift(c.gift);
        // This has to stop the test, because front() on an empty list is undefined.
        ASSERT_EQ(bank.questions.size(), 1U);
        const BankQuestion& q = bank.questions.front();
        if (!c.answers.empty()) {
            EXPECT_EQ(answersOf(q), c.answers);
        }
        // The empty case needs its own branch: find("") succeeds in any string, so the search
        // below would accept an unexpected refusal.
        if (std::string(c.refusal).empty()) {
            EXPECT_EQ(q.refusal, "");
        } else {
            EXPECT_NE(q.refusal.find(c.refusal), std::string::npos) << q.refusal;
        }
    }
}

// Of two category lines in a row the later one holds, and neither may leak into the text of the
// question that follows. A block without braces is a description: it is kept as an entry of its
// own and is not refused for having no answers.
TEST(Gift, StackedCategoriesAndDescriptionsNeverReachAQuestionsText) {
    const Bank bank = ReadGift(
        "$CATEGORY: $course$/top/Default\n$CATEGORY: $course$/top/Алгебра\n::Първи::Q1 {=a ~b}\n\n"
        "::Откъс::[html]<p>Текст за четене.</p>\n\n::Втори::Q2 {~=a ~b}\n");
    ASSERT_EQ(bank.questions.size(), 3U);
    EXPECT_EQ(bank.questions[0].name, "Първи");
    EXPECT_EQ(bank.questions[0].text, "Q1");
    EXPECT_EQ(bank.questions[0].category, "Алгебра");
    // Lines count from 1 and point to the question's own first line, below the two category lines
    // in the same block.
    EXPECT_EQ(bank.questions[0].line, 3);
    EXPECT_TRUE(bank.questions[1].description);
    EXPECT_EQ(bank.questions[1].text, "Текст за четене.");
    EXPECT_EQ(bank.questions[1].refusal, "");
    EXPECT_EQ(bank.questions[2].refusal, "");
    // An answer written ~= is accepted, so the question is carried, but the author is told through
    // a note.
    ASSERT_EQ(bank.questions[2].notes.size(), 1U);
    EXPECT_NE(bank.questions[2].notes[0].find("answer 1 is written ~="), std::string::npos);
}

// Several blank lines in a row separate questions without making an empty one in between. A
// comment goes to the question in whose block it stands, so "бележка", which stands above the
// category line, is not among the first question's comments.
TEST(Gift, SplitsQuestionsAtBlankLinesAndKeepsCategoriesAndComments) {
    const Bank bank = ReadGift(
        "// бележка\n$CATEGORY: $course$/top/Алгебра\n\n// за първия\n::Първи::Q1 {=a ~b}\n\n\n"
        "::Втори::[html]<p>Q2</p> {=a ~b}\n");
    ASSERT_EQ(bank.questions.size(), 2U);
    EXPECT_EQ(bank.questions[0].name, "Първи");
    EXPECT_EQ(bank.questions[0].line, 5);
    EXPECT_EQ(bank.questions[0].category, "Алгебра");
    EXPECT_EQ(bank.questions[0].comments, (std::vector<std::string>{"за първия"}));
    EXPECT_EQ(bank.questions[1].text, "Q2");
    EXPECT_EQ(bank.questions[1].line, 8);
    EXPECT_TRUE(bank.questions[0].oneRight);
}

}  // namespace
