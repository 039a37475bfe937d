#include "x87_precision.h"

#include <cstdint>

namespace dialwork {

#if defined(__i386__) || defined(__x86_64__)

void useDoublePrecision()
{
    constexpr std::uint16_t kPrecisionMask = 0x0300;
    constexpr std::uint16_t kPrecisionDouble = 0x0200;
    std::uint16_t word = 0;
    __asm__ volatile("fnstcw %0" : "=m"(word));
    word = static_cast<std::uint16_t>((word & ~kPrecisionMask) | kPrecisionDouble);
    __asm__ volatile("fldcw %0" : : "m"(word));
}

#else

void useDoublePrecision() {}

#endif

} // namespace dialwork
