#pragma once
// PNG pictures made for a test, without Qt Gui: a black picture of any size,
// colour type and bit depth, each chunk with its right checksum.

#include <QByteArray>

namespace kv::testing {

// A whole PNG picture of `width` x `height` pixels, black, truecolour
// (colour type 2, as a scan is) or of another colour type and bit depth;
// `idatBytes` cuts its pixel data short to that many bytes, as a "bomb"
// whose header claims far more than it holds; `scrambled` spoils the
// compressed pixel data (its checksum still right), so that only a decoder
// finds it damaged.
inline QByteArray MakePng(int width, int height, int colourType = 2, int bitDepth = 8,
                          qsizetype idatBytes = -1, bool scrambled = false) {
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
    if (scrambled) {
        for (qsizetype i = 2; i < idat.size(); ++i) idat[i] = static_cast<char>(idat[i] ^ 0x5A);
    }
    const QByteArray header = be32(static_cast<quint32>(width)) + be32(static_cast<quint32>(height)) +
                              static_cast<char>(bitDepth) + static_cast<char>(colourType) + QByteArray(3, '\0');
    return QByteArray::fromHex("89504e470d0a1a0a") + chunk("IHDR", header) + chunk("IDAT", idat) +
           chunk("IEND", {});
}

}  // namespace kv::testing
