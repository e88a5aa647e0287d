#pragma once
// Wires the real doors to the engine and the engine to the window.

#include "engine/test_nach.h"

#include <QString>
#include <QStringList>

#include <memory>
#include <optional>

class QApplication;

namespace kv::platform {
class LocalFileService;
class QtMessageBoxes;
class QtClipboard;
class QtScreenFonts;
class QtProcessControl;
class SystemCalendar;
class SteadyClock;
class SystemRandom;
class StopSignals;
}  // namespace kv::platform

namespace kv::ui {
class MainWindowView;
}

namespace kv::app {

struct Options {
    std::optional<QString> driveRoot;  // --drive-root DIR
};

// The program's command line; nothing on error, with the reason.
std::optional<Options> ParseArguments(const QStringList& arguments, QString& error);

// Qt's own dialogs speak Bulgarian: "Да"/"Не" on a message box.
bool InstallBulgarianTranslations(QApplication& app);

class Application {
public:
    Application(const Options& options, const content::BundleData& bundle);
    ~Application();

    // The load event; then the window, maximized. False when the program
    // ended during start-up.
    bool start();
    // start(), then the event loop.
    int run();

    TestNach& engine() { return *engine_; }
    ui::MainWindowView* view() { return view_.get(); }

private:
    std::unique_ptr<platform::LocalFileService> files_;
    std::unique_ptr<platform::QtMessageBoxes> boxes_;
    std::unique_ptr<platform::SystemCalendar> calendar_;
    std::unique_ptr<platform::SteadyClock> clock_;
    std::unique_ptr<platform::SystemRandom> random_;
    std::unique_ptr<platform::QtClipboard> clipboard_;
    std::unique_ptr<platform::QtScreenFonts> fonts_;
    std::unique_ptr<platform::QtProcessControl> process_;
    std::unique_ptr<TestNach> engine_;
    std::unique_ptr<ui::MainWindowView> view_;
    std::unique_ptr<platform::StopSignals> signals_;
};

}  // namespace kv::app
