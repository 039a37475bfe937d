/*
 * Logs calls on the fake editor in arrival order, so tests can check their sequence, and loads the
 * plug-in on first use.
 */
#include "fake_host.h"

namespace dialwork::testing {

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
  // If loading throws, the static stays uninitialised and the next call tries again.
  static const EntryPoints entry = LoadEntryPoints(DIALWORK_PLUGIN_PATH);
  return entry;
}

}  // namespace dialwork::testing
