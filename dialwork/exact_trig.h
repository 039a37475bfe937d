#pragma once

#include <array>
#include <bit>
#include <cfloat>
#include <cmath>
#include <cstddef>
#include <cstdint>

#include "half_pi_pieces.h"

// Every operation below must round to double, or builds would disagree in
// the last bits. What the compiler tells about that is checked here; what it
// does not (GCC's -ffp-contract, which no macro shows) is the build's job:
// dialwork-builtin.cmake gives the options for every compiler.
#if defined(__FAST_MATH__)
#error "Dialwork needs IEEE double arithmetic: build it without -ffast-math"
#endif
// 32-bit x86 may keep doubles in 80-bit x87 registers. The x87 variant of the
// tests does so on purpose, to show the difference.
#if !defined(DIALWORK_X87_TEST_VARIANT)
#if defined(__i386__) && !defined(__SSE2_MATH__)                                                   \
    && !(defined(FLT_EVAL_METHOD) && FLT_EVAL_METHOD == 0)
#error "Dialwork's doubles would round in x87 registers: build it with -msse2 -mfpmath=sse"
#endif
#if defined(_M_IX86) && !defined(__i386__) && !(defined(_M_IX86_FP) && _M_IX86_FP >= 2)
#error "Dialwork's doubles would round in x87 registers: build it with /arch:SSE2"
#endif
#endif
// No fused multiply-add: clang and MSVC also take that from the source (for
// everything compiled after this header), GCC only from -ffp-contract=off.
#if defined(__clang__)
#pragma clang fp contract(off)
#elif defined(_MSC_VER)
#pragma fp_contract(off)
#endif

