#include "app/application.h"

#include "config/messages.h"
#include "platform/files.h"
#include "platform/qt_services.h"
#include "platform/stop_signals.h"
#include "platform/system_services.h"
#include "platform/window_hints.h"
#include "ui/main_window.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>

namespace kv::app {

std::optional<Options> ParseArguments(const QStringList& arguments, QString& error) {
    QCommandLineParser parser;
    const QCommandLineOption driveRoot(QStringLiteral("drive-root"),
                                       QStringLiteral("The folder that stands for the root of the drive."),
                                       QStringLiteral("DIR"));
    parser.addOption(driveRoot);
    if (!parser.parse(arguments)) {
        error = parser.errorText();
        return std::nullopt;
    }
    if (!parser.positionalArguments().isEmpty()) {
        error = QStringLiteral("Unexpected argument: ") + parser.positionalArguments().constFirst();
        return std::nullopt;
    }
    Options options;
    if (parser.isSet(driveRoot)) options.driveRoot = parser.value(driveRoot);
    return options;
}

bool InstallBulgarianTranslations(QApplication& app) {
    auto* translator = new QTranslator(&app);
    if (!translator->load(QLocale(QLocale::Bulgarian, QLocale::Bulgaria), QStringLiteral("qtbase"),
                          QStringLiteral("_"), QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
        delete translator;
        return false;
    }
    QApplication::installTranslator(translator);
    QLocale::setDefault(QLocale(QLocale::Bulgarian, QLocale::Bulgaria));
    return true;
}

Application::Application(const Options& options, const content::BundleData& bundle)
    : files_(std::make_unique<platform::LocalFileService>(options.driveRoot)),
      boxes_(std::make_unique<platform::QtMessageBoxes>()),
      calendar_(std::make_unique<platform::SystemCalendar>()),
      clock_(std::make_unique<platform::SteadyClock>()),
      random_(std::make_unique<platform::SystemRandom>()),
      clipboard_(std::make_unique<platform::QtClipboard>()),
      fonts_(std::make_unique<platform::QtScreenFonts>()),
      process_(std::make_unique<platform::QtProcessControl>()) {
    engine_ = std::make_unique<TestNach>(
        bundle,
        Ports{*files_, *boxes_, *calendar_, *random_, *clipboard_, *fonts_, *process_});
    engine_->setMonotonicClock(clock_.get());
    boxes_->setApplicationTitle(kMessageTitle);
}

Application::~Application() = default;

bool Application::start() {
    engine_->Load();
    if (engine_->ended()) return false;
    view_ = std::make_unique<ui::MainWindowView>(*engine_);
    boxes_->setParent(view_.get());
    // A box opened in the middle of a procedure (message 27 as the run starts)
    // finds the window up to date and the clock running.
    boxes_->setBeforeShow([this] {
        if (view_) view_->sync();
    });
    boxes_->setFontScale([this] { return static_cast<double>(engine_->model().fontScale); });
    boxes_->setAfterClose([this] {
        if (view_) view_->returnKeyboardToControl();
    });
    // Fixed in place over the whole screen, also in a kiosk session without a
    // window manager; the hints go out before the window is first mapped.
    view_->winId();
    platform::AskToKeepInPlace(view_->windowHandle());
    view_->showOnWholeScreen();
    // A logout or a shutdown stops the run as a power cut would, but tidily:
    // the journal is on the disk and the lock says the run broke off.
    signals_ = std::make_unique<platform::StopSignals>([this](int) { engine_->Interrupt(); });
    if (engine_->resumePending()) {
        engine_->ResumeTestRun();
        view_->sync();
    }
    return true;
}

int Application::run() {
    if (!start()) return 0;
    return QApplication::exec();
}

}  // namespace kv::app
