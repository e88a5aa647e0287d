#include "app/application.h"

#include <QApplication>

#include <cstdio>

int main(int argc, char* argv[]) {
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("kvarelon"));
    QApplication::setApplicationDisplayName(QStringLiteral("Кварелон"));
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
