/*
 * Packs a test into an encrypted block that can stand at the end of a program, and finds, checks
 * and unpacks it again. Sealing turns the bundle into a plain byte stream, encrypts it and adds an
 * open block and a fixed-size footer. Reading goes the other way: the footer is found from the
 * end, its lengths are checked, the key is matched by id, the seal is verified, and only then is
 * the stream parsed. The key travels separately, in a record of the configuration file. Failures
 * come back as a status with a detail, which the last function turns into a message for the user.
 */
#include "content/payload.h"

#include <sodium.h>

#include <QFile>
#include <QFileInfo>
#include <algorithm>
#include <array>
#include <cstring>
#include <optional>

namespace kv::content {

namespace {

// Neither magic has a terminating zero, so both are handled with sizeof and must not be passed as
// C strings.
constexpr char kStreamMagic[8] = {'K', 'V', 'B', 'U', 'N', 'D', 'L', 'E'};
constexpr char kFooterMagic[8] = {'K', 'V', 'A', 'R', 'T', 'E', 'S', 'T'};
constexpr qsizetype kVersionField = 16;
constexpr qsizetype kNonceSize = crypto_aead_xchacha20poly1305_ietf_NPUBBYTES;
constexpr qsizetype kTagSize = crypto_aead_xchacha20poly1305_ietf_ABYTES;
// The fields in order are format, open block length, version, sealed length, nonce, key id and
// magic: 2 + 2 + 16 + 8 + 24 + 4 + 8 = 64 bytes. A field that changes size stops the build here.
static_assert(2 + 2 + kVersionField + 8 + kNonceSize + 4 + 8 == kPayloadFooterSize);

static_assert(kTestKeySize == crypto_aead_xchacha20poly1305_ietf_KEYBYTES);

// Offsets in the footer.
constexpr qsizetype kAtFormat = 0;
constexpr qsizetype kAtOpenLength = 2;
constexpr qsizetype kAtVersion = 4;
// Each offset follows from the one before: length at 20, nonce at 28, key id at 52, magic at 56. A
// field put in between moves the later ones and makes existing footers unreadable.
constexpr qsizetype kAtLength = kAtVersion + kVersionField;
constexpr qsizetype kAtNonce = kAtLength + 8;
constexpr qsizetype kAtKeyId = kAtNonce + kNonceSize;
constexpr qsizetype kAtMagic = kPayloadFooterSize - 8;

// The key record: the mark in the value field, the key and its id in the
// text field (offset 10 of the 48 bytes).
constexpr qsizetype kRecordBytes = 48;
// With a 32-byte key from offset 10, the id falls at 42 to 45 and the last two of the 48 bytes
// stay zero.
constexpr qsizetype kRecordKeyAt = 10;

// Lists of rows and picture slots hold at most this many entries; anything
// larger in a stream is damage.
constexpr std::uint32_t kMaxRows = 100000;

// Numbers are written low byte first whatever the machine: 0x1234 becomes 34 12.
void putU16(QByteArray& out, std::uint16_t v) {
    out.append(static_cast<char>(v & 0xFFu));
    out.append(static_cast<char>((v >> 8) & 0xFFu));
}

void putU32(QByteArray& out, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) out.append(static_cast<char>((v >> (8 * i)) & 0xFFu));
}

void putU64(QByteArray& out, std::uint64_t v) {
    for (int i = 0; i < 8; ++i) out.append(static_cast<char>((v >> (8 * i)) & 0xFFu));
}

// Goes from the highest byte down, so 34 12 gives 0x12 and then 0x1234. The cast to unsigned char
// keeps bytes of 0x80 and above from being sign-extended. There is no bounds check: the caller
// must know that `width` bytes are there.
std::uint64_t getLE(QByteArrayView bytes, qsizetype at, int width) {
    std::uint64_t v = 0;
    for (int i = width - 1; i >= 0; --i) {
        v = (v << 8) | static_cast<unsigned char>(bytes[at + i]);
    }
    return v;
}

// The length prefix counts bytes, not characters, so a Cyrillic row of 5 letters is stored with
// length 10.
void putBytes(QByteArray& out, QByteArrayView bytes) {
    putU32(out, static_cast<std::uint32_t>(bytes.size()));
    out.append(bytes);
}

void putRows(QByteArray& out, const std::vector<QString>& rows) {
    putU32(out, static_cast<std::uint32_t>(rows.size()));
    for (const QString& row : rows) putBytes(out, row.toUtf8());
}

// The number of lists is written although the type fixes it; the reader compares it with its own
// and so notices a stream laid out for other array sizes.
template <std::size_t Count>
void putFamily(QByteArray& out, const std::array<std::vector<QString>, Count>& lists) {
    putU32(out, static_cast<std::uint32_t>(Count));
    for (const auto& rows : lists) putRows(out, rows);
}

void putPictures(QByteArray& out, const std::array<std::optional<Picture>, kListCount>& slots,
                 std::uint16_t format) {
    putU32(out, static_cast<std::uint32_t>(slots.size()));
    for (const auto& slot : slots) {
        // One byte says whether the slot is filled. An empty slot is that byte alone, and the
        // reader relies on it to know if the picture fields follow.
        out.append(static_cast<char>(slot ? 1 : 0));
        if (!slot) continue;
        putBytes(out, slot->resource.toUtf8());
        putU32(out, static_cast<std::uint32_t>(slot->width));
        putU32(out, static_cast<std::uint32_t>(slot->height));
        putBytes(out, slot->bytes);
        // The description exists from format 3 on. The test here and the one in the reader must
        // agree, or all that follows is read from the wrong position.
        if (format >= 3) putBytes(out, slot->alt.toUtf8());
    }
}

// Reads the plain stream; the first failure stops it with the reason.
class StreamReader {
public:
    explicit StreamReader(QByteArrayView bytes) : bytes_(bytes) {}

