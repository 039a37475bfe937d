#include "clock_hands.h"

#include <bit>
#include <cmath>

#include "exact_trig.h"

namespace dialwork {
namespace {

// 3.14 / 180 and 6.28 / 60 as the hands have always been drawn: not pi.
constexpr double kDegreeFactor = std::bit_cast<double>(std::uint64_t{0x3F91DCF4D98B0955});
constexpr double kMinuteFactor = std::bit_cast<double>(std::uint64_t{0x3FBACB6F46508DFF});
constexpr double kQuarterTurn = 1.57;
constexpr double kHourHandLength = 20.0;
constexpr double kMinuteHandLength = 30.0;

double hourAngle(std::int32_t hour, std::int32_t minute)
{
    // Unsigned arithmetic wraps like the 32-bit two's complement it stands for.
    const std::uint32_t degrees
        = static_cast<std::uint32_t>(hour) * 30U + static_cast<std::uint32_t>(minute / 2);
    return static_cast<double>(static_cast<std::int32_t>(degrees)) * kDegreeFactor - kQuarterTurn;
}

double minuteAngle(std::int32_t minute)
{
    return static_cast<double>(minute) * kMinuteFactor - kQuarterTurn;
}

std::int32_t tip(double direction, double length, std::int32_t centre)
{
    const double truncated = std::trunc(direction * length + static_cast<double>(centre));
    // |truncated| <= 2^32, so it converts to int64 exactly; the low 32 bits are
    // the result.
    const auto wide = static_cast<std::int64_t>(truncated);
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(wide));
}

} // namespace

std::int32_t HourX(std::int32_t hour, std::int32_t minute, std::int32_t centreX)
{
    return tip(exactCos(hourAngle(hour, minute)), kHourHandLength, centreX);
}

std::int32_t HourY(std::int32_t hour, std::int32_t minute, std::int32_t centreY)
{
    return tip(exactSin(hourAngle(hour, minute)), kHourHandLength, centreY);
}

std::int32_t MinX(std::int32_t minute, std::int32_t centreX)
{
    return tip(exactCos(minuteAngle(minute)), kMinuteHandLength, centreX);
}

std::int32_t MinY(std::int32_t minute, std::int32_t centreY)
{
    return tip(exactSin(minuteAngle(minute)), kMinuteHandLength, centreY);
}

std::int32_t HourXs(std::int32_t hour, std::int32_t minute, std::int32_t centreX,
                    std::int32_t length)
{
    return tip(exactCos(hourAngle(hour, minute)), static_cast<double>(length), centreX);
}

std::int32_t HourYs(std::int32_t hour, std::int32_t minute, std::int32_t centreY,
                    std::int32_t length)
{
    return tip(exactSin(hourAngle(hour, minute)), static_cast<double>(length), centreY);
}

std::int32_t MinXs(std::int32_t minute, std::int32_t centreX, std::int32_t length)
{
    return tip(exactCos(minuteAngle(minute)), static_cast<double>(length), centreX);
}

std::int32_t MinYs(std::int32_t minute, std::int32_t centreY, std::int32_t length)
{
    return tip(exactSin(minuteAngle(minute)), static_cast<double>(length), centreY);
}

} // namespace dialwork
