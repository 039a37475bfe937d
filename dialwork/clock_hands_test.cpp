#include "clock_hands.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <random>

#include "clock_hands_cases.h"
#include "clock_hands_reference.h"

namespace dialwork::testing {
namespace {

using reference::Axis;
using reference::Hand;

std::int32_t CallCore(const ClockCase& c) {
  const auto& a = c.args;
  if (c.function == "HourX") return HourX(a[0], a[1], a[2]);
  if (c.function == "HourY") return HourY(a[0], a[1], a[2]);
  if (c.function == "MinX") return MinX(a[0], a[1]);
  if (c.function == "MinY") return MinY(a[0], a[1]);
  if (c.function == "HourXs") return HourXs(a[0], a[1], a[2], a[3]);
  if (c.function == "HourYs") return HourYs(a[0], a[1], a[2], a[3]);
  if (c.function == "MinXs") return MinXs(a[0], a[1], a[2]);
  if (c.function == "MinYs") return MinYs(a[0], a[1], a[2]);
  ADD_FAILURE() << "unknown function " << c.function;
  return 0;
}

class KnownTimesTest : public ::testing::TestWithParam<ClockCase> {};

TEST_P(KnownTimesTest, CoreGivesTheKnownTip) {
  EXPECT_EQ(CallCore(GetParam()), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(Core, KnownTimesTest, ::testing::ValuesIn(kClockCases), CaseTestName);

// Draws arguments over the whole 32-bit range, with extra weight on clock-like
// values and on the ends of the range where wrapping and reduction happen.
class ArgumentSource {
public:
  explicit ArgumentSource(std::uint32_t seed) : engine_(seed) {}

  std::int32_t Next() {
    switch (pick_(engine_)) {
      case 0:
        return small_(engine_);
      case 1:
        return std::numeric_limits<std::int32_t>::max() - small_(engine_) / 2 - 1000;
      case 2:
        return std::numeric_limits<std::int32_t>::min() + small_(engine_) / 2 + 1000;
      default:
        return whole_(engine_);
    }
  }

private:
  std::mt19937 engine_;
  std::uniform_int_distribution<int> pick_{0, 5};
  std::uniform_int_distribution<std::int32_t> small_{-2000, 2000};
  std::uniform_int_distribution<std::int32_t> whole_{std::numeric_limits<std::int32_t>::min(),
                                                     std::numeric_limits<std::int32_t>::max()};
};

TEST(ClockHandsTest, AgreesWithAnIndependentFormulationAcrossThe32BitRange) {
  constexpr std::uint32_t kSeed = 20261215;
  constexpr int kRounds = 150000;
  ArgumentSource source(kSeed);
  int mismatches = 0;
  for (int round = 0; round < kRounds && mismatches < 10; ++round) {
    const std::int32_t hour = source.Next();
    const std::int32_t minute = source.Next();
    const std::int32_t centre = source.Next();
    const std::int32_t length = source.Next();
    const auto check = [&](const char* name, std::int32_t actual, Hand hand, Axis axis, std::int32_t handLength) {
      const std::int32_t expected = reference::Tip(hand, axis, hour, minute, centre, handLength);
      if (actual != expected) {
        ++mismatches;
        ADD_FAILURE() << name << " hour=" << hour << " minute=" << minute << " centre=" << centre
                      << " length=" << handLength << ": " << actual << " != " << expected;
      }
    };
    check("HourX", HourX(hour, minute, centre), Hand::kHour, Axis::kX, 20);
    check("HourY", HourY(hour, minute, centre), Hand::kHour, Axis::kY, 20);
    check("MinX", MinX(minute, centre), Hand::kMinute, Axis::kX, 30);
    check("MinY", MinY(minute, centre), Hand::kMinute, Axis::kY, 30);
    check("HourXs", HourXs(hour, minute, centre, length), Hand::kHour, Axis::kX, length);
    check("HourYs", HourYs(hour, minute, centre, length), Hand::kHour, Axis::kY, length);
    check("MinXs", MinXs(minute, centre, length), Hand::kMinute, Axis::kX, length);
    check("MinYs", MinYs(minute, centre, length), Hand::kMinute, Axis::kY, length);
  }
}

}  // namespace
}  // namespace dialwork::testing
