// The colour and font dialog in the real window, offscreen.

#include "app/application.h"
#include "ui/main_window.h"
#include "ui/started_program.h"

namespace kv::content {
const BundleData& smallBundle();
}

#include <QAbstractTextDocumentLayout>
#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QSlider>
#include <QStyleOptionButton>
#include <QTest>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextLayout>

#include <QTimer>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <iostream>
#include <map>
#include <memory>

namespace kv {
namespace {

// The program started on a drive whose configuration offers the colour and
// font dialog (setting 16).
class ColourDialogWindow : public ::testing::Test {
protected:
    void SetUp() override {
        testing::ConfigSpec wanted;
        wanted.settings = settings;
        program_ = testing::StartReferenceProgram(root_, wanted);
        ASSERT_NE(program_, nullptr);
    }

    app::Application& program() { return *program_; }
    std::map<int, int> settings{{16, 1}};

private:
    testing::ScratchDrive root_;
    std::unique_ptr<app::Application> program_;
};

TEST_F(ColourDialogWindow, SavedWindowColourColoursTheWindow) {
    ui::MainWindowView* view = program().view();
    auto* menuItem = view->findChild<QAction*>(QStringLiteral("mnu_cwiat_fint"));
    ASSERT_NE(menuItem, nullptr);
    ASSERT_TRUE(menuItem->isEnabled());

    QString title;
    QTimer::singleShot(0, [&] {
        auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
        ASSERT_NE(dialog, nullptr);
        title = dialog->windowTitle();
        auto* red = dialog->findChild<QSlider*>(QStringLiteral("Slider1(0)"));
        ASSERT_NE(red, nullptr);
        EXPECT_EQ(red->value(), 65);
        red->setValue(200);
        dialog->findChild<QAction*>(QStringLiteral("mnu_zapis"))->trigger();
    });
    menuItem->trigger();
    EXPECT_EQ(title, QStringLiteral("Формиране на цвят/избор на шрифт"));
    EXPECT_EQ(view->centralWidget()->palette().color(QPalette::Window), QColor(200, 0, 0));
    EXPECT_EQ(program().engine().List_font1[3], QString::number(200));
}

// The contrast ratio of two colours as the accessibility guidelines define it.
double Contrast(const QColor& a, const QColor& b) {
    auto luminance = [](const QColor& c) {
        auto linear = [](int channel) {
            const double v = channel / 255.0;
            return v <= 0.04045 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4);
        };
        return 0.2126 * linear(c.red()) + 0.7152 * linear(c.green()) + 0.0722 * linear(c.blue());
    };
    const double la = luminance(a);
    const double lb = luminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

// Whatever background the student mixes, for the dialog or a colour target, the
// dialog's labels, option captions and menu stay readable: at least 4.5 : 1, the
// guidelines' figure for normal text.
TEST_F(ColourDialogWindow, TextsStayReadableOnAnyBackgroundThePupilMixes) {
    const int mixes[][3] = {{65, 0, 0}, {0, 0, 0}, {255, 255, 255}, {118, 118, 118}, {0, 0, 255},
                            {255, 255, 0}, {0, 128, 0}, {128, 128, 255}};
    int checked = 0;
    QTimer::singleShot(0, [&] {
        auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
        ASSERT_NE(dialog, nullptr);
        for (int target : {0, 3}) {  // the dialog's own background, then the button colour
            dialog->findChild<QRadioButton*>(QStringLiteral("Option1(%1)").arg(target))->setChecked(true);
            for (const auto& mix : mixes) {
                for (int k = 0; k < 3; ++k)
                    dialog->findChild<QSlider*>(QStringLiteral("Slider1(%1)").arg(k))->setValue(mix[k]);
                const QColor dialogBack = dialog->palette().color(QPalette::Window);
                for (QLabel* label : dialog->findChildren<QLabel*>()) {
                    if (label->text().isEmpty()) continue;
                    EXPECT_GE(Contrast(label->palette().color(QPalette::WindowText), dialogBack), 4.5)
                        << label->text().toStdString() << " on " << dialogBack.name().toStdString();
                    ++checked;
                }
                auto* bar = dialog->findChild<QMenuBar*>();
                EXPECT_GE(Contrast(bar->palette().color(QPalette::ButtonText), dialogBack), 4.5)
                    << "menu on " << dialogBack.name().toStdString();
                for (QRadioButton* option : dialog->findChildren<QRadioButton*>()) {
                    const QPalette pal = option->palette();
                    // What the button is filled with when it shows its target's colour.
                    ASSERT_TRUE(option->autoFillBackground());
                    const QColor back = pal.color(option->backgroundRole());
                    EXPECT_GE(Contrast(pal.color(QPalette::WindowText), back), 4.5)
                        << option->text().toStdString() << " on " << back.name().toStdString();
                }
            }
        }
        dialog->findChild<QAction*>(QStringLiteral("mnu_Otkaz"))->trigger();
    });
    program().view()->findChild<QAction*>(QStringLiteral("mnu_cwiat_fint"))->trigger();
    EXPECT_GT(checked, 0);
}

// Whether a widget shows its whole caption, measured from the widget itself: the
// text in the font it has now against the room its style leaves for text.
::testing::AssertionResult ShowsItsWholeText(const QWidget* w) {
    const QFontMetricsF fm(w->font());
    const int frame = w->style()->pixelMetric(QStyle::PM_DefaultFrameWidth, nullptr, w);
    QString text;
    QSizeF room;
    QSizeF need;
    if (const auto* button = qobject_cast<const QPushButton*>(w)) {
        text = button->text();
        QStyleOptionButton opt;
        opt.initFrom(button);
        opt.text = text;
        opt.icon = button->icon();
        opt.iconSize = button->iconSize();
        room = w->style()->subElementRect(QStyle::SE_PushButtonContents, &opt, w).size();
        need = text.isEmpty() ? QSizeF() : fm.size(Qt::TextShowMnemonic, text);
        if (!opt.icon.isNull())
            need = QSizeF(need.width() + opt.iconSize.width(),
                          std::max<qreal>(need.height(), opt.iconSize.height()));
    } else if (const auto* label = qobject_cast<const QLabel*>(w)) {
        text = label->text();
        room = label->contentsRect().size();
        if (!text.isEmpty()) need = fm.size(0, text);
    } else if (const auto* line = qobject_cast<const QLineEdit*>(w)) {
        text = line->text();
        room = QSizeF(w->width() - 2 * frame, w->height() - 2 * frame);
        need = QSizeF(line->isReadOnly() ? fm.horizontalAdvance(text) : 0.0, fm.height());
    } else if (const auto* option = qobject_cast<const QAbstractButton*>(w)) {
        // An answer's circle or square, whole inside its button.
        const bool radio = qobject_cast<const QRadioButton*>(w) != nullptr;
        room = w->size();
        need =
            QSizeF(w->style()->pixelMetric(
                       radio ? QStyle::PM_ExclusiveIndicatorWidth : QStyle::PM_IndicatorWidth, nullptr, w),
                   w->style()->pixelMetric(
                       radio ? QStyle::PM_ExclusiveIndicatorHeight : QStyle::PM_IndicatorHeight, nullptr, w));
        text = option->objectName();
    }
    const bool nothingToShow =
        text.isEmpty() && need.width() <= 0 && qobject_cast<const QLineEdit*>(w) == nullptr;
    if (nothingToShow || (need.width() <= room.width() && need.height() <= room.height()))
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure()
           << w->objectName().toStdString() << " \"" << text.toStdString() << "\" needs " << need.width()
           << "x" << need.height() << " in " << room.width() << "x" << room.height();
}

// The dialog offered, the clock on and a time limit for the whole test.
// One key, F5, in the colour dialog gives the high-contrast scheme: black text on
// yellow in the text fields, kept with "Запис".
TEST_F(ColourDialogWindow, F5ChoosesHighContrastAtOnce) {
    ui::MainWindowView* view = program().view();
    QTimer::singleShot(0, [&] {
        auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
        ASSERT_NE(dialog, nullptr);
        dialog->activateWindow();
        QApplication::setActiveWindow(dialog);
        QTest::keyClick(dialog, Qt::Key_F5);
        dialog->findChild<QAction*>(QStringLiteral("mnu_zapis"))->trigger();
    });
    view->findChild<QAction*>(QStringLiteral("mnu_cwiat_fint"))->trigger();
    const MainWindowModel& m = program().engine().model();
    EXPECT_EQ(m.Text_otg[0].backColour, ColourValue{0x00FFFF});  // yellow: red and green full
    EXPECT_EQ(m.Text_otg[0].foreColour, ColourValue{0});
    EXPECT_EQ(m.Text_otg[7].backColour, ColourValue{0x00FFFF});
    EXPECT_EQ(m.window.backColour, ColourValue{0xFFFFFF});
    const auto* question = view->findChild<QPlainTextEdit*>(QStringLiteral("Text_otg(0)"));
    EXPECT_EQ(question->palette().color(QPalette::Base), QColor(255, 255, 0));
    EXPECT_EQ(question->palette().color(QPalette::Text), QColor(0, 0, 0));
}

class LargeTextWindow : public ColourDialogWindow {
protected:
    LargeTextWindow() {
        settings[9] = 1;
        settings[34] = 30;
    }
};

// A student with low vision picks the largest size: every control of the window
// grows with it (buttons, boxes, the position, the clock, the menus), and on the
// screen the window is laid out on every caption still shows whole. The same test
// runs again with a 192 dpi desktop.
TEST_F(LargeTextWindow, TwiceTheTextEnlargesEveryControlAndClipsNone) {
    ui::MainWindowView* view = program().view();
    auto* start = view->findChild<QPushButton*>(QStringLiteral("cmdTest(0)"));
    auto* hint = view->findChild<QLineEdit*>(QStringLiteral("Text_Dru(4)"));
    ASSERT_NE(start, nullptr);
    ASSERT_NE(hint, nullptr);
    const double designMenu = view->menuBar()->font().pointSizeF();
    const double designStart = start->font().pointSizeF();
    QTimer::singleShot(0, [&] {
        auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
        ASSERT_NE(dialog, nullptr);
        auto* sizes = dialog->findChild<QListWidget*>(QStringLiteral("List_font(1)"));
        ASSERT_NE(sizes, nullptr);
        const QList<QListWidgetItem*> largest = sizes->findItems(QStringLiteral("24"), Qt::MatchExactly);
        ASSERT_EQ(largest.size(), 1);
        sizes->setCurrentItem(largest.first());
        dialog->findChild<QAction*>(QStringLiteral("mnu_zapis"))->trigger();
    });
    view->findChild<QAction*>(QStringLiteral("mnu_cwiat_fint"))->trigger();
    ASSERT_EQ(program().engine().List_font1[2], QStringLiteral("24"));
    // The dialog opened again and a message box are read at the chosen size too.
    double dialogPoints = 0;
    double boxPoints = 0;
    QTimer::singleShot(0, [&] {
        auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
        ASSERT_NE(dialog, nullptr);
        dialogPoints = dialog->findChild<QListWidget*>(QStringLiteral("List_font(1)"))->font().pointSizeF();
        dialog->findChild<QAction*>(QStringLiteral("mnu_Otkaz"))->trigger();
    });
    view->findChild<QAction*>(QStringLiteral("mnu_cwiat_fint"))->trigger();
    QTimer::singleShot(0, [&] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        ASSERT_NE(box, nullptr);
        boxPoints = box->findChild<QLabel*>(QStringLiteral("qt_msgbox_label"))->font().pointSizeF();
        box->button(QMessageBox::No)->click();
    });
    view->findChild<QAction*>(QStringLiteral("mnuKrajtest"))->trigger();
    EXPECT_DOUBLE_EQ(dialogPoints, 2 * QApplication::font().pointSizeF());
    EXPECT_DOUBLE_EQ(boxPoints, 2 * QApplication::font().pointSizeF());

