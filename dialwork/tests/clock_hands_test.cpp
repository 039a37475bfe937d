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

TEST(ClockHandsTest, AgreesWithAnIndependentFormulationAcrossThe32BitRange)
{
#if defined(_WIN32)
    GTEST_SKIP() << "the formulation uses this runtime's cos and sin, which miss by a pixel on "
                    "large angles; "
                    "the wide-range table stands in";
#else
    expectCoreMatchesReference(20261215, 150000);
#endif
}

} // namespace
} // namespace dialwork::testing
