#pragma once

namespace dialwork {

// pi/2 cut into pieces of 24 bits, so that k * piece is exact for |k| < 2^29;
// together they hold pi/2 to 2^-168. The argument reduction of the cosine and
// sine takes each away k times.
inline constexpr double kHalfPiPieces[] = {
    0x1.921fb4p+0,  0x1.4442d0p-24,  0x1.846988p-48,  0x1.8cc516p-72,
    0x1.01b838p-96, 0x1.a25204p-120, 0x1.382228p-145,
};

} // namespace dialwork
