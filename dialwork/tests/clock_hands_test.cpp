#include "clock_hands.h"

#include <gtest/gtest.h>

#include <bit>
#include <cstdint>

#include "clock_angles.h"
#include "exact_trig.h"

#include "clock_hands_cases.h"
#include "wide_range_cases.h"

namespace dialwork::testing {
namespace {

class KnownTimesTest : public ::testing::TestWithParam<ClockCase> {};

TEST_P(KnownTimesTest, CoreGivesTheKnownTip)
{
    EXPECT_EQ(callCore(GetParam()), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(Core, KnownTimesTest, ::testing::ValuesIn(kClockCases), caseTestName);

// The tables of the clock's own angles are made by the compiler; on every
// build they must hold the bits the same arithmetic gives at run time.
TEST(ClockHandsTest, TablesOfTheClocksOwnAnglesHoldTheRunTimeDirections)
{
    const auto expectSame = [](const Direction& fromTable, double angle, const char* hand,
                               std::size_t i) {
        EXPECT_EQ(bitCast<std::uint64_t>(fromTable.cos), bitCast<std::uint64_t>(exactCos(angle)))
            << hand << " " << i;
        EXPECT_EQ(bitCast<std::uint64_t>(fromTable.sin), bitCast<std::uint64_t>(exactSin(angle)))
            << hand << " " << i;
    };
    for (std::size_t degrees = 0; degrees < kHourDirections.size(); ++degrees) {
        expectSame(kHourDirections[degrees], angleOfDegrees(static_cast<std::int32_t>(degrees)),
                   "degrees", degrees);
    }
    for (std::size_t minute = 0; minute < kMinuteDirections.size(); ++minute) {
        expectSame(kMinuteDirections[minute], angleOfMinute(static_cast<std::int32_t>(minute)),
                   "minute", minute);
    }
}

TEST(ClockHandsTest, GivesTheKnownPixelsAcrossThe32BitRange)
{
    for (const auto& c : kWideRangeCases) {
        EXPECT_EQ(callCore(c), c.expected) << c;
    }
}

// The formulation uses the runtime's cos and sin, which on Windows miss by a
// pixel on large angles; there the wide-range table stands in. Left out rather
// than skipped: under emulated 32-bit Wine, GoogleTest's first skip or failure
// starts a suspended thread, which brings the program down.
#if !defined(_WIN32)
TEST(ClockHandsTest, AgreesWithAnIndependentFormulationAcrossThe32BitRange)
{
    expectCoreMatchesReference(20261215, 150000);
}
#endif

} // namespace
} // namespace dialwork::testing
