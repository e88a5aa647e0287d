// Whole runs of the reference test "Булеви функции" through the real window,
// offscreen: the student types, chooses, clicks and answers the message boxes.

#include "app/application.h"
#include "ui/main_window.h"
#include "ui/started_program.h"

#include <QAbstractButton>
#include <QAccessible>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QElapsedTimer>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <deque>
#include <map>
#include <memory>

namespace kv {
namespace {

using content::Family;

// Answers every message box that opens: OK boxes are acknowledged, questions
// take the next scripted button. Every text shown is kept.
class BoxResponder : public QObject {
public:
    BoxResponder() {
        connect(&timer_, &QTimer::timeout, this, [this] { poll(); });
        timer_.start(5);
    }
    std::deque<QMessageBox::StandardButton> answers;
    QStringList seen;
    bool paused = false;  // a test answers the boxes itself

private:
    void poll() {
        if (paused) return;
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (box == nullptr || box == last_) return;
        last_ = box;
        seen << box->text();
        QMessageBox::StandardButton pick = QMessageBox::Ok;
        if (box->button(QMessageBox::Yes) != nullptr) {
            pick = QMessageBox::No;
            if (answers.empty())
                ADD_FAILURE() << "unexpected question: " << box->text().toStdString();
            else {
                pick = answers.front();
                answers.pop_front();
            }
        }
        box->button(pick)->click();
    }
    QTimer timer_;
    QPointer<QMessageBox> last_;
};

const std::vector<std::pair<int, QString>> kGrades = {
    {50, QStringLiteral("Среден (3.00)")}, {70, QStringLiteral("Добър (4.00)")}, {90, QStringLiteral("Отличен (6.00)")}};

// The right answers of the reference test, in the author's order.
const std::map<int, int> kRight = {{1, 1},  {2, 3},  {3, 3},  {4, 3},  {5, 2},  {6, 3},  {7, 2},
                                   {8, 3},  {9, 1},  {10, 3}, {11, 1}, {13, 2}, {14, 4}, {15, 4},
                                   {16, 4}, {17, 3}, {18, 1}, {19, 2}, {20, 3}};

class ReferenceRun : public ::testing::Test {
protected:
    void open(std::map<int, int> settings) {
        testing::ConfigSpec wanted;
        settings[36] = 0;
        wanted.settings = std::move(settings);
        wanted.grades = kGrades;
        app = testing::StartReferenceProgram(root, wanted);
        ASSERT_NE(app, nullptr);
        view = app->view();
        ASSERT_NE(view, nullptr);
    }
    TestNach& engine() { return app->engine(); }
    template <typename W>
    W* widget(const QString& name) {
        auto* w = qobject_cast<W*>(view->widgetFor(name));
        EXPECT_NE(w, nullptr) << name.toStdString();
        return w;
    }
    QPushButton* button(int i) { return widget<QPushButton>(QStringLiteral("cmdTest(%1)").arg(i)); }
    QPlainTextEdit* field(int i) { return widget<QPlainTextEdit>(QStringLiteral("Text_otg(%1)").arg(i)); }
    QString shown(int i) { return field(i)->toPlainText(); }
    QString positionBox() { return widget<QLineEdit>(QStringLiteral("Text_Dru(1)"))->text(); }
    QString percentBox() { return widget<QLineEdit>(QStringLiteral("Text_Dru(2)"))->text(); }
    QString gradeBox() { return widget<QLineEdit>(QStringLiteral("Text_Dru(3)"))->text(); }
    QString text(Family f, int list, int row) { return engine().bundle().row(f, list, row); }

    static void type(QWidget* w, const QString& s) {
        w->setFocus();
        for (QChar c : s) QTest::sendKeyEvent(QTest::Click, w, Qt::Key_unknown, QString(c), Qt::NoModifier);
    }

