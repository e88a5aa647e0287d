#pragma once
// The one carrier format of a test: the bundle's lists and pictures written
// as a versioned binary stream, encrypted and authenticated, then a short
// open block, then a footer. The program built with a test compiled in
// holds exactly these bytes as data; a test program made by kvarelon-author
// is the prebuilt runner with the same bytes appended to its file. Both read
// them through OpenPayload, so the two carriers cannot drift apart.
//
// The footer (kPayloadFooterSize bytes, the last of the carrier):
//   u16 format, u16 length of the open block, 16 bytes runner version
//   (ASCII, NUL padded), u64 length of the sealed bundle, 24 bytes nonce,
//   u32 key id, 8 bytes magic "KVARTEST". Little-endian throughout.
// The open block stands right before the footer: the rows the program needs
// before it has its key (the identifier that names \TEST\<ID>.CFG, where
// the key is, and the number of questions the configuration tool checks
// against). The sealed bundle (XChaCha20-Poly1305, the open block and the
// footer as additional data) stands before the open block, so an edited
// byte anywhere fails the authentication.
//
// Every test is sealed with a random key of its own that no program holds:
// kvarelon-author keeps it in the teacher's test folder and kvarelon-config
// writes it into the exam's configuration file (record kKeyRecord). A copy
// of the program alone opens to nothing. The key id in the footer (a hash
// of the key, which says nothing about the key) tells another test's key
// from a damaged program. Only the demo compiled into `kvarelon` keeps its
// key beside its test.

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <array>
#include <cstdint>
#include <optional>

#include "content/bundle.h"

namespace kv::content {

// Format 3 gives each picture its text alternative; a program reads format 2
// too, whose pictures have none.
inline constexpr std::uint16_t kPayloadFormat = 3;
inline constexpr std::uint16_t kOldestPayloadFormat = 2;
inline constexpr qsizetype kPayloadFooterSize = 64;
// Pictures included, a test is far below this; a larger claim is a damaged
// or foreign file, not a test.
inline constexpr std::uint64_t kMaxPayloadBytes = 256ull * 1024 * 1024;

inline constexpr std::size_t kTestKeySize = 32;
// The configuration file's record that carries the key: the first after
// the 83 the program reads as settings and grades, so the file stays what
// every reader of it expects. Its value field holds kKeyRecordMark, its
// text field the key and then its 4-byte id, which tells a damaged record.
inline constexpr int kKeyRecord = 84;
inline constexpr char kKeyRecordMark[8] = {'K', 'V', 'T', 'E', 'S', 'T', 'K', '1'};

// The key that seals one test. It wipes its bytes when it goes, so that no
// copy outlives its use.
class TestKey {
public:
    TestKey();
    ~TestKey();
    TestKey(const TestKey& other);
    TestKey& operator=(const TestKey& other);

    // A new key from the system's random generator; nothing when the
    // crypto library cannot start.
    static std::optional<TestKey> Generate();
    // A key that is a hash of `material` under `context`: the same material
    // gives the same key. Only for the demo compiled into a program.
    static TestKey Derive(QByteArrayView material, const char* context);
    // Exactly kTestKeySize bytes; nothing otherwise.
    static std::optional<TestKey> FromBytes(QByteArrayView bytes);

    const unsigned char* data() const { return bytes_.data(); }
    // A 32-bit hash of the key: stored in the program beside the test, it
    // tells which key opens it without telling the key.
    std::uint32_t id() const;

private:
    std::array<unsigned char, kTestKeySize> bytes_{};
};

// The 48-byte record kKeyRecord for a configuration file.
QByteArray KeyRecord(const TestKey& key);
enum class KeyRecordState { Missing, Damaged, Ok };
// The key from a configuration file's bytes (the whole file, or at least
// its first kKeyRecord records); the bytes it was read from stay the
// caller's to wipe.
KeyRecordState KeyFromConfiguration(QByteArrayView file, TestKey& key);
// The same from a configuration file on disk, read unbuffered and wiped
// after use; Missing also when the file is not there or cannot be read.
KeyRecordState KeyFromConfigurationFile(const QString& path, TestKey& key);

// The plain stream of the bundle, and back. Reading checks every count and
// length against the bytes there are.
// `format` is kPayloadFormat but for tests that write an older one.
QByteArray SerializeBundle(const BundleData& data, std::uint16_t format = kPayloadFormat);
std::optional<BundleData> DeserializeBundle(QByteArrayView bytes, QString& why);

// The carrier bytes of a bundle (sealed bundle, open block, footer) for
// runners of `runnerVersion`, sealed with `key`.
QByteArray SealBundle(const BundleData& data, const QString& runnerVersion, const TestKey& key,
                      std::uint16_t format = kPayloadFormat);

enum class PayloadStatus {
    Ok,
    Missing,      // no footer: a runner without a test, or not a test program
    Cut,          // the footer claims more bytes than the file holds, or the end with it is gone
    Appended,     // a whole test, but bytes were added to the program after it
    Damaged,      // authentication failed: an edited or foreign byte
    OtherFormat,  // a payload format this program does not read
    OtherRunner,  // made for a runner of another version
    Unreadable,   // the file cannot be read
    KeyMissing,   // whole, but no key was given: the exam's configuration is not there
    KeyWrong,     // the key given is another test's
    KeyDamaged,   // the configuration's key record is damaged (set by the caller)
};

struct Payload {
    PayloadStatus status = PayloadStatus::Missing;
    std::optional<BundleData> data;  // set when status is Ok
    QString runnerVersion;           // the version the payload was made for
    QString identifier;              // from the open block, also without the key
    int questionCount = 0;           // likewise
    std::uint32_t keyId = 0;         // the id of the key that opens it
    QString keyFile;                 // where the key was looked for, for the messages
    QString detail;                  // what failed, in English, for the tools
};

// Opens carrier bytes that end with the footer. Without a key, a whole
// carrier gives KeyMissing with its open block read (identifier, question
// count, key id) and no bundle.
Payload OpenPayload(QByteArrayView carrier, const QString& runnerVersion, const TestKey* key);

// Opens the payload at the end of a program file (a runner with a test
// appended). Reads the footer, the open block and the sealed bundle only.
// Without a footer at the end, the bytes after the runner itself (an ELF
// file ends with its section headers) tell a cut program (a test without its
// end: Cut), one with bytes added after its test (Appended) and a runner
// alone (Missing).
Payload ReadProgramPayload(const QString& programFile, const QString& runnerVersion, const TestKey* key);

// Finds the payload anywhere in a program file: appended to its end or
// compiled into it as data (the demo, which opens with its own key). For
// the teacher's tools, which take either kind of test program.
Payload FindProgramPayload(const QString& programFile, const QString& runnerVersion, const TestKey* key);

// The sentence a student or teacher sees when a program cannot open its
// test, in Bulgarian; `program` is the program file's name.
QString PayloadMessage(const Payload& payload, const QString& program, const QString& runnerVersion);

}  // namespace kv::content
