// The real main window, offscreen: what a student sees before the start.

#include "app/application.h"
#include "platform/qt_services.h"
#include "ui/main_window.h"
#include "ui/started_program.h"

#include <QAbstractButton>
#include <QAccessible>
#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QMenuBar>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <QToolTip>
#include <QTimer>
#include <gtest/gtest.h>

namespace kv {
namespace {

// Starts the reference program on a scratch drive and checks its main window before identity is
// confirmed: captions, enabled states, tab stops, accessible names, menus and proportional layout.
// SetUp builds the application and borrows its view; the RealWindow tests then reach widgets
// either by Qt object name through control() or by model name through widgetFor(). A fresh drive
// and application are made for each of these tests, so what one types or selects does not carry
// over. The message box test stands apart from the fixture and drives platform::QtMessageBoxes
// directly.
class RealWindow : public ::testing::Test {
protected:
    // No ConfigSpec is passed, so the program runs on the default one with only the identifier
    // filled in. The ASSERTs matter here: googletest skips the test body after a fatal failure in
    // SetUp, so no test runs with a null view.
    void SetUp() override {
        app = testing::StartReferenceProgram(root);
        ASSERT_NE(app, nullptr);
        view = app->view();
        ASSERT_NE(view, nullptr);
    }
    // Searches the whole widget tree under the view for an object with both this name and type W.
    // A wrong type gives null just as a missing name does. EXPECT_NE only records the failure and
    // null is still returned, so a caller that goes on to use the pointer several times asserts it
    // first.
    template <typename W>
    W* control(const char* name) {
        auto* w = view->findChild<W*>(QString::fromLatin1(name));
        EXPECT_NE(w, nullptr) << name;
        return w;
    }
    // Declared before app on purpose: members are destroyed in reverse order, so the application
    // goes first and the temporary directory is removed after it.
    testing::ScratchDrive root;
    std::unique_ptr<app::Application> app;
    // Borrowed from app, which must outlive each use of it; the fixture does not delete it.
    ui::MainWindowView* view = nullptr;
};

TEST_F(RealWindow, ShowsTheDesignBeforeTheStart) {
    EXPECT_TRUE(view->isMaximized());
    EXPECT_TRUE(view->windowTitle().endsWith(QStringLiteral("Версия 1.36")));
    auto* start = control<QPushButton>("cmdTest(0)");
    ASSERT_NE(start, nullptr);
    EXPECT_EQ(start->text(), QStringLiteral("Въведи"));
    EXPECT_TRUE(start->isEnabled());
    // Of the six cmdTest buttons, 0 can be pressed, 1 to 4 are shown disabled, and 5 is hidden,
    // which the check after the loop covers.
    for (const char* name : {"cmdTest(1)", "cmdTest(2)", "cmdTest(3)", "cmdTest(4)"}) {
        auto* b = control<QPushButton>(name);
        ASSERT_NE(b, nullptr);
        EXPECT_FALSE(b->isEnabled()) << name;
    }
    EXPECT_FALSE(control<QPushButton>("cmdTest(5)")->isVisible());
    EXPECT_EQ(control<QPushButton>("cmdTest(1)")->text(), QStringLiteral("Оцени"));
    EXPECT_EQ(control<QPushButton>("cmdTest(2)")->text(), QStringLiteral("Обясни"));

    auto* instructions = control<QPlainTextEdit>("Text_otg(7)");
    ASSERT_NE(instructions, nullptr);
    EXPECT_TRUE(instructions->isReadOnly());
    EXPECT_TRUE(instructions->toPlainText().startsWith(QStringLiteral(" \n\n       ")));
    EXPECT_TRUE(instructions->font().italic());
    EXPECT_EQ(instructions->palette().color(QPalette::Base), QColor(18, 70, 30));

    auto* name = control<QLineEdit>("Text_Dru(0)");
    ASSERT_NE(name, nullptr);
    EXPECT_EQ(name->maxLength(), 40);
    EXPECT_TRUE(name->isEnabled());
    auto* number = control<QComboBox>("klas(0)");
    ASSERT_NE(number, nullptr);
    EXPECT_TRUE(number->isEditable());
    EXPECT_EQ(number->count(), 30);
    EXPECT_EQ(control<QComboBox>("klas(1)")->count(), 24);
    // Typing past the limit is cut where the field ends.
    QTest::keyClicks(number->lineEdit(), QStringLiteral("1234567"));
    EXPECT_EQ(number->currentText(), QStringLiteral("123"));
    auto* klass = control<QComboBox>("klas(1)");
    // The two boxes have different limits: three characters for klas(0), five for klas(1). Here
    // nine characters are typed and the last four, "defg", are dropped.
    QTest::keyClicks(klass->lineEdit(), QStringLiteral("12abcdefg"));
    EXPECT_EQ(klass->currentText(), QStringLiteral("12abc"));
    EXPECT_EQ(control<QLineEdit>("Text_Dru(4)")->text(),
              QStringLiteral("/Трябва да се въведат Име, презиме, фамилия;    №;    клас/"));
}

// Before the start Tab passes no empty box and no locked answer; the
// instructions and the identity are stops.
TEST_F(RealWindow, BeforeTheStartTabPassesNothingEmpty) {
    // The focus policy is a set of bits, so the mask looks at the Tab bit alone. Qt::ClickFocus
    // (2) masked with Qt::TabFocus (1) gives 0 and passes here, while Qt::StrongFocus (11) gives 1
    // and would fail.
    for (const char* name : {"Text_otg(0)", "Otgowor_E(1)", "Otgowor_M(1)", "Text_Dru(2)", "Text_Dru(3)"})
        EXPECT_EQ(control<QWidget>(name)->focusPolicy() & Qt::TabFocus, 0) << name;
    for (const char* name : {"Text_Dru(0)", "klas(0)", "cmdTest(0)", "Text_otg(7)"})
        EXPECT_NE(control<QWidget>(name)->focusPolicy() & Qt::TabFocus, 0) << name;
}

TEST_F(RealWindow, ControlsKeepTheirNamesAndAreReadAsAStudentSeesThem) {
    // Ties the two lookups together: widgetFor() goes by the model's name and control() by the
    // object name, so both find the same widget only while these names are equal.
    for (Control* c : app->engine().model().allControls()) {
        QWidget* w = view->widgetFor(c->name);
        ASSERT_NE(w, nullptr) << c->name.toStdString();
        EXPECT_EQ(w->objectName(), c->name);
    }
    struct Row {
        const char* control;
        QAccessible::Role role;
        QString name;
    };
    const Row rows[] = {
        {"cmdTest(0)", QAccessible::Button, QStringLiteral("Въведи")},
        {"cmdTest(1)", QAccessible::Button, QStringLiteral("Оцени")},
        {"cmdTest(2)", QAccessible::Button, QStringLiteral("Обясни")},
        {"cmdTest(3)", QAccessible::Button, QStringLiteral("Назад")},
        {"cmdTest(4)", QAccessible::Button, QStringLiteral("Напред")},
        {"cmdTest(5)", QAccessible::Button, QStringLiteral("Подсказка")},
        {"Otgowor_E(1)", QAccessible::RadioButton, QStringLiteral("Отговор 1")},
        {"Otgowor_M(6)", QAccessible::CheckBox, QStringLiteral("Отговор 6")},
        {"Text_otg(0)", QAccessible::EditableText, QStringLiteral("Въпрос")},
        {"Text_otg(7)", QAccessible::EditableText, QStringLiteral("Указания")},  // the start instructions
        {"Text_Dru(0)", QAccessible::EditableText, QStringLiteral("Име, презиме, фамилия")},
        {"klas(0)", QAccessible::ComboBox, QStringLiteral("№ в клас")},
        {"klas(1)", QAccessible::ComboBox, QStringLiteral("Клас")},
    };
    for (const Row& row : rows) {
        QAccessibleInterface* a = QAccessible::queryAccessibleInterface(control<QWidget>(row.control));
        ASSERT_NE(a, nullptr) << row.control;
        EXPECT_EQ(a->role(), row.role) << row.control;
        EXPECT_EQ(a->text(QAccessible::Name), row.name) << row.control;
    }
    // A tool tip is the description a screen reader adds only where it tells more
    // than the caption; the mouse sees every one of them.
    const std::pair<const char*, QString> described[] = {
        {"cmdTest(4)", QString()},
        {"cmdTest(1)", QString()},
        {"Text_otg(7)", QString()},
        {"cmdTest(0)", QStringLiteral("Едва след въвеждане на данни за име, № в клас и клас ще стартира задаването на въпроси!")},
        {"cmdTest(5)", QStringLiteral("Маха грешен отговор, но намалява оценката")},
    };
    // QString() compares equal to an empty string, so those rows demand that no description is
    // given. cmdTest(4) is such a row although it has a tool tip, which the hover below shows.
    for (const auto& [name, description] : described)
        EXPECT_EQ(QAccessible::queryAccessibleInterface(control<QWidget>(name))->text(QAccessible::Description),
                  description)
            << name;
    QWidget* next = control<QWidget>("cmdTest(4)");
    // The event carries the same point in widget and in screen coordinates. sendEvent delivers it
    // synchronously, so the tip can be read on the next line without waiting for the hover delay.
    QHelpEvent hover(QEvent::ToolTip, QPoint(2, 2), next->mapToGlobal(QPoint(2, 2)));
    QApplication::sendEvent(next, &hover);
    EXPECT_EQ(QToolTip::text(), QStringLiteral(" Позволява преминаване към следващ въпрос "));
    // The clock is read in words, not by the signs it shows.
    EXPECT_EQ(QAccessible::queryAccessibleInterface(control<QWidget>("Label1(0)"))->text(QAccessible::Name),
              QStringLiteral("Тестът още не е започнал."));
    // A combo box keeps its name once a choice is made.
    control<QComboBox>("klas(1)")->setCurrentIndex(3);
    EXPECT_EQ(QAccessible::queryAccessibleInterface(control<QWidget>("klas(1)"))->text(QAccessible::Name),
              QStringLiteral("Клас"));
    QStringList menus;
    for (QAction* a : view->menuBar()->actions()) menus << a->text();
    EXPECT_EQ(menus, (QStringList{QStringLiteral("Изход"), QStringLiteral("Цвят/шрифт"), QStringLiteral("Помощ"),
                                  QStringLiteral("Без отговор"), QStringLiteral("Автори")}));
    QStringList help;
    // Hidden actions stay in the menu's list and must be filtered out. QAction::isVisible is the
    // action's own property, so it can be true while the menu is closed.
    for (QAction* a : view->helpMenu()->actions())
        if (a->isVisible()) help << a->text();
    EXPECT_EQ(help, (QStringList{QStringLiteral("Общи положения"), QStringLiteral("Описание режима на теста"),
                                 QStringLiteral("Използвана литература"),
                                 QStringLiteral("Въведение/Очаквани резултати"),
                                 QStringLiteral("Информация за материала на теста")}));
}

TEST_F(RealWindow, WidgetsFollowTheProportionalLayout) {
    // The program starts maximized, so the window is returned to its normal state before it gets a
    // fixed size. Processing events lets the resize reach the widgets before they are measured.
    view->showNormal();
    view->resize(1200, 900);
    QApplication::processEvents();
    const QWidget* client = view->centralWidget();
    // The design is 11880 by 8310 units. Actual client size over design size in pixels gives one
    // factor for each axis, so a control at 3600 units belongs at 3600/11880 of the width: about
    // 364 pixels if the client is 1200 wide. The tolerance of 1.0 below absorbs rounding to whole
    // pixels.
    const double scaleX = client->width() / (11880.0 / ui::kUnitsPerPixel);
    const double scaleY = client->height() / (8310.0 / ui::kUnitsPerPixel);
    // The argument field stands where the fifth answer would be (M = 4).
    const QWidget* field = view->widgetFor(QStringLiteral("Text_otg(7)"));
    EXPECT_NEAR(field->x(), 3600 / ui::kUnitsPerPixel * scaleX, 1.0);
    EXPECT_NEAR(field->y(), 4440 / ui::kUnitsPerPixel * scaleY, 1.0);
    EXPECT_NEAR(field->height(), 2055 / ui::kUnitsPerPixel * scaleY, 1.0);
    const QWidget* next = view->widgetFor(QStringLiteral("cmdTest(4)"));
    EXPECT_NEAR(next->width(), 690 / ui::kUnitsPerPixel * scaleX, 1.0);
}

TEST(MessageBoxes, SpeakBulgarianAndAnswerYesOnlyForYes) {
    platform::QtMessageBoxes boxes;
    QStringList buttons;
    QString title;
    // show() does not return until the box is answered, so the click is queued beforehand and runs
    // in the box's own event loop. Title and captions are collected there too, while the box still
    // exists.
    QTimer::singleShot(0, [&] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        ASSERT_NE(box, nullptr);
        title = box->windowTitle();
        for (QAbstractButton* b : box->buttons()) buttons << b->text().remove(QLatin1Char('&'));
        box->button(QMessageBox::Yes)->click();
    });
    EXPECT_EQ(boxes.show(QStringLiteral("Желаете ли изход от теста?"), QStringLiteral("Кварелон"),
                         MessageStyle::YesNoDefaultNo),
              BoxAnswer::Yes);
    EXPECT_EQ(title, QStringLiteral("Кварелон"));
    // The order of buttons in a message box depends on the platform's style, so the captions are
    // sorted before comparison; "Да" sorts before "Не".
    buttons.sort();
    EXPECT_EQ(buttons, (QStringList{QStringLiteral("Да"), QStringLiteral("Не")}));