    void identify(bool withClass = true) {
        type(widget<QLineEdit>(QStringLiteral("Text_Dru(0)")), QStringLiteral("Иван Петров Иванов"));
        widget<QComboBox>(QStringLiteral("klas(0)"))->setCurrentIndex(6);  // " 7"
        if (withClass) widget<QComboBox>(QStringLiteral("klas(1)"))->setCurrentIndex(6);  // "10а"
    }

    // The display position at which answer a of the question on screen stands.
    int displayOf(int a) {
        const QString answer = text(Family::Distrak, engine().runState.Question, a);
        int found = 0;
        for (int i = 1; i <= 4; ++i)
            if (shown(i).endsWith(answer) && shown(i).size() == answer.size() + 5) found = i;
        EXPECT_NE(found, 0) << answer.toStdString();
        return found;
    }
    // A locked answer keeps the keyboard, so that its state can be heard, but
    // neither the mouse nor Space changes it, and it is heard as locked.
    void expectLocked(QAbstractButton* b) {
        const std::string what = b->objectName().toStdString();
        EXPECT_TRUE(b->isEnabled()) << what;
        EXPECT_NE(b->focusPolicy() & Qt::ClickFocus, 0) << what;  // Tab enters a group at its selected one
        const bool before = b->isChecked();
        QTest::mouseClick(b, Qt::LeftButton);
        QTest::keyClick(b, Qt::Key_Space);
        QApplication::processEvents();
        EXPECT_EQ(b->isChecked(), before) << what;
        EXPECT_TRUE(QAccessible::queryAccessibleInterface(b)->text(QAccessible::Description).endsWith(
            QStringLiteral(" от 4, заключен")))
            << what;
    }
    void choose(int a) {
        const int i = displayOf(a);
        if (auto* radio = widget<QRadioButton>(QStringLiteral("Otgowor_E(%1)").arg(i)); radio->isVisible()) {
            ASSERT_TRUE(radio->isEnabled());
            radio->click();
            ASSERT_TRUE(radio->isChecked());
        } else {
            auto* box = widget<QCheckBox>(QStringLiteral("Otgowor_M(%1)").arg(i));
            ASSERT_TRUE(box->isVisible());
            ASSERT_TRUE(box->isEnabled());
            box->click();
        }
    }
    QAction* helpItem(const char* name) {
        for (QAction* a : view->helpMenu()->actions())
            if (a->objectName() == QLatin1String(name)) return a;
        ADD_FAILURE() << name;
        return nullptr;
    }

    void TearDown() override {
        // A run that ended asked the application to quit; with no loop running
        // that request would close the next test's message boxes at once.
        if (app && engine().ended()) {
            QTimer::singleShot(0, qApp, &QCoreApplication::quit);
            QCoreApplication::exec();
        }
    }

