// The copy guard in the real window, offscreen: what a student trying to copy
// a question meets.

#include "app/application.h"
#include "ui/main_window.h"
#include "ui/started_program.h"

#include <QApplication>
#include <QClipboard>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QTest>
#include <QTextCursor>
#include <gtest/gtest.h>

namespace kv {
namespace {

class GuardedWindow : public ::testing::TestWithParam<int> {
protected:
    void SetUp() override {
        testing::ConfigSpec wanted;
        wanted.settings = {{12, GetParam()}};
        app = testing::StartReferenceProgram(root, wanted);
        ASSERT_NE(app, nullptr);
        view = app->view();
        view->activateWindow();
        QApplication::setActiveWindow(view);
        field = view->findChild<QPlainTextEdit*>(QStringLiteral("Text_otg(7)"));
        ASSERT_NE(field, nullptr);
        QApplication::clipboard()->setText(QStringLiteral("преди"));
    }
    void selectAll() {
        field->setFocus();
        QTextCursor cursor = field->textCursor();
        cursor.select(QTextCursor::Document);
        field->setTextCursor(cursor);
        ASSERT_GT(field->textCursor().selectedText().size(), 10);
    }
    bool copyingAllowed() const { return GetParam() > 0; }

    testing::ScratchDrive root;
    std::unique_ptr<app::Application> app;
    ui::MainWindowView* view = nullptr;
    QPlainTextEdit* field = nullptr;
};

TEST_P(GuardedWindow, CtrlLeavesOneCharacterToCopy) {
    selectAll();
    QTest::keyPress(field, Qt::Key_Control);
    QTest::keyClick(field, Qt::Key_C, Qt::ControlModifier);
    QTest::keyRelease(field, Qt::Key_Control);
    const QString copied = QApplication::clipboard()->text();
    if (copyingAllowed()) {
        EXPECT_GT(copied.size(), 10);
    } else {
        EXPECT_EQ(field->textCursor().selectedText().size(), 1);
        EXPECT_EQ(copied.size(), 1);
    }
}

TEST_P(GuardedWindow, RightClickInATextFieldEmptiesTheClipboardOnlyWhenGuarded) {
    QTest::mouseClick(field->viewport(), Qt::RightButton, {}, QPoint(5, 5));
    // The field's own context menu may open; close it.
    if (QWidget* popup = QApplication::activePopupWidget()) popup->close();
    EXPECT_EQ(QApplication::clipboard()->text().isEmpty(), !copyingAllowed());
}

TEST_P(GuardedWindow, RightClickOnTheWindowOpensTheHelpMenu) {
    QTest::mouseClick(view->centralWidget(), Qt::RightButton, {}, QPoint(2, 2));
    EXPECT_TRUE(view->helpMenu()->isVisible());
    view->helpMenu()->close();
    EXPECT_TRUE(QApplication::clipboard()->text().isEmpty());
}

// Only the window's own background pops up the help menu: a label, a frame or
// the picture box under the mouse takes the press itself; the bars are drawn on
// the background and leave it to the window.
TEST_P(GuardedWindow, OnlyTheBackgroundAndTheBarsPopUpTheHelpMenu) {
    struct Row {
        const char* control;
        bool popsUp;
    };
    for (const Row& row : {Row{"Label1(1)", false}, Row{"Frame(1)", false}, Row{"Picture_T", false},
                           Row{"Shape_Lenta(4)", true}}) {
        QWidget* w = view->widgetFor(QString::fromLatin1(row.control));
        ASSERT_NE(w, nullptr) << row.control;
        w->show();
        w->raise();
        const QPoint inside = w->rect().center();
        // The press goes where the window system would send it: the topmost widget
        // under the mouse that takes mouse events.
        QWidget* target = view->centralWidget()->childAt(w->mapTo(view->centralWidget(), inside));
        if (target == nullptr) target = view->centralWidget();
        QTest::mouseClick(target, Qt::RightButton, {}, target->mapFromGlobal(w->mapToGlobal(inside)));
        EXPECT_EQ(view->helpMenu()->isVisible(), row.popsUp) << row.control;
        view->helpMenu()->close();
    }
}

// Tab into a box the student cannot change selects nothing there: a screen
// reader would say "selected", then hear the guard take it back. A box the
// student types into keeps the toolkit's habit of selecting what it holds.
TEST_P(GuardedWindow, TabIntoAReadOnlyBoxSelectsNothing) {
    auto* position = view->findChild<QLineEdit*>(QStringLiteral("Text_Dru(1)"));
    auto* name = view->findChild<QLineEdit*>(QStringLiteral("Text_Dru(0)"));
    ASSERT_NE(position, nullptr);
    ASSERT_NE(name, nullptr);
    ASSERT_TRUE(position->isReadOnly());
    position->setText(QStringLiteral("№1/1/20"));
    name->setText(QStringLiteral("Иван Петров"));
    for (QLineEdit* box : {position, name}) {
        box->setFocusPolicy(Qt::StrongFocus);
        box->setFocus(Qt::TabFocusReason);
        ASSERT_TRUE(box->hasFocus()) << box->objectName().toStdString();
        EXPECT_EQ(box->hasSelectedText(), !box->isReadOnly()) << box->objectName().toStdString();
    }
}

INSTANTIATE_TEST_SUITE_P(CopySetting, GuardedWindow, ::testing::Values(0, 1),
                         [](const ::testing::TestParamInfo<int>& param) {
                             return param.param > 0 ? std::string("CopyingAllowed") : std::string("Guarded");
                         });

}  // namespace
}  // namespace kv
