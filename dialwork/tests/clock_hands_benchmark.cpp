// The eight clock-hand functions as a game script reaches them, through the
// addresses the plug-in registers with the engine, each beside the same
// arithmetic written plainly with std::cos and std::sin and called the same
// way: on the times real clocks show and on arguments from the whole 32-bit
// range. After the run it prints each function's time over the plain one's.
#include <benchmark/benchmark.h>

#include <array>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <limits>
#include <map>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "exact_trig.h"
#include "fake_host.h"

namespace dialwork::testing {
namespace {

using Script2 = ScriptInt (*)(ScriptInt, ScriptInt);
using Script3 = ScriptInt (*)(ScriptInt, ScriptInt, ScriptInt);
using Script4 = ScriptInt (*)(ScriptInt, ScriptInt, ScriptInt, ScriptInt);

RecordingEngine& engine()
{
    static RecordingEngine* engine = [] {
        auto* started = new RecordingEngine(3);
        loadPlugin().engineStartup(started);
        return started;
    }();
    return *engine;
}

// One call's arguments; each function takes the ones it needs.
struct Arguments {
    std::int32_t hour;
    std::int32_t minute;
    std::int32_t centre;
    std::int32_t length;
};

// Every minute of a day in order, as DateTime gives them (hours 0 to 23,
// minutes 0 to 59), around centre 160 with length 35.
const std::vector<Arguments>& clockTimes()
{
    static const std::vector<Arguments> kTimes = [] {
        constexpr std::int32_t kMinutesPerDay = 24 * 60;
        std::vector<Arguments> all;
        all.reserve(kMinutesPerDay);
        for (std::int32_t minute = 0; minute < kMinutesPerDay; ++minute) {
            all.push_back({minute / 60, minute % 60, 160, 35});
        }
        return all;
    }();
    return kTimes;
}

// Every argument drawn from the whole 32-bit range.
const std::vector<Arguments>& fullRange()
{
    static const std::vector<Arguments> kArguments = [] {
        std::mt19937 random(20261216);
        std::uniform_int_distribution<std::int32_t> whole(std::numeric_limits<std::int32_t>::min(),
                                                          std::numeric_limits<std::int32_t>::max());
        std::vector<Arguments> all(4096);
        for (auto& a : all) {
            a = {whole(random), whole(random), whole(random), whole(random)};
        }
        return all;
    }();
    return kArguments;
}

// The geometry as a script author would write it in C with the C library.
double plainHourAngle(ScriptInt hour, ScriptInt minute)
{
    const auto degrees = static_cast<std::int32_t>(
        static_cast<std::uint32_t>(hour) * 30U
        + static_cast<std::uint32_t>(static_cast<std::int32_t>(minute) / 2));
    return static_cast<double>(degrees) * (3.14 / 180) - 1.57;
}

double plainMinuteAngle(ScriptInt minute)
{
    return static_cast<double>(static_cast<std::int32_t>(minute)) * (6.28 / 60) - 1.57;
}

double plainLength(ScriptInt length)
{
    return static_cast<double>(static_cast<std::int32_t>(length));
}

ScriptInt plainTip(double direction, double length, ScriptInt centre)
{
    const double tip
        = std::trunc(direction * length + static_cast<double>(static_cast<std::int32_t>(centre)));
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(static_cast<std::int64_t>(tip)));
}

ScriptInt plainHourX(ScriptInt hour, ScriptInt minute, ScriptInt centre)
{
    return plainTip(std::cos(plainHourAngle(hour, minute)), 20.0, centre);
}

ScriptInt plainHourY(ScriptInt hour, ScriptInt minute, ScriptInt centre)
{
    return plainTip(std::sin(plainHourAngle(hour, minute)), 20.0, centre);
}

ScriptInt plainMinX(ScriptInt minute, ScriptInt centre)
{
    return plainTip(std::cos(plainMinuteAngle(minute)), 30.0, centre);
}

ScriptInt plainMinY(ScriptInt minute, ScriptInt centre)
{
    return plainTip(std::sin(plainMinuteAngle(minute)), 30.0, centre);
}

ScriptInt plainHourXs(ScriptInt hour, ScriptInt minute, ScriptInt centre, ScriptInt length)
{
    return plainTip(std::cos(plainHourAngle(hour, minute)), plainLength(length), centre);
}

ScriptInt plainHourYs(ScriptInt hour, ScriptInt minute, ScriptInt centre, ScriptInt length)
{
    return plainTip(std::sin(plainHourAngle(hour, minute)), plainLength(length), centre);
}

ScriptInt plainMinXs(ScriptInt minute, ScriptInt centre, ScriptInt length)
{
    return plainTip(std::cos(plainMinuteAngle(minute)), plainLength(length), centre);
}

ScriptInt plainMinYs(ScriptInt minute, ScriptInt centre, ScriptInt length)
{
    return plainTip(std::sin(plainMinuteAngle(minute)), plainLength(length), centre);
}

// A call with the arguments the function takes: the hour hand's take the
// hour first, the minute hand's start at the minute.
ScriptInt call(Script2 function, bool /*hourHand*/, const Arguments& a)
{
    return function(a.minute, a.centre);
}

ScriptInt call(Script3 function, bool hourHand, const Arguments& a)
{
    return hourHand ? function(a.hour, a.minute, a.centre) : function(a.minute, a.centre, a.length);
}

ScriptInt call(Script4 function, bool /*hourHand*/, const Arguments& a)
{
    return function(a.hour, a.minute, a.centre, a.length);
}

// Calls the registered function of that name, or the plain one when the
// name is null, on the arguments in turn.
template <typename Function>
void measure(benchmark::State& state, const char* name, Function plain, bool hourHand,
             const std::vector<Arguments>& (*inputs)())
{
    Function function
        = name != nullptr ? reinterpret_cast<Function>(engine().function(name)) : plain;
    // Hidden from the optimiser, so that both are called through a pointer.
    benchmark::DoNotOptimize(function);
    const std::vector<Arguments>& arguments = inputs();
    std::size_t i = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(call(function, hourHand, arguments[i]));
        i = i + 1 == arguments.size() ? 0 : i + 1;
    }
}