// Cosine and sine rounded to the nearest double, as a correctly rounded
// library gives them, built from basic double operations only so that every
// build gives the same bits.
//
// For |x| < 2^28 a quick way answers where its value settles the rounding
// with a margin of 2^-62 of it (its error stayed below 2^-64 wherever it was
// measured); elsewhere, about 1 call in 300, a sum known to within about
// 2^-100 is rounded. What is promised: every angle the clock hands can
// produce, all 2^32 hour angles and all 2^32 minute angles, is correctly
// rounded; tests/exact_trig_exhaustive.cpp checks each against quad precision
// (an opt-in run, see docs/testing.md), and clock_angles.h asserts that they stay
// below 2^28. Other angles below 2^28 are too unless their value lies within
// about 2^-100 of a rounding boundary. From 2^28 on they are std::cos and
// std::sin.
namespace dialwork {

// std::bit_cast, or where the standard library lacks it (GCC 10's, older
// libc++ such as Debian's Emscripten's) the compiler's builtin behind it.
template <typename To, typename From>
constexpr To bitCast(const From& from) noexcept
{
#if defined(__cpp_lib_bit_cast)
    return std::bit_cast<To>(from);
#else
    return __builtin_bit_cast(To, from);
#endif
}

double exactCos(double x);
double exactSin(double x);

// The same, usable in constant expressions, so that tables of known angles
// are made at compile time with the very same arithmetic.
namespace trig {

// A double-double: the unevaluated sum hi + lo.
struct DoubleDouble {
    double hi;
    double lo;
};

// Error-free transformations, exact in round-to-nearest double arithmetic
// without fused multiply-add. fastTwoSum needs |a| >= |b| (or a == 0).
constexpr DoubleDouble fastTwoSum(double a, double b)
{
    const double s = a + b;
    return {s, b - (s - a)};
}

constexpr DoubleDouble twoSum(double a, double b)
{
    const double s = a + b;
    const double bPart = s - a;
    return {s, (a - (s - bPart)) + (b - bPart)};
}

// Veltkamp's split into two halves of at most 26 significant bits.
constexpr DoubleDouble split(double a)
{
    const double c = 134217729.0 * a; // 2^27 + 1
    const double hi = c - (c - a);
    return {hi, a - hi};
}

// Dekker's exact product.
constexpr DoubleDouble twoProduct(double a, double b)
{
    const double p = a * b;
    const DoubleDouble x = split(a);
    const DoubleDouble y = split(b);
    return {p, ((x.hi * y.hi - p) + x.hi * y.lo + x.lo * y.hi) + x.lo * y.lo};
}

constexpr DoubleDouble multiply(DoubleDouble a, DoubleDouble b)
{
    const DoubleDouble p = twoProduct(a.hi, b.hi);
    return fastTwoSum(p.hi, p.lo + (a.hi * b.lo + a.lo * b.hi));
}

// Only for sums without cancellation, as in the series below, where each
// partial sum is at most a third of the coefficient it is added to.
constexpr DoubleDouble add(DoubleDouble a, DoubleDouble b)
{
    const DoubleDouble s = twoSum(a.hi, b.hi);
    return fastTwoSum(s.hi, s.lo + (a.lo + b.lo));
}

constexpr DoubleDouble divide(DoubleDouble a, double b)
{
    const double q = a.hi / b;
    const DoubleDouble p = twoProduct(q, b);
    return fastTwoSum(q, (((a.hi - p.hi) - p.lo) + a.lo) / b);
}

// (-1)^(n/2) / n! for n = 0..28, the signed coefficients of the cosine
// (even n) and sine (odd n) series.
inline constexpr int kTerms = 29;
constexpr std::array<DoubleDouble, kTerms> seriesCoefficients()
{
    std::array<DoubleDouble, kTerms> c{};
    DoubleDouble inverseFactorial{1.0, 0.0};
    for (int n = 0; n < kTerms; ++n) {
        if (n > 0) {
            inverseFactorial = divide(inverseFactorial, n);
        }
        c[static_cast<std::size_t>(n)] = n / 2 % 2 == 0
            ? inverseFactorial
            : DoubleDouble{-inverseFactorial.hi, -inverseFactorial.lo};
    }
    return c;
}
inline constexpr std::array<DoubleDouble, kTerms> kSeries = seriesCoefficients();

// Terms from this degree on are below 2^-53 on |r| <= pi/4 and summed in
// double alone.
inline constexpr int kFirstSmallTerm = 17;

// Sums the series terms n = first, first + 2, ..., < kTerms as a polynomial
// in z = r^2.
constexpr DoubleDouble series(int first, DoubleDouble z)
{
    int n = kTerms - 1 - (kTerms - 1 - first) % 2;
    double tail = 0.0;
    for (; n >= kFirstSmallTerm; n -= 2) {
        tail = tail * z.hi + kSeries[static_cast<std::size_t>(n)].hi;
    }
    DoubleDouble sum{tail, 0.0};
    for (; n >= first; n -= 2) {
        sum = add(multiply(sum, z), kSeries[static_cast<std::size_t>(n)]);
    }
    return sum;
}

// Cosine and sine to about 2^-100 for |r| <= pi/4 + 2^-20.
constexpr DoubleDouble seriesCos(DoubleDouble r)
{
    return series(0, multiply(r, r));
}

constexpr DoubleDouble seriesSin(DoubleDouble r)
{
    return multiply(r, series(1, multiply(r, r)));
}

// The quick way's table: at a = i/64 for i = 0..50, which covers [0, pi/4 +
// 1/128], the cosine's and then the sine's value and slope. The slope is cut
// into a head of 26 bits, whose product with 26 bits of the offset from a is
// exact, and the rest.
inline constexpr int kTableSteps = 64;
inline constexpr std::size_t kTablePoints = 51;
struct TablePoint {
    double valueHi;
    double valueLo;
    double slopeHead;
    double slopeRest;
};

constexpr TablePoint tablePoint(DoubleDouble value, DoubleDouble slope)
{
    const DoubleDouble cut = split(slope.hi);
    return {value.hi, value.lo, cut.hi, cut.lo + slope.lo};
}

constexpr std::array<TablePoint, 2 * kTablePoints> makeTable()
{
    std::array<TablePoint, 2 * kTablePoints> table{};
    for (std::size_t i = 0; i < kTablePoints; ++i) {
        const DoubleDouble a{static_cast<double>(i) / kTableSteps, 0.0};
        const DoubleDouble sin = seriesSin(a);
        const DoubleDouble cos = seriesCos(a);
        table[i] = tablePoint(cos, {-sin.hi, -sin.lo});
        table[kTablePoints + i] = tablePoint(sin, cos);
    }
    return table;
}
inline constexpr std::array<TablePoint, 2 * kTablePoints> kTable = makeTable();

// The pieces of pi/2 from the fourth on, rounded to one double: for |k| <
// 2^28, k times it is within 2^-95 of k times their sum.
inline constexpr double kHalfPiTail
    = kHalfPiPieces[3] + (kHalfPiPieces[4] + (kHalfPiPieces[5] + kHalfPiPieces[6]));
inline constexpr double kTwoOverPi = 0.63661977236758134;
// Adding 1.5 * 2^52 rounds a double below 2^51 to an integer, which then
// stands in the low bits; taking it away again gives that integer.
inline constexpr double kRoundingShift = 0x1.8p52;
inline constexpr std::uint64_t kSignBit = std::uint64_t{1} << 63;

// |x|, exactly; std::fabs is constexpr only from C++23.
constexpr double magnitude(double x)
{
    return bitCast<double>(bitCast<std::uint64_t>(x) & ~kSignBit);
}

// Below this reduced angle the quick way does not answer: its sums keep
// their error bounds only above it.
inline constexpr double kQuickTiny = 0x1p-17;
// An absolute bound on the quick reduction's error.
inline constexpr double kQuickReduceError = 0x1p-92;

// x - k * pi/2 for |x| < 2^28 and k the nearest integer to x * 2/pi, as hi +
// lo (not normalised: |lo| may reach 2^-43) to within kQuickReduceError,
// where |hi| >= kQuickTiny. x - k * (piece 0 + piece 1) is exact in double;
// taking away k times the next piece (below 2^-19) fastTwoSum keeps exactly
// while |hi| stays above it; the rest is rounded.
constexpr DoubleDouble quickReduce(double x, double k)
{
    const double near = (x - k * kHalfPiPieces[0]) - k * kHalfPiPieces[1];
    const DoubleDouble mid = fastTwoSum(near, -(k * kHalfPiPieces[2]));
    return {mid.hi, mid.lo - k * kHalfPiTail};
}

// The same with every piece in three parts, so that even the cancellation
// next to a multiple of pi/2 leaves all the bits the series needs.
constexpr DoubleDouble accurateReduce(double x, double k)
{
    double hi = x;
    double mid = 0.0;
    double lo = 0.0;
    for (const double piece : kHalfPiPieces) {
        const DoubleDouble h = twoSum(hi, -(k * piece));
        const DoubleDouble m = twoSum(mid, h.lo);
        hi = h.hi;
        mid = m.hi;
        lo += m.lo;
    }
    const DoubleDouble top = twoSum(hi, mid);
    return fastTwoSum(top.hi, top.lo + lo);
}

// The accurate way, for the few angles where the quick one cannot settle the
// rounding: cos(x - turnsBack * pi/2), see below, from sums to about 2^-100.
[[gnu::noinline]] constexpr double accurateCosTurnedBack(double x, double k, std::uint64_t quadrant)
{
    const DoubleDouble r = accurateReduce(x, k);
    const bool wantSine = (quadrant & 1U) != 0;
    const DoubleDouble t = r.hi < 0 ? DoubleDouble{-r.hi, -r.lo} : r;
    const double value = (wantSine ? seriesSin(t) : seriesCos(t)).hi;
    const bool negate = (((quadrant + 1) & 2U) != 0) != (wantSine && r.hi < 0);
    return negate ? -value : value;
}

// cos(x - turnsBack * pi/2) for 2^-27 <= |x| < 2^28: turnsBack 0 gives the
// cosine, 1 the sine. Laid out for a short chain of dependent operations and
// with its choices made by bits, not branches, as they follow no pattern.
[[gnu::always_inline]] constexpr double cosTurnedBack(double x, unsigned turnsBack)
{
    const double shiftedK = x * kTwoOverPi + kRoundingShift;
    const double k = shiftedK - kRoundingShift;
    // cos x = cos(r + quadrant * pi/2) with r = x - k * pi/2: cos r, -sin r,
    // -cos r or sin r, where sin r = sign(r) * sin |r|.
    const std::uint64_t quadrant = (bitCast<std::uint64_t>(shiftedK) - turnsBack) & 3U;
    const std::uint64_t wantSine = quadrant & 1U;

    const DoubleDouble r = quickReduce(x, k);
    const double t = magnitude(r.hi);
    const std::uint64_t rSignBit = bitCast<std::uint64_t>(r.hi) & kSignBit;
    const double tLo = bitCast<double>(bitCast<std::uint64_t>(r.lo) ^ rSignBit);
    const double sign
        = bitCast<double>(((((quadrant + 1) & 2U) << 62) ^ (rSignBit & (0 - wantSine)))
                          | bitCast<std::uint64_t>(1.0));

    // f(a + d) = f(a) + f'(a) d + f(a) (cos d - 1) + f'(a) (sin d - d) for the
    // table point a nearest t, d = dh + tLo, |dh| <= 1/128.
    const double shiftedIndex = t * kTableSteps + kRoundingShift;
    const double a = (shiftedIndex - kRoundingShift) * (1.0 / kTableSteps);
    const auto i = static_cast<std::size_t>(bitCast<std::uint64_t>(shiftedIndex) & 0xFFU);
    const TablePoint& at = kTable[i + static_cast<std::size_t>(wantSine) * kTablePoints];
    const double dh = t - a; // exact
    const double z = dh * dh;
    const double zz = z * z;
    const double cosMinusOne = (-0.5 * z - dh * tLo) + zz * (1.0 / 24 - z * (1.0 / 720));
    const double sinMinusD
        = (dh * z) * ((-1.0 / 6 + z * (1.0 / 120)) - zz * (1.0 / 5040)) - 0.5 * z * tLo;
    // dh in a head of 26 bits (a multiple of 2^-33) and the rest; the head's
    // product with the slope's head is exact.
    const double dhHead = (dh + 0x1.8p19) - 0x1.8p19;
    const double dhRest = dh - dhHead;
    const DoubleDouble lead = fastTwoSum(at.valueHi, at.slopeHead * dhHead);
    const double slope = at.slopeHead + at.slopeRest;
    const double small = ((at.valueLo + slope * tLo) + (at.slopeHead * dhRest + at.slopeRest * dh))
        + (at.valueHi * cosMinusOne + slope * sinMinusD);

    // The value lies within `margin` of lead.hi + lead.lo + small. Rounding is
    // monotonic, so where both ends of that interval round alike the value
    // rounds the same; otherwise the accurate way decides. Below kQuickTiny
    // the margin is made too wide to pass.
    const double margin = t < kQuickTiny ? 1.0 : magnitude(lead.hi) * 0x1p-62 + kQuickReduceError;
    const double above = lead.hi + ((lead.lo + margin) + small);
    const double below = lead.hi + ((lead.lo - margin) + small);
    if (above == below) {
        return sign * above;
    }
    return accurateCosTurnedBack(x, k, quadrant);
}

inline constexpr double kLargest = 0x1p28;
// Below this, cos x rounds to 1 and sin x to x itself (keeping -0).
inline constexpr double kTiny = 0x1p-27;

constexpr double cosine(double x)
{
    const double size = magnitude(x);
    if (!(size < kLargest)) {
        return std::cos(x);
    }
    return size < kTiny ? 1.0 : cosTurnedBack(x, 0);
}

constexpr double sine(double x)
{
    const double size = magnitude(x);
    if (!(size < kLargest)) {
        return std::sin(x);
    }
    return size < kTiny ? x : cosTurnedBack(x, 1);
}

} // namespace trig
} // namespace dialwork