    // The reason doubles as the failure flag, so a reason passed to fail() must not be empty.
    bool failed() const { return !why_.isEmpty(); }
    const QString& why() const { return why_; }
    bool atEnd() const { return at_ == bytes_.size(); }

    // After a failure this gives 0 without moving, so callers can run on through several reads and
    // ask failed() once.
    std::uint64_t number(int width) {
        if (failed()) return 0;
        if (bytes_.size() - at_ < width) {
            fail(QStringLiteral("the stream ends inside a number"));
            return 0;
        }
        const auto v = getLE(bytes_, at_, width);
        at_ += width;
        return v;
    }

    QByteArrayView blob() {
        const auto length = number(4);
        if (failed()) return {};
        // The claimed length is compared with what remains before anything is cut out, so a
        // damaged length cannot reach past the buffer.
        if (static_cast<std::uint64_t>(bytes_.size() - at_) < length) {
            fail(QStringLiteral("a text or picture runs past the end of the stream"));
            return {};
        }
        const auto view = bytes_.sliced(at_, static_cast<qsizetype>(length));
        at_ += static_cast<qsizetype>(length);
        // This is a view into the caller's buffer and not a copy; it must be converted or copied
        // before that buffer is wiped or freed.
        return view;
    }

    std::vector<QString> rows() {
        const auto count = number(4);
        std::vector<QString> out;
        // The failure also ends the loop below before its first turn, so an absurd count costs no
        // memory.
        if (count > kMaxRows) fail(QStringLiteral("a list claims too many rows"));
        for (std::uint64_t i = 0; i < count && !failed(); ++i) {
            const auto text = blob();
            out.push_back(QString::fromUtf8(text));
        }
        return out;
    }

    template <std::size_t Count>
    void family(std::array<std::vector<QString>, Count>& lists) {
        // If an earlier read has failed, number() gives 0 and this comparison fails as well, but
        // fail() keeps the first reason.
        if (number(4) != Count) fail(QStringLiteral("a list family has the wrong number of lists"));
        for (auto& rows : lists) {
            if (failed()) return;
            // The loop variable hides the method of the same name, hence the explicit `this`.
            rows = this->rows();
        }
    }

    void pictures(std::array<std::optional<Picture>, kListCount>& slots, std::uint64_t format) {
        if (number(4) != slots.size())
            fail(QStringLiteral("a picture container has the wrong number of slots"));
        for (auto& slot : slots) {
            const auto present = number(1);
            // A failed read also gives 0, so failure has to be ruled out before 0 is taken to mean
            // an empty slot.
            if (failed()) return;
            if (present == 0) continue;
            if (present != 1) {
                fail(QStringLiteral("a picture slot is neither empty nor filled"));
                return;
            }
            Picture picture;
            picture.resource = QString::fromUtf8(blob());
            picture.width = static_cast<int>(number(4));
            picture.height = static_cast<int>(number(4));
            picture.bytes = blob().toByteArray();
            if (format >= 3) picture.alt = QString::fromUtf8(blob());
            // The sizes were stored as unsigned 32-bit numbers; one of 4294967295 arrives here as
            // -1 and is refused along with 0. A read that failed above gives 0 too, but its own
            // reason stays.
            if (picture.width <= 0 || picture.height <= 0) fail(QStringLiteral("a picture has no size"));
            slot = std::move(picture);
        }
    }

private:
    void fail(const QString& why) {
        if (why_.isEmpty()) why_ = why;
    }

    QByteArrayView bytes_;
    qsizetype at_ = 0;
    QString why_;
};

// The version ends at the first zero byte, or fills all 16 bytes when there is none.
QString versionOf(QByteArrayView footer) {
    const auto field = footer.sliced(kAtVersion, kVersionField);
    const auto end = std::find(field.begin(), field.end(), '\0');
    return QString::fromLatin1(field.first(end - field.begin()));
}

// The library is initialised on the first call and the result kept. sodium_init gives 0 on
// success, 1 when it was already initialised and -1 on failure, hence the test for 0 or more.
bool sodiumReady() {
    static const bool ready = sodium_init() >= 0;
    return ready;
}

Payload failure(PayloadStatus status, QString detail, QString runnerVersion = {}) {
    Payload p;
    p.status = status;
    p.detail = std::move(detail);
    p.runnerVersion = std::move(runnerVersion);
    return p;
}

// The open block: the rows a program needs before it has its key.
QByteArray openBlock(const BundleData& data) {
    const auto& meta = data.listAwtori[0];
    // A missing row becomes an empty string, so the block has the same shape for incomplete
    // metadata.
    const auto rowOf = [&](std::size_t row) { return row < meta.size() ? meta[row].trimmed() : QString(); };
    QByteArray out;
    // The identifier comes first and the question count, as text, second. OpenPayload takes them
    // by position and refuses a block that does not have exactly two rows.
    putRows(out, {rowOf(3).toUpper(), rowOf(4)});
    return out;
}

}  // namespace

