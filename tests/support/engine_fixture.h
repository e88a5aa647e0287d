#pragma once
// A main window engine with scripted doors and a configuration file made by
// the teacher's tool, loaded and, when asked, started by a student.

#include "engine/test_nach.h"
#include "support/config_files.h"
#include "support/fakes.h"

#include <gtest/gtest.h>

#include <initializer_list>
#include <map>
#include <memory>
#include <utility>
#include <vector>

namespace kv::content {
const BundleData& referenceBundle();
}

namespace kv::testing {

// The value r of the generator that makes a draw of 1..10 come out as d.
inline float DrawOf(int d) { return (static_cast<float>(d) - 0.5F) / 10.0F; }
// The value r that makes a permutation draw of 1..100 come out as t.
inline float PermutationDrawOf(int t) { return (static_cast<float>(t) - 0.5F) / 100.0F; }

// The doors of a program started on the drive these fakes hold.
inline Ports PortsOf(FakePorts& p) {
    return Ports{p.files, p.boxes, p.calendar, p.random, p.clipboard, p.fonts, p.process};
}

class Engine {
public:
    explicit Engine(content::BundleData bundle, std::map<int, int> settings = {},
                    std::vector<std::pair<int, QString>> grades = {})
        : bundle_(std::move(bundle)) {
        ConfigSpec wanted;
        wanted.identifier = bundle_.listAwtori[0].at(3).toUpper();
        wanted.settings = std::move(settings);
        wanted.grades = std::move(grades);
        fake.files.files[QStringLiteral("\\TEST\\") + wanted.identifier + QStringLiteral(".CFG")] = MakeConfigFile(wanted);
        engine = std::make_unique<TestNach>(bundle_, Ports{fake.files, fake.boxes, fake.calendar, fake.random,
                                                           fake.clipboard, fake.fonts, fake.process});
        engine->setMonotonicClock(&fake.clock);
        engine->Load();
        EXPECT_FALSE(engine->ended()) << "start-up ended the program";
    }

    TestNach* operator->() { return engine.get(); }
    TestNach& operator*() { return *engine; }
    MainWindowModel& model() { return engine->model(); }

    // Script the generator: the skip draw takes one value and drops one more;
    // then the values given.
    void scriptDraws(std::initializer_list<float> values) {
        fake.random.values = {DrawOf(1), 0.99F};
        for (float v : values) fake.random.values.push_back(v);
    }

    void identify(const QString& name = QStringLiteral("Иван Петров Иванов"), const QString& number = QStringLiteral(" 7"),
                  const QString& klass = QStringLiteral("10а")) {
        model().Text_Dru[0].text = name;
        model().klas[0].text = number;
        model().klas[1].text = klass;
    }

    // Identifies and presses "Въведи": the first question is on screen.
    void start() {
        identify();
        engine->cmdTest_Click(0);
        ASSERT_GE(engine->runState.Question, 1) << "the run did not start";
    }

    // One second of the clock, and the tick that counts it.
    void second(int count = 1) {
        for (int i = 0; i < count; ++i) {
            fake.clock.advanceSeconds(1);
            engine->Timer1_Timer();
        }
    }

    std::size_t boxCount() const { return fake.boxes.shown.size(); }
    QString lastBox() const { return fake.boxes.shown.empty() ? QString() : fake.boxes.shown.back().text; }
    QStringList boxTexts() const {
        QStringList texts;
        for (const ShownBox& b : fake.boxes.shown) texts << b.text;
        return texts;
    }

    // The student's selection at display position i.
    void choose(int i) { model().setOption(i, true); }
    void tick(int i, bool ticked = true) { model().setCheck(i, ticked); }

    QString given() const { return engine->GivenAnswers[static_cast<std::size_t>(engine->runState.Question)].str(); }

    FakePorts fake;
    std::unique_ptr<TestNach> engine;

private:
    content::BundleData bundle_;
};

}  // namespace kv::testing
