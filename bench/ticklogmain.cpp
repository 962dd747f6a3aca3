// heart-monitor-ticklog: the program as it ships, with a log of its timers' ticks for the
// latency measurement (bench/latency.sh). When HM_TICK_LOG names a file, each tick of a
// timer on the real clock writes a line "fired_ms,interval_ms,late_ms" to it: the steady
// clock (CLOCK_MONOTONIC) when the tick ran, the timer's interval, and how late the tick
// came after its due time. Window thread only.

#include "app/program.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>

int main(int argc, char** argv)
{
    const char* path = std::getenv("HM_TICK_LOG");
    std::unique_ptr<std::FILE, int (*)(std::FILE*)> log(
        path && *path ? std::fopen(path, "w") : nullptr, &std::fclose);
    if (path && *path && !log) {
        std::perror(path);
        return 1;
    }
    window::TickObserver observer;
    if (log) {
        observer = [file = log.get()](int intervalMs, std::int64_t lateNs) {
            const auto now = std::chrono::duration_cast<std::chrono::nanoseconds>(
                                 std::chrono::steady_clock::now().time_since_epoch())
                                 .count();
            std::fprintf(file, "%.3f,%d,%.3f\n", double(now) / 1e6, intervalMs,
                         double(lateNs) / 1e6);
            std::fflush(file);
        };
    }
    return runProgram(argc, argv, std::move(observer));
}
