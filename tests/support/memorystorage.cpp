#include "memorystorage.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace capture {

MemoryStorage::MemoryStorage(std::int64_t capacity, std::int64_t kept)
    : capacity(capacity), keep(kept)
{
}

std::int64_t MemoryStorage::seek(std::int64_t offset, int whence)
{
    const std::int64_t base = whence == SEEK_CUR ? position : whence == SEEK_END ? data->length : 0;
    if (base + offset < 0)
        return -1;
    return position = base + offset;
}

std::int64_t MemoryStorage::read(void* out, std::int64_t count)
{
    const std::int64_t n = std::max<std::int64_t>(0, std::min(count, data->length - position));
    auto* to = static_cast<unsigned char*>(out);
    std::memset(to, 0, std::size_t(n));
    const auto stored = std::int64_t(data->kept.size());
    if (position < stored)
        std::memcpy(to, data->kept.data() + position, std::size_t(std::min(n, stored - position)));
    position += n;
    return n;
}

std::int64_t MemoryStorage::write(const void* in, std::int64_t count)
{
    // Bytes over ones already there take no room, as on a disk.
    const std::int64_t room = std::max(capacity, data->length) - position;
    const std::int64_t n = std::max<std::int64_t>(0, std::min(count, room));
    if (n < count)
        lastError = "No space left on device";
    const std::int64_t storedEnd = std::min(position + n, keep);
    if (storedEnd > position) {
        if (std::int64_t(data->kept.size()) < storedEnd)
            data->kept.resize(std::size_t(storedEnd));
        std::memcpy(data->kept.data() + position, in, std::size_t(storedEnd - position));
    }
    position += n;
    data->length = std::max(data->length, position);
    return n;
}

} // namespace capture
