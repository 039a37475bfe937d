#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "ags_host.h"
#include "plugin_loader.h"

// A stand-in for the AGS engine and editor: loads the built plug-in by file
// name as they do, and hands it interface objects that record every call.
namespace dialwork::testing {

struct HostCall {
    std::string operation;
    std::string text;
    const void* address = nullptr; // the text's address, or the registered function
};

// What a script gets from a plug-in function's result, read as the engine
// reads it: a 64-bit engine takes a value with any of its high 32 bits set for
// a pointer, which a script reading an int sees as 0; otherwise the script
// gets the low 32 bits.
struct ScriptValue {
    bool pointer = false;
    std::int32_t value = 0;
};
ScriptValue readScriptResult(std::intptr_t returned);

// An engine interface of the given version that records every call made on it.
// Final, and nothing is deleted through the host interface, whose table has
// no destructor slot.
// NOLINTNEXTLINE(cppcoreguidelines-virtual-class-destructor)
class RecordingEngine final : public AgsEngine {
public:
    explicit RecordingEngine(std::int32_t interfaceVersion) { version = interfaceVersion; }
    ~RecordingEngine() = default;

    void DIALWORK_HOST_CALL abortGame(const char* message) override;
    void DIALWORK_HOST_CALL unusedSlot1() override;
    void DIALWORK_HOST_CALL registerScriptFunction(const char* name, void* address) override;

    // The address registered under the script name, or null.
    void* function(const std::string& name) const;

    // Calls the function registered under the script name as the engine calls
    // any plug-in function: every argument pointer-wide (the engine passes a
    // script's int sign-extended), the result read by readScriptResult.
    // Throws std::invalid_argument when nothing is registered under the name
    // or for more than four arguments.
    ScriptValue callScriptFunction(const std::string& name,
                                   std::span<const std::intptr_t> args) const;

    std::vector<HostCall> calls;
};

// Final, and nothing is deleted through the host interface, whose table has
// no destructor slot.
// NOLINTNEXTLINE(cppcoreguidelines-virtual-class-destructor)
class RecordingEditor final : public AgsEditor {
public:
    explicit RecordingEditor(std::int32_t interfaceVersion) { version = interfaceVersion; }
    ~RecordingEditor() = default;

    void DIALWORK_HOST_CALL unusedSlot0() override;
    void DIALWORK_HOST_CALL unusedSlot1() override;
    void DIALWORK_HOST_CALL registerScriptHeader(const char* header) override;
    void DIALWORK_HOST_CALL unregisterScriptHeader(const char* header) override;

    std::vector<HostCall> calls;
};

// Loads the built plug-in once per process (later calls return the same
// entry points) and throws std::runtime_error if it or an entry point is
// missing.
const EntryPoints& loadPlugin();
// The path loadPlugin() loads from: a file name on Windows, beside the tests.
const char* builtPluginPath();

} // namespace dialwork::testing
