/*
 * Tests the random source by the spread of its draws and by comparing seeded sequences, and the
 * calendar against Qt's own clock.
 */
#include "platform/system_services.h"

#include <gtest/gtest.h>

namespace {

using kv::platform::SystemCalendar;
using kv::platform::SystemRandom;

TEST(SystemRandom, ValuesAreInTheHalfOpenUnitIntervalAndSpreadOverIt) {
    SystemRandom random(12345U);
    int buckets[10] = {};
    constexpr int kDraws = 100000;
    for (int i = 0; i < kDraws; ++i) {
        const float v = random.next();
        ASSERT_GE(v, 0.0F);
        ASSERT_LT(v, 1.0F);
        // 0.37 falls in bucket 3; a draw of 1.0 would index past the array, so the fatal checks
        // above must come first.
        ++buckets[static_cast<int>(v * 10.0F)];
    }
    for (const int b : buckets) {
        EXPECT_NEAR(b, kDraws / 10, kDraws / 100);  // within 10% of the mean
    }
}

TEST(SystemRandom, SeedsDecideTheSequence) {
    SystemRandom a(7U);
    SystemRandom b(7U);
    SystemRandom c(8U);
    bool differs = false;
    for (int i = 0; i < 16; ++i) {
        const float x = a.next();
        EXPECT_EQ(x, b.next());
        // Once a difference is found, c is no longer drawn from; one is enough.
        differs = differs || x != c.next();
    }
    EXPECT_TRUE(differs);

    SystemRandom clocked(7U);
    clocked.seedFromClock();
    SystemRandom fixed(7U);
    bool moved = false;
    for (int i = 0; i < 16; ++i) {
        moved = moved || clocked.next() != fixed.next();
    }
    EXPECT_TRUE(moved);
}

TEST(SystemCalendar, NowIsLocalTimeInWholeSeconds) {
    const QDateTime before = QDateTime::currentDateTime();
    const QDateTime now = SystemCalendar().now();
    EXPECT_EQ(now.timeSpec(), Qt::LocalTime);
    EXPECT_EQ(now.time().msec(), 0);
    // Cutting off the milliseconds can put now earlier than before, hence the absolute value.
    EXPECT_LE(std::abs(now.secsTo(before)), 1);
}

}  // namespace
