#pragma once

#include <optional>
#include <string>
#include <utility>
#include <variant>

namespace capture {

// What went wrong, in the capture side's own terms; the wave-input service turns the code
// into its result codes, the program words the reason for the user.
enum class ErrorCode {
    Failed,        // anything else
    NoDriver,      // the audio library cannot start
    NoDevice,      // no such device, or it has no input channels
    Busy,          // the device is in use
    BadFormat,     // the device cannot record 44,100 Hz 16-bit mono
    NoMemory,      // not enough memory
    Unreadable,    // the chosen input (a file) cannot be read
    AlreadyExists, // a file that is never overwritten is there
    Ended,         // the input came to its end (a replayed file): no fault, nothing more comes
};

struct Error {
    ErrorCode code = ErrorCode::Failed;
    std::string reason; // names what failed and why, in the library's words
};

// Either a value or the Error why there is none: the one way the capture side fails (as
// C++23's std::expected, which GCC 12 offers only in C++23 mode).
template <class T> class [[nodiscard]] Result {
public:
    Result(T value) : state(std::in_place_index<0>, std::move(value)) {}
    Result(Error error) : state(std::in_place_index<1>, std::move(error)) {}

    bool ok() const { return state.index() == 0; }
    explicit operator bool() const { return ok(); }
    T& value() & { return std::get<0>(state); }
    const T& value() const& { return std::get<0>(state); }
    T&& value() && { return std::get<0>(std::move(state)); }
    T& operator*() & { return value(); }
    const T& operator*() const& { return value(); }
    T* operator->() { return &value(); }
    const T* operator->() const { return &value(); }
    const Error& error() const { return std::get<1>(state); }

private:
    std::variant<T, Error> state;
};

// Success or the Error why not.
template <> class [[nodiscard]] Result<void> {
public:
    Result() = default;
    Result(Error error) : failure(std::move(error)) {}

    bool ok() const { return !failure; }
    explicit operator bool() const { return ok(); }
    const Error& error() const { return *failure; }

private:
    std::optional<Error> failure;
};

using Status = Result<void>;

} // namespace capture
