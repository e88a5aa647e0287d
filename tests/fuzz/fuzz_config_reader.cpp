// libFuzzer target: any bytes as the configuration file \TEST\BULEVI.CFG,
// read by the start-up's two configuration steps through a file service
// over the input buffer. Beyond the sanitizers' findings, the reader must
// come to one of its two sound ends: settled with its fix-ups, or exactly
// one box and the end of the program.

#include <cstdint>
#include <cstdlib>

#include "buffer_files.h"
#include "engine/test_nach.h"
#include "support/fakes.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // The reader needs no test content, only the question count set below;
    // an empty bundle keeps the engine's construction per input cheap.
    static const kv::content::BundleData bundle{};
    static const QString path = QStringLiteral("\\TEST\\BULEVI.CFG");

    kv::fuzz::BufferFiles files(path, reinterpret_cast<const char*>(data), size);
    kv::testing::FakePorts fake;
    kv::TestNach engine(bundle, kv::Ports{files, fake.boxes, fake.calendar, fake.random, fake.clipboard,
                                          fake.fonts, fake.process});
    engine.TestIdentifier = QStringLiteral("BULEVI");
    engine.ConfigPath = path;
    engine.QuestionCount = 20;
    engine.MediumType = 2;
    engine.CheckConfigurationFile(path);
    engine.ReadConfiguration(path);

    if (engine.ended()) {
        if (fake.boxes.shown.size() != 1 || fake.process.ends != 1) std::abort();
    } else {
        if (!fake.boxes.shown.empty() || engine.settings[30] < 1) std::abort();
        if (size % 48 != 0 || size > 1024 * 1024) std::abort();  // message 1 for these
    }
    if (engine.CompulsoryCount < 5 || engine.CompulsoryCount > 20 || engine.GradeCount > 13) std::abort();
    for (std::size_t k = 1; k <= engine.GradeCount; ++k)
        if (engine.GradeLabels[k].size() < 3) std::abort();
    return 0;
}
