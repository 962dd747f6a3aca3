#pragma once

#include <mutex>

namespace capture {

// EDFlib keeps its open files in one table for the whole process, which opening and
// closing a file change with no lock of their own: every edfopen_* and edfclose_file of
// the readers and writers here holds this lock.
std::mutex& edflibLock();

} // namespace capture