    testing::ScratchDrive root;
    BoxResponder boxes;
    std::unique_ptr<app::Application> app;
    ui::MainWindowView* view = nullptr;
};

TEST_F(ReferenceRun, FixedOrderExamWithoutWayBackEndsAtTheCompulsoryCount) {
    open({{0, 0}, {1, 0}, {2, 0}, {3, 1}, {6, 1}, {8, 1}, {18, 1}, {21, 1}, {31, 10}, {40, 3}});
    identify(/*withClass=*/false);
    button(0)->click();
    EXPECT_EQ(boxes.seen, QStringList{QStringLiteral("Липсват пълни данни за име, клас и номер!")});
    EXPECT_EQ(button(0)->text(), QStringLiteral("Въведи"));
    EXPECT_FALSE(button(4)->isEnabled());

    widget<QComboBox>(QStringLiteral("klas(1)"))->setCurrentIndex(6);
    button(0)->click();
    ASSERT_EQ(engine().runState.Question, 1);
    EXPECT_EQ(shown(0), QStringLiteral(" 1. Колко различни булеви функции на две променливи съществуват?"));
    EXPECT_EQ(shown(1), QStringLiteral(" 1.  16"));
    EXPECT_EQ(shown(2), QStringLiteral(" 2.  4"));
    EXPECT_EQ(shown(4), QStringLiteral(" 4.  256"));
    EXPECT_EQ(positionBox(), QStringLiteral("№1/1/20"));
    EXPECT_EQ(widget<QLineEdit>(QStringLiteral("Text_Dru(0)"))->text(), QStringLiteral("Иван Петров Иванов"));
    EXPECT_FALSE(widget<QLineEdit>(QStringLiteral("Text_Dru(0)"))->isEnabled());
    EXPECT_FALSE(widget<QComboBox>(QStringLiteral("klas(1)"))->isEnabled());
    EXPECT_TRUE(button(1)->isEnabled());
    EXPECT_FALSE(button(2)->isEnabled());
    EXPECT_FALSE(button(3)->isEnabled());
    EXPECT_FALSE(button(5)->isVisible());
    EXPECT_TRUE(widget<QWidget>(QStringLiteral("Frame(1)"))->isVisible());

    // Right on 1..7, wrong on 8, 9 left unanswered, right on 10.
    for (int q = 1; q <= 10; ++q) {
        ASSERT_EQ(engine().runState.Question, q);
        EXPECT_EQ(positionBox(), QStringLiteral("№%1/%1/20").arg(q));
        if (q == 8) choose(1);
        if (q != 8 && q != 9) choose(kRight.at(q));
        if (q == 9) boxes.answers = {QMessageBox::Yes};
        if (q < 10) button(4)->click();
    }
    EXPECT_TRUE(boxes.seen.last().startsWith(QStringLiteral("В този режим на теста нямате възможност")));
    EXPECT_EQ(boxes.seen.size(), 2);

    button(1)->click();  // "Оцени"
    EXPECT_EQ(percentBox(), QStringLiteral(" 80%"));
    EXPECT_EQ(gradeBox(), QStringLiteral("Добър (4.00)"));
    for (int i = 1; i <= 4; ++i) expectLocked(widget<QRadioButton>(QStringLiteral("Otgowor_E(%1)").arg(i)));

    button(4)->click();  // position 10 of 10 compulsory: the end
    EXPECT_TRUE(engine().ended());
    EXPECT_EQ(boxes.seen.size(), 2);
}

TEST_F(ReferenceRun, ShuffledTeachingRunWithHintsExplanationsAndArguments) {
    open({{0, 1}, {1, 1}, {2, 0}, {3, 1}, {4, 1}, {5, 1}, {6, 1}, {19, 1}, {20, 1}, {21, 1}, {31, 5}, {41, 50}});
    identify();
    button(0)->click();
    TestNach& e = engine();
    ASSERT_GE(e.runState.Question, 1);
    const QString permutation = e.AnswerPermutation;
    QString sorted = permutation;
    std::sort(sorted.begin(), sorted.end());
    ASSERT_EQ(sorted, QStringLiteral("1234"));
    EXPECT_NE(e.OrderStep % 2, 0) << "the step divides N = 20";
    EXPECT_NE(e.OrderStep % 5, 0) << "the step divides N = 20";
    const int q1 = e.runState.Question;
    EXPECT_EQ(q1, (e.OrderStep + e.OrderOffset) % 20 == 0 ? 20 : (e.OrderStep + e.OrderOffset) % 20);
    EXPECT_EQ(shown(0), QStringLiteral(" 1. ") + text(Family::Text_wyp, q1, 1));
    EXPECT_EQ(positionBox(), QStringLiteral("№1/1/20"));
    for (int i = 1; i <= 4; ++i)
        EXPECT_EQ(shown(i), QStringLiteral("     ") + text(Family::Distrak, q1, permutation.at(i - 1).digitValue()));
    ASSERT_EQ(boxes.seen.size(), 1);
    EXPECT_TRUE(boxes.seen.last().startsWith(QStringLiteral("Нужно е да аргументирате отговора си")));
    EXPECT_TRUE(button(5)->isVisible());

    const bool multiple = q1 == 12;
    // The hint: one wrong answer underlined and out of reach.
    boxes.answers = {QMessageBox::Yes};
    button(5)->click();
    EXPECT_FALSE(button(5)->isEnabled());
    int removed = 0;
    for (int i = 1; i <= 4; ++i)
        if (field(i)->font().underline()) removed = i;
    ASSERT_NE(removed, 0);
    const int removedAnswer = permutation.at(removed - 1).digitValue();
    if (!multiple) {
        EXPECT_NE(removedAnswer, kRight.at(q1));
    }
    auto* removedButton = widget<QAbstractButton>(
        QStringLiteral("%1(%2)").arg(multiple ? QStringLiteral("Otgowor_M") : QStringLiteral("Otgowor_E")).arg(removed));
    expectLocked(removedButton);
    EXPECT_TRUE(QAccessible::queryAccessibleInterface(removedButton)
                    ->text(QAccessible::Name)
                    .endsWith(QStringLiteral(", изключен от подсказката")));

    // The argument, the right answer, then the explanation.
    QPlainTextEdit* argument = field(7);
    EXPECT_FALSE(argument->isReadOnly());
    argument->selectAll();
    type(argument, QStringLiteral("Проверих всички набори."));
    if (multiple) {
        choose(2);
        choose(4);
    } else {
        choose(kRight.at(q1));
    }
    button(2)->click();
    EXPECT_TRUE(shown(7).startsWith(QStringLiteral("Проверих всички набори.\n==========\n\n") +
                                    text(Family::Text_Opis, q1, 1)));
    EXPECT_TRUE(argument->isReadOnly());
    if (!multiple) {
        EXPECT_TRUE(field(displayOf(kRight.at(q1)))->font().bold());
    }
    button(4)->click();
    // Leaving keeps the argument as the student wrote it, without the explanation below it.
    EXPECT_EQ(e.bundle().row(Family::Distrak, q1, 7), QStringLiteral("Проверих всички набори."));
    EXPECT_EQ(e.HelpFlags[static_cast<std::size_t>(q1)].at(1), QLatin1Char('2'));
    EXPECT_EQ(positionBox(), QStringLiteral("№2/2/20"));

    // Position 2, a wrong answer: leaving without the explanation asks; "No"
    // shows it instead of moving on.
    const int q2 = e.runState.Question;
    ASSERT_NE(q2, q1);
    EXPECT_EQ(shown(0), QStringLiteral(" 2. ") + text(Family::Text_wyp, q2, 1));
    const int wrong = q2 == 12 ? 1 : (kRight.at(q2) % 4) + 1;
    choose(wrong);
    const auto before = boxes.seen.size();
    boxes.answers = {QMessageBox::No};
    button(4)->click();
    ASSERT_EQ(boxes.seen.size(), before + 1);
    EXPECT_TRUE(boxes.seen.last().startsWith(QStringLiteral("В момента работи обучителен режим")));
    EXPECT_EQ(positionBox(), QStringLiteral("№2/2/20"));
    EXPECT_TRUE(shown(7).contains(text(Family::Text_Opis, q2, 1)));
    EXPECT_TRUE(field(displayOf(wrong))->font().underline());
    button(4)->click();

    // Positions 3..5 right.
    for (int k = 3; k <= 5; ++k) {
        const int q = e.runState.Question;
        EXPECT_EQ(positionBox(), QStringLiteral("№%1/%1/20").arg(k));
        if (q == 12) {
            choose(2);
            choose(4);
        } else {
            choose(kRight.at(q));
        }
        boxes.answers = {QMessageBox::Yes};  // no explanation wanted
        if (k < 5) button(4)->click();
    }
    boxes.answers.clear();
    button(1)->click();
    // 0.5 + 0 + 1 + 1 + 1 of 5.
    EXPECT_EQ(percentBox(), QStringLiteral(" 70%"));
    EXPECT_EQ(gradeBox(), QStringLiteral("Добър (4.00)"));
    EXPECT_FALSE(e.ended());
}

TEST_F(ReferenceRun, FreeRunGoesBackAndChangesAnswers) {
    open({{2, 1}, {3, 0}, {4, 0}, {5, 0}, {6, 1}, {10, 1}, {11, 1}, {21, 0}, {30, 11}});
    identify();
    button(0)->click();
    ASSERT_EQ(engine().runState.Question, 11);
    EXPECT_EQ(shown(0), QStringLiteral(" 1. На какво е равен изразът ¬(¬A)?"));
    EXPECT_TRUE(widget<QWidget>(QStringLiteral("Frame(2)"))->isVisible());
    EXPECT_FALSE(widget<QWidget>(QStringLiteral("Frame(1)"))->isVisible());
    EXPECT_TRUE(button(3)->isEnabled());
    EXPECT_FALSE(button(1)->isEnabled());
    // The weight is told with the first question, and again only when it changes.
    const auto description = [&](QWidget* w) {
        return QAccessible::queryAccessibleInterface(w)->text(QAccessible::Description);
    };
    EXPECT_EQ(description(field(0)), QStringLiteral("Относителната тежест на въпроса при оценяване е 1"));
    EXPECT_EQ(field(0)->toolTip(), QString());  // shown to the mouse by the window, not kept by the box
    choose(1);
    button(4)->click();

    // Question 12: three kinds of help, the help button, the marks.
    ASSERT_EQ(engine().runState.Question, 12);
    EXPECT_EQ(description(field(0)), QString()) << "the same weight again";
    EXPECT_EQ(positionBox(), QStringLiteral("№2/2/20"));
    EXPECT_TRUE(button(0)->isVisible());
    EXPECT_EQ(button(0)->text(), QStringLiteral("Помощ"));
    for (const char* item : {"mnu_help_dopuln_wypros", "mnu_Test_Dis_OtgoworiN", "mnu_help_dopuln_pomoshN"})
        EXPECT_TRUE(helpItem(item)->isVisible()) << item;
    // Pressed from the keyboard, the button opens the help menu with its first item
    // under the keyboard, so that a screen reader says the menu that opened.
    view->show();
    view->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(view));
    button(0)->setFocus();
    QTest::keyClick(button(0), Qt::Key_Space);
    ASSERT_TRUE(view->helpMenu()->isVisible());
    const QList<QAction*> items = view->helpMenu()->actions();
    const auto firstItem = std::find_if(items.begin(), items.end(),
                                        [](QAction* a) { return a->isVisible() && a->isEnabled() && !a->isSeparator(); });
    ASSERT_NE(firstItem, items.end());
    EXPECT_EQ(view->helpMenu()->activeAction(), *firstItem);
    view->helpMenu()->close();
    helpItem("mnu_help_dopuln_pomoshN")->trigger();
    EXPECT_EQ(shown(7), QLatin1Char(' ') + text(Family::Text_Opis, 12, 0) + QLatin1Char('\n'));
    helpItem("mnu_Test_Dis_OtgoworiN")->trigger();
    EXPECT_EQ(shown(7), QLatin1Char(' ') + text(Family::Distrak, 12, 0) + QLatin1Char('\n'));
    EXPECT_EQ(engine().HelpFlags[12].str(), QStringLiteral("01220"));
    choose(2);
    choose(4);

