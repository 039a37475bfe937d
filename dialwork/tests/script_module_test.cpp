#include "script_module.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <iostream>
#include <stdexcept>
#include <vector>

#include "clock_angles.h"
#include "clock_hands.h"

// The script module against the plug-in's functions over the module's whole
// range: hours 0-23 with minutes 0-59, minutes 0-59, lengths -4096 to 4096,
// centres -2^24 to 2^24.
//
// The centre is handled by argument, checked here for every direction and
// length: the plug-in returns trunc(fl(p + centre)) with p = fl(length *
// direction). Where p is a whole number that sum is exact. Where it is not, p
// lies at least 2^-29 from every whole number (checked below), more than half
// the spacing of doubles below 2^25, so fl(p + centre) lies strictly between
// the same two whole numbers as p + centre, and the result is floor(p) +
// centre, plus one if that is negative. The module computes floor(p) and
// wholeness exactly and returns the same; so matching floor(p) and wholeness
// for every direction and length is matching every centre. The direct
// comparisons below check that on the real functions, at the centres where
// the result's rule changes and across all 16-bit centres where affordable.
namespace dialwork::script {
namespace {

constexpr std::int32_t kLongest = 4096;
constexpr std::int32_t kFarthestCentre = 1 << 24;

std::filesystem::path moduleFile()
{
    return std::filesystem::path(DIALWORK_SCRIPT_DIR) / "Dialwork.asc";
}

class ScriptModuleTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { s_tables = readTables(moduleFile()); }

