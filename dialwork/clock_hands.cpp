/*
 * Computes one coordinate of a hand's tip per call: the time becomes a cosine or sine, which tip()
 * scales by the hand's length, adds to the centre and truncates. Directions come from the
 * compile-time tables where the index fits and from exactCos or exactSin otherwise; both use the
 * same arithmetic, so the route taken does not change the result. No state is kept between calls.
 */
#include "clock_hands.h"

#include "clock_angles.h"
#include "exact_trig.h"

namespace dialwork {
namespace {

constexpr double kHourHandLength = 20.0;
constexpr double kMinuteHandLength = 30.0;

// The minute is halved while still signed, so -1 gives 0; hour 3 with minute 45 gives 90 + 22 =
// 112 degrees.
std::uint32_t wrappedDegrees(std::int32_t hour, std::int32_t minute)
{
    // Unsigned arithmetic wraps like the 32-bit two's complement it stands for.
    return static_cast<std::uint32_t>(hour) * 30U + static_cast<std::uint32_t>(minute / 2);
}

// The clock's own angles come from the tables, the rest is worked out.
double hourCos(std::int32_t hour, std::int32_t minute)
{
    const std::uint32_t degrees = wrappedDegrees(hour, minute);
    // Being unsigned, the index needs only this upper check: hour -1 gives 4294967266, misses the
    // table and is cast back to -30 degrees.
    return degrees < kHourDirections.size()
        ? kHourDirections[degrees].cos
        : exactCos(angleOfDegrees(static_cast<std::int32_t>(degrees)));
}

double hourSin(std::int32_t hour, std::int32_t minute)
{
    const std::uint32_t degrees = wrappedDegrees(hour, minute);
    return degrees < kHourDirections.size()
        ? kHourDirections[degrees].sin
        : exactSin(angleOfDegrees(static_cast<std::int32_t>(degrees)));
}

double minuteCos(std::int32_t minute)
{
    const auto index = static_cast<std::uint32_t>(minute);
    // Minute 60 is not wrapped to 0: it misses the table and its own angle, about 4.71, is used.
    return index < kMinuteDirections.size() ? kMinuteDirections[index].cos
                                            : exactCos(angleOfMinute(minute));
}

double minuteSin(std::int32_t minute)
{
    const auto index = static_cast<std::uint32_t>(minute);
    return index < kMinuteDirections.size() ? kMinuteDirections[index].sin
                                            : exactSin(angleOfMinute(minute));
}

// The centre is added before truncation, so the fraction is cut from the final coordinate. In
// HourY(6, 0, 100) the sine of about 1.57 falls just short of 1, giving 119.99 and so 119.
std::int32_t tip(double direction, double length, std::int32_t centre)
{
    // |tip| <= 2^32, so the conversion to int64 truncates it toward zero
    // exactly; the low 32 bits are the result.
    const auto wide = static_cast<std::int64_t>(direction * length + static_cast<double>(centre));
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(wide));
}

} // namespace

std::int32_t HourX(std::int32_t hour, std::int32_t minute, std::int32_t centreX)
{
    return tip(hourCos(hour, minute), kHourHandLength, centreX);
}

std::int32_t HourY(std::int32_t hour, std::int32_t minute, std::int32_t centreY)
{
    return tip(hourSin(hour, minute), kHourHandLength, centreY);
}

std::int32_t MinX(std::int32_t minute, std::int32_t centreX)
{
    return tip(minuteCos(minute), kMinuteHandLength, centreX);
}

std::int32_t MinY(std::int32_t minute, std::int32_t centreY)
{
    return tip(minuteSin(minute), kMinuteHandLength, centreY);
}

// A 32-bit length converts to double exactly; a negative one points the hand the opposite way.
std::int32_t HourXs(std::int32_t hour, std::int32_t minute, std::int32_t centreX,
                    std::int32_t length)
{
    return tip(hourCos(hour, minute), static_cast<double>(length), centreX);
}

std::int32_t HourYs(std::int32_t hour, std::int32_t minute, std::int32_t centreY,
                    std::int32_t length)
{
    return tip(hourSin(hour, minute), static_cast<double>(length), centreY);
}

std::int32_t MinXs(std::int32_t minute, std::int32_t centreX, std::int32_t length)
{
    return tip(minuteCos(minute), static_cast<double>(length), centreX);
}

std::int32_t MinYs(std::int32_t minute, std::int32_t centreY, std::int32_t length)
{
    return tip(minuteSin(minute), static_cast<double>(length), centreY);
}

} // namespace dialwork
