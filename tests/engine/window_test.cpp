// The main window after start-up: start-up values, proportional layout,
// colour scheme and the start instructions, driven headless.

#include "engine/test_nach.h"
#include "support/config_files.h"
#include "support/fakes.h"

#include <gtest/gtest.h>

#include <memory>

namespace kv {
namespace {

// The engine of a test DEMO whose configuration file holds these settings.
class Window {
public:
    // The configuration file has to be in the fake file service before the engine is made. Member
    // initialisers run before the body, so bundle_ is already filled when the engine receives it.
    // Load is left to each test, which can still change the fakes or the model first.
    explicit Window(content::BundleData bundle, std::map<int, int> settings = {}) : bundle_(std::move(bundle)) {
        testing::ConfigSpec wanted;
        wanted.settings = std::move(settings);
        // The key must match the path the engine derives from the identifier DEMO, the one the
        // first test expects in ConfigPath; under another key the settings would not be found.
        fake.files.files[QStringLiteral("\\TEST\\DEMO.CFG")] = testing::MakeConfigFile(wanted);
        engine = std::make_unique<TestNach>(
            bundle_, Ports{fake.files, fake.boxes, fake.calendar, fake.random, fake.clipboard, fake.fonts,
                           fake.process});
    }
    // Declared before engine, so it is destroyed after it. Public because some tests add to it
    // between construction and Load.
    testing::FakePorts fake;
    std::unique_ptr<TestNach> engine;

private:
    content::BundleData bundle_;
};

// Resizing to exactly this client area gives scale 1, so the layout tests can compare with plain
// design units and double either side to get a factor of 2.
constexpr float kDesignWidth = 11880;
constexpr float kDesignHeight = 8310;

// Counts outside their range move to the nearest bound: 5 to 70 questions, 2 to 6 answers. So 80
// becomes 70, 3 becomes 5, 9 answers become 6, and the text 20.5 gives 20, not 21.
TEST(StartUp, CountsAreClampedAndNamesDerivedFromTheMetadata) {
    struct Case {
        const char* n;
        const char* m;
        int expectedN;
        int expectedM;
    } const cases[] = {{"80", "4", 70, 4}, {"3", "1", 5, 2}, {"20", "9", 20, 6}, {"20.5", "4", 20, 4}};
    for (const Case& c : cases) {
        Window w(testing::MakeBundle(20, 4, QString::fromUtf8(c.n), QString::fromUtf8(c.m)));
        w.engine->Load();
        EXPECT_EQ(w.engine->QuestionCount, c.expectedN) << "row 4 " << c.n;
        EXPECT_EQ(w.engine->AnswerCount, c.expectedM) << "row 5 " << c.m;
        EXPECT_EQ(w.engine->TestIdentifier, QStringLiteral("DEMO"));
        EXPECT_EQ(w.engine->ConfigPath, QStringLiteral("\\TEST\\DEMO.CFG"));
        EXPECT_EQ(w.engine->LockPath, QStringLiteral("\\TEST\\DEMO.0AS"));
        EXPECT_EQ(w.engine->model().window.text, QStringLiteral("Предмет. Версия 1.36"));
        EXPECT_EQ(w.engine->model().awtor_T.caption, QStringLiteral("Автор"));
        // A count out of range is corrected and start-up goes on; it must not end the program.
        EXPECT_FALSE(w.engine->ended());
    }
}

// A subject without a closing blank (an imported test's) never runs into
// the version.
TEST(StartUp, TheCaptionPartsTheSubjectFromTheVersion) {
    // One case for each ending: no full stop gets a stop and a blank, a bare stop gets only the
    // blank, a stop with its blank gets nothing more. An empty subject leaves the version alone,
    // without a leading separator.
    const std::pair<const char*, const char*> cases[] = {{"Алгебра 7", "Алгебра 7. Версия 1.36"},
                                                        {"Алгебра 7.", "Алгебра 7. Версия 1.36"},
                                                        {"Предмет. ", "Предмет. Версия 1.36"},
                                                        {"", "Версия 1.36"}};
    for (const auto& [subject, caption] : cases) {
        auto bundle = testing::MakeBundle(20, 4);
        // Entry 0 of the first list is the subject. It is changed before the Window is made,
        // because the constructor takes its own copy of the bundle.
        bundle.listAwtori[0][0] = QString::fromUtf8(subject);
        Window w(bundle);
        w.engine->Load();
        EXPECT_EQ(w.engine->model().window.text, QString::fromUtf8(caption));
    }
}

// Settings are in minutes and the limit in seconds. Setting 34 wins when both are given: 2 and 5
// give 5 * 60 = 300, not 120. With neither above zero the limit is 1, never 0 or negative.
TEST(StartUp, TimeLimitFollowsMinutesPerQuestionThenPerTest) {
    struct Case {
        int s33;
        int s34;
        int limit;
    } const cases[] = {{0, 0, 1}, {2, 0, 120}, {2, 5, 300}, {0, 10, 600}, {-1, 0, 1}};
    for (const Case& c : cases) {
        Window w(testing::MakeBundle(20, 4), {{33, c.s33}, {34, c.s34}});
        w.engine->Load();
        EXPECT_EQ(w.engine->TimeLimit, c.limit) << "settings 33 = " << c.s33 << ", 34 = " << c.s34;
    }
}

TEST(StartUp, OnlyTheStartButtonWorksAndAnswersAboveMAreHidden) {
    Window w(testing::MakeBundle(20, 4));
    w.engine->Load();
    MainWindowModel& m = w.engine->model();
    EXPECT_EQ(m.cmdTest[0].text, QStringLiteral("Въведи"));
    EXPECT_TRUE(m.cmdTest[0].enabled);
    for (int i = 1; i <= 4; ++i) EXPECT_FALSE(m.cmdTest[static_cast<std::size_t>(i)].enabled) << "cmdTest(" << i << ")";
    EXPECT_FALSE(m.cmdTest[5].visible);
    // The model holds six answer rows whatever M is. Rows above M = 4 are hidden, but the answer
    // controls must be disabled in all six.
    for (int i = 1; i <= 6; ++i) {
        const auto k = static_cast<std::size_t>(i);
        EXPECT_FALSE(m.Otgowor_E[k].enabled);
        EXPECT_FALSE(m.Otgowor_M[k].enabled);
        EXPECT_EQ(m.Text_otg[k].visible, i <= 4) << "Text_otg(" << i << ")";
        EXPECT_EQ(m.Otgowor_E[k].visible, i <= 4) << "Otgowor_E(" << i << ")";
        EXPECT_EQ(m.Otgowor_M[k].visible, i <= 4) << "Otgowor_M(" << i << ")";
    }
    // The frame's height follows the answer count, 2080 for each answer, so 8320 here.
    EXPECT_EQ(m.Frame[1].geometry.height, 4 * 2080);
    EXPECT_TRUE(m.keyPreview);
    EXPECT_FALSE(m.mnu_help_dopuln_wypros.visible);
    EXPECT_TRUE(m.mnu_help_dopuln_wypros.enabled);
    // One-digit numbers carry a leading blank, which makes them as wide as the two-digit ones; the
    // exact text matters.
    EXPECT_EQ(m.klas[0].items.first(), QStringLiteral(" 1"));
    EXPECT_EQ(m.klas[0].items.last(), QStringLiteral("30"));
    EXPECT_EQ(m.klas[0].items.size(), 30);
    // Six letters for each year: items 0 to 5 belong to year 9, so item 6 is the first of year 10.
    EXPECT_EQ(m.klas[1].items.first(), QStringLiteral(" 9а"));
    EXPECT_EQ(m.klas[1].items.at(6), QStringLiteral("10а"));
    EXPECT_EQ(m.klas[1].items.last(), QStringLiteral("12е"));
    EXPECT_EQ(m.Text_Dru[0].maxLength, 40);
    EXPECT_EQ(m.klas[0].maxLength, 3);
    EXPECT_EQ(m.klas[1].maxLength, 5);
}

TEST(StartInstructions, BlankThenEachRowAfterItsLineBreak) {
    Window w(testing::MakeBundle(20, 4));
    w.engine->Load();
    EXPECT_EQ(w.engine->model().Text_otg[7].text,
              QStringLiteral(" \r\n\r\n       Първи ред.\r\n       Втори ред."));
    // Overwriting the text first proves that the menu item builds the instructions anew, instead
    // of finding those left by Load.
    w.engine->model().Text_otg[7].text = QStringLiteral("друго");
    w.engine->MenuClick(QStringLiteral("mnu_help_Za_Test"));
    EXPECT_TRUE(w.engine->model().Text_otg[7].text.startsWith(QStringLiteral(" \r\n\r\n       Първи")));
}

// The place does not change evenly with M. Three and four answers share one, five starts lower at
// the same height, and six starts between them with only 1455. Left and width are the same for
// each.
TEST(Layout, ArgumentFieldTakesTheSpaceOfMissingAnswers) {
    struct Case {
        int m;
        float top;
        float height;
    } const cases[] = {{4, 4440, 2055}, {3, 4440, 2055}, {5, 4680, 2055}, {6, 4560, 1455}};
    for (const Case& c : cases) {
        Window w(testing::MakeBundle(20, c.m));
        w.engine->Load();
        w.engine->Resize(kDesignWidth, kDesignHeight);
        const Geometry& g = w.engine->model().Text_otg[7].geometry;
        EXPECT_NEAR(g.top, c.top, 0.01) << "M = " << c.m;
        EXPECT_NEAR(g.height, c.height, 0.01) << "M = " << c.m;
        EXPECT_NEAR(g.left, 3600, 0.01) << "M = " << c.m;
        EXPECT_NEAR(g.width, 7845, 0.01) << "M = " << c.m;
    }
}

TEST(Layout, ScalesEveryControlWithTheClientArea) {
    Window w(testing::MakeBundle(20, 4));
    w.engine->Load();
    w.engine->Resize(kDesignWidth, kDesignHeight);
    // Copies, not pointers: the next Resize overwrites the geometry inside the controls
    // themselves.
    std::vector<Geometry> design;
    for (Control* c : w.engine->model().allControls()) design.push_back(c->geometry);

    w.engine->Resize(2 * kDesignWidth, kDesignHeight);
    auto controls = w.engine->model().allControls();
    // The loop pairs controls with the saved list by index, so allControls must keep its order and
    // number. Adding a control to the model means changing this count.
    ASSERT_EQ(controls.size(), 49U);
    for (std::size_t i = 0; i < controls.size(); ++i) {
        const Geometry& g = controls[i]->geometry;
        EXPECT_NEAR(g.left, 2 * design[i].left, 0.05) << controls[i]->name.toStdString();
        EXPECT_NEAR(g.width, 2 * design[i].width, 0.05) << controls[i]->name.toStdString();
        EXPECT_NEAR(g.top, design[i].top, 0.05) << controls[i]->name.toStdString();
        EXPECT_NEAR(g.height, design[i].height, 0.05) << controls[i]->name.toStdString();
    }

    // Taller: tops and heights follow, the combo boxes keep their height.
    w.engine->Resize(kDesignWidth, 2 * kDesignHeight);
    // A reference to the live model, so the checks below see each later Resize.
    const MainWindowModel& m = w.engine->model();
    EXPECT_NEAR(m.cmdTest[0].geometry.top, 2 * 7050, 0.05);
    EXPECT_NEAR(m.cmdTest[0].geometry.height, 2 * 400, 0.05);
    EXPECT_EQ(m.klas[0].geometry.height, 405);
    EXPECT_EQ(m.klas[1].geometry.height, 405);
    EXPECT_NEAR(m.klas[1].geometry.top, 2 * 7050, 0.05);

    // The ratios never change: the same size gives the same places.
    const Geometry before = m.Text_otg[3].geometry;
    w.engine->Resize(kDesignWidth, 2 * kDesignHeight);
    // Compared exactly, without a tolerance, so even a small rounding drift from a repeated Resize
    // fails.
    EXPECT_EQ(m.Text_otg[3].geometry, before);
}

TEST(Layout, BarGeometryAndFirstBarRowAreCapturedOnce) {
    Window w(testing::MakeBundle(20, 4), {{33, 1}});  // 60 seconds per question
    w.engine->Load();
    EXPECT_EQ(w.engine->FirstBarRow, 42);
    const BarGeometry& b = w.engine->barGeometry;
    EXPECT_NEAR(b.RemainingTop, 400, 0.01);
    EXPECT_NEAR(b.RemainingHeight, 6000, 0.01);
    EXPECT_EQ(b.AnswerStep, 6000 / 20);
    // Whole-number division: 4100 / 60 gives 68, and the remainder is dropped. The answer and save
    // steps divide evenly, into 300 and 330.
    EXPECT_EQ(b.TimeStep, 4100 / 60);
    EXPECT_NEAR(b.TimeLeftTop, 500, 0.01);
    EXPECT_NEAR(b.TimeUsedTop, 4580, 0.01);
    EXPECT_NEAR(b.SaveWidth, 6600, 0.01);
    EXPECT_NEAR(b.SaveDoneWidth, 20, 0.01);
    EXPECT_EQ(b.SaveStep, 6600 / 20);
    // The captured values stay in design units while the shape itself grows: 6000 remains in
    // barGeometry, but the control is 12000 high.
    w.engine->Resize(2 * kDesignWidth, 2 * kDesignHeight);
    EXPECT_NEAR(w.engine->barGeometry.RemainingHeight, 6000, 0.01);
    EXPECT_NEAR(w.engine->model().Shape_Lenta[4].geometry.height, 12000, 0.05);
}

// Exactly one of the two frames is visible: setting 21 = 1 shows Frame(1), 0 shows Frame(2).
TEST(Layout, TheFrameThatIsNotTheDefaultWaitsHidden) {
    for (int setting21 : {0, 1}) {
        Window w(testing::MakeBundle(20, 4), {{21, setting21}});
        w.engine->Load();
        EXPECT_EQ(w.engine->model().Frame[1].visible, setting21 == 1) << "setting 21 = " << setting21;
        EXPECT_EQ(w.engine->model().Frame[2].visible, setting21 != 1) << "setting 21 = " << setting21;
    }
}

TEST(Scheme, StoreTakesTheDesignColoursAndEveryTextFieldFollows) {
    Window w(testing::MakeBundle(20, 4));
    // The fonts must be listed before Load, which fills the store. Twenty names, so that indices
    // 18 and 19 end up in it.
    for (int i = 0; i < 20; ++i) w.fake.fonts.names << QStringLiteral("Font %1").arg(i);
    w.engine->Load();
    const QStringList& store = w.engine->List_font1;
    // From entry 3 on, each colour is a packed number followed by its red, green and blue parts:
    // 18 + 70 * 256 + 30 * 65536 = 1984018. The colours start at entries 3, 7, 11 and 15, and the
    // extra fonts follow from 19.
    const QStringList expected = {
        QStringLiteral("Times New Roman"), QString(), QStringLiteral("12"),
        QStringLiteral("65"), QStringLiteral("65"), QStringLiteral("0"), QStringLiteral("0"),
        QStringLiteral("1984018"), QStringLiteral("18"), QStringLiteral("70"), QStringLiteral("30"),
        QStringLiteral("13553353"), QStringLiteral("201"), QStringLiteral("206"), QStringLiteral("206"),
        QStringLiteral("32833"), QStringLiteral("65"), QStringLiteral("128"), QStringLiteral("0"),
        QStringLiteral("Font 18"), QStringLiteral("Font 19")};
    EXPECT_EQ(store, expected);
    const MainWindowModel& m = w.engine->model();
    for (int i = 0; i <= 7; ++i) {
        const Control& field = m.Text_otg[static_cast<std::size_t>(i)];
        EXPECT_EQ(field.backColour, 1984018) << "Text_otg(" << i << ")";
        EXPECT_EQ(field.foreColour, 13553353) << "Text_otg(" << i << ")";
        EXPECT_EQ(field.fontSize, 12);
    }
    EXPECT_TRUE(m.Text_otg[7].italic);  // styles stay
    for (int i = 0; i <= 5; ++i) EXPECT_EQ(m.cmdTest[static_cast<std::size_t>(i)].backColour, 32833);
    EXPECT_EQ(m.Frame[1].backColour, 65);
    EXPECT_EQ(m.Picture_T.backColour, 65);
}

TEST(Scheme, AFontNameInTheStoreIsAppliedToTheTextFields) {
    Window w(testing::MakeBundle(20, 4));
    w.engine->Load();
    w.engine->List_font1[1] = QStringLiteral("DejaVu Serif");
    w.engine->List_font1[2] = QStringLiteral("14");
    // Only the packed number is replaced; entries 8 to 10 keep the old parts. The field must still
    // take the new colour, so entry 7 alone decides it.
    w.engine->List_font1[7] = QString::number(Rgb(1, 2, 3));
    // Editing the store changes no control by itself; the scheme has to be applied again.
    w.engine->ApplyScheme();
    EXPECT_EQ(w.engine->model().Text_otg[5].fontName, QStringLiteral("DejaVu Serif"));
    EXPECT_EQ(w.engine->model().Text_otg[5].fontSize, 14);
    EXPECT_EQ(w.engine->model().Text_otg[0].backColour, Rgb(1, 2, 3));
}

// The boundary case: 18 fonts have indices 0 to 17, and copying starts at 18, so the store keeps
// its 19 fixed entries.
TEST(Scheme, EighteenFontsOrFewerAddNothing) {
    Window w(testing::MakeBundle(20, 4));
    for (int i = 0; i < 18; ++i) w.fake.fonts.names << QStringLiteral("Font %1").arg(i);
    w.engine->Load();
    EXPECT_EQ(w.engine->List_font1.size(), 19);
}

}  // namespace
}  // namespace kv
