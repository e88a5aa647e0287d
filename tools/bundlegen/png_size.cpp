/*
 * Checks PNG data without decoding pixels, and reports the picture's size and where its last chunk
 * ends. readPngSize looks only at the fixed start of the data, while walkPng calls it first and
 * then steps through the chunks, testing bounds, type and checksum, until IEND. Both return
 * nothing on failure and put the reason in `why`, worded to follow a file name; on success `why`
 * is left unchanged.
 */
#include "png_size.h"

#include "common/language.h"
#include <algorithm>
#include <array>
#include <cstdint>
#include <fstream>

namespace kv::bundlegen {

using kv::tools::Say;

namespace {

constexpr std::array<unsigned char, 8> kSignature = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};

// Signature, then the first chunk: length (4), type (4), width (4), height (4).
constexpr std::size_t kHeaderBytes = 8 + 4 + 4 + 4 + 4;

// Each byte is widened to 32 bits before the shift, so a top byte of 0x80 or more does not shift
// into the sign of an int. The bytes 00 00 01 02 give 258.
std::uint32_t bigEndian32(const unsigned char* p) {
    return (std::uint32_t{p[0]} << 24) | (std::uint32_t{p[1]} << 16) | (std::uint32_t{p[2]} << 8) |
           std::uint32_t{p[3]};
}

// The CRC-32 of PNG chunks (ISO 3309, as zlib's crc32).
std::uint32_t crc32(std::string_view bytes) {
    // The table is built once, on the first call. Each entry is the remainder for one byte value,
    // so the loop below handles a byte per step instead of a bit.
    static const auto table = [] {
        std::array<std::uint32_t, 256> t{};
        for (std::uint32_t n = 0; n < 256; ++n) {
            std::uint32_t c = n;
            for (int k = 0; k < 8; ++k) c = (c & 1u) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
            t[n] = c;
        }
        return t;
    }();
    // Starting from all ones makes leading zero bytes count, and the final XOR inverts the result.
    // The text "123456789" gives 0xCBF43926.
    std::uint32_t c = 0xFFFFFFFFu;
    for (const char ch : bytes) c = table[(c ^ static_cast<unsigned char>(ch)) & 0xFFu] ^ (c >> 8);
    return c ^ 0xFFFFFFFFu;
}

// Compares against ASCII ranges directly, so the result does not depend on the locale.
bool isChunkType(const unsigned char* t) {
    for (int i = 0; i < 4; ++i) {
        const bool letter = (t[i] >= 'A' && t[i] <= 'Z') || (t[i] >= 'a' && t[i] <= 'z');
        if (!letter) return false;
    }
    return true;
}

}  // namespace

