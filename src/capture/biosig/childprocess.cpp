#include "capture/biosig/childprocess.h"

#include <cerrno>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <fstream>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace capture {

namespace {

using wire::kExitNoMemory;
using wire::kExitUsage;

// The child's pipe as the child sees it.
constexpr int kChildFd = 3;

// How often the child's resident size is looked at while an answer is awaited.
constexpr int kWatchMilliseconds = 20;

double now()
{
    timespec t{};
    ::clock_gettime(CLOCK_MONOTONIC, &t);
    return double(t.tv_sec) + double(t.tv_nsec) * 1e-9;
}

std::string signalName(int signal)
{
    const char* abbreviation = ::sigabbrev_np(signal);
    return abbreviation ? std::string("SIG") + abbreviation : "an unknown signal";
}

// The environment for the child: the parent's, and where a sanitizer is in the build, its
// options so that the child dies of a fault's own signal (not a report and exit 1) and
// keeps no leak check.
std::vector<std::string> childEnvironment()
{
    std::vector<std::string> env;
    const std::string options = "handle_segv=0:handle_sigbus=0:handle_sigfpe=0:handle_abort=0:"
                                "handle_sigill=0:detect_leaks=0";
    bool asan = false, tsan = false;
    for (char** e = environ; e && *e; ++e) {
        std::string entry = *e;
        if (entry.starts_with("ASAN_OPTIONS=")) {
            entry += ":" + options;
            asan = true;
        } else if (entry.starts_with("TSAN_OPTIONS=")) {
            entry += ":" + options;
            tsan = true;
        }
        env.push_back(std::move(entry));
    }
    if (!asan)
        env.push_back("ASAN_OPTIONS=" + options);
    if (!tsan)
        env.push_back("TSAN_OPTIONS=" + options);
    return env;
}

std::string mebibytes(std::size_t bytes)
{
    return std::to_string(bytes >> 20) + " MiB";
}

std::string plainNumber(double value)
{
    char text[32];
    std::snprintf(text, sizeof text, "%g", value);
    return text;
}

std::string secondsText(double seconds)
{
    return plainNumber(seconds) + " s";
}

} // namespace

BiosigProcess::BiosigProcess(std::string path, BiosigChild limits)
    : path(std::move(path)), limits(std::move(limits))
{
}

BiosigProcess::~BiosigProcess()
{
    stop();
}

std::string BiosigProcess::start(int channel)
{
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0)
        return "Record '" + path + "' cannot be read: no pipe for its reader (" +
               std::strerror(errno) + ").";
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    // dup2 onto another number clears close-on-exec on the copy alone; the write end's
    // own number stays closed on exec, as does the read end.
    int writeFd = fds[1];
    if (writeFd == kChildFd) {
        writeFd = ::fcntl(fds[1], F_DUPFD_CLOEXEC, kChildFd + 1);
        ::close(fds[1]);
        fds[1] = writeFd;
    }
    posix_spawn_file_actions_adddup2(&actions, writeFd, kChildFd);
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    sigset_t all, none;
    sigfillset(&all);
    sigemptyset(&none);
    posix_spawnattr_setsigdefault(&attributes, &all);
    posix_spawnattr_setsigmask(&attributes, &none);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);

    const std::vector<std::string> arguments = {"heart-monitor-biosig",
                                                wire::kChildMarker,
                                                path,
                                                std::to_string(kChildFd),
                                                std::to_string(limits.memoryBytes),
                                                plainNumber(limits.seconds),
                                                std::to_string(channel)};
    std::vector<char*> argv;
    for (const std::string& a : arguments)
        argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    std::vector<std::string> env = childEnvironment();
    std::vector<char*> envp;
    for (std::string& e : env)
        envp.push_back(e.data());
    envp.push_back(nullptr);

    pid_t child = -1;
    const int failed = posix_spawn(&child, limits.program.c_str(), &actions, &attributes,
                                   argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
    ::close(fds[1]);
    if (failed != 0) {
        ::close(fds[0]);
        // glibc's posix_spawn reports the exec's own error: a program not there is said
        // so, rather than as a start that failed.
        const char* how = failed == ENOENT ? "' is missing (" : "' cannot be started (";
        return "Record '" + path + "' cannot be read: its reader '" + limits.program + how +
               std::strerror(failed) + ").";
    }
    ::fcntl(fds[0], F_SETFL, ::fcntl(fds[0], F_GETFL) | O_NONBLOCK);
    pid = child;
    fd = fds[0];
    return {};
}

