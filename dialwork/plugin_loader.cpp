/*
 * Opens a plug-in library by its UTF-8 path and resolves its entry points into a table of typed
 * function pointers. Three small platform functions (open, look up, close) hide the difference
 * between Windows and dlopen systems, and the rest is shared. Failures travel as
 * std::runtime_error; one raised after opening closes the library on its way out.
 */
#include "plugin_loader.h"

#include <stdexcept>
#include <string>

#if defined(_WIN32)
#include <windows.h>
#else
#include <dlfcn.h>
#endif

namespace dialwork {

namespace {

#if defined(_WIN32)
// The path is UTF-8; the ANSI API would read it in the system's code page.
std::wstring widePath(const std::string& path)
{
    // MultiByteToWideChar treats a size of 0 as an error, so without this an empty path would be
    // reported as not being UTF-8.
    if (path.empty()) {
        return {};
    }
    const int size = static_cast<int>(path.size());
    // The first call only measures. With an explicit size no terminator is counted: "é.dll" is 6
    // bytes and gives 5 wide characters, and std::wstring adds its own terminator.
    const int length
        = MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, path.data(), size, nullptr, 0);
    // MB_ERR_INVALID_CHARS makes malformed input return 0 here instead of being converted with
    // replacement characters.
    if (length <= 0) {
        throw std::runtime_error("cannot load " + path + ": the path is not UTF-8");
    }
    std::wstring wide(static_cast<std::size_t>(length), L'\0');
    MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, path.data(), size, wide.data(), length);
    return wide;
}

void* openLibrary(const std::string& path)
{
    void* library = reinterpret_cast<void*>(LoadLibraryW(widePath(path).c_str()));
    if (library == nullptr) {
        throw std::runtime_error("cannot load " + path + ": Windows error "
                                 + std::to_string(GetLastError()));
    }
    return library;
}
void* lookUp(void* library, const char* name)
{
    return reinterpret_cast<void*>(GetProcAddress(static_cast<HMODULE>(library), name));
}
void closeLibrary(void* library)
{
    FreeLibrary(static_cast<HMODULE>(library));
}
#else
void* openLibrary(const std::string& path)
{
    // RTLD_NOW makes an unresolvable symbol fail here rather than at the first call; RTLD_LOCAL
    // keeps the plug-in's symbols from satisfying libraries loaded later.
    void* library = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (library == nullptr) {
        const char* reason = dlerror();
        throw std::runtime_error("cannot load " + path + ": "
                                 + (reason != nullptr ? reason : "unknown reason"));
    }
    return library;
}
void* lookUp(void* library, const char* name)
{
    return dlsym(library, name);
}
void closeLibrary(void* library)
{
    dlclose(library);
}
#endif

template <typename Function>
void bind(void* library, const std::string& path, const char* name, Function*& slot)
{
    void* address = lookUp(library, name);
    if (address == nullptr) {
        throw std::runtime_error(path + " is not an AGS plug-in: entry point missing: " + name);
    }
    slot = reinterpret_cast<Function*>(address);
}

} // namespace

EntryPoints loadEntryPoints(const std::string& path)
{
    void* library = openLibrary(path);
    EntryPoints entry{};
    try {
        bind(library, path, "AGS_GetPluginName", entry.getPluginName);
        bind(library, path, "AGS_EditorStartup", entry.editorStartup);
        bind(library, path, "AGS_EditorShutdown", entry.editorShutdown);
        bind(library, path, "AGS_EditorProperties", entry.editorProperties);
        bind(library, path, "AGS_EditorSaveGame", entry.editorSaveGame);
        bind(library, path, "AGS_EditorLoadGame", entry.editorLoadGame);
        bind(library, path, "AGS_EngineStartup", entry.engineStartup);
        bind(library, path, "AGS_PluginV2", entry.pluginV2);
    } catch (...) {
        // Pointers already bound would dangle after this, but the rethrow discards the table with
        // them.
        closeLibrary(library);
        throw;
    }
    // The handle is dropped without closing, which keeps the returned pointers valid.
    return entry;
}

} // namespace dialwork
