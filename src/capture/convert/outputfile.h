#pragma once

#include "capture/core/result.h"

#include <string>

namespace capture {

// Where a writer puts its output: a new file beside it (".NAME.XXXXXX" in the same
// folder), renamed to the output by commit(), so that a write that fails leaves nothing
// half-written, and removed if it never is. An output that exists and is no regular file
// (a pipe, /dev/stdout, /dev/full) is written itself, where the writer can take one.
class OutputFile {
public:
    // deviceAllowed: whether the writer can write a file it cannot seek in or rename.
    static Result<OutputFile> create(const std::string& output, bool deviceAllowed);
    OutputFile(OutputFile&& other) noexcept;
    OutputFile& operator=(OutputFile&&) = delete;
    ~OutputFile();

    const std::string& path() const { return writing; } // what to write
    int fd() const { return descriptor; }               // open on it for writing
    // Closes the file and gives it the output's name, or says why not.
    Status commit();

    // The error of a writer of the output, naming it.
    static Error failure(const std::string& output, const std::string& why);

private:
    OutputFile(std::string output, std::string writing, int fd, bool temporary);
    std::string output, writing;
    int descriptor = -1;
    bool temporary = false;
};

// Fails when the output is the input itself (the same file by another name).
Status notTheInput(const std::string& input, const std::string& output);

} // namespace capture
