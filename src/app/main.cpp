#include "app/application.h"

#include <QApplication>

#include <cstdio>

int main(int argc, char* argv[]) {
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("kvarelon"));
    // No application display name: on X11 and Wayland Qt would append it to
    // every window title ("… Версия 1.36 — Кварелон"), and the caption is the
    // test's own.
    kv::app::InstallBulgarianTranslations(app);

    QString error;
    const auto options = kv::app::ParseArguments(QApplication::arguments(), error);
    if (!options) {
        std::fprintf(stderr, "kvarelon: %s\nusage: kvarelon [--drive-root DIR]\n", qPrintable(error));
        return 2;
    }
    kv::app::Application application(*options);
    return application.run();
}