    // Maximized on its screen, then in a window a quarter smaller: whatever room the
    // layout leaves, nothing the window shows is cut.
    view->showMaximized();
    QApplication::processEvents();
    EXPECT_DOUBLE_EQ(view->menuBar()->font().pointSizeF(), 2 * designMenu);
    for (QMenu* menu : view->menuBar()->findChildren<QMenu*>())
        EXPECT_DOUBLE_EQ(menu->font().pointSizeF(), 2 * designMenu) << menu->title().toStdString();
    EXPECT_DOUBLE_EQ(view->findChild<QWidget*>(QStringLiteral("Text_otg(0)"))->font().pointSizeF(), 24.0);
    // A full-HD screen without scaling has room for the whole size on the buttons too.
    const QScreen* screen = view->screen();
    if (screen->size().width() >= 1920 && screen->devicePixelRatio() == 1.0) {
        EXPECT_DOUBLE_EQ(start->font().pointSizeF(), 2 * designStart);
        EXPECT_DOUBLE_EQ(view->widgetFor(QStringLiteral("klas(1)"))->font().pointSizeF(), 2 * designStart);
    }
    // Every caption and answer mark the window shows, measured; the count of them.
    const auto measureAll = [&](const char* when) {
        int measured = 0;
        for (QWidget* w : view->centralWidget()->findChildren<QWidget*>()) {
            // The window's own controls; the screen reader's announcer is not seen.
            if (!w->isVisibleTo(view) || view->widgetFor(w->objectName()) != w) continue;
            const bool caption = qobject_cast<QLabel*>(w) != nullptr || qobject_cast<QAbstractButton*>(w) != nullptr ||
                                 qobject_cast<QLineEdit*>(w) != nullptr;
            if (!caption) continue;
            EXPECT_TRUE(ShowsItsWholeText(w)) << when << ", in " << view->width() << "x" << view->height() << " on "
                                              << screen->size().width() << "x" << screen->size().height()
                                              << " at dpr " << screen->devicePixelRatio();
            ++measured;
        }
        // The class boxes grow with their text, but never onto the hint line below them.
        for (const char* name : {"klas(0)", "klas(1)"}) {
            const QWidget* combo = view->widgetFor(QString::fromLatin1(name));
            EXPECT_LE(combo->geometry().bottom(), hint->geometry().top())
                << name << ", " << when << ", in " << view->width() << "x" << view->height();
        }
        return measured;
    };
    const QSize whole = view->size();
    for (const QSize size : {whole * 3 / 4, whole}) {
        view->showNormal();
        view->resize(size);
        QApplication::processEvents();
        EXPECT_GT(measureAll("before the start"), 8);
        EXPECT_TRUE(hint->isVisibleTo(view));
    }

