#pragma once

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <limits>
#include <ostream>
#include <random>
#include <string>
#include <string_view>

#include "clock_hands.h"
#include "reference_clock_hands.h"

namespace dialwork::testing {

// One call of a clock-hand function by its script name, with its known result.
struct ClockCase {
    std::string_view function;
    std::array<std::int32_t, 4> args; // the first `arity` are used
    int arity;
    std::int32_t expected;
};

inline std::ostream& operator<<(std::ostream& out, const ClockCase& c)
{
    out << c.function << '(';
    for (int i = 0; i < c.arity; ++i) {
        out << (i != 0 ? ", " : "") << c.args[static_cast<std::size_t>(i)];
    }
    return out << ") == " << c.expected;
}

// A test name such as HourX_4_45_100_12 (the last number is the row).
inline std::string caseTestName(const ::testing::TestParamInfo<ClockCase>& row)
{
    const ClockCase& c = row.param;
    std::string name(c.function);
    for (int i = 0; i < c.arity; ++i) {
        const auto arg = c.args[static_cast<std::size_t>(i)];
        name += '_';
        if (arg < 0) {
            name += 'm';
        }
        name += std::to_string(arg < 0 ? -std::int64_t{arg} : std::int64_t{arg});
    }
    return name + '_' + std::to_string(row.index);
}

constexpr ClockCase h(std::string_view f, std::int32_t hour, std::int32_t minute,
                      std::int32_t centre, std::int32_t expected)
{
    return {f, {hour, minute, centre, 0}, 3, expected};
}
constexpr ClockCase hs(std::string_view f, std::int32_t hour, std::int32_t minute,
                       std::int32_t centre, std::int32_t length, std::int32_t expected)
{
    return {f, {hour, minute, centre, length}, 4, expected};
}
constexpr ClockCase m(std::string_view f, std::int32_t minute, std::int32_t centre,
                      std::int32_t expected)
{
    return {f, {minute, centre, 0, 0}, 2, expected};
}
constexpr ClockCase ms(std::string_view f, std::int32_t minute, std::int32_t centre,
                       std::int32_t length, std::int32_t expected)
{
    return {f, {minute, centre, length, 0}, 3, expected};
}

// The hands as the game draws them, 1.57 and 3.14 standing in for pi/2 and pi:
// truncation makes full-length tips one pixel short, and 12:00 is not 0:00.
inline constexpr ClockCase kClockCases[] = {
    h("HourX", 0, 0, 100, 100),
    h("HourY", 0, 0, 100, 80),
    h("HourX", 3, 0, 100, 120),
    h("HourY", 3, 0, 100, 100),
    h("HourX", 6, 0, 100, 100),
    h("HourY", 6, 0, 100, 119),
    h("HourX", 9, 0, 100, 80),
    h("HourY", 9, 0, 100, 100),
    h("HourX", 12, 0, 100, 99),
    h("HourY", 12, 0, 100, 80),
    h("HourX", 15, 0, 100, 119),
    h("HourY", 15, 0, 100, 99),
    h("HourX", 4, 45, 100, 112),
    h("HourY", 4, 45, 100, 115),
    m("MinX", 0, 100, 100),
    m("MinY", 0, 100, 70),
    m("MinX", 15, 100, 130),
    m("MinY", 15, 100, 100),
    m("MinX", 30, 100, 100),
    m("MinY", 30, 100, 129),
    m("MinX", 45, 100, 70),
    m("MinY", 45, 100, 100),
    m("MinX", 60, 100, 99),
    m("MinY", 60, 100, 70),
    hs("HourXs", 0, 0, 100, 35, 100),
    hs("HourYs", 0, 0, 100, 35, 65),
    hs("HourXs", 6, 0, 100, 35, 100),
    hs("HourYs", 6, 0, 100, 35, 134),
    ms("MinXs", 15, 100, 50, 150),
    ms("MinYs", 15, 100, 50, 100),
    ms("MinXs", 30, 100, 50, 100),
    ms("MinYs", 30, 100, 50, 149),
    // Truncation is toward zero: 10 - 19.99999... gives -9.
    h("HourY", 0, 0, 10, -9),
    // Clocks by the left and top edges: the tips lie off the screen.
    h("HourX", 9, 0, 10, -9),
    m("MinY", 0, 0, -29),
    // Length 0 leaves the tip on the centre, the lowest int included.
    ms("MinXs", 15, -2147483647 - 1, 0, -2147483647 - 1),
    hs("HourXs", 5, 17, -42, 0, -42),
    hs("HourYs", 5, 17, 77, 0, 77),
    ms("MinXs", 23, -5, 0, -5),
    ms("MinYs", 23, 9, 0, 9),
    // 4294967294 reduced modulo 2^32.
    hs("HourXs", 3, 0, 2147483647, 2147483647, -2),
    // At 3:00 the angle is one ulp above 0; at minute 15 it is exactly 0.
    h("HourY", 3, 0, 0, 0),
    h("HourX", 3, 0, 0, 20),
    ms("MinYs", 15, 2147483647, 2147483647, 2147483647),
    m("MinY", 15, -7, -7),
    // The minute is halved toward zero: -3 gives -1 degree, 59 gives 29.
    h("HourX", 0, -3, 0, 0),
    h("HourY", 0, -3, 100, 80),
    h("HourY", 0, 59, 100, 82),
    // Hours are not reduced modulo 12 and wrap in 32 bits.
    h("HourY", 2147483647, 0, 100, 82),
    h("HourX", -2147483647 - 1, -2147483647 - 1, 100, 86),
};

// Calls the core function the case names.
inline std::int32_t callCore(const ClockCase& c)
{
    const auto& a = c.args;
    if (c.function == "HourX")
        return HourX(a[0], a[1], a[2]);
    if (c.function == "HourY")
        return HourY(a[0], a[1], a[2]);
    if (c.function == "MinX")
        return MinX(a[0], a[1]);
    if (c.function == "MinY")
        return MinY(a[0], a[1]);
    if (c.function == "HourXs")
        return HourXs(a[0], a[1], a[2], a[3]);
    if (c.function == "HourYs")
        return HourYs(a[0], a[1], a[2], a[3]);
    if (c.function == "MinXs")
        return MinXs(a[0], a[1], a[2]);
    if (c.function == "MinYs")
        return MinYs(a[0], a[1], a[2]);
    ADD_FAILURE() << "unknown function " << c.function;
    return 0;
}

// Draws arguments over the whole 32-bit range, with extra weight on clock-like
// values and on the ends of the range where wrapping and reduction happen.
class ArgumentSource {
public:
    explicit ArgumentSource(std::uint32_t seed) : m_engine(seed) {}

