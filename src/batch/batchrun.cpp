#include "batch/batchrun.h"

#include "batch/childprocess.h"
#include "batch/summaryrow.h"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <numeric>
#include <optional>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

namespace batch {
namespace {

// The signal handler's end is [1], the run's poll reads [0]. Made once, kept for the
// process's life: a handler may still fire while a run ends.
int stopPipe[2] = {-1, -1};

extern "C" void onStopSignal(int signal)
{
    const int saved = errno;
    const char byte = char(signal);
    [[maybe_unused]] const ssize_t n = ::write(stopPipe[1], &byte, 1);
    errno = saved;
}

// The stop signals caught for the length of a run, and what they did before.
class StopSignals {
public:
    StopSignals()
    {
        if (stopPipe[0] < 0 && ::pipe2(stopPipe, O_CLOEXEC | O_NONBLOCK) != 0)
            return;
        struct sigaction action {};
        action.sa_handler = onStopSignal;
        sigemptyset(&action.sa_mask);
        action.sa_flags = SA_RESTART;
        for (std::size_t i = 0; i < std::size(kSignals); ++i) {
            sigaction(kSignals[i], nullptr, &before[i]);
            if (before[i].sa_handler != SIG_IGN) // nohup, or a job started in the background
                sigaction(kSignals[i], &action, nullptr);
        }
        // A reader that goes (`| head`) is seen as a failed write, which stops the children
        // rather than leaving them to run on without the parent.
        struct sigaction ignore {};
        ignore.sa_handler = SIG_IGN;
        sigaction(SIGPIPE, &ignore, &beforePipe);
    }
    ~StopSignals()
    {
        for (std::size_t i = 0; i < std::size(kSignals); ++i)
            sigaction(kSignals[i], &before[i], nullptr);
        sigaction(SIGPIPE, &beforePipe, nullptr);
    }
    StopSignals(const StopSignals&) = delete;
    StopSignals& operator=(const StopSignals&) = delete;

private:
    static constexpr int kSignals[] = {SIGINT, SIGTERM, SIGHUP};
    struct sigaction before[std::size(kSignals)]{};
    struct sigaction beforePipe {};
};

struct Running {
    std::size_t job;
    Child child;
    std::string output;
};

std::string howItEnded(int status)
{
    if (WIFSIGNALED(status))
        return "was ended by signal " + std::to_string(WTERMSIG(status)) + " (" +
               strsignal(WTERMSIG(status)) + ")";
    return "ended with status " + std::to_string(WEXITSTATUS(status)) + " and no summary";
}

// The row in a child's output: the CSV record after the summary header, whole whatever
// its file's name holds (a quoted name may span lines).
std::optional<std::string> rowOf(const std::string& output)
{
    const std::string header = summaryHeader();
    if (!output.starts_with(header))
        return std::nullopt;
    const std::string_view rest = std::string_view(output).substr(header.size());
    const std::size_t length = csvRecordLength(rest);
    if (length <= 1)
        return std::nullopt;
    return std::string(rest.substr(0, length));
}

// The order the jobs start in: the largest input first (a file that cannot be sized last),
// ties in the jobs' order.
std::vector<std::size_t> startOrder(const std::vector<Job>& jobs)
{
    std::vector<std::uintmax_t> sizes;
    for (const Job& job : jobs) {
        std::error_code error;
        const std::uintmax_t size = std::filesystem::file_size(job.input, error);
        sizes.push_back(error ? 0 : size);
    }
    std::vector<std::size_t> order(jobs.size());
    std::iota(order.begin(), order.end(), 0);
    std::stable_sort(order.begin(), order.end(),
                     [&sizes](std::size_t a, std::size_t b) { return sizes[a] > sizes[b]; });
    return order;
}

} // namespace

int runBatch(const Run& run, std::FILE* out, std::FILE* errors)
{
    const StopSignals stopSignals;

    const std::size_t total = run.jobs.size();
    const std::vector<std::size_t> order = startOrder(run.jobs);
    std::vector<std::optional<std::string>> rows(total);
    std::size_t next = 0, written = 0, finished = 0;
    bool anyFailed = false;
    int stopSignal = 0;
    bool stopping = false; // the running children were told to stop
    std::vector<Running> running;
    // Children at a time: fewer than asked once the descriptors ran out, so that each waits
    // for a slot rather than failing.
    std::size_t parallel = std::size_t(run.parallel);
    std::fputs(summaryHeader().c_str(), out);

    auto failedRow = [&](const Job& job) {
        std::error_code error;
        const bool logged = !job.beatLog.empty() && std::filesystem::exists(job.beatLog, error);
        return summaryRow(job.input, false, logged ? job.beatLog : "", nullptr);
    };
    auto writeReady = [&] {
        for (; written < total && rows[written]; ++written)
            std::fputs(rows[written]->c_str(), out);
        if (std::fflush(out) != 0 && stopSignal == 0) {
            // The summary has nowhere to go: stop. A reader that left ends the program as
            // SIGPIPE would have; any other fault is said.
            if (errno == EPIPE) {
                stopSignal = SIGPIPE;
            } else {
                std::fprintf(errors, "heart-monitor: cannot write the summary: %s\n",
                             std::strerror(errno));
                stopSignal = -1;
            }
        }
    };
    auto finish = [&](Running& r) {
        int status = 0;
        while (::waitpid(r.child.pid, &status, 0) < 0 && errno == EINTR) {
        }
        ::close(r.child.output);
        const Job& job = run.jobs[r.job];
        if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
            anyFailed = true;
        std::optional<std::string> row = rowOf(r.output);
        if (!row && stopSignal != 0)
            return; // stopped before it could finish: not analysed
        if (!row) {
            anyFailed = true; // even where it ended with status 0
            std::fprintf(errors, "heart-monitor: the analysis of '%s' %s\n", job.input.c_str(),
                         howItEnded(status).c_str());
            row = failedRow(job);
        }
        rows[r.job] = std::move(row);
        ++finished;
    };

    auto stopChildren = [&] {
        if (stopSignal == 0 || stopping)
            return;
        stopping = true;
        for (const Running& r : running)
            ::kill(r.child.pid, SIGTERM);
    };

    writeReady(); // the header
    while (true) {
        while (stopSignal == 0 && next < total && running.size() < parallel) {
            const std::size_t j = order[next++];
            std::vector<std::string> arguments = run.common;
            arguments.insert(arguments.end(), {"--analyze", run.jobs[j].input, "--summary"});
            arguments.insert(arguments.end(), run.jobs[j].outputs.begin(),
                             run.jobs[j].outputs.end());
            Child child;
            if (const int error = startChild(run.program, arguments, child); error != 0) {
                if ((error == EMFILE || error == ENFILE) && !running.empty()) {
                    // No descriptor for its pipe: it starts when a running one ends.
                    parallel = running.size();
                    --next;
                    break;
                }
                std::fprintf(errors, "heart-monitor: cannot start the analysis of '%s': %s\n",
                             run.jobs[j].input.c_str(), std::strerror(error));
                rows[j] = failedRow(run.jobs[j]);
                ++finished;
                anyFailed = true;
                continue;
            }
            running.push_back({j, child, {}});
        }
        writeReady();
        stopChildren();
        if (running.empty())
            break;

        std::vector<pollfd> fds;
        fds.push_back({stopPipe[0], POLLIN, 0});
        for (const Running& r : running)
            fds.push_back({r.child.output, POLLIN, 0});
        if (::poll(fds.data(), fds.size(), -1) < 0) {
            if (errno == EINTR)
                continue;
            std::fprintf(errors, "heart-monitor: waiting for the analyses failed: %s\n",
                         std::strerror(errno));
            stopSignal = -1; // stop them all, but end by no signal
        }
        if (fds[0].revents != 0) {
            char byte = 0;
            while (::read(stopPipe[0], &byte, 1) == 1)
                if (stopSignal == 0)
                    stopSignal = byte;
        }
        stopChildren();
        for (std::size_t i = running.size(); i-- > 0;) {
            if (fds[i + 1].revents == 0)
                continue;
            char buffer[4096];
            ssize_t n = 0;
            while ((n = ::read(running[i].child.output, buffer, sizeof buffer)) > 0)
                running[i].output.append(buffer, std::size_t(n));
            if (n == 0 || (n < 0 && errno != EAGAIN && errno != EINTR)) {
                finish(running[i]);
                running.erase(running.begin() + std::ptrdiff_t(i));
            }
        }
    }

    if (stopSignal != 0) {
        if (stopSignal != SIGPIPE) {
            for (std::size_t i = written; i < total; ++i) // the rows of those that finished
                if (rows[i])
                    std::fputs(rows[i]->c_str(), out);
            std::fflush(out);
            std::fprintf(errors, "heart-monitor: stopped%s%s: %zu of %zu files not analysed\n",
                         stopSignal > 0 ? " by " : "", stopSignal > 0 ? strsignal(stopSignal) : "",
                         total - finished, total);
            std::fflush(errors);
        }
        // The program ends as that signal would have ended it without the run.
        if (stopSignal > 0) {
            std::signal(stopSignal, SIG_DFL);
            ::raise(stopSignal);
        }
        return 1;
    }
    return anyFailed ? 1 : 0;
}

} // namespace batch