TestKey::TestKey() = default;

// Wipes the key when the object goes. sodium_memzero is used because a plain memset just before
// the end of an object's life may be optimised away.
TestKey::~TestKey() { sodium_memzero(bytes_.data(), bytes_.size()); }

// A copy holds key bytes of its own, and its own destructor wipes them; copies should be as few
// and short-lived as possible.
TestKey::TestKey(const TestKey& other) : bytes_(other.bytes_) {}

TestKey& TestKey::operator=(const TestKey& other) {
    bytes_ = other.bytes_;
    return *this;
}

std::optional<TestKey> TestKey::Generate() {
    // Never a key of zeros: without the library there is no key at all.
    if (!sodiumReady()) return std::nullopt;
    TestKey key;
    randombytes_buf(key.bytes_.data(), key.bytes_.size());
    return key;
}

// Hashes the material into a key, with the context as the hash's own key, so the same material
// gives unrelated keys under different contexts and the same key each time under one. The context
// must end in a zero byte and be at most 64 bytes long, the limit of crypto_generichash.
TestKey TestKey::Derive(QByteArrayView material, const char* context) {
    (void)sodiumReady();
    TestKey key;
    crypto_generichash(key.bytes_.data(), key.bytes_.size(),
                       reinterpret_cast<const unsigned char*>(material.data()),
                       static_cast<unsigned long long>(material.size()),
                       reinterpret_cast<const unsigned char*>(context), std::strlen(context));
    return key;
}

// Takes exactly kTestKeySize bytes; a shorter or longer input is refused, neither padded nor cut.
std::optional<TestKey> TestKey::FromBytes(QByteArrayView bytes) {
    if (bytes.size() != static_cast<qsizetype>(kTestKeySize)) return std::nullopt;
    TestKey key;
    std::memcpy(key.bytes_.data(), bytes.data(), kTestKeySize);
    return key;
}

// A short fingerprint that can stand in the open: it tells which key belongs to a test without
// giving the key away. It is stored in footers and key records, so a change to the context string
// or the hash size would make existing tests and configurations stop matching.
std::uint32_t TestKey::id() const {
    (void)sodiumReady();
    static constexpr char kContext[] = "kvarelon key id";
    std::array<unsigned char, crypto_generichash_BYTES_MIN> hash{};
    crypto_generichash(hash.data(), hash.size(), bytes_.data(), bytes_.size(),
                       reinterpret_cast<const unsigned char*>(kContext), sizeof kContext - 1);
    // The first four hash bytes, low byte first: 78 56 34 12 gives 0x12345678.
    return static_cast<std::uint32_t>(hash[0]) | static_cast<std::uint32_t>(hash[1]) << 8 |
           static_cast<std::uint32_t>(hash[2]) << 16 | static_cast<std::uint32_t>(hash[3]) << 24;
}

// Builds the record that KeyFromConfiguration reads back: mark, key and key id at fixed offsets,
// zeros elsewhere. The result contains the key itself, and wiping it is up to the caller.
QByteArray KeyRecord(const TestKey& key) {
    QByteArray record(kRecordBytes, '\0');
    std::memcpy(record.data(), kKeyRecordMark, sizeof kKeyRecordMark);
    std::memcpy(record.data() + kRecordKeyAt, key.data(), kTestKeySize);
    const std::uint32_t id = key.id();
    for (int i = 0; i < 4; ++i)
        record[kRecordKeyAt + static_cast<qsizetype>(kTestKeySize) + i] = static_cast<char>((id >> (8 * i)) & 0xFFu);
    return record;
}

// Writes to `key` only when the result is Ok, so a caller's earlier key survives a failed read. A
// file too short to hold the record is Missing; a record that is there but has the wrong mark or
// id is Damaged.
KeyRecordState KeyFromConfiguration(QByteArrayView file, TestKey& key) {
    // Records are counted from 1: a record number of 3 would start at byte 96.
    const qsizetype at = qsizetype{kKeyRecord - 1} * kRecordBytes;
    if (file.size() < at + kRecordBytes) return KeyRecordState::Missing;
    const auto record = file.sliced(at, kRecordBytes);
    if (std::memcmp(record.data(), kKeyRecordMark, sizeof kKeyRecordMark) != 0) return KeyRecordState::Damaged;
    auto found = TestKey::FromBytes(record.sliced(kRecordKeyAt, static_cast<qsizetype>(kTestKeySize)));
    if (!found || !sodiumReady()) return KeyRecordState::Damaged;
    // The stored id is compared with one computed from the key bytes just read, which shows up a
    // changed key before it is tried on a test.
    if (getLE(record, kRecordKeyAt + static_cast<qsizetype>(kTestKeySize), 4) != found->id())
        return KeyRecordState::Damaged;
    key = *found;
    return KeyRecordState::Ok;
}

