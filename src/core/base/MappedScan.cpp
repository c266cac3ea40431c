#include "core/base/MappedScan.h"

#include <csetjmp>
#include <csignal>
#include <mutex>
#include <sys/mman.h>
#include <unistd.h>

namespace vorlix {

namespace {
thread_local sigjmp_buf* tScanJump = nullptr;
struct sigaction gPreviousBusError {};

// A fault of a guarded scan jumps back to it; any other is the previous
// handler's, or ends the program as it would have without this one.
void OnBusError(int signal, siginfo_t* info, void* context)
{
    if (tScanJump != nullptr) siglongjmp(*tScanJump, 1);
    if ((gPreviousBusError.sa_flags & SA_SIGINFO) != 0 && gPreviousBusError.sa_sigaction != nullptr) {
        gPreviousBusError.sa_sigaction(signal, info, context);
        return;
    }
    if (gPreviousBusError.sa_handler != SIG_DFL && gPreviousBusError.sa_handler != SIG_IGN) {
        gPreviousBusError.sa_handler(signal);
        return;
    }
    // The faulting access comes again on return, and ends the program.
    ::signal(SIGBUS, SIG_DFL);
}

bool GuardBusErrors()
{
    static std::once_flag once;
    static bool guarded = false;
    std::call_once(once, [] {
        struct sigaction action {};
        action.sa_sigaction = OnBusError;
        action.sa_flags = SA_SIGINFO | SA_NODEFER;
        sigemptyset(&action.sa_mask);
        guarded = ::sigaction(SIGBUS, &action, &gPreviousBusError) == 0;
    });
    return guarded;
}

// Apart from ScanMapped(), so that nothing of its frame lives across the jump.
bool ScanGuarded(std::string_view bytes, MappedScanner scan, void* context)
{
    sigjmp_buf jump;
    if (sigsetjmp(jump, 1) != 0) {
        tScanJump = nullptr;
        return false;
    }
    tScanJump = &jump;
    scan(bytes, context);
    tScanJump = nullptr;
    return true;
}
} // namespace

bool ScanMapped(int fd, std::uint64_t from, std::uint64_t length, MappedScanner scan, void* context)
{
    if (length == 0) {
        scan({}, context);
        return true;
    }
    if (!GuardBusErrors()) return false;
    static const auto page = static_cast<std::uint64_t>(::sysconf(_SC_PAGESIZE));
    const std::uint64_t start = from / page * page;
    const std::uint64_t size = from - start + length;
    void* mapped = ::mmap(nullptr, size, PROT_READ, MAP_PRIVATE | MAP_POPULATE, fd, static_cast<off_t>(start));
    if (mapped == MAP_FAILED) return false;
    const bool whole = ScanGuarded({static_cast<const char*>(mapped) + (from - start), length}, scan, context);
    ::munmap(mapped, size);
    return whole;
}

} // namespace vorlix
