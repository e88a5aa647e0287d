/*
 * Answers file queries for a single path from memory and refuses to write. Existence, length and
 * reads compare the path exactly as given, since resolve returns its argument unchanged. Reads
 * hand out parts of the buffer, while opening for output and appending report failure.
 */
#pragma once
// A file service over one byte buffer, for the fuzz targets: the file
// \TEST\<id>.CFG is the fuzzer's input itself, read without a copy and
// without the disk, so a target runs tens of thousands of inputs a second.

#include <QByteArray>
#include <QString>
#include <algorithm>

#include "engine/ports.h"

namespace kv::fuzz {

class BufferFiles final : public FileService {
public:
    // The bytes are only referenced, so the caller's buffer must stay alive and unchanged as long
    // as this object.
    BufferFiles(QString path, const char* data, std::size_t size)
        : path_(std::move(path)), bytes_(QByteArray::fromRawData(data, static_cast<qsizetype>(size))) {}

    QString resolve(const QString& p) const override { return p; }
    DriveType driveType() const override { return DriveType::Fixed; }
    bool exists(const QString& p) const override { return p == path_; }
    std::optional<std::int64_t> length(const QString& p) const override {
        if (p != path_) return std::nullopt;
        return bytes_.size();
    }
    std::optional<QDateTime> modified(const QString&) const override { return std::nullopt; }
    bool hasAttributes(const QString&) const override { return false; }
    IoStatus clearAttributes(const QString&) override { return IoStatus::success(); }
    // Reports success but removes nothing: the path still exists afterwards.
    IoStatus remove(const QString&) override { return IoStatus::success(); }
    // Records count from 1 and have 48 bytes. In a 100-byte input, record 3 gives the last 4
    // bytes, and record 4 succeeds with an empty result. Widening before the multiplication avoids
    // int overflow for large record numbers.
    IoStatus readRecord(const QString& p, int record, QByteArray& out) const override {
        if (p != path_ || record < 1) return IoStatus::failure(QStringLiteral("no such record"));
        out = bytes_.mid(qsizetype{record - 1} * 48, 48);
        return IoStatus::success();
    }
    IoStatus readHead(const QString& p, std::int64_t maxBytes, QByteArray& out) const override {
        if (p != path_) return IoStatus::failure(QStringLiteral("no such file"));
        out = bytes_.left(static_cast<qsizetype>(std::clamp<std::int64_t>(maxBytes, 0, bytes_.size())));
        return IoStatus::success();
    }
    std::unique_ptr<HeldOutput> openHeld(const QString&, IoStatus& status) override {
        status = IoStatus::failure(QStringLiteral("read-only"));
        return nullptr;
    }
    IoStatus appendLines(const QString&, const QStringList&) override {
        return IoStatus::failure(QStringLiteral("read-only"));
    }

private:
    QString path_;
    QByteArray bytes_;
};

}  // namespace kv::fuzz
