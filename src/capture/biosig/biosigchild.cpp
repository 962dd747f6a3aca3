// The child's side: libbiosig opens the record here, in a process of its own
// (heart-monitor-biosig), and what it reads goes to the parent through the pipe named on
// the command line. Nothing here
// returns to a caller that could go on after libbiosig went wrong: every way out is
// _exit, without libbiosig's own clean-up (sclose has crashed on a damaged header).

#include "capture/biosig/biosigchild.h"

#include "capture/biosig/wire.h"
#include "capture/records/channelchoice.h"

#include <algorithm>
#include <biosig.h>
#include <cctype>
#include <cerrno>
#include <climits>
#include <cmath>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <new>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <unistd.h>

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define HM_SANITIZED 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
#define HM_SANITIZED 1
#endif
#endif

namespace capture {

namespace {

using wire::kExitNoMemory;
using wire::kExitUsage;

// libbiosig's own event codes for a beat: the QRS complex's fiducial point, the R point.
constexpr unsigned kQrsFiducial = 0x0501;
constexpr unsigned kRPoint = 0x0504;

// The most values of a channel read whole: 32 MiB of them (2.3 hours at 500 Hz), so that
// they, and libbiosig's own copy of every channel's samples beside them (12 leads of 16
// bits: 96 MiB more), stay within the child's memory limit and this bound says why first.
constexpr double kMostWhole = double(std::size_t(1) << 22);

int answerFd = -1;

void writeAll(const std::string& bytes)
{
    std::size_t at = 0;
    while (at < bytes.size()) {
        const ssize_t n = ::write(answerFd, bytes.data() + at, bytes.size() - at);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            ::_exit(1); // the parent is gone or gave up
        at += std::size_t(n);
    }
}

void send(wire::Tag tag, std::string_view bytes)
{
    writeAll(wire::frame(tag, bytes));
}

[[noreturn]] void refuse(bool unknownFormat, const std::string& text)
{
    send(wire::Refusal, wire::encodeRefusal(unknownFormat, text));
    ::_exit(0);
}

[[noreturn]] void outOfMemory()
{
    ::_exit(kExitNoMemory);
}

// The address space the child may use; 0 for no limit.
std::size_t addressLimit = 0;

// The child's address space in bytes, read with calls that are safe in a signal handler.
[[maybe_unused]] std::size_t addressSpace()
{
    const int fd = ::open("/proc/self/statm", O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return 0;
    char text[64];
    const ssize_t n = ::read(fd, text, sizeof text - 1);
    ::close(fd);
    std::size_t pages = 0;
    for (ssize_t i = 0; i < n && text[i] >= '0' && text[i] <= '9'; ++i)
        pages = pages * 10 + std::size_t(text[i] - '0');
    return pages * std::size_t(::sysconf(_SC_PAGESIZE));
}

// libbiosig does not always check what malloc gives: at the address-space limit, a
// failed allocation shows as a crash. A crash just after an allocation failed (errno
// ENOMEM), or within a tenth of the limit, is said as the memory it is; any other dies of
// its own signal.
[[maybe_unused]] void onFault(int signal)
{
    const bool noMemory = errno == ENOMEM;
    if (addressLimit > 0 && (noMemory || addressSpace() > addressLimit / 10 * 9))
        ::_exit(kExitNoMemory);
    ::raise(signal); // the default action, restored on entry
}

[[maybe_unused]] void watchFaults()
{
    static char alternate[64 * 1024];
    stack_t stack{};
    stack.ss_sp = alternate;
    stack.ss_size = sizeof alternate;
    ::sigaltstack(&stack, nullptr);
    struct sigaction action {};
    action.sa_handler = onFault;
    action.sa_flags = SA_RESETHAND | SA_ONSTACK | SA_NODEFER;
    sigemptyset(&action.sa_mask);
    for (const int signal : {SIGSEGV, SIGBUS, SIGABRT, SIGFPE, SIGILL})
        ::sigaction(signal, &action, nullptr);
}

std::string trimmed(const char* text, std::size_t most)
{
    std::string s(text, strnlen(text, most));
    const auto begin = s.find_first_not_of(" \t");
    if (begin == std::string::npos)
        return {};
    return s.substr(begin, s.find_last_not_of(" \t") - begin + 1);
}

std::string errorText(HDRTYPE* hdr)
{
    std::string why = hdr->AS.B4C_ERRMSG ? hdr->AS.B4C_ERRMSG : "libbiosig cannot read it.";
    // "ERROR BIOSIG4C++ SOPEN(read): Dataformat not known." -> "Dataformat not known."
    for (const char* tag : {"): ", "); "}) {
        if (const auto at = why.find(tag); at != std::string::npos && at < 40) {
            why.erase(0, at + 3);
            break;
        }
    }
    if (!why.empty())
        why[0] = char(std::toupper(static_cast<unsigned char>(why[0])));
    if (!why.empty() && why.back() != '.')
        why += '.';
    return why;
}

// The limits the child holds itself to, before libbiosig sees a byte: no core dump, the
// CPU time, and (where no sanitizer needs its huge address space) the address space; the
// parent watches the resident size as well. It dies with the parent.
void limitSelf(std::size_t memoryBytes, double seconds)
{
    ::prctl(PR_SET_PDEATHSIG, SIGKILL);
    rlimit core{0, 0};
    ::setrlimit(RLIMIT_CORE, &core);
    const auto cpu = rlim_t(std::ceil(std::clamp(seconds, 1.0, 1e6)));
    rlimit time{cpu, cpu + 1};
    ::setrlimit(RLIMIT_CPU, &time);
#ifndef HM_SANITIZED
    rlimit space{rlim_t(memoryBytes), rlim_t(memoryBytes)};
    if (::setrlimit(RLIMIT_AS, &space) == 0) {
        addressLimit = memoryBytes;
        watchFaults();
    }
#else
    (void)memoryBytes;
#endif
    std::set_new_handler(outOfMemory);
}

bool parseNumber(const char* text, unsigned long long& value)
{
    char* end = nullptr;
    errno = 0;
    value = std::strtoull(text, &end, 10);
    return errno == 0 && end != text && *end == '\0';
}

struct Opened {
    HDRTYPE* hdr = nullptr;
    wire::RecordHeader header;
    std::vector<int> index; // libbiosig's index of each channel of the header
};

Opened openRecord(const char* path)
{
    Opened r;
    HDRTYPE* hdr = constructHDR(0, 0);
    if (!hdr)
        outOfMemory();
    // The values as recorded: no sample is replaced by NaN at the edges of the range.
    hdr->FLAG.OVERFLOWDETECTION = 0;
    hdr->FLAG.UCAL = 0;
    hdr = sopen(path, "r", hdr);
    if (!hdr)
        refuse(false, "libbiosig cannot open it.");
    if (biosig_check_error(hdr)) {
        const auto code = hdr->AS.B4C_ERRNUM;
        if (code == B4C_MEMORY_ALLOCATION_FAILED)
            outOfMemory();
        // A file too short for any header libbiosig knows is of no format it knows either.
        if (code == B4C_FORMAT_UNKNOWN || hdr->TYPE == noFile || hdr->TYPE == unknown)
            refuse(true, "its format is not one libbiosig knows.");
        if (code == B4C_FORMAT_UNSUPPORTED) {
            const char* name = GetFileTypeString(hdr->TYPE);
            refuse(false, std::string("libbiosig knows its format (") + (name ? name : "?") +
                              ") but cannot read it.");
        }
        refuse(false, errorText(hdr));
    }
    if (hdr->TYPE == noFile || hdr->TYPE == unknown)
        refuse(true, "its format is not one libbiosig knows.");
    if (hdr->TYPE == MIT || hdr->TYPE == EDF || hdr->TYPE == BDF)
        refuse(false, "libbiosig takes it for a WFDB, EDF or BDF record, which are read "
                      "otherwise.");
    if (!(hdr->SampleRate > 0) || !std::isfinite(hdr->SampleRate))
        refuse(false, "its header gives no sampling rate.");
    r.hdr = hdr;
    const char* format = GetFileTypeString(hdr->TYPE);
    r.header.format = format ? format : "?";
    if (r.header.format == "SCP")
        r.header.format = "SCP-ECG";
    if (hdr->NRec >= 0 && hdr->SPR > 0)
        r.header.seconds = double(hdr->NRec) * double(hdr->SPR) / hdr->SampleRate;
    const double blocksPerSecond = hdr->SPR > 0 ? hdr->SampleRate / hdr->SPR : 0;
    for (int i = 0; i < int(hdr->NS); ++i) {
        const CHANNEL_TYPE& c = hdr->CHANNEL[i];
        if (c.OnOff != 1 || c.SPR == 0) // annotations, a time axis, or sparse samples
            continue;
        ChannelInfo info;
        info.number = int(r.header.channels.size()) + 1;
        info.label = trimmed(c.Label, sizeof c.Label);
        info.rate = blocksPerSecond * c.SPR;
        const char* unit = PhysDim3(c.PhysDimCode);
        info.unit = unit ? unit : "";
        info.toVolts = voltsOf(info.unit);
        info.physMin = std::isfinite(c.PhysMin) ? c.PhysMin : 0;
        info.physMax = std::isfinite(c.PhysMax) ? c.PhysMax : 0;
        info.step = std::isfinite(c.Cal) ? std::abs(c.Cal) : 0;
        if (!(info.rate > 0) || !std::isfinite(info.rate))
            continue;
        r.header.channels.push_back(info);
        r.index.push_back(i);
    }
    if (r.header.channels.empty())
        refuse(false, "it has no channels of samples.");

    const double rate = hdr->EVENT.SampleRate > 0 ? hdr->EVENT.SampleRate : hdr->SampleRate;
    if (rate > 0 && std::isfinite(rate) && hdr->EVENT.TYP && hdr->EVENT.POS) {
        for (std::size_t i = 0; i < hdr->EVENT.N; ++i) {
            const unsigned typ = hdr->EVENT.TYP[i];
            const char* described = GetEventDescription(hdr, i);
            const std::string text = described ? trimmed(described, 256) : "";
            const double onset = double(hdr->EVENT.POS[i]) / rate;
            // An event table may be as long as its file allows: no more are sent than the
            // parent takes.
            if ((typ == kQrsFiducial || typ == kRPoint || (typ < 256 && isBeatAnnotation(text))) &&
                r.header.beats.size() < wire::kMostBeats)
                r.header.beats.push_back(onset);
            if (r.header.annotations.size() < wire::kMostAnnotations)
                r.header.annotations.push_back({onset, text});
        }
    }
    std::sort(r.header.beats.begin(), r.header.beats.end());
    std::stable_sort(r.header.annotations.begin(), r.header.annotations.end(),
                     [](const auto& a, const auto& b) { return a.onset < b.onset; });
    return r;
}

// The channel's physical values to the parent, in blocks.
void streamChannel(Opened& r, int number)
{
    HDRTYPE* h = r.hdr;
    const int index = r.index[std::size_t(number - 1)];
    for (int i = 0; i < int(h->NS); ++i)
        h->CHANNEL[i].OnOff = i == index ? 1 : 0;
    const CHANNEL_TYPE& c = h->CHANNEL[index];
    // A channel sampled slower than the record's fastest comes repeated up to its rate:
    // every step-th value is the channel's own.
    const std::size_t step = c.SPR > 0 && h->SPR % c.SPR == 0 ? h->SPR / c.SPR : 1;
    std::size_t blocks = std::max<std::size_t>(1, 4096 / std::max<std::uint32_t>(1, h->SPR));
    // libbiosig 3.0.1 reads a record of several samples a block right only from its first
    // block on: such a record is read whole, as long as it is not too long for memory.
    if (h->SPR > 1 && h->NRec > 0) {
        if (double(h->NRec) * double(h->SPR) > kMostWhole)
            refuse(false, "its " + std::to_string(std::uint64_t(double(h->NRec) * h->SPR)) +
                              " samples a channel are more than libbiosig's reader takes here.");
        blocks = std::size_t(h->NRec);
    }
    std::vector<double> values(blocks * h->SPR);
    std::vector<double> out;
    out.reserve(wire::kBlockValues);
    auto flush = [&out] {
        if (!out.empty())
            send(wire::Values, std::string_view(reinterpret_cast<const char*>(out.data()),
                                                out.size() * sizeof(double)));
        out.clear();
    };
    std::size_t next = 0;
    for (;;) {
        if (h->NRec >= 0 && next >= std::size_t(h->NRec))
            break;
        std::size_t want = blocks;
        if (h->NRec >= 0)
            want = std::min(want, std::size_t(h->NRec) - next);
        const std::size_t got = sread(values.data(), next, want, h);
        if (biosig_check_error(h)) {
            if (h->AS.B4C_ERRNUM == B4C_MEMORY_ALLOCATION_FAILED)
                outOfMemory();
            flush();
            send(wire::Failure, errorText(h));
            ::_exit(0);
        }
        if (got == 0) {
            if (h->NRec >= 0 && next < std::size_t(h->NRec)) {
                flush();
                send(wire::Failure, "the file is cut short.");
                ::_exit(0);
            }
            break;
        }
        next += got;
        const std::size_t n = std::min(got * h->SPR, values.size());
        for (std::size_t i = 0; i < n; i += step) {
            out.push_back(values[i]);
            if (out.size() == wire::kBlockValues)
                flush();
        }
    }
    flush();
    send(wire::End, {});
}

} // namespace

int runBiosigChild(int argc, char** argv)
{
    unsigned long long fd = 0, memory = 0, channel = 0;
    char* end = nullptr;
    if (argc != wire::kChildArguments || std::strcmp(argv[1], wire::kChildMarker) != 0 ||
        !parseNumber(argv[3], fd) || fd > INT_MAX || !parseNumber(argv[4], memory) ||
        !parseNumber(argv[6], channel))
        return kExitUsage;
    const double seconds = std::strtod(argv[5], &end);
    if (end == argv[5] || !(seconds > 0))
        return kExitUsage;
    answerFd = int(fd);
    limitSelf(std::size_t(memory), seconds);
    Opened r = openRecord(argv[2]);
    send(wire::Header, wire::encodeHeader(r.header));
    if (channel > 0) {
        if (channel > r.header.channels.size())
            refuse(false, "it has no channel " + std::to_string(channel) + ".");
        streamChannel(r, int(channel));
    }
    ::_exit(0);
}

} // namespace capture
