#include "app/application.h"

#include <QApplication>

#include <cstdio>
#include <string_view>

namespace {

constexpr const char* kHelp =
    "Usage: kvarelon [--drive-root DIR]\n"
    "Runs the multiple-choice test compiled into this program for one student, in a\n"
    "full-screen window, as the teacher's configuration file \\TEST\\<ID>.CFG decides,\n"
    "and writes the results file \\TEST\\<ID><nn>.CSV or .TXT.\n"
    "\n"
    "Options:\n"
    "  --drive-root DIR  the folder that stands for the root of the drive (default:\n"
    "                    the mount point of the filesystem of the current folder)\n"
    "  -h, --help        show this help and exit\n"
    "  --version         show the version and exit\n"
    "\n"
    "The configuration file is written with kvarelon-config(1).\n";

}  // namespace

int main(int argc, char* argv[]) {
    // Answered before the window system is touched, so that they work on a
    // machine without a display too (package checks, man page tools).
    for (int i = 1; i < argc; ++i) {
        const std::string_view arg(argv[i]);
        if (arg == "--help" || arg == "-h") {
            std::fputs(kHelp, stdout);
            return 0;
        }
        if (arg == "--version") {
            std::printf("kvarelon %s\n", KVARELON_VERSION);
            return 0;
        }
    }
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
