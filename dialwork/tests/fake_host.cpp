#include "fake_host.h"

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

const EntryPoints& LoadPlugin() {
  static const EntryPoints entry = LoadEntryPoints(DIALWORK_PLUGIN_PATH);
  return entry;
}

}  // namespace dialwork::testing