    // In the run: the answers' circles, the position and the clock.
    view->findChild<QLineEdit*>(QStringLiteral("Text_Dru(0)"))->setText(QStringLiteral("Иван Петров Иванов"));
    view->findChild<QComboBox*>(QStringLiteral("klas(0)"))->setCurrentIndex(6);
    view->findChild<QComboBox*>(QStringLiteral("klas(1)"))->setCurrentIndex(6);
    start->click();
    QApplication::processEvents();
    ASSERT_TRUE(program().engine().runState.Question > 0);
    auto* clock = qobject_cast<QLabel*>(view->widgetFor(QStringLiteral("Label1(0)")));
    ASSERT_NE(clock, nullptr);
    EXPECT_TRUE(QTest::qWaitFor([&] { return clock->isVisibleTo(view) && !clock->text().isEmpty(); }, 5000));
    EXPECT_GT(clock->font().pointSizeF(), designStart);
    int marks = 0;
    for (QAbstractButton* b : view->centralWidget()->findChildren<QAbstractButton*>())
        if (qobject_cast<QPushButton*>(b) == nullptr && b->isVisibleTo(view)) ++marks;
    EXPECT_GE(marks, 4);
    EXPECT_GT(measureAll("in the run"), 8 + marks);
}

// Six answers as long as a teacher writes them (two to three lines at the design's
// size), at the smallest and the largest text size, on the screen the test runs
// on (full HD at 96, 144 and 192 dpi) and in a window of 1024 x 768 screen pixels:
// every answer lies whole in its box, from its first character to its last, no
// box covers another, the argument field lies below them, and each mark stands
// beside its answer. Where the room cannot hold them all, each box that shows
// less than its text is a Tab stop, so that the keyboard scrolls it.
class SixLongAnswers : public ::testing::TestWithParam<int> {
protected:
    void SetUp() override {
        bundle_ = content::smallBundle();
        for (int q = 1; q <= 5; ++q)
            for (int a = 1; a <= 6; ++a)
                bundle_.distrak[static_cast<std::size_t>(q)].at(static_cast<std::size_t>(a)) =
                    QStringLiteral("Отговор %1: нито един от изброените изрази не е равен на дадения, защото "
                                   "стойността му зависи от стойностите на всички променливи едновременно")
                        .arg(a);
        testing::ConfigSpec wanted;
        wanted.identifier = QStringLiteral("MALAK-TEST_1");
        wanted.settings = {{16, 1}, {21, 1}, {36, 0}};
        ASSERT_TRUE(root_.isValid() && testing::WriteConfigFile(root_.path(), wanted));
        // The boxes a run opens (the notice that an argument is asked for) are closed
        // as a student closes them; the test is about the window.
        QObject::connect(&boxes_, &QTimer::timeout, [] {
            if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget()); box != nullptr) {
                box->button(box->button(QMessageBox::Ok) != nullptr ? QMessageBox::Ok : QMessageBox::No)->click();
            }
        });
        boxes_.start(20);
        program_ = std::make_unique<app::Application>(app::Options{root_.path()}, bundle_);
        ASSERT_TRUE(program_->start());
    }
    ui::MainWindowView* view() { return program_->view(); }

    // The student's size, chosen in the colour and font dialog and saved.
    void chooseSize(int points) {
        QTimer::singleShot(0, [points] {
            auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
            ASSERT_NE(dialog, nullptr);
            auto* sizes = dialog->findChild<QListWidget*>(QStringLiteral("List_font(1)"));
            const QList<QListWidgetItem*> found = sizes->findItems(QString::number(points), Qt::MatchExactly);
            ASSERT_EQ(found.size(), 1);
            sizes->setCurrentItem(found.first());
            dialog->findChild<QAction*>(QStringLiteral("mnu_zapis"))->trigger();
        });
        view()->findChild<QAction*>(QStringLiteral("mnu_cwiat_fint"))->trigger();
    }

    // The student identified and on the first question, the window maximized.
    void startMaximized() {
        ui::MainWindowView* v = view();
        v->findChild<QLineEdit*>(QStringLiteral("Text_Dru(0)"))->setText(QStringLiteral("Иван Петров Иванов"));
        v->findChild<QComboBox*>(QStringLiteral("klas(0)"))->setCurrentIndex(6);
        v->findChild<QComboBox*>(QStringLiteral("klas(1)"))->setCurrentIndex(6);
        v->findChild<QPushButton*>(QStringLiteral("cmdTest(0)"))->click();
        ASSERT_GT(program_->engine().runState.Question, 0);
        v->showMaximized();
        QApplication::processEvents();
    }

    content::BundleData bundle_;
    QTimer boxes_;
    testing::ScratchDrive root_;
    std::unique_ptr<app::Application> program_;
};

