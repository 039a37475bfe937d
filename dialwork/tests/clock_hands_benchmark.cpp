// The eight clock-hand functions as a game script reaches them, through the
// addresses the plug-in registers with the engine, beside the bare cosine and
// sine they are built on and the library's own.
#include <benchmark/benchmark.h>

#include <cmath>
#include <string>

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

template <typename Function>
Function registered(const char* name)
{
    return reinterpret_cast<Function>(engine().function(name));
}

// Walks through the minutes of a day so that no two calls in a row are alike.
struct Clock {
    ScriptInt minute = 0;
    void tick() { minute = minute == 1439 ? 0 : minute + 1; }
};

void hourFunction(benchmark::State& state, const char* name)
{
    const auto function = registered<Script3>(name);
    Clock clock;
    for (auto _ : state) {
        benchmark::DoNotOptimize(function(clock.minute / 60, clock.minute % 60, 160));
        clock.tick();
    }
}

void minuteFunction(benchmark::State& state, const char* name)
{
    const auto function = registered<Script2>(name);
    Clock clock;
    for (auto _ : state) {
        benchmark::DoNotOptimize(function(clock.minute, 160));
        clock.tick();
    }
}

void hourFunctionWithLength(benchmark::State& state, const char* name)
{
    const auto function = registered<Script4>(name);
    Clock clock;
    for (auto _ : state) {
        benchmark::DoNotOptimize(function(clock.minute / 60, clock.minute % 60, 160, 35));
        clock.tick();
    }
}

void minuteFunctionWithLength(benchmark::State& state, const char* name)
{
    const auto function = registered<Script3>(name);
    Clock clock;
    for (auto _ : state) {
        benchmark::DoNotOptimize(function(clock.minute, 160, 50));
        clock.tick();
    }
}

template <double (*Trig)(double)>
void baseline(benchmark::State& state)
{
    Clock clock;
    for (auto _ : state) {
        benchmark::DoNotOptimize(
            Trig(static_cast<double>(clock.minute) * 0.10466666666666667 - 1.57));
        clock.tick();
    }
}

double libraryCos(double angle)
{
    return std::cos(angle);
}
double librarySin(double angle)
{
    return std::sin(angle);
}

BENCHMARK(baseline<libraryCos>)->Name("std::cos");
BENCHMARK(baseline<librarySin>)->Name("std::sin");
BENCHMARK(baseline<exactCos>)->Name("ExactCos");
BENCHMARK(baseline<exactSin>)->Name("ExactSin");
BENCHMARK_CAPTURE(hourFunction, HourX, "HourX");
BENCHMARK_CAPTURE(hourFunction, HourY, "HourY");
BENCHMARK_CAPTURE(minuteFunction, MinX, "MinX");
BENCHMARK_CAPTURE(minuteFunction, MinY, "MinY");
BENCHMARK_CAPTURE(hourFunctionWithLength, HourXs, "HourXs");
BENCHMARK_CAPTURE(hourFunctionWithLength, HourYs, "HourYs");
BENCHMARK_CAPTURE(minuteFunctionWithLength, MinXs, "MinXs");
BENCHMARK_CAPTURE(minuteFunctionWithLength, MinYs, "MinYs");

} // namespace
} // namespace dialwork::testing
