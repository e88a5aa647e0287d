#pragma once
// The teacher's tools speak Bulgarian under a Bulgarian locale and English
// otherwise, as kvarelon-results does: the first of LANGUAGE, LC_ALL,
// LC_MESSAGES and LANG that is set decides.

#include <cstdlib>
#include <string>
#include <string_view>

namespace kv::tools {

inline bool BulgarianLocale() {
    for (const char* name : {"LANGUAGE", "LC_ALL", "LC_MESSAGES", "LANG"}) {
        const char* value = std::getenv(name);
        if (value != nullptr && *value != '\0') return std::string_view(value).starts_with("bg");
    }
    return false;
}

inline bool Bulgarian() {
    static const bool bulgarian = BulgarianLocale();
    return bulgarian;
}

// The text in the teacher's language: Bulgarian first, as kvarelon-results writes them.
inline std::string Say(const char* bulgarian, const char* english) {
    return Bulgarian() ? bulgarian : english;
}

inline std::string Say(std::string_view bulgarian, std::string_view english) {
    return std::string(Bulgarian() ? bulgarian : english);
}

}  // namespace kv::tools
