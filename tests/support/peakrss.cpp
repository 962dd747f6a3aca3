// peakrss COMMAND [ARG...]: runs the command, waits for it, and prints on standard error
//   peak-resident-kib N
//   exit-status S
// N is the largest resident size of the command and of every descendant it waited for (a
// child reaps its own children, so their peaks reach us through it); S is the command's
// exit status, or 128 + the signal that ended it. The command's own output passes through.
// Exits with 0 once the command ran, with 127 when it could not be started.

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

int main(int argc, char** argv)
{
    if (argc < 2) {
        std::fprintf(stderr, "usage: peakrss COMMAND [ARG...]\n");
        return 2;
    }
    const pid_t pid = ::fork();
    if (pid < 0) {
        std::fprintf(stderr, "peakrss: fork: %s\n", std::strerror(errno));
        return 127;
    }
    if (pid == 0) {
        ::execvp(argv[1], argv + 1);
        std::fprintf(stderr, "peakrss: %s: %s\n", argv[1], std::strerror(errno));
        ::_exit(127);
    }
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0)
        if (errno != EINTR) {
            std::fprintf(stderr, "peakrss: waitpid: %s\n", std::strerror(errno));
            return 127;
        }
    rusage usage{};
    ::getrusage(RUSAGE_CHILDREN, &usage); // ru_maxrss in KiB on Linux
    const int code = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    std::fprintf(stderr, "peak-resident-kib %ld\nexit-status %d\n", usage.ru_maxrss, code);
    return code == 127 && WIFEXITED(status) ? 127 : 0;
}
