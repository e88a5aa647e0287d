// Writes a class's results files as the program writes them: each student's
// run is played by the engine with the test compiled into this build, and
// the results file it leaves is copied into the output folder. Stronger
// students answer more questions right; one wrong answer of each question
// draws more than the others; some students open the answers' help.
//
//   kvarelon_make_class OUT_DIR COUNT [SEED] [--faults]
//
// --faults adds what a teacher's folder also holds: a run broken off without
// recovery (the header alone), a file that is no results file, and the same
// student twice.

#include "content/compiled_bundle.h"
#include "engine/test_nach.h"
#include "platform/cp1251.h"
#include "support/config_files.h"
#include "support/fakes.h"

#include <QDir>
#include <QFile>

#include <cstdio>
#include <random>

namespace kv {
namespace {

struct Student {
    QString name;
    QString number;
    QString klas;
    double ability = 0.5;
    bool stopsEarly = false;  // leaves only the header
};

const char* const kFirst[] = {"Иван", "Мария", "Георги", "Елена", "Петър", "Десислава", "Николай", "Виктория",
                              "Стефан", "Анна", "Димитър", "Калина", "Борис", "Йоана", "Тодор", "Рая"};
const char* const kLast[] = {"Иванов", "Петрова", "Георгиев", "Николова", "Димитров", "Стоянова", "Христов",
                             "Тодорова", "Колев", "Маринова", "Атанасов", "Ангелова"};

bool WriteFile(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(bytes) == bytes.size() && file.flush();
}

// One run of the compiled test by one student on workstation `station`;
// returns the name and bytes of the results file it leaves.
std::pair<QString, QByteArray> PlayOne(const Student& s, int station, int form, std::mt19937& random) {
    const content::BundleData& bundle = content::compiledBundle();
    testing::FakePorts fake;
    testing::ConfigSpec wanted;
    wanted.identifier = bundle.listAwtori[0].at(3).toUpper();
    // Single choice, questions may be left unanswered, workstation number and
    // form of the file.
    wanted.settings = {{6, 1}, {21, 1}, {32, station}, {36, form}};
    wanted.grades = {{0, QStringLiteral("Слаб (2.00)")},
                     {50, QStringLiteral("Среден (3.00)")},
                     {65, QStringLiteral("Добър (4.00)")},
                     {80, QStringLiteral("Много добър (5.00)")},
                     {90, QStringLiteral("Отличен (6.00)")}};
    const QString config = QStringLiteral("\\TEST\\") + wanted.identifier + QStringLiteral(".CFG");
    fake.files.files[config] = testing::MakeConfigFile(wanted);
    fake.calendar.current = QDateTime(QDate(2026, 12, 10), QTime(8, 0, 0)).addSecs(station * 7);
    TestNach engine(bundle, Ports{fake.files, fake.boxes, fake.calendar, fake.random, fake.clipboard, fake.fonts,
                                  fake.process});
    engine.Load();
    MainWindowModel& m = engine.model();
    m.Text_Dru[0].text = s.name;
    m.klas[0].text = s.number;
    m.klas[1].text = s.klas;
    engine.cmdTest_Click(0);
    if (engine.runState.Question < 1) return {};

    const QString name = engine.ResultsFilePath.section(QLatin1Char('\\'), -1);
    // The memory files keep the lines as UTF-8; the disk gets them in the
    // code page, as the program's own file service writes them.
    const auto onDisk = [&] {
        return platform::encodeCp1251(QString::fromUtf8(fake.files.files[engine.ResultsFilePath]));
    };
    if (s.stopsEarly) return {name, onDisk()};

    const int n = engine.QuestionCount;
    const int answers = engine.AnswerCount;
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    for (int step = 1; step <= n; ++step) {
        const int q = engine.runState.Question;
        const QString key = bundle.otgowori[0].at(static_cast<std::size_t>(q)).left(answers);
        const int right = static_cast<int>(key.indexOf(QLatin1Char('1'))) + 1;
        // Harder questions further on; a fixed distractor per question draws
        // most of the wrong answers.
        const double difficulty = 0.15 + 0.6 * ((q * 7) % n) / static_cast<double>(n);
        const double p = std::clamp(s.ability + 0.35 - difficulty, 0.05, 0.98);
        const double draw = unit(random);
        int pick = 0;
        if (draw < p) {
            pick = right;
        } else if (draw < 0.97) {
            const int lure = (right + q) % answers + 1;
            pick = lure != right && unit(random) < 0.7 ? lure : (right % answers) + 1;
        }
        if (pick > 0) m.setOption(pick, true);
        if (difficulty > 0.5 && unit(random) < 0.3) engine.MenuClick(m.mnu_Test_Dis_OtgoworiN.name);
        engine.QuestionSeconds[static_cast<std::size_t>(q - 1)] =
            static_cast<std::int16_t>(10 + difficulty * 60 + unit(random) * 40 * (1.2 - s.ability));
        if (step < n) {
            fake.boxes.answers = {BoxAnswer::Yes, BoxAnswer::Yes};
            engine.cmdTest_Click(4);
        }
    }
    fake.boxes.answers = {BoxAnswer::Yes};
    engine.MenuClick(m.mnuKrajtest.name);
    return {name, onDisk()};
}

}  // namespace
}  // namespace kv

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: %s OUT_DIR COUNT [SEED] [--faults]\n", argv[0]);
        return 2;
    }
    const QString out = QString::fromLocal8Bit(argv[1]);
    const int count = QString::fromLatin1(argv[2]).toInt();
    unsigned seed = 7;
    bool faults = false;
    for (int i = 3; i < argc; ++i) {
        const QString a = QString::fromLatin1(argv[i]);
        if (a == QLatin1String("--faults")) faults = true;
        else seed = a.toUInt();
    }
    if (count < 1 || count > 30000 || !QDir().mkpath(out)) {
        std::fprintf(stderr, "bad count or folder\n");
        return 2;
    }
    std::mt19937 random(seed);
    std::uniform_real_distribution<double> ability(0.15, 0.95);
    const auto& first = kv::kFirst;
    const auto& last = kv::kLast;
    std::vector<kv::Student> students;
    for (int i = 1; i <= count; ++i) {
        kv::Student s;
        const std::size_t f = static_cast<std::size_t>(random() % std::size(first));
        QString family = QString::fromUtf8(last[random() % std::size(last)]);
        // A girl's family name ends in "а" in these lists' pairs.
        if (f % 2 == 1 && !family.endsWith(QStringLiteral("а"))) family += QStringLiteral("а");
        if (f % 2 == 0 && family.endsWith(QStringLiteral("ова"))) family.chop(1);
        s.name = QString::fromUtf8(first[f]) + QLatin1Char(' ') + family;
        s.number = QStringLiteral(" %1").arg(i);  // as the number box lists them
        s.klas = i % 2 ? QStringLiteral("10а") : QStringLiteral("10б");
        s.ability = ability(random);
        students.push_back(s);
    }
    if (faults && count >= 3) {
        students[1].stopsEarly = true;
        kv::Student again = students[2];
        again.ability = std::min(0.95, again.ability + 0.2);
        students.push_back(again);
    }
    int station = 0;
    for (const kv::Student& s : students) {
        ++station;
        const int form = station % 3 == 0 ? 3 : 1;  // a third of the workstations write .TXT
        const auto [name, bytes] = kv::PlayOne(s, station, form, random);
        if (bytes.isEmpty() || !kv::WriteFile(out + QLatin1Char('/') + name, bytes)) {
            std::fprintf(stderr, "run %d left no results file\n", station);
            return 1;
        }
    }
    if (faults && !kv::WriteFile(out + QStringLiteral("/бележки.txt"), QByteArray("Print 30 copies.\r\n"))) return 1;
    return 0;
}
