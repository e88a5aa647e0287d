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

constexpr char kStreamMagic[8] = {'K', 'V', 'B', 'U', 'N', 'D', 'L', 'E'};
constexpr char kFooterMagic[8] = {'K', 'V', 'A', 'R', 'T', 'E', 'S', 'T'};
constexpr qsizetype kVersionField = 16;
constexpr qsizetype kNonceSize = crypto_aead_xchacha20poly1305_ietf_NPUBBYTES;
constexpr qsizetype kTagSize = crypto_aead_xchacha20poly1305_ietf_ABYTES;
static_assert(2 + 2 + kVersionField + 8 + kNonceSize + 4 + 8 == kPayloadFooterSize);

// Offsets in the footer.
constexpr qsizetype kAtFormat = 0;
constexpr qsizetype kAtVersion = 4;
constexpr qsizetype kAtLength = kAtVersion + kVersionField;
constexpr qsizetype kAtNonce = kAtLength + 8;
constexpr qsizetype kAtMagic = kPayloadFooterSize - 8;

// The key every runner opens its test with. It keeps the test from plain
// view and an edited byte out; it is no secret from whoever takes the
// program apart (the docs say so).
constexpr std::array<unsigned char, crypto_aead_xchacha20poly1305_ietf_KEYBYTES> kKey = {
    0x0b, 0x7f, 0xc8, 0x95, 0x84, 0x9f, 0x43, 0x62, 0x1a, 0x9c, 0x18, 0x85, 0x88, 0xea, 0x7a, 0x1a,
    0x3a, 0x4c, 0x33, 0x9c, 0x29, 0xcb, 0xd1, 0x05, 0x1d, 0xba, 0x8e, 0x49, 0x27, 0xdc, 0xc5, 0xd4};

// Lists of rows and picture slots hold at most this many entries; anything
// larger in a stream is damage.
constexpr std::uint32_t kMaxRows = 100000;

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

std::uint64_t getLE(QByteArrayView bytes, qsizetype at, int width) {
    std::uint64_t v = 0;
    for (int i = width - 1; i >= 0; --i) {
        v = (v << 8) | static_cast<unsigned char>(bytes[at + i]);
    }
    return v;
}

void putBytes(QByteArray& out, QByteArrayView bytes) {
    putU32(out, static_cast<std::uint32_t>(bytes.size()));
    out.append(bytes);
}

void putRows(QByteArray& out, const std::vector<QString>& rows) {
    putU32(out, static_cast<std::uint32_t>(rows.size()));
    for (const QString& row : rows) putBytes(out, row.toUtf8());
}

template <std::size_t Count>
void putFamily(QByteArray& out, const std::array<std::vector<QString>, Count>& lists) {
    putU32(out, static_cast<std::uint32_t>(Count));
    for (const auto& rows : lists) putRows(out, rows);
}

void putPictures(QByteArray& out, const std::array<std::optional<Picture>, kListCount>& slots) {
    putU32(out, static_cast<std::uint32_t>(slots.size()));
    for (const auto& slot : slots) {
        out.append(static_cast<char>(slot ? 1 : 0));
        if (!slot) continue;
        putBytes(out, slot->resource.toUtf8());
        putU32(out, static_cast<std::uint32_t>(slot->width));
        putU32(out, static_cast<std::uint32_t>(slot->height));
        putBytes(out, slot->bytes);
    }
}

// Reads the plain stream; the first failure stops it with the reason.
class StreamReader {
public:
    explicit StreamReader(QByteArrayView bytes) : bytes_(bytes) {}

