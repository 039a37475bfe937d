#pragma once

#include <string>

#include "ags_host.h"
#include "plugin.h"

// What a host needs to load the built plug-in the way the AGS engine does:
// open the library by file name and look up its entry points by name.
namespace dialwork {

// The plug-in's entry points, looked up by name in the loaded library.
struct EntryPoints {
    decltype(&AGS_GetPluginName) getPluginName;
    decltype(&AGS_EditorStartup) editorStartup;
    decltype(&AGS_EditorShutdown) editorShutdown;
    decltype(&AGS_EditorProperties) editorProperties;
    decltype(&AGS_EditorSaveGame) editorSaveGame;
    decltype(&AGS_EditorLoadGame) editorLoadGame;
    decltype(&AGS_EngineStartup) engineStartup;
    decltype(&AGS_PluginV2) pluginV2;
};

// Opens the library at the path and looks up all eight entry points. The
// library stays loaded for the rest of the process. Throws std::runtime_error
// naming the path and the loader's reason, or the first missing entry point,
// and then leaves nothing loaded.
EntryPoints loadEntryPoints(const std::string& path);

} // namespace dialwork
