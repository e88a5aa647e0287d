// Every input the fuzzer ever found a fault with, and its seed files, read
// again through the configuration reader: the reader must come to one of its
// two sound ends (settled, or one box and the end of the program).

#include <QDir>
#include <QFile>

#include "reader_support.h"

namespace kv {
namespace {

TEST(ConfigFuzzRegressions, EveryKeptInputEndsSoundly) {
    int files = 0;
    for (const char* folder : {KV_FUZZ_REGRESSIONS, KV_FUZZ_CORPUS}) {
        const QDir dir(QString::fromUtf8(folder));
        for (const QFileInfo& info : dir.entryInfoList(QDir::Files)) {
            if (info.fileName().startsWith(QLatin1Char('.')) || info.suffix() == QStringLiteral("md"))
                continue;
            QFile f(info.filePath());
            ASSERT_TRUE(f.open(QIODevice::ReadOnly)) << info.filePath().toStdString();
            ++files;
            testing::Reader r;
            r.read(f.readAll());
            SCOPED_TRACE(info.fileName().toStdString());
            if (r.engine->ended()) {
                EXPECT_EQ(r.fake.boxes.shown.size(), 1U);
                EXPECT_EQ(r.fake.process.ends, 1);
            } else {
                EXPECT_TRUE(r.fake.boxes.shown.empty());
                EXPECT_GE(r.engine->settings[30], 1);
            }
            EXPECT_GE(r.engine->CompulsoryCount, 5);
            EXPECT_LE(r.engine->CompulsoryCount, 20);
            EXPECT_LE(r.engine->GradeCount, 13);
        }
    }
    EXPECT_GT(files, 0);  // the seed corpus is always there
}

}  // namespace
}  // namespace kv
