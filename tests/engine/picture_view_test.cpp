// The picture viewer headless: which picture the box shows and from where,
// the scroll ranges, the full-size window, and the reveal of an explanation
// picture tile by tile with the clock stopped.

#include <gtest/gtest.h>

#include <algorithm>
#include <set>

#include "engine/numbers.h"
#include "support/engine_fixture.h"

namespace kv {
namespace {

using content::Family;
using testing::Engine;
using testing::MakeBundle;

// Fifteen units to the pixel, as the cases below work out: a picture 400 pixels wide measures 6000
// units. Box geometry and scroll offsets are in units, picture sizes in the bundle in pixels.
constexpr float kPx = kPictureUnitsPerPixel;

// 20 questions; question q's pictures as the case needs them, the reveal
// orders of the program.
struct Pictures {
    // Used directly as an index into the bundle's lists, so questions run from 1 to 20.
    int question = 0;
    int width = 0;  // pixels; 0: no picture of that kind
    int height = 0;
    // The large pair sizes the picture shown with the explanation, the pair above it the picture
    // shown with the question.
    int largeWidth = 0;
    int largeHeight = 0;
};

// Fills the flag lists with "0" for no picture, then gives each listed question a flag and a
// matching picture entry. Both are set together, and the resource name carries the question
// number, so a test can tell ":/q1" from ":/o1".
content::BundleData PictureBundle(std::initializer_list<Pictures> pictures) {
    content::BundleData b = MakeBundle(20, 4);
    b.grafikaSpiW.assign(21, QStringLiteral("0"));
    b.grafikaSpiO.assign(21, QStringLiteral("0"));
    // Slot 0 holds a line of text instead of a flag, which is why both lists have 21 entries for
    // 20 questions.
    b.grafikaSpiO[0] = QStringLiteral("Всеки ред отразява вида графика за въпрос като този ред е нулев");
    for (const Pictures& p : pictures) {
        const auto q = static_cast<std::size_t>(p.question);
        if (p.width > 0) {
            b.grafikaSpiW[q] = QStringLiteral("1");
            b.grafikaW[q] = content::Picture{QStringLiteral(":/q%1").arg(q), p.width, p.height, {}, {}};
        }
        if (p.largeWidth > 0) {
            // An explanation picture is flagged with "2", a question picture with "1".
            b.grafikaSpiO[q] = QStringLiteral("2");
            b.grafikaO[q] = content::Picture{QStringLiteral(":/o%1").arg(q), p.largeWidth, p.largeHeight, {}, {}};
        }
    }
    // Takes the reference effect lists, so the reveal tests run on the same orders that the
    // RevealEffects tests verify.
    b.revGraf = content::referenceBundle().revGraf;
    return b;
}

// The part of the box a picture can fill is 30 units smaller than its outer size. Copy sizes,
// scroll ranges and tile sizes are all expected from this inner size.
float InnerWidth(MainWindowModel& m) { return m.Picture_T.geometry.width - 30; }
float InnerHeight(MainWindowModel& m) { return m.Picture_T.geometry.height - 30; }

// The step at which each grid cell of effect k is painted.
std::array<int, 100> Order(const content::BundleData& b, int k) {
    // Entry i holds the step, as text, for the cell in row i / 10 and column i % 10. Entry 100 is
    // the effect's description and is left out.
    std::array<int, 100> steps{};
    for (int i = 0; i < 100; ++i)
        steps[static_cast<std::size_t>(i)] = static_cast<int>(
            ReadNumber(b.revGraf[static_cast<std::size_t>(k)].at(static_cast<std::size_t>(i))));
    return steps;
}

TEST(PictureStart, TheReferenceTestShowsNoPictureBoxAndKnowsItsThirtyEffects) {
    Engine e(content::referenceBundle());
    EXPECT_EQ(e->RevealEffectCount, 30);
    EXPECT_EQ(e->PictureMode, 0);
    EXPECT_FALSE(e.model().Picture_T.visible);
    e.start();
    for (int p = 1; p <= 20; ++p) {
        EXPECT_FALSE(e.model().Picture_T.visible) << "question " << e->runState.Question;
        e.choose(1);
        e->GoNext();
    }
}

TEST(PictureShow, AQuestionPictureIsPaintedFromTheScrollOffsetsBesideTheBars) {
    // Question 1 has a picture, question 2 none.
    Engine e(PictureBundle({{1, 400, 300, 0, 0}}), {{2, 1}, {6, 1}});
    e.start();
    MainWindowModel& m = e.model();
    ASSERT_EQ(e->runState.Question, 1);
    EXPECT_TRUE(m.Picture_T.visible);
    EXPECT_EQ(e->PictureMode, 1);
    EXPECT_EQ(m.Picture_T_surface.picture, QStringLiteral(":/q1"));
    ASSERT_EQ(m.Picture_T_surface.copies.size(), 1U);
    // The bars lie along the left and top edges, so the copy starts one vertical bar's width to
    // the right and one horizontal bar's height down. Its size is the whole inner area, taken from
    // the picture's top left corner.
    const PictureCopy expected{
        QStringLiteral(":/q1"),     0, 0, InnerWidth(m), InnerHeight(m), m.VScroll_T.geometry.width,
        m.HScroll_T.geometry.height};
    EXPECT_EQ(m.Picture_T_surface.copies[0], expected);

    // Scrolling changes where the copy is taken from. The list still holds one copy afterwards,
    // because a repaint replaces the earlier one instead of adding to it.
    e->HScroll_T_Change(120);
    e->VScroll_T_Change(45);
    ASSERT_EQ(m.Picture_T_surface.copies.size(), 1U);
    EXPECT_EQ(m.Picture_T_surface.copies[0].sourceLeft, 120);
    EXPECT_EQ(m.Picture_T_surface.copies[0].sourceTop, 45);

    e.choose(1);
    e->GoNext();
    EXPECT_EQ(e->runState.Question, 2);
    EXPECT_FALSE(m.Picture_T.visible);
    EXPECT_EQ(e->PictureMode, 0);
    e->GoBack();
    EXPECT_TRUE(m.Picture_T.visible);
    EXPECT_EQ(e->PictureMode, 1);
}

TEST(PictureShow, ScrollRangesFollowThePictureBeyondTheInnerSize) {
    struct Case {
        const char* name;
        int width, height;  // pixels
        int hMax, hChange, vMax, vChange, hScale;
    };
    // The box is 3400 x 3350 units, 3370 x 3320 inside.
    const Case cases[] = {
        {"smaller both ways", 120, 90, 10, 1, 10, 1, 1},
        {"wider and taller", 400, 300, 6000 - 3370, 263, 4500 - 3320, 118, 1},
        {"exceeds by at most 10 units", 225, 222, 10, 1, 10, 1, 1},  // 3375 - 3370 = 5, 3330 - 3320 = 10
        // 60000 - 3370 = 56630 units: more than a bar counts, so it counts in steps of 2.
        {"beyond the bar's range", 4000, 100, 28315, 2831, 10, 1, 2},
    };
    for (const Case& c : cases) {
        Engine e(PictureBundle({{1, c.width, c.height, 0, 0}}));
        e.start();
        MainWindowModel& m = e.model();
        // The numbers in the table are worked out from this width, so a different box size should
        // stop the test here.
        ASSERT_EQ(InnerWidth(m), 3370) << c.name;
        EXPECT_EQ(m.HScroll_T.maximum, c.hMax) << c.name;
        EXPECT_EQ(m.HScroll_T.largeChange, c.hChange) << c.name;
        EXPECT_EQ(m.HScroll_T.smallChange, c.hChange) << c.name;
        EXPECT_EQ(m.VScroll_T.maximum, c.vMax) << c.name;
        EXPECT_EQ(m.VScroll_T.largeChange, c.vChange) << c.name;
        EXPECT_EQ(e->HScrollScale, c.hScale) << c.name;
        // The bar at its end shows the picture's right edge, never beyond.
        e->HScroll_T_Change(m.HScroll_T.maximum);
        // The bar can run past the picture because its maximum is at least 10. At 225 pixels the
        // excess is 5 while the bar reaches 10, so the offset must stop at 5. With scale 2 the
        // bar's 28315 stands for the full 56630.
        const float excess = std::max(0.0F, static_cast<float>(c.width) * kPx - InnerWidth(m));
        EXPECT_EQ(m.Picture_T_surface.copies.at(0).sourceLeft,
                  std::min(excess, static_cast<float>(c.hMax * c.hScale)))
            << c.name;
    }
}

TEST(PictureClick, OpensTheFullSizeWindowOnlyForAPictureLargerThanTheView) {
    Engine e(PictureBundle({{1, 120, 90, 0, 0}, {2, 400, 150, 0, 0}}), {{6, 1}});
    e.start();
    MainWindowModel& m = e.model();
    e->Picture_T_Click();
    EXPECT_EQ(m.Test_GraO.showRequests, 0) << "a picture that fits opens nothing";

    e.choose(1);
    e->GoNext();
    ASSERT_EQ(e->runState.Question, 2);
    e->Picture_T_Click();  // wider than the view, though not taller
    EXPECT_EQ(m.Test_GraO.showRequests, 1);
    EXPECT_EQ(m.Test_GraO.caption, QStringLiteral("Максимален размер на графиката"));
    EXPECT_EQ(m.Test_GraO.picture, QStringLiteral(":/q2"));
    // In units: 400 and 150 pixels times 15. The window around the picture is 150 units wider and
    // 350 taller, hence 6150 and 2600.
    EXPECT_EQ(m.Test_GraO.pictureWidth, 6000);
    EXPECT_EQ(m.Test_GraO.pictureHeight, 2250);
    EXPECT_EQ(m.Test_GraO.width, 6150);
    EXPECT_EQ(m.Test_GraO.height, 2600);

    // The window keeps its picture when the question changes.
    e.choose(2);
    e->GoNext();
    EXPECT_EQ(m.Test_GraO.picture, QStringLiteral(":/q2"));
    EXPECT_EQ(m.Test_GraO.showRequests, 1);
    e->Picture_T_Click();  // no picture on question 3
    EXPECT_EQ(m.Test_GraO.showRequests, 1);
}

TEST(PictureExplanation, TheExplanationPictureWinsAndAQuestionPictureAloneStays) {
    // 1: both kinds; 2: question picture only; 3: explanation picture only; 4: none.
    Engine e(PictureBundle({{1, 120, 90, 400, 300}, {2, 130, 80, 0, 0}, {3, 0, 0, 200, 100}}),
             {{5, 1}, {6, 1}, {2, 1}});
    e.start();
    MainWindowModel& m = e.model();
    e.choose(1);
    e->cmdTest_Click(2);
    // Mode 2 means the explanation picture is showing, 1 the question picture and 0 none.
    EXPECT_EQ(e->PictureMode, 2);
    EXPECT_TRUE(m.Picture_T.visible);
    EXPECT_EQ(m.Picture_T_surface.picture, QStringLiteral(":/o1"));
    EXPECT_EQ(m.Picture_T_surface.copies.at(0).picture, QStringLiteral(":/o1"));
    EXPECT_FALSE(m.Timer2.enabled) << "without setting 17 the picture is painted at once";

    e.fake.boxes.answers = {BoxAnswer::Yes};
    e->GoNext();
    ASSERT_EQ(e->runState.Question, 2);
    e.choose(2);
    e->cmdTest_Click(2);
    // With no explanation picture to replace it, the question picture and its mode survive the
    // press.
    EXPECT_EQ(e->PictureMode, 1);
    EXPECT_TRUE(m.Picture_T.visible);
    EXPECT_EQ(m.Picture_T_surface.picture, QStringLiteral(":/q2"));

    e->GoNext();
    ASSERT_EQ(e->runState.Question, 3);
    EXPECT_FALSE(m.Picture_T.visible) << "no question picture";
    e.choose(3);
    e->cmdTest_Click(2);
    EXPECT_TRUE(m.Picture_T.visible);
    EXPECT_EQ(m.Picture_T_surface.picture, QStringLiteral(":/o3"));

    e->GoNext();
    ASSERT_EQ(e->runState.Question, 4);
    e.choose(4);
    e->cmdTest_Click(2);
    EXPECT_EQ(e->PictureMode, 0);
    EXPECT_FALSE(m.Picture_T.visible);
}

TEST(PictureReveal, TheEffectNumberComesFromTheRunsOrder) {
    // The expected values fit step * question + offset, counted round within 1 to 30. For question
    // 9, 7 * 9 + 3 = 66 gives 6, and 7 * 9 + 27 = 90 gives 30, not 0, since effects are numbered
    // from 1.
    struct Case {
        int step, offset, expected;
    } const cases[] = {{7, 3, 6}, {7, 27, 30}, {1, 0, 9}, {13, 5, 2}};
    for (const Case& c : cases) {
        // Setting 30 = 9: the run starts at question 9.
        Engine e(PictureBundle({{9, 0, 0, 400, 300}}), {{30, 9}, {17, 1}, {5, 1}});
        e.start();
        ASSERT_EQ(e->runState.Question, 9);
        e->OrderStep = static_cast<std::uint8_t>(c.step);
        e->OrderOffset = static_cast<std::uint8_t>(c.offset);
        e.choose(1);
        e->cmdTest_Click(2);
        EXPECT_EQ(e->RevealEffect, c.expected) << c.step << " " << c.offset;
    }
}

TEST(PictureReveal, AfterKStepsExactlyTheTilesUpToKArePaintedWhileTheClockWaits) {
    // Kept in a variable so that the expected order is read from the same lists the engine was
    // given.
    const content::BundleData bundle = PictureBundle({{9, 0, 0, 400, 300}});
    Engine e(bundle, {{30, 9}, {17, 1}, {5, 1}});
    e.start();
    MainWindowModel& m = e.model();
    e->OrderStep = 7;
    e->OrderOffset = 3;  // effect 6
    e.choose(1);
    e->cmdTest_Click(2);
    ASSERT_EQ(e->RevealEffect, 6);
    const std::array<int, 100> order = Order(bundle, 6);
    // The two timers take turns: Timer1 is the test's clock and Timer2 paints the tiles. The clock
    // stands still until the last tile, so watching the reveal costs no time.
    EXPECT_FALSE(m.Timer1.enabled);
    EXPECT_TRUE(m.Timer2.enabled);
    EXPECT_TRUE(m.Picture_T_surface.picture.isEmpty()) << "the view starts cleared";
    EXPECT_TRUE(m.Picture_T_surface.copies.empty());
    EXPECT_EQ(m.Timer2.interval, 2);

    // The grid covers the visible part of the picture, the smaller of inner size and picture, in
    // ten whole-unit steps each way: min(3370, 6000) / 10 = 337 wide and min(3320, 4500) / 10 =
    // 332 high.
    const float tileW = std::floor(std::min(InnerWidth(m), 400 * kPx) / 10);
    const float tileH = std::floor(std::min(InnerHeight(m), 300 * kPx) / 10);
    int longest = 0;
    for (int k = 1; k <= 100; ++k) {
        // Checked before every tick, so the controls are known to be locked through the whole
        // reveal and not just at its start.
        EXPECT_FALSE(m.cmdTest[4].enabled);
        EXPECT_FALSE(m.Picture_T.enabled);
        EXPECT_FALSE(m.HScroll_T.enabled);
        e->Timer2_Timer();
        longest = std::max(longest, m.Timer2.interval);
        // The hundredth tick ends the reveal and replaces the tiles with one copy of the view, so
        // the tile checks no longer apply.
        if (k == 100) break;
        std::set<int> painted;
        for (const PictureCopy& tile : m.Picture_T_surface.copies) {
            // Turns a tile's source offset back into its cell: left 674 and top 332 give column 2
            // and row 1, which is cell 12.
            const int c = static_cast<int>(tile.sourceLeft / tileW);
            const int r = static_cast<int>(tile.sourceTop / tileH);
            EXPECT_EQ(tile.width, tileW);
            EXPECT_EQ(tile.height, tileH);
            EXPECT_EQ(tile.left, m.VScroll_T.geometry.width + tile.sourceLeft);
            EXPECT_EQ(tile.top, m.HScroll_T.geometry.height + tile.sourceTop);
            painted.insert(r * 10 + c);
        }
        std::set<int> expected;
        for (int i = 0; i < 100; ++i)
            if (order[static_cast<std::size_t>(i)] <= k) expected.insert(i);
        // Comparing sets ignores the order in which the tiles lie in the list. It catches a tile
        // painted too early as well as one left out.
        ASSERT_EQ(painted, expected) << "after step " << k;
        EXPECT_TRUE(m.Timer2.enabled);
        EXPECT_FALSE(m.Timer1.enabled);
    }
    // Ticks come 2, 4, ... 102 ms apart, then faster again.
    EXPECT_EQ(longest, 102);
    EXPECT_EQ(m.Timer2.interval, 2) << "a complete effect leaves the interval 2 ms longer";
    EXPECT_FALSE(m.Timer2.enabled);
    EXPECT_TRUE(m.Timer1.enabled);
    EXPECT_TRUE(m.Picture_T.enabled);
    EXPECT_TRUE(m.HScroll_T.enabled);
    EXPECT_TRUE(m.VScroll_T.enabled);
    EXPECT_FALSE(m.cmdTest[4].enabled) << "the next clock tick enables it";
    ASSERT_EQ(m.Picture_T_surface.copies.size(), 1U) << "the whole view painted again";
    // The surface names its picture only now. During the reveal that name was empty and the view
    // consisted of tiles alone.
    EXPECT_EQ(m.Picture_T_surface.picture, QStringLiteral(":/o9"));
    e.second();
    EXPECT_TRUE(m.cmdTest[4].enabled);
}

TEST(PictureReveal, AQuestionChangeEndsTheRevealAndAnotherPressGivesNoMoreWaiting) {
    Engine e(PictureBundle({{1, 0, 0, 400, 300}, {2, 100, 100, 0, 0}}), {{17, 1}, {5, 1}, {2, 1}, {6, 1}});
    e.start();
    MainWindowModel& m = e.model();
    e.choose(1);
    e->cmdTest_Click(2);
    for (int k = 0; k < 40; ++k) e->Timer2_Timer();
    // Remembered to show that the second press neither restarts nor advances the reveal.
    const int tick = e->RevealTick;
    // "Обясни" again while the reveal runs: it goes on where it was.
    e->cmdTest_Click(2);
    EXPECT_EQ(e->RevealTick, tick);
    EXPECT_TRUE(m.Timer2.enabled);
    // Sixty ticks complete the hundred. The other forty arrive after the end and must not start
    // the reveal again or stop the clock.
    for (int k = 0; k < 100; ++k) e->Timer2_Timer();
    ASSERT_FALSE(m.Timer2.enabled);
    ASSERT_TRUE(m.Timer1.enabled);
    // And after it: the picture at once, the clock running.
    e->cmdTest_Click(2);
    EXPECT_FALSE(m.Timer2.enabled);
    EXPECT_TRUE(m.Timer1.enabled);
    EXPECT_EQ(m.Picture_T_surface.copies.size(), 1U);

    // A reveal broken off by stepping back to another question.
    Engine f(PictureBundle({{1, 100, 100, 0, 0}, {2, 0, 0, 400, 300}}), {{17, 1}, {5, 1}, {2, 1}, {6, 1}});
    f.start();
    f.choose(1);
    f.fake.boxes.answers = {BoxAnswer::Yes};  // leave question 1 without its explanation
    f->GoNext();
    ASSERT_EQ(f->runState.Question, 2);
    f.choose(2);
    f->cmdTest_Click(2);
    // Sixty of a hundred ticks, so the question changes in the middle of the reveal with the clock
    // stopped and the box locked.
    for (int k = 0; k < 60; ++k) f->Timer2_Timer();
    f->cmdTest_Click(3);
    ASSERT_EQ(f->runState.Question, 1);
    // Breaking off must undo everything the reveal changed, or question 1 would be left with a
    // stopped clock and a dead picture box. After sixty ticks the interval would stand near 82 ms,
    // so the 2 checked below shows that it was reset too.
    EXPECT_FALSE(f.model().Timer2.enabled);
    EXPECT_TRUE(f.model().Timer1.enabled);
    EXPECT_TRUE(f.model().Picture_T.enabled);
    EXPECT_TRUE(f.model().Picture_T.visible);
    EXPECT_EQ(f.model().Picture_T_surface.picture, QStringLiteral(":/q1"));
    EXPECT_EQ(f.model().Timer2.interval, 2) << "as a complete effect would have left it";
}

TEST(PictureReveal, WithoutEffectListsThePictureIsShownWholeAndTheClockRuns) {
    content::BundleData bundle = PictureBundle({{1, 0, 0, 400, 300}});
    // Setting 17 still asks for a reveal, but with no lists there is no effect to run. The
    // expected result is the same as with the setting off: one whole copy and a clock that was not
    // stopped.
    bundle.revGraf = {};  // a bundle built without the effects file
    Engine e(bundle, {{17, 1}, {5, 1}});
    EXPECT_EQ(e->RevealEffectCount, 0);
    e.start();
    e.choose(1);
    e->cmdTest_Click(2);
    EXPECT_FALSE(e.model().Timer2.enabled);
    EXPECT_TRUE(e.model().Timer1.enabled);
    EXPECT_TRUE(e.model().Picture_T.visible);
    EXPECT_EQ(e.model().Picture_T_surface.picture, QStringLiteral(":/o1"));
    EXPECT_EQ(e.model().Picture_T_surface.copies.size(), 1U);
}

TEST(RevealEffects, EveryListIsAPermutationWithItsDescription) {
    const content::BundleData& b = content::referenceBundle();
    // The first entry of slot 0 gives the number of effects. The lists themselves start at slot 1.
    EXPECT_EQ(b.revGraf[0].at(0), QStringLiteral("30"));
    for (int k = 1; k <= 30; ++k) {
        const auto& list = b.revGraf[static_cast<std::size_t>(k)];
        // A hundred steps plus the description at index 100.
        ASSERT_EQ(list.size(), 101U) << "effect " << k;
        std::array<int, 100> steps = Order(b, k);
        std::sort(steps.begin(), steps.end());
        // Once sorted, the steps must read 1 to 100 without a gap, which rules out missing,
        // repeated and out-of-range steps in one pass.
        for (int i = 0; i < 100; ++i) ASSERT_EQ(steps[static_cast<std::size_t>(i)], i + 1) << "effect " << k;
        EXPECT_FALSE(list.at(100).isEmpty()) << "effect " << k;
    }
    // The number inside a description need not be the effect's own: list 1 begins with "26", while
    // lists 25 and 30 carry their own numbers.
    EXPECT_EQ(b.revGraf[1].at(100), QStringLiteral("26 - централен пясъчен часовник - започва отгоре"));
    EXPECT_EQ(b.revGraf[25].at(100), QStringLiteral("25 - 10 - горен ляв - долен десен ъгъл"));
    EXPECT_EQ(b.revGraf[30].at(100), QStringLiteral("30 - 15 от външните страни средите"));
}

TEST(RevealEffects, TheTwoGivenInFullAreExact) {
    // The grids as written out for the two effects, row by row.
    // clang-format off
    const int hourglass[100] = {
          1,   2,   3,   4,   5,   6,   7,   8,   9,  10,
         61,  11,  12,  13,  14,  15,  16,  17,  18,  93,
         62,  69,  19,  20,  21,  22,  23,  24,  87,  94,
         63,  70,  75,  25,  26,  27,  28,  83,  88,  95,
         64,  71,  76,  79,  29,  30,  81,  84,  89,  96,
         65,  72,  77,  80,  31,  32,  82,  85,  90,  97,
         66,  73,  78,  33,  34,  35,  36,  86,  91,  98,
         67,  74,  37,  38,  39,  40,  41,  42,  92,  99,
         68,  43,  44,  45,  46,  47,  48,  49,  50, 100,
         51,  52,  53,  54,  55,  56,  57,  58,  59,  60,
    };
    // Diagonals grow from two opposite corners in turn: 1 at the top left, 2 at the bottom right,
    // then 3 and 4 beside the first and 5 and 6 beside the second. They meet in the line from
    // bottom left to top right, which takes 91 to 100.
    const int corners[100] = {
          1,   4,   9,  16,  25,  36,  49,  64,  81, 100,
          3,   8,  15,  24,  35,  48,  63,  80,  99,  82,
          7,  14,  23,  34,  47,  62,  79,  98,  83,  65,
         13,  22,  33,  46,  61,  78,  97,  84,  66,  50,
         21,  32,  45,  60,  77,  96,  85,  67,  51,  37,
         31,  44,  59,  76,  95,  86,  68,  52,  38,  26,
         43,  58,  75,  94,  87,  69,  53,  39,  27,  17,
         57,  74,  93,  88,  70,  54,  40,  28,  18,  10,
         73,  92,  89,  71,  55,  41,  29,  19,  11,   5,
         91,  90,  72,  56,  42,  30,  20,  12,   6,   2,
    };
    // clang-format on
    const content::BundleData& b = content::referenceBundle();
    const std::array<int, 100> one = Order(b, 1);
    const std::array<int, 100> twentyFive = Order(b, 25);
    for (int i = 0; i < 100; ++i) {
        EXPECT_EQ(one[static_cast<std::size_t>(i)], hourglass[i]) << "cell " << i;
        EXPECT_EQ(twentyFive[static_cast<std::size_t>(i)], corners[i]) << "cell " << i;
    }
}

TEST(RevealEffects, ThePatternsDoWhatTheirDescriptionsSay) {
    const content::BundleData& b = content::referenceBundle();
    // A group of cells is revealed as one unbroken run of steps, the groups in the order given.
    auto groupsInOrder = [&](int k, const std::vector<std::vector<int>>& groups) {
        const std::array<int, 100> o = Order(b, k);
        int next = 1;
        for (const auto& group : groups) {
            std::vector<int> steps;
            for (int cell : group) steps.push_back(o[static_cast<std::size_t>(cell)]);
            // Sorting leaves the order inside a group free. What is checked is that the group's
            // steps continue exactly where the previous group stopped.
            std::sort(steps.begin(), steps.end());
            // The macro evaluates its arguments once, so next moves on by one for each step.
            for (int s : steps) EXPECT_EQ(s, next++) << "effect " << k;
        }
    };
    // 3: the four quadrants clockwise from the top left.
    std::vector<std::vector<int>> quadrants(4);
    // Indexed by lower half, then right half; the value is the quadrant's turn. Cell 57 is in row
    // 5 and column 7, so it falls in [1][1] and belongs to the third group.
    const int quadrantOf[2][2] = {{0, 1}, {3, 2}};
    for (int i = 0; i < 100; ++i)
        quadrants[static_cast<std::size_t>(quadrantOf[i / 50][(i % 10) / 5])].push_back(i);
    groupsInOrder(3, quadrants);
    // 14: nested squares, every second ring first.
    auto ringOf = [](int i) { return std::min({i / 10, i % 10, 9 - i / 10, 9 - i % 10}); };
    // A cell's ring is its distance to the nearest edge, from 0 outside to 4 in the middle. Cell
    // 34 gives min(3, 4, 6, 5) = 3.
    std::vector<std::vector<int>> rings(5);
    for (int i = 0; i < 100; ++i) rings[static_cast<std::size_t>(ringOf(i))].push_back(i);
    // The rings hold 36, 20, 4, 28 and 12 cells in this order, so ring 2 must take steps 37 to 56
    // and ring 3 the last twelve.
    groupsInOrder(14, {rings[0], rings[2], rings[4], rings[1], rings[3]});
    // 28: 2 x 2 sacks, one after the other.
    const std::array<int, 100> sacks = Order(b, 28);
    for (int br = 0; br < 5; ++br)
        for (int bc = 0; bc < 5; ++bc) {
            // The top left cell of the block: br = 1 and bc = 2 give 24, and the block is 24, 25,
            // 34 and 35.
            const int first = 20 * br + 2 * bc;
            std::vector<int> s = {
                sacks[static_cast<std::size_t>(first)], sacks[static_cast<std::size_t>(first + 1)],
                sacks[static_cast<std::size_t>(first + 10)], sacks[static_cast<std::size_t>(first + 11)]};
            std::sort(s.begin(), s.end());
            // Four different steps that span 3 are consecutive, and the next check makes them
            // begin at 1, 5, 9 and so on. That the steps differ is ensured by the permutation test
            // above.
            EXPECT_EQ(s[3] - s[0], 3) << "sack " << br << "," << bc;
            EXPECT_EQ(s[0] % 4, 1) << "sack " << br << "," << bc;
        }
    EXPECT_EQ(sacks[0], 1) << "the sacks start in the top left corner";
    // 21..24: diagonal lines from one corner, each line whole before the next.
    struct Sweep {
        int k;
        bool fromTopRight;
    } const sweeps[] = {{21, true}, {22, true}, {23, false}, {24, false}};
    for (const Sweep& s : sweeps) {
        // A 10 x 10 grid has 19 diagonals, the first and last being single corner cells.
        std::vector<std::vector<int>> lines(19);
        for (int i = 0; i < 100; ++i) {
            const int r = i / 10, c = i % 10;
            // Numbers the diagonals outwards from the starting corner. The first form is 0 at the
            // top right and 18 at the bottom left; the second is 0 at the bottom left and 18 at
            // the top right.
            lines[static_cast<std::size_t>(s.fromTopRight ? r + 9 - c : 9 - r + c)].push_back(i);
        }
        groupsInOrder(s.k, lines);
    }
    // 27 and 29: from the corners inwards and back out.
    const std::array<int, 100> in = Order(b, 27);
    const std::array<int, 100> out = Order(b, 29);
    // The corners may come in any order among themselves: they share the first four steps in
    // effect 27 and the last four in effect 29.
    for (int corner : {0, 9, 90, 99}) {
        EXPECT_LE(in[static_cast<std::size_t>(corner)], 4);
        EXPECT_GE(out[static_cast<std::size_t>(corner)], 97);
    }
}

}  // namespace
}  // namespace kv
