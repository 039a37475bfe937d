#pragma once

#include <gtest/gtest.h>

#include <cstdint>

#include "fake_host.h"
#include "x87_control_word.h"

namespace dialwork::testing {

// The built plug-in, loaded once for the whole test program by whichever
// suite of this fixture runs first, with a control word before the load that
// shows what the load routine changes.
class PluginTest : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        if (s_plugin != nullptr) {
            return;
        }
#if defined(__i386__) || defined(__x86_64__)
        // Extended precision, and rounding, an exception mask and a control bit
        // that differ from the defaults: the load routine must keep all but the
        // precision.
        const auto saved = x87ControlWord();
        setX87ControlWord(kWordBeforeLoad);
        s_plugin = &loadPlugin();
        s_wordAfterLoad = x87ControlWord();
        setX87ControlWord(saved);
#else
        s_plugin = &loadPlugin();
#endif
    }

    // Infinity control on, rounding up, extended precision, every exception
    // masked but the denormal operand.
    static constexpr std::uint16_t kWordBeforeLoad = 0x1B7D;
    static inline const EntryPoints* s_plugin = nullptr;
    static inline std::uint16_t s_wordAfterLoad = 0;
};

} // namespace dialwork::testing
