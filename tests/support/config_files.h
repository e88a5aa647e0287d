/*
 * Turns a ConfigSpec into configuration file bytes through the tool's own BuildFile;
 * MakeConfigFile returns them for in-memory files, and WriteConfigFile puts the same bytes on
 * disk.
 */
#pragma once
// Configuration files for tests, made by the teacher's tool's own code.

#include "config/configuration_text.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QString>

#include <map>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace kv::testing {

struct ConfigSpec {
    QString identifier = QStringLiteral("DEMO");
    std::map<int, int> settings;  // setting number -> value
    std::vector<std::pair<int, QString>> grades;  // threshold, label
};

inline QByteArray MakeConfigFile(const ConfigSpec& wanted) {
    configtool::Configuration c;
    c.identifier = wanted.identifier;
    // at() throws for a setting number the configuration doesn't hold; settings not listed keep
    // the value a new Configuration gives them.
    for (const auto& [number, value] : wanted.settings) c.settings.at(static_cast<std::size_t>(number)) =
        static_cast<std::int16_t>(value);
    for (const auto& [from, label] : wanted.grades) c.grades.push_back({from, label});
    std::string why;
    const auto bytes = configtool::BuildFile(c, &why);
    // A refused configuration throws with BuildFile's reason, also out of WriteConfigFile, whose
    // false covers only file errors.
    if (!bytes) throw std::runtime_error("configuration for a test: " + why);
    return *bytes;
}

// Writes \TEST\<identifier>.CFG below a drive root on disk.
inline bool WriteConfigFile(const QString& driveRoot, const ConfigSpec& wanted) {
    QDir(driveRoot).mkpath(QStringLiteral("TEST"));
    QFile file(driveRoot + QStringLiteral("/TEST/") + wanted.identifier + QStringLiteral(".CFG"));
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)) return false;
    const QByteArray bytes = MakeConfigFile(wanted);
    // QFile buffers writes, so the flush brings a late disk error into the result.
    return file.write(bytes) == bytes.size() && file.flush();
}

}  // namespace kv::testing