TEST_P(SixLongAnswers, EveryAnswerIsWholeOrCanBeScrolledAndNoneIsCovered) {
    ui::MainWindowView* v = view();
    chooseSize(GetParam());
    ASSERT_NO_FATAL_FAILURE(startMaximized());
    const QScreen* screen = v->screen();
    const double dpr = screen->devicePixelRatio();
    {
        const std::string where = std::to_string(GetParam()) + " pt in " + std::to_string(v->width()) + "x" +
                                  std::to_string(v->height()) + " at dpr " + std::to_string(dpr);
        auto* field = qobject_cast<QPlainTextEdit*>(v->widgetFor(QStringLiteral("Text_otg(7)")));
        const QWidget* buttons = v->widgetFor(QStringLiteral("cmdTest(4)"));
        QRect above;
        int whole_ = 0;
        for (int i = 1; i <= 6; ++i) {
            auto* answer = qobject_cast<QPlainTextEdit*>(v->widgetFor(QStringLiteral("Text_otg(%1)").arg(i)));
            ASSERT_NE(answer, nullptr);
            ASSERT_TRUE(answer->isVisibleTo(v)) << where;
            const QRect box = answer->geometry();
            EXPECT_FALSE(box.intersects(above)) << "answer " << i << " on the one above, " << where;
            EXPECT_FALSE(box.intersects(field->geometry())) << "answer " << i << " under the argument, " << where;
            EXPECT_LE(box.bottom(), buttons->geometry().top()) << "answer " << i << ", " << where;
            EXPECT_GE(box.height(), QFontMetrics(answer->font()).lineSpacing()) << "answer " << i << ", " << where;
            above = box;
            QTextCursor cursor(answer->document());
            const QRect first = answer->cursorRect(cursor);
            cursor.movePosition(QTextCursor::End);
            const QRect last = answer->cursorRect(cursor);
            const bool shown = answer->viewport()->rect().contains(first) && answer->viewport()->rect().contains(last);
            whole_ += shown ? 1 : 0;
            if (!shown) {
                EXPECT_NE(answer->focusPolicy() & Qt::TabFocus, 0) << "answer " << i << ", " << where;
            }
            // The mark stands beside the answer's first line.
            auto* mark = v->widgetFor(QStringLiteral("Otgowor_E(%1)").arg(i));
            const QPoint centre = mark->mapTo(v, mark->rect().center());
            EXPECT_GE(centre.y(), answer->mapTo(v, QPoint(0, 0)).y()) << "mark " << i << ", " << where;
            EXPECT_LE(centre.y(), answer->mapTo(v, QPoint(0, first.bottom() + answer->frameWidth() + 4)).y())
                << "mark " << i << ", " << where;
        }
        // Without scaling all six are whole at any size on a screen of 1024 x 768 or
        // larger; scaled, at the design's size where the window has 512 pixels of
        // height or more. (The bare offscreen screen is a smaller one.)
        const bool classroom = screen->size().width() * dpr >= 1024;
        if (classroom && (dpr == 1.0 || (GetParam() == 12 && v->height() >= 512))) {
            EXPECT_EQ(whole_, 6) << where;
        }
        std::cout << "[ measured ] " << where << ": " << whole_ << " of 6 answers whole" << std::endl;
    }
}

