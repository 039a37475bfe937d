#include "clock_preview.h"

#include <stdexcept>

#include "plugin_loader.h"

namespace dialwork::preview {

std::string ScriptCall::Text() const {
  std::string text = function + "(";
  for (std::size_t i = 0; i < arguments.size(); ++i) {
    text += (i == 0 ? "" : ", ") + std::to_string(arguments[i]);
  }
  return text + ") = " + std::to_string(result);
}

void PreviewEngine::AbortGame(const char* message) {
  if (!abortMessage) {
    abortMessage = message != nullptr ? message : "";
  }
}

void PreviewEngine::RegisterScriptFunction(const char* name, void* address) {
  if (name != nullptr) {
    functions[name] = address;
  }
}

template <typename Function>
Function ClockPlugin::Registered(const char* name) const {
  const auto found = engine_.functions.find(name);
  void* address = found != engine_.functions.end() ? found->second : nullptr;
  if (address == nullptr) {
    throw std::runtime_error(path_ + " did not register the script function " + name);
  }
  return reinterpret_cast<Function>(address);
}

ClockPlugin::ClockPlugin(const std::string& path) : path_(path) {
  const EntryPoints entry = LoadEntryPoints(path);
  const char* name = entry.getPluginName();
  name_ = name != nullptr ? name : "";
  entry.engineStartup(&engine_);
  if (engine_.abortMessage) {
    throw std::runtime_error(path + " stopped the engine: " + *engine_.abortMessage);
  }
  hourX_ = Registered<Script3>("HourX");
  hourY_ = Registered<Script3>("HourY");
  minX_ = Registered<Script2>("MinX");
  minY_ = Registered<Script2>("MinY");
  hourXs_ = Registered<Script4>("HourXs");
  hourYs_ = Registered<Script4>("HourYs");
  minXs_ = Registered<Script3>("MinXs");
  minYs_ = Registered<Script3>("MinYs");
}

namespace {

// The host hands over and takes back pointer-wide integers; a script sees
// the low 32 bits of the result.
template <typename Function, typename... Arguments>
ScriptCall Call(const char* name, Function function, Arguments... arguments) {
  const auto result = function(static_cast<ScriptInt>(arguments)...);
  return {name, {arguments...}, static_cast<int>(static_cast<std::int32_t>(result))};
}

}  // namespace

HandTips ClockPlugin::Tips(int hour, int minute, Point centre, int hourLength, int minuteLength) const {
  HandTips tips;
  if (hourLength == 0) {
    tips.calls[0] = Call("HourX", hourX_, hour, minute, centre.x);
    tips.calls[1] = Call("HourY", hourY_, hour, minute, centre.y);
  } else {
    tips.calls[0] = Call("HourXs", hourXs_, hour, minute, centre.x, hourLength);
    tips.calls[1] = Call("HourYs", hourYs_, hour, minute, centre.y, hourLength);
  }
  if (minuteLength == 0) {
    tips.calls[2] = Call("MinX", minX_, minute, centre.x);
    tips.calls[3] = Call("MinY", minY_, minute, centre.y);
  } else {
    tips.calls[2] = Call("MinXs", minXs_, minute, centre.x, minuteLength);
    tips.calls[3] = Call("MinYs", minYs_, minute, centre.y, minuteLength);
  }
  tips.hour = {tips.calls[0].result, tips.calls[1].result};
  tips.minute = {tips.calls[2].result, tips.calls[3].result};
  return tips;
}

}  // namespace dialwork::preview
