#include "app/application.h"
#include "content/payload.h"
#include "content/picture_limits.h"
#ifndef KVARELON_RUNNER
#include "content/compiled_bundle.h"
#endif

#include "platform/files.h"

#include <QApplication>
#include <QImageReader>
#include <QMessageBox>

#include <cstdio>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#ifdef __linux__
#include <sys/prctl.h>
#include <sys/resource.h>
#endif
#ifdef KVARELON_RUNNER
// The runner's version, read by kvarelon-author from the runner's bytes
// without starting it, so that a test is never appended to a runner of
// another version.
extern "C" __attribute__((used)) const char kvarelonRunnerVersion[] = "KVARELON-RUNNER-VERSION=" KVARELON_VERSION;
#endif

namespace {

// Whether a window can be shown at all: without a display, Qt would abort
// before a message box could say anything.
bool HasDisplay() {
    const auto set = [](const char* name) { return !qEnvironmentVariableIsEmpty(name); };
    return set("DISPLAY") || set("WAYLAND_DISPLAY") || set("QT_QPA_PLATFORM");
}

constexpr const char* kHelp =
    "Usage: kvarelon [--drive-root DIR]\n"
    "Runs the multiple-choice test carried in this program for one student, in a\n"
    "full-screen window, as the teacher's configuration file \\TEST\\<ID>.CFG decides,\n"
    "and writes the results file \\TEST\\<ID><nn>.CSV or .TXT.\n"
    "\n"
    "Options:\n"
    "  --drive-root DIR  the folder that stands for the root of the drive (default:\n"
    "                    the mount point of the filesystem of the current folder)\n"
    "  -h, --help        show this help and exit\n"
    "  --version         show the version and exit\n"
    "\n"
    "The configuration file is written with kvarelon-config(1); for a test made\n"
    "with kvarelon-author(1) it also carries the key that opens the test.\n";

// The program's own file, where a runner finds its test.
QString ProgramFile(const char* argv0) {
    std::error_code error;
    const auto self = std::filesystem::read_symlink("/proc/self/exe", error);
    return QString::fromStdString(error ? std::string(argv0) : self.string());
}

// The open test holds every question and key in memory: no core dump of
// the process, and no debugger of the same user attaching to it, shall
// carry them out.
void KeepOthersOut() {
#ifdef __linux__
    prctl(PR_SET_DUMPABLE, 0, 0, 0, 0);
    const rlimit none{0, 0};
    setrlimit(RLIMIT_CORE, &none);
#endif
}

// The folder --drive-root names, read before the toolkit parses the command
// line: the key is needed before the window system is touched.
std::optional<QString> DriveRootArgument(int argc, char* argv[]) {
    std::optional<QString> root;
    for (int i = 1; i < argc; ++i) {
        const std::string_view arg(argv[i]);
        if (arg == "--drive-root" && i + 1 < argc) root = QString::fromLocal8Bit(argv[++i]);
        else if (arg.starts_with("--drive-root=")) root = QString::fromLocal8Bit(argv[i] + 13);
    }
    return root;
}

#ifdef KVARELON_RUNNER
// A sealed test opens with the key the exam's configuration file
// \TEST\<ID>.CFG carries; without it the program shows nothing of the test.
kv::content::Payload OpenWithKey(const QString& program, const std::optional<QString>& driveRoot) {
    const QString version = QStringLiteral(KVARELON_VERSION);
    kv::content::Payload sealed = kv::content::ReadProgramPayload(program, version, nullptr);
    if (sealed.status != kv::content::PayloadStatus::KeyMissing) return sealed;
    const QString drivePath = QStringLiteral("\\TEST\\") + sealed.identifier + QStringLiteral(".CFG");
    sealed.keyFile = drivePath;
    const kv::platform::LocalFileService files(driveRoot);
    const auto local = files.localPath(drivePath);
    if (!local) return sealed;
    kv::content::TestKey key;
    switch (kv::content::KeyFromConfigurationFile(*local, key)) {
        case kv::content::KeyRecordState::Missing:
            return sealed;
        case kv::content::KeyRecordState::Damaged:
            sealed.status = kv::content::PayloadStatus::KeyDamaged;
            return sealed;
        case kv::content::KeyRecordState::Ok:
            break;
    }
    kv::content::Payload opened = kv::content::ReadProgramPayload(program, version, &key);
    opened.keyFile = drivePath;
    return opened;  // the key is wiped as it goes out of scope
}
#endif

const kv::content::Payload& OpenTest(const char* argv0, const std::optional<QString>& driveRoot) {
#ifdef KVARELON_RUNNER
    static const kv::content::Payload payload = OpenWithKey(ProgramFile(argv0), driveRoot);
    return payload;
#else
    (void)argv0;
    (void)driveRoot;
    return kv::content::compiledBundlePayload();
#endif
}

// The exit status of a program whose test does not open: 3 for a program
// that is damaged, cut or of another version, 4 without the exam's key, 5
// with a key that is not this test's or is damaged.
int RefusalStatus(const kv::content::Payload& payload) {
    switch (payload.status) {
        case kv::content::PayloadStatus::KeyMissing:
            return 4;
        case kv::content::PayloadStatus::KeyWrong:
        case kv::content::PayloadStatus::KeyDamaged:
            return 5;
        default:
            return 3;
    }
}

// The program's name as it was started: kvarelon, or kvarelon-<test>.
std::string ProgramName(const char* argv0) {
    const std::string name = std::filesystem::path(argv0).filename().string();
    return name.empty() ? std::string("kvarelon") : name;
}

// --version names the test the program carries, so that a school can tell
// its test programs apart.
int PrintVersion(const char* argv0, const kv::content::Payload& payload) {
    std::printf("%s %s\n", ProgramName(argv0).c_str(), KVARELON_VERSION);
    if (payload.status != kv::content::PayloadStatus::Ok) {
        // The identifier is no secret: it names the program and its files.
        if (!payload.identifier.isEmpty())
            std::printf("test: %s, version %s\n", qPrintable(payload.identifier), KVARELON_VERSION);
        std::fprintf(stderr, "%s\n",
                     qPrintable(kv::content::PayloadMessage(payload, ProgramFile(argv0),
                                                            QStringLiteral(KVARELON_VERSION))));
        return RefusalStatus(payload);
    }
    const kv::content::Bundle bundle(*payload.data);
    const auto meta = [&](int row) { return bundle.row(kv::content::Family::List_awtori, 0, row).trimmed(); };
    std::printf("test: %s, version %s\nsubject: %s\ntopic: %s\n", qPrintable(meta(3).toUpper()), KVARELON_VERSION,
                qPrintable(meta(0)), qPrintable(meta(1)));
    return 0;
}

}  // namespace

