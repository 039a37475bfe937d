/*
 * Gives a host its two halves: an engine interface that writes down what a plug-in calls on it,
 * and a loader that turns a library file into typed entry points. Pass a RecordingEngine to the
 * loaded engineStartup, and the calls it makes are appended to one list in order. Function then
 * searches that list for a script function's address. The loader's platform-specific part is
 * confined to OpenLibrary and LookUp.
 */
#include "plugin_host.h"

#include <stdexcept>

#if defined(_WIN32)
#include <windows.h>
#else
#include <dlfcn.h>
#endif

namespace dialwork {

void RecordingEngine::AbortGame(const char* message) {
  // The text is a copy that outlives the caller's buffer; the address only tells which buffer was
  // passed. The message must not be null, since a std::string is built from it.
  calls.push_back({"AbortGame", message, message});
}

void RecordingEngine::UnusedSlot1() {
  calls.push_back({"UnusedSlot1", {}, nullptr});
}

void RecordingEngine::RegisterScriptFunction(const char* name, void* address) {
  calls.push_back({"RegisterScriptFunction", name, address});
}

void* RecordingEngine::Function(const std::string& name) const {
  // The search runs from the oldest call, so a name registered twice yields its first address.
  // Checking the operation keeps an abort message that happens to equal the name from matching.
  for (const auto& call : calls) {
    if (call.operation == "RegisterScriptFunction" && call.text == name) {
      return const_cast<void*>(call.address);
    }
  }
  return nullptr;
}

namespace {

#if defined(_WIN32)
void* OpenLibrary(const std::string& path) {
  void* library = reinterpret_cast<void*>(LoadLibraryA(path.c_str()));
  if (library == nullptr) {
    throw std::runtime_error("cannot load " + path + ": Windows error " + std::to_string(GetLastError()));
  }
  return library;
}
void* LookUp(void* library, const char* name) {
  return reinterpret_cast<void*>(GetProcAddress(static_cast<HMODULE>(library), name));
}
#else
void* OpenLibrary(const std::string& path) {
  void* library = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (library == nullptr) {
    // dlerror clears its message when read, so it is called once and the result kept.
    const char* reason = dlerror();
    throw std::runtime_error("cannot load " + path + ": " + (reason != nullptr ? reason : "unknown reason"));
  }
  return library;
}
void* LookUp(void* library, const char* name) {
  return dlsym(library, name);
}
#endif

// Function is deduced from the slot, so the cast takes the signature declared for that entry
// point. Nothing checks that the name and the slot belong together.
template <typename Function>
void Bind(void* library, const std::string& path, const char* name, Function*& slot) {
  void* address = LookUp(library, name);
  if (address == nullptr) {
    throw std::runtime_error(path + " is not an AGS plug-in: entry point missing: " + name);
  }
  slot = reinterpret_cast<Function*>(address);
}

}  // namespace

EntryPoints LoadEntryPoints(const std::string& path) {
  void* library = OpenLibrary(path);
  EntryPoints entry{};
  Bind(library, path, "AGS_GetPluginName", entry.getPluginName);
  Bind(library, path, "AGS_EditorStartup", entry.editorStartup);
  Bind(library, path, "AGS_EditorShutdown", entry.editorShutdown);
  Bind(library, path, "AGS_EditorProperties", entry.editorProperties);
  Bind(library, path, "AGS_EditorSaveGame", entry.editorSaveGame);
  Bind(library, path, "AGS_EditorLoadGame", entry.editorLoadGame);
  Bind(library, path, "AGS_EngineStartup", entry.engineStartup);
  Bind(library, path, "AGS_PluginV2", entry.pluginV2);
  return entry;
}

}  // namespace dialwork
