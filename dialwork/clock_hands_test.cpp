/*
 * Checks the hand-tip functions twice: against a list of cases with known results, and against a
 * reference formulation that shows up errors the listed times would miss.
 */
#include "clock_hands.h"

#include <gtest/gtest.h>

#include "clock_hands_testing.h"

namespace dialwork::testing {
namespace {

class KnownTimesTest : public ::testing::TestWithParam<ClockCase> {};

TEST_P(KnownTimesTest, CoreGivesTheKnownTip) {
  EXPECT_EQ(CallCore(GetParam()), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(Core, KnownTimesTest, ::testing::ValuesIn(kClockCases), CaseTestName);

TEST(ClockHandsTest, AgreesWithAnIndependentFormulationAcrossThe32BitRange) {
  ExpectCoreMatchesReference(20261215, 150000);
}

}  // namespace
}  // namespace dialwork::testing
