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

std::int32_t take(const std::uint8_t*& data, std::size_t& size)
{
    std::uint32_t value = 0;
    const std::size_t n = size < sizeof value ? size : sizeof value;
    std::memcpy(&value, data, n);
    data += n;
    size -= n;
    return static_cast<std::int32_t>(value);
}

void expect(const char* name, std::int32_t actual, std::int32_t expected)
{
    if (actual != expected) {
        std::fprintf(stderr, "%s: core %d, reference %d\n", name, actual, expected);
        std::abort();
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::int32_t hour = take(data, size);
    const std::int32_t minute = take(data, size);
    const std::int32_t centre = take(data, size);
    const std::int32_t length = take(data, size);
    const dialwork::reference::Trig exact{dialwork::exactCos, dialwork::exactSin};
    const auto tip = [&](Hand hand, Axis axis, std::int32_t hour, std::int32_t minute,
                         std::int32_t centre, std::int32_t length) {
        return dialwork::reference::tip(hand, axis, hour, minute, centre, length, exact);
    };
    expect("HourX", dialwork::HourX(hour, minute, centre),
           tip(Hand::kHour, Axis::kX, hour, minute, centre, 20));
    expect("HourY", dialwork::HourY(hour, minute, centre),
           tip(Hand::kHour, Axis::kY, hour, minute, centre, 20));
    expect("MinX", dialwork::MinX(minute, centre),
           tip(Hand::kMinute, Axis::kX, hour, minute, centre, 30));
    expect("MinY", dialwork::MinY(minute, centre),
           tip(Hand::kMinute, Axis::kY, hour, minute, centre, 30));
    expect("HourXs", dialwork::HourXs(hour, minute, centre, length),
           tip(Hand::kHour, Axis::kX, hour, minute, centre, length));
    expect("HourYs", dialwork::HourYs(hour, minute, centre, length),
           tip(Hand::kHour, Axis::kY, hour, minute, centre, length));
    expect("MinXs", dialwork::MinXs(minute, centre, length),
           tip(Hand::kMinute, Axis::kX, hour, minute, centre, length));
    expect("MinYs", dialwork::MinYs(minute, centre, length),
           tip(Hand::kMinute, Axis::kY, hour, minute, centre, length));
    return 0;
}
