#include "capture/edf/edflock.h"

namespace capture {

std::mutex& edflibLock()
{
    static std::mutex lock;
    return lock;
}

} // namespace capture
