/*
 * Gives run-time callers ordinary functions over the header's constexpr cosine and sine.
 */
#include "exact_trig.h"

namespace dialwork {

double exactCos(double x)
{
    return trig::cosine(x);
}

double exactSin(double x)
{
    return trig::sine(x);
}

} // namespace dialwork