    std::int32_t next()
    {
        switch (m_pick(m_engine)) {
        case 0:
            return m_small(m_engine);
        case 1:
            return std::numeric_limits<std::int32_t>::max() - 1000 + m_small(m_engine) / 2;
        case 2:
            return std::numeric_limits<std::int32_t>::min() + 1000 + m_small(m_engine) / 2;
        default:
            return m_whole(m_engine);
        }
    }

private:
    std::mt19937 m_engine;
    std::uniform_int_distribution<int> m_pick{0, 5};
    std::uniform_int_distribution<std::int32_t> m_small{-2000, 2000};
    std::uniform_int_distribution<std::int32_t> m_whole{std::numeric_limits<std::int32_t>::min(),
                                                        std::numeric_limits<std::int32_t>::max()};
};

// Holds all eight core functions against the reference formulation on
// `rounds` random argument sets; reports the first few differences as test
// failures.
inline void expectCoreMatchesReference(std::uint32_t seed, int rounds)
{
    using reference::Axis;
    using reference::Hand;
    ArgumentSource source(seed);
    int mismatches = 0;
    for (int round = 0; round < rounds && mismatches < 10; ++round) {
        const std::int32_t hour = source.next();
        const std::int32_t minute = source.next();
        const std::int32_t centre = source.next();
        const std::int32_t length = source.next();
        const auto check = [&](const char* name, std::int32_t actual, Hand hand, Axis axis,
                               std::int32_t handLength) {
            const std::int32_t expected
                = reference::tip(hand, axis, hour, minute, centre, handLength);
            if (actual != expected) {
                ++mismatches;
                ADD_FAILURE() << name << " hour=" << hour << " minute=" << minute
                              << " centre=" << centre << " length=" << handLength << ": " << actual
                              << " != " << expected;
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

} // namespace dialwork::testing