// The bare cosines on the hour hand's angles from the whole range.
template <double (*Cosine)(double)>
void bareCosine(benchmark::State& state)
{
    const std::vector<Arguments>& arguments = fullRange();
    std::size_t i = 0;
    for (auto _ : state) {
        const Arguments& a = arguments[i];
        benchmark::DoNotOptimize(Cosine(plainHourAngle(a.hour, a.minute)));
        i = i + 1 == arguments.size() ? 0 : i + 1;
    }
}

double libraryCos(double x)
{
    return std::cos(x);
}

template <typename Function>
void registerPair(const char* name, Function plain, bool hourHand)
{
    for (const auto& [kind, inputs] :
         {std::pair{"clock", &clockTimes}, std::pair{"full", &fullRange}}) {
        const std::string prefix = std::string(name) + "/" + kind + "/";
        benchmark::RegisterBenchmark((prefix + "plugin").c_str(), measure<Function>, name, plain,
                                     hourHand, inputs);
        benchmark::RegisterBenchmark((prefix + "plain").c_str(), measure<Function>, nullptr, plain,
                                     hourHand, inputs);
    }
}

void registerAll()
{
    registerPair("HourX", &plainHourX, true);
    registerPair("HourY", &plainHourY, true);
    registerPair("MinX", &plainMinX, false);
    registerPair("MinY", &plainMinY, false);
    registerPair("HourXs", &plainHourXs, true);
    registerPair("HourYs", &plainHourYs, true);
    registerPair("MinXs", &plainMinXs, false);
    registerPair("MinYs", &plainMinYs, false);
    benchmark::RegisterBenchmark("std::cos/full", bareCosine<libraryCos>);
    benchmark::RegisterBenchmark("exactCos/full", bareCosine<exactCos>);
}

// Prints as usual, then for each function and kind of input the plug-in's
// time over the plain arithmetic's.
class RatioReporter : public benchmark::ConsoleReporter {
public:
    // Without colour codes, which would end up in logs.
    RatioReporter() : ConsoleReporter(OO_Tabular) {}

    void ReportRuns(const std::vector<Run>& runs) override
    {
        ConsoleReporter::ReportRuns(runs);
        // A single run's time, or with repetitions their median.
        for (const Run& run : runs) {
            if (run.error_occurred) {
                continue;
            }
            if (run.run_type == Run::RT_Iteration || run.aggregate_name == "median") {
                m_nanoseconds[run.run_name.str()] = run.GetAdjustedCPUTime();
            }
        }
    }

    void Finalize() override
    {
        ConsoleReporter::Finalize();
        for (const char* kind : {"clock", "full"}) {
            std::printf("%s:", kind);
            for (const char* name :
                 {"HourX", "HourY", "MinX", "MinY", "HourXs", "HourYs", "MinXs", "MinYs"}) {
                const std::string prefix = std::string(name) + "/" + kind + "/";
                const auto plugin = m_nanoseconds.find(prefix + "plugin");
                const auto plain = m_nanoseconds.find(prefix + "plain");
                if (plugin != m_nanoseconds.end() && plain != m_nanoseconds.end()) {
                    std::printf(" %s %.2f", name, plugin->second / plain->second);
                }
            }
            std::printf("  (plug-in time / plain time)\n");
        }
    }

private:
    std::map<std::string, double> m_nanoseconds;
};

} // namespace
} // namespace dialwork::testing

int main(int argc, char** argv)
{
    dialwork::testing::registerAll();
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) {
        return 1;
    }
    dialwork::testing::RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return 0;
}
