/*
 * Computes hand tips with 32-bit integers where the direction has a table entry and the length is
 * within bounds, and with float trigonometry elsewhere. The public functions turn the time into a
 * table index, offset() multiplies that direction by the length, and tip() adds the centre and
 * truncates toward zero. The hour hand's y at 90 degrees bypasses the table through nudged(). The
 * tables come either from the script's text or from the plug-in's directions. A Module holds only
 * a reference to its tables, so they must outlive it.
 */
#include "script_module.h"

#include <cmath>
#include <cstdint>
#include <fstream>
#include <regex>
#include <stdexcept>
#include <string>

#include "clock_angles.h"

namespace dialwork::script {
namespace {

constexpr std::int32_t kLimbMask = (1 << kLimbBits) - 1;
// Keeps offset() from overflowing: a limb from limbsOf is at most 2^18 in size, so its product
// with 4096 = 2^12 is at most 2^30, which leaves room for the carry.
constexpr std::int32_t kLongestLength = 4096;
// Past this centre the tip's sign is known without adding, so that the sum
// may wrap.
constexpr std::int32_t kFarCentre = 4096;
constexpr std::int32_t kHourSpecial = 90;

// AGS's interpreter keeps script ints in int32_t and does +, - and * in it;
// the machines it runs on wrap. Here the wrapping is spelled out.
std::int32_t add(std::int32_t a, std::int32_t b)
{
    // Unsigned arithmetic is defined to wrap, whereas overflow of signed operands would be
    // undefined; sub and mul take the same detour.
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(a) + static_cast<std::uint32_t>(b));
}

std::int32_t sub(std::int32_t a, std::int32_t b)
{
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(a) - static_cast<std::uint32_t>(b));
}

std::int32_t mul(std::int32_t a, std::int32_t b)
{
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(a) * static_cast<std::uint32_t>(b));
}

// >> on a negative int32_t is arithmetic on every compiler AGS is built with
// (and by definition since C++20).
std::int32_t shr(std::int32_t a, int bits)
{
    return a >> bits;
}

// The factor is 3.14 / 180 in float, as minuteAngle's is 6.28 / 60.
float degreeAngle(std::int32_t degrees)
{
    return static_cast<float>(degrees) * 0.017444444F - 1.57F;
}

float minuteAngle(std::int32_t minute)
{
    return static_cast<float>(minute) * 0.10466667F - 1.57F;
}

// FloatToInt(x, eRoundDown) is static_cast<int>(std::floor(x)).
std::int32_t floorToInt(float x)
{
    return static_cast<std::int32_t>(std::floor(x));
}

// Truncates centre + offset toward zero using only floor: a negative sum with a fraction has been
// floored one too low and gets 1 back. An offset of -2.5 has floor -3; with centre 0 that gives -3
// + 1 = -2, with centre 10 it gives 7.
std::int32_t approximate(float direction, std::int32_t centre, std::int32_t length)
{
    const float offset = direction * static_cast<float>(length);
    const std::int32_t n = floorToInt(offset);
    const std::int32_t t = add(n, centre);
    if (static_cast<float>(n) == offset) {
        return t;
    }
    if (t >= 0) {
        return t;
    }
    return add(t, 1);
}

// centre + length * 2^-52, the hour hand's sin at 90 degrees, rounded to
// double and truncated: the one direction small enough for the rounding to
// decide the pixel.
std::int32_t nudged(std::int32_t centre, std::int32_t length)
{
    if (length == 0 || centre == 0) {
        return centre;
    }
    // With equal signs the nudge points away from zero, and truncation drops it.
    if ((length > 0 && centre > 0) || (length < 0 && centre < 0)) {
        return centre;
    }
    // The nudge is at most 2^12 * 2^-52 = 2^-40, no more than half the spacing of doubles here, so
    // the sum rounds back to the centre; a tie goes to the even neighbour, which is the centre.
    if (centre > 8192 || centre < -8192) {
        return centre;
    }
    std::int32_t size = centre;
    std::int32_t step = 1;
    if (centre < 0) {
        size = sub(0, centre);
        step = -1;
    }
    std::int32_t m = length;
    if (length < 0) {
        m = sub(0, length);
    }
    // p becomes the largest power of two below size, so doubles just under size are p * 2^-52
    // apart. The nudge, m * 2^-52, must exceed half of that to leave the centre. For centre 100, p
    // is 64: length -32 ties and returns 100, length -33 returns 99. At size 1 the spacing is
    // finer still, so any nonzero length gets through.
    if (size > 1) {
        std::int32_t p = 1;
        while (p <= sub(sub(size, 1), p)) {
            p = mul(p, 2);
        }
        if (mul(2, m) <= p) {
            return centre;
        }
    }
    return sub(centre, step);
}

