#pragma once

#include <cstdint>

namespace dialwork {

// Sets the calling thread's x87 precision control to double (53-bit
// significand) and leaves every other control bit as it was, so that code
// kept in x87 registers rounds like double. Does nothing off x86.
void UseDoublePrecision();

#if defined(__i386__) || defined(__x86_64__)
inline constexpr std::uint16_t kX87PrecisionMask = 0x0300;
inline constexpr std::uint16_t kX87PrecisionDouble = 0x0200;
inline constexpr std::uint16_t kX87PrecisionExtended = 0x0300;

std::uint16_t X87ControlWord();
void SetX87ControlWord(std::uint16_t word);
#endif

}  // namespace dialwork
