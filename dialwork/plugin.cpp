#include "plugin.h"

#include <cstdint>

#include "clock_hands.h"
#include "properties_notice.h"
#include "x87_precision.h"

#if defined(_WIN32)
#include <windows.h>
#endif

namespace dialwork {
namespace {

// The host's interface objects, owned by the host. The engine's is kept for
// the life of the library, as the host expects of a plug-in.
AgsEditor* g_editor = nullptr;
AgsEngine* g_engine = nullptr;

// A 64-bit host may leave garbage in the high half of each argument, so
// arguments are cut to their low 32 bits. It reads the whole return register
// and takes a value with any of its high 32 bits set for a pointer, so the
// result goes back zero-extended, as a C function returning int leaves it;
// sign-extended, every negative result would reach the script as 0.
std::int32_t arg(ScriptInt value)
{
    return static_cast<std::int32_t>(
        static_cast<std::uint32_t>(static_cast<std::uintptr_t>(value)));
}

ScriptInt result(std::int32_t value)
{
    return static_cast<ScriptInt>(static_cast<std::uintptr_t>(static_cast<std::uint32_t>(value)));
}

ScriptInt scriptHourX(ScriptInt hour, ScriptInt minute, ScriptInt centreX)
{
    return result(HourX(arg(hour), arg(minute), arg(centreX)));
}
ScriptInt scriptHourY(ScriptInt hour, ScriptInt minute, ScriptInt centreY)
{
    return result(HourY(arg(hour), arg(minute), arg(centreY)));
}
ScriptInt scriptMinX(ScriptInt minute, ScriptInt centreX)
{
    return result(MinX(arg(minute), arg(centreX)));
}
ScriptInt scriptMinY(ScriptInt minute, ScriptInt centreY)
{
    return result(MinY(arg(minute), arg(centreY)));
}
ScriptInt scriptHourXs(ScriptInt hour, ScriptInt minute, ScriptInt centreX, ScriptInt length)
{
    return result(HourXs(arg(hour), arg(minute), arg(centreX), arg(length)));
}
ScriptInt scriptHourYs(ScriptInt hour, ScriptInt minute, ScriptInt centreY, ScriptInt length)
{
    return result(HourYs(arg(hour), arg(minute), arg(centreY), arg(length)));
}
ScriptInt scriptMinXs(ScriptInt minute, ScriptInt centreX, ScriptInt length)
{
    return result(MinXs(arg(minute), arg(centreX), arg(length)));
}
ScriptInt scriptMinYs(ScriptInt minute, ScriptInt centreY, ScriptInt length)
{
    return result(MinYs(arg(minute), arg(centreY), arg(length)));
}

template <typename Function>
void registerFunction(AgsEngine& engine, const char* name, Function* function)
{
    engine.registerScriptFunction(name, reinterpret_cast<void*>(function));
}

} // namespace
} // namespace dialwork

using namespace dialwork;

#if defined(DIALWORK_BUILTIN)
namespace dialwork::builtin {
#else
extern "C" {
#endif

const char* AGS_GetPluginName()
{
    return kPluginName;
}

int AGS_EditorStartup(AgsEditor* editor)
{
    if (editor->version < 1) {
        return -1;
    }
    g_editor = editor;
    editor->registerScriptHeader(kScriptHeader);
    return 0;
}

void AGS_EditorShutdown()
{
    // Without a start-up there is nothing to withdraw; after a shutdown the
    // editor may already be gone.
    if (g_editor == nullptr) {
        return;
    }
    g_editor->unregisterScriptHeader(kScriptHeader);
    g_editor = nullptr;
}

void AGS_EditorProperties(void* parentWindow)
{
    showPropertiesNotice(parentWindow, kPropertiesText, kPropertiesCaption);
}

int AGS_EditorSaveGame(char* /*buffer*/, int /*bufferSize*/)
{
    return 0;
}

void AGS_EditorLoadGame(char* /*buffer*/, int /*bufferSize*/) {}

void AGS_EngineStartup(AgsEngine* engine)
{
#if defined(DIALWORK_BUILTIN)
    // Only a game that uses Dialwork gets the setting; other games keep the
    // engine's own.
    useDoublePrecision();
#endif
    g_engine = engine;
    if (g_engine->version < 3) {
        // The abort does not come back from a real engine; if it does, carry on.
        g_engine->abortGame(kEngineTooOld);
    }
    registerFunction(*g_engine, "HourX", &scriptHourX);
    registerFunction(*g_engine, "HourY", &scriptHourY);
    registerFunction(*g_engine, "MinX", &scriptMinX);
    registerFunction(*g_engine, "MinY", &scriptMinY);
    registerFunction(*g_engine, "HourXs", &scriptHourXs);
    registerFunction(*g_engine, "HourYs", &scriptHourYs);
    registerFunction(*g_engine, "MinXs", &scriptMinXs);
    registerFunction(*g_engine, "MinYs", &scriptMinYs);
}

int AGS_PluginV2()
{
    return 1;
}

} // extern "C", or namespace dialwork::builtin

// The hosts' arithmetic and ours run on the loading thread; make sure any x87
// work there rounds to double. Compiled into an engine these would run at the
// engine's start (or, in a Windows program, never), so there the start-up
// entry point sets it instead.
#if defined(DIALWORK_BUILTIN)
#elif defined(_WIN32)
extern "C" BOOL WINAPI DllMain(HINSTANCE /*instance*/, DWORD reason, LPVOID /*reserved*/)
{
    if (reason == DLL_PROCESS_ATTACH) {
        useDoublePrecision();
    }
    return TRUE;
}
#else
__attribute__((constructor)) static void onLibraryLoad()
{
    useDoublePrecision();
}
#endif
