#include "clock_hands.h"

#include <gtest/gtest.h>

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
