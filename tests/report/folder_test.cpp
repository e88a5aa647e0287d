// A folder of results files read by its bytes: names that are no UTF-8 (a
// Windows ZIP unpacked with Windows-1251 names) are opened as the listing
// gave them, and shown with the bytes that are no UTF-8 escaped; a name's
// control characters never reach the teacher's screen as such.

#include "report/class_report.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QTemporaryDir>
#include <filesystem>
#include <ostream>

inline void PrintTo(const QString& text, std::ostream* out) { *out << '"' << text.toStdString() << '"'; }

namespace kv::report {
namespace {

struct Shown {
    const char* what;
    QByteArray bytes;
    const char* shown;  // UTF-8
};

TEST(ClassReportFolder, NamesAreShownDecodedWithTheRestEscaped) {
    const Shown cases[] = {
        {"ASCII", "PC07/GEO701.CSV", "PC07/GEO701.CSV"},
        {"UTF-8 Cyrillic", "Компютър31/ГЕО701.CSV", "Компютър31/ГЕО701.CSV"},
        // "Компютър31" and "ГЕО701.CSV" in Windows-1251.
        {"Windows-1251 folder", "\xCA\xEE\xEC\xEF\xFE\xF2\xFA\xF0" "31", "\\xCA\\xEE\\xEC\\xEF\\xFE\\xF2\\xFA\\xF031"},
        {"Windows-1251 file", "\xC3\xC5\xCE" "701.CSV", "\\xC3\\xC5\\xCE701.CSV"},
        {"a sequence cut short", "a\xD0", "a\\xD0"},
        {"a lead byte without its continuation", "\xD0" "a", "\\xD0a"},
        {"a continuation without its lead", "\x80", "\\x80"},
        {"an overlong slash", "\xC0\xAF", "\\xC0\\xAF"},
        {"an overlong three-byte form", "\xE0\x80\xAF", "\\xE0\\x80\\xAF"},
        {"a surrogate", "\xED\xA0\x80", "\\xED\\xA0\\x80"},
        {"beyond Unicode", "\xF4\x90\x80\x80", "\\xF4\\x90\\x80\\x80"},
        {"a four-byte character", "\xF0\x9F\x93\x9D", "\xF0\x9F\x93\x9D"},
        {"an escape sequence", "\x1B]0;owned\x07.CSV", "\\x1B]0;owned\\x07.CSV"},
        {"a line break and DEL", "a\nb\x7F", "a\\x0Ab\\x7F"},
        {"a C1 control in UTF-8", "a\xC2\x9B" "b", "a\\u009Bb"},
        {"a mark that turns the text", "\xE2\x80\xAEVSC.exe", "\\u202EVSC.exe"},
        {"a backslash stays", "TEST\\GEO701.CSV", "TEST\\GEO701.CSV"},
    };
    for (const Shown& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(ShownName(c.bytes), QString::fromUtf8(c.shown));
    }
}

// A temporary folder whose names need not be UTF-8: Qt, which turns names
// into text, could not remove them; std::filesystem keeps them bytes.
class ScratchFolder {
public:
    ScratchFolder() : path_(QFile::encodeName(dir_.path())) {}
    ~ScratchFolder() {
        std::error_code ignored;
        std::filesystem::remove_all(std::filesystem::path(path_.toStdString()), ignored);
    }
    [[nodiscard]] bool valid() const { return dir_.isValid(); }
    [[nodiscard]] const QByteArray& path() const { return path_; }

private:
    QTemporaryDir dir_;
    QByteArray path_;
};

bool MakeFile(const QByteArray& path, const QByteArray& bytes) {
    const int fd = ::open(path.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (fd < 0) return false;
    const bool written = ::write(fd, bytes.constData(), static_cast<std::size_t>(bytes.size())) == bytes.size();
    return ::close(fd) == 0 && written;
}

// Neither file is a results file: each is left out for what it holds, not
// for a name that could not be found, and is listed by its own name.
TEST(ClassReportFolder, WindowsNamesAreOpenedByTheirBytes) {
    ScratchFolder dir;
    ASSERT_TRUE(dir.valid());
    const QByteArray& root = dir.path();
    const QByteArray folder = root + "/\xCA\xEE\xEC\xEF\xFE\xF2\xFA\xF0" "31";
    ASSERT_EQ(::mkdir(folder.constData(), 0755), 0);
    ASSERT_TRUE(MakeFile(folder + "/\xC3\xC5\xCE" "701.CSV", "not a results file\r\n"));
    ASSERT_TRUE(MakeFile(root + "/\xE1\xE5\xEB\xE5\xE6\xEA\xE8.txt", "Print 30 copies.\r\n"));

    const ClassReport report = ReadFolder(root);
    EXPECT_EQ(report.filesRead, 2);
    ASSERT_EQ(report.leftOut.size(), 2u);
    EXPECT_EQ(report.leftOut[0].file, QStringLiteral("\\xCA\\xEE\\xEC\\xEF\\xFE\\xF2\\xFA\\xF031/\\xC3\\xC5\\xCE701.CSV"));
    EXPECT_EQ(report.leftOut[1].file, QStringLiteral("\\xE1\\xE5\\xEB\\xE5\\xE6\\xEA\\xE8.txt"));
    for (const LeftOut& l : report.leftOut) {
        SCOPED_TRACE(l.file.toStdString());
        EXPECT_TRUE(l.reason.startsWith(QStringLiteral("не е файл с резултати"))) << l.reason.toStdString();
    }
}

// The folder read may itself have a name that is no UTF-8.
TEST(ClassReportFolder, TheFolderReadMayHaveAWindowsName) {
    ScratchFolder dir;
    ASSERT_TRUE(dir.valid());
    const QByteArray folder = dir.path() + "/\xEA\xEB\xE0\xF1";  // "клас"
    ASSERT_EQ(::mkdir(folder.constData(), 0755), 0);
    ASSERT_TRUE(MakeFile(folder + "/X.CSV", "not a results file\r\n"));
    const ClassReport report = ReadFolder(folder);
    EXPECT_EQ(report.filesRead, 1);
    ASSERT_EQ(report.leftOut.size(), 1u);
    EXPECT_EQ(report.leftOut[0].file, QStringLiteral("X.CSV"));
    EXPECT_TRUE(report.folder.endsWith(QStringLiteral("/\\xEA\\xEB\\xE0\\xF1"))) << report.folder.toStdString();
}

}  // namespace
}  // namespace kv::report