KeyRecordState KeyFromConfigurationFile(const QString& path, TestKey& key) {
    QFile file(path);
    // Unbuffered, so that QFile does not keep a second copy of the key that the wipe below would
    // not reach. A file that cannot be opened counts as Missing.
    if (!file.open(QIODevice::ReadOnly | QIODevice::Unbuffered)) return KeyRecordState::Missing;
    QByteArray head(qsizetype{kKeyRecord} * kRecordBytes, '\0');
    // Reading stops after the key record. An error gives -1, which the next line turns into an
    // empty view and so into Missing.
    const qint64 got = file.read(head.data(), head.size());
    const auto state = KeyFromConfiguration(QByteArrayView(head).first(std::max<qint64>(got, 0)), key);
    sodium_memzero(head.data(), static_cast<std::size_t>(head.size()));
    return state;
}

// Writes the plain stream. The order of these calls is the file layout and must match
// DeserializeBundle line by line; a change to either needs a new format number, with the old
// layout still readable for as long as its number is accepted.
QByteArray SerializeBundle(const BundleData& data, std::uint16_t format) {
    QByteArray out;
    out.append(kStreamMagic, sizeof kStreamMagic);
    putU16(out, format);
    putFamily(out, data.textWyp);
    putFamily(out, data.listAwtori);
    putFamily(out, data.distrak);
    putFamily(out, data.otgowori);
    putFamily(out, data.textOpis);
    putRows(out, data.grafikaSpiW);
    putRows(out, data.grafikaSpiO);
    putFamily(out, data.revGraf);
    putPictures(out, data.grafikaW, format);
    putPictures(out, data.grafikaO, format);
    return out;
}

std::optional<BundleData> DeserializeBundle(QByteArrayView bytes, QString& why) {
    // Ten bytes are the 8 of the magic and the 2 of the format number, the least that the steps
    // below need.
    if (bytes.size() < 10 || std::memcmp(bytes.data(), kStreamMagic, sizeof kStreamMagic) != 0) {
        why = QStringLiteral("not a test bundle stream");
        return std::nullopt;
    }
    StreamReader r(bytes.sliced(sizeof kStreamMagic));
    const std::uint64_t format = r.number(2);
    // Checked before any content is read, because the number decides which fields a picture has.
    if (format < kOldestPayloadFormat || format > kPayloadFormat) {
        why = QStringLiteral("the bundle stream has another format");
        return std::nullopt;
    }
    BundleData d;
    // The result is not tested between these calls: after the first failure the rest read nothing,
    // and the check at the end discards the half-filled bundle.
    r.family(d.textWyp);
    r.family(d.listAwtori);
    r.family(d.distrak);
    r.family(d.otgowori);
    r.family(d.textOpis);
    d.grafikaSpiW = r.rows();
    d.grafikaSpiO = r.rows();
    r.family(d.revGraf);
    r.pictures(d.grafikaW, format);
    r.pictures(d.grafikaO, format);
    // A stream that parses but leaves bytes over is refused too, since it was not written with
    // this layout.
    if (!r.failed() && !r.atEnd()) {
        why = QStringLiteral("bytes follow the end of the bundle stream");
        return std::nullopt;
    }
    if (r.failed()) {
        why = r.why();
        return std::nullopt;
    }
    return d;
}

// Produces the sealed stream, then the open block, then the footer, ready to be appended to a
// program. The result is empty when the library cannot start or the open block is too long, so the
// caller must check for that.
QByteArray SealBundle(const BundleData& data, const QString& runnerVersion, const TestKey& key,
                      std::uint16_t format) {
    if (!sodiumReady()) return {};
    QByteArray plain = SerializeBundle(data, format);
    const QByteArray open = openBlock(data);
    // The footer stores this length in 16 bits; 65536 would be written as 0.
    if (open.size() > 0xFFFF) return {};

    QByteArray footer;
    putU16(footer, format);
    putU16(footer, static_cast<std::uint16_t>(open.size()));
    // The field holds 16 Latin-1 characters. A longer version, or one with other characters, would
    // not compare equal to the runner's version when the test is opened.
    QByteArray version = runnerVersion.toLatin1().left(kVersionField);
    version.resize(kVersionField, '\0');
    footer.append(version);
    // The claimed length includes the authentication tag: a stream of 1000 bytes is entered as
    // 1016.
    putU64(footer, static_cast<std::uint64_t>(plain.size() + kTagSize));
    // The nonce is a keyed hash of the stream: the same test and key give
    // the same bytes (the demo's build is reproducible), and two different
    // tests never share a nonce under one key.
    QByteArray nonce(kNonceSize, Qt::Uninitialized);
    crypto_generichash(reinterpret_cast<unsigned char*>(nonce.data()), static_cast<std::size_t>(nonce.size()),
                       reinterpret_cast<const unsigned char*>(plain.constData()),
                       static_cast<unsigned long long>(plain.size()), key.data(), kTestKeySize);
    footer.append(nonce);
    putU32(footer, key.id());
    footer.append(kFooterMagic, sizeof kFooterMagic);
    // The seal covers these bytes as well, although they stay readable. A change to the
    // identifier, question count, version or lengths therefore makes decryption fail. The footer
    // must be complete by this point.
    const QByteArray additional = open + footer;

    QByteArray sealed(plain.size() + kTagSize, Qt::Uninitialized);
    unsigned long long sealedLength = 0;
    crypto_aead_xchacha20poly1305_ietf_encrypt(reinterpret_cast<unsigned char*>(sealed.data()), &sealedLength,
                                               reinterpret_cast<const unsigned char*>(plain.constData()),
                                               static_cast<unsigned long long>(plain.size()),
                                               reinterpret_cast<const unsigned char*>(additional.constData()),
                                               static_cast<unsigned long long>(additional.size()), nullptr,
                                               reinterpret_cast<const unsigned char*>(nonce.constData()),
                                               key.data());
    // The plain stream holds the whole test with its answers, so it is overwritten as soon as the
    // sealed copy exists.
    sodium_memzero(plain.data(), static_cast<std::size_t>(plain.size()));
    sealed.resize(static_cast<qsizetype>(sealedLength));
    // The footer has to come last, since readers look for its magic in the final 8 bytes.
    return sealed + additional;
}

