/*
 * Starts a plug-in against a small engine interface and asks its script functions where the hands
 * end. The ClockPlugin constructor runs the whole sequence: load, read the name, start the engine
 * side, check for an abort, then fetch the registered functions by name. After that, tips only
 * calls the stored pointers and keeps a record of each call, which ScriptCall can print.
 */
#include "clock_preview.h"

#include <stdexcept>

#include "plugin_loader.h"

namespace dialwork::preview {

std::string ScriptCall::text() const
{
    std::string text = function + "(";
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        text += (i == 0 ? "" : ", ") + std::to_string(arguments[i]);
    }
    return text + ") = " + std::to_string(result);
}

void PreviewEngine::abortGame(const char* message)
{
    // The first abort is kept and later ones are ignored. A null message becomes an empty text,
    // which still counts as an abort.
    if (!abortMessage) {
        abortMessage = message != nullptr ? message : "";
    }
}

void PreviewEngine::registerScriptFunction(const char* name, void* address)
{
    if (name != nullptr) {
        // Registering a name again replaces the earlier address.
        functions[name] = address;
    }
}

template <typename Function>
Function ClockPlugin::registered(const char* name) const
{
    // A name that is absent and one registered with a null address end in the same error.
    const auto found = m_engine.functions.find(name);
    void* address = found != m_engine.functions.end() ? found->second : nullptr;
    if (address == nullptr) {
        throw std::runtime_error(m_path + " did not register the script function " + name);
    }
    return reinterpret_cast<Function>(address);
}

ClockPlugin::ClockPlugin(const std::string& path) : m_path(path)
{
    const EntryPoints entry = loadEntryPoints(path);
    const char* name = entry.getPluginName();
    m_name = name != nullptr ? name : "";
    entry.engineStartup(&m_engine);
    // abortGame returns to the plug-in, so an abort shows only once start-up is over. It is
    // checked before the lookups so that the error gives the plug-in's own reason, not a missing
    // function.
    if (m_engine.abortMessage) {
        throw std::runtime_error(path + " stopped the engine: " + *m_engine.abortMessage);
    }
    // The type named here decides how many arguments are passed; the registered address carries no
    // signature to check it against.
    m_hourX = registered<Script3>("HourX");
    m_hourY = registered<Script3>("HourY");
    m_minX = registered<Script2>("MinX");
    m_minY = registered<Script2>("MinY");
    m_hourXs = registered<Script4>("HourXs");
    m_hourYs = registered<Script4>("HourYs");
    m_minXs = registered<Script3>("MinXs");
    m_minYs = registered<Script3>("MinYs");
}

namespace {

// The host hands over and takes back pointer-wide integers; a script sees
// the low 32 bits of the result.
template <typename Function, typename... Arguments>
ScriptCall call(const char* name, Function function, Arguments... arguments)
{
    const auto result = function(static_cast<ScriptInt>(arguments)...);
    // Narrowing drops the high half on 64-bit hosts: a result of 4294967295 is read as -1.
    return {name, {arguments...}, static_cast<int>(static_cast<std::int32_t>(result))};
}

} // namespace

HandTips ClockPlugin::tips(int hour, int minute, Point centre, int hourLength,
                           int minuteLength) const
{
    HandTips tips;
    // Each hand chooses its functions by its own length, so one may use the plug-in's length while
    // the other uses a given one.
    if (hourLength == 0) {
        tips.calls[0] = call("HourX", m_hourX, hour, minute, centre.x);
        tips.calls[1] = call("HourY", m_hourY, hour, minute, centre.y);
    } else {
        tips.calls[0] = call("HourXs", m_hourXs, hour, minute, centre.x, hourLength);
        tips.calls[1] = call("HourYs", m_hourYs, hour, minute, centre.y, hourLength);
    }
    if (minuteLength == 0) {
        tips.calls[2] = call("MinX", m_minX, minute, centre.x);
        tips.calls[3] = call("MinY", m_minY, minute, centre.y);
    } else {
        tips.calls[2] = call("MinXs", m_minXs, minute, centre.x, minuteLength);
        tips.calls[3] = call("MinYs", m_minYs, minute, centre.y, minuteLength);
    }
    tips.hour = {tips.calls[0].result, tips.calls[1].result};
    tips.minute = {tips.calls[2].result, tips.calls[3].result};
    return tips;
}

} // namespace dialwork::preview
