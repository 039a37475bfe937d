#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "ags_host.h"
#include "plugin.h"

// What a host needs to load the built plug-in the way the AGS engine does:
// open the library by file name, look up its entry points by name, and hand
// it an engine interface that keeps the script functions it registers.
namespace dialwork {

struct HostCall {
  std::string operation;
  std::string text;
  const void* address = nullptr;  // the text's address, or the registered function
};

// An engine interface of the given version that records every call made on it.
class RecordingEngine final : public AgsEngine {
public:
  explicit RecordingEngine(std::int32_t interfaceVersion) { version = interfaceVersion; }
  ~RecordingEngine() = default;

  void DIALWORK_HOST_CALL AbortGame(const char* message) override;
  void DIALWORK_HOST_CALL UnusedSlot1() override;
  void DIALWORK_HOST_CALL RegisterScriptFunction(const char* name, void* address) override;

  // The address registered under the script name, or null.
  void* Function(const std::string& name) const;

  std::vector<HostCall> calls;
};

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
// naming the path and the loader's reason, or the first missing entry point.
EntryPoints LoadEntryPoints(const std::string& path);

}  // namespace dialwork
