#pragma once

#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <limits>

#include "exact_trig.h"

// The hands' angles, and their directions at the angles real clocks show,
// worked out at compile time by the same correctly rounded cosine and sine
// that the other angles take at run time.
namespace dialwork {

// 3.14 / 180 and 6.28 / 60 as the hands have always been drawn: not pi.
inline constexpr double kDegreeFactor = bitCast<double>(std::uint64_t{0x3F91DCF4D98B0955});
inline constexpr double kMinuteFactor = bitCast<double>(std::uint64_t{0x3FBACB6F46508DFF});
inline constexpr double kQuarterTurn = 1.57;

constexpr double angleOfDegrees(std::int32_t degrees)
{
    return static_cast<double>(degrees) * kDegreeFactor - kQuarterTurn;
}

constexpr double angleOfMinute(std::int32_t minute)
{
    return static_cast<double>(minute) * kMinuteFactor - kQuarterTurn;
}

// The cosine and sine are correctly rounded, as checked angle by angle, only
// below trig::kLargest; the angles of all 32-bit hours and minutes stay there.
static_assert(-angleOfDegrees(std::numeric_limits<std::int32_t>::min()) < trig::kLargest
              && angleOfDegrees(std::numeric_limits<std::int32_t>::max()) < trig::kLargest);
static_assert(-angleOfMinute(std::numeric_limits<std::int32_t>::min()) < trig::kLargest
              && angleOfMinute(std::numeric_limits<std::int32_t>::max()) < trig::kLargest);

struct Direction {
    double cos;
    double sin;
};

template <std::size_t Count>
constexpr std::array<Direction, Count> directions(double (*angle)(std::int32_t))
{
    std::array<Direction, Count> table{};
    for (std::size_t i = 0; i < Count; ++i) {
        const double a = angle(static_cast<std::int32_t>(i));
        table[i] = {trig::cosine(a), trig::sine(a)};
    }
    return table;
}

// The hour hand at 0 to 719 degrees (hours 0 to 23), the minute hand at
// minutes 0 to 59.
inline constexpr std::array<Direction, 720> kHourDirections = directions<720>(angleOfDegrees);
inline constexpr std::array<Direction, 60> kMinuteDirections = directions<60>(angleOfMinute);

} // namespace dialwork
