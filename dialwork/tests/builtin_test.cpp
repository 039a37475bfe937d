// Dialwork's entry points compiled as the built-in route compiles them into an
// engine, linked beside another plug-in built in with the same entry-point
// names (other_builtin_plugin.cpp): that this program links at all shows that
// the two do not clash.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "fake_host.h"
#include "x87_control_word.h"

// What plugin.h declares when compiled with DIALWORK_BUILTIN; here plugin.h
// gives the plug-in file's declarations, which the fake host uses.
namespace dialwork::builtin {
const char* AGS_GetPluginName();
void AGS_EngineStartup(AgsEngine* engine);
} // namespace dialwork::builtin

namespace dialwork::testing {
namespace {

TEST(BuiltinTest, BothPluginsKeepTheirOwnEntryPoints)
{
    EXPECT_STREQ(builtin::AGS_GetPluginName(), "Brackwater Analog Clock DLL");
    EXPECT_STREQ(::AGS_GetPluginName(), "Another built-in plug-in");
}

#if defined(__i386__) || defined(__x86_64__)
// A game without Dialwork never calls its start-up: the engine's control word
// must be what the process started with. Linux starts every process at
// extended precision.
TEST(BuiltinTest, TheProgramStartsWithTheControlWordItsSystemGives)
{
    EXPECT_EQ(x87ControlWord() & kX87PrecisionMask, kX87PrecisionExtended);
}

TEST(BuiltinTest, EngineStartupSetsDoublePrecisionKeepingTheOtherBitsThenRegisters)
{
    const std::uint16_t saved = x87ControlWord();
    // Another rounding mode among the other bits, to see that they are kept.
    const auto before = static_cast<std::uint16_t>(saved | kX87PrecisionExtended | 0x0C00U);
    setX87ControlWord(before);

    RecordingEngine engine(26);
    builtin::AGS_EngineStartup(&engine);
    const std::uint16_t after = x87ControlWord();
    setX87ControlWord(saved);

    EXPECT_EQ(after, (before & ~kX87PrecisionMask) | kX87PrecisionDouble);
    std::vector<std::string> registered;
    for (const auto& call : engine.calls) {
        registered.push_back(call.operation + ' ' + call.text);
    }
    EXPECT_EQ(registered.size(), 8U);
    EXPECT_EQ(registered.front(), "RegisterScriptFunction HourX");
}
#endif

} // namespace
} // namespace dialwork::testing