    QTimer::singleShot(0, [] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        ASSERT_NE(box, nullptr);
        box->button(QMessageBox::Ok)->click();
    });
    // A box with only OK answers No even when OK is clicked, so a caller may take Yes to mean that
    // the Yes button was chosen.
    EXPECT_EQ(boxes.show(QStringLiteral("x"), QStringLiteral("Кварелон"), MessageStyle::CriticalOk), BoxAnswer::No);
}

// F10 takes the keyboard to the menu bar, as a lone Alt does; Escape gives it back.
TEST_F(RealWindow, F10OpensTheMenuBar) {
    view->activateWindow();
    // Offscreen there is no window manager to rely on for activation, so Qt is told directly which
    // window is active; without an active window, setFocus() would not make hasFocus() true.
    QApplication::setActiveWindow(view);
    auto* name = control<QLineEdit>("Text_Dru(0)");
    name->setFocus();
    ASSERT_TRUE(name->hasFocus());
    // The key goes to the name field rather than the menu bar, so the test shows that F10 works
    // while a text field has the keyboard. Escape then goes to the menu bar, the focus holder by
    // that time, and the same field must get the focus back.
    QTest::keyClick(name, Qt::Key_F10);
    ASSERT_NE(view->menuBar()->activeAction(), nullptr);
    EXPECT_EQ(view->menuBar()->activeAction()->text(), QStringLiteral("Изход"));
    EXPECT_TRUE(view->menuBar()->hasFocus());
    QTest::keyClick(view->menuBar(), Qt::Key_Escape);
    EXPECT_TRUE(name->hasFocus());
}

}  // namespace
}  // namespace kv