// Opens the test that ends exactly at the end of `carrier`; whatever stands before it is ignored.
// The checks run from cheap to costly, and each relies on the ones before it. A null key is
// allowed: the result is then KeyMissing, with the identifier, question count and key id filled
// in, so a caller can learn which key is needed. An empty runnerVersion skips the version
// comparison.
Payload OpenPayload(QByteArrayView carrier, const QString& runnerVersion, const TestKey* key) {
    if (carrier.size() < kPayloadFooterSize ||
        std::memcmp(carrier.data() + carrier.size() - 8, kFooterMagic, sizeof kFooterMagic) != 0) {
        return failure(PayloadStatus::Missing, QStringLiteral("no test is appended to the program"));
    }
    const auto footer = carrier.last(kPayloadFooterSize);
    const auto format = getLE(footer, kAtFormat, 2);
    const QString madeFor = versionOf(footer);
    if (format < kOldestPayloadFormat || format > kPayloadFormat) {
        return failure(PayloadStatus::OtherFormat,
                       QStringLiteral("the test is stored in format %1; this program reads formats %2 to %3")
                           .arg(format)
                           .arg(kOldestPayloadFormat)
                           .arg(kPayloadFormat),
                       madeFor);
    }
    const auto openLength = static_cast<qsizetype>(getLE(footer, kAtOpenLength, 2));
    const auto length = getLE(footer, kAtLength, 8);
    const qsizetype beforeFooter = carrier.size() - kPayloadFooterSize;
    // Room left for the sealed part. The subtraction can go below zero with a damaged footer, and
    // the cast would turn that into a huge number, so it is held at 0 first.
    const auto available = static_cast<std::uint64_t>(std::max<qsizetype>(0, beforeFooter - openLength));
    if (length > kMaxPayloadBytes) {
        // No test is that large: a damaged footer, not a cut file.
        return failure(PayloadStatus::Damaged,
                       QStringLiteral("the test claims %1 bytes, more than the %2 a test may have")
                           .arg(length)
                           .arg(kMaxPayloadBytes),
                       madeFor);
    }
    // With a carrier of 1064 bytes, 1000 stand before the footer. An open block of 20 leaves 980,
    // so a claimed length of 990 is Cut, and the detail says 1010 claimed and 1000 there.
    if (openLength > beforeFooter || length > available) {
        return failure(PayloadStatus::Cut,
                       QStringLiteral("the test claims %1 bytes, but only %2 are there")
                           .arg(length + static_cast<std::uint64_t>(openLength))
                           .arg(beforeFooter),
                       madeFor);
    }
    // The open block and the footer, as the seal authenticates them.
    const auto additional = carrier.last(kPayloadFooterSize + openLength);
    std::vector<QString> open;
    {
        StreamReader r(additional.first(openLength));
        open = r.rows();
        // The block must parse, be used up to its last byte and hold two rows; the indexes 0 and 1
        // below depend on it.
        if (r.failed() || !r.atEnd() || open.size() != 2)
            return failure(PayloadStatus::Damaged, QStringLiteral("the test's open block is damaged"), madeFor);
    }
    Payload found;
    found.runnerVersion = madeFor;
    found.identifier = open[0];
    // Text that is not a number gives 0. These fields are read ahead of decryption, so they count
    // as authenticated only in a result that got past the decrypt call.
    found.questionCount = open[1].toInt();
    found.keyId = static_cast<std::uint32_t>(getLE(footer, kAtKeyId, 4));
    // Copies what is known so far into the refusal, so the identifier, version and key id stay
    // available for messages or for finding the right key.
    const auto refused = [&](PayloadStatus status, const QString& detail) {
        Payload p = found;
        p.status = status;
        p.detail = detail;
        return p;
    };
    if (key == nullptr)
        return refused(PayloadStatus::KeyMissing, QStringLiteral("the test is sealed with a key of its own, "
                                                                 "which the exam's configuration carries"));
    // Comparing ids first separates a wrong key from a damaged test; decryption alone would fail
    // the same way for both.
    if (!sodiumReady() || key->id() != found.keyId)
        return refused(PayloadStatus::KeyWrong, QStringLiteral("the key given is not the key of this test"));
    // A length below the tag size would make the size of the plain buffer negative.
    if (length < static_cast<std::uint64_t>(kTagSize)) {
        return refused(PayloadStatus::Damaged, QStringLiteral("the test is too short to be one"));
    }
    // The sealed part ends where the open block begins. With 1000 bytes before the footer, an open
    // block of 20 and a length of 900, it starts at byte 80; the 80 bytes before it belong to the
    // program.
    const auto sealed = carrier.sliced(beforeFooter - openLength - static_cast<qsizetype>(length),
                                       static_cast<qsizetype>(length));
    QByteArray plain(sealed.size() - kTagSize, Qt::Uninitialized);
    unsigned long long plainLength = 0;
    // Decrypts and verifies in one call. The nonce comes from the footer, and the additional bytes
    // must be exactly those used when sealing, open block and footer together; any difference
    // gives a nonzero result.
    if (crypto_aead_xchacha20poly1305_ietf_decrypt(
            reinterpret_cast<unsigned char*>(plain.data()), &plainLength, nullptr,
            reinterpret_cast<const unsigned char*>(sealed.data()),
            static_cast<unsigned long long>(sealed.size()),
            reinterpret_cast<const unsigned char*>(additional.data()),
            static_cast<unsigned long long>(additional.size()),
            reinterpret_cast<const unsigned char*>(footer.data() + kAtNonce), key->data()) != 0) {
        return refused(PayloadStatus::Damaged,
                       QStringLiteral("the test does not pass its authentication check (changed or damaged)"));
    }
    // Comes after decryption so that the version compared is an authenticated one. This return
    // leaves early and has to wipe the plain stream itself.
    if (!runnerVersion.isEmpty() && madeFor != runnerVersion) {
        sodium_memzero(plain.data(), static_cast<std::size_t>(plain.size()));
        return refused(PayloadStatus::OtherRunner,
                       QStringLiteral("the test was made for runner %1; this is %2").arg(madeFor, runnerVersion));
    }
    QString why;
    auto data = DeserializeBundle(plain, why);
    // The texts live on in the bundle only; the stream they came from goes.
    sodium_memzero(plain.data(), static_cast<std::size_t>(plain.size()));
    if (!data) return refused(PayloadStatus::Damaged, why);
    found.status = PayloadStatus::Ok;
    found.data = std::move(data);
    return found;
}

