// kvarelon-probe: measures and pictures the real program window.
//   --first-paint     start the program on the demo drive, report the time
//                     from process start to the first painted window, and
//                     the peak memory, then leave
//   --empty-window    the same for an empty maximized Qt window, for comparison
//   --screenshot FILE start the program and save a picture of its window
//   --screenshot-run FILE  the same after "Въведи" has started the run (with
//                     a configuration that does not ask for the student's
//                     name): the first question on screen
// Options after these are the program's own (--drive-root DIR).

#include "app/application.h"
#include "content/compiled_bundle.h"
#include "ui/main_window.h"

#include <QAbstractButton>
#include <QApplication>
#include <QElapsedTimer>
#include <QEvent>
#include <QMainWindow>
#include <QScreen>
#include <QTimer>

#include <sys/resource.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <unistd.h>

namespace {

// Milliseconds since the process started, from the kernel's own clock.
double MillisecondsSinceProcessStart() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    FILE* stat = std::fopen("/proc/self/stat", "r");
    unsigned long long startTicks = 0;
    if (stat != nullptr) {
        char buffer[4096] = {};
        const size_t n = std::fread(buffer, 1, sizeof buffer - 1, stat);
        std::fclose(stat);
        buffer[n] = 0;
        const char* p = std::strrchr(buffer, ')');
        for (int field = 2; p != nullptr && field < 22; ++field) p = std::strchr(p + 1, ' ');
        if (p != nullptr) startTicks = std::strtoull(p + 1, nullptr, 10);
    }
    const double startMs = 1000.0 * static_cast<double>(startTicks) / static_cast<double>(sysconf(_SC_CLK_TCK));
    return static_cast<double>(now.tv_sec) * 1000.0 + static_cast<double>(now.tv_nsec) / 1e6 - startMs;
}

long PeakKilobytes() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

class FirstPaint : public QObject {
public:
    explicit FirstPaint(const char* label) : label_(label) {}
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Paint && !reported_) {
            reported_ = true;
            const double ms = MillisecondsSinceProcessStart();
            QTimer::singleShot(0, [this, ms] {
                std::printf("%s first_paint_ms=%.1f peak_rss_kb=%ld\n", label_, ms, PeakKilobytes());
                std::fflush(stdout);
                QCoreApplication::exit(0);
            });
        }
        return QObject::eventFilter(watched, event);
    }

private:
    const char* label_;
    bool reported_ = false;
};

}  // namespace

int main(int argc, char* argv[]) {
    QApplication app(argc, argv);
    kv::app::InstallBulgarianTranslations(app);
    QStringList args = QApplication::arguments();
    const QString mode = args.value(1);
    QString shotFile;
    args.removeAt(1);
    const bool startRun = mode == QLatin1String("--screenshot-run");
    if (mode == QLatin1String("--screenshot") || startRun) shotFile = args.takeAt(1);

    if (mode == QLatin1String("--empty-window")) {
        QMainWindow empty;
        FirstPaint probe("empty-window");
        empty.installEventFilter(&probe);
        empty.showMaximized();
        return QApplication::exec();
    }

    QString error;
    const auto options = kv::app::ParseArguments(args, error);
    if (!options) {
        std::fprintf(stderr, "kvarelon-probe: %s\n", qPrintable(error));
        return 2;
    }
    kv::app::Application program(*options, kv::content::compiledBundle());
    if (mode == QLatin1String("--first-paint")) {
        FirstPaint probe("kvarelon");
        QApplication::instance()->installEventFilter(&probe);
        if (!program.start()) return 1;
        return QApplication::exec();
    }
    if (mode == QLatin1String("--screenshot") || startRun) {
        if (!program.start()) return 1;
        kv::ui::MainWindowView* window = program.view();
        // Without a window manager nothing maximizes: fill the screen ourselves.
        window->setGeometry(window->screen()->availableGeometry());
        if (startRun) {
            QTimer::singleShot(500, [window] {
                if (auto* start = qobject_cast<QAbstractButton*>(window->widgetFor(QStringLiteral("cmdTest(0)"))))
                    start->click();
            });
        }
        QTimer::singleShot(1500, [window, shotFile] {
            const QPixmap shot = window->screen()->grabWindow(window->winId());
            QCoreApplication::exit(shot.save(shotFile) ? 0 : 1);
        });
        return QApplication::exec();
    }
    std::fprintf(stderr, "usage: kvarelon-probe --first-paint|--empty-window|--screenshot FILE|--screenshot-run FILE "
                 "[--drive-root DIR]\n");
    return 2;
}
