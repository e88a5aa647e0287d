// The colour and font dialog in the real window, offscreen.

#include "app/application.h"
#include "content/compiled_bundle.h"
#include "support/config_files.h"
#include "ui/main_window.h"

#include <QAction>
#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QLabel>
#include <QMenuBar>
#include <QRadioButton>
#include <QSlider>
#include <QTemporaryDir>
#include <QTimer>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>

namespace kv {
namespace {

// The program started on a drive whose configuration offers the colour and
// font dialog (setting 16).
class ColourDialogWindow : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(root_.isValid());
        testing::ConfigSpec wanted;
        wanted.identifier = QStringLiteral("BULEVI");
        wanted.settings = {{16, 1}};
        ASSERT_TRUE(testing::WriteConfigFile(root_.path(), wanted));
        program_ = std::make_unique<app::Application>(app::Options{root_.path()}, content::compiledBundle());
        ASSERT_TRUE(program_->start());
    }

    app::Application& program() { return *program_; }

private:
    QTemporaryDir root_{QDir::currentPath() + QStringLiteral("/drive-XXXXXX")};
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

}  // namespace
}  // namespace kv
