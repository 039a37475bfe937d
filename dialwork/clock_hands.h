#pragma once

#include <cstdint>

// Where the tip of an analog clock's hour or minute hand lies, in screen
// pixels (x right, y down), for the game's scripts.
//
// Twelve o'clock points up and the hands turn clockwise. The hour hand's angle
// in whole degrees is hour * 30 + minute / 2 (halved toward zero, 32-bit
// wrapping); the minute hand's is minute * 6. Inputs are used as given: hours
// are not taken modulo 12, minutes are not limited, negative values and
// lengths are fine. The result is cos/sin(angle) * length + centre truncated
// toward zero and, past the 32-bit range, reduced modulo 2^32. Every step
// rounds to double, so the results are the same bit for bit on every build.
namespace dialwork {

// Hour hand of length 20: HourX(3, 0, 100) == 120, HourY(6, 0, 100) == 119.
std::int32_t HourX(std::int32_t hour, std::int32_t minute, std::int32_t centreX);
std::int32_t HourY(std::int32_t hour, std::int32_t minute, std::int32_t centreY);

// Minute hand of length 30: MinX(15, 100) == 130, MinY(30, 100) == 129.
std::int32_t MinX(std::int32_t minute, std::int32_t centreX);
std::int32_t MinY(std::int32_t minute, std::int32_t centreY);

// The same with the hand's length given; length 0 gives the centre.
std::int32_t HourXs(std::int32_t hour, std::int32_t minute, std::int32_t centreX,
                    std::int32_t length);
std::int32_t HourYs(std::int32_t hour, std::int32_t minute, std::int32_t centreY,
                    std::int32_t length);
std::int32_t MinXs(std::int32_t minute, std::int32_t centreX, std::int32_t length);
std::int32_t MinYs(std::int32_t minute, std::int32_t centreY, std::int32_t length);

} // namespace dialwork
