#pragma once
// The narrow doors through which the engine reaches the world: files and
// drives, message boxes, the calendar, random numbers, the clipboard, the
// screen font list and the end of the process. The real doors live in
// src/platform; tests put scripted ones in their place.

#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <memory>
#include <optional>

namespace kv {

// The outcome of a file operation: ok, or the cause of the failure in words a
// teacher can act on ("Няма достатъчно място на диска", strerror text ...).
struct IoStatus {
    bool ok = true;
    QString error;  // empty when ok

    static IoStatus success() { return {}; }
    static IoStatus failure(QString why) { return {false, std::move(why)}; }
    explicit operator bool() const { return ok; }
};

// Drive type codes of the drive that holds a directory.
enum class DriveType : std::uint8_t {
    Unknown = 0,
    Removable = 1,
    Fixed = 2,
    Network = 3,
    Optical = 4,
    RamDisk = 5,
};

// An output file that stays open. What is written stays in the program's own
// buffer and reaches the disk only when the file is closed, explicitly or by
// the program ending by itself.
class HeldOutput {
public:
    virtual ~HeldOutput() = default;
    virtual void writeLine(const QString& line) = 0;  // buffered, + CR LF, Windows-1251
    virtual IoStatus close() = 0;                     // flush and close; idempotent
};

// A file that only grows, each piece on the disk before append() returns: a
// stop at any moment loses at most the piece being written.
class DurableAppend {
public:
    virtual ~DurableAppend() = default;
    virtual IoStatus append(const QByteArray& bytes) = 0;  // write, then fdatasync
    // True once the file written to is no longer the one at its name: it was
    // removed, renamed or replaced, so that what is appended reaches no one.
    [[nodiscard]] virtual bool detached() const { return false; }
};

// File services. Paths are drive-relative: "\TEST\BOOL.CFG" names a file
// below the root of the current drive; the implementation resolves them.
class FileService {
public:
    virtual ~FileService() = default;

    [[nodiscard]] virtual QString resolve(const QString& drivePath) const = 0;  // for messages
    // A message about files in the language the service speaks: Bulgarian,
    // unless a teacher's tool asked for English.
    [[nodiscard]] virtual QString say(const char* bg, const char* en) const {
        (void)en;
        return QString::fromUtf8(bg);
    }
    [[nodiscard]] virtual DriveType driveType() const = 0;

    [[nodiscard]] virtual bool exists(const QString& path) const = 0;
    [[nodiscard]] virtual std::optional<std::int64_t> length(const QString& path) const = 0;
    [[nodiscard]] virtual std::optional<QDateTime> modified(const QString& path) const = 0;  // local, whole seconds
    [[nodiscard]] virtual bool hasAttributes(const QString& path) const = 0;  // read-only and friends
    virtual IoStatus clearAttributes(const QString& path) = 0;
    virtual IoStatus remove(const QString& path) = 0;

    // The 48 bytes at (record - 1) * 48; fewer past the end.
    virtual IoStatus readRecord(const QString& path, int record, QByteArray& out) const = 0;

    // The first maxBytes bytes of the file (all of it when it is shorter), in
    // one go. Services that can do better than a record at a time override it.
    virtual IoStatus readHead(const QString& path, std::int64_t maxBytes, QByteArray& out) const {
        out.clear();
        QByteArray record;
        for (int r = 1; out.size() < maxBytes; ++r) {
            const IoStatus status = readRecord(path, r, record);
            if (!status) return status;
            out += record;
            if (record.size() < 48) break;
        }
        if (out.size() > maxBytes) out.truncate(static_cast<qsizetype>(maxBytes));
        return IoStatus::success();
    }

    // Creates (or truncates) the file and keeps it open.
    virtual std::unique_ptr<HeldOutput> openHeld(const QString& path, IoStatus& status) = 0;

    // Takes the run's lock, so that one workstation runs one test at a time
    // whatever the disk's speed: a new lock is created only where there is
    // none (exclusively), and an existing one (an ended run's stale lock, or
    // a broken-off run taken up again) only when it still has the length the
    // start saw and no other program holds it. Either way it is emptied and
    // held until the process ends. busy: another start got there first.
    virtual std::unique_ptr<HeldOutput> takeRunLock(const QString& path, std::optional<std::int64_t> existingLength,
                                                    IoStatus& status, bool& busy) {
        (void)existingLength;
        busy = false;
        return openHeld(path, status);
    }

    // Creates the file if missing, appends each line + CR LF in Windows-1251
    // (characters it lacks become "?"), flushes, syncs and closes.
    virtual IoStatus appendLines(const QString& path, const QStringList& lines) = 0;

