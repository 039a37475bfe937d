// The core built to keep its arithmetic in x87 registers (-mfpmath=387): with
// the precision control at double, as the plug-in's load routine sets it, it
// gives the SSE build's results. (At the x87 default of extended precision
// some results differ, but which ones depends on where the compiler keeps
// values in registers, so that is not asserted.)
#include <gtest/gtest.h>

#include "clock_hands_cases.h"
#include "x87_control_word.h"
#include "x87_precision.h"

namespace dialwork::testing {
namespace {

// Inputs where extended precision has changed the result in some builds;
// `expected` is the double-precision answer. At minute 15 the angle can come
// out a hair above 0 instead of exactly 0, so centre -1 plus a tiny positive
// offset truncates to 0; at full 32-bit length the hour hand's tip can move
// by a pixel.
constexpr ClockCase kPrecisionSensitive[] = {
    m("MinY", 15, -1, -1),
    ms("MinYs", 15, -1, 100, -1),
    hs("HourXs", 367, 88, 0, 2147483647, -1997254893),
};

class X87BuildTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_saved = x87ControlWord();
        setX87ControlWord(
            static_cast<std::uint16_t>((m_saved & ~kX87PrecisionMask) | kX87PrecisionExtended));
    }
    void TearDown() override { setX87ControlWord(m_saved); }

private:
    std::uint16_t m_saved = 0;
};

TEST_F(X87BuildTest, WithTheLoadTimePrecisionSettingMatchesTheSseResults)
{
    const auto before = x87ControlWord();
    useDoublePrecision();
    ASSERT_EQ(x87ControlWord(), (before & ~kX87PrecisionMask) | kX87PrecisionDouble);

    for (const auto& c : kPrecisionSensitive) {
        EXPECT_EQ(callCore(c), c.expected) << c;
    }
    for (const auto& c : kClockCases) {
        EXPECT_EQ(callCore(c), c.expected) << c;
    }
    expectCoreMatchesReference(7, 50000);
}

} // namespace
} // namespace dialwork::testing
