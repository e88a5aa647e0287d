// The colour and font dialog in the real window, offscreen.

#include "app/application.h"
#include "support/config_files.h"
#include "ui/main_window.h"

#include <QAction>
#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QSlider>
#include <QTemporaryDir>
#include <QTimer>
#include <gtest/gtest.h>

namespace kv {
namespace {

TEST(ColourDialogWindow, SavedWindowColourColoursTheWindow) {
    QTemporaryDir root{QDir::currentPath() + QStringLiteral("/drive-XXXXXX")};
    ASSERT_TRUE(root.isValid());
    testing::ConfigSpec wanted;
    wanted.identifier = QStringLiteral("BULEVI");
    wanted.settings = {{16, 1}};
    ASSERT_TRUE(testing::WriteConfigFile(root.path(), wanted));
    app::Application program(app::Options{root.path()});
    ASSERT_TRUE(program.start());
    ui::MainWindowView* view = program.view();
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
    EXPECT_EQ(program.engine().List_font1[3], QString::number(200));
}

}  // namespace
}  // namespace kv
