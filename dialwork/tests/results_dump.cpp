// Prints the core's results, one per line, for comparing two builds line by
// line (the Web check compares WebAssembly's with the native build's): every
// known-time and wide-range case, the eight functions on argument sets drawn
// from raw std::mt19937 words (the same on every standard library, unlike its
// distributions), and the bits of the cosine and sine at angles of both hands
// over the whole 32-bit range.
#include <cinttypes>
#include <cstdint>
#include <cstdio>
#include <random>

#include "clock_angles.h"
#include "clock_hands.h"
#include "exact_trig.h"

#include "clock_hands_cases.h"
#include "wide_range_cases.h"

namespace {

using dialwork::testing::ClockCase;

void printCase(const ClockCase& c)
{
    std::printf("%.*s", static_cast<int>(c.function.size()), c.function.data());
    for (std::size_t i = 0; i < static_cast<std::size_t>(c.arity); ++i) {
        std::printf(" %" PRId32, c.args[i]);
    }
    std::printf(" = %" PRId32 "\n", dialwork::testing::callCore(c));
}

} // namespace

int main()
{
    for (const ClockCase& c : dialwork::testing::kClockCases) {
        printCase(c);
    }
    for (const ClockCase& c : dialwork::testing::kWideRangeCases) {
        printCase(c);
    }
    std::mt19937 words(20261216);
    const auto next = [&words] { return static_cast<std::int32_t>(words()); };
    for (int round = 0; round < 50000; ++round) {
        const std::int32_t hour = next();
        const std::int32_t minute = next();
        const std::int32_t centre = next();
        const std::int32_t length = next();
        std::printf("%" PRId32 " %" PRId32 " %" PRId32 " %" PRId32 ": %" PRId32 " %" PRId32
                    " %" PRId32 " %" PRId32 " %" PRId32 " %" PRId32 " %" PRId32 " %" PRId32 "\n",
                    hour, minute, centre, length, dialwork::HourX(hour, minute, centre),
                    dialwork::HourY(hour, minute, centre), dialwork::MinX(minute, centre),
                    dialwork::MinY(minute, centre), dialwork::HourXs(hour, minute, centre, length),
                    dialwork::HourYs(hour, minute, centre, length),
                    dialwork::MinXs(minute, centre, length),
                    dialwork::MinYs(minute, centre, length));
        for (const double angle :
             {dialwork::angleOfDegrees(hour), dialwork::angleOfMinute(minute)}) {
            std::printf("%016" PRIx64 " %016" PRIx64 "\n",
                        dialwork::bitCast<std::uint64_t>(dialwork::exactCos(angle)),
                        dialwork::bitCast<std::uint64_t>(dialwork::exactSin(angle)));
        }
    }
    return 0;
}
