#pragma once

#include <cstdint>

// A second, independently written formulation of the clock-hand geometry,
// for tests and the fuzzer to hold the core against. It takes the angle in
// 64-bit integers reduced by hand and truncates through floor/ceil and fmod,
// and it derives its constants at run time rather than from bit patterns.
// Its cosine and sine are the caller's, by default the C library's. Those
// are not correctly rounded everywhere (glibc's may miss by an ulp): on rare
// inputs, where a miss in the last bit moves a pixel, the formulation then
// differs from the core. Random arguments practically never meet them; a
// fuzzer, which hunts for such inputs, gives it correctly rounded ones.
namespace dialwork::reference {

enum class Hand { kHour, kMinute };
enum class Axis { kX, kY };

struct Trig {
    double (*cos)(double);
    double (*sin)(double);
};

Trig libraryTrig();

// The tip coordinate of the hand on one axis. `hour` is ignored for the
// minute hand.
std::int32_t tip(Hand hand, Axis axis, std::int32_t hour, std::int32_t minute, std::int32_t centre,
                 std::int32_t length, Trig trig = libraryTrig());

} // namespace dialwork::reference
