#pragma once

// The wave-input service: records 16-bit PCM from a capture source into a buffer that the
// caller owns, and is polled by the caller for its progress. These are our own
// declarations of the classic wave-input interface, with the calls and records the monitor
// uses; each call acts on the WaveInService installed where the run starts
// (waveinservice.h).
//
// Threads: every function is called from one thread (the window's). The source writes
// samples into the queued buffer and updates the header from its own thread; it stores
// each sample with std::atomic_ref (relaxed) and publishes dwBytesRecorded, dwFlags and the
// byte position with release stores. Readers of the buffer and header words use
// std::atomic_ref with acquire loads (see readFlags() and friends below).

#include <atomic>
#include <cstdint>

using MMRESULT = std::uint32_t;
using HWAVEIN = std::uint32_t; // 0 is never a valid handle

constexpr std::uint32_t WAVE_MAPPER = 0xFFFFFFFFu; // the system's choice of device (-1)
constexpr std::uint32_t CALLBACK_NULL = 0;
constexpr std::uint16_t WAVE_FORMAT_PCM = 1;

// Header flags.
constexpr std::uint32_t WHDR_DONE = 1;     // full and returned to the caller
constexpr std::uint32_t WHDR_PREPARED = 2; // prepared for the device
constexpr std::uint32_t WHDR_INQUEUE = 16; // queued, being filled

constexpr std::uint32_t TIME_BYTES = 4; // MMTIME kind: byte count

// Result codes. 0 is success.
constexpr MMRESULT MMSYSERR_NOERROR = 0;
constexpr MMRESULT MMSYSERR_ERROR = 1;
constexpr MMRESULT MMSYSERR_BADDEVICEID = 2;
constexpr MMRESULT MMSYSERR_ALLOCATED = 4;
constexpr MMRESULT MMSYSERR_INVALHANDLE = 5;
constexpr MMRESULT MMSYSERR_NODRIVER = 6;
constexpr MMRESULT MMSYSERR_NOMEM = 7;
constexpr MMRESULT MMSYSERR_BADERRNUM = 9;
constexpr MMRESULT MMSYSERR_INVALPARAM = 11;
constexpr MMRESULT MMSYSERR_READERROR = 16; // the chosen input (a file) cannot be read
constexpr MMRESULT WAVERR_BADFORMAT = 32;
constexpr MMRESULT WAVERR_STILLPLAYING = 33;
constexpr MMRESULT WAVERR_UNPREPARED = 34;
// Not of the classic service: the input (a replayed file) has delivered its last sample.
constexpr MMRESULT WAVERR_ENDOFINPUT = 36;

struct WAVEFORMATEX {
    std::uint16_t wFormatTag = 0;
    std::uint16_t nChannels = 0;
    std::uint32_t nSamplesPerSec = 0;
    std::uint32_t nAvgBytesPerSec = 0;
    std::uint16_t nBlockAlign = 0;
    std::uint16_t wBitsPerSample = 0;
    std::uint16_t cbSize = 0;
};

struct WAVEHDR {
    char* lpData = nullptr;            // start of the caller's buffer
    std::uint32_t dwBufferLength = 0;  // its length in bytes (may be odd)
    std::uint32_t dwBytesRecorded = 0; // bytes filled so far (whole samples)
    std::uintptr_t dwUser = 0;
    std::uint32_t dwFlags = 0; // WHDR_*
    std::uint32_t dwLoops = 0;
    WAVEHDR* lpNext = nullptr;   // never written by the caller
    std::uintptr_t reserved = 0; // never written by the caller
};

// A time record. The caller zero-fills it and sets wType to TIME_BYTES; after
// waveInGetPosition, u.cb holds the bytes recorded since the open.
struct MMTIME {
    std::uint32_t wType = 0;
    union {
        std::uint32_t ms;
        std::uint32_t sample;
        std::uint32_t cb;
        std::uint32_t ticks;
        struct {
            std::uint8_t hour, min, sec, frame, fps, dummy, pad[2];
        } smpte;
        struct {
            std::uint32_t songptrpos;
        } midi;
    } u{};
    std::uint32_t spare[2]{}; // rounds the record up to 20 bytes
};