    // The answers journal and its tools. The defaults say the service cannot
    // do it, so a service that has no disk behind it need not pretend.
    // Opens the file for appending (creating it; emptied first when asked),
    // with room for reserve more bytes set aside where the disk allows it.
    virtual std::unique_ptr<DurableAppend> openDurable(const QString& path, bool truncate, std::int64_t reserve,
                                                       IoStatus& status) {
        (void)path, (void)truncate, (void)reserve;
        status = IoStatus::failure(QStringLiteral("not supported"));
        return nullptr;
    }
    // The whole file, when it is not longer than maxBytes; a longer one is
    // refused, never cut short.
    IoStatus readAll(const QString& path, QByteArray& out, std::int64_t maxBytes) const {
        if (const auto size = length(path); size && *size > maxBytes) {
            out.clear();
            return IoStatus::failure(say("Файлът %1 е по-голям от %2 байта", "The file %1 is longer than %2 bytes")
                                         .arg(resolve(path))
                                         .arg(maxBytes));
        }
        return readHead(path, maxBytes, out);
    }
    // Up to n bytes from offset (fewer at the end of the file).
    virtual IoStatus readRange(const QString& path, std::int64_t offset, std::int64_t n, QByteArray& out) const {
        QByteArray all;
        const IoStatus status = readHead(path, offset + n, all);
        out = status ? all.mid(static_cast<qsizetype>(offset), static_cast<qsizetype>(n)) : QByteArray();
        return status;
    }
    // Sets disk space aside for the next replaceWhole or replaceLines of the
    // file (bytes long at most), so that it cannot fail for lack of room on a
    // disk that fills up meanwhile. Best effort: false where the disk cannot
    // do it. bytes 0 gives the room back.
    virtual bool reserve(const QString& path, std::int64_t bytes) {
        (void)path, (void)bytes;
        return false;
    }
    virtual IoStatus rename(const QString& from, const QString& to) {
        (void)from, (void)to;
        return IoStatus::failure(QStringLiteral("not supported"));
    }
    // Replaces the file with bytes all at once: a stop leaves the old file or
    // the new one, never half of it.
    virtual IoStatus replaceWhole(const QString& path, const QByteArray& bytes) {
        (void)path, (void)bytes;
        return IoStatus::failure(QStringLiteral("not supported"));
    }
    // The same for text lines, each + CR LF in Windows-1251 as appendLines
    // writes them.
    virtual IoStatus replaceLines(const QString& path, const QStringList& lines) {
        (void)path, (void)lines;
        return IoStatus::failure(QStringLiteral("not supported"));
    }
    // True when a symbolic link stands at the name.
    [[nodiscard]] virtual bool isLink(const QString& path) const {
        (void)path;
        return false;
    }
    // True while another process holds the file as its run's lock.
    [[nodiscard]] virtual bool heldByAnother(const QString& path) const {
        (void)path;
        return false;
    }
};

// Message box styles (the platform's flag values).
enum class MessageStyle : int {
    CriticalOk = 16,
    PlainOk = 256,        // second-button flag, no effect with one button
    YesNoDefaultNo = 260,
    CriticalOkDefault2 = 272,
    Ok = 0,               // the plain OK box of the medium warning
};

enum class BoxAnswer { Yes, No };

class MessageBoxService {
public:
    virtual ~MessageBoxService() = default;
    // Modal; returns Yes only when the Yes button was pressed.
    virtual BoxAnswer show(const QString& text, const QString& title, MessageStyle style) = 0;
};

// A clock that only goes forward: milliseconds since some fixed moment,
// untouched by changes of the time of day. The test clock takes its seconds
// from it, so a tick that comes late or not at all loses no time.
class MonotonicClock {
public:
    virtual ~MonotonicClock() = default;
    [[nodiscard]] virtual std::int64_t elapsedMs() const = 0;
};

class Calendar {
public:
    virtual ~Calendar() = default;
    [[nodiscard]] virtual QDateTime now() const = 0;  // local time
};

// Uniform values in [0, 1), single precision.
class RandomSource {
public:
    virtual ~RandomSource() = default;
    virtual void seedFromClock() = 0;
    virtual float next() = 0;
};

class Clipboard {
public:
    virtual ~Clipboard() = default;
    virtual void clear() = 0;  // the clipboard and the X11 selection
};

class ScreenFonts {
public:
    virtual ~ScreenFonts() = default;
    [[nodiscard]] virtual QStringList families() const = 0;  // enumeration order
};

// Ends the process. The engine calls it once; nothing of the engine runs after.
class ProcessControl {
public:
    virtual ~ProcessControl() = default;
    virtual void endProgram() = 0;
};

}  // namespace kv
