#include "app/Gauge.h"

#include <gtest/gtest.h>

// One gauge driven through a run's sequence of settings; after each step the
// kept position and what the bar draws must agree and stay within range.
TEST(Gauge, PositionStaysWithinTheRange)
{
    enum Op { Max, Pos };
    struct Step {
        Op op;
        int value;
        int position;   // Position() afterwards
        int max;        // Max() afterwards
        int shownValue; // what the bar draws
        int shownMax;
    } const steps[] = {
        {Pos, 40, 40, 100, 40, 100},
        {Pos, 250, 100, 100, 100, 100},   // above the maximum: shows as full
        {Pos, -5, 0, 100, 0, 100},        // below the minimum: shows as empty
        {Pos, 90, 90, 100, 90, 100},
        {Max, 30, 30, 30, 30, 30},        // a lower maximum pulls the position down
        {Max, 60, 30, 60, 30, 60},        // a higher one leaves it
        {Pos, 61, 60, 60, 60, 60},
        {Max, 0, 0, 0, 0, 1},             // an empty range draws an empty bar, not a busy one
        {Pos, 1, 0, 0, 0, 1},
        {Max, -3, 0, 0, 0, 1},            // the maximum never drops below the minimum
        {Max, 5, 0, 5, 0, 5},
        {Pos, 5, 5, 5, 5, 5},
    };
    TGauge gauge;
    EXPECT_EQ(gauge.Min(), 0);
    EXPECT_EQ(gauge.Max(), 100);
    EXPECT_EQ(gauge.Position(), 0);
    EXPECT_FALSE(gauge.isTextVisible());
    int i = 0;
    for (const Step &s : steps) {
        SCOPED_TRACE(i++);
        if (s.op == Max)
            gauge.SetMax(s.value);
        else
            gauge.SetPosition(s.value);
        EXPECT_EQ(gauge.Position(), s.position);
        EXPECT_EQ(gauge.Max(), s.max);
        EXPECT_EQ(gauge.value(), s.shownValue);
        EXPECT_EQ(gauge.maximum(), s.shownMax);
        EXPECT_EQ(gauge.minimum(), 0);
    }
}
