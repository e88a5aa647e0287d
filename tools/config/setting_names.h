#pragma once
// Readable names of the settings the program reads, for the TOML form of a
// configuration. Settings without a name are written by number.

#include <optional>
#include <span>
#include <string_view>

namespace kv::configtool {

struct SettingName {
    int number;
    std::string_view name;
    std::string_view meaning;    // one line for the dump's comments
    std::string_view meaningBg;  // the same line in Bulgarian
};

[[nodiscard]] std::span<const SettingName> SettingNames();
[[nodiscard]] std::optional<int> SettingByName(std::string_view name);
[[nodiscard]] const SettingName* NameOfSetting(int number);

}  // namespace kv::configtool
