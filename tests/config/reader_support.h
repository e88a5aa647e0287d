#pragma once
// Configuration files for the reader tests, made with the tool's own code:
// the tool's parser and writer for whole files, its record and field
// encoders for the bytes a teacher's tool would never write.

#include <gtest/gtest.h>

#include <memory>
#include <string_view>

#include "config/config_file.h"
#include "config/configuration_text.h"
#include "engine/test_nach.h"
#include "support/fakes.h"

namespace kv::testing {

inline const QString kConfigPath = QStringLiteral("\\TEST\\DEMO.CFG");

inline QByteArray ToolFile(std::string_view toml) {
    const configtool::ParseResult parsed = configtool::ParseConfiguration(toml, "test.toml");
    EXPECT_TRUE(parsed.ok()) << (parsed.errors.empty() ? std::string() : parsed.errors.front().text);
    std::string why;
    const auto bytes = configtool::BuildFile(parsed.configuration, &why);
    EXPECT_TRUE(bytes.has_value()) << why;
    return bytes.value_or(QByteArray());
}

// `count` records of value 0 with blank texts.
inline QByteArray BlankRecords(int count) {
    QByteArray out;
    for (int i = 0; i < count; ++i) out += config::EncodeRecord({});
    return out;
}

// The tool's file for the test DEMO with nothing else in it.
inline QByteArray DemoFile() { return ToolFile("identifier = \"DEMO\"\n"); }

// Puts record r into the file, growing it with blank records when needed.
inline void PutRecord(QByteArray& file, int r, const config::Record& record) {
    const int have = static_cast<int>(file.size() / config::kRecordSize);
    if (have < r) file += BlankRecords(r - have);
    file.replace((r - 1) * config::kRecordSize, config::kRecordSize, config::EncodeRecord(record));
}

inline config::Record GradeRecord(const QString& line) {
    const auto field = config::EncryptGradeField(config::EncodeText(line), config::kTextWidth);
    EXPECT_TRUE(field.has_value()) << line.toStdString();
    return {0, 0, field.value_or(QByteArray())};
}

inline config::Record TextRecord(const QString& text, double value = 0) {
    const auto field = config::ScrambleField(config::EncodeText(text), config::kTextWidth);
    EXPECT_TRUE(field.has_value()) << text.toStdString();
    return {value, 0, field.value_or(QByteArray())};
}

// A TestNach of the test "DEMO" with N questions (the content has 20), on a fixed disk, ready for
// the two configuration steps of the start-up.
class Reader {
public:
    explicit Reader(int n = 20) : bundle_(MakeBundle(20, 4)) {
        engine = std::make_unique<TestNach>(bundle_, Ports{fake.files, fake.boxes, fake.calendar, fake.random,
                                                           fake.clipboard, fake.fonts, fake.process});
        engine->TestIdentifier = QStringLiteral("DEMO");
        engine->ConfigPath = kConfigPath;
        engine->QuestionCount = static_cast<std::uint8_t>(n);
        engine->MediumType = 2;
    }

    void read(const QByteArray& file) {
        fake.files.files[kConfigPath] = file;
        readPresent();
    }
    void readPresent() {
        engine->CheckConfigurationFile(kConfigPath);
        engine->ReadConfiguration(kConfigPath);
    }

    FakePorts fake;
    std::unique_ptr<TestNach> engine;

private:
    content::BundleData bundle_;
};

}  // namespace kv::testing