    // Back to question 11: its box is ticked and can still be changed.
    button(3)->click();
    ASSERT_EQ(engine().runState.Question, 11);
    EXPECT_EQ(positionBox(), QStringLiteral("№1/2/20"));
    auto* first = widget<QCheckBox>(QStringLiteral("Otgowor_M(1)"));
    EXPECT_TRUE(first->isChecked());
    EXPECT_TRUE(first->isEnabled());
    EXPECT_FALSE(helpItem("mnu_help_dopuln_pomoshN")->isVisible());
    first->click();
    choose(2);
    EXPECT_EQ(engine().GivenAnswers[11].str(), QStringLiteral("010000"));
    button(3)->click();  // at position 1 it stays
    EXPECT_EQ(positionBox(), QStringLiteral("№1/2/20"));

    button(4)->click();
    ASSERT_EQ(engine().runState.Question, 12);
    int ticked = 0;
    for (int i = 1; i <= 4; ++i) ticked += widget<QCheckBox>(QStringLiteral("Otgowor_M(%1)").arg(i))->isChecked() ? 1 : 0;
    EXPECT_EQ(ticked, 2);
    EXPECT_TRUE(widget<QCheckBox>(QStringLiteral("Otgowor_M(%1)").arg(displayOf(2)))->isChecked());
    EXPECT_TRUE(widget<QCheckBox>(QStringLiteral("Otgowor_M(%1)").arg(displayOf(4)))->isChecked());

