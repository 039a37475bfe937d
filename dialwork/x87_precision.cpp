#include "x87_precision.h"

#include <cstdint>

#if defined(_MSC_VER) && defined(_M_IX86)
#include <float.h>
#endif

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

#elif defined(_MSC_VER) && defined(_M_IX86)

// MSVC has no GNU inline assembly; its runtime sets the same bits. (On x64
// Windows the precision control is not supported and stays at double.)
void useDoublePrecision()
{
    unsigned int word = 0;
    _controlfp_s(&word, _PC_53, _MCW_PC);
}

#else

void useDoublePrecision() {}

#endif

} // namespace dialwork
