#pragma once
// Files below the root of the current drive, on a POSIX system.
//
// A drive path such as "\TEST\BOOL.CFG" names TEST/BOOL.CFG below the drive
// root. Backslashes and slashes both separate names; empty and "." names are
// skipped; a ".." name is refused, so that nothing in the test content or the
// teacher's configuration can reach above the root. A refused path exists for
// no query and makes every operation fail with a message that names it.
//
// Every failure is reported with the resolved file name and the cause (the
// system's error text, with a Bulgarian hint for the common ones).
//
// Nothing is written through a symbolic link: a link at a name that is opened
// for writing, removed or renamed is refused with a message that names it,
// while reading follows links (a configuration kept elsewhere still reads).

#include <QByteArray>
#include <QString>
#include <optional>

#include "engine/ports.h"

namespace kv::platform {

// The cause of a failed system call, for messages: "Няма достатъчно място на
// диска (No space left on device)".
[[nodiscard]] QString describeErrno(int err);

// The file messages in English from now on (the teacher's tools under a
// locale that is not Bulgarian); the program itself always speaks Bulgarian.
void SpeakEnglish(bool english);

class LocalFileService final : public kv::FileService {
public:
    // driveRoot: the directory that "\" names (the --drive-root option).
    // Without it, the mount point of the filesystem that holds the current
    // directory.
    explicit LocalFileService(std::optional<QString> driveRoot = std::nullopt);

    [[nodiscard]] const QString& driveRoot() const { return root_; }

    // The absolute local path of a drive path; nullopt when it is refused.
    [[nodiscard]] std::optional<QString> localPath(const QString& drivePath) const;

    [[nodiscard]] QString resolve(const QString& drivePath) const override;
    [[nodiscard]] QString say(const char* bg, const char* en) const override;
    [[nodiscard]] DriveType driveType() const override;

    [[nodiscard]] bool exists(const QString& path) const override;
    [[nodiscard]] std::optional<std::int64_t> length(const QString& path) const override;
    [[nodiscard]] std::optional<QDateTime> modified(const QString& path) const override;
    // Set when the file is not writable by its owner (the read-only attribute).
    [[nodiscard]] bool hasAttributes(const QString& path) const override;
    // Makes the file writable by its owner.
    IoStatus clearAttributes(const QString& path) override;
    // Success when no file is left at the path, also when there was none.
    IoStatus remove(const QString& path) override;

    IoStatus readRecord(const QString& path, int record, QByteArray& out) const override;
    // One open, reads until maxBytes or the end, one close.
    IoStatus readHead(const QString& path, std::int64_t maxBytes, QByteArray& out) const override;
    IoStatus readRange(const QString& path, std::int64_t offset, std::int64_t n, QByteArray& out) const override;

    // The lines written go to the returned object's own buffer; only close()
    // writes them. Destroying it without close() closes the file untouched,
    // as a killed program would leave it.
    std::unique_ptr<HeldOutput> openHeld(const QString& path, IoStatus& status) override;
    [[nodiscard]] bool isLink(const QString& path) const override;
    std::unique_ptr<HeldOutput> takeRunLock(const QString& path, std::optional<std::int64_t> existingLength,
                                            IoStatus& status, bool& busy) override;

    IoStatus appendLines(const QString& path, const QStringList& lines) override;

    std::unique_ptr<DurableAppend> openDurable(const QString& path, bool truncate, std::int64_t reserve,
                                               IoStatus& status) override;
    bool reserve(const QString& path, std::int64_t bytes) override;
    IoStatus rename(const QString& from, const QString& to) override;
    // Through "<path>.new", created afresh, synced and renamed into place.
    IoStatus replaceWhole(const QString& path, const QByteArray& bytes) override;
    IoStatus replaceLines(const QString& path, const QStringList& lines) override;
    [[nodiscard]] bool heldByAnother(const QString& path) const override;

private:
    [[nodiscard]] IoStatus refused(const QString& drivePath) const;

    QString root_;
};

}  // namespace kv::platform