    // Skipping is allowed without a question; the mode description tells so.
    button(4)->click();
    button(4)->click();
    EXPECT_EQ(positionBox(), QStringLiteral("№4/4/20"));
    EXPECT_EQ(boxes.seen, QStringList{});
    helpItem("mnu_Revim_na_Test")->trigger();
    EXPECT_TRUE(shown(7).contains(QStringLiteral("\n   - с възможност за връщане към предходен въпрос\n")));

    boxes.answers = {QMessageBox::Yes};
    view->close();  // closing the window is the exit menu
    EXPECT_EQ(boxes.seen, QStringList{QStringLiteral("Желаете ли изход от теста?")});
    EXPECT_TRUE(engine().ended());
}

// The option buttons are one group to the keyboard: Tab enters it at the chosen
// answer or, with none chosen, at the first, whichever answer had the keyboard
// on the question before; each answer tells its place ("2 от 4"), and the arrows
// go round at the ends; Shift+Tab leaves the group.
TEST_F(ReferenceRun, TabEntersTheAnswersAtTheChosenOneOrTheFirst) {
    open({{0, 0}, {1, 0}, {2, 1}, {3, 0}, {4, 0}, {5, 0}, {21, 1}});
    view->activateWindow();
    QApplication::setActiveWindow(view);
    identify();
    button(0)->click();
    ASSERT_EQ(engine().runState.Question, 1);
    const auto answer = [&](int i) { return widget<QRadioButton>(QStringLiteral("Otgowor_E(%1)").arg(i)); };
    const auto description = [](QWidget* w) {
        return QAccessible::queryAccessibleInterface(w)->text(QAccessible::Description);
    };
    const auto tab = [&](bool back = false) {
        QTest::keyClick(QApplication::focusWidget(), back ? Qt::Key_Backtab : Qt::Key_Tab,
                        back ? Qt::ShiftModifier : Qt::NoModifier);
        return QApplication::focusWidget();
    };
    const auto key = [&](Qt::Key k) {
        QTest::keyClick(QApplication::focusWidget(), k);
        return QApplication::focusWidget();
    };
    ASSERT_EQ(QApplication::focusWidget(), field(0));
    EXPECT_EQ(tab(), answer(1));
    EXPECT_EQ(description(answer(1)), QStringLiteral("1 от 4"));
    EXPECT_EQ(description(answer(4)), QStringLiteral("4 от 4"));
    EXPECT_EQ(key(Qt::Key_Up), answer(4));      // round from the first to the last
    EXPECT_FALSE(answer(4)->isChecked());       // nothing was chosen: only the keyboard moved
    EXPECT_EQ(key(Qt::Key_Down), answer(1));    // and back round
    EXPECT_EQ(key(Qt::Key_Down), answer(2));
    key(Qt::Key_Space);
    ASSERT_TRUE(answer(2)->isChecked());
    EXPECT_EQ(tab(true), field(0));             // Shift+Tab leaves the group at once

    button(4)->click();
    ASSERT_EQ(engine().runState.Question, 2);
    ASSERT_EQ(QApplication::focusWidget(), field(0));
    EXPECT_EQ(tab(), answer(1)) << "not the place last focused on the question before";
    EXPECT_EQ(key(Qt::Key_Up), answer(4));
    key(Qt::Key_Space);
    EXPECT_EQ(key(Qt::Key_Down), answer(1));    // round, taking the selection along
    EXPECT_TRUE(answer(1)->isChecked());
    EXPECT_EQ(engine().GivenAnswers[2].str().left(4), QStringLiteral("1000"));

    button(3)->click();
    ASSERT_EQ(engine().runState.Question, 1);
    ASSERT_EQ(QApplication::focusWidget(), field(0));
    EXPECT_EQ(tab(), answer(2)) << "the chosen answer";

    // F3 says which questions are still without an answer.
    key(Qt::Key_F3);
    EXPECT_EQ(engine().model().announcements.value(engine().model().announcements.size() - 1),
              QStringLiteral("Без отговор са въпроси 3 до 20."));
    EXPECT_EQ(view->findChild<QLabel*>(QStringLiteral("announcer"))->text(),
              QStringLiteral("Без отговор са въпроси 3 до 20."));

    // With arguments off the argument field shows nothing: Tab passes it, both ways.
    ASSERT_EQ(engine().ArgumentMode, 0);
    ASSERT_TRUE(field(7)->isReadOnly());
    ASSERT_TRUE(field(7)->toPlainText().trimmed().isEmpty());
    button(4)->setFocus(Qt::TabFocusReason);
    EXPECT_EQ(tab(), view->widgetFor(QStringLiteral("Text_Dru(1)")));
    EXPECT_EQ(tab(true), button(4));
}

// The relative luminance and the contrast ratio of two colours, as the web's
// accessibility guidelines compute them.
double Luminance(QColor c) {
    const auto channel = [](double v) { return v <= 0.03928 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4); };
    return 0.2126 * channel(c.redF()) + 0.7152 * channel(c.greenF()) + 0.0722 * channel(c.blueF());
}
double Contrast(QColor a, QColor b) {
    const double la = Luminance(a);
    const double lb = Luminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

// Every control the keyboard reaches in a run shows where the focus is, on the
// screen as drawn: a ring of two lines of 2 pixels around it, one of which has
// at least 3:1 against what lies beside it, on the window's own colour and on
// a white, a black and a grey one.
TEST_F(ReferenceRun, TheFocusIsSeenOnEveryControlInAnyColour) {
    open({{0, 0}, {1, 0}, {2, 1}, {21, 1}});
    view->activateWindow();
    QApplication::setActiveWindow(view);
    identify();
    button(0)->click();
    ASSERT_GT(engine().runState.Question, 0);
    QWidget* client = view->centralWidget();
    QWidget* ring = client->findChild<QWidget*>(QStringLiteral("focusRing"));
    ASSERT_NE(ring, nullptr);
    const QStringList controls = {QStringLiteral("Text_otg(0)"), QStringLiteral("Otgowor_E(1)"),
                                  QStringLiteral("Otgowor_E(3)"),
                                  QStringLiteral("cmdTest(4)"),  QStringLiteral("Text_otg(7)"),
                                  QStringLiteral("Text_Dru(1)"), QStringLiteral("Text_Dru(3)")};
    for (const ColourValue background : {engine().model().window.backColour, ColourValue{0xFFFFFF},
                                         ColourValue{0x000000}, ColourValue{0x808080}}) {
        engine().model().window.backColour = background;
        view->sync();
        for (const QString& name : controls) {
            const std::string where = name.toStdString() + " on " + std::to_string(background);
            QWidget* w = view->widgetFor(name);
            ASSERT_NE(w, nullptr) << where;
            w->setFocus(Qt::TabFocusReason);
            QApplication::processEvents();
            ASSERT_TRUE(w->hasFocus()) << where;
            ASSERT_TRUE(ring->isVisible()) << where;
            const QRect at(w->mapTo(client, QPoint(0, 0)), w->size());
            EXPECT_TRUE(ring->geometry().contains(at.adjusted(-4, -4, 4, 4))) << where;
            const QImage shot = client->grab().toImage();
            // Across the ring's left side, at the control's middle: beside it, the outer
            // line, the inner line, the control's edge.
            const int y = at.center().y();
            const int x = ring->geometry().left();
            const auto pixel = [&](int px) { return QColor(shot.pixel(std::clamp(px, 0, shot.width() - 1), y)); };
            const QColor outer = pixel(x);
            EXPECT_EQ(pixel(x + 1), outer) << where << ": the outer line 2 pixels wide";
            const QColor inner = pixel(x + 2);
            EXPECT_EQ(pixel(x + 3), inner) << where << ": the inner line 2 pixels wide";
            EXPECT_GE(Contrast(outer, inner), 3.0) << where;
            const double seen = x > 0 ? std::max(Contrast(outer, pixel(x - 1)), Contrast(inner, pixel(x + 4)))
                                      : Contrast(inner, pixel(x + 4));
            EXPECT_GE(seen, 3.0) << where;
        }
    }
}

// A box that opens inside a procedure (message 27 as the first question of an
// argument test is shown, before the click that started the run returns)
// does not keep the clock from running.
TEST_F(ReferenceRun, TheClockRunsUnderTheBoxThatOpensWithTheRun) {
    open({{20, 1}, {21, 1}, {18, 0}});
    boxes.paused = true;
    std::int32_t secondsUnderTheBox = -1;
    QElapsedTimer open;
    QTimer watcher;
    QObject::connect(&watcher, &QTimer::timeout, [&] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (box == nullptr || secondsUnderTheBox >= 0) return;
        if (!open.isValid()) open.start();
        if (engine().RunClock < 2 && open.elapsed() < 6000) return;
        secondsUnderTheBox = engine().RunClock;
        box->button(QMessageBox::Ok)->click();
    });
    watcher.start(20);
    identify();
    button(0)->click();
    EXPECT_GE(secondsUnderTheBox, 2);
}

