#pragma once

// What the tools that time the monitor against its sound server share (tests/e2e/beatdelay,
// bench/beepcheck): raw 16-bit mono samples read from standard input as a recorder of the
// sink's monitor (pacat --record) delivers them, each read stamped on the steady clock,
// and the new rows of the beat log the monitor appends to, stamped the same way.
// Header only: the tools are single programs of their own.

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <string>
#include <sys/inotify.h>
#include <unistd.h>
#include <vector>

namespace sinkwatch {

using Clock = std::chrono::steady_clock;

// The nearest-rank percentile, p from 0 to 1, of a non-empty set.
inline double percentile(std::vector<double> v, double p)
{
    std::sort(v.begin(), v.end());
    const auto rank = std::size_t(std::ceil(p * double(v.size())));
    return v[std::min(v.size(), std::max<std::size_t>(rank, 1)) - 1];
}

class Watch {
public:
    // Opens the beat log to follow; false, with the reason on standard error under the
    // tool's name, when it cannot.
    bool open(const char* logPath, const char* tool)
    {
        name = tool;
        logFd = ::open(logPath, O_RDONLY | O_CLOEXEC);
        notify = inotify_init1(IN_CLOEXEC | IN_NONBLOCK);
        if (logFd < 0 || notify < 0 || inotify_add_watch(notify, logPath, IN_MODIFY) < 0) {
            std::fprintf(stderr, "%s: %s: %s\n", name, logPath, std::strerror(errno));
            return false;
        }
        return true;
    }

    // Waits up to 100 ms for samples or a change of the log. `at` is then the moment the
    // wait ended; the samples that came are handed to onSamples(samples, count, at).
    // False, said on standard error, when the recorder stopped or the wait failed.
    template <class OnSamples> bool step(Clock::time_point& at, OnSamples&& onSamples)
    {
        pollfd fds[2] = {{STDIN_FILENO, POLLIN, 0}, {notify, POLLIN, 0}};
        if (poll(fds, 2, 100) < 0 && errno != EINTR) {
            std::fprintf(stderr, "%s: poll: %s\n", name, std::strerror(errno));
            return false;
        }
        at = Clock::now();
        if (fds[0].revents & (POLLIN | POLLHUP)) {
            char* bytes = reinterpret_cast<char*>(samples.data());
            const ssize_t got = read(STDIN_FILENO, bytes + carry, samples.size() * 2 - carry);
            if (got <= 0) {
                std::fprintf(stderr, "%s: the recorder stopped\n", name);
                return false;
            }
            const std::size_t total = carry + std::size_t(got);
            onSamples(static_cast<const std::int16_t*>(samples.data()), total / 2, at);
            carry = total % 2; // a sample split between reads
            if (carry)
                bytes[0] = bytes[total - 1];
        }
        if (fds[1].revents & POLLIN) {
            char events[4096];
            while (read(notify, events, sizeof events) > 0) {
            }
        }
        return true;
    }

    // The log's new complete lines.
    std::vector<std::string> lines()
    {
        char chunk[4096];
        ssize_t got;
        while ((got = read(logFd, chunk, sizeof chunk)) > 0)
            pending.append(chunk, std::size_t(got));
        std::vector<std::string> out;
        std::size_t eol;
        while ((eol = pending.find('\n')) != std::string::npos) {
            out.push_back(pending.substr(0, eol));
            pending.erase(0, eol + 1);
        }
        return out;
    }

private:
    const char* name = "";
    int logFd = -1;
    int notify = -1;
    std::vector<std::int16_t> samples = std::vector<std::int16_t>(4096);
    std::size_t carry = 0; // bytes
    std::string pending;
};

} // namespace sinkwatch
