#include "exact_trig.h"
#include "half_pi_pieces.h"

#include <array>
#include <cmath>
#include <cstddef>
#include <cstdint>

namespace dialwork {
namespace {

// A double-double: the unevaluated sum hi + lo, |lo| <= ulp(hi) / 2.
struct Dd {
    double hi;
    double lo;
};

// Error-free transformations, exact in round-to-nearest double arithmetic
// without fused multiply-add. fastTwoSum needs |a| >= |b| (or a == 0).
constexpr Dd fastTwoSum(double a, double b)
{
    const double s = a + b;
    return {s, b - (s - a)};
}

constexpr Dd twoSum(double a, double b)
{
    const double s = a + b;
    const double bPart = s - a;
    return {s, (a - (s - bPart)) + (b - bPart)};
}

// Veltkamp's split into two halves of at most 26 significant bits.
constexpr Dd split(double a)
{
    const double c = 134217729.0 * a; // 2^27 + 1
    const double hi = c - (c - a);
    return {hi, a - hi};
}

// Dekker's exact product.
constexpr Dd twoProduct(double a, double b)
{
    const double p = a * b;
    const Dd x = split(a);
    const Dd y = split(b);
    return {p, ((x.hi * y.hi - p) + x.hi * y.lo + x.lo * y.hi) + x.lo * y.lo};
}

constexpr Dd multiply(Dd a, Dd b)
{
    const Dd p = twoProduct(a.hi, b.hi);
    return fastTwoSum(p.hi, p.lo + (a.hi * b.lo + a.lo * b.hi));
}

// Only for sums without cancellation, as in the series below, where each
// partial sum is at most a third of the coefficient it is added to.
constexpr Dd add(Dd a, Dd b)
{
    const Dd s = twoSum(a.hi, b.hi);
    return fastTwoSum(s.hi, s.lo + (a.lo + b.lo));
}

constexpr Dd divide(Dd a, double b)
{
    const double q = a.hi / b;
    const Dd p = twoProduct(q, b);
    return fastTwoSum(q, (((a.hi - p.hi) - p.lo) + a.lo) / b);
}

// (-1)^(n/2) / n! for n = 0..28, the signed coefficients of the cosine
// (even n) and sine (odd n) series.
constexpr int kTerms = 29;
constexpr std::array<Dd, kTerms> seriesCoefficients()
{
    std::array<Dd, kTerms> c{};
    Dd inverseFactorial{1.0, 0.0};
    for (int n = 0; n < kTerms; ++n) {
        if (n > 0) {
            inverseFactorial = divide(inverseFactorial, n);
        }
        c[static_cast<std::size_t>(n)]
            = n / 2 % 2 == 0 ? inverseFactorial : Dd{-inverseFactorial.hi, -inverseFactorial.lo};
    }
    return c;
}
constexpr std::array<Dd, kTerms> kSeries = seriesCoefficients();

// Terms from this degree on are below 2^-53 on |r| <= pi/4 and summed in
// double alone.
constexpr int kFirstSmallTerm = 17;

// Sums the series terms n = first, first + 2, ..., < kTerms as a polynomial
// in z = r^2.
constexpr Dd series(int first, Dd z)
{
    int n = kTerms - 1 - (kTerms - 1 - first) % 2;
    double tail = 0.0;
    for (; n >= kFirstSmallTerm; n -= 2) {
        tail = tail * z.hi + kSeries[static_cast<std::size_t>(n)].hi;
    }
    Dd sum{tail, 0.0};
    for (; n >= first; n -= 2) {
        sum = add(multiply(sum, z), kSeries[static_cast<std::size_t>(n)]);
    }
    return sum;
}

// Cosine and sine to about 2^-100 for |r| <= pi/4 + 2^-20.
constexpr Dd seriesCos(Dd r)
{
    return series(0, multiply(r, r));
}
constexpr Dd seriesSin(Dd r)
{
    return multiply(r, series(1, multiply(r, r)));
}

// sin and cos at i/64 for i = 0..50, which covers [0, pi/4 + 1/128].
constexpr int kTableSteps = 64;
struct SinCos {
    Dd sin;
    Dd cos;
};
constexpr std::array<SinCos, 51> makeTable()
{
    std::array<SinCos, 51> table{};
    for (std::size_t i = 0; i < table.size(); ++i) {
        const Dd a{static_cast<double>(i) / kTableSteps, 0.0};
        table[i] = {seriesSin(a), seriesCos(a)};
    }
    return table;
}
constexpr std::array<SinCos, 51> kTable = makeTable();

// The quick way, for 0 <= t <= pi/4 + 2^-20 known to within `error`: sin or
// cos of a + d, a = i/64 the nearest table point, |d| <= 1/128, as base +
// slope * d + base * (cos d - 1) + slope * (sin d - d), with the short series
// of d in double. While the error of t is below 2^-66 of the result, the
// whole error stays below 2^-63 of it; it gives up, returning false, where
// that does not hold (sines of tiny t) and where the result lies within 2^-61
// of it of a rounding boundary.
bool tryNearTable(Dd t, double error, bool wantSine, double& result)
{
    if (wantSine && t.hi * 0x1p-66 < error) {
        return false;
    }
    // t is not negative, so this is the nearest table point.
    // NOLINTNEXTLINE(bugprone-incorrect-roundings)
    const auto i = static_cast<std::size_t>(t.hi * kTableSteps + 0.5);
    const SinCos& at = kTable[i];
    const double dh = t.hi - static_cast<double>(i) / kTableSteps; // exact
    const double z = dh * dh;
    const double cosMinusOne = z * (-0.5 + z * (1.0 / 24 - z * (1.0 / 720))) - dh * t.lo;
    const double sinMinusD
        = dh * z * (-1.0 / 6 + z * (1.0 / 120 - z * (1.0 / 5040))) - 0.5 * z * t.lo;
    const Dd base = wantSine ? at.sin : at.cos;
    const Dd slope = wantSine ? at.cos : Dd{-at.sin.hi, -at.sin.lo};

    const Dd p = twoProduct(slope.hi, dh);
    const Dd m = twoSum(base.hi, p.hi);
    const double small = base.lo + p.lo + slope.lo * dh + slope.hi * t.lo + base.hi * cosMinusOne
        + slope.hi * sinMinusD;
    const Dd sum = fastTwoSum(m.hi, m.lo + small);
    // Nudged by the margin either way, the sum must still round to sum.hi.
    const double margin = std::fabs(sum.hi) * 0x1p-61;
    if (sum.hi + (sum.lo + margin) != sum.hi || sum.hi + (sum.lo - margin) != sum.hi) {
        return false;
    }
    result = sum.hi;
    return true;
}

constexpr double kTwoOverPi = 0.63661977236758134;

// x - k * pi/2 to within quickReduceError(k), for |x| < 2^28 and k the
// nearest integer to x * 2/pi. The first difference is exact (Sterbenz), the
// second is kept exactly; the rest, below |k| * 2^-47, are rounded.
Dd quickReduce(double x, double k)
{
    const double head = x - k * kHalfPiPieces[0];
    const Dd top = twoSum(head, -(k * kHalfPiPieces[1]));
    const double tail = k * kHalfPiPieces[2] + (k * kHalfPiPieces[3] + k * kHalfPiPieces[4]);
    return twoSum(top.hi, top.lo - tail);
}

double quickReduceError(double k)
{
    return 0x1p-105 + std::fabs(k) * 0x1p-98;
}

// The same in three parts with every piece, so that even the cancellation
// next to a multiple of pi/2 leaves all the bits the series needs.
Dd accurateReduce(double x, double k)
{
    double hi = x;
    double mid = 0.0;
    double lo = 0.0;
    for (const double piece : kHalfPiPieces) {
        const Dd h = twoSum(hi, -(k * piece));
        const Dd m = twoSum(mid, h.lo);
        hi = h.hi;
        mid = m.hi;
        lo += m.lo;
    }
    const Dd top = twoSum(hi, mid);
    return fastTwoSum(top.hi, top.lo + lo);
}

Dd abs(Dd r)
{
    return r.hi < 0 ? Dd{-r.hi, -r.lo} : r;
}

// sin or cos of r correctly rounded, for |x - k * pi/2| <= pi/4 + 2^-20.
double sinOrCosOfReduced(double x, double k, bool wantSine)
{
    const Dd quick = quickReduce(x, k);
    double value = 0.0;
    if (tryNearTable(abs(quick), quickReduceError(k), wantSine, value)) {
        return wantSine && quick.hi < 0 ? -value : value;
    }
    const Dd r = accurateReduce(x, k);
    value = (wantSine ? seriesSin(abs(r)) : seriesCos(abs(r))).hi;
    return wantSine && r.hi < 0 ? -value : value;
}

// cos(x - turnsBack * pi/2) for 2^-27 <= |x| < 2^28.
double cosTurnedBack(double x, unsigned turnsBack)
{
    // Adding and taking away 1.5 * 2^52 rounds to an integer, without a call.
    const double k = (x * kTwoOverPi + 0x1.8p52) - 0x1.8p52;
    const unsigned quadrant
        = (static_cast<unsigned>(static_cast<std::int64_t>(k) & 3) + 4 - turnsBack) % 4;
    const double value = sinOrCosOfReduced(x, k, quadrant % 2 == 1);
    return quadrant == 1 || quadrant == 2 ? -value : value;
}

constexpr double kLargest = 0x1p28;
// Below this, cos x rounds to 1 and sin x to x itself (keeping -0).
constexpr double kTiny = 0x1p-27;

} // namespace

double exactCos(double x)
{
    const double magnitude = std::fabs(x);
    if (!(magnitude < kLargest)) {
        return std::cos(x);
    }
    return magnitude < kTiny ? 1.0 : cosTurnedBack(x, 0);
}

double exactSin(double x)
{
    const double magnitude = std::fabs(x);
    if (!(magnitude < kLargest)) {
        return std::sin(x);
    }
    // sin x = cos(x - pi/2)
    return magnitude < kTiny ? x : cosTurnedBack(x, 1);
}

} // namespace dialwork
