#pragma once
// The one carrier format of a test: the bundle's lists and pictures written
// as a versioned binary stream, encrypted and authenticated, followed by a
// footer. The program built with a test compiled in holds exactly these
// bytes as data; a test program made by kvarelon-author is the prebuilt
// runner with the same bytes appended to its file. Both read them through
// OpenPayload, so the two carriers cannot drift apart.
//
// The footer (kPayloadFooterSize bytes, the last of the carrier):
//   u16 format, u16 reserved (0), 16 bytes runner version (ASCII, NUL
//   padded), u64 length of the sealed bundle, 24 bytes nonce, 4 bytes
//   reserved (0), 8 bytes magic "KVARTEST". Little-endian throughout.
// The sealed bundle (XChaCha20-Poly1305, the footer as additional data)
// stands right before the footer, so an edited byte anywhere in the sealed
// bundle or the footer fails the authentication.
//
// What this protects against: reading the questions, answers and keys with
// `strings` or a hex viewer, and a key or a weight edited in the file. What
// it does not: the key that opens the payload is in every program, so a
// determined reverse engineer with the program file can read the test.

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <cstdint>
#include <optional>

#include "content/bundle.h"

namespace kv::content {

inline constexpr std::uint16_t kPayloadFormat = 1;
inline constexpr qsizetype kPayloadFooterSize = 64;
// Pictures included, a test is far below this; a larger claim is a damaged
// or foreign file, not a test.
inline constexpr std::uint64_t kMaxPayloadBytes = 256ull * 1024 * 1024;

// The plain stream of the bundle, and back. Reading checks every count and
// length against the bytes there are.
QByteArray SerializeBundle(const BundleData& data);
std::optional<BundleData> DeserializeBundle(QByteArrayView bytes, QString& why);

// The carrier bytes of a bundle (sealed bundle, then footer) for runners of
// `runnerVersion`.
QByteArray SealBundle(const BundleData& data, const QString& runnerVersion);

enum class PayloadStatus {
    Ok,
    Missing,      // no footer: a runner without a test, or not a test program
    Cut,          // the footer claims more bytes than the file holds, or the end with it is gone
    Appended,     // a whole test, but bytes were added to the program after it
    Damaged,      // authentication failed: an edited or foreign byte
    OtherFormat,  // a payload format this program does not read
    OtherRunner,  // made for a runner of another version
    Unreadable,   // the file cannot be read
};

struct Payload {
    PayloadStatus status = PayloadStatus::Missing;
    std::optional<BundleData> data;  // set when status is Ok
    QString runnerVersion;           // the version the payload was made for
    QString detail;                  // what failed, in English, for the tools
};

// Opens carrier bytes that end with the footer.
Payload OpenPayload(QByteArrayView carrier, const QString& runnerVersion);

// Opens the payload at the end of a program file (a runner with a test
// appended). Reads the footer and the sealed bundle only. Without a footer
// at the end, the bytes after the runner itself (an ELF file ends with its
// section headers) tell a cut program (a test without its end: Cut), one
// with bytes added after its test (Appended) and a runner alone (Missing).
Payload ReadProgramPayload(const QString& programFile, const QString& runnerVersion);

// Finds the payload anywhere in a program file: appended to its end or
// compiled into it as data. For the teacher's tools, which take either kind
// of test program.
Payload FindProgramPayload(const QString& programFile, const QString& runnerVersion);

// The sentence a student or teacher sees when a program cannot open its
// test, in Bulgarian; `program` is the program file's name.
QString PayloadMessage(const Payload& payload, const QString& program, const QString& runnerVersion);

}  // namespace kv::content
