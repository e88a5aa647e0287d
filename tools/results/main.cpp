// kvarelon-results: the teacher's tool for the results of a test run.
//
//   kvarelon-results status  [--drive-root DIR] [--test PROGRAM-or-FOLDER]
//                                                 what state the test's run is in (--json: for programs)
//   kvarelon-results recover [--drive-root DIR]   results file of a broken-off run
//   kvarelon-results resume  [--drive-root DIR]   let the next start go on with it
//   kvarelon-results unlock  [--drive-root DIR]   free the computer where no answers would be lost
//   kvarelon-results report FOLDER [-o report.html] [--xlsx FILE] [--csv DIR] [--csv-locale bg|en]
//                                                 the class report over a folder of results files
//
// Exit status: 0 done, 1 refused (the reason is printed), 2 usage error.

#include <CLI/CLI.hpp>

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QProcessEnvironment>
#ifdef KVARELON_WITH_REPORT
#include <QApplication>

#include <sys/stat.h>

#include "report/class_report.h"
#include "report/report_writers.h"
#endif

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <QFile>

#include <cerrno>
#include <chrono>
#include <iostream>
#include <optional>
#include <thread>

#include "content/compiled_bundle.h"
#include "platform/files.h"
#include "platform/system_services.h"
#include "results/recovery.h"
#include "results/test_choice.h"
#include "common/command_line.h"

namespace {

bool BulgarianLocale() {
    const auto env = QProcessEnvironment::systemEnvironment();
    for (const char* name : {"LANGUAGE", "LC_ALL", "LC_MESSAGES", "LANG"}) {
        const QString value = env.value(QString::fromLatin1(name));
        if (!value.isEmpty()) return value.startsWith(QLatin1String("bg"));
    }
    return false;
}

#ifdef KVARELON_WITH_REPORT
struct ReportRequest {
    std::string folder;
    std::string html = "report.html";
    std::string xlsx;
    std::string csv;
    std::string csvLocale;  // "bg" or "en"; empty: the locale's
};

// A noun after a number: one student, two students; Bulgarian counts
// things with "-а" (два теста) and people with the plural (двама ученици).
QString Counted(const kv::resultstool::Texts& t, int n, const char* bgOne, const char* bgMany, const char* enOne,
                const char* enMany) {
    return n == 1 ? t(bgOne, enOne) : t(bgMany, enMany);
}

QString FromArgument(const std::string& text) { return QString::fromLocal8Bit(text.c_str()); }

// Reads the folder and writes what was asked for; the charts are drawn on
// the offscreen platform, so no display is needed.
int Report(int argc, char** argv, const ReportRequest& request, const kv::resultstool::Texts& t, QStringList& lines) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    // The offscreen platform wants a runtime folder it never uses; its
    // complaint about a missing one would only worry the teacher.
    static const QtMessageHandler previous = qInstallMessageHandler(nullptr);
    qInstallMessageHandler([](QtMsgType type, const QMessageLogContext& context, const QString& message) {
        if (type == QtWarningMsg && message.startsWith(QLatin1String("QStandardPaths: XDG_RUNTIME_DIR"))) return;
        previous(type, context, message);
    });
    QApplication qt(argc, argv);
    // The folder's name as given, bytes and all (a name in Windows-1251 is
    // no UTF-8); made text only to be shown.
    const QByteArray folderBytes = QByteArray::fromStdString(request.folder);
    const QString folder = kv::report::ShownName(folderBytes);
    struct stat folderStat {};
    if (::stat(folderBytes.constData(), &folderStat) != 0 || !S_ISDIR(folderStat.st_mode)) {
        lines << t("Няма такава папка: ", "No such folder: ") + folder;
        return 1;
    }
    const kv::report::ClassReport report = kv::report::ReadFolder(folderBytes);
    if (report.filesRead == 0) {
        lines << t("В папката няма файлове с резултати (.CSV или .TXT): ",
                   "The folder holds no results files (.CSV or .TXT): ") +
                     QDir::toNativeSeparators(folder);
        return 1;
    }
    int students = 0;
    for (const auto& test : report.tests) students += static_cast<int>(test.students.size());
    const int tests = static_cast<int>(report.tests.size());
    // Files and folders apart: every file found is in the report or left out.
    const int foldersLeftOut = report.foldersLeftOut;
    const int filesLeftOut = static_cast<int>(report.leftOut.size()) - foldersLeftOut;
    QString summary = t("Намерени файлове: %1; в отчета: %2 %3 от %4 %5; извън отчета: %6",
                        "Files found: %1; in the report: %2 %3 of %4 %5; left out: %6")
                          .arg(report.filesRead)
                          .arg(students)
                          .arg(Counted(t, students, "ученик", "ученици", "student", "students"))
                          .arg(tests)
                          .arg(Counted(t, tests, "тест", "теста", "test", "tests"))
                          .arg(filesLeftOut);
    if (foldersLeftOut > 0)
        summary += t(" %1 и %2 %3", " %1 and %2 %3")
                       .arg(Counted(t, filesLeftOut, "файл", "файла", "file", "files"))
                       .arg(foldersLeftOut)
                       .arg(Counted(t, foldersLeftOut, "папка", "папки", "folder", "folders"));
    lines << summary + QLatin1Char('.');
    // Each in the language of the rest; anything read from a file that
    // would act on a terminal is shown escaped.
    for (const auto& left : report.leftOut)
        lines << QStringLiteral("  ") + kv::report::ShownText(left.file) + QStringLiteral(": ") +
                     kv::report::ShownText(t.bulgarian || left.reasonEnglish.isEmpty() ? left.reason : left.reasonEnglish);

