/*
 * Loads the clock plug-in from its library file through ClockPlugin and checks that the hand tips
 * and script calls it reports agree with the clock-hand functions called directly. The
 * table-driven tests share one loaded plug-in, while the others load their own. The last test
 * points the loader at files it must turn down and compares the error text.
 */
#include "clock_preview.h"

#include <gtest/gtest.h>

#include <ostream>
#include <stdexcept>
#include <string>

#include "clock_hands.h"

namespace dialwork::preview {
namespace {

struct TipsCase {
    int hour;
    int minute;
    Point centre;
    int hourLength;
    int minuteLength;
};

void PrintTo(const TipsCase& c, std::ostream* out)
{
    *out << c.hour << ':' << c.minute << " centre (" << c.centre.x << ", " << c.centre.y
         << ") hour " << c.hourLength << " minute " << c.minuteLength;
}

class ClockPluginTipsTest : public ::testing::TestWithParam<TipsCase> {
protected:
    static void SetUpTestSuite()
    {
        // Set-up runs again when the tests are repeated in one process; the plug-in stays loaded
        // from the first time.
        if (s_plugin == nullptr) {
            s_plugin = new ClockPlugin(DIALWORK_PLUGIN_PATH);
        }
    }
    static inline ClockPlugin* s_plugin = nullptr;
};

TEST_P(ClockPluginTipsTest, TipsAreWhatTheScriptFunctionsReturn)
{
    const TipsCase& c = GetParam();
    const HandTips tips = s_plugin->tips(c.hour, c.minute, c.centre, c.hourLength, c.minuteLength);

    // A length of 0 selects the functions without a length argument; any other, negative ones too,
    // selects those ending in s. The 10:10 row thus expects HourXs(10, 10, 50, 25) beside MinX(10,
    // 50).
    const Point hour = c.hourLength == 0
        ? Point{HourX(c.hour, c.minute, c.centre.x), HourY(c.hour, c.minute, c.centre.y)}
        : Point{HourXs(c.hour, c.minute, c.centre.x, c.hourLength),
                HourYs(c.hour, c.minute, c.centre.y, c.hourLength)};
    const Point minute = c.minuteLength == 0
        ? Point{MinX(c.minute, c.centre.x), MinY(c.minute, c.centre.y)}
        : Point{MinXs(c.minute, c.centre.x, c.minuteLength),
                MinYs(c.minute, c.centre.y, c.minuteLength)};
    EXPECT_EQ(tips.hour, hour);
    EXPECT_EQ(tips.minute, minute);

    const std::string suffix = c.hourLength == 0 ? "" : "s";
    EXPECT_EQ(tips.calls[0].function, "HourX" + suffix);
    EXPECT_EQ(tips.calls[1].function, "HourY" + suffix);
    EXPECT_EQ(tips.calls[2].function, c.minuteLength == 0 ? "MinX" : "MinXs");
    EXPECT_EQ(tips.calls[3].function, c.minuteLength == 0 ? "MinY" : "MinYs");
}

// A test name such as At4h45_Centre100x100_Hour0_MinuteMinus30.
std::string tipsCaseName(const ::testing::TestParamInfo<TipsCase>& row)
{
    // GoogleTest takes only letters, digits and underscores in these names, so -30 becomes
    // Minus30.
    const auto number = [](int value) {
        return value < 0 ? "Minus" + std::to_string(-value) : std::to_string(value);
    };
    const TipsCase& c = row.param;
    return "At" + number(c.hour) + "h" + number(c.minute) + "_Centre" + number(c.centre.x) + "x"
        + number(c.centre.y) + "_Hour" + number(c.hourLength) + "_Minute" + number(c.minuteLength);
}

// Centres such as (7, 300) differ in x and y so that a swap of the two would show.
INSTANTIATE_TEST_SUITE_P(
    Times, ClockPluginTipsTest,
    ::testing::Values(TipsCase{4, 45, {100, 100}, 0, 0}, TipsCase{16, 45, {50, 60}, 0, 0},
                      TipsCase{10, 10, {50, 50}, 25, 0}, TipsCase{3, 0, {50, 50}, 0, 40},
                      TipsCase{23, 59, {7, 300}, 12, 45}, TipsCase{0, 0, {0, 0}, -20, -30}),
    tipsCaseName);

TEST(ClockPluginTest, NamesItselfAndWritesCallsAsAScriptWould)
{
    const ClockPlugin plugin(DIALWORK_PLUGIN_PATH);
    EXPECT_EQ(plugin.name(), "Brackwater Analog Clock DLL");
    EXPECT_EQ(plugin.path(), DIALWORK_PLUGIN_PATH);

    const HandTips tips = plugin.tips(4, 45, {100, 100}, 0, 35);
    // The hour hand stands at 4 * 30 + 45 / 2 = 142 degrees and is 20 long: 112.32 and 115.75, cut
    // to whole pixels.
    EXPECT_EQ(tips.calls[0].text(), "HourX(4, 45, 100) = 112");
    EXPECT_EQ(tips.calls[1].text(), "HourY(4, 45, 100) = 115");
    EXPECT_EQ(tips.calls[2].text(), "MinXs(45, 100, 35) = " + std::to_string(MinXs(45, 100, 35)));
}

std::string loadError(const std::string& path)
{
    try {
        const ClockPlugin plugin(path);
    } catch (const std::runtime_error& error) {
        return error.what();
    }
    return "loaded";
}

TEST(ClockPluginTest, ALibraryThatIsNotTheClockPluginIsRefusedWithItsPathAndReason)
{
    const std::string missing = std::string(DIALWORK_PLUGIN_PATH) + ".missing";
    // rfind from position 0 can match only at the start, so this checks the prefix and leaves the
    // reason after it open.
    EXPECT_EQ(loadError(missing).rfind("cannot load " + missing + ": ", 0), 0U)
        << loadError(missing);

    // A text file is no library.
    EXPECT_EQ(loadError(__FILE__).rfind("cannot load " + std::string(__FILE__), 0), 0U);

    // The partial plug-in registers HourX, so HourY is the first name found missing.
    EXPECT_EQ(loadError(PARTIAL_PLUGIN_PATH),
              std::string(PARTIAL_PLUGIN_PATH) + " did not register the script function HourY");
}

} // namespace
} // namespace dialwork::preview
