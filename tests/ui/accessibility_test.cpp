// What a screen reader is told about the texts of the window: the items it asks
// for at an offset come back, and fit the text.

#include "ui/accessibility.h"

#include <gtest/gtest.h>

#include <QAccessible>
#include <QComboBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QRegularExpression>
#include <QTest>
#include <memory>
#include <utility>

#include "app/application.h"
#include "ui/main_window.h"
#include "ui/started_program.h"

namespace kv {
namespace {

using ui::TextItem;
using ui::TextSide;
using ui::TextSpan;

// Checks where a text is cut into characters, words, sentences and lines, first on bare strings
// and then in the running window. The first two tests call TextItem directly: one sweeps the
// offsets of sample texts against general rules, the other compares chosen cases with exact
// ranges. The window tests start the program through the fixture, put known texts into its boxes
// and ask each box's QAccessibleTextInterface for the text at, before or after an offset. The last
// one also sends keys, so there the caret's position and the text read at it are checked together.
constexpr QAccessible::TextBoundaryType kBoundaries[] = {
    QAccessible::CharBoundary,      QAccessible::WordBoundary, QAccessible::SentenceBoundary,
    QAccessible::ParagraphBoundary, QAccessible::LineBoundary, QAccessible::NoBoundary};

// Texts the window shows in its one-line boxes, and those on which the toolkit's
// own word search never returned.
const QString kTexts[] = {
    QStringLiteral("№"),       QStringLiteral("?"),           QStringLiteral("(A)"),
    QStringLiteral("-1"),      QStringLiteral(" 7"),          QStringLiteral("№1/1/20"),
    QStringLiteral("1/1/20"),  QStringLiteral(" 35%"),        QStringLiteral("Иван Петров"),
    QStringLiteral(" 9а"),     QStringLiteral("Слаб (2.00)"), QStringLiteral("  "),
    QStringLiteral("Да. Не?"), QStringLiteral("a\u0301b"),    QString(),
};

TEST(TextItems, EveryOffsetOfEveryKindGivesAnItemInsideTheText) {
    for (const QString& text : kTexts) {
        const int size = static_cast<int>(text.size());
        for (QAccessible::TextBoundaryType boundary : kBoundaries) {
            for (TextSide side : {TextSide::At, TextSide::Before, TextSide::After}) {
                // The end itself is included, because a caret can stand after the last character;
                // an empty text is thus still asked once, at offset 0.
                for (int offset = 0; offset <= size; ++offset) {
                    const TextSpan s = TextItem(text, offset, boundary, side);
                    // Called only when a check fails, since gtest evaluates what is streamed into
                    // an assertion only then.
                    const auto where = [&] {
                        return "'" + text.toStdString() + "' offset " + std::to_string(offset) +
                               " boundary " + std::to_string(boundary) + " side " +
                               std::to_string(static_cast<int>(side));
                    };
                    // Fatal, unlike the checks below: a range outside the text ends the test at
                    // once.
                    ASSERT_TRUE(0 <= s.start && s.start <= s.end && s.end <= size) << where();
                    // At the end no character stands at the offset, so the item need not hold it:
                    // a word there is the last word, a character is an empty range.
                    if (side == TextSide::At && offset < size) {
                        EXPECT_LE(s.start, offset) << where();
                        EXPECT_LT(offset, s.end) << where();
                    }
                    // With nothing before the offset the answer is the empty range 0..0, which
                    // passes too: at offset 0 the end is 0.
                    if (side == TextSide::Before) {
                        EXPECT_LE(s.end, offset) << where();
                    }
                    // From inside the last item the answer is an empty range at the end, still
                    // past the offset: the line after offset 5 of an 11-character text is 11..11.
                    // Asked at the end itself, start equals the offset, so that case is left out.
                    if (side == TextSide::After && offset < size) {
                        EXPECT_GT(s.start, offset) << where();
                    }
                }
            }
        }
    }
}

// Offsets count UTF-16 units. In "№1/1/20" the sign is 0, the digits 1 and 3 stand between slashes
// at 2 and 4, and "20" fills 5 and 6, so offset 6 gives 5..7. An offset below 0 or past the size
// expects a value-initialised span, as 3 does in "-1", whose size is 2.
TEST(TextItems, WordsAreRunsOfLettersAndDigitsAndWhatStandsBetweenThem) {
    struct Row {
        QString text;
        int offset;
        QAccessible::TextBoundaryType boundary;
        TextSide side;
        // Half-open: end is the offset after the item's last character, and start equal to end
        // means an empty item.
        TextSpan expected;
    } const rows[] = {
        {QStringLiteral("№1/1/20"), 0, QAccessible::WordBoundary, TextSide::At, {0, 1}},
        {QStringLiteral("№1/1/20"), 1, QAccessible::WordBoundary, TextSide::At, {1, 2}},
        {QStringLiteral("№1/1/20"), 6, QAccessible::WordBoundary, TextSide::At, {5, 7}},
        {QStringLiteral("№1/1/20"),
         7,
         QAccessible::WordBoundary,
         TextSide::At,
         {5, 7}},  // the end: the last word
        {QStringLiteral("№1/1/20"), 0, QAccessible::WordBoundary, TextSide::After, {1, 2}},
        {QStringLiteral("№1/1/20"), 0, QAccessible::WordBoundary, TextSide::Before, {0, 0}},
        {QStringLiteral(" 7"), 0, QAccessible::WordBoundary, TextSide::At, {0, 1}},
        {QStringLiteral(" 7"), 1, QAccessible::WordBoundary, TextSide::Before, {0, 1}},
        {QStringLiteral("Иван Петров"), 2, QAccessible::WordBoundary, TextSide::At, {0, 4}},
        {QStringLiteral("Иван Петров"), 4, QAccessible::WordBoundary, TextSide::At, {4, 5}},
        {QStringLiteral("Иван Петров"), 11, QAccessible::WordBoundary, TextSide::After, {11, 11}},
        {QStringLiteral("Иван Петров"), 3, QAccessible::CharBoundary, TextSide::At, {3, 4}},
        {QStringLiteral("Иван Петров"), 11, QAccessible::CharBoundary, TextSide::At, {11, 11}},
        {QStringLiteral("Иван Петров"), 11, QAccessible::CharBoundary, TextSide::Before, {10, 11}},
        {QStringLiteral("a\u0301b"),
         0,
         QAccessible::CharBoundary,
         TextSide::At,
         {0, 2}},  // one letter with its accent
        {QStringLiteral("Иван Петров"), 5, QAccessible::LineBoundary, TextSide::At, {0, 11}},
        {QStringLiteral("Иван Петров"), 5, QAccessible::LineBoundary, TextSide::After, {11, 11}},
        {QStringLiteral("Да. Не?"), 5, QAccessible::SentenceBoundary, TextSide::At, {4, 7}},
        {QStringLiteral("Да. Не?"), 5, QAccessible::SentenceBoundary, TextSide::Before, {0, 4}},
        {QString(), 0, QAccessible::WordBoundary, TextSide::At, {0, 0}},  // an empty box
        {QString(), 1, QAccessible::WordBoundary, TextSide::At, {}},
        {QStringLiteral("-1"), 3, QAccessible::WordBoundary, TextSide::At, {}},
        {QStringLiteral("-1"), -1, QAccessible::CharBoundary, TextSide::At, {}},
    };
    for (const Row& r : rows) {
        const TextSpan s = TextItem(r.text, r.offset, r.boundary, r.side);
        EXPECT_EQ(s, r.expected) << r.text.toStdString() << " offset " << r.offset << " boundary "
                                 << r.boundary << " side " << static_cast<int>(r.side) << ": got " << s.start
                                 << ".." << s.end;
    }
}

// In the real window: every text box (the position box and the answer boxes
// among them, and the combo boxes' text) answers through its accessible
// interface where the toolkit's own never came back.
class WindowTexts : public ::testing::Test {
protected:
    // A fatal failure here keeps the test body from running, so the tests use app without checking
    // it again.
    void SetUp() override {
        app = testing::StartReferenceProgram(root);
        ASSERT_NE(app, nullptr);
    }
    // Null when the widget has no accessible interface or that interface offers no text, so
    // callers check it before use. The interface belongs to Qt and is not deleted here.
    static QAccessibleTextInterface* textOf(QWidget* w) {
        QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(w);
        return iface != nullptr ? iface->textInterface() : nullptr;
    }
    // Declared before app, so it is destroyed after it: the program is gone before the drive it
    // was started on.
    testing::ScratchDrive root;
    std::unique_ptr<app::Application> app;
};

TEST_F(WindowTexts, OneLineBoxesAnswerTheWordAtTheirStart) {
    const QList<QLineEdit*> boxes = app->view()->findChildren<QLineEdit*>();
    ASSERT_GE(boxes.size(), 7);
    for (QLineEdit* box : boxes) {
        QAccessibleTextInterface* text = textOf(box);
        ASSERT_NE(text, nullptr) << box->objectName().toStdString();
        // Each of these begins with a one-character item (a sign, a blank, a bracket), so the same
        // answer, the first character at 0..1, fits all three.
        for (const QString& shown :
             {QStringLiteral("№1/1/20"), QStringLiteral(" 7"), QStringLiteral("(A)")}) {
            box->setText(shown);
            // Neither an offset nor Qt's -1 for no answer, so a call that leaves the variables
            // untouched is noticed.
            int start = -2;
            int end = -2;
            EXPECT_EQ(text->textAtOffset(0, QAccessible::WordBoundary, &start, &end), shown.left(1))
                << box->objectName().toStdString();
            EXPECT_EQ(start, 0);
            EXPECT_EQ(end, 1);
        }
        EXPECT_EQ(QAccessible::queryAccessibleInterface(box)->state().readOnly, box->isReadOnly())
            << box->objectName().toStdString();
    }
}

TEST_F(WindowTexts, MultiLineBoxesAnswerWordsBeforeBlanksAndTheirLines) {
    const QList<QPlainTextEdit*> boxes = app->view()->findChildren<QPlainTextEdit*>();
    ASSERT_EQ(boxes.size(), 8);
    for (QPlainTextEdit* box : boxes) {
        QAccessibleTextInterface* text = textOf(box);
        ASSERT_NE(text, nullptr) << box->objectName().toStdString();
        // The five blanks are one item, 0..5, and hold offset 3. Nothing stands before them, hence
        // an empty text at 0..0, and the item after them is the word at 5..10.
        box->setPlainText(QStringLiteral("     закон за поглъщането"));
        int start = -2;
        int end = -2;
        EXPECT_EQ(text->textBeforeOffset(3, QAccessible::WordBoundary, &start, &end), QString());
        EXPECT_EQ(std::pair(start, end), std::pair(0, 0)) << box->objectName().toStdString();
        EXPECT_EQ(text->textAfterOffset(3, QAccessible::WordBoundary, &start, &end), QStringLiteral("закон"));
        // The first line fills 0..9 with the line break at 9, so the second starts at 10 and
        // offset 12 lies in it. The lines are expected without their break.
        box->setPlainText(QStringLiteral("Първи ред\nвтори ред"));
        EXPECT_EQ(text->textAtOffset(12, QAccessible::LineBoundary, &start, &end),
                  QStringLiteral("втори ред"));
        EXPECT_EQ(text->textBeforeOffset(12, QAccessible::LineBoundary, &start, &end),
                  QStringLiteral("Първи ред"));
        EXPECT_TRUE(QAccessible::queryAccessibleInterface(box)->state().multiLine);
    }
}

// A read-only box is read line by line: the caret starts at its first line with
// words (the instructions open with blank lines), the arrow, End and page keys
// move it, and what the student types changes nothing. A screen reader reads
// the line the caret reaches, through the box's accessible caret.
TEST_F(WindowTexts, ReadOnlyBoxesAreReadLineByLineFromTheirFirstWords) {
    auto* instructions = app->view()->findChild<QPlainTextEdit*>(QStringLiteral("Text_otg(7)"));
    ASSERT_NE(instructions, nullptr);
    ASSERT_TRUE(instructions->isReadOnly());
    const QString all = instructions->toPlainText();
    // Finds the first line break followed by a line with something other than blanks; adding 1
    // steps past the break to that line's start. No match gives -1 + 1 = 0, which the next check
    // refuses. A first line with words would not be found, so the text must open with a blank one.
    const auto firstWords = static_cast<int>(all.indexOf(QRegularExpression(QStringLiteral("\\n[^\\n]*\\S"))) + 1);
    ASSERT_GT(firstWords, 0) << all.toStdString();
    QAccessibleTextInterface* text = textOf(instructions);
    ASSERT_NE(text, nullptr);
    // Read before any key is sent, so this is where the program itself left the caret.
    EXPECT_EQ(text->cursorPosition(), firstWords);
    int start = -2;
    int end = -2;
    EXPECT_FALSE(text->textAtOffset(text->cursorPosition(), QAccessible::LineBoundary, &start, &end).trimmed().isEmpty());

    // The instructions box is read-only and so among these; its own text had to be checked before
    // the loop replaces it.
    const QList<QPlainTextEdit*> boxes = app->view()->findChildren<QPlainTextEdit*>();
    // The lines start at 0, 10, 20 and 30, and the second ends at 19; the numbers expected below
    // follow from this.
    const QString lines = QStringLiteral("Първи ред\nвтори ред\nтрети ред\nКой от изразите е верен?");
    for (QPlainTextEdit* box : boxes) {
        if (!box->isReadOnly()) continue;
        SCOPED_TRACE(box->objectName().toStdString());
        box->setPlainText(lines);
        box->setFocus();
        QTest::keyClick(box, Qt::Key_Down);
        EXPECT_EQ(textOf(box)->cursorPosition(), 10);
        EXPECT_EQ(textOf(box)->textAtOffset(10, QAccessible::LineBoundary, &start, &end), QStringLiteral("втори ред"));
        QTest::keyClick(box, Qt::Key_End);
        EXPECT_EQ(box->textCursor().position(), 19);
        QTest::keyClick(box, Qt::Key_End, Qt::ControlModifier);
        EXPECT_EQ(box->textCursor().position(), lines.size());
        // From the end of the longer last line the caret goes up into the third; only the line it
        // reaches is checked, not the column.
        QTest::keyClick(box, Qt::Key_Up);
        EXPECT_EQ(textOf(box)->textAtOffset(textOf(box)->cursorPosition(), QAccessible::LineBoundary, &start, &end),
                  QStringLiteral("трети ред"));
        QTest::keyClick(box, Qt::Key_Left, Qt::ControlModifier);
        QTest::keyClicks(box, QStringLiteral("xy"));
        QTest::keyClick(box, Qt::Key_Backspace);
        QTest::keyClick(box, Qt::Key_Delete);
        // Edits could not cancel out unseen: Backspace would take back just one of the two typed
        // letters.
        EXPECT_EQ(box->toPlainText(), lines);
        QTest::keyClick(box, Qt::Key_Home, Qt::ControlModifier);
        QTest::keyClick(box, Qt::Key_PageDown);
        // The page key is sent to hidden boxes too, but its effect is required only where the
        // window shows the box.
        if (box->isVisibleTo(app->view())) {
            EXPECT_GT(box->textCursor().position(), 0);
        }
    }
}

}  // namespace
}  // namespace kv
