// The libbiosig reader's child for the tests: the program's own child's code, or, when
// HM_BIOSIG_TEST_CHILD says so, one that fails as a damaged record can make libbiosig
// fail: "crash" (SIGSEGV), "crash-channel" (the same, only when asked for a channel),
// "hog" (memory without end), "hang" (no answer), "garbage" (bytes that are no answer),
// "fds" (SIGUSR1 when it holds any file beyond standard input, output, error and its pipe).

#include "capture/biosig/biosigchild.h"

#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <unistd.h>
#include <vector>

int main(int argc, char** argv)
{
    const char* mode = std::getenv("HM_BIOSIG_TEST_CHILD");
    const std::string m = mode ? mode : "";
    auto crash = [] {
        std::signal(SIGSEGV, SIG_DFL);
        std::raise(SIGSEGV);
    };
    if (m == "crash" || (m == "crash-channel" && argc == 7 && std::strcmp(argv[6], "0") != 0))
        crash();
    if (m == "hog") {
        std::vector<char*> kept;
        for (;;) {
            char* block = static_cast<char*>(std::malloc(8 << 20));
            if (!block)
                return 1;
            std::memset(block, 1, 8 << 20);
            kept.push_back(block);
            ::usleep(1000);
        }
    }
    if (m == "hang")
        for (;;)
            ::pause();
    if (m == "garbage" && argc > 3) {
        const char junk[] = "H\xff\xff\xff\x7fnot a header";
        (void)!::write(std::atoi(argv[3]), junk, sizeof junk);
        return 0;
    }
    if (m == "fds")
        for (int fd = 4; fd < 1024; ++fd)
            if (::fcntl(fd, F_GETFD) != -1)
                std::raise(SIGUSR1);
    return capture::runBiosigChild(argc, argv);
}
