// The time to write the results body of a 40-question run (summary, 40
// question lines, 10 argument lines): in memory, which is the cost of the
// evaluation and the formatting, and on the disk, which adds the encoding,
// the write and the sync.

#include "results/results_run.h"

#include <benchmark/benchmark.h>

#include <QFile>

namespace kv {
namespace {

constexpr int kQuestions = 40;

// Keys with the right answer moving through 1..4; every fourth question asks
// for an argument.
std::vector<QByteArray> KeyRows() {
    std::vector<QByteArray> rows;
    for (int q = 1; q <= kQuestions; ++q) {
        QByteArray key("0000000");
        key[(q - 1) % 4] = '1';
        if (q % 4 == 0) key[6] = '1';
        rows.push_back(key);
    }
    return rows;
}

content::BundleData Bundle40() {
    static const std::vector<QByteArray> rows = KeyRows();
    std::vector<const char*> keys;
    for (const QByteArray& row : rows) keys.push_back(row.constData());
    return testing::Bio2Bundle(keys);
}

// A run at its last question, every question answered, ready to write.
void PlayToTheEnd(TestNach& engine, testing::ScriptedBoxes& boxes) {
    engine.Load();
    MainWindowModel& m = engine.model();
    m.Text_Dru[0].text = QStringLiteral("Име Презиме Фамилия");
    m.klas[0].text = QStringLiteral(" 7");
    m.klas[1].text = QStringLiteral("10б");
    engine.cmdTest_Click(0);
    for (int q = 1; q <= kQuestions; ++q) {
        m.setOption(q % 3 == 0 ? 1 : (q - 1) % 4 + 1, true);
        if (engine.ArgumentMode != 0)
            m.Text_otg[7].text = QStringLiteral("Защото отговорът следва от условието, \"точно\" така.\r\nВтори ред.");
        engine.QuestionSeconds[static_cast<std::size_t>(q - 1)] = static_cast<std::int16_t>(q * 3);
        if (q < kQuestions) {
            boxes.answers = {BoxAnswer::Yes};
            engine.cmdTest_Click(4);
        }
    }
}

std::map<int, int> Settings(int s36) { return {{21, 1}, {32, 3}, {36, s36}}; }

void BM_WriteBodyInMemory(benchmark::State& state) {
    const content::BundleData bundle = Bundle40();
    testing::FakePorts fake;
    testing::ConfigSpec wanted;
    wanted.identifier = QStringLiteral("BIO2");
    wanted.settings = Settings(static_cast<int>(state.range(0)));
    fake.files.files[QStringLiteral("\\TEST\\BIO2.CFG")] = testing::MakeConfigFile(wanted);
    TestNach engine(bundle, Ports{fake.files, fake.boxes, fake.calendar, fake.random, fake.clipboard, fake.fonts,
                                  fake.process});
    PlayToTheEnd(engine, fake.boxes);
    if (engine.runState.Position != kQuestions) state.SkipWithError("the run did not reach its last question");
    std::size_t bytes = 0;
    for (auto _ : state) {
        fake.files.files.erase(engine.ResultsFilePath);
        engine.WriteResultsBody();
        bytes = static_cast<std::size_t>(fake.files.files[engine.ResultsFilePath].size());
    }
    state.counters["bytes"] = static_cast<double>(bytes);
}
BENCHMARK(BM_WriteBodyInMemory)->Arg(1)->Arg(3)->Unit(benchmark::kMicrosecond);

void BM_WriteBodyOnDisk(benchmark::State& state) {
    QTemporaryDir dir(QStringLiteral(KV_BENCH_DIR "/drive-XXXXXX"));
    testing::ResultsRun r(dir.path(), Bundle40(), Settings(static_cast<int>(state.range(0))));
    PlayToTheEnd(r.e(), r.fake.boxes);
    if (r.e().runState.Position != kQuestions) state.SkipWithError("the run did not reach its last question");
    const QString file = r.localPath(r.e().ResultsFilePath);
    for (auto _ : state) {
        state.PauseTiming();
        QFile::remove(file);
        state.ResumeTiming();
        r.e().WriteResultsBody();
    }
    if (!r.fake.boxes.shown.empty() && r.fake.boxes.shown.back().style == MessageStyle::CriticalOk)
        state.SkipWithError("writing failed");
    state.counters["bytes"] = static_cast<double>(QFile(file).size());
}
BENCHMARK(BM_WriteBodyOnDisk)->Arg(1)->Arg(3)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace kv

BENCHMARK_MAIN();
