#pragma once

#include <cstdint>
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

} // namespace dialwork::testing