    static Tables s_tables;
    Module m_module{s_tables};
};

Tables ScriptModuleTest::s_tables{};

void report(const char* what, std::uint64_t inputs)
{
    std::cout << what << ": " << inputs << " inputs compared\n";
    ::testing::Test::RecordProperty(what, std::to_string(inputs));
}

// The centres where the result's rule changes for a tip whose offset from
// centre 0 came out as r0, and the ends of the range.
std::vector<std::int32_t> telltaleCentres(std::int32_t r0)
{
    std::vector<std::int32_t> centres{-kFarthestCentre,
                                      -kFarthestCentre + 1,
                                      -32768,
                                      -4097,
                                      -4096,
                                      -1,
                                      0,
                                      1,
                                      4096,
                                      4097,
                                      32767,
                                      kFarthestCentre - 1,
                                      kFarthestCentre};
    for (std::int32_t d = -2; d <= 2; ++d) {
        centres.push_back(d - r0);
    }
    return centres;
}

TEST_F(ScriptModuleTest, TablesAreThePluginsDirections)
{
    const Tables expected = pluginTables();
    for (int k = 0; k < kDirectionCount; ++k) {
        EXPECT_EQ(s_tables[k].hi, expected[k].hi) << "direction " << k;
        EXPECT_EQ(s_tables[k].mid, expected[k].mid) << "direction " << k;
        EXPECT_EQ(s_tables[k].lo, expected[k].lo) << "direction " << k;
    }
}

TEST(ScriptModuleTablesTest, ReadingRefusesABrokenTable)
{
    const auto path = std::filesystem::path(::testing::TempDir()) / "broken.asc";
    std::ofstream(path) << "  dw_set(0, 1, 2, 3);\n  dw_set(0, 1, 2, 3);\n";
    EXPECT_THROW(readTables(path), std::runtime_error);
    std::ofstream(path) << "  dw_set(0, 1, 2);\n";
    EXPECT_THROW(readTables(path), std::runtime_error);
    std::ofstream(path) << "  dw_set(0, 1, 2, 3);\n";
    EXPECT_THROW(readTables(path), std::runtime_error) << "1559 directions missing";
    EXPECT_THROW(readTables(path.string() + ".absent"), std::runtime_error);
}

// Every direction at every length: the module's floor and wholeness are the
// plug-in's product's, and a fraction keeps its distance from whole numbers.
TEST_F(ScriptModuleTest, OffsetsFloorThePluginsProductsAtEveryLength)
{
    struct Entry {
        int k;
        double direction;
    };
    std::vector<Entry> entries;
    for (int degrees = 0; degrees < 720; ++degrees) {
        entries.push_back(
            {kHourCos + degrees, kHourDirections[static_cast<std::size_t>(degrees)].cos});
        if (degrees != 90) { // 2^-52, rounded separately
            entries.push_back(
                {kHourSin + degrees, kHourDirections[static_cast<std::size_t>(degrees)].sin});
        }
    }
    for (int minute = 0; minute < 60; ++minute) {
        entries.push_back(
            {kMinuteCos + minute, kMinuteDirections[static_cast<std::size_t>(minute)].cos});
        entries.push_back(
            {kMinuteSin + minute, kMinuteDirections[static_cast<std::size_t>(minute)].sin});
    }
    const double margin = std::ldexp(1.0, -29);
    double nearest = 1.0;
    std::uint64_t inputs = 0;
    std::uint64_t differences = 0;
    for (const Entry& e : entries) {
        for (std::int32_t length = -kLongest; length <= kLongest; ++length) {
            ++inputs;
            const double p = e.direction * static_cast<double>(length);
            const double floor = std::floor(p);
            const Module::Offset o = m_module.offset(e.k, length);
            const bool whole = p == floor;
            if (o.floor != static_cast<std::int32_t>(floor) || o.whole != whole) {
                if (++differences <= 10) {
                    ADD_FAILURE() << "direction " << e.k << " length " << length << ": module "
                                  << o.floor << (o.whole ? " whole" : "") << ", plug-in " << p;
                }
            }
            if (!whole) {
                nearest = std::min({nearest, p - floor, floor + 1 - p});
            }
        }
    }
    EXPECT_EQ(differences, 0U);
    EXPECT_GT(nearest, margin) << "a fraction within 2^-29 of a whole pixel";
    std::cout << "nearest fraction to a whole pixel: 2^" << std::log2(nearest) << "\n";
    report("directions x lengths", inputs);
}

TEST_F(ScriptModuleTest, HourHandMatchesThePluginAtEveryTimeAndLength)
{
    std::uint64_t inputs = 0;
    std::uint64_t differences = 0;
    for (std::int32_t hour = 0; hour < 24; ++hour) {
        for (std::int32_t minute = 0; minute < 60; ++minute) {
            for (std::int32_t length = -kLongest; length <= kLongest; ++length) {
                for (const bool y : {false, true}) {
                    const auto plugin = y ? dialwork::HourYs : dialwork::HourXs;
                    const std::int32_t r0 = plugin(hour, minute, 0, length);
                    for (const std::int32_t centre : telltaleCentres(r0)) {
                        ++inputs;
                        const std::int32_t expected = plugin(hour, minute, centre, length);
                        const std::int32_t actual = y
                            ? m_module.HourYs(hour, minute, centre, length)
                            : m_module.HourXs(hour, minute, centre, length);
                        if (actual != expected && ++differences <= 10) {
                            ADD_FAILURE() << (y ? "HourYs(" : "HourXs(") << hour << ", " << minute
                                          << ", " << centre << ", " << length << "): module "
                                          << actual << ", plug-in " << expected;
                        }
                    }
                }
            }
        }
    }
    EXPECT_EQ(differences, 0U);
    report("HourXs/HourYs", inputs);
}

TEST_F(ScriptModuleTest, MinuteHandMatchesThePluginAtEveryMinuteAndLength)
{
    std::uint64_t inputs = 0;
    std::uint64_t differences = 0;
    for (std::int32_t minute = 0; minute < 60; ++minute) {
        for (std::int32_t length = -kLongest; length <= kLongest; ++length) {
            for (const bool y : {false, true}) {
                const auto plugin = y ? dialwork::MinYs : dialwork::MinXs;
                for (const std::int32_t centre : telltaleCentres(plugin(minute, 0, length))) {
                    ++inputs;
                    const std::int32_t expected = plugin(minute, centre, length);
                    const std::int32_t actual = y ? m_module.MinYs(minute, centre, length)
                                                  : m_module.MinXs(minute, centre, length);
                    if (actual != expected && ++differences <= 10) {
                        ADD_FAILURE()
                            << (y ? "MinYs(" : "MinXs(") << minute << ", " << centre << ", "
                            << length << "): module " << actual << ", plug-in " << expected;
                    }
                }
            }
        }
    }
    EXPECT_EQ(differences, 0U);
    report("MinXs/MinYs", inputs);
}

TEST_F(ScriptModuleTest, FixedLengthFunctionsMatchThePluginAtEvery16BitCentre)
{
    std::uint64_t inputs = 0;
    std::uint64_t differences = 0;
    const auto compare = [&](const char* name, std::int32_t a, std::int32_t b, std::int32_t centre,
                             std::int32_t actual, std::int32_t expected) {
        ++inputs;
        if (actual != expected && ++differences <= 10) {
            ADD_FAILURE() << name << "(" << a << ", " << b << ", " << centre << "): module "
                          << actual << ", plug-in " << expected;
        }
    };
    for (std::int32_t centre = -32768; centre <= 32767; ++centre) {
        for (std::int32_t hour = 0; hour < 24; ++hour) {
            for (std::int32_t minute = 0; minute < 60; ++minute) {
                compare("HourX", hour, minute, centre, m_module.HourX(hour, minute, centre),
                        dialwork::HourX(hour, minute, centre));
                compare("HourY", hour, minute, centre, m_module.HourY(hour, minute, centre),
                        dialwork::HourY(hour, minute, centre));
            }
        }
        for (std::int32_t minute = 0; minute < 60; ++minute) {
            compare("MinX", minute, 0, centre, m_module.MinX(minute, centre),
                    dialwork::MinX(minute, centre));
            compare("MinY", minute, 0, centre, m_module.MinY(minute, centre),
                    dialwork::MinY(minute, centre));
        }
    }
    EXPECT_EQ(differences, 0U);
    report("HourX/HourY/MinX/MinY", inputs);
}

// The hour hand's sin at 90 degrees is 2^-52: whether centre + length * 2^-52
// rounds back to the centre depends on both, so both are swept.
TEST_F(ScriptModuleTest, HourHandAtThreeMatchesThePluginAtEveryLengthAndCentre)
{
    std::vector<std::int32_t> centres;
    for (std::int32_t centre = -32768; centre <= 32767; ++centre) {
        centres.push_back(centre);
    }
    for (int bit = 15; bit <= 30; ++bit) {
        for (std::int32_t d = -2; d <= 2; ++d) {
            centres.push_back((std::int32_t{1} << bit) + d);
            centres.push_back(-(std::int32_t{1} << bit) + d);
        }
    }
    std::uint64_t inputs = 0;
    std::uint64_t differences = 0;
    for (std::int32_t length = -kLongest; length <= kLongest; ++length) {
        for (const std::int32_t centre : centres) {
            ++inputs;
            const std::int32_t expected = dialwork::HourYs(3, 0, centre, length);
            const std::int32_t actual = m_module.HourYs(3, 0, centre, length);
            if (actual != expected && ++differences <= 10) {
                ADD_FAILURE() << "HourYs(3, 0, " << centre << ", " << length << "): module "
                              << actual << ", plug-in " << expected;
            }
        }
    }
    EXPECT_EQ(differences, 0U);
    report("HourYs at 3:00", inputs);
}

// Outside the range the module uses float Maths: near the plug-in for the
// values a clock uses.
TEST_F(ScriptModuleTest, BeyondTheRangeStaysWithinAPixelForClockSizedValues)
{
    std::uint64_t inputs = 0;
    std::uint64_t off = 0;
    for (std::int32_t hour = -48; hour < 48; ++hour) {
        for (std::int32_t minute = -120; minute < 120; minute += 3) {
            for (const std::int32_t length : {-5000, -100, 20, 35, 4097, 6000}) {
                for (const std::int32_t centre : {-640, 0, 100, 320}) {
                    const bool inRange = hour * 30 + minute / 2 >= 0 && hour * 30 + minute / 2 < 720
                        && length >= -kLongest && length <= kLongest;
                    if (inRange) {
                        continue;
                    }
                    ++inputs;
                    const std::int32_t x = m_module.HourXs(hour, minute, centre, length);
                    const std::int32_t ex = dialwork::HourXs(hour, minute, centre, length);
                    const std::int32_t y = m_module.HourYs(hour, minute, centre, length);
                    const std::int32_t ey = dialwork::HourYs(hour, minute, centre, length);
                    EXPECT_LE(std::abs(x - ex), 1) << hour << ":" << minute << " " << length;
                    EXPECT_LE(std::abs(y - ey), 1) << hour << ":" << minute << " " << length;
                    off += static_cast<std::uint64_t>(x != ex)
                        + static_cast<std::uint64_t>(y != ey);
                }
            }
        }
    }
    std::cout << "beyond the range: " << off << " of " << 2 * inputs << " one pixel off\n";
}

} // namespace
} // namespace dialwork::script
