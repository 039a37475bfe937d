#include "fake_host.h"

#include <stdexcept>

#if defined(_WIN32)
#include <windows.h>
#else
#include <dlfcn.h>
#endif

namespace dialwork::testing {

void RecordingEngine::AbortGame(const char* message) {
  calls.push_back({"AbortGame", message, message});
}

void RecordingEngine::UnusedSlot1() {
  calls.push_back({"UnusedSlot1", {}, nullptr});
}

void RecordingEngine::RegisterScriptFunction(const char* name, void* address) {
  calls.push_back({"RegisterScriptFunction", name, address});
}

void* RecordingEngine::Function(const std::string& name) const {
  for (const auto& call : calls) {
    if (call.operation == "RegisterScriptFunction" && call.text == name) {
      return const_cast<void*>(call.address);
    }
  }
  return nullptr;
}

void RecordingEditor::UnusedSlot0() {
  calls.push_back({"UnusedSlot0", {}, nullptr});
}

void RecordingEditor::UnusedSlot1() {
  calls.push_back({"UnusedSlot1", {}, nullptr});
}

void RecordingEditor::RegisterScriptHeader(const char* header) {
  calls.push_back({"RegisterScriptHeader", header, header});
}

void RecordingEditor::UnregisterScriptHeader(const char* header) {
  calls.push_back({"UnregisterScriptHeader", header, header});
}

namespace {

#if defined(_WIN32)
void* OpenLibrary() {
  return reinterpret_cast<void*>(LoadLibraryA(DIALWORK_PLUGIN_PATH));
}
void* LookUp(void* library, const char* name) {
  return reinterpret_cast<void*>(GetProcAddress(static_cast<HMODULE>(library), name));
}
#else
void* OpenLibrary() {
  return dlopen(DIALWORK_PLUGIN_PATH, RTLD_NOW | RTLD_LOCAL);
}
void* LookUp(void* library, const char* name) {
  return dlsym(library, name);
}
#endif

template <typename Function>
void Bind(void* library, const char* name, Function*& slot) {
  void* address = LookUp(library, name);
  if (address == nullptr) {
    throw std::runtime_error(std::string("entry point missing: ") + name);
  }
  slot = reinterpret_cast<Function*>(address);
}

EntryPoints Load() {
  void* library = OpenLibrary();
  if (library == nullptr) {
    throw std::runtime_error("cannot load " DIALWORK_PLUGIN_PATH);
  }
  EntryPoints entry{};
  Bind(library, "AGS_GetPluginName", entry.getPluginName);
  Bind(library, "AGS_EditorStartup", entry.editorStartup);
  Bind(library, "AGS_EditorShutdown", entry.editorShutdown);
  Bind(library, "AGS_EditorProperties", entry.editorProperties);
  Bind(library, "AGS_EditorSaveGame", entry.editorSaveGame);
  Bind(library, "AGS_EditorLoadGame", entry.editorLoadGame);
  Bind(library, "AGS_EngineStartup", entry.engineStartup);
  Bind(library, "AGS_PluginV2", entry.pluginV2);
  return entry;
}

}  // namespace

const EntryPoints& LoadPlugin() {
  static const EntryPoints entry = Load();
  return entry;
}

}  // namespace dialwork::testing
