#pragma once

#include <span>

// Cosine and sine correctly rounded to double for |x| < 2^28, which holds
// every angle of the clock hands, built from basic operations only so that
// every platform gives the same bits; beyond that range they are std::cos
// and std::sin.
namespace dialwork {

double ExactCos(double x);
double ExactSin(double x);

// The pieces of 24 significant bits whose sum is pi/2 to 2^-168, which the
// argument reduction takes away k times each.
std::span<const double> HalfPiPieces();

}  // namespace dialwork