namespace {

// Where the ELF file's own image ends: after its last section, its section
// headers and its program headers. Nothing when it is not a 64-bit
// little-endian ELF file.
std::optional<qint64> elfImageEnd(QFile& file) {
    if (!file.seek(0)) return std::nullopt;
    const QByteArray head = file.read(64);
    // The class byte must be 2 for 64-bit and the data byte 1 for little-endian, because the
    // offsets and getLE below hold only for that layout.
    if (head.size() < 64 || !head.startsWith("\x7F" "ELF") || head[4] != 2 || head[5] != 1) return std::nullopt;
    const auto programAt = getLE(head, 0x20, 8);
    const auto sectionAt = getLE(head, 0x28, 8);
    const auto programSize = getLE(head, 0x36, 2);
    const auto programs = getLE(head, 0x38, 2);
    const auto sectionSize = getLE(head, 0x3A, 2);
    const auto sections = getLE(head, 0x3C, 2);
    const auto size = static_cast<std::uint64_t>(file.size());
    // Starts from the end of the two header tables; the loops below push it further for contents
    // that lie beyond them.
    std::uint64_t end = std::max(programAt + programs * programSize, sectionAt + sections * sectionSize);
    // 64 and 56 bytes are the standard entry sizes of the two tables; the field offsets used below
    // lie within them.
    if (end > size || sectionSize < 64 || programSize < 56) return std::nullopt;
    if (!file.seek(static_cast<qint64>(sectionAt))) return std::nullopt;
    const QByteArray table = file.read(static_cast<qint64>(sections * sectionSize));
    for (std::uint64_t i = 0; i * sectionSize + 64 <= static_cast<std::uint64_t>(table.size()); ++i) {
        const auto at = static_cast<qsizetype>(i * sectionSize);
        // Such a section, .bss for one, has a size but no bytes in the file; counting it would put
        // the end too far on.
        if (getLE(table, at + 4, 4) == 8 /* SHT_NOBITS */) continue;
        // File offset at 0x18 plus size at 0x20: a section at 4096 with 512 bytes moves the end to
        // at least 4608.
        end = std::max(end, getLE(table, at + 0x18, 8) + getLE(table, at + 0x20, 8));
    }
    if (!file.seek(static_cast<qint64>(programAt))) return std::nullopt;
    const QByteArray headers = file.read(static_cast<qint64>(programs * programSize));
    for (std::uint64_t i = 0; i * programSize + 56 <= static_cast<std::uint64_t>(headers.size()); ++i) {
        const auto at = static_cast<qsizetype>(i * programSize);
        // File offset plus the size in the file, not the size in memory, which may be larger.
        end = std::max(end, getLE(headers, at + 8, 8) + getLE(headers, at + 0x20, 8));
    }
    // An image that claims to reach past the file gives nothing, so no bytes can be said to follow
    // it.
    return end > size ? std::nullopt : std::optional<qint64>(static_cast<qint64>(end));
}

// A program without a footer at its end: what follows the runner's image.
Payload withoutFooterAtTheEnd(QFile& file, const QString& runnerVersion, const TestKey* key) {
    const Payload missing = failure(PayloadStatus::Missing, QStringLiteral("no test is appended to the program"));
    const auto imageEnd = elfImageEnd(file);
    const qint64 size = file.size();
    // Without a known image end, or with nothing behind it, there is no sign that a test was ever
    // appended.
    if (!imageEnd || *imageEnd >= size) return missing;
    // Reads at most one largest test and two footers, counted from the end of the file, however
    // much follows the image.
    const qint64 tail = std::min<qint64>(size - *imageEnd,
                                         static_cast<qint64>(kMaxPayloadBytes) + 2 * kPayloadFooterSize);
    if (!file.seek(size - tail)) return failure(PayloadStatus::Unreadable, file.errorString());
    const QByteArray after = file.read(tail);
    // The last occurrence is taken, as the end of the test is what matters and an earlier match
    // may be chance bytes in its contents.
    const qsizetype magic = after.lastIndexOf(QByteArrayView(kFooterMagic, sizeof kFooterMagic));
    if (magic < 0) {
        return failure(PayloadStatus::Cut, QStringLiteral("%1 bytes follow the runner, but not the end of a test "
                                                          "(the program was cut short)")
                                               .arg(size - *imageEnd));
    }
    const qsizetype testEnd = magic + static_cast<qsizetype>(sizeof kFooterMagic);
    Payload found = OpenPayload(QByteArrayView(after).first(testEnd), runnerVersion, key);
    // These four results mean the footer and open block made sense at that spot: a test really
    // ends there, and the bytes after it are the trouble. Even a test that opens is refused. With
    // the magic at 5000 in a tail of 5100 bytes the test ends at 5008, and 92 bytes are reported
    // as added.
    if (found.status == PayloadStatus::Ok || found.status == PayloadStatus::OtherRunner ||
        found.status == PayloadStatus::KeyMissing || found.status == PayloadStatus::KeyWrong) {
        return failure(PayloadStatus::Appended,
                       QStringLiteral("%1 bytes were added after the test").arg(after.size() - testEnd),
                       found.runnerVersion);
    }
    return found;
}

}  // namespace

