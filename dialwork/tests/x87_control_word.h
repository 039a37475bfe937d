#pragma once

#include <cstdint>

// Reads and sets the calling thread's x87 control word, to check what the
// plug-in's load routine leaves in it.
namespace dialwork::testing {

#if defined(__i386__) || defined(__x86_64__)
inline constexpr std::uint16_t kX87PrecisionMask = 0x0300;
inline constexpr std::uint16_t kX87PrecisionDouble = 0x0200;
inline constexpr std::uint16_t kX87PrecisionExtended = 0x0300;

inline std::uint16_t x87ControlWord()
{
    std::uint16_t word = 0;
    __asm__ volatile("fnstcw %0" : "=m"(word));
    return word;
}

inline void setX87ControlWord(std::uint16_t word)
{
    __asm__ volatile("fldcw %0" : : "m"(word));
}
#endif

} // namespace dialwork::testing
