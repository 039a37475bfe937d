// A library with the eight entry points that registers only one script
// function: an AGS plug-in, but not the clock plug-in.
#include "ags_host.h"

#define PARTIAL_EXPORT extern "C" __attribute__((visibility("default")))

namespace {
long twice(long value)
{
    return 2 * value;
}
} // namespace

PARTIAL_EXPORT const char* AGS_GetPluginName()
{
    return "Partial";
}
PARTIAL_EXPORT int AGS_EditorStartup(dialwork::AgsEditor*)
{
    return 0;
}
PARTIAL_EXPORT void AGS_EditorShutdown() {}
PARTIAL_EXPORT void AGS_EditorProperties(void*) {}
PARTIAL_EXPORT int AGS_EditorSaveGame(char*, int)
{
    return 0;
}
PARTIAL_EXPORT void AGS_EditorLoadGame(char*, int) {}
PARTIAL_EXPORT void AGS_EngineStartup(dialwork::AgsEngine* engine)
{
    engine->registerScriptFunction("HourX", reinterpret_cast<void*>(&twice));
}
PARTIAL_EXPORT int AGS_PluginV2()
{
    return 1;
}