// Reads the test at the end of a program without loading the whole file: first the footer, then
// just the bytes it claims. If the footer magic is not in place, the space behind the program
// image is examined to tell a cut or extended file from a program with no test.
Payload ReadProgramPayload(const QString& programFile, const QString& runnerVersion, const TestKey* key) {
    QFile file(programFile);
    if (!file.open(QIODevice::ReadOnly)) {
        return failure(PayloadStatus::Unreadable, file.errorString());
    }
    const qint64 size = file.size();
    if (size < kPayloadFooterSize || !file.seek(size - kPayloadFooterSize)) {
        return failure(PayloadStatus::Missing, QStringLiteral("no test is appended to the program"));
    }
    const QByteArray footer = file.read(kPayloadFooterSize);
    if (footer.size() != kPayloadFooterSize) return failure(PayloadStatus::Unreadable, file.errorString());
    if (std::memcmp(footer.constData() + kAtMagic, kFooterMagic, sizeof kFooterMagic) != 0) {
        return withoutFooterAtTheEnd(file, runnerVersion, key);
    }
    // Only as much as the footer claims and the file holds; OpenPayload
    // tells a cut file from a damaged one.
    const auto claimed = getLE(footer, kAtLength, 8) + getLE(footer, kAtOpenLength, 2);
    const auto before = static_cast<std::uint64_t>(size - kPayloadFooterSize);
    // In a file of 10064 bytes whose footer claims 1016 and 20, this gives 1036; reading starts at
    // 8964 and takes 1100 bytes with the footer. Too large a claim is reduced to what the file has
    // or a test may have, and OpenPayload then sees the mismatch.
    const auto take = static_cast<qint64>(std::min({claimed, before, kMaxPayloadBytes}));
    if (!file.seek(size - kPayloadFooterSize - take))
        return failure(PayloadStatus::Unreadable, file.errorString());
    const QByteArray carrier = file.read(take + kPayloadFooterSize);
    // A short read is reported as Unreadable here, or it would look like a file that was cut.
    if (carrier.size() != take + kPayloadFooterSize)
        return failure(PayloadStatus::Unreadable, file.errorString());
    return OpenPayload(carrier, runnerVersion, key);
}

