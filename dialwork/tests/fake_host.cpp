#include "fake_host.h"

namespace dialwork::testing {

void RecordingEngine::abortGame(const char* message)
{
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
    for (const auto& call : calls) {
        if (call.operation == "RegisterScriptFunction" && call.text == name) {
            return const_cast<void*>(call.address);
        }
    }
    return nullptr;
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
    static const EntryPoints kEntry = loadEntryPoints(DIALWORK_PLUGIN_PATH);
    return kEntry;
}

} // namespace dialwork::testing
