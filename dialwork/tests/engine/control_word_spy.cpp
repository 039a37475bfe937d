// A plug-in that is not Dialwork: it gives the game's script the x87 control
// word of the thread that runs the script, as X87ControlWord(), so that a game
// can show what the engine and its plug-ins left there. It changes nothing
// itself: no code runs at load, and its start-up only registers the function.
// Returns -1 off x86, where there is no such word.

#include <cstdint>

#include "ags_host.h"

#ifdef _WIN32
#define DIALWORK_SPY_EXPORT __declspec(dllexport)
#else
#define DIALWORK_SPY_EXPORT __attribute__((visibility("default")))
#endif

namespace {

std::intptr_t x87ControlWord()
{
#if defined(__i386__) || defined(__x86_64__)
    std::uint16_t word = 0;
    __asm__ volatile("fnstcw %0" : "=m"(word));
    return word;
#else
    return -1;
#endif
}

} // namespace

extern "C" {

DIALWORK_SPY_EXPORT int AGS_PluginV2()
{
    return 1;
}

DIALWORK_SPY_EXPORT void AGS_EngineStartup(dialwork::AgsEngine* engine)
{
    engine->registerScriptFunction("X87ControlWord", reinterpret_cast<void*>(&x87ControlWord));
}
}