// Tries the end of the file first and searches the whole program only when that gives Missing. Any
// other failure is returned as it is, so a damaged appended test is not passed over for something
// found further in.
Payload FindProgramPayload(const QString& programFile, const QString& runnerVersion, const TestKey* key) {
    Payload appended = ReadProgramPayload(programFile, runnerVersion, key);
    if (appended.status != PayloadStatus::Missing) return appended;
    QFile file(programFile);
    if (!file.open(QIODevice::ReadOnly)) return failure(PayloadStatus::Unreadable, file.errorString());
    // The search loads the whole file into memory, so beyond this size it is not made and the
    // answer stays Missing.
    if (static_cast<std::uint64_t>(file.size()) > 4 * kMaxPayloadBytes) return appended;
    const QByteArray all = file.readAll();
    const QByteArrayView magic(kFooterMagic, sizeof kFooterMagic);
    // A compiled-in test ends with its footer somewhere inside the program;
    // the magic also stands in the reading code itself, which fails to open.
    for (qsizetype at = all.indexOf(magic); at >= 0; at = all.indexOf(magic, at + 1)) {
        const qsizetype end = at + magic.size();
        // Too near the start for a whole footer to end here; the search moves on by one byte.
        if (end < kPayloadFooterSize) continue;
        // The view is cut right after this magic, because OpenPayload expects the footer to be the
        // last thing it is given.
        Payload found = OpenPayload(QByteArrayView(all).first(end), runnerVersion, key);
        // The other results are taken for a chance match and the search continues. The first place
        // that yields one of these four decides the answer.
        if (found.status == PayloadStatus::Ok || found.status == PayloadStatus::OtherRunner ||
            found.status == PayloadStatus::KeyMissing || found.status == PayloadStatus::KeyWrong)
            return found;
    }
    return appended;
}

// Gives the text shown to the user, or an empty string for Ok. Except for Unreadable, the English
// `detail` is left out, so it is free for logs.
QString PayloadMessage(const Payload& payload, const QString& program, const QString& runnerVersion) {
    const QString name = QFileInfo(program).fileName();
    switch (payload.status) {
        case PayloadStatus::Ok:
            return {};
        case PayloadStatus::Missing:
            return QStringLiteral(
                       "В програмата „%1“ няма тест: или е копирана непълно, или е изпълнителят без тест. "
                       "Копирайте я отново или добавете тест с „kvarelon-author build“.")
                .arg(name);
        case PayloadStatus::Cut:
            return QStringLiteral(
                       "Тестът в програмата „%1“ е непълен: файлът е отрязан при копирането. "
                       "Копирайте програмата отново.")
                .arg(name);
        case PayloadStatus::Appended:
            return QStringLiteral(
                       "След теста в програмата „%1“ са добавени байтове: файлът е променен, след като е "
                       "направен. Копирайте програмата отново или я направете наново с „kvarelon-author build“.")
                .arg(name);
        case PayloadStatus::Damaged:
            return QStringLiteral(
                       "Тестът в програмата „%1“ е повреден или променен и не може да бъде зареден. "
                       "Копирайте програмата отново или я направете наново с „kvarelon-author build“.")
                .arg(name);
        case PayloadStatus::OtherFormat:
            return QStringLiteral(
                       "Тестът в програмата „%1“ е записан във формат, който тази версия на Кварелон (%2) "
                       "не чете. Направете програмата наново с „kvarelon-author build“ от тази версия.")
                .arg(name, runnerVersion);
        case PayloadStatus::OtherRunner:
            return QStringLiteral(
                       "Тестът в програмата „%1“ е направен за Кварелон %2, а тази програма е версия %3. "
                       "Направете програмата наново с „kvarelon-author build“ от тази версия.")
                .arg(name, payload.runnerVersion, runnerVersion);
        case PayloadStatus::Unreadable:
            // Both values go into one arg() call, which replaces the marks in a single pass; with
            // two chained calls, a "%2" in the file name would itself be replaced.
            return QStringLiteral("Програмата „%1“ не може да бъде прочетена: %2").arg(name, payload.detail);
        case PayloadStatus::KeyMissing:
            // The three key messages name `keyFile`, which the reading functions above do not fill
            // in; it has to be set before this call or the text has a gap there.
            return QStringLiteral(
                       "Липсва конфигурацията на изпита с ключа на теста в програмата „%1“ (%2): "
                       "копирайте файла, направен с „kvarelon-config build … --test“ от папката на теста.")
                .arg(name, payload.keyFile);
        case PayloadStatus::KeyWrong:
            return QStringLiteral(
                       "Ключът в конфигурацията на изпита %2 не е на теста в програмата „%1“: направете я "
                       "наново с „kvarelon-config build … --test“ от папката, от която е направена програмата.")
                .arg(name, payload.keyFile);
        case PayloadStatus::KeyDamaged:
            return QStringLiteral(
                       "Ключът в конфигурацията на изпита %2 е повреден и тестът в програмата „%1“ не може да "
                       "бъде отворен: копирайте файла отново или го направете наново с „kvarelon-config build“.")
                .arg(name, payload.keyFile);
    }
    // Reached only by a value outside the list. The switch has no default, so a compiler can warn
    // when a new status has no message.
    return {};
}

}  // namespace kv::content