// Counts the paint events of a widget.
class PaintCounter : public QObject {
public:
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::Paint) ++paints;
        return false;
    }
    int paints = 0;
};

// The burst that begins a penalty hold is drawn over several frames and then
// cleared, so that it can be seen; the clock goes on meanwhile.
TEST_F(ReferenceRun, PenaltyBurstIsDrawnOverSeveralFramesThenCleared) {
    open({{7, 1}, {35, 20}, {2, 1}, {6, 1}, {21, 1}, {18, 0}});
    identify();
    button(0)->click();
    for (int i = 0; i < 4; ++i) button(4)->click();
    ASSERT_EQ(engine().runState.MaxPosition, 5);
    QWidget* layer = nullptr;
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            layer = view->findChild<QWidget*>(QStringLiteral("burst"));
            return layer != nullptr && layer->isVisible();
        },
        5000));
    QElapsedTimer shown;
    shown.start();
    PaintCounter counter;
    layer->installEventFilter(&counter);
    const std::int32_t runClock = engine().RunClock;
    ASSERT_TRUE(QTest::qWaitFor([&] { return !layer->isVisible(); }, 5000));
    const qint64 visibleMs = shown.elapsed();
    EXPECT_GE(counter.paints, 3);  // several frames, not one
    EXPECT_EQ(engine().runState.HoldStart, runClock);
    EXPECT_FALSE(button(4)->isEnabled());  // the hold itself goes on
    RecordProperty("burst_visible_ms", static_cast<int>(visibleMs));
    RecordProperty("burst_frames_painted", counter.paints);
}

}  // namespace
}  // namespace kv