int main(int argc, char* argv[]) {
    KeepOthersOut();
    const auto& payload = OpenTest(argv[0], DriveRootArgument(argc, argv));
    // Answered before the window system is touched, so that they work on a
    // machine without a display too (package checks, man page tools).
    for (int i = 1; i < argc; ++i) {
        const std::string_view arg(argv[i]);
        if (arg == "--help" || arg == "-h") {
            std::fputs(kHelp, stdout);
            return 0;
        }
        if (arg == "--version") return PrintVersion(argv[0], payload);
    }
    // A long option of ours is known by now; any other is refused here too, so
    // that a mistyped one is answered without a display as well. Options of one
    // dash are the toolkit's (-platform, -style) and go on to it.
    for (int i = 1; i < argc; ++i) {
        const std::string_view arg(argv[i]);
        if (arg == "--drive-root") {
            ++i;  // its folder
            continue;
        }
        if (arg == "--" || !arg.starts_with("--") || arg.starts_with("--drive-root=")) continue;
        std::string_view name = arg.substr(2);
        name = name.substr(0, name.find('='));
        std::fprintf(stderr, "kvarelon: Unknown option '%.*s'.\nusage: kvarelon [--drive-root DIR]\n",
                     static_cast<int>(name.size()), name.data());
        return 2;
    }
    // A test that does not open is said first, on standard error, so that
    // the sentence comes without a display too; a box repeats it where one
    // can be shown.
    const QString refusal =
        payload.status == kv::content::PayloadStatus::Ok
            ? QString()
            : kv::content::PayloadMessage(payload, ProgramFile(argv[0]), QStringLiteral(KVARELON_VERSION));
    if (!refusal.isEmpty()) {
        std::fprintf(stderr, "%s: %s\n", ProgramName(argv[0]).c_str(), qPrintable(refusal));
        std::fflush(stderr);
        if (!HasDisplay()) return RefusalStatus(payload);
    }
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("kvarelon"));
    // No application display name: on X11 and Wayland Qt would append it to
    // every window title ("… Версия 1.36 — Кварелон"), and the caption is the
    // test's own.
    kv::app::InstallBulgarianTranslations(app);
    // The limit kvarelon-author checks every picture against.
    QImageReader::setAllocationLimit(kv::content::kPictureDecodeLimitMiB);

    QString error;
    const auto options = kv::app::ParseArguments(QApplication::arguments(), error);
    if (!options) {
        std::fprintf(stderr, "kvarelon: %s\nusage: kvarelon [--drive-root DIR]\n", qPrintable(error));
        return 2;
    }
    if (!refusal.isEmpty()) {
        // Never a half test: the program says why and ends before the window.
        QMessageBox::critical(nullptr, QStringLiteral("Кварелон"), refusal);
        return RefusalStatus(payload);
    }
    kv::app::Application application(*options, *payload.data);
    return application.run();
}
