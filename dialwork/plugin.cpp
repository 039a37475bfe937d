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
AgsEditor* gEditor = nullptr;
AgsEngine* gEngine = nullptr;

// A 64-bit host may leave garbage in the high half of each argument and reads
// the whole return register, so arguments are cut to their low 32 bits and the
// result goes back sign-extended.
std::int32_t Arg(ScriptInt value) {
  return static_cast<std::int32_t>(static_cast<std::uint32_t>(static_cast<std::uintptr_t>(value)));
}

ScriptInt ScriptHourX(ScriptInt hour, ScriptInt minute, ScriptInt centreX) {
  return HourX(Arg(hour), Arg(minute), Arg(centreX));
}
ScriptInt ScriptHourY(ScriptInt hour, ScriptInt minute, ScriptInt centreY) {
  return HourY(Arg(hour), Arg(minute), Arg(centreY));
}
ScriptInt ScriptMinX(ScriptInt minute, ScriptInt centreX) {
  return MinX(Arg(minute), Arg(centreX));
}
ScriptInt ScriptMinY(ScriptInt minute, ScriptInt centreY) {
  return MinY(Arg(minute), Arg(centreY));
}
ScriptInt ScriptHourXs(ScriptInt hour, ScriptInt minute, ScriptInt centreX, ScriptInt length) {
  return HourXs(Arg(hour), Arg(minute), Arg(centreX), Arg(length));
}
ScriptInt ScriptHourYs(ScriptInt hour, ScriptInt minute, ScriptInt centreY, ScriptInt length) {
  return HourYs(Arg(hour), Arg(minute), Arg(centreY), Arg(length));
}
ScriptInt ScriptMinXs(ScriptInt minute, ScriptInt centreX, ScriptInt length) {
  return MinXs(Arg(minute), Arg(centreX), Arg(length));
}
ScriptInt ScriptMinYs(ScriptInt minute, ScriptInt centreY, ScriptInt length) {
  return MinYs(Arg(minute), Arg(centreY), Arg(length));
}

template <typename Function>
void Register(AgsEngine& engine, const char* name, Function* function) {
  engine.RegisterScriptFunction(name, reinterpret_cast<void*>(function));
}

}  // namespace
}  // namespace dialwork

using namespace dialwork;

extern "C" {

const char* AGS_GetPluginName() {
  return kPluginName;
}

int AGS_EditorStartup(AgsEditor* editor) {
  if (editor->version < 1) {
    return -1;
  }
  gEditor = editor;
  editor->RegisterScriptHeader(kScriptHeader);
  return 0;
}

void AGS_EditorShutdown() {
  // Without a start-up there is nothing to withdraw; after a shutdown the
  // editor may already be gone.
  if (gEditor == nullptr) {
    return;
  }
  gEditor->UnregisterScriptHeader(kScriptHeader);
  gEditor = nullptr;
}

void AGS_EditorProperties(void* parentWindow) {
  ShowPropertiesNotice(parentWindow, kPropertiesText, kPropertiesCaption);
}

int AGS_EditorSaveGame(char* /*buffer*/, int /*bufferSize*/) {
  return 0;
}

void AGS_EditorLoadGame(char* /*buffer*/, int /*bufferSize*/) {}

void AGS_EngineStartup(AgsEngine* engine) {
  gEngine = engine;
  if (gEngine->version < 3) {
    // The abort does not come back from a real engine; if it does, carry on.
    gEngine->AbortGame(kEngineTooOld);
  }
  Register(*gEngine, "HourX", &ScriptHourX);
  Register(*gEngine, "HourY", &ScriptHourY);
  Register(*gEngine, "MinX", &ScriptMinX);
  Register(*gEngine, "MinY", &ScriptMinY);
  Register(*gEngine, "HourXs", &ScriptHourXs);
  Register(*gEngine, "HourYs", &ScriptHourYs);
  Register(*gEngine, "MinXs", &ScriptMinXs);
  Register(*gEngine, "MinYs", &ScriptMinYs);
}

int AGS_PluginV2() {
  return 1;
}

}  // extern "C"

// The hosts' arithmetic and ours run on the loading thread; make sure any x87
// work there rounds to double.
#if defined(_WIN32)
extern "C" BOOL WINAPI DllMain(HINSTANCE /*instance*/, DWORD reason, LPVOID /*reserved*/) {
  if (reason == DLL_PROCESS_ATTACH) {
    UseDoublePrecision();
  }
  return TRUE;
}
#else
__attribute__((constructor)) static void OnLibraryLoad() {
  UseDoublePrecision();
}
#endif