bool inLength(std::int32_t length)
{
    return length >= -kLongestLength && length <= kLongestLength;
}

// Division truncates toward zero, so 3:00 and 3:01 both give 90 degrees.
std::int32_t hourDegrees(std::int32_t hour, std::int32_t minute)
{
    return add(mul(hour, 30), minute / 2);
}

} // namespace

// The arithmetic shift puts the sign in hi alone, and hi * 2^36 + mid * 2^18 + lo restores the
// scaled value. A scaled -1 splits into -1, 262143, 262143.
Limbs limbsOf(double direction)
{
    const auto scaled = std::llround(std::ldexp(direction, 3 * kLimbBits));
    return {static_cast<std::int32_t>(scaled >> (2 * kLimbBits)),
            static_cast<std::int32_t>((scaled >> kLimbBits) & kLimbMask),
            static_cast<std::int32_t>(scaled & kLimbMask)};
}

Tables pluginTables()
{
    Tables tables{};
    for (int degrees = 0; degrees < 720; ++degrees) {
        tables[kHourCos + degrees]
            = limbsOf(kHourDirections[static_cast<std::size_t>(degrees)].cos);
        tables[kHourSin + degrees]
            = limbsOf(kHourDirections[static_cast<std::size_t>(degrees)].sin);
    }
    for (int minute = 0; minute < 60; ++minute) {
        tables[kMinuteCos + minute]
            = limbsOf(kMinuteDirections[static_cast<std::size_t>(minute)].cos);
        tables[kMinuteSin + minute]
            = limbsOf(kMinuteDirections[static_cast<std::size_t>(minute)].sin);
    }
    return tables;
}

Tables readTables(const std::filesystem::path& ascFile)
{
    std::ifstream in(ascFile);
    if (!in) {
        throw std::runtime_error("cannot read " + ascFile.string());
    }
    const std::regex entry(R"(^\s*dw_set\((-?\d+), (-?\d+), (-?\d+), (-?\d+)\);\s*$)");
    Tables tables{};
    std::array<bool, kDirectionCount> seen{};
    const auto seenAt = [&seen](int k) -> bool& { return seen[static_cast<std::size_t>(k)]; };
    std::string line;
    int lineNumber = 0;
    while (std::getline(in, line)) {
        ++lineNumber;
        if (line.find("dw_set(") == std::string::npos
            || line.find("void dw_set") != std::string::npos) {
            continue;
        }
        std::smatch match;
        const std::string where = ascFile.string() + ":" + std::to_string(lineNumber);
        if (!std::regex_match(line, match, entry)) {
            throw std::runtime_error(
                std::string(where).append(": not a table entry: ").append(line));
        }
        const int k = std::stoi(match[1]);
        // The range tests must come first, because seenAt indexes the array unchecked.
        if (k < 0 || k >= kDirectionCount || seenAt(k)) {
            throw std::runtime_error(where + ": direction " + std::to_string(k)
                                     + " out of range or repeated");
        }
        seenAt(k) = true;
        tables[k] = {std::stoi(match[2]), std::stoi(match[3]), std::stoi(match[4])};
    }
    for (int k = 0; k < kDirectionCount; ++k) {
        if (!seenAt(k)) {
            throw std::runtime_error(ascFile.string() + ": direction " + std::to_string(k)
                                     + " missing");
        }
    }
    return tables;
}