    bool failed() const { return !why_.isEmpty(); }
    const QString& why() const { return why_; }
    bool atEnd() const { return at_ == bytes_.size(); }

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
        if (static_cast<std::uint64_t>(bytes_.size() - at_) < length) {
            fail(QStringLiteral("a text or picture runs past the end of the stream"));
            return {};
        }
        const auto view = bytes_.sliced(at_, static_cast<qsizetype>(length));
        at_ += static_cast<qsizetype>(length);
        return view;
    }

    std::vector<QString> rows() {
        const auto count = number(4);
        std::vector<QString> out;
        if (count > kMaxRows) fail(QStringLiteral("a list claims too many rows"));
        for (std::uint64_t i = 0; i < count && !failed(); ++i) {
            const auto text = blob();
            out.push_back(QString::fromUtf8(text));
        }
        return out;
    }

    template <std::size_t Count>
    void family(std::array<std::vector<QString>, Count>& lists) {
        if (number(4) != Count) fail(QStringLiteral("a list family has the wrong number of lists"));
        for (auto& rows : lists) {
            if (failed()) return;
            rows = this->rows();
        }
    }

    void pictures(std::array<std::optional<Picture>, kListCount>& slots) {
        if (number(4) != slots.size())
            fail(QStringLiteral("a picture container has the wrong number of slots"));
        for (auto& slot : slots) {
            const auto present = number(1);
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

QString versionOf(QByteArrayView footer) {
    const auto field = footer.sliced(kAtVersion, kVersionField);
    const auto end = std::find(field.begin(), field.end(), '\0');
    return QString::fromLatin1(field.first(end - field.begin()));
}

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

}  // namespace

QByteArray SerializeBundle(const BundleData& data) {
    QByteArray out;
    out.append(kStreamMagic, sizeof kStreamMagic);
    putU16(out, kPayloadFormat);
    putFamily(out, data.textWyp);
    putFamily(out, data.listAwtori);
    putFamily(out, data.distrak);
    putFamily(out, data.otgowori);
    putFamily(out, data.textOpis);
    putRows(out, data.grafikaSpiW);
    putRows(out, data.grafikaSpiO);
    putFamily(out, data.revGraf);
    putPictures(out, data.grafikaW);
    putPictures(out, data.grafikaO);
    return out;
}

std::optional<BundleData> DeserializeBundle(QByteArrayView bytes, QString& why) {
    if (bytes.size() < 10 || std::memcmp(bytes.data(), kStreamMagic, sizeof kStreamMagic) != 0) {
        why = QStringLiteral("not a test bundle stream");
        return std::nullopt;
    }
    StreamReader r(bytes.sliced(sizeof kStreamMagic));
    if (r.number(2) != kPayloadFormat) {
        why = QStringLiteral("the bundle stream has another format");
        return std::nullopt;
    }
    BundleData d;
    r.family(d.textWyp);
    r.family(d.listAwtori);
    r.family(d.distrak);
    r.family(d.otgowori);
    r.family(d.textOpis);
    d.grafikaSpiW = r.rows();
    d.grafikaSpiO = r.rows();
    r.family(d.revGraf);
    r.pictures(d.grafikaW);
    r.pictures(d.grafikaO);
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

QByteArray SealBundle(const BundleData& data, const QString& runnerVersion) {
    if (!sodiumReady()) return {};
    const QByteArray plain = SerializeBundle(data);

    QByteArray footer;
    putU16(footer, kPayloadFormat);
    putU16(footer, 0);
    QByteArray version = runnerVersion.toLatin1().left(kVersionField);
    version.resize(kVersionField, '\0');
    footer.append(version);
    putU64(footer, static_cast<std::uint64_t>(plain.size() + kTagSize));
    // The nonce is a keyed hash of the stream: the same test gives the same
    // bytes (reproducible builds), and two different tests never share a
    // nonce.
    QByteArray nonce(kNonceSize, Qt::Uninitialized);
    crypto_generichash(reinterpret_cast<unsigned char*>(nonce.data()), static_cast<std::size_t>(nonce.size()),
                       reinterpret_cast<const unsigned char*>(plain.constData()),
                       static_cast<unsigned long long>(plain.size()), kKey.data(), kKey.size());
    footer.append(nonce);
    putU32(footer, 0);
    footer.append(kFooterMagic, sizeof kFooterMagic);

    QByteArray sealed(plain.size() + kTagSize, Qt::Uninitialized);
    unsigned long long sealedLength = 0;
    crypto_aead_xchacha20poly1305_ietf_encrypt(reinterpret_cast<unsigned char*>(sealed.data()), &sealedLength,
                                               reinterpret_cast<const unsigned char*>(plain.constData()),
                                               static_cast<unsigned long long>(plain.size()),
                                               reinterpret_cast<const unsigned char*>(footer.constData()),
                                               static_cast<unsigned long long>(footer.size()), nullptr,
                                               reinterpret_cast<const unsigned char*>(nonce.constData()),
                                               kKey.data());
    sealed.resize(static_cast<qsizetype>(sealedLength));
    return sealed + footer;
}

Payload OpenPayload(QByteArrayView carrier, const QString& runnerVersion) {
    if (carrier.size() < kPayloadFooterSize ||
        std::memcmp(carrier.data() + carrier.size() - 8, kFooterMagic, sizeof kFooterMagic) != 0) {
        return failure(PayloadStatus::Missing, QStringLiteral("no test is appended to the program"));
    }
    const auto footer = carrier.last(kPayloadFooterSize);
    const auto format = getLE(footer, kAtFormat, 2);
    const QString madeFor = versionOf(footer);
    if (format != kPayloadFormat) {
        return failure(PayloadStatus::OtherFormat,
                       QStringLiteral("the test is stored in format %1; this program reads format %2")
                           .arg(format)
                           .arg(kPayloadFormat),
                       madeFor);
    }
    const auto length = getLE(footer, kAtLength, 8);
    const auto available = static_cast<std::uint64_t>(carrier.size() - kPayloadFooterSize);
    if (length > kMaxPayloadBytes) {
        // No test is that large: a damaged footer, not a cut file.
        return failure(PayloadStatus::Damaged,
                       QStringLiteral("the test claims %1 bytes, more than the %2 a test may have")
                           .arg(length)
                           .arg(kMaxPayloadBytes),
                       madeFor);
    }
    if (length > available) {
        return failure(
            PayloadStatus::Cut,
            QStringLiteral("the test claims %1 bytes, but only %2 are there").arg(length).arg(available),
            madeFor);
    }
    if (length < static_cast<std::uint64_t>(kTagSize) || !sodiumReady()) {
        return failure(PayloadStatus::Damaged, QStringLiteral("the test is too short to be one"), madeFor);
    }
    const auto sealed = carrier.sliced(carrier.size() - kPayloadFooterSize - static_cast<qsizetype>(length),
                                       static_cast<qsizetype>(length));
    QByteArray plain(sealed.size() - kTagSize, Qt::Uninitialized);
    unsigned long long plainLength = 0;
    if (crypto_aead_xchacha20poly1305_ietf_decrypt(
            reinterpret_cast<unsigned char*>(plain.data()), &plainLength, nullptr,
            reinterpret_cast<const unsigned char*>(sealed.data()),
            static_cast<unsigned long long>(sealed.size()),
            reinterpret_cast<const unsigned char*>(footer.data()),
            static_cast<unsigned long long>(footer.size()),
            reinterpret_cast<const unsigned char*>(footer.data() + kAtNonce), kKey.data()) != 0) {
        return failure(PayloadStatus::Damaged,
                       QStringLiteral("the test does not pass its authentication check (changed or damaged)"),
                       madeFor);
    }
    if (!runnerVersion.isEmpty() && madeFor != runnerVersion) {
        return failure(
            PayloadStatus::OtherRunner,
            QStringLiteral("the test was made for runner %1; this is %2").arg(madeFor, runnerVersion),
            madeFor);
    }
    QString why;
    auto data = DeserializeBundle(plain, why);
    if (!data) return failure(PayloadStatus::Damaged, why, madeFor);
    Payload ok;
    ok.status = PayloadStatus::Ok;
    ok.data = std::move(data);
    ok.runnerVersion = madeFor;
    return ok;
}

namespace {

// Where the ELF file's own image ends: after its last section, its section
// headers and its program headers. Nothing when it is not a 64-bit
// little-endian ELF file.
std::optional<qint64> elfImageEnd(QFile& file) {
    if (!file.seek(0)) return std::nullopt;
    const QByteArray head = file.read(64);
    if (head.size() < 64 || !head.startsWith("\x7F" "ELF") || head[4] != 2 || head[5] != 1) return std::nullopt;
    const auto programAt = getLE(head, 0x20, 8);
    const auto sectionAt = getLE(head, 0x28, 8);
    const auto programSize = getLE(head, 0x36, 2);
    const auto programs = getLE(head, 0x38, 2);
    const auto sectionSize = getLE(head, 0x3A, 2);
    const auto sections = getLE(head, 0x3C, 2);
    const auto size = static_cast<std::uint64_t>(file.size());
    std::uint64_t end = std::max(programAt + programs * programSize, sectionAt + sections * sectionSize);
    if (end > size || sectionSize < 64 || programSize < 56) return std::nullopt;
    if (!file.seek(static_cast<qint64>(sectionAt))) return std::nullopt;
    const QByteArray table = file.read(static_cast<qint64>(sections * sectionSize));
    for (std::uint64_t i = 0; i * sectionSize + 64 <= static_cast<std::uint64_t>(table.size()); ++i) {
        const auto at = static_cast<qsizetype>(i * sectionSize);
        if (getLE(table, at + 4, 4) == 8 /* SHT_NOBITS */) continue;
        end = std::max(end, getLE(table, at + 0x18, 8) + getLE(table, at + 0x20, 8));
    }
    if (!file.seek(static_cast<qint64>(programAt))) return std::nullopt;
    const QByteArray headers = file.read(static_cast<qint64>(programs * programSize));
    for (std::uint64_t i = 0; i * programSize + 56 <= static_cast<std::uint64_t>(headers.size()); ++i) {
        const auto at = static_cast<qsizetype>(i * programSize);
        end = std::max(end, getLE(headers, at + 8, 8) + getLE(headers, at + 0x20, 8));
    }
    return end > size ? std::nullopt : std::optional<qint64>(static_cast<qint64>(end));
}

// A program without a footer at its end: what follows the runner's image.
Payload withoutFooterAtTheEnd(QFile& file, const QString& runnerVersion) {
    const Payload missing = failure(PayloadStatus::Missing, QStringLiteral("no test is appended to the program"));
    const auto imageEnd = elfImageEnd(file);
    const qint64 size = file.size();
    if (!imageEnd || *imageEnd >= size) return missing;
    const qint64 tail = std::min<qint64>(size - *imageEnd,
                                         static_cast<qint64>(kMaxPayloadBytes) + 2 * kPayloadFooterSize);
    if (!file.seek(size - tail)) return failure(PayloadStatus::Unreadable, file.errorString());
    const QByteArray after = file.read(tail);
    const qsizetype magic = after.lastIndexOf(QByteArrayView(kFooterMagic, sizeof kFooterMagic));
    if (magic < 0) {
        return failure(PayloadStatus::Cut, QStringLiteral("%1 bytes follow the runner, but not the end of a test "
                                                          "(the program was cut short)")
                                               .arg(size - *imageEnd));
    }
    const qsizetype testEnd = magic + static_cast<qsizetype>(sizeof kFooterMagic);
    Payload found = OpenPayload(QByteArrayView(after).first(testEnd), runnerVersion);
    if (found.status == PayloadStatus::Ok || found.status == PayloadStatus::OtherRunner) {
        return failure(PayloadStatus::Appended,
                       QStringLiteral("%1 bytes were added after the test").arg(after.size() - testEnd),
                       found.runnerVersion);
    }
    return found;
}

}  // namespace

Payload ReadProgramPayload(const QString& programFile, const QString& runnerVersion) {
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
        return withoutFooterAtTheEnd(file, runnerVersion);
    }
    // Only as much as the footer claims and the file holds; OpenPayload
    // tells a cut file from a damaged one.
    const auto claimed = getLE(footer, kAtLength, 8);
    const auto before = static_cast<std::uint64_t>(size - kPayloadFooterSize);
    const auto take = static_cast<qint64>(std::min({claimed, before, kMaxPayloadBytes}));
    if (!file.seek(size - kPayloadFooterSize - take))
        return failure(PayloadStatus::Unreadable, file.errorString());
    const QByteArray carrier = file.read(take + kPayloadFooterSize);
    if (carrier.size() != take + kPayloadFooterSize)
        return failure(PayloadStatus::Unreadable, file.errorString());
    return OpenPayload(carrier, runnerVersion);
}

Payload FindProgramPayload(const QString& programFile, const QString& runnerVersion) {
    Payload appended = ReadProgramPayload(programFile, runnerVersion);
    if (appended.status != PayloadStatus::Missing) return appended;
    QFile file(programFile);
    if (!file.open(QIODevice::ReadOnly)) return failure(PayloadStatus::Unreadable, file.errorString());
    if (static_cast<std::uint64_t>(file.size()) > 4 * kMaxPayloadBytes) return appended;
    const QByteArray all = file.readAll();
    const QByteArrayView magic(kFooterMagic, sizeof kFooterMagic);
    // A compiled-in test ends with its footer somewhere inside the program;
    // the magic also stands in the reading code itself, which fails to open.
    for (qsizetype at = all.indexOf(magic); at >= 0; at = all.indexOf(magic, at + 1)) {
        const qsizetype end = at + magic.size();
        if (end < kPayloadFooterSize) continue;
        Payload found = OpenPayload(QByteArrayView(all).first(end), runnerVersion);
        if (found.status == PayloadStatus::Ok || found.status == PayloadStatus::OtherRunner) return found;
    }
    return appended;
}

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
            return QStringLiteral("Програмата „%1“ не може да бъде прочетена: %2").arg(name, payload.detail);
    }
    return {};
}

}  // namespace kv::content