    int rc = 0;
    const auto done = [&](const kv::report::WriteStatus& status, const QString& path) {
        if (status.ok) {
            lines << t("Записан: ", "Written: ") + QDir::toNativeSeparators(QFileInfo(path).absoluteFilePath());
        } else {
            lines << (t.bulgarian || status.errorEnglish.isEmpty() ? status.error : status.errorEnglish);
            rc = 1;
        }
    };
    if (!request.html.empty()) done(kv::report::WriteHtml(report, FromArgument(request.html)), FromArgument(request.html));
    if (!request.xlsx.empty()) done(kv::report::WriteXlsx(report, FromArgument(request.xlsx)), FromArgument(request.xlsx));
    if (!request.csv.empty()) {
        // The tables' folder is made when it is not there yet.
        const QString csv = FromArgument(request.csv);
        if (!QDir().mkpath(csv)) {
            lines << t("Папката за CSV файловете не може да бъде създадена: ", "The folder for the CSV files cannot be made: ") +
                         QDir::toNativeSeparators(csv);
            rc = 1;
        } else {
            const bool bg = request.csvLocale.empty() ? t.bulgarian : request.csvLocale == "bg";
            done(kv::report::WriteCsv(report, csv, bg ? kv::report::CsvLocale::Bulgarian : kv::report::CsvLocale::English),
                 csv);
        }
    }
    return rc;
}
#endif

}  // namespace

