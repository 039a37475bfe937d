#include "plugin_loader.h"

#include <stdexcept>

#if defined(_WIN32)
#include <windows.h>
#else
#include <dlfcn.h>
#endif

namespace dialwork {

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
void CloseLibrary(void* library) {
  FreeLibrary(static_cast<HMODULE>(library));
}
#else
void* OpenLibrary(const std::string& path) {
  void* library = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (library == nullptr) {
    const char* reason = dlerror();
    throw std::runtime_error("cannot load " + path + ": " + (reason != nullptr ? reason : "unknown reason"));
  }
  return library;
}
void* LookUp(void* library, const char* name) {
  return dlsym(library, name);
}
void CloseLibrary(void* library) {
  dlclose(library);
}
#endif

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
  try {
  Bind(library, path, "AGS_GetPluginName", entry.getPluginName);
  Bind(library, path, "AGS_EditorStartup", entry.editorStartup);
  Bind(library, path, "AGS_EditorShutdown", entry.editorShutdown);
  Bind(library, path, "AGS_EditorProperties", entry.editorProperties);
  Bind(library, path, "AGS_EditorSaveGame", entry.editorSaveGame);
  Bind(library, path, "AGS_EditorLoadGame", entry.editorLoadGame);
  Bind(library, path, "AGS_EngineStartup", entry.engineStartup);
  Bind(library, path, "AGS_PluginV2", entry.pluginV2);
  } catch (...) {
    CloseLibrary(library);
    throw;
  }
  return entry;
}

}  // namespace dialwork