// A long answer is set as a numbered list is: its second and later lines start
// under its own text, where its first line's text starts after the label, not
// under the label. Measured on the widgets, at both sizes and every scaling.
TEST_P(SixLongAnswers, LaterLinesOfAnAnswerStartUnderItsTextNotItsLabel) {
    ui::MainWindowView* v = view();
    chooseSize(GetParam());
    ASSERT_NO_FATAL_FAILURE(startMaximized());
    int wrapped = 0;
    for (int i = 1; i <= 6; ++i) {
        auto* answer = qobject_cast<QPlainTextEdit*>(v->widgetFor(QStringLiteral("Text_otg(%1)").arg(i)));
        ASSERT_NE(answer, nullptr);
        const QTextBlock block = answer->document()->firstBlock();
        answer->document()->documentLayout()->blockBoundingRect(block);
        const QTextLayout* layout = block.layout();
        if (layout->lineCount() < 2) continue;
        ++wrapped;
        const auto leftOf = [answer](int position) {
            QTextCursor cursor(answer->document());
            cursor.setPosition(position);
            return answer->cursorRect(cursor).left();
        };
        const int label = leftOf(0);
        const int text = leftOf(5);  // after the five characters of the label
        ASSERT_GT(text, label + 4) << "answer " << i;
        for (int line = 1; line < layout->lineCount(); ++line) {
            EXPECT_NEAR(leftOf(block.position() + layout->lineAt(line).textStart()), text, 1)
                << "answer " << i << ", line " << line + 1 << " at " << GetParam() << " pt";
        }
        // Nothing is lost at the right edge for it: the last character is in the box's text.
        QTextCursor end(answer->document());
        end.movePosition(QTextCursor::End);
        EXPECT_LE(answer->cursorRect(end).right(), answer->viewport()->width()) << "answer " << i;
    }
    // Twice the design's size takes two lines or more for every answer (at 12 points a
    // wide screen may hold an answer on one line).
    if (GetParam() == 24) {
        EXPECT_EQ(wrapped, 6) << "every answer of 150 characters on two lines or more";
    }
}

INSTANTIATE_TEST_SUITE_P(TextSize, SixLongAnswers, ::testing::Values(12, 24),
                         [](const ::testing::TestParamInfo<int>& p) { return std::to_string(p.param) + "pt"; });

}  // namespace
}  // namespace kv
