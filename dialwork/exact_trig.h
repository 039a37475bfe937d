#pragma once

// Cosine and sine correctly rounded to double for |x| < 2^28, which holds
// every angle of the clock hands, built from basic operations only so that
// every platform gives the same bits; beyond that range they are std::cos
// and std::sin.
namespace dialwork {

double exactCos(double x);
double exactSin(double x);

} // namespace dialwork
