#pragma once
// kvarelon-author run as a teacher runs it, in a temporary folder of its own.

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <string>

#include "reader.h"

namespace kv::testing {

struct AuthorRun {
    int exitCode = -1;
    std::string out;
    std::string errors;
};

inline AuthorRun RunAuthor(const QStringList& arguments) {
    QProcess process;
    process.start(QString::fromUtf8(KV_AUTHOR), arguments);
    AuthorRun run;
    if (process.waitForFinished(60000) && process.exitStatus() == QProcess::NormalExit) {
        run.exitCode = process.exitCode();
    }
    run.out = process.readAllStandardOutput().toStdString();
    run.errors = process.readAllStandardError().toStdString();
    return run;
}

inline QString DataFile(const char* name) {
    return QDir(QStringLiteral(KV_IMPORT_DATA)).filePath(QString::fromUtf8(name));
}

inline void WriteFile(const QString& path, const QByteArray& bytes) {
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    if (file.open(QIODevice::WriteOnly)) file.write(bytes);
}

inline QByteArray ReadFile(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// A whole PNG picture of `width` x `height` pixels, black, truecolour
// (colour type 2, as a scan is) or of another colour type and bit depth;
// `idatBytes` cuts its pixel data short to that many bytes, as a "bomb"
// whose header claims far more than it holds.
inline QByteArray MakePng(int width, int height, int colourType = 2, int bitDepth = 8,
                          qsizetype idatBytes = -1) {
    const auto crc = [](const QByteArray& bytes) {
        quint32 c = 0xFFFFFFFFu;
        for (const char ch : bytes) {
            c ^= static_cast<unsigned char>(ch);
            for (int k = 0; k < 8; ++k) c = (c & 1u) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
        }
        return c ^ 0xFFFFFFFFu;
    };
    const auto be32 = [](quint32 v) {
        QByteArray b;
        for (int shift : {24, 16, 8, 0}) b += static_cast<char>((v >> shift) & 0xFFu);
        return b;
    };
    const auto chunk = [&](const char* type, const QByteArray& data) {
        const QByteArray body = QByteArray(type) + data;
        return be32(static_cast<quint32>(data.size())) + body + be32(crc(body));
    };
    const int channels = colourType == 2 ? 3 : colourType == 6 ? 4 : colourType == 4 ? 2 : 1;
    const qsizetype row = 1 + (qsizetype{width} * channels * bitDepth + 7) / 8;
    QByteArray idat;
    if (idatBytes < 0) {
        idat = qCompress(QByteArray(row * height, '\0'), 9).mid(4);  // a zlib stream, without Qt's prefix
    } else {
        idat = qCompress(QByteArray(idatBytes * 100, '\0'), 9).mid(4).left(idatBytes);
    }
    const QByteArray header = be32(static_cast<quint32>(width)) + be32(static_cast<quint32>(height)) +
                              static_cast<char>(bitDepth) + static_cast<char>(colourType) + QByteArray(3, '\0');
    return QByteArray::fromHex("89504e470d0a1a0a") + chunk("IHDR", header) + chunk("IDAT", idat) +
           chunk("IEND", {});
}

// The test folder as the generator reads it for the build.
inline kv::bundlegen::ReadResult ReadFolder(const QString& folder) {
    return kv::bundlegen::readTestFolder(folder.toStdString(), ":/t");
}

inline std::string Problems(const kv::bundlegen::ReadResult& result) {
    std::string s;
    for (const auto& p : result.problems) s += p.file + ":" + std::to_string(p.line) + ": " + p.reason + "\n";
    return s;
}

}  // namespace kv::testing