// Long multiplication from the low limb up, each shift carrying the floor into the next limb. The
// low 18 bits of a, b and c together are the 54 fraction bits, so the offset is whole only if all
// are zero. For direction 0.5 (hi 131072) and length -3, c is -393216: floor -2, not whole.
Module::Offset Module::offset(int k, std::int32_t length) const
{
    const Limbs& d = m_tables[k];
    const std::int32_t a = mul(length, d.lo);
    const std::int32_t b = add(mul(length, d.mid), shr(a, kLimbBits));
    const std::int32_t c = add(mul(length, d.hi), shr(b, kLimbBits));
    return {shr(c, kLimbBits), ((a | b | c) & kLimbMask) == 0};
}

std::int32_t Module::tip(int k, std::int32_t centre, std::int32_t length) const
{
    const Offset o = offset(k, length);
    const std::int32_t t = add(o.floor, centre);
    if (o.whole) {
        return t;
    }
    // A centre this far out outweighs the offset, so it alone decides the sign. Testing t instead
    // would fail after a wrap: centre 2147483647 with floor 5 gives -2147483644, though the true
    // sum is positive and needs no correction.
    if (centre > kFarCentre) {
        return t;
    }
    if (centre < -kFarCentre) {
        return add(t, 1);
    }
    if (t >= 0) {
        return t;
    }
    return add(t, 1);
}

std::int32_t Module::HourXs(std::int32_t hour, std::int32_t minute, std::int32_t centreX,
                            std::int32_t length) const
{
    const std::int32_t degrees = hourDegrees(hour, minute);
    // The test is on the combined degrees, not on hour and minute separately: hour -1 with minute
    // 60 gives 0 and uses the table.
    if (degrees >= 0 && degrees < 720 && inLength(length)) {
        return tip(kHourCos + degrees, centreX, length);
    }
    return approximate(std::cos(degreeAngle(degrees)), centreX, length);
}

std::int32_t Module::HourYs(std::int32_t hour, std::int32_t minute, std::int32_t centreY,
                            std::int32_t length) const
{
    const std::int32_t degrees = hourDegrees(hour, minute);
    if (degrees >= 0 && degrees < 720 && inLength(length)) {
        // The table would treat the tiny offset as exact: centre 100 with length -1 would give 99,
        // while the double sum rounds back to 100.
        if (degrees == kHourSpecial) {
            return nudged(centreY, length);
        }
        return tip(kHourSin + degrees, centreY, length);
    }
    return approximate(std::sin(degreeAngle(degrees)), centreY, length);
}

std::int32_t Module::MinXs(std::int32_t minute, std::int32_t centreX, std::int32_t length) const
{
    if (minute >= 0 && minute < 60 && inLength(length)) {
        return tip(kMinuteCos + minute, centreX, length);
    }
    // Minutes are not reduced modulo 60; minute 60 gets its own angle, 6.28 - 1.57, which is not
    // quite a full turn from minute 0.
    return approximate(std::cos(minuteAngle(minute)), centreX, length);
}

std::int32_t Module::MinYs(std::int32_t minute, std::int32_t centreY, std::int32_t length) const
{
    if (minute >= 0 && minute < 60 && inLength(length)) {
        return tip(kMinuteSin + minute, centreY, length);
    }
    return approximate(std::sin(minuteAngle(minute)), centreY, length);
}

std::int32_t Module::HourX(std::int32_t hour, std::int32_t minute, std::int32_t centreX) const
{
    return HourXs(hour, minute, centreX, 20);
}

std::int32_t Module::HourY(std::int32_t hour, std::int32_t minute, std::int32_t centreY) const
{
    return HourYs(hour, minute, centreY, 20);
}

std::int32_t Module::MinX(std::int32_t minute, std::int32_t centreX) const
{
    return MinXs(minute, centreX, 30);
}

std::int32_t Module::MinY(std::int32_t minute, std::int32_t centreY) const
{
    return MinYs(minute, centreY, 30);
}

} // namespace dialwork::script
