#pragma once

#include <array>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "ags_host.h"
#include "plugin.h"

// The preview's view of the plug-in: the built library loaded and started as
// the engine starts it, and the hand tips its script functions give.
namespace dialwork::preview {

struct Point {
    int x = 0;
    int y = 0;
    friend bool operator==(const Point&, const Point&) = default;
};

// One call of a script function, as a game script would write it.
struct ScriptCall {
    std::string function;
    std::vector<int> arguments;
    int result = 0;

    // "HourX(4, 45, 100) = 112"
    std::string text() const;
};

struct HandTips {
    Point hour;
    Point minute;
    std::array<ScriptCall, 4> calls; // hour x, hour y, minute x, minute y
};

// The engine interface the preview hands the plug-in: it keeps the functions
// registered by name and the message of an abort.
// Final, and nothing is deleted through the host interface, whose table has
// no destructor slot.
// NOLINTNEXTLINE(cppcoreguidelines-virtual-class-destructor)
class PreviewEngine final : public AgsEngine {
public:
    PreviewEngine() { version = 3; }
    ~PreviewEngine() = default;

    void DIALWORK_HOST_CALL abortGame(const char* message) override;
    void DIALWORK_HOST_CALL unusedSlot1() override {}
    void DIALWORK_HOST_CALL registerScriptFunction(const char* name, void* address) override;

    std::optional<std::string> abortMessage;
    std::map<std::string, void*> functions;
};

class ClockPlugin {
public:
    // Loads the library and starts it with a version 3 engine interface. Throws
    // std::runtime_error when the library cannot be loaded, is not an AGS
    // plug-in, aborts the start-up or leaves one of the eight functions out.
    explicit ClockPlugin(const std::string& path);
    ClockPlugin(const ClockPlugin&) = delete;
    ClockPlugin& operator=(const ClockPlugin&) = delete;

    const std::string& path() const { return m_path; }
    const std::string& name() const { return m_name; }

    // Where the hands end for the time around the centre, from the plug-in's
    // functions as a script calls them: a length of 0 takes the plug-in's own
    // lengths (HourX, HourY, MinX, MinY), any other the functions ending in s.
    HandTips tips(int hour, int minute, Point centre, int hourLength, int minuteLength) const;

private:
    using Script2 = ScriptInt (*)(ScriptInt, ScriptInt);
    using Script3 = ScriptInt (*)(ScriptInt, ScriptInt, ScriptInt);
    using Script4 = ScriptInt (*)(ScriptInt, ScriptInt, ScriptInt, ScriptInt);

    template <typename Function>
    Function registered(const char* name) const;

    std::string m_path;
    std::string m_name;
    // The plug-in keeps the engine's address, so the engine stays put.
    PreviewEngine m_engine;
    Script3 m_hourX, m_hourY;
    Script2 m_minX, m_minY;
    Script4 m_hourXs, m_hourYs;
    Script3 m_minXs, m_minYs;
};

} // namespace dialwork::preview