namespace {

// A lock on the drive's \\TEST\\ folder itself (no file of its own is made
// there), held for as long as the command runs; a command that finds it taken
// waits a while for the other to finish.
class DriveFolderLock {
public:
    DriveFolderLock(const QString& folder, bool exclusive) {
        fd_ = folder.isEmpty() ? -1 : ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (fd_ < 0) {
            taken_ = true;  // no folder: nothing to change in it
            return;
        }
        for (int tries = 0; tries < 150; ++tries) {
            if (::flock(fd_, (exclusive ? LOCK_EX : LOCK_SH) | LOCK_NB) == 0) {
                taken_ = true;
                return;
            }
            if (errno != EWOULDBLOCK) {
                taken_ = true;  // a file system without locks: as before
                return;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
    }
    DriveFolderLock(const DriveFolderLock&) = delete;
    DriveFolderLock& operator=(const DriveFolderLock&) = delete;
    ~DriveFolderLock() {
        if (fd_ >= 0) ::close(fd_);
    }
    [[nodiscard]] bool taken() const { return taken_; }

private:
    int fd_ = -1;
    bool taken_ = false;
};

}  // namespace

int main(int argc, char** argv) {
    const kv::resultstool::Texts t{BulgarianLocale()};
    const auto s = [&](const char* bg, const char* en) { return t(bg, en).toStdString(); };

    CLI::App app{s("Резултати от тест на Кварелон: състояние, възстановяване и продължаване на прекъснат тест",
                   "Results of a Kvarelon test: the state of a run, recovering and resuming a broken-off run")};
    app.set_version_flag("--version", std::string("kvarelon-results ") + KVARELON_VERSION);
    app.require_subcommand(1);
    app.fallthrough();  // --drive-root before or after the command
    std::string driveRoot;
    app.add_option("--drive-root", driveRoot,
                   s("папката, която е коренът на устройството с \\TEST\\ (по подразбиране: устройството на текущата папка)",
                     "the folder that is the root of the drive holding \\TEST\\ (default: the current folder's drive)"));
    std::string testArgument;
    app.add_option("--test", testArgument,
                   s("тестът: програмата му или папката му (по подразбиране: тестът, чиито файлове са на устройството)",
                     "the test: its program or its folder (default: the test whose files lie on the drive)"));
    CLI::App* status = app.add_subcommand(
        "status", s("казва дали тест е в ход, прекъснат, завършен или възстановен",
                    "says whether a run is in progress, broken off, ended or recovered"));
    bool statusJson = false;
    status->add_flag("--json", statusJson,
                     s("същото като един обект JSON (версия в полето format) за програми като kvarelon-lab",
                       "the same as one JSON object (versioned in its format field) for programs such as kvarelon-lab"));
    CLI::App* recover = app.add_subcommand(
        "recover", s("записва файла с резултатите на прекъснат тест от дневника на отговорите",
                     "writes the results file of a broken-off run from its answers journal"));
    CLI::App* resume = app.add_subcommand(
        "resume", s("разрешава следващото стартиране да продължи прекъснатия тест (еднократно)",
                    "lets the next start of the program continue the broken-off run (once)"));
    CLI::App* unlock = app.add_subcommand(
        "unlock", s("освобождава компютъра за ново стартиране, когато отговори не се губят (завършен, възстановен "
                    "или незапочнат тест; непрочитаем дневник се премества настрани)",
                    "frees the computer for a new start where no answers are lost (an ended, recovered or unstarted "
                    "run; a journal that cannot be read is moved aside)"));
#ifdef KVARELON_WITH_REPORT
    ReportRequest request;
    CLI::App* report = app.add_subcommand(
        "report", s("отчет за класа от папка с файлове с резултати: оценки, анализ на въпросите и графики",
                    "the class report from a folder of results files: grades, item analysis and charts"));
    report->add_option("FOLDER", request.folder,
                       s("папката с файловете с резултати на класа (.CSV и .TXT)",
                         "the folder holding the class's results files (.CSV and .TXT)"))
        ->required();
    report->add_option("-o,--output", request.html,
                       s("страницата на отчета (HTML), по подразбиране report.html; празно: без страница",
                         "the report's page (HTML), report.html by default; empty: no page"));
    report->add_option("--xlsx", request.xlsx, s("и работна книга .xlsx", "also an .xlsx workbook"));
    report->add_option("--csv", request.csv,
                       s("и таблиците като CSV файлове в тази папка", "also the tables as CSV files in this folder"));
    report
        ->add_option("--csv-locale", request.csvLocale,
                     s("за каква електронна таблица са CSV файловете: bg (десетична запетая, разделител „;“) или "
                       "en (десетична точка, разделител „,“); по подразбиране според езика на системата",
                       "the spreadsheet the CSV files are for: bg (decimal comma, separated by \";\") or en "
                       "(decimal point, separated by \",\"); by default the system's language"))
        ->check(CLI::IsMember({"bg", "en"}));
#endif
    if (const auto end = kv::tools::ParseCommandLine(app, argc, argv)) return *end;

#ifdef KVARELON_WITH_REPORT
    if (*report) {
        QStringList lines;
        const int rc = Report(argc, argv, request, t, lines);
        for (const QString& line : lines) (rc == 0 ? std::cout : std::cerr) << line.toStdString() << '\n';
        return rc;
    }
#endif
    QCoreApplication qt(argc, argv);

    std::optional<QString> root;
    if (!driveRoot.empty()) root = QString::fromStdString(driveRoot);
    kv::platform::SpeakEnglish(!t.bulgarian);
    kv::platform::LocalFileService files(root);
    kv::platform::SystemCalendar calendar;
    const QString ownIdentifier = kv::content::compiledBundle().listAwtori[0].size() > 3
                                      ? kv::content::compiledBundle().listAwtori[0][3].trimmed().toUpper()
                                      : QString();
    const auto choice = kv::resultstool::ChooseTest(
        QString::fromStdString(testArgument), files.localPath(QStringLiteral("\\TEST")).value_or(QString()),
        ownIdentifier, {QCoreApplication::applicationDirPath(), QStringLiteral("/usr/bin"), QStringLiteral("/usr/local/bin")},
        t.bulgarian);
    if (!choice.refusal.isEmpty()) {
        for (const QString& line : choice.refusal) std::cerr << line.toStdString() << '\n';
        return 1;
    }
    kv::resultstool::Tool tool(choice.test ? *choice.test : kv::content::compiledBundle(), files, calendar, t);

    // One teacher's command at a time on the drive's test files: a recover
    // and a resume typed in two terminals would otherwise each change what
    // the other has just read. status only reads, beside other readers.
    const DriveFolderLock folderLock(files.localPath(QStringLiteral("\\TEST")).value_or(QString()), !*status);
    if (!folderLock.taken()) {
        std::cerr << t("Друга команда на kvarelon-results работи с файловете в %1; опитайте отново, когато тя "
                       "свърши. Нищо не е променено.",
                       "Another kvarelon-results command is working on the files in %1; try again when it has "
                       "finished. Nothing was changed.")
                         .arg(files.resolve(QStringLiteral("\\TEST")))
                         .toStdString()
                  << '\n';
        return 1;
    }

    QStringList lines;
    int rc = 0;
    if (*status && statusJson) {
        QByteArray json;
        rc = tool.statusJson(json);
        std::cout << json.toStdString();
        return rc;
    }
    if (*status) rc = tool.status(lines);
    else if (*recover) rc = tool.recover(lines);
    else if (*resume) rc = tool.resume(lines);
    else if (*unlock) rc = tool.unlock(lines);
    for (const QString& line : lines) (rc == 0 ? std::cout : std::cerr) << line.toStdString() << '\n';
    return rc;
}
