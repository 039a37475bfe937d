#pragma once

#include <cstdint>

#include "ags_host.h"
#include "dialwork_export.h"

// The entry points an AGS host looks up by name: plain C functions, cdecl.
// Compiled into an engine (DIALWORK_BUILTIN), where the engine calls them
// through its record of built-in plug-ins, they are kept in a namespace
// instead, so that another plug-in built in the same way cannot clash.
#if defined(DIALWORK_BUILTIN)
namespace dialwork::builtin {
#else
extern "C" {
#endif

// The plug-in's name, at the same address on every call.
DIALWORK_EXPORT const char* AGS_GetPluginName();
// Registers the script header; -1 (and nothing registered) for a version below 1.
DIALWORK_EXPORT int AGS_EditorStartup(dialwork::AgsEditor* editor);
// Unregisters the header by the address registered; does nothing without a
// successful start-up.
DIALWORK_EXPORT void AGS_EditorShutdown();
// Shows the plug-in's properties message, owned by the parent window.
DIALWORK_EXPORT void AGS_EditorProperties(void* parentWindow);
// Nothing is saved: returns 0 whatever the buffer.
DIALWORK_EXPORT int AGS_EditorSaveGame(char* buffer, int bufferSize);
DIALWORK_EXPORT void AGS_EditorLoadGame(char* buffer, int bufferSize);
// Aborts the game for a version below 3, then registers the eight functions.
// Built in, it first sets the x87 precision that loading the plug-in file sets.
DIALWORK_EXPORT void AGS_EngineStartup(dialwork::AgsEngine* engine);
DIALWORK_EXPORT int AGS_PluginV2();
} // extern "C", or namespace dialwork::builtin

namespace dialwork {

// What the host passes for each script argument and takes back as the result:
// pointer-wide on 64-bit hosts, with the 32-bit value in the low bits.
using ScriptInt = std::intptr_t;

inline constexpr char kPluginName[] = "Brackwater Analog Clock DLL";
inline constexpr char kEngineTooOld[] = "Engine interface is too old, need newer version of AGS.";
inline constexpr char kPropertiesText[]
    = "DLL Con le funzioni necessarie a disegnare un orologio analogico. Realizzata da Tobrin.";
inline constexpr char kPropertiesCaption[] = "Proprio io.";
inline constexpr char kScriptHeader[] = "import int HourX (int,int,int);\r\n"
                                        "import int HourY (int,int,int);\r\n"
                                        "import int MinX (int,int);\r\n"
                                        "import int MinY (int,int);\r\n"
                                        "import int HourXs (int,int,int,int);\r\n"
                                        "import int HourYs (int,int,int,int);\r\n"
                                        "import int MinXs (int,int,int);\r\n"
                                        "import int MinYs (int,int,int);\r\n";
static_assert(sizeof kScriptHeader - 1 == 264);

} // namespace dialwork
