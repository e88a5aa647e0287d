// What the answers journal costs the event that writes it: one append with
// its fdatasync, on the disk of KV_BENCH_DIR (the build folder) or of
// KVARELON_BENCH_JOURNAL_DIR when set (a slow or loop-mounted disk), and the
// work of finding what changed, which runs on every event.
//
//   build/tests/bench/kvarelon_journal_bench
//   KVARELON_BENCH_JOURNAL_DIR=/mnt/slow build/tests/bench/kvarelon_journal_bench

#include "platform/files.h"
#include "record/journal.h"

#include <benchmark/benchmark.h>

#include <QDir>
#include <QTemporaryDir>

#include <chrono>
#include <cstdlib>
#include <thread>

namespace {

QString BenchDir() {
    const char* chosen = std::getenv("KVARELON_BENCH_JOURNAL_DIR");
    return chosen != nullptr && *chosen != 0 ? QString::fromLocal8Bit(chosen) : QStringLiteral(KV_BENCH_DIR);
}

kv::RunRecord Filled() {
    kv::RunRecord r;
    r.name = QStringLiteral("Мария Петрова Иванова");
    for (std::size_t q = 0; q < r.GivenAnswers.size(); ++q) {
        r.GivenAnswers[q] = QStringLiteral("000000");
        r.HelpFlags[q] = QStringLiteral("00000");
    }
    return r;
}

// A tick: the two clocks and the seconds of the question on screen. With
// state.range(0) = 0 the ticks come back to back, so each waits for the sync
// of the one before: the disk's time per entry. With a gap in milliseconds
// between them, as between a student's events, the time is what the event
// itself waits.
void BM_JournalTickAppend(benchmark::State& state) {
    QTemporaryDir dir(BenchDir() + QStringLiteral("/journal-XXXXXX"));
    QDir().mkpath(dir.path() + QStringLiteral("/TEST"));
    kv::platform::LocalFileService files(dir.path());
    kv::IoStatus status;
    auto journal = files.openDurable(QStringLiteral("\\TEST\\BENCH.JNL"), true, 1024 * 1024, status);
    if (!journal) {
        state.SkipWithError("cannot open the journal");
        return;
    }
    kv::RunRecord before = Filled();
    const auto gap = std::chrono::milliseconds(state.range(0));
    for (auto _ : state) {
        if (gap.count() > 0) {
            state.PauseTiming();
            std::this_thread::sleep_for(gap);
            state.ResumeTiming();
        }
        kv::RunRecord now = before;
        ++now.RunClock;
        ++now.LimitClock;
        ++now.QuestionSeconds[3];
        const QByteArray entry = kv::journal::ChangeEntry(before, now);
        if (!journal->append(entry)) state.SkipWithError("append failed");
        before = now;
    }
}
BENCHMARK(BM_JournalTickAppend)->Arg(0)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_JournalTickAppend)->Arg(50)->Iterations(60)->Unit(benchmark::kMillisecond)->UseRealTime();

// The diff of two records that differ in one answer: the work every event
// does even when it writes nothing.
void BM_JournalDiff(benchmark::State& state) {
    const kv::RunRecord before = Filled();
    kv::RunRecord now = before;
    now.GivenAnswers[7] = QStringLiteral("010000");
    ++now.ChangeCounts[7];
    for (auto _ : state) benchmark::DoNotOptimize(kv::journal::ChangeEntry(before, now));
}
BENCHMARK(BM_JournalDiff)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
