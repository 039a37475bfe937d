#include "x87_precision.h"

namespace dialwork {

#if defined(__i386__) || defined(__x86_64__)

std::uint16_t X87ControlWord() {
  std::uint16_t word = 0;
  __asm__ volatile("fnstcw %0" : "=m"(word));
  return word;
}

void SetX87ControlWord(std::uint16_t word) {
  __asm__ volatile("fldcw %0" : : "m"(word));
}

void UseDoublePrecision() {
  const auto word = X87ControlWord();
  SetX87ControlWord(static_cast<std::uint16_t>((word & ~kX87PrecisionMask) | kX87PrecisionDouble));
}

#else

void UseDoublePrecision() {}

#endif

}  // namespace dialwork
