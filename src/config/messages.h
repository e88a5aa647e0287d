#pragma once
// The numbered message catalogue: every message the program shows, apart
// from the medium warning, with its lines, its box style and the title.

#include "engine/ports.h"

#include <QString>

#include <cstdint>
#include <optional>

namespace kv {

inline const QString kMessageTitle = QStringLiteral("Кварелон");

// The values a message may carry in its text.
struct MessageContext {
    QString configPath;        // code 1
    QString testIdentifier;    // codes 54, 58
    int compulsoryCount = 0;   // code 25
};

struct CatalogueMessage {
    QString text;  // lines joined by CR LF
    MessageStyle style;
};

// The message of a code, or nothing for a code the catalogue does not have.
std::optional<CatalogueMessage> MessageForCode(std::uint8_t code, const MessageContext& context);

}  // namespace kv
