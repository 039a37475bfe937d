#include "exact_trig.h"
#include "half_pi_pieces.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#if defined(DIALWORK_HAVE_QUADMATH)
#include <quadmath.h>
#endif

namespace dialwork {
namespace {

// Angles with their correctly rounded cosine and sine, worked out in quad
// precision: the angle of 3:00; the hour angles, then the minute angles, that
// come nearest to a multiple of pi/2 of all 2^32 degrees and all 2^32
// minutes, where the reduction cancels the most (within 2^-34); a few plain
// ones; and the minute angle of minute -1744252158.
struct KnownValues {
    double angle;
    double cos;
    double sin;
};
constexpr KnownValues kKnown[] = {
    {0x1p-52, 0x1p+0, 0x1p-52},
    {0x1.7253ce0048d16p+23, -0x1.1ed7ee01cfe95p-32, 0x1p+0},
    {-0x1.7253ce0048d16p+24, -0x1p+0, 0x1.1ed7ee01cfe95p-31},
    {0x1.7253ce0048d16p+24, -0x1p+0, -0x1.1ed7ee01cfe95p-31},
    {-0x1.bbb0fceefd7f4p+24, -0x1.39b452f064368p-31, 0x1p+0},
    {0x1.bbb0fceefd7f4p+24, -0x1.39b452f064368p-31, -0x1p+0},
    {-0x1.028715eed9169p+24, -0x1p+0, -0x1.c92049f14c2b3p-31},
    {0x1.028715eed9169p+24, -0x1p+0, 0x1.c92049f14c2b3p-31},
    {0x1.28f69f1194238p+24, -0x1.bbb2177a02049p-30, 0x1p+0},
    {-0x1.028715eed9169p+25, 0x1p+0, 0x1.c92049f14c2b3p-30},
    {0x1.028715eed9169p+25, 0x1p+0, -0x1.c92049f14c2b3p-30},
    {-0x1.97026577a3285p+25, 0x1.adc64ee944d37p-35, -0x1p+0},
    {0x1.97026577a3285p+25, 0x1.adc64ee944d37p-35, 0x1p+0},
    {0x1.97026577a3285p+26, -0x1p+0, 0x1.adc64ee944d37p-34},
    {-0x1.97026577a3285p+27, 0x1p+0, 0x1.adc64ee944d37p-33},
    {0x1.97026577a3285p+27, 0x1p+0, -0x1.adc64ee944d37p-33},
    {-0x1.1f5abcc8e5604p+27, -0x1p+0, 0x1.3a1885d57fe06p-31},
    {-0x1.f477d1cd65b7ap+26, 0x1.1ea5d48f42146p-30, -0x1p+0},
    {0x1.e1400d3c08313p+26, 0x1.a0d5b28b6db76p-30, -0x1p+0},
    {-0x1.28f69f1194238p+24, -0x1.bbb2177a02049p-30, -0x1p+0},
    {0x1.28f69f1194238p+24, -0x1.bbb2177a02049p-30, 0x1p+0},
    {0x1.8p+0, 0x1.21bd54fc5f9a7p-4, 0x1.feb7a9b2c6d8bp-1},
    {-0x1.2p+3, -0x1.d27faa6a6196bp-1, -0x1.a6026360c2f91p-2},
    {0x1.fffffffp+27, -0x1.3c78ca5b8e438p-1, -0x1.927ab2823b59ap-1},
    {-0x1.5c371898c49bap+27, 0x1.41839f1d18358p-1, 0x1.8e767e3762327p-1},
};

TEST(ExactTrigTest, GivesTheCorrectlyRoundedValuesWhereTheReductionCancelsMost)
{
    for (const auto& known : kKnown) {
        EXPECT_EQ(bitCast<std::uint64_t>(exactCos(known.angle)), bitCast<std::uint64_t>(known.cos))
            << "cos " << std::hexfloat << known.angle;
        EXPECT_EQ(bitCast<std::uint64_t>(exactSin(known.angle)), bitCast<std::uint64_t>(known.sin))
            << "sin " << std::hexfloat << known.angle;
    }
}

TEST(ExactTrigTest, KeepsTheSignOfZeroAndLeavesLargerAnglesToTheLibrary)
{
    EXPECT_TRUE(std::signbit(exactSin(-0.0)));
    EXPECT_EQ(exactCos(-0.0), 1.0);
    for (const double constant : {0x1p28, -0x1p28, 1e300}) {
        // Kept from the compiler, which would fold std::cos of a constant exactly.
        const volatile double angle = constant;
        EXPECT_EQ(exactCos(angle), std::cos(angle)) << angle;
        EXPECT_EQ(exactSin(angle), std::sin(angle)) << angle;
    }
    EXPECT_TRUE(std::isnan(exactCos(std::numeric_limits<double>::infinity())));
    EXPECT_TRUE(std::isnan(exactSin(std::numeric_limits<double>::quiet_NaN())));
}

// The hexadecimal digits of pi after the point, as any table of them gives
// them: 512 bits, well past the 168 that the pieces hold.
constexpr std::string_view kPiHexFraction
    = "243F6A8885A308D313198A2E03707344A4093822299F31D0082EFA98EC4E6C89"
      "452821E638D01377BE5466CF34E90C6CC0AC29B7C97C50DD3F84D5B5B5470917";

// The bit of pi/2 worth 2^-n.
int halfPiBit(int n)
{
    if (n <= 1) {
        return 1; // pi/2 = 1.1001..., the bits of pi = 11.001... one place on
    }
    const int piFractionBit = n - 1; // worth 2^-(n - 1) in pi
    const char digit = kPiHexFraction[static_cast<std::size_t>((piFractionBit - 1) / 4)];
    const int value = digit <= '9' ? digit - '0' : digit - 'A' + 10;
    return (value >> (3 - (piFractionBit - 1) % 4)) & 1;
}

TEST(ExactTrigTest, HalfPiPiecesAreSuccessive24BitCutsOfHalfPi)
{
    // Each piece is the next 24 significant bits of pi/2 after those the
    // pieces before it took, so that k * piece is exact for |k| < 2^29 and
    // the pieces add up to pi/2 cut off below the last one.
    int nextBit = 0; // the first bit of pi/2 not yet taken, by its weight 2^-n
    for (const double piece : kHalfPiPieces) {
        ASSERT_GT(piece, 0.0);
        const auto bits = bitCast<std::uint64_t>(piece);
        ASSERT_EQ(bits & ((std::uint64_t{1} << 29) - 1), 0U)
            << std::hexfloat << piece << " has more than 24 significant bits";
        const int leading
            = 1023 - static_cast<int>(bits >> 52); // piece in [2^-leading, 2^(1-leading))
        ASSERT_LE(leading + 24, 4 * static_cast<int>(kPiHexFraction.size()));
        for (int n = nextBit; n < leading; ++n) {
            EXPECT_EQ(halfPiBit(n), 0)
                << "bit 2^-" << n << " skipped before " << std::hexfloat << piece;
        }
        const std::uint64_t significand
            = (std::uint64_t{1} << 23) | ((bits >> 29) & ((std::uint64_t{1} << 23) - 1));
        for (int b = 0; b < 24; ++b) {
            EXPECT_EQ(static_cast<int>((significand >> (23 - b)) & 1), halfPiBit(leading + b))
                << "bit 2^-" << leading + b << " of " << std::hexfloat << piece;
        }
        nextBit = leading + 24;
    }
    EXPECT_GE(nextBit, 168);
}

#if defined(DIALWORK_HAVE_QUADMATH)

constexpr double kDegreeFactor = 0.017444444444444446;
constexpr double kMinuteFactor = 0.10466666666666667;

double hourAngle(std::int64_t degrees)
{
    return static_cast<double>(degrees) * kDegreeFactor - 1.57;
}
double minuteAngle(std::int64_t minute)
{
    return static_cast<double>(minute) * kMinuteFactor - 1.57;
}

// pi/2 rounded to quad precision.
__float128 quadHalfPi()
{
    return acosq(0);
}

// A family of angles from the clock hands' range, checked against the
// correctly rounded values.
struct AngleFamily {
    std::string name;
    std::vector<double> (*angles)();
};

void PrintTo(const AngleFamily& family, std::ostream* out)
{
    *out << family.name;
}

std::vector<double> sweepOfDegrees()
{
    std::vector<double> angles;
    for (std::int64_t degrees = -200000; degrees <= 200000; ++degrees) {
        angles.push_back(hourAngle(degrees));
    }
    return angles;
}

template <double (*Angle)(std::int64_t)>
std::vector<double> randomInt32()
{
    std::mt19937 engine(Angle == hourAngle ? 1 : 2);
    std::uniform_int_distribution<std::int32_t> whole(std::numeric_limits<std::int32_t>::min(),
                                                      std::numeric_limits<std::int32_t>::max());
    std::vector<double> angles;
    angles.reserve(200000);
    for (int i = 0; i < 200000; ++i) {
        angles.push_back(Angle(whole(engine)));
    }
    return angles;
}

// The doubles nearest to k * pi/2 and their neighbours, for every small k and
// random k up to the largest the clock can reach.
std::vector<double> nearMultiplesOfHalfPi()
{
    std::mt19937 engine(3);
    std::uniform_int_distribution<std::int64_t> large(1, 240000000);
    std::vector<double> angles;
    for (std::int64_t i = -5000; i <= 5000; ++i) {
        const std::int64_t k = i >= -2000 && i <= 2000 ? i : large(engine) * (i < 0 ? -1 : 1);
        double angle = static_cast<double>(static_cast<__float128>(k) * quadHalfPi());
        for (int step = 0; step < 3; ++step) {
            angle = std::nextafter(angle, 0.0);
        }
        for (int step = 0; step < 6; ++step) {
            angles.push_back(angle);
            angle = std::nextafter(angle, k < 0 ? -1e30 : 1e30);
        }
    }
    return angles;
}

class CorrectRoundingTest : public ::testing::TestWithParam<AngleFamily> {};

TEST_P(CorrectRoundingTest, MatchesQuadPrecisionRoundedToDouble)
{
    int wrong = 0;
    for (const double angle : GetParam().angles()) {
        const auto wide = static_cast<__float128>(angle);
        const double cos = static_cast<double>(cosq(wide));
        const double sin = static_cast<double>(sinq(wide));
        if (exactCos(angle) != cos || exactSin(angle) != sin) {
            if (++wrong <= 5) {
                ADD_FAILURE() << std::hexfloat << angle << ": cos " << exactCos(angle) << " ("
                              << cos << "), sin " << exactSin(angle) << " (" << sin << ")";
            }
        }
    }
    EXPECT_EQ(wrong, 0);
}

INSTANTIATE_TEST_SUITE_P(
    ClockAngles, CorrectRoundingTest,
    ::testing::Values(AngleFamily{"HourAnglesOfASweepOfDegrees", sweepOfDegrees},
                      AngleFamily{"HourAnglesOfRandomDegrees", randomInt32<hourAngle>},
                      AngleFamily{"MinuteAnglesOfRandomMinutes", randomInt32<minuteAngle>},
                      AngleFamily{"NearMultiplesOfHalfPi", nearMultiplesOfHalfPi}),
    [](const auto& row) { return row.param.name; });

#endif

} // namespace
} // namespace dialwork