std::optional<PngFile> walkPng(std::string_view bytes, std::string& why) {
    // Guarantees at least 24 bytes and a well-formed IHDR start. The loop still visits that first
    // chunk, since its checksum has not been tested yet.
    const auto size = readPngSize(bytes, why);
    if (!size) return std::nullopt;
    const auto* data = reinterpret_cast<const unsigned char*>(bytes.data());
    std::size_t at = kSignature.size();
    bool first = true;
    bool pixels = false;
    while (true) {
        // A chunk takes 12 bytes besides its data: length, type and checksum. `at` never passes
        // the end, so the subtraction cannot wrap.
        if (bytes.size() - at < 12) {
            why = Say("е отрязан: свършва преди парчето си IEND", "is cut short: it ends before its IEND chunk");
            return std::nullopt;
        }
        const std::uint32_t length = bigEndian32(data + at);
        const unsigned char* type = data + at + 4;
        const std::string name(reinterpret_cast<const char*>(type), 4);
        if (length > 0x7FFFFFFFu || !isChunkType(type)) {
            why = Say("е повреден: парчето на байт ", "is damaged: a chunk at byte ") + std::to_string(at) +
                  Say(" не е парче от PNG", " is not a PNG chunk");
            return std::nullopt;
        }
        // Written as a subtraction on the known size, so a huge length cannot overflow a sum. It
        // must come before the checksum is read, which lies behind the data.
        if (bytes.size() - at - 12 < length) {
            why = Say("е отрязан: парчето му ", "is cut short: its ") + name + Say(" на байт ", " chunk at byte ") +
                  std::to_string(at) + Say(" не е цяло", " is not whole");
            return std::nullopt;
        }
        const std::uint32_t stored = bigEndian32(data + at + 8 + length);
        // The checksum covers the type and the data but not the length, hence the start at `at +
        // 4` and the 4 extra bytes.
        if (crc32(bytes.substr(at + 4, 4 + std::size_t{length})) != stored) {
            why = Say("е повреден: контролната сума на парчето му ", "is damaged: the checksum of its ") + name +
                  Say(" на байт ", " chunk at byte ") + std::to_string(at) + Say(" не съвпада", " does not match");
            return std::nullopt;
        }
        // The two sides differ in two cases: the first chunk is not IHDR, or a later one is.
        if (first != (name == "IHDR")) {
            why = Say("е повреден: ", "is damaged: ") +
                  (first ? Say("първото му парче не е IHDR", "its first chunk is not IHDR")
                         : Say("има второ парче IHDR", "it has a second IHDR chunk"));
            return std::nullopt;
        }
        first = false;
        pixels = pixels || name == "IDAT";
        // An IHDR with 13 data bytes takes 25 in all, so the walk moves from byte 8 to byte 33.
        at += 12 + std::size_t{length};
        if (name == "IEND") break;
    }
    if (!pixels) {
        why = Say("е повреден: няма данни за пикселите (няма парче IDAT)",
                  "is damaged: it has no pixel data (no IDAT chunk)");
        return std::nullopt;
    }
    // `at` now stands just behind IEND, so bytes that follow the picture are not counted in its
    // length.
    return PngFile{*size, at};
}

std::optional<PngSize> readPngSize(std::string_view bytes, std::string& why) {
    // The length is tested first, so neither the signature comparison nor the fixed offsets below
    // read past the end.
    if (bytes.size() < kHeaderBytes || !std::equal(kSignature.begin(), kSignature.end(),
                                                   reinterpret_cast<const unsigned char*>(bytes.data()))) {
        why = Say("не е картина PNG", "is not a PNG picture");
        return std::nullopt;
    }
    const auto* head = reinterpret_cast<const unsigned char*>(bytes.data());
    const std::uint32_t chunkLength = bigEndian32(head + 8);
    const bool isIhdr = head[12] == 'I' && head[13] == 'H' && head[14] == 'D' && head[15] == 'R';
    const std::uint32_t width = bigEndian32(head + 16);
    const std::uint32_t height = bigEndian32(head + 20);
    // The PNG format limits both sides to 2^31 - 1 and forbids 0.
    if (chunkLength != 13 || !isIhdr || width == 0 || height == 0 || width > 0x7FFFFFFFu ||
        height > 0x7FFFFFFFu) {
        why = Say("не е картина PNG (повредено начало)", "is not a PNG picture (damaged header)");
        return std::nullopt;
    }
    // Both sides are at most 2^31 - 1 here, so they fit an int.
    return PngSize{static_cast<int>(width), static_cast<int>(height)};
}

std::optional<PngSize> readPngSize(const std::filesystem::path& file, std::string& why) {
    std::ifstream in(file, std::ios::binary);
    if (!in) {
        why = Say("не може да бъде прочетен", "cannot be read");
        return std::nullopt;
    }
    std::array<char, kHeaderBytes> head{};
    // Only the first 24 bytes are read. A shorter file gives a smaller gcount(), and the view then
    // fails the length test instead of showing the zeros left in the array.
    in.read(head.data(), static_cast<std::streamsize>(head.size()));
    return readPngSize(std::string_view(head.data(), static_cast<std::size_t>(in.gcount())), why);
}

}  // namespace kv::bundlegen
