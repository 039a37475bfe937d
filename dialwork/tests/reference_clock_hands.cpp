/*
 * Computes a tip coordinate in double arithmetic and only narrows it to 32 bits at the end.
 * angle() turns the time into radians, the caller's Trig supplies the cosine or sine, and tip()
 * scales it by the length, adds the centre, drops the fraction toward zero and wraps the result.
 */
#include "reference_clock_hands.h"

#include <cmath>

namespace dialwork::reference {
namespace {

constexpr std::int64_t kTwoTo31 = std::int64_t{1} << 31;
constexpr std::int64_t kTwoTo32 = std::int64_t{1} << 32;

// volatile keeps the divisions at run time, so a wrong constant in the core
// cannot be copied here by the compiler.
volatile double g_piAsDrawn = 3.14;
volatile double g_twoPiAsDrawn = 6.28;

// % keeps the sign of its left operand, so the remainder is first lifted into 0..2^32-1 and its
// upper half then moved down: 2^31 becomes -2^31, and -1 stays -1.
std::int64_t wrapTo32(std::int64_t value)
{
    std::int64_t low = value % kTwoTo32;
    if (low < 0) {
        low += kTwoTo32;
    }
    return low >= kTwoTo31 ? low - kTwoTo32 : low;
}

double angle(Hand hand, std::int32_t hour, std::int32_t minute)
{
    if (hand == Hand::kMinute) {
        return static_cast<double>(minute) * (g_twoPiAsDrawn / 60.0) - 1.57;
    }
    // Half the minute, rounded toward zero.
    const std::int64_t half = (std::int64_t{minute} - std::int64_t{minute} % 2) / 2;
    const std::int64_t degrees = wrapTo32(std::int64_t{hour} * 30 + half);
    return static_cast<double>(degrees) * (g_piAsDrawn / 180.0) - 1.57;
}

double libraryCos(double x)
{
    return std::cos(x);
}

double librarySin(double x)
{
    return std::sin(x);
}

} // namespace

Trig libraryTrig()
{
    return {libraryCos, librarySin};
}

std::int32_t tip(Hand hand, Axis axis, std::int32_t hour, std::int32_t minute, std::int32_t centre,
                 std::int32_t length, Trig trig)
{
    const double radians = angle(hand, hour, minute);
    const double unit = axis == Axis::kX ? trig.cos(radians) : trig.sin(radians);
    const double offset = static_cast<double>(length) * unit;
    const double exact = static_cast<double>(centre) + offset;
    const double whole = exact < 0 ? std::ceil(exact) : std::floor(exact);
    // fmod is exact and leaves a value strictly between -2^32 and 2^32, so one correction is
    // enough to bring it into range; casting an out-of-range double would be undefined.
    double low = std::fmod(whole, static_cast<double>(kTwoTo32));
    if (low >= static_cast<double>(kTwoTo31)) {
        low -= static_cast<double>(kTwoTo32);
    } else if (low < -static_cast<double>(kTwoTo31)) {
        low += static_cast<double>(kTwoTo32);
    }
    return static_cast<std::int32_t>(low);
}

} // namespace dialwork::reference
