// Feeds arbitrary 32-bit arguments to the eight clock-hand functions and
// aborts on any difference from the reference formulation. The formulation
// takes the correctly rounded cosine and sine, which every angle of the clock
// hands has been checked to have (dialwork_exact_trig_exhaustive): the C
// library's may miss by an ulp, and the fuzzer would find the pixels where
// that shows instead of faults in the geometry.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "clock_hands.h"
#include "exact_trig.h"
#include "reference_clock_hands.h"

namespace {

using dialwork::reference::Axis;
using dialwork::reference::Hand;

std::int32_t Take(const std::uint8_t*& data, std::size_t& size)
{
    std::uint32_t value = 0;
    const std::size_t n = size < sizeof value ? size : sizeof value;
    std::memcpy(&value, data, n);
    data += n;
    size -= n;
    return static_cast<std::int32_t>(value);
}

void Expect(const char* name, std::int32_t actual, std::int32_t expected)
{
    if (actual != expected) {
        std::fprintf(stderr, "%s: core %d, reference %d\n", name, actual, expected);
        std::abort();
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::int32_t hour = Take(data, size);
    const std::int32_t minute = Take(data, size);
    const std::int32_t centre = Take(data, size);
    const std::int32_t length = Take(data, size);
    const dialwork::reference::Trig exact{dialwork::exactCos, dialwork::exactSin};
    const auto tip = [&](Hand hand, Axis axis, std::int32_t hour, std::int32_t minute,
                         std::int32_t centre, std::int32_t length) {
        return dialwork::reference::tip(hand, axis, hour, minute, centre, length, exact);
    };
    Expect("HourX", dialwork::HourX(hour, minute, centre),
           tip(Hand::kHour, Axis::kX, hour, minute, centre, 20));
    Expect("HourY", dialwork::HourY(hour, minute, centre),
           tip(Hand::kHour, Axis::kY, hour, minute, centre, 20));
    Expect("MinX", dialwork::MinX(minute, centre),
           tip(Hand::kMinute, Axis::kX, hour, minute, centre, 30));
    Expect("MinY", dialwork::MinY(minute, centre),
           tip(Hand::kMinute, Axis::kY, hour, minute, centre, 30));
    Expect("HourXs", dialwork::HourXs(hour, minute, centre, length),
           tip(Hand::kHour, Axis::kX, hour, minute, centre, length));
    Expect("HourYs", dialwork::HourYs(hour, minute, centre, length),
           tip(Hand::kHour, Axis::kY, hour, minute, centre, length));
    Expect("MinXs", dialwork::MinXs(minute, centre, length),
           tip(Hand::kMinute, Axis::kX, hour, minute, centre, length));
    Expect("MinYs", dialwork::MinYs(minute, centre, length),
           tip(Hand::kMinute, Axis::kY, hour, minute, centre, length));
    return 0;
}
