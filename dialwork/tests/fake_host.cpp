/*
 * Records each call the plug-in makes on the fake engine or editor as one HostCall, in order, so
 * that tests can check operations, texts and addresses afterwards. The engine's list also serves
 * as its function table: a script name is looked up there, the address called with pointer-wide
 * arguments, and the result passed through readScriptResult. The plug-in itself is loaded on first
 * use and shared from then on.
 */
#include "fake_host.h"

#include <stdexcept>

namespace dialwork::testing {

ScriptValue readScriptResult(std::intptr_t returned)
{
    // Without this size test a 32-bit host would report -9 as a pointer, since widening it to 64
    // bits fills the high half with ones.
    if constexpr (sizeof returned > 4) {
        if ((static_cast<std::uint64_t>(returned) >> 32) != 0) {
            return {true, 0};
        }
    }
    return {false, static_cast<std::int32_t>(static_cast<std::uint32_t>(returned))};
}

void RecordingEngine::abortGame(const char* message)
{
    // The message must not be null, because text is built from its characters; address keeps the
    // pointer itself.
    calls.push_back({"AbortGame", message, message});
}

void RecordingEngine::unusedSlot1()
{
    calls.push_back({"UnusedSlot1", {}, nullptr});
}

void RecordingEngine::registerScriptFunction(const char* name, void* address)
{
    calls.push_back({"RegisterScriptFunction", name, address});
}

void* RecordingEngine::function(const std::string& name) const
{
    // The first match wins if a name was registered twice.
    for (const auto& call : calls) {
        if (call.operation == "RegisterScriptFunction" && call.text == name) {
            return const_cast<void*>(call.address);
        }
    }
    return nullptr;
}

ScriptValue RecordingEngine::callScriptFunction(const std::string& name,
                                                std::span<const std::intptr_t> args) const
{
    void* address = function(name);
    if (address == nullptr) {
        throw std::invalid_argument(name + " was not registered");
    }
    using Arg = std::intptr_t;
    std::intptr_t returned = 0;
    // The number of arguments alone picks the signature, so it must equal the function's own
    // parameter count.
    switch (args.size()) {
    case 0:
        returned = reinterpret_cast<Arg (*)()>(address)();
        break;
    case 1:
        returned = reinterpret_cast<Arg (*)(Arg)>(address)(args[0]);
        break;
    case 2:
        returned = reinterpret_cast<Arg (*)(Arg, Arg)>(address)(args[0], args[1]);
        break;
    case 3:
        returned = reinterpret_cast<Arg (*)(Arg, Arg, Arg)>(address)(args[0], args[1], args[2]);
        break;
    case 4:
        returned = reinterpret_cast<Arg (*)(Arg, Arg, Arg, Arg)>(address)(args[0], args[1], args[2],
                                                                          args[3]);
        break;
    default:
        throw std::invalid_argument("too many arguments for " + name);
    }
    return readScriptResult(returned);
}

void RecordingEditor::unusedSlot0()
{
    calls.push_back({"UnusedSlot0", {}, nullptr});
}

void RecordingEditor::unusedSlot1()
{
    calls.push_back({"UnusedSlot1", {}, nullptr});
}

void RecordingEditor::registerScriptHeader(const char* header)
{
    calls.push_back({"RegisterScriptHeader", header, header});
}

void RecordingEditor::unregisterScriptHeader(const char* header)
{
    calls.push_back({"UnregisterScriptHeader", header, header});
}

const EntryPoints& loadPlugin()
{
    // Initialised by the first call; if loading throws, the next call tries again.
    static const EntryPoints kEntry = loadEntryPoints(DIALWORK_PLUGIN_PATH);
    return kEntry;
}

const char* builtPluginPath()
{
    return DIALWORK_PLUGIN_PATH;
}

} // namespace dialwork::testing
