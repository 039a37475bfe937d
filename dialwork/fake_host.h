#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "ags_host.h"
#include "plugin_host.h"

// A stand-in for the AGS engine and editor: loads the built plug-in by file
// name as they do, and hands it interface objects that record every call.
namespace dialwork::testing {

class RecordingEditor final : public AgsEditor {
public:
  explicit RecordingEditor(std::int32_t interfaceVersion) { version = interfaceVersion; }
  ~RecordingEditor() = default;

  void DIALWORK_HOST_CALL UnusedSlot0() override;
  void DIALWORK_HOST_CALL UnusedSlot1() override;
  void DIALWORK_HOST_CALL RegisterScriptHeader(const char* header) override;
  void DIALWORK_HOST_CALL UnregisterScriptHeader(const char* header) override;

  std::vector<HostCall> calls;
};

// Loads the built plug-in once per process (later calls return the same
// entry points) and throws std::runtime_error if it or an entry point is
// missing.
const EntryPoints& LoadPlugin();

}  // namespace dialwork::testing
