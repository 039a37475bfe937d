#pragma once

namespace dialwork {

// Sets the calling thread's x87 precision control to double (53-bit
// significand) and leaves every other control bit as it was, so that code
// kept in x87 registers rounds like double. Does nothing off x86.
void useDoublePrecision();

} // namespace dialwork
