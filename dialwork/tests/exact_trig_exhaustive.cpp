// Checks the cosine and sine of every angle the clock hands can produce
// against quad precision rounded to double:
//     dialwork_exact_trig_exhaustive hour|minute [first [count]] [--threads n]
// "hour" takes the hour hand's angle of every 32-bit count of degrees,
// "minute" the minute hand's angle of every 32-bit minute; `first` (default
// -2147483648) and `count` (default 4294967296) choose a slice of them.
// Exits 0 when every value matched, 1 when one did not or could not be
// decided, 2 on a bad command line.
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "clock_angles.h"
#include "exact_trig.h"
#include "quad_reference.h"

namespace {

// 2^32 does not fit in 32 bits, so counts and offsets into the slice are 64-bit; only the input
// itself is a 32-bit integer.
constexpr std::int64_t kAllAngles = std::int64_t{1} << 32;
// The number of inputs a worker claims at a time, 262144, which cuts a full run into 16384 blocks.
// Progress moves in whole blocks too, so a larger value makes it coarser and a smaller one makes
// the workers meet more often at the shared counter.
constexpr std::int64_t kBlock = std::int64_t{1} << 18;
constexpr int kReportedFaults = 10;

// Filled in before the workers start and only read by them, so it needs no lock.
struct Slice {
    double (*angle)(std::int32_t);
    const char* kind;
    std::int32_t first;
    std::int64_t count;
    unsigned threads;
};

// Shared by all the workers. The atomics are updated without the lock; `reported` is a plain int
// and may be touched only while holding `reportLock`.
struct Tally {
    std::atomic<std::int64_t> nextBlock{0};
    std::atomic<std::int64_t> done{0};
    std::atomic<std::int64_t> wrong{0};
    std::atomic<std::int64_t> undecided{0};
    std::mutex reportLock;
    int reported = 0;
};

void report(Tally& tally, const char* what, std::int32_t input, double angle, double got,
            const std::optional<double>& expected)
{
    // Held over the printing as well as the count, so the limit is exact and the reports come out
    // one at a time.
    const std::scoped_lock lock(tally.reportLock);
    // The first ten calls see 0 to 9 and print; the eleventh sees 10 and returns. The totals are
    // kept by the caller and go on counting.
    if (tally.reported++ >= kReportedFaults) {
        return;
    }
    if (expected) {
        // %a writes the doubles in hexadecimal, so a difference in the last bit shows.
        std::fprintf(stderr, "%d: %s(%a) gives %a, not %a\n", input, what, angle, got, *expected);
    } else {
        std::fprintf(stderr, "%d: %s(%a) lies too near a rounding boundary to decide\n", input,
                     what, angle);
    }
}

void check(Tally& tally, const char* what, std::int32_t input, double angle, double got,
           const std::optional<double>& expected)
{
    if (!expected) {
        ++tally.undecided;
        report(tally, what, input, angle, got, expected);
    } else if (got != *expected) {
        // The comparison is by value: zeros of opposite sign count as equal, and a NaN result
        // counts as wrong.
        ++tally.wrong;
        report(tally, what, input, angle, got, expected);
    }
}

void work(const Slice& slice, Tally& tally)
{
    for (;;) {
        // Each fetch_add hands out a different start, so no two workers take the same block. The
        // counter runs past the end of the slice, by at most one block for each worker, and that
        // is how they learn to stop.
        const std::int64_t start = tally.nextBlock.fetch_add(kBlock);
        if (start >= slice.count) {
            return;
        }
        // The last block may be short: a count of 300000 gives 0 to 262144 and then 262144 to
        // 300000.
        const std::int64_t end = std::min(start + kBlock, slice.count);
        for (std::int64_t i = start; i < end; ++i) {
            // The slice wraps from 2147483647 to -2147483648.
            const auto input = static_cast<std::int32_t>(static_cast<std::uint32_t>(slice.first)
                                                         + static_cast<std::uint32_t>(i));
            const double angle = slice.angle(input);
            const auto expected = dialwork::reference::roundedCosSin(angle);
            check(tally, "cos", input, angle, dialwork::exactCos(angle), expected.cos);
            check(tally, "sin", input, angle, dialwork::exactSin(angle), expected.sin);
        }
        // Added only after the whole block is checked, so once `done` equals the count, every
        // fault has been counted as well.
        tally.done += end - start;
    }
}

void showProgress(const Slice& slice, const Tally& tally,
                  std::chrono::steady_clock::time_point began)
{
    const auto done = tally.done.load();
    const double seconds
        = std::chrono::duration<double>(std::chrono::steady_clock::now() - began).count();
    // Assumes the rate so far holds: a quarter done after 60 s leaves 180 s. Before the first
    // block is finished there is no rate to divide by, and 0 is shown.
    const double left = done > 0
        ? seconds * static_cast<double>(slice.count - done) / static_cast<double>(done)
        : 0;
    std::fprintf(stderr, "%s angles: %lld of %lld, %.0f s so far, about %.0f s to go\n", slice.kind,
                 static_cast<long long>(done), static_cast<long long>(slice.count), seconds, left);
}

bool parseInteger(const char* text, std::int64_t low, std::int64_t high, std::int64_t& value)
{
    try {
        std::size_t used = 0;
        // Base 0 takes the base from the prefix: 0x10 is 16 and 010 is 8. Text without a number,
        // or a number too large for long long, throws and ends in the catch below.
        const long long parsed = std::stoll(text, &used, 0);
        // `used` is where parsing stopped, so anything left over, as in 12x, is refused. `value`
        // is written only on success.
        if (text[used] != '\0' || parsed < low || parsed > high) {
            return false;
        }
        value = parsed;
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

// Reads the command line into `slice`; returns what is wrong with it, if
// anything.
const char* parseSlice(int argc, char** argv, Slice& slice)
{
    std::vector<const char*> positional;
    for (int i = 1; i < argc; ++i) {
        if (std::string_view(argv[i]) == "--threads") {
            std::int64_t threads = 0;
            // The end of the arguments is tested first, so ++i never steps past them; it also
            // keeps the number from being taken as a positional argument.
            if (i + 1 == argc || !parseInteger(argv[++i], 1, 256, threads)) {
                return "--threads takes a number from 1 to 256";
            }
            slice.threads = static_cast<unsigned>(threads);
        } else {
            // Negative numbers land here as well, so a `first` such as -5 needs no special
            // treatment.
            positional.push_back(argv[i]);
        }
    }
    if (positional.empty() || positional.size() > 3) {
        return "say which angles: hour or minute";
    }
    const std::string_view kind = positional[0];
    if (kind != "hour" && kind != "minute") {
        return "the angles are hour or minute";
    }
    slice.angle = kind == "hour" ? dialwork::angleOfDegrees : dialwork::angleOfMinute;
    slice.kind = kind == "hour" ? "hour" : "minute";
    std::int64_t value = 0;
    // Arguments left out keep the values the caller put in `slice`. With `first` 0 and no count,
    // the inputs run up to 2147483647, wrap, and end at -1.
    if (positional.size() > 1) {
        if (!parseInteger(positional[1], INT32_MIN, INT32_MAX, value)) {
            return "first must be a 32-bit integer";
        }
        slice.first = static_cast<std::int32_t>(value);
    }
    if (positional.size() > 2) {
        // The upper limit keeps a wrapping slice from checking an input twice.
        if (!parseInteger(positional[2], 1, kAllAngles, value)) {
            return "count must be from 1 to 4294967296";
        }
        slice.count = value;
    }
    return nullptr;
}

// Checks the slice on its threads, saying every minute how far it got;
// returns the seconds it took.
double run(const Slice& slice, Tally& tally)
{
    const auto began = std::chrono::steady_clock::now();
    std::vector<std::jthread> workers;
    for (unsigned t = 0; t < slice.threads; ++t) {
        workers.emplace_back([&] { work(slice, tally); });
    }
    auto nextReport = began + std::chrono::minutes(1);
    while (tally.done.load() < slice.count) {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        if (std::chrono::steady_clock::now() >= nextReport) {
            showProgress(slice, tally, began);
            // Stepped from the previous due time rather than from now, so late wake-ups do not add
            // up.
            nextReport += std::chrono::minutes(1);
        }
    }
    // Destroying a jthread joins it. The workers hold references to `slice` and `tally`, and have
    // all ended before this function returns.
    workers.clear();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - began).count();
}

} // namespace

int main(int argc, char** argv)
{
    // hardware_concurrency() may return 0 when the number is unknown; at least one worker is
    // needed for `done` to reach the count.
    Slice slice{nullptr, nullptr, INT32_MIN, kAllAngles,
                std::max(1U, std::thread::hardware_concurrency())};
    if (const char* error = parseSlice(argc, argv, slice)) {
        std::fprintf(stderr,
                     "%s\nusage: dialwork_exact_trig_exhaustive hour|minute [first [count]] "
                     "[--threads n]\n",
                     error);
        return 2;
    }
    Tally tally;
    const double seconds = run(slice, tally);
    // Unsigned arithmetic wraps as in work(): the default slice gives -2147483648 + 4294967295 =
    // 2147483647.
    const auto last = static_cast<std::int32_t>(static_cast<std::uint32_t>(slice.first)
                                                + static_cast<std::uint32_t>(slice.count - 1));
    std::printf("%s angles %d to %d: %lld checked in %.1f s (%.2f million a second, %u thread%s): "
                "%lld wrong, %lld undecided\n",
                slice.kind, slice.first, last, static_cast<long long>(slice.count), seconds,
                static_cast<double>(slice.count) / seconds / 1e6, slice.threads,
                slice.threads == 1 ? "" : "s", static_cast<long long>(tally.wrong.load()),
                static_cast<long long>(tally.undecided.load()));
    return tally.wrong.load() == 0 && tally.undecided.load() == 0 ? 0 : 1;
}
