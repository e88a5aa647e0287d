#pragma once
// Windows-1251, the 8-bit code page of the test's text files: the results
// file and the lock are written in it, the configuration file's text fields
// are read from it.

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QStringView>

namespace kv::platform {

// One byte per character. A character the code page lacks becomes "?", one
// "?" per character (a character outside the BMP, written as a surrogate pair,
// gives one "?"; so does a lone surrogate).
[[nodiscard]] QByteArray encodeCp1251(QStringView text);

// One character per byte. 0x98, the one byte the code page leaves undefined,
// becomes U+FFFD.
[[nodiscard]] QString decodeCp1251(QByteArrayView bytes);

}  // namespace kv::platform
