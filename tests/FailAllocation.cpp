// Loaded into a program by LD_PRELOAD: makes its allocation number
// FAIL_ALLOCATION_AT (from 1, on any thread) fail, as malloc does when the
// process meets its memory limit. How a test shows that a failed allocation
// anywhere, before main too, ends the program with its message and status.
#include <atomic>
#include <cerrno>
#include <cstddef>
#include <cstdlib>
#include <dlfcn.h>

namespace {
std::atomic<long> gAllocations{0};

long FailAt()
{
    static const long at = [] {
        const char* value = std::getenv("FAIL_ALLOCATION_AT");
        return value != nullptr ? std::atol(value) : -1L;
    }();
    return at;
}
} // namespace

extern "C" void* malloc(std::size_t size)
{
    using Malloc = void* (*)(std::size_t);
    static const auto real = reinterpret_cast<Malloc>(::dlsym(RTLD_NEXT, "malloc"));
    if (gAllocations.fetch_add(1) + 1 == FailAt()) {
        errno = ENOMEM;
        return nullptr;
    }
    return real(size);
}
