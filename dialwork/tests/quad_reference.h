#pragma once

#include <quadmath.h>

#include <optional>

// The cosine and sine rounded to the nearest double, from GCC's quad-precision
// library: its values carry 113 bits and stay within an ulp or two of quad
// (2^-112 of the value), so rounding them to double is the correct rounding
// unless the true value lies almost on a boundary between two doubles. There
// the answer is left empty rather than guessed.
namespace dialwork::reference {

// An error bound relative to the value, far above the library's and far below
// the 2^-54 between a double and the boundary of its rounding interval.
inline const __float128 kQuadMargin = static_cast<__float128>(0x1p-100);

inline std::optional<double> roundedToDouble(__float128 value)
{
    const __float128 margin = fabsq(value) * kQuadMargin;
    const auto low = static_cast<double>(value - margin);
    const auto high = static_cast<double>(value + margin);
    if (low != high) {
        return std::nullopt;
    }
    return low;
}

struct RoundedCosSin {
    std::optional<double> cos;
    std::optional<double> sin;
};

inline RoundedCosSin roundedCosSin(double angle)
{
    __float128 sin = 0;
    __float128 cos = 0;
    sincosq(static_cast<__float128>(angle), &sin, &cos);
    return {roundedToDouble(cos), roundedToDouble(sin)};
}

} // namespace dialwork::reference