void BiosigProcess::stop()
{
    if (fd >= 0) {
        ::close(fd);
        fd = -1;
    }
    if (pid > 0) {
        ::kill(pid, SIGKILL);
        while (::waitpid(pid, nullptr, 0) < 0 && errno == EINTR) {
        }
        pid = -1;
    }
}

std::string BiosigProcess::failed(const std::string& why)
{
    stop();
    return "Record '" + path + "' cannot be read: its reader failed (" + why + ").";
}

std::string BiosigProcess::garbage()
{
    return failed("it sent what is no answer");
}

std::size_t BiosigProcess::residentBytes() const
{
    std::ifstream statm("/proc/" + std::to_string(pid) + "/statm");
    unsigned long long size = 0, resident = 0;
    if (!(statm >> size >> resident))
        return 0;
    return std::size_t(resident) * std::size_t(::sysconf(_SC_PAGESIZE));
}

std::string BiosigProcess::exitReason()
{
    int status = 0;
    pid_t got;
    while ((got = ::waitpid(pid, &status, 0)) < 0 && errno == EINTR) {
    }
    pid = -1;
    if (fd >= 0) {
        ::close(fd);
        fd = -1;
    }
    if (got < 0)
        return failed("it could not be waited for");
    if (WIFSIGNALED(status)) {
        const int signal = WTERMSIG(status);
        if (signal == SIGXCPU)
            return failed("it took longer than " + secondsText(limits.seconds));
        return failed("killed by signal " + std::to_string(signal) + ", " + signalName(signal));
    }
    const int code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    if (code == kExitNoMemory)
        return failed("it used more than " + mebibytes(limits.memoryBytes));
    if (code == kExitUsage)
        return failed("'" + limits.program + "' is no reader of records");
    return failed(code == 0 ? "it ended without an answer"
                            : "it exited with status " + std::to_string(code));
}

bool BiosigProcess::readExactly(char* out, std::size_t n, double deadline, std::string& error)
{
    std::size_t at = 0;
    while (at < n) {
        const ssize_t got = ::read(fd, out + at, n - at);
        if (got > 0) {
            at += std::size_t(got);
            continue;
        }
        if (got == 0) { // the child closed its pipe: it is gone
            error = exitReason();
            return false;
        }
        if (errno == EINTR)
            continue;
        if (errno != EAGAIN && errno != EWOULDBLOCK) {
            error = failed(std::string("its pipe: ") + std::strerror(errno));
            return false;
        }
        if (residentBytes() > limits.memoryBytes) {
            error = failed("it used more than " + mebibytes(limits.memoryBytes));
            return false;
        }
        const double left = deadline - now();
        if (left <= 0) {
            error = failed("it took longer than " + secondsText(limits.seconds));
            return false;
        }
        pollfd p{fd, POLLIN, 0};
        ::poll(&p, 1, int(std::min(double(kWatchMilliseconds), std::ceil(left * 1000))));
    }
    return true;
}

bool BiosigProcess::next(Message& message, std::string& error)
{
    if (fd < 0) {
        error = "Record '" + path + "' cannot be read: its reader is gone.";
        return false;
    }
    const double deadline = now() + limits.seconds;
    char head[wire::kFrameBytes];
    if (!readExactly(head, sizeof head, deadline, error))
        return false;
    const auto frame = wire::decodeFrame(head);
    if (!frame) {
        error = garbage();
        return false;
    }
    message.tag = frame->tag;
    message.bytes.assign(frame->length, '\0');
    return readExactly(message.bytes.data(), frame->length, deadline, error);
}

} // namespace capture
