/*
 * Runs the GoogleTest tests under one shared QApplication, or returns 1 before any of them when
 * installing the Bulgarian translations fails.
 */
#include "app/application.h"

#include <QApplication>

#include <cstdio>
#include <gtest/gtest.h>

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    // The real widgets, drawn offscreen unless a display is asked for.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    // Qt picks its platform plugin during this construction, so QT_QPA_PLATFORM must be set before
    // it.
    QApplication app(argc, argv);
    QApplication::setApplicationDisplayName(QStringLiteral("Кварелон"));
    if (!kv::app::InstallBulgarianTranslations(app)) {
        std::fprintf(stderr, "Qt's Bulgarian translations are missing\n");
        return 1;
    }
    return RUN_ALL_TESTS();
}
