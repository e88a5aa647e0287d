/*
 * Decides whether a picture fits the window's decode limit and, in a build with Qt Gui, turns one
 * that does not fit into a PNG that does. The size arithmetic is shared by two builds: with Qt
 * Gui, whyNotShown and forWindow go through decode(), which reads the picture under the limit and
 * gathers the decoder's messages; without it they judge by the PNG's structure and header. The
 * reasons they give are fragments meant to follow a picture's name, so the caller puts the name in
 * front. decode() changes process-wide state while it runs (Qt's message handler, its allocation
 * limit, standard error), so two calls must not overlap.
 */
#include "pictures.h"

#include <cmath>
#include <cstdint>
#include <cstdio>

#include "common/language.h"
#include "content/picture_limits.h"
#include "png_size.h"

#ifdef KVARELON_AUTHOR_CONVERTS_PICTURES
#include <sys/mman.h>
#include <unistd.h>

#include <QBuffer>
#include <QImage>
#include <QImageReader>
#include <QImageWriter>
#include <QStringList>
#endif

namespace kv::authorimport {

namespace bg = kv::bundlegen;
using kv::tools::Say;

namespace {

// MiB to bytes: a shift by 20 multiplies by 1048576. The 64-bit type is set before the shift, so
// the product cannot overflow an int.
constexpr std::uint64_t kLimitBytes = std::uint64_t{content::kPictureDecodeLimitMiB} << 20;

std::string mib(std::uint64_t bytes) {
    char text[32];
    std::snprintf(text, sizeof text, "%.1f", static_cast<double>(bytes) / (1024.0 * 1024.0));
    return text;
}

std::string pixels(std::uint64_t width, std::uint64_t height) {
    return std::to_string(width) + " x " + std::to_string(height);
}

// What Qt allocates for a picture: a row rounded up to four bytes, at
// least four bytes a pixel (the limit is applied so even to grey pictures).
std::uint64_t decodedBytes(std::uint64_t width, std::uint64_t height, int bitsPerPixel) {
    // At 32 bits 7000 x 5000 gives 7000 * 4 = 28000 bytes a row and 140000000 in all, which mib()
    // prints as 133.5. At 64 bits it is twice that, and 24 bits count as 32.
    const std::uint64_t bits = static_cast<std::uint64_t>(std::max(bitsPerPixel, 32));
    return (width * bits + 31) / 32 * 4 * height;
}

// The largest size of the same shape within the limit, a little below it.
std::pair<int, int> withinLimit(std::uint64_t width, std::uint64_t height, int bitsPerPixel, double share) {
    // Bytes grow with the square of the side, hence the root: a picture needing four times the
    // limit, with share 1.0, gets scale 0.5 on both sides.
    const double scale =
        std::sqrt(share * static_cast<double>(kLimitBytes) / static_cast<double>(decodedBytes(width, height, bitsPerPixel)));
    auto w = static_cast<std::uint64_t>(std::floor(static_cast<double>(width) * scale));
    auto h = static_cast<std::uint64_t>(std::floor(static_cast<double>(height) * scale));
    // Rounding in the floating-point scale could leave the result a little over the limit, so both
    // sides step down together until the exact integer count fits.
    while (w > 1 && h > 1 && decodedBytes(w, h, bitsPerPixel) > kLimitBytes) {
        --w;
        --h;
    }
    // A very long, thin picture can have its short side rounded down to 0; a side is kept at 1 at
    // least, so that the size stays a usable one.
    return {static_cast<int>(std::max<std::uint64_t>(w, 1)), static_cast<int>(std::max<std::uint64_t>(h, 1))};
}

std::string overLimit(std::uint64_t width, std::uint64_t height, int bitsPerPixel) {
    // A share of 1.0 names the very largest size that fits, as advice to the teacher; forWindow
    // takes a smaller share when it does the scaling itself.
    const auto [w, h] = withinLimit(width, height, bitsPerPixel, 1.0);
    return Say("е ", "is ") + pixels(width, height) + Say(" пиксела, които заемат ", " pixels, which take ") +
           mib(decodedBytes(width, height, bitsPerPixel)) +
           Say(" MiB при показване, повече от ", " MiB when shown, more than the ") +
           std::to_string(content::kPictureDecodeLimitMiB) +
           Say(" MiB, които прозорецът позволява за картина (би показал празна картина); направете я по-малка, "
               "най-много ",
               " MiB the window allows a picture (it would show an empty picture); make it smaller, at most ") +
           pixels(static_cast<std::uint64_t>(w), static_cast<std::uint64_t>(h)) + Say(" пиксела", " pixels");
}

#ifdef KVARELON_AUTHOR_CONVERTS_PICTURES

// Qt's own messages while a picture is decoded ("Rejecting image as it
// exceeds the current allocation limit", "libpng error: ..."): kept for the
// reason, never printed.
QStringList* heard = nullptr;

// Qt takes a plain function as its handler, so the list to fill is reached through the global
// `heard`; a message that comes while it is null is dropped.
void listen(QtMsgType, const QMessageLogContext&, const QString& message) {
    if (heard != nullptr) heard->append(message);
}

// libpng says why it stops straight on standard error ("libpng error:
// ..."): caught there while a picture is decoded, for the reason.
class ErrorOutput {
public:
    ErrorOutput() {
        // Text already buffered for standard error is flushed first, or it would end up in the
        // capture and be taken for the decoder's reason.
        std::fflush(stderr);
        file_ = ::memfd_create("kvarelon-decode", MFD_CLOEXEC);
        // If the memory file or the duplicate cannot be made, saved_ stays -1, standard error is
        // left alone and text() returns an empty string.
        saved_ = file_ >= 0 ? ::dup(2) : -1;
        if (saved_ >= 0) ::dup2(file_, 2);
    }
    // Puts standard error back when text() was not called; after a call to text() both descriptors
    // are -1 and this does nothing.
    ~ErrorOutput() { text(); }
    ErrorOutput(const ErrorOutput&) = delete;
    ErrorOutput& operator=(const ErrorOutput&) = delete;
    // What was written, once the output is back where it was.
    std::string text() {
        std::string said;
        if (saved_ >= 0) {
            // Flushed while descriptor 2 still points at the memory file, so that what stdio holds
            // back is captured and not printed after the switch.
            std::fflush(stderr);
            ::dup2(saved_, 2);
            ::close(saved_);
            saved_ = -1;
            char buffer[4096];
            // Reads from offset 0 explicitly: the duplicated descriptor shares its file position
            // with file_, so a plain read would start after the text. At most the first 4096 bytes
            // are kept.
            const ssize_t n = ::pread(file_, buffer, sizeof buffer, 0);
            if (n > 0) said.assign(buffer, static_cast<std::size_t>(n));
        }
        if (file_ >= 0) ::close(file_);
        file_ = -1;
        return said;
    }

private:
    int file_ = -1;
    int saved_ = -1;
};

struct Decoded {
    QImage image;
    // The size the header states, before any scaling; invalid when the reader could not tell it.
    QSize size;
    int bitsPerPixel = 32;
    bool overLimit = false;
    std::string error;
};

Decoded decode(std::string_view bytes, const char* format, QSize scaled = {}) {
    // The limit belongs to QImageReader as a whole, not to one reader, and stays set after this
    // function returns.
    QImageReader::setAllocationLimit(content::kPictureDecodeLimitMiB);
    // fromRawData does not copy: `bytes` must stay valid while the reader works, which holds
    // because the buffer and the reader end inside this function.
    QByteArray data = QByteArray::fromRawData(bytes.data(), static_cast<qsizetype>(bytes.size()));
    QBuffer buffer(&data);
    buffer.open(QIODevice::ReadOnly);
    // Listening from the first byte read: the header is read already for
    // the size and the format.
    QStringList messages;
    // Set before the handler is installed and cleared after it is removed, so listen() has a live
    // list for as long as decode() has it installed.
    heard = &messages;
    const QtMessageHandler previous = qInstallMessageHandler(listen);
    ErrorOutput said;
    Decoded d;
    {
        // The inner block destroys the reader while messages are still caught, so anything said
        // during its clean-up is kept too.
        QImageReader reader(&buffer, format);
        d.size = reader.size();
        const QImage::Format imageFormat = reader.imageFormat();
        if (imageFormat != QImage::Format_Invalid) {
            d.bitsPerPixel = QImage::toPixelFormat(imageFormat).bitsPerPixel();
        }
        // The scaled size has to be set before read(), which is the call that applies it.
        if (scaled.isValid()) reader.setScaledSize(scaled);
        d.image = reader.read();
        if (d.image.isNull()) d.error = reader.errorString().toStdString();
    }
    qInstallMessageHandler(previous);
    heard = nullptr;
    // text() also gives standard error back here. The captured lines join Qt's messages, so both
    // sources are searched and reported alike.
    for (const QString& line : QString::fromLocal8Bit(said.text()).split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
        messages.append(line.trimmed());
    }
    // The limit is recognised by the wording of Qt's message. Should that wording change, a
    // picture that is too large would be reported as one that cannot be decoded, and forWindow
    // would not scale it.
    for (const QString& message : messages) {
        if (message.contains(QStringLiteral("allocation limit"))) d.overLimit = true;
    }
    if (d.image.isNull()) {
        // The decoder's own words where it gave some, Qt's otherwise.
        std::string own;
        for (const QString& message : messages) {
            if (!message.contains(QStringLiteral("allocation limit"))) {
                own += (own.empty() ? "" : "; ") + message.toStdString();
            }
        }
        if (!own.empty()) d.error = own;
    }
    return d;
}

std::optional<std::string> whyNotShown(std::string_view png) {
    const Decoded d = decode(png, "PNG");
    if (!d.image.isNull()) return std::nullopt;
    // Size is given as the reason only when the limit was hit and the dimensions are known, since
    // overLimit() works out the advised size from them.
    if (d.overLimit && d.size.isValid()) {
        return overLimit(static_cast<std::uint64_t>(d.size.width()), static_cast<std::uint64_t>(d.size.height()),
                         d.bitsPerPixel);
    }
    return Say("не може да бъде показана: Qt не може да я декодира (", "cannot be shown: Qt cannot decode it (") +
           d.error + Say("); прозорецът би показал празна картина", "); the window would show an empty picture");
}

std::optional<WindowPicture> forWindow(std::string_view bytes, std::string& why) {
    std::string notPng;
    const auto walked = bg::walkPng(bytes, notPng);
    const bool isPng = bg::readPngSize(bytes, notPng).has_value();
    // A readable PNG size with a failed walk means a damaged PNG. It is refused here, not handed
    // to Qt, which might accept it in part.
    if (isPng && !walked) {
        why = notPng;
        return std::nullopt;
    }
    // A null format lets Qt recognise the type from the content; a known PNG is held to the PNG
    // decoder.
    Decoded d = decode(bytes, isPng ? "PNG" : nullptr);
    std::string note;
    if (d.image.isNull() && d.overLimit && d.size.isValid()) {
        const auto width = static_cast<std::uint64_t>(d.size.width());
        const auto height = static_cast<std::uint64_t>(d.size.height());
        // Saved as 8-bit PNG, read back at four bytes a pixel.
        const auto [w, h] = withinLimit(width, height, 32, 0.9);
        d = decode(bytes, isPng ? "PNG" : nullptr, QSize(w, h));
        note = Say("е ", "is ") + pixels(width, height) +
               Say(" пиксела, повече, отколкото прозорецът може да покаже (", " pixels, more than the window can show (") +
               mib(decodedBytes(width, height, d.bitsPerPixel)) + Say(" MiB при показване, най-много ", " MiB when shown, at most ") +
               std::to_string(content::kPictureDecodeLimitMiB) + Say(" MiB); смалена е до ", " MiB); it is scaled down to ") +
               pixels(static_cast<std::uint64_t>(w), static_cast<std::uint64_t>(h)) + Say(" пиксела", " pixels");
    }
    // Reached after the one decode, or after the scaled one if the first hit the limit; a failure
    // of either ends here.
    if (d.image.isNull()) {
        why = isPng ? Say("не може да бъде показана: Qt не може да я декодира (", "cannot be shown: Qt cannot decode it (") +
                          d.error + ")"
                    : Say("е във формат, който този инструмент не чете (запишете я като PNG)",
                          "is in a format this tool cannot read (save it as PNG)");
        return std::nullopt;
    }
    // An empty note also means that nothing was scaled, so the original bytes can be kept. They
    // are cut at the length the walk found, which drops whatever follows the PNG.
    if (walked && note.empty()) return WindowPicture{std::string(bytes.substr(0, walked->length)), {}};
    // Scaled pictures and those of other formats are encoded anew. A picture that was only
    // converted carries an empty note.
    QByteArray png;
    QBuffer out(&png);
    out.open(QIODevice::WriteOnly);
    if (!d.image.save(&out, "PNG")) {
        why = Say("не може да бъде превърната в PNG", "cannot be converted to PNG");
        return std::nullopt;
    }
    return WindowPicture{png.toStdString(), note};
}

#else

// Without Qt Gui: the PNG header's size, at the bits a pixel Qt would use.
int headerBitsPerPixel(std::string_view png) {
    // Byte 24 is the header's bit depth: 8 bytes of signature, 4 of length, 4 of chunk type, then
    // width and height at 4 each. Shorter data counts as depth 8.
    const auto depth = static_cast<unsigned char>(png.size() > 24 ? png[24] : 8);
    return depth == 16 ? 64 : 32;
}

std::optional<std::string> whyNotShown(std::string_view png) {
    std::string why;
    const auto size = bg::readPngSize(png, why);
    if (!size) return why;
    const int bits = headerBitsPerPixel(png);
    const auto w = static_cast<std::uint64_t>(size->width);
    const auto h = static_cast<std::uint64_t>(size->height);
    // Only the stated size is tested; the pixel data is not decoded in this build, so damage there
    // is not noticed here.
    if (decodedBytes(w, h, bits) > kLimitBytes) return overLimit(w, h, bits);
    return std::nullopt;
}

std::optional<WindowPicture> forWindow(std::string_view bytes, std::string& why) {
    const auto walked = bg::walkPng(bytes, why);
    if (!walked) {
        // The reason from the walk is for files that have a PNG size; for anything else it gives
        // way to the advice to save as PNG.
        if (!bg::readPngSize(bytes, why)) why = Say("не е картина PNG (запишете я като PNG)", "is not a PNG picture (save it as PNG)");
        return std::nullopt;
    }
    if (auto refused = whyNotShown(bytes)) {
        why = *refused + Say(" (тази версия не може да я смали)", " (this build cannot scale it down)");
        return std::nullopt;
    }
    return WindowPicture{std::string(bytes.substr(0, walked->length)), {}};
}

#endif

}  // namespace

bool DecodesPictures() {
#ifdef KVARELON_AUTHOR_CONVERTS_PICTURES
    return true;
#else
    return false;
#endif
}

std::optional<std::string> WhyNotShown(std::string_view png) { return whyNotShown(png); }

std::optional<WindowPicture> PictureForWindow(std::string_view bytes, std::string& why) {
    return forWindow(bytes, why);
}

void CheckPicturesShow(const bg::Model& model, const std::string& sourceFile, std::vector<bg::Problem>& problems,
                       std::vector<const bg::PictureRef*>* refused) {
    for (const auto* slots : {&model.grafikaW, &model.grafikaO}) {
        // Taken by reference because the address of the picture goes into `refused`; a copy would
        // leave pointers to something already gone. The pointers hold only while `model` lives
        // unchanged.
        for (const auto& picture : *slots) {
            if (!picture) continue;
            if (const auto why = WhyNotShown(picture->bytes)) {
                problems.push_back(bg::Problem{sourceFile, picture->line,
                                               picture->where + Say(": файлът на картината \"", ": the picture file \"") +
                                                   picture->file.filename().string() + "\" " + *why});
                if (refused != nullptr) refused->push_back(&*picture);
            }
        }
    }
}

}  // namespace kv::authorimport