// Opens the device uDeviceID (WAVE_MAPPER: the source the installed service makes, see
// waveinservice.h) for the format, which must be PCM, mono, 44,100 Hz, 16-bit. Only
// CALLBACK_NULL is supported. On success writes a new non-zero handle into *phwi and
// returns 0; on failure returns an error code whose text names the source and the reason,
// and leaves *phwi unchanged. Without an installed service: MMSYSERR_NODRIVER.
MMRESULT waveInOpen(HWAVEIN* phwi, std::uint32_t uDeviceID, const WAVEFORMATEX* pwfx,
                    std::uintptr_t dwCallback, std::uintptr_t dwInstance, std::uint32_t fdwOpen);

// Writes the text for code into text (at most cchText characters including the ending
// zero character). Texts of failed opens carry the source's own reason.
MMRESULT waveInGetErrorTextA(MMRESULT code, char* text, std::uint32_t cchText);

// cbwh is the header size as the caller passes it (32); it is not checked against
// sizeof(WAVEHDR). A header whose dwFlags was set to 0 is prepared afresh, also for a new
// handle: dwFlags becomes WHDR_PREPARED.
MMRESULT waveInPrepareHeader(HWAVEIN hwi, WAVEHDR* pwh, std::uint32_t cbwh);

// Queues the prepared header: dwFlags becomes WHDR_PREPARED | WHDR_INQUEUE and the source
// fills the buffer from lpData on, counting dwBytesRecorded from 0. When the buffer is
// full (every whole sample of dwBufferLength written) dwFlags becomes exactly
// WHDR_DONE | WHDR_PREPARED (3). A header handed back with 3 is filled again from lpData.
// One buffer is queued at a time; samples that arrive while none is queued are dropped
// and not counted.
MMRESULT waveInAddBuffer(HWAVEIN hwi, WAVEHDR* pwh, std::uint32_t cbwh);

// Starts delivery into the queued buffer.
MMRESULT waveInStart(HWAVEIN hwi);

// With wType TIME_BYTES, writes into u.cb the bytes recorded since the open: the bytes of
// every sample written into a buffer, plus, for each filled buffer of odd length, its one
// last byte that cannot hold a sample. So u.cb modulo dwBufferLength is always the write
// offset in the buffer. Counts on across hand-backs and wraps at 2^32. cbmmt is the size
// as the caller passes it (18).
MMRESULT waveInGetPosition(HWAVEIN hwi, MMTIME* pmmt, std::uint32_t cbmmt);

// Stops recording and returns the queued buffer (WHDR_DONE | WHDR_PREPARED). Returns only
// when the source can no longer write anything, and within a few seconds whatever the
// audio library does. Not of the classic service: MMSYSERR_ERROR when the device did not
// stop in time (it does not respond, and is let go); waveInCheckDevice then gives the
// reason. A handle that is not open: an error code, nothing done.
MMRESULT waveInReset(HWAVEIN hwi);

// Closes the device; the handle is no longer open, also when this returns MMSYSERR_ERROR
// because the device did not stop or close in time. A handle that is not open: an error
// code, nothing done.
MMRESULT waveInClose(HWAVEIN hwi);

// Not of the classic service, which reports nothing of a device that fails while it
// records: whether the device still records. MMSYSERR_NOERROR while it does (or before it
// was started); after a failed start, a fault of the stream (the audio server gone, a
// stream error, no samples for seconds) or a reset that the device did not answer in time
// (the audio server frozen) MMSYSERR_ERROR, with the reason for the user in
// text ("The recording device stopped: " and the audio library's words), at most cchText
// characters with the ending zero. Once an input that ends (a replayed file) has delivered
// its last sample, WAVERR_ENDOFINPUT with that code's text: no fault, but nothing more
// than silence comes. A handle that is not open: MMSYSERR_INVALHANDLE.
MMRESULT waveInCheckDevice(HWAVEIN hwi, char* text, std::uint32_t cchText);

// Reading the words the source writes, on the caller's thread.
inline std::uint32_t readFlags(WAVEHDR& hdr)
{
    return std::atomic_ref<std::uint32_t>(hdr.dwFlags).load(std::memory_order_acquire);
}
inline std::uint32_t readBufferLength(WAVEHDR& hdr)
{
    return std::atomic_ref<std::uint32_t>(hdr.dwBufferLength).load(std::memory_order_acquire);
}
inline std::int16_t readSample(std::int16_t& sample)
{
    return std::atomic_ref<std::int16_t>(sample).load(std::memory_order_relaxed);
}
