// Another plug-in compiled into the same engine with its entry points left
// as plain C functions in the global namespace, as plug-ins have them.
#include <cstdint>

extern "C" {

const char* AGS_GetPluginName()
{
    return "Another built-in plug-in";
}
int AGS_EditorStartup(void* /*editor*/)
{
    return 0;
}
void AGS_EditorShutdown() {}
void AGS_EditorProperties(void* /*parentWindow*/) {}
int AGS_EditorSaveGame(char* /*buffer*/, int /*bufferSize*/)
{
    return 0;
}
void AGS_EditorLoadGame(char* /*buffer*/, int /*bufferSize*/) {}
void AGS_EngineStartup(void* /*engine*/) {}
int AGS_PluginV2()
{
    return 1;
}

} // extern "C"
