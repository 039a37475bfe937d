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

RecordingEngine& Engine() {
  static RecordingEngine* engine = [] {
    auto* started = new RecordingEngine(3);
    LoadPlugin().engineStartup(started);
    return started;
  }();
  return *engine;
}

template <typename Function>
Function Registered(const char* name) {
  return reinterpret_cast<Function>(Engine().Function(name));
}

// Walks through the minutes of a day so that no two calls in a row are alike.
struct Clock {
  ScriptInt minute = 0;
  void Tick() { minute = minute == 1439 ? 0 : minute + 1; }
};

void HourFunction(benchmark::State& state, const char* name) {
  const auto function = Registered<Script3>(name);
  Clock clock;
  for (auto _ : state) {
    benchmark::DoNotOptimize(function(clock.minute / 60, clock.minute % 60, 160));
    clock.Tick();
  }
}

void MinuteFunction(benchmark::State& state, const char* name) {
  const auto function = Registered<Script2>(name);
  Clock clock;
  for (auto _ : state) {
    benchmark::DoNotOptimize(function(clock.minute, 160));
    clock.Tick();
  }
}

void HourFunctionWithLength(benchmark::State& state, const char* name) {
  const auto function = Registered<Script4>(name);
  Clock clock;
  for (auto _ : state) {
    benchmark::DoNotOptimize(function(clock.minute / 60, clock.minute % 60, 160, 35));
    clock.Tick();
  }
}

void MinuteFunctionWithLength(benchmark::State& state, const char* name) {
  const auto function = Registered<Script3>(name);
  Clock clock;
  for (auto _ : state) {
    benchmark::DoNotOptimize(function(clock.minute, 160, 50));
    clock.Tick();
  }
}

template <double (*Trig)(double)>
void Baseline(benchmark::State& state) {
  Clock clock;
  for (auto _ : state) {
    benchmark::DoNotOptimize(Trig(static_cast<double>(clock.minute) * 0.10466666666666667 - 1.57));
    clock.Tick();
  }
}

double Cos(double angle) { return std::cos(angle); }
double Sin(double angle) { return std::sin(angle); }

BENCHMARK(Baseline<Cos>)->Name("std::cos");
BENCHMARK(Baseline<Sin>)->Name("std::sin");
BENCHMARK(Baseline<ExactCos>)->Name("ExactCos");
BENCHMARK(Baseline<ExactSin>)->Name("ExactSin");
BENCHMARK_CAPTURE(HourFunction, HourX, "HourX");
BENCHMARK_CAPTURE(HourFunction, HourY, "HourY");
BENCHMARK_CAPTURE(MinuteFunction, MinX, "MinX");
BENCHMARK_CAPTURE(MinuteFunction, MinY, "MinY");
BENCHMARK_CAPTURE(HourFunctionWithLength, HourXs, "HourXs");
BENCHMARK_CAPTURE(HourFunctionWithLength, HourYs, "HourYs");
BENCHMARK_CAPTURE(MinuteFunctionWithLength, MinXs, "MinXs");
BENCHMARK_CAPTURE(MinuteFunctionWithLength, MinYs, "MinYs");

}  // namespace
}  // namespace dialwork::testing
