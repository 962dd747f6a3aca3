#pragma once

#include "capture/biosig/biosigprocess.h"
#include "capture/biosig/wire.h"

#include <string>
#include <sys/types.h>

namespace capture {

// One libbiosig child as the parent sees it: started on a file (and a channel, 0 for the
// header alone), its answers read one message at a time, each within the time limit, its
// resident memory watched meanwhile. Killed and reaped when it goes wrong and at the
// latest when this is destroyed, so no child outlives it nor is left a zombie. Used by
// one thread at a time.
class BiosigProcess {
public:
    BiosigProcess(std::string path, BiosigChild limits);
    ~BiosigProcess();
    BiosigProcess(const BiosigProcess&) = delete;
    BiosigProcess& operator=(const BiosigProcess&) = delete;

    // Empty when the child started, else why not (a full error text naming the file).
    std::string start(int channel);

    struct Message {
        wire::Tag tag = wire::End;
        std::string bytes;
    };
    // The child's next message, or the full error text naming the file: "Record 'PATH'
    // cannot be read: its reader failed (killed by signal 11, SIGSEGV)", "(it used more
    // than 256 MiB)", "(it took longer than 20 s)", "(it sent what is no answer)". After
    // an error the child is gone.
    bool next(Message& message, std::string& error);

    // The error for an answer that is out of place or does not decode; ends the child.
    std::string garbage();

    // Ends the child (SIGKILL) and reaps it; nothing when it is gone already.
    void stop();

private:
    // Reads exactly n bytes before the deadline, or says why not.
    bool readExactly(char* out, std::size_t n, double deadline, std::string& error);
    std::string failed(const std::string& why);
    std::string exitReason(); // reaps the child that closed its pipe
    std::size_t residentBytes() const;

    std::string path;
    BiosigChild limits;
    pid_t pid = -1;
    int fd = -1;
};

} // namespace capture
