// Writes wide_range_cases.h (to the file given, else to standard output): calls over the whole
// 32-bit range and the pixel each gives with the correctly rounded cosine and sine, here quad
// precision rounded to double.
//
// The calls are drawn by std::mt19937 seeded with 42, four arguments a round
// (hour, minute, centre, length, each over the whole 32-bit range). First come
// the calls, of the first 400000 rounds, that MinGW-w64's cos and sin (the x87
// fcos and fsin, whose reduction of large angles keeps only 66 bits of pi)
// put on another pixel, after the one that first showed it; then all eight
// functions on each of the first 40 rounds.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <random>
#include <vector>

#include "quad_reference.h"

namespace {

constexpr int kSeed = 42;
constexpr int kSearchedRounds = 400000;
constexpr int kFullRounds = 40;

// The arithmetic of the clock hands, written out again.
constexpr double kDegreeFactor = 3.14 / 180;
constexpr double kMinuteFactor = 6.28 / 60;

double hourAngle(std::int32_t hour, std::int32_t minute)
{
    const std::uint32_t degrees
        = static_cast<std::uint32_t>(hour) * 30U + static_cast<std::uint32_t>(minute / 2);
    return static_cast<double>(static_cast<std::int32_t>(degrees)) * kDegreeFactor - 1.57;
}

double minuteAngle(std::int32_t minute)
{
    return static_cast<double>(minute) * kMinuteFactor - 1.57;
}

std::int32_t tip(double direction, double length, std::int32_t centre)
{
    const auto wide = static_cast<std::int64_t>(direction * length + static_cast<double>(centre));
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(wide));
}

// What MinGW-w64's runtime does: the x87 instruction on the angle, its 64-bit
// result rounded to double.
double x87Cos(double angle)
{
    long double value = angle;
    __asm__("fcos" : "+t"(value));
    return static_cast<double>(value);
}

double x87Sin(double angle)
{
    long double value = angle;
    __asm__("fsin" : "+t"(value));
    return static_cast<double>(value);
}

double decided(const std::optional<double>& value, double angle)
{
    if (!value) {
        std::fprintf(stderr, "%a lies too near a rounding boundary to decide\n", angle);
        std::exit(1);
    }
    return *value;
}

struct Round {
    std::int32_t hour;
    std::int32_t minute;
    std::int32_t centre;
    std::int32_t length;
};

struct Function {
    const char* name;
    bool hourHand;
    bool x;
    double length; // 0: the round's length argument
};

constexpr Function kFunctions[] = {
    {"HourX", true, true, 20},  {"HourY", true, false, 20}, {"MinX", false, true, 30},
    {"MinY", false, false, 30}, {"HourXs", true, true, 0},  {"HourYs", true, false, 0},
    {"MinXs", false, true, 0},  {"MinYs", false, false, 0},
};

struct Pixels {
    std::int32_t correct;
    std::int32_t mingw;
};

Pixels pixels(const Function& f, const Round& r)
{
    const double angle = f.hourHand ? hourAngle(r.hour, r.minute) : minuteAngle(r.minute);
    const auto rounded = dialwork::reference::roundedCosSin(angle);
    const double direction = decided(f.x ? rounded.cos : rounded.sin, angle);
    const double length = f.length != 0 ? f.length : static_cast<double>(r.length);
    return {tip(direction, length, r.centre),
            tip(f.x ? x87Cos(angle) : x87Sin(angle), length, r.centre)};
}

// A row as the table's helpers h, hs, m and ms take it.
void printRow(const Function& f, const Round& r, std::int32_t pixel)
{
    const bool withLength = f.length == 0;
    if (f.hourHand) {
        std::printf("    %s(\"%s\", %d, %d, %d", withLength ? "hs" : "h", f.name, r.hour, r.minute,
                    r.centre);
    } else {
        std::printf("    %s(\"%s\", %d, %d", withLength ? "ms" : "m", f.name, r.minute, r.centre);
    }
    if (withLength) {
        std::printf(", %d", r.length);
    }
    std::printf(", %d),\n", pixel);
}

// Where the difference first showed, its angle off by some 1600 ulps.
bool printFirstFound()
{
    const Round firstFound{0, -1744252158, 645792672, -1333258329};
    const Function& minXs = kFunctions[6];
    const Pixels first = pixels(minXs, firstFound);
    if (first.correct == first.mingw) {
        // qemu, for one, reduces exactly, which no x87 does.
        std::fprintf(stderr,
                     "this fcos does not miss the first call's pixel: the x87 rows "
                     "need a real x86 processor, not an emulator\n");
        return false;
    }
    printRow(minXs, firstFound, first.correct);
    return true;
}

// The rounds' calls that MinGW-w64 puts on another pixel, then every call
// of the first rounds.
void printDrawnRounds()
{
    std::mt19937 engine(kSeed);
    std::uniform_int_distribution<std::int32_t> whole(INT32_MIN, INT32_MAX);
    std::vector<Round> rounds;
    for (int i = 0; i < kSearchedRounds; ++i) {
        Round r{};
        r.hour = whole(engine);
        r.minute = whole(engine);
        r.centre = whole(engine);
        r.length = whole(engine);
        rounds.push_back(r);
        for (const Function& f : kFunctions) {
            const Pixels p = pixels(f, r);
            if (p.correct != p.mingw) {
                printRow(f, r, p.correct);
            }
        }
    }
    rounds.resize(kFullRounds);
    for (const Round& r : rounds) {
        for (const Function& f : kFunctions) {
            printRow(f, r, pixels(f, r).correct);
        }
    }
}

} // namespace

int main(int argc, char** argv)
{
    if (argc > 2 || (argc == 2 && std::freopen(argv[1], "w", stdout) == nullptr)) {
        std::fprintf(stderr, "usage: dialwork_make_wide_range_cases [output file]\n");
        return 2;
    }
    std::printf(R"(#pragma once

#include "clock_hands_cases.h"

namespace dialwork::testing {

// Calls over the whole 32-bit range with the pixel each gives with the
// correctly rounded cosine and sine, made by make_wide_range_cases.cpp, which
// says how the calls were drawn. (glibc's cosine and sine are not correctly
// rounded everywhere, but give these same pixels.) The first rows are where
// the x87 fsin/fcos of MinGW's runtime, with its inexact reduction of large
// angles, gave another pixel.
inline constexpr ClockCase kWideRangeCases[] = {
)");
    if (!printFirstFound()) {
        return 1;
    }
    printDrawnRounds();
    std::printf("};\n\n} // namespace dialwork::testing\n");
    return 0;
}
